/*
 * Checks how undo steps are named, walked, dropped and deleted on disk, and how files left by
 * ended processes are swept away. The history hands out file names and the test writes the files,
 * as a real caller must, so a test can leave some out on purpose. A fixed clock and time zone make
 * the names predictable. The sweep tests fork real child processes that leave files behind,
 * because whether a file is stale depends on whether its process still runs.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <ctime>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestSupport.h"
#include "common/FileHelpers.h"
#include "encoders/AudioWriter.h"
#include "platform/link/PadCommand.h"
#include "songfiles/ProjectPaths.h"
#include "songfiles/UndoHistory.h"

using vl4::test::ScopedEnv;
using vl4::test::TempFolder;
using vl4::test::WriteFile;

namespace {
// 2024-03-05 14:15:02.007 UTC
std::int64_t FixedClock() { return 1709648102007LL; }

class UndoHistoryTest : public ::testing::Test {
protected:
    // The tz member has already set TZ when this runs; tzset makes the C library take it up, so
    // the expected 141502 holds in every local zone.
    void SetUp() override {
        tzset();
        SetUndoWallClock(&FixedClock);
    }
    void TearDown() override {
        // The clock is one setting shared by the whole process, so it must go back to the real one
        // or later tests would run on the fixed time.
        SetUndoWallClock(nullptr);
        tzset();
    }
    // Writes the files a caller writes for a step.
    void Write(const std::string& name) { WriteFile(name, "x"); }

    ScopedEnv tz{"TZ", "UTC"};
    TempFolder temp;
    std::string project, audio;
};
}  // namespace

TEST_F(UndoHistoryTest, StepNamesCarryTheStartTime) {
    CUndoHistory h;
    ASSERT_EQ(h.Start(temp.Path(), project, audio), 1);
    EXPECT_EQ(project, temp.Path() + "/20240305_141502.007-000000.vlp");
    EXPECT_EQ(audio, temp.Path() + "/20240305_141502.007-000000.wav");
    EXPECT_EQ(h.ClipboardFile(), temp.Path() + "/20240305_141502.007-Clipboard.wav");
    // No files are written here, which shows that the number in a name comes from counting steps
    // and not from what is on disk.
    for (int i = 0; i < 4; ++i) h.AddStep(project, audio, 1, 0);
    EXPECT_EQ(project, temp.Path() + "/20240305_141502.007-000004.vlp");
}

TEST_F(UndoHistoryTest, SecondHistoryInTheSameMillisecondTakesTheNext) {
    CUndoHistory first, second;
    first.Start(temp.Path(), project, audio);
    Write(project);
    Write(audio);
    // The first history still holds the names ending in .007, so the second moves one millisecond
    // on instead of sharing or overwriting them.
    second.Start(temp.Path(), project, audio);
    EXPECT_EQ(project, temp.Path() + "/20240305_141502.008-000000.vlp");
}

// Links planted at the names a new workspace would take, in a temp folder
// others can write: none is followed, the workspace takes the next free name.
TEST_F(UndoHistoryTest, LinksPlantedAtTheOwnerNamesAreNotFollowed) {
    TempFolder elsewhere;
    const std::string existing = elsewhere.File("precious.txt"), missing = elsewhere.File("created.txt");
    WriteFile(existing, "the user's own data");
    // Three names in a row are blocked: .007 by an owner link to a missing file, .008 by an owner
    // link to an existing one, .009 by a link at the first audio name. The first free prefix is
    // therefore .010.
    ASSERT_EQ(::symlink(missing.c_str(), temp.File("20240305_141502.007-Owner.pid").c_str()), 0);
    ASSERT_EQ(::symlink(existing.c_str(), temp.File("20240305_141502.008-Owner.pid").c_str()), 0);
    ASSERT_EQ(::symlink(missing.c_str(), temp.File("20240305_141502.009-000000.wav").c_str()), 0);
    CUndoHistory h;
    h.Start(temp.Path(), project, audio);
    EXPECT_EQ(h.Prefix(), temp.File("20240305_141502.010"));
    // Creating a file through the dangling link would have made this target appear.
    EXPECT_FALSE(FileExistsStr(missing));
    EXPECT_EQ(vl4::test::ReadFile(existing), "the user's own data");
    struct stat st {};
    // lstat looks at the name itself. stat would follow a link and report a regular file even
    // where a link had been left.
    ASSERT_EQ(::lstat((h.Prefix() + "-Owner.pid").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // rfind with position 0 tests only the start: the owner file begins with this process's id and
    // a space.
    EXPECT_EQ(vl4::test::ReadFile(h.Prefix() + "-Owner.pid").rfind(std::to_string(::getpid()) + " ", 0), 0u);
}

TEST_F(UndoHistoryTest, WalkBackAndForth) {
    CUndoHistory h;
    h.Start(temp.Path(), project, audio);
    Write(project);
    Write(audio);
    const std::string p0 = project, a0 = audio;
    // Nothing to undo at step 0.
    EXPECT_EQ(h.StepBack(project, audio), 0);
    EXPECT_EQ(project, "");
    EXPECT_EQ(audio, "");
    EXPECT_EQ(h.Index(), 0);

    h.AddStep(project, audio, 0, 1);  // an audio edit: step 1 has both files
    Write(project);
    Write(audio);
    const std::string p1 = project, a1 = audio;
    h.AddStep(project, audio, 1, 0);  // a project-only change: step 2 has a project file only
    Write(project);
    EXPECT_EQ(h.StepForward(project, audio), 0);
    EXPECT_EQ(h.Index(), 2);

    ASSERT_EQ(h.StepBack(project, audio), 1);
    EXPECT_EQ(project, p1);
    // An empty audio name tells the caller to keep the audio it has loaded; the file needs loading
    // only when the step crossed changed it.
    EXPECT_EQ(audio, "");  // the undone step changed only the project
    ASSERT_EQ(h.StepBack(project, audio), 1);
    EXPECT_EQ(project, p0);
    EXPECT_EQ(audio, a0);
    ASSERT_EQ(h.StepForward(project, audio), 1);
    EXPECT_EQ(project, p1);
    // Going from step 0 to step 1 crosses the audio edit again, so both names are given, just as
    // on the way back.
    EXPECT_EQ(audio, a1);
}

TEST_F(UndoHistoryTest, WorkingFilesSkipMissingSteps) {
    CUndoHistory h;
    h.Start(temp.Path(), project, audio);
    h.AddStep(project, audio, 0, 1);
    Write(audio);
    const std::string a1 = audio;
    h.AddStep(project, audio, 1, 0);
    h.AddStep(project, audio, 1, 0);
    Write(project);
    const std::string p3 = project;
    std::string wp, wa;
    // From step 3 the search runs back separately for each kind. The project is found at step 3
    // itself, while steps 3 and 2 have no audio, so the audio comes from step 1.
    h.GetWorkingFiles(wp, wa);
    EXPECT_EQ(wp, p3);
    EXPECT_EQ(wa, a1);
}

TEST_F(UndoHistoryTest, NewStepDropsRedoStepsAndTheirFiles) {
    CUndoHistory h;
    h.Start(temp.Path(), project, audio);
    for (int i = 0; i < 3; ++i) {
        h.AddStep(project, audio, 0, 1);
        Write(project);
        Write(audio);
    }
    const std::string p2 = h.StepProjectFile(2), p3 = h.StepProjectFile(3), a3 = h.StepAudioFile(3);
    h.StepBack(project, audio);
    h.StepBack(project, audio);
    EXPECT_EQ(h.Index(), 1);
    // At step 1 of 3, a new step takes number 2 again and cuts off the old steps 2 and 3.
    h.AddStep(project, audio, 1, 0);
    EXPECT_EQ(h.Index(), 2);
    EXPECT_EQ(h.Count(), 2);
    // The highest number ever reached stays 3 although only two steps remain, so the two counts
    // must not be mixed up.
    EXPECT_EQ(h.MaxStep(), 3);
    EXPECT_EQ(project, p2);
    // The new step reuses this name, but the old file is deleted first. Until the caller writes
    // it, no stale content can pass for the new step.
    EXPECT_FALSE(FileExistsStr(p2));
    EXPECT_FALSE(FileExistsStr(p3));
    EXPECT_FALSE(FileExistsStr(a3));
    EXPECT_EQ(h.StepForward(project, audio), 0);
    EXPECT_EQ(h.Index(), 2);
}

TEST_F(UndoHistoryTest, CapacityGrowsByTwoKeepingFlags) {
    CUndoHistory h;
    EXPECT_EQ(h.Capacity(), 2);
    h.Start(temp.Path(), project, audio);
    h.AddStep(project, audio, 1, 0);
    EXPECT_EQ(h.Capacity(), 2);
    // The second added step no longer fits the two entries, so the capacity goes from 2 to 4 and
    // the flags stored before must survive the move.
    h.AddStep(project, audio, 0, 1);
    EXPECT_EQ(h.Capacity(), 4);
    // Flags belong to the move between steps: entry 0 describes going from step 0 to step 1, entry
    // 1 from step 1 to step 2.
    EXPECT_EQ(h.FlagsAt(0).projectChanged, 1);
    EXPECT_EQ(h.FlagsAt(0).audioChanged, 0);
    EXPECT_EQ(h.FlagsAt(1).audioChanged, 1);
}

TEST_F(UndoHistoryTest, ClearDeletesEveryStepFileAndTheClipboard) {
    // Declared outside the block because the names are needed after the history is gone.
    std::string clip;
    {
        CUndoHistory h;
        h.Clear();  // never started: nothing to delete, nothing breaks
        h.Start(temp.Path(), project, audio);
        Write(project);
        Write(audio);
        h.AddStep(project, audio, 0, 1);
        Write(project);
        Write(audio);
        clip = h.ClipboardFile();
        Write(clip);
        Write(temp.File("keep.wav"));
    }  // destruction clears
    EXPECT_FALSE(FileExistsStr(project));
    EXPECT_FALSE(FileExistsStr(audio));
    EXPECT_FALSE(FileExistsStr(clip));
    EXPECT_TRUE(FileExistsStr(temp.File("keep.wav")));
}

TEST_F(UndoHistoryTest, AbandonedStepNeverBecomesTheWorkingAudio) {
    CProjectPaths paths;
    paths.StartUndoHistory(temp.Path(), project, audio);
    Write(project);
    Write(audio);
    const std::string a0 = audio;
    paths.AddUndoStep(project, audio, 0, 1);
    Write(audio);  // a partial file left by a failed edit
    const std::string partial = audio;
    // Abandoning steps back and deletes the partial file. Without that, the search for the newest
    // audio would find the broken file instead of step 0's.
    ASSERT_EQ(paths.AbandonUndoStep(), 1);
    EXPECT_FALSE(FileExistsStr(partial));
    std::string wp, wa;
    paths.GetWorkingFiles(wp, wa);
    EXPECT_EQ(wa, a0);
    EXPECT_EQ(paths.History().Index(), 0);
    // The abandoned step must not come back through redo, and at step 0 there is nothing more to
    // abandon, so both calls return 0.
    EXPECT_EQ(paths.Redo(wp, wa), 0);
    EXPECT_EQ(paths.AbandonUndoStep(), 0);
}

TEST_F(UndoHistoryTest, WorkspacesOfProcessesThatNoLongerRunAreRemoved) {
    // The real clock gives the child and this process prefixes from the current time, well apart
    // from the made-up 2020 workspace below.
    SetUndoWallClock(nullptr);
    // A process that made a workspace and a staged import, then died without
    // cleaning up (as after SIGKILL).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* h = new CUndoHistory;  // never destroyed: the files stay
        std::string p, a;
        h->Start(temp.Path(), p, a);
        WriteFile(p, "x");
        WriteFile(a, "x");
        WriteFile(h->ClipboardFile(), "x");
        WriteFile(p + ".part123-0", "x");
        // A staged import carries the process id in its own name, so it can be matched to its
        // process without an owner file.
        WriteFile(temp.File("VL4Import-" + std::to_string(::getpid()) + "-{GUID}.wav"), "x");
        ::_exit(0);
    }
    int status = 0;
    // The child must have ended and been collected before the sweep, because an uncollected
    // process still occupies its id and could look alive.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    QStringList before = QDir(QString::fromStdString(temp.Path())).entryList(QDir::Files);
    // Six files: the owner file, the step's project and audio, the clipboard, the partial file and
    // the staged import.
    ASSERT_EQ(before.size(), 6) << before.join(", ").toStdString();

    // This process's own workspace, one whose pid now names another program
    // (a different start time), and files that are no workspace.
    CUndoHistory mine;
    mine.Start(temp.Path(), project, audio);
    Write(project);
    // The id is this running process's, but the start time 1 doesn't match it. The id alone would
    // keep the workspace; the pair shows that its owner is gone.
    WriteFile(temp.File("20200101_000000.000-Owner.pid"), std::to_string(::getpid()) + " 1\n");
    WriteFile(temp.File("20200101_000000.000-000000.wav"), "x");
    WriteFile(temp.File("Untitled.wav"), "x");
    WriteFile(temp.File("song.wav"), "x");

    // The result counts workspaces, not files: the child's and the 2020 one. The staged import
    // goes as well but isn't counted.
    EXPECT_EQ(RemoveStaleWorkspaces(temp.Path()), 2);
    QStringList left = QDir(QString::fromStdString(temp.Path())).entryList(QDir::Files);
    left.sort();
    const QString minePrefix = QString::fromStdString(GetFileTitlePart(mine.Prefix(), true));
    EXPECT_EQ(left, (QStringList{minePrefix + "-000000.vlp", minePrefix + "-Owner.pid", "Untitled.wav", "song.wav"}))
        << left.join(", ").toStdString();
    mine.Clear();
    EXPECT_EQ(QDir(QString::fromStdString(temp.Path())).entryList(QDir::Files).size(), 2) << "the owner file goes too";
}

namespace {
// The pid of a process that has ended.
long EndedPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // The wait has collected the child, so its id no longer belongs to a process when the caller
    // uses it.
    return static_cast<long>(child);
}
}  // namespace

// What lies in a shared temp folder under the names of a dead program's
// workspace or staged import goes only when it is a regular file of the user's:
// another user's files and links stay, and no owner file is read through a link.
TEST_F(UndoHistoryTest, SweepRemovesOnlyRegularFilesOfTheUser) {
    // The format is the process id, a space and the start time. With the process gone, a regular
    // owner file of the user's marks its workspace as stale.
    const std::string deadOwner = std::to_string(EndedPid()) + " 1\n";
    const std::string import = "VL4Import-" + std::to_string(EndedPid()) + "-{GUID}.wav";
    enum Kind { Own, Link, OtherUsers };
    struct Entry {
        std::string name;
        Kind kind;
        std::string text;
    };
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        QStringList left;
    };
    const std::string ws = "20200101_000000.000";
    // Each case lists what is planted and what must remain. An owner file that is a link or
    // belongs to someone else decides nothing, so the step files beside it stay even though they
    // are the user's own.
    const Case cases[] = {
        {"the user's own files",
         {{ws + "-Owner.pid", Own, deadOwner}, {ws + "-000000.wav", Own, "x"}, {import, Own, "x"}},
         {}},
        {"links named as a step file and a staged import",
         {{ws + "-Owner.pid", Own, deadOwner}, {ws + "-000000.wav", Link, "x"}, {import, Link, "x"}},
         {QString::fromStdString(import), QString::fromStdString(ws + "-000000.wav")}},
        {"an owner file that is a link",
         {{ws + "-Owner.pid", Link, deadOwner}, {ws + "-000000.wav", Own, "x"}},
         {QString::fromStdString(ws + "-000000.wav"), QString::fromStdString(ws + "-Owner.pid")}},
        {"another user's step file and staged import",
         {{ws + "-Owner.pid", Own, deadOwner}, {ws + "-000000.wav", OtherUsers, "x"}, {import, OtherUsers, "x"}},
         {QString::fromStdString(import), QString::fromStdString(ws + "-000000.wav")}},
        {"another user's owner file",
         {{ws + "-Owner.pid", OtherUsers, deadOwner}, {ws + "-000000.wav", Own, "x"}},
         {QString::fromStdString(ws + "-000000.wav"), QString::fromStdString(ws + "-Owner.pid")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder shared, elsewhere;
        bool made = true;
        for (const Entry& e : c.entries) {
            const std::string path = shared.File(e.name);
            if (e.kind == Link) {
                // Targets lie in a second folder, so a sweep that followed a link would damage a
                // file that can be checked on its own.
                const std::string target = elsewhere.File(e.name);
                WriteFile(target, e.text);
                ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
                continue;
            }
            WriteFile(path, e.text);
            // Another user's file is made by root.
            if (e.kind == OtherUsers) made = made && ::geteuid() == 0 && ::chown(path.c_str(), 65534, 65534) == 0;
        }
        if (!made) {
            std::printf("skipped \"%s\": making another user's file needs root\n", c.name);
            continue;
        }
        RemoveStaleWorkspaces(shared.Path());
        // QDir::System also lists links whose target is gone, so a link stays visible even if the
        // sweep had wrongly deleted what it points to.
        QStringList left = QDir(QString::fromStdString(shared.Path())).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        left.sort();
        QStringList expected = c.left;
        expected.sort();
        EXPECT_EQ(left, expected) << left.join(", ").toStdString();
        for (const Entry& e : c.entries) {
            if (e.kind != Link) continue;
            EXPECT_EQ(vl4::test::ReadFile(elsewhere.File(e.name)), e.text);
        }
    }
}

namespace {
// What a program has open while it saves, exports and talks to the page
// editor; then it waits to be killed. Runs in a child process.
[[noreturn]] void LeaveFilesAndWait(const std::string& temp, const std::string& projects, const std::string& exports,
                                    int ready) {
    // Left undestroyed on purpose, like the writer below, so that no destructor tidies up and the
    // half-written files stay on disk.
    auto* save = new CReplacingFile(projects + "/Gig.vlp");  // never finished: the kill comes first
    save->Write("x", 1);
    auto* exporting = vl4::encode::CreateAudioWriter({}).release();
    exporting->Open(exports + "/Take.wav", 44100, 2);
    const std::uint32_t window = MakePadWindowId(::getpid(), 0);
    const int link = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = PadSocketPath(temp, window);
    // sun_path is a short fixed array; snprintf keeps the copy within it and ends it with a zero.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    if (::bind(link, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(link, 1) != 0) ::_exit(1);
    WriteFile(PadTempPath(temp, window), "pages");
    // The byte goes out only once every file exists, so the parent can't look at the folders too
    // early.
    if (::write(ready, "r", 1) != 1) ::_exit(1);
    // pause returns after a handled signal, so the loop keeps the process alive until it is
    // killed.
    for (;;) ::pause();
}

// The names in the folders that carry the process's marks.
QStringList NamesOf(pid_t pid, const std::vector<std::string>& folders) {
    // Two marks are searched for: the process id in ".part<pid>-" and the window id as eight hex
    // digits. QDir::System is needed below to list the socket.
    char window[16];
    std::snprintf(window, sizeof window, "%08x", MakePadWindowId(pid, 0));
    QStringList names;
    for (const std::string& folder : folders)
        for (const QString& name :
             QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (name.contains(QString(".part%1-").arg(pid)) || name.contains(window)) names << name;
    names.sort();
    return names;
}
}  // namespace

// A killed program's half-written files, export temps and link files go at
// the next start; a program that still runs keeps all of its own, and files
// that merely look alike stay.
TEST_F(UndoHistoryTest, LeftoversOfAKilledProgramGoAndThoseOfARunningOneStay) {
    TempFolder projects, exports;
    const std::vector<std::string> folders{temp.Path(), projects.Path(), exports.Path()};
    pid_t children[2] = {-1, -1};
    for (pid_t& child : children) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) LeaveFilesAndWait(temp.Path(), projects.Path(), exports.Path(), ready[1]);
        ::close(ready[1]);
        char answer = 0;
        // The parent has closed its own write end, so if the child dies early the read returns 0
        // and the check fails instead of waiting for ever.
        ASSERT_EQ(::read(ready[0], &answer, 1), 1) << "the child made its files";
        ::close(ready[0]);
    }
    const pid_t killed = children[0], running = children[1];
    const QStringList runningNames = NamesOf(running, folders);
    // Four for each child: the half-saved project, the export's temporary file, the socket and the
    // pages file.
    ASSERT_EQ(NamesOf(killed, folders).size(), 4) << NamesOf(killed, folders).join(", ").toStdString();
    ASSERT_EQ(runningNames.size(), 4) << runningNames.join(", ").toStdString();
    // The first name has no process id, the second no number before the dash, and the third names
    // a process that is running. None may be taken for a leftover.
    const QStringList lookAlikes{"Gig.vlp.part", "notes.part-3.txt", "Take.part1-0.wav"};  // pid 1 always runs
    for (const QString& name : lookAlikes) WriteFile(projects.File(name.toStdString()), "the user's");

    ::kill(killed, SIGKILL);
    // Collecting the killed child frees its id; until then it remains in the process table and
    // could be taken for a running program.
    ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
    RemoveLeftoversOfEndedPrograms(temp.Path(), {projects.Path(), exports.Path()});
    EXPECT_EQ(NamesOf(killed, folders), QStringList{});
    // Compared with the list taken before the sweep, so the loss of even one file of the running
    // child would show.
    EXPECT_EQ(NamesOf(running, folders), runningNames);
    for (const QString& name : lookAlikes)
        EXPECT_TRUE(FileExistsStr(projects.File(name.toStdString()))) << name.toStdString();

    ::kill(running, SIGKILL);
    ASSERT_EQ(::waitpid(running, nullptr, 0), running);
    // The same call now removes the second child's files, which shows that they were kept before
    // only because their process was running.
    RemoveLeftoversOfEndedPrograms(temp.Path(), {projects.Path(), exports.Path()});
    EXPECT_EQ(NamesOf(running, folders), QStringList{});
}
