#pragma once
// Reading the downloader tool's answers: the format it marks as best, and the
// media address and file name it prints for a format. Lines end in a line
// feed, with or without a carriage return before it.
#include <string>

namespace vl4::capture {

// The format code of the first complete line holding "(best)" after its first
// character: the line's text up to its first blank (empty without a blank);
// "1" when no line qualifies.
std::string ChooseFormatCode(const std::string& formatList);

struct MediaAddress {
    bool found = false;
    std::string address;       // "http://..." or "https://..."
    bool hasFileNameLine = false;
    std::string fileNameLine;
    int addressPos = -1;       // where the address starts (after a dropped warning line), -1 when none
    int lineFeedPos = -1;      // the line feed found last, -1 when none
};

// Drops one leading "WARNING:" line, then takes the first "http://" address
// (else the first "https://") up to its line feed, and the line after it as
// the file-name line. `found` is false when there is no address or no line
// feed after it.
MediaAddress FindMediaAddress(const std::string& answer);

// The media file's extension from the file-name line: the lower-case text after
// its last ".", only its letters and digits (so that the file stays in its
// folder); empty when the line has no "."; "mp4" when there is no line.
std::string MediaExtension(bool hasFileNameLine, const std::string& fileNameLine);

}  // namespace vl4::capture
