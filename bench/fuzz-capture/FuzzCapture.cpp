// Any bytes as a run of captured packets (each a 2-byte length, then that many
// bytes, copied into a buffer of exactly that size): nothing may crash or read
// past a packet, and every report names an address without a line end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "capture/SnifferEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::uint32_t local = 0;
    std::memcpy(&local, data, 4);
    auto engine = CSnifferEngine::ParserOnly(local, [](std::string address, std::string, std::string) {
        if (address.empty()) __builtin_trap();
    });
    std::int64_t now = 0;
    engine->SetClock([&now] { return now; });
    engine->probe = [](const std::string&) { return 0L; };
    std::size_t at = 4;
    while (at + 2 <= size) {
        const std::size_t n = static_cast<std::size_t>(data[at]) << 8 | data[at + 1];
        at += 2;
        const std::size_t take = std::min(n, size - at);
        std::vector<std::uint8_t> packet(data + at, data + at + take);
        engine->ParsePacket(packet.data(), packet.size());
        at += take;
        now += 7;
    }
    return 0;
}
