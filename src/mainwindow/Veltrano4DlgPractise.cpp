// The main window's practising: the playback rules wired to the player seam,
// the window's controls and the timeline chart; the transport, tempo, pitch,
// zoom, loop and marker commands; the shortcut keys; the chart's mouse.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <algorithm>

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "platform/sys/IniFile.h"
#include "tools/EditLoopDlg.h"
#include "tools/VeltranoEQProDlg.h"
#include "common/ToolHelpers.h"
#include "mainwindow/PractiseView.h"
#include "songfiles/SongFilesController.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "practise/CommandIds.h"
#include "practise/KeyboardShortcuts.h"
#include "practise/PlaybackRules.h"
#include "practise/PracticeValues.h"


using namespace vl4::mw;

namespace {

constexpr int kThumbTrack = 5;  // the thumb moves (any code but kEndTrack)
constexpr int kLineStep = 1;

}  // namespace

void CVeltrano4Dlg::SetupPractise() {
    m_chart->SetOwnerWindow(this);
    m_chart->SetupStandardChart(12);
    if (m_context.markerLoopFontSize >= 8 && m_context.markerLoopFontSize <= 16) m_chart->SetLabelFont(m_context.markerLoopFontSize, 0);
    m_marks->InitEqSettings(CEqSettings::kKindEq);
    m_chart->SetMarks(m_marks);
    m_windowAdapter = std::make_unique<WindowRulesAdapter>(*this);
    m_rules = std::make_unique<CPlaybackRules>(m_pPlayer.get(), *m_marks, *m_windowAdapter);
    m_rules->UseProcessingQuality(m_context.processingQuality);
    m_rules->SetSettingsPath(m_context.settingsPath);
    m_gapTimer = new QTimer(this);
    connect(m_gapTimer, &QTimer::timeout, this, [this] {
        if (m_rules) m_rules->OnLoopGapTimer();
    });
}

void CVeltrano4Dlg::RecordProjectStep() { SetSavedState(0, 1); }

// A new song in the player: the rules start over at its beginning.
void CVeltrano4Dlg::ResetPractiseForSong() {
    if (!m_rules) return;
    m_rules->ResetForSong(m_songSeconds);
    m_chartHoverSet = false;
    m_chartDrag = ChartDrag::None;
    m_zoomSeconds = -1.0;
    m_rules->ShowSettingsAt(0.0, 0, 0);
    m_rules->ApplyVolume();
    m_rules->UpdatePositionDisplay(1, 1, 0);
    Label(cmd::StatusText)->SetText("Idle");  // the peak scan's progress is over
}

void CVeltrano4Dlg::UpdatePositionDisplay() {
    if (!m_pPlayer || !m_pPlayer->IsOpen() || !m_rules) return;
    m_rules->UpdatePositionDisplay(1, 1, m_pPlayer->GetPositionBytes());
}

// ------------------------------------------------------------------ transport, tempo, pitch

void CVeltrano4Dlg::OnPlay() {
    if (m_pPlayer && m_pPlayer->IsOpen()) m_rules->OnPlay();
}

void CVeltrano4Dlg::OnPause() {
    if (m_pPlayer && m_pPlayer->IsOpen()) m_rules->OnPause();
}

void CVeltrano4Dlg::OnStop() {
    if (m_pPlayer && m_pPlayer->IsOpen()) m_rules->OnStop();
}

vl4::ui::LRESULT CVeltrano4Dlg::OnPlayerNotify(int code, vl4::ui::LPARAM value) {
    if (!m_rules || !m_pPlayer || !m_pPlayer->IsOpen()) return 1;
    return m_rules->OnPlayerNotify(code, static_cast<long>(value));
}

void CVeltrano4Dlg::CycleTuning() {
    if (!m_rules) return;
    m_rules->CycleTuning();
}

// One slider event: kind 0 a key or page step, 1 a thumb move, 2 the thumb's release.
// Steps are followed by the end of the track, as the thumb's release is.
void CVeltrano4Dlg::OnHScroll(int id) { OnSliderEvent(id, 2); }

void CVeltrano4Dlg::OnSliderEvent(int id, int kind) {
    auto* s = static_cast<QSlider*>(Control(id));
    if (!m_rules || !s) return;
    if (s->value() != s->sliderPosition()) {
        QSignalBlocker b(s);
        s->setValue(s->sliderPosition());
    }
    auto run = [&](int code) {
        switch (id) {
            case cmd::PositionSlider: m_rules->OnPositionSliderScroll(code); break;
            case cmd::TempoSlider: m_rules->OnTempoSliderScroll(code, s->value()); break;
            case cmd::PitchSlider: m_rules->OnPitchSliderScroll(code, s->value()); break;
            case cmd::VolumeSlider: m_rules->SetVolume(s->value()); break;
            case cmd::ZoomSlider: {
                const auto z = practise::ZoomFromSlider(s->value(), static_cast<int>(m_songSeconds));
                // The project file takes the new view once, when the thumb is let go.
                SetZoom(z.seconds, z.text, -1, code == practise::kEndTrack);
                break;
            }
            default: break;
        }
    };
    if (kind == 0) {
        run(kLineStep);
        if (id != cmd::VolumeSlider) run(practise::kEndTrack);
    } else if (kind == 1) {
        run(kThumbTrack);
    } else if (id != cmd::VolumeSlider) {
        run(practise::kEndTrack);
    }
}

void CVeltrano4Dlg::SetZoom(double seconds, const std::string& text, int slider, bool save) {
    m_zoomSeconds = seconds;
    Label(cmd::ZoomText)->SetText(QString::fromStdString(text));
    if (slider >= 0) {
        auto* z = static_cast<QSlider*>(Control(cmd::ZoomSlider));
        QSignalBlocker b(z);
        z->setValue(std::min(slider, z->maximum()));
    }
    m_chart->SetViewWindow(seconds, 0, 0.0);
    // The view is part of the project: the current step's file takes it, with no new step.
    if (save && m_pPlayer && m_pPlayer->IsOpen() && m_files) m_files->WriteCurrentStep();
}

// ------------------------------------------------------------------ the loop and marker editors

void CVeltrano4Dlg::EditLoop(int index) {
    const SLoopRecord* r = m_marks->Loops().GetLoop(index);
    if (!r) return;
    m_rules->SelectLoop(index);
    CEditLoopDlg dlg(r->name, r->bypass, r->start, r->end, r->pitch, r->tempo, r->eqPresetName, r->vrLevel,
                     r->repeatCount, r->delay, r->stStartTempo, r->stEndTempo, r->stPercentChange, r->stOff,
                     m_songSeconds, this, m_context.settingsPath);
    const int result = m_seams.dialogRunner ? m_seams.dialogRunner(&dlg) : dlg.exec();
    if (result != QDialog::Accepted) return;
    auto* eq = m_toolWindows.empty() ? nullptr : dynamic_cast<CVeltranoEQGenericDlg*>(m_toolWindows[0]);
    ApplyEditedLoop(m_marks->EditLoops(), index, dlg, eq);
    m_marks->Changed({true, false, false, false});
    m_rules->ShowSettingsAt(m_rules->SliderSeconds(), 1, 1);
    RecordProjectStep();
}

void CVeltrano4Dlg::EditMarker(int index) {
    SMarkerRecord* m = m_marks->EditMarkers().GetMarker(index);
    if (!m) return;
    CEditMarkerDlg dlg(m->name, m->time, m_songSeconds, this);
    const int result = m_seams.dialogRunner ? m_seams.dialogRunner(&dlg) : dlg.exec();
    if (result != QDialog::Accepted) return;
    m->name = dlg.m_label;
    m->time = dlg.m_position;
    m_marks->Changed({false, true, false, false});
    RecordProjectStep();
}

// ------------------------------------------------------------------ commands

// Either follow mode centres the cursor at once.
void CVeltrano4Dlg::SetFollowMode(int mode) {
    if (mode == 0) SwapPair(cmd::OnFollowCentred, cmd::OnFollowPaged);
    else SwapPair(cmd::OnFollowPaged, cmd::OnFollowCentred);
    m_chart->SetFollowMode(mode);
    m_chart->ScrollToCursor(3);
}

void CVeltrano4Dlg::SwitchPlayMode(bool transcribe) {
    if (m_rules) {
        if (transcribe) m_rules->OnSwitchToTranscribe();
        else m_rules->OnSwitchToPerformance();
    }
    UpdateControlStates();
}

void CVeltrano4Dlg::ZoomToPreset(int index) {
    const auto z = practise::ZoomPreset(index);
    SetZoom(z.seconds, z.text, z.slider, true);
}

void CVeltrano4Dlg::ZoomToAll() {
    const auto z = practise::ZoomAll(static_cast<int>(m_songSeconds));
    SetZoom(z.seconds, z.text, z.slider, true);
}

void CVeltrano4Dlg::StepZoom(bool in) {
    double length = 0, centre = 0;
    m_chart->GetViewRange(length, centre);
    if (length < 0) length = m_songSeconds;
    const auto z = in ? practise::ZoomIn(length, m_songSeconds) : practise::ZoomOut(length, m_songSeconds);
    SetZoom(z.seconds, z.text, z.slider, true);
}

// The interval sign: the pitch in force takes the new sign (when it is not 0).
void CVeltrano4Dlg::SetPitchSign(int sign) {
    if (sign < 0) SwapPair(cmd::OnPitchSignNegative, cmd::OnPitchSignPositive);
    else SwapPair(cmd::OnPitchSignPositive, cmd::OnPitchSignNegative);
    WithSongRules([sign](CPlaybackRules& r) {
        const int cents = r.GetPitch();
        if (cents != 0) r.SetPitchValue(sign * std::abs(cents));
    });
}

void CVeltrano4Dlg::SetPitchInterval(int index) {
    // The button that makes the sign positive shows while it is negative.
    const int sign = Control(cmd::OnPitchSignPositive)->isHidden() ? 1 : -1;
    WithSongRules([sign, index](CPlaybackRules& r) { r.SetPitchValue(practise::IntervalPitch(sign, index)); });
}

void CVeltrano4Dlg::EditLoopAtPosition() {
    if (!m_rules || !m_pPlayer || !m_pPlayer->IsOpen()) return;
    const int i = m_marks->Loops().FindLoopAt(m_rules->SliderSeconds(), false);
    if (i < 0) return MessageBeep(vl4::ui::mb::kSimpleBeep);
    EditLoop(i);
}

// The chart's menu works on the marker or loop handle under the mouse.
void CVeltrano4Dlg::EditChartMenuTarget() {
    if (!m_rules || !m_chartHoverSet) return;
    if (m_chartHover.kind == 0) EditMarker(m_chartHover.index);
    else if (m_chartHover.kind == 1) EditLoop(m_chartHover.index);
}

void CVeltrano4Dlg::DeleteChartMenuTarget(bool all) {
    if (!m_rules || !m_chartHoverSet) return;
    if (m_chartHover.kind == 0) {
        if (all) m_marks->ClearMarkers();
        else m_marks->DeleteMarker(m_chartHover.index);
        m_chartHoverSet = false;
        m_chart->RefreshCtrl(1);
        RecordProjectStep();
    } else if (m_chartHover.kind == 1) {
        if (all) m_rules->DeleteAllLoops();
        else m_rules->DeleteLoopByIndex(m_chartHover.index);
        m_chartHoverSet = false;
    }
}

void CVeltrano4Dlg::SetChartFontSize(int size) {
    if (!m_chartHoverSet) return;
    m_context.markerLoopFontSize = size;
    m_chart->SetLabelFont(size, 0);
    m_chart->RefreshCtrl(1);
    vl4::sys::WriteProfileString("Veltrano 4", "markerloop_fontsize", std::to_string(size), m_context.settingsPath);
}

void CVeltrano4Dlg::ClearChartSelection() {
    if (!m_rules || !m_pPlayer || !m_pPlayer->IsOpen()) return;
    m_chart->SetSelection(-1.0, -1.0, 3);
    m_chart->RefreshCtrl(1);
    RecordProjectStep();
}

// The single-key shortcuts and the accelerators, routed by the table.
bool CVeltrano4Dlg::PractiseKey(QKeyEvent* key) {
    practise::KeyContext context;
    context.songOpen = !m_songPath.empty() && m_pPlayer && m_pPlayer->IsOpen();
    context.playerActive = m_pPlayer && m_pPlayer->IsActive();
    QWidget* on = Control(cmd::OnLoopControlsOn);
    context.loopControlsOnVisible = on && !on->isHidden();
    const auto result = practise::RouteKeyPress(key->key(), key->modifiers(), key->isAutoRepeat(), context);
    if (result.route == practise::KeyRoute::Deliver) return false;
    OnCommand(result.command);
    return true;
}

// While the loop waits between repetitions, only Space and the left mouse
// button reach the window, and either ends the wait.
bool CVeltrano4Dlg::FilterLoopGapInput(QEvent* event) {
    if (!m_rules || !m_rules->IsInLoopGap()) return false;
    switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) m_rules->EndLoopGap();
            return true;
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) m_rules->EndLoopGap();
            return true;
        case QEvent::KeyRelease:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::Shortcut:
            return true;
        default: return false;
    }
}

// ------------------------------------------------------------------ the chart's mouse

double CVeltrano4Dlg::ChartSeconds(int x, bool clamp) const {
    CChartAxis* axis = m_chart->GetBottomAxis();
    double t = axis ? axis->ScreenToValue(x) / 1000.0 : 0.0;
    if (clamp) t = std::clamp(t, 0.0, std::max(0.0, m_songSeconds));
    return t;
}

void CVeltrano4Dlg::ShowChartMenu(const QPoint& chartPoint) {
    ShowMenu(cmd::ChartMenu, m_chart->mapToGlobal(chartPoint));
}

vl4::ui::LRESULT CVeltrano4Dlg::OnChartLButtonDown(vl4::ui::LPARAM point) {
    if (!m_pPlayer || !m_pPlayer->IsOpen() || !m_rules) return 1;
    const int x = ChartParamX(point), y = ChartParamY(point);
    const double t = ChartSeconds(x, true);
    m_dragLast = -1.0;
    if (m_chartHoverSet) {
        if (m_chartHover.kind == 1) m_rules->SelectLoop(m_chartHover.index);
        m_dragTarget = m_chartHover;
        switch (m_chartHover.kind) {
            case 0: m_chartDrag = ChartDrag::Marker; break;
            case 1: m_chartDrag = ChartDrag::LoopEdge; break;
            case 2: m_chartDrag = ChartDrag::SelectionEdge; break;
            default: m_chartDrag = ChartDrag::Playhead; break;
        }
        return 1;
    }
    const SChartHitInfo* hit = m_chart->HitTestZone(x, y);
    const int zone = hit ? hit->zone : 0;
    if (zone == 1) {
        if (m_marks->AddMarker("", t) != 1) MessageBeep();
        RecordProjectStep();
    } else if (zone == 2) {
        m_chartDrag = ChartDrag::Plot;
        m_dragX0 = x;
        m_dragMaxDistance = 0;
        m_dragAnchor = -1.0;
    } else if (zone == 3) {
        m_rules->SelectLoop(m_marks->Loops().FindLoopAt(t, true));
        m_rules->JumpToPosition(t, 0);
    }
    return 1;
}

vl4::ui::LRESULT CVeltrano4Dlg::OnChartMouseMove(vl4::ui::LPARAM point) {
    if (!m_pPlayer || !m_pPlayer->IsOpen() || !m_rules) return 1;
    const int x = ChartParamX(point), y = ChartParamY(point);
    if (m_chartDrag == ChartDrag::None) {
        const SChartDragTarget* target = m_chart->UpdateHoverCursorAt(QPoint(x, y));
        const bool changed = (target != nullptr) != m_chartHoverSet ||
                             (target && (target->kind != m_chartHover.kind || target->index != m_chartHover.index ||
                                         target->edge != m_chartHover.edge));
        if (changed) {
            m_chartHoverSet = target != nullptr;
            if (target) m_chartHover = *target;
            m_chart->RefreshCtrl(1);
        }
        return 1;
    }
    m_dragPoint = point;
    const SChartHitInfo* hit = m_chart->HitTestZone(x, y);
    const SChartHitInfo info = hit ? *hit : SChartHitInfo{};
    if (!m_pPlayer->IsActive()) {
        if (info.sideStrip == 1) m_chart->ScrollLeft(1.0);
        else if (info.sideStrip == 3) m_chart->ScrollRight(1.0);
    }
    const double t = ChartSeconds(x, true);
    switch (m_chartDrag) {
        case ChartDrag::Marker:
            m_dragLast = t;
            m_marks->MoveMarker(m_dragTarget.index, t);
            m_chart->RefreshCtrl(1);
            break;
        case ChartDrag::LoopEdge: {
            m_dragLast = t;
            m_marks->MoveLoopEdge(m_dragTarget.index, m_dragTarget.edge, t);
            m_chart->RefreshCtrl(1);
            m_rules->ShowSettingsAtPlayPosition();
            break;
        }
        case ChartDrag::SelectionEdge: {
            m_dragLast = t;
            const int row = info.zone == 2 ? info.row : 3;
            m_dragTarget.edge = m_chart->SetSelectionEdge(m_dragTarget.edge, t, row);
            m_chart->RefreshCtrl(1);
            break;
        }
        case ChartDrag::Playhead:
            m_dragLast = t;
            m_rules->DragPlayheadMove(t);
            break;
        case ChartDrag::Plot: {
            if (info.zone != 2) break;
            m_dragMaxDistance = std::max(m_dragMaxDistance, std::abs(x - m_dragX0));
            if (m_dragMaxDistance < 5) break;
            if (m_dragAnchor < 0) {
                m_dragAnchor = ChartSeconds(m_dragX0, true);
                break;
            }
            const int row = m_pPlayer->GetChannels() == 1 ? 3 : info.row;
            m_chart->SetSelection(m_dragAnchor, t, row);
            m_chart->RefreshCtrl(1);
            break;
        }
        case ChartDrag::None: break;
    }
    return 1;
}

void CVeltrano4Dlg::FollowDragWithView() {
    // Only while playing in centred follow mode does the view scroll under a
    // still pointer; a drag that has not moved yet has nothing to follow.
    if (m_chartDrag == ChartDrag::None || m_chartDrag == ChartDrag::Playhead) return;
    if (!m_chart || m_chart->GetFollowMode() != 0 || !m_pPlayer || !m_pPlayer->IsActive()) return;
    if ((m_chartDrag == ChartDrag::Plot ? m_dragAnchor : m_dragLast) < 0) return;
    OnChartMouseMove(m_dragPoint);
}

vl4::ui::LRESULT CVeltrano4Dlg::OnChartLButtonUp(vl4::ui::WPARAM, vl4::ui::LPARAM point) {
    const ChartDrag drag = m_chartDrag;
    m_chartDrag = ChartDrag::None;
    if (!m_pPlayer || !m_pPlayer->IsOpen() || !m_rules) return 1;
    const int x = ChartParamX(point), y = ChartParamY(point);
    switch (drag) {
        case ChartDrag::Marker:
        case ChartDrag::LoopEdge:
        case ChartDrag::SelectionEdge:
            RecordProjectStep();
            break;
        case ChartDrag::Playhead: m_rules->DragPlayheadRelease(); break;
        case ChartDrag::Plot: {
            const SChartHitInfo* hit = m_chart->HitTestZone(x, y);
            if (!hit || hit->zone != 2) break;
            if (m_dragMaxDistance >= 5) RecordProjectStep();
            else m_rules->LoopStartAt(ChartSeconds(x, false));
            m_chart->RefreshCtrl(1);
            break;
        }
        case ChartDrag::None: break;
    }
    return 1;
}

vl4::ui::LRESULT CVeltrano4Dlg::OnChartRButtonUp(vl4::ui::LPARAM point) {
    if (!m_pPlayer || !m_pPlayer->IsOpen() || !m_rules) return 1;
    const int x = ChartParamX(point), y = ChartParamY(point);
    const SChartHitInfo* hit = m_chart->HitTestZone(x, y);
    const int zone = hit ? hit->zone : 0;
    if (zone == 1 && m_chartHoverSet) {
        if (m_chartHover.kind == 1) m_rules->SelectLoop(m_chartHover.index);
        ShowChartMenu(QPoint(x, y));
    } else if (zone == 2) {
        m_rules->LoopEndAt(ChartSeconds(x, true));
        m_chart->RefreshCtrl(1);
    }
    return 1;
}
