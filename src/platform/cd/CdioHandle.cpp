#include "platform/cd/CdioHandle.h"

#include <cdio/logging.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>

namespace vl4::cd {

namespace {
void LogErrorsOnly(cdio_log_level_t level, const char* message)
{
    if (level >= CDIO_LOG_ERROR) std::fprintf(stderr, "cdio: %s\n", message);
}
// TOC files are a few kilobytes; a bigger one is no disc of ours.
constexpr std::uintmax_t kMaxTocBytes = 1 << 20;

bool EndsWithToc(const std::string& path)
{
    return path.size() >= 4 && ::strcasecmp(path.c_str() + path.size() - 4, ".toc") == 0;
}
}  // namespace

bool TocTextIsSafe(const std::string& text)
{
    // libcdio reads a TOC file line by line as C strings, the keyword first,
    // "//" starting a comment. It sets a sector size only
    // for the track modes it knows, and none for the last track when that is
    // MODE2, MODE2_FORM1 or MODE2_FORM2; then it divides by it. A file that
    // could lead there (a zero byte, a track without a known mode) is refused.
    if (text.find('\0') != std::string::npos) return false;
    static const std::set<std::string> kSized = {"AUDIO", "MODE1", "MODE1_RAW", "MODE2_RAW", "MODE2_FORM_MIX"};
    static const std::set<std::string> kSizedUnlessLast = {"MODE2", "MODE2_FORM1", "MODE2_FORM2"};
    std::istringstream lines(text);
    std::string line, lastMode;
    while (std::getline(lines, line)) {
        if (const auto comment = line.find("//"); comment != std::string::npos) line.erase(comment);
        std::istringstream words(line);
        std::string keyword, mode;
        if (!(words >> keyword) || keyword != "TRACK") continue;
        words >> mode;
        if (!kSized.count(mode) && !kSizedUnlessLast.count(mode)) return false;
        lastMode = mode;
    }
    return !kSizedUnlessLast.count(lastMode);
}

void QuietCdioLog()
{
    static std::once_flag once;
    std::call_once(once, [] { cdio_log_set_handler(LogErrorsOnly); });
}

CdioHandle::CdioHandle(const std::string& device)
{
    QuietCdioLog();
    struct stat st {};
    // A folder is never a disc (libcdio would take it for a disc's file tree).
    if (device.empty() || ::stat(device.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;
    if (S_ISREG(st.st_mode) && EndsWithToc(device)) {
        if (static_cast<std::uintmax_t>(st.st_size) > kMaxTocBytes) return;
        std::ifstream in(device, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in || !TocTextIsSafe(text.str())) return;
    }
    m_cdio = cdio_open(device.c_str(), DRIVER_UNKNOWN);
}

CdioHandle::~CdioHandle()
{
    if (m_cdio) cdio_destroy(m_cdio);
}

}  // namespace vl4::cd
