// The loop rules as the shipped player plays them: passes, bypasses, speed training,
// the delay between passes, loops at the song's end and song repeat, heard through
// SDL's disk driver. What was heard is read back from the output: stretches played at
// 100 % are the song sample for sample, so they name the song frames they came from;
// slowed stretches are told by their length and the spacing of the song's clicks.
#include "OutputMeasure.h"
#include "TestSupport.h"

#include "practise/PracticeValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

using namespace output_measure;

namespace {

constexpr int kBuffer = 1024;  // device frames a period
constexpr double kWait = 60.0;  // the deadline of every wait (seconds of wall-clock time)

std::int64_t Frame(double seconds) { return static_cast<std::int64_t>(seconds * kRate); }
// Where a pass of a loop restarts: just inside its start.
std::int64_t LoopStartFrame(double start) { return Frame(start + 0.0001); }
// Frames of a seam's fade (out and in).
const std::size_t kFade = static_cast<std::size_t>(kRate * vl4::engine::kDeclickMs / 1000);

// The song frame a play started at: the position slider's step (100 bytes of 16-bit stereo).
std::size_t StartFrame(const Session& s) {
    return static_cast<std::size_t>(practise::SliderToBytes(s.window.positionSlider) / 4);
}

double Ms(double frames) { return frames * 1000.0 / kRate; }

// The stretches of the output that are the song sample for sample, joined where
// one goes straight on from the other.
std::vector<ExactRun> Stretches(const std::vector<float>& out, const std::vector<std::int16_t>& song) {
    std::vector<ExactRun> joined;
    for (const ExactRun& r : ExactRuns(out, song)) {
        if (!joined.empty()) {
            ExactRun& last = joined.back();
            const auto outGap = static_cast<std::int64_t>(r.out) - static_cast<std::int64_t>(last.out + last.length);
            const auto srcGap = static_cast<std::int64_t>(r.src) - static_cast<std::int64_t>(last.src + last.length);
            if (outGap == srcGap && outGap >= 0 && outGap < 64) {
                last.length = r.out + r.length - last.out;
                continue;
            }
        }
        joined.push_back(r);
    }
    return joined;
}

std::string Describe(const std::vector<ExactRun>& runs) {
    std::string s;
    char line[96];
    for (const ExactRun& r : runs) {
        std::snprintf(line, sizeof line, "[%.6f -> %.6f at out %.6f] ", static_cast<double>(r.src) / kRate,
                      static_cast<double>(r.src + r.length) / kRate, static_cast<double>(r.out) / kRate);
        s += line;
    }
    return s;
}

// The clicks heard between two output frames.
std::vector<std::size_t> ClicksIn(const std::vector<std::size_t>& onsets, std::size_t from, std::size_t to) {
    std::vector<std::size_t> in;
    for (std::size_t o : onsets)
        if (o >= from && o < to) in.push_back(o);
    return in;
}

// The median spacing (ms) of the clicks heard between two output frames (the stretcher
// places a click now and then a little off; the recording's end may cut the last one).
double ClickSpacingMs(const std::vector<std::size_t>& onsets, std::size_t from, std::size_t to, int* count = nullptr) {
    const auto in = ClicksIn(onsets, from, to);
    if (count) *count = static_cast<int>(in.size());
    if (in.size() < 2) return -1.0;
    std::vector<double> d;
    for (std::size_t k = 1; k < in.size(); ++k) d.push_back(Ms(static_cast<double>(in[k] - in[k - 1])));
    std::nth_element(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2), d.end());
    return d[d.size() / 2];
}

// The first click of the song at or after a time.
double NextClick(double seconds) {
    return ClickTime(static_cast<int>(std::ceil((seconds - kClickFirst) / kClickEvery - 1e-9)));
}

// A stretch of the song expected to be heard: from, to (seconds; to < 0: on until the
// recording ends) at a tempo (percent).
struct Heard {
    double from, to, tempo;
};

// Checks the output against the stretches expected in order. Stretches at 100 % must be
// found sample for sample: starting at their frame (after a seam's fade) and ending at
// their frame (before the next fade). A slowed stretch lies between two of those, as
// long as its tempo makes it, with the clicks at the spacing of its tempo; a slowed
// stretch at the end has its clicks at that spacing.
void ExpectHeard(const std::vector<float>& out, const std::vector<std::int16_t>& song,
                 const std::vector<Heard>& expected, const std::string& name) {
    const auto runs = Stretches(out, song);
    const auto onsets = Onsets(out);
    SCOPED_TRACE(::testing::Message() << name << ": heard " << Describe(runs));
    std::size_t r = 0;
    for (std::size_t e = 0; e < expected.size(); ++e) {
        const Heard& h = expected[e];
        SCOPED_TRACE(::testing::Message() << "stretch " << e);
        if (h.tempo == 100.0) {
            ASSERT_LT(r, runs.size()) << "missing " << h.from << " -> " << h.to;
            const ExactRun& run = runs[r];
            const auto from = static_cast<std::size_t>(e == 0 ? Frame(h.from) : LoopStartFrame(h.from));
            const std::size_t fadeIn = e == 0 ? 0 : kFade + 1;
            // After a loop's end the song goes on from the end frame itself.
            EXPECT_GE(run.src, static_cast<std::size_t>(Frame(h.from)));
            EXPECT_LE(run.src, from + fadeIn);
            if (h.to >= 0) {
                const auto to = static_cast<std::size_t>(Frame(h.to));
                EXPECT_LE(run.src + run.length, to);
                EXPECT_GE(run.src + run.length + kFade + 1, to);
            }
            // Slowed stretches before this one: between the last stretch at 100 % and this.
            std::size_t s = e;
            while (s > 0 && expected[s - 1].tempo != 100.0) --s;
            if (s < e && r > 0) {
                const ExactRun& prev = runs[r - 1];
                double ms = 0.0;
                for (std::size_t k = s; k < e; ++k)
                    ms += Ms(static_cast<double>(Frame(expected[k].to) - LoopStartFrame(expected[k].from))) * 100.0 /
                          expected[k].tempo;
                const double heardMs =
                    Ms(static_cast<double>(run.out - (run.src - from)) - static_cast<double>(prev.out + prev.length) -
                       static_cast<double>(Frame(expected[s - 1].to) - (prev.src + prev.length)));
                EXPECT_NEAR(heardMs, ms, 2.0) << "slowed passes before " << h.from;
                const double spacing = ClickSpacingMs(onsets, prev.out + prev.length, run.out);
                EXPECT_NEAR(spacing, kClickEvery * 1000.0 * 100.0 / expected[s].tempo, 1.5);
            }
            ++r;
        } else if (e + 1 == expected.size()) {
            ASSERT_GT(r, 0u);
            const ExactRun& prev = runs[r - 1];
            int count = 0;
            const double spacing = ClickSpacingMs(onsets, prev.out + prev.length, out.size(), &count);
            EXPECT_GE(count, 3);
            EXPECT_NEAR(spacing, kClickEvery * 1000.0 * 100.0 / h.tempo, 1.5);
            // Its first click comes where the song at 100 % up to its start frame, and
            // from there at its tempo, put it.
            const auto clicks = ClicksIn(onsets, prev.out + prev.length, out.size());
            ASSERT_FALSE(clicks.empty());
            const double prevEnd = static_cast<double>(prev.src + prev.length) / kRate;
            const double firstMs = (h.from - prevEnd + (NextClick(h.from) - h.from) * 100.0 / h.tempo) * 1000.0;
            EXPECT_NEAR(Ms(static_cast<double>(clicks.front() - (prev.out + prev.length))), firstMs, 8.0);
        }
    }
    EXPECT_EQ(r, runs.size()) << "more was heard than expected";
}


// ---------------------------------------------------------------- scenarios

struct LoopScenario {
    const char* name;
    std::vector<LoopSetup> loops;
    int bypassAll;
    double from;
    double until;                  // played until the position heard reaches this...
    int wraps;                     // ...after this many passes restarted
    std::vector<Heard> heard;      // what the output holds, in order
    double lowest, highest;        // the position heard stays within these after the first wrap
};

class PractiseShippedLoopScenarios : public ::testing::TestWithParam<LoopScenario> {
protected:
    vl4::test::TempFolder dir;
};

TEST_P(PractiseShippedLoopScenarios, PassesAreHeardWhereTheLoopRulesSay) {
    const LoopScenario& sc = GetParam();
    const auto song = MakeSong(4.0);
    Session s(dir.Path(), kBuffer, song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    for (const LoopSetup& l : sc.loops) s.AddLoop(l);
    ASSERT_EQ(s.marks.Loops().GetCount(), static_cast<int>(sc.loops.size()));
    s.marks.SetBypassAllLoops(sc.bypassAll);
    s.PlayFrom(sc.from);
    int wraps = 0;
    double last = sc.from, lowest = 10.0, highest = 0.0;
    s.Run(kWait, [&] {
        const double t = s.player->GetPositionSeconds();
        if (t < last - 0.05) ++wraps;
        last = t;
        if (wraps > 0) {
            lowest = std::min(lowest, t);
            highest = std::max(highest, t);
        }
        return wraps >= sc.wraps && t >= sc.until;
    });
    EXPECT_EQ(wraps, sc.wraps);
    EXPECT_GE(last, sc.until);
    EXPECT_EQ(s.player->IsPlaying(), 1);
    if (sc.wraps > 0) {
        EXPECT_GE(lowest, sc.lowest - 0.001);
        EXPECT_LE(highest, sc.highest + 0.001);
    }
    for (int i = 0; i < s.marks.Loops().GetCount(); ++i)
        EXPECT_EQ(s.marks.Loops().GetLoop(i)->passes, 0) << "passes of loop " << i;
    const auto out = s.Finish();
    ExpectHeard(out, song, sc.heard, sc.name);
}

LoopSetup Loop(double start, double end, int repeat, int tempo = 10000, int bypass = 0) {
    LoopSetup l;
    l.start = start;
    l.end = end;
    l.repeat = repeat;
    l.tempo = tempo;
    l.bypass = bypass;
    return l;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PractiseShippedLoopScenarios,
    ::testing::Values(
        // Repeat count 2: heard three times, then on past the end. At the song's tempo the
        // loop is played into without a seam, and the song after it follows the third
        // pass as seamlessly.
        LoopScenario{"count2", {Loop(1.0, 1.5, 2)}, 0, 0.5, 1.8, 2,
                     {{0.5, 1.5, 100}, {1.0, 1.5, 100}, {1.0, -1, 100}}, 1.0, 1.9},
        // Count 0 with its own tempo: once at its tempo from its start frame, then the
        // song's tempo again from its end frame.
        LoopScenario{"count0 tempo", {Loop(1.0, 1.5, 0, 6000)}, 0, 0.5, 1.8, 0,
                     {{0.5, 1.0, 100}, {1.0, 1.5, 60}, {1.5, -1, 100}}, 0, 0},
        // A bypassed loop plays through; so does any loop while all are bypassed.
        LoopScenario{"bypassed", {Loop(1.0, 1.5, 2, 6000, 1)}, 0, 0.5, 1.8, 0, {{0.5, -1, 100}}, 0, 0},
        LoopScenario{"bypass all", {Loop(1.0, 1.5, 2, 6000)}, 1, 0.5, 1.8, 0, {{0.5, -1, 100}}, 0, 0},
        // Endless repeats.
        LoopScenario{"endless", {Loop(1.0, 1.5, -1)}, 0, 0.5, 1.3, 3,
                     {{0.5, 1.5, 100}, {1.0, 1.5, 100}, {1.0, 1.5, 100}, {1.0, -1, 100}}, 1.0, 1.5},
        // Back to back: the first loop (count 0) ends at the boundary without a jump
        // back; the second is heard at its own tempo from its start frame.
        LoopScenario{"back to back count 0", {Loop(1.0, 1.5, 0), Loop(1.511, 2.5, -1, 5000)}, 0, 1.25, 1.9, 0,
                     {{1.25, 1.5, 100}, {1.511, -1, 50}}, 0, 0},
        // With the default count -1 the first loop repeats instead.
        LoopScenario{"back to back endless", {Loop(1.0, 1.5, -1), Loop(1.511, 2.5, -1, 5000)}, 0, 1.25, 1.3, 2,
                     {{1.25, 1.5, 100}, {1.0, 1.5, 100}, {1.0, -1, 100}}, 1.0, 1.5}),
    [](const ::testing::TestParamInfo<LoopScenario>& info) {
        std::string n = info.param.name;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// ------------------------------------------------------------ one by one

class PractiseLoopRules : public ::testing::Test {
protected:
    vl4::test::TempFolder dir;
};

// The tempo (percent) of each pass of a loop whose passes hold `perPass` clicks, told
// by the clicks after the first `skip` heard.
std::vector<double> PassTempi(const std::vector<std::size_t>& onsets, std::size_t skip, int perPass) {
    std::vector<double> tempi;
    for (std::size_t k = skip; k + static_cast<std::size_t>(perPass) <= onsets.size(); k += static_cast<std::size_t>(perPass)) {
        const double ms = Ms(static_cast<double>(onsets[k + static_cast<std::size_t>(perPass) - 1] - onsets[k]));
        tempi.push_back(kClickEvery * 1000.0 * (perPass - 1) * 100.0 / ms);
    }
    return tempi;
}

::testing::AssertionResult TempiNear(const std::vector<double>& heard, const std::vector<double>& expected) {
    bool same = heard.size() == expected.size();
    for (std::size_t i = 0; same && i < heard.size(); ++i) same = std::fabs(heard[i] - expected[i]) <= 1.5;
    if (same) return ::testing::AssertionSuccess();
    auto list = [](const std::vector<double>& v) {
        std::string s;
        for (double x : v) s += std::to_string(x).append(" ");
        return s;
    };
    return ::testing::AssertionFailure() << "passes heard at " << list(heard) << "instead of " << list(expected);
}

// The texts of the tempo shown, each once in the order first shown.
std::vector<std::string> TempoTextsShown(const Window& w) {
    std::vector<std::string> texts;
    for (const auto& t : w.tempoTexts)
        if (texts.empty() || texts.back() != t.first) texts.push_back(t.first);
    return texts;
}

// The tone's frequency (Hz) over a stretch of output, from its upward zero crossings.
double ToneHz(const std::vector<float>& out, std::size_t from, std::size_t frames) {
    int crossings = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = from + 1; i < std::min(out.size(), from + frames); ++i)
        if (out[i - 1] < 0.0f && out[i] >= 0.0f) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    return crossings < 2 ? 0.0 : (crossings - 1) * static_cast<double>(kRate) / static_cast<double>(last - first);
}

struct SpeedTraining {
    const char* name;
    int stStart, stEnd, stPercent;
    double from;
    std::vector<double> tempi;  // of the passes heard
};

class PractiseSpeedTraining : public ::testing::TestWithParam<SpeedTraining> {
protected:
    vl4::test::TempFolder dir;
};

// Plays into a speed-trained loop [1.0, 1.5) from a time until the output pauses.
void PlayRamp(Session& s, int stStart, int stEnd, int stPercent, double from) {
    LoopSetup loop{1.0, 1.5};
    loop.stOff = 0;
    loop.stStart = stStart;
    loop.stEnd = stEnd;
    loop.stPercent = stPercent;
    s.AddLoop(loop);
    s.PlayFrom(from);
    s.Run(kWait, [&] { return s.player->IsPaused() == 1; });
}

TEST_P(PractiseSpeedTraining, PassesStepToTheEndTempoThenPauseAtTheLoopsEnd) {
    const SpeedTraining& st = GetParam();
    const auto song = MakeSong(3.0);
    Session s(dir.Path(), kBuffer, song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    PlayRamp(s, st.stStart, st.stEnd, st.stPercent, st.from);
    ASSERT_EQ(s.player->IsPaused(), 1) << "paused at the loop's end once the ramp is done";
    EXPECT_NEAR(s.player->GetPositionSeconds(), 1.5, 0.01);
    // Once the window hears the pause's seam, the loop's ramp starts again from its start.
    s.Run(kWait, [&] { return s.marks.Loops().GetLoop(0)->stCurrentTempo == st.stStart; });
    EXPECT_EQ(s.marks.Loops().GetLoop(0)->stCurrentTempo, st.stStart);
    // The tempo of every pass after the first was shown, in order.
    std::vector<std::string> texts;
    for (std::size_t n = 1; n < st.tempi.size(); ++n) {
        const std::string text = practise::TempoText(static_cast<int>(st.tempi[n] * 100));
        if (texts.empty() || texts.back() != text) texts.push_back(text);
    }
    auto shown = TempoTextsShown(s.window);
    shown.erase(shown.begin(), std::find(shown.begin(), shown.end(), texts.front()));
    shown.resize(std::min(shown.size(), texts.size()));
    EXPECT_EQ(shown, texts);
    // Held there: nothing more is heard.
    s.Run(0.3);
    EXPECT_EQ(s.player->IsPaused(), 1);
    const auto out = s.Finish();
    const auto onsets = Onsets(out);
    const auto before = static_cast<std::size_t>(std::lround((1.0 - NextClick(st.from)) / kClickEvery));
    EXPECT_EQ(onsets.size(), before + 4 * st.tempi.size());
    EXPECT_TRUE(TempiNear(PassTempi(onsets, before, 4), st.tempi));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PractiseSpeedTraining,
    ::testing::Values(
        // 80 -> 100 in steps of 10 % of 80: 80, 88, 96 and the end tempo.
        SpeedTraining{"upwards", 8000, 10000, 1000, 0.5, {80, 88, 96, 100}},
        // 100 -> 70 in steps of 15 %: 100, 85, 70, and the end tempo once more.
        SpeedTraining{"downwards", 10000, 7000, -1500, 0.9, {100, 85, 70, 70}}),
    [](const ::testing::TestParamInfo<SpeedTraining>& info) { return std::string(info.param.name); });

// Held at the loop's end after the ramp, the window shows the song's tempo that follows;
// Play goes on after the loop at that tempo, the ramp is not played again.
TEST_F(PractiseLoopRules, PlayAfterTheRampGoesOnAfterTheLoop) {
    const auto song = MakeSong(3.0);
    Session s(dir.Path(), kBuffer, song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    PlayRamp(s, 8000, 10000, 1000, 0.5);
    ASSERT_EQ(s.player->IsPaused(), 1);
    // Held at the loop's end, the window shows what follows once it hears the seam (the
    // ramp's last pass showed 100 % too: the seam is heard when the ramp starts again).
    s.Run(kWait, [&] { return s.marks.Loops().GetLoop(0)->stCurrentTempo == 8000; });
    EXPECT_EQ(s.marks.Loops().GetLoop(0)->stCurrentTempo, 8000);
    EXPECT_EQ(s.window.tempoText, "Tempo: 100.00%");
    s.rules->OnPlay();
    double lowest = 10.0;
    s.Run(kWait, [&] {
        lowest = std::min(lowest, s.player->GetPositionSeconds());
        return s.player->GetPositionSeconds() >= 1.8;
    });
    EXPECT_EQ(s.player->IsPlaying(), 1);
    EXPECT_GE(lowest, 1.5 - 0.001);
    const auto out = s.Finish();
    // The last stretch heard: from the loop's end at the song's tempo, sample for sample.
    const auto runs = Stretches(out, song);
    SCOPED_TRACE(::testing::Message() << "heard " << Describe(runs));
    ASSERT_FALSE(runs.empty());
    EXPECT_GE(runs.back().src, static_cast<std::size_t>(Frame(1.5)) - kFade - 1);
    EXPECT_LE(runs.back().src, static_cast<std::size_t>(LoopStartFrame(1.5)) + kFade + 1);
    EXPECT_GE(runs.back().src + runs.back().length, static_cast<std::size_t>(Frame(1.75)));
    // The clicks up to 1.75 s of the song (the device may have played on a little past
    // 1.8 s before the stop on a busy machine).
    const std::size_t upTo = runs.back().out + (static_cast<std::size_t>(Frame(1.75)) - runs.back().src);
    const auto onsets = Onsets(out);
    EXPECT_EQ(std::count_if(onsets.begin(), onsets.end(), [&](std::size_t o) { return o < upTo; }), 4 + 16 + 2);
}

// A loop played into from before it shows its tempo while its first pass is heard, a
// loop shorter than the time its end is decided ahead too.
TEST_F(PractiseLoopRules, ALoopPlayedIntoShowsItsTempoFromItsFirstPass) {
    const auto song = MakeSong(3.0);
    Session s(dir.Path(), kBuffer, song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    s.AddLoop({1.0, 1.5, 8000, 0});
    s.PlayFrom(0.5);
    s.Run(kWait, [&] { return s.player->GetPositionSeconds() >= 1.3; });
    EXPECT_EQ(s.window.tempoText, "Tempo: 80.00%");
    s.Finish();
}

// Where the silence of a delay lies in the output: between the end of the pass before
// it and the start of the pass after it, both heard sample for sample.
double DelayHeardMs(const ExactRun& before, const ExactRun& after, double loopStart, double loopEnd) {
    const double passEnd = static_cast<double>(before.out + before.length) +
                           static_cast<double>(Frame(loopEnd) - static_cast<std::int64_t>(before.src + before.length));
    const double passStart = static_cast<double>(after.out) - static_cast<double>(after.src - LoopStartFrame(loopStart));
    return Ms(passStart - passEnd);
}

TEST_F(PractiseLoopRules, TheDelayIsSilenceOfItsLengthWhileTheWindowWaitsThenThePassRestarts) {
    const auto song = MakeSong(3.0);
    Session s(dir.Path(), kBuffer, song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    LoopSetup loop{1.0, 1.5};
    loop.repeat = 1;
    loop.delay = 1;
    s.AddLoop(loop);
    s.PlayFrom(0.9);
    const std::size_t start = StartFrame(s);
    s.Run(kWait, [&] { return s.window.inGap; });
    ASSERT_TRUE(s.rules->IsInLoopGap());
    EXPECT_TRUE(s.window.inGap);
    EXPECT_EQ(s.window.gapSliceMs, 100) << "ten slices of d x 100 ms";
    EXPECT_EQ(s.player->IsInLoopDelay(), 1);
    // A tick in the delay only counts for the display.
    s.rules->OnPlayerNotify(practise::PLAYER_TICK, 0);
    EXPECT_TRUE(s.rules->IsInLoopGap());

    // The delay ends by itself and the loop's second pass plays; it ends the looping:
    // no more delay, the song runs on.
    s.Run(kWait, [&] { return !s.window.inGap; });
    EXPECT_FALSE(s.rules->IsInLoopGap());
    EXPECT_EQ(s.player->IsPlaying(), 1);
    s.Run(kWait, [&] { return s.player->GetPositionSeconds() >= 1.8; });
    EXPECT_EQ(s.window.gapBegins, 1);
    const auto out = s.Finish();
    const auto runs = Stretches(out, song);
    SCOPED_TRACE(::testing::Message() << "heard " << Describe(runs));
    // The second pass and the song after the loop are one stretch: it goes on from the
    // loop's end frame without a seam.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].src, start);
    EXPECT_NEAR(static_cast<double>(runs[1].src), static_cast<double>(LoopStartFrame(1.0)), kFade + 1.0);
    EXPECT_GE(runs[1].src + runs[1].length, static_cast<std::size_t>(Frame(1.75)));
    EXPECT_NEAR(DelayHeardMs(runs[0], runs[1], 1.0, 1.5), 1000.0, 1.0);
    EXPECT_GE(LongestSilenceMs(out, runs[0].out + runs[0].length, runs[1].out), 1000.0 - 2.0 * vl4::engine::kDeclickMs);
}

TEST_F(PractiseLoopRules, SpaceOrTheLeftButtonEndsTheDelayAtOnce) {
    const auto song = MakeSong(3.0);
    Session s(dir.Path(), kBuffer, song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    LoopSetup loop{1.0, 1.5};
    loop.delay = 3;
    s.AddLoop(loop);
    s.PlayFrom(1.4);
    s.Run(kWait, [&] { return s.window.inGap; });
    ASSERT_TRUE(s.rules->IsInLoopGap());
    s.Hear(0.5);
    s.rules->EndLoopGap();
    EXPECT_FALSE(s.rules->IsInLoopGap());
    EXPECT_FALSE(s.window.inGap);
    s.Run(kWait, [&] { return s.player->IsInLoopDelay() == 0 && s.player->GetPositionSeconds() >= 1.2; });
    EXPECT_EQ(s.player->IsPlaying(), 1);
    EXPECT_FALSE(s.window.inGap);
    const auto out = s.Finish();
    const auto runs = Stretches(out, song);
    SCOPED_TRACE(::testing::Message() << "heard " << Describe(runs));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NEAR(static_cast<double>(runs[1].src), static_cast<double>(LoopStartFrame(1.0)), kFade + 1.0);
    // Half a second of the three seconds' silence (a busy machine's disk driver plays
    // slower than the clock).
    const double delay = DelayHeardMs(runs[0], runs[1], 1.0, 1.5);
    EXPECT_GE(delay, 250.0);
    EXPECT_LE(delay, 1500.0);
}

TEST_F(PractiseLoopRules, StopDuringTheDelayEndsItWithoutARestart) {
    const auto song = MakeSong(3.0);
    Session s(dir.Path(), kBuffer, song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    LoopSetup loop{1.0, 1.5};
    loop.delay = 3;
    s.AddLoop(loop);
    s.PlayFrom(1.4);
    const std::size_t start = StartFrame(s);
    s.Run(kWait, [&] { return s.window.inGap; });
    ASSERT_TRUE(s.rules->IsInLoopGap());
    s.rules->OnStop();
    EXPECT_FALSE(s.rules->IsInLoopGap());
    EXPECT_FALSE(s.window.inGap);
    EXPECT_EQ(s.window.statusText, "Idle");
    s.Run(1.0);
    EXPECT_EQ(s.player->IsStopped(), 1);
    EXPECT_EQ(s.player->IsInLoopDelay(), 0);
    EXPECT_FALSE(s.window.inGap);
    EXPECT_EQ(s.window.positionSlider, 0);
    const auto out = s.Finish();
    // Only the end of the first pass was heard.
    const auto runs = Stretches(out, song);
    SCOPED_TRACE(::testing::Message() << "heard " << Describe(runs));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].src, start);
    EXPECT_EQ(Onsets(out).size(), 1u);
}

// ----------------------------------------------------- end of the song

TEST_F(PractiseLoopRules, ALoopAtTheSongsEndPlaysOnceMoreThenStops) {
    const auto song = MakeSong(3.0);
    Session s(dir.Path(), kBuffer, song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    LoopSetup loop{2.0, 3.0};
    loop.repeat = 1;
    s.AddLoop(loop);
    s.PlayFrom(1.5);
    const std::size_t start = StartFrame(s);
    s.Run(kWait, [&] { return s.player->IsStopped() == 1 && s.window.statusText == "Idle"; });
    ASSERT_EQ(s.player->IsStopped(), 1);
    EXPECT_EQ(s.window.statusText, "Idle");
    EXPECT_EQ(s.window.positionText, "0:00.00 * 0:03.00");
    EXPECT_EQ(s.window.positionSlider, 0);
    EXPECT_LT(s.rules->CurrentLoop(), 0) << "no loop in force";
    EXPECT_EQ(s.marks.Loops().GetLoop(0)->passes, 0);
    const auto out = s.Finish();
    const auto runs = Stretches(out, song);
    SCOPED_TRACE(::testing::Message() << "heard " << Describe(runs));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].src, start);
    EXPECT_NEAR(static_cast<double>(runs[1].src), static_cast<double>(LoopStartFrame(2.0)), kFade + 1.0);
    EXPECT_GE(runs[1].src + runs[1].length + kFade + 1, static_cast<std::size_t>(Frame(3.0)));
}

TEST_F(PractiseLoopRules, ALoopAtTheSongsEndWithSongRepeatStartsTheSongAgain) {
    const auto song = MakeSong(3.0);
    Session s(dir.Path(), kBuffer, song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    LoopSetup loop{2.0, 3.0};
    loop.repeat = 1;
    s.AddLoop(loop);
    s.window.repeatOn = true;
    s.PlayFrom(1.5);
    int wraps = 0;
    double last = 1.5;
    s.Run(kWait, [&] {
        const double t = s.player->GetPositionSeconds();
        if (t < last - 0.05) ++wraps;
        last = t;
        return wraps == 2 && t >= 0.3;
    });
    ASSERT_EQ(wraps, 2);
    EXPECT_EQ(s.player->IsPlaying(), 1);
    const auto out = s.Finish();
    const auto runs = Stretches(out, song);
    SCOPED_TRACE(::testing::Message() << "heard " << Describe(runs));
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_NEAR(static_cast<double>(runs[1].src), static_cast<double>(LoopStartFrame(2.0)), kFade + 1.0);
    EXPECT_EQ(runs[2].src, 0u) << "the song starts from its beginning, not from the loop";
}

TEST_F(PractiseLoopRules, ALoopEndingJustBeforeTheSongsEndStillRepeats) {
    const auto song = MakeSong(3.0);
    Session s(dir.Path(), kBuffer, song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    LoopSetup loop{2.0, 2.9999};
    loop.repeat = 1;
    s.AddLoop(loop);
    ASSERT_EQ(s.marks.Loops().GetCount(), 1);
    s.PlayFrom(2.8);
    const std::size_t start = StartFrame(s);
    s.Run(kWait, [&] { return s.player->IsStopped() == 1 && s.window.statusText == "Idle"; });
    ASSERT_EQ(s.player->IsStopped(), 1);
    const auto out = s.Finish();
    const auto runs = Stretches(out, song);
    SCOPED_TRACE(::testing::Message() << "heard " << Describe(runs));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].src, start);
    EXPECT_NEAR(static_cast<double>(runs[1].src), static_cast<double>(LoopStartFrame(2.0)), kFade + 1.0);
}

// ------------------------------------------------------------ transport

TEST_F(PractiseLoopRules, AJumpWhilePlayingRestartsThereAndResetsTheLoopLeft) {
    const auto song = MakeSong(3.0);
    Session s(dir.Path(), kBuffer, song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    LoopSetup loop{1.0, 1.5};
    loop.repeat = 3;
    s.AddLoop(loop);
    s.PlayFrom(0.9);
    double last = 0.9;
    bool wrapped = false;
    s.Run(kWait, [&] {
        const double t = s.player->GetPositionSeconds();
        wrapped = wrapped || t < last - 0.05;
        last = t;
        // The window counts the pass once its tick hears the wrap.
        return wrapped && t >= 1.1 && s.marks.Loops().GetLoop(0)->passes >= 1;
    });
    ASSERT_TRUE(wrapped);
    ASSERT_GE(s.marks.Loops().GetLoop(0)->passes, 1);
    s.rules->JumpToPosition(2.0, 0);
    EXPECT_EQ(s.marks.Loops().GetLoop(0)->passes, 0);
    EXPECT_EQ(s.rules->CurrentLoop(), -1);
    s.Run(kWait, [&] { return s.player->GetPositionSeconds() >= 2.3; });
    EXPECT_EQ(s.player->IsPlaying(), 1);
    EXPECT_EQ(s.marks.Loops().GetLoop(0)->passes, 0);
    const auto out = s.Finish();
    // The restart cross-fades into the song from 2 s on.
    const auto runs = Stretches(out, song);
    SCOPED_TRACE(::testing::Message() << "heard " << Describe(runs));
    ASSERT_GE(runs.size(), 3u);
    const ExactRun& jumped = runs.back();
    const auto at = static_cast<std::size_t>(Frame(2.0));
    const auto fade = static_cast<std::size_t>(kRate * vl4::engine::kRestartFadeMs / 1000);
    EXPECT_GE(jumped.src, at);
    EXPECT_LE(jumped.src, at + fade + kFade + 1);
    EXPECT_NEAR(static_cast<double>(runs[runs.size() - 2].src), static_cast<double>(LoopStartFrame(1.0)), kFade + 1.0);
}

// ------------------------------------------------------------ a session

// The musician's session: a loop set with B and N at the play position, slowed to
// 60 % with the pitch unchanged, repeated with a delay and speed training.
TEST_F(PractiseLoopRules, ALoopSlowedRepeatedWithDelayAndSpeedTraining) {
    const auto song = MakeSong(3.0);
    Session s(dir.Path(), kBuffer, song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    s.rules->JumpToPosition(1.0, 0);
    SLoopValues v;
    v.tempo = s.rules->GetTempo();
    v.pitch = s.rules->GetPitch();
    s.marks.SetNewLoopStart(s.rules->SliderSeconds(), v);  // B
    s.rules->JumpToPosition(1.5, 0);
    EXPECT_EQ(s.marks.SetNewLoopEnd(s.rules->SliderSeconds(), v), 1);  // N
    ASSERT_EQ(s.marks.Loops().GetCount(), 1);

    s.rules->JumpToPosition(1.2, 0);
    s.rules->SetTempoValue(6000);  // stored in the loop
    EXPECT_EQ(s.marks.Loops().GetLoop(0)->tempo, 6000);
    EXPECT_EQ(s.window.pitchSlider, 0);
    SLoopRecord& loop = *s.marks.EditLoops().GetLoop(0);
    loop.delay = 1;
    loop.stOff = 0;
    loop.stStartTempo = loop.stCurrentTempo = 6000;
    loop.stEndTempo = 7000;
    loop.stPercentChange = 1000;  // +10 % of the start tempo a pass

    s.PlayFrom(0.9);
    s.Run(kWait, [&] { return s.player->IsPaused() == 1; });
    ASSERT_EQ(s.player->IsPaused(), 1) << "paused at the loop's end after the ramp";
    EXPECT_NEAR(s.player->GetPositionSeconds(), 1.5, 0.01);
    EXPECT_EQ(s.window.gapBegins, 2);
    EXPECT_EQ(s.window.pitchText, "Pitch: 0.00");
    const auto out = s.Finish();
    const auto onsets = Onsets(out);
    // The click at 0.9375 s, then three passes of four.
    EXPECT_EQ(onsets.size(), 13u);
    EXPECT_TRUE(TempiNear(PassTempi(onsets, 1, 4), {60, 66, 70}));
    // The pitch is the song's: the tone of 1.0 - 1.5 s (420 Hz) between the clicks of
    // every pass.
    for (std::size_t k = 1; k + 1 < onsets.size(); ++k) {
        if (onsets[k + 1] - onsets[k] > static_cast<std::size_t>(kRate * 0.3)) continue;  // the delay
        EXPECT_NEAR(ToneHz(out, onsets[k] + kRate / 20, kRate / 10), 420.0, 8.0) << "between clicks " << k << " and " << k + 1;
    }
}

}  // namespace
