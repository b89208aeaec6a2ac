/*
 * Both engine factories pass a setup through this test before building anything; readAfterEnd is
 * optional and so is not tested.
 */
#pragma once
#include "platform/stretch/StretchEngine.h"

namespace vl4::stretch::detail {

inline bool SetupUsable(const EngineSetup& s) {
    return s.channels >= 1 && s.channels <= 2 && s.sampleRate > 0 && s.maxReadFrames > 0 &&
           s.quality >= kQualityPreview && s.quality <= kQualityBest &&
           (s.playMode == kModePerformance || s.playMode == kModeTranscribe) && static_cast<bool>(s.read);
}

}  // namespace vl4::stretch::detail
