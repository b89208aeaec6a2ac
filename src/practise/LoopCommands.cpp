// The loop and marker commands that work at the play position: loop controls,
// making a loop with its start and end, moving between loops, deleting loops,
// adding markers and nudging the marker or loop edge under the mouse.
#include <algorithm>

#include "common/MessageBoxes.h"
#include "platform/sys/Clock.h"
#include "practise/PlaybackRules.h"

// The on and off commands each set the display and the bypass-all flag together, and the flag is
// the inverse of the display: controls on means bypass 0. Changing one without the other would
// show a state the loops do not follow.
void CPlaybackRules::OnLoopControlsOn() {
    m_window.ShowLoopControls(true, "Loop Controls: On");
    m_marks.SetBypassAllLoops(0);
    m_window.RecordProjectStep();
}

void CPlaybackRules::OnLoopControlsOff() {
    m_window.ShowLoopControls(false, "Loop Controls: Off");
    m_marks.SetBypassAllLoops(1);
    m_window.RecordProjectStep();
}

// Acts only when the list holds exactly one loop, so finishing the first loop turns looping on
// while later loops leave the user's choice alone. It records no project step, because
// CompleteLoop records one afterwards that covers both changes.
void CPlaybackRules::EnsureLoopControlsOn() {
    if (m_marks.Loops().GetCount() != 1) return;
    m_window.ShowLoopControls(true, "Loop Controls: On");
    m_marks.SetBypassAllLoops(0);
    m_window.RefreshChart(0);
}

// The new loop takes the current pitch and tempo, repeats without end (-1) and has speed training
// off (stOff 1). Tempos are in hundredths, so 10000 is 100.00. The name stays empty, which makes
// the list choose one.
SLoopValues CPlaybackRules::NewLoopValues() const {
    SLoopValues v;
    v.pitch = m_pitch;
    v.tempo = m_tempo;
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

// Only a result of 1 means that both edges are now set. A negative result is a refusal and beeps;
// anything else leaves the loop waiting for its other edge, with no step recorded.
bool CPlaybackRules::CompleteLoop(int result) {
    if (result < 0) MessageBeep();
    if (result != 1) return false;
    // A finished loop is appended, so it is the last one.
    m_selectedLoop = m_marks.Loops().GetCount() - 1;
    EnsureLoopControlsOn();
    m_window.RecordProjectStep();
    return true;
}

bool CPlaybackRules::LoopStartAt(double t) { return CompleteLoop(m_marks.SetNewLoopStart(t, NewLoopValues())); }
bool CPlaybackRules::LoopEndAt(double t) { return CompleteLoop(m_marks.SetNewLoopEnd(t, NewLoopValues())); }

// One press goes to the start of the current or previous loop; a second within 500 ms goes one
// loop further back. With loops starting at 10 and 20 and the position at 25, the first press
// lands on 20.0002 and the second on 10.0002.
void CPlaybackRules::OnLoopPrev() {
    if (!m_window.IsLoopControlsOn()) return MessageBeep();
    const double p = m_marks.Loops().GetPrevLoopStart(SliderSeconds() + 0.05);
    if (p < 0) return MessageBeep();
    const std::int64_t now = vl4::sys::CurrentClock().NowMs();
    m_loopPrevPressTick = now;
    if (m_loopPrevTick >= 0 && now - m_loopPrevTick < 500) {
        // This also stops the two methods from calling each other endlessly: OnLoopPrevPrev may
        // come back to OnLoopPrev, which then sees no earlier press and jumps.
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
    if (m_marks.Loops().FindLoopAt(u, true) < 0) {
        OnLoopPrev();
        return;
    }
    const double p = m_marks.Loops().GetPrevLoopStart(u);
    // If p is -1, this search gets a negative time and returns -1 as well, so the one test below
    // covers both.
    const double p2 = m_marks.Loops().GetPrevLoopStart(p - 0.07);
    if (p2 < 0) return MessageBeep();
    JumpToPosition(p2 + 0.0002, 3);
}

void CPlaybackRules::OnLoopNextNext() {
    if (!m_window.IsLoopControlsOn()) return MessageBeep();
    // GetNextLoopStart looks from 0.07 s ahead, so a position just past a loop's start does not
    // find that loop again.
    const double n = m_marks.Loops().GetNextLoopStart(SliderSeconds());
    if (n < 0) return MessageBeep();
    JumpToPosition(n + 0.0002, 3);
}

// Ends the current pass early. While playing, it counts the pass and goes back to the start if
// another follows, otherwise past the end. While not playing, it counts nothing, shows the loop's
// end and sets m_restartPending.
void CPlaybackRules::OnLoopNext() {
    if (!m_window.IsLoopControlsOn()) return MessageBeep();
    const int i = m_marks.Loops().FindLoopAt(SliderSeconds(), true);
    if (i < 0) return MessageBeep();
    m_loopJumpPending = 1;
    double shown = 0.0;
    if (Player().IsActive()) {
        const double s = m_marks.Loops().GetLoopStart(i);
        if (!m_marks.AdvanceLoopPass(i)) {
            // This pass ends the looping: on past the loop's end. The loop is
            // left here and now, as the tick would leave it, so that the
            // tick does not count the pass a second time (a speed-trained
            // loop would start its ramp again).
            shown = m_marks.Loops().GetLoopEnd(i);
            m_marks.RestartLoop(i);
            m_currentLoop = -1;
            const std::int64_t b = Player().SecondsToBytes(shown + 0.001);
            if (b >= 0) SeekWithoutNotify(static_cast<std::uint64_t>(b));
        } else {
            shown = s;
            const std::int64_t b = Player().SecondsToBytes(s);
            if (b >= 0) SeekWithoutNotify(static_cast<std::uint64_t>(b));
        }
    } else {
        shown = m_marks.Loops().GetLoopEnd(i);
        const std::int64_t b = Player().SecondsToBytes(shown);
        UpdatePositionDisplay(0, 0, b >= 0 ? static_cast<std::uint64_t>(b) : 0);
        m_restartPending = 1;
    }
    m_window.ShowChartPosition(shown, 0);
    const std::int64_t b = Player().SecondsToBytes(shown);
    // The slider counts in units of 100 bytes.
    m_window.SetPositionSlider(b >= 0 ? b / 100 : 0);
    m_loopJumpPending = 0;
}

// Passing false finds bypassed loops too, so a loop can be deleted even with loop controls off.
void CPlaybackRules::OnLoopDelete() {
    const int i = m_marks.Loops().FindLoopAt(SliderSeconds(), false);
    if (i < 0) return MessageBeep();
    DeleteLoopByIndex(i);
}

void CPlaybackRules::DeleteLoopByIndex(int index) {
    m_marks.DeleteLoop(index);
    // The last loop that is left (none when the list is empty); never the slot
    // of a loop that no longer exists.
    m_selectedLoop = m_marks.Loops().GetCount() - 1;
    // Comes after the deletion, so that the settings shown no longer depend on the removed loop.
    ShowSettingsAt(SliderSeconds(), 0, 0);
    m_currentLoop = -1;
    m_window.RecordProjectStep();
}

void CPlaybackRules::DeleteAllLoops() {
    m_selectedLoop = -1;
    m_marks.ClearLoops();
    ShowSettingsAt(SliderSeconds(), 0, 0);
    m_currentLoop = -1;
    m_window.RecordProjectStep();
}

void CPlaybackRules::OnAddMarker() {
    if (m_marks.AddMarker(std::string(), SliderSeconds()) != 1) MessageBeep();
    m_window.RecordProjectStep();
}

void CPlaybackRules::AddMarkerKey() {
    if (m_marks.AddMarker(std::string(), SliderSeconds()) == 1) m_window.RecordProjectStep();
    else MessageBeep();
}

// Moves a marker (kind 0) or a loop edge (kind 1, edge 0 being the start) by 0.1 s, stopping at
// the song's ends: in a 60 s song, 59.95 moves forward to 60. At the limit nothing happens, and a
// step is recorded only if the move was accepted.
void CPlaybackRules::NudgeTarget(const SChartDragTarget* target, bool forward) {
    if (!target) return MessageBeep();
    if (target->kind != 0 && target->kind != 1) return;
    const double v = target->kind == 0
                         ? m_marks.Markers().GetMarkerTime(target->index)
                         : (target->edge == 0 ? m_marks.Loops().GetLoopStart(target->index) : m_marks.Loops().GetLoopEnd(target->index));
    double n = 0.0;
    if (forward) {
        if (!(v < m_songSeconds)) return;
        n = std::min(v + 0.1, m_songSeconds);
    } else {
        if (!(v > 0)) return;
        n = std::max(v - 0.1, 0.0);
    }
    const int moved = target->kind == 0 ? m_marks.MoveMarker(target->index, n)
                                        : m_marks.MoveLoopEdge(target->index, target->edge, n);
    if (moved == 1) m_window.RecordProjectStep();
}
