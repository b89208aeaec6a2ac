/*
 * Stateless mixing of interleaved blocks in place, one version for 16-bit and one for float
 * samples, plus the level's clamp and label text.
 */
#include "tools/VocalReduction.h"

int HoldVocalLevel(int level) {
    return level < kVocalLevelOff ? kVocalLevelOff : level > kVocalLevelMax ? kVocalLevelMax : level;
}

void VocalReducePcm16(std::int16_t* samples, std::size_t sampleCount, int level) {
    if (!samples || level <= 0) return;
    const std::int32_t k = level > kVocalLevelMax ? kVocalLevelMax : level;
    const std::int32_t kr = kVocalLevelMax - k;
    // Testing i + 1 avoids the unsigned wrap that sampleCount - 1 would give for an empty block.
    for (std::size_t i = 0; i + 1 < sampleCount; i += 2) {
        // L = 1000, R = 200, k = 128 gives 128000 - 25600 = 102400, shifted to 200. The sum stays
        // within 32768 * 256, which fits 32 bits.
        const std::int32_t mixed = samples[i] * k - samples[i + 1] * kr;
        // Arithmetic shift of a negative number is defined (floor) since C++20.
        const auto out = static_cast<std::int16_t>(mixed >> 9);
        samples[i] = out;
        samples[i + 1] = out;
    }
}

void VocalReduceFloat(float* samples, std::size_t sampleCount, int level) {
    if (!samples || level <= 0) return;
    const float k = static_cast<float>(level);
    const float kr = static_cast<float>(kVocalLevelMax - level);
    for (std::size_t i = 0; i + 1 < sampleCount; i += 2) {
        // Both inputs are read before either is overwritten.
        const float t = samples[i] * k - kr * samples[i + 1];
        const float out = t * (1.0f / 512.0f);
        samples[i] = out;
        samples[i + 1] = out;
    }
}

std::string VocalLevelLabel(int level) {
    if (level <= 0) return " Off ";
    return "  " + std::to_string(level) + "  ";
}
