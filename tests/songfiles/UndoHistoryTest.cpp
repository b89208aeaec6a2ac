#include <gtest/gtest.h>

#include <QDir>
#include <ctime>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestSupport.h"
#include "common/FileHelpers.h"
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
    void SetUp() override {
        tzset();
        SetUndoWallClock(&FixedClock);
    }
    void TearDown() override {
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
    for (int i = 0; i < 4; ++i) h.AddStep(project, audio, 1, 0);
    EXPECT_EQ(project, temp.Path() + "/20240305_141502.007-000004.vlp");
}

TEST_F(UndoHistoryTest, SecondHistoryInTheSameMillisecondTakesTheNext) {
    CUndoHistory first, second;
    first.Start(temp.Path(), project, audio);
    Write(project);
    Write(audio);
    second.Start(temp.Path(), project, audio);
    EXPECT_EQ(project, temp.Path() + "/20240305_141502.008-000000.vlp");
}

// Links planted at the names a new workspace would take, in a temp folder
// others can write: none is followed, the workspace takes the next free name.
TEST_F(UndoHistoryTest, LinksPlantedAtTheOwnerNamesAreNotFollowed) {
    TempFolder elsewhere;
    const std::string existing = elsewhere.File("precious.txt"), missing = elsewhere.File("created.txt");
    WriteFile(existing, "the user's own data");
    ASSERT_EQ(::symlink(missing.c_str(), temp.File("20240305_141502.007-Owner.pid").c_str()), 0);
    ASSERT_EQ(::symlink(existing.c_str(), temp.File("20240305_141502.008-Owner.pid").c_str()), 0);
    ASSERT_EQ(::symlink(missing.c_str(), temp.File("20240305_141502.009-000000.wav").c_str()), 0);
    CUndoHistory h;
    h.Start(temp.Path(), project, audio);
    EXPECT_EQ(h.Prefix(), temp.File("20240305_141502.010"));
    EXPECT_FALSE(FileExistsStr(missing));
    EXPECT_EQ(vl4::test::ReadFile(existing), "the user's own data");
    struct stat st {};
    ASSERT_EQ(::lstat((h.Prefix() + "-Owner.pid").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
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
    EXPECT_EQ(audio, "");  // the undone step changed only the project
    ASSERT_EQ(h.StepBack(project, audio), 1);
    EXPECT_EQ(project, p0);
    EXPECT_EQ(audio, a0);
    ASSERT_EQ(h.StepForward(project, audio), 1);
    EXPECT_EQ(project, p1);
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
    h.AddStep(project, audio, 1, 0);
    EXPECT_EQ(h.Index(), 2);
    EXPECT_EQ(h.Count(), 2);
    EXPECT_EQ(h.MaxStep(), 3);
    EXPECT_EQ(project, p2);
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
    h.AddStep(project, audio, 0, 1);
    EXPECT_EQ(h.Capacity(), 4);
    EXPECT_EQ(h.FlagsAt(0).projectChanged, 1);
    EXPECT_EQ(h.FlagsAt(0).audioChanged, 0);
    EXPECT_EQ(h.FlagsAt(1).audioChanged, 1);
}

TEST_F(UndoHistoryTest, ClearDeletesEveryStepFileAndTheClipboard) {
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
    ASSERT_EQ(paths.AbandonUndoStep(), 1);
    EXPECT_FALSE(FileExistsStr(partial));
    std::string wp, wa;
    paths.GetWorkingFiles(wp, wa);
    EXPECT_EQ(wa, a0);
    EXPECT_EQ(paths.History().Index(), 0);
    EXPECT_EQ(paths.Redo(wp, wa), 0);
    EXPECT_EQ(paths.AbandonUndoStep(), 0);
}

TEST_F(UndoHistoryTest, WorkspacesOfProcessesThatNoLongerRunAreRemoved) {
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
        WriteFile(temp.File("VL4Import-" + std::to_string(::getpid()) + "-{GUID}.wav"), "x");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    QStringList before = QDir(QString::fromStdString(temp.Path())).entryList(QDir::Files);
    ASSERT_EQ(before.size(), 6) << before.join(", ").toStdString();

    // This process's own workspace, one whose pid now names another program
    // (a different start time), and files that are no workspace.
    CUndoHistory mine;
    mine.Start(temp.Path(), project, audio);
    Write(project);
    WriteFile(temp.File("20200101_000000.000-Owner.pid"), std::to_string(::getpid()) + " 1\n");
    WriteFile(temp.File("20200101_000000.000-000000.wav"), "x");
    WriteFile(temp.File("Untitled.wav"), "x");
    WriteFile(temp.File("song.wav"), "x");

    EXPECT_EQ(RemoveStaleWorkspaces(temp.Path()), 2);
    QStringList left = QDir(QString::fromStdString(temp.Path())).entryList(QDir::Files);
    left.sort();
    const QString minePrefix = QString::fromStdString(GetFileTitlePart(mine.Prefix(), true));
    EXPECT_EQ(left, (QStringList{minePrefix + "-000000.vlp", minePrefix + "-Owner.pid", "Untitled.wav", "song.wav"}))
        << left.join(", ").toStdString();
    mine.Clear();
    EXPECT_EQ(QDir(QString::fromStdString(temp.Path())).entryList(QDir::Files).size(), 2) << "the owner file goes too";
}
