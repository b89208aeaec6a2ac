#pragma once
// The song-file commands of the main window, without the window: opening a
// song, project or portable project, reading and writing the project steps,
// saving and closing, undo and redo, the recent-files command and dropped
// files. The window implements ISongWindow (its player, chart, controls and
// the Lyrapane link) and forwards its commands here.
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

    void SetSavedState(int saved, int addUndoStep);
    // Rewrites the current step's project file (after a pan of the chart).
    void WriteCurrentStep();
    void UpdateTitle();

    int SaveProject(int saveAs);
    int ShowSaveProjectAsDialog();
    int PromptSaveProject();
    void CloseFile(const std::string& emptySong);

    int Undo(int fromPad);
    int Redo(int fromPad);
    // After an edit wrote the new step's audio (or undo/redo reached one).
    int ReloadWorkingAudio(const std::string& audioFile);

    // The recent-files menu: the entries it shows; the command opens the one clicked.
    std::vector<std::string> RecentMenuEntries() { return m_recent.GetEntries(); }
    void OnRecentFile(int command, const std::vector<std::string>& menuEntries);
    void OnDropFiles(const std::vector<std::string>& files);

    CProjectPaths& Paths() { return m_paths; }
    CRecentFileList& Recent() { return m_recent; }
    const SSongStats& Stats() const { return m_stats; }
    int Saved() const { return m_saved; }
    // After a failed open or read: true when the song that was open is still
    // open and unchanged (the file was refused before anything was replaced).
    bool OpenKeptSong() const { return m_openKeptSong; }

private:
    int Step(bool back, int fromPad);

    ISongWindow& m_window;
    CProjectPaths m_paths;
    CRecentFileList m_recent;
    SSongStats m_stats;
    int m_saved = 1;
    bool m_openKeptSong = true;
};
