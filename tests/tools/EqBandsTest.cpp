/*
 * Pins down the arithmetic behind the equaliser's sliders, then the band model built on it. The
 * first tests call free functions: the band table, the conversion between gain and slider
 * position, slider numbering, tooltips, mouse painting and filter stages. The last two drive a
 * CEqBandModel, where a setting goes to the sliders first and is read back from them before it
 * becomes current and reaches the stages. Converting settings to stages clamps nothing, so the
 * limits on what is heard come from that detour through the sliders.
 */
#include "tools/EqBands.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(EqBands, TableHasTheCentresEdgesWidthsAndLabels) {
    const auto& t = EqBandTable();
    ASSERT_EQ(t.size(), 31u);
    EXPECT_EQ(t[0].centre, 20.0f);
    EXPECT_EQ(t[2].centre, 31.5f);
    EXPECT_EQ(t[17].centre, 1000.0f);
    EXPECT_EQ(t[30].centre, 20000.0f);
    EXPECT_EQ(t[30].upper, 22421.0f);
    for (int i = 0; i < 31; ++i) {
        EXPECT_EQ(t[i].band, i);
        EXPECT_LT(t[i].lower, t[i].centre);
        EXPECT_GT(t[i].upper, t[i].centre);
        if (i > 0) {
            // Neighbours share an edge exactly, so no frequency falls between two bands or into
            // both.
            EXPECT_EQ(t[i].lower, t[i - 1].upper);
        }
        // The width follows from the edges as 12 * log2(upper / lower), and the bounds below keep
        // each band near a third of an octave, 0.333.
        EXPECT_FLOAT_EQ(t[i].semitones, static_cast<float>(12.0 * std::log2(double(t[i].upper) / t[i].lower)));
        EXPECT_FLOAT_EQ(t[i].octaves, t[i].semitones / 12.0f);
        EXPECT_GT(t[i].octaves, 0.28f);
        EXPECT_LT(t[i].octaves, 0.37f);
    }
    int labelled[] = {0, 2, 5, 8, 11, 14, 17, 20, 23, 26, 29};
    int n = 0;
    // The total and the list work together: eleven labels overall, and one at each of the eleven
    // listed bands, leaves none for another band.
    for (int i = 0; i < 31; ++i) n += t[i].axisLabel != nullptr;
    EXPECT_EQ(n, 11);
    for (int i : labelled) EXPECT_NE(t[i].axisLabel, nullptr) << i;
    EXPECT_STREQ(t[17].axisLabel, "1K");
    EXPECT_STREQ(t[18].label, "1.25 kHz");
    EXPECT_STREQ(t[2].label, "31.5 Hz");
}

TEST(EqBands, SliderScale) {
    struct Case {
        float gain;
        // Hundredths of a dB with the sign turned, so boosts are negative: 45 dB is held to 30 and
        // lands on -3000.
        int position;
        // The gain read back from the position. 1.239 gives -123 and so 1.23: the third decimal is
        // cut off, not rounded.
        float shown;
    } cases[] = {
        {0.21f, -21, 0.0f},    {45.0f, -3000, 30.0f}, {-0.004f, 0, 0.0f},  {1.239f, -123, 1.23f},
        {-75.0f, 6000, -60.0f}, {0.29f, -29, 0.29f},   {-3.5f, 350, -3.5f}, {30.0f, -3000, 30.0f},
        {-60.0f, 6000, -60.0f}, {0.22f, -22, 0.22f},   {-0.21f, 21, -0.21f}, {0.0f, 0, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EqPositionFromGain(c.gain), c.position) << c.gain;
        EXPECT_FLOAT_EQ(EqHoldToScale(c.gain), c.shown) << c.gain;
    }
    // Position -21 reads as exactly 0, although -20 and -22 give 0.2 and 0.22, and 21 gives -0.21.
    EXPECT_EQ(EqGainFromPosition(-21), 0.0f);
    // Turning the sign of a floating-point zero gives -0.0, which equals 0 in comparisons but
    // prints with a minus sign.
    EXPECT_FALSE(std::signbit(EqGainFromPosition(0)));
    EXPECT_FLOAT_EQ(EqGainFromPosition(-20), 0.2f);
    EXPECT_EQ(EqPositionFromGain(std::nanf("")), 0);
}

TEST(EqBands, SliderIdsIndicesAndTwins) {
    struct Case {
        int id, index, twin;
    } cases[] = {{9311, 0, 1}, {9312, 1, 0}, {9313, 2, 33}, {9343, 32, 63}, {9344, 33, 2}, {9374, 63, 32}};
    // Indices 0 and 1 are the preamps, 2 to 32 the left bands and 33 to 63 the right ones, so band
    // twins lie 31 apart. Ids are the index plus 9311.
    for (const auto& c : cases) {
        EXPECT_EQ(EqIndexFromSliderId(c.id), c.index);
        EXPECT_EQ(EqSliderIdFromIndex(c.index), c.id);
        EXPECT_EQ(EqTwinIndex(c.index), c.twin);
    }
    for (int bad : {9310, 9375, 0, -1}) EXPECT_EQ(EqIndexFromSliderId(bad), -1);
    EXPECT_EQ(EqTwinIndex(64), -1);
    EXPECT_EQ(EqBandOfIndex(1), -1);
    EXPECT_EQ(EqBandOfIndex(20), 18);
    EXPECT_EQ(EqBandOfIndex(51), 18);
}

TEST(EqBands, TooltipsAndPainting) {
    EXPECT_EQ(EqSliderTooltip(0, 0.0f), "Preamp Left: 0.00 dB");
    // Text is rounded, to -3.46 here, while the slider conversion would cut the same gain off at
    // -3.45.
    EXPECT_EQ(EqSliderTooltip(1, -3.456f), "Preamp Right: -3.46 dB");
    EXPECT_EQ(EqSliderTooltip(2 + 18, -3.5f), "EQ Left: 1.25 kHz  -3.50 dB");
    EXPECT_EQ(EqSliderTooltip(33, 30.0f), "EQ Right: 20 Hz  30.00 dB");
    EXPECT_EQ(EqSliderTooltip(2, EqGainFromPosition(-21)), "EQ Left: 20 Hz  0.00 dB");
    EXPECT_EQ(EqSliderTooltip(64, 1.0f), "");

    EXPECT_FLOAT_EQ(*EqPaintGainAtY(15), 30.0f);
    EXPECT_FLOAT_EQ(*EqPaintGainAtY(161), -60.0f);
    // The 146 pixels from 15 to 161 cover 90 dB. Row 88 is 73 pixels down, half way, so 30 - 45 =
    // -15. Rows outside give no value instead of the nearest end.
    EXPECT_FLOAT_EQ(*EqPaintGainAtY(88), -15.0f);
    EXPECT_FALSE(EqPaintGainAtY(14));
    EXPECT_FALSE(EqPaintGainAtY(162));
}

TEST(EqBands, StagesUseTheValuesUnchanged) {
    CEqSettings v;
    v.Init(2);
    v.Set(0, -6.0f);
    v.Set(1, 6.0f);
    v.Set(CEqSettings::LeftBand(4), 45.0f);
    v.Set(CEqSettings::RightBand(30), -75.0f);
    auto s = EqStagesFor(v);
    // Preamps become linear factors, 10^(dB / 20), while band gains stay in dB.
    EXPECT_NEAR(s.channel[0].volume, 0.501187f, 1e-5);
    EXPECT_NEAR(s.channel[1].volume, 1.995262f, 1e-5);
    EXPECT_EQ(s.channel[0].bands[4].gainDb, 45.0f);
    EXPECT_EQ(s.channel[1].bands[4].gainDb, 0.0f);
    EXPECT_EQ(s.channel[1].bands[30].gainDb, -75.0f);
    EXPECT_EQ(s.channel[1].bands[17].centreHz, 1000.0f);
    EXPECT_FLOAT_EQ(s.channel[1].bands[17].octaves, EqBandTable()[17].octaves);

    auto flat = EqFlatStages();
    for (const auto& ch : flat.channel) {
        EXPECT_EQ(ch.volume, 1.0f);
        for (const auto& b : ch.bands) EXPECT_EQ(b.gainDb, 0.0f);
    }
}

TEST(EqBandModel, ApplySettingsShowsWhatTheSlidersCanHold) {
    CEqBandModel m;
    CEqSettings v;
    v.Init(2);
    v.Set(0, -75.0f);                        // preamp below the scale
    v.Set(CEqSettings::LeftBand(0), 0.21f);  // reads back as 0
    v.Set(CEqSettings::LeftBand(1), 45.0f);
    v.Set(CEqSettings::LeftBand(2), -0.004f);
    v.Set(CEqSettings::RightBand(3), 1.239f);
    ASSERT_TRUE(m.ApplySettings(&v, false));
    EXPECT_EQ(m.Current().Get(0), -60.0f);
    EXPECT_EQ(m.Position(CEqSettings::LeftBand(0)), -21);
    // Current holds what the slider reads back: 0.21 goes to position -21, which reads as 0.
    EXPECT_EQ(m.Current().Get(CEqSettings::LeftBand(0)), 0.0f);
    EXPECT_EQ(m.Current().Get(CEqSettings::LeftBand(1)), 30.0f);
    EXPECT_EQ(m.Current().Get(CEqSettings::LeftBand(2)), 0.0f);
    EXPECT_FLOAT_EQ(m.Current().Get(CEqSettings::RightBand(3)), 1.23f);
    EXPECT_EQ(m.PlaybackStages().channel[0].bands[1].gainDb, 30.0f);
    EXPECT_FLOAT_EQ(m.PlaybackStages().channel[1].bands[3].gainDb, 1.23f);
    // Held at -60 dB the factor is 10^-3. An unheld -75 dB would give about 0.00018 and miss the
    // tolerance.
    EXPECT_NEAR(m.PlaybackStages().channel[0].volume, 0.001f, 1e-6);

    // Display only: sliders follow, current setting and stages stay.
    CEqSettings w;
    w.Init(2);
    w.Set(CEqSettings::LeftBand(1), -5.0f);
    const auto version = m.StagesVersion();
    m.ApplySettings(&w, true);
    EXPECT_EQ(m.Position(CEqSettings::LeftBand(1)), 500);
    EXPECT_EQ(m.Current().Get(CEqSettings::LeftBand(1)), 30.0f);
    EXPECT_EQ(m.StagesVersion(), version);
    // Readings come from the sliders, so after a display-only call they differ from Current.
    EXPECT_EQ(m.Readings().Get(CEqSettings::LeftBand(1)), -5.0f);

    // No values: everything at 0 dB.
    m.ApplySettings(nullptr, false);
    CEqSettings zero;
    zero.Init(2);
    EXPECT_EQ(m.Current().IsEqual(&zero), 1);
}

TEST(EqBandModel, BypassAndLock) {
    CEqBandModel m;
    ASSERT_TRUE(m.Locked());
    // Locked: a move is mirrored into the other channel.
    m.UserMove(CEqSettings::LeftBand(5), 350);
    EXPECT_EQ(m.Current().Get(CEqSettings::LeftBand(5)), -3.5f);
    EXPECT_EQ(m.Current().Get(CEqSettings::RightBand(5)), -3.5f);
    EXPECT_EQ(m.PlaybackStages().channel[1].bands[5].gainDb, -3.5f);
    // Unlocked: only the moved slider changes.
    m.SetLocked(false);
    m.UserMove(CEqSettings::RightBand(6), -200);
    EXPECT_EQ(m.Current().Get(CEqSettings::RightBand(6)), 2.0f);
    EXPECT_EQ(m.Current().Get(CEqSettings::LeftBand(6)), 0.0f);

    // Bypass: stages flat, sliders and current kept, ApplySettings refused.
    m.SetBypass(true);
    for (const auto& ch : m.PlaybackStages().channel)
        for (const auto& b : ch.bands) EXPECT_EQ(b.gainDb, 0.0f);
    EXPECT_EQ(m.Current().Get(CEqSettings::LeftBand(5)), -3.5f);
    CEqSettings v;
    v.Init(2);
    v.Set(CEqSettings::LeftBand(5), 9.0f);
    // A refused call leaves the sliders alone too: 9 dB would have moved this one to -900.
    EXPECT_FALSE(m.ApplySettings(&v, false));
    EXPECT_EQ(m.Position(CEqSettings::LeftBand(5)), 350);
    // Off again: the owner re-applies the setting in force.
    m.SetBypass(false);
    // The setting refused during bypass was not kept for later, so it has to be passed in again.
    EXPECT_TRUE(m.ApplySettings(&v, false));
    EXPECT_EQ(m.PlaybackStages().channel[0].bands[5].gainDb, 9.0f);
}

}  // namespace
