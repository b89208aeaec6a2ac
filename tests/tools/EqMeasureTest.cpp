// The equaliser measured on generated sines: what a band does at its centre and
// two octaves away, through the same stages the audio layer runs.
#include "platform/audio/Effects.h"
#include "tools/EqBands.h"
#include "tools/EqChainTarget.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

// Runs interleaved stereo through the equaliser's stages on a stream's effect
// chain: the playback path itself.
void RunThroughStages(const CEqSettings& eq, int rate, std::vector<float>& buf) {
    vl4::audio::EffectChain chain(2, rate);
    CEqChainTarget target(&chain);
    target.SetStages(EqStagesFor(eq));
    const std::size_t frames = buf.size() / 2;
    for (std::size_t at = 0; at < frames; at += vl4::audio::EffectChain::kMaxBlock)
        chain.Process(buf.data() + 2 * at, std::min(vl4::audio::EffectChain::kMaxBlock, frames - at));
}

// Level in dB of the stereo output relative to the input for a sine at `freq`,
// measured after the filters have settled.
double MeasureDb(const CEqSettings& eq, double freq, double rate, int channel) {
    const std::size_t frames = static_cast<std::size_t>(rate);  // one second
    std::vector<float> buf(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const float s = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * freq * i / rate));
        buf[2 * i] = buf[2 * i + 1] = s;
    }
    RunThroughStages(eq, static_cast<int>(rate), buf);
    // Skip the first half second (filter settling), measure a whole number of cycles.
    const std::size_t start = frames / 2;
    const std::size_t n = static_cast<std::size_t>(std::floor((frames - start) * freq / rate) * rate / freq);
    double sum = 0;
    for (std::size_t i = start; i < start + n; ++i) sum += double(buf[2 * i + channel]) * buf[2 * i + channel];
    const double rms = std::sqrt(sum / n);
    return 20.0 * std::log10(rms / (0.25 / std::sqrt(2.0)));
}

TEST(EqMeasure, ABandAtPlusTwelveRaisesItsCentreAndLeavesTwoOctavesAway) {
    for (double rate : {44100.0, 48000.0}) {
        for (int band : {2, 5, 11, 17, 20, 23, 26}) {
            const double centre = EqBandTable()[band].centre;
            CEqSettings eq;
            eq.Init(2);
            eq.Set(CEqSettings::LeftBand(band), 12.0f);
            eq.Set(CEqSettings::RightBand(band), 12.0f);
            EXPECT_NEAR(MeasureDb(eq, centre, rate, 0), 12.0, 0.5) << "band " << band << " at " << rate;
            EXPECT_NEAR(MeasureDb(eq, centre, rate, 1), 12.0, 0.5) << "band " << band << " at " << rate;
            EXPECT_NEAR(MeasureDb(eq, centre / 4, rate, 0), 0.0, 0.5) << "band " << band << " two octaves down";
            if (centre * 4 < rate / 2) {
                EXPECT_NEAR(MeasureDb(eq, centre * 4, rate, 0), 0.0, 0.5) << "band " << band << " two octaves up";
            }
        }
    }
}

TEST(EqMeasure, CutsPreampsAndChannelsAreIndependent) {
    CEqSettings eq;
    eq.Init(2);
    eq.Set(CEqSettings::LeftBand(17), -12.0f);  // left only
    eq.Set(CEqSettings::kPreampRight, -6.0f);   // right only
    EXPECT_NEAR(MeasureDb(eq, 1000, 44100, 0), -12.0, 0.5);
    EXPECT_NEAR(MeasureDb(eq, 1000, 44100, 1), -6.0, 0.05);
    EXPECT_NEAR(MeasureDb(eq, 4000, 44100, 0), 0.0, 0.5);
}

TEST(EqMeasure, AllBandsAtFullBoostAtALowSampleRateStayFinite) {
    CEqSettings eq;
    eq.Init(2);
    for (int i = 2; i < 64; ++i) eq.Set(i, 30.0f);
    std::vector<float> buf(2 * 22050);
    for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<float>(0.01 * std::sin(i * 0.731));
    RunThroughStages(eq, 22050, buf);  // bands at 12.5 kHz and up lie above 11,025 Hz and are skipped
    for (float v : buf) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
