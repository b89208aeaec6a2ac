/*
 * Converts equaliser gains to slider positions and back, and keeps the playback stages in step
 * with the sliders. Fixed band edges become filter widths once, and each set of stages starts from
 * that layout with only volumes and gains filled in. In the model a move runs one way: a position
 * is clamped and stored, read back as a gain, then written to the current setting and the stages,
 * and the version counter goes up. The id, twin and band arithmetic relies on one index order: two
 * preamps, 31 left bands, 31 right bands.
 */
#include "tools/EqBands.h"

#include "engine/NumberText.h"

#include <cmath>

namespace {

struct RawRow {
    float centre, lower, upper;
    const char* axisLabel;
    const char* label;
};

// The rows leave no gaps: each lower edge equals the upper edge of the row before, as in 897 to
// 1121 Hz followed by 1121 to 1401 Hz. An edge therefore has to change in both rows, and a row's
// place is its band number.
constexpr RawRow kRows[31] = {
    {20, 18, 22, "20", "20 Hz"},           {25, 22, 28, nullptr, "25 Hz"},
    {31.5f, 28, 35, "31.5", "31.5 Hz"},    {40, 35, 45, nullptr, "40 Hz"},
    {50, 45, 56, nullptr, "50 Hz"},        {63, 56, 71, "63", "63 Hz"},
    {80, 71, 90, nullptr, "80 Hz"},        {100, 90, 112, nullptr, "100 Hz"},
    {125, 112, 140, "125", "125 Hz"},      {160, 140, 179, nullptr, "160 Hz"},
    {200, 179, 224, nullptr, "200 Hz"},    {250, 224, 282, "250", "250 Hz"},
    {315, 282, 353, nullptr, "315 Hz"},    {400, 353, 448, nullptr, "400 Hz"},
    {500, 448, 560, "500", "500 Hz"},      {630, 560, 706, nullptr, "630 Hz"},
    {800, 706, 897, nullptr, "800 Hz"},    {1000, 897, 1121, "1K", "1 kHz"},
    {1250, 1121, 1401, nullptr, "1.25 kHz"}, {1600, 1401, 1794, nullptr, "1.6 kHz"},
    {2000, 1794, 2242, "2K", "2 kHz"},     {2500, 2242, 2803, nullptr, "2.5 kHz"},
    {3150, 2803, 3531, nullptr, "3.15 kHz"}, {4000, 3531, 4484, "4K", "4 kHz"},
    {5000, 4484, 5605, nullptr, "5 kHz"},  {6300, 5605, 7062, nullptr, "6.3 kHz"},
    {8000, 7062, 8908, "8K", "8 kHz"},     {10000, 8908, 11210, nullptr, "10 kHz"},
    {12500, 11210, 14012, nullptr, "12.5 kHz"}, {16000, 14012, 17936, "16K", "16 kHz"},
    {20000, 17936, 22421, nullptr, "20 kHz"},
};

std::array<SEqBandRow, 31> BuildTable() {
    std::array<SEqBandRow, 31> t{};
    for (int i = 0; i < 31; ++i) {
        const RawRow& r = kRows[i];
        // The 1 kHz row gives 12 x log2(1121 / 897), about 3.86 semitones, hence about 0.32
        // octave.
        const float semis = static_cast<float>(12.0 * std::log2(static_cast<double>(r.upper) / r.lower));
        t[i] = {i, r.centre, r.lower, r.upper, semis, semis / 12.0f, r.axisLabel, r.label};
    }
    return t;
}

// Decibels to an amplitude factor: 0 dB gives 1, +20 dB gives 10, -20 dB gives 0.1.
float VolumeOf(float db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

}  // namespace

const std::array<SEqBandRow, 31>& EqBandTable() {
    // Built at the first call and kept, so the returned reference stays valid; C++ guarantees that
    // concurrent first calls build it only once.
    static const std::array<SEqBandRow, 31> table = BuildTable();
    return table;
}

std::array<vl4::eq::SEqBandParams, vl4::eq::kBands> EqBandLayout() {
    std::array<vl4::eq::SEqBandParams, vl4::eq::kBands> l{};
    const auto& t = EqBandTable();
    for (int i = 0; i < 31; ++i) l[i] = {t[i].centre, t[i].octaves, 0.0f};
    return l;
}

int EqPositionFromGain(float gainDb) {
    // NaN would fail both range comparisons below and reach the conversion to int, which is
    // undefined for it.
    if (std::isnan(gainDb)) return 0;
    const float p = -100.0f * gainDb;  // single precision, as the value is held
    // The limits are compared as floats, before the conversion, so an infinite or huge gain ends
    // at a limit instead of overflowing the int.
    if (p <= static_cast<float>(kEqSliderMin)) return kEqSliderMin;
    if (p >= static_cast<float>(kEqSliderMax)) return kEqSliderMax;
    return static_cast<int>(std::trunc(p));
}

float EqGainFromPosition(int position) {
    // By the formula -21 would read as +0.21 dB, so a gain of 0.21 does not survive a trip through
    // the slider.
    if (position == 0 || position == -21) return 0.0f;
    return static_cast<float>(-position) / 100.0f;
}

int EqIndexFromSliderId(int id) {
    if (id == kEqIdPreampLeft) return CEqSettings::kPreampLeft;
    if (id == kEqIdPreampRight) return CEqSettings::kPreampRight;
    if (id >= kEqIdLeftBand0 && id < kEqIdLeftBand0 + 31) return CEqSettings::LeftBand(id - kEqIdLeftBand0);
    if (id >= kEqIdRightBand0 && id < kEqIdRightBand0 + 31) return CEqSettings::RightBand(id - kEqIdRightBand0);
    return -1;
}

int EqSliderIdFromIndex(int index) {
    if (index < 0 || index >= CEqSettings::kValueCount) return -1;
    // Index 33, the first right band, gives 9311 + 33 = 9344, which is kEqIdRightBand0.
    return kEqIdPreampLeft + index;  // the ids run in the same order as the values
}

int EqTwinIndex(int index) {
    if (index < 0 || index >= CEqSettings::kValueCount) return -1;
    if (index < 2) return 1 - index;
    // Left band 3 has index 5 and twin 36, and 36 leads back to 5.
    return index < 33 ? index + 31 : index - 31;
}

int EqBandOfIndex(int index) {
    if (index < 2 || index >= CEqSettings::kValueCount) return -1;
    return index < 33 ? index - 2 : index - 33;
}

bool EqIsLeftIndex(int index) { return index == 0 || (index >= 2 && index < 33); }

// The band number is tested before it indexes the table, so a bad index gives an empty string.
// Index 19 is left band 17, so 4.5 dB reads "EQ Left: 1 kHz  4.50 dB".
std::string EqSliderTooltip(int index, float gainDb) {
    std::string text;
    if (index == 0)
        text = "Preamp Left: ";
    else if (index == 1)
        text = "Preamp Right: ";
    else if (EqBandOfIndex(index) >= 0)
        text = std::string(EqIsLeftIndex(index) ? "EQ Left: " : "EQ Right: ") + EqBandTable()[EqBandOfIndex(index)].label +
               "  ";
    else
        return {};
    vl4::AppendFixed(text, gainDb, 2);
    return text + " dB";
}

std::optional<float> EqPaintGainAtY(int y) {
    if (y < 15 || y > 161) return std::nullopt;
    // The 146 steps of y cover 90 dB: y = 15 gives +30, y = 88 gives -15 and y = 161 gives -60.
    return 30.0f - static_cast<float>(y - 15) * 90.0f / 146.0f;
}

vl4::eq::SEqStages EqStagesFor(const CEqSettings& values) {
    // Centres and widths come from the flat stages; a setting without values is returned as flat.
    vl4::eq::SEqStages s = EqFlatStages();
    if (!values.HasValues()) return s;
    s.channel[0].volume = VolumeOf(values.Get(CEqSettings::kPreampLeft));
    s.channel[1].volume = VolumeOf(values.Get(CEqSettings::kPreampRight));
    for (int i = 0; i < 31; ++i) {
        s.channel[0].bands[i].gainDb = values.Get(CEqSettings::LeftBand(i));
        s.channel[1].bands[i].gainDb = values.Get(CEqSettings::RightBand(i));
    }
    return s;
}

vl4::eq::SEqStages EqFlatStages() { return vl4::eq::FlatStages(EqBandLayout()); }

CEqBandModel::CEqBandModel() : m_stages(EqFlatStages()) { m_current.Init(CEqSettings::kKindEq); }

int CEqBandModel::Position(int index) const {
    return index >= 0 && index < CEqSettings::kValueCount ? m_positions[index] : 0;
}

void CEqBandModel::SetPosition(int index, int position) {
    if (index < 0 || index >= CEqSettings::kValueCount) return;
    m_positions[index] = position < kEqSliderMin ? kEqSliderMin : position > kEqSliderMax ? kEqSliderMax : position;
}

float CEqBandModel::Reading(int index) const { return EqGainFromPosition(Position(index)); }

CEqSettings CEqBandModel::Readings() const {
    CEqSettings r;
    r.Init(CEqSettings::kKindEq);
    for (int i = 0; i < CEqSettings::kValueCount; ++i) r.Set(i, Reading(i));
    return r;
}

// The gain comes from the stored position, so SetPosition has to run first. A bad index gives 0 dB
// and changes nothing.
float CEqBandModel::ApplySliderPosition(int index, bool displayOnly) {
    if (index < 0 || index >= CEqSettings::kValueCount) return 0.0f;
    const float gain = Reading(index);
    if (displayOnly) return gain;
    m_current.Set(index, gain);
    // For the preamps the index is also the channel number, 0 left and 1 right.
    if (index < 2)
        m_stages.channel[index].volume = VolumeOf(gain);
    else
        m_stages.channel[EqIsLeftIndex(index) ? 0 : 1].bands[EqBandOfIndex(index)].gainDb = gain;
    ++m_version;
    return gain;
}

bool CEqBandModel::ApplySettings(const CEqSettings* values, bool displayOnly) {
    if (m_bypass) return false;
    // Preamps first, then each band's left and right slider.
    auto one = [&](int index) {
        // Each value takes the slider's rounding: 1.239 dB goes to position -123 and is applied as
        // 1.23 dB. With displayOnly the sliders still move, but the current setting and the stages
        // stay as they were.
        const float v = values ? values->Get(index) : 0.0f;
        SetPosition(index, EqPositionFromGain(v));
        ApplySliderPosition(index, displayOnly);
    };
    one(CEqSettings::kPreampLeft);
    one(CEqSettings::kPreampRight);
    for (int i = 0; i < 31; ++i) {
        one(CEqSettings::LeftBand(i));
        one(CEqSettings::RightBand(i));
    }
    return true;
}

void CEqBandModel::UserMove(int index, int position) {
    if (index < 0 || index >= CEqSettings::kValueCount) return;
    SetPosition(index, position);
    ApplySliderPosition(index, false);
    if (m_locked) {
        const int twin = EqTwinIndex(index);
        // The twin copies the position after clamping, so a move to 7000 puts both sliders at
        // 6000.
        SetPosition(twin, Position(index));
        ApplySliderPosition(twin, false);
    }
}

void CEqBandModel::SetBypass(bool on) {
    m_bypass = on;
    if (on) ResetEffects();
}

void CEqBandModel::ResetEffects() {
    m_stages = EqFlatStages();
    // Counts even when the stages were already flat, so a reader comparing versions may fetch
    // equal stages again but does not miss a reset.
    ++m_version;
}
