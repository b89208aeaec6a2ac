#include "platform/link/PadCommand.h"

#include <cstdio>

namespace {
void PutInt(std::string& out, std::size_t at, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((u >> (8 * i)) & 0xff);
}
std::int32_t GetInt(std::string_view in, std::size_t at) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return static_cast<std::int32_t>(u);
}
std::string Hex8(std::uint32_t id) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08x", id);
    return buffer;
}
}  // namespace

std::string PadCommand::Encode() const {
    std::string out(kPadRecordSize, '\0');
    PutInt(out, 0, command);
    PutInt(out, 4, argument);
    const std::size_t n = std::min(text.find('\0'), std::min(text.size(), kPadTextSize - 1));
    out.replace(8, n, text, 0, n);
    return out;
}

std::optional<PadCommand> PadCommand::Decode(std::string_view bytes) {
    if (bytes.size() != kPadRecordSize) return std::nullopt;
    PadCommand c;
    c.command = GetInt(bytes, 0);
    c.argument = GetInt(bytes, 4);
    std::string_view text = bytes.substr(8, kPadTextSize);
    c.text = std::string(text.substr(0, text.find('\0')));
    return c;
}

std::string PadTempPath(const std::string& folder, std::uint32_t windowId) {
    return folder + "/lpdata" + Hex8(windowId) + ".tmp";
}

std::string PadSocketPath(const std::string& folder, std::uint32_t windowId) {
    return folder + "/lplink" + Hex8(windowId) + ".sock";
}
