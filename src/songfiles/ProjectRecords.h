#pragma once
// What a project file holds, as plain records: the song's default settings,
// the play options, the audio path, the selection, the zoom, the markers, the
// loops and the pad page text. The loop and marker records carry the fields of
// the timeline's SLoopRecord and SMarkerRecord that a project stores (the
// run-time fields are not stored); the equaliser value is kept in its text form
// (CEqSettings::ToText / FromText).
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kDefaultEqPresetName = "Flat";
inline constexpr const char* kNoEqValuesText = "- NULL -";
// The pad page text of an empty page list.
inline constexpr const char* kEmptyPadText = "lyrapane_pagecount 1\n\n";

struct SProjectMarker {
    std::string name;
    double time = 0.0;
};

struct SProjectLoop {
    std::string name;
    int bypass = 0;
    double start = 0.0;
    double end = 0.0;
    int pitch = 0;
    int tempo = 10000;
    int repeatCount = -1;
    int delay = 0;
    int stStartTempo = 10000;
    int stEndTempo = 10000;
    int stPercentChange = 0;
    int stOff = 1;
    std::string eqPresetName;
    // The equaliser value's text; meaningful only with hasEqValues (an older
    // loop line carries none, and the loop's values are then zero).
    std::string eqText = kNoEqValuesText;
    bool hasEqValues = true;
    int vrLevel = 0;
};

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
    std::vector<SProjectMarker> markers;
    std::vector<SProjectLoop> loops;
    // The page list's pad page text, LF line ends in memory.
    std::string padText = kEmptyPadText;
};

// A loop end within 0.0001 s of the song's length becomes that length.
inline void SnapLoopEnd(SProjectLoop& loop, double songLength) {
    double d = loop.end - songLength;
    if (d < 0.0001 && d > -0.0001) loop.end = songLength;
}
