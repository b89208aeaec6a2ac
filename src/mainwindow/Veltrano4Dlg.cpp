// The main window: its life (construction, start-up, the deferred start, exit)
// and the player and chart part of showing a song.
#include "songfiles/PadLinkHost.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "mainwindow/VeltranoRecordDlg.h"
#include "platform/sys/EndSignals.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstring>
#include <sys/stat.h>

#include "common/FileHelpers.h"
#include "engine/AudioFileInfo.h"
#include "common/ToolHelpers.h"
#include "mainwindow/DialogTemplate.h"
#include "mainwindow/EditWindowAdapter.h"
#include "mainwindow/PractiseView.h"
#include "mainwindow/SkinArt.h"
#include "mainwindow/SongWindowAdapter.h"
#include "mainwindow/ToolWindowHost.h"
#include "platform/ui/Color.h"
#include "songfiles/FilePath.h"
#include "songfiles/ImportAhead.h"
#include "songfiles/WavRecorder.h"
#include "tools/VeltranoEQProDlg.h"
#include "widgets/DialogSink.h"

using namespace vl4::mw;
namespace mb = vl4::ui::mb;

namespace {

std::string AudioInitErrorText(int code) {
    const char* text = nullptr;
    switch (code) {
        case -1: text = "%d - General audio initialization problem."; break;
        case 1: text = "%d - There is insufficient memory."; break;
        case 3: text = "%d - There is no available device driver - the device may already be in use."; break;
        case 6: text = "%d - The specified format is not supported by the device."; break;
        case 14: text = "%d - The device has already been initialized."; break;
        case 21: text = "%d - The device has no 3D support."; break;
        case 23:
            text = "%d - The device number specified is invalid (is there a sound card on this system, and are its "
                   "drivers installed?)";
            break;
        default: return {};
    }
    return QString::asprintf(text, code).toStdString();
}

}  // namespace

CVeltrano4Dlg::CVeltrano4Dlg(AppContext& context, int x, int y, QWidget* parent, MainWindowServices services)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_context(context), m_services(std::move(services)), m_startX(x), m_startY(y) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    SetupFiles();
    SetupEdits();
    m_seams.startProgram = [](const QString& program, const QStringList& args) {
        QProcess::startDetached(program, args);
    };
}

CVeltrano4Dlg::~CVeltrano4Dlg() {
    // No event may reach the handlers once members start to go: the filters come off first,
    // then the font goes back while the rules still live (its change events reach every control).
    m_ended = true;
    qApp->removeEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>()) w->removeEventFilter(this);
    m_dialogFont.Restore();
    if (m_pPlayer) OnDestroy();
    // Tool windows in order: equaliser, sniffed media, video page, vocal strip, note finder.
    for (QWidget* w : m_toolWindows) delete w;
    m_toolWindows.clear();
    // The controls use the chart skin and the rules; they go before the members they point to.
    const QList<QWidget*> controls = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : controls) delete w;
    m_chart = nullptr;
    m_files.reset();
    m_songWindow.reset();
    m_rules.reset();
}

// ------------------------------------------------------------------ life

int CVeltrano4Dlg::DoModal() {
    if (!OnInitDialog() || m_ended) {
        OnDestroy();
        return m_result;
    }
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
    OnDestroy();
    return m_result;
}

void CVeltrano4Dlg::EndDialog(int result) {
    m_ended = true;
    m_result = result;
    hide();
    if (m_loop) m_loop->quit();
}

void CVeltrano4Dlg::OnDestroy() {
    if (m_rules) m_rules->AttachPlayer(nullptr);
    if (m_pPlayer) {
        m_pPlayer->SuspendNotify(1);
        m_pPlayer->Stop();
    }
    m_pPlayer.reset();
}

bool CVeltrano4Dlg::OnInitDialog() {
    BuildControls();
    SetupPractise();
    setWindowTitle(QString(kAppTitle));
    if (m_startX > 0 && m_startY > 0) move(m_startX, m_startY);
    if (m_context.alwaysOnTop == 1) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowIcon(QIcon(AppIcon(64)));
    m_dialogFont.Apply(this, MainWindowTemplate(), 96.0);
    setMinimumSize(939, 541);
    resize(size().expandedTo(minimumSize()));

    auto& audio = *m_services.audio;
    if ((audio.GetVersion() >> 16) != kAudioLayerVersionHigh) {
        ShowMessage(this, kAppTitle, mb::kOk, "An incorrect version of BASS was loaded");
        EndDialog(0);
        return false;
    }
    if (!audio.Init(-1, 44100, this)) {
        ShowMessage(this, kAppTitle, mb::kOk,
                    "Sorry, but the audio device could not be initialized.  Error was: %s",
                    AudioInitErrorText(audio.ErrorGetCode()).c_str());
        EndDialog(0);
        return false;
    }
    // The player plays on the device the audio layer has just opened.
    if (!m_pPlayer) m_pPlayer = m_services.makePlayer(this);
    m_pPlayer->SetFormantValue(m_context.formantValue);
    if (m_rules) m_rules->AttachPlayer(m_pPlayer.get());
    if (!m_files->InitRecentFiles()) {
        EndDialog(0);
        return false;
    }

    auto slider = [this](int id) { return static_cast<QSlider*>(Control(id)); };
    {
        QSignalBlocker b1(slider(cmd::VolumeSlider)), b2(slider(cmd::PitchSlider)), b3(slider(cmd::ZoomSlider)),
            b4(slider(cmd::TempoSlider)), b5(slider(cmd::PositionSlider));
        slider(cmd::VolumeSlider)->setRange(practise::kVolumeMin, practise::kVolumeMax);
        slider(cmd::VolumeSlider)->setValue(100);
        slider(cmd::VolumeSlider)->setPageStep(practise::kVolumePage);
        slider(cmd::PitchSlider)->setRange(practise::kPitchMin, practise::kPitchMax);
        slider(cmd::PitchSlider)->setValue(0);
        slider(cmd::PitchSlider)->setTickInterval(practise::kPitchTickFrequency);
        slider(cmd::PitchSlider)->setPageStep(practise::kPitchPage);
        slider(cmd::ZoomSlider)->setRange(0, 10);
        slider(cmd::ZoomSlider)->setValue(0);
        slider(cmd::ZoomSlider)->setTickInterval(10);
        slider(cmd::ZoomSlider)->setPageStep(10);
        slider(cmd::TempoSlider)->setRange(practise::kTempoMin, practise::kTempoMax);
        slider(cmd::TempoSlider)->setValue(practise::kTempoNormal);
        slider(cmd::TempoSlider)->setPageStep(practise::kTempoPage);
        slider(cmd::PositionSlider)->setRange(0, 60000);
        slider(cmd::PositionSlider)->setPageStep(10000);
    }

    // The page editor starts up beside the window; its hello is awaited later.
    m_services.songFiles->LaunchLyrapane(this);

    m_initialWindowSize = size();
    m_initialChartSize = m_chart->size();
    m_initialPositionSliderSize = Control(cmd::PositionSlider)->size();

    const std::pair<int, const char*> texts[] = {{cmd::TitleText, "Veltrano 4: Ready"},
                                                 {cmd::PerformanceLetter, "P"},
                                                 {cmd::TranscribeLetter, "T"},
                                                 {cmd::TuningText, "Tuning: 440"},
                                                 {cmd::VolumeLabel, "Volume:"},
                                                 {cmd::VolumeText, "50%"},
                                                 {cmd::PositionText, "0:00 * 0:00"},
                                                 {cmd::TempoText, "Tempo: 100.00%"},
                                                 {cmd::ZoomText, "Zoom: All"},
                                                 {cmd::PitchText, "Pitch: 0.00"},
                                                 // The loops start switched on (button 1801, no bypass).
                                                 {cmd::LoopControlsText, "Loop Controls: On"}};
    for (const auto& [id, text] : texts) Label(id)->SetText(QString::fromUtf8(text));

    // The window is on the screen before the work it does not need to show:
    // the tool windows, the page editor's start and the empty song.
    ShowFirstFrame();

    for (const char* name : {"CVeltranoEQProDlg", "SnifferWindowMainDlg", "SnifferWindowYouTubeDlg",
                             "CVocalReductionDlg", "CVeltranoNoteFinderDlg"}) {
        // The sniffed-media window is a top-level window of its own.
        QWidget* w = m_services.makeToolWindow(name, std::strcmp(name, "SnifferWindowMainDlg") == 0 ? nullptr : this);
        if (std::strcmp(name, "CVeltranoNoteFinderDlg") == 0) w->move(100, 100);
        m_toolWindows.push_back(w);
    }
    SetupToolWindows();

    m_toolTips.AddToolTips(101, this);

    // A song the program was started with is opened first: the empty song and
    // the editor's hello wait until it is ready to play.
    if (!SongOpensFirst()) {
        m_services.songFiles->StartLyrapane(this);
        CloseFile();
    }
    setAcceptDrops(true);
    qApp->installEventFilter(this);
    vl4::ui::PostMessage(this, WM_DEFERRED_INIT, 0, 0);
    return true;
}

void CVeltrano4Dlg::ShowFirstFrame() {
    SetupAnchors();
    showNormal();
    m_firstFrameShown = true;
    // A window system shows the window once it answers; until then (or half
    // a second) nothing but its own events are handled.
    QWindow* window = windowHandle();
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(500);
    while (window && !window->isExposed() && guard.isActive())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    repaint();
}

void CVeltrano4Dlg::OnDeferredInit() {
    if (!m_firstFrameShown) {
        SetupAnchors();
        showNormal();
    }
    StartFootPedal();
    if (!m_pendingOpenPath.empty()) {
        const bool songFirst = SongOpensFirst();
        const std::string path = m_pendingOpenPath;
        m_pendingOpenPath.clear();
        // A take that a Record window kept for a new window is this window's to remove.
        if (IsRecordingTake(path, GetFolderSetting(m_context.settingsPath, "Temp"))) m_files->HoldTake(path);
        // As after the empty song, which this open replaces.
        if (songFirst) m_songWindow->SetFormantOff();
        OpenPathByType(path);
        UpdateControlStates();
        m_importAhead.reset();  // a decode the open did not take (a video's sound track)
        if (songFirst) {
            if (!m_pPlayer || !m_pPlayer->IsOpen()) CloseFile();
            m_services.songFiles->StartLyrapane(this);
        }
    }
    if (m_seams.afterDeferredInit) m_seams.afterDeferredInit();
}

void CVeltrano4Dlg::SetPendingOpen(const std::string& path) {
    m_pendingOpenPath = path;
    m_importAhead.reset();
    // An audio file that the open decodes is decoded while the window is built.
    const CFilePath file(path);
    if (!path.empty() && OpenKindOf(path) == OpenKind::Media && file.IsAudioFileType() && !file.IsWavFile())
        m_importAhead = std::make_unique<CImportAhead>(path, GetFolderSetting(m_context.settingsPath, "Temp"));
}

// A media file the program was started with opens before the empty song and
// the editor's hello; a project still opens over the empty song, whose play
// mode and settings it keeps.
bool CVeltrano4Dlg::SongOpensFirst() const {
    return !m_pendingOpenPath.empty() && OpenKindOf(m_pendingOpenPath) == OpenKind::Media;
}

CCustomStatic* CVeltrano4Dlg::Label(int id) const { return dynamic_cast<CCustomStatic*>(Control(id)); }

// ------------------------------------------------------------------ song

// The waveform's peaks from the player's own decoding stream, the scan's
// progress in the status line; false when the scan failed.
std::string CVeltrano4Dlg::FileIdentity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

bool CVeltrano4Dlg::ScanSongPeaks(std::vector<std::int16_t>& left, std::vector<std::int16_t>& right) {
    left.clear();
    right.clear();
    vl4::audio::DecodeStream* stream = m_pPlayer ? m_pPlayer->DecodeStream() : nullptr;
    std::optional<PreparedPeaks> prepared = std::move(m_preparedPeaks);
    m_preparedPeaks.reset();
    if (!stream) return false;
    const int channels = m_pPlayer->GetChannels();
    if (prepared && prepared->channels == channels && !prepared->identity.empty() &&
        prepared->identity == FileIdentity(m_songPath)) {
        left = std::move(prepared->left);
        right = std::move(prepared->right);
        return true;
    }
    // A step shown before (undo, redo) kept its peaks beside its audio.
    if (LoadPeakFile(m_songPath, channels, m_pPlayer->GetSampleRate(), left, right)) return true;
    int count = 0;
    const bool ok = ScanAudioPeaks(ThrottledProgress([this](const char* text) { ShowStatusText(text); }), stream, channels, m_pPlayer->GetSampleRate(), &left,
                                   channels == 2 ? &right : nullptr, &count, &vl4::sys::EndSignalArrived()) == 1;
    if (!ok) count = 0;
    left.resize(static_cast<std::size_t>(std::max(count, 0)));
    right.resize(channels == 2 ? static_cast<std::size_t>(std::max(count, 0)) : 0u);
    return ok;
}

// The player and chart part of showing a song: opens the working WAV, scans its
// peaks onto the chart and sets the position and zoom sliders. A new song starts
// at its beginning with the whole song in view; a reload (after an edit, undo or
// redo) keeps the view and the play position where they still fit.
bool CVeltrano4Dlg::LoadSongAudio(const std::string& wav, bool newSong, double position) {
    double viewLength = -1.0, viewCentre = 0.0;
    if (!newSong) m_chart->GetViewRange(viewLength, viewCentre);
    // Another step of the song replaces the one shown: the peaks shown are
    // kept beside that step's audio, for an undo or redo back to it.
    if (!newSong && !m_shownPeaks.wav.empty() && m_shownPeaks.wav != wav && FileExistsStr(m_shownPeaks.wav)) {
        if (!PeakFileMatches(m_shownPeaks.wav, m_shownPeaks.channels, m_shownPeaks.rate))
            SavePeakFile(m_shownPeaks.wav, m_shownPeaks.channels, m_shownPeaks.rate, m_chart->SongPeaks(0),
                         m_chart->SongPeaks(1));
    }
    m_shownPeaks = {};
    bool opened = false;
    if (m_pPlayer) {
        m_pPlayer->Stop();
        m_pPlayer->Close();
        opened = m_pPlayer->Open(wav, m_rules->GetProcessingQuality(), m_rules->GetPlayMode(), 0) == 0;
    }
    AttachToolStages();  // the new output stream (or none) for the equaliser and the vocal strip
    if (!opened) {
        m_songPath.clear();
        ShowMessage(this, kAppTitle, mb::kOk | mb::kIconError,
                    "The Audio file could not be opened:\n\n\t%s\n\nIt may be damaged, or not a sound file.",
                    wav.c_str());
        return false;
    }
    m_songPath = wav;
    m_songSeconds = m_pPlayer->GetLengthSeconds();
    std::vector<std::int16_t> left, right;
    if (!ScanSongPeaks(left, right)) {
        ShowMessage(this, "Read Error", mb::kOk, "Failed to Scan the Audio Peaks.");
        return false;
    }
    const int channels = m_pPlayer->GetChannels() == 1 ? 1 : 2;
    m_marks->ResetAll(false);
    m_marks->SetSongLength(m_songSeconds);
    if (channels != 2) right.clear();
    m_chart->LoadSongPeaks(m_songSeconds, channels, std::move(left), std::move(right));
    m_shownPeaks = {wav, channels, m_pPlayer->GetSampleRate()};
    m_chart->SetPosition(0.0, 1);
    auto* zoom = static_cast<QSlider*>(Control(cmd::ZoomSlider));
    {
        QSignalBlocker b(zoom);
        zoom->setRange(0, static_cast<int>(m_songSeconds));
        zoom->setValue(zoom->maximum());
    }
    Label(cmd::ZoomText)->SetText("Zoom: All");
    auto* pos = static_cast<QSlider*>(Control(cmd::PositionSlider));
    {
        QSignalBlocker b(pos);
        pos->setRange(0, static_cast<int>(m_pPlayer->GetLengthBytes() / 100));
        pos->setPageStep(std::max(1, m_pPlayer->GetSampleRate() * 4 * std::max(1, m_pPlayer->GetChannels()) / 100));
        pos->setValue(0);
    }
    ResetPractiseForSong();
    if (!newSong && viewLength > 0.0 && viewLength < m_songSeconds) m_chart->SetViewWindow(viewLength, 1, viewCentre);
    // A reload keeps the play position; one at or past the new end goes one second before it.
    if (!newSong && position >= m_songSeconds) position = std::max(0.0, m_songSeconds - 1.0);
    if (!newSong && position > 0.0 && m_rules) m_rules->JumpToPosition(position, 0);
    m_chart->RefreshCtrl(0);
    return true;
}

// ------------------------------------------------------------------ exit

void CVeltrano4Dlg::ExitProgram() {
    if (!m_services.songFiles->PromptSaveProject(this)) return;
    CVeltranoEQGenericDlg* eq = EqDlg();
    if (!m_services.songFiles->EqPresetsSaved() || (eq && eq->m_presetsSaved == 0)) {
        int answer = ShowMessage(this, kAppTitle, mb::kYesNo | mb::kDefButton2,
                                 "The EQ has Presets and/or Category Customizations that have not been Saved.\n\n"
                                 "If you do not press the EQ Save button, these changes will be lost.\n\n"
                                 "Do you still want to Exit?");
        if (answer != mb::kIdYes) return;
    }
    EndWithoutQuestions();
}

void CVeltrano4Dlg::EndWithoutQuestions() {
    if (m_ended) return;
    // What runs in nested loops ends first: an export stops and discards its
    // file, the Record window stops and discards its recording.
    m_stopExport = true;
    if (m_recordDlg) m_recordDlg->EndWithoutQuestions();
    m_services.songFiles->SendToLyrapane(PADCMD_CLOSE, 0, {});
    // The player and its output stop before the audio layer is released.
    if (m_pPlayer) {
        m_pPlayer->SuspendNotify(1);
        m_pPlayer->Stop();
        m_pPlayer->Close();
    }
    m_services.audio->Free();
    EndDialog(0);
}

void CVeltrano4Dlg::OnFileExit() { OnCommand(cmd::OnFileExit); }

void CVeltrano4Dlg::closeEvent(QCloseEvent* e) {
    if (m_ended) return e->accept();
    e->ignore();
    if (m_exporting) return;  // the export ends first; its file is not left half-written
    ExitProgram();
}
