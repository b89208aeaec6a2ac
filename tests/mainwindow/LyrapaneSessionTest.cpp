// A user's session with both programs: the main window here, the page editor
// in its own process, started by the window over the real link. The editor is
// the page editor program with a hand that takes the user's actions from
// files (tests/lyrapane/LyrapaneDriver.cpp); it answers with what its window
// shows. The pages written in the editor must end up in the song's project,
// follow undo and redo from either program, and come back when the project
// is opened again.
#include <QElapsedTimer>
#include <QTest>
#include <cmath>
#include <csignal>
#include <optional>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestSupport.h"
#include "common/FileHelpers.h"
#include "common/ToolHelpers.h"
#include "mainwindow/SongWindowAdapter.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "platform/sys/IniFile.h"
#include "widgets/DialogSink.h"
#include "platform/ui/MessageSink.h"
#include "songfiles/SongFilesController.h"

using namespace vl4::mw;
using vl4::test::ReadFile;
using vl4::test::TempFolder;

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = vl4::test::kWaitDeadlineMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The lines of a text that belong to the pages, in order.
std::string PageLines(const std::string& text) {
    std::string out;
    std::size_t at = 0;
    bool inBlock = false;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const bool page = line.rfind("lyrapane_", 0) == 0;
        if (page && line.rfind("lyrapane_pagecount", 0) != 0) out += line + "\n";
        else if (inBlock) out += line + "\n";
        if (line.rfind("lyrapane_textblockbegin", 0) == 0) inBlock = true;
        if (line.rfind("lyrapane_textblockend", 0) == 0) inBlock = false;
        at = end + 1;
    }
    return out;
}

struct Session {
    TempFolder root;
    vl4::test::ScopedEnv appData{"APPDATA", root.File("app")};
    vl4::test::ScopedEnv drive{"VL4_LYRAPANE_DRIVE", root.File("drive")};
    vl4::test::Fakes fakes;
    vl4::ui::ScriptedMessageSink messages;
    vl4::ui::ScriptedDialogSink dialogs;
    AppContext context;  // outlives the window
    std::unique_ptr<CVeltrano4Dlg> dlg;
    int actions = 0;
    std::string driveFolder = "drive";  // where the running editor takes its actions from

    // `install` puts the editor program (or what stands in its place) at the path given.
    explicit Session(const std::function<void(const std::string&)>& install = [](const std::string& program) {
        std::filesystem::create_symlink(std::string(VL4_TEST_PEER_DIR) + "/lyrapane_driver", program);
    }) {
        for (const char* d : {"audio", "projects", "temp", "drive", "bin"})
            std::filesystem::create_directories(root.File(d));
        // The window starts the editor from its program folder.
        install(root.File("bin/Lyrapane"));
        context.programFolder = root.File("bin");
        SetUpWindowFolders(root, context);
        MainWindowServices services = fakes.Services();
        services.songFiles = MakeWindowSongFileService();  // the real editor link
        dlg = std::make_unique<CVeltrano4Dlg>(context, -1, -1, nullptr, services);
        EXPECT_TRUE(dlg->OnInitDialog());
        QCoreApplication::processEvents();
    }
    ~Session() {
        dlg.reset();
    }

    // A user's action in the editor; what its window shows afterwards.
    std::string Editor(const std::string& action) {
        const int n = ++actions;
        const std::string cmd = root.File(driveFolder + "/cmd-" + std::to_string(n));
        vl4::test::WriteFile(cmd + ".part", action);
        std::filesystem::rename(cmd + ".part", cmd);
        const std::string done = root.File(driveFolder + "/done-" + std::to_string(n));
        // The window answers the editor's requests while it works.
        if (!WaitFor([&] { return FileExistsStr(done); })) return "no answer to " + action;
        return ReadFile(done);
    }
    // The pages of the song as the main program keeps them: its current step's project file.
    std::string StepPages() {
        std::string project, audio;
        dlg->Files().Paths().GetWorkingFiles(project, audio);
        return PageLines(ReadFile(project));
    }
    void Open(const std::string& path) {
        dialogs.QueueAnswer(path);
        QTest::keyClick(dlg.get(), Qt::Key_O, Qt::ControlModifier);
    }
    std::string OpenSong() {
        const std::string song = root.File("audio/song.wav");
        EXPECT_TRUE(vl4::test::WriteStereoWav(song, 44100, 44100 * 2, [](int i) {
            const float v = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * i / 44100.0));
            return std::pair{v, v};
        }));
        Open(song);
        return song;
    }
};

}  // namespace

TEST(MainWindowLyrapane, PagesWrittenInTheEditorLiveInTheSongsProject) {
    Session s;
    // Started hidden with the window.
    std::string shown = s.Editor("state");
    ASSERT_EQ(shown.substr(0, 10), "visible 0\n") << shown;

    const std::string song = s.root.File("audio/song.wav");
    ASSERT_TRUE(vl4::test::WriteStereoWav(song, 44100, 44100 * 2, [](int i) {
        const float v = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * i / 44100.0));
        return std::pair{v, v};
    }));
    s.Open(song);
    ASSERT_TRUE(s.messages.shown.empty()) << s.messages.shown[0].text;

    // The Lyrapane button shows the editor, on an empty first page.
    QTest::mouseClick(s.dlg->Control(1018), Qt::LeftButton);
    shown = s.Editor("state");
    EXPECT_EQ(shown, "visible 1\npage 1 of 1\nlyrapane_pagecount 1\n\n");

    // A staff with a note, a text line and a text block with its text typed in
    // place: each one change of the song.
    const int step = s.dlg->Files().Paths().History().Index();
    s.Editor("staff 50 60 400 60");
    s.Editor("stamp 1113 120 60");
    s.Editor("textline 100 150 Verse 1");
    shown = s.Editor("textblock 100 250 Play softly");
    const std::string all = PageLines(shown);
    EXPECT_EQ(all,
              "lyrapane_vector 0 1 50 60 400 60 1 0x000000\n"
              "lyrapane_bitmap 19 1 120 60\n"
              "lyrapane_textline 0 1 100 150 120 0 0 0 0 0x000000 \"Verse 1\"\n"
              "lyrapane_textblockbegin 3 1 100 250 400 400 120 0x000000\n"
              "Play softly\n"
              "lyrapane_textblockend\n");
    EXPECT_EQ(s.StepPages(), all);
    EXPECT_EQ(s.dlg->Files().Paths().History().Index(), step + 5);
    EXPECT_NE(s.dlg->Label(1201)->Text().toStdString().find('*'), std::string::npos);

    // Undo and redo from the editor: the main program walks its steps and loads them back.
    shown = s.Editor("undo");
    const std::string emptyBlock = PageLines(shown);
    // The block as placed, with its hint text.
    EXPECT_EQ(emptyBlock, all.substr(0, all.find("Play softly")) +
                              "Text Block:\n\nSet the size with the Mouse.\nDouble-click to Edit.\n"
                              "lyrapane_textblockend\n");
    EXPECT_EQ(s.StepPages(), emptyBlock);
    shown = s.Editor("undo");
    EXPECT_EQ(PageLines(shown), all.substr(0, all.find("lyrapane_textblockbegin"))) << shown;
    EXPECT_EQ(s.StepPages(), PageLines(shown));
    shown = s.Editor("redo");
    EXPECT_EQ(PageLines(shown), emptyBlock);
    shown = s.Editor("redo");
    EXPECT_EQ(PageLines(shown), all);
    shown = s.Editor("redo");
    EXPECT_NE(shown.find("message Redo: Nothing to Redo."), std::string::npos) << shown;
    EXPECT_EQ(PageLines(shown), all);

    // Undo and redo in the main window: the editor follows.
    s.dlg->OnCommand(1012);
    EXPECT_EQ(PageLines(s.Editor("state")), emptyBlock);
    s.dlg->OnCommand(1013);
    EXPECT_EQ(PageLines(s.Editor("state")), all);
    EXPECT_TRUE(s.messages.shown.empty()) << s.messages.shown[0].text;

    // Saved, closed and opened again: the pages are there, in both programs.
    const std::string vlp = s.root.File("projects/score.vlp");
    s.dialogs.QueueAnswer(vlp);
    QTest::keyClick(s.dlg.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(FileExistsStr(vlp));
    EXPECT_EQ(PageLines(ReadFile(vlp)), all);
    s.dlg->OnCommand(2005);
    EXPECT_EQ(PageLines(s.Editor("state")), "") << "a closed song leaves empty pages";
    s.Open(vlp);
    ASSERT_TRUE(s.messages.shown.empty()) << s.messages.shown[0].text;
    shown = s.Editor("state");
    EXPECT_EQ(PageLines(shown), all) << shown;
    EXPECT_EQ(s.StepPages(), all);

    // Ending the main program ends the editor, which takes its temp file with it.
    const std::string temp = s.root.File("temp");
    s.dlg->ExitProgram();
    s.dlg.reset();
    EXPECT_TRUE(WaitFor([&] {
        for (const auto& f : std::filesystem::directory_iterator(temp))
            if (f.path().filename().string().rfind("lpdata", 0) == 0) return false;
        return true;
    })) << "the editor's temp file is gone";
}

TEST(MainWindowLyrapane, TheButtonStartsTheEditorAgainAfterItEndedWithTheSongsPages) {
    Session s;
    s.OpenSong();
    QTest::mouseClick(s.dlg->Control(1018), Qt::LeftButton);
    const int step = s.dlg->Files().Paths().History().Index();
    const std::string staff = PageLines(s.Editor("staff 50 60 400 60"));
    ASSERT_EQ(staff, "lyrapane_vector 0 1 50 60 400 60 1 0x000000\n");
    ASSERT_EQ(s.dlg->Files().Paths().History().Index(), step + 1);

    // The editor ends on its own (it crashed, or was killed).
    const std::string said = s.Editor("pid");
    ASSERT_EQ(said.rfind("pid ", 0), 0u) << said;
    const pid_t pid = std::stoi(said.substr(4));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return ::kill(pid, 0) != 0; })) << "the window takes back its ended editor";

    // The next editor takes its actions from a folder of its own.
    s.driveFolder = "drive2";
    s.actions = 0;
    std::filesystem::create_directories(s.root.File("drive2"));
    vl4::test::ScopedEnv drive2{"VL4_LYRAPANE_DRIVE", s.root.File("drive2")};

    QTest::mouseClick(s.dlg->Control(1018), Qt::LeftButton);
    EXPECT_TRUE(s.messages.shown.empty()) << s.messages.shown[0].text;
    const std::string shown = s.Editor("state");
    EXPECT_EQ(shown.substr(0, 10), "visible 1\n") << shown;
    EXPECT_EQ(PageLines(shown), staff) << "the song's pages are in the new editor";
    EXPECT_EQ(s.dlg->Files().Paths().History().Index(), step + 1) << "taking the pages back is no change";

    // Its changes add to the song's pages; a second press shows the same editor.
    const std::string both = PageLines(s.Editor("stamp 1113 120 60"));
    EXPECT_EQ(both, staff + "lyrapane_bitmap 19 1 120 60\n");
    EXPECT_EQ(s.StepPages(), both);
    QTest::mouseClick(s.dlg->Control(1018), Qt::LeftButton);
    EXPECT_EQ(PageLines(s.Editor("state")), both);
    EXPECT_TRUE(s.messages.shown.empty()) << s.messages.shown[0].text;
}

TEST(MainWindowLyrapane, AnEditorThatCannotBeStartedOrReachedIsReportedAtStartAndAtEachPress) {
    const std::string missing = "Unable to open Lyrapane - it was not found on the computer.";
    const std::string silent = "Could not contact Lyrapane!";
    struct Case {
        const char* what;
        std::function<void(const std::string&)> install;
        std::string said;
    };
    const Case cases[] = {
        {"no program", [](const std::string&) {}, missing},
        {"a file that cannot run", [](const std::string& p) { vl4::test::WriteFile(p, "not a program\n"); }, missing},
        {"a program that never says hello",
         [](const std::string& p) {
             vl4::test::WriteFile(p, "#!/bin/sh\nexec sleep 60\n");
             std::filesystem::permissions(p, std::filesystem::perms::owner_all);
         },
         silent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s(c.install);
        ASSERT_EQ(s.messages.shown.size(), 1u);
        EXPECT_EQ(s.messages.shown[0].caption, "Veltrano 4");
        EXPECT_EQ(s.messages.shown[0].text, c.said);
        // Opening a song does not ask for an editor that could not be started.
        s.OpenSong();
        EXPECT_EQ(s.messages.shown.size(), 1u);
        QTest::mouseClick(s.dlg->Control(1018), Qt::LeftButton);
        ASSERT_EQ(s.messages.shown.size(), 2u);
        EXPECT_EQ(s.messages.shown.back().text, c.said);
    }
}
