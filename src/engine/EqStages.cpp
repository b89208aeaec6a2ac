/*
 * Builds a neutral two-channel setting by giving both channels the same band layout and zeroing
 * the gains copied with it.
 */
#include "engine/EqStages.h"

namespace vl4::eq {

SEqStages FlatStages(const std::array<SEqBandParams, kBands>& layout) {
    SEqStages s;
    for (auto& ch : s.channel) {
        ch.volume = 1.0f;
        ch.bands = layout;
        for (auto& b : ch.bands) b.gainDb = 0.0f;
    }
    return s;
}

}  // namespace vl4::eq
