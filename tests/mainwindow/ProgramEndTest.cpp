// The main program as a process: a signal to end it, in every state it can be
// in, and a start after a kill.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <functional>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/link/PadCommand.h"

using vl4::test::TempFolder;
using vl4::test::WriteFile;

namespace {

// The user's limit; a sanitizer build runs many times slower and checks the
// whole heap at the end.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kEndLimitMs = 15000;
#else
constexpr int kEndLimitMs = 2000;
#endif

struct ProgramFolders {
    TempFolder root;
    std::string temp = root.File("temp");
    ProgramFolders() {
        QDir d(QString::fromStdString(root.Path()));
        for (const char* f : {"app/Veltrano 4", "home", "tools", "music", "exports"}) d.mkpath(f);
        for (const char* t : {"ffmpeg", "ffplay", "faac", "run"}) WriteFile(root.File("tools/") + t, "#!/bin/sh\n");
        // The temp folder is missing: the program makes it.
        std::string ini = "[Veltrano 4]\r\n";
        for (const char* t : {"FFMpegExe=ffmpeg", "FFPlayExe=ffplay", "FAACExe=faac", "YTDLExe=run"}) {
            std::string entry = t;
            const auto eq = entry.find('=');
            ini += entry.substr(0, eq + 1) + root.File("tools/") + entry.substr(eq + 1) + "\r\n";
        }
        ini += "FFMpegAud=-vn\r\nTempFilePath=" + temp + "\r\nProjectFilePath=" + root.File("home") +
               "\r\nExportFilePath=" + root.File("exports") + "\r\n";
        WriteFile(root.File("app/Veltrano 4/Veltrano4.ini"), ini);
        vl4::test::WriteStereoWav(Song(), 44100, 44100, [](int i) {
            const float v = (i % 100) < 50 ? 0.25f : -0.25f;
            return std::make_pair(v, v);
        });
    }
    std::string Song() const { return root.File("music/Song.wav"); }
    QStringList Workspace() const {
        QStringList names = QDir(QString::fromStdString(temp)).entryList({"*-Owner.pid", "*-0*.vlp", "*-0*.wav"}, QDir::Files);
        names.sort();
        return names;
    }
    // Every file in the temp folder but the empty song every start makes.
    QStringList TempFiles() const {
        QStringList names = QDir(QString::fromStdString(temp)).entryList(QDir::Files | QDir::Hidden);
        names.removeAll("Untitled.wav");
        return names;
    }
    // Starts the program led into `state` (vl4-state-driver) on `song`; true once it is there.
    bool Drive(QProcess& p, const char* state, const std::string& song) const {
        const QString ready = QString::fromStdString(root.File("ready"));
        QFile::remove(ready);
        QProcessEnvironment env = Environment();
        env.insert("VL4_DRIVE_STATE", state);
        env.insert("VL4_DRIVE_READY", ready);
        env.insert("VL4_DRIVE_EXPORT", QString::fromStdString(ExportPath()));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList args;
        if (!song.empty()) args << QString::fromStdString(song);
        p.start(QString(VL4_TEST_BIN_DIR) + "/vl4-state-driver", args);
        if (!p.waitForStarted(5000)) return false;
        for (int i = 0; i < 1200 && p.state() == QProcess::Running; ++i) {
            if (QFile::exists(ready)) return true;
            QThread::msleep(50);
        }
        return false;
    }
    std::string ExportPath() const { return root.File("music/Export.wav"); }
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("APPDATA", QString::fromStdString(root.File("app")));
        env.insert("HOME", QString::fromStdString(root.File("home")));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("SDL_AUDIODRIVER", "dummy");
        return env;
    }
    // Starts the program on the song; true once its first step is written.
    bool Start(QProcess& p) const {
        p.setProcessEnvironment(Environment());
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QString(VL4_TEST_BIN_DIR) + "/Veltrano4", {QString::fromStdString(Song())});
        if (!p.waitForStarted(5000)) return false;
        const QString owner = QString::number(p.processId());
        for (int i = 0; i < 600; ++i) {
            for (const QString& f : QDir(QString::fromStdString(temp)).entryList({"*-Owner.pid"}, QDir::Files)) {
                const std::string text = vl4::test::ReadFile(temp + "/" + f.toStdString());
                if (QString::fromStdString(text).startsWith(owner + " ") &&
                    !QDir(QString::fromStdString(temp))
                         .entryList({f.chopped(10) + "-000000.vlp"}, QDir::Files)
                         .isEmpty())
                    return true;
            }
            QThread::msleep(50);
        }
        return false;
    }
};

}  // namespace

TEST(ProgramEnd, AKilledProgramsWorkspaceGoesAtTheNextStartAndSigtermEndsInOrder) {
    ProgramFolders f;
    QProcess killed;
    ASSERT_TRUE(f.Start(killed)) << "the song opened";
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(5000));
    const QStringList left = f.Workspace();
    ASSERT_FALSE(left.isEmpty()) << "a kill leaves the workspace";

    QProcess running;
    ASSERT_TRUE(f.Start(running));
    for (const QString& name : left) EXPECT_FALSE(f.Workspace().contains(name)) << name.toStdString();
    ASSERT_FALSE(f.Workspace().isEmpty());

    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        if (signal != SIGTERM) ASSERT_TRUE(f.Start(running));
        ::kill(static_cast<pid_t>(running.processId()), signal);
        ASSERT_TRUE(running.waitForFinished(kEndLimitMs)) << "ended within " << kEndLimitMs << " ms";
        EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(running.exitCode(), 0);
        EXPECT_EQ(f.Workspace(), QStringList{}) << "the workspace is gone";
    }
}

// Whatever the program is doing, an end signal ends it as a close would,
// without questions: a recording, a finished recording waiting in the Record
// window, an export and the open of a song are given up and leave nothing.
TEST(ProgramEnd, EveryStateEndsOnASignalAndLeavesNothingBehind) {
    ProgramFolders f;
    // Half an hour of MP3, whose decode a signal cuts short.
    const std::string mp3 = f.root.File("music/Long.mp3");
    const std::string cmd = "ffmpeg -nostdin -v error -f lavfi -i sine=frequency=330:sample_rate=22050:duration=1800 "
                            "-ac 1 -b:a 32k '" + mp3 + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // A minute of song, exported a hundred times: far more than a signal's way takes.
    const std::string minute = f.root.File("music/Minute.wav");
    ASSERT_TRUE(vl4::test::WriteStereoWav(minute, 44100, 44100 * 60, [](int i) {
        const float v = (i % 200) < 100 ? 0.25f : -0.25f;
        return std::make_pair(v, v);
    }));
    struct Case {
        const char* state;
        std::string song;
        int signal;
    };
    const Case cases[] = {
        {"idle", "", SIGTERM},           {"playing", f.Song(), SIGINT},    {"recording", f.Song(), SIGTERM},
        {"recorded", f.Song(), SIGHUP},  {"exporting", minute, SIGTERM}, {"opening", mp3, SIGTERM},
    };
    // Far past what a user waits: a program that has not ended by then never will.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kDeadlineMs = 60000;
#else
    constexpr int kDeadlineMs = 20000;
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        QProcess program;
        ASSERT_TRUE(f.Drive(program, c.state, c.song)) << "the program reached the state";
        ::kill(static_cast<pid_t>(program.processId()), c.signal);
        if (!program.waitForFinished(kDeadlineMs)) {
            ADD_FAILURE() << "the program did not end";
            program.kill();
            program.waitForFinished(5000);
            continue;
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(f.TempFiles().join(", ").toStdString(), "") << "the workspace and any recording are gone";
        EXPECT_FALSE(QFile::exists(QString::fromStdString(f.ExportPath()))) << "no export is left";
    }
}

namespace {
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}
bool WaitFor(const std::function<bool()>& done, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (done()) return true;
        QThread::msleep(50);
    }
    return done();
}
}  // namespace

// After a kill the next start removes what the killed program left in the
// temp folder and the user's folders: its link socket and the half-written
// files that carry its pid. The new program's own link stays.
TEST(ProgramEnd, AKilledProgramsLinkAndHalfWrittenFilesGoAtTheNextStart) {
    ProgramFolders f;
    QProcess killed;
    ASSERT_TRUE(f.Start(killed)) << "the song opened";
    const long killedPid = static_cast<long>(killed.processId());
    const std::string killedLink = PadSocketPath(f.temp, MakePadWindowId(killedPid, 0));
    ASSERT_TRUE(WaitFor([&] { return Exists(killedLink); }, 20000)) << "the page editor's link is up";
    // Named as a save and an export under way name their files.
    const std::string pid = std::to_string(killedPid);
    const std::vector<std::string> halfWritten{f.root.File("home/Gig.vlp.part" + pid + "-0"),
                                               f.root.File("exports/.Take.part" + pid + "-x1y2z3.mp3"),
                                               f.temp + "/Song.wav.part" + pid + "-4"};
    for (const std::string& path : halfWritten) WriteFile(path, "half");
    ::kill(static_cast<pid_t>(killedPid), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(5000));
    ASSERT_TRUE(Exists(killedLink)) << "a kill leaves the link socket";

    QProcess running;
    ASSERT_TRUE(f.Start(running));
    EXPECT_FALSE(Exists(killedLink));
    for (const std::string& path : halfWritten) EXPECT_FALSE(Exists(path)) << path;
    const std::string runningLink = PadSocketPath(f.temp, MakePadWindowId(static_cast<long>(running.processId()), 0));
    EXPECT_TRUE(WaitFor([&] { return Exists(runningLink); }, 20000));
    ::kill(static_cast<pid_t>(running.processId()), SIGTERM);
    ASSERT_TRUE(running.waitForFinished(kEndLimitMs));
}
