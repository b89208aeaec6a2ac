/*
 * Turns the encoder's arguments into a filled AacEncOptions and answers what follows from it: the
 * container, the output name and the nominal bitrate. ParseArguments goes through the arguments
 * once, stops at the first error, and checks input and output only after the last one, so options
 * may come in any order. It fills a missing output name through DefaultOutputFor; ContainerFor
 * judges by that name, so it belongs after parsing. The bitrate comes from the quality table,
 * whose rows carry their quality inside an option text.
 */
#include "aacenc/AacEncOptions.h"

#include <charconv>

#include "aacenc/AacQualityTable.h"

namespace vl4::aacenc {

namespace {

// The whole text has to be the number: "12x", "+5", " 5", an empty text and a value too large for
// an int all fail. A failed call may still have changed value, as "12x" leaves 12 in it.
bool ParseInt(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, value);
    return r.ec == std::errc() && r.ptr == end && !text.empty();
}

// Only the text is folded to lower case, and only A to Z, so the suffix must be passed in lower
// case: "Song.M4A" ends with ".m4a".
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char a = text[text.size() - suffix.size() + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != suffix[i]) return false;
    }
    return true;
}

// The quality of a table row, read from its option text ("-q 130 ...").
int QualityOfRow(const AacQualityRow& row) {
    std::string text = row.options;
    std::size_t at = text.find("-q ");
    int q = 0;
    if (at != std::string::npos) {
        std::size_t end = text.find(' ', at + 3);
        // In "-q 130 -c" the number starts at 3 and the next space is at 6, which gives "130".
        // With no later space, end is npos and substr simply takes the rest.
        ParseInt(text.substr(at + 3, end - at - 3), q);
    }
    return q;
}

}  // namespace

const char* UsageText() {
    return "Usage: vl4-aacenc [options] -o OUTPUT INPUT\n"
           "Encodes a WAV file (INPUT, or \"-\" for standard input) to AAC.\n"
           "  -q QUALITY        quality in percent, 10 to 500 (default 100)\n"
           "  -c FREQUENCY      bandwidth cut-off in Hz\n"
           "  -b KBPS           average bitrate instead of a quality\n"
           "  --mpeg-vers 4     MPEG-4 AAC (the only version written)\n"
           "  -w                MP4 container (the default for .mp4 and .m4a)\n"
           "  -o OUTPUT         output file: .aac is written as ADTS, .mp4/.m4a as MP4\n";
}

// On false, options read before the error stay set in o. A repeated option overrides the earlier
// one, while a second input is an error.
bool ParseArguments(const std::vector<std::string>& args, AacEncOptions& o, std::string& error) {
    bool optionsEnded = false;
    // Takes the value from the same argument or from the next one. In the second case it moves i
    // forward, so the main loop doesn't read the value as an option or input.
    auto valueOf = [&](std::size_t& i, const std::string& name, std::string& value) {
        const std::string& arg = args[i];
        if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0) {
            // "-q100" or "--mpeg-vers=4"
            value = arg.substr(name.size());
            // Only long names drop the "=": "--mpeg-vers=4" gives "4", but "-o=x" gives "=x".
            if (name.size() > 2 && !value.empty() && value[0] == '=') value.erase(0, 1);
            return true;
        }
        if (i + 1 >= args.size()) {
            error = "the option " + name + " needs a value";
            return false;
        }
        value = args[++i];
        return true;
    };
    // Writes out only after the range check, so a bad value leaves the option as it was.
    auto intOption = [&](std::size_t& i, const std::string& name, int low, int high, int& out) {
        std::string value;
        if (!valueOf(i, name, value)) return false;
        int v = 0;
        if (!ParseInt(value, v) || v < low || v > high) {
            error = "bad value \"" + value + "\" for " + name + " (" + std::to_string(low) + " to " +
                    std::to_string(high) + ")";
            return false;
        }
        out = v;
        return true;
    };
    // A two-letter option matches with anything attached to it, so "-q100" is -q. A long one needs
    // "=" there, and "--mpeg-vers4" ends as an unknown option.
    auto is = [](const std::string& arg, const std::string& name) {
        return arg == name || (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
                               (name.size() == 2 || arg[name.size()] == '='));
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The test for an empty argument must stand before a[0]. After "--" a name such as
        // "-take.wav" counts as an input too.
        if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
            if (!o.input.empty()) {
                error = "more than one input: \"" + o.input + "\" and \"" + a + "\"";
                return false;
            }
            if (a.empty()) {
                error = "an empty input name";
                return false;
            }
            o.input = a;
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
        } else if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "-w") {
            o.mp4Container = true;
        } else if (is(a, "--mpeg-vers")) {
            // 2 and 3 pass the range so that they get the clearer message below.
            if (!intOption(i, "--mpeg-vers", 2, 4, o.mpegVersion)) return false;
            if (o.mpegVersion != 4) {
                error = "only MPEG-4 AAC is written (--mpeg-vers 4)";
                return false;
            }
        } else if (is(a, "-q")) {
            if (!intOption(i, "-q", 10, 500, o.quality)) return false;
        } else if (is(a, "-c")) {
            if (!intOption(i, "-c", 1000, 96000, o.cutoffHz)) return false;
        } else if (is(a, "-b")) {
            if (!intOption(i, "-b", 8, 1536, o.averageKbps)) return false;
        } else if (is(a, "-o")) {
            std::string value;
            if (!valueOf(i, "-o", value)) return false;
            if (value.empty()) {
                error = "an empty output name";
                return false;
            }
            o.output = value;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    // Help needs no input or output, but a bad option anywhere on the line still fails before this
    // point.
    if (o.help) return true;
    if (o.input.empty()) {
        error = "no input: name a WAV file, or \"-\" for standard input";
        return false;
    }
    // Done after the loop because it needs the input and -w, wherever they stood. Standard input
    // gives no name, and the next check then asks for -o.
    if (o.output.empty()) o.output = DefaultOutputFor(o);
    if (o.output.empty()) {
        error = "no output file: name one with -o";
        return false;
    }
    if (o.output == "-") {
        error = "the output must be a file (-o NAME)";
        return false;
    }
    return true;
}

// Relies on rows whose quality falls from first to last, and on a quality above zero in both end
// rows, since it divides by them.
int NominalKbpsForQuality(int quality) {
    const std::size_t n = kAacQualityRowCount;  // rows run from the highest quality down
    const int qHigh = QualityOfRow(kAacQualityTable[0]);
    const int qLow = QualityOfRow(kAacQualityTable[n - 1]);
    // Adding half the divisor rounds to the nearest. With a top row of quality 200 at 180 kbps,
    // quality 300 would give (54000 + 100) / 200 = 270.
    if (quality >= qHigh) return static_cast<int>((static_cast<long>(kAacQualityTable[0].kbps) * quality + qHigh / 2) / qHigh);
    if (quality <= qLow)
        return static_cast<int>((static_cast<long>(kAacQualityTable[n - 1].kbps) * quality + qLow / 2) / qLow);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        int qa = QualityOfRow(kAacQualityTable[i]);
        int qb = QualityOfRow(kAacQualityTable[i + 1]);
        if (quality <= qa && quality >= qb) {
            // t is 0 at the lower row and 1 at the upper, so a row's own quality gives exactly its
            // bitrate. Between rows of 100 at 120 kbps and 80 at 100 kbps, quality 90 would give
            // 110.
            double t = static_cast<double>(quality - qb) / (qa - qb);
            double kbps = kAacQualityTable[i + 1].kbps + t * (kAacQualityTable[i].kbps - kAacQualityTable[i + 1].kbps);
            return static_cast<int>(kbps + 0.5);
        }
    }
    return kAacQualityTable[3].kbps;
}

// The .m4a ending is tested first, so it wins over -w; with -w even a name ending in .aac gets
// "mp4".
std::string ContainerFor(const AacEncOptions& o) {
    if (EndsWithNoCase(o.output, ".m4a")) return "ipod";
    if (EndsWithNoCase(o.output, ".mp4") || o.mp4Container) return "mp4";
    return "adts";
}

std::string DefaultOutputFor(const AacEncOptions& o) {
    if (o.input.empty() || o.input == "-") return {};
    std::string base = o.input;
    std::size_t slash = base.rfind('/');
    std::size_t dot = base.rfind('.');
    // A dot counts as an extension only behind the last slash: "/music.d/take1" becomes
    // "/music.d/take1.aac" and keeps its folder, while "song.wav" becomes "song.aac".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.erase(dot);
    return base + (o.mp4Container ? ".m4a" : ".aac");
}

}  // namespace vl4::aacenc
