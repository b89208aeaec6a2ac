#pragma once
// Disc images that libcdio opens as it opens a drive: a BIN/CUE pair or a cdrdao
// TOC file (which carries CD-Text), all tracks in one raw file of 2352-byte sectors.
#include <cstdint>
#include <string>
#include <vector>

namespace vl4::test {

struct ImageTrack {
    bool audio = true;
    std::vector<std::int16_t> samples;  // audio: interleaved stereo, a whole number of sectors
    std::uint32_t dataSectors = 0;      // data track: its size
    std::string title;                  // CD-Text title (TOC, and CUE when asked)
    std::uint32_t Sectors() const { return audio ? static_cast<std::uint32_t>(samples.size() / 1176) : dataSectors; }
};

// `sectors` of stereo audio that no other seed repeats (left and right differ).
std::vector<std::int16_t> DistinctAudio(std::uint32_t sectors, int seed);

// Writes <folder>/<name>.bin and <name>.cue; returns the path of the .cue.
std::string WriteBinCue(const std::string& folder, const std::string& name, const std::vector<ImageTrack>& tracks,
                        bool withTitles = false);
// Writes <folder>/<name>.bin and <name>.toc with CD-Text (the album's and each
// track's title); returns the path of the .toc.
std::string WriteToc(const std::string& folder, const std::string& name, const std::vector<ImageTrack>& tracks,
                     const std::string& albumTitle);

// The raw bytes (little-endian 16-bit) of an audio track.
std::string PcmBytes(const std::vector<std::int16_t>& samples);

}  // namespace vl4::test
