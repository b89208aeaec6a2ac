// The main program as a process: a signal to end it, in every state it can be
// in, and a start after a kill.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <functional>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include "DiscImage.h"
#include "TestSupport.h"
#include "platform/link/PadCommand.h"

using vl4::test::TempFolder;
using vl4::test::WriteFile;

namespace {

// Far past what a user waits: a program that has not ended by then never will (the
// user's limit of 2 s is timed by bench/end-signals, where the machine is quiet).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kEndLimitMs = 60000;
#else
constexpr int kEndLimitMs = 20000;
#endif
// How long a start may take before it counts as failed (a sanitizer build starts
// slowly, a busy machine more slowly still).
constexpr int kStartDeadlineMs = 180000;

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
        // The CD database is out of reach at once: nothing answers on the discard port here.
        ini += "FFMpegAud=-vn\r\nTempFilePath=" + temp + "\r\nProjectFilePath=" + root.File("home") +
               "\r\nExportFilePath=" + root.File("exports") + "\r\nCDDBServer=127.0.0.1:9\r\n";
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
    bool Drive(QProcess& p, const char* state, const std::string& song,
               const QProcessEnvironment& extra = QProcessEnvironment()) const {
        const QString ready = QString::fromStdString(root.File("ready"));
        QFile::remove(ready);
        QProcessEnvironment env = Environment();
        for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
        env.insert("VL4_DRIVE_STATE", state);
        env.insert("VL4_DRIVE_READY", ready);
        env.insert("VL4_DRIVE_EXPORT", QString::fromStdString(ExportPath()));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList args;
        if (!song.empty()) args << QString::fromStdString(song);
        p.start(QString(VL4_TEST_BIN_DIR) + "/vl4-state-driver", args);
        if (!p.waitForStarted(kStartDeadlineMs)) return false;
        vl4::test::WaitUntil([&] { return QFile::exists(ready) || p.state() != QProcess::Running; }, kStartDeadlineMs);
        return QFile::exists(ready) && p.state() == QProcess::Running;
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
        if (!p.waitForStarted(kStartDeadlineMs)) return false;
        const QString owner = QString::number(p.processId());
        return vl4::test::WaitUntil([&] {
            for (const QString& f : QDir(QString::fromStdString(temp)).entryList({"*-Owner.pid"}, QDir::Files)) {
                const std::string text = vl4::test::ReadFile(temp + "/" + f.toStdString());
                if (QString::fromStdString(text).startsWith(owner + " ") &&
                    !QDir(QString::fromStdString(temp))
                         .entryList({f.chopped(10) + "-000000.vlp"}, QDir::Files)
                         .isEmpty())
                    return true;
            }
            return false;
        }, kStartDeadlineMs);
    }
};

}  // namespace

TEST(ProgramEnd, AKilledProgramsWorkspaceGoesAtTheNextStartAndSigtermEndsInOrder) {
    ProgramFolders f;
    QProcess killed;
    ASSERT_TRUE(f.Start(killed)) << "the song opened";
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(vl4::test::kWaitDeadlineMs));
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
            program.waitForFinished(vl4::test::kWaitDeadlineMs);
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
    ASSERT_TRUE(vl4::test::WaitUntil([&] { return Exists(killedLink); })) << "the page editor's link is up";
    // Named as a save and an export under way name their files.
    const std::string pid = std::to_string(killedPid);
    const std::vector<std::string> halfWritten{f.root.File("home/Gig.vlp.part" + pid + "-0"),
                                               f.root.File("exports/.Take.part" + pid + "-x1y2z3.mp3"),
                                               f.temp + "/Song.wav.part" + pid + "-4"};
    for (const std::string& path : halfWritten) WriteFile(path, "half");
    ::kill(static_cast<pid_t>(killedPid), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(vl4::test::kWaitDeadlineMs));
    ASSERT_TRUE(Exists(killedLink)) << "a kill leaves the link socket";

    QProcess running;
    ASSERT_TRUE(f.Start(running));
    EXPECT_FALSE(Exists(killedLink));
    for (const std::string& path : halfWritten) EXPECT_FALSE(Exists(path)) << path;
    const std::string runningLink = PadSocketPath(f.temp, MakePadWindowId(static_cast<long>(running.processId()), 0));
    EXPECT_TRUE(vl4::test::WaitUntil([&] { return Exists(runningLink); }));
    ::kill(static_cast<pid_t>(running.processId()), SIGTERM);
    ASSERT_TRUE(running.waitForFinished(kEndLimitMs));
}

namespace {
// Far past what a user waits: a program that has not ended by then never will.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kNeverMs = 60000;
#else
constexpr int kNeverMs = 20000;
#endif

// Ends the program with `signal`; false (the program killed) when it lives on.
bool EndsOn(QProcess& program, int signal) {
    ::kill(static_cast<pid_t>(program.processId()), signal);
    if (program.waitForFinished(kNeverMs)) return true;
    program.kill();
    program.waitForFinished(vl4::test::kWaitDeadlineMs);
    return false;
}

QStringList NamesIn(const std::string& folder) {
    QStringList names = QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}
}  // namespace

// A signal while a CD track is being ripped ends the program as in every
// other state: the rip stops, the Rip CD window closes, the workspace and the
// link go, and the track cut short leaves no file under its name.
TEST(ProgramEnd, ASignalDuringARipEndsTheProgramAndLeavesNoHalfTrack) {
    ProgramFolders f;
    // Two minutes of track: the driver reads it as a 20x drive would, in about six seconds.
    vl4::test::ImageTrack track;
    track.samples = vl4::test::DistinctAudio(120 * 75, 1);
    const std::string image = vl4::test::WriteBinCue(f.root.File("music"), "Disc", {track});
    QProcessEnvironment cd;
    cd.insert("VL4_CD_IMAGES", QString::fromStdString(image));
    const std::string rips = f.root.File("rips");
    QDir().mkpath(QString::fromStdString(rips));
    cd.insert("VL4_DRIVE_EXPORT", QString::fromStdString(rips + "/unused.wav"));
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess program;
        ASSERT_TRUE(f.Drive(program, "ripping", f.Song(), cd)) << "the rip is under way";
        const std::string link = PadSocketPath(f.temp, MakePadWindowId(static_cast<long>(program.processId()), 0));
        ASSERT_TRUE(EndsOn(program, signal)) << "the program did not end";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(NamesIn(rips).join(", ").toStdString(), "") << "no half track, under its name or another";
        EXPECT_EQ(f.TempFiles().join(", ").toStdString(), "") << "the workspace is gone";
        EXPECT_FALSE(Exists(link)) << "the link is gone";
    }
}

// A signal while Save copies a long song's audio stops the copy: the project
// and audio saved before (in stereo; the song is in mono since) stay as they
// were, whole, and no temp file is left.
TEST(ProgramEnd, ASignalDuringASaveKeepsTheSavedPairAndLeavesNoTemps) {
    ProgramFolders f;
    // Half an hour of song: its copy takes far longer than the signal's way.
    const std::string song = f.root.File("music/Long.wav");
    constexpr int kFrames = 44100 * 60 * 30;
    ASSERT_TRUE(vl4::test::WriteStereoWav(song, 44100, kFrames, [](int i) {
        const float v = (i % 300) < 150 ? 0.25f : -0.25f;
        return std::make_pair(v, v);
    }));
    const std::string home = f.root.File("home");
    QProcessEnvironment save;
    save.insert("VL4_DRIVE_PROJECT", QString::fromStdString(home + "/Gig.vlp"));
    QProcess program;
    ASSERT_TRUE(f.Drive(program, "saving", song, save)) << "the second save is under way";
    ASSERT_TRUE(EndsOn(program, SIGTERM)) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    // The pair of the first save: the project naming its audio, all of it in stereo.
    EXPECT_EQ(NamesIn(home).join(", ").toStdString(), "Gig.vlp, Long-Copy000001.wav");
    const std::string project = vl4::test::ReadFile(home + "/Gig.vlp");
    EXPECT_NE(project.find("audio_file_path \"" + home + "/Long-Copy000001.wav\""), std::string::npos) << project;
    EXPECT_EQ(QFileInfo(QString::fromStdString(home + "/Long-Copy000001.wav")).size(), 44 + qint64(kFrames) * 4)
        << "the stereo audio of the first save, whole";
    EXPECT_EQ(f.TempFiles().join(", ").toStdString(), "") << "the workspace is gone";
}

// A recording of a program that was killed goes at the next start, as the
// program's other leftovers do; the recording of a program that still runs
// stays.
TEST(ProgramEnd, AKilledProgramsRecordingGoesAtTheNextStart) {
    ProgramFolders f;
    const auto recordings = [&] {
        return QDir(QString::fromStdString(f.temp)).entryList({"VLRecording*"}, QDir::Files);
    };
    QProcess alive;
    ASSERT_TRUE(f.Drive(alive, "recording", f.Song())) << "the first program records";
    ASSERT_EQ(recordings().size(), 1);
    const QString aliveRecording = recordings().front();
    QProcess killed;
    ASSERT_TRUE(f.Drive(killed, "recording", f.Song())) << "the second program records";
    QStringList killedRecording = recordings();
    killedRecording.removeAll(aliveRecording);
    ASSERT_EQ(killedRecording.size(), 1);
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(vl4::test::kWaitDeadlineMs));
    ASSERT_TRUE(recordings().contains(killedRecording.front())) << "a kill leaves the recording";

    QProcess next;
    ASSERT_TRUE(f.Start(next));
    EXPECT_EQ(recordings().join(", ").toStdString(), aliveRecording.toStdString());
    for (QProcess* p : {&next, &alive}) EXPECT_TRUE(EndsOn(*p, SIGTERM));
}
