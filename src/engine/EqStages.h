#pragma once
// What the equaliser asks of a stream's stages: a linear volume and 31 peaking
// bands for each of the two channels. The audio layer's effect chain does the
// filtering (platform/audio/Effects.h); this is only the description.
#include <array>

namespace vl4::eq {

inline constexpr int kBands = 31;

// The parameters of one band of one channel.
struct SEqBandParams {
    float centreHz = 1000.0f;
    float octaves = 1.0f;
    float gainDb = 0.0f;
};

// What one channel's stages hold: the linear volume (10^(preamp dB / 20)) and the 31 bands.
struct SEqChannelStage {
    float volume = 1.0f;
    std::array<SEqBandParams, kBands> bands{};
};

// Both channels: [0] the left (first) channel, [1] the right (second) channel.
struct SEqStages {
    std::array<SEqChannelStage, 2> channel{};
};

// Stages that change nothing: volume 1 and every band at 0 dB (centres and
// widths as given, so later gains can be set band by band).
SEqStages FlatStages(const std::array<SEqBandParams, kBands>& layout);

}  // namespace vl4::eq
