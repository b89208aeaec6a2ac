#include "platform/stretch/StretchEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vl4::stretch;

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// Interleaved source audio handed out through the read callback.
struct Source {
    std::vector<float> samples;
    int channels = 2;
    long position = 0;
    long largestRequest = 0;
    long shortReadEvery = 0;  // when set, every n-th read delivers only half of the request
    long reads = 0;

    long Frames() const { return static_cast<long>(samples.size()) / channels; }
    long Read(float* buffer, long frames) {
        largestRequest = std::max(largestRequest, frames);
        ++reads;
        long n = std::min(frames, Frames() - position);
        if (shortReadEvery && reads % shortReadEvery == 0) n = std::min(n, std::max(1L, frames / 2));
        if (n <= 0) return 0;
        std::copy_n(samples.begin() + position * channels, n * channels, buffer);
        position += n;
        return n;
    }
};

std::vector<float> Sine(double hz, double seconds, int channels, float level = 0.5f) {
    const long n = static_cast<long>(seconds * kRate);
    std::vector<float> s(static_cast<size_t>(n) * channels);
    for (long i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) s[i * channels + c] = level * static_cast<float>(std::sin(2 * kPi * hz * i / kRate));
    return s;
}

// Short clicks (2 ms bursts) on silence at the given frames.
std::vector<float> Clicks(const std::vector<long>& at, double seconds, int channels) {
    const long n = static_cast<long>(seconds * kRate);
    std::vector<float> s(static_cast<size_t>(n) * channels, 0.0f);
    for (long f : at)
        for (long i = 0; i < 88 && f + i < n; ++i)
            for (int c = 0; c < channels; ++c) s[(f + i) * channels + c] = (i % 2 ? -0.9f : 0.9f);
    return s;
}

EngineSetup SetupFor(Source& src, int quality = kQualityBest, long maxRead = kDefaultMaxReadFrames,
                     int mode = kModePerformance) {
    EngineSetup s;
    s.playMode = mode;
    s.quality = quality;
    s.channels = src.channels;
    s.sampleRate = kRate;
    s.maxReadFrames = maxRead;
    s.read = [&src](float* b, long f) { return src.Read(b, f); };
    return s;
}

// Runs the engine to the end in blocks; returns all output.
std::vector<float> RunToEnd(ITimeStretchEngine& engine, long block = 16384) {
    const int ch = engine.Channels();
    std::vector<float> all, buf(static_cast<size_t>(block) * ch);
    for (int guard = 0; guard < 100000; ++guard) {
        long got = engine.Process(buf.data(), block);
        EXPECT_LE(got, block);
        if (got <= 0) break;
        all.insert(all.end(), buf.begin(), buf.begin() + got * ch);
    }
    return all;
}

// Frequency of channel 0 from the rising zero crossings between two fractions of the output.
double MeasureHz(const std::vector<float>& s, int ch, double from, double to) {
    const long frames = static_cast<long>(s.size()) / ch;
    const long a = static_cast<long>(frames * from), b = static_cast<long>(frames * to);
    long first = -1, last = -1, count = 0;
    for (long i = a + 1; i < b; ++i) {
        if (s[(i - 1) * ch] < 0.0f && s[i * ch] >= 0.0f) {
            if (first < 0) first = i;
            else ++count;
            last = i;
        }
    }
    if (count < 1) return 0.0;
    return count * static_cast<double>(kRate) / static_cast<double>(last - first);
}

// Where the click expected near `around` came out: the frame that halves the energy
// found within 60 ms either side (a stretched click is smeared over several ms; its
// energy median is where it is heard). -1 when there is no sound there.
long ClickNear(const std::vector<float>& s, int ch, long around) {
    const long frames = static_cast<long>(s.size()) / ch;
    const long from = std::max(0L, around - kRate * 6 / 100), to = std::min(frames, around + kRate * 6 / 100);
    double total = 0.0;
    for (long i = from; i < to; ++i) total += double(s[i * ch]) * s[i * ch];
    if (total < 1e-3) return -1;
    double sum = 0.0;
    for (long i = from; i < to; ++i) {
        sum += double(s[i * ch]) * s[i * ch];
        if (sum >= total / 2) return i;
    }
    return -1;
}

// Number of separate loud passages (above the threshold, apart by 50 ms of quiet).
int LoudPassages(const std::vector<float>& s, int ch, float threshold) {
    int n = 0;
    const long frames = static_cast<long>(s.size()) / ch;
    long quiet = kRate;
    for (long i = 0; i < frames; ++i) {
        if (std::fabs(s[i * ch]) >= threshold) {
            if (quiet > kRate / 20) ++n;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return n;
}

const int kQualities[] = {kQualityPreview, kQualityGood, kQualityBetter, kQualityBest};

}  // namespace

// ---- The exact engine ----

TEST(RepeatEngine, RepeatsSkipsAndPassesFramesExactly) {
    struct Case { double time; long expectedFrames; };
    for (Case c : {Case{1.0, 1000}, Case{2.0, 2000}, Case{0.5, 500}, Case{3.0, 3000}}) {
        Source src;
        src.channels = 2;
        for (long i = 0; i < 1000; ++i) { src.samples.push_back(float(i)); src.samples.push_back(float(-i)); }
        auto engine = CreateRepeatEngine(SetupFor(src, kQualityBest, 300));
        ASSERT_TRUE(engine);
        engine->SetTimeFactor(c.time);
        auto out = RunToEnd(*engine, 777);
        ASSERT_EQ(static_cast<long>(out.size()) / 2, c.expectedFrames) << "time " << c.time;
        for (long j = 0; j < c.expectedFrames; ++j) {
            const float want = float(static_cast<long>(std::floor(j / c.time + 1e-9)));
            ASSERT_EQ(out[j * 2], want) << "time " << c.time << " frame " << j;
            ASSERT_EQ(out[j * 2 + 1], -want);
        }
        EXPECT_LE(src.largestRequest, 300);
        EXPECT_TRUE(engine->Finished());
    }
}

TEST(StretchEngines, RefuseUnusableSetups) {
    Source src;
    auto base = SetupFor(src);
    std::vector<EngineSetup> bad(7, base);
    bad[0].channels = 0;
    bad[1].channels = 3;
    bad[2].sampleRate = 0;
    bad[3].maxReadFrames = 0;
    bad[4].quality = 304;
    bad[5].playMode = 201;
    bad[6].read = nullptr;
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_FALSE(CreateRubberBandEngine(bad[i])) << i;
        EXPECT_FALSE(CreateRepeatEngine(bad[i])) << i;
    }
    EXPECT_TRUE(CreateRubberBandEngine(base));
    // Rubber Band works from 8 kHz to 192 kHz.
    for (int rate : {7999, 192001}) {
        auto s = base;
        s.sampleRate = rate;
        EXPECT_FALSE(CreateRubberBandEngine(s)) << rate;
    }
    for (int rate : {8000, 192000}) {
        auto s = base;
        s.sampleRate = rate;
        EXPECT_TRUE(CreateRubberBandEngine(s)) << rate;
    }
}

TEST(StretchEngines, SetParamSelectorsAndInvalidValues) {
    Source src;
    auto engine = CreateRepeatEngine(SetupFor(src));
    engine->SetParam(kParamPitchFactor, 2.0);
    engine->SetParam(kParamTimeFactor, 0.25);
    engine->SetParam(kParamFormantFactor, 0.5);
    engine->SetParam(99, 7.0);
    engine->SetParam(kParamTimeFactor, std::nan(""));
    engine->SetParam(kParamPitchFactor, 0.0);
    engine->SetParam(kParamFormantFactor, -1.0);
    EXPECT_EQ(engine->PitchFactor(), 2.0);
    EXPECT_EQ(engine->TimeFactor(), 0.25);
    EXPECT_EQ(engine->FormantFactor(), 0.5);
}

// Factors beyond what the player makes (24 semitones and a tuning either way, 10 % to
// 400 % tempo) are held at a limit a little beyond, so that no caller can drive the
// library into a crash or a hang; the limits themselves are kept.
TEST(StretchEngines, FactorsAreHeldWithinWhatThePlayerMakes) {
    struct Case {
        int selector;
        double value, kept;
    } cases[] = {
        {kParamPitchFactor, 5.0, 5.0},     {kParamPitchFactor, 0.2, 0.2},   {kParamPitchFactor, 3.5e12, 5.0},
        {kParamPitchFactor, 1e5, 5.0},     {kParamPitchFactor, 1e-5, 0.2},  {kParamPitchFactor, HUGE_VAL, 5.0},
        {kParamTimeFactor, 10.0, 10.0},    {kParamTimeFactor, 0.25, 0.25},  {kParamTimeFactor, 1e9, 10.0},
        {kParamTimeFactor, 1e-9, 0.25},    {kParamFormantFactor, 1e5, 5.0}, {kParamFormantFactor, 1e-5, 0.2},
    };
    for (bool rubberBand : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (rubberBand ? "Rubber Band" : "repeat") << " selector " << c.selector
                                            << " value " << c.value);
            Source src;
            src.samples = Sine(440.0, 0.5, 2);
            auto engine = rubberBand ? CreateRubberBandEngine(SetupFor(src, kQualityGood)) : CreateRepeatEngine(SetupFor(src));
            ASSERT_NE(engine, nullptr);
            engine->SetParam(c.selector, c.value);
            const double kept = c.selector == kParamPitchFactor  ? engine->PitchFactor()
                                : c.selector == kParamTimeFactor ? engine->TimeFactor()
                                                                 : engine->FormantFactor();
            ASSERT_EQ(kept, c.kept);
            std::vector<float> out(4096 * 2);
            EXPECT_EQ(engine->Process(out.data(), 4096), 4096);
        }
    }
}

TEST(StretchEngines, FactoryCanBeReplacedForAScope) {
    Source src;
    {
        ScopedEngineFactory fake([](const EngineSetup& s) { return CreateRepeatEngine(s); });
        EXPECT_EQ(CreateStretchEngine(SetupFor(src))->VersionText(), "Repeat test engine");
        ScopedEngineFactory failing([](const EngineSetup&) { return std::unique_ptr<ITimeStretchEngine>(); });
        EXPECT_FALSE(CreateStretchEngine(SetupFor(src)));
    }
    auto real = CreateStretchEngine(SetupFor(src));
    ASSERT_TRUE(real);
    EXPECT_NE(real->VersionText().find("Rubber Band"), std::string::npos);
    EXPECT_EQ(StretchLibraryVersionText().rfind("Rubber Band Library ", 0), 0u);
}

// ---- Rubber Band ----

TEST(RubberBandEngine, BypassIsExactSampleForSample) {
    // Exact 1.0 factors, and Transcribe mode, which ignores the formant factor.
    for (int mode : {kModePerformance, kModeTranscribe}) {
        for (int q : kQualities) {
            Source src;
            src.samples = Sine(997.0, 0.7, 2);
            src.shortReadEvery = 3;
            auto engine = CreateRubberBandEngine(SetupFor(src, q, 5000, mode));
            if (mode == kModeTranscribe) engine->SetFormantFactor(1.3);
            auto out = RunToEnd(*engine, 4096);
            ASSERT_EQ(out, src.samples) << "quality " << q << " mode " << mode;
            EXPECT_LE(src.largestRequest, 5000);
            EXPECT_EQ(engine->Process(out.data(), 10), 0);
        }
    }
}

TEST(RubberBandEngine, HalfTempoDoublesTheLengthAtEveryQuality) {
    for (int q : kQualities) {
        Source src;
        src.samples = Sine(440.0, 2.0, 2);
        const long frames = src.Frames();
        auto engine = CreateRubberBandEngine(SetupFor(src, q));
        engine->SetTimeFactor(2.0);
        auto out = RunToEnd(*engine);
        const long outFrames = static_cast<long>(out.size()) / 2;
        EXPECT_NEAR(outFrames, 2 * frames, 2 * frames / 100) << "quality " << q;
        EXPECT_TRUE(engine->Finished());
        EXPECT_LE(src.largestRequest, kDefaultMaxReadFrames);
        // The sound is still there in the middle and its pitch is kept.
        EXPECT_NEAR(MeasureHz(out, 2, 0.2, 0.8), 440.0, 4.4) << "quality " << q;
    }
}

TEST(RubberBandEngine, OctaveUpDoublesTheFrequency) {
    for (int q : kQualities) {
        for (int channels : {1, 2}) {
            Source src;
            src.channels = channels;
            src.samples = Sine(300.0, 1.5, channels);
            auto engine = CreateRubberBandEngine(SetupFor(src, q));
            engine->SetPitchFactor(2.0);
            auto out = RunToEnd(*engine);
            EXPECT_NEAR(static_cast<long>(out.size()) / channels, src.Frames(), src.Frames() / 100);
            EXPECT_NEAR(MeasureHz(out, channels, 0.2, 0.8), 600.0, 6.0) << "quality " << q << " ch " << channels;
        }
    }
}

TEST(RubberBandEngine, ClicksComeOutWhereTheTimeFactorPutsThem) {
    // 2 ms clicks at known frames; the stretched click's energy median must sit at
    // (frame + 1 ms) x time factor. The full R3 engine keeps clicks within 5 ms; the
    // R2 engine and the short-window R3 smear a click's energy over its analysis
    // window, up to about 12 ms after the attack at half tempo.
    const std::vector<long> at = {4410, 30000, 52000, 80000};
    struct Case { double time; double pitch; };
    for (int q : kQualities) {
        const long tolerance = kRate * (q == kQualityBest ? 5 : 15) / 1000;
        for (Case c : {Case{2.0, 1.0}, Case{1.0, std::pow(2.0, 1.0 / 12)}, Case{0.5, 1.0}, Case{1.0, 1.0}}) {
            Source src;
            src.samples = Clicks(at, 2.0, 2);
            auto engine = CreateRubberBandEngine(SetupFor(src, q));
            engine->SetTimeFactor(c.time);
            engine->SetPitchFactor(c.pitch);
            auto out = RunToEnd(*engine, 1000);
            ASSERT_EQ(LoudPassages(out, 2, 0.1f), static_cast<int>(at.size()))
                << "quality " << q << " time " << c.time << " pitch " << c.pitch;
            for (size_t i = 0; i < at.size(); ++i) {
                const long expected = static_cast<long>((at[i] + 44) * c.time);
                EXPECT_NEAR(ClickNear(out, 2, expected), expected, tolerance)
                    << "click " << i << " quality " << q << " time " << c.time << " pitch " << c.pitch;
            }
        }
    }
}

TEST(RubberBandEngine, NeverAsksForMoreThanTheReadBuffer) {
    for (int q : kQualities) {
        for (long limit : {1L, 100L, 11025L}) {
            Source src;
            src.samples = Sine(220.0, limit == 1 ? 0.2 : 1.0, 2);
            src.shortReadEvery = 4;
            auto engine = CreateRubberBandEngine(SetupFor(src, q, limit));
            engine->SetTimeFactor(1.25);
            engine->SetPitchFactor(0.8);
            auto out = RunToEnd(*engine, 16384);
            EXPECT_LE(src.largestRequest, limit) << "quality " << q;
            EXPECT_NEAR(static_cast<long>(out.size()) / 2, src.Frames() * 1.25, src.Frames() * 1.25 / 100);
        }
    }
}

TEST(RubberBandEngine, ResetForgetsEarlierAudio) {
    for (int q : kQualities) {
        Source src;
        src.samples = Sine(500.0, 1.0, 2, 0.9f);
        auto engine = CreateRubberBandEngine(SetupFor(src, q));
        engine->SetTimeFactor(1.5);
        std::vector<float> buf(8192 * 2);
        ASSERT_EQ(engine->Process(buf.data(), 8192), 8192);
        // A new start on silence: nothing of the sine may come out.
        src.samples.assign(src.samples.size(), 0.0f);
        src.position = 0;
        engine->Reset();
        EXPECT_FALSE(engine->Finished());
        auto out = RunToEnd(*engine);
        float peak = 0.0f;
        for (float v : out) peak = std::max(peak, std::fabs(v));
        EXPECT_LT(peak, 1e-3f) << "quality " << q;
        EXPECT_NEAR(static_cast<long>(out.size()) / 2, src.Frames() * 1.5, 2);
    }
}

TEST(RubberBandEngine, PreparingOtherRatiosChangesNeitherTheRunUnderWayNorTheRestart) {
    // The same song twice, played at 125 % then restarted at 70 %: once with the restart
    // prepared while 125 % plays, once without. Both come out sample for sample alike.
    for (int q : kQualities) {
        std::vector<float> heard[2];
        for (int prepared = 0; prepared < 2; ++prepared) {
            Source src;
            src.samples = Clicks({4410, 22050, 40000, 61000}, 1.5, 2);
            auto engine = CreateRubberBandEngine(SetupFor(src, q));
            engine->SetTimeFactor(0.8);
            std::vector<float> buf(4096 * 2);
            for (int i = 0; i < 3; ++i) {
                ASSERT_EQ(engine->Process(buf.data(), 4096), 4096);
                heard[prepared].insert(heard[prepared].end(), buf.begin(), buf.end());
                if (prepared && i == 1) engine->Prepare(1.0 / 0.7, 1.0, 1.0);
            }
            // The restart at the prepared ratio, from a frame in the song.
            src.position = 30000;
            engine->Reset();
            engine->SetTimeFactor(1.0 / 0.7);
            const auto rest = RunToEnd(*engine, 4096);
            heard[prepared].insert(heard[prepared].end(), rest.begin(), rest.end());
        }
        ASSERT_EQ(heard[0].size(), heard[1].size()) << "quality " << q;
        EXPECT_TRUE(heard[0] == heard[1]) << "quality " << q;
    }
}

TEST(RubberBandEngine, TheEndIsShortThenZeroAndSilentAfterTheSong) {
    Source src;
    src.samples = Sine(440.0, 1.0, 2);
    src.samples.resize(src.samples.size() + 2 * 4410, 0.0f);  // 100 ms of silence closes the song
    auto engine = CreateRubberBandEngine(SetupFor(src));
    engine->SetTimeFactor(1.6);
    std::vector<long> sizes;
    std::vector<float> buf(5000 * 2), all;
    for (long got; (got = engine->Process(buf.data(), 5000)) > 0;) {
        sizes.push_back(got);
        all.insert(all.end(), buf.begin(), buf.begin() + got * 2);
    }
    ASSERT_GE(sizes.size(), 2u);
    for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 5000);
    EXPECT_LT(sizes.back(), 5000);
    EXPECT_EQ(static_cast<long>(all.size()) / 2, static_cast<long>(std::floor(src.Frames() * 1.6)));
    EXPECT_EQ(engine->Process(buf.data(), 5000), 0);
    // The last 80 ms hold the stretched silence, not leftovers.
    float tail = 0.0f;
    for (size_t i = all.size() - 2 * 3528; i < all.size(); ++i) tail = std::max(tail, std::fabs(all[i]));
    EXPECT_LT(tail, 0.02f);
}

TEST(RubberBandEngine, FactorsChangeBetweenProcessCalls) {
    // Bypass, then half tempo, then bypass again: the lengths add up and the
    // passages played at 1.0 are the source itself.
    Source src;
    src.samples = Sine(330.0, 3.0, 2);
    auto engine = CreateRubberBandEngine(SetupFor(src, kQualityGood));
    std::vector<float> buf(44100 * 2);
    ASSERT_EQ(engine->Process(buf.data(), 44100), 44100);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), src.samples.begin()));
    engine->SetTimeFactor(2.0);
    long stretched = 0;
    while (src.position < 2 * 44100) stretched += engine->Process(buf.data(), 4410);
    engine->SetTimeFactor(1.0);
    auto rest = RunToEnd(*engine);
    const long total = 44100 + stretched + static_cast<long>(rest.size()) / 2;
    EXPECT_NEAR(total, 44100 + 2 * 44100 + 44100, 44100 * 4 / 100);
    // The very end is the source's last frames again, exactly.
    ASSERT_GE(rest.size(), 2000u);
    EXPECT_TRUE(std::equal(rest.end() - 2000, rest.end(), src.samples.end() - 2000));
}

TEST(RubberBandEngine, FormantFactorReachesTheLibrary) {
    // A pitch shift with the formants kept (factor 1 / pitch) sounds different from
    // one that moves them (1.0), in both engines; Transcribe mode ignores the factor.
    struct Case { int quality; int mode; bool differs; };
    for (Case c : {Case{kQualityGood, kModePerformance, true}, Case{kQualityBest, kModePerformance, true},
                   Case{kQualityBest, kModeTranscribe, false}}) {
        const double pitch = std::pow(2.0, 5.0 / 12);
        std::vector<float> outputs[2];
        for (int keep = 0; keep < 2; ++keep) {
            Source src;
            src.samples = Clicks({2000, 9000, 16000, 23000}, 0.6, 2);
            for (size_t i = 0; i < src.samples.size(); i += 2)
                src.samples[i] = src.samples[i + 1] += 0.3f * static_cast<float>(std::sin(i * 0.03));
            auto engine = CreateRubberBandEngine(SetupFor(src, c.quality, kDefaultMaxReadFrames, c.mode));
            engine->SetPitchFactor(pitch);
            engine->SetFormantFactor(keep ? 1.0 / pitch : 1.0);
            outputs[keep] = RunToEnd(*engine);
        }
        ASSERT_EQ(outputs[0].size(), outputs[1].size());
        EXPECT_EQ(outputs[0] != outputs[1], c.differs) << "quality " << c.quality << " mode " << c.mode;
    }
}

TEST(RubberBandEngine, FormantFactorAloneIsNotABypass) {
    Source src;
    src.samples = Sine(440.0, 0.5, 2);
    auto engine = CreateRubberBandEngine(SetupFor(src, kQualityBest));
    engine->SetFormantFactor(1.2);
    auto out = RunToEnd(*engine);
    EXPECT_EQ(out.size(), src.samples.size());
    EXPECT_NE(out, src.samples);
}

TEST(RubberBandEngine, SoundsKeepTheirPlaceAtEveryTempoWithTheShortWindow) {
    // Passes of a loop at different tempi must line up: a tone burst's energy centre
    // comes out at its source frame x time factor, whatever the factor (the measure of
    // where a smeared sound is heard that does not depend on how the factor smears it).
    // The stretcher places each sound on its own grid of hops, which moves it by up to
    // about 1.5 ms; uncompensated, half tempo put every sound about 6 ms late.
    const double centres[] = {0.45, 0.75, 1.05};  // seconds of the source
    const double sigma = 0.010 * kRate;
    for (double time : {2.0, 1.6, 1.25, 0.8, 0.5}) {
        Source src;
        src.channels = 1;
        src.samples.assign(static_cast<size_t>(1.3 * kRate), 0.0f);
        for (size_t i = 0; i < src.samples.size(); ++i) {
            double v = 0.0;
            for (double c : centres) v += std::exp(-0.5 * std::pow((static_cast<double>(i) - c * kRate) / sigma, 2.0));
            src.samples[i] = static_cast<float>(0.5 * v * std::sin(2 * kPi * 523.0 * static_cast<double>(i) / kRate));
        }
        auto engine = CreateRubberBandEngine(SetupFor(src, kQualityBetter));
        engine->SetTimeFactor(time);
        const auto out = RunToEnd(*engine, 1000);
        for (double c : centres) {
            const double expected = c * kRate * time;
            double weight = 0.0, moment = 0.0;
            for (long i = static_cast<long>(expected - 5 * sigma * time); i < static_cast<long>(expected + 5 * sigma * time); ++i) {
                if (i < 0 || i >= static_cast<long>(out.size())) continue;
                const double e = double(out[i]) * out[i];
                weight += e;
                moment += e * static_cast<double>(i);
            }
            ASSERT_GT(weight, 0.0) << "time " << time;
            EXPECT_NEAR((moment / weight - expected) * 1000.0 / kRate, 0.0, 1.5) << "burst at " << c << " s, time " << time;
        }
    }
}

TEST(RubberBandEngine, ALeadInInPlaceOfTheStartingSilencePlacesSoundsAsARunStartedAfterIt) {
    // A loop's next pass is rendered from a few milliseconds before the loop's start (a
    // lead-in to cross-fade from): it must place the loop's beats where a run started at
    // the loop's start does, whatever the tempo. A read from further back puts them on
    // another grid of the engine's hops, up to several ms away. Clicks every 125 ms
    // over a quiet tone; the first comes within the engine's first windows, where what
    // stood before the start (silence or the lead-in) still counts, and is left out.
    const long target = kRate;  // the loop's start
    std::vector<long> clicks;
    for (long at = target + kRate / 16; at < 2 * kRate; at += kRate / 8) clicks.push_back(at);
    Source song;
    song.channels = 1;
    song.samples.assign(static_cast<size_t>(2 * kRate), 0.0f);
    for (long i = 0; i < 2 * kRate; ++i)
        song.samples[static_cast<size_t>(i)] =
            0.1f * static_cast<float>(std::sin(2 * kPi * 300.0 * static_cast<double>(i) / kRate));
    for (long at : clicks)
        for (long i = 0; i < 132; ++i)
            song.samples[static_cast<size_t>(at + i)] +=
                0.7f * static_cast<float>(std::sin(2 * kPi * 2000.0 * static_cast<double>(i) / kRate));
    // Output frames of the 2nd to 4th clicks after `target`, for a run read from
    // `leadIn` frames before it.
    auto placed = [&](double time, long leadIn, bool inPlaceOfSilence) {
        Source src = song;
        src.position = target - leadIn;
        auto engine = CreateRubberBandEngine(SetupFor(src, kQualityBetter));
        engine->SetTimeFactor(time);
        engine->Reset();
        if (inPlaceOfSilence) engine->SetLeadIn(leadIn);
        std::vector<float> out, block(1024);
        const long want = std::lround((static_cast<double>(leadIn) + 0.6 * kRate) * time);
        while (static_cast<long>(out.size()) < want) {
            const long got = engine->Process(block.data(), 1024);
            if (got <= 0) break;
            out.insert(out.end(), block.begin(), block.begin() + got);
        }
        std::vector<long> at;
        for (int k = 1; k < 4; ++k)
            at.push_back(ClickNear(out, 1, std::lround(static_cast<double>(clicks[k] - target + leadIn) * time)) -
                         std::lround(static_cast<double>(leadIn) * time));
        return at;
    };
    for (double tempo : {50.0, 60.0, 70.0, 80.0}) {
        const double time = 100.0 / tempo;
        const long leadIn = std::lround(240 / time);  // a 4 ms cross-fade and a little more
        EXPECT_EQ(placed(time, leadIn, true), placed(time, 0, false)) << "at " << tempo << " %";
    }
}
