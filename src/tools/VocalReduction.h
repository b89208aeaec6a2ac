#pragma once
// Vocal reduction: what is common to both channels of a stereo song (where a lead
// vocal usually sits) is removed by mixing the left channel against the inverted
// right one. Level k from 0 (off) to 256; per frame out = (L k - R (256 - k)) / 512,
// written to both channels: k = 128 is (L - R) / 4, the full reduction; k = 256 is L / 2.
// Pure functions: the output stream's hook and the export renderer call them on their blocks.
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int kVocalLevelOff = 0;
inline constexpr int kVocalLevelMax = 256;
inline constexpr int kVocalLevelFull = 128;  // the level that cancels the centre completely

// The level held to 0..256.
int HoldVocalLevel(int level);
// True for the levels a loop, the song defaults or the strip can hold: 0..256 (256 included).
inline bool IsVocalLevelInRange(int level) { return level >= kVocalLevelOff && level <= kVocalLevelMax; }

// 16-bit interleaved samples, taken two by two as left and right (a mono block too);
// an odd last sample is left alone. Level 0 or below leaves the block alone; levels
// above 256 count as 256, so the result always fits 16 bits. Each result is
// (L k - R (256 - k)) shifted right arithmetically by 9 (rounding towards minus infinity).
void VocalReducePcm16(std::int16_t* samples, std::size_t sampleCount, int level);
// Float interleaved samples, as the export renders them: t = L k - (256 - k) R and
// out = t x (1/512), each rounded to single precision; no clipping. Level 0 or below
// leaves the block alone.
void VocalReduceFloat(float* samples, std::size_t sampleCount, int level);

// The strip's helpers: slider position 256 - level (the top is 256), the level of a
// position, and the label (" Off " or the level with two blanks on each side).
inline int VocalSliderPosition(int level) { return kVocalLevelMax - HoldVocalLevel(level); }
inline int VocalLevelFromSliderPosition(int position) { return kVocalLevelMax - position; }
std::string VocalLevelLabel(int level);
