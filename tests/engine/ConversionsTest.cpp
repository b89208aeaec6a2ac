// Channel, sample-rate and level conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "TestSupport.h"
#include "WavFixtures.h"
#include "engine/Conversions.h"
#include "platform/audio/Resampler.h"

using vl4::test::InfoOf;
using vl4::test::kWav16;
using vl4::test::kWav24;
using vl4::test::MakePcm;
using vl4::test::MakePcmWith;
using vl4::test::Pcm;
using vl4::test::ReadDoubles;
using vl4::test::ReadPcm;
using vl4::test::TempFolder;
using vl4::test::WriteFloatWav;
using vl4::test::WritePcm;

namespace {

// Passes 44100 by 6000 frames. The ranges 44000..44200 and 44099..44101 used below lie across that
// count.
constexpr std::int64_t kLong = 50100;

// The ASSERTs leave only this helper, so the calling test goes on after a mismatch. The message
// turns the sample index into a place: in stereo, index 5 is frame 2, channel 1.
void ExpectSame(const Pcm& got, const Pcm& want)
{
    ASSERT_EQ(got.channels, want.channels);
    ASSERT_EQ(got.Frames(), want.Frames());
    for (std::size_t i = 0; i < want.s.size(); ++i)
        ASSERT_EQ(got.s[i], want.s[i]) << "frame " << i / want.channels << " channel " << i % want.channels;
}

const double kPi = std::acos(-1.0);

}  // namespace

TEST(Conversions, MixdownToMonoTable)
{
    TempFolder t;
    const std::string src = t.File("src.wav"), dst = t.File("dst.wav");
    const Pcm both = MakePcm(2, kLong);
    const Pcm leftOnly = MakePcmWith(2, kLong, [&](std::int64_t i, int c) { return c == 0 ? both.At(i, 0) : 0; });
    struct Case {
        const char* name;
        Pcm pcm;
        std::int64_t start, end;
        // Whether the expected mix is the mean of both sides or their plain sum. With a silent
        // right side, halving would make the left one 6 dB quieter.
        bool halved;
    } cases[] = {
        {"whole", both, 0, kLong, true},
        {"from 1000", both, 1000, kLong, true},
        {"inside one block", both, 44000, 44200, true},
        {"end beyond the file", both, 49000, kLong + 1000, true},
        {"empty", both, 500, 500, true},
        {"right silent keeps the level", leftOnly, 0, kLong, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WritePcm(src, c.pcm);
        ASSERT_EQ(MixdownToMono(src, dst, c.start, c.end), 0);
        // Works out the expected length on its own: the end is cut to the file and the result kept
        // from going below zero. 49000 to 51100 leaves 1100 frames, and 500 to 500 leaves none.
        const std::int64_t frames = std::max<std::int64_t>(0, std::min(c.end, kLong) - c.start);
        const Pcm want = MakePcmWith(1, frames, [&](std::int64_t i, int) {
            // The sum is a double, so a half survives until the rounding. nearbyint takes halves
            // to the even neighbour in the default mode: 3 / 2 becomes 2, and 5 / 2 becomes 2 as
            // well.
            const double sum = c.pcm.At(c.start + i, 0) + c.pcm.At(c.start + i, 1);
            return static_cast<int>(std::nearbyint(c.halved ? sum / 2 : sum));
        });
        SF_INFO info{};
        ExpectSame(ReadPcm(dst, &info), want);
        EXPECT_EQ(info.format, kWav16);
    }
    // Left 0.5 and right 0.25 mix to 0.375.
    WriteFloatWav(src, 2, {0.5, 0.25, 0.5, 0.25});
    // The end is exclusive, so 0 to 2 covers both frames.
    ASSERT_EQ(MixdownToMono(src, dst, 0, 2), 0);
    const std::vector<double> r = ReadDoubles(dst);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_DOUBLE_EQ(r[0], 0.375);

    WritePcm(src, MakePcm(1, 10));
    // 1 reports a source that can't be used, be it missing or not stereo, and 3 a destination that
    // can't be created.
    EXPECT_EQ(MixdownToMono(src, dst, 0, 10), 1);  // mono
    EXPECT_EQ(MixdownToMono(t.File("missing.wav"), dst, 0, 10), 1);
    WritePcm(src, MakePcm(2, 10));
    EXPECT_EQ(MixdownToMono(src, t.File("no/such/dst.wav"), 0, 10), 3);
}

TEST(Conversions, ConvertWavChannelsTable)
{
    TempFolder t;
    const std::string src = t.File("src.wav"), dst = t.File("dst.wav");
    const Pcm mono = MakePcm(1, kLong);
    WritePcm(src, mono);
    struct Case {
        // 1 puts the mono signal on the left, 2 on the right and 3 on both. The side not chosen is
        // silent.
        int channel;
        std::int64_t start, end;
    } cases[] = {{1, 0, kLong}, {2, 0, kLong}, {3, 1000, kLong}, {2, 44099, 44101}, {3, kLong - 1, kLong + 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "choice " << c.channel << " " << c.start << ".." << c.end);
        ASSERT_EQ(ConvertWavChannels(src, dst, c.start, c.end, c.channel), 0);
        const std::int64_t frames = std::min(c.end, kLong) - c.start;
        // `ch` counts from 0 and the choice from 1, hence the `ch + 1`. The last case asks for six
        // frames from the file's final one, and just one comes out.
        const Pcm want = MakePcmWith(2, frames, [&](std::int64_t i, int ch) {
            return (c.channel == 3 || c.channel == ch + 1) ? mono.At(c.start + i, 0) : 0;
        });
        ExpectSame(ReadPcm(dst), want);
    }
    WritePcm(src, MakePcm(2, 10));
    EXPECT_EQ(ConvertWavChannels(src, dst, 0, 10, 2), 1);  // stereo
    EXPECT_EQ(ConvertWavChannels(t.File("missing.wav"), dst, 0, 10, 2), 1);
}

TEST(Conversions, SampleRateConversionKeepsPitchTimingAndLevel)
{
    TempFolder t;
    const std::string src = t.File("src.wav"), dst = t.File("dst.wav");
    // One second: a 1 kHz tone on the left, a click at half a second on the right.
    const Pcm pcm = MakePcmWith(2, 44100, [](std::int64_t i, int c) {
        if (c == 0)
            return static_cast<int>(std::lrint(16000 * std::sin(2 * kPi * 1000 * i / 44100.0)));
        return i == 22050 ? 30000 : 0;
    });
    WritePcm(src, pcm);
    ASSERT_EQ(ConvertSampleRate(src, dst, 22050), 0);
    SF_INFO info{};
    const Pcm r = ReadPcm(dst, &info);
    EXPECT_EQ(info.format, kWav16);
    EXPECT_EQ(info.samplerate, 22050);
    ASSERT_EQ(r.channels, 2);
    EXPECT_NEAR(static_cast<double>(r.Frames()), 22050.0, 2.0);

    // The tone: its level and its frequency over the middle of the file.
    double dotSin = 0, dotCos = 0;
    int crossings = 0;
    // The first 1000 frames and those from 21000 on are left out, so the filter's run-in and
    // run-out at the ends don't disturb the measurement.
    for (std::int64_t i = 1000; i < 21000; ++i) {
        // Correlating with both a sine and a cosine makes the result independent of any phase
        // shift from the resampler. hypot joins the two, and 2 / 20000 scales the sum back to the
        // amplitude, which may be off by 1 percent.
        dotSin += r.At(i, 0) * std::sin(2 * kPi * 1000 * i / 22050.0);
        dotCos += r.At(i, 0) * std::cos(2 * kPi * 1000 * i / 22050.0);
        // A tone changes sign twice per cycle, so 20000 frames at 22050 Hz should hold about 1814
        // changes. A wrong pitch would move that count.
        crossings += (r.At(i - 1, 0) < 0) != (r.At(i, 0) < 0);
    }
    EXPECT_NEAR(std::hypot(dotSin, dotCos) * 2 / 20000, 16000, 160);
    EXPECT_NEAR(crossings, 2 * 1000 * 20000 / 22050.0, 4);
    // The click stays where it was in time.
    std::int64_t peakAt = 0;
    // Finds the loudest sample on the right. The click at frame 22050 of 44100 is half a second
    // in, which is frame 11025 at the new rate, so a filter delay left in would show here.
    for (std::int64_t i = 0; i < r.Frames(); ++i)
        if (std::abs(r.At(i, 1)) > std::abs(r.At(peakAt, 1)))
            peakAt = i;
    EXPECT_NEAR(static_cast<double>(peakAt), 11025.0, 1.0);

    // A 24-bit mono file going up in rate becomes 16-bit at the new rate.
    Pcm low = MakePcmWith(1, 22050, [](std::int64_t i, int) { return static_cast<int>(i % 100) * 1000; });
    // Has to be set before the file is written, so that the source really is at 22050 Hz and the
    // conversion doubles its frames.
    low.rate = 22050;
    WritePcm(src, low, kWav24);
    ASSERT_EQ(ConvertSampleRate(src, dst, 44100), 0);
    info = InfoOf(dst);
    EXPECT_EQ(info.format, kWav16);
    EXPECT_EQ(info.channels, 1);
    EXPECT_NEAR(static_cast<double>(info.frames), 44100.0, 2.0);
}

TEST(Conversions, SampleRateConversionClipsFullScaleOvershoot)
{
    TempFolder t;
    const std::string src = t.File("src.wav"), dst = t.File("dst.wav");
    // A full-scale square wave rings above full scale once band-limited.
    WritePcm(src, MakePcmWith(1, 44100, [](std::int64_t i, int) { return (i / 50) % 2 ? -32768 : 32767; }));
    ASSERT_EQ(ConvertSampleRate(src, dst, 32000), 0);
    const Pcm r = ReadPcm(dst);
    int atFull = 0;
    for (std::int64_t i = 100; i + 100 < r.Frames(); ++i) {
        // Inside each half period the sign never flips (a wrap-round would).
        const double phase = std::fmod(i * 44100.0 / 32000.0, 100.0);
        // The phase is the output frame's place in the 100-frame source period. Frame 80 lies at
        // 110.25, so its phase is 10.25, in the positive half. Ten frames around each edge are
        // skipped, where the sign is changing.
        if (phase > 10 && phase < 40) {
            ASSERT_GT(r.At(i, 0), 0) << i;
        }
        if (phase > 60 && phase < 90) {
            ASSERT_LT(r.At(i, 0), 0) << i;
        }
        // Adds 1 for each sample at either limit.
        atFull += r.At(i, 0) == 32767 || r.At(i, 0) == -32768;
    }
    // Without samples at full scale the clipping would not have been exercised, and the sign
    // checks would prove little.
    EXPECT_GT(atFull, 0);
}

TEST(Conversions, SampleRateConversionErrors)
{
    TempFolder t;
    const std::string src = t.File("src.wav"), dst = t.File("dst.wav");
    WritePcm(src, MakePcm(2, 1000));
    // 2 stands for a source that can't be read, and 3 for a zero rate or a destination that can't
    // be created.
    EXPECT_EQ(ConvertSampleRate(t.File("missing.wav"), dst, 22050), 2);
    vl4::test::WriteFile(t.File("junk.wav"), "RIFF not really");
    EXPECT_EQ(ConvertSampleRate(t.File("junk.wav"), dst, 22050), 2);
    EXPECT_EQ(ConvertSampleRate(src, dst, 0), 3);
    EXPECT_EQ(ConvertSampleRate(src, t.File("no/such/dst.wav"), 22050), 3);
    // Comes before the first successful conversion in this test, so it shows that none of the
    // failed calls left a file at `dst`.
    EXPECT_FALSE(std::filesystem::exists(dst));
    // An empty source gives an empty file at the new rate.
    WritePcm(src, MakePcm(2, 0));
    ASSERT_EQ(ConvertSampleRate(src, dst, 48000), 0);
    EXPECT_EQ(InfoOf(dst).frames, 0);
    EXPECT_EQ(InfoOf(dst).samplerate, 48000);
}

TEST(Conversions, ResamplerStreamsInPiecesOfAnySize)
{
    // The same signal fed whole and in ragged pieces gives the same output.
    const int channels = 2;
    std::vector<float> in(2 * 10000);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(std::sin(i * 0.01) * 0.5);
    // Opens a fresh resampler for each run, feeds it `piece` frames at a time and returns all
    // output, so two runs differ only in how the input was cut.
    auto run = [&](std::size_t piece) {
        vl4::audio::Resampler r;
        EXPECT_TRUE(r.Open(48000, 44100, channels));
        std::vector<float> out;
        // OutputRoomFor counts frames, so it is multiplied by the channels to size the buffer in
        // samples.
        std::vector<float> buf(r.OutputRoomFor(piece) * channels);
        std::size_t at = 0;
        const std::size_t frames = in.size() / channels;
        while (at < frames) {
            std::size_t used = 0, made = 0;
            const std::size_t n = std::min(piece, frames - at);
            // Process may take fewer frames than offered. Advancing by `used` and not by `n`
            // offers the rest again, where otherwise input would be lost.
            EXPECT_TRUE(r.Process(in.data() + at * channels, n, used, buf.data(), buf.size() / channels, made));
            out.insert(out.end(), buf.begin(), buf.begin() + made * channels);
            at += used;
        }
        // The resampler still holds output when the input ends. Calls with no input drain it until
        // one makes nothing, and without them the end of the signal would be missing.
        for (;;) {
            std::size_t used = 0, made = 0;
            EXPECT_TRUE(r.Process(static_cast<const float*>(nullptr), 0, used, buf.data(), buf.size() / channels, made));
            if (made == 0)
                break;
            out.insert(out.end(), buf.begin(), buf.begin() + made * channels);
        }
        return out;
    };
    const std::vector<float> whole = run(10000);
    const std::vector<float> ragged = run(37);
    // 10000 frames at 48000 Hz become 9187.5 at 44100 Hz, so one frame either way is allowed.
    EXPECT_NEAR(static_cast<double>(whole.size() / channels), 10000 * 44100.0 / 48000.0, 1.0);
    // Must stop the test on a mismatch, as the loop below indexes both vectors by the length of
    // the first.
    ASSERT_EQ(whole.size(), ragged.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        ASSERT_NEAR(whole[i], ragged[i], 1e-5) << i;

    vl4::audio::Resampler bad;
    EXPECT_FALSE(bad.Open(0, 44100, 2));
    EXPECT_FALSE(bad.Open(44100, 44100, 0));
    EXPECT_FALSE(bad.ErrorText().empty());
    vl4::audio::Resampler wrongType;
    // Opened for doubles but fed floats: the call has to be refused, as the sample type is fixed
    // when the resampler is opened.
    ASSERT_TRUE(wrongType.Open(44100, 22050, 1, vl4::audio::SampleType::Float64));
    float f = 0;
    std::size_t used = 0, made = 0;
    EXPECT_FALSE(wrongType.Process(&f, 1, used, &f, 1, made));
}

TEST(Conversions, LevelAndFactorHelpers)
{
    // Half the reference level is 20 * log10(0.5), about -6.02 dB. A level of zero gives minus
    // infinity.
    EXPECT_NEAR(GainToDecibels(16384, 32768), -6.0206, 1e-3);
    EXPECT_DOUBLE_EQ(GainToDecibels(32768, 32768), 0.0);
    EXPECT_EQ(GainToDecibels(0, 32768), -std::numeric_limits<double>::infinity());
    // The second argument is the gain that the decibels apply to: 20 dB is a factor of 10, so 0.5
    // becomes 5.
    EXPECT_NEAR(DecibelsToGain(-6.0f, 1.0f), 0.501187f, 1e-5f);
    EXPECT_NEAR(DecibelsToGain(20.0f, 0.5f), 5.0f, 1e-5f);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The factor is 100 / percent, so 50 gives 2.0. Both ends of the range, 10 and 400, are still
    // accepted. Anything outside it, or NaN, gives 1.0, which changes nothing.
    struct Tempo {
        double percent, factor;
    } tempos[] = {{50, 2.0}, {400, 0.25}, {401, 1.0}, {10, 10.0}, {9.99, 1.0}, {100, 1.0}, {nan, 1.0}};
    for (const Tempo& c : tempos)
        EXPECT_DOUBLE_EQ(TempoToFactor(c.percent), c.factor) << c.percent;

    // The factor is 2 to the power of (semitones + cents / 100) / 12. Cents carry their own sign:
    // -1.5 and -32 add up to -1.82 semitones. ±24 is the last accepted value, and 25 or NaN gives
    // 1.0.
    struct Pitch {
        double semitones;
        int cents;
        double factor;
    } pitches[] = {
        {12, 0, 2.0},   {0, 8, std::pow(2.0, 0.08 / 12)}, {25, 0, 1.0},   {-12, 0, 0.5},
        {-24, 0, 0.25}, {24, 0, 4.0},                     {-25, 0, 1.0}, {nan, 0, 1.0},
        {-1.5, -32, std::pow(2.0, (-1.5 - 0.32) / 12)},
    };
    for (const Pitch& c : pitches)
        EXPECT_DOUBLE_EQ(PitchToFactor(c.semitones, c.cents), c.factor) << c.semitones << " " << c.cents;
}
