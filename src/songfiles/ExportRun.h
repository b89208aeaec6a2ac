#pragma once
// The export of a song into one audio file: the whole song with each loop's own
// settings and the song's settings between loops, all loops one after another, or
// one loop, repeated `copies` times. Every segment is read from the working WAV,
// stretched with its tempo and pitch (with the tuning offset, formant setting,
// play mode and quality of playback), run through the equaliser and vocal-reduction
// stages that playback uses, scaled by the volume and handed to a shared writer.
//
// UI-free: RunExport works on the calling thread (the main window starts it on a
// thread of its own) and reports through the hooks.
#include "encoders/AudioWriter.h"
#include "engine/EqSettings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vl4::audio {
class EffectChain;
}

namespace vl4::songexport {

inline constexpr int kTargetSong = -1;
inline constexpr int kTargetAllLoops = -2;
inline constexpr int kMaxCopies = 100;
inline constexpr int kTempoUnchanged = 10000;  // hundredths of a percent

// What a loop (or the song outside loops) plays with.
struct SegmentSettings {
    double start = 0.0, end = 0.0;  // seconds; 0 and 0 for the song's own settings
    int pitchCents = 0;             // -2400..2400
    int tempo = kTempoUnchanged;    // 1000..40000
    CEqSettings eq;
    int vocalLevel = 0;             // 0..256
};

// The processing that playback uses and the export repeats.
struct StretchOptions {
    int playMode = 200;          // 200 Performance, 206 Transcribe
    int quality = 303;           // 300..303
    int tuningOffsetCents = 0;
    int formantPreserve = 0;
    double formantValue = -9876.0;  // -9876: 1 / pitch factor
};

struct ExportJob {
    std::string sourceWav;   // the working WAV of the current undo step
    std::string outputPath;
    int target = kTargetSong;  // a loop's index in list order, kTargetSong or kTargetAllLoops
    int copies = 1;            // 1..100
    float volume = 1.0f;       // 0..1
    SegmentSettings song;                // outside loops
    std::vector<SegmentSettings> loops;  // in list order
    std::uint64_t songFrameCount = 0;    // 0: the working WAV's length
    StretchOptions stretch;
    vl4::encode::WriterSettings writer;
};

// One piece of the plan: optionally seek to `seekFrame`, then write with the
// settings `settings` (-1 the song's, else a loop's index in list order) until
// the source stands at `targetFrame`.
struct PlannedSegment {
    std::int64_t seekFrame = -1;  // -1: continue where the previous segment ended
    std::uint64_t targetFrame = 0;
    int settings = -1;
};

// The frame of a time: the integer part of t x rate + 0.5.
std::uint64_t FrameOf(double seconds, int rate);
// The segments of one copy.
std::vector<PlannedSegment> PlanSegments(const ExportJob& job, int rate);
// The samples (frames x channels) one copy is expected to hold, for the progress.
std::uint64_t ExpectedSamples(const ExportJob& job, int rate, int channels, double lengthSeconds);
// "Export... %.1f %%".
std::string ProgressText(double percent);

inline constexpr const char* kExportCompleteText = "Export Complete.";
inline constexpr const char* kExportFailedText = "Export failed.";

// Puts one segment's equaliser value and vocal-reduction level on the export's stages.
using StageApplier = std::function<void(const SegmentSettings& settings)>;

struct ExportHooks {
    // Makes the equaliser and vocal-reduction stages on the export's effect chain
    // and returns what sets them for a segment (it may own the stages: it is
    // destroyed before the chain). None: the chain stays empty.
    std::function<StageApplier(vl4::audio::EffectChain& chain)> makeStages;
    // The progress text after every block (on the exporting thread).
    std::function<void(const std::string& text)> progress;
    // Set from another thread to stop the run; the output is then discarded.
    const std::atomic<bool>* stop = nullptr;
};

struct ExportResult {
    bool ok = false;
    bool stopped = false;
    std::string error;  // the message for the user when !ok && !stopped
    std::uint64_t framesWritten = 0;
};

ExportResult RunExport(const ExportJob& job, const ExportHooks& hooks);

}  // namespace vl4::songexport
