#include "platform/cd/CdioHandle.h"

#include "platform/cd/CdDisc.h"

#include <cdio/logging.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace vl4::cd {

namespace {
void LogErrorsOnly(cdio_log_level_t level, const char* message)
{
    if (level >= CDIO_LOG_ERROR) std::fprintf(stderr, "cdio: %s\n", message);
}
// Cue sheets and TOC files are a few kilobytes; a bigger one is no disc of ours.
constexpr std::uintmax_t kMaxTocBytes = 1 << 20;

bool EndsWith(const std::string& path, const char* extension)
{
    return path.size() >= 4 && ::strcasecmp(path.c_str() + path.size() - 4, extension) == 0;
}

// libcdio's image readers keep byte offsets in 32 bits: past 2 GiB a read
// goes astray and its retries never end. The longest audio CD (99 minutes)
// is about 1 GiB.
constexpr off_t kMaxImageBytes = 0x7fffffff;

// libcdio opens what an image names and reads it as a file: a pipe or a
// device there would block it or feed it without end.
bool IsFileOrMissing(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_size <= kMaxImageBytes);
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The text of a cue sheet or TOC file of a disc's size; "" for anything else.
std::string SheetText(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > kMaxTocBytes)
        return {};
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The names after FILE, AUDIOFILE and DATAFILE in a cue sheet or TOC file.
std::vector<std::string> NamedDataFiles(const std::string& text)
{
    std::vector<std::string> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword) || (keyword != "FILE" && keyword != "AUDIOFILE" && keyword != "DATAFILE")) continue;
        const auto open = line.find('"');
        const auto close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close != std::string::npos) {
            names.push_back(line.substr(open + 1, close - open - 1));
        } else {
            std::string name;
            if (words >> name) names.push_back(name);
        }
    }
    return names;
}

// True when every data file an image may read (named in its text, or its
// sibling ".bin") is a plain file of a disc's size, or not there.
bool DataFilesArePlain(const std::string& image, const std::string& text)
{
    const std::string folder = FolderOf(image);
    std::vector<std::string> names = NamedDataFiles(text);
    for (const std::string& n : NamedDataFiles(text))
        if (!n.empty() && n[0] != '/') names.push_back(folder + n);
    names.push_back(image.substr(0, image.size() - 4) + ".bin");
    for (const std::string& n : names)
        if (!n.empty() && !IsFileOrMissing(n)) return false;
    return true;
}
}  // namespace

std::string MissingImageFile(const std::string& device)
{
    if (device.empty()) return {};
    if (!Exists(device)) return device;
    const bool cue = EndsWith(device, ".cue");
    if (!cue && !EndsWith(device, ".toc")) return {};
    for (const std::string& n : NamedDataFiles(SheetText(device))) {
        const std::string path = cue && !n.empty() && n[0] != '/' ? FolderOf(device) + n : n;
        if (!n.empty() && !Exists(path)) return path;
    }
    const std::string sibling = device.substr(0, device.size() - 4) + ".bin";
    return cue && !Exists(sibling) ? sibling : std::string();
}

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
    // A drive is a device, an image a file; a pipe or a socket would block the open.
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode) && !S_ISCHR(st.st_mode)) return;
    if (S_ISREG(st.st_mode) && st.st_size > kMaxImageBytes) return;
    const bool toc = EndsWith(device, ".toc");
    if (S_ISREG(st.st_mode) && (toc || EndsWith(device, ".cue"))) {
        if (static_cast<std::uintmax_t>(st.st_size) > kMaxTocBytes) return;
        std::ifstream in(device, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in || (toc && !TocTextIsSafe(text.str())) || !DataFilesArePlain(device, text.str())) return;
    }
    m_cdio = cdio_open(device.c_str(), DRIVER_UNKNOWN);
}

CdioHandle::~CdioHandle()
{
    if (m_cdio) cdio_destroy(m_cdio);
}

}  // namespace vl4::cd
