// The equaliser measured on generated sines: what a band does at its centre and
// two octaves away, through the same stages the audio layer runs.
#include "tools/EqBands.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

// Level in dB of the stereo output relative to the input for a sine at `freq`,
// measured after the filters have settled.
double MeasureDb(const CEqSettings& eq, double freq, double rate, int channel) {
    vl4::eq::CEqProcessor p;
    p.SetSampleRate(rate);
    p.SetStages(EqStagesFor(eq));
    const std::size_t frames = static_cast<std::size_t>(rate);  // one second
    std::vector<float> buf(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const float s = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * freq * i / rate));
        buf[2 * i] = buf[2 * i + 1] = s;
    }
    p.Process(buf.data(), frames, 2);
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
    vl4::eq::CEqProcessor p;
    p.SetSampleRate(22050);
    p.SetStages(EqStagesFor(eq));
    std::vector<float> buf(2 * 22050);
    for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<float>(0.01 * std::sin(i * 0.731));
    p.Process(buf.data(), 22050, 2);
    for (float v : buf) ASSERT_TRUE(std::isfinite(v));
    EXPECT_FALSE(p.Channel(0).IsBandActive(28));  // 12.5 kHz is above 11,025 Hz
    EXPECT_TRUE(p.Channel(0).IsBandActive(27));   // 10 kHz stays
}

}  // namespace
