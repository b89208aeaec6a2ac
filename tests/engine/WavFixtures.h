#pragma once
// Small WAV fixtures made by code, read back without our own conversion code.
#include <sndfile.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vl4::test {

// Interleaved integer samples in the file's own units (-32768..32767 for 16-bit).
struct Pcm {
    int channels = 2;
    int rate = 44100;
    std::vector<int> s;

    std::int64_t Frames() const { return channels > 0 ? static_cast<std::int64_t>(s.size()) / channels : 0; }
    int At(std::int64_t frame, int channel) const { return s[static_cast<std::size_t>(frame * channels + channel)]; }
};

// A fixture whose every sample is non-zero and tells its frame and channel apart
// (left positive, right negative), so that any shift or swap shows.
Pcm MakePcm(int channels, std::int64_t frames, int salt = 0);
// Frames built by fn(frame, channel).
Pcm MakePcmWith(int channels, std::int64_t frames, const std::function<int(std::int64_t, int)>& fn);

inline constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
inline constexpr int kWav24 = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
inline constexpr int kWavU8 = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
inline constexpr int kWavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

void WritePcm(const std::string& path, const Pcm& pcm, int format = kWav16);
// Reads an integer PCM file back exactly; `info` receives the header.
Pcm ReadPcm(const std::string& path, SF_INFO* info = nullptr);

// Float files: samples as doubles.
void WriteFloatWav(const std::string& path, int channels, const std::vector<double>& samples, int rate = 44100);
std::vector<double> ReadDoubles(const std::string& path, SF_INFO* info = nullptr);

// The header of a file (frames 0 and channels 0 when it cannot be opened).
SF_INFO InfoOf(const std::string& path);

}  // namespace vl4::test
