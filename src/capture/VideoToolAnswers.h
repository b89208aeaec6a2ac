#pragma once
// Reading the downloader tool's answers: the format it marks as best, and the
// media address and file name it prints for a format. Lines end in a line
// feed, with or without a carriage return before it.
#include <string>

namespace vl4::capture {

// The format code of the tool's best format, from its --list-formats answer:
// - the first complete line holding "(best)" after its first character gives
//   its text up to its first blank (empty without a blank);
// - else the last row of the first format table: the tool lists its formats
//   worst to best under a header and a rule line of dashes ("-" or "\u2500";
//   older tools: a header beginning "format code"), its rows running to an
//   empty line, a "[" message line or the end; the row's first word is the code
//   (of the rows that do not say "video only" when there are any: a song needs sound);
// - else "1".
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
