// The waveform edit primitives on small generated files. Expected results come
// from plain in-memory models of each edit, compared sample for sample; the
// fixtures cross the 44,100-frame block boundary where it matters.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>

#include "TestSupport.h"
#include "WavFixtures.h"
#include "engine/WavEdit.h"

using vl4::test::InfoOf;
using vl4::test::kWav16;
using vl4::test::kWav24;
using vl4::test::kWavFloat;
using vl4::test::kWavU8;
using vl4::test::MakePcm;
using vl4::test::MakePcmWith;
using vl4::test::Pcm;
using vl4::test::ReadDoubles;
using vl4::test::ReadPcm;
using vl4::test::TempFolder;
using vl4::test::WriteFloatWav;
using vl4::test::WritePcm;

namespace {

// Source length for the table tests. 50,100 frames leave 6,000 frames in the second block, so a
// range such as 44000..44200 has frames on both sides of the boundary and one at 50000 lies wholly
// in the second block.
constexpr std::int64_t kLong = 50100;  // more than one block of 44,100 frames

// ---- models -------------------------------------------------------------

Pcm Slice(const Pcm& p, std::int64_t from, std::int64_t count)
{
    // Model of a contiguous cut: count frames from a start frame, all channels, keeping the
    // channel count even when nothing is left. Callers may pass kLong as the count to mean "the
    // rest": Slice(src, 200, kLong) gives 49,900 frames.
    Pcm r;
    r.channels = p.channels;
    r.rate = p.rate;
    // The start has to be clamped first, because the upper bound for the count is what remains
    // after it. With an unclamped start beyond the end that bound would be negative, below the
    // lower bound of 0, which std::clamp does not allow.
    from = std::clamp<std::int64_t>(from, 0, p.Frames());
    count = std::clamp<std::int64_t>(count, 0, p.Frames() - from);
    r.s.assign(p.s.begin() + from * p.channels, p.s.begin() + (from + count) * p.channels);
    return r;
}

Pcm Concat(std::initializer_list<Pcm> parts)
{
    // Joins interleaved samples end to end. The list must not be empty and all parts need the same
    // layout, since the channel count comes from the first one alone. A zero-length Slice still
    // carries its channels, so it can stand first when an insert is at frame 0.
    Pcm r;
    r.channels = parts.begin()->channels;
    for (const Pcm& p : parts)
        r.s.insert(r.s.end(), p.s.begin(), p.s.end());
    return r;
}

Pcm Channel(const Pcm& p, int c)
{
    // Takes one channel, counted from 0, out as a mono model. The edit functions count their
    // choices from 1, so choice 2 corresponds to Channel(p, 1).
    return MakePcmWith(1, p.Frames(), [&](std::int64_t f, int) { return p.At(f, c); });
}

Pcm Silence(int channels, std::int64_t frames)
{
    return MakePcmWith(channels, frames, [](std::int64_t, int) { return 0; });
}

Pcm ModelDeleteOne(const Pcm& p, std::int64_t start, std::int64_t end, int c)
{
    // Deleting from one channel of a stereo file: both ends are inclusive, the later samples of
    // that channel move up by n and zeros fill the end. For 100..199 n is 100, so frame 100 takes
    // frame 200, frame 49999 takes the last frame 50099, and 50000 onwards is silent.
    const std::int64_t n = end - start + 1;
    return MakePcmWith(2, p.Frames(), [&](std::int64_t f, int ch) {
        // The other channel, and everything before the range, stays where it was.
        if (ch != c || f < start)
            return p.At(f, ch);
        return f + n < p.Frames() ? p.At(f + n, ch) : 0;
    });
}

void ExpectSame(const Pcm& got, const Pcm& want)
{
    // The shape is checked before the samples so that the loop cannot index past the end of got.
    // An ASSERT leaves only this helper; the calling test goes on to its next case.
    ASSERT_EQ(got.channels, want.channels);
    ASSERT_EQ(got.Frames(), want.Frames());
    // Stops at the first difference. The interleaved index is split back for the message: with two
    // channels, index 201 is frame 100, channel 1.
    for (std::size_t i = 0; i < want.s.size(); ++i)
        ASSERT_EQ(got.s[i], want.s[i]) << "frame " << i / want.channels << " channel " << i % want.channels;
}

struct Files {
    // The folder must stay the first member: the paths below are initialised from it, and members
    // are constructed in order of declaration.
    TempFolder t;
    std::string src = t.File("src.wav");
    std::string dst = t.File("dst.wav");
    std::string clip = t.File("clip.wav");
};

}  // namespace

// ---- copy ---------------------------------------------------------------

TEST(WavEdit, CopyRangeTable)
{
    Files f;
    const Pcm src = MakePcm(2, kLong);
    WritePcm(f.src, src);
    struct Case {
        // Both ends are inclusive, so 100..199 is 100 frames and 0..0 is a single one.
        std::int64_t start, end;
        // 1 picks the left channel, 2 the right, 3 both. A single channel of a stereo source comes
        // out as a mono file.
        int channel;
        Pcm want;
    } cases[] = {
        {100, 199, 3, Slice(src, 100, 100)},
        {100, 199, 2, Channel(Slice(src, 100, 100), 1)},
        {100, 199, 1, Channel(Slice(src, 100, 100), 0)},
        {0, 0, 3, Slice(src, 0, 1)},
        {kLong - 1, kLong - 1, 2, Channel(Slice(src, kLong - 1, 1), 1)},
        {40000, 50099, 3, Slice(src, 40000, 10100)},  // across the block boundary
        {50000, 60000, 1, Channel(Slice(src, 50000, 100), 0)},  // beyond the end: what exists
        {60000, 60010, 3, Slice(src, 0, 0)},                    // starts beyond the end: empty
        {200, 100, 3, Slice(src, 0, 0)},                        // empty range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " choice " << c.channel);
        // An empty range or one starting past the end is also a success: the result is a file with
        // no frames and the source's channel count. One destination serves all cases, so each call
        // also has to replace the previous result.
        ASSERT_EQ(CopyRangeToWavFile(f.src, f.dst, c.start, c.end, c.channel), 0);
        ExpectSame(ReadPcm(f.dst), c.want);
    }
}

TEST(WavEdit, CopyOfMonoTakesOneAndThreeButNotRight)
{
    Files f;
    const Pcm src = MakePcm(1, 500);
    WritePcm(f.src, src);
    // For a mono source, 1 and 3 both mean its only channel and give the same file. Choice 2 names
    // a channel that is not there and 0 is no choice at all; both return 1.
    ASSERT_EQ(CopyRangeToWavFile(f.src, f.dst, 10, 19, 1), 0);
    ExpectSame(ReadPcm(f.dst), Slice(src, 10, 10));
    ASSERT_EQ(CopyRangeToWavFile(f.src, f.dst, 10, 19, 3), 0);
    ExpectSame(ReadPcm(f.dst), Slice(src, 10, 10));
    EXPECT_EQ(CopyRangeToWavFile(f.src, f.dst, 10, 19, 2), 1);
    EXPECT_EQ(CopyRangeToWavFile(f.src, f.dst, 10, 19, 0), 1);
}

// ---- delete -------------------------------------------------------------

TEST(WavEdit, DeleteRangeTable)
{
    Files f;
    const Pcm src = MakePcm(2, kLong);
    WritePcm(f.src, src);
    struct Case {
        // Inclusive ends again: 44000..44200 removes 201 frames, which is why the expected tail
        // starts at 44201. An end past the last frame is cut to the file, and an end before the
        // start removes nothing.
        std::int64_t start, end;
        // Choice 3 shortens the file. Choices 1 and 2 cannot, because the other channel keeps all
        // its frames, so those cases use the one-channel model.
        int channel;
        Pcm want;
    } cases[] = {
        {100, 199, 3, Concat({Slice(src, 0, 100), Slice(src, 200, kLong)})},
        {0, 99, 3, Slice(src, 100, kLong)},                          // from frame 0
        {50000, kLong - 1, 3, Slice(src, 0, 50000)},                 // to the last frame
        {kLong - 1, kLong + 500, 3, Slice(src, 0, kLong - 1)},       // past the end
        {44000, 44200, 3, Concat({Slice(src, 0, 44000), Slice(src, 44201, kLong)})},
        {300, 200, 3, src},                                          // empty range
        {100, 199, 1, ModelDeleteOne(src, 100, 199, 0)},
        {0, 0, 2, ModelDeleteOne(src, 0, 0, 1)},
        {44000, 44200, 2, ModelDeleteOne(src, 44000, 44200, 1)},     // second reader across blocks
        {50000, kLong - 1, 1, ModelDeleteOne(src, 50000, kLong - 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " choice " << c.channel);
        ASSERT_EQ(DeleteRangeToWavFile(f.src, f.dst, c.start, c.end, c.channel), 0);
        ExpectSame(ReadPcm(f.dst), c.want);
    }
    // The worked example: one channel keeps the length, moves forward and closes with silence.
    const Pcm one = ReadPcm((DeleteRangeToWavFile(f.src, f.dst, 100, 199, 1), f.dst));
    EXPECT_EQ(one.Frames(), kLong);
    EXPECT_EQ(one.At(100, 0), src.At(200, 0));
    EXPECT_EQ(one.At(kLong - 1, 0), 0);
    // These two checks pin the seam exactly: frame 50000 is the first of the 100 silent ones, and
    // frame 49999 before it holds the source's last sample.
    EXPECT_EQ(one.At(kLong - 100, 0), 0);
    EXPECT_EQ(one.At(kLong - 101, 0), src.At(kLong - 1, 0));
}

// ---- inserts ------------------------------------------------------------

TEST(WavEdit, InsertSilenceTable)
{
    Files f;
    const Pcm src = MakePcm(2, kLong);
    WritePcm(f.src, src);
    struct Case {
        // The silence goes in front of the frame at position. A position past the end appends, and
        // a count of zero or less gives an unchanged copy. The last case starts exactly on the
        // block boundary and inserts one frame more than a block holds.
        std::int64_t position, count;
        Pcm want;
    } cases[] = {
        {50000, 50, Concat({Slice(src, 0, 50000), Silence(2, 50), Slice(src, 50000, kLong)})},
        {0, 10, Concat({Silence(2, 10), src})},
        {kLong, 5, Concat({src, Silence(2, 5)})},
        {kLong + 1000, 5, Concat({src, Silence(2, 5)})},
        {100, 0, src},
        {100, -3, src},
        {44100, 44101, Concat({Slice(src, 0, 44100), Silence(2, 44101), Slice(src, 44100, kLong)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.position << " count " << c.count);
        ASSERT_EQ(InsertSilenceIntoWavFile(f.src, f.dst, c.position, c.count), 0);
        ExpectSame(ReadPcm(f.dst), c.want);
    }
    // The comma operator runs the edit first and then hands the destination path to ReadPcm; the
    // return code is dropped here because the table has already checked it for the same arguments.
    const Pcm r = ReadPcm((InsertSilenceIntoWavFile(f.src, f.dst, 50000, 50), f.dst));
    // The four checks sit on both sides of each seam: 49999 is still source, 50000 to 50049 are
    // the 50 silent frames, and 50050 continues with source frame 50000.
    EXPECT_EQ(r.At(49999, 0), src.At(49999, 0));
    EXPECT_EQ(r.At(50000, 0), 0);
    EXPECT_EQ(r.At(50049, 1), 0);
    EXPECT_EQ(r.At(50050, 1), src.At(50000, 1));
}

TEST(WavEdit, InsertWavFileTable)
{
    Files f;
    const Pcm src = MakePcm(2, kLong);
    // Longer than one block, so the clip itself has to be read in more than one piece.
    const Pcm clip = MakePcm(2, 45000, 7);
    WritePcm(f.src, src);
    WritePcm(f.clip, clip);
    // 44099 puts the seam one frame before the block boundary. kLong + 9 has to act like kLong,
    // and the model follows because Slice clamps: the first part is then the whole source and the
    // last part is empty.
    for (std::int64_t position : {std::int64_t{0}, std::int64_t{100}, std::int64_t{44099}, kLong, kLong + 9}) {
        SCOPED_TRACE(position);
        ASSERT_EQ(InsertWavFile(f.src, f.dst, f.clip, position), 0);
        ExpectSame(ReadPcm(f.dst), Concat({Slice(src, 0, position), clip, Slice(src, position, kLong)}));
    }
    // A clip of another layout would interleave into noise: refused.
    const std::string mono = f.t.File("mono.wav");
    WritePcm(mono, MakePcm(1, 10));
    EXPECT_EQ(InsertWavFile(f.src, f.dst, mono, 5), 1);
    // A clip that cannot be opened has its own code, 4, apart from the 1 for a layout that does
    // not fit.
    EXPECT_EQ(InsertWavFile(f.src, f.dst, f.t.File("none.wav"), 5), 4);
}

TEST(WavEdit, InsertMonoClipIntoStereoTable)
{
    Files f;
    const Pcm src = MakePcm(2, kLong);
    const Pcm clip = MakePcm(1, 10, 3);
    WritePcm(f.src, src);
    WritePcm(f.clip, clip);
    // What the mono clip should look like as stereo: choice 1 puts it on the left, 2 on the right,
    // 3 on both, and a channel not chosen is silent for those ten frames. Here c counts from 0,
    // hence the c + 1.
    const auto widened = [&](int channel) {
        return MakePcmWith(2, 10, [&](std::int64_t i, int c) {
            return (channel == 3 || channel == c + 1) ? clip.At(i, 0) : 0;
        });
    };
    for (int channel : {1, 2, 3}) {
        for (std::int64_t position : {std::int64_t{0}, std::int64_t{44100}, kLong}) {
            SCOPED_TRACE(testing::Message() << "choice " << channel << " at " << position);
            // Unlike the mix below, this moves both channels: the source is split at position and
            // ten whole stereo frames go in between, whichever channel carries the clip.
            ASSERT_EQ(InsertWavFileAt(f.src, f.dst, f.clip, position, channel), 0);
            ExpectSame(ReadPcm(f.dst), Concat({Slice(src, 0, position), widened(channel), Slice(src, position, kLong)}));
        }
    }
    // This edit needs a stereo source, a mono clip and a choice from 1 to 3; each of the three
    // calls breaks one of these conditions.
    EXPECT_EQ(InsertWavFileAt(f.src, f.dst, f.src, 0, 1), 1);   // stereo clip
    EXPECT_EQ(InsertWavFileAt(f.clip, f.dst, f.clip, 0, 1), 1);  // mono source
    EXPECT_EQ(InsertWavFileAt(f.src, f.dst, f.clip, 0, 4), 1);
}

TEST(WavEdit, MixWavFileAtKeepsTheOtherChannelRunning)
{
    // Here only the chosen channel makes room for the clip. The other one plays on without a gap,
    // so it ends clipFrames earlier than the file and is padded with silence there.
    Files f;
    const Pcm src = MakePcm(2, kLong);
    WritePcm(f.src, src);
    struct Case {
        std::int64_t position, clipFrames;
        int channel;
    } cases[] = {
        {100, 10, 2}, {0, 10, 1}, {44095, 60000, 1}, {kLong, 20, 2}, {kLong + 50, 20, 1}, {kLong - 3, 44101, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "choice " << c.channel << " at " << c.position << " clip " << c.clipFrames);
        const Pcm clip = MakePcm(1, c.clipFrames, 5);
        WritePcm(f.clip, clip);
        ASSERT_EQ(MixWavFileAt(f.src, f.dst, f.clip, c.position, c.channel), 0);
        const int chosen = c.channel - 1;
        // A position past the end is taken as the end, so kLong + 50 leaves no gap between the
        // source and the clip.
        const std::int64_t at = std::min(c.position, kLong);
        // The result always grows by the full clip length, even when the clip starts inside the
        // source: position 44095 with 60,000 clip frames gives 110,100 frames.
        const Pcm want = MakePcmWith(2, kLong + c.clipFrames, [&](std::int64_t i, int ch) {
            if (ch != chosen)
                return i < kLong ? src.At(i, ch) : 0;
            if (i < at)
                return src.At(i, ch);
            if (i < at + c.clipFrames)
                return clip.At(i - at, 0);
            // Behind the clip the chosen channel resumes where it was interrupted. The index stays
            // within the source, as the last frame, kLong + clipFrames - 1, maps to kLong - 1.
            return src.At(i - c.clipFrames, ch);
        });
        ExpectSame(ReadPcm(f.dst), want);
    }
    // The worked example, spelt out.
    const Pcm clip = MakePcm(1, 10, 5);
    WritePcm(f.clip, clip);
    const Pcm r = ReadPcm((MixWavFileAt(f.src, f.dst, f.clip, 100, 2), f.dst));
    EXPECT_EQ(r.Frames(), kLong + 10);
    EXPECT_EQ(r.At(kLong - 1, 0), src.At(kLong - 1, 0));
    // The untouched channel has run out of source at kLong, so the ten added frames are silent on
    // it, while the chosen channel at frame 110 picks up source frame 100.
    EXPECT_EQ(r.At(kLong, 0), 0);
    EXPECT_EQ(r.At(100, 1), clip.At(0, 0));
    EXPECT_EQ(r.At(110, 1), src.At(100, 1));
    // Both channels at once is not a mix choice; it returns 1.
    EXPECT_EQ(MixWavFileAt(f.src, f.dst, f.clip, 100, 3), 1);
}

TEST(WavEdit, StereoClipIntoMonoTable)
{
    Files f;
    const Pcm src = MakePcm(1, kLong);
    WritePcm(f.src, src);
    // The left values rise in steps of two so that left plus right stays even and the average is a
    // whole number: 2000, 2001, 2002 and so on. The expected mix then does not depend on rounding.
    const Pcm both = MakePcmWith(2, 10, [](std::int64_t i, int c) { return c == 0 ? 1000 + 2 * int(i) : 3000; });
    // With a silent right channel a plain average would give 500 for the first frame; the expected
    // value is 1000.
    const Pcm rightSilent = MakePcmWith(2, 10, [](std::int64_t i, int c) { return c == 0 ? 1000 + int(i) : 0; });
    const Pcm equal = MakePcmWith(2, 10, [](std::int64_t i, int) { return 500 + int(i); });
    struct Case {
        Pcm clip;
        // 4 takes the clip's left channel, 5 its right, 6 mixes the two down to one.
        int channel;
        std::function<int(std::int64_t)> sample;
    } cases[] = {
        {both, 4, [](std::int64_t i) { return 1000 + 2 * int(i); }},
        {both, 5, [](std::int64_t) { return 3000; }},
        {both, 6, [](std::int64_t i) { return (1000 + 2 * int(i) + 3000) / 2; }},
        {rightSilent, 6, [](std::int64_t i) { return 1000 + int(i); }},  // keeps its full level
        {equal, 6, [](std::int64_t i) { return 500 + int(i); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "choice " << c.channel);
        WritePcm(f.clip, c.clip);
        // Inserting at 44100 puts the clip exactly between the first and second block of the
        // source.
        ASSERT_EQ(InsertWavFileWithChannels(f.src, f.dst, f.clip, 44100, c.channel), 0);
        const Pcm mixed = MakePcmWith(1, 10, [&](std::int64_t i, int) { return c.sample(i); });
        ExpectSame(ReadPcm(f.dst), Concat({Slice(src, 0, 44100), mixed, Slice(src, 44100, kLong)}));
    }
    // The clip is still stereo here, so the refusal comes from the choice 3 alone. The next call
    // has a valid choice but a mono clip.
    EXPECT_EQ(InsertWavFileWithChannels(f.src, f.dst, f.clip, 0, 3), 1);
    EXPECT_EQ(InsertWavFileWithChannels(f.src, f.dst, f.src, 0, 6), 1);  // mono clip
}

// ---- gain and fades -----------------------------------------------------

TEST(WavEdit, ScaleRangeGainTable)
{
    Files f;
    const Pcm src = MakePcm(2, kLong);
    WritePcm(f.src, src);
    struct Case {
        double gain;
        std::int64_t start, end;
        int channel;
    } cases[] = {
        {0.0, 100, 199, 3}, {0.0, 0, 0, 1}, {0.5, 44000, 44200, 2}, {0.0, kLong - 1, kLong + 10, 3},
        {0.25, 0, kLong - 1, 1}, {1.5, 10, 20, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gain " << c.gain << " " << c.start << ".." << c.end << " choice "
                                        << c.channel);
        ASSERT_EQ(ScaleRangeGain(f.src, f.dst, c.gain, c.start, c.end, c.channel), 0);
        // The model works on the 16-bit integers: scale, round, then limit to the sample range.
        // std::nearbyint rounds halves to even in the default mode, so at gain 0.5 a 5 becomes 2
        // and a 7 becomes 4; the edit has to round the same way to match.
        const Pcm want = MakePcmWith(2, kLong, [&](std::int64_t i, int ch) {
            // The range is inclusive at both ends and may reach past the last frame, as in the
            // case ending at kLong + 10.
            const bool hit = i >= c.start && i <= c.end && (c.channel == 3 || c.channel == ch + 1);
            return hit ? static_cast<int>(std::clamp(std::nearbyint(src.At(i, ch) * c.gain), -32768.0, 32767.0))
                       : src.At(i, ch);
        });
        ExpectSame(ReadPcm(f.dst), want);
    }
}

TEST(WavEdit, GainBeyondFullScaleClipsInsteadOfWrapping)
{
    Files f;
    // Doubled, 20000 becomes 40000, which would wrap to -25536 in 16 bits. The two channels test
    // the upper and the lower limit in one go.
    const Pcm loud = MakePcmWith(2, 4, [](std::int64_t i, int c) { return c == 0 ? 20000 : -20000; });
    WritePcm(f.src, loud);
    ASSERT_EQ(ScaleRangeGain(f.src, f.dst, 2.0, 0, 3, 3), 0);
    const Pcm r = ReadPcm(f.dst);
    for (std::int64_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.At(i, 0), 32767);
        EXPECT_EQ(r.At(i, 1), -32768);
    }
}

TEST(WavEdit, FadesFollowTheLinearRamp)
{
    Files f;
    // Mono, four frames of full-ish level: 0, 1/4, 2/4, 3/4 in; 1, 3/4, 2/4, 1/4 out.
    WriteFloatWav(f.src, 1, {0.8, 0.8, 0.8, 0.8, 0.3});
    ASSERT_EQ(FadeInRange(f.src, f.dst, 0, 3, 3), 0);
    std::vector<double> r = ReadDoubles(f.dst);
    ASSERT_EQ(r.size(), 5u);
    // The gain at step k is k / n with n = end - start + 1. A fade in therefore starts at exactly
    // 0 but ends at 3/4, short of full level; the fade out starts at 1 and ends at 1/4. The fifth
    // sample lies outside the range and keeps its 0.3.
    const double in[] = {0.0, 0.25, 0.5, 0.75};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(r[i], 0.8 * in[i], 1e-7);
    EXPECT_NEAR(r[4], 0.3, 1e-7);
    ASSERT_EQ(FadeOutRange(f.src, f.dst, 0, 3, 1), 0);  // mono takes choice 1 as its one channel
    r = ReadDoubles(f.dst);
    const double out[] = {1.0, 0.75, 0.5, 0.25};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(r[i], 0.8 * out[i], 1e-7);

    // Stereo, both channels: the right sample is half a step further along.
    WriteFloatWav(f.src, 2, std::vector<double>(2 * 8, 0.5));
    ASSERT_EQ(FadeInRange(f.src, f.dst, 2, 5, 3), 0);
    r = ReadDoubles(f.dst);
    const int n = 4;
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(r[2 * (2 + k)], 0.5 * k / n, 1e-7);
        // With both channels the ramp advances per interleaved sample, 2n steps in all. For n = 4
        // and k = 1 the left gain is 0.25 and the right 0.25 + 0.125 = 0.375.
        EXPECT_NEAR(r[2 * (2 + k) + 1], 0.5 * (double(k) / n + 1.0 / (2 * n)), 1e-7);
    }
    // Left samples of frames 1 and 6, the neighbours of the range 2..5, which must keep their
    // level.
    EXPECT_NEAR(r[2], 0.5, 1e-7);
    EXPECT_NEAR(r[12], 0.5, 1e-7);
    ASSERT_EQ(FadeOutRange(f.src, f.dst, 2, 5, 3), 0);
    r = ReadDoubles(f.dst);
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(r[2 * (2 + k)], 0.5 * (1.0 - double(k) / n), 1e-7);
        // The falling ramp has the same half step, now subtracted: at k = 0 the left gain is 1 and
        // the right already 0.875.
        EXPECT_NEAR(r[2 * (2 + k) + 1], 0.5 * (1.0 - double(k) / n - 1.0 / (2 * n)), 1e-7);
    }
    // One channel: the other stays as it was, the chosen one steps 1/n per frame.
    ASSERT_EQ(FadeInRange(f.src, f.dst, 2, 5, 2), 0);
    r = ReadDoubles(f.dst);
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(r[2 * (2 + k)], 0.5, 1e-7);
        // With one channel chosen there is no half-step offset: the right channel now starts at 0,
        // like the left one above.
        EXPECT_NEAR(r[2 * (2 + k) + 1], 0.5 * k / n, 1e-7);
    }
}

TEST(WavEdit, LongFadeCarriesItsGainAcrossBlocks)
{
    Files f;
    // A constant level makes each output sample a direct reading of the gain at that frame.
    const Pcm src = MakePcmWith(2, kLong, [](std::int64_t, int c) { return c == 0 ? 30000 : -30000; });
    WritePcm(f.src, src);
    // n is 49,000, so the ramp is still under way at the block boundary. At frame 44100 the rising
    // gain is 43100 / 49000, about 0.8796, giving 26388; a ramp restarted with the second block
    // would drop to zero there.
    const std::int64_t start = 1000, end = 49999, n = end - start + 1;
    for (bool rising : {true, false}) {
        SCOPED_TRACE(rising ? "in" : "out");
        // The two fades share one signature, so the conditional can select the function itself and
        // both directions use the same checks.
        ASSERT_EQ((rising ? FadeInRange : FadeOutRange)(f.src, f.dst, start, end, 1), 0);
        const Pcm r = ReadPcm(f.dst);
        ASSERT_EQ(r.Frames(), kLong);
        for (std::int64_t i = 0; i < kLong; ++i) {
            double g = 1.0;
            if (i >= start && i <= end)
                g = rising ? double(i - start) / n : 1.0 - double(i - start) / n;
            // Half a unit is the largest error that rounding to a 16-bit integer can add, so the
            // gain itself has practically no room to drift.
            ASSERT_NEAR(r.At(i, 0), 30000 * g, 0.5) << i;
            ASSERT_EQ(r.At(i, 1), -30000) << i;
        }
    }
}

// ---- silence test and widening ------------------------------------------

TEST(WavEdit, TestSilentChannelsTable)
{
    TempFolder t;
    struct Case {
        const char* name;
        Pcm pcm;
        // 1 means silent. For a mono file the sound shows in left and all, while right stays 1.
        // For stereo, all is 1 only if both channels are silent. The four-channel file is reported
        // as silent although it holds sound.
        int left, right, all;
    } cases[] = {
        {"mono silent", Silence(1, 100), 1, 1, 1},
        {"mono sound", MakePcmWith(1, 50000, [](std::int64_t i, int) { return i == 49999 ? 1 : 0; }), 0, 1, 0},
        {"stereo silent", Silence(2, 100), 1, 1, 1},
        {"left only", MakePcmWith(2, 100, [](std::int64_t, int c) { return c == 0 ? 5 : 0; }), 0, 1, 0},
        {"right late", MakePcmWith(2, 50000, [](std::int64_t i, int c) { return c == 1 && i == 49000 ? -1 : 0; }),
         1, 0, 0},
        {"both", MakePcm(2, 10), 0, 0, 0},
        {"four channels", MakePcm(4, 10), 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = t.File(std::string(c.name) + ".wav");
        WritePcm(path, c.pcm);
        // -1 is not a possible result, so a flag the call failed to set would show up.
        int l = -1, r = -1, a = -1;
        TestSilentChannels(path, l, r, a);
        EXPECT_EQ(l, c.left);
        EXPECT_EQ(r, c.right);
        EXPECT_EQ(a, c.all);
    }
    // Starting from 0 proves that the flags are set for a file that cannot be opened as well: all
    // three come back as 1, silent.
    int l = 0, r = 0, a = 0;
    TestSilentChannels(t.File("missing.wav"), l, r, a);
    EXPECT_EQ(l + r + a, 3);
}

TEST(WavEdit, WideningInPlaceMovesFromTheBack)
{
    // The first half holds the mono samples and the buffer must have room for twice as many. Frame
    // i ends up in slots 2i and 2i + 1, so going forwards would overwrite sample 2 in slot 1
    // before it was read. The -9 filler reveals any slot left unwritten.
    double b[8] = {1, 2, 3, 4, -9, -9, -9, -9};
    MonoToLeftInPlace(4, b);
    EXPECT_EQ(std::vector<double>(b, b + 8), (std::vector<double>{1, 0, 2, 0, 3, 0, 4, 0}));
    double c[6] = {1, 2, 3, -9, -9, -9};
    MonoToRightInPlace(3, c);
    EXPECT_EQ(std::vector<double>(c, c + 6), (std::vector<double>{0, 1, 0, 2, 0, 3}));
    double d[6] = {1, 2, 3, -9, -9, -9};
    MonoToBothInPlace(3, d);
    EXPECT_EQ(std::vector<double>(d, d + 6), (std::vector<double>{1, 1, 2, 2, 3, 3}));
}

// ---- sample formats -----------------------------------------------------

TEST(WavEdit, UntouchedSamplesComeBackBitForBit)
{
    Files f;
    struct Case {
        const char* name;
        int format;
        int lo, hi;
    } cases[] = {
        {"16-bit", kWav16, -32768, 32767},
        {"24-bit", kWav24, -8388608, 8388607},
        {"8-bit", kWavU8, -128, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Full scale both ways, every loud value and a spread of the rest.
        const Pcm src = MakePcmWith(2, kLong, [&](std::int64_t i, int ch) {
            // The first four frames alternate between the highest and lowest value, where a wrong
            // scale factor or a clip would show first.
            if (i < 4)
                return i % 2 == 0 ? c.hi : c.lo;
            // Number of distinct sample values, 65,536 for 16 bits. The remainder lies in 0..span
            // - 1, so adding lo always stays in range: frame 4 on the left is 31676 - 32768 =
            // -1092.
            const long span = long(c.hi) - c.lo + 1;
            return int(c.lo + (i * 7919 + ch * 104729) % span);
        });
        WritePcm(f.src, src, c.format);
        // Any real edit would do here. Its range crosses the block boundary, and the loop below
        // compares everything outside it.
        ASSERT_EQ(ScaleRangeGain(f.src, f.dst, 0.5, 44000, 44200, 3), 0);
        SF_INFO info{};
        const Pcm r = ReadPcm(f.dst, &info);
        EXPECT_EQ(info.format, c.format);
        ASSERT_EQ(r.Frames(), kLong);
        for (std::int64_t i = 0; i < kLong; ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (i < 44000 || i > 44200) {
                    ASSERT_EQ(r.At(i, ch), src.At(i, ch)) << i;
                }
        // Ten edits in a row still change nothing outside their ranges.
        ASSERT_EQ(InsertSilenceIntoWavFile(f.src, f.dst, 0, 0), 0);
        // Source and destination are the same file, so each pass works on the result of the one
        // before. An error of even one unit per pass would add up instead of staying hidden.
        for (int k = 0; k < 10; ++k)
            ASSERT_EQ(InsertSilenceIntoWavFile(f.dst, f.dst, 0, 0), 0);
        ExpectSame(ReadPcm(f.dst), src);
    }
}

TEST(WavEdit, FloatSourcesStayFloatAndKeepTheirHeadroom)
{
    Files f;
    // 1.5 and -2.0 lie beyond full scale and would be cut to 1 and -1 by an integer format. They
    // are exactly representable as float, so they are compared for equality below, whereas 0.1
    // needs a tolerance.
    WriteFloatWav(f.src, 1, {0.1, 1.5, -2.0, 0.25});
    ASSERT_EQ(InsertSilenceIntoWavFile(f.src, f.dst, 1, 1), 0);
    SF_INFO info{};
    const std::vector<double> r = ReadDoubles(f.dst, &info);
    EXPECT_EQ(info.format, kWavFloat);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_NEAR(r[0], 0.1, 1e-7);
    EXPECT_EQ(r[1], 0.0);
    EXPECT_EQ(r[2], 1.5);
    EXPECT_EQ(r[3], -2.0);
}

// ---- errors -------------------------------------------------------------

namespace {

using Edit = std::function<int(const std::string& src, const std::string& dst, const std::string& clip)>;

// One edit with its parameters fixed, so that the error tests can run every edit with any
// combination of source, destination and clip paths.
struct NamedEdit {
    const char* name;
    Edit run;
    int sourceChannels;
    int clipChannels;       // 0: no clip
    bool layoutMatters;     // a source of the other layout gives 1
};

std::vector<NamedEdit> AllEdits()
{
    // The parameters let each edit succeed on the fixtures of its layout. Each output has over
    // 50,000 frames, well above the 64 KiB limit of the short-write test even at one byte per
    // sample. One-channel edits on the right are marked as layout-dependent because a mono source
    // has no right channel.
    return {
        {"copy", [](auto& s, auto& d, auto&) { return CopyRangeToWavFile(s, d, 10, 60000, 3); }, 2, 0, false},
        {"delete", [](auto& s, auto& d, auto&) { return DeleteRangeToWavFile(s, d, 10, 20, 3); }, 2, 0, false},
        {"delete one", [](auto& s, auto& d, auto&) { return DeleteRangeToWavFile(s, d, 10, 20, 2); }, 2, 0, true},
        {"silence", [](auto& s, auto& d, auto&) { return InsertSilenceIntoWavFile(s, d, 10, 50000); }, 2, 0, false},
        {"insert", [](auto& s, auto& d, auto& c) { return InsertWavFile(s, d, c, 10); }, 2, 2, true},
        {"insert at", [](auto& s, auto& d, auto& c) { return InsertWavFileAt(s, d, c, 10, 3); }, 2, 1, true},
        {"mix at", [](auto& s, auto& d, auto& c) { return MixWavFileAt(s, d, c, 10, 1); }, 2, 1, true},
        {"with channels", [](auto& s, auto& d, auto& c) { return InsertWavFileWithChannels(s, d, c, 10, 6); }, 1, 2,
         true},
        {"gain", [](auto& s, auto& d, auto&) { return ScaleRangeGain(s, d, 0.5, 10, 60000, 3); }, 2, 0, false},
        {"fade in", [](auto& s, auto& d, auto&) { return FadeInRange(s, d, 10, 60000, 3); }, 2, 0, false},
        {"fade out", [](auto& s, auto& d, auto&) { return FadeOutRange(s, d, 10, 60000, 2); }, 2, 0, true},
    };
}

// Names in the folder besides the fixtures (left-over partial files show here).
std::vector<std::string> Leftovers(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        // dst.wav is left out because whether it should exist differs from check to check; the
        // tests look at it separately.
        if (n != "stereo.wav" && n != "mono.wav" && n != "dst.wav")
            names.push_back(n);
    }
    return names;
}

struct ErrorFixture {
    // Has to come first, as the paths and the files written in the constructor depend on it.
    TempFolder t;
    std::string stereo = t.File("stereo.wav");
    std::string mono = t.File("mono.wav");
    std::string dst = t.File("dst.wav");
    ErrorFixture()
    {
        WritePcm(stereo, MakePcm(2, kLong));
        WritePcm(mono, MakePcm(1, kLong));
    }
    // Zero, for an edit without a clip, yields the stereo path; such an edit ignores that
    // argument.
    const std::string& Of(int channels) const { return channels == 1 ? mono : stereo; }
    const std::string& Other(int channels) const { return channels == 1 ? stereo : mono; }
};

}  // namespace

TEST(WavEdit, FailuresReportTheirCodeAndLeaveNoPartialFile)
{
    ErrorFixture x;
    const std::string missing = x.t.File("missing.wav");
    // The missing parent folders are not created by an edit; the destination simply counts as
    // unusable.
    const std::string noFolder = x.t.File("no/such/folder/dst.wav");
    for (const NamedEdit& e : AllEdits()) {
        SCOPED_TRACE(e.name);
        const std::string& src = x.Of(e.sourceChannels);
        const std::string& clip = x.Of(e.clipChannels);
        // The previous edit ended with a successful run that left this file behind. Without
        // removing it, the check that failures create no destination could not pass.
        std::remove(x.dst.c_str());
        if (e.layoutMatters) {
            EXPECT_EQ(e.run(x.Other(e.sourceChannels), x.dst, clip), 1);
        }
        // Each call changes one argument of an otherwise valid set: 2 is an unreadable source, 3
        // an unusable destination, 4 an unreadable clip, 1 a layout that does not fit.
        EXPECT_EQ(e.run(missing, x.dst, clip), 2);
        EXPECT_EQ(e.run(src, noFolder, clip), 3);
        EXPECT_EQ(e.run(src, x.t.Path(), clip), 3);  // a folder is no destination
        if (e.clipChannels != 0) {
            EXPECT_EQ(e.run(src, x.dst, missing), 4);
            EXPECT_EQ(e.run(src, x.dst, x.Other(e.clipChannels)), 1);
        }
        EXPECT_FALSE(std::filesystem::exists(x.dst));
        EXPECT_TRUE(Leftovers(x.t.Path()).empty());
        // The same edit with nothing wrong must succeed. This shows that the codes above came from
        // the one changed argument, and that a success leaves no helper file either.
        ASSERT_EQ(e.run(src, x.dst, clip), 0);
        EXPECT_TRUE(std::filesystem::exists(x.dst));
        EXPECT_TRUE(Leftovers(x.t.Path()).empty());
    }
}

TEST(WavEdit, ShortWriteGivesFiveAndKeepsTheOldDestination)
{
    ErrorFixture x;
    // A file-size limit stands in for a full disk: writes past it fail with EFBIG.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the limit also raises SIGXFSZ, which ends the process by default. Only when it is
    // ignored does the write return an error that the edit can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    for (const NamedEdit& e : AllEdits()) {
        SCOPED_TRACE(e.name);
        vl4::test::WriteFile(x.dst, "previous");
        // Only the soft limit is lowered. The hard limit keeps its value, so an unprivileged
        // process may raise the soft one again afterwards.
        struct rlimit small = old;
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const int code = e.run(x.Of(e.sourceChannels), x.dst, x.Of(e.clipChannels));
        // Restored before anything is judged, because the limit holds for the whole process and
        // would also hit the next round's writes.
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
        EXPECT_EQ(code, 5);
        // The old content has to survive a failed edit, so the destination may be replaced only
        // once the whole output has been written.
        EXPECT_EQ(vl4::test::ReadFile(x.dst), "previous");
        EXPECT_TRUE(Leftovers(x.t.Path()).empty());
    }
    std::signal(SIGXFSZ, previous);
}

TEST(WavEdit, DestinationMayNameTheSource)
{
    Files f;
    const Pcm src = MakePcm(2, kLong);
    WritePcm(f.src, src);
    // The source must still be readable until the last frame is copied; opening the destination
    // for writing at the start would truncate the very file being read. Here 50,000 frames have to
    // remain.
    ASSERT_EQ(DeleteRangeToWavFile(f.src, f.src, 100, 199, 3), 0);
    ExpectSame(ReadPcm(f.src), Concat({Slice(src, 0, 100), Slice(src, 200, kLong)}));
}
