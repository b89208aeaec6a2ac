/*
 * Runs the file-level song commands against real temporary folders and checks returned values,
 * messages shown and bytes left on disk. CProjectPaths ties the larger tests together:
 * StartUndoHistory fills in the names of the working project and audio, the test writes those
 * files, later steps move the names on, and Undo and Redo move back and forth.
 * CopyWorkingFilesToSaved then copies the current step to the targets set with SetProjectPath and
 * SetAudioPath, so both must be set before it is called. Failures are observed through a
 * ScriptedMessageSink, which has to exist before the failing call.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <sys/stat.h>

#include "TestSupport.h"
#include "common/FileHelpers.h"
#include "platform/ui/MessageSink.h"
#include "songfiles/ProjectFile.h"
#include "songfiles/SongCommands.h"

using vl4::test::ReadFile;
using vl4::test::TempFolder;
using vl4::test::WriteFile;

TEST(SongCommands, WorkingAudioPathTakesTheFirstFreeCopyName) {
    TempFolder projects;
    EXPECT_EQ(MakeWorkingAudioPath("/music/Song.mp3", projects.Path()), projects.File("Song-Copy000001.wav"));
    // An empty file is enough to occupy the name: existence decides, not content, so the next call
    // moves from 000001 to 000002.
    WriteFile(projects.File("Song-Copy000001.wav"), "");
    EXPECT_EQ(MakeWorkingAudioPath("/music/Song.mp3", projects.Path()), projects.File("Song-Copy000002.wav"));
    // Only the last extension is dropped, leaving My.Song. Numbering belongs to the base name, so
    // it starts at 000001 although Song has already used that number.
    EXPECT_EQ(MakeWorkingAudioPath("/music/My.Song.flac", projects.Path()), projects.File("My.Song-Copy000001.wav"));
    // A copy is worked on in place.
    EXPECT_EQ(MakeWorkingAudioPath("/music/Take-Copy000003.wav", projects.Path()), "/music/Take-Copy000003.wav");
    // The bars are part of the file name. They mark a project without a name of its own, which the
    // title line treats differently.
    EXPECT_EQ(NewProjectPath(projects.Path()), projects.File("|Untitled.vlp|"));
}

TEST(SongCommands, TitleLine) {
    CProjectPaths paths;
    SSongStats stats;
    EXPECT_EQ(FormatSongTitle(paths, false, 1, stats), "Veltrano 4: Ready");
    paths.SetProjectPath("/proj/|Untitled.vlp|");
    paths.SetSourcePath("/music/Song.mp3");
    stats.songSampleRate = 44100;
    stats.songBitrateKbps = 192;
    stats.songBytesPerSample = 2;
    stats.songChannels = 2;
    // 5 * 1048576 + 524288 is 5.5 times 1048576, hence 5.50 MB. In the same way 2 bytes per sample
    // become 16 Bit and 44100 gains a thousands separator.
    stats.sourceFileSize = 5 * 1048576 + 524288;
    EXPECT_EQ(FormatSongTitle(paths, true, 1, stats),
              "Veltrano 4: Song.mp3 | 192 Kbps | 44,100 Hz | 16 Bit | Stereo | 5.50 MB");
    stats.songSampleRate = 8000;
    stats.songChannels = 1;
    // The suffix makes the shift 64 bits wide, since 3 << 30 does not fit in a 32-bit int. The
    // result is 3072 * 1048576, and the title stays in MB.
    stats.sourceFileSize = 3ull << 30;  // above 2 GiB
    // A third argument of 0 puts the star after the name; with 1 there is none.
    EXPECT_EQ(FormatSongTitle(paths, true, 0, stats),
              "Veltrano 4: Song.mp3* | 192 Kbps | 8,000 Hz | 16 Bit | Mono | 3072.00 MB");
    // With false as second argument the barred project name is shown without its bars instead of
    // the source name. The 26 characters compared end just after the star and its space.
    EXPECT_EQ(FormatSongTitle(paths, false, 0, stats).substr(0, 26), "Veltrano 4: Untitled.vlp* ");
    paths.SetProjectPath("/proj/Gig.vlp");
    // Once the project has a real name, that name wins over the source even when the second
    // argument is true.
    EXPECT_EQ(FormatSongTitle(paths, true, 1, stats).substr(0, 22), "Veltrano 4: Gig.vlp | ");
}

TEST(SongCommands, SaveCopiesTheWorkingFilesOfTheCurrentStep) {
    TempFolder temp, projects;
    CProjectPaths paths;
    std::string project, audio;
    paths.StartUndoHistory(temp.Path(), project, audio);
    WriteFile(project, "step 0 project");
    WriteFile(audio, "step 0 audio");
    // After this call the strings name the files of a new step, so the writes below leave step 0
    // untouched.
    paths.AddUndoStep(project, audio, 0, 1);
    WriteFile(project, "step 1 project");
    WriteFile(audio, "step 1 audio");
    paths.AddUndoStep(project, audio, 1, 0);
    WriteFile(project, "step 2 project");
    // Step 2 is the newest on disk, but the save must follow the current position in the history,
    // so step 1 is expected in the saved files.
    paths.Undo(project, audio);  // back at step 1
    paths.SetProjectPath(projects.File("Gig.vlp"));
    paths.SetAudioPath(projects.File("Gig-Copy000001.wav"));
    // The target already exists, so the save has to replace it, not just create it.
    WriteFile(projects.File("Gig.vlp"), "old");
    ASSERT_EQ(CopyWorkingFilesToSaved(nullptr, paths), 1);
    EXPECT_EQ(ReadFile(projects.File("Gig.vlp")), "step 1 project");
    EXPECT_EQ(ReadFile(projects.File("Gig-Copy000001.wav")), "step 1 audio");
    EXPECT_FALSE(FileExistsStr(projects.File("Gig.vlp.part")));

    // A folder that cannot be written: the message names the target; the old file stays.
    vl4::ui::ScriptedMessageSink messages;
    paths.SetProjectPath(projects.File("missing/Gig.vlp"));
    EXPECT_EQ(CopyWorkingFilesToSaved(nullptr, paths), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Could Not Create Project File");
    EXPECT_EQ(messages.shown[0].text, "Error writing to the Audio File:\n\n\t" + projects.File("missing/Gig.vlp") +
                                          "\n\nIs the file write protected, or is the disk full?");
    paths.SetProjectPath(projects.File("Gig.vlp"));
    paths.SetAudioPath(projects.File("missing/Gig.wav"));
    // Here the project target is writable and the audio target is not, so the caption must change
    // with the file that failed. The sink still holds the earlier message, so the newest one is
    // read from the back.
    EXPECT_EQ(CopyWorkingFilesToSaved(nullptr, paths), 0);
    EXPECT_EQ(messages.shown.back().caption, "Could Not Create Audio File");
}

// Save puts the audio in place before the project: whatever fails, the
// project and the audio it names stay a pair, and no temp file is left.
TEST(SongCommands, SaveKeepsTheOldPairWholeWhenAStepFails) {
    // The fault picks how the targets are prepared, and the caption tells which of the two files
    // must be reported as failing.
    struct Case {
        const char* name;
        enum { DiskFull, AudioTargetIsAFolder, ProjectTargetIsAFolder } fault;
        const char* caption;
    } cases[] = {
        {"disk full", Case::DiskFull, "Could Not Create Audio File"},
        {"the audio cannot take its place", Case::AudioTargetIsAFolder, "Could Not Create Audio File"},
        {"the project cannot take its place after the audio did", Case::ProjectTargetIsAFolder,
         "Could Not Create Project File"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        vl4::test::FullableFolder projects;
        CProjectPaths paths;
        std::string project, audio;
        paths.StartUndoHistory(temp.Path(), project, audio);
        WriteFile(project, "new project");
        // 256 * 1024 bytes give the audio copy a real need for space, against the few bytes of
        // project text; with a full disk the audio is the file expected to fail.
        WriteFile(audio, std::string(256 * 1024, 'n'));
        std::string projectTarget = projects.File("Gig.vlp"), audioTarget = projects.File("Gig-Copy000001.wav");
        if (c.fault == Case::AudioTargetIsAFolder) audioTarget = projects.File("Audio");
        if (c.fault == Case::ProjectTargetIsAFolder) projectTarget = projects.File("Project");
        for (const std::string& t : {projectTarget, audioTarget}) {
            if (t == projects.File("Audio") || t == projects.File("Project")) {
                // A plain file cannot take the place of a folder, which forces the failure at
                // exactly this target. The file inside shows afterwards that the folder was not
                // emptied or replaced.
                ASSERT_EQ(::mkdir(t.c_str(), 0755), 0);
                WriteFile(t + "/inside", "kept");
            } else {
                WriteFile(t, t == projectTarget ? "old project" : "old audio");
            }
        }
        paths.SetProjectPath(projectTarget);
        paths.SetAudioPath(audioTarget);
        if (c.fault == Case::DiskFull) {
            if (!projects.IsTmpfs()) GTEST_SKIP() << "no filesystem to fill here";
            // Filling comes after the old pair and the working files are written, because that
            // setup needs the space itself.
            projects.Fill();
        }
        auto entries = [&] {
            // Hidden entries are listed too, so a leftover temp file with a leading dot would also
            // be noticed.
            return QDir(QString::fromStdString(projects.Path()))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        const QStringList before = entries();

        vl4::ui::ScriptedMessageSink messages;
        EXPECT_EQ(CopyWorkingFilesToSaved(nullptr, paths), 0);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].caption, c.caption);
        projects.Release();
        for (const std::string& t : {projectTarget, audioTarget}) {
            // In the third case the audio has already been replaced when the project fails, so
            // finding the old audio here means it was put back. The branch relies on FileExistsStr
            // being false for a folder.
            if (FileExistsStr(t)) EXPECT_EQ(ReadFile(t), t == projectTarget ? "old project" : "old audio");
            else EXPECT_EQ(ReadFile(t + "/inside"), "kept");
        }
        QStringList after = entries();
        // The filler is taken out of both lists because its presence depends on filling and
        // releasing, not on the save.
        after.removeAll(".filler");
        QStringList expected = before;
        expected.removeAll(".filler");
        EXPECT_EQ(after, expected) << "no temp file stays";
    }
}

TEST(SongCommands, DropDecisions) {
    // Anything other than exactly one file gives OneFileOnly, so two files and none share a
    // result. Extensions are matched and returned in lower case, and an unsupported one is still
    // reported.
    struct Case {
        std::vector<std::string> files;
        SDropDecision::Kind kind;
        const char* extension;
    } cases[] = {
        {{"/a/x.wav", "/a/y.wav"}, SDropDecision::OneFileOnly, ""},
        {{}, SDropDecision::OneFileOnly, ""},
        {{"/a/noext"}, SDropDecision::NoExtension, ""},
        {{"/a/x.MP3"}, SDropDecision::Media, "mp3"},
        {{"/a/clip.MOV"}, SDropDecision::Media, "mov"},
        {{"/a/song.VLP"}, SDropDecision::Project, "vlp"},
        {{"/a/song.psj"}, SDropDecision::Portable, "psj"},
        {{"/a/notes.txt"}, SDropDecision::Unsupported, "txt"},
    };
    for (const Case& c : cases) {
        SDropDecision d = DecideDrop(c.files);
        // The label needs the empty check because one case has no first element to index.
        EXPECT_EQ(d.kind, c.kind) << (c.files.empty() ? "" : c.files[0]);
        EXPECT_EQ(d.extension, c.extension);
    }
}

TEST(SongCommands, NewWindowArguments) {
    // The new window is offset by 40 in both directions: 100 - 40 = 60 and 200 + 40 = 240. An
    // empty file name still yields a second argument.
    EXPECT_EQ(NewWindowArguments(100, 200, ""), (std::vector<std::string>{"-windowpos:60,240", ""}));
    // 10 - 40 = -30 is passed on without clamping to zero. Quotes in the path stay unescaped,
    // since the arguments are separate strings and not one command line.
    EXPECT_EQ(NewWindowArguments(10, 0, "/rec/a \"b\".wav"),
              (std::vector<std::string>{"-windowpos:-30,40", "/rec/a \"b\".wav"}));
}

// A song's life at the file level: open, change settings, save, close,
// reopen; undo and redo walk the steps.
TEST(SongCommands, OpenEditSaveCloseReopenUndoRedo) {
    TempFolder temp, projects, music;
    const std::string source = music.File("Song.wav");
    WriteFile(source, "RIFF....WAVEsong");
    CProjectPaths paths;
    std::string project, audio;
    // Open: step 0 holds the working audio and the first project file.
    paths.StartUndoHistory(temp.Path(), project, audio);
    ASSERT_EQ(CopyFileReplacing(source, audio), 1);
    paths.SetSourcePath(source);
    // This only chooses a name; the file itself appears with the save further down.
    paths.SetAudioPath(MakeWorkingAudioPath(source, projects.Path()));
    paths.SetProjectPath(NewProjectPath(projects.Path()));
    SProjectContent song;
    // The project records the saved audio path, not the working file in the temp folder, so it can
    // still find its audio after the history is gone.
    song.audioFilePath = paths.GetAudioPath();
    ASSERT_EQ(WriteCurrentProjectStep(paths, song), 1);

    // Three changes of the project alone.
    SLoopRecord loop;
    loop.Reset();
    loop.name = "Solo";
    loop.start = 10.0;
    loop.end = 20.0;
    loop.tempo = 8000;
    loop.pitch = -200;
    loop.repeatCount = -1;
    loop.eqPresetName = "Flat";
    song.loops.push_back(loop);
    ASSERT_EQ(AddProjectStep(paths, song), 1);
    song.markers.push_back({"Chorus", 42.5});
    ASSERT_EQ(AddProjectStep(paths, song), 1);
    song.masterTempo = 7550;
    song.masterPitch = 300;
    ASSERT_EQ(AddProjectStep(paths, song), 1);

    // Save As, close, reopen.
    paths.SetProjectPath(projects.File("Gig.vlp"));
    // Step 3 supplies the project. No later step changed the audio, so the audio saved with it is
    // the copy made at step 0.
    ASSERT_EQ(CopyWorkingFilesToSaved(nullptr, paths), 1);
    // Dropping the paths and history first means everything checked below comes from the saved
    // files.
    paths.Reset();
    SProjectContent reopened;
    ASSERT_EQ(ReadProjectContent(projects.File("Gig.vlp"), reopened), 1);
    EXPECT_EQ(reopened.masterTempo, 7550);
    EXPECT_EQ(reopened.masterPitch, 300);
    ASSERT_EQ(reopened.loops.size(), 1u);
    EXPECT_EQ(reopened.loops[0].name, "Solo");
    EXPECT_EQ(reopened.loops[0].tempo, 8000);
    EXPECT_EQ(reopened.loops[0].pitch, -200);
    ASSERT_EQ(reopened.markers.size(), 1u);
    EXPECT_DOUBLE_EQ(reopened.markers[0].time, 42.5);
    EXPECT_EQ(reopened.audioFilePath, projects.File("Song-Copy000001.wav"));
    EXPECT_EQ(ReadFile(reopened.audioFilePath), "RIFF....WAVEsong");

    // The reopened project starts a new history; its changes walk back and forth.
    paths.StartUndoHistory(temp.Path(), project, audio);
    ASSERT_EQ(CopyFileReplacing(reopened.audioFilePath, audio), 1);
    paths.SetProjectPath(projects.File("Gig.vlp"));
    paths.SetAudioPath(reopened.audioFilePath);
    // Step 0 of the new history has one loop and one marker, step 1 only the loop, and step 2
    // neither.
    ASSERT_EQ(WriteCurrentProjectStep(paths, reopened), 1);
    reopened.markers.clear();
    ASSERT_EQ(AddProjectStep(paths, reopened), 1);
    reopened.loops.clear();
    ASSERT_EQ(AddProjectStep(paths, reopened), 1);

    SProjectContent step;
    ASSERT_EQ(paths.Undo(project, audio), 1);
    EXPECT_EQ(audio, "");  // only the project changed: the audio stays
    ASSERT_EQ(ReadProjectContent(project, step), 1);
    EXPECT_EQ(step.loops.size(), 1u);
    EXPECT_TRUE(step.markers.empty());
    ASSERT_EQ(paths.Undo(project, audio), 1);
    ASSERT_EQ(ReadProjectContent(project, step), 1);
    EXPECT_EQ(step.markers.size(), 1u);
    // At step 0 there is nothing left to undo, and the call reports that with 0.
    EXPECT_EQ(paths.Undo(project, audio), 0);
    ASSERT_EQ(paths.Redo(project, audio), 1);
    ASSERT_EQ(paths.Redo(project, audio), 1);
    // The same object still holds the loop and marker of step 0, so empty loops here also show
    // that reading replaces the earlier content.
    ASSERT_EQ(ReadProjectContent(project, step), 1);
    EXPECT_TRUE(step.loops.empty());
    EXPECT_EQ(step.masterTempo, 7550);
    EXPECT_EQ(paths.Redo(project, audio), 0);
}
