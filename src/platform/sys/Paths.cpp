/*
 * Works out the folders the program uses from environment variables, the desktop's settings and
 * the running executable. Each lookup has a fallback, so callers get a usable string without
 * checking for failure. Nothing is cached and no folder is created or tested for existence here.
 */
#include "platform/sys/Paths.h"

#include <QStandardPaths>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace vl4::sys {

namespace {
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    // A variable set to an empty string counts as unset.
    return v && *v ? std::string(v) : std::string();
}
}  // namespace

std::string AppDataRoot() {
    if (auto v = Env("APPDATA"); !v.empty()) return v;
    if (auto v = Env("XDG_CONFIG_HOME"); !v.empty()) return v;
    // The root folder already ends in a slash, so this avoids "//.config".
    return HomeFolder() + (HomeFolder() == "/" ? ".config" : "/.config");
}

std::string HomeFolder() {
    auto v = Env("HOME");
    return v.empty() ? std::string("/") : v;
}

std::string DocumentsFolder() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? HomeFolder() : docs.toStdString();
}

std::string ProgramFolder() {
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return ".";
    // readlink does not end the text with a null, so the length comes from n.
    std::string exe(buf, static_cast<std::size_t>(n));
    std::size_t slash = exe.rfind('/');
    return slash == 0 ? "/" : exe.substr(0, slash);
}

std::string DefaultFolderUnderHome(const std::string& name) {
    if (name == "Audio") return "Music";
    if (name == "Project") return "Veltrano 4/Projects";
    if (name == "Export") return "Veltrano 4/Exports";
    if (name == "Sniffer") return "Veltrano 4/SnifferFiles";
    if (name == "Temp") return "Veltrano 4/Temp";
    return {};
}

std::string SystemTempFolder() {
    auto v = Env("TMPDIR");
    return v.empty() ? std::string("/tmp") : v;
}

bool IsOwnEntry(const std::string& path, unsigned type) {
    struct stat st {};
    // The whole type field is compared, since file types share bits and a plain bit test could
    // take one for another.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type && st.st_uid == ::geteuid();
}

}  // namespace vl4::sys
