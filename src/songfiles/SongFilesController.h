#pragma once
// The song-file commands of the main window, without the window: opening a
// song, project or portable project, reading and writing the project steps,
// saving and closing, undo and redo, the recent-files command and dropped
// files. The window implements ISongWindow (its player, chart, controls and
// the Lyrapane link) and forwards its commands here.
//
// Wiring in CVeltrano4Dlg (one CSongFilesController member for the window's life):
// - InitRecentFiles at initialisation (0 ends the window); CloseFile(the empty song)
//   in place of the start-up open; OpenPathByType for File > Open (Ctrl+O), the
//   command line and downloaded media; SaveProject(0 / 1) for 2003 / 2004;
//   CloseFile for 2005; PromptSaveProject before exit and other opens; Undo(0) /
//   Redo(0) for 1012 / 1013 (Ctrl+Z / Ctrl+Y) and Undo(1) / Redo(1) for Lyrapane's
//   commands; SetSavedState(0, 1) after every change of the project alone (loops,
//   markers, tempo, pitch, equaliser, vocal reduction, play options, pages, the
//   release of an auto-repeat button); WriteCurrentStep after a pan (chart
//   WM_CHART_LBUTTONUP with wParam 1); ReloadWorkingAudio after an edit wrote its step.
// - The recent-files menus show RecentMenuEntries() (commands 2013 + i) and keep
//   that list; the command calls OnRecentFile(command, the kept list).
// - Drops: dropEvent's local files go to OnDropFiles.
// - ISongWindow: ProbeSource = ProbeSourceFacts; ImportAudio = ImportToWorkingWav
//   with SetStatus as its progress; ExtractVideoSound = the video import;
//   ShowWorkingAudio = player Open + peak scan + CChartCtrl::LoadSongPeaks and the marks reset (newSong)
//   or keeping the view (reload), positions and sliders; CaptureContent =
//   CaptureMarksContent + formant, play mode and the pad page text;
//   ProjectEntrySink = a CMarksProjectSink whose next sink sets the tempo and pitch
//   sliders, the formant and play-mode toggles, the loop-controls label, the
//   vocal-reduction level and the page list; SetStatus sets the status line and
//   dispatches waiting messages without user input (the window is disabled).
#include <string>
#include <vector>

#include "songfiles/ProjectFile.h"
#include "songfiles/ProjectPaths.h"
#include "songfiles/RecentFileList.h"
#include "songfiles/SongCommands.h"
#include "songfiles/WavImport.h"

class QWidget;


class ISongWindow {
public:
    virtual ~ISongWindow() = default;
    virtual QWidget* Owner() = 0;
    virtual std::string AppTitle() = 0;
    // The settings file that names the project, audio, export and temp folders.
    virtual std::string SettingsPath() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void SetStatus(const std::string& text) = 0;
    virtual void SetTitle(const std::string& text) = 0;

    // Player.
    virtual bool IsSongOpen() = 0;
    // Pauses playback when the song plays.
    virtual void PausePlayback() = 0;
    virtual void CloseSong() = 0;

    // 0 with the facts; else the audio layer's error code (41 unsupported, 1000
    // protected); ProbeSourceFacts gives this.
    virtual int ProbeSource(const std::string& path, SSourceFacts& facts) = 0;
    // Decodes an audio file (ImportToWorkingWav), or a video's sound track, into a
    // complete WAV; false after its own message.
    virtual bool ImportAudio(const std::string& source, const std::string& wav) = 0;
    virtual bool ExtractVideoSound(const std::string& source, const std::string& wav) = 0;
    // Opens the WAV in the player, scans and shows its peaks, keeping (reload) or
    // resetting (new song) the view; fills frames and length. false after its message.
    virtual bool ShowWorkingAudio(const std::string& wav, bool newSong, SSongStats& stats) = 0;

    // Chart and controls.
    virtual void ResetChart(bool resetDefaults) = 0;       // markers, loops, selection (and defaults)
    virtual void ResetSettingsToDefaults() = 0;            // tempo, pitch, equaliser, vocal reduction
    virtual void SetPlayModeFromSetting() = 0;
    virtual void SetFormantOff() = 0;
    virtual void ClearCurrentLoop() = 0;
    virtual void UpdateControlStates() = 0;
    // Everything the project file stores, from the window's state (the audio path is filled in here).
    virtual void CaptureContent(SProjectContent& content) = 0;
    // Applies one project entry at a time, in file order.
    virtual IProjectReadSink& ProjectEntrySink() = 0;
    virtual void ApplySettingsAtPlayPosition() = 0;
    virtual void ClearPages() = 0;

    // Lyrapane: load the pages of a project file (empty: one empty page).
    virtual void SendPadLoad(const std::string& projectFile) = 0;
};

class CSongFilesController {
public:
    explicit CSongFilesController(ISongWindow& window) : m_window(window) {}
    // The takes it holds go with it.
    ~CSongFilesController();
    CSongFilesController(const CSongFilesController&) = delete;
    CSongFilesController& operator=(const CSongFilesController&) = delete;

    int InitRecentFiles();
    // Opens an audio or video file as the new song: writeFirstStep writes step 0's
    // project file, resetSettings resets the song's defaults, resetPlayMode takes
    // the play mode from the settings. A file that is missing, of an unknown
    // type, unreadable or that cannot be decoded leaves the open song as it was.
    int OpenAudioFile(const std::string& path, int writeFirstStep, int resetSettings, int resetPlayMode);
    // Reads a project: full (opens its audio, becomes the project) or settings only (an undo step).
    int ReadProjectFile(const std::string& path, int settingsOnly);
    int OpenPortableProject(const std::string& psjPath);
    // By the file name's extension, in any case: project, portable project, or a song.
    void OpenPathByType(const std::string& path);

    // The song counts as changed until it is saved or really replaced: an
    // answer of No to the save question, then a cancelled or refused open,
    // leaves it changed.
    void SetSavedState(int saved, int addUndoStep);
    // Rewrites the current step's project file (after a pan of the chart); 1 when
    // written, else 0 after telling the user.
    int WriteCurrentStep();
    void UpdateTitle();

    int SaveProject(int saveAs);
    int ShowSaveProjectAsDialog();
    int PromptSaveProject();
    void CloseFile(const std::string& emptySong);

    int Undo(int fromPad);
    int Redo(int fromPad);
    // After an edit wrote the new step's audio (or undo/redo reached one).
    int ReloadWorkingAudio(const std::string& audioFile);
    // Reopens the current step's working audio and project (after an edit
    // whose new audio could not be opened was taken back).
    int RestoreCurrentStep();

    // The recent-files menu: the entries it shows; the command opens the one clicked.
    std::vector<std::string> RecentMenuEntries() { return m_recent.GetEntries(); }
    void OnRecentFile(int command, const std::vector<std::string>& menuEntries);
    void OnDropFiles(const std::vector<std::string>& files);

    // A folder the settings name ("Project", "Audio", "Export", "Temp"...), see GetFolderSetting.
    std::string FolderSetting(const std::string& name);

    CProjectPaths& Paths() { return m_paths; }
    CRecentFileList& Recent() { return m_recent; }
    const SSongStats& Stats() const { return m_stats; }
    int Saved() const { return m_saved; }
    // After a failed open or read: true when the song that was open is still
    // open and unchanged (the file was refused before anything was replaced).
    bool OpenKeptSong() const { return m_openKeptSong; }

    // A recording in the temp folder that this window keeps until it ends: a
    // take whose insert was refused, or the take a new window was started on.
    void HoldTake(const std::string& path) { m_heldTakes.push_back(path); }

private:
    // True for a regular file that is not empty; else false after the message
    // that says which of the two it is not.
    bool CheckSongFile(const std::string& path);
    int Step(bool back, int fromPad);
    // Adds a project step holding the window's state; 0 after telling the user
    // (the step is taken back).
    int AddStepForWindow();
    void ReportStepWriteFailed(const std::string& stepFile);
    // After an open that closed the song and then failed: no song, nothing to save.
    void ForgetLostSong();

    ISongWindow& m_window;
    CProjectPaths m_paths;
    CRecentFileList m_recent;
    SSongStats m_stats;
    int m_saved = 1;
    bool m_openKeptSong = true;
    // The window holds a change that no step file holds (its write failed).
    bool m_unwrittenChange = false;
    std::vector<std::string> m_heldTakes;
};
