#include "tools/VocalReduction.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

TEST(VocalReduction, Pcm16Mix) {
    struct Case {
        int level;
        std::int16_t l, r, out;
    } cases[] = {
        {128, 1000, 1000, 0},      {128, 1000, -1000, 500},     {256, 1000, 5000, 500},  {256, -1, 0, -1},
        {1, 32767, -32768, 16383}, {256, -32768, 32767, -16384}, {300, 1000, 5000, 500}, {128, -3, 0, -1},
        {64, 512, 0, 64},          {192, 0, 512, -64},
    };
    for (const auto& c : cases) {
        std::int16_t buf[2] = {c.l, c.r};
        VocalReducePcm16(buf, 2, c.level);
        EXPECT_EQ(buf[0], c.out) << c.level << " " << c.l << " " << c.r;
        EXPECT_EQ(buf[1], c.out);
    }
    // Level 0 (or below) leaves the block alone; an odd last sample too.
    std::int16_t buf[5] = {100, 200, 300, 400, 500};
    VocalReducePcm16(buf, 5, 0);
    VocalReducePcm16(buf, 5, -4);
    EXPECT_EQ(buf[0], 100);
    VocalReducePcm16(buf, 5, 256);
    EXPECT_EQ(buf[0], 50);
    EXPECT_EQ(buf[1], 50);
    EXPECT_EQ(buf[3], 150);
    EXPECT_EQ(buf[4], 500);
}

TEST(VocalReduction, FloatMix) {
    float buf[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    VocalReduceFloat(buf, 4, 128);
    EXPECT_EQ(buf[0], 0.0625f);
    EXPECT_EQ(buf[1], 0.0625f);
    EXPECT_EQ(buf[2], 0.0f);
    float off[2] = {0.5f, 0.25f};
    VocalReduceFloat(off, 2, 0);
    EXPECT_EQ(off[0], 0.5f);
    float big[2] = {1.0f, -1.0f};
    VocalReduceFloat(big, 2, 128);
    EXPECT_EQ(big[0], 0.5f);  // no clipping needed: at most half scale
}

TEST(VocalReduction, LevelRangeAndStripTexts) {
    EXPECT_EQ(HoldVocalLevel(300), 256);
    EXPECT_EQ(HoldVocalLevel(-5), 0);
    EXPECT_EQ(HoldVocalLevel(256), 256);
    EXPECT_TRUE(IsVocalLevelInRange(256));
    EXPECT_TRUE(IsVocalLevelInRange(0));
    EXPECT_FALSE(IsVocalLevelInRange(257));
    EXPECT_FALSE(IsVocalLevelInRange(-1));
    EXPECT_EQ(VocalSliderPosition(256), 0);
    EXPECT_EQ(VocalSliderPosition(0), 256);
    EXPECT_EQ(VocalSliderPosition(400), 0);
    EXPECT_EQ(VocalLevelFromSliderPosition(56), 200);
    EXPECT_EQ(VocalLevelLabel(0), " Off ");
    EXPECT_EQ(VocalLevelLabel(128), "  128  ");
}

// RMS in dB of one channel of an interleaved block, relative to full scale.
double LevelDb(const std::vector<std::int16_t>& buf, int channel) {
    double sum = 0;
    const std::size_t frames = buf.size() / 2;
    for (std::size_t i = 0; i < frames; ++i) sum += double(buf[2 * i + channel]) * buf[2 * i + channel];
    return 10.0 * std::log10(sum / frames / (32768.0 * 32768.0) + 1e-20);
}

std::vector<std::int16_t> Stereo(double freq, double left, double right) {
    const int rate = 44100;
    std::vector<std::int16_t> buf(2 * rate);
    for (int i = 0; i < rate; ++i) {
        const double s = std::sin(2.0 * std::numbers::pi * freq * i / rate) * 16000.0;
        buf[2 * i] = static_cast<std::int16_t>(std::lround(s * left));
        buf[2 * i + 1] = static_cast<std::int16_t>(std::lround(s * right));
    }
    return buf;
}

TEST(VocalReduction, FullReductionRemovesTheCentreAndKeepsTheSides) {
    // A centre-panned sine (the same in both channels) drops by more than 30 dB.
    auto centre = Stereo(440, 1, 1);
    const double before = LevelDb(centre, 0);
    VocalReducePcm16(centre.data(), centre.size(), kVocalLevelFull);
    EXPECT_LT(LevelDb(centre, 0) - before, -30.0);
    EXPECT_LT(LevelDb(centre, 1) - before, -30.0);

    // A side-only sine (opposite in the two channels) keeps its shape. The mix
    // halves everything it keeps ((L - R) / 4 of a side signal is half of it) so
    // that 16-bit audio can never clip: the side stays within 1 dB of that -6.02 dB.
    auto side = Stereo(440, 1, -1);
    const double sideBefore = LevelDb(side, 0);
    VocalReducePcm16(side.data(), side.size(), kVocalLevelFull);
    const double halving = 20.0 * std::log10(0.5);
    EXPECT_NEAR(LevelDb(side, 0) - sideBefore, halving, 1.0);
    EXPECT_NEAR(LevelDb(side, 1) - sideBefore, halving, 1.0);

    // Both in one song: the centre ends up more than 30 dB below the sides.
    auto mix = Stereo(440, 1, 1);
    auto other = Stereo(1000, 1, -1);
    for (std::size_t i = 0; i < mix.size(); ++i) mix[i] = static_cast<std::int16_t>(mix[i] / 2 + other[i] / 2);
    VocalReducePcm16(mix.data(), mix.size(), kVocalLevelFull);
    auto sideOnly = Stereo(1000, 0.5, -0.5);
    VocalReducePcm16(sideOnly.data(), sideOnly.size(), kVocalLevelFull);
    std::vector<std::int16_t> residue(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i) residue[i] = static_cast<std::int16_t>(mix[i] - sideOnly[i]);
    EXPECT_LT(LevelDb(residue, 0) - LevelDb(sideOnly, 0), -30.0);
}

}  // namespace
