#include <gtest/gtest.h>

#include <functional>

#include "PracticeFakes.h"

using namespace practise_test;

namespace {

constexpr double kLoopRestart = 0.0001;  // a loop restarts just after its start

::testing::AssertionResult Near(double actual, double expected, double tolerance) {
    if (std::fabs(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not within " << tolerance << " of " << expected;
}

// ---------------------------------------------------------------- scenarios

// A restart expected at a time, within a tolerance: exact for a loop's
// restart, two ticks for one made at the position heard.
struct Seek {
    double seconds;
    double tolerance;
};
Seek Exact(double s) { return {s, 1e-4}; }
Seek Heard(double s) { return {s, 0.011}; }

struct LoopScenario {
    const char* name;
    std::vector<LoopSpec> loops;
    int bypassAll;
    double from;
    double run;                      // wall-clock seconds played
    std::vector<Seek> seeks;         // restarts with the seeking flag, in order
    std::vector<double> seekTempos;  // tempo in force at each restart (empty: not checked)
    double heardAtEnd;               // position heard at the end (-1: not checked)
};

class PractiseLoopScenarios : public ::testing::TestWithParam<LoopScenario> {};

TEST_P(PractiseLoopScenarios, RestartsWhereTheLoopRulesSay) {
    const LoopScenario& sc = GetParam();
    Harness h;
    for (const LoopSpec& l : sc.loops) ASSERT_GE(h.AddLoop(l), 0);
    h.marks.SetBypassAllLoops(sc.bypassAll);
    h.PlayFrom(sc.from);
    h.Run(sc.run);

    const std::vector<double> seeks = h.SeekTimes();
    ASSERT_EQ(seeks.size(), sc.seeks.size()) << sc.name;
    for (std::size_t i = 0; i < seeks.size(); ++i) {
        EXPECT_TRUE(Near(seeks[i], sc.seeks[i].seconds, sc.seeks[i].tolerance)) << sc.name << " restart " << i;
    }
    if (!sc.seekTempos.empty()) {
        std::vector<double> tempos;
        for (const auto& p : h.player.plays)
            if (p.seeking) tempos.push_back(p.tempo);
        EXPECT_EQ(tempos, sc.seekTempos) << sc.name;
    }
    EXPECT_EQ(h.player.state, 1) << sc.name;
    if (sc.heardAtEnd >= 0) {
        EXPECT_TRUE(Near(h.Heard(), sc.heardAtEnd, 0.02)) << sc.name;
    }
    for (int i = 0; i < h.marks.Loops().GetCount(); ++i)
        EXPECT_EQ(h.marks.Loops().GetLoop(i)->passes, 0) << sc.name << ": passes of loop " << i;
}

const double R = kLoopRestart;

INSTANTIATE_TEST_SUITE_P(
    Table, PractiseLoopScenarios,
    ::testing::Values(
        // Every play starts with a restart on its first tick (the settings at
        // the position are not yet applied): the second entry of each list.
        // Repeat count 2: heard three times; the third pass runs on past the end.
        LoopScenario{"count2", {{10, 20, 2}}, 0, 5, 40,
                     {Exact(5), Heard(5.005), Exact(10 + R), Exact(10 + R)}, {}, 25},
        // Count 0 with its own tempo: the tempo applies on the tick after entering,
        // and the song's tempo again on the tick after leaving.
        LoopScenario{"count0 tempo", {{10, 20, 0, 0, 6000}}, 0, 5, 30,
                     {Exact(5), Heard(5.005), Heard(10.005), Heard(20.005)}, {100, 100, 60, 100}, -1},
        // A bypassed loop plays through; so does any loop while all are bypassed.
        LoopScenario{"bypassed", {{10, 20, 2, 0, 6000, 0, 1}}, 0, 5, 30, {Exact(5), Heard(5.005)}, {100, 100}, 35},
        LoopScenario{"bypass all", {{10, 20, 2, 0, 6000}}, 1, 5, 30, {Exact(5), Heard(5.005)}, {100, 100}, 35},
        // Endless repeats.
        LoopScenario{"endless", {{10, 20, -1}}, 0, 5, 33,
                     {Exact(5), Heard(5.005), Exact(10 + R), Exact(10 + R)}, {}, 18},
        // Back to back: the first loop (count 0) ends at the boundary without a
        // jump back; one restart at the second loop's tempo.
        LoopScenario{"back to back count 0", {{10, 20, 0, 0, 10000}, {20.011, 40, -1, 0, 5000}}, 0, 15, 10,
                     {Exact(15), Heard(15.005), Heard(20.015)}, {100, 100, 50}, -1},
        // With the default count -1 the first loop repeats instead.
        LoopScenario{"back to back endless", {{10, 20, -1, 0, 10000}, {20.011, 40, -1, 0, 5000}}, 0, 15, 10,
                     {Exact(15), Heard(15.005), Exact(10 + R)}, {100, 100, 100}, 15}),
    [](const ::testing::TestParamInfo<LoopScenario>& info) {
        std::string n = info.param.name;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// --------------------------------------------------------- speed training

TEST(PractiseRules, SpeedTrainingStepsToTheEndTempoThenPausesAtTheLoopEnd) {
    Harness h;
    const int L = h.AddLoop({10, 20, -1, 0, 10000, 0, 0, /*stOff*/ 0, 8000, 10000, 1000});
    h.PlayFrom(5);
    h.Run(90);

    std::vector<double> tempos;
    for (const auto& p : h.player.plays)
        if (p.seeking) tempos.push_back(p.tempo);
    // The start and its first tick at 100 %, the loop's first tempo on entering,
    // then one restart per pass.
    EXPECT_EQ(tempos, (std::vector<double>{100, 100, 80, 88, 96, 100}));
    const auto seeks = h.SeekTimes();
    ASSERT_EQ(seeks.size(), 6u);
    for (int i = 3; i < 6; ++i) EXPECT_TRUE(Near(seeks[static_cast<std::size_t>(i)], 10 + R, 1e-4));

    EXPECT_EQ(h.player.state, 3) << "paused at the loop's end once the ramp is done";
    EXPECT_TRUE(Near(h.Heard(), 20, 0.01));
    EXPECT_EQ(h.marks.Loops().GetLoop(L)->stCurrentTempo, 8000);
    EXPECT_EQ(h.window.tempoText, "Tempo: 100.00%");

    // Play resumes; the position runs on after the loop at the song's tempo.
    h.rules.OnPlay();
    h.Run(2);
    EXPECT_EQ(h.player.state, 1);
    EXPECT_TRUE(Near(h.Heard(), 22, 0.02));
}

TEST(PractiseRules, SpeedTrainingDownwardsEndsAtTheEndTempo) {
    Harness h;
    h.AddLoop({10, 12, -1, 0, 10000, 0, 0, 0, 10000, 7000, -1500});
    h.PlayFrom(9);
    h.Run(30);
    std::vector<double> tempos;
    for (const auto& p : h.player.plays)
        if (p.seeking) tempos.push_back(p.tempo);
    EXPECT_EQ(tempos, (std::vector<double>{100, 100, 85, 70, 70}));
    EXPECT_EQ(h.player.state, 3);
}

// ----------------------------------------------------------- the delay

TEST(PractiseRules, DelayPausesSilencesTheTimerAndRestartsAfterItsTime) {
    Harness h;
    h.AddLoop({10, 20, 1, 3});
    h.PlayFrom(5);
    h.Run(15.1);  // just past the loop's end

    ASSERT_TRUE(h.rules.IsInLoopGap());
    EXPECT_TRUE(h.window.inGap);
    EXPECT_EQ(h.window.gapSliceMs, 300) << "ten slices of d x 100 ms";
    EXPECT_EQ(h.player.state, 3);
    EXPECT_EQ(h.player.suspended, 1);
    EXPECT_EQ(h.rules.m_loopJumpPending, 1);
    const std::int64_t pausedAt = h.window.gapBeganMs;
    // A tick that was queued before the timer was silenced only counts for the display.
    h.rules.OnPlayerNotify(practise::PLAYER_TICK, 0);
    EXPECT_TRUE(h.rules.IsInLoopGap());

    while (h.rules.IsInLoopGap()) h.Step();
    EXPECT_EQ(h.player.plays.back().clockMs - pausedAt, 3000);
    EXPECT_TRUE(Near(h.SeekTimes().back(), 10 + R, 1e-4));
    EXPECT_EQ(h.player.state, 1);
    EXPECT_EQ(h.player.suspended, 0);
    EXPECT_FALSE(h.window.inGap);
    EXPECT_EQ(h.rules.m_loopJumpPending, 0);

    // The second pass ends the looping: no more delay, the song runs on.
    h.Run(11);
    EXPECT_EQ(h.window.gapBegins, 1);
    EXPECT_TRUE(Near(h.Heard(), 21, 0.02));
}

TEST(PractiseRules, SpaceOrLeftButtonEndsTheDelayAtOnce) {
    Harness h;
    h.AddLoop({10, 20, -1, 3});
    h.PlayFrom(19);
    h.Run(1.1);
    ASSERT_TRUE(h.rules.IsInLoopGap());
    h.Run(0.5);
    h.rules.EndLoopGap();
    EXPECT_FALSE(h.rules.IsInLoopGap());
    EXPECT_EQ(h.player.plays.back().clockMs, h.clock.now);
    EXPECT_LT(h.clock.now - h.window.gapBeganMs, 3000);
    EXPECT_TRUE(Near(h.SeekTimes().back(), 10 + R, 1e-4));
    EXPECT_EQ(h.player.state, 1);
}

TEST(PractiseRules, StopDuringTheDelayEndsItWithoutARestart) {
    Harness h;
    h.AddLoop({10, 20, -1, 3});
    h.PlayFrom(19);
    h.Run(1.1);
    ASSERT_TRUE(h.rules.IsInLoopGap());
    const std::size_t plays = h.player.plays.size();
    h.rules.OnStop();
    EXPECT_FALSE(h.rules.IsInLoopGap());
    EXPECT_FALSE(h.window.inGap);
    EXPECT_EQ(h.player.suspended, 0);
    h.Run(4);
    EXPECT_EQ(h.player.plays.size(), plays);
    EXPECT_EQ(h.player.state, 0);
}

// ----------------------------------------------------- end of the song

TEST(PractiseRules, LoopAtTheSongsEndPlaysOnceMoreThenStops) {
    Harness h(30);
    h.AddLoop({20, 30, 1});
    h.PlayFrom(15);
    h.Run(30);
    ASSERT_EQ(h.SeekTimes().size(), 3u);
    EXPECT_TRUE(Near(h.SeekTimes()[2], 20 + R, 1e-4));
    EXPECT_EQ(h.player.state, 0);
    EXPECT_EQ(h.window.statusText, "Idle");
    EXPECT_EQ(h.window.positionText, "0:00.00 * 0:30.00");
    EXPECT_EQ(h.window.positionSlider, 0);
    EXPECT_EQ(h.rules.m_currentLoop, CPlaybackRules::kNone);
    EXPECT_EQ(h.marks.Loops().GetLoop(0)->passes, 0);
}

TEST(PractiseRules, LoopAtTheSongsEndWithSongRepeatStartsTheSongAgain) {
    Harness h(30);
    h.AddLoop({20, 30, 1});
    h.window.repeatOn = true;
    h.PlayFrom(15);
    h.Run(26);  // 15 -> 30, the loop once more (10 s), then 1 s of the new start
    ASSERT_TRUE(Near(h.SeekTimes()[2], 20 + R, 1e-4));
    const auto& last = h.player.plays[3];
    EXPECT_EQ(last.bytes, 0u);
    EXPECT_EQ(last.seeking, 0) << "the song starts from its beginning, not from the loop";
    EXPECT_EQ(h.player.state, 1);
    EXPECT_TRUE(Near(h.Heard(), 1, 0.02));
}

TEST(PractiseRules, SongRepeatWithoutLoopsPlaysFromTheBeginning) {
    Harness h(10);
    h.window.repeatOn = true;
    h.rules.OnPlay();
    h.Run(10.5);
    EXPECT_EQ(h.player.stops, 1);
    EXPECT_EQ(h.player.state, 1);
    EXPECT_TRUE(Near(h.Heard(), 0.5, 0.02));
}

TEST(PractiseRules, LoopEndingJustBeforeTheSongsEndStillRepeats) {
    // The output stops a few milliseconds past the loop's end: the stop still
    // counts as leaving that loop, so it plays again.
    Harness h(30);
    ASSERT_EQ(h.AddLoop({20, 29.9999, 1}), 0);
    h.PlayFrom(29.9);
    h.Run(0.2);
    ASSERT_EQ(h.SeekTimes().size(), 3u);
    EXPECT_TRUE(Near(h.SeekTimes()[2], 20 + R, 1e-4));
}

TEST(PractiseRules, StopReportedJustPastALoopStillCountsAsLeavingThatLoop) {
    // The output reports its stop while the last position lies a hair past the
    // end of the loop the position was in: the loop plays again.
    Harness h(30);
    ASSERT_EQ(h.AddLoop({20, 29.9999, 1}), 0);
    h.player.state = 0;
    h.player.lastState = 0;
    h.player.pos = h.player.LengthBytes();
    h.rules.m_currentLoop = 0;
    h.rules.OnPlayerNotify(practise::PLAYER_STATE, 0);
    ASSERT_EQ(h.SeekTimes().size(), 1u);
    EXPECT_TRUE(Near(h.SeekTimes()[0], 20 + R, 1e-4));
    EXPECT_EQ(h.player.state, 1);
}

// ------------------------------------------ settings in force at the position

TEST(PractiseRules, OutsideLoopsTheSongsDefaultsApplyOnTheFirstTick) {
    Harness h;
    h.marks.SetDefaultTempo(9000);
    h.marks.SetDefaultPitch(-300);
    EXPECT_EQ(h.rules.m_appliedTempo, CPlaybackRules::kNone);
    h.PlayFrom(1);  // JumpToPosition shows them; the tick hands them to the player
    EXPECT_EQ(h.window.tempoText, "Tempo: 90.00%");
    EXPECT_EQ(h.player.tempo, 90.0);  // OnPlay applies the sliders
    h.Run(0.05);
    EXPECT_EQ(h.rules.m_appliedTempo, 9000);
    EXPECT_EQ(h.rules.m_appliedPitch, -300);
    EXPECT_EQ(h.player.semitones, -3.0);
    // The first tick restarts once at the position heard, then the values stay.
    EXPECT_EQ(h.SeekTimes().size(), 2u);
    h.Run(1);
    EXPECT_EQ(h.SeekTimes().size(), 2u);
    ASSERT_FALSE(h.window.eqCalls.empty());
    EXPECT_EQ(h.window.eqCalls.back().displayOnly, 0);
}

TEST(PractiseRules, StopMarksTheSettingsNotYetAppliedAndShowsThoseAtTheStart) {
    Harness h;
    h.AddLoop({0, 10, -1, 0, 7000, 200});
    h.PlayFrom(20);
    h.Run(0.1);
    h.rules.OnStop();
    EXPECT_EQ(h.rules.m_appliedPitch, CPlaybackRules::kNone);
    EXPECT_EQ(h.rules.m_appliedTempo, CPlaybackRules::kNone);
    EXPECT_EQ(h.rules.m_appliedVocalLevel, CPlaybackRules::kNone);
    EXPECT_EQ(h.rules.m_currentLoop, CPlaybackRules::kNone);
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
    EXPECT_EQ(h.window.positionTextUpdates - before, 2);
    h.rules.m_draggingPosition = 1;
    h.Run(0.2);
    EXPECT_EQ(h.window.positionTextUpdates - before, 2);
    h.rules.m_draggingPosition = 0;
    h.Run(0.05);
    EXPECT_EQ(h.window.positionTextUpdates - before, 3);
}

TEST(PractiseRules, ProcessingTextOfBlocks) {
    Harness h;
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
    const std::pair<long, const char*> cases[] = {{4, "Processing...."}, {5, "Processing...."}, {-1, "Processing Done"}};
    for (const auto& [value, text] : cases) {
        h.rules.OnPlayerNotify(practise::PLAYER_BLOCK, value);
        EXPECT_EQ(h.window.statusText, text) << value;
    }
}

TEST(PractiseRules, ReapplyEqRestartsAtTheSlidersPositionOrMarksARestart) {
    Harness h;
    h.rules.JumpToPosition(12.5, 0);
    h.window.eqCalls.clear();
    h.rules.OnReapplyEqAtPosition();
    ASSERT_EQ(h.window.eqCalls.size(), 1u);
    EXPECT_EQ(h.rules.m_restartPending, 1);
    h.rules.OnPlay();
    h.Run(0.2);
    h.rules.OnReapplyEqAtPosition();
    EXPECT_EQ(h.player.plays.back().seeking, 1);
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
    h.window.positionSlider = static_cast<std::int64_t>(FakePlayer::Bytes(12.5) / 100);
    h.rules.OnPositionSliderScroll(3);  // the thumb moves
    EXPECT_EQ(h.rules.m_draggingPosition, 1);
    EXPECT_EQ(h.window.positionText, "0:12.50 * 1:00.00");
    h.rules.OnPositionSliderScroll(practise::kEndTrack);
    EXPECT_EQ(h.rules.m_draggingPosition, 0);
    EXPECT_EQ(h.rules.m_restartPending, 1);
    EXPECT_EQ(h.player.plays.size(), 1u) << "the player is not touched while stopped";
    h.rules.OnPlay();
    EXPECT_EQ(h.player.plays.back().seeking, 1);
    EXPECT_EQ(h.player.plays.back().bytes, FakePlayer::Bytes(12.5));
    EXPECT_EQ(h.rules.m_restartPending, 0);
}

TEST(PractiseTransport, PauseWhileStoppedDoesNothingUnlessARestartIsPending) {
    Harness h;
    h.rules.OnPause();
    EXPECT_TRUE(h.player.plays.empty());
    EXPECT_EQ(h.player.toggles, 0);
    h.rules.JumpToPosition(7.5, 0);
    h.rules.OnPause();
    ASSERT_EQ(h.player.plays.size(), 1u);
    EXPECT_TRUE(Near(h.player.plays[0].bytes / kBytesPerSecond, 7.5, 1e-4));
    h.rules.OnPause();
    EXPECT_EQ(h.player.state, 3);
    h.rules.OnPlay();  // resumes a paused song
    EXPECT_EQ(h.player.state, 1);
    EXPECT_EQ(h.player.plays.size(), 1u);
}

TEST(PractiseTransport, JumpWhilePlayingRestartsAndResetsTheLoopLeft) {
    Harness h;
    const int L = h.AddLoop({10, 20, 3});
    h.PlayFrom(5);
    h.Run(16);  // one pass counted
    ASSERT_EQ(h.marks.Loops().GetLoop(L)->passes, 1);
    h.rules.JumpToPosition(30, 0);
    EXPECT_EQ(h.marks.Loops().GetLoop(L)->passes, 0);
    EXPECT_EQ(h.rules.m_currentLoop, -1);
    EXPECT_TRUE(Near(h.player.plays.back().bytes / kBytesPerSecond, 30, 1e-4));
    EXPECT_EQ(h.player.plays.back().seeking, 1);
}

TEST(PractiseTransport, NudgesWrapAtBothEnds) {
    struct Case {
        double at, d;
        bool back;
        double expect;
    };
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
        EXPECT_TRUE(Near(h.rules.SliderSeconds(), c.expect, 1e-3)) << c.at << (c.back ? " back" : " forward");
    }
    Harness h;
    h.rules.JumpToPosition(5, 0);
    const auto slider = h.window.positionSlider;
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
    EXPECT_EQ(h.window.tempoText, "Tempo: 50.00%");
    EXPECT_EQ(h.rules.m_draggingPosition, 1);
    h.rules.DragPlayheadRelease();
    EXPECT_EQ(h.rules.m_draggingPosition, 0);
    ASSERT_EQ(h.player.plays.size(), plays + 1);
    EXPECT_TRUE(Near(h.player.plays.back().bytes / kBytesPerSecond, 15, 1e-4));
    EXPECT_EQ(h.rules.m_currentLoop, 0);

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
    const Case cases[] = {{"inside", 15, 0, true}, {"outside", 25, 0, false}, {"all bypassed", 15, 1, false}};
    for (const Case& c : cases) {
        Harness h;
        h.AddLoop({10, 20, -1, 0, 9000});
        h.marks.SetBypassAllLoops(c.bypassAll);
        h.rules.JumpToPosition(c.at, 0);
        h.rules.SetTempoValue(6000);
        EXPECT_EQ(h.marks.Loops().GetLoop(0)->tempo, c.inLoop ? 6000 : 9000) << c.name;
        EXPECT_EQ(h.marks.GetDefaultTempo(), c.inLoop ? 10000 : 6000) << c.name;
        EXPECT_EQ(h.rules.m_appliedTempo, 6000) << c.name;
        EXPECT_EQ(h.window.tempoText, "Tempo: 60.00%") << c.name;
        EXPECT_EQ(h.player.tempo, 60.0) << c.name;
        EXPECT_EQ(h.window.projectSteps, 1) << c.name;
        EXPECT_EQ(h.rules.m_restartPending, 1) << c.name;
    }
}

TEST(PractiseTempoPitch, ChangesWhilePlayingRestartOnceAtThePositionHeard) {
    Harness h;
    h.PlayFrom(3);
    h.Run(1);
    const std::size_t plays = h.player.plays.size();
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
    h.rules.OnTempoSliderScroll(5, 1000);
    h.rules.StepTempo(practise::kStepDownOne);
    EXPECT_EQ(h.window.tempoSlider, 1000);
    EXPECT_EQ(h.window.tempoText, "Tempo: 10.00%");
    EXPECT_EQ(h.window.projectSteps, 0);
    h.rules.OnPitchSliderScroll(5, 2400);
    h.rules.StepPitch(practise::kStepUpOne);
    EXPECT_EQ(h.window.pitchSlider, 2400);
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
    h.rules.OnTempoSliderScroll(practise::kEndTrack, 6000);
    EXPECT_EQ(h.player.tempo, 60.0);
    EXPECT_EQ(h.player.plays.size(), plays + 1);
    EXPECT_EQ(h.window.projectSteps, 1);
}

TEST(PractiseTempoPitch, TuningCyclesAndRaisesThePitchWithoutChangingItsText) {
    Harness h;
    const std::pair<int, const char*> cycle[] = {
        {8, "Tuning: 442"}, {16, "Tuning: 444"}, {-32, "Tuning: 432"}, {0, "Tuning: 440"}};
    for (const auto& [cents, text] : cycle) {
        h.rules.CycleTuning();
        EXPECT_EQ(h.rules.GetTuningCents(), cents);
        EXPECT_EQ(h.window.tuningText, text);
        EXPECT_EQ(h.player.cents, cents);
        EXPECT_EQ(h.player.semitones, 0.0);
    }
    EXPECT_EQ(h.window.pitchText, "Pitch: 0.00");
    EXPECT_EQ(h.window.projectSteps, 0);
    EXPECT_EQ(h.rules.m_restartPending, 1);
}

// The musician's session: a loop set with B and N at the play position, slowed
// to 60 % with the pitch unchanged, repeated with a delay and speed training.
TEST(PractiseSession, LoopSlowedRepeatedWithDelayAndSpeedTraining) {
    Harness h;
    h.rules.JumpToPosition(10, 0);
    SLoopValues v;
    v.tempo = h.rules.GetTempo();
    v.pitch = h.rules.GetPitch();
    h.marks.SetNewLoopStart(h.rules.SliderSeconds(), v);  // B
    h.rules.JumpToPosition(14, 0);
    EXPECT_EQ(h.marks.SetNewLoopEnd(h.rules.SliderSeconds(), v), 1);  // N
    ASSERT_EQ(h.marks.Loops().GetCount(), 1);

    h.rules.JumpToPosition(12, 0);
    h.rules.SetTempoValue(6000);  // stored in the loop
    EXPECT_EQ(h.marks.Loops().GetLoop(0)->tempo, 6000);
    EXPECT_EQ(h.window.pitchSlider, 0);
    SLoopRecord& loop = *h.marks.EditLoops().GetLoop(0);
    loop.delay = 2;
    loop.stOff = 0;
    loop.stStartTempo = loop.stCurrentTempo = 6000;
    loop.stEndTempo = 7000;
    loop.stPercentChange = 1000;  // +10 % of the start tempo a pass

    h.PlayFrom(9);
    h.Run(60);
    std::vector<double> tempos;
    for (const auto& p : h.player.plays)
        if (p.seeking) tempos.push_back(p.tempo);
    EXPECT_EQ(tempos, (std::vector<double>{100, 100, 60, 66, 70}));
    for (const auto& p : h.player.plays) EXPECT_EQ(p.semitones, 0.0);
    EXPECT_EQ(h.window.gapBegins, 2);
    EXPECT_EQ(h.player.state, 3) << "paused at the loop's end after the ramp";
}

}  // namespace
