#include "platform/cd/CdioHandle.h"

#include <cdio/logging.h>

#include <cstdio>
#include <fstream>
#include <mutex>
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
    // libcdio reads a TOC file line by line, the keyword first, "//" starting
    // a comment. It sets no sector size for the last track when that track is
    // MODE2, MODE2_FORM1 or MODE2_FORM2, and then divides by it: such a file
    // would end the program with a division by zero, so it is never handed over.
    std::istringstream lines(text);
    std::string line, lastMode;
    while (std::getline(lines, line)) {
        if (const auto comment = line.find("//"); comment != std::string::npos) line.erase(comment);
        std::istringstream words(line);
        std::string keyword, mode;
        if (words >> keyword && keyword == "TRACK") {
            words >> mode;
            lastMode = mode;
        }
    }
    return lastMode != "MODE2" && lastMode != "MODE2_FORM1" && lastMode != "MODE2_FORM2";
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
