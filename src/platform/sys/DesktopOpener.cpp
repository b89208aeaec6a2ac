#include "platform/sys/DesktopOpener.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QUrl>
#include <cstdlib>

#include "platform/sys/Process.h"

namespace vl4::sys {

namespace {

std::string& OpenerProgram() {
    static std::string program = "xdg-open";
    return program;
}

// The local file a target names, or empty for a web address.
std::string LocalPathOf(const std::string& target) {
    if (target.rfind("file:", 0) == 0) {
        // Decoded, and without a page's section ("#loops"), which is no part of the file's name.
        return QUrl(QString::fromStdString(target)).toLocalFile().toStdString();
    }
    if (!target.empty() && target.front() == '/') return target;
    return {};
}

bool IsExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

bool FindInPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return IsExecutable(program);
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string folder = end > start ? path.substr(start, end - start) : ".";
        if (IsExecutable(folder + "/" + program)) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

int OpenWithDesktop(const std::string& target) {
    // The opener is started and left alone, so a missing page is found out here.
    const std::string local = LocalPathOf(target);
    struct stat st {};
    if (target.empty() || (!local.empty() && ::stat(local.c_str(), &st) != 0)) return kOpenFileNotFound;
    if (!FindInPath(OpenerProgram())) return kOpenNoAssociation;
    return StartDetached({OpenerProgram(), target}) ? kOpenStarted : kOpenOutOfResources;
}

void SetDesktopOpenerProgram(const std::string& program) { OpenerProgram() = program; }
const std::string& DesktopOpenerProgram() { return OpenerProgram(); }

}  // namespace vl4::sys
