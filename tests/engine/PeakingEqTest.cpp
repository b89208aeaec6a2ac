/*
 * Tests the equaliser from its single filter up to the hand-over between threads. The first tests
 * make one band's coefficients and measure them through the filter's own frequency response. The
 * processor tests start from the flat layout of Layout(), set the sample rate, then the stages,
 * and run interleaved samples in place. The last test passes stages through the mailbox, first on
 * one thread, then with a writer and a reader at once.
 */
#include "engine/PeakingEq.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <thread>
#include <vector>

using namespace vl4::eq;

namespace {

TEST(PeakingEq, CoefficientsGiveTheGainAtTheCentreAndHalfAtTheEdges) {
    struct Case {
        double centre, octaves, gain, rate;
    } cases[] = {{1000, 1.0 / 3, 12, 44100}, {100, 0.32, -12, 44100}, {8000, 0.33, 6, 48000},
                 {20, 0.29, 30, 44100},     {16000, 0.36, -60, 44100}, {2000, 2.0, 9, 22050}};
    for (const auto& c : cases) {
        SBiquad s = PeakingCoefficients(c.centre, c.octaves, c.gain, c.rate);
        ASSERT_FALSE(IsIdentity(s));
        // The centre is held to a millionth of a dB, the edges below only to 8 % of the gain: a 12
        // dB band may give 5.04 to 6.96 dB there.
        EXPECT_NEAR(ResponseDb(s, c.centre, c.rate), c.gain, 1e-6) << c.centre;
        const double lo = c.centre * std::pow(2.0, -c.octaves / 2), hi = c.centre * std::pow(2.0, c.octaves / 2);
        // Half the gain (in dB) at the band's edges, within the accuracy of the warping compensation.
        EXPECT_NEAR(ResponseDb(s, lo, c.rate), c.gain / 2, std::fabs(c.gain) * 0.08) << c.centre;
        // The response means nothing above half the sample rate, so an upper edge there would be
        // left out. The highest one here, for 16000 Hz, is about 18126 Hz, still under 22050.
        if (hi < c.rate / 2) {
            EXPECT_NEAR(ResponseDb(s, hi, c.rate), c.gain / 2, std::fabs(c.gain) * 0.08) << c.centre;
        }
        // Four octaves away the filter is nearly transparent (deep cuts have wider skirts in dB).
        if (std::fabs(c.gain) <= 30) {
            EXPECT_NEAR(ResponseDb(s, c.centre / 16, c.rate), 0.0, 0.5) << c.centre;
        }
        // Poles inside the unit circle.
        EXPECT_LT(std::fabs(s.a2), 1.0);
        // Both conditions are needed, as a2 is only the product of the poles. Poles at 2 and 0.25
        // give a2 = 0.5, which passes alone, but |a1| = 2.25 is not below 1.5.
        EXPECT_LT(std::fabs(s.a1), 1.0 + s.a2);
    }
    // The width in semitones is the same filter.
    SBiquad o = PeakingCoefficients(500, 0.5, 5, 44100), st = PeakingCoefficientsSemitones(500, 6, 5, 44100);
    EXPECT_DOUBLE_EQ(o.b0, st.b0);
    EXPECT_DOUBLE_EQ(o.a2, st.a2);
}

TEST(PeakingEq, NeutralAndImpossibleBandsAreIdentity) {
    EXPECT_TRUE(IsIdentity(PeakingCoefficients(1000, 0.33, 0.0, 44100)));
    EXPECT_TRUE(IsIdentity(PeakingCoefficients(1000, 0.0, 6.0, 44100)));
    EXPECT_TRUE(IsIdentity(PeakingCoefficients(11025, 0.33, 6.0, 22050)));  // at Nyquist
    EXPECT_TRUE(IsIdentity(PeakingCoefficients(16000, 0.33, 6.0, 22050)));  // above
    // NaN is not equal to 0, so a check for zero gain alone would let it through.
    EXPECT_TRUE(IsIdentity(PeakingCoefficients(1000, 0.33, std::nan(""), 44100)));
    // The centre decides, not the edge: this band reaches up to about 11212 Hz, past Nyquist at
    // 11025, and is still a filter.
    EXPECT_FALSE(IsIdentity(PeakingCoefficients(10000, 0.33, 6.0, 22050)));
}

std::array<SEqBandParams, kBands> Layout() {
    std::array<SEqBandParams, kBands> l{};
    // Three bands to the octave: band 0 is at 20 Hz, band 3 at 40, band 6 at 80. Each is a third
    // of an octave wide, so neighbours meet at their edges.
    for (int b = 0; b < kBands; ++b) l[b] = {static_cast<float>(20.0 * std::pow(2.0, b / 3.0)), 1.0f / 3, 0.0f};
    return l;
}

TEST(PeakingEq, FlatStagesPassAudioUnchanged) {
    CEqProcessor p;
    p.SetSampleRate(44100);
    p.SetStages(FlatStages(Layout()));
    std::vector<float> buf(2 * 512), orig;
    for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<float>(std::sin(i * 0.37)) * 0.8f;
    orig = buf;
    p.Process(buf.data(), 512, 2);
    // Compared exactly, so even a rounding error from a filter run at 0 dB would fail.
    EXPECT_EQ(buf, orig);
    EXPECT_EQ(p.Channel(0).ActiveBandCount(), 0);
}

TEST(PeakingEq, VolumeAndChannelsAreSeparate) {
    CEqProcessor p;
    p.SetSampleRate(44100);
    SEqStages s = FlatStages(Layout());
    s.channel[0].volume = 2.0f;
    s.channel[1].volume = 0.5f;
    p.SetStages(s);
    std::vector<float> buf = {0.25f, 0.5f, -0.25f, -0.5f, 0.1f};
    // The length counts frames, not samples: two stereo frames cover buf[0] to buf[3], left at the
    // even indices.
    p.Process(buf.data(), 2, 2);
    EXPECT_FLOAT_EQ(buf[0], 0.5f);
    EXPECT_FLOAT_EQ(buf[1], 0.25f);
    EXPECT_FLOAT_EQ(buf[2], -0.5f);
    EXPECT_FLOAT_EQ(buf[3], -0.25f);
    EXPECT_FLOAT_EQ(buf[4], 0.1f);  // beyond the frames given: untouched

    // Mono takes the left stages; a third channel passes unchanged.
    std::vector<float> mono = {0.25f, -0.25f};
    p.Process(mono.data(), 2, 1);
    EXPECT_FLOAT_EQ(mono[0], 0.5f);
    std::vector<float> three = {0.1f, 0.1f, 0.1f};
    p.Process(three.data(), 1, 3);
    EXPECT_FLOAT_EQ(three[2], 0.1f);
}

TEST(PeakingEq, AllBandsAtFullBoostStayFiniteAtLowRates) {
    for (double rate : {8000.0, 22050.0, 44100.0}) {
        CEqProcessor p;
        p.SetSampleRate(rate);
        SEqStages s = FlatStages(Layout());
        for (auto& ch : s.channel)
            for (auto& b : ch.bands) b.gainDb = 30.0f;
        p.SetStages(s);
        std::vector<float> buf(2 * 4096);
        // i / 2 is the frame, so both channels get a click at frames 0, 97, 194 and so on. A click
        // holds all frequencies and so drives every active band.
        for (std::size_t i = 0; i < buf.size(); i += 2) buf[i] = buf[i + 1] = (i / 2 % 97 == 0) ? 0.5f : 0.0f;
        p.Process(buf.data(), 4096, 2);
        for (float v : buf) ASSERT_TRUE(std::isfinite(v)) << rate;
        int skipped = 0;
        for (int b = 0; b < kBands; ++b) skipped += !p.Channel(0).IsBandActive(b);
        int above = 0;
        // At 8000 Hz the limit is 4000, so bands from index 23 (about 4064 Hz) on count as
        // skipped, while band 22 (about 3225 Hz) must run.
        for (const auto& b : Layout()) above += b.centreHz >= rate / 2;
        EXPECT_EQ(skipped, above) << rate;
    }
}

TEST(PeakingEq, MailboxHandsOverTheLatestStages) {
    CEqStagesMailbox box;
    EXPECT_EQ(box.Fetch(), nullptr);
    SEqStages s;
    s.channel[0].volume = 2.0f;
    box.Publish(s);
    s.channel[0].volume = 3.0f;
    // Replaces the stages not yet fetched: the reader gets 3 and never 2, and the next Fetch finds
    // nothing new.
    box.Publish(s);
    const SEqStages* got = box.Fetch();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->channel[0].volume, 3.0f);
    EXPECT_EQ(box.Fetch(), nullptr);

    // One writer and one reader at once: the reader sees whole stages, in order, and the last one.
    constexpr int kCount = 3000;
    std::thread writer([&] {
        SEqStages w;
        for (int i = 1; i <= kCount; ++i) {
            w.channel[0].volume = static_cast<float>(i);
            // Both channels carry the same number, so stages mixed from two publications show as a
            // mismatch.
            for (auto& b : w.channel[1].bands) b.gainDb = static_cast<float>(i);
            box.Publish(w);
        }
    });
    float last = 0.0f;
    // Failures are kept in flags until after the join: an ASSERT returning from the loop would
    // destroy a running std::thread, which terminates the program.
    bool whole = true, ordered = true;
    while (last < kCount) {
        if (const SEqStages* r = box.Fetch()) {
            for (const auto& b : r->channel[1].bands) whole = whole && b.gainDb == r->channel[0].volume;
            // Numbers may be skipped, as only the latest stages count, but the same stages handed
            // over twice also fail here.
            ordered = ordered && r->channel[0].volume > last;
            last = r->channel[0].volume;
        } else {
            std::this_thread::yield();
        }
    }
    writer.join();
    EXPECT_TRUE(whole);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(last, static_cast<float>(kCount));
}

}  // namespace
