#pragma once
// What a project file holds, as plain records: the song's default settings,
// the play options, the audio path, the selection, the zoom, the markers and
// loops (the timeline's own records; a loop's run-time fields are not stored)
// and the pad page text.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/EqSettings.h"
#include "practise/LoopList.h"
#include "practise/MarkerList.h"

inline constexpr const char* kDefaultEqPresetName = "Flat";
inline constexpr const char* kNoEqValuesText = "- NULL -";
// The pad page text of an empty page list.
inline constexpr const char* kEmptyPadText = "lyrapane_pagecount 1\n\n";

struct SProjectContent {
    // Which entries a read found (bits below); a writer ignores it.
    enum : std::uint32_t {
        kHasPitch = 1u << 0,
        kHasTempo = 1u << 1,
        kHasEqPreset = 1u << 2,
        kHasEqValues = 1u << 3,
        kHasVr = 1u << 4,
        kHasLoopBypass = 1u << 5,
        kHasFormant = 1u << 6,
        kHasPlayMode = 1u << 7,
        kHasAudioPath = 1u << 8,
        kHasHighlight = 1u << 9,
        kHasZoom = 1u << 10,
    };
    std::uint32_t present = 0;

    int masterPitch = 0;                      // cents
    int masterTempo = 10000;                  // hundredths of a percent
    std::string masterEqPreset = kDefaultEqPresetName;
    std::string masterEqValues = kNoEqValuesText;  // CEqSettings text form
    int masterVr = 0;
    int formant = 0;                          // 1 = formant preservation on
    int performanceTranscribe = 0;            // 1 = Transcribe
    int masterLoopBypass = 0;                 // 1 = loop controls off
    std::string audioFilePath;                // as read: relative ".\" paths resolved
    double highlightStart = -1.0;
    double highlightEnd = -1.0;
    int highlightPart = 3;
    double zoomLength = -1.0;
    double zoomPosition = 0.0;
    std::vector<SMarkerRecord> markers;
    std::vector<SLoopRecord> loops;
    // The page list's pad page text, LF line ends in memory.
    std::string padText = kEmptyPadText;
};

// A loop end within 0.0001 s of the song's length becomes that length.
inline void SnapLoopEnd(SLoopRecord& loop, double songLength) {
    double d = loop.end - songLength;
    if (d < 0.0001 && d > -0.0001) loop.end = songLength;
}
