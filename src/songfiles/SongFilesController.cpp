/*
 * Opens, saves and closes songs and projects and moves through their undo steps, driving player,
 * chart and messages through ISongWindow. OpenAudioFile prepares new audio in the temp folder
 * before it gives up the open song. m_openKeptSong records on which side of that point a failure
 * fell, so callers know whether to leave the song alone or clear its paths. Edits become step
 * files through m_paths, and saving copies those files, not the window's state. m_unwrittenChange
 * marks a state that no step file holds and overrules the saved flag.
 */
#include "songfiles/SongFilesController.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "platform/audio/AudioTypes.h"
#include "platform/cd/CdDisc.h"
#include "widgets/DialogSink.h"
#include "songfiles/FilePath.h"
#include "songfiles/PortableProject.h"

namespace mb = vl4::ui::mb;
using namespace songtext;

namespace {
// Passes every entry but the audio path (which the read handles itself) to the
// window's sink.
class ReadForwarder : public IProjectReadSink {
public:
    explicit ReadForwarder(IProjectReadSink& target) : m_t(target) {}
    void MasterPitch(int v) override { m_t.MasterPitch(v); }
    void MasterTempo(int v) override { m_t.MasterTempo(v); }
    void MasterEqPreset(const std::string& v) override { m_t.MasterEqPreset(v); }
    void MasterEqValues(const std::string& v) override { m_t.MasterEqValues(v); }
    void MasterVr(int v) override { m_t.MasterVr(v); }
    void LoopBypass(bool v) override { m_t.LoopBypass(v); }
    void Formant(bool v) override { m_t.Formant(v); }
    void PlayMode(bool v) override { m_t.PlayMode(v); }
    bool AudioFilePath(const std::string&) override { return true; }
    void Highlight(double s, double e, int p) override { m_t.Highlight(s, e, p); }
    void Zoom(double l, double p) override { m_t.Zoom(l, p); }
    void Marker(const std::string& n, double t) override { m_t.Marker(n, t); }
    void Loop(const SLoopRecord& l, bool legacy) override { m_t.Loop(l, legacy); }
    void PadText(const std::string& text) override { m_t.PadText(text); }

private:
    IProjectReadSink& m_t;
};
}  // namespace

std::string CSongFilesController::FolderSetting(const std::string& name) {
    return GetFolderSetting(m_window.SettingsPath(), name);
}

CSongFilesController::~CSongFilesController() {
    for (const std::string& take : m_heldTakes) std::remove(take.c_str());
}

bool CSongFilesController::CheckSongFile(const std::string& path) {
    if (FileExists(path)) return true;
    // FileExists has already said no, so a 1 here means the file is there but holds nothing; the
    // two cases get different messages.
    const bool empty = FileExistsStr(path) == 1;
    ShowMessage(m_window.Owner(), empty ? kFileEmptyCaption : kFileNotFoundCaption, mb::kOk,
                empty ? kFileEmpty : kFileNotFound, path.c_str());
    return false;
}

int CSongFilesController::InitRecentFiles() {
    return m_recent.Init(m_window.Owner(), kSettingsSection, m_window.AppTitle());
}

// Runs in three stages: probe the file and refuse it, import it to a staged WAV, then close the
// old song and make the WAV step 0. A failure in any stage returns 0, and m_openKeptSong tells
// whether the old song survived.
int CSongFilesController::OpenAudioFile(const std::string& path, int writeFirstStep, int resetSettings,
                                        int resetPlayMode) {
    ISongWindow& w = m_window;
    QWidget* owner = w.Owner();
    const std::string title = w.AppTitle();
    // Everything that can refuse the file runs before the open song is touched:
    // a file that cannot be read or decoded leaves the song, its workspace and
    // its history as they were.
    m_openKeptSong = true;
    // The window stays disabled until the open ends: no command can start
    // while the song is decoded or scanned.
    w.SetEnabled(false);
    // Failing returns go through here because the window is disabled above and would otherwise
    // stay so. Only a failed ShowWorkingAudio keeps the status text.
    auto fail = [&](bool clearStatus) {
        if (clearStatus) w.SetStatus({});
        w.SetEnabled(true);
        return 0;
    };
    // A CD track is no file; it is there when its drive or disc image is.
    if (!vl4::cd::TrackPathExists(path) && !CheckSongFile(path)) return fail(true);
    w.PausePlayback();

    CFilePath source(path);
    SSongStats stats = m_stats;
    bool video = false;
    if (source.IsAudioFileType()) {
        SSourceFacts facts;
        int error = w.ProbeSource(path, facts);
        // This test stands before the error codes so that an MP4 whose sound cannot be probed is
        // tried as a video instead of being refused.
        if (error != 0 && source.IsMp4File()) {
            video = true;
        } else if (error == 41) {
            ShowMessage(owner, title.c_str(), mb::kOk, kUnsupportedFormat, path.c_str());
            return fail(true);
        } else if (error == 1000) {
            ShowMessage(owner, title.c_str(), mb::kOk, kProtectedFile, path.c_str());
            return fail(true);
        } else if (error != 0) {
            ShowMessage(owner, title.c_str(), mb::kOk, kNoStats, path.c_str());
            return fail(true);
        } else if (facts.channels <= 0 || facts.channels > 2) {
            ShowMessage(owner, title.c_str(), mb::kOk, kChannelCount, facts.channels);
            return fail(true);
        } else if (facts.sampleRate > 96000) {
            ShowMessage(owner, title.c_str(), mb::kOk, kSampleRate, facts.sampleRate);
            return fail(true);
        } else if (facts.sampleRate < vl4::audio::kMinPlayableRate) {
            ShowMessage(owner, title.c_str(), mb::kOk, kLowSampleRate, facts.sampleRate);
            return fail(true);
        } else {
            stats.songSampleRate = facts.sampleRate;
            // Bits become whole bytes, so 24 gives 3. A source that reports no bit depth counts as
            // 16-bit, that is 2 bytes.
            stats.songBytesPerSample = facts.bitsPerSample > 0 ? facts.bitsPerSample / 8 : 2;
            stats.songChannels = facts.channels;
            stats.songBitrateKbps = facts.bitrateKbps;
        }
    } else if (source.IsVideoFileType()) {
        video = true;
    } else {
        ShowMessage(owner, title.c_str(), mb::kOk, kUnknownType, path.c_str());
        return fail(true);
    }
    if (video) {
        stats.songChannels = 2;
        stats.songBytesPerSample = 2;
        stats.songSampleRate = 44100;
        // The title shows the file's own average bitrate when the audio layer can tell it.
        SSourceFacts facts;
        stats.songBitrateKbps = w.ProbeSource(path, facts) == 0 ? facts.bitrateKbps : 0;
    }
    stats.sourceFileSize = FileSizeIfExists(path);

    // The audio is brought in beside the workspace first and becomes step 0
    // only when it is complete.
    const std::string tempFolder = FolderSetting("Temp");
    // The process id lets a later start remove it when this process is killed.
    std::string staged = tempFolder + "/VL4Import-" + std::to_string(static_cast<long>(::getpid())) + "-" +
                         MakeGuidString() + ".wav";
    w.SetStatus(kOpening);
    bool imported = false;
    // A WAV is copied as it is and keeps its own resolution, while other audio is decoded and a
    // video has its sound extracted. The working resolution is therefore probed further down
    // instead of assumed.
    if (source.IsWavFile()) imported = CopyFileReplacing(path, staged) == 1;
    else if (!video) imported = w.ImportAudio(path, staged);
    else imported = w.ExtractVideoSound(path, staged);
    if (!imported || !FileExists(staged)) {
        std::remove(staged.c_str());
        ShowMessage(owner, kImportCaption, mb::kOk, kImportFailed, path.c_str());
        return fail(true);
    }

    // From here on the new song replaces the old one.
    m_openKeptSong = false;
    m_unwrittenChange = false;
    // The player must let go of the old working audio before StartUndoHistory begins a new set of
    // step files.
    if (w.IsSongOpen()) w.CloseSong();
    if (resetPlayMode) w.SetPlayModeFromSetting();
    w.ResetChart(resetSettings != 0);
    std::string stepProject, stepAudio;
    m_paths.StartUndoHistory(tempFolder, stepProject, stepAudio);
    // A rename puts the audio in place without copying it. Where that is refused, a copy does the
    // work and the staged file is dropped whether or not the copy succeeds.
    if (std::rename(staged.c_str(), stepAudio.c_str()) != 0) {
        bool copied = CopyFileReplacing(staged, stepAudio) == 1;
        std::remove(staged.c_str());
        if (!copied) {
            ShowMessage(owner, kImportCaption, mb::kOk, kImportFailed, path.c_str());
            return fail(true);
        }
    }
    const std::string audioPath = MakeWorkingAudioPath(path, FolderSetting("Project"));
    SSourceFacts working;
    // Held apart from songBytesPerSample so that ReloadWorkingAudio can tell whether an edit
    // changed the resolution.
    stats.workingBytesPerSample =
        w.ProbeSource(stepAudio, working) == 0 && working.bitsPerSample > 0 ? working.bitsPerSample / 8 : 2;

    w.SetStatus(kScanningPeaks);
    if (!w.ShowWorkingAudio(stepAudio, true, stats)) return fail(false);
    // Stats and paths change only now that the audio is showing. SetSavedState below builds the
    // title from both, so they have to be in place before it.
    m_stats = stats;
    m_paths.SetSourcePath(path);
    m_paths.SetAudioPath(audioPath);
    m_paths.SetProjectPath(NewProjectPath(FolderSetting("Project")));
    w.ResetChart(resetSettings != 0);
    if (resetSettings) w.ResetSettingsToDefaults();
    if (writeFirstStep) {
        // Pages are emptied before the capture, or the old song's text would be written into the
        // new step 0.
        w.ClearPages();
        SProjectContent content;
        w.CaptureContent(content);
        content.audioFilePath = m_paths.GetAudioPath();
        if (WriteProjectFile(stepProject, content)) m_unwrittenChange = false;
        else ReportStepWriteFailed(stepProject);
    }
    SetSavedState(m_unwrittenChange ? 0 : 1, 0);
    w.SetStatus({});
    w.SetEnabled(true);
    return 1;
}

// A full read parses the text twice: once to find the audio path, then, with that song open, to
// apply the entries. Undo, redo and RestoreCurrentStep ask for settings only, which leaves the
// audio, the project path and the step files alone.
int CSongFilesController::ReadProjectFile(const std::string& path, int settingsOnly) {
    m_openKeptSong = true;
    m_window.ClearCurrentLoop();
    std::string data;
    if (!ReadWholeFile(path, data)) {
        ShowMessage(m_window.Owner(), "Can't Open Project File", mb::kOk, "Could not open the Project File:\n\n\t%s",
                    path.c_str());
        return 0;
    }
    if (!settingsOnly) {
        // The song first: when it cannot be opened, nothing of the project has
        // been applied to the song that stays open.
        struct FindAudio : IProjectReadSink {
            bool AudioFilePath(const std::string& p) override {
                if (!found) value = p;
                found = true;
                return true;
            }
            bool found = false;
            std::string value;
        } audio;
        ParseProjectText(data, path, audio);
        // The zeros hold back the first step, the default settings and the play mode, because the
        // project's own entries follow. A project without an audio entry skips the open and
        // applies to the song already there.
        if (audio.found && !OpenAudioFile(audio.value, 0, 0, 0)) return 0;
    }
    m_window.ClearPages();
    ReadForwarder forwarder(m_window.ProjectEntrySink());
    ParseProjectText(data, path, forwarder);
    if (!settingsOnly) {
        // This has to follow OpenAudioFile, which gives the song a new project path of its own.
        m_paths.SetProjectPath(path);
        // The current step is written from the window after the entries are applied. The result, 1
        // or 0, doubles as the saved flag, so a failed write shows the project as changed.
        SetSavedState(WriteCurrentStep(), 0);
        m_window.SendPadLoad(path);
    }
    m_window.ApplySettingsAtPlayPosition();
    return 1;
}

int CSongFilesController::OpenPortableProject(const std::string& psjPath) {
    m_openKeptSong = true;
    std::string projectFile;
    if (!::OpenPortableProject(m_window.Owner(), m_window.AppTitle(), psjPath, FolderSetting("Project"),
                               projectFile))
        return 0;
    // The rebuilt project counts as opened only when its read succeeds.
    return ReadProjectFile(projectFile, 0);
}

// Each route has three outcomes: a success enters the recent list, a refusal leaves the open song
// alone, and a failure after the old song was closed clears its paths.
void CSongFilesController::OpenPathByType(const std::string& path) {
    switch (OpenKindOf(path)) {
        case OpenKind::Project:
            if (ReadProjectFile(path, 0)) m_recent.Add(path);
            else if (!m_openKeptSong) ForgetLostSong();
            break;
        case OpenKind::Portable:
            if (OpenPortableProject(path)) m_recent.Add(path);
            else if (!m_openKeptSong) ForgetLostSong();
            break;
        case OpenKind::Media:
            if (OpenAudioFile(path, 1, 1, 1)) m_recent.Add(path);
            else if (!m_openKeptSong) ForgetLostSong();
            // The flag is false after a success too, so the pad is emptied for a new song as well
            // as for a lost one. The project routes need no such step, since a successful
            // ReadProjectFile sends the pages itself.
            if (!m_openKeptSong) {
                // The old song's pages go with it.
                m_window.ClearPages();
                m_window.SendPadLoad({});
            }
            break;
    }
}

void CSongFilesController::ForgetLostSong() {
    m_paths.Reset();
    SetSavedState(1, 0);  // nothing is left that could be saved
}

// The step is tried first because its outcome sets or clears m_unwrittenChange, which then has the
// last word: saved 1 with an unwritten change still gives m_saved 0.
void CSongFilesController::SetSavedState(int saved, int addUndoStep) {
    if (addUndoStep == 1 && !AddStepForWindow()) saved = 0;
    // A change that reached no step file is never shown as saved.
    m_saved = m_unwrittenChange ? 0 : saved;
    UpdateTitle();
}

int CSongFilesController::AddStepForWindow() {
    SProjectContent content;
    m_window.CaptureContent(content);
    content.audioFilePath = m_paths.GetAudioPath();
    if (AddProjectStep(m_paths, content)) {
        // The capture holds everything the project stores, so one successful write also covers a
        // change whose earlier write failed.
        m_unwrittenChange = false;
        return 1;
    }
    // The step that could not be written is taken back, so that undo and Save
    // never reach a missing or partial file.
    std::string project, audio;
    // The name is fetched before AbandonUndoStep, which makes the step before it the current one.
    m_paths.GetCurrentStepFiles(project, audio);
    m_paths.AbandonUndoStep();
    ReportStepWriteFailed(project);
    return 0;
}

void CSongFilesController::ReportStepWriteFailed(const std::string& stepFile) {
    // Stays set until a later step write succeeds, undo or redo moves to another step, or a new
    // song replaces this one.
    m_unwrittenChange = true;
    ShowMessage(m_window.Owner(), kStepWriteCaption, mb::kOk, kStepWriteFailed, stepFile.c_str());
}

// Overwrites the current step instead of adding one, so undo gains no entry and a failure has no
// new step to take back.
int CSongFilesController::WriteCurrentStep() {
    SProjectContent content;
    m_window.CaptureContent(content);
    content.audioFilePath = m_paths.GetAudioPath();
    if (WriteCurrentProjectStep(m_paths, content)) {
        m_unwrittenChange = false;
        return 1;
    }
    std::string project, audio;
    m_paths.GetCurrentStepFiles(project, audio);
    ReportStepWriteFailed(project);
    UpdateTitle();
    return 0;
}

void CSongFilesController::UpdateTitle() {
    m_window.SetTitle(FormatSongTitle(m_paths, m_window.IsSongOpen(), m_saved, m_stats));
}

int CSongFilesController::ShowSaveProjectAsDialog() {
    std::optional<std::string> chosen =
        vl4::ui::AskSaveFile(m_window.Owner(), kSaveAsTitle, FolderSetting("Project"),
                             m_paths.GetProjectFullPath(true), kProjectFilter, "vlp");
    if (!chosen || chosen->empty()) return 0;
    m_paths.SetProjectPath(*chosen);
    return 1;
}

int CSongFilesController::SaveProject(int saveAs) {
    m_window.PausePlayback();
    if (saveAs || m_paths.GetProjectPath(false) == kUntitledMarker) {
        if (!ShowSaveProjectAsDialog()) return 0;
    }
    // The window's last change first reaches a step of its own: Save copies
    // only what was written.
    if (m_unwrittenChange && !AddStepForWindow()) {
        m_saved = 0;
        UpdateTitle();
        return 0;
    }
    if (!CopyWorkingFilesToSaved(m_window.Owner(), m_paths)) return 0;
    SetSavedState(1, 0);
    m_recent.Add(m_paths.GetProjectFullPath(true));
    return 1;
}

// Returns 1 when the caller may go on: nothing to save, saved just now, or the user answered No.
// Cancel and a save that failed or was cancelled give 0, and callers must then leave the song
// alone.
int CSongFilesController::PromptSaveProject() {
    m_window.PausePlayback();
    if (m_saved == 1) return 1;
    const std::string name = m_paths.GetProjectPath(true);
    int answer = ShowMessage(m_window.Owner(), kSaveQuestionCaption, mb::kYesNoCancel | mb::kIconWarning, kSaveQuestion,
                             name.c_str());
    if (answer == mb::kIdYes) return SaveProject(0);
    if (answer == mb::kIdNo) return 1;
    return 0;
}

// Closing means opening the given empty song in place of the current one, through the same staged
// open. If that is refused the old song stays; if it fails later, the paths are reset.
void CSongFilesController::CloseFile(const std::string& emptySong) {
    if (!PromptSaveProject()) return;
    if (!OpenAudioFile(emptySong, 1, 1, 1) && !m_openKeptSong) m_paths.Reset();
    if (!m_openKeptSong) m_window.SendPadLoad({});
    m_window.SetFormantOff();
    m_window.UpdateControlStates();
}

// Closes the song before it probes the file, unlike OpenAudioFile, so a failure past that point
// leaves no song open. m_openKeptSong and the undo history are not touched.
int CSongFilesController::ReloadWorkingAudio(const std::string& audioFile) {
    ISongWindow& w = m_window;
    w.PausePlayback();
    if (!CheckSongFile(audioFile)) {
        w.SetEnabled(true);
        w.SetStatus({});
        return 0;
    }
    w.SetEnabled(false);
    if (w.IsSongOpen()) w.CloseSong();
    w.SetStatus(kOpening);
    w.SetStatus(kScanningPeaks);
    SSongStats stats = m_stats;
    SSourceFacts facts;
    if (w.ProbeSource(audioFile, facts) != 0) {
        ShowMessage(w.Owner(), w.AppTitle().c_str(), mb::kOk, kNoStats, audioFile.c_str());
        w.SetEnabled(true);
        return 0;
    }
    stats.songSampleRate = facts.sampleRate;
    // The title keeps the source's resolution while the working audio keeps the
    // one the open gave it (a 24-bit FLAC is worked on in 16 bits); a conversion
    // that changes the working audio's resolution shows the new one.
    const int workingBytes = facts.bitsPerSample > 0 ? facts.bitsPerSample / 8 : 2;
    // With a 24-bit source worked on in 16 bits, the song shows 3 bytes and the working value is
    // 2. Reloading 16-bit audio gives 2 again and the title keeps 3; reloading 32-bit audio gives
    // 4, and both become 4.
    if (workingBytes != stats.workingBytesPerSample) stats.songBytesPerSample = workingBytes;
    stats.workingBytesPerSample = workingBytes;
    stats.songChannels = facts.channels;
    stats.songBitrateKbps = facts.bitrateKbps;
    // The title's size is the song's as it is now.
    stats.sourceFileSize = FileSizeIfExists(audioFile);
    if (!w.ShowWorkingAudio(audioFile, false, stats)) {
        w.SetEnabled(true);
        return 0;
    }
    m_stats = stats;
    SetSavedState(0, 0);
    w.SetStatus({});
    w.SetEnabled(true);
    return 1;
}

// Moves the history first, then loads whichever of the step's two files exist. A nonzero fromPad
// suppresses the message when there is no step to take.
int CSongFilesController::Step(bool back, int fromPad) {
    std::string project, audio;
    int taken = back ? m_paths.Undo(project, audio) : m_paths.Redo(project, audio);
    if (!taken) {
        if (!fromPad)
            ShowMessage(m_window.Owner(), back ? "Undo" : "Redo", mb::kOk, back ? kNothingToUndo : kNothingToRedo);
        return 0;
    }
    // The window now shows a step that was written.
    m_unwrittenChange = false;
    if (FileExistsStr(audio)) {
        if (!ReloadWorkingAudio(audio))
            ShowMessage(m_window.Owner(), kUndoFileCaption, mb::kOk, kUndoFileFailed, audio.c_str());
        SetSavedState(0, 0);
    }
    if (FileExistsStr(project)) {
        m_window.ResetChart(false);
        // Settings only: a full read would call OpenAudioFile, which starts a new history and
        // loses the steps being moved through.
        ReadProjectFile(project, 1);
        SetSavedState(0, 0);
        m_window.SendPadLoad(project);
    }
    m_window.ClearCurrentLoop();
    return 1;
}

// GetWorkingFiles is used because a step may hold only one of the two files. The result speaks for
// the audio alone; an existing project file is read back either way.
int CSongFilesController::RestoreCurrentStep() {
    std::string project, audio;
    m_paths.GetWorkingFiles(project, audio);
    const int reopened = ReloadWorkingAudio(audio);
    if (FileExistsStr(project)) {
        m_window.ResetChart(false);
        ReadProjectFile(project, 1);
    }
    m_window.ClearCurrentLoop();
    return reopened;
}

int CSongFilesController::Undo(int fromPad) { return Step(true, fromPad); }
int CSongFilesController::Redo(int fromPad) { return Step(false, fromPad); }

void CSongFilesController::OnRecentFile(int command, const std::vector<std::string>& menuEntries) {
    if (!PromptSaveProject()) return;
    OpenPathByType(RecentFileForCommand(menuEntries, command));
    m_window.UpdateControlStates();
    UpdateTitle();
}

void CSongFilesController::OnDropFiles(const std::vector<std::string>& files) {
    if (!PromptSaveProject()) return;
    const std::string title = m_window.AppTitle();
    SDropDecision d = DecideDrop(files);
    switch (d.kind) {
        case SDropDecision::OneFileOnly:
            // The text goes through %s because the format is printf-like, and a percent sign in
            // the text itself must not be read as a directive.
            ShowMessage(m_window.Owner(), title.c_str(), mb::kOk, "%s", kDropOneFile);
            return;
        case SDropDecision::NoExtension:
            ShowMessage(m_window.Owner(), title.c_str(), mb::kOk, "%s", kDropNoExtension);
            return;
        case SDropDecision::Media:
            if (OpenAudioFile(d.path, 1, 1, 1)) m_recent.Add(d.path);
            else if (!m_openKeptSong) ForgetLostSong();
            if (!m_openKeptSong) m_window.SendPadLoad({});
            break;
        case SDropDecision::Project:
            if (ReadProjectFile(d.path, 0)) m_recent.Add(d.path);
            else if (!m_openKeptSong) ForgetLostSong();
            break;
        case SDropDecision::Portable:
            if (OpenPortableProject(d.path)) m_recent.Add(d.path);
            else if (!m_openKeptSong) ForgetLostSong();
            break;
        case SDropDecision::Unsupported:
            ShowMessage(m_window.Owner(), title.c_str(), mb::kOk, kDropUnsupported, d.extension.c_str());
            UpdateTitle();
            return;
    }
    m_window.UpdateControlStates();
    UpdateTitle();
}
