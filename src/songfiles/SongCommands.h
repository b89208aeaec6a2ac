#pragma once
// The parts of opening, saving, dropping and new windows that need no window:
// the working audio's save path, the title line, the copies of Save, the
// decision on a dropped file, the new instance's arguments, and the texts the
// commands show.
#include <cstdint>
#include <string>
#include <vector>

#include "songfiles/ProjectPaths.h"
#include "songfiles/ProjectRecords.h"

class QWidget;

// Texts of the song-file commands (printf forms).
namespace songtext {
inline constexpr const char* kFileNotFoundCaption = "File Not Found";
inline constexpr const char* kFileNotFound = "The Source Audio file was not found:\n\n\t%s\n\nSorry, can't continue.";
inline constexpr const char* kFileEmptyCaption = "Empty File";
inline constexpr const char* kFileEmpty = "The Source Audio file is empty:\n\n\t%s\n\nSorry, can't continue.";
inline constexpr const char* kUnsupportedFormat =
    "Can't open the file:\n\n\t%s\n\nMore Details:\n\nUnsupported File Format\n\nSorry, can't continue.";
inline constexpr const char* kProtectedFile =
    "Can't open the file:\n\n\t%s\n\nMore Details:\n\nThe file you are trying to open is encrypted with DRM "
    "technology.  To allow Veltrano to open this file, you must burn this file to a CD, and then rip it back again.  "
    "This procedure strips the encryption from the file, and this should allow you to open it.\n\nSorry, can't "
    "continue.";
inline constexpr const char* kNoStats = "Unable to get the Audio File Stats from:\n\n\t%s\n\nSorry, can't continue.";
inline constexpr const char* kChannelCount =
    "Sorry, but the file you are trying to open has an unsupported Channel Count (%d).\n\nThe maximum Channel Count is 2.";
inline constexpr const char* kSampleRate =
    "Sorry, but the file you are trying to open has an unsupported Sample Rate (%d).\n\nThe maximum Sample Rate "
    "supported is 96,000 Hz.";
inline constexpr const char* kLowSampleRate =
    "Sorry, but the file you are trying to open has an unsupported Sample Rate (%d).\n\nThe minimum Sample Rate "
    "supported is 1,000 Hz.";
inline constexpr const char* kUnknownType =
    "Can't open the file:\n\n\t%s\n\nMore Details:\n\nThe file you are trying to open is is an unknown file "
    "type.\n\nSorry, can't continue.";
inline constexpr const char* kImportCaption = "Could Not Import";
inline constexpr const char* kImportFailed =
    "Could not import the source file:\n\n\t%s\n\nIs there enough disk space in the Temp directory?\n\nSorry, can't "
    "continue.";
inline constexpr const char* kPeaksCaption = "Read Error";
inline constexpr const char* kPeaksFailed = "Failed to Scan the Audio Peaks.";
inline constexpr const char* kCantOpenStream = "Can't open file: \"%s\"";
inline constexpr const char* kCantCreateOutput =
    "Can't create the output file:\n\n   %s\n\nCould it be opened with another program?";
inline constexpr const char* kDiskFull = "Unable to write to the output file:\n\n   %s\n\nDisk full.";
inline constexpr const char* kOpening = "Opening...";
inline constexpr const char* kOpeningProgress = "Opening... %d:%02d";
inline constexpr const char* kScanningPeaks = "Scanning Peaks...";
inline constexpr const char* kSaveQuestionCaption = "Save Project?";
inline constexpr const char* kSaveQuestion = "Save changes to %s?";
inline constexpr const char* kSaveAsTitle = "Save Veltrano Project As...";
inline constexpr const char* kProjectFilter = "Veltrano Project Files (vlp) (*.vlp)";
inline constexpr const char* kNothingToUndo = "Nothing to Undo.";
inline constexpr const char* kNothingToRedo = "Nothing to Redo.";
inline constexpr const char* kUndoFileCaption = "Open File Error";
inline constexpr const char* kUndoFileFailed =
    "Was not able to open the Destination Undo/Redo file:\n\n\t%s\n\nSorry, can't continue.";
inline constexpr const char* kStepWriteCaption = "Could Not Write Undo File";
inline constexpr const char* kStepWriteFailed =
    "Could not write the Undo file:\n\n\t%s\n\nIs there enough disk space in the Temp directory?\n\nThe last "
    "change is kept in the window but not yet in the project.";
inline constexpr const char* kDropOneFile = "Please Drag & Drop only one file at a time, thanks.";
inline constexpr const char* kDropNoExtension = "A file extension was not found for the file dropped.";
inline constexpr const char* kDropUnsupported =
    "Can't open the file that was dropped - unsupported file extension \"%s\".";
}  // namespace songtext

// Where Save puts the working audio of a song opened from sourcePath: the
// source itself when its path holds "-Copy0"; otherwise
// "<project folder>/<base name>-Copy%06d.wav" with the first free number from 1.
std::string MakeWorkingAudioPath(const std::string& sourcePath, const std::string& projectFolder);
// The project path of a new, never saved workspace.
std::string NewProjectPath(const std::string& projectFolder);

// The song statistics that the title line shows.
struct SSongStats {
    int songSampleRate = 0;
    int songBytesPerSample = 2;  // the source's resolution
    int songChannels = 2;
    std::int64_t songFrameCount = 0;
    int songBitrateKbps = 0;
    // The opened source's size, then the working audio's after each edit, undo
    // or redo. 64-bit: sources above 2 GiB show their true size.
    std::uint64_t sourceFileSize = 0;
    double songLength = 0.0;
    // The working audio's resolution; a decoded song is worked on in 16 bits.
    int workingBytesPerSample = 2;
};

// "Veltrano 4: Ready" without a workspace; otherwise
// "Veltrano 4: <name><*> | <kbps> Kbps | <rate> Hz | <bits> Bit | Mono|Stereo | <MB> MB",
// the name being the source's for an untitled workspace with a song open, the
// rate in thousands with a comma ("44,100").
std::string FormatSongTitle(const CProjectPaths& paths, bool songOpen, int saved, const SSongStats& stats);

// Save's copies: the working project file to the project path (untitled rule)
// and the working audio file to the audio path, committed as a pair (audio
// first, project last). 1 when both were written; else 0, both targets as
// they were, after the message naming the target that failed
// ("Could Not Create Project File" / "Could Not Create Audio File"); 0 without
// a message when an end signal stopped the copies.
int CopyWorkingFilesToSaved(QWidget* owner, const CProjectPaths& paths);
// Copies a file so that the target is either the old file or the whole new one.
int CopyFileReplacing(const std::string& from, const std::string& to);

// The project side of a change: writes the content into the current step's
// project file (after a pan, at the end of a full read, for step 0 of a new
// song); 1 when written.
int WriteCurrentProjectStep(const CProjectPaths& paths, const SProjectContent& content);
// A change of the project alone (SetSavedState with a new step): adds an undo
// step that changed only the project and writes its project file; 1 when written.
int AddProjectStep(CProjectPaths& paths, const SProjectContent& content);

// What a drop on the main window does.
struct SDropDecision {
    enum Kind { OneFileOnly, NoExtension, Media, Project, Portable, Unsupported } kind = OneFileOnly;
    std::string path;
    std::string extension;  // lower case
};
SDropDecision DecideDrop(const std::vector<std::string>& files);

// Arguments of a further instance started on file (may be empty) from a window
// whose top-left corner is (left, top): "-windowpos:<left-40>,<top+40>" and the
// file, as separate arguments (no shell, so any file name stays one argument).
std::vector<std::string> NewWindowArguments(int left, int top, const std::string& file);
