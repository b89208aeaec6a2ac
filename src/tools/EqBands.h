#pragma once
// The equaliser's bands, its slider scale and the state behind its window
// (sliders, current setting, lock and bypass, the gains in force on playback),
// with no widget: the window shows this state and the audio layer takes the
// stages from it.
#include "engine/EqSettings.h"
#include "engine/EqStages.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// One row of the band table. The octave width is what the band's filter gets; the
// edges only serve to compute it.
struct SEqBandRow {
    int band;
    float centre;     // Hz
    float lower;      // Hz
    float upper;      // Hz
    float semitones;  // 12 x log2(upper / lower)
    float octaves;    // semitones / 12
    const char* axisLabel;  // nullptr for the rows without one
    const char* label;      // used in the tooltips: "1.25 kHz"
};

// kEqBandTable: the 31 bands, lowest first, widths computed on first use.
const std::array<SEqBandRow, 31>& EqBandTable();
// Centre and width of each band for the audio layer, with the gains at 0.
std::array<vl4::eq::SEqBandParams, vl4::eq::kBands> EqBandLayout();

// Slider scale: positions -3000..6000 in hundredths of a dB, inverted (position p is -p/100 dB).
inline constexpr float kEqGainMax = CEqSettings::kHighestDb;  // +30
inline constexpr float kEqGainMin = CEqSettings::kLowestDb;   // -60
inline constexpr int kEqSliderMin = static_cast<int>(-100 * kEqGainMax);  // +30 dB at the top
inline constexpr int kEqSliderMax = static_cast<int>(-100 * kEqGainMin);  // -60 dB at the bottom
static_assert(kEqSliderMin == -3000 && kEqSliderMax == 6000);
// Position showing gain g: trunc(-100 g) towards zero, kept within the slider's range.
int EqPositionFromGain(float gainDb);
// Gain read from a position: 0 and -21 give exactly 0 dB, any other p gives -p/100.
float EqGainFromPosition(int position);
// A gain as a slider can hold it (held to -60..+30, truncated to hundredths, +0.21 becomes 0).
inline float EqHoldToScale(float gainDb) { return EqGainFromPosition(EqPositionFromGain(gainDb)); }

// Slider control ids of the window and the value index (0..63, the CEqSettings layout) behind each.
inline constexpr int kEqIdPreampLeft = 9311;
inline constexpr int kEqIdPreampRight = 9312;
inline constexpr int kEqIdLeftBand0 = 9313;   // 9313..9343
inline constexpr int kEqIdRightBand0 = 9344;  // 9344..9374
// The value index of a slider id, or -1 for an id that is no slider's.
int EqIndexFromSliderId(int id);
int EqSliderIdFromIndex(int index);
// The same preamp or band of the other channel (0 <-> 1, 2 + i <-> 33 + i); -1 for a bad index.
int EqTwinIndex(int index);
// Band number 0..30 of a band index, -1 for the preamps and bad indices.
int EqBandOfIndex(int index);
bool EqIsLeftIndex(int index);

// "Preamp Left: %.2f dB", "Preamp Right: %.2f dB", "EQ Left: %s  %.2f dB", "EQ Right: %s  %.2f dB".
std::string EqSliderTooltip(int index, float gainDb);

// Right-button painting on a band slider: the gain for the cursor's y in the slider's
// client coordinates, 30 - (y - 15) x 90 / 146 dB for 15 <= y <= 161; nothing otherwise.
std::optional<float> EqPaintGainAtY(int y);

// What the audio layer runs for a setting, used unchanged (no holding to the slider
// scale): per channel the volume 10^(preamp / 20) and the 31 bands with their gains.
vl4::eq::SEqStages EqStagesFor(const CEqSettings& values);
// Volume 1 and every band at 0 dB.
vl4::eq::SEqStages EqFlatStages();

// The state behind the equaliser window's sliders. Index order is that of CEqSettings.
class CEqBandModel {
public:
    CEqBandModel();

    // Slider positions as the window shows them.
    int Position(int index) const;
    // Sets a slider's position (kept within the range) without applying it.
    void SetPosition(int index, int position);
    // The gain read from a slider.
    float Reading(int index) const;
    // The readings of all 64 sliders (Save stores them into the selected user preset).
    CEqSettings Readings() const;

    // The setting shown by the sliders (kind 2).
    const CEqSettings& Current() const { return m_current; }

    // Reads the slider into a gain; unless displayOnly stores it in the current setting and
    // in the playback stages (a preamp as volume 10^(g/20), a band as its gain). Returns the gain.
    float ApplySliderPosition(int index, bool displayOnly);
    // Shows a setting (nullptr means all 0 dB): every slider goes to the position that shows
    // its value, then ApplySliderPosition. While bypassed nothing happens and false is returned.
    bool ApplySettings(const CEqSettings* values, bool displayOnly);
    // A move made by the user (drag, key, paint): the slider takes the position and is applied;
    // when locked the twin takes the same position and is applied too.
    void UserMove(int index, int position);

    // Locked = the one-row layout: the left row stands for both channels and every user move
    // is mirrored. Locked at start.
    bool Locked() const { return m_locked; }
    void SetLocked(bool locked) { m_locked = locked; }
    // Bypass on makes the playback stages flat and blocks ApplySettings; sliders and the
    // current setting keep their values. Off only lifts the block: the owner then applies
    // the setting in force at the play position.
    bool Bypassed() const { return m_bypass; }
    void SetBypass(bool on);

    // The playback stages flat (a new playback stream, bypass).
    void ResetEffects();
    // The gains in force on playback, and a counter that changes whenever they change.
    const vl4::eq::SEqStages& PlaybackStages() const { return m_stages; }
    std::uint64_t StagesVersion() const { return m_version; }

private:
    std::array<int, CEqSettings::kValueCount> m_positions{};
    CEqSettings m_current;
    vl4::eq::SEqStages m_stages;
    std::uint64_t m_version = 0;
    bool m_locked = true;
    bool m_bypass = false;
};
