#include "mainwindow/Veltrano4Dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <cstring>
#include <sys/stat.h>

#include "common/FileHelpers.h"
#include "engine/AudioFileInfo.h"
#include "mainwindow/AppGlobals.h"
#include "mainwindow/DialogTemplate.h"
#include "mainwindow/EditWindowAdapter.h"
#include "mainwindow/PractiseView.h"
#include "mainwindow/SkinArt.h"
#include "mainwindow/SongWindowAdapter.h"
#include "platform/ui/Color.h"
#include "tools/VeltranoEQProDlg.h"
#include "platform/ui/DialogSink.h"

using namespace vl4::mw;
namespace mb = vl4::ui::mb;

namespace {

constexpr std::uint32_t kSkinFill = 0xACA9A7;
constexpr std::uint32_t kBrushLight = 0xBAB8B7;
constexpr std::uint32_t kBrushDark = 0xA09D9B;

bool InRange(int id, int a, int b) { return id >= a && id <= b; }

// Controls that take the keyboard focus while the mouse is over them (their hover look).
bool TakesHoverFocus(int id) {
    return InRange(id, 1001, 1028) || InRange(id, 1300, 1304) || InRange(id, 1500, 1503) ||
           InRange(id, 1506, 1511) || InRange(id, 1602, 1607) || InRange(id, 1700, 1703) ||
           InRange(id, 1708, 1715) || InRange(id, 1800, 1809);
}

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

QString TimeText(double seconds) {
    if (seconds < 0) seconds = 0;
    const long long hundredths = static_cast<long long>(seconds * 100.0 + 0.5);
    return QString::asprintf("%d:%02d.%02d", int(hundredths / 6000), int(hundredths / 100 % 60), int(hundredths % 100));
}

}  // namespace

CVeltrano4Dlg::CVeltrano4Dlg(int x, int y, QWidget* parent, MainWindowServices services)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_services(std::move(services)), m_startX(x), m_startY(y) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    SetupFiles();
    SetupEdits();
    m_startProgram = [](const QString& program, const QStringList& args) { QProcess::startDetached(program, args); };
    BuildCommandTable();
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

void CVeltrano4Dlg::BuildControls() {
    const DialogTemplate& t = MainWindowTemplate();
    for (const TemplateItem& item : t.items) {
        QWidget* w = nullptr;
        const QString text = QString::fromUtf8(item.text);
        switch (item.kind) {
            case ItemKind::Button: {
                auto* b = new QWidget(this);  // the hidden focus holder
                b->setFocusPolicy(Qt::StrongFocus);
                SetControlId(b, item.id);
                m_focusButton = b;
                w = b;
                break;
            }
            case ItemKind::BitmapButton:
                if (InRange(item.id, 1506, 1510))
                    w = new CVLTempoButton(this, item.id, text, &g_customTempoValues[item.id - 1506]);
                else if (InRange(item.id, 1500, 1503) || InRange(item.id, 1700, 1703))
                    w = new CVLBitmapButton(this, item.id, text);
                else
                    w = new CBitmapButton(this, item.id, text);
                break;
            case ItemKind::Chart:
                MakeDefaultChartSkin(m_chartSkin);
                m_chart = new CChartCtrl(m_chartSkin, this);
                SetControlId(m_chart, item.id);
                w = m_chart;
                break;
            case ItemKind::CustomStatic: {
                const bool tuning = item.id == 1705;
                const bool lcd = item.id == 1200;
                const int align = (item.id == 1029 || item.id == 1030 || lcd) ? 6 : item.id == 1402 ? 2 : 0;
                w = new CCustomStatic(this, item.id, 0xFFFFFF, tuning ? 0x171717 : 0x000000, !tuning,
                                      tuning ? "Tahoma" : lcd ? "LCDMono2" : "", tuning ? 11 : lcd ? 20 : 0, align);
                break;
            }
            case ItemKind::Slider: {
                CCustomDrawSliderCtrl* s = nullptr;
                switch (item.id) {
                    case 1101: s = new CCustomDrawSliderCtrl(this, 1101, 5006, 5007, 5008, 13, 17, 0, 0, 0, 5, 18, true); break;
                    case 1400: s = new CCustomDrawSliderCtrl(this, 1400, 5015, 5016, 4, 11, 21, 0, 0, 9, 11, 0); break;
                    case 1505: s = new CCustomDrawSliderCtrl(this, 1505, 5009, 5010, 1, 13, 15, 0, 0, 0, 6, 0); break;
                    case 1601: s = new CCustomDrawSliderCtrl(this, 1601, 5011, 5012, 2, 13, 15, 0, 0, 0, 6, 0); break;
                    default: s = new CCustomDrawSliderCtrl(this, 1707, 5011, 5012, 3, 13, 15, 0, 0, 0, 6, 0); break;
                }
                // Slider backgrounds: the position slider dark, the volume slider as the skin, the rest light.
                s->SetBackColor(vl4::ui::ToQColor(item.id == 1101 ? kBrushDark : item.id == 1400 ? kSkinFill : kBrushLight));
                const int id = item.id;
                connect(s, &QAbstractSlider::actionTriggered, this, [this, id](int action) {
                    if (action != QAbstractSlider::SliderMove) OnSliderEvent(id, 0);
                });
                connect(s, &QAbstractSlider::sliderMoved, this, [this, id](int) { OnSliderEvent(id, 1); });
                connect(s, &QAbstractSlider::sliderReleased, this, [this, id] { OnSliderEvent(id, 2); });
                w = s;
                break;
            }
        }
        w->setGeometry(item.x, item.y, item.cx, item.cy);
        // The focus holder draws nothing and takes no clicks, but must be shown to hold the focus here.
        w->setVisible(item.visible || item.kind == ItemKind::Button);
        if (item.kind == ItemKind::Button) w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->setEnabled(item.enabled);
        w->installEventFilter(this);
    }
}

bool CVeltrano4Dlg::OnInitDialog() {
    BuildControls();
    SetupPractise();
    g_appTitle = "Veltrano 4";
    setWindowTitle(QString::fromStdString(g_appTitle));
    if (m_startX > 0 && m_startY > 0) move(m_startX, m_startY);
    if (g_alwaysOnTop == 1) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowIcon(QIcon(AppIcon(64)));
    m_dialogFont.Apply(this, MainWindowTemplate(), 96.0);
    setMinimumSize(939, 541);
    resize(size().expandedTo(minimumSize()));

    auto& audio = *m_services.audio;
    if ((audio.GetVersion() >> 16) != kAudioLayerVersionHigh) {
        ShowMessage(this, g_appTitle.c_str(), mb::kOk, "An incorrect version of BASS was loaded");
        EndDialog(0);
        return false;
    }
    if (!audio.Init(-1, 44100, this)) {
        ShowMessage(this, g_appTitle.c_str(), mb::kOk,
                    "Sorry, but the audio device could not be initialized.  Error was: %s",
                    AudioInitErrorText(audio.ErrorGetCode()).c_str());
        EndDialog(0);
        return false;
    }
    // The player plays on the device the audio layer has just opened.
    if (!m_pPlayer) m_pPlayer = m_services.makePlayer(this);
    if (m_rules) m_rules->AttachPlayer(m_pPlayer.get());
    if (!m_files->InitRecentFiles()) {
        EndDialog(0);
        return false;
    }

    auto slider = [this](int id) { return static_cast<QSlider*>(Control(id)); };
    {
        QSignalBlocker b1(slider(1400)), b2(slider(1707)), b3(slider(1601)), b4(slider(1505)), b5(slider(1101));
        slider(1400)->setRange(0, 100);
        slider(1400)->setValue(100);
        slider(1400)->setPageStep(10);
        slider(1707)->setRange(-2400, 2400);
        slider(1707)->setValue(0);
        slider(1707)->setTickInterval(400);
        slider(1707)->setPageStep(100);
        slider(1601)->setRange(0, 10);
        slider(1601)->setValue(0);
        slider(1601)->setTickInterval(10);
        slider(1601)->setPageStep(10);
        slider(1505)->setRange(1000, 40000);
        slider(1505)->setValue(10000);
        slider(1505)->setPageStep(1000);
        slider(1101)->setRange(0, 60000);
        slider(1101)->setPageStep(10000);
    }

    for (const char* name : {"CVeltranoEQProDlg", "SnifferWindowMainDlg", "SnifferWindowYouTubeDlg",
                             "CVocalReductionDlg", "CVeltranoNoteFinderDlg"}) {
        // The sniffed-media window is a top-level window of its own.
        QWidget* w = m_services.makeToolWindow(name, std::strcmp(name, "SnifferWindowMainDlg") == 0 ? nullptr : this);
        if (std::strcmp(name, "CVeltranoNoteFinderDlg") == 0) w->move(100, 100);
        m_toolWindows.push_back(w);
    }
    SetupToolWindows();

    m_initialWindowSize = size();
    m_initialChartSize = m_chart->size();
    m_initialPositionSliderSize = Control(1101)->size();

    m_toolTips.AddToolTips(101, this);

    const std::pair<int, const char*> texts[] = {
        {1201, "Veltrano 4: Ready"}, {1029, "P"},           {1030, "T"},
        {1705, "Tuning: 440"},       {1401, "Volume:"},     {1402, "50%"},
        {1200, "0:00 * 0:00"},       {1504, "Tempo: 100.00%"}, {1600, "Zoom: All"},
        {1704, "Pitch: 0.00"},       {1706, "Loop Controls: Off"}};
    for (const auto& [id, text] : texts) Label(id)->SetText(QString::fromUtf8(text));

    m_services.songFiles->StartLyrapane(this);
    CloseFile();
    setAcceptDrops(true);
    qApp->installEventFilter(this);
    vl4::ui::PostMessage(this, WM_DEFERRED_INIT, 0, 0);
    return true;
}

void CVeltrano4Dlg::OnDeferredInit() {
    SetupAnchors();
    showNormal();
    if (!g_pendingOpenPath.empty()) {
        const std::string path = g_pendingOpenPath;
        OpenPathByType(path);
        g_pendingOpenPath.clear();
        UpdateControlStates();
    }
    if (m_afterDeferredInit) m_afterDeferredInit();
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
    int count = 0;
    const bool ok = ScanAudioPeaks(StatusTextProgress(this), stream, channels, m_pPlayer->GetSampleRate(), &left,
                                   channels == 2 ? &right : nullptr, &count) == 1;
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
    bool opened = false;
    if (m_pPlayer) {
        m_pPlayer->Stop();
        m_pPlayer->Close();
        opened = m_pPlayer->Open(wav, g_processingQuality, m_playMode == 206 ? 206 : 200, 0) == 0;
    }
    AttachToolStages();  // the new output stream (or none) for the equaliser and the vocal strip
    if (!opened) {
        m_songPath.clear();
        ShowMessage(this, g_appTitle.c_str(), mb::kOk | mb::kIconError,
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
    m_chart->LoadSongPeaks(m_songSeconds, channels, left.empty() ? nullptr : left.data(),
                           right.empty() ? nullptr : right.data(), static_cast<int>(left.size()));
    m_chart->SetPosition(0.0, 1);
    auto* zoom = static_cast<QSlider*>(Control(1601));
    {
        QSignalBlocker b(zoom);
        zoom->setRange(0, static_cast<int>(m_songSeconds));
        zoom->setValue(zoom->maximum());
    }
    Label(1600)->SetText("Zoom: All");
    auto* pos = static_cast<QSlider*>(Control(1101));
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

void CVeltrano4Dlg::SwapPair(int hide, int show) {
    if (QWidget* h = Control(hide)) h->hide();
    if (QWidget* s = Control(show)) s->show();
}

// ------------------------------------------------------------------ messages and commands

vl4::ui::LRESULT CVeltrano4Dlg::OnMessage(std::uint32_t msg, vl4::ui::WPARAM wParam, vl4::ui::LPARAM lParam) {
    switch (msg) {
        case kWmCommand: OnCommand(static_cast<int>(wParam & 0xFFFF)); return 0;
        case WM_DEFERRED_INIT: Trace("OnDeferredInit"); OnDeferredInit(); return 1;
        case WM_PLAYER_NOTIFY: Trace("OnPlayerNotify"); return OnPlayerNotify(static_cast<int>(wParam), lParam);
        case WM_SETSTATUSTEXT:
            Trace("OnSetStatusText");
            if (wParam) Label(1202)->SetText(QString::fromUtf8(reinterpret_cast<const char*>(wParam)));
            PumpMessages();
            return 1;
        case WM_EXPORT_DONE:
            Trace("OnExportDone");
            Label(1202)->SetText("Export Complete.");
            PumpMessages();
            return 1;
        case WM_OPEN_DOWNLOADED_MEDIA: Trace("OnOpenDownloadedMedia"); return 1;
        case WM_EQ_SETTINGS_CHANGED: Trace("OnEqSettingsChanged"); return OnEqSettingsChanged(wParam, lParam);
        case WM_REAPPLY_EQ:
            Trace("OnReapplyEqAtPosition");
            return m_rules && m_pPlayer && m_pPlayer->IsOpen() ? m_rules->OnReapplyEqAtPosition() : 1;
        case WM_VOCAL_LEVEL_CHANGED: Trace("OnVocalLevelChanged"); return OnVocalLevelChanged(wParam);
        case WM_BUTTON_RELEASED: Trace("OnButtonReleased"); SetSavedState(0, 1); return 1;
        case WM_CHART_LBUTTONDOWN: Trace("OnChartLButtonDown"); return OnChartLButtonDown(lParam);
        case WM_CHART_LBUTTONUP:
            Trace("OnChartLButtonUp");
            // A pan changed the view alone: the current step's project file keeps it.
            if (wParam == 1 && m_pPlayer && m_pPlayer->IsOpen()) m_files->WriteCurrentStep();
            return OnChartLButtonUp(wParam, lParam);
        case WM_CHART_RBUTTONDOWN: return 1;
        case WM_CHART_RBUTTONUP: Trace("OnChartRButtonUp"); return OnChartRButtonUp(lParam);
        case WM_CHART_MOUSEMOVE: Trace("OnChartMouseMove"); return OnChartMouseMove(lParam);
        case WM_FOOTPEDAL_BUTTON: Trace("OnFootPedalButton"); return 1;
        default: return 0;
    }
}

void CVeltrano4Dlg::OnCommand(int id) {
    auto it = m_commands.find(id);
    if (it == m_commands.end()) return;
    Trace(it->second.handler);
    if (it->second.run) it->second.run(*this, id);
    // Every command of a popup menu closes the open-menu state after its work.
    if (id >= 2000) m_menuOpen = 0;
}

void CVeltrano4Dlg::BuildCommandTable() {
    auto add = [this](std::initializer_list<int> ids, const char* handler,
                      std::function<void(CVeltrano4Dlg&, int)> run = {}) {
        for (int id : ids) m_commands[id] = Command{handler, run};
    };
    auto range = [](int a, int b) {
        std::vector<int> v;
        for (int i = a; i <= b; ++i) v.push_back(i);
        return v;
    };
    auto addRange = [&](int a, int b, const char* handler, std::function<void(CVeltrano4Dlg&, int)> run = {}) {
        for (int id : range(a, b)) m_commands[id] = Command{handler, run};
    };
    auto swap = [](int hide, int show) { return [hide, show](CVeltrano4Dlg& d, int) { d.SwapPair(hide, show); }; };

    add({1001, 2001}, "StartNewWindow");
    add({1002}, "OnMinimize", [](CVeltrano4Dlg& d, int) { d.showMinimized(); });
    add({1003}, "OnMaximize", [](CVeltrano4Dlg& d, int) { d.OnMaximize(); });
    add({1004}, "OnRestore", [](CVeltrano4Dlg& d, int) { d.OnRestore(); });
    add({1005}, "ExitProgram", [](CVeltrano4Dlg& d, int) { d.ExitProgram(); });
    add({2006}, "OnFileExit", [](CVeltrano4Dlg& d, int) { d.ExitProgram(); });
    add({1006}, "OnFileButton", [](CVeltrano4Dlg& d, int) { d.ShowToolbarMenu(2000, 1006); });
    add({2002}, "OnFileOpen");
    add({2003, 2004}, "SaveProject");
    add({2005}, "CloseFile", [](CVeltrano4Dlg& d, int) { d.CloseFile(); });
    addRange(2013, 2022, "OnRecentFile");
    add({2104}, "OnPortableProject");
    add({1008}, "OnStartFerrovane");
    add({1009}, "OnRipCd");
    add({1010}, "OnRecord");
    add({1011}, "OnEditButton", [](CVeltrano4Dlg& d, int) { d.ShowToolbarMenu(2105, 1011); });
    add({1012}, "Undo");
    add({1013}, "Redo");
    add({1014}, "OnFollowCentred", swap(1014, 1015));
    add({1015}, "OnFollowPaged", swap(1015, 1014));
    add({1016}, "OnAddMarker");
    add({1017}, "OnToggleEq");
    add({1018}, "OnShowLyrapane");
    add({1019}, "OnSnifferButton", [](CVeltrano4Dlg& d, int) { d.ShowToolbarMenu(2400, 1019); });
    add({1020}, "OnToggleVocalReduction");
    add({1021}, "OnOptions", [](CVeltrano4Dlg& d, int) {
        d.setWindowFlag(Qt::WindowStaysOnTopHint, g_alwaysOnTop == 1);
        d.show();
        d.update();
    });
    add({1022}, "OnHelpButton", [](CVeltrano4Dlg& d, int) { d.ShowToolbarMenu(2500, 1022); });
    add({2401}, "OnToggleSnifferMain");
    add({2402}, "OnToggleSnifferYouTube");
    add({2501}, "OnQuickStartGuide");
    add({2502}, "OnUserGuide");
    add({2503}, "OnHelpTrainingVideos");
    add({2504}, "OnHelpDesk");
    add({2508}, "OnHelpAbout");
    addRange(2602, 2605, "SetProcessingQuality", [](CVeltrano4Dlg&, int id) { g_processingQuality = 300 + id - 2602; });
    add({1023}, "OnLeftChannelSwitchOn", swap(1023, 1024));
    add({1024}, "OnLeftChannelSwitchOff", swap(1024, 1023));
    add({1025}, "OnRightChannelSwitchOn", swap(1025, 1026));
    add({1026}, "OnRightChannelSwitchOff", swap(1026, 1025));
    add({1027}, "OnSwitchToTranscribe", [](CVeltrano4Dlg& d, int) {
        d.SwapPair(1027, 1028);
        d.m_playMode = 206;
        d.UpdateControlStates();
    });
    add({1028}, "OnSwitchToPerformance", [](CVeltrano4Dlg& d, int) {
        d.SwapPair(1028, 1027);
        d.m_playMode = 200;
        d.UpdateControlStates();
    });
    add({1031}, "OnFormantOn", [](CVeltrano4Dlg& d, int) {
        d.SwapPair(1031, 1032);
        d.m_formantOn = 1;
    });
    add({1032}, "OnFormantOff", [](CVeltrano4Dlg& d, int) {
        d.SwapPair(1032, 1031);
        d.m_formantOn = 0;
    });
    add({1033}, "OnNoteFinderOn");
    add({1034}, "OnNoteFinderOff");
    add({1300}, "OnPlay", [](CVeltrano4Dlg& d, int) { d.OnPlay(); });
    add({1301}, "OnPause", [](CVeltrano4Dlg& d, int) { d.OnPause(); });
    add({1302}, "OnStop", [](CVeltrano4Dlg& d, int) { d.OnStop(); });
    add({1303}, "OnRepeatOn", swap(1303, 1304));
    add({1304}, "OnRepeatOff", swap(1304, 1303));
    add({1511}, "OnTempoReset");
    add({1500}, "OnTempoDownOne");
    add({1501}, "OnTempoDownCent");
    add({1502}, "OnTempoUpCent");
    add({1503}, "OnTempoUpOne");
    addRange(1506, 1510, "OnTempoPreset");
    addRange(1602, 1606, "OnZoomPreset");
    add({1607}, "OnZoomAll");
    add({1608}, "ZoomOut");
    add({1715}, "OnPitchReset");
    add({1700}, "OnPitchDownOne");
    add({1701}, "OnPitchDownCent");
    add({1702}, "OnPitchUpCent");
    add({1703}, "OnPitchUpOne");
    add({1708}, "OnPitchSignNegative", swap(1708, 1709));
    add({1709}, "OnPitchSignPositive", swap(1709, 1708));
    addRange(1710, 1714, "OnPitchInterval");
    add({1800}, "OnLoopControlsOn", [](CVeltrano4Dlg& d, int) {
        d.SwapPair(1800, 1801);
        d.Label(1706)->SetText("Loop Controls: On");
    });
    add({1801}, "OnLoopControlsOff", [](CVeltrano4Dlg& d, int) {
        d.SwapPair(1801, 1800);
        d.Label(1706)->SetText("Loop Controls: Off");
    });
    add({1802}, "OnLoopCreateStart");
    add({1803}, "OnLoopCreateEnd");
    add({1804}, "OnLoopPrev");
    add({1805}, "OnLoopNext");
    add({1806}, "OnLoopPrevPrev");
    add({1807}, "OnLoopNextNext");
    add({1808}, "OnLoopEdit");
    add({1809}, "OnLoopDelete");
    add({2301}, "OnMenuEdit");
    add({2302}, "OnMenuDelete");
    add({2303}, "OnMenuDeleteAll");
    addRange(2304, 2308, "OnFontSize");
    BuildPractiseCommands();
    BuildFileCommands();
    BuildToolCommands();
    BuildEditCommands();
    BuildExportCommands();
}

// ------------------------------------------------------------------ menus

QMenu* CVeltrano4Dlg::MakeMenu(int menuId) {
    auto* m = new QMenu(this);
    auto item = [m](const char* text, int id) {
        QAction* a = m->addAction(QString::fromUtf8(text));
        a->setData(id);
        return a;
    };
    auto sub = [](QMenu* parent, const char* text) { return parent->addMenu(QString::fromUtf8(text)); };
    auto subItem = [](QMenu* menu, const char* text, int id) {
        QAction* a = menu->addAction(QString::fromUtf8(text));
        a->setData(id);
        return a;
    };
    switch (menuId) {
        case 2000: {
            item("Open &New Window\tCtrl-N", 2001);
            item("&Open Audio/Project File...\tCtrl-O", 2002);
            item("&Save Project\tCtrl-S", 2003);
            item("Save Project &As...", 2004);
            item("&Close", 2005);
            m->addSeparator();
            FillRecentMenu(sub(m, "&Recently Opened Files..."));
            m->addSeparator();
            item("E&xit", 2006);
            break;
        }
        case 2011:
            item("Recently Opened Files", 2012)->setEnabled(false);
            m->addSeparator();
            FillRecentMenu(m);
            break;
        case 2100:
            item(ExportLoopLabel().c_str(), 2101);
            item("&All Loops", 2102);
            item("Entire &Song", 2103);
            m->addSeparator();
            item("Por&table Veltrano Project", 2104);
            break;
        case 2105: {
            item("Cu&t\tCtrl+X", 2106);
            item("&Copy\tCtrl+C", 2107);
            item("&Paste\tCtrl+V", 2108);
            m->addSeparator();
            item("&Delete\tDel", 2109);
            item("Insert &Silence\tShift+S", 2110);
            item("Si&lence Highlighted Section\tShift+L", 2111);
            item("Change &Volume\tShift+V", 2112);
            item("Fade &In\tShift+I", 2113);
            item("Fade &Out\tShift+O", 2114);
            m->addSeparator();
            item("Mi&xdown Stereo to Mono File", 2115);
            QMenu* mono = sub(m, "Convert &Mono to Stereo File");
            subItem(mono, "Put Mono Audio in &Left Channel", 2116);
            subItem(mono, "Put Mono Audio in &Right Channel", 2117);
            subItem(mono, "Put Mono Audio in &Both Channels", 2118);
            m->addSeparator();
            QMenu* rate = sub(m, "Change Sample &Rate of File To");
            const char* rates[] = {"11,025 Hz", "22,050 Hz", "44,100 Hz", "48,000 Hz", "88,200 Hz", "96,000 Hz"};
            for (int i = 0; i < 6; ++i) subItem(rate, rates[i], 2119 + i);
            GreyEditMenu(m);
            break;
        }
        case 2300: {
            item("&Edit...", 2301);
            item("&Delete", 2302);
            item("Delete &All", 2303);
            m->addSeparator();
            QMenu* font = sub(m, "&Font Size");
            const char* sizes[] = {"8", "10", "12", "14", "16"};
            for (int i = 0; i < 5; ++i) subItem(font, sizes[i], 2304 + i);
            break;
        }
        case 2400:
            item("&Main Sniffer", 2401);
            item("&YouTube Sniffer", 2402);
            break;
        case 2500:
            item("&Quick Start Guide", 2501);
            item("&User Guide", 2502);
            item("&Training Videos", 2503);
            item("&Help Desk", 2504);
            item("&About Veltrano...", 2508);
            break;
        case 2600:
            item("Processing Quality", 2601)->setEnabled(false);
            m->addSeparator();
            for (int i = 0; i < 4; ++i) {
                const char* names[] = {"&Preview", "&Good", "Be&tter", "&Best"};
                QAction* a = item(names[i], 2602 + i);
                a->setCheckable(true);
                a->setChecked(g_processingQuality == 300 + i);
            }
            break;
        default: break;
    }
    return m;
}

int CVeltrano4Dlg::ShowMenu(int menuId, const QPoint& globalPos) {
    QMenu* menu = MakeMenu(menuId);
    m_lastMenuShown = menuId;
    int chosen = 0;
    if (m_menuRunner) {
        chosen = m_menuRunner(menu, menuId);
    } else if (QAction* a = menu->exec(globalPos)) {
        chosen = a->data().toInt();
    }
    delete menu;
    m_menuOpen = 1;
    if (chosen) OnCommand(chosen);
    return chosen;
}

void CVeltrano4Dlg::ShowToolbarMenu(int menuId, int buttonId) {
    QWidget* b = Control(buttonId);
    ShowMenu(menuId, b ? b->mapToGlobal(QPoint(0, b->height())) : QCursor::pos());
}

// ------------------------------------------------------------------ input doors

bool CVeltrano4Dlg::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || (w != this && !isAncestorOf(w)) || m_ended) return QWidget::eventFilter(watched, event);
    if (FilterLoopGapInput(event)) return true;
    // Hover focus: a hovered button shows its focus face; elsewhere the hidden button takes the focus.
    if (event->type() == QEvent::Enter && w->parentWidget() == this) {
        if (TakesHoverFocus(ControlId(w)) && w->isEnabled())
            w->setFocus(Qt::MouseFocusReason);
        else if (m_focusButton)
            m_focusButton->setFocus(Qt::MouseFocusReason);
    } else if (event->type() == QEvent::Enter && w == this && m_focusButton) {
        m_focusButton->setFocus(Qt::MouseFocusReason);
    }
    return PreTranslateMessage(w, event);
}

bool CVeltrano4Dlg::PreTranslateMessage(QWidget* target, QEvent* event) {
    const QEvent::Type t = event->type();
    const bool press = t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick;
    const bool release = t == QEvent::MouseButtonRelease;
    if (press || release) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (m_noteFinderMode == 1 && press && me->button() == Qt::LeftButton)
            NoteFinderClick(me->globalPosition().toPoint());
        if (m_menuOpen == 1) {
            m_menuOpen = 0;
            return true;
        }
        const int id = ControlId(target);
        if (release && me->button() == Qt::RightButton && id == 1006) {
            Trace("ShowRecentFilesMenu");
            ShowMenu(2011, me->globalPosition().toPoint());
        } else if (release && me->button() == Qt::RightButton && (id == 1027 || id == 1028)) {
            Trace("ShowProcessingQualityMenu");
            ShowMenu(2600, me->globalPosition().toPoint());
        }
        return false;
    }
    if (t == QEvent::KeyPress || t == QEvent::KeyRelease) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (t == QEvent::KeyPress && ke->key() == Qt::Key_L &&
            (ke->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) == (Qt::ControlModifier | Qt::ShiftModifier)) {
            if (m_snifferLogFlags == 0) {
                m_snifferLogFlags = 255;
                ShowMessage(this, g_appTitle.c_str(), mb::kOk, "Sniffer Logging set to: All (%d)", 255);
            } else {
                m_snifferLogFlags = 0;
                ShowMessage(this, g_appTitle.c_str(), mb::kOk, "Sniffer Logging set to: Off (%d)", 0);
            }
            return true;
        }
        return HandleKeyDown(ke);
    }
    return false;
}

bool CVeltrano4Dlg::HandleKeyDown(QKeyEvent* key) {
    if (key->type() != QEvent::KeyPress) return false;
    // The shortcut table, then accelerator table 300 (practise/KeyboardShortcuts.h).
    if (PractiseKey(key)) return true;
    // Enter and Escape never end the window; other keys go on to the focused control.
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape;
}

// ------------------------------------------------------------------ frame

void CVeltrano4Dlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), vl4::ui::ToQColor(kSkinFill));
    const QPoint at[6] = {{0, m_frameLayout[0]},
                          {0, 24},
                          {m_frameLayout[1], 24},
                          {m_frameLayout[2], m_frameLayout[3]},
                          {m_frameLayout[4], m_frameLayout[5]},
                          {0, 0}};
    for (int i = 0; i < 6; ++i) p.drawPixmap(at[i], SkinBitmap(5000 + i));
}

void CVeltrano4Dlg::SetupAnchors() {
    for (CDialogAnchors& a : m_anchors) a = CDialogAnchors();
    for (int id = 1001; id <= 1005; ++id) m_anchors[0].AddControl(Control(id), 1.0f, 1.0f);
    for (int id = 1006; id <= 1022; ++id) m_anchors[1].AddControl(Control(id), 1.0f, 1.0f);
    m_anchors[2].AddControl(Control(1023), 1.0f, 0.245f);
    m_anchors[2].AddControl(Control(1024), 1.0f, 0.245f);
    m_anchors[2].AddControl(Control(1025), 1.0f, 0.75f);
    m_anchors[2].AddControl(Control(1026), 1.0f, 0.75f);
    for (int id : {1027, 1028, 1029, 1030, 1705, 1101, 1033, 1034}) m_anchors[2].AddControl(Control(id), 1.0f, 1.0f);
    for (int id : {1301, 1300, 1302, 1303, 1304, 1400, 1401, 1402, 1202, 1200})
        m_anchors[3].AddControl(Control(id), 1.0f, 1.0f);
    std::vector<int> lower;
    for (int id = 1500; id <= 1503; ++id) lower.push_back(id);
    lower.insert(lower.end(), {1504, 1505, 1506, 1507, 1508, 1509, 1510, 1511, 1600, 1601});
    for (int id = 1602; id <= 1608; ++id) lower.push_back(id);
    for (int id = 1700; id <= 1703; ++id) lower.push_back(id);
    lower.insert(lower.end(), {1704, 1707, 1031, 1032});
    for (int id = 1708; id <= 1715; ++id) lower.push_back(id);
    lower.push_back(1706);
    for (int id = 1800; id <= 1809; ++id) lower.push_back(id);
    for (int id : lower) m_anchors[4].AddControl(Control(id), 1.0f, 1.0f);
    m_anchorsSet = true;
}

void CVeltrano4Dlg::OnSizing() {
    if (m_initialWindowSize.isEmpty()) return;
    const int dW = width() - m_initialWindowSize.width();
    const int dH = height() - m_initialWindowSize.height();
    m_chart->resize(m_initialChartSize.width() + dW, m_initialChartSize.height() + dH);
    Control(1101)->resize(m_initialPositionSliderSize.width() + dW, m_initialPositionSliderSize.height());
    m_chart->RefreshCtrl(0);
    const int c63 = CentringShift(dW, 63), c260 = CentringShift(dW, 260);
    m_frameLayout[0] = dH + 321;
    m_frameLayout[1] = 50 + c63;
    m_frameLayout[2] = 278 + c260;
    m_frameLayout[3] = dH + 366;
    m_frameLayout[4] = 82 + c63;
    m_frameLayout[5] = dH + 451;
    if (m_anchorsSet) {
        m_anchors[0].Move(dW, 0);
        m_anchors[1].Move(c63, 0);
        m_anchors[2].Move(0, dH);
        m_anchors[3].Move(c260, dH);
        m_anchors[4].Move(c63, dH);
    }
    update();
    PlaceVocalStrip();
}

void CVeltrano4Dlg::PlaceVocalStrip() {
    if (m_vocalStripVisible != 1 || m_toolWindows.size() < 4) return;
    QWidget* strip = m_toolWindows[3];
    QWidget* button = Control(1020);
    strip->move(button->mapToGlobal(QPoint(-2, button->height())));
    strip->show();
}

void CVeltrano4Dlg::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Re-laid out at every size change, also while the border is dragged, so the
    // controls and the skin always follow the window.
    OnSizing();
}

void CVeltrano4Dlg::OnMaximize() {
    showMaximized();
    Control(1003)->hide();
    Control(1004)->show();
    OnSizing();
}

void CVeltrano4Dlg::OnRestore() {
    showNormal();
    Control(1003)->show();
    Control(1004)->hide();
    OnSizing();
}

void CVeltrano4Dlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pt = e->position().toPoint();
    if (Control(1705)->geometry().contains(pt)) {
        CycleTuning();  // the click belongs to the tuning
        return;
    }
    // The lower right corner and the right and bottom edges resize the borderless window.
    const int edge = 5;
    Qt::Edges edges;
    if (pt.x() >= width() - edge) edges |= Qt::RightEdge;
    if (pt.y() >= height() - edge) edges |= Qt::BottomEdge;
    if (edges && windowHandle() && windowHandle()->startSystemResize(edges)) return;
    m_draggingWindow = 1;
    m_dragOffset = e->globalPosition().toPoint() - frameGeometry().topLeft();
    if (windowHandle() && QGuiApplication::platformName() == "wayland" && windowHandle()->startSystemMove())
        m_draggingWindow = 0;
}

void CVeltrano4Dlg::mouseMoveEvent(QMouseEvent* e) {
    if (m_draggingWindow == 1) {
        move(e->globalPosition().toPoint() - m_dragOffset);
        PlaceVocalStrip();
    }
}

void CVeltrano4Dlg::mouseReleaseEvent(QMouseEvent*) { m_draggingWindow = 0; }

void CVeltrano4Dlg::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->position().y() < SkinBitmapSize(5005).height()) {
        if (Control(1003)->isVisible())
            OnMaximize();
        else
            OnRestore();
    }
}

void CVeltrano4Dlg::UpdateControlStates() {
    const bool open = !m_songPath.empty();
    auto set = [this](int a, int b, bool on) {
        for (int id = a; id <= b; ++id)
            if (QWidget* w = Control(id)) w->setEnabled(on);
    };
    set(1007, 1007, open);
    set(1008, 1010, true);
    set(1011, 1018, open);
    set(1020, 1020, open);
    set(1023, 1028, open);
    set(1031, 1032, open && m_playMode == 200);
    if (open) set(1033, 1034, true);
    set(1100, 1101, open);
    set(1300, 1304, open);
    set(1400, 1400, open);
    set(1500, 1503, open);
    set(1505, 1505, open);
    set(1506, 1511, open);
    set(1601, 1608, open);
    set(1700, 1703, open);
    set(1707, 1715, open);
    set(1800, 1809, open);
}

void CVeltrano4Dlg::EnableAllControls(bool enable) {
    auto set = [this, enable](int a, int b) {
        for (int id = a; id <= b; ++id)
            if (QWidget* w = Control(id)) w->setEnabled(enable);
    };
    set(1006, 1028);
    set(1031, 1032);
    set(1100, 1101);
    set(1300, 1304);
    set(1511, 1511);
    set(1500, 1503);
    set(1505, 1510);
    set(1700, 1703);
    set(1707, 1715);
    set(1800, 1809);
}

// ------------------------------------------------------------------ exit

void CVeltrano4Dlg::ExitProgram() {
    if (!m_services.songFiles->PromptSaveProject(this)) return;
    CVeltranoEQGenericDlg* eq = EqDlg();
    if (!m_services.songFiles->EqPresetsSaved() || (eq && eq->m_presetsSaved == 0)) {
        int answer = ShowMessage(this, g_appTitle.c_str(), mb::kYesNo | mb::kDefButton2,
                                 "The EQ has Presets and/or Category Customizations that have not been Saved.\n\n"
                                 "If you do not press the EQ Save button, these changes will be lost.\n\n"
                                 "Do you still want to Exit?");
        if (answer != mb::kIdYes) return;
    }
    EndWithoutQuestions();
}

void CVeltrano4Dlg::EndWithoutQuestions() {
    if (m_ended) return;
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

void CVeltrano4Dlg::OnFileExit() { OnCommand(2006); }

void CVeltrano4Dlg::closeEvent(QCloseEvent* e) {
    if (m_ended) return e->accept();
    e->ignore();
    if (m_exporting) return;  // the export ends first; its file is not left half-written
    Trace("OnClose");
    ExitProgram();
}
