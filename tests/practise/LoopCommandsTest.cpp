/*
 * Drives the practice rules for loops and markers through a harness and reads the outcome from the
 * stored marks, the sliders, the beeps and the count of project steps. A test first places the
 * position, because commands such as next, previous and delete act on the loops around it, and
 * then calls the command. Tests of playback also start the song and let it run for some seconds
 * before they check the position heard. Beeps and steps are counted apart, since a single command
 * can cause both.
 */
#include <gtest/gtest.h>

#include "PracticeFakes.h"

using namespace practise_test;

namespace {

// The position slider counts 100 bytes: 0.28 ms of 44.1 kHz stereo float.
constexpr double kSliderQuantum = 100 / kBytesPerSecond;

TEST(PractiseLoopCommands, BThenNMakesALoopWithTheNewLoopValues) {
    for (bool endFirst : {false, true}) {
        Harness h;
        h.marks.SetDefaultTempo(8500);  // the sliders show the song's settings at the position
        h.marks.SetDefaultPitch(-100);
        h.rules.JumpToPosition(endFirst ? 20 : 10, 0);
        endFirst ? h.rules.OnLoopCreateEnd() : h.rules.OnLoopCreateStart();
        // One mark alone makes no loop and counts no step; the loop comes with the second mark,
        // whichever end was set first.
        EXPECT_EQ(h.window.projectSteps, 0);
        EXPECT_EQ(h.marks.Loops().GetCount(), 0);
        h.rules.JumpToPosition(endFirst ? 10 : 20, 0);
        endFirst ? h.rules.OnLoopCreateStart() : h.rules.OnLoopCreateEnd();
        ASSERT_EQ(h.marks.Loops().GetCount(), 1);
        const SLoopRecord& r = *h.marks.Loops().GetLoop(0);
        EXPECT_DOUBLE_EQ(r.start, 10);
        EXPECT_DOUBLE_EQ(r.end, 20);
        EXPECT_EQ(r.name, "L1");
        EXPECT_EQ(r.tempo, 8500);
        EXPECT_EQ(r.pitch, -100);
        EXPECT_EQ(r.repeatCount, -1);
        EXPECT_EQ(r.delay, 0);
        EXPECT_EQ(r.stOff, 1);
        // The training tempos do not follow the song's default of 8500; they start at 10000.
        EXPECT_EQ(r.stStartTempo, 10000);
        EXPECT_EQ(r.stEndTempo, 10000);
        EXPECT_EQ(r.eqPresetName, "Flat");
        EXPECT_EQ(h.window.projectSteps, 1);
        EXPECT_EQ(h.rules.SelectedLoop(), 0);
        EXPECT_EQ(h.window.loopControlsText, "Loop Controls: On");
    }
}

TEST(PractiseLoopCommands, WithLoopControlsOffNavigationOnlyBeeps) {
    Harness h;
    h.AddLoop({10, 20});
    h.AddLoop({30, 40});
    h.rules.OnLoopControlsOff();
    EXPECT_EQ(h.window.loopControlsText, "Loop Controls: Off");
    EXPECT_EQ(h.marks.Loops().GetBypassAll(), 1);
    h.rules.JumpToPosition(15, 0);
    // Noted after the jump, so that the comparison below shows the four refused commands moved
    // nothing.
    const auto slider = h.window.positionSlider;
    h.sink.Clear();
    h.rules.OnLoopPrev();
    h.rules.OnLoopNext();
    h.rules.OnLoopPrevPrev();
    h.rules.OnLoopNextNext();
    EXPECT_EQ(h.sink.beeps.size(), 4u);
    EXPECT_EQ(h.window.positionSlider, slider);
    h.rules.OnLoopDelete();  // deleting still works
    EXPECT_EQ(h.marks.Loops().GetCount(), 1);
    h.rules.OnLoopControlsOn();
    EXPECT_EQ(h.marks.Loops().GetBypassAll(), 0);
}

TEST(PractiseLoopCommands, LoopPreviousDoublePress) {
    Harness h;
    h.clock.now = 100000;
    h.AddLoop({2, 5});
    h.AddLoop({10, 20});
    h.rules.JumpToPosition(15, 0);
    h.rules.OnLoopPrev();
    // The jump lands 0.2 ms after the loop's start, and the slider may be off by one of its steps.
    EXPECT_NEAR(h.rules.SliderSeconds(), 10.0002, kSliderQuantum);
    // The presses come at 0, 300, 600 and 900 ms and pair up. The second doubles the first and
    // goes from 10 to 2. The third opens a new pair and returns to the start of the loop it is in,
    // and the fourth finds no loop before that one.
    h.clock.now += 300;
    h.rules.OnLoopPrev();  // within half a second: one loop further back
    EXPECT_NEAR(h.rules.SliderSeconds(), 2.0002, kSliderQuantum);
    h.clock.now += 300;
    h.rules.OnLoopPrev();  // a third quick press is a first press again
    EXPECT_NEAR(h.rules.SliderSeconds(), 2.0002, kSliderQuantum);
    h.clock.now += 300;
    h.sink.Clear();
    h.rules.OnLoopPrev();  // second press with no loop further back
    EXPECT_EQ(h.sink.beeps.size(), 1u);

    h.rules.JumpToPosition(59.97, 0);
    // A full second is past the double-press time, so this press counts as a first one.
    h.clock.now += 1000;
    h.sink.Clear();
    h.rules.OnLoopPrev();
    EXPECT_EQ(h.sink.beeps.size(), 1u) << "the search time lies beyond the song";
}

TEST(PractiseLoopCommands, LoopNextNextAndPrevPrev) {
    Harness h;
    h.AddLoop({2, 5});
    h.AddLoop({10, 20});
    h.AddLoop({30, 40});
    h.rules.JumpToPosition(15, 0);
    h.rules.OnLoopNextNext();
    EXPECT_NEAR(h.rules.SliderSeconds(), 30.0002, kSliderQuantum);
    // The position now lies just inside the loop at 30. PrevPrev passes over that loop's own
    // start, where a first OnLoopPrev would stop, and goes to 10.
    h.rules.OnLoopPrevPrev();
    EXPECT_NEAR(h.rules.SliderSeconds(), 10.0002, kSliderQuantum);
    h.rules.OnLoopPrevPrev();
    EXPECT_NEAR(h.rules.SliderSeconds(), 2.0002, kSliderQuantum);
    h.sink.Clear();
    h.rules.JumpToPosition(45, 0);
    // No loop starts after 45, and the search does not wrap round to the first one.
    h.rules.OnLoopNextNext();
    EXPECT_EQ(h.sink.beeps.size(), 1u);
}

TEST(PractiseLoopCommands, LoopNextCountsAPass) {
    {  // count 0 while playing: on past the loop, which is not heard again
        Harness h;
        h.AddLoop({10, 20, 0});
        h.PlayFrom(12);
        h.Run(0.1);
        h.rules.OnLoopNext();
        // The jump goes 1 ms past the loop's end, so playback is outside the loop and is not sent
        // back to 10: two seconds later it is at 22.001.
        EXPECT_NEAR(h.Heard(), 20.001, 1e-4);
        h.Run(2);
        EXPECT_NEAR(h.Heard(), 22.001, 0.02);
        EXPECT_EQ(h.marks.Loops().GetLoop(0)->passes, 0);
    }
    {  // endless while playing: back to the start
        Harness h;
        h.AddLoop({10, 20, -1});
        h.PlayFrom(12);
        h.Run(0.1);
        h.rules.OnLoopNext();
        EXPECT_NEAR(h.Heard(), 10, 1e-4);
        h.Run(1);
        EXPECT_NEAR(h.Heard(), 11, 0.02);
    }
    {  // stopped: the position moves to the loop's end, a restart pending
        Harness h;
        h.AddLoop({10, 20, -1});
        h.rules.JumpToPosition(12, 0);
        h.rules.OnLoopNext();
        EXPECT_NEAR(h.rules.SliderSeconds(), 20, 1e-4);
        EXPECT_EQ(h.rules.IsRestartPending(), 1);
        EXPECT_TRUE(h.player.plays.empty());
    }
    {  // a speed-trained loop on its last pass runs on, without starting its ramp again
        Harness h;
        // The ramp goes 8000, 8800, 9000, so the third OnLoopNext finds it done and leaves the
        // loop although its count is -1.
        h.AddLoop({10, 12, -1, 0, 10000, 0, 0, 0, 8000, 9000, 1000});
        // Starting just before the loop lets playback cross its start at 10 in the normal way.
        h.PlayFrom(9.9);
        h.Run(0.2);
        h.rules.OnLoopNext();  // 8800
        h.Run(0.1);
        h.rules.OnLoopNext();  // 9000, the end tempo
        h.Run(0.1);
        h.rules.OnLoopNext();  // the ramp is done: on past the loop
        EXPECT_NEAR(h.Heard(), 12.001, 1e-4);
        h.Run(1);
        EXPECT_NEAR(h.Heard(), 13.001, 0.02);
        // The stored tempo is back at the ramp's first value after the loop is left.
        EXPECT_EQ(h.marks.Loops().GetLoop(0)->stCurrentTempo, 8000);
    }
    {  // nothing at the position
        Harness h;
        h.rules.JumpToPosition(12, 0);
        h.rules.OnLoopNext();
        EXPECT_EQ(h.sink.beeps.size(), 1u);
    }
}

TEST(PractiseLoopCommands, DeletingLoops) {
    Harness h;
    h.marks.SetDefaultTempo(9500);
    h.AddLoop({10, 20, -1, 0, 6000, 0, /*bypass*/ 1});
    h.rules.JumpToPosition(15, 0);
    h.rules.OnLoopNext();
    EXPECT_EQ(h.sink.beeps.size(), 1u) << "loop next skips a bypassed loop";
    // Emptied here so that the one call counted below belongs to the deletion.
    h.window.eqCalls.clear();
    h.rules.OnLoopDelete();  // but deleting finds it
    EXPECT_EQ(h.marks.Loops().GetCount(), 0);
    EXPECT_EQ(h.rules.SelectedLoop(), -1) << "no selection of a loop that no longer exists";
    // With the loop gone the slider shows the song's default again, not the loop's 6000.
    EXPECT_EQ(h.window.tempoSlider, 9500);
    ASSERT_EQ(h.window.eqCalls.size(), 1u);
    EXPECT_EQ(h.window.eqCalls[0].displayOnly, 0);
    EXPECT_EQ(h.window.projectSteps, 1);

    h.AddLoop({10, 20});
    h.AddLoop({30, 40});
    h.rules.JumpToPosition(15, 0);
    h.rules.OnLoopDelete();
    // The loop at 30 moves down to index 0 and is selected, although the position 15 lies outside
    // it.
    EXPECT_EQ(h.rules.SelectedLoop(), 0);
    EXPECT_DOUBLE_EQ(h.marks.Loops().GetLoopStart(0), 30);
    h.rules.DeleteAllLoops();
    EXPECT_EQ(h.marks.Loops().GetCount(), 0);
    EXPECT_EQ(h.rules.SelectedLoop(), -1);
    // Three steps: one for each single deletion and one for deleting all. The harness's AddLoop
    // counts none.
    EXPECT_EQ(h.window.projectSteps, 3);
    h.sink.Clear();
    h.rules.OnLoopDelete();
    EXPECT_EQ(h.sink.beeps.size(), 1u);
}

TEST(PractiseLoopCommands, MarkersFromTheButtonAndTheKey) {
    Harness h;
    h.rules.JumpToPosition(5, 0);
    h.rules.OnAddMarker();
    EXPECT_EQ(h.marks.Markers().GetCount(), 1);
    EXPECT_EQ(h.window.projectSteps, 1);
    h.rules.OnAddMarker();  // the same time: refused with a beep, still a step
    EXPECT_EQ(h.marks.Markers().GetCount(), 1);
    EXPECT_EQ(h.sink.beeps.size(), 1u);
    EXPECT_EQ(h.window.projectSteps, 2);
    h.rules.AddMarkerKey();  // the key: a beep and no step
    EXPECT_EQ(h.sink.beeps.size(), 2u);
    EXPECT_EQ(h.window.projectSteps, 2);
    h.rules.JumpToPosition(7, 0);
    h.rules.AddMarkerKey();
    EXPECT_EQ(h.marks.Markers().GetCount(), 2);
    EXPECT_EQ(h.window.projectSteps, 3);
}

TEST(PractiseLoopCommands, NudgingTheTargetUnderTheMouse) {
    Harness h;
    h.marks.AddMarker("", 0.05);
    h.AddLoop({50, 60});
    // The values are the kind of target, its index, and for a loop which end is meant, 1 for the
    // end and 0 for the start.
    const SChartDragTarget marker{0, 0, 0}, loopEnd{1, 0, 1}, loopStart{1, 0, 0}, cursor{3, -1, 0};

    // A nudge is 0.1 s and stops at the song's start: 0.05 goes to 0, not below, and the later
    // nudge forward gives 0.1.
    h.rules.NudgeTargetBack(&marker);
    EXPECT_DOUBLE_EQ(h.marks.Markers().GetMarkerTime(0), 0.0);
    EXPECT_EQ(h.window.projectSteps, 1);
    h.rules.NudgeTargetBack(&marker);  // at 0: nothing, no step
    EXPECT_EQ(h.window.projectSteps, 1);
    h.rules.NudgeTargetForward(&marker);
    EXPECT_NEAR(h.marks.Markers().GetMarkerTime(0), 0.1, 1e-9);

    h.rules.NudgeTargetForward(&loopEnd);  // at the song's end: nothing
    EXPECT_DOUBLE_EQ(h.marks.Loops().GetLoopEnd(0), 60);
    h.rules.NudgeTargetBack(&loopStart);
    EXPECT_NEAR(h.marks.Loops().GetLoopStart(0), 49.9, 1e-9);
    // Steps came from the marker going back and forward and from the loop's start; the two nudges
    // at a limit added none.
    EXPECT_EQ(h.window.projectSteps, 3);
    // The cursor is no part of the project, so nudging it counts no step.
    h.rules.NudgeTargetBack(&cursor);
    EXPECT_EQ(h.window.projectSteps, 3);

    h.sink.Clear();
    h.rules.NudgeTargetBack(nullptr);
    EXPECT_EQ(h.sink.beeps.size(), 1u);
}

}  // namespace
