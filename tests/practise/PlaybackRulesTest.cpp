/*
 * Drives the playback rules through a fake player and window, then checks what reached both: the
 * plays started, the tempo and pitch handed over, and the texts and sliders shown. Each test
 * builds its own Harness, puts the position and loops in place, calls the rules as the window
 * would, and lets Run supply ticks in 5 ms steps. Nothing moves between those calls, so positions
 * and tick counts can be checked exactly or within small tolerances. Tempo is held in hundredths
 * of a percent and pitch in cents, while the player takes percent and semitones.
 */
#include <gtest/gtest.h>

#include <functional>

#include "PracticeFakes.h"

using namespace practise_test;

namespace {

::testing::AssertionResult Near(double actual, double expected, double tolerance) {
    // The bound is inclusive. A NaN makes the comparison false and so ends in the failure message.
    if (std::fabs(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not within " << tolerance << " of " << expected;
}

// ----------------------------------------------------- end of the song

TEST(PractiseRules, SongRepeatWithoutLoopsPlaysFromTheBeginning) {
    Harness h(10);
    h.window.repeatOn = true;
    h.rules.OnPlay();
    // 2,100 steps: the first 2,000 play the 10 s through, the player then reports its stop, and
    // the remaining 100 steps give the 0.5 s heard after the repeat.
    h.Run(10.5);
    EXPECT_EQ(h.player.stops, 1);
    EXPECT_EQ(h.player.state, 1);
    EXPECT_TRUE(Near(h.Heard(), 0.5, 0.02));
}

// ------------------------------------------ settings in force at the position

TEST(PractiseRules, OutsideLoopsTheSongsDefaultsApplyOnTheFirstTick) {
    Harness h;
    h.marks.SetDefaultTempo(9000);
    h.marks.SetDefaultPitch(-300);
    EXPECT_EQ(h.rules.AppliedTempo(), CPlaybackRules::kNone);
    h.PlayFrom(1);  // JumpToPosition shows them; the tick hands them to the player
    EXPECT_EQ(h.window.tempoText, "Tempo: 90.00%");
    EXPECT_EQ(h.player.tempo, 90.0);  // OnPlay applies the sliders
    h.Run(0.05);
    EXPECT_EQ(h.rules.AppliedTempo(), 9000);
    EXPECT_EQ(h.rules.AppliedPitch(), -300);
    // -300 cents reach the player as -3.0 semitones, just as 9000 reached it as 90.0 percent.
    EXPECT_EQ(h.player.semitones, -3.0);
    // The first tick restarts once at the position heard, then the values stay.
    EXPECT_EQ(h.SeekTimes().size(), 2u);
    h.Run(1);
    EXPECT_EQ(h.SeekTimes().size(), 2u);
    // ASSERT ends the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(h.window.eqCalls.empty());
    EXPECT_EQ(h.window.eqCalls.back().displayOnly, 0);
}

TEST(PractiseRules, StopMarksTheSettingsNotYetAppliedAndShowsThoseAtTheStart) {
    Harness h;
    // The braces fill LoopSpec in its field order: start, end, repeat, delay, tempo, pitch. This
    // loop covers 0 to 10 s at 70% and two semitones up, so play from 20 s starts outside it.
    h.AddLoop({0, 10, -1, 0, 7000, 200});
    h.PlayFrom(20);
    h.Run(0.1);
    h.rules.OnStop();
    EXPECT_EQ(h.rules.AppliedPitch(), CPlaybackRules::kNone);
    EXPECT_EQ(h.rules.AppliedTempo(), CPlaybackRules::kNone);
    EXPECT_EQ(h.rules.AppliedVocalLevel(), CPlaybackRules::kNone);
    EXPECT_EQ(h.rules.CurrentLoop(), CPlaybackRules::kNone);
    // Stopping puts the position back at the start of the song, which lies in the loop, so the
    // controls show 7000 although the song played at 100%.
    EXPECT_EQ(h.window.tempoSlider, 7000);
    EXPECT_EQ(h.window.tempoText, "Tempo: 70.00%");
    EXPECT_EQ(h.window.pitchText, "Pitch: 2.00");
    EXPECT_EQ(h.window.statusText, "Idle");
    // The player gets the loop's values only from the next play.
    EXPECT_EQ(h.player.tempo, 100.0);
    h.rules.OnPlay();
    EXPECT_EQ(h.player.tempo, 70.0);
}

TEST(PractiseRules, DisplayFollowsEveryTenthCountedTickAndNotWhileDragging) {
    Harness h;
    h.PlayFrom(1);
    const int before = h.window.positionTextUpdates;
    h.Run(0.1);  // 20 ticks
    // Two updates for 20 ticks, one for ten. The count before the run is subtracted because moving
    // to the position may update the text as well.
    EXPECT_EQ(h.window.positionTextUpdates - before, 2);
    // The play head dragged: the drag shows its own position, the ticks show nothing.
    h.rules.DragPlayheadMove(h.Heard());
    EXPECT_TRUE(h.rules.IsDraggingPosition());
    const int dragged = h.window.positionTextUpdates;
    h.Run(0.2);
    EXPECT_EQ(h.window.positionTextUpdates, dragged);
    h.rules.DragPlayheadRelease();
    // Ten ticks hold exactly one tenth tick wherever the count stood when the drag ended, so one
    // update is due. The release must add none of its own, as the count was taken before it.
    h.Run(0.05);
    EXPECT_EQ(h.window.positionTextUpdates - dragged, 1);
}

TEST(PractiseRules, ProcessingTextOfBlocks) {
    Harness h;
    // The dots number the value's last digit plus one: 0 gives one, 9 gives ten, 10 starts again
    // at one and 23 gives four. -1 reports the end of the work.
    const std::pair<long, const char*> cases[] = {{0, "Processing."},
                                                  {9, "Processing.........."},
                                                  {10, "Processing."},
                                                  {23, "Processing...."},
                                                  {-1, "Processing Done"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(h.rules.OnPlayerNotify(practise::PLAYER_BLOCK, value), 1);
        EXPECT_EQ(h.window.statusText, text) << value;
    }
}

TEST(PractiseRules, ProgressPostedBeforeAPauseIsNotShownWhilePaused) {
    Harness h;
    h.rules.OnPlayerNotify(practise::PLAYER_BLOCK, 3);
    h.player.state = 3;  // paused
    // The text stays at the four dots that value 3 gave before the pause. Only the closing -1
    // still gets through, or the status would be left on an unfinished count.
    const std::pair<long, const char*> cases[] = {{4, "Processing...."}, {5, "Processing...."}, {-1, "Processing Done"}};
    for (const auto& [value, text] : cases) {
        h.rules.OnPlayerNotify(practise::PLAYER_BLOCK, value);
        EXPECT_EQ(h.window.statusText, text) << value;
    }
}

TEST(PractiseRules, ReapplyEqRestartsAtTheSlidersPositionOrMarksARestart) {
    Harness h;
    h.rules.JumpToPosition(12.5, 0);
    // Drops the calls made by the jump, so that the count below covers the reapply alone.
    h.window.eqCalls.clear();
    h.rules.OnReapplyEqAtPosition();
    ASSERT_EQ(h.window.eqCalls.size(), 1u);
    EXPECT_EQ(h.rules.IsRestartPending(), 1);
    h.rules.OnPlay();
    h.Run(0.2);
    h.rules.OnReapplyEqAtPosition();
    EXPECT_EQ(h.player.plays.back().seeking, 1);
    // The slider counts in units of 100 bytes, hence the factor. The restart takes the slider's
    // position here, whereas a pitch change restarts at the player's own byte position.
    EXPECT_EQ(h.player.plays.back().bytes, h.window.positionSlider * 100);
}

// ------------------------------------------------------------ transport

TEST(PractiseTransport, PlayAfterStopStartsAtZeroAndPendingRestartsStartAtTheSlider) {
    Harness h;
    h.rules.OnPlay();
    ASSERT_EQ(h.player.plays.size(), 1u);
    EXPECT_EQ(h.player.plays[0].bytes, 0u);
    EXPECT_EQ(h.player.plays[0].seeking, 0);
    h.rules.OnPlay();  // playing: nothing more
    EXPECT_EQ(h.player.plays.size(), 1u);

    h.rules.OnStop();
    // 12.5 s is 551,250 frames or 4,410,000 bytes, which is 44,100 slider units with no remainder.
    // That is why the start byte can be compared for equality further down.
    h.window.positionSlider = static_cast<std::int64_t>(FakePlayer::Bytes(12.5) / 100);
    // Setting the fake slider notifies nobody, so the scroll call has to follow. A code other than
    // kEndTrack counts as a drag still going on.
    h.rules.OnPositionSliderScroll(3);  // the thumb moves
    EXPECT_EQ(h.rules.IsDraggingPosition(), 1);
    EXPECT_EQ(h.window.positionText, "0:12.50 * 1:00.00");
    h.rules.OnPositionSliderScroll(practise::kEndTrack);
    EXPECT_EQ(h.rules.IsDraggingPosition(), 0);
    EXPECT_EQ(h.rules.IsRestartPending(), 1);
    EXPECT_EQ(h.player.plays.size(), 1u) << "the player is not touched while stopped";
    h.rules.OnPlay();
    EXPECT_EQ(h.player.plays.back().seeking, 1);
    EXPECT_EQ(h.player.plays.back().bytes, FakePlayer::Bytes(12.5));
    // The play used up the pending restart. Were it left set, a later play would start at the
    // slider again.
    EXPECT_EQ(h.rules.IsRestartPending(), 0);
}

TEST(PractiseTransport, PauseWhileStoppedDoesNothingUnlessARestartIsPending) {
    Harness h;
    h.rules.OnPause();
    EXPECT_TRUE(h.player.plays.empty());
    EXPECT_EQ(h.player.toggles, 0);
    h.rules.JumpToPosition(7.5, 0);
    // With a restart pending, Pause acts as Play and starts the song at the slider. The next Pause
    // finds it playing and really pauses.
    h.rules.OnPause();
    ASSERT_EQ(h.player.plays.size(), 1u);
    EXPECT_TRUE(Near(h.player.plays[0].bytes / kBytesPerSecond, 7.5, 1e-4));
    h.rules.OnPause();
    EXPECT_EQ(h.player.state, 3);
    h.rules.OnPlay();  // resumes a paused song
    EXPECT_EQ(h.player.state, 1);
    // Resuming goes through the player's pause toggle, so no new play is logged and the position
    // is kept.
    EXPECT_EQ(h.player.plays.size(), 1u);
}

TEST(PractiseTransport, NudgesWrapAtBothEnds) {
    struct Case {
        double at, d;
        bool back;
        double expect;
    };
    // A wrap lands one step from the other end and does not carry the remainder: 0.05 s back by
    // 0.1 gives 59.9, not 59.95. Going forward past the end gives 0. A start of 0.1 s is 35,280
    // bytes, or 352 whole slider units, which reads back as about 0.0998 s; that must count as a
    // step to 0 and not as a wrap.
    const Case cases[] = {
        {0.05, 0.1, true, 59.9}, {5.0, 0.1, true, 4.9},  {59.95, 0.1, false, 0.0},
        {5.0, 0.1, false, 5.1},  {59.85, 0.1, false, 59.95},
        // 0.1 s is held as a little less; one step back from it is the start.
        {0.1, 0.1, true, 0.0},   {0.099, 0.1, true, 0.0},
    };
    for (const Case& c : cases) {
        Harness h;
        h.rules.JumpToPosition(c.at, 0);
        if (c.back) h.rules.NudgeBack(c.d);
        else h.rules.NudgeForward(c.d);
        // One slider unit is about 0.28 ms, so a tolerance of 1 ms leaves room for a few units of
        // rounding.
        EXPECT_TRUE(Near(h.rules.SliderSeconds(), c.expect, 1e-3)) << c.at << (c.back ? " back" : " forward");
    }
    Harness h;
    h.rules.JumpToPosition(5, 0);
    const auto slider = h.window.positionSlider;
    // A negative step is ignored; it does not turn into a nudge forward.
    h.rules.NudgeBack(-0.1);
    EXPECT_EQ(h.window.positionSlider, slider);
}

TEST(PractiseTransport, PlayheadDragShowsOnlyAndTheReleaseRestarts) {
    Harness h;
    h.AddLoop({10, 20, -1, 0, 5000});
    h.PlayFrom(1);
    h.Run(0.1);
    const std::size_t plays = h.player.plays.size();
    h.rules.DragPlayheadMove(12);
    h.rules.DragPlayheadMove(75);  // beyond the song: held at its end
    h.rules.DragPlayheadMove(15);
    EXPECT_EQ(h.player.plays.size(), plays);
    // The tempo text follows the loop under the dragged head, although no play has been made and
    // the player still runs with its old values.
    EXPECT_EQ(h.window.tempoText, "Tempo: 50.00%");
    EXPECT_EQ(h.rules.IsDraggingPosition(), 1);
    h.rules.DragPlayheadRelease();
    EXPECT_EQ(h.rules.IsDraggingPosition(), 0);
    ASSERT_EQ(h.player.plays.size(), plays + 1);
    EXPECT_TRUE(Near(h.player.plays.back().bytes / kBytesPerSecond, 15, 1e-4));
    EXPECT_EQ(h.rules.CurrentLoop(), 0);

    // A release without a move changes nothing.
    h.rules.DragPlayheadRelease();
    EXPECT_EQ(h.player.plays.size(), plays + 1);
}

// ------------------------------------------------------ tempo and pitch

TEST(PractiseTempoPitch, AChangeIsStoredInTheLoopAtThePositionOrInTheSongsDefaults) {
    struct Case {
        const char* name;
        double at;
        int bypassAll;
        bool inLoop;
    };
    // With all loops bypassed, a position inside the loop counts as outside: the loop keeps 9000
    // and the song's default takes the 6000.
    const Case cases[] = {{"inside", 15, 0, true}, {"outside", 25, 0, false}, {"all bypassed", 15, 1, false}};
    for (const Case& c : cases) {
        Harness h;
        h.AddLoop({10, 20, -1, 0, 9000});
        h.marks.SetBypassAllLoops(c.bypassAll);
        h.rules.JumpToPosition(c.at, 0);
        h.rules.SetTempoValue(6000);
        EXPECT_EQ(h.marks.Loops().GetLoop(0)->tempo, c.inLoop ? 6000 : 9000) << c.name;
        EXPECT_EQ(h.marks.GetDefaultTempo(), c.inLoop ? 10000 : 6000) << c.name;
        EXPECT_EQ(h.rules.AppliedTempo(), 6000) << c.name;
        EXPECT_EQ(h.window.tempoText, "Tempo: 60.00%") << c.name;
        EXPECT_EQ(h.player.tempo, 60.0) << c.name;
        EXPECT_EQ(h.window.projectSteps, 1) << c.name;
        // The song is stopped, so the new tempo reaches the player at once but the restart waits
        // for the next play.
        EXPECT_EQ(h.rules.IsRestartPending(), 1) << c.name;
    }
}

TEST(PractiseTempoPitch, ChangesWhilePlayingRestartOnceAtThePositionHeard) {
    Harness h;
    h.PlayFrom(3);
    h.Run(1);
    const std::size_t plays = h.player.plays.size();
    // Read before the change, because the restart has to begin at this very byte for the song to
    // go on without a jump.
    const std::uint64_t heard = h.player.pos;
    h.rules.SetPitchValue(-500);  // pitch unchanged in tempo, a fourth down
    ASSERT_EQ(h.player.plays.size(), plays + 1);
    EXPECT_EQ(h.player.plays.back().bytes, heard);
    EXPECT_EQ(h.player.plays.back().seeking, 1);
    EXPECT_EQ(h.player.plays.back().semitones, -5.0);
    h.Run(1);  // the tick finds the values applied already
    EXPECT_EQ(h.player.plays.size(), plays + 1);
}

TEST(PractiseTempoPitch, StepsClampAndTheStepButtonsRecordNoStep) {
    Harness h;
    // 1000 is the lowest tempo and 2400 the highest pitch, so a step beyond either leaves the
    // slider where it is.
    h.rules.OnTempoSliderScroll(5, 1000);
    h.rules.StepTempo(practise::kStepDownOne);
    EXPECT_EQ(h.window.tempoSlider, 1000);
    EXPECT_EQ(h.window.tempoText, "Tempo: 10.00%");
    EXPECT_EQ(h.window.projectSteps, 0);
    h.rules.OnPitchSliderScroll(5, 2400);
    h.rules.StepPitch(practise::kStepUpOne);
    EXPECT_EQ(h.window.pitchSlider, 2400);
    // The count is 1 after the pitch calls, where the tempo calls had left it at 0.
    EXPECT_EQ(h.window.projectSteps, 1);
}

TEST(PractiseTempoPitch, SliderThumbChangesOnlyTheTextUntilReleased) {
    Harness h;
    h.PlayFrom(2);
    const std::size_t plays = h.player.plays.size();
    h.rules.OnTempoSliderScroll(5, 6000);
    EXPECT_EQ(h.window.tempoText, "Tempo: 60.00%");
    EXPECT_EQ(h.player.tempo, 100.0);
    EXPECT_EQ(h.player.plays.size(), plays);
    // Only the end of the scroll hands the tempo to the player, restarts the song and records one
    // project step, so a long drag costs a single restart.
    h.rules.OnTempoSliderScroll(practise::kEndTrack, 6000);
    EXPECT_EQ(h.player.tempo, 60.0);
    EXPECT_EQ(h.player.plays.size(), plays + 1);
    EXPECT_EQ(h.window.projectSteps, 1);
}

TEST(PractiseTempoPitch, TuningCyclesAndRaisesThePitchWithoutChangingItsText) {
    Harness h;
    // The cents are 1200 * log2(f / 440), rounded: 442 gives 7.85 and so 8, 444 gives 16 and 432
    // gives -32. The fourth call is back at 440.
    const std::pair<int, const char*> cycle[] = {
        {8, "Tuning: 442"}, {16, "Tuning: 444"}, {-32, "Tuning: 432"}, {0, "Tuning: 440"}};
    for (const auto& [cents, text] : cycle) {
        h.rules.CycleTuning();
        EXPECT_EQ(h.rules.GetTuningCents(), cents);
        EXPECT_EQ(h.window.tuningText, text);
        EXPECT_EQ(h.player.cents, cents);
        // Tuning travels in the separate cents argument, so the semitones and the pitch text stay
        // at zero.
        EXPECT_EQ(h.player.semitones, 0.0);
    }
    EXPECT_EQ(h.window.pitchText, "Pitch: 0.00");
    EXPECT_EQ(h.window.projectSteps, 0);
    EXPECT_EQ(h.rules.IsRestartPending(), 1);
}

}  // namespace
