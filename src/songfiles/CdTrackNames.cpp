/*
 * Names the tracks of a disc from a database entry or from CD-Text or a base name, and prepares
 * file names, the folder and the progress text for the rip. Both naming functions walk the track
 * lengths and pass each name through Add, which keeps names and entries parallel, so one index
 * serves both lists.
 */
#include "songfiles/CdTrackNames.h"

#include "common/FileHelpers.h"

#include <cstdio>

namespace vl4::rip {

namespace {

std::string Cut(std::string s)
{
    if (s.size() > kMaxNameLength) s.resize(kMaxNameLength);
    return s;
}

std::string TwoDigits(int n)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

// The name and the entry are cut separately, so a name of 199 characters leaves no room for the
// length in its entry.
void Add(TrackNames& out, const std::string& name, std::int64_t length)
{
    out.names.push_back(Cut(name));
    out.entries.push_back(Cut(name + LengthSuffix(length)));
}

}  // namespace

std::string LengthSuffix(std::int64_t lengthBytes)
{
    if (lengthBytes < 0) return " (data)";
    // One second takes 44,100 samples of 4 bytes, or 176,400 bytes: 43,394,400 bytes are 246
    // seconds and read " (4:06)".
    const std::int64_t seconds = lengthBytes / 176400;
    char b[48];
    std::snprintf(b, sizeof b, " (%lld:%02lld)", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return b;
}

TrackNames NamesFromDatabase(const std::string& entry, const std::vector<std::int64_t>& lengths)
{
    TrackNames out;
    const std::size_t end = entry.find("\r\n.");
    if (end == std::string::npos) return out;
    const std::string text = entry.substr(0, end);
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        // The "=" belongs to the key so that TITLE1 does not match TITLE10. TITLE0 gives the name
        // starting with "01", and the first missing title ends the list, which may then be shorter
        // than lengths.
        const std::string key = "TITLE" + std::to_string(i) + "=";
        const std::size_t at = text.find(key);
        if (at == std::string::npos) break;
        const std::size_t from = at + key.size();
        const std::size_t cr = text.find('\r', from);
        // A title that the end of the text cuts short ends the list.
        if (cr == std::string::npos) break;
        Add(out, TwoDigits(static_cast<int>(i) + 1) + " " + text.substr(from, cr - from), lengths[i]);
    }
    return out;
}

TrackNames NamesFromCdText(const std::vector<std::string>& cdText, const std::string& baseName,
                           const std::vector<std::int64_t>& lengths)
{
    TrackNames out;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        // This name stands unless a title replaces it, so every track gets one: base "Live" gives
        // "Live03" for track 3, and an empty base gives "03".
        std::string name = baseName + TwoDigits(n);
        // A base name takes precedence over the disc's titles.
        if (!cdText.empty() && baseName.empty()) {
            const std::string key = "TITLE" + std::to_string(n) + "=";
            for (const std::string& s : cdText) {
                if (s.compare(0, key.size(), key) == 0) {
                    name = TwoDigits(n) + " " + s.substr(key.size());
                    break;
                }
            }
        }
        Add(out, name, lengths[i]);
    }
    return out;
}

std::string TrackFileName(const std::string& name)
{
    std::string s = name;
    MakeValidFileName(s);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '.') continue;
        // Finds the end of the run of dots: "a..b" becomes "a--b" and ".x" becomes "-x", while the
        // single dot in "a.b" stays.
        std::size_t j = i;
        while (j < s.size() && s[j] == '.') ++j;
        // A leading dot hides the file; two or more dots name a parent folder.
        if (j - i > 1 || i == 0)
            for (std::size_t k = i; k < j; ++k) s[k] = '-';
        // Together with the loop's own step this goes on just behind the run.
        i = j - 1;
    }
    return s;
}

std::string TrimFolder(const std::string& folder)
{
    // The size test keeps the last character, so "/" and "//" both end as "/".
    std::string f = folder;
    while (f.size() > 1 && (f.back() == '/' || f.back() == '\\')) f.pop_back();
    return f;
}

RipProgress ProgressOf(std::uint64_t position, std::uint64_t length)
{
    RipProgress p;
    // A length of 0 gives 0 percent instead of a division by zero.
    const float percent =
        length > 0 ? static_cast<float>(static_cast<double>(position) * 100.0 / static_cast<double>(length)) : 0.0f;
    char b[48];
    std::snprintf(b, sizeof b, "Progress: %.1f%%", percent);
    p.text = b;
    // The bar counts tenths of a percent: position 1 of 4 gives "25.0%" and 250.
    p.bar = static_cast<int>(percent * 10.0f);
    return p;
}

}  // namespace vl4::rip
