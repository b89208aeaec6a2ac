/*
 * Picks a format code, a media address and a file extension out of the text an external tool
 * prints. The functions hold no state and work on plain strings, so a caller feeds the code from
 * the first into the tool's next run and the file-name line from the second into the third. Text
 * counts only up to its last line feed, so an answer that breaks off is not taken for a whole one.
 * Missing parts lead to a default or to a result marked as not found.
 */
#include "capture/VideoToolAnswers.h"

#include <vector>

namespace vl4::capture {

namespace {
// Removes one carriage return at most, and only at the end.
std::string WithoutCr(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The complete lines of a text (a last line without its line feed is not one), without a CR before the LF.
std::vector<std::string> CompleteLines(const std::string& text) {
    std::vector<std::string> lines;
    // The text "a\r\nb\nc" gives "a" and "b"; "c" has no line feed and is left out.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(WithoutCr(text.substr(start, end - start)));
    return lines;
}

// A table's rule line: dashes, ASCII or U+2500, with blanks between.
bool IsRuleLine(const std::string& line) {
    // The box dash is three bytes in UTF-8, so a match moves on by three and an ASCII dash by one.
    // A line of blanks alone is no rule line, because no dash was seen.
    static const std::string kBoxDash = "\xe2\x94\x80";
    bool dash = false;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == '-') {
            dash = true;
            ++i;
        } else if (line.compare(i, kBoxDash.size(), kBoxDash) == 0) {
            dash = true;
            i += kBoxDash.size();
        } else if (line[i] == ' ') {
            ++i;
        } else {
            return false;
        }
    }
    return dash;
}

// An empty line, a message ("[info] ...", "WARNING: ...") or an indented note is no format row.
bool EndsTable(const std::string& line) {
    // The test for a blank line comes first, so line[0] is read on lines that have a first
    // character.
    return line.find_first_not_of(" \t") == std::string::npos || line[0] == '[' || line[0] == ' ' ||
           line.rfind("WARNING:", 0) == 0 || line.rfind("ERROR:", 0) == 0;
}

// Without a blank, find gives npos and the whole line is returned.
std::string FirstWord(const std::string& line) { return line.substr(0, line.find(' ')); }

}  // namespace

std::string ChooseFormatCode(const std::string& formatList) {
    const std::vector<std::string> lines = CompleteLines(formatList);
    for (const std::string& line : lines) {
        std::size_t best = line.find("(best)");
        // In "22 mp4 (best)" the mark stands past the first character, so the code is "22". A line
        // that begins with the mark has no code before it and is passed over.
        if (best != std::string::npos && best > 0) {
            std::size_t blank = line.find(' ');
            return blank == std::string::npos ? std::string() : line.substr(0, blank);
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool header = lines[i].rfind("format code", 0) == 0;
        if (!header && !IsRuleLine(lines[i])) continue;
        std::size_t row = i + 1;
        // A header may have its own rule line below it, which is skipped so that it is not taken
        // for a row.
        if (header && row < lines.size() && IsRuleLine(lines[row])) ++row;
        // A format without sound is no song: the best one with sound, else the best.
        std::string last, lastWithSound;
        // Later rows overwrite earlier ones. With "22 mp4" followed by "137 mp4 video only", last
        // holds the second and lastWithSound the first, so "22" is chosen.
        for (; row < lines.size() && !EndsTable(lines[row]); ++row) {
            last = lines[row];
            if (last.find("video only") == std::string::npos) lastWithSound = last;
        }
        if (!lastWithSound.empty()) return FirstWord(lastWithSound);
        // If the table had no rows, both texts are empty and the search goes on with the following
        // lines.
        if (!last.empty()) return FirstWord(last);
    }
    return "1";
}

MediaAddress FindMediaAddress(const std::string& answer) {
    std::string text = answer;
    if (text.rfind("WARNING:", 0) == 0) {
        std::size_t lf = text.find('\n');
        text.erase(0, lf == std::string::npos ? text.size() : lf + 1);
    }
    MediaAddress m;
    std::size_t at = text.find("http://");
    if (at == std::string::npos) at = text.find("https://");
    if (at == std::string::npos) return m;
    m.addressPos = static_cast<int>(at);
    std::size_t lf = text.find('\n', at);
    if (lf == std::string::npos) return m;
    m.lineFeedPos = static_cast<int>(lf);
    m.address = WithoutCr(text.substr(at, lf - at));
    m.found = true;
    std::size_t next = text.find('\n', lf + 1);
    if (next != std::string::npos) {
        m.lineFeedPos = static_cast<int>(next);
        m.hasFileNameLine = true;
        m.fileNameLine = WithoutCr(text.substr(lf + 1, next - lf - 1));
    }
    return m;
}

std::string MediaExtension(bool hasFileNameLine, const std::string& fileNameLine) {
    if (!hasFileNameLine) return "mp4";
    std::size_t dot = fileNameLine.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext;
    // "Clip.MP4" gives "mp4". A name ending in a dot gives an empty text, the same as a name
    // without one.
    for (char c : fileNameLine.substr(dot + 1))
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) ext += c;
        else if (c >= 'A' && c <= 'Z') ext += static_cast<char>(c - 'A' + 'a');
    return ext;
}

}  // namespace vl4::capture
