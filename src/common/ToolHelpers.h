#pragma once
// Small operations around the external tools and the desktop that several
// windows share: the converter's duration probe and error report, the external
// player, the audio clipboard text passed between running instances, and the
// empty song file.
#include <cstdint>
#include <string>
#include <vector>

class QObject;
class QWidget;

// The program's title: the main window's caption and that of its messages.
inline constexpr const char* kAppTitle = "Veltrano 4";

// Clipboard formats: plain text, and the private display text that carries the
// audio clipboard's "VL4Copy: " text between instances.
inline constexpr std::uint32_t CF_TEXT = 1;
inline constexpr std::uint32_t CF_DSPTEXT = 0x0081;
// The clipboard type that stands for CF_DSPTEXT.
inline constexpr const char* kDspTextMimeType = "application/x-veltrano4-dsptext";
inline constexpr const char* kClipboardCopyPrefix = "VL4Copy: ";

// The temp-folder file names of the converter runs.
inline constexpr const char* kConverterErrorFileName = "FFMpegErrorOut.txt";
inline constexpr const char* kEmptySongFileName = "Untitled.wav";

// Asks the converter (at `converterPath`) for the media file's duration. 1 with `seconds` set when it
// reported a non-zero "Duration: ", else 0 with `seconds` untouched. `window`
// (may be null) receives the console pipe's messages while the probe runs.
// `inputOptions` go before the input (the limits it is opened with).
int GetMediaDuration(QObject* window, const std::string& converterPath, const std::string& mediaPath,
                     double& seconds, const std::vector<std::string>& inputOptions = {});
// The duration in a converter's output: the "Duration: hh:mm:ss.xx" field, 0.0
// when there is none or it is "N/A".
double ParseConverterDuration(const std::string& output);

// Writes the last converter output (g_consoleText) to FFMpegErrorOut.txt in the
// `tempFolder` and shows its part after the version banner.
void ShowConverterError(QWidget* owner, const std::string& tempFolder);
// The part of a converter output that ShowConverterError shows: the lines after
// the banner line holding "built on" or "built with"; the whole output when no
// such line is found. Line ends become "\n".
std::string ConverterErrorText(const std::string& output);

// Plays a local file (or an http/https address) in the external player at
// `playerPath`; returns at once. An empty path does nothing.
void OpenWithProgram(QWidget* window, const std::string& playerPath, const std::string& mediaPath);
// The player's argument for a media path: the path trimmed of white space, an
// http(s) address as it is, any other text as a local file ("file:" + path), so
// that no name can be read as a player option or another protocol.
std::string PlayerArgumentFor(const std::string& mediaPath);

// Puts the text on the clipboard in the format. CF_TEXT replaces everything on the
// clipboard; CF_DSPTEXT adds its text beside the plain text already there.
void SetClipboardText(std::uint32_t format, const std::string& text);
// The path of an existing regular file named by the clipboard's text in the
// format (with or without the "VL4Copy: " prefix), else an empty text.
std::string PasteClipFromClipboard(std::uint32_t format);

// The empty song: a 44-byte PCM WAV header, 2 channels, 44,100 Hz, 16 bits, no samples.
inline constexpr unsigned char kEmptyWavBytes[44] = {
    'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E',           //
    'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,                   // PCM, 2 channels
    0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0, 4, 0, 16, 0,            // 44,100 Hz, 176,400 bytes/s, 4, 16 bits
    'd', 'a', 't', 'a', 0, 0, 0, 0,
};
// Writes the empty song to the path (replacing what is there, a link
// included, without following it): "ERROR_NONE",
// or "Was not able to Open the WAVE File for writing (permissions problem?)." or
// "Was not able to Write the Empty WAVE data to disk.".
std::string WriteEmptyWav(const std::string& path);
