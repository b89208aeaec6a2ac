// The desktop opener: a target reaches the opener program as one argument, a
// missing local page and a missing opener give their start results.
#include <sys/stat.h>

#include <QFile>
#include <QThread>
#include <fstream>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/sys/DesktopOpener.h"

using vl4::test::TempFolder;
namespace sys = vl4::sys;

namespace {

// An opener that writes each argument it gets on a line of `log`.
std::string WriteRecordingOpener(const TempFolder& dir, const std::string& log) {
    const std::string path = dir.File("opener");
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << log << "'\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

std::string WaitForFile(const std::string& path) {
    std::string text;
    vl4::test::WaitUntil([&] {
        QFile f(QString::fromStdString(path));
        if (!f.open(QIODevice::ReadOnly)) return false;
        const QByteArray all = f.readAll();
        text = all.toStdString();
        return all.endsWith('\n');
    });
    return text.empty() || text.back() != '\n' ? std::string() : text;
}

struct OpenerGuard {
    std::string saved = sys::DesktopOpenerProgram();
    ~OpenerGuard() { sys::SetDesktopOpenerProgram(saved); }
};

}  // namespace

TEST(DesktopOpener, TargetsReachTheOpenerAsOneUntouchedArgument) {
    TempFolder dir;
    OpenerGuard guard;
    // A page in a folder whose name a shell would take apart.
    const std::string folder = dir.File("Veltrano 4 $(touch hacked); x");
    ::mkdir(folder.c_str(), 0755);
    const std::string page = folder + "/ug4.html";
    std::ofstream(page) << "<html></html>";
    const struct {
        std::string target;
    } cases[] = {{page}, {"https://example.org/a b?x=1&y=$(id)"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string log = dir.File("args" + std::to_string(n++));
        sys::SetDesktopOpenerProgram(WriteRecordingOpener(dir, log));
        EXPECT_EQ(sys::OpenWithDesktop(c.target), sys::kOpenStarted);
        EXPECT_EQ(WaitForFile(log), c.target + "\n");
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.File("hacked"))));
}

TEST(DesktopOpener, MissingPagesAndAMissingOpenerGiveTheirResults) {
    TempFolder dir;
    OpenerGuard guard;
    const std::string page = dir.File("with space/qsg4.html");
    ::mkdir(dir.File("with space").c_str(), 0755);
    std::ofstream(page) << "<html></html>";
    sys::SetDesktopOpenerProgram(WriteRecordingOpener(dir, dir.File("log")));
    // A file: address names its file percent-encoded, and its section is no part of the name.
    EXPECT_EQ(sys::OpenWithDesktop("file://" + dir.Path() + "/with%20space/qsg4.html#lessons"), sys::kOpenStarted);
    EXPECT_EQ(sys::OpenWithDesktop(dir.File("with space/nothere.html")), sys::kOpenFileNotFound);
    EXPECT_EQ(sys::OpenWithDesktop("file://" + dir.Path() + "/nothere.html#help"), sys::kOpenFileNotFound);
    EXPECT_EQ(sys::OpenWithDesktop(""), sys::kOpenFileNotFound);
    sys::SetDesktopOpenerProgram(dir.File("no-such-opener"));
    EXPECT_EQ(sys::OpenWithDesktop(page), sys::kOpenNoAssociation);
    EXPECT_EQ(sys::OpenWithDesktop("https://example.org/"), sys::kOpenNoAssociation);
}
