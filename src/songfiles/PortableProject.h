#pragma once
// The portable project (.psj): a saved project and its audio in one file, to
// take a song to another computer. Layout (integers little-endian):
//   0    260  the audio file's name, zero-padded
//   260  4    N, the project text's length
//   264  N    the project file's bytes as on disk
//   264+N ... the audio file's bytes to the end of the file
// Messages go through ShowMessage with the application title as caption.
#include <cstdint>
#include <string>
#include <string_view>

class QWidget;
class CProjectPaths;

inline constexpr std::size_t kPortableNameSize = 260;
inline constexpr std::size_t kPortableHeadSize = 264;
inline constexpr std::size_t kPortableCopyBlock = 1048576;

// Export command: needs a saved project without unsaved changes (saved = 1),
// asks for the portable file's name (starting in `exportFolder`), writes it with
// the owner disabled. 1 when written.
int ExportPortableProject(QWidget* owner, const std::string& appTitle, const CProjectPaths& paths, int saved,
                          const std::string& exportFolder);
// Writes the portable file from a saved project; 1 when written, else 0 after
// its message (a partly written file is deleted).
int WritePortableProject(QWidget* owner, const std::string& appTitle, const std::string& projectPath,
                         const std::string& psjPath);
// Rebuilds the project file "<folder>/<psj name>.vlp" and the audio file
// "<folder>/<stored name>" from a portable file, asking before it replaces
// either, and points the project at the local audio file. 1 with projectFile
// set when both were rebuilt (the caller then reads the project), else 0.
int OpenPortableProject(QWidget* owner, const std::string& appTitle, const std::string& psjPath,
                        const std::string& projectFolder, std::string& projectFile);

// The audio file name of a 260-byte name field: up to its first zero byte,
// only the text after the last "\", "/" or ":". Empty when no usable name is
// left ("", ".", "..", or a name holding a line break); other control
// characters become "-" (ReplaceControlCharacters).
std::string PortableAudioName(std::string_view field);
// Points the project text's audio_file_path entry (a line beginning with the
// key, a blank and a quote, whose value ends at the first quote followed by
// the line end) at newPath; the rest stays byte for byte. false when the text
// holds no such entry.
bool RepointAudioPath(std::string& projectText, const std::string& newPath);
// Splits a whole portable file held in memory: the audio name, the project
// text (up to its first zero byte) and where the audio bytes begin. false
// when the file is shorter than its head or its stated text length.
bool SplitPortableData(std::string_view data, std::string& audioName, std::string& projectText,
                       std::uint64_t& audioOffset);
