// The main window's song-file commands: opening, saving, closing, undo and
// redo, the recent-files menus, dropped files and new windows, over the
// window's CSongFilesController. SongWindowAdapter gives that controller the
// window's player, chart and controls.
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QSlider>
#include <QUrl>
#include <algorithm>
#include <atomic>

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "common/OffThread.h"
#include "common/ToolHelpers.h"
#include "mainwindow/PractiseView.h"
#include "mainwindow/SongWindowAdapter.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "platform/sys/EndSignals.h"
#include "widgets/DialogSink.h"
#include "songfiles/FilePath.h"
#include "songfiles/ImportAhead.h"
#include "songfiles/PortableProject.h"
#include "songfiles/ProjectRecords.h"
#include "practise/PlaybackRules.h"
#include "practise/PracticeValues.h"

using namespace vl4::mw;

namespace {

// The open dialog's filter: every openable file first, then by kind; the
// patterns are the program's own list of endings.
std::string OpenFilter() {
    // The first entry joins audio and video patterns and adds the two project endings by hand, so
    // a further project format has to be added there as well as in an entry of its own. Entries
    // are parted by ";;".
    return "All Openable Files (Audio, Video & Veltrano Files) (" + OpenablePatterns(true, true) +
           " *.vlp *.psj);;"
           "Audio Files (wav, mp3, aac, mp4, m4a, mp1, aif, wma, ogg, cda, flac) (" +
           OpenablePatterns(true, false) +
           ");;"
           "Video Files (avi, mp4, m4v, mpg, mov, flv, wmv, rm) (" +
           OpenablePatterns(false, true) +
           ");;"
           "Veltrano Project Files (vlp) (*.vlp);;"
           "Portable Veltrano Project Files (psj) (*.psj)";
}

// Passes the song-file calls on to the main window. Calls that bring a widget are cast to
// CVeltrano4Dlg first; any other widget, or null, gets a harmless answer instead of a crash.
// SendToLyrapane brings no widget and relies on the window that StartLyrapane stored.
class WindowSongFileService : public SongFileService {
public:
    int PromptSaveProject(QWidget* window) override {
        auto* dlg = dynamic_cast<CVeltrano4Dlg*>(window);
        // The fallback 1 means "go on": OnFileOpen stops only when the prompt answers zero.
        return dlg ? dlg->PromptSaveProject() : 1;
    }
    bool StartLyrapane(QWidget* window) override {
        auto* dlg = dynamic_cast<CVeltrano4Dlg*>(window);
        if (!dlg) return false;
        // Stored before the link is tried, so the window is known to SendToLyrapane whatever
        // StartLyrapaneLink returns.
        m_window = dlg;
        return dlg->StartLyrapaneLink();
    }
    void LaunchLyrapane(QWidget* window) override {
        if (auto* dlg = dynamic_cast<CVeltrano4Dlg*>(window)) dlg->LaunchLyrapaneLink();
    }
    bool SendToLyrapane(int command, int, const std::string& text) override {
        // With no window stored, or after it was destroyed, nothing is sent and the answer is
        // still true, so callers do not take it for a failure.
        return m_window ? m_window->SendToLyrapaneLink(command, text) : true;
    }

private:
    // The service is handed out as a shared_ptr and may outlive the window; QPointer turns null
    // when the window is destroyed.
    QPointer<CVeltrano4Dlg> m_window;
};

}  // namespace

namespace vl4::mw {

// Each call makes a separate service with its own remembered window, so StartLyrapane and
// SendToLyrapane must go to the same object.
std::shared_ptr<SongFileService> MakeWindowSongFileService() { return std::make_shared<WindowSongFileService>(); }

// ------------------------------------------------------------------ the window as the commands see it

SongWindowAdapter::SongWindowAdapter(CVeltrano4Dlg& dlg) : m_dlg(dlg), m_padText(kEmptyPadText) {}
SongWindowAdapter::~SongWindowAdapter() = default;

QWidget* SongWindowAdapter::Owner() { return &m_dlg; }
std::string SongWindowAdapter::AppTitle() { return kAppTitle; }
std::string SongWindowAdapter::SettingsPath() { return m_dlg.Context().settingsPath; }

// EnableAllControls knows nothing of the song, so enabling is followed by UpdateControlStates,
// which disables again what needs an open song or another play mode.
void SongWindowAdapter::SetEnabled(bool enabled) {
    m_dlg.EnableAllControls(enabled);
    if (enabled) m_dlg.UpdateControlStates();
}

void SongWindowAdapter::SetStatus(const std::string& text) {
    if (CCustomStatic* l = m_dlg.Label(cmd::StatusText)) l->SetText(QString::fromStdString(text));
    // Paint and timers go on during a long open; clicks and keys wait for its end.
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The controller may be null here: SetupFiles assigns m_files only after the constructor has run,
// and that constructor already holds this adapter.
void SongWindowAdapter::SetTitle(const std::string& text) {
    // Every change of the saved state ends here (UpdateTitle).
    if (m_dlg.m_files) m_dlg.m_saved = m_dlg.m_files->Saved();
    if (CCustomStatic* l = m_dlg.Label(cmd::TitleText)) l->SetText(QString::fromStdString(text));
}

bool SongWindowAdapter::IsSongOpen() { return m_dlg.m_pPlayer && m_dlg.m_pPlayer->IsOpen(); }

void SongWindowAdapter::PausePlayback() {
    if (m_dlg.m_rules) m_dlg.m_rules->PauseIfPlaying();
}

// Ends a running loop gap, keeps the play position for a reload, then stops and closes the player.
// Safe to call with no song or no player; the kept position is then 0.
void SongWindowAdapter::CloseSong() {
    if (m_dlg.m_rules && m_dlg.m_rules->IsInLoopGap()) m_dlg.m_rules->EndLoopGap();
    // Must be read before Close, because IsSongOpen is false afterwards and a reload would start
    // at 0. ShowWorkingAudio hands the value to LoadSongAudio.
    m_keepSeconds = m_dlg.m_rules && IsSongOpen() ? m_dlg.m_rules->SliderSeconds() : 0.0;
    if (m_dlg.m_pPlayer) {
        m_dlg.m_pPlayer->Stop();
        m_dlg.m_pPlayer->Close();
    }
    // An empty path is what UpdateControlStates reads as "no song open".
    m_dlg.m_songPath.clear();
}

// Probing and decoding an outside file run off the window's thread: the
// window keeps repainting whatever the file does to the decoder.
int SongWindowAdapter::ProbeSource(const std::string& path, SSourceFacts& facts) {
    return RunOffWindowThread([&] { return ProbeSourceFacts(path, facts); });
}

// Decodes the source into the working WAV off the window's thread. The decoder only stores its
// count of seconds in the atomic; the second lambda reads it and writes the status text, so no
// widget is touched from the decoding thread.
bool SongWindowAdapter::ImportAudio(const std::string& source, const std::string& wav) {
    std::atomic<int> seconds{0};
    int shown = 0;
    // A decode started with the program for this file is taken as it stands;
    // one for another file is of no use now.
    std::unique_ptr<CImportAhead> ahead = std::move(m_dlg.m_importAhead);
    // The move has already emptied m_importAhead, so an early decode is used at most once, whether
    // or not it fits this file.
    if (ahead && ahead->Source() != source) ahead.reset();
    SDecodedSong song = RunOffWindowThread(
        [&] {
            const auto progress = [&](int s) { seconds.store(s); };
            if (ahead) {
                SDecodedSong taken = ahead->Take(wav, progress, &vl4::sys::EndSignalArrived());
                // Only a finished or a stopped decode is final. Any other result falls through to
                // a fresh decode of the source; a stop must not, or the end signal would be
                // answered by decoding again.
                if (taken.result == SDecodedSong::Done || taken.result == SDecodedSong::Stopped) return taken;
            }
            return DecodeToWorkingWav(source, wav, progress, true, &vl4::sys::EndSignalArrived());
        },
        [&] {
            // Writes the text only when the second has changed since the last look. At 125 seconds
            // the two figures are 125 / 60 = 2 and 125 % 60 = 5.
            if (const int s = seconds.load(); s != shown) {
                shown = s;
                SetStatus(FormatC(songtext::kOpeningProgress, s / 60, s % 60));
            }
        });
    // Peaks of earlier audio go first, so a failed decode or one without scanned peaks leaves none
    // behind. The new ones carry the identity of the WAV, taken once the decode has ended, and are
    // moved out of the result rather than copied.
    m_dlg.m_preparedPeaks.reset();
    if (song.result == SDecodedSong::Done && song.peaksScanned)
        m_dlg.m_preparedPeaks = CVeltrano4Dlg::PreparedPeaks{CVeltrano4Dlg::FileIdentity(wav), song.channels,
                                                               std::move(song.left), std::move(song.right)};
    return ReportDecodeResult(&m_dlg, kAppTitle, source, wav, song) == 1;
}

bool SongWindowAdapter::ExtractVideoSound(const std::string& source, const std::string& wav) {
    return m_dlg.ExtractAudioFromVideo(source, wav) == 1;
}

bool SongWindowAdapter::ShowWorkingAudio(const std::string& wav, bool newSong, SSongStats& stats) {
    // A reload keeps the song's markers, loops and selection (a new song starts
    // with none); what no longer fits the new length is refused by the marks.
    SProjectContent kept;
    // Taken before LoadSongAudio replaces the audio, since the markers, loops and selection are
    // put back from this copy further down.
    if (!newSong) CaptureContent(kept);
    if (!m_dlg.LoadSongAudio(wav, newSong, newSong ? 0.0 : m_keepSeconds)) return false;
    if (!newSong) {
        CMarksProjectSink marks(*m_dlg.m_marks);
        for (const SMarkerRecord& m : kept.markers) marks.Marker(m.name, m.time);
        for (const SLoopRecord& l : kept.loops) marks.Loop(l, false);
        // A negative start means no selection, as ResetChart sets it, so there is nothing to put
        // back.
        if (kept.highlightStart >= 0.0) Highlight(kept.highlightStart, kept.highlightEnd, kept.highlightPart);
        m_dlg.m_chart->RefreshCtrl(0);
    }
    ISongPlayer& p = *m_dlg.m_pPlayer;
    // The length figures are filled only after a successful load; on failure the caller's stats
    // stay as they were.
    stats.songFrameCount = static_cast<std::int64_t>(p.GetLengthFrames());
    stats.songLength = p.GetLengthSeconds();
    return true;
}

// Empties the marks, the selection and both of the rules' notions of a loop, the current one and
// the selected one (-1 is none). The redraw comes last so that the chart shows the emptied state.
void SongWindowAdapter::ResetChart(bool resetDefaults) {
    m_dlg.m_marks->ResetAll(resetDefaults);
    m_dlg.m_chart->SetSelection(-1, -1, 3);
    if (CPlaybackRules* r = m_dlg.m_rules.get()) {
        r->ForgetCurrentLoop();
        r->SelectLoop(-1);
    }
    m_dlg.m_chart->RefreshCtrl(0);
}

// The vocal level is reset even when the playback rules do not exist yet. Tempo and pitch are
// shown for position 0 in any case, but applied only when a song is open to take them.
void SongWindowAdapter::ResetSettingsToDefaults() {
    m_vocalLevel = 0;
    if (!m_dlg.m_rules) return;
    m_dlg.m_rules->ShowSettingsAt(0.0, 0, 0);
    if (IsSongOpen()) m_dlg.m_rules->ApplyTempoAndPitch(0);
}

void SongWindowAdapter::ShowPlayMode(int mode) {
    if (m_dlg.m_rules) m_dlg.m_rules->SetPlayMode(mode);
}

void SongWindowAdapter::ShowFormant(bool on) {
    if (m_dlg.m_rules) m_dlg.m_rules->SetFormantValue(on);
}

bool SongWindowAdapter::FormantOn() const { return m_dlg.m_rules && m_dlg.m_rules->IsFormantOn(); }

// The setting is compared with the character '0', not the number; anything else gives transcribe
// mode. The formant state is then set again to its present value, after the mode change.
void SongWindowAdapter::SetPlayModeFromSetting() {
    ShowPlayMode(m_dlg.m_context.playModeSetting == '0' ? practise::kModePerformance : practise::kModeTranscribe);
    ShowFormant(FormantOn());
}

void SongWindowAdapter::SetFormantOff() { ShowFormant(false); }

void SongWindowAdapter::ClearCurrentLoop() {
    if (m_dlg.m_rules) m_dlg.m_rules->ForgetCurrentLoop();
}

void SongWindowAdapter::UpdateControlStates() { m_dlg.UpdateControlStates(); }

// Gathers a project's content from its owners: marks, chart, playback rules and the pad text kept
// here. Without playback rules the formant and play mode are both recorded as 0.
void SongWindowAdapter::CaptureContent(SProjectContent& c) {
    CaptureMarksContent(*m_dlg.m_marks, c);
    m_dlg.m_chart->GetSelection(c.highlightStart, c.highlightEnd, c.highlightPart);
    m_dlg.m_chart->GetViewRange(c.zoomLength, c.zoomPosition);
    c.formant = FormantOn() ? 1 : 0;
    c.performanceTranscribe = m_dlg.m_rules && m_dlg.m_rules->GetPlayMode() == practise::kModeTranscribe ? 1 : 0;
    c.padText = m_padText;
}

// Chains two readers: the marks sink comes first and has this adapter as its next, which is how
// Highlight, Zoom, PlayMode and the others below get called. Each call replaces the sink, so a
// reference from an earlier call is no longer valid.
IProjectReadSink& SongWindowAdapter::ProjectEntrySink() {
    m_marksSink = std::make_unique<CMarksProjectSink>(*m_dlg.m_marks, static_cast<IProjectReadSink*>(this));
    return *m_marksSink;
}

void SongWindowAdapter::ApplySettingsAtPlayPosition() {
    CPlaybackRules* r = m_dlg.m_rules.get();
    if (!r || !IsSongOpen()) return;
    // Keeps the position inside the song, for example 130 becomes 120 when the song lasts 120
    // seconds. Showing comes before applying, and the equalizer follows for the same place.
    const double t = std::clamp(r->SliderSeconds(), 0.0, m_dlg.m_songSeconds);
    r->ShowSettingsAt(t, 0, 0);
    r->ApplyTempoAndPitch(0);
    r->OnReapplyEqAtPosition();
    m_dlg.m_chart->RefreshCtrl(0);
}

void SongWindowAdapter::ClearPages() { m_padText = kEmptyPadText; }

void SongWindowAdapter::SendPadLoad(const std::string& projectFile) {
    m_dlg.m_services.songFiles->SendToLyrapane(PADCMD_LOAD, 0, projectFile);
}

// The window's own entries of a project, after the marks took their share.
void SongWindowAdapter::Highlight(double start, double end, int part) { m_dlg.m_chart->SetSelection(start, end, part); }
void SongWindowAdapter::Zoom(double length, double position) { m_dlg.m_chart->SetViewWindow(length, 1, position); }

// A level from a project file is forced into 0 to 256, so 300 is kept as 256 and -5 as 0.
void SongWindowAdapter::MasterVr(int level) { m_vocalLevel = std::clamp(level, 0, 256); }

// The flag says that the loop controls are off, while ShowLoopControls takes whether they are on,
// hence the inversion.
void SongWindowAdapter::LoopBypass(bool off) {
    if (m_dlg.m_windowAdapter)
        m_dlg.m_windowAdapter->ShowLoopControls(!off, off ? "Loop Controls: Off" : "Loop Controls: On");
}

void SongWindowAdapter::Formant(bool on) { ShowFormant(on); }

// The mode is set first, then the formant: transcribe mode forces it off, performance mode leaves
// it as it was.
void SongWindowAdapter::PlayMode(bool transcribe) {
    ShowPlayMode(transcribe ? practise::kModeTranscribe : practise::kModePerformance);
    ShowFormant(!transcribe && FormantOn());
}

void SongWindowAdapter::PadText(const std::string& text) { m_padText = text; }

}  // namespace vl4::mw

// ------------------------------------------------------------------ the window's commands

void CVeltrano4Dlg::SetupFiles() {
    // The controller keeps working through the adapter, so the adapter must exist first.
    // SetupEdits dereferences m_files and therefore has to run after this.
    m_songWindow = std::make_unique<SongWindowAdapter>(*this);
    m_files = std::make_unique<CSongFilesController>(*m_songWindow);
}

int CVeltrano4Dlg::OpenAudioFile(const std::string& path, int writeProject, int resetDefaults, int modeFromSetting) {
    return m_files->OpenAudioFile(path, writeProject, resetDefaults, modeFromSetting);
}

void CVeltrano4Dlg::CloseFile() { m_files->CloseFile(m_context.untitledWavPath); }

void CVeltrano4Dlg::OpenPathByType(const std::string& path) { m_files->OpenPathByType(path); }

void CVeltrano4Dlg::UpdateTitle() { m_files->UpdateTitle(); }

void CVeltrano4Dlg::SetSavedState(int saved, int addUndoStep) { m_files->SetSavedState(saved, addUndoStep); }

int CVeltrano4Dlg::PromptSaveProject() { return m_files->PromptSaveProject(); }

int CVeltrano4Dlg::SaveProject(int saveAs) {
    const int saved = m_files->SaveProject(saveAs);
    // Refreshed whatever SaveProject returned; through SetTitle this also brings m_saved up to
    // date.
    UpdateTitle();
    return saved;
}

void CVeltrano4Dlg::OnFileOpen() {
    // Zero means the user does not want to go on, so the file dialog is not even shown.
    if (!m_files->PromptSaveProject()) return;
    std::string folder = m_lastOpenFolder;
    // Only the first dialog of this window starts in the folder from the settings; later ones
    // start in m_lastOpenFolder.
    if (m_firstOpenDialog) {
        m_firstOpenDialog = false;
        folder = GetFolderSetting(m_context.settingsPath, "Audio");
    }
    auto path = AskOpenFileWithPreview(folder, OpenFilter().c_str());
    m_menuOpen = 0;
    if (!path || path->empty()) return;
    // Cuts off the file name, so "/music/set/song.wav" leaves "/music/set". A path without a slash
    // leaves the last folder unchanged.
    const std::size_t slash = path->find_last_of('/');
    if (slash != std::string::npos) m_lastOpenFolder = path->substr(0, slash);
    m_files->OpenPathByType(*path);
    UpdateControlStates();
    UpdateTitle();
}

// The command is resolved against the entries saved by FillRecentMenu, so it means the line the
// user saw even if the list has changed since.
void CVeltrano4Dlg::OnRecentFile(int command) {
    m_files->OnRecentFile(command, m_recentMenuEntries);
    m_menuOpen = 0;
}

void CVeltrano4Dlg::Undo() {
    m_files->Undo(0);
    UpdateControlStates();
}

void CVeltrano4Dlg::Redo() {
    m_files->Redo(0);
    UpdateControlStates();
}

void CVeltrano4Dlg::OnDropFiles(const std::vector<std::string>& files) {
    raise();
    activateWindow();
    m_files->OnDropFiles(files);
}

// Starts this same program again as a separate process, with this window's position and the file
// among its arguments.
void CVeltrano4Dlg::StartNewWindow(const std::string& file) {
    const QPoint p = pos();
    QStringList args;
    for (const std::string& a : NewWindowArguments(p.x(), p.y(), file)) args << QString::fromStdString(a);
    m_seams.startProgram(QCoreApplication::applicationFilePath(), args);
}

// Keeps the list it shows, because the command numbers are only positions in it: the third entry
// has i = 2 and gets kFirstCommand + 2. OnRecentFile needs the same list to turn the number back
// into a path.
void CVeltrano4Dlg::FillRecentMenu(QMenu* menu) {
    m_recentMenuEntries = m_files->RecentMenuEntries();
    if (m_recentMenuEntries.empty()) {
        QAction* none = menu->addAction(MenuText(cmd::RecentNone));
        none->setData(cmd::RecentNone);
        none->setEnabled(false);
        return;
    }
    for (std::size_t i = 0; i < m_recentMenuEntries.size(); ++i) {
        // A path is shown as it is: "&" would otherwise make a mnemonic.
        QString text = QString::fromStdString(m_recentMenuEntries[i]);
        text.replace('&', "&&");
        menu->addAction(text)->setData(CRecentFileList::kFirstCommand + static_cast<int>(i));
    }
}

void CVeltrano4Dlg::OnPortableProject() {
    ExportPortableProject(this, kAppTitle, m_files->Paths(), m_files->Saved(), m_files->FolderSetting("Export"));
}

void CVeltrano4Dlg::dragEnterEvent(QDragEnterEvent* e) {
    // Qt delivers no drop unless the enter event is accepted. Links of other kinds pass here too;
    // dropEvent sorts them out.
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CVeltrano4Dlg::dropEvent(QDropEvent* e) {
    // Only local files are collected, so the list is empty when nothing but web links was dropped,
    // and OnDropFiles is still called with it.
    std::vector<std::string> files;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    e->acceptProposedAction();
    OnDropFiles(files);
}
