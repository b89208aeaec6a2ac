#pragma once
// What the options dialog ("Default File Locations and Options") edits and stores,
// with no widget: the five default folders, the play mode for new projects,
// auto-play, always-on-top (for the running program only, never stored) and the
// five custom tempo values; the folder checks of OK in their order with their
// messages, the tempo box's leave check, and the settings written.
#include <array>
#include <string>
#include <string_view>

inline constexpr int kOptionsFolderCount = 5;
// Names given to GetFolderSetting, in the order the folders are checked.
inline constexpr std::array<const char*, kOptionsFolderCount> kOptionsFolderNames = {"Project", "Audio", "Export",
                                                                                     "Sniffer", "Temp"};
inline constexpr std::array<const char*, kOptionsFolderCount> kOptionsFolderKeys = {
    "ProjectFilePath", "AudioFilePath", "ExportFilePath", "SnifferFilePath", "TempFilePath"};
// The message for folder k that was not found (caption: the application title, exclamation icon, OK).
extern const std::array<const char*, kOptionsFolderCount> kOptionsFolderMessages;
inline constexpr const char* kOptionsPlayModeKey = "performance_transcribe";
inline constexpr const char* kOptionsAutoPlayKey = "autoplayonopen";
inline constexpr const char* kOptionsCustomTempoKey = "custom_tempo_values";
// Range a custom tempo box accepts when it is left (the typing rule allows 2..99).
inline constexpr int kCustomTempoMin = 20;
inline constexpr int kCustomTempoMax = 99;

struct SOptionsValues {
    std::array<std::string, kOptionsFolderCount> folders;
    char playMode = '0';  // '0' Performance, '1' Transcribe
    int autoPlay = 0;
    int alwaysOnTop = 0;
    std::array<int, 5> customTempo{};
};

// The folders as the dialog opens with them (GetFolderSetting of each name); the other
// values are the caller's (the program's settings in force).
void ReadOptionsFolders(const std::string& settingsPath, SOptionsValues& values);
// OK's check: each folder text trimmed at both ends (and given the drive fix), then checked
// in the order Project, Audio, Export, Sniffer, Temp. Returns the index of the first folder
// that is empty or no existing folder, or -1 when all five can be used.
int CheckOptionsFolders(SOptionsValues& values);
// The leave check of a tempo box: true when atoi(text) is within 20..99; otherwise false and
// `restored` gets the value in force as "%d".
bool CheckTempoBox(std::string_view text, int valueInForce, std::string* restored);
// The tempo values of the five boxes' texts (atoi).
std::array<int, 5> TempoValuesOf(const std::array<std::string, 5>& texts);
// "%d %d %d %d %d".
std::string FormatCustomTempoValues(const std::array<int, 5>& values);
// Writes the five folder keys, the play mode ("0"/"1"), auto-play ("1"/"0") and the custom
// tempo values into section "Veltrano 4" in one replacement of the file. Always-on-top is
// not written. False when the file could not be written (it is then as it was).
bool WriteOptions(const SOptionsValues& values, const std::string& settingsPath);
