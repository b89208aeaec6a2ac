#pragma once
// One path with the name and type tests of the song-file commands. Paths use
// "/"; nothing here touches the disk.
#include <string>
#include <vector>

// Name of a workspace that has no project file of its own yet; the project
// path then holds the project folder, "/" and this marker.
inline constexpr const char* kUntitledMarker = "|Untitled.vlp|";
inline constexpr const char* kUntitledName = "Untitled.vlp";
inline constexpr const char* kUnknownName = "(unknown)";

class CFilePath {
public:
    CFilePath() = default;
    explicit CFilePath(const std::string& path) { Set(path); }

    void Set(const std::string& path) {
        m_path = path;
        m_length = static_cast<int>(path.size());
    }
    const std::string& Get() const { return m_path; }
    int Length() const { return m_length; }
    bool IsEmpty() const { return m_path.empty(); }

    // The name after the last "/", "(unknown)" without one; with untitledRule a
    // name ending in "|Untitled.vlp|" comes back as "Untitled.vlp".
    std::string GetFileName(bool untitledRule) const;
    // The text between the last "/" and the last "."; "(unknown)" without a
    // "/", without a ".", or when the "." is the path's first character; empty
    // when the last "." stands before the last "/".
    std::string GetBaseName() const;
    // The text after the last "." in lower case; "(unknown)" without one.
    std::string GetLowerExtension() const;
    int IsWavFile() const;
    // The endings the program decodes as sound (resources/desktop/openable-extensions).
    int IsAudioFileType() const;
    // The endings whose sound track the converter takes out.
    int IsVideoFileType() const;
    int IsMp4File() const;

private:
    std::string m_path;
    int m_length = 0;
};

// A copy of the path; with untitledRule and the path ending in "|Untitled.vlp|"
// the marker becomes "Untitled.vlp" (the folder stays).
std::string ApplyUntitledRule(const std::string& path, bool untitledRule);
// n as "%06d".
std::string FormatStepNumber(int n);

// The endings the program opens as sound (video false) or as video, as listed.
std::vector<std::string> OpenableEndings(bool video);
// The Open dialog's patterns for the openable endings of the kinds asked for,
// each once: "*.wav *.mp3 ...".
std::string OpenablePatterns(bool audio, bool video);

// How an open command treats a path: by the lower-cased extension of the file
// name alone (a ".vlp" in a folder name does not count).
enum class OpenKind { Media, Project, Portable };
OpenKind OpenKindOf(const std::string& path);
