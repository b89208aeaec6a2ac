#pragma once
// The command line of vl4-aacenc: the options that the system hands to a
// faac-style encoder (-q, -c, --mpeg-vers, -w, -o, "-" for standard input).
#include <string>
#include <vector>

namespace vl4::aacenc {

struct AacEncOptions {
    int quality = 100;          // -q: quality in percent (10..500)
    int cutoffHz = 0;           // -c: bandwidth cut-off; 0 = the encoder's own choice
    int averageKbps = 0;        // -b: a bitrate instead of the quality; 0 = from the quality
    int mpegVersion = 4;        // --mpeg-vers
    bool mp4Container = false;  // -w: MP4 container whatever the output's extension
    std::string output;         // -o
    std::string input;          // WAV file, or "-" for standard input
    bool help = false;
};

// Parses the arguments (without the program name). False with a message in
// `error` for an unknown option, a missing or bad value, or a missing input.
bool ParseArguments(const std::vector<std::string>& args, AacEncOptions& options, std::string& error);

// The nominal stereo bitrate (kbps) of a quality: the rows of the AAC option
// table exactly, straight lines between them, proportional beyond them.
int NominalKbpsForQuality(int quality);

// Container for the output: "adts", "mp4" or "ipod" (M4A).
std::string ContainerFor(const AacEncOptions& options);

// The output name when -o is missing: the input's name with ".aac" (".m4a" with
// -w); empty for standard input.
std::string DefaultOutputFor(const AacEncOptions& options);

const char* UsageText();

}  // namespace vl4::aacenc
