/*
 * Drives the song files controller through whole user sessions: opening, changing, undoing,
 * saving, closing and reopening songs and projects, with real files in temporary folders. A fake
 * window replaces the player and keeps the song settings in a plain record. A test changes that
 * record directly and then calls SetSavedState, which makes the controller store the change as an
 * undo step. Answers to message boxes and file dialogs are queued before the call that asks for
 * them, and what was shown is read back from the same sinks. Results are judged by the window's
 * record, its title and the files on disk.
 */
#include <gtest/gtest.h>

#include <map>

#include "TestSupport.h"
#include "common/FileHelpers.h"
#include "platform/sys/IniFile.h"
#include "widgets/DialogSink.h"
#include "platform/ui/MessageSink.h"
#include "songfiles/PortableProject.h"
#include "songfiles/SongFilesController.h"

using vl4::test::ReadFile;
using vl4::test::ScopedEnv;
using vl4::test::TempFolder;
using vl4::test::WriteFile;
namespace mb = vl4::ui::mb;

namespace {
// The window side: its song settings live in a project record; the player
// "opens" any non-empty file.
class FakeWindow : public ISongWindow {
public:
    QWidget* Owner() override { return nullptr; }
    std::string AppTitle() override { return "Veltrano 4"; }
    std::string SettingsPath() override { return settingsPath; }
    void SetEnabled(bool e) override { enabled = e; }
    void SetStatus(const std::string& text) override { status = text; }
    void SetTitle(const std::string& text) override { title = text; }
    bool IsSongOpen() override { return !openWav.empty(); }
    void PausePlayback() override { ++pauses; }
    void CloseSong() override { openWav.clear(); }
    // Looks the error up by file name with extension, so an entry such as {"bad.mp3", 41} fails
    // that file in whatever folder it lies. On an error f is left untouched; a file without an
    // entry gets the shared facts, whatever its bytes are.
    int ProbeSource(const std::string& path, SSourceFacts& f) override {
        auto it = probeErrors.find(GetFileTitlePart(path, true));
        if (it != probeErrors.end()) return it->second;
        f = facts;
        return 0;
    }
    // The "decoded " prefix lets a test tell an imported file from a plain copy: a source holding
    // "five channels" gives "decoded five channels", while a copied WAV keeps its own text.
    bool ImportAudio(const std::string& source, const std::string& wav) override {
        if (!decodeOk) return false;
        WriteFile(wav, "decoded " + ReadFile(source));
        return true;
    }
    bool ExtractVideoSound(const std::string& source, const std::string& wav) override {
        WriteFile(wav, "video sound");
        return true;
    }
    // The content is read once, at opening, so openedContent shows which bytes were loaded and
    // doesn't follow later writes to the file. A missing file returns false and leaves the song
    // opened before in place.
    bool ShowWorkingAudio(const std::string& wav, bool newSong, SSongStats& stats) override {
        if (!FileExists(wav)) return false;
        openWav = wav;
        openedContent = ReadFile(wav);
        stats.songLength = 180.0;
        return true;
    }
    // Markers and loops go in both cases; tempo and pitch go back to 10000 and 0 only when
    // resetDefaults is set.
    void ResetChart(bool resetDefaults) override {
        state.markers.clear();
        state.loops.clear();
        if (resetDefaults) {
            state.masterTempo = 10000;
            state.masterPitch = 0;
        }
    }
    void ResetSettingsToDefaults() override { ResetChart(true); }
    void SetPlayModeFromSetting() override { state.performanceTranscribe = 0; }
    void SetFormantOff() override { state.formant = 0; }
    // The field starts at 0, so a test that finds -1 knows this call was made.
    void ClearCurrentLoop() override { currentLoop = -1; }
    void UpdateControlStates() override {}
    void CaptureContent(SProjectContent& c) override { c = state; }
    IProjectReadSink& ProjectEntrySink() override { return sink; }
    void ApplySettingsAtPlayPosition() override { ++applied; }
    void ClearPages() override { state.padText = kEmptyPadText; }
    void SendPadLoad(const std::string& file) override { padLoads.push_back(file); }

    bool enabled = true;
    std::string status, title, openWav, openedContent;
    int pauses = 0, applied = 0, currentLoop = 0;
    // These facts are what a title shows as "1411 Kbps | 44,100 Hz | 16 Bit | Stereo". Tests
    // change them to imitate other sources.
    SSourceFacts facts{44100, 2, 16, 1411};
    std::map<std::string, int> probeErrors;
    bool decodeOk = true;
    SProjectContent state;
    // Built on state, so it must be declared after it. Project entries the controller reads
    // through this sink end up in the record the tests inspect.
    CProjectContentSink sink{state};
    std::vector<std::string> padLoads;
    std::string settingsPath;
};

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings path must be set and the folders written before the first controller call,
        // because the controller learns the settings file from the window.
        window.settingsPath = appData.File("Veltrano4.ini");
        vl4::sys::WriteProfileString("Veltrano 4", "TempFilePath", temp.Path(), window.settingsPath);
        vl4::sys::WriteProfileString("Veltrano 4", "ProjectFilePath", projects.Path(), window.settingsPath);
        ASSERT_EQ(songs.InitRecentFiles(), 1);
        song = music.File("Song.wav");
        WriteFile(song, "RIFF song");
    }
    // Makes three undo steps on top of the opened song: step 1 adds the loop, step 2 the marker,
    // step 3 changes tempo and pitch together. Tests that walk the history count on this order and
    // on one step for each SetSavedState call.
    void AddLoopAndChange() {
        SLoopRecord loop;
        loop.Reset();
        loop.name = "Solo";
        loop.start = 10.0;
        loop.end = 20.0;
        loop.tempo = 8000;
        loop.repeatCount = -1;
        window.state.loops.push_back(loop);
        songs.SetSavedState(0, 1);
        window.state.markers.push_back({"Chorus", 42.5});
        songs.SetSavedState(0, 1);
        window.state.masterTempo = 7550;
        window.state.masterPitch = 300;
        songs.SetSavedState(0, 1);
    }

    // Declaration order matters. The folders come first because env takes its value from appData,
    // and window comes before songs, which is built on it. Destruction runs backwards, so the
    // controller goes while its window and folders still exist.
    TempFolder appData, temp, projects, music;
    ScopedEnv env{"APPDATA", appData.Path()};
    vl4::ui::ScriptedMessageSink messages;
    vl4::ui::ScriptedDialogSink dialogs;
    FakeWindow window;
    CSongFilesController songs{window};
    std::string song;
};
}  // namespace

TEST_F(ControllerTest, OpenEditSaveCloseReopen) {
    songs.OpenPathByType(song);
    ASSERT_TRUE(messages.shown.empty());
    EXPECT_EQ(window.openedContent, "RIFF song");
    EXPECT_TRUE(window.enabled);
    // The size reads 0.00 MB because the song file is only the nine bytes of "RIFF song".
    EXPECT_EQ(window.title, "Veltrano 4: Song.wav | 1411 Kbps | 44,100 Hz | 16 Bit | Stereo | 0.00 MB");
    EXPECT_EQ(songs.Recent().GetAt(0), song);
    std::string p0, a0;
    songs.Paths().GetCurrentStepFiles(p0, a0);
    // Opening a song already writes the project file of step 0, the state that undoing every
    // change returns to.
    EXPECT_TRUE(FileExistsStr(p0));

    AddLoopAndChange();
    // The asterisk after the name marks unsaved changes. The 24 characters compared end just after
    // the separator, so the test doesn't depend on the audio facts behind it.
    EXPECT_EQ(window.title.substr(0, 24), "Veltrano 4: Song.wav* | ");
    EXPECT_EQ(songs.Paths().History().Index(), 3);

    // Save of a new workspace asks for the name.
    dialogs.QueueAnswer(projects.File("Gig.vlp"));
    ASSERT_EQ(songs.SaveProject(0), 1);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].caption, "Save Veltrano Project As...");
    // The suggested name lies in the folder of the ProjectFilePath setting, not beside the source
    // song.
    EXPECT_EQ(dialogs.asked[0].fileName, projects.File("Untitled.vlp"));
    EXPECT_EQ(window.title.substr(0, 22), "Veltrano 4: Gig.vlp | ");
    // Saving puts a numbered copy of the audio beside the project, so the project doesn't depend
    // on the file in the music folder.
    EXPECT_EQ(ReadFile(projects.File("Song-Copy000001.wav")), "RIFF song");
    EXPECT_EQ(songs.Recent().GetAt(0), projects.File("Gig.vlp"));

    // Close: nothing unsaved, no question; the empty song is open.
    const std::string empty = temp.File("Untitled.wav");
    // The file must exist before CloseFile, since the window refuses to show a missing one.
    WriteFile(empty, "RIFF empty");
    songs.CloseFile(empty);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(window.state.loops.empty());
    EXPECT_EQ(window.title.substr(0, 27), "Veltrano 4: Untitled.wav | ");

    // Reopen: the same loops, markers, tempo and pitch; Lyrapane loads its pages.
    songs.OpenPathByType(projects.File("Gig.vlp"));
    ASSERT_TRUE(messages.shown.empty());
    EXPECT_EQ(window.openedContent, "RIFF song");
    EXPECT_EQ(window.state.masterTempo, 7550);
    EXPECT_EQ(window.state.masterPitch, 300);
    ASSERT_EQ(window.state.loops.size(), 1u);
    EXPECT_EQ(window.state.loops[0].tempo, 8000);
    ASSERT_EQ(window.state.markers.size(), 1u);
    // The pages are loaded from the project the user opened, not from the step file made for it.
    EXPECT_EQ(window.padLoads.back(), projects.File("Gig.vlp"));
    EXPECT_EQ(songs.Paths().GetProjectFullPath(true), projects.File("Gig.vlp"));
    EXPECT_EQ(songs.Saved(), 1);
    // The reopened project's step 0 holds what was applied.
    std::string p, a;
    songs.Paths().GetCurrentStepFiles(p, a);
    SProjectContent step0;
    ASSERT_EQ(ReadProjectContent(p, step0), 1);
    EXPECT_EQ(step0.loops.size(), 1u);
    // The new step names the copy beside the project as its audio, not the song first opened.
    EXPECT_EQ(step0.audioFilePath, projects.File("Song-Copy000001.wav"));
}

TEST_F(ControllerTest, UndoAndRedoWalkTheSteps) {
    songs.OpenPathByType(song);
    AddLoopAndChange();
    ASSERT_EQ(songs.Undo(0), 1);
    // Step 3 changed only tempo and pitch, so the first undo brings back the default tempo and
    // keeps the marker of step 2.
    EXPECT_EQ(window.state.masterTempo, 10000);
    EXPECT_EQ(window.state.markers.size(), 1u);
    ASSERT_EQ(songs.Undo(0), 1);
    EXPECT_TRUE(window.state.markers.empty());
    EXPECT_EQ(window.state.loops.size(), 1u);
    ASSERT_EQ(songs.Undo(0), 1);
    EXPECT_TRUE(window.state.loops.empty());
    // Undo also drops the current loop, which could otherwise point at a loop the restored step
    // doesn't have.
    EXPECT_EQ(window.currentLoop, -1);
    // Being back at step 0 doesn't count as saved: this workspace was never saved, so the asterisk
    // stays.
    EXPECT_NE(window.title.find("*"), std::string::npos);
    // Nothing more: a message from the button, none for Lyrapane.
    EXPECT_EQ(songs.Undo(1), 0);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(songs.Undo(0), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Undo");
    EXPECT_EQ(messages.shown[0].text, "Nothing to Undo.");
    for (int i = 0; i < 3; ++i) ASSERT_EQ(songs.Redo(0), 1);
    EXPECT_EQ(window.state.masterTempo, 7550);
    EXPECT_EQ(window.state.loops.size(), 1u);
    EXPECT_EQ(window.state.markers.size(), 1u);
    EXPECT_EQ(songs.Redo(0), 0);
    EXPECT_EQ(messages.shown.back().text, "Nothing to Redo.");
    // The 11 characters are the step number and extension, so the last load was for step 3, where
    // the three redos end.
    EXPECT_EQ(window.padLoads.back().substr(window.padLoads.back().size() - 11), "-000003.vlp");
}

TEST_F(ControllerTest, AnAudioStepIsReloadedOnUndo) {
    songs.OpenPathByType(song);
    std::string project, audio;
    // An edit: a new step with its own audio and project.
    songs.Paths().AddUndoStep(project, audio, 0, 1);
    WriteFile(audio, "RIFF edited");
    ASSERT_EQ(songs.ReloadWorkingAudio(audio), 1);
    songs.WriteCurrentStep();
    EXPECT_EQ(window.openedContent, "RIFF edited");
    ASSERT_EQ(songs.Undo(0), 1);
    // The undone step changed the audio, so undo has to load the older WAV again as well as
    // restore the settings.
    EXPECT_EQ(window.openedContent, "RIFF song");
    ASSERT_EQ(songs.Redo(0), 1);
    EXPECT_EQ(window.openedContent, "RIFF edited");
}

TEST_F(ControllerTest, AFileThatCannotBeOpenedLeavesTheSongAsItWas) {
    songs.OpenPathByType(song);
    AddLoopAndChange();
    const std::string titleBefore = window.title;
    std::string p, a;
    // At this point p is the project file of step 3. Every failed open below must leave it on
    // disk.
    songs.Paths().GetCurrentStepFiles(p, a);
    struct Case {
        std::string file;
        std::string text;
    };
    const std::string bad = music.File("bad.mp3"), drm = music.File("drm.wma"), txt = music.File("notes.txt"),
                      big = music.File("big.flac");
    WriteFile(bad, "not audio");
    WriteFile(drm, "locked");
    WriteFile(txt, "hello");
    WriteFile(big, "five channels");
    // Only names listed here fail the probe. notes.txt is left out, so its refusal comes from its
    // type, and gone.wav is never written at all.
    window.probeErrors = {{"bad.mp3", 41}, {"drm.wma", 1000}};
    const Case cases[] = {
        {music.File("gone.wav"), "The Source Audio file was not found:\n\n\t" + music.File("gone.wav") +
                                     "\n\nSorry, can't continue."},
        {bad, "Can't open the file:\n\n\t" + bad + "\n\nMore Details:\n\nUnsupported File Format\n\nSorry, can't continue."},
        {txt, "Can't open the file:\n\n\t" + txt +
                  "\n\nMore Details:\n\nThe file you are trying to open is is an unknown file type.\n\nSorry, can't continue."},
    };
    for (const Case& c : cases) {
        messages.Clear();
        songs.OpenPathByType(c.file);
        ASSERT_EQ(messages.shown.size(), 1u) << c.file;
        EXPECT_EQ(messages.shown[0].text, c.text);
        // After a refusal the song held before can be opened again, with its loops and history.
        EXPECT_TRUE(songs.OpenKeptSong());
        EXPECT_EQ(window.openedContent, "RIFF song");
        EXPECT_EQ(window.state.loops.size(), 1u);
        EXPECT_TRUE(window.enabled);
        EXPECT_TRUE(FileExistsStr(p)) << "the history stays";
    }
    EXPECT_NE(messages.shown.size(), 0u);
    // A failed decode: the import message, the song stays.
    messages.Clear();
    // good.mp3 passes the probe, so the failure comes later, in the import itself. The source path
    // must still name the old song, which shows that it isn't replaced before the import succeeds.
    window.decodeOk = false;
    const std::string mp3 = music.File("good.mp3");
    WriteFile(mp3, "mp3 bytes");
    songs.OpenPathByType(mp3);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Could Not Import");
    EXPECT_EQ(window.openedContent, "RIFF song");
    EXPECT_EQ(songs.Paths().GetSourcePath(), song);
    // Five channels.
    messages.Clear();
    // decodeOk is still false here, yet the first message is about the channels, so the facts are
    // checked before any decoding starts.
    window.facts.channels = 5;
    songs.OpenPathByType(big);
    EXPECT_EQ(messages.shown.at(0).text,
              "Sorry, but the file you are trying to open has an unsupported Channel Count (5).\n\nThe maximum Channel Count is 2.");
    window.facts.channels = 2;
    // 96001 is refused and 96000 below is accepted, so the limit itself is allowed.
    window.facts.sampleRate = 96001;
    messages.Clear();
    songs.OpenPathByType(big);
    EXPECT_NE(messages.shown.at(0).text.find("(96001)"), std::string::npos);
    window.facts.sampleRate = 96000;
    window.decodeOk = true;
    messages.Clear();
    songs.OpenPathByType(big);
    EXPECT_TRUE(messages.shown.empty());
    // The file has been accepted with two channels; "five channels" is only the text written into
    // it. The prefix shows that a FLAC goes through the import, and the result lands in the
    // project folder under a numbered name.
    EXPECT_EQ(window.openedContent, "decoded five channels");
    EXPECT_EQ(songs.Paths().GetAudioPath(), projects.File("big-Copy000001.wav"));
}

TEST_F(ControllerTest, SaveQuestionAndRecentCommand) {
    songs.OpenPathByType(song);
    const std::string other = music.File("Other.wav");
    WriteFile(other, "RIFF other");
    songs.OpenPathByType(other);
    // The entries are kept as they stood when the menu was made. The command is resolved against
    // this list, because a save made on the way changes the recent files.
    std::vector<std::string> menu = songs.RecentMenuEntries();  // Other, Song
    window.state.masterTempo = 5000;
    songs.SetSavedState(0, 1);
    // Cancel stops the command.
    messages.QueueAnswer(mb::kIdCancel);
    // Id 2014 picks the second entry, Song.wav. Opening Other.wav earlier asked nothing, as no
    // change was unsaved then, so the question below is the only message.
    songs.OnRecentFile(2014, menu);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Save Project?");
    EXPECT_EQ(messages.shown[0].text, "Save changes to Untitled.vlp?");
    EXPECT_EQ(messages.shown[0].style, mb::kYesNoCancel | mb::kIconWarning);
    EXPECT_EQ(window.openedContent, "RIFF other");
    // Yes saves (the project goes first in the list), then opens the entry clicked.
    messages.QueueAnswer(mb::kIdYes);
    dialogs.QueueAnswer(projects.File("Other.vlp"));
    songs.OnRecentFile(2014, menu);
    EXPECT_EQ(window.openedContent, "RIFF song");
    EXPECT_EQ(songs.Recent().GetAt(0), song);
    EXPECT_TRUE(FileExistsStr(projects.File("Other.vlp")));
}

TEST_F(ControllerTest, Drops) {
    songs.OpenPathByType(song);
    // The count is checked first: two drops are refused even when both name the same file that
    // could be opened.
    songs.OnDropFiles({song, song});
    EXPECT_EQ(messages.shown.at(0).text, "Please Drag & Drop only one file at a time, thanks.");
    const std::string notes = music.File("notes.txt");
    WriteFile(notes, "x");
    songs.OnDropFiles({notes});
    EXPECT_EQ(messages.shown.at(1).text, "Can't open the file that was dropped - unsupported file extension \"txt\".");
    EXPECT_EQ(window.openedContent, "RIFF song");

    // A project with an upper-case extension opens as a project.
    window.state.masterPitch = 700;
    songs.SetSavedState(0, 1);
    dialogs.QueueAnswer(projects.File("Loud.VLP"));
    ASSERT_EQ(songs.SaveProject(1), 1);
    // Changed behind the controller's back, without SetSavedState, so a pitch of 700 afterwards
    // can only have come from the dropped file.
    window.state.masterPitch = 0;
    songs.OnDropFiles({projects.File("Loud.VLP")});
    EXPECT_EQ(window.state.masterPitch, 700);
    EXPECT_EQ(songs.Recent().GetAt(0), projects.File("Loud.VLP"));
}

TEST_F(ControllerTest, AStepThatCannotBeWrittenIsToldAndNeverSavedAsWritten) {
    vl4::test::FullableFolder work;
    // The setting must change before the song is opened, because the workspace is made in the temp
    // folder that is set at that moment.
    vl4::sys::WriteProfileString("Veltrano 4", "TempFilePath", work.Path(), window.settingsPath);
    songs.OpenPathByType(song);
    window.state.masterTempo = 7550;
    songs.SetSavedState(0, 1);
    dialogs.QueueAnswer(projects.File("Gig.vlp"));
    ASSERT_EQ(songs.SaveProject(0), 1);
    ASSERT_TRUE(messages.shown.empty());
    const int stepBefore = songs.Paths().History().Index();

    // Only the work folder is filled. The projects folder is a different one, so a failing save
    // below is due to the step file and not to the target.
    work.Fill();
    window.state.masterTempo = 5000;
    songs.SetSavedState(0, 1);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Could Not Write Undo File");
    EXPECT_NE(messages.shown[0].text.find(songs.Paths().History().StepProjectFile(stepBefore + 1)), std::string::npos)
        << messages.shown[0].text;
    EXPECT_NE(messages.shown[0].text.find("Is there enough disk space in the Temp directory?"), std::string::npos);
    EXPECT_EQ(songs.Paths().History().Index(), stepBefore) << "the step is taken back";
    EXPECT_FALSE(FileExistsStr(songs.Paths().History().StepProjectFile(stepBefore + 1)));
    EXPECT_EQ(songs.Saved(), 0);
    EXPECT_EQ(window.title.substr(0, 20), "Veltrano 4: Gig.vlp*");

    // Save cannot write the change: it says so and leaves the saved project as it was.
    const std::string savedBefore = ReadFile(projects.File("Gig.vlp"));
    messages.Clear();
    // Save has to write the step first. When that fails it shows the same message, returns 0 and
    // never gets to replacing Gig.vlp.
    EXPECT_EQ(songs.SaveProject(0), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Could Not Write Undo File");
    EXPECT_EQ(ReadFile(projects.File("Gig.vlp")), savedBefore);
    EXPECT_EQ(songs.Saved(), 0);
    // A rewrite of the current step (a pan) fails the same way.
    messages.Clear();
    EXPECT_EQ(songs.WriteCurrentStep(), 0);
    EXPECT_EQ(messages.shown.size(), 1u);

    // With room again, Save writes the change the window holds.
    work.Release();
    messages.Clear();
    ASSERT_EQ(songs.SaveProject(0), 1);
    EXPECT_TRUE(messages.shown.empty());
    SProjectContent saved;
    ASSERT_EQ(ReadProjectContent(projects.File("Gig.vlp"), saved), 1);
    // The last step that was written holds 7550, so 5000 proves that Save took the state from the
    // window and not from the old step.
    EXPECT_EQ(saved.masterTempo, 5000);
    EXPECT_EQ(songs.Saved(), 1);
    // The work folder is local and goes when the test body ends, earlier than the fixture's
    // controller. Resetting here lets go of the workspace while its folder still exists.
    songs.Paths().Reset();
}

// The pages travel with the song: every undo step, the saved project and a
// portable project carry them byte for byte, and reading one back restores them.
TEST_F(ControllerTest, PagesTravelWithStepsSavesAndPortableProjects) {
    // The text block holds lines that look like project entries, such as "master_tempo 3000". If a
    // reader took them for entries, the tempo would change from 10000. The quotes, percent sign
    // and indented line must survive unchanged too.
    const std::string first =
        "lyrapane_pagecount 2\n\n"
        "lyrapane_vector 0 1 40 60 700 140 1 0x000000\n"
        "lyrapane_bitmap 19 1 120 90\n"
        "lyrapane_textline 0 1 50 30 160 0 1 0 0 0x0000ff \"Andante, 100% legato\"\n"
        "lyrapane_textblockbegin 3 2 10 10 310 160 120 0x000000\n"
        "Verse:\nzoom_level 5 9\n  master_tempo 3000\nlyrapane_textblockend\n"
        "lyrapane_timesignature 8 2 400 300 0x000000\n";
    // The two versions differ by one line at the end, so pages that were cut short or mixed up
    // between steps would not compare equal.
    const std::string second = first + "lyrapane_bitmap 9 2 300 200\n";

    songs.OpenPathByType(song);
    window.state.padText = first;
    songs.SetSavedState(0, 1);
    window.state.padText = second;
    songs.SetSavedState(0, 1);

    // Undo and redo hand the step's pages back, and Lyrapane is told to load them.
    ASSERT_EQ(songs.Undo(1), 1);
    EXPECT_EQ(window.state.padText, first);
    EXPECT_EQ(window.state.masterTempo, 10000) << "a text block's words are no project entries";
    ASSERT_EQ(songs.Undo(1), 1);
    EXPECT_EQ(window.state.padText, kEmptyPadText);
    ASSERT_EQ(songs.Redo(1), 1);
    ASSERT_EQ(songs.Redo(1), 1);
    EXPECT_EQ(window.state.padText, second);
    std::string step, audio;
    songs.Paths().GetCurrentStepFiles(step, audio);
    EXPECT_EQ(window.padLoads.back(), step);

    // The saved project ends with the pages, CR LF line ends.
    dialogs.QueueAnswer(projects.File("Pages.vlp"));
    ASSERT_EQ(songs.SaveProject(0), 1);
    std::string crlf;
    for (char c : second) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string saved = ReadFile(projects.File("Pages.vlp"));
    // Checked with ASSERT so the test stops here if the file is too short; the unsigned
    // subtraction below would otherwise wrap around.
    ASSERT_GE(saved.size(), crlf.size());
    EXPECT_EQ(saved.substr(saved.size() - crlf.size()), crlf);

    // Closing empties the pages; reopening restores them.
    const std::string empty = temp.File("Untitled.wav");
    WriteFile(empty, "RIFF empty");
    songs.CloseFile(empty);
    EXPECT_EQ(window.state.padText, kEmptyPadText);
    songs.OpenPathByType(projects.File("Pages.vlp"));
    ASSERT_TRUE(messages.shown.empty());
    // The file has CR LF line ends, but the window gets plain LF back, so a round trip gives the
    // same text.
    EXPECT_EQ(window.state.padText, second);
    EXPECT_EQ(window.state.masterTempo, 10000);

    // A portable project takes them to another computer.
    const std::string psj = music.File("Pages.psj");
    dialogs.QueueAnswer(psj);
    ASSERT_EQ(ExportPortableProject(nullptr, "Veltrano 4", songs.Paths(), songs.Saved(), songs.FolderSetting("Export")), 1);
    // Closing loads "RIFF empty", so finding "RIFF song" later shows that the audio came out of
    // the portable project and wasn't left from before.
    songs.CloseFile(empty);
    TempFolder elsewhere;
    // A new, empty project folder plays the other computer. The project is rebuilt there under its
    // old name, as the read of Pages.vlp below shows.
    vl4::sys::WriteProfileString("Veltrano 4", "ProjectFilePath", elsewhere.Path(), window.settingsPath);
    messages.Clear();
    songs.OpenPathByType(psj);
    // The streamed text is evaluated only when the check fails, so shown[0] isn't touched while
    // the list is empty.
    ASSERT_EQ(messages.shown.size(), 0u) << messages.shown[0].text;
    EXPECT_EQ(window.openedContent, "RIFF song");
    EXPECT_EQ(window.state.padText, second);
    const std::string rebuilt = ReadFile(elsewhere.File("Pages.vlp"));
    EXPECT_EQ(rebuilt.substr(rebuilt.size() - crlf.size()), crlf);
}
