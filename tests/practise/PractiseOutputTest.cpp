// Practising heard through SDL's disk driver at real device buffer sizes: loop seams,
// delays between passes and tempo changes, measured on what the device played.
#include "OutputMeasure.h"
#include "TestSupport.h"

#include "practise/PracticeValues.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace output_measure;

namespace {

class PractiseOutput : public ::testing::TestWithParam<int> {
protected:
    vl4::test::TempFolder dir;
};

std::int64_t Frame(double seconds) { return static_cast<std::int64_t>(seconds * kRate); }

// The loop's length in frames as the player takes it (start just inside, end frame).
double LoopMs(double start, double end, double tempoPercent) {
    return static_cast<double>(Frame(end) - Frame(start + 0.0001)) * 100.0 / tempoPercent * 1000.0 / kRate;
}

TEST_P(PractiseOutput, EveryPassOfASlowedLoopHasTheLoopsExactLength) {
    const auto song = MakeSong(3.0);
    Session s(dir.Path(), GetParam(), song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    // The loop ends 12.5 ms before a click: a pass that ran on past its end would sound it.
    s.AddLoop({1.0, 1.55, 5000});
    s.PlayFrom(1.0);
    double lowest = 10.0, highest = 0.0;
    ASSERT_TRUE(s.Hear(6.3, [&] {
        const double t = s.player->GetPositionSeconds();
        lowest = std::min(lowest, t);
        highest = std::max(highest, t);
    }));
    const auto out = s.Finish();
    // The first pass is entered from where playing started (the position slider's
    // step); every pass after a wrap starts at the loop's start frame.
    auto onsets = Onsets(out);
    ASSERT_GE(onsets.size(), 4u);
    onsets.erase(onsets.begin(), onsets.begin() + 4);
    const double error = SeamErrorMs(
        onsets, 4, 4, [](int, int k) { return PassToPassMs(1.0, 1.55, 1.0625, k, 50.0, 50.0); },
        [](int) { return 250.0; });
    EXPECT_GE(error, 0.0) << "clicks heard: " << onsets.size();
    EXPECT_LE(error, 1.0);
    // The position shown follows every wrap: never outside the loop.
    EXPECT_GE(lowest, 1.0 - 0.001);
    EXPECT_LE(highest, 1.55 + 0.001);
}

TEST_P(PractiseOutput, ALoopPlayedIntoFromBeforeItTakesItsTempoAtItsStartFrame) {
    const auto song = MakeSong(3.0);
    Session s(dir.Path(), GetParam(), song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    s.AddLoop({1.0, 1.55, 5000});
    s.PlayFrom(0.5);  // at 100 %, half a second before the loop
    ASSERT_TRUE(s.Hear(4.2));
    const auto out = s.Finish();
    // The song plays sample for sample up to the loop's start frame (less the seam's
    // fade-out), not on past it at the old tempo.
    const auto runs = ExactRuns(out, song);
    ASSERT_GE(runs.size(), 1u);
    const std::size_t loopStart = static_cast<std::size_t>(Frame(1.0001));
    const std::size_t fade = static_cast<std::size_t>(kRate * vl4::engine::kDeclickMs / 1000);
    EXPECT_EQ(runs.front().src, static_cast<std::size_t>(Frame(0.5)));
    EXPECT_LE(runs.front().src + runs.front().length, loopStart);
    EXPECT_GE(runs.front().src + runs.front().length + fade + 1, loopStart);
    // From there every pass, the first one too, is the loop's exact length at 50 %.
    auto onsets = Onsets(out);
    ASSERT_GE(onsets.size(), 4u);
    onsets.erase(onsets.begin(), onsets.begin() + 4);  // the clicks before the loop
    const double error = SeamErrorMs(
        onsets, 4, 3, [](int, int k) { return PassToPassMs(1.0, 1.55, 1.0625, k, 50.0, 50.0); },
        [](int) { return 250.0; });
    EXPECT_GE(error, 0.0) << "clicks heard: " << onsets.size();
    EXPECT_LE(error, 1.0);
    // The first click of the loop comes as far after the loop's start frame as 50 % puts it.
    const double firstClickMs =
        (static_cast<double>(onsets[0]) - static_cast<double>(runs.front().out + (loopStart - runs.front().src))) *
        1000.0 / kRate;
    EXPECT_NEAR(firstClickMs, (1.0625 - 1.0001) * 2000.0, 8.0);
}

TEST_P(PractiseOutput, DelayIsExactSilenceAndSpaceEndsIt) {
    const auto song = MakeSong(3.0);
    Session s(dir.Path(), GetParam(), song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    LoopSetup loop{1.0, 1.55};
    loop.delay = 1;
    s.AddLoop(loop);
    s.PlayFrom(1.0);
    // Two passes with the whole delay after each...
    ASSERT_TRUE(s.Run(Session::kHearDeadline, [&] { return s.window.gapBegins == 2 && s.window.inGap; }));
    ASSERT_TRUE(s.window.inGap);
    // ...and Space 300 ms into the second delay: the next pass starts at once.
    s.Hear(0.3);
    s.rules->EndLoopGap();
    EXPECT_FALSE(s.window.inGap);
    // Until the third pass has been heard to its last click (a busy machine's disk
    // driver plays slower than the clock).
    ASSERT_TRUE(s.Run(Session::kHearDeadline, [&] { return s.player->GetPositionSeconds() >= 1.5; }));
    s.Hear(0.1);
    const auto out = s.Finish();
    const auto onsets = Onsets(out);
    ASSERT_GE(onsets.size(), 12u);
    const double pass = LoopMs(1.0, 1.55, 100.0);
    const double full = SeamErrorMs(
        onsets, 4, 2, [](int, int k) { return PassToPassMs(1.0, 1.55, 1.0625, k, 100.0, 100.0, 1000.0); },
        [](int) { return 125.0; });
    EXPECT_GE(full, 0.0);
    EXPECT_LE(full, 1.0);
    const double cutShort = (static_cast<double>(onsets[8]) - onsets[4]) * 1000.0 / kRate - pass;
    EXPECT_GE(cutShort, 300.0);
    EXPECT_LE(cutShort, 600.0);
    // The third pass is whole: its clicks come at the song's spacing.
    for (int k = 9; k < 12; ++k)
        EXPECT_NEAR((static_cast<double>(onsets[k]) - onsets[k - 1]) * 1000.0 / kRate, 125.0, 1.0);
}

TEST_P(PractiseOutput, TempoChangesWhilePlayingNeitherDropOutNorJump) {
    const auto song = MakeSong(5.0);
    Session s(dir.Path(), GetParam(), song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    // Each change comes once enough of the one before has been heard (a busy machine's
    // disk driver plays slower than the clock).
    auto hearUntil = [&](double seconds) {
        double heard = 0.0;
        s.Run(Session::kHearDeadline, [&] { return (heard = s.player->GetPositionSeconds()) >= seconds; });
        ASSERT_GE(heard, seconds);
    };
    s.PlayFrom(0.5);
    hearUntil(1.4);
    s.rules->SetTempoValue(5000);
    const double slowFrom = s.player->GetPositionSeconds();
    hearUntil(slowFrom + 0.5);
    s.rules->SetTempoValue(10000);
    hearUntil(s.player->GetPositionSeconds() + 0.7);
    const auto out = s.Finish();
    const auto runs = ExactRuns(out, song);
    ASSERT_GE(runs.size(), 2u);
    const ExactRun& first = runs.front();
    const ExactRun& last = runs.back();
    // The start plays every frame once: from 0.5 s on, sample for sample, until the change.
    EXPECT_EQ(first.src, static_cast<std::size_t>(Frame(0.5)));
    EXPECT_GE(first.length, static_cast<std::size_t>(Frame(0.6)));
    // No silence anywhere from the start to the end.
    EXPECT_LE(LongestSilenceMs(out, first.out, last.out + last.length), 1.0);
    // Between the two stretches at 100 % the song went on at 50 %: twice as long, no jump
    // (the cross-fades at the changes last kDeclickMs).
    const double fade = static_cast<double>(kRate) * vl4::engine::kDeclickMs / 1000.0;
    const double o1 = static_cast<double>(first.out + first.length), s1 = static_cast<double>(first.src + first.length);
    const double o2 = static_cast<double>(last.out) - fade, s2 = static_cast<double>(last.src) - fade;
    const double jumpMs = ((o2 - o1) / 2.0 - (s2 - s1)) * 1000.0 / kRate;
    EXPECT_LE(std::fabs(jumpMs), 1.0) << "heard " << (o2 - o1) << " frames for " << (s2 - s1) << " song frames";
}

TEST_P(PractiseOutput, EqualiserAndVocalLevelAfterALoopAreHeardFromItsEndFrame) {
    const auto song = MakeSong(3.0);
    Session s(dir.Path(), GetParam(), song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    s.window.Attach(s.player->OutputEffects());
    // Two passes with the loop's own equaliser and vocal level, then on at the song's.
    LoopSetup loop{1.0, 1.55};
    loop.repeat = 1;
    loop.preampDb = -20.0;
    loop.vocalLevel = 128;
    s.AddLoop(loop);
    s.PlayFrom(1.0);
    ASSERT_TRUE(s.Run(Session::kHearDeadline, [&] { return s.player->GetPositionSeconds() >= 2.0; }));
    const auto out = s.Finish();
    // Played on at 100 % and full gain: the song sample for sample from the loop's end
    // (after the seam's fade-in).
    const auto runs = ExactRuns(out, song);
    auto after = std::find_if(runs.begin(), runs.end(),
                              [](const ExactRun& r) { return r.src >= static_cast<std::size_t>(Frame(1.5)); });
    ASSERT_NE(after, runs.end());
    const std::size_t end = static_cast<std::size_t>(Frame(1.55));
    const std::size_t fade = static_cast<std::size_t>(kRate * vl4::engine::kDeclickMs / 1000);
    ASSERT_LE(after->src, end + fade + 1);
    const std::size_t seam = after->out - (after->src - end);
    // The last pass up to its fade-out at the loop's settings: the song at their gain.
    const float gain = Window::EqGain([] {
        CEqSettings eq;
        eq.Init(CEqSettings::kKindEq);
        eq.Set(CEqSettings::kPreampLeft, -20.0f);
        return eq;
    }()) * Window::VocalGain(128);
    int louder = 0;
    for (std::size_t k = fade + 2; k < static_cast<std::size_t>(Frame(0.45)); ++k) {
        const float expected = gain * static_cast<float>(song[end - k]) / 32768.0f;
        if (std::fabs(out[seam - k] - expected) > 2e-4f) ++louder;
    }
    EXPECT_EQ(louder, 0) << "frames of the last pass not at the loop's settings";
}

TEST_P(PractiseOutput, ALoopPlayedIntoHasItsEqualiserAndVocalLevelFromItsStartFrame) {
    const auto song = MakeSong(3.0);
    Session s(dir.Path(), GetParam(), song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    s.window.Attach(s.player->OutputEffects());
    LoopSetup loop{1.0, 1.55};
    loop.preampDb = -20.0;
    loop.vocalLevel = 128;
    s.AddLoop(loop);
    s.PlayFrom(0.5);  // at 100 %, as the loop: played straight into
    ASSERT_TRUE(s.Run(Session::kHearDeadline, [&] { return s.player->GetPositionSeconds() >= 1.45; }));
    const auto out = s.Finish();
    // The song at full gain sample for sample up to the loop's start frame...
    const auto runs = ExactRuns(out, song);
    ASSERT_GE(runs.size(), 1u);
    const auto start = static_cast<std::size_t>(Frame(1.0001));
    EXPECT_EQ(runs.front().src, static_cast<std::size_t>(Frame(0.5)));
    EXPECT_EQ(runs.front().src + runs.front().length, start);
    // ...and from there at the loop's settings.
    const float gain = Window::EqGain([] {
        CEqSettings eq;
        eq.Init(CEqSettings::kKindEq);
        eq.Set(CEqSettings::kPreampLeft, -20.0f);
        return eq;
    }()) * Window::VocalGain(128);
    const std::size_t at = runs.front().out + runs.front().length;
    int louder = 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(Frame(0.4)); ++k)
        if (std::fabs(out[at + k] - gain * static_cast<float>(song[start + k]) / 32768.0f) > 2e-4f) ++louder;
    EXPECT_EQ(louder, 0) << "frames of the loop not at its settings";
}

TEST_P(PractiseOutput, TheTempoShownChangesWhenItsPassIsHeard) {
    const auto song = MakeSong(3.0);
    Session s(dir.Path(), GetParam(), song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    // Speed training 50 -> 80 % in steps of 10: passes at 50, 60, 70, 80, 80.
    LoopSetup loop{1.0, 1.55};
    loop.stOff = 0;
    loop.stStart = 5000;
    loop.stEnd = 8000;
    loop.stPercent = 2000;
    s.AddLoop(loop);
    s.PlayFrom(1.0);
    const auto start = static_cast<double>(practise::SliderToBytes(s.window.positionSlider) / 4);
    s.window.tempoTexts.clear();
    s.window.tempoTextTicks.clear();
    ASSERT_TRUE(s.Run(Session::kHearDeadline, [&] { return s.player->IsPaused() == 1; }));
    s.Finish();
    // Where each pass starts in the output: the loop's exact length at each tempo.
    const double tempi[] = {50, 60, 70, 80};
    const double loopFrames = static_cast<double>(Frame(1.55) - Frame(1.0001));
    double seam = (static_cast<double>(Frame(1.55)) - start) * 2.0;
    const double slackFrames = kRate * 0.06;
    // Where playing started is read off the position slider (steps of 100 bytes): the
    // passes' frames are known to within a stretched step.
    const double startStep = 100.0 / 4.0 * 2.0;
    const auto& ticks = s.window.tickFrames;
    for (int n = 1; n < 4; ++n) {
        const std::string text = practise::TempoText(static_cast<int>(tempi[n] * 100));
        auto it = std::find_if(s.window.tempoTexts.begin(), s.window.tempoTexts.end(),
                               [&](const auto& t) { return t.first == text; });
        ASSERT_NE(it, s.window.tempoTexts.end()) << text;
        const double shownAt = static_cast<double>(it->second);
        EXPECT_GE(shownAt, seam - startStep) << text << " shown " << (seam - shownAt) * 1000.0 / kRate << " ms before its pass";
        // Shown at the first tick that heard the pass: the tick before it had not heard
        // into the pass yet (however late the machine let the window handle its ticks).
        const std::size_t tick = s.window.tempoTextTicks[static_cast<std::size_t>(it - s.window.tempoTexts.begin())];
        ASSERT_GT(tick, 0u) << text;
        const double before = static_cast<double>(ticks[tick - 1]);
        EXPECT_LE(before, seam + slackFrames) << text << " still not shown " << (before - seam) * 1000.0 / kRate
                                              << " ms into its pass";
        seam += loopFrames * 100.0 / tempi[n];
    }
}

INSTANTIATE_TEST_SUITE_P(DeviceBuffers, PractiseOutput, ::testing::Values(256, 1024, 4096));

}  // namespace
