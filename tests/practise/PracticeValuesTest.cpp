/*
 * Pins down the conversions between the values the practise controls hold and the texts, slider
 * positions and pan they show. Most checks pass a literal in and compare the result directly. The
 * tuning, zoom and channel switch functions return the next state rather than keeping one, so
 * their tests feed each result into the next call and the order of those calls matters.
 */
#include <gtest/gtest.h>

#include "practise/PracticeValues.h"

using namespace practise;

TEST(PractiseValues, LabelsAndRanges) {
    // Tempo is held in hundredths of a percent and pitch in hundredths of a semitone, so 8765
    // reads 87.65%, while volume is a plain percentage.
    EXPECT_EQ(TempoText(10000), "Tempo: 100.00%");
    EXPECT_EQ(TempoText(1000), "Tempo: 10.00%");
    EXPECT_EQ(TempoText(8765), "Tempo: 87.65%");
    EXPECT_EQ(PitchText(0), "Pitch: 0.00");
    EXPECT_EQ(PitchText(-250), "Pitch: -2.50");
    EXPECT_EQ(PitchText(2400), "Pitch: 24.00");
    EXPECT_EQ(VolumeText(100), "100%");
    EXPECT_EQ(VolumeText(0), "0%");
    // The limits checked are 1000 for the lowest tempo and 40000 for the highest, 2400 either way
    // for pitch and 100 for the loudest volume.
    EXPECT_EQ(ClampTempo(1000 - 100), 1000);
    EXPECT_EQ(ClampTempo(40001), 40000);
    EXPECT_EQ(ClampPitch(2400 + 100), 2400);
    EXPECT_EQ(ClampPitch(-2500), -2400);
    EXPECT_EQ(ClampVolume(120), 100);
}

TEST(PractiseValues, TuningCycleAndReferencePitches) {
    // The cents are 1200 * log2(hz / 440), rounded: 442 Hz gives 7.85, hence 8, and 432 Hz gives
    // -31.77, hence -32.
    const struct {
        int hz, cents;
        const char* text;
    } cases[] = {{440, 0, "Tuning: 440"}, {442, 8, "Tuning: 442"}, {444, 16, "Tuning: 444"}, {432, -32, "Tuning: 432"}};
    for (const auto& c : cases) {
        EXPECT_EQ(TuningCentsForHz(c.hz), c.cents);
        EXPECT_EQ(TuningText(c.cents), c.text);
    }
    EXPECT_FALSE(TuningCentsForHz(441).has_value());
    int cents = 0;
    const int cycle[] = {8, 16, -32, 0, 8};
    // The assignment inside the macro carries each result into the next step; the fifth value, 8,
    // shows that the cycle closes after 0.
    for (int expect : cycle) EXPECT_EQ(cents = NextTuningCents(cents), expect);
    EXPECT_EQ(NextTuningCents(5), 5) << "an unknown offset is kept";
}

TEST(PractiseValues, PresetsIntervalsAndSign) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(CustomTempo(kDefaultCustomTempos[i]), kDefaultCustomTempos[i] * 100);
    EXPECT_EQ(TempoText(CustomTempo(20)), "Tempo: 20.00%");
    EXPECT_EQ(TempoText(CustomTempo(75)), "Tempo: 75.00%");
    // The first argument gives the direction and the second picks the interval: index 0 is two
    // semitones, 3 a fifth (700) and 4 an octave (1200).
    EXPECT_EQ(IntervalPitch(1, 0), 200);
    EXPECT_EQ(IntervalPitch(1, 4), 1200);
    EXPECT_EQ(IntervalPitch(-1, 3), -700);
    EXPECT_EQ(SignedPitch(-1, 300), -300);
    // The sign comes from the first argument alone, so an already negative pitch turns positive
    // here.
    EXPECT_EQ(SignedPitch(1, -300), 300);
    EXPECT_EQ(SignedPitch(-1, 0), 0);
}

TEST(PractiseValues, PositionUnitsAndText) {
    EXPECT_EQ(SliderToBytes(12345), 1234500u);
    // One slider step is 100 bytes and the remainder is dropped, so 1234599 gives 12345.
    EXPECT_EQ(BytesToSlider(1234599), 12345);
    // A 2-hour stereo float song still fits the slider's int range.
    const std::uint64_t twoHours = 7200ull * 44100 * 8;
    // Two hours are 2,540,160,000 bytes, too many for a 32-bit int, but only 25,401,600 slider
    // steps.
    EXPECT_LT(BytesToSlider(twoHours), 0x7FFFFFFF);
    EXPECT_EQ(SliderToBytes(BytesToSlider(twoHours)), twoHours);

    // Hundredths are cut, not rounded: 62.345 shows 02.34, and 3599.999 below must not turn into
    // 60:00.00.
    EXPECT_EQ(PositionText(62.345, 185.5), "1:02.34 * 3:05.50");
    EXPECT_EQ(PositionText(0, 0), "0:00.00 * 0:00.00");
    // 2.3 * 100 comes out just under 230 in floating point, so plain truncation would show 2.29.
    EXPECT_EQ(PositionText(2.3, 60), "0:02.30 * 1:00.00") << "an exact hundredth reads as itself";
    EXPECT_EQ(PositionText(3599.999, 3600), "59:59.99 * 60:00.00");
}

TEST(PractiseValues, NudgesWrap) {
    struct Case {
        double at, d, song;
        bool back;
        double expect;
    };
    // Wrapping back lands one full step before the end whatever was left over: 0.05 goes to 59.9,
    // not 59.95. Reaching or passing the end goes to 0, as does a step longer than the song.
    const Case cases[] = {
        {0.05, 0.1, 60, true, 59.9}, {5, 0.1, 60, true, 4.9},    {59.95, 0.1, 60, false, 0},
        {59.9, 0.1, 60, false, 0},   {5, 0.1, 60, false, 5.1},   {0.01, 0.1, 0.05, true, 0},
        // A hair under one step from the start goes to the start, not round to the end.
        {0.099, 0.1, 60, true, 0},   {0.0999, 0.1, 60, true, 0}, {0.1, 0.1, 60, true, 0},
        {0.0, 0.1, 60, true, 59.9},  {0.089, 0.1, 60, true, 59.9},
    };
    for (const Case& c : cases) {
        auto n = c.back ? NudgeBackTarget(c.at, c.d, c.song) : NudgeForwardTarget(c.at, c.d, c.song);
        ASSERT_TRUE(n.has_value());
        EXPECT_NEAR(*n, c.expect, 1e-9) << c.at;
    }
    EXPECT_FALSE(NudgeBackTarget(5, -0.1, 60).has_value());
    EXPECT_FALSE(NudgeForwardTarget(5, -0.1, 60).has_value());
}

TEST(PractiseValues, ZoomInAndOutSequences) {
    // Zoom in from the whole of a 100 s song.
    const struct {
        double seconds;
        const char* text;
        int slider;
    } in[] = {{50, "Zoom: 50 seconds", 50},   {25, "Zoom: 25 seconds", 25},   {12.5, "Zoom: 12 seconds", 12},
              {6.25, "Zoom: 6 seconds", 6},   {3.125, "Zoom: 3 seconds", 3},  {1.5625, "Zoom: 1 second", 1},
              {0.78125, "Zoom: 0 seconds", 0}, {0.5, "Zoom: 0 seconds", 0}, {0.5, "Zoom: 0 seconds", 0}};
    // -1 stands for the whole song, so the first zoom in halves 100 s to 50.
    double view = -1;
    for (const auto& e : in) {
        ZoomState z = ZoomIn(view, 100);
        EXPECT_DOUBLE_EQ(z.seconds, e.seconds);
        EXPECT_EQ(z.text, e.text);
        EXPECT_EQ(z.slider, e.slider);
        view = z.seconds;
    }
    // Zoom out from 0.5 s up to twice the song.
    view = 0.5;
    // Each step doubles the view until the cap of twice the song: 128 would become 256 but stops
    // at 200 and stays there.
    const double out[] = {1, 2, 4, 8, 16, 32, 64, 128, 200, 200};
    for (double e : out) {
        ZoomState z = ZoomOut(view, 100);
        EXPECT_DOUBLE_EQ(z.seconds, e);
        view = z.seconds;
    }
    EXPECT_EQ(ZoomOut(0.5, 100).text, "Zoom: 1 second");
    EXPECT_EQ(ZoomOut(100, 100).slider, 200) << "the slider then stands at its maximum";
    // Without a song.
    EXPECT_DOUBLE_EQ(ZoomIn(-1, 0).seconds, 0.5);
    // With a song length of 0 the cap is 0 too, while zooming in still stops at its 0.5 s floor.
    EXPECT_DOUBLE_EQ(ZoomOut(-1, 0).seconds, 0.0);
}

TEST(PractiseValues, ZoomSliderAndPresets) {
    // The slider's top position means the whole song, and its bottom position means half a second.
    EXPECT_EQ(ZoomFromSlider(100, 100).text, "Zoom: All");
    EXPECT_DOUBLE_EQ(ZoomFromSlider(100, 100).seconds, -1.0);
    EXPECT_EQ(ZoomFromSlider(0, 100).text, "Zoom: 0.5 seconds");
    EXPECT_DOUBLE_EQ(ZoomFromSlider(0, 100).seconds, 0.5);
    EXPECT_EQ(ZoomFromSlider(1, 100).text, "Zoom: 1 second");
    EXPECT_EQ(ZoomFromSlider(37, 100).text, "Zoom: 37 seconds");
    EXPECT_EQ(ZoomFromSlider(0, 0).text, "Zoom: All") << "a song under a second: position 0 is the whole song";
    EXPECT_EQ(ZoomSliderMax(100.9), 100);
    EXPECT_EQ(ZoomSliderMax(0), 0);
    const char* texts[] = {"Zoom: 0.5 seconds", "Zoom: 1 second", "Zoom: 5 seconds", "Zoom: 10 seconds",
                           "Zoom: 50 seconds"};
    const double spans[] = {0.5, 1, 5, 10, 50};
    const int sliders[] = {0, 1, 5, 10, 50};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ZoomPreset(i).text, texts[i]);
        EXPECT_DOUBLE_EQ(ZoomPreset(i).seconds, spans[i]);
        EXPECT_EQ(ZoomPreset(i).slider, sliders[i]);
    }
    EXPECT_EQ(ZoomAll(240).text, "Zoom: All");
    EXPECT_EQ(ZoomAll(240).slider, 240);
}

TEST(PractiseValues, ChannelSwitchesNeverSilenceBoth) {
    using S = ChannelSwitch;
    ChannelState s;
    // Pan 0 is both sides, 1 the right alone and -1 the left alone.
    EXPECT_EQ(ChannelPan(s), 0.0f);
    s = ApplyChannelSwitch(s, S::LeftOff);
    EXPECT_TRUE(s.leftOff);
    EXPECT_EQ(ChannelPan(s), 1.0f) << "only the right side is heard";
    s = ApplyChannelSwitch(s, S::RightOff);
    EXPECT_TRUE(s.rightOff);
    EXPECT_FALSE(s.leftOff) << "silencing the right brings the left back";
    EXPECT_EQ(ChannelPan(s), -1.0f);
    s = ApplyChannelSwitch(s, S::RightOn);
    EXPECT_FALSE(s.leftOff || s.rightOff);
    s = ApplyChannelSwitch(ApplyChannelSwitch(s, S::LeftOff), S::LeftOn);
    EXPECT_FALSE(s.leftOff || s.rightOff);
}

TEST(PractiseValues, ProcessingDots) {
    EXPECT_EQ(ProcessingText(0), "Processing.");
    // The dots number the count modulo 10, plus one: 9 gives ten, 10 starts over with one and 23
    // gives four. The negative count gives the finished text.
    EXPECT_EQ(ProcessingText(9), "Processing..........");
    EXPECT_EQ(ProcessingText(10), "Processing.");
    EXPECT_EQ(ProcessingText(23), "Processing....");
    EXPECT_EQ(ProcessingText(-1), "Processing Done");
}
