// Any bytes as the capture helper's stream, arriving in pieces whose sizes the
// first byte chooses, read into the packet parser: nothing may crash, read past
// what arrived or hand on a packet longer than the stream allows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/CaptureStream.h"
#include "capture/SnifferEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    auto engine = CSnifferEngine::ParserOnly(0x0A01A8C0, [](std::string, std::string, std::string) {});
    engine->probe = [](const std::string&) { return 0L; };
    CCaptureStreamReader reader([&](std::uint32_t, std::uint32_t, const std::uint8_t* bytes, std::size_t captured,
                                    std::uint32_t) {
        if (captured > CCaptureStreamReader::kLargestRecord) __builtin_trap();
        std::vector<std::uint8_t> packet(bytes, bytes + captured);
        engine->ParsePacket(packet.data(), packet.size());
    });
    for (std::size_t at = 1; at < size; at += piece) {
        // Each piece in a buffer of its own size, so a read past it is caught.
        std::vector<std::uint8_t> chunk(data + at, data + std::min(size, at + piece));
        if (!reader.Feed(chunk.data(), chunk.size())) break;
    }
    return 0;
}
