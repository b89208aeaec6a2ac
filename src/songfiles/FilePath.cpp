/*
 * Answers questions about a path by searching its text for the last slash and the last dot. The
 * type tests all go through the lower-cased extension and compare it with fixed endings or the
 * openable lists, and the same lists supply the dialog patterns. Nothing is cached, so every call
 * works from the path as it is now.
 */
#include "songfiles/FilePath.h"

#include "songfiles/OpenableExtensions.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <vector>

#include "common/FileHelpers.h"

namespace {
std::string Lower(std::string text) {
    // The parameter is unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}
bool EndsWith(const std::string& text, std::string_view tail) {
    // The size test must come first: with a shorter text the unsigned subtraction would wrap and
    // compare would throw.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

std::string CFilePath::GetFileName(bool untitledRule) const {
    std::size_t slash = m_path.rfind('/');
    if (slash == std::string::npos) return kUnknownName;
    std::string name = m_path.substr(slash + 1);
    // Only the marker is cut off, so any text before it in the name stays in front of the
    // replacement.
    if (untitledRule && EndsWith(name, kUntitledMarker))
        name = name.substr(0, name.size() - std::string_view(kUntitledMarker).size()) + kUntitledName;
    return name;
}

std::string CFilePath::GetBaseName() const {
    std::size_t slash = m_path.rfind('/');
    std::size_t dot = m_path.rfind('.');
    if (slash == std::string::npos || dot == std::string::npos || dot == 0) return kUnknownName;
    if (dot < slash) return {};
    // For "/a/b.tar.gz" the slash is at 2 and the dot at 8, so 5 characters from index 3 give
    // "b.tar".
    return m_path.substr(slash + 1, dot - slash - 1);
}

std::string CFilePath::GetLowerExtension() const {
    std::size_t dot = m_path.rfind('.');
    if (dot == std::string::npos) return kUnknownName;
    return Lower(m_path.substr(dot + 1));
}

int CFilePath::IsWavFile() const { return GetLowerExtension() == "wav" ? 1 : 0; }

int CFilePath::IsAudioFileType() const {
    const std::string ext = GetLowerExtension();
    for (const char* t : kOpenable_audio)
        if (ext == t) return 1;
    return 0;
}

int CFilePath::IsVideoFileType() const {
    const std::string ext = GetLowerExtension();
    for (const char* t : kOpenable_video)
        if (ext == t) return 1;
    return 0;
}

std::vector<std::string> OpenableEndings(bool video) {
    if (video) return {std::begin(kOpenable_video), std::end(kOpenable_video)};
    return {std::begin(kOpenable_audio), std::end(kOpenable_audio)};
}

std::string OpenablePatterns(bool audio, bool video) {
    std::vector<std::string> seen;
    std::string patterns;
    auto add = [&](const std::vector<std::string>& endings) {
        for (const std::string& e : endings) {
            // An ending listed as both sound and video keeps its first place, so sound endings
            // lead when both kinds are asked for.
            if (std::find(seen.begin(), seen.end(), e) != seen.end()) continue;
            seen.push_back(e);
            patterns += (patterns.empty() ? "*." : " *.") + e;
        }
    };
    if (audio) add(OpenableEndings(false));
    if (video) add(OpenableEndings(true));
    return patterns;
}

int CFilePath::IsMp4File() const { return GetLowerExtension() == "mp4" ? 1 : 0; }

std::string ApplyUntitledRule(const std::string& path, bool untitledRule) {
    if (untitledRule && EndsWith(path, kUntitledMarker))
        return path.substr(0, path.size() - std::string_view(kUntitledMarker).size()) + kUntitledName;
    return path;
}

std::string FormatStepNumber(int n) {
    char buf[32];
    // 42 becomes "000042"; a number of more than six digits is written in full, and the buffer has
    // room for any int.
    std::snprintf(buf, sizeof buf, "%06d", n);
    return buf;
}

OpenKind OpenKindOf(const std::string& path) {
    std::string ext = GetExtensionOf(path);  // of the file name only, lower case
    if (ext == "vlp") return OpenKind::Project;
    if (ext == "psj") return OpenKind::Portable;
    return OpenKind::Media;
}
