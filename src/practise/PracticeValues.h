#pragma once
// The value rules of the practising controls: ranges, steps and the texts of
// tempo, pitch, tuning, volume, position, zoom and the player's progress, the
// position slider's units, the nudges and the channel switches. Plain
// functions, no widgets; the main window and the playback rules use them.
#include <cstdint>
#include <optional>
#include <string>

namespace practise {

// Tempo in hundredths of a percent (10000 = normal speed).
inline constexpr int kTempoMin = 1000;
inline constexpr int kTempoMax = 40000;
inline constexpr int kTempoNormal = 10000;
inline constexpr int kTempoPage = 1000;
// Pitch in cents.
inline constexpr int kPitchMin = -2400;
inline constexpr int kPitchMax = 2400;
inline constexpr int kPitchPage = 100;
inline constexpr int kPitchTickFrequency = 400;
// A loop's own values, as the loop editor takes them: tempo and the speed-training
// tempi in hundredths of a percent (0 plays at the slowest tempo), the speed-training
// step in hundredths of a percent of the start tempo, the repeat count (-1 endless),
// the delay in seconds, the vocal-reduction level. Its pitch keeps kPitchMin..kPitchMax.
inline constexpr int kLoopTempoMin = 0;
inline constexpr int kLoopTempoMax = 40000;
inline constexpr int kLoopStepMin = -10000;
inline constexpr int kLoopStepMax = 10000;
inline constexpr int kLoopRepeatMin = -1;
inline constexpr int kLoopRepeatMax = 999;
inline constexpr int kLoopDelayMin = 0;
inline constexpr int kLoopDelayMax = 60;
inline constexpr int kLevelMin = 0;
inline constexpr int kLevelMax = 256;
// Volume in percent.
inline constexpr int kVolumeMin = 0;
inline constexpr int kVolumeMax = 100;
inline constexpr int kVolumePage = 10;
// The tempo and pitch step buttons.
inline constexpr int kStepDownOne = -100;
inline constexpr int kStepDownCent = -1;
inline constexpr int kStepUpCent = 1;
inline constexpr int kStepUpOne = 100;
// The five interval buttons in cents: major second, major third, fourth, fifth, octave.
inline constexpr int kPitchIntervals[5] = {200, 400, 500, 700, 1200};
// Default custom tempo percentages of the five preset buttons.
inline constexpr int kDefaultCustomTempos[5] = {20, 30, 40, 50, 75};
// The nudge of the arrow keys, in seconds.
inline constexpr double kNudgeSeconds = 0.1;
// Position slider before a song is open.
inline constexpr int kPositionSliderIdleMax = 60000;
inline constexpr int kPositionSliderIdlePage = 10000;
// Zoom slider before a song is open.
inline constexpr int kZoomSliderIdleMax = 10;
// Play modes and processing qualities.
inline constexpr int kModePerformance = 200;
inline constexpr int kModeTranscribe = 206;
inline constexpr int kQualityPreview = 300;
inline constexpr int kQualityGood = 301;
inline constexpr int kQualityBetter = 302;
inline constexpr int kQualityBest = 303;
inline constexpr unsigned kModeUnchanged = 0xFFFFFFFFu;
// Scroll codes of a slider: every code but kEndTrack means the thumb moves or a
// line or page step was made; kEndTrack comes after a release and after each step.
inline constexpr int kEndTrack = 8;

int ClampTempo(int tempo);
int ClampPitch(int cents);
int ClampVolume(int percent);

// "Tempo: %.2f%%" with tempo / 100.
std::string TempoText(int tempo);
// "Pitch: %.2f" with cents / 100 (semitones).
std::string PitchText(int cents);
// "%d%%" with the volume slider's position.
std::string VolumeText(int percent);
// The player's tempo in percent and pitch in semitones from the slider units.
double TempoPercent(int tempo);
double PitchSemitones(int cents);

// Reference tuning: 0 (440 Hz), 8 (442), 16 (444), -32 (432) cents.
// The next offset of the cycle 0, 8, 16, -32, 0; any other value is kept.
int NextTuningCents(int cents);
// "Tuning: 440", "Tuning: 442", "Tuning: 444", "Tuning: 432"; empty for other values.
std::string TuningText(int cents);
// The tuning offset of a reference pitch in Hz (440, 442, 444, 432); nullopt otherwise.
std::optional<int> TuningCentsForHz(int hz);

// The tempo of a custom preset button: whole percent x 100, within range.
int CustomTempo(int percent);
// The pitch of an interval button with the sign buttons' direction (+1 or -1).
int IntervalPitch(int sign, int index);
// The pitch after a sign button: the magnitude with the new sign; 0 stays 0.
int SignedPitch(int sign, int cents);

// Position slider: units of 100 bytes of the decoding stream, 64-bit.
std::uint64_t SliderToBytes(std::int64_t slider);
std::int64_t BytesToSlider(std::uint64_t bytes);

// "%d:%02d.%02d * %d:%02d.%02d" of the position and the length (truncated parts;
// an exact number of hundredths reads as itself).
std::string PositionText(double seconds, double lengthSeconds);
// "m:ss.hh" of one time, the same rules.
std::string TimeText(double seconds);

// Where a nudge lands (seconds), or nullopt when the amount is negative. Back
// wraps to song - d below 0 (never below 0 for a song shorter than d); forward
// wraps to 0 at or beyond the song's length.
std::optional<double> NudgeBackTarget(double position, double d, double songSeconds);
std::optional<double> NudgeForwardTarget(double position, double d, double songSeconds);

// Zoom. The visible span in seconds, -1.0 for the whole song.
struct ZoomState {
    double seconds = -1.0;  // the span passed to the chart (m_zoomSeconds)
    std::string text;       // the zoom text
    int slider = 0;         // the zoom slider's position (before its own range limit)
};
// The span after zoom in / out from the chart's current view length (negative = whole song).
ZoomState ZoomIn(double viewLength, double songSeconds);
ZoomState ZoomOut(double viewLength, double songSeconds);
// The zoom slider at z; songWholeSeconds is its maximum (the song's whole seconds).
ZoomState ZoomFromSlider(int z, int songWholeSeconds);
// Presets of buttons 1602 to 1606 (index 0 to 4: 0.5, 1, 5, 10, 50 s) and 1607 (All).
ZoomState ZoomPreset(int index);
ZoomState ZoomAll(int songWholeSeconds);
// "Zoom: %d second%s" (suffix empty for 1).
std::string ZoomSecondsText(int seconds);
// The zoom slider's maximum for a song: its whole seconds (0 for an empty song).
int ZoomSliderMax(double songSeconds);

// "Processing Done" for -1, else "Processing" with 1 + (block mod 10) dots.
std::string ProcessingText(long block);

// The two channel switches. At most one channel is off.
struct ChannelState {
    bool leftOff = false;
    bool rightOff = false;
};
enum class ChannelSwitch { LeftOn, LeftOff, RightOn, RightOff };
// The handlers of the four buttons: LeftOn (1023, shown while the left channel
// is off) brings the left channel back, LeftOff (1024) silences it and brings
// the right one back when it was off; the right pair likewise.
ChannelState ApplyChannelSwitch(ChannelState state, ChannelSwitch button);
// The output's pan: +1.0 with the left channel off, -1.0 with the right off, else 0.0.
float ChannelPan(ChannelState state);

}  // namespace practise
