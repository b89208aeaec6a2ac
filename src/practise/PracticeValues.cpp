/*
 * Turns the raw numbers of the practising controls into limited values, display texts and landing
 * positions. Each function works from its arguments alone and keeps no state between calls, so
 * callers store the results themselves. The zoom functions return span, text and slider position
 * together, so that the three can be applied as one. Input outside a function's range is clamped,
 * replaced by a neutral value, passed through or answered with nullopt.
 */
#include "practise/PracticeValues.h"

#include <algorithm>
#include <cmath>

#include "practise/TimeText.h"

namespace practise {

int ClampTempo(int tempo) { return std::clamp(tempo, kTempoMin, kTempoMax); }
int ClampPitch(int cents) { return std::clamp(cents, kPitchMin, kPitchMax); }
int ClampVolume(int percent) { return std::clamp(percent, kVolumeMin, kVolumeMax); }

double TempoPercent(int tempo) { return tempo / 100.0; }
double PitchSemitones(int cents) { return cents / 100.0; }

std::string TempoText(int tempo) { return timetext::Format("Tempo: %.2f%%", TempoPercent(tempo)); }
std::string PitchText(int cents) { return timetext::Format("Pitch: %.2f", PitchSemitones(cents)); }
std::string VolumeText(int percent) { return timetext::Format("%d%%", percent); }

// The offsets are rounded cents from 440 Hz: 440 * 2^(8/1200) is about 442.04, and -32 cents gives
// about 431.94. A value outside the cycle stays where it is.
int NextTuningCents(int cents) {
    switch (cents) {
    case 0: return 8;
    case 8: return 16;
    case 16: return -32;
    case -32: return 0;
    default: return cents;
    }
}

std::string TuningText(int cents) {
    switch (cents) {
    case 0: return "Tuning: 440";
    case 8: return "Tuning: 442";
    case 16: return "Tuning: 444";
    case -32: return "Tuning: 432";
    default: return std::string();
    }
}

std::optional<int> TuningCentsForHz(int hz) {
    switch (hz) {
    case 440: return 0;
    case 442: return 8;
    case 444: return 16;
    case 432: return -32;
    default: return std::nullopt;
    }
}

// Scaling comes before the clamp, whose limits are in hundredths: 75 gives 7500, while 5 gives 500
// and is raised to 1000.
int CustomTempo(int percent) { return ClampTempo(percent * 100); }

int IntervalPitch(int sign, int index) {
    if (index < 0 || index >= 5) return 0;
    return (sign < 0 ? -1 : 1) * kPitchIntervals[index];
}

int SignedPitch(int sign, int cents) {
    // Taking the magnitude first makes a repeated press harmless: sign -1 with -300 stays -300.
    const int magnitude = cents < 0 ? -cents : cents;
    return sign < 0 ? -magnitude : magnitude;
}

std::uint64_t SliderToBytes(std::int64_t slider) {
    // Negative positions must be caught before the unsigned cast, which would turn them into huge
    // offsets.
    return slider <= 0 ? 0 : static_cast<std::uint64_t>(slider) * 100u;
}

// The remainder is dropped, so 1234 bytes become 12 and read back as 1200.
std::int64_t BytesToSlider(std::uint64_t bytes) { return static_cast<std::int64_t>(bytes / 100u); }

std::string TimeText(double s) {
    if (!(s > 0)) s = 0.0;  // also a NaN
    const long whole = static_cast<long>(s);
    return timetext::Format("%ld:%02ld.%02d", whole / 60, whole % 60, timetext::Hundredths(s));
}

std::string PositionText(double seconds, double lengthSeconds) {
    return TimeText(seconds) + " * " + TimeText(lengthSeconds);
}

std::optional<double> NudgeBackTarget(double position, double d, double songSeconds) {
    if (d < 0) return std::nullopt;
    // The slider holds the position in steps of 100 bytes, so a nudge forward
    // from the start reads back a hair under d. Passing the start by less than
    // a hundredth of a second lands on it; only a real step past it wraps.
    constexpr double kStartSnap = 0.01;
    double n = position - d;
    // With d = 0.1 in a 60 s song, 0.0995 lands on 0, but 0.03 wraps to 59.9.
    if (n < 0) n = n > -kStartSnap ? 0.0 : std::max(0.0, songSeconds - d);
    return n;
}

std::optional<double> NudgeForwardTarget(double position, double d, double songSeconds) {
    if (d < 0) return std::nullopt;
    double n = position + d;
    // Landing exactly on the end also wraps, and the negated test catches a NaN.
    if (!(n < songSeconds)) n = 0.0;
    return n;
}

std::string ZoomSecondsText(int seconds) {
    return timetext::Format("Zoom: %d second%s", seconds, seconds == 1 ? "" : "s");
}

static ZoomState ZoomToSpan(double span) {
    ZoomState z;
    z.seconds = span;
    // Only text and slider lose the fraction: 7.5 shows 7, while seconds stays 7.5.
    const int whole = static_cast<int>(span);
    z.text = ZoomSecondsText(whole);
    z.slider = whole;
    return z;
}

ZoomState ZoomIn(double viewLength, double songSeconds) {
    double m = viewLength < 0 ? songSeconds : viewLength;
    m = std::max(m * 0.5, 0.5);
    return ZoomToSpan(m);
}

ZoomState ZoomOut(double viewLength, double songSeconds) {
    double m = viewLength < 0 ? songSeconds : viewLength;
    m = std::min(m * 2.0, songSeconds * 2.0);
    return ZoomToSpan(m);
}

ZoomState ZoomFromSlider(int z, int songWholeSeconds) {
    // Tested before zero: a song shorter than a second has maximum 0, and there 0 means the whole
    // song.
    if (z == songWholeSeconds) return ZoomAll(songWholeSeconds);
    if (z == 0) return ZoomPreset(0);
    ZoomState s;
    s.seconds = z;
    s.text = ZoomSecondsText(z);
    s.slider = z;
    return s;
}

ZoomState ZoomPreset(int index) {
    static const struct {
        double seconds;
        const char* text;
        int slider;
    } kPresets[5] = {{0.5, "Zoom: 0.5 seconds", 0},
                     {1.0, "Zoom: 1 second", 1},
                     {5.0, "Zoom: 5 seconds", 5},
                     {10.0, "Zoom: 10 seconds", 10},
                     {50.0, "Zoom: 50 seconds", 50}};
    const int i = std::clamp(index, 0, 4);
    return ZoomState{kPresets[i].seconds, kPresets[i].text, kPresets[i].slider};
}

ZoomState ZoomAll(int songWholeSeconds) { return ZoomState{-1.0, "Zoom: All", songWholeSeconds}; }

int ZoomSliderMax(double songSeconds) { return songSeconds > 0 ? static_cast<int>(songSeconds) : 0; }

std::string ProcessingText(long block) {
    // Must precede the modulo, which would turn -1 into block 9.
    if (block == -1) return "Processing Done";
    long m = block % 10;
    if (m < 0) m += 10;  // the player sends none, but a negative block must not index outside
    static const char kDots[] = "..........";
    // Skips leading dots: block 23 gives m = 3, offset 6, leaving four dots.
    return std::string("Processing") + (kDots + (10 - (m + 1)));
}

ChannelState ApplyChannelSwitch(ChannelState s, ChannelSwitch button) {
    // Switching a side off restores the other, so the two are never silenced together.
    switch (button) {
    case ChannelSwitch::LeftOn: s.leftOff = false; break;
    case ChannelSwitch::LeftOff:
        s.leftOff = true;
        s.rightOff = false;
        break;
    case ChannelSwitch::RightOn: s.rightOff = false; break;
    case ChannelSwitch::RightOff:
        s.rightOff = true;
        s.leftOff = false;
        break;
    }
    return s;
}

float ChannelPan(ChannelState s) {
    if (s.leftOff && !s.rightOff) return 1.0f;
    if (s.rightOff && !s.leftOff) return -1.0f;
    return 0.0f;
}

}  // namespace practise
