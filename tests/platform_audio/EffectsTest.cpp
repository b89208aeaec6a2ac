// Gain and peaking equaliser stages.
#include "platform/audio/Effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vl4::audio;

namespace {

// Runs a stereo sine through the chain and returns the output's RMS ratio per channel (dB).
std::pair<double, double> GainAt(EffectChain& chain, double freq, int rate)
{
    const std::size_t frames = static_cast<std::size_t>(rate);  // one second
    std::vector<float> x(frames * 2);
    // Both channels carry the same sine, so a difference between the two results can only come
    // from the chain. At amplitude 0.1 a 12 dB boost (a factor of about 3.98) peaks near 0.4, well
    // inside full scale.
    for (std::size_t f = 0; f < frames; ++f) x[f * 2] = x[f * 2 + 1] = 0.1f * std::sin(2 * M_PI * freq * f / rate);
    // One chain is measured more than once, at 1000 Hz and then at 250 Hz, so the earlier run must
    // not leak into this one.
    chain.ResetState();
    // The chain works in place on interleaved frames and is given at most kMaxBlock of them per
    // call; the last call takes the remainder.
    for (std::size_t f = 0; f < frames; f += EffectChain::kMaxBlock)
        chain.Process(x.data() + f * 2, std::min(EffectChain::kMaxBlock, frames - f));
    double l = 0, r = 0;
    const std::size_t from = frames / 2;  // after the filters settled
    for (std::size_t f = from; f < frames; ++f) {
        l += x[f * 2] * x[f * 2];
        r += x[f * 2 + 1] * x[f * 2 + 1];
    }
    // A sine of amplitude A has a mean square of A*A/2, so this is the energy an untouched signal
    // would have. At 44,100 Hz the second half is 22,050 frames, giving 0.005 * 22050 = 110.25.
    // Both are powers, hence 10 * log10 and not 20.
    const double ref = 0.1 * 0.1 / 2 * (frames - from);
    return {10 * std::log10(l / ref), 10 * std::log10(r / ref)};
}

}  // namespace

TEST(AudioEffects, PeakingBandsBoostTheirCentreOnTheirChannel)
{
    EffectChain chain(2, 44100);
    const StageId left = chain.AddPeakEq(ChannelSelect::Left);
    const StageId right = chain.AddPeakEq(ChannelSelect::Right);
    // a one-third-octave band at 1 kHz: +12 dB left, -12 dB right
    const float width = static_cast<float>(std::log2(1121.0 / 897.0));
    ASSERT_TRUE(chain.SetBand(left, 17, {1000.0f, width, 0.0f, 12.0f}));
    ASSERT_TRUE(chain.SetBand(right, 17, {1000.0f, width, 0.0f, -12.0f}));
    auto g = GainAt(chain, 1000.0, 44100);
    EXPECT_NEAR(g.first, 12.0, 0.2);
    EXPECT_NEAR(g.second, -12.0, 0.2);
    // two octaves away the band does almost nothing
    g = GainAt(chain, 250.0, 44100);
    EXPECT_NEAR(g.first, 0.0, 0.5);
    PeakBand b;
    ASSERT_TRUE(chain.GetBand(left, 17, &b));
    EXPECT_FLOAT_EQ(b.gainDb, 12.0f);
    EXPECT_FLOAT_EQ(b.centerHz, 1000.0f);
    // Band indices stop at kMaxPeakBands - 1, so the count itself is refused.
    EXPECT_FALSE(chain.SetBand(left, kMaxPeakBands, b));
}

TEST(AudioEffects, BandsAtOrAboveNyquistAreSkipped)
{
    // at 22,050 Hz the 16 kHz and 20 kHz bands lie above Nyquist
    EffectChain chain(2, 22050);
    const StageId eq = chain.AddPeakEq(ChannelSelect::All);
    chain.SetBand(eq, 29, {16000.0f, 0.33f, 0.0f, 20.0f});
    chain.SetBand(eq, 30, {20000.0f, 0.33f, 0.0f, 20.0f});
    // Nyquist is 11,025 Hz here. The probe lies below it, where a wrongly applied +20 dB band
    // could show up.
    auto g = GainAt(chain, 5000.0, 22050);
    EXPECT_NEAR(g.first, 0.0, 0.01);
    EXPECT_NEAR(g.second, 0.0, 0.01);
}

TEST(AudioEffects, GainStagesAndTheirRemoval)
{
    EffectChain chain(2, 44100);
    const StageId l = chain.AddGain(ChannelSelect::Left);
    const StageId r = chain.AddGain(ChannelSelect::Right);
    // SetGain takes a linear factor, so -6 dB is converted first: 10^(-0.3) = 0.501187.
    ASSERT_TRUE(chain.SetGain(l, std::pow(10.0f, -6.0f / 20.0f)));
    ASSERT_TRUE(chain.SetGain(r, 2.0f));
    float x[4] = {0.5f, 0.25f, -0.5f, -0.25f};
    chain.Process(x, 2);
    EXPECT_NEAR(x[0], 0.5f * 0.501187f, 1e-5);
    EXPECT_FLOAT_EQ(x[1], 0.5f);
    EXPECT_FLOAT_EQ(chain.GetGain(r), 2.0f);
    EXPECT_TRUE(chain.Remove(l));
    // The id of a removed stage is refused from then on.
    EXPECT_FALSE(chain.SetGain(l, 1.0f));
    chain.RemoveAll();
    EXPECT_TRUE(chain.Empty());
    float y[2] = {0.5f, 0.5f};
    chain.Process(y, 1);
    EXPECT_FLOAT_EQ(y[1], 0.5f);
}
