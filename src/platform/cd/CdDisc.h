#pragma once
// Audio CDs through libcdio: the drives, a disc's track list and CD-Text, and the
// one form of path that names a CD track everywhere in the programs.
//
// A track path is the device (a drive such as "/dev/sr0", or a disc image: a
// BIN/CUE sheet or a cdrdao TOC file) followed by "/TrackNN.cda", NN the track's
// place on the disc from 01. Opening a song, its preview and its stream
// information all take that path; only this file forms and reads it.
#include <cstdint>
#include <string>
#include <vector>

namespace vl4::cd {

// One sector of CD audio: 1/75 s of 44,100 Hz 16-bit stereo.
inline constexpr int kBytesPerSector = 2352;
inline constexpr int kSampleRate = 44100;
inline constexpr int kChannels = 2;

// "<device>/TrackNN.cda" for track `number` (1 to 99).
std::string FormatTrackPath(const std::string& device, int number);
// True when `path` is a track path; fills the device and the number. The
// extension must be ".cda" exactly, the number two digits from 01 to 99.
bool ParseTrackPath(const std::string& path, std::string* device, int* number);
inline bool IsTrackPath(const std::string& path) { return ParseTrackPath(path, nullptr, nullptr); }
// A track path whose device (drive or image file) is there; says nothing of the disc.
bool TrackPathExists(const std::string& path);

// The disc images named in the environment variable VL4_CD_IMAGES (paths
// separated by ':'), which stand in for drives, then the CD drives of the
// system in the order the CD library lists them.
std::vector<std::string> ListDrives();

struct TrackInfo {
    int number = 0;           // place on the disc, from 1
    bool audio = true;        // false for a data track
    std::int32_t start = 0;   // first sector (from the start of the program area)
    std::uint32_t sectors = 0;
    // Bytes of 44,100 Hz 16-bit stereo audio; -1 for a data track.
    std::int64_t LengthBytes() const { return audio ? std::int64_t(sectors) * kBytesPerSector : -1; }
};

struct DiscInfo {
    std::vector<TrackInfo> tracks;
    std::int32_t leadout = 0;  // first sector after the last track
    // The disc's CD-Text as "TAGn=text" strings (n 0 for the disc, else the
    // track's place): TITLE, PERFORMER, SONGWRITER, COMPOSER, ARRANGER, MESSAGE.
    // Empty when the disc has none.
    std::vector<std::string> cdText;
};

// Reads the table of contents of the disc in `device`. False (and an empty
// `info`) when there is no drive, no disc or no track.
bool ReadDisc(const std::string& device, DiscInfo* info);

// The text the drive list shows after the device: the disc's CD-Text title,
// else "Audio CD" for a disc with tracks, else "" (no disc).
std::string DiscLabel(const std::string& device);

// The file whose absence keeps a disc image from being read: the image itself,
// else the first data file its cue sheet or TOC file names that is not there
// (a cue sheet's from its folder, a TOC file's as written, which libcdio looks
// for from the working folder), else for a cue sheet the ".bin" of its own
// name, which libcdio reads as well. "" when nothing is missing.
std::string MissingImageFile(const std::string& device);

}  // namespace vl4::cd
