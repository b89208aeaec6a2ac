// Any bytes arriving on the link, in any pieces: nothing may crash, a record
// handed on is whole, its text has no zero byte and fits the record, and a
// record written again from what was read reads back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/link/PadLink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the size of the pieces the rest arrives in.
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    vl4::link::CFrameReader reader;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        reader.Feed(bytes.substr(at, piece));
        while (auto frame = reader.Next()) {
            if (frame->kind != vl4::link::kFrameRecord && frame->kind != vl4::link::kFrameAnswer) __builtin_trap();
            if (!frame->record) continue;
            const PadCommand& c = *frame->record;
            if (c.text.size() >= kPadTextSize || c.text.find('\0') != std::string::npos) __builtin_trap();
            const std::string again = c.Encode();
            if (again.size() != kPadRecordSize) __builtin_trap();
            auto back = PadCommand::Decode(again);
            if (!back || back->command != c.command || back->text != c.text) __builtin_trap();
        }
    }
    return 0;
}
