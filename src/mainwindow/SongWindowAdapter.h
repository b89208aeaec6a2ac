#pragma once
// The main window as the song-file commands see it: player, chart, controls
// and the Lyrapane link behind ISongWindow. One lives beside the window's
// CSongFilesController for the window's life.
#include <memory>
#include <string>

#include "mainwindow/Services.h"
#include "songfiles/MarksProject.h"
#include "songfiles/SongFilesController.h"

class CVeltrano4Dlg;

namespace vl4::mw {

class SongWindowAdapter : public ISongWindow, private IProjectReadSink {
public:
    explicit SongWindowAdapter(CVeltrano4Dlg& dlg);
    ~SongWindowAdapter() override;

    QWidget* Owner() override;
    std::string AppTitle() override;
    std::string SettingsPath() override;
    void SetEnabled(bool enabled) override;
    void SetStatus(const std::string& text) override;
    void SetTitle(const std::string& text) override;
    bool IsSongOpen() override;
    void PausePlayback() override;
    void CloseSong() override;
    int ProbeSource(const std::string& path, SSourceFacts& facts) override;
    bool ImportAudio(const std::string& source, const std::string& wav) override;
    bool ExtractVideoSound(const std::string& source, const std::string& wav) override;
    bool ShowWorkingAudio(const std::string& wav, bool newSong, SSongStats& stats) override;
    void ResetChart(bool resetDefaults) override;
    void ResetSettingsToDefaults() override;
    void SetPlayModeFromSetting() override;
    void SetFormantOff() override;
    void ClearCurrentLoop() override;
    void UpdateControlStates() override;
    void CaptureContent(SProjectContent& content) override;
    IProjectReadSink& ProjectEntrySink() override;
    void ApplySettingsAtPlayPosition() override;
    void ClearPages() override;
    void SendPadLoad(const std::string& projectFile) override;

    // The pad page text of the open project (Lyrapane's pages), as the project file keeps it.
    const std::string& PadText() const { return m_padText; }
    // The pages Lyrapane reported after a change.
    void SetPadText(const std::string& text) { m_padText = text; }

private:
    // The window's own entries of a project (the marks take their share first).
    void Highlight(double start, double end, int part) override;
    void Zoom(double length, double position) override;
    void MasterVr(int level) override;
    void LoopBypass(bool loopControlsOff) override;
    void Formant(bool on) override;
    void PlayMode(bool transcribe) override;
    void PadText(const std::string& text) override;

    void ShowPlayMode(int mode);
    void ShowFormant(bool on);
    bool FormantOn() const;

    CVeltrano4Dlg& m_dlg;
    std::unique_ptr<CMarksProjectSink> m_marksSink;
    std::string m_padText;
    int m_vocalLevel = 0;
    double m_keepSeconds = 0.0;  // the play position when the song was closed for a reload
};

// The song-file part of start-up and exit for the real window: the save question
// of the window's own song-file commands.
std::shared_ptr<SongFileService> MakeWindowSongFileService();

}  // namespace vl4::mw
