#pragma once
// How the CD rip names the tracks of a disc: the list entries ("name (m:ss)") and
// the names that the ripped files are made from, from the CD database's entry,
// from the disc's CD-Text or from a base name and the track number.
#include <cstdint>
#include <string>
#include <vector>

namespace vl4::rip {

// Names and list entries are cut to this many characters.
inline constexpr std::size_t kMaxNameLength = 199;

struct TrackNames {
    std::vector<std::string> names;    // what a track's file is named from
    std::vector<std::string> entries;  // what the track list shows: the name and its length
};

// " (data)" for a data track (length -1), else " (m:ss)" of bytes of 44,100 Hz 16-bit stereo.
std::string LengthSuffix(std::int64_t lengthBytes);

// From a CD database entry (text up to its end marker "\r\n."), titles "TITLEn=" for n
// from 0: "NN title" per track while titles follow each other; an entry without the
// end marker names nothing. `lengths` holds one length per track of the disc.
TrackNames NamesFromDatabase(const std::string& entry, const std::vector<std::int64_t>& lengths);

// From CD-Text strings ("TITLEn=..." with n from 1) or a base name: baseName + "NN"
// per track; with an empty base name, "NN title" where the CD-Text has the title.
TrackNames NamesFromCdText(const std::vector<std::string>& cdText, const std::string& baseName,
                           const std::vector<std::int64_t>& lengths);

// A name that is safe as a file name in the destination folder: the characters
// file names may not hold (\ / : * ? " < > |) and control characters (MakeValidFileName) become '-',
// and so does every dot of a run of dots, so that no name leaves the folder
// or hides the file.
std::string TrackFileName(const std::string& name);

// The folder as typed, without its trailing separators (the root stays "/").
std::string TrimFolder(const std::string& folder);

// The progress of a rip: "Progress: %.1f%%" and the bar position (0 to 1000).
struct RipProgress {
    std::string text;
    int bar = 0;
};
RipProgress ProgressOf(std::uint64_t position, std::uint64_t length);

}  // namespace vl4::rip
