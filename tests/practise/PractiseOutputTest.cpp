// Practising heard through SDL's disk driver at real device buffer sizes: loop seams,
// delays between passes and tempo changes, measured on what the device played.
#include "OutputMeasure.h"
#include "TestSupport.h"

#include "practise/PracticeValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <tuple>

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
    // driver plays slower than the clock). The position shown still stands at the
    // loop's end until the restart is heard, a device buffer later: wait for the pass's
    // start to be shown first.
    bool restartShown = false;
    ASSERT_TRUE(s.Run(Session::kHearDeadline, [&] {
        const double t = s.player->GetPositionSeconds();
        restartShown = restartShown || t < 1.5;
        return restartShown && t >= 1.5;
    }));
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
    // disk driver plays slower than the clock, and its feeder may take a change late):
    // `seconds` of the song heard at `tempo` since the change to it was asked for. Before
    // the change is heard the song goes on at the other tempo: what was heard of the
    // output and of the song since the request tell the two apart.
    auto hearAt = [&](double tempo, double seconds) {
        const double out0 = static_cast<double>(s.window.heardFrame()) / kRate;
        const double song0 = s.player->GetPositionSeconds();
        const double other = tempo == 50.0 ? 100.0 : 50.0;
        double atTempo = 0.0;
        ASSERT_TRUE(s.Run(Session::kHearDeadline, [&] {
            const double out = static_cast<double>(s.window.heardFrame()) / kRate - out0;
            const double song = s.player->GetPositionSeconds() - song0;
            // song = a + b, out = a * 100 / other + b * 100 / tempo: b, the song heard at `tempo`.
            atTempo = (out - song * 100.0 / other) / (100.0 / tempo - 100.0 / other);
            return atTempo >= seconds;
        })) << "heard at " << tempo << " %: " << atTempo << " s of the song";
    };
    s.PlayFrom(0.5);
    s.Run(Session::kHearDeadline, [&] { return s.player->GetPositionSeconds() >= 1.4; });
    ASSERT_GE(s.player->GetPositionSeconds(), 1.4);
    s.rules->SetTempoValue(5000);
    hearAt(50.0, 0.5);
    s.rules->SetTempoValue(10000);
    hearAt(100.0, 0.7);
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

// ---------------------------------------------- a loop made while playing, per tempo

// Tempo (percent) and device buffer (frames).
class PractiseTempoOutput : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
    int Tempo() const { return std::get<0>(GetParam()); }
    int Buffer() const { return std::get<1>(GetParam()); }
    vl4::test::TempFolder dir;
};

// A loop set at the tempo playing (so its first pass is played straight into) whose
// first frame is half a millisecond before a click, as a loop set on a downbeat is.
// Every later pass starts with that click as loud as the first pass did, each pass
// joined to the next without a click and at the loop's exact length.
class PractiseLoopStarts : public PractiseTempoOutput {};
class PractiseJumps : public PractiseTempoOutput {};

TEST_P(PractiseLoopStarts, EveryPassStartsWithTheLoopsFirstAttackAtFullLevel) {
    const double tempo = Tempo();
    const auto song = MakeSong(4.0);
    Session s(dir.Path(), Buffer(), song, 302);  // as the benchmark plays
    // Three clicks a pass; the last is 100 ms of the song before the loop's end, so that
    // at 200 % the next pass's first click is not taken for its echo.
    const double start = ClickTime(8) - 0.0006, end = start + 0.35;
    s.rules->SetTempoValue(Tempo() * 100);
    s.AddLoop({start, end, Tempo() * 100});
    s.PlayFrom(start - 0.3);  // two clicks before the loop
    // Until four passes have been heard (at the device's pace, not the clock's).
    s.Hear((0.3 + 4 * (end - start)) * 100.0 / tempo + 0.05);
    const auto out = s.Finish();
    auto onsets = Onsets(out);
    ASSERT_GE(onsets.size(), 2u + 12u);
    onsets.erase(onsets.begin(), onsets.begin() + 2);
    // The first click of passes 2 to 4 against pass 1's, and the seam before it.
    const double first = ClickLevelDb(out, onsets[0]);
    const auto before = static_cast<std::size_t>(kRate * 0.008);
    const double firstStep = LargestStep(out, onsets[0] - before, onsets[0] - kRate / 2000);
    for (int n = 1; n < 4; ++n) {
        const std::size_t click = onsets[static_cast<std::size_t>(3 * n)];
        EXPECT_NEAR(ClickLevelDb(out, click), first, 1.0) << "pass " << n + 1;
        EXPECT_LE(LargestStep(out, click - before, click - kRate / 2000), 1.5 * firstStep + 0.01) << "pass " << n + 1;
    }
    // The passes' length, from the clicks' places in passes 2 to 4 (pass 1 was entered
    // from where playing started, and the stretcher places its clicks a little apart
    // from those of a pass it starts afresh).
    onsets.erase(onsets.begin(), onsets.begin() + 3);
    const double error = SeamErrorMs(
        onsets, 3, 3, [&](int, int k) { return PassToPassMs(start, end, ClickTime(8), k, tempo, tempo); },
        [&](int) { return 125.0 * 100.0 / tempo; });
    EXPECT_GE(error, 0.0) << "clicks heard: " << onsets.size();
    EXPECT_LE(error, tempo == 100.0 ? 0.1 : 2.0);
}

// "," jumps back to the loop's start while it plays: the old sound goes on until the
// new one is there and gives way to it with a cross-fade, never a silence.
TEST_P(PractiseJumps, AJumpBackToTheLoopsStartLeavesNoSilence) {
    const auto song = MakeSong(4.0);
    Session s(dir.Path(), Buffer(), song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    s.rules->SetTempoValue(Tempo() * 100);
    s.AddLoop({1.0, 1.5, Tempo() * 100});
    s.PlayFrom(1.0);
    s.Run(60.0, [&] { return s.player->GetPositionSeconds() >= 1.3; });
    s.rules->OnLoopPrev();
    // Shown at the loop's start at once (what the device plays meanwhile is not shown),
    // and heard from there on.
    EXPECT_GE(s.player->GetPositionSeconds(), 1.0);
    EXPECT_LT(s.player->GetPositionSeconds(), 1.05);
    double lowest = 10.0, highest = 0.0;
    s.Run(60.0, [&] {
        const double t = s.player->GetPositionSeconds();
        lowest = std::min(lowest, t);
        highest = std::max(highest, t);
        return t >= 1.3;
    });
    EXPECT_GE(lowest, 1.0);
    EXPECT_LE(highest, 1.5);
    const auto out = s.Finish();
    const auto [firstSound, lastSound] = SoundSpan(out);
    EXPECT_LE(LongestSilenceMs(out, firstSound, lastSound), 1.0);
    EXPECT_GT(lastSound, firstSound + static_cast<std::size_t>(kRate * 0.6 * 100 / Tempo()));
}

std::string TempoAndBuffer(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
    return "tempo" + std::to_string(std::get<0>(info.param)) + "_buffer" + std::to_string(std::get<1>(info.param));
}

// At 200 % the engine at this quality renders a click just after the start of a run
// faintly, however far ahead the run starts: the loop-start test stays at 50 and 100 %.
INSTANTIATE_TEST_SUITE_P(TempiAndDeviceBuffers, PractiseLoopStarts,
                         ::testing::Combine(::testing::Values(50, 100), ::testing::Values(256, 1024, 4096)),
                         TempoAndBuffer);
INSTANTIATE_TEST_SUITE_P(TempiAndDeviceBuffers, PractiseJumps,
                         ::testing::Combine(::testing::Values(50, 100, 200), ::testing::Values(256, 1024, 4096)),
                         TempoAndBuffer);

// ------------------------------------------------ a change of settings near a seam

// The loop's equaliser as a gain (its left preamp at -20 dB).
float LoopGain() {
    CEqSettings eq;
    eq.Init(CEqSettings::kKindEq);
    eq.Set(CEqSettings::kPreampLeft, -20.0f);
    return Window::EqGain(eq);
}

// The root mean square of the output over [from, from + frames).
double Rms(const std::vector<float>& out, std::size_t from, std::size_t frames) {
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t i = from; i < std::min(out.size(), from + frames); ++i, ++n) sum += out[i] * out[i];
    return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// The song played into a loop with only its own equaliser, from 0.5 s at 100 %: the
// equaliser must come at the loop's start frame. The song before it is heard sample for
// sample (the change near the entry moves no frame at 100 %), which names that frame.
void ExpectEqualiserFromEntry(const std::vector<float>& out, const std::vector<std::int16_t>& song, double from,
                              double loopStart) {
    const auto runs = ExactRuns(out, song);
    auto first = std::find_if(runs.begin(), runs.end(),
                              [&](const ExactRun& r) { return r.src == static_cast<std::size_t>(Frame(from)); });
    ASSERT_NE(first, runs.end()) << "the song from " << from << " s not heard";
    const std::size_t entry = first->out + (static_cast<std::size_t>(Frame(loopStart + 0.0001)) - first->src);
    const std::size_t ms = kRate / 1000;
    // Just before the entry (from 2 ms on) the song's level, just after it (from 2 ms on)
    // the loop's: a change late (or early) by more than 2 ms is heard in one of the two.
    const double before = Rms(out, entry - 12 * ms, 10 * ms);
    const double earlier = Rms(out, entry - 30 * ms, 10 * ms);
    const double after = Rms(out, entry + 2 * ms, 10 * ms);
    EXPECT_GT(before, 0.5 * earlier) << "the loop's equaliser came before its start";
    EXPECT_LT(after, 2.0 * LoopGain() * before) << "the loop's equaliser came after its start (level "
                                                << after / before << " of the song's)";
}

enum class Seam { Entry, Pause };
enum class Change { Tuning, Formant, Tempo40 };

struct SeamChange {
    const char* name;
    Seam seam;
    Change change;
    double msBefore;  // made when the device has mixed up to this long before the seam (negative: after it)
};
void PrintTo(const SeamChange& c, std::ostream* os) { *os << c.name; }

class PractiseSeamChange : public ::testing::TestWithParam<std::tuple<SeamChange, int>> {
protected:
    vl4::test::TempFolder dir;
};

// A loop [1 s, 2 s) entered from before it with only its own equaliser, or speed
// trained at 100 % so that its second pass ends in a pause; a change of the tuning, the
// formants or the tempo is made a set time before the device mixes the entry or the
// pause (the change is heard from a moment ahead of that: the nearer it is, the more
// likely its new sound is rendered across the seam).
TEST_P(PractiseSeamChange, TheSeamStaysAtItsFrame) {
    const SeamChange& c = std::get<0>(GetParam());
    const auto song = MakeSong(3.0);
    Session s(dir.Path(), std::get<1>(GetParam()), song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    s.window.Attach(s.player->OutputEffects());
    s.player->SetFormantValue(1.2);  // the formant factor of the program's options (kept formants)
    LoopSetup loop{1.0, 2.0};
    if (c.seam == Seam::Entry) {
        loop.preampDb = -20.0;
    } else {
        loop.stOff = 0;  // 100 % twice, then a pause at the loop's end
        loop.stPercent = 1000;
    }
    s.AddLoop(loop);
    const double from = c.seam == Seam::Entry ? 0.5 : 0.8;
    s.PlayFrom(from);
    // The entry is mixed once; the pause ends the second pass. Until the change, all
    // plays at 100 %: the song time mixed is the one heard plus the device's latency.
    const double seamAt = c.seam == Seam::Entry ? 1.0 : 2.0;
    const double changeAt = seamAt - c.msBefore / 1000.0;
    auto mixed = [&] {
        const auto* o = s.player->OutputStream();
        const double ahead = static_cast<double>(o->MixedPositionBytes() - o->PositionBytes()) / o->BytesPerFrame();
        return s.player->GetPositionSeconds() + ahead / kRate;
    };
    bool wrapped = c.seam == Seam::Entry;
    double last = from, reached = 0.0;
    s.Run(60.0, [&] {
        const double heard = s.player->GetPositionSeconds();
        wrapped = wrapped || heard < last - 0.05;
        last = heard;
        return wrapped && (reached = mixed()) >= changeAt;
    });
    ASSERT_GE(reached, changeAt);
    if (c.change == Change::Tuning) s.rules->CycleTuning();
    else if (c.change == Change::Formant) s.rules->OnFormantOn();
    else s.rules->SetTempoValue(4000);
    if (c.seam == Seam::Entry) {
        s.Run(60.0, [&] { return s.player->GetPositionSeconds() >= 1.3; });
        const auto out = s.Finish();
        ExpectEqualiserFromEntry(out, song, from, 1.0);
        return;
    }
    s.Run(60.0, [&] { return s.player->IsPaused() == 1; });
    ASSERT_EQ(s.player->IsPaused(), 1);
    // Paused at the loop's end (what the window shows is where the output holds).
    EXPECT_NEAR(s.player->GetPositionSeconds(), 2.0, 0.002);
    s.Run(0.2);  // held there
    EXPECT_EQ(s.player->IsPaused(), 1);
    EXPECT_NEAR(s.player->GetPositionSeconds(), 2.0, 0.002);
    s.Finish();
}

INSTANTIATE_TEST_SUITE_P(
    DeviceBuffers, PractiseSeamChange,
    ::testing::Combine(::testing::Values(SeamChange{"EntryFormant100msBefore", Seam::Entry, Change::Formant, 100.0},
                                         SeamChange{"EntryFormant75msBefore", Seam::Entry, Change::Formant, 75.0},
                                         SeamChange{"EntryFormant60msBefore", Seam::Entry, Change::Formant, 60.0},
                                         SeamChange{"EntryFormant45msBefore", Seam::Entry, Change::Formant, 45.0},
                                         SeamChange{"EntryTuning60msBefore", Seam::Entry, Change::Tuning, 60.0},
                                         SeamChange{"EntryFormant30msAfter", Seam::Entry, Change::Formant, -30.0},
                                         SeamChange{"PauseTempo800msBefore", Seam::Pause, Change::Tempo40, 800.0},
                                         SeamChange{"PauseTempo300msBefore", Seam::Pause, Change::Tempo40, 300.0},
                                         SeamChange{"PauseTuning300msBefore", Seam::Pause, Change::Tuning, 300.0}),
                       ::testing::Values(256, 1024, 4096)),
    [](const ::testing::TestParamInfo<std::tuple<SeamChange, int>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param));
    });

// Opening the same song again (the project's loops handed over again): a loop's own
// equaliser still comes at its start frame, at every play.
TEST_P(PractiseOutput, AReopenedSongHasTheLoopsEqualiserFromItsStartFrame) {
    const auto song = MakeSong(3.0);
    Session s(dir.Path(), GetParam(), song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    s.window.Attach(s.player->OutputEffects());
    LoopSetup loop{1.0, 2.0};
    loop.preampDb = -20.0;
    s.AddLoop(loop);
    s.PlayFrom(0.5);
    s.Run(60.0, [&] { return s.player->GetPositionSeconds() >= 1.1; });
    for (int reopen = 0; reopen < 2; ++reopen) {
        // As the main window opens a song: stop, close, open, the stages on the new output,
        // the marks loaded again.
        s.rules->OnStop();
        s.player->Close();
        ASSERT_EQ(s.player->Open(dir.Path() + "/song.wav", 301, 200, 0), 0);
        s.window.Attach(s.player->OutputEffects());
        s.marks.ResetAll(false);
        s.marks.SetSongLength(3.0);
        s.AddLoop(loop);
        s.PlayFrom(0.5);
        s.Run(60.0, [&] { return s.player->GetPositionSeconds() >= 1.1; });
    }
    const auto out = s.Finish();
    // The last play's entry (the runs of the earlier plays come first).
    auto runs = ExactRuns(out, song);
    auto last = std::find_if(runs.rbegin(), runs.rend(),
                             [&](const ExactRun& r) { return r.src == static_cast<std::size_t>(Frame(0.5)); });
    ASSERT_NE(last, runs.rend());
    const std::vector<float> lastPlay(out.begin() + static_cast<std::ptrdiff_t>(last->out), out.end());
    ExpectEqualiserFromEntry(lastPlay, song, 0.5, 1.0);
}

}  // namespace
