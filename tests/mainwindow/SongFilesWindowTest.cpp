// The main window's song-file commands end to end: File menu, keys, drops and
// the recent-files menu over the real workspace, project files and import.
#include <QAbstractButton>
#include <QDropEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "FakeServices.h"
#include "ModalHand.h"
#include "TestSupport.h"
#include "common/FileHelpers.h"
#include "common/ToolHelpers.h"
#include "mainwindow/SongWindowAdapter.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "platform/sys/IniFile.h"
#include "widgets/DialogSink.h"
#include "platform/ui/MessageSink.h"
#include "songfiles/SongFilesController.h"
#include "practise/PlaybackRules.h"

using namespace vl4::mw;
using vl4::test::TempFolder;

namespace {

// seconds of a stereo 440 Hz tone, 16-bit at 44,100 Hz.
void WriteTone(const std::string& path, double seconds) {
    ASSERT_TRUE(vl4::test::WriteStereoWav(path, 44100, static_cast<int>(seconds * 44100), [](int i) {
        const float v = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * i / 44100.0));
        return std::pair{v, v};
    }));
}

// A started main window with its folders (Temp, Project, Audio) in a folder of the test's own.
struct FilesWindow {
    TempFolder root;
    // A recent-files list of the test's own: tests running side by side never share one.
    vl4::test::ScopedEnv appData{"APPDATA", root.File("app")};
    vl4::test::Fakes fakes;
    vl4::ui::ScriptedMessageSink messages;
    vl4::ui::ScriptedDialogSink dialogs;
    AppContext context;  // outlives the window
    std::unique_ptr<CVeltrano4Dlg> dlg;
    std::vector<std::string> started;
    std::string audio, projects;

    FilesWindow() {
        audio = root.File("audio");
        projects = root.File("projects");
        SetUpWindowFolders(root, context);
        MainWindowServices services = fakes.Services();
        services.songFiles = std::make_shared<vl4::test::SongFilesWithoutEditor>();  // the real save question at exit
        dlg = std::make_unique<CVeltrano4Dlg>(context, -1, -1, nullptr, services);
        dlg->Seams().startProgram = [this](const QString&, const QStringList& args) {
            started.push_back(args.join('|').toStdString());
        };
        EXPECT_TRUE(dlg->OnInitDialog());
        QCoreApplication::processEvents();
    }

    CChartCtrl& Chart() { return *dlg->Chart(); }
    CSongMarks& Marks() { return dlg->Marks(); }
    CPlaybackRules& Rules() { return *dlg->Rules(); }
    std::string Title() { return dlg->Label(1201)->Text().toStdString(); }
    int Slider(int id) { return static_cast<QSlider*>(dlg->Control(id))->value(); }
    void Key(Qt::Key k, Qt::KeyboardModifiers mods) { QTest::keyClick(dlg.get(), k, mods); }
    // File > Open (Ctrl+O) answering the dialog with path.
    void Open(const std::string& path) {
        dialogs.QueueAnswer(path);
        Key(Qt::Key_O, Qt::ControlModifier);
    }
    // The song's practising state: loops, markers, tempo and pitch outside loops.
    std::string State() {
        std::string s = "tempo " + std::to_string(Marks().GetDefaultTempo()) + " pitch " +
                        std::to_string(Marks().GetDefaultPitch());
        for (int i = 0; i < Marks().Markers().GetCount(); ++i) {
            const SMarkerRecord* m = Marks().Markers().GetMarker(i);
            s += " marker " + m->name + "@" + FormatC("%.3f", m->time);
        }
        for (int i = 0; i < Marks().Loops().GetCount(); ++i) {
            const SLoopRecord* l = Marks().Loops().GetLoop(i);
            s += " loop " + FormatC("%.3f-%.3f", l->start, l->end);
        }
        return s;
    }
};

}  // namespace

TEST(MainWindowFiles, OpenEditSaveCloseAndReopenKeepLoopsMarkersTempoAndPitch) {
    FilesWindow w;
    const std::string tone = w.audio + "/tone.wav";
    WriteTone(tone, 3.0);
    w.Open(tone);
    ASSERT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
    ASSERT_EQ(w.dialogs.asked.size(), 1u);
    EXPECT_EQ(w.dialogs.asked[0].caption, "Select Source File...");
    EXPECT_EQ(w.dialogs.asked[0].folder, w.audio);  // the first open dialog starts in the Audio folder
    EXPECT_EQ(w.Title(), "Veltrano 4: tone.wav | 1411 Kbps | 44,100 Hz | 16 Bit | Stereo | 0.50 MB");
    EXPECT_NEAR(w.dlg->Player()->GetLengthSeconds(), 3.0, 0.01);
    // The working WAV is the workspace's, in the Temp folder; the source is left alone.
    EXPECT_EQ(w.dlg->SongPath().rfind(w.root.File("temp") + "/", 0), 0u);

    // Practising changes, each a project step.
    w.Rules().LoopStartAt(0.5);
    EXPECT_TRUE(w.Rules().LoopEndAt(1.5));
    ASSERT_EQ(w.Marks().AddMarker("Verse", 2.0), 1);
    w.dlg->RecordProjectStep();
    w.Rules().SetTempoValue(8000);
    w.Rules().SetPitchValue(300);
    const std::string edited = w.State();
    EXPECT_EQ(edited, "tempo 8000 pitch 300 marker Verse@2.000 loop 0.500-1.500");
    EXPECT_NE(w.Title().find("tone.wav*"), std::string::npos) << w.Title();

    // Save (Ctrl+S) asks for a name the first time.
    const std::string vlp = w.projects + "/practice.vlp";
    w.dialogs.QueueAnswer(vlp);
    w.Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(FileExists(vlp));
    EXPECT_EQ(w.dialogs.asked.back().caption, "Save Veltrano Project As...");
    // The dialog opens in the Project folder on the new workspace's name.
    EXPECT_EQ(vl4::ui::FileDialogStartPath(w.dialogs.asked.back()), w.projects + "/Untitled.vlp");
    EXPECT_EQ(w.dlg->Saved(), 1);
    EXPECT_EQ(w.Title().find('*'), std::string::npos) << w.Title();

    // Close: saved, so no question; the empty song is open with nothing on it.
    w.dlg->OnCommand(2005);
    EXPECT_TRUE(w.messages.shown.empty());
    EXPECT_EQ(w.State(), "tempo 10000 pitch 0");
    EXPECT_EQ(w.Slider(1505), 10000);

    // Reopen the project: the same loops, markers, tempo and pitch, and its song.
    w.Open(vlp);
    ASSERT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
    EXPECT_EQ(w.State(), edited);
    EXPECT_EQ(w.dialogs.asked.back().folder, w.audio);  // where the last open dialog ended
    EXPECT_EQ(w.Slider(1505), 8000);  // the play position is outside the loop
    EXPECT_EQ(w.Slider(1707), 300);
    EXPECT_EQ(w.dlg->Label(1504)->Text(), "Tempo: 80.00%");
    EXPECT_NEAR(w.dlg->Player()->GetLengthSeconds(), 3.0, 0.01);
    EXPECT_EQ(w.Title().rfind("Veltrano 4: practice", 0), 0u) << w.Title();
    // Both files are in the recent-files list, the project first.
    const auto recent = w.dlg->Files().RecentMenuEntries();
    ASSERT_GE(recent.size(), 2u);
    EXPECT_EQ(recent[0], vlp);
}

// The play mode and formant preservation that the buttons set go with the
// project and come back with it; Transcribe turns the formant buttons off.
TEST(MainWindowFiles, PlayModeAndFormantGoWithTheProject) {
    FilesWindow w;
    const std::string tone = w.audio + "/tone.wav";
    WriteTone(tone, 2.0);
    w.Open(tone);
    auto shown = [&](int id) { return !w.dlg->Control(id)->isHidden(); };
    auto enabled = [&](int id) { return w.dlg->Control(id)->isEnabled(); };
    // What the buttons show: mode (Performance shows 1027), formant (on shows 1032).
    auto look = [&] {
        return std::string(shown(1027) ? "performance" : "transcribe") + (shown(1032) ? " formant on" : " formant off") +
               (enabled(1031) || enabled(1032) ? "" : " (formant buttons off)");
    };
    ASSERT_EQ(look(), "performance formant off");

    struct Step {
        int command;
        const char* seen;
    };
    const Step steps[] = {
        {1031, "performance formant on"},
        {1027, "transcribe formant off (formant buttons off)"},
        {1028, "performance formant off"},
        {1031, "performance formant on"},
    };
    int n = 0;
    for (const Step& step : steps) {
        w.dlg->OnCommand(step.command);
        EXPECT_EQ(look(), step.seen) << step.command;
        // Saved, closed and opened again, the project shows the same.
        const std::string vlp = w.projects + "/mode" + std::to_string(n++) + ".vlp";
        w.dialogs.QueueAnswer(vlp);
        w.Key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(FileExists(vlp)) << step.command;
        w.dlg->OnCommand(2005);
        w.Open(vlp);
        ASSERT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
        EXPECT_EQ(look(), step.seen) << "reopened after " << step.command;
    }
}

// Save Project As in the desktop's dialog: a name typed without ".vlp" is the
// project of that name, so the dialog asks before replacing it; No leaves that
// project as it was and the dialog open, Yes saves over it.
TEST(MainWindowFiles, SaveAsAsksBeforeReplacingAProjectTypedWithoutItsExtension) {
    struct Case {
        QMessageBox::StandardButton answer;
        bool replaced;
    } cases[] = {{QMessageBox::No, false}, {QMessageBox::Yes, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replaced ? "Yes" : "No");
        FilesWindow w;
        const std::string tone = w.audio + "/tone.wav";
        WriteTone(tone, 1.0);
        w.Open(tone);
        ASSERT_EQ(w.Marks().AddMarker("Verse", 0.5), 1);
        w.dlg->RecordProjectStep();
        const std::string other = w.projects + "/a.vlp";
        const std::string otherText = "audio_file_path \"elsewhere.wav\"\r\nmarker \"Other\" 0.25\r\n";
        vl4::test::WriteFile(other, otherText);

        vl4::ui::SetDialogSink(nullptr);  // the real dialog; the scripted one comes back with the window
        std::string question;
        vl4::test::ModalHand hand;  // answers the dialog and its question
        hand.When<QFileDialog>([&](QFileDialog* dialog) {
            hand.When<QMessageBox>([&](QMessageBox* box) {
                question = box->text().toStdString();
                // After No the dialog stays open for another name: the user cancels it.
                if (!c.replaced) hand.When<QFileDialog>([](QFileDialog* d) { d->reject(); });
                box->button(c.answer)->click();
            });
            vl4::test::TypeFileName(dialog, "a");
            vl4::test::PressSave(dialog);
        });
        w.Key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        vl4::ui::SetDialogSink(&w.dialogs);

        EXPECT_EQ(question, "a.vlp already exists.\nDo you want to replace it?");
        EXPECT_FALSE(std::filesystem::exists(w.projects + "/a"));
        if (c.replaced) {
            EXPECT_NE(vl4::test::ReadFile(other).find("Verse"), std::string::npos);
            EXPECT_EQ(w.dlg->Saved(), 1);
        } else {
            EXPECT_EQ(vl4::test::ReadFile(other), otherText);
            EXPECT_EQ(w.dlg->Saved(), 0);
            EXPECT_NE(w.Title().find('*'), std::string::npos) << w.Title();
        }
    }
}

// No to the save question before another song opens lets the change go only
// with the song: when no song replaces it (the open is cancelled or refused),
// the song stays changed and Close asks again.
TEST(MainWindowFiles, AnOpenThatReplacesNothingKeepsTheSongChanged) {
    struct Case {
        const char* what;
        std::function<void(FilesWindow&)> open;
    } cases[] = {
        {"Open cancelled in its dialog", [](FilesWindow& w) { w.Key(Qt::Key_O, Qt::ControlModifier); }},
        {"Open of a file of no known type",
         [](FilesWindow& w) {
             vl4::test::WriteFile(w.audio + "/notes.txt", "not a song");
             w.Open(w.audio + "/notes.txt");
         }},
        {"recent file gone since the menu showed it",
         [](FilesWindow& w) {
             const std::string gone = w.audio + "/gone.wav";
             WriteTone(gone, 1.0);
             w.dlg->Files().Recent().Add(gone);
             const auto entries = w.dlg->Files().RecentMenuEntries();
             ASSERT_EQ(entries.front(), gone);
             std::filesystem::remove(gone);
             w.dlg->Files().OnRecentFile(CRecentFileList::kFirstCommand, entries);
         }},
        {"two files dropped",
         [](FilesWindow& w) { w.dlg->Files().OnDropFiles({w.audio + "/tone.wav", w.audio + "/tone.wav"}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FilesWindow w;
        const std::string tone = w.audio + "/tone.wav";
        WriteTone(tone, 1.0);
        w.Open(tone);
        ASSERT_EQ(w.Marks().AddMarker("Verse", 0.5), 1);
        w.dlg->RecordProjectStep();
        const std::string changed = w.State();

        w.messages.QueueAnswer(vl4::ui::mb::kIdNo);  // "Save changes to Untitled.vlp?"
        c.open(w);
        ASSERT_FALSE(w.messages.shown.empty());
        EXPECT_EQ(w.messages.shown[0].text, "Save changes to Untitled.vlp?");
        EXPECT_EQ(w.State(), changed);
        EXPECT_NE(w.Title().find("tone.wav*"), std::string::npos) << w.Title();

        // Close asks again; Cancel keeps the song.
        w.messages.Clear();
        w.messages.QueueAnswer(vl4::ui::mb::kIdCancel);
        w.dlg->OnCommand(2005);
        ASSERT_EQ(w.messages.shown.size(), 1u);
        EXPECT_EQ(w.messages.shown[0].text, "Save changes to Untitled.vlp?");
        EXPECT_EQ(w.State(), changed);
    }
}

TEST(MainWindowFiles, UndoAndRedoWalkTheStepsAndReloadTheWorkingAudio) {
    FilesWindow w;
    const std::string tone = w.audio + "/tone.wav";
    WriteTone(tone, 3.0);
    w.Open(tone);
    ASSERT_EQ(w.Marks().AddMarker("A", 1.0), 1);
    w.dlg->RecordProjectStep();
    w.Rules().SetTempoValue(7500);
    const std::string both = w.State();
    EXPECT_EQ(both, "tempo 7500 pitch 0 marker A@1.000");

    w.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.State(), "tempo 10000 pitch 0 marker A@1.000");
    EXPECT_EQ(w.Slider(1505), 10000);
    w.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.State(), "tempo 10000 pitch 0");
    EXPECT_TRUE(w.messages.shown.empty());
    w.Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(w.messages.shown.size(), 1u);
    EXPECT_EQ(w.messages.shown[0].text, "Nothing to Undo.");
    EXPECT_EQ(w.State(), "tempo 10000 pitch 0");

    w.Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(w.State(), "tempo 10000 pitch 0 marker A@1.000");
    w.Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(w.State(), both);
    EXPECT_EQ(w.Slider(1505), 7500);
    w.Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(w.messages.shown.back().text, "Nothing to Redo.");
    EXPECT_NE(w.Title().find('*'), std::string::npos);

    // A step's new audio (an edit) is reloaded into the player and the chart
    // keeping the song's loops, markers and settings.
    const std::string edit = w.root.File("temp/edited.wav");
    WriteTone(edit, 2.0);
    EXPECT_EQ(w.dlg->Files().ReloadWorkingAudio(edit), 1);
    EXPECT_NEAR(w.dlg->Player()->GetLengthSeconds(), 2.0, 0.01);
    EXPECT_NEAR(w.Chart().GetSongLength(), 2.0, 0.01);
    EXPECT_EQ(w.dlg->SongPath(), edit);
    EXPECT_EQ(w.State(), both);

    // The exit asks about the unsaved song; Cancel keeps the window.
    w.messages.QueueAnswer(vl4::ui::mb::kIdCancel);
    w.dlg->ExitProgram();
    EXPECT_FALSE(w.dlg->Ended());
    EXPECT_EQ(w.messages.shown.back().text, "Save changes to Untitled.vlp?");
    if (std::getenv("VL4_FILES_SHOT")) w.dlg->grab().save(std::getenv("VL4_FILES_SHOT"));
}

// The view is part of the project: every zoom command rewrites the current
// step's project file (no new step, not marked modified), so a save keeps it.
TEST(MainWindowFiles, ZoomChangesReachTheCurrentStepsProjectFile) {
    FilesWindow w;
    const std::string tone = w.audio + "/tone.wav";
    WriteTone(tone, 60.0);
    w.Open(tone);
    ASSERT_TRUE(w.messages.shown.empty());
    auto zoomLine = [&] {
        std::string project, audio;
        w.dlg->Files().Paths().GetCurrentStepFiles(project, audio);
        std::ifstream in(project);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("zoom_level", 0) == 0) return line.substr(0, line.find_last_not_of("\r") + 1);
        return std::string("none");
    };
    auto* slider = static_cast<QSlider*>(w.dlg->Control(1601));
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* length;  // the view length written
    } steps[] = {
        {"preset 5 s", [&] { w.dlg->OnCommand(1604); }, "5.000000"},
        {"zoom out (Down)", [&] { w.Key(Qt::Key_Down, Qt::NoModifier); }, "10.000000"},
        {"zoom in (Up)", [&] { w.Key(Qt::Key_Up, Qt::NoModifier); }, "5.000000"},
        {"slider drag, written once at the release", [&] {
             slider->setSliderDown(true);
             slider->setSliderPosition(7);
             EXPECT_EQ(zoomLine().rfind("zoom_level 5.000000", 0), 0u) << "not while the thumb moves";
             slider->setSliderDown(false);
         }, "7.000000"},
        {"preset 50 s", [&] { w.dlg->OnCommand(1606); }, "50.000000"},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(zoomLine().rfind(std::string("zoom_level ") + s.length, 0), 0u) << s.what << ": " << zoomLine();
    }
    EXPECT_EQ(w.dlg->Saved(), 1) << "a zoom leaves the project unmodified";
    w.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.messages.shown.back().text, "Nothing to Undo.") << "and makes no undo step";
}

// After an undo or redo whose audio is shorter, a play position at or past the
// new end goes one second before it.
TEST(MainWindowFiles, AReloadPutsAPositionPastTheNewEndOneSecondBeforeIt) {
    FilesWindow w;
    const std::string tone = w.audio + "/tone.wav";
    WriteTone(tone, 6.0);
    w.Open(tone);
    struct Case {
        double at, shorter, expected;
    } cases[] = {{5.0, 2.0, 1.0}, {2.0, 2.0, 1.0}, {1.5, 4.0, 1.5}, {0.5, 0.8, 0.5}};
    int n = 0;
    for (const Case& c : cases) {
        w.Rules().JumpToPosition(c.at, 0);
        const std::string edit = w.root.File("temp/edited" + std::to_string(n++) + ".wav");
        WriteTone(edit, c.shorter);
        ASSERT_EQ(w.dlg->Files().ReloadWorkingAudio(edit), 1);
        EXPECT_NEAR(w.Rules().SliderSeconds(), c.expected, 0.01) << c.at << " s in a " << c.shorter << " s song";
        EXPECT_NEAR(w.Chart().GetPosition(), c.expected, 0.01);
    }
}

TEST(MainWindowFiles, AFileThatCannotBeDecodedGivesItsMessageAndKeepsTheOpenSong) {
    FilesWindow w;
    const std::string tone = w.audio + "/tone.wav";
    WriteTone(tone, 3.0);
    w.Open(tone);
    ASSERT_EQ(w.Marks().AddMarker("Keep", 1.5), 1);
    w.dlg->RecordProjectStep();
    const std::string song = w.dlg->SongPath(), title = w.Title(), state = w.State();

    // Noise, and a live playlist (which a general decoder would wait on for ever) under audio names.
    const std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nx.ts\n";
    const std::pair<const char*, std::string> files[] = {
        {"/broken.mp3", std::string(4000, 'x')}, {"/song.mp3", playlist}, {"/song.m4a", playlist},
        {"/song.wav", playlist},                  {"/song.flac", playlist}};
    std::vector<std::string> refused;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string bad = refused.emplace_back(w.audio + name);
        vl4::test::WriteFile(bad, bytes);
        w.messages.QueueAnswer(vl4::ui::mb::kIdNo);  // "Save changes to Untitled.vlp?": No
        w.messages.shown.clear();
        const auto started = std::chrono::steady_clock::now();
        w.Open(bad);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60)) << "not waited on for ever";
        ASSERT_EQ(w.messages.shown.size(), 2u);
        EXPECT_EQ(w.messages.shown[0].text, "Save changes to Untitled.vlp?");
        EXPECT_EQ(w.messages.shown.back().text,
                  "Can't open the file:\n\n\t" + bad +
                      "\n\nMore Details:\n\nUnsupported File Format\n\nSorry, can't continue.");
    }
    EXPECT_EQ(w.dlg->SongPath(), song);
    EXPECT_TRUE(w.dlg->Player()->IsOpen());
    EXPECT_EQ(w.State(), state);
    // No song replaced the changed one: it is still marked changed.
    EXPECT_NE(title.find("tone.wav*"), std::string::npos);
    EXPECT_EQ(w.Title(), title);
    EXPECT_TRUE(w.dlg->Control(1300)->isEnabled());  // the window works on
    // The refused files do not enter the recent-files list.
    for (const std::string& r : w.dlg->Files().RecentMenuEntries())
        EXPECT_EQ(std::count(refused.begin(), refused.end(), r), 0) << r;
}

TEST(MainWindowFiles, AMissingAnEmptyAndAnUnreadableFileEachSayWhatIsWrong) {
    FilesWindow w;
    const std::string tone = w.audio + "/tone.wav";
    WriteTone(tone, 2.0);
    w.Open(tone);
    const std::string song = w.dlg->SongPath(), title = w.Title();
    const std::string empty = w.audio + "/empty.wav", locked = w.audio + "/locked.mp3";
    vl4::test::WriteFile(empty, "");
    WriteTone(locked, 1.0);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    const struct {
        std::string file, caption, text;
        bool unreadable = false;
    } cases[] = {
        {w.audio + "/gone.wav", "File Not Found",
         "The Source Audio file was not found:\n\n\t" + w.audio + "/gone.wav\n\nSorry, can't continue."},
        {empty, "Empty File", "The Source Audio file is empty:\n\n\t" + empty + "\n\nSorry, can't continue."},
        {locked, "Veltrano 4",
         "Unable to get the Audio File Stats from:\n\n\t" + locked + "\n\nSorry, can't continue.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The superuser reads every file.
        if (c.unreadable && ::geteuid() == 0) continue;
        w.messages.shown.clear();
        w.Open(c.file);
        ASSERT_EQ(w.messages.shown.size(), 1u);
        EXPECT_EQ(w.messages.shown[0].caption, c.caption);
        EXPECT_EQ(w.messages.shown[0].text, c.text);
        EXPECT_EQ(w.dlg->SongPath(), song);
        EXPECT_EQ(w.Title(), title);
    }
}

// The title shows each source's own resolution and size; after an edit, the
// source's resolution still and the size of the song as it now is.
TEST(MainWindowFiles, TheTitleShowsTheSourcesFormatAndTheSongsCurrentSize) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    const struct {
        const char* name;
        const char* codec;  // ffmpeg's output options
        int bits;
    } cases[] = {
        {"pcm16.wav", "-c:a pcm_s16le", 16},          {"pcm24.wav", "-c:a pcm_s24le", 24},
        {"lossless16.flac", "-c:a flac -sample_fmt s16", 16}, {"lossless24.flac", "-c:a flac -sample_fmt s32", 24},
        {"lossy.mp3", "-c:a libmp3lame -b:a 128k", 16},
    };
    auto megabytes = [](const std::string& path) {
        return FormatC("%.2f MB", static_cast<double>(FileSizeIfExists(path)) / 1048576.0);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilesWindow w;
        const std::string path = w.audio + "/" + c.name;
        const std::string cmd = std::string("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=2 -ac 2 ") +
                                c.codec + " '" + path + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        w.Open(path);
        ASSERT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
        const QRegularExpression opened(QString::fromStdString(
            std::string("^Veltrano 4: ") + c.name + " \\| \\d+ Kbps \\| 44,100 Hz \\| " + std::to_string(c.bits) +
            " Bit \\| Stereo \\| " + megabytes(path) + "$"));
        EXPECT_TRUE(opened.match(QString::fromStdString(w.Title())).hasMatch()) << w.Title();

        // Cut half a second of both channels.
        w.dlg->Chart()->SetSelection(0.5, 1.0, 3);
        w.dlg->OnCommand(2106);
        ASSERT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
        const std::string edited = w.Title();
        EXPECT_NE(edited.find(std::string(c.name) + "* |"), std::string::npos) << edited;
        // A song decoded into 16 bits for its work is still the source's resolution.
        const std::string tail = " | 44,100 Hz | " + std::to_string(c.bits) + " Bit | Stereo | " +
                                 megabytes(w.dlg->SongPath());
        EXPECT_EQ(edited.substr(edited.size() - std::min(edited.size(), tail.size())), tail) << edited;
        EXPECT_NE(megabytes(w.dlg->SongPath()), megabytes(path));
    }
}

TEST(MainWindowFiles, AFileAtARateThatCannotPlayIsRefusedBeforeItIsDecoded) {
    FilesWindow w;
    const std::string tone = w.audio + "/tone.wav";
    WriteTone(tone, 2.0);
    w.Open(tone);
    const std::string song = w.dlg->SongPath();
    // 8,000 frames at 1 Hz: read a "second" at a time they would take minutes.
    for (const char* name : {"/slow.mp3", "/slow.wav"}) {
        SCOPED_TRACE(name);
        const std::string slow = w.audio + name;
        ASSERT_TRUE(vl4::test::WriteStereoWav(slow, 1, 8000, [](int i) {
            const float v = (i % 2) ? 0.5f : -0.5f;
            return std::make_pair(v, v);
        }));
        w.messages.shown.clear();
        w.Open(slow);
        ASSERT_EQ(w.messages.shown.size(), 1u);
        EXPECT_EQ(w.messages.shown[0].text,
                  "Sorry, but the file you are trying to open has an unsupported Sample Rate (1).\n\nThe minimum "
                  "Sample Rate supported is 1,000 Hz.");
        EXPECT_EQ(w.dlg->SongPath(), song);
        EXPECT_TRUE(w.dlg->Player()->IsOpen());
    }
}

TEST(MainWindowFiles, LongAndShortExtensionsOfOneFormatOpenAlike) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    FilesWindow w;
    for (const char* name : {"song.aif", "song.aiff", "song.mp2", "song.MP2"}) {
        SCOPED_TRACE(name);
        const std::string path = w.audio + "/" + name;
        const std::string format = std::string(name).find(".aif") != std::string::npos ? "aiff" : "mp2";
        const std::string cmd = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=2 -ac 2 -f " + format +
                                " '" + path + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        w.Open(path);
        ASSERT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
        EXPECT_NEAR(w.dlg->Player()->GetLengthSeconds(), 2.0, 0.1);
        EXPECT_EQ(w.Title().rfind(std::string("Veltrano 4: ") + name + " |", 0), 0u) << w.Title();
    }
}

TEST(MainWindowFiles, DroppedMp3OpensAndTheRecentMenuReopensTheFileItShowed) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    FilesWindow w;
    const std::string tone = w.audio + "/tone.wav";
    WriteTone(tone, 3.0);
    w.Open(tone);
    const std::string mp3 = w.audio + "/song.mp3";
    const std::string cmd =
        "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=2 -ac 2 -b:a 128k '" + mp3 + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    // A drop from the file manager.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(mp3))});
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.dlg.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.dlg.get(), &drop);
    ASSERT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
    EXPECT_NEAR(w.dlg->Player()->GetLengthSeconds(), 2.0, 0.1);
    EXPECT_EQ(w.Title().rfind("Veltrano 4: song.mp3 | 1", 0), 0u) << w.Title();
    EXPECT_NE(w.Title().find("Kbps | 44,100 Hz | 16 Bit | Stereo"), std::string::npos) << w.Title();

    // Two files at once are refused with the message, and the song stays.
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(mp3)), QUrl::fromLocalFile(QString::fromStdString(tone))});
    QDragEnterEvent enterTwo(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.dlg.get(), &enterTwo);
    QDropEvent two(QPointF(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.dlg.get(), &two);
    ASSERT_EQ(w.messages.shown.size(), 1u);
    EXPECT_EQ(w.messages.shown[0].text, "Please Drag & Drop only one file at a time, thanks.");
    EXPECT_NEAR(w.dlg->Player()->GetLengthSeconds(), 2.0, 0.1);

    // The File button's recent-files submenu: the second entry is the WAV.
    std::vector<std::string> shown;
    w.dlg->Seams().menuRunner = [&](QMenu* menu, int) {
        for (QAction* a : menu->actions())
            if (a->menu())
                for (QAction* r : a->menu()->actions()) shown.push_back(r->text().toStdString());
        return 2014;
    };
    w.dlg->OnCommand(1006);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], mp3);
    EXPECT_EQ(shown[1], tone);
    EXPECT_NEAR(w.dlg->Player()->GetLengthSeconds(), 3.0, 0.01);
    EXPECT_EQ(w.Title().rfind("Veltrano 4: tone.wav |", 0), 0u) << w.Title();

    // Another window on a file: moved 40 left and 40 down, the file one argument.
    w.dlg->move(100, 200);
    w.dlg->StartNewWindow(mp3);
    ASSERT_EQ(w.started.size(), 1u);
    EXPECT_EQ(w.started[0], "-windowpos:60,240|" + mp3);
}

// The loop controls' label, their visible button and whether the song's loops
// play agree at every moment: at start, on a new song, after the first loop,
// switched off, saved, closed, reopened and undone.
TEST(MainWindowFiles, TheLoopControlsShowTheStateTheLoopsPlayIn) {
    FilesWindow w;
    auto seen = [&] {
        const bool onButton = !w.dlg->Control(1801)->isHidden() && w.dlg->Control(1800)->isHidden();
        const bool offButton = !w.dlg->Control(1800)->isHidden() && w.dlg->Control(1801)->isHidden();
        return w.dlg->Label(1706)->Text().toStdString() +
               (onButton ? ", on" : offButton ? ", off" : ", both or neither") + " shown, loops " +
               (w.Marks().Loops().GetBypassAll() ? "bypassed" : "play");
    };
    const std::string on = "Loop Controls: On, on shown, loops play";
    const std::string off = "Loop Controls: Off, off shown, loops bypassed";
    EXPECT_EQ(seen(), on) << "at start";
    const std::string tone = w.audio + "/tone.wav";
    WriteTone(tone, 3.0);
    w.Open(tone);
    EXPECT_EQ(seen(), on) << "a new song";
    w.Rules().LoopStartAt(0.5);
    ASSERT_TRUE(w.Rules().LoopEndAt(1.5));
    EXPECT_EQ(seen(), on) << "the first loop";
    EXPECT_GE(w.Marks().Loops().FindLoopAt(1.0, true), 0) << "and it plays";
    const std::string playing = w.projects + "/playing.vlp";
    w.dialogs.QueueAnswer(playing);
    w.Key(Qt::Key_S, Qt::ControlModifier);
    w.Key(Qt::Key_Slash, Qt::NoModifier);
    EXPECT_EQ(seen(), off) << "switched off";
    EXPECT_LT(w.Marks().Loops().FindLoopAt(1.0, true), 0) << "and it is passed over";
    const std::string bypassed = w.projects + "/bypassed.vlp";
    w.dialogs.QueueAnswer(bypassed);
    w.Key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    w.dlg->OnCommand(2005);
    EXPECT_EQ(seen(), off) << "closed: the state stays as it was";
    w.Open(playing);
    EXPECT_EQ(seen(), on) << "reopened with the loops on";
    w.Open(bypassed);
    EXPECT_EQ(seen(), off) << "reopened with the loops off";
    w.Key(Qt::Key_Slash, Qt::NoModifier);
    EXPECT_EQ(seen(), on) << "switched on";
    w.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(seen(), off) << "undone";
}

// A project opened again shows the whole song as it did, and H (to the start)
// shows the song from its start, not a view centred on 0 s.
TEST(MainWindowFiles, AReopenedProjectJumpsToTheStartWithTheSongInView) {
    FilesWindow w;
    const std::string tone = w.audio + "/tone.wav";
    WriteTone(tone, 40.0);
    w.Open(tone);
    ASSERT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
    const CChartAxis* time = w.Chart().GetBottomAxis();
    const double whole[2] = {time->GetMin(), time->GetMax()};
    const std::string vlp = w.projects + "/whole.vlp";
    w.dialogs.QueueAnswer(vlp);
    w.Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(FileExists(vlp));
    w.dlg->OnCommand(2005);
    w.Open(vlp);
    ASSERT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
    EXPECT_NEAR(time->GetMin(), whole[0], 1e-6);
    EXPECT_NEAR(time->GetMax(), whole[1], 1e-6);
    w.Key(Qt::Key_H, Qt::NoModifier);
    EXPECT_NEAR(time->GetMin(), whole[0], 1e-6);
    EXPECT_NEAR(time->GetMax(), whole[1], 1e-6);
    EXPECT_NEAR(w.Chart().GetPosition(), 0.0, 0.001);
}
