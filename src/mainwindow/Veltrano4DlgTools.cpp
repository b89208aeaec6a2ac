// The main window's tool windows: the equaliser window (button 1017), the
// vocal-reduction strip under button 1020, the options dialog (1021), the note
// finder (1033 / 1034 and the clicks on the waveform while it is on). After
// every song open the equaliser's and the strip's stages go onto the player's
// new output stream.
#include <QDialog>
#include <QSlider>
#include <cstring>

#include "common/MessageBoxes.h"
#include "common/ToolHelpers.h"
#include "mainwindow/ToolWindowHost.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "practise/PlaybackRules.h"
#include "tools/DefaultFileLocationsDlg.h"
#include "tools/EqChainTarget.h"
#include "tools/ToolWindows.h"
#include "tools/VeltranoEQProDlg.h"
#include "tools/VeltranoNoteFinderDlg.h"
#include "tools/VocalReductionDlg.h"

namespace vl4::mw {

namespace {
// Stands in for a capture window that is not built yet: hidden, never shown.
class PlainToolWindow : public QWidget {
public:
    PlainToolWindow(const char* name, QWidget* parent) : QWidget(parent, Qt::Tool) {
        setObjectName(QString::fromLatin1(name));
        hide();
    }
};
}  // namespace

QWidget* MakeProgramToolWindow(const char* name, QWidget* parent) {
    if (name && std::strcmp(name, "SnifferWindowYouTubeDlg") == 0) return MakeVideoPageWindow(parent);
    if (name && std::strcmp(name, "SnifferWindowMainDlg") == 0) return MakeSniffedMediaWindow(parent);
    const auto* main = dynamic_cast<CVeltrano4Dlg*>(parent);
    if (QWidget* w = vl4::tools::MakeToolWindow(name, parent, main ? main->Context().settingsPath : std::string()))
        return w;
    return new PlainToolWindow(name ? name : "", parent);
}

}  // namespace vl4::mw

namespace {
// Order of m_toolWindows (OnInitDialog).
constexpr std::size_t kEqWindow = 0, kVocalStrip = 3, kNoteFinder = 4;
}  // namespace

CVeltranoEQGenericDlg* CVeltrano4Dlg::EqDlg() const {
    return dynamic_cast<CVeltranoEQGenericDlg*>(ToolWindow(kEqWindow));
}

CVocalReductionDlg* CVeltrano4Dlg::VocalDlg() const {
    return dynamic_cast<CVocalReductionDlg*>(ToolWindow(kVocalStrip));
}

CVeltranoNoteFinderDlg* CVeltrano4Dlg::NoteFinderDlg() const {
    return dynamic_cast<CVeltranoNoteFinderDlg*>(ToolWindow(kNoteFinder));
}

int CVeltrano4Dlg::RunModal(QDialog* dialog) {
    return m_seams.dialogRunner ? m_seams.dialogRunner(dialog) : dialog->exec();
}

void CVeltrano4Dlg::SetupToolWindows() {
    if (!m_toolHost) m_toolHost = std::make_unique<vl4::mw::ToolWindowHost>(*this);
    if (auto* eq = EqDlg()) eq->SetHost(m_toolHost.get());
    if (auto* vr = VocalDlg()) vr->SetHost(m_toolHost.get());
    WireCaptureWindows();
    // The note finder's Close button and close box end note-finder mode here.
    if (auto* nf = NoteFinderDlg()) nf->SetCloseHandler([this] { OnNoteFinderOff(); });
    // The note finder's button: the window's template hides both of its faces, which
    // would leave the finder out of reach; the "on" face shows while the mode is off.
    if (QWidget* on = Control(cmd::OnNoteFinderOn)) on->show();
}

// ------------------------------------------------------------------ the output stream's stages

void CVeltrano4Dlg::AttachToolStages() {
    vl4::audio::EffectChain* chain = m_pPlayer ? m_pPlayer->OutputEffects() : nullptr;
    if (auto* eq = EqDlg()) {
        // A new target for the new stream; the old one (whose stream the player freed)
        // goes only after the window has let go of it.
        auto target = chain ? std::make_shared<CEqChainTarget>(chain) : std::shared_ptr<CEqChainTarget>();
        eq->ResetEffects(target.get());
        m_eqTarget = std::move(target);
    }
    if (auto* vr = VocalDlg()) {
        vr->SetChannel(chain);
        if (chain) vr->Refresh(0);  // the level in force is heard on the new stream at once
    }
}

void CVeltrano4Dlg::ShowEqInWindow(const std::string& presetName, const CEqSettings& values, int displayOnly) {
    if (auto* eq = EqDlg()) eq->ApplySettings(presetName, &values, displayOnly);
}

void CVeltrano4Dlg::ShowVocalLevelInStrip(int level, int displayOnly) {
    if (auto* vr = VocalDlg()) vr->SetLevelAndRefresh(level, displayOnly);
}

std::string CVeltrano4Dlg::EqDefaultPresetName() const {
    auto* eq = EqDlg();
    return eq ? eq->GetDefaultPresetName() : std::string("Flat");
}

// ------------------------------------------------------------------ what the equaliser and the vocal strip report

namespace vl4::mw {

bool ToolWindowHost::SongOpen() const { return m_dlg.m_rules && m_dlg.m_pPlayer && m_dlg.m_pPlayer->IsOpen(); }

void ToolWindowHost::OnEqSettingsChanged(const std::string& presetName, const CEqSettings* values) {
    if (SongOpen()) m_dlg.m_rules->StoreEqAtPosition(presetName, values);
}

void ToolWindowHost::OnReapplyEq() {
    if (SongOpen()) m_dlg.m_rules->OnReapplyEqAtPosition();
}

void ToolWindowHost::OnVocalLevelChanged(int level) {
    if (SongOpen()) m_dlg.m_rules->StoreVocalLevelAtPosition(level);
}

}  // namespace vl4::mw

// ------------------------------------------------------------------ buttons

void CVeltrano4Dlg::OnToggleEq() {
    QWidget* eq = ToolWindow(kEqWindow);
    if (!eq) return;
    if (eq->isVisible()) {
        eq->hide();
    } else {
        eq->showNormal();
        eq->raise();
    }
}

void CVeltrano4Dlg::OnToggleVocalReduction() {
    QWidget* strip = ToolWindow(kVocalStrip);
    QWidget* button = Control(cmd::OnToggleVocalReduction);
    if (!strip || !button) return;
    if (m_vocalStripVisible == 0) {
        const QRect screenRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        if (auto* vr = VocalDlg())
            vr->ShowUnder(screenRect);
        else {
            strip->move(screenRect.left() - 2, screenRect.bottom() + 1);
            strip->show();
        }
        m_vocalStripVisible = 1;
    } else {
        strip->hide();
        m_vocalStripVisible = 0;
    }
}

void CVeltrano4Dlg::OnOptions() {
    SOptionsValues values;
    values.playMode = m_context.playModeSetting;
    values.autoPlay = m_context.autoPlayOnOpen;
    values.alwaysOnTop = m_context.alwaysOnTop;
    values.customTempo = m_context.customTempoValues;
    {
        CDefaultFileLocationsDlg dlg(this, values, m_context.settingsPath);
        if (RunModal(&dlg) == QDialog::Accepted) {
            // The dialog has written the settings and updated `values`: they are in force now.
            m_context.playModeSetting = values.playMode;
            m_context.autoPlayOnOpen = values.autoPlay;
            m_context.alwaysOnTop = values.alwaysOnTop;
            m_context.customTempoValues = values.customTempo;
            for (int id = cmd::OnTempoPreset1; id <= cmd::OnTempoPreset5; ++id)
                if (QWidget* b = Control(id)) b->update();  // the tempo buttons show the new values
        }
    }
    // Whatever the result: topmost as the setting says, the window redrawn.
    const bool onTop = m_context.alwaysOnTop == 1;
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) != onTop) {
        const bool shown = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        if (shown) show();
    }
    update();
}

// ------------------------------------------------------------------ note finder

void CVeltrano4Dlg::OnNoteFinderOn() {
    SwapPair(cmd::OnNoteFinderOn, cmd::OnNoteFinderOff);
    m_noteFinderMode = 1;
    if (m_pPlayer && m_pPlayer->IsOpen() && m_pPlayer->IsActive()) {
        if (m_rules)
            m_rules->OnPause();
        else
            m_pPlayer->TogglePause();
    }
    EnableAllControls(false);
    auto* slider = static_cast<QSlider*>(Control(cmd::PositionSlider));
    const double t = m_pPlayer && m_pPlayer->IsOpen()
                         ? m_pPlayer->BytesToSeconds(static_cast<std::uint64_t>(std::max(0, slider->value())) * 100u)
                         : 0.0;
    auto* nf = NoteFinderDlg();
    if (!nf) return;
    nf->SetSampleRate(m_pPlayer && m_pPlayer->GetSampleRate() > 0 ? m_pPlayer->GetSampleRate() : 44100);
    nf->SetStartTime(t);
    nf->SetDuration(m_noteFinderSeconds);
    // The workspace's working audio file; a file that cannot be opened leaves the finder silent.
    if (!m_songPath.empty()) nf->LoadFile(m_songPath);
    nf->show();
    nf->raise();
}

void CVeltrano4Dlg::OnNoteFinderOff() {
    if (m_noteFinderMode == 0) return;  // the finder's close after the mode already ended
    SwapPair(cmd::OnNoteFinderOff, cmd::OnNoteFinderOn);
    m_noteFinderMode = 0;
    auto* nf = NoteFinderDlg();
    if (nf) m_noteFinderSeconds = nf->GetDuration();
    EnableAllControls(true);
    UpdateControlStates();
    if (nf) {
        nf->FreeStream();
        nf->hide();
    }
    // The song stays paused.
}

void CVeltrano4Dlg::NoteFinderClick(const QPoint& globalPos) {
    if (!m_chart || !m_pPlayer || !m_pPlayer->IsOpen()) return;
    const QPoint p = m_chart->mapFromGlobal(globalPos);
    const SChartHitInfo* hit = m_chart->HitTestZone(p.x(), p.y());
    if (!hit || (hit->zone != 2 && hit->zone != 3)) return;
    CChartAxis* axis = m_chart->GetBottomAxis();
    if (!axis) return;
    const double t = axis->ScreenToValue(p.x()) / 1000.0;
    if (t < 0.0 || t > m_songSeconds) return;
    if (m_rules) m_rules->JumpToPosition(t, 0);
    if (auto* nf = NoteFinderDlg()) nf->SetStartTime(t);
}
