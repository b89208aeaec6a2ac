// The loop and marker commands that work at the play position: loop controls,
// making a loop with its start and end, moving between loops, deleting loops,
// adding markers and nudging the marker or loop edge under the mouse.
#include <algorithm>

#include "common/MessageBoxes.h"
#include "platform/sys/Clock.h"
#include "timeline/PlaybackRules.h"

void CPlaybackRules::OnLoopControlsOn() {
    m_window.ShowLoopControls(true, "Loop Controls: On");
    m_chart.SetBypassAllLoops(0, true);
    m_window.RecordProjectStep();
}

void CPlaybackRules::OnLoopControlsOff() {
    m_window.ShowLoopControls(false, "Loop Controls: Off");
    m_chart.SetBypassAllLoops(1, true);
    m_window.RecordProjectStep();
}

void CPlaybackRules::EnsureLoopControlsOn() {
    if (m_chart.GetLoopCount() != 1) return;
    m_window.ShowLoopControls(true, "Loop Controls: On");
    m_chart.SetBypassAllLoops(0, false);
    m_chart.RefreshCtrl(0);
}

SLoopValues CPlaybackRules::NewLoopValues() const {
    SLoopValues v;
    v.pitch = m_window.GetPitchSlider();
    v.tempo = m_window.GetTempoSlider();
    v.repeatCount = -1;
    v.delay = 0;
    v.stStartTempo = 10000;
    v.stEndTempo = 10000;
    v.stPercentChange = 0;
    v.stOff = 1;
    v.eqPresetName = m_window.GetDefaultPresetName();
    v.eq = nullptr;
    v.vrLevel = 0;
    return v;
}

bool CPlaybackRules::CompleteLoop(int result) {
    if (result != 1) return false;
    m_selectedLoop = m_chart.GetLoopCount() - 1;
    EnsureLoopControlsOn();
    m_window.RecordProjectStep();
    return true;
}

bool CPlaybackRules::LoopStartAt(double t) { return CompleteLoop(m_chart.SetNewLoopStart(t, NewLoopValues())); }
bool CPlaybackRules::LoopEndAt(double t) { return CompleteLoop(m_chart.SetNewLoopEnd(t, NewLoopValues())); }

void CPlaybackRules::OnLoopPrev() {
    if (!m_window.IsLoopControlsOn()) return MessageBeep();
    const double p = m_chart.GetPrevLoopStart(SliderSeconds() + 0.05);
    if (p < 0) return MessageBeep();
    const std::int64_t now = vl4::sys::CurrentClock().NowMs();
    m_loopPrevPressTick = now;
    if (m_loopPrevTick >= 0 && now - m_loopPrevTick < 500) {
        m_loopPrevTick = -1;  // a third quick press counts as a first one
        OnLoopPrevPrev();
        return;
    }
    m_loopPrevTick = now;
    JumpToPosition(p + 0.0002, 3);
}

void CPlaybackRules::OnLoopPrevPrev() {
    if (!m_window.IsLoopControlsOn()) return MessageBeep();
    const double u = SliderSeconds() + 0.07;
    if (m_chart.FindLoopAt(u, true) < 0) {
        OnLoopPrev();
        return;
    }
    const double p = m_chart.GetPrevLoopStart(u);
    const double p2 = m_chart.GetPrevLoopStart(p - 0.07);
    if (p2 < 0) return MessageBeep();
    JumpToPosition(p2 + 0.0002, 3);
}

void CPlaybackRules::OnLoopNextNext() {
    if (!m_window.IsLoopControlsOn()) return MessageBeep();
    const double n = m_chart.GetNextLoopStart(SliderSeconds());
    if (n < 0) return MessageBeep();
    JumpToPosition(n + 0.0002, 3);
}

void CPlaybackRules::OnLoopNext() {
    if (!m_window.IsLoopControlsOn()) return MessageBeep();
    const int i = m_chart.FindLoopAt(SliderSeconds(), true);
    if (i < 0) return MessageBeep();
    m_loopJumpPending = 1;
    double shown = 0.0;
    if (m_player.IsActive()) {
        const double s = m_chart.GetLoopStart(i);
        if (!m_chart.AdvanceLoopPass(i)) {
            // This pass ends the looping: on past the loop's end. The loop is
            // left here and now, as the tick would leave it, so that the
            // tick does not count the pass a second time (a speed-trained
            // loop would start its ramp again).
            shown = m_chart.GetLoopEnd(i);
            m_chart.RestartLoop(i);
            m_currentLoop = -1;
            const std::int64_t b = m_player.SecondsToBytes(shown + 0.001);
            if (b >= 0) SeekWithoutNotify(static_cast<std::uint64_t>(b));
        } else {
            shown = s;
            const std::int64_t b = m_player.SecondsToBytes(s);
            if (b >= 0) SeekWithoutNotify(static_cast<std::uint64_t>(b));
        }
    } else {
        shown = m_chart.GetLoopEnd(i);
        const std::int64_t b = m_player.SecondsToBytes(shown);
        UpdatePositionDisplay(0, 0, b >= 0 ? static_cast<std::uint64_t>(b) : 0);
        m_restartPending = 1;
    }
    m_chart.SetPosition(shown, 0);
    const std::int64_t b = m_player.SecondsToBytes(shown);
    m_window.SetPositionSlider(b >= 0 ? b / 100 : 0);
    m_loopJumpPending = 0;
}

void CPlaybackRules::OnLoopDelete() {
    const int i = m_chart.FindLoopAt(SliderSeconds(), false);
    if (i < 0) return MessageBeep();
    DeleteLoopByIndex(i);
}

void CPlaybackRules::DeleteLoopByIndex(int index) {
    m_chart.DeleteLoop(index);
    // The last loop that is left (none when the list is empty); never the slot
    // of a loop that no longer exists.
    m_selectedLoop = m_chart.GetLoopCount() - 1;
    ShowSettingsAt(SliderSeconds(), 0, 0);
    m_currentLoop = -1;
    m_window.RecordProjectStep();
}

void CPlaybackRules::DeleteAllLoops() {
    m_selectedLoop = -1;
    m_chart.ClearLoops();
    ShowSettingsAt(SliderSeconds(), 0, 0);
    m_currentLoop = -1;
    m_window.RecordProjectStep();
}

void CPlaybackRules::OnAddMarker() {
    m_chart.AddMarker(std::string(), SliderSeconds());
    m_window.RecordProjectStep();
}

void CPlaybackRules::AddMarkerKey() {
    if (m_chart.AddMarker(std::string(), SliderSeconds()) == 1) m_window.RecordProjectStep();
}

void CPlaybackRules::NudgeTarget(const SChartDragTarget* target, bool forward) {
    if (!target) return MessageBeep();
    if (target->kind != 0 && target->kind != 1) return;
    const double v = target->kind == 0
                         ? m_chart.GetMarkerTime(target->index)
                         : (target->edge == 0 ? m_chart.GetLoopStart(target->index) : m_chart.GetLoopEnd(target->index));
    double n = 0.0;
    if (forward) {
        if (!(v < m_songSeconds)) return;
        n = std::min(v + 0.1, m_songSeconds);
    } else {
        if (!(v > 0)) return;
        n = std::max(v - 0.1, 0.0);
    }
    const int moved = target->kind == 0 ? m_chart.MoveMarker(target->index, n)
                                        : m_chart.MoveLoopEdge(target->index, target->edge, n);
    if (moved == 1) m_window.RecordProjectStep();
}
