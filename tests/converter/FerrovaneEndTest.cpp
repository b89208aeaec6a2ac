// The converter as a process: kill, Ctrl+C and a logout end it in order.
#include <QProcess>
#include <QThread>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "TestSupport.h"

using vl4::test::TempFolder;
using vl4::test::WriteFile;

namespace {

// Polls every 20 ms and runs no event loop, which is enough here because the conditions concern
// another process and the disk. The limit counts the sleeps only, so 30000 ms means 1500 rounds
// plus whatever time `done` itself takes.
bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (done()) return true;
        QThread::msleep(20);
    }
    // One last look, so that a condition that came true during the final sleep still counts.
    return done();
}

// True once the process has its own handler for SIGTERM: from then on the
// signal no longer ends it at once.
bool CatchesEndSignal(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The line holds a hexadecimal mask in which signal n is bit n - 1. SIGTERM is 15, so a mask
    // of 4000 shifted right by 14 gives 1. The 7 skipped characters are the label, and stoull
    // passes over the tab after it.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    // Also reached when the process is gone and its status file cannot be opened, so a caller that
    // polls simply goes on until its time is up.
    return false;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // A directory is listed in no particular order; sorting lets the tests compare the result with
    // a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Matches the marker anywhere in the name, so it finds a half-written file whatever its title,
// process number or extension.
bool HasPartFile(const std::string& folder) {
    for (const std::string& n : Names(folder))
        if (n.find(".part") != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(FerrovaneEnd, EachEndSignalClosesTheIdleWindow) {
    TempFolder root;
    WriteFile(root.File("faac"), "#!/bin/sh\n");
    std::filesystem::create_directories(root.File("music"));
    std::filesystem::create_directories(root.File("exports"));
    std::filesystem::create_directories(root.File("app/Veltrano 4"));
    // All three entries must be there: a missing one stops the start with a message box, and the
    // window would never come up.
    WriteFile(root.File("app/Veltrano 4/Veltrano4.ini"), "[Veltrano 4]\r\nAudioFilePath=" + root.File("music") +
                                                             "\r\nExportFilePath=" + root.File("exports") +
                                                             "\r\nFAACExe=" + root.File("faac") + "\r\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("APPDATA", QString::fromStdString(root.File("app")));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // A process can show only one ending, so each signal gets a new one.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QString(VL4_TEST_BIN_DIR) + "/Ferrovane", {});
        ASSERT_TRUE(p.waitForStarted(60000));
        // Without this wait the signal could arrive before the handler is installed and end the
        // process by default, which QProcess reports as a crash.
        ASSERT_TRUE(WaitFor([&] { return CatchesEndSignal(p.processId()); }));
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
    }
}

// A signal during a batch, whatever the output type: the files being converted
// (several at once, AAC ones through their encoder program) leave nothing
// behind, the one completed before stays whole.
TEST(FerrovaneEnd, ASignalDuringABatchKeepsTheCompletedFilesOnly) {
    TempFolder src;
    const auto tone = [](int i) {
        const float v = (i % 100) < 50 ? 0.25f : -0.25f;
        return std::make_pair(v, v);
    };
    // One second of sound, 44100 frames, so this file is finished while the two of 240 seconds are
    // still being encoded.
    ASSERT_TRUE(vl4::test::WriteStereoWav(src.File("short.wav"), 44100, 44100, tone));
    // Minutes of audio: still being encoded when the signal comes.
    for (const char* name : {"long.wav", "longer.wav"})
        ASSERT_TRUE(vl4::test::WriteStereoWav(src.File(name), 44100, 44100 * 240, tone));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const std::string ext : {"mp3", "wma", "aac", "m4a", "mp4"}) {
        SCOPED_TRACE(ext);
        TempFolder out;
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        // With three threads the three sources can all be in conversion together.
        p.start(QString(VL4_TEST_PEER_DIR) + "/ferrovane_driver",
                {"--format=" + QString::fromStdString(ext).toUpper(), "--threads=3",
                 QString::fromStdString(out.Path()), QString::fromStdString(src.File("short.wav")),
                 QString::fromStdString(src.File("long.wav")), QString::fromStdString(src.File("longer.wav"))});
        ASSERT_TRUE(p.waitForStarted(60000));
        const std::string done = out.File("short." + ext);
        // Both halves matter: the finished file proves there is something to keep, the part file
        // that there is something to clean up.
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(done) && HasPartFile(out.Path()); }))
            << "the long conversions are under way";
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        // The whole folder is compared, so a leftover under any name fails the test. The log comes
        // first because capitals sort before small letters.
        EXPECT_EQ(Names(out.Path()), (std::vector<std::string>{"Ferrovane_Log.txt", "short." + ext}));
        EXPECT_GT(std::filesystem::file_size(done), 4000u);
    }
}

// A converter killed half-way leaves its half-written file in the output
// folder: the next start of the converter on that folder removes it and keeps
// the completed file.
TEST(FerrovaneEnd, AKilledBatchsHalfWrittenFileGoesAtTheNextStart) {
    TempFolder root, src;
    const std::string out = root.File("exports");
    std::filesystem::create_directories(out);
    const auto tone = [](int i) {
        const float v = (i % 100) < 50 ? 0.25f : -0.25f;
        return std::make_pair(v, v);
    };
    ASSERT_TRUE(vl4::test::WriteStereoWav(src.File("short.wav"), 44100, 44100, tone));
    ASSERT_TRUE(vl4::test::WriteStereoWav(src.File("long.wav"), 44100, 44100 * 240, tone));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess killed;
    killed.setProcessEnvironment(env);
    killed.setProcessChannelMode(QProcess::ForwardedChannels);
    killed.start(QString(VL4_TEST_PEER_DIR) + "/ferrovane_driver",
                 {QString::fromStdString(out), QString::fromStdString(src.File("short.wav")),
                  QString::fromStdString(src.File("long.wav"))});
    ASSERT_TRUE(killed.waitForStarted(60000));
    // The driver converts one file at a time by default, so the part file seen beside short.mp3
    // belongs to the long source.
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(out + "/short.mp3") && HasPartFile(out); }))
        << "the second conversion is under way";
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(60000));
    // SIGKILL cannot be caught, so no clean-up ran. Without this leftover the check after the next
    // start would prove nothing.
    ASSERT_TRUE(HasPartFile(out)) << "a kill leaves the half-written file";

    WriteFile(root.File("faac"), "#!/bin/sh\n");
    std::filesystem::create_directories(root.File("app/Veltrano 4"));
    // The export folder is the one the killed batch wrote to, which makes it the folder the new
    // window starts with.
    WriteFile(root.File("app/Veltrano 4/Veltrano4.ini"), "[Veltrano 4]\r\nAudioFilePath=" + src.Path() +
                                                             "\r\nExportFilePath=" + out +
                                                             "\r\nFAACExe=" + root.File("faac") + "\r\n");
    env.insert("APPDATA", QString::fromStdString(root.File("app")));
    QProcess next;
    next.setProcessEnvironment(env);
    next.setProcessChannelMode(QProcess::ForwardedChannels);
    next.start(QString(VL4_TEST_BIN_DIR) + "/Ferrovane", {});
    ASSERT_TRUE(next.waitForStarted(60000));
    // The end-signal handler serves as the sign that start-up has got far enough for the folder to
    // be checked.
    ASSERT_TRUE(WaitFor([&] { return CatchesEndSignal(next.processId()); })) << "the window is up";
    EXPECT_FALSE(HasPartFile(out)) << ::testing::PrintToString(Names(out));
    EXPECT_GT(std::filesystem::file_size(out + "/short.mp3"), 4000u);
    ::kill(static_cast<pid_t>(next.processId()), SIGTERM);
    // Ends the second converter before its QProcess goes out of scope, which would otherwise kill
    // a process still running.
    ASSERT_TRUE(next.waitForFinished(30000));
}
