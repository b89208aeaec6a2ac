#pragma once
// Shared value types of the audio layer.
#include <cstdint>
#include <string>

namespace vl4::audio {

// Version of the layer: high 16 bits major.minor (0x0204), low 16 bits the build.
// The main window refuses to start unless the high word is kRequiredVersionHigh.
constexpr std::uint32_t kLayerVersion = 0x02040100u;
constexpr std::uint16_t kRequiredVersionHigh = 0x0204u;
inline std::uint32_t LayerVersion() { return kLayerVersion; }

enum class SampleFormat { Int16, Float32 };
inline int BytesPerSample(SampleFormat f) { return f == SampleFormat::Int16 ? 2 : 4; }

// Playing state of an output stream or a recording (the numbers are stored and compared).
enum ChannelState : int {
    kStateStopped = 0,
    kStatePlaying = 1,
    kStateStalled = 2,  // playing, but no data is there yet (push queue empty, file still loading)
    kStatePaused = 3,
};

// The sample rates the output plays; a source outside them is refused before
// any decoding (a file claiming 1 Hz would take ages to read one "second" at a time).
inline constexpr int kMinPlayableRate = 1000;
inline constexpr int kMaxPlayableRate = 384000;
inline bool IsPlayableRate(int rate) { return rate >= kMinPlayableRate && rate <= kMaxPlayableRate; }

// What kind of source a stream decodes (StreamInfo::type).
enum class SourceType { Unknown, Wav, Aiff, Flac, Ogg, Mp3, Mp2, Mp1, Aac, Mp4, Wma, Video, Other, Push, CdTrack };

struct StreamInfo {
    int sampleRate = 0;      // frames per second
    int channels = 0;
    int originalBits = 0;    // resolution of the source: 8, 16, 24, 32; 0 when the codec has none (lossy)
    SampleFormat format = SampleFormat::Float32;  // what the stream delivers
    SourceType type = SourceType::Unknown;
    std::string codecName;   // e.g. "pcm_s16le", "mp3", "vorbis"
    std::string fileName;    // the path the stream was opened from
    int BytesPerFrame() const { return BytesPerSample(format) * channels; }
};

// Bytes <-> seconds for a stream of that layout (positions round down to whole frames).
inline std::uint64_t AlignToFrame(std::uint64_t bytes, int bytesPerFrame)
{
    return bytesPerFrame > 0 ? bytes - bytes % static_cast<std::uint64_t>(bytesPerFrame) : bytes;
}
double BytesToSeconds(const StreamInfo& info, std::uint64_t bytes);
std::uint64_t SecondsToBytes(const StreamInfo& info, double seconds);

}  // namespace vl4::audio
