/*
 * Turns a PadCommand into its fixed-size record and back, and names a main window's files after
 * that window's id. The id carries the process id, so RemoveLeftLinkFiles can read the owner back
 * out of a file name and delete what an ended process left. The name patterns built here and the
 * ones matched there have to stay the same.
 */
#include "platform/link/PadCommand.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/sys/Paths.h"
#include "platform/sys/Process.h"

namespace {
void PutInt(std::string& out, std::size_t at, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((u >> (8 * i)) & 0xff);
}
std::int32_t GetInt(std::string_view in, std::size_t at) {
    std::uint32_t u = 0;
    // Through unsigned char, as a plain char may be signed and a byte of 0x80 or more would then
    // set the higher bits too.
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
    // Stops at the first zero byte, the text's end or 2,047 bytes, whichever comes first; find
    // gives npos, the largest value, when there is no zero. Replacing n bytes with n keeps the
    // record's size and leaves at least one zero after the text.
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

std::uint32_t MakePadWindowId(long pid, unsigned serial) {
    // Process 1000 with serial 3 gives 256003, or 0003e803 in a file name; shifting right by 8
    // gives 1000 back. Serial 256 wraps to 0.
    return (static_cast<std::uint32_t>(pid) << 8) + (serial & 0xffu);
}

long PadWindowOwnerPid(std::uint32_t windowId) { return static_cast<long>(windowId >> 8); }

int RemoveLeftLinkFiles(const std::string& folder) {
    struct Kind {
        const char* head;
        const char* tail;
        bool socket;
    };
    static const Kind kinds[] = {{"lplink", ".sock", true}, {"lpdata", ".tmp", false}};
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        for (const Kind& k : kinds) {
            const std::string head = k.head, tail = k.tail;
            if (name.size() != head.size() + 8 + tail.size() || name.compare(0, head.size(), head) != 0 ||
                name.compare(head.size() + 8, std::string::npos, tail) != 0)
                continue;
            const std::string hex = name.substr(head.size(), 8);
            if (hex.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
            const long owner = PadWindowOwnerPid(static_cast<std::uint32_t>(std::strtoul(hex.c_str(), nullptr, 16)));
            const std::string path = folder + "/" + name;
            // An id below 256 has owner 0, which is no process to ask about. This process's own
            // files may belong to windows that are still open.
            if (owner <= 0 || owner == static_cast<long>(::getpid()) ||
                !vl4::sys::IsOwnEntry(path, k.socket ? S_IFSOCK : S_IFREG))
                continue;
            if (!vl4::sys::ProcessRuns(owner) && ::unlink(path.c_str()) == 0) ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}
