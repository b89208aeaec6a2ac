#pragma once
// The waveform edit commands of the main window, without the window: cut,
// copy, paste, delete, silence, volume, fades and the channel and sample-rate
// conversions. Each edit reads the working WAV of the open song, writes the
// edited audio as a new undo step (never in place), reloads it as the song,
// moves the markers and loops with the audio, and writes the step's project
// file. An edit that fails takes its step back, so its partial files never
// become the working audio.
//
// The window implements IEditWindow (selection, play position, marks, dialogs
// and the displays after an edit); CEditCommands lives beside the window's
// CSongFilesController.
#include <cstdint>
#include <string>

#include "engine/AudioFileInfo.h"

class CSongFilesController;
class QWidget;

// Texts of the edit commands (printf forms).
namespace edittext {
inline constexpr const char* kNothingSelectedCaption = "Nothing Highlighted";
inline constexpr const char* kNothingSelected =
    "Nothing has been selected.  Please highlight an area of the Waveform first, thanks.";
inline constexpr const char* kErrorCaption = "Error";
inline constexpr const char* kSourceFailed = "Was not able to open the Source file:\n\n\t%s\n\nSorry, can't continue.";
inline constexpr const char* kDestinationFailed =
    "Was not able to create the Destination file:\n\n\t%s\n\nSorry, can't continue.";
inline constexpr const char* kClipFailed = "Was not able to open the Clipboard file:\n\n\t%s\n\nSorry, can't continue.";
inline constexpr const char* kDiskFull =
    "Disk Full - was not able to write to the Destination file:\n\n\t%s\n\nSorry, can't continue.";
inline constexpr const char* kWrongChannels =
    "The Audio File does not have the right number of channels for this operation.";
inline constexpr const char* kReloadCaption = "Open File Error";
inline constexpr const char* kReloadFailed =
    "Was not able to open the Destination Undo/Redo file:\n\n\t%s\n\nSorry, can't continue.";
inline constexpr const char* kNothingInClipboardCaption = "Nothing In Clipboard";
inline constexpr const char* kNothingInClipboard =
    "Nothing has been copied to the Clipboard.  Please Cut or Copy something into the Clipboard first, thanks.";
inline constexpr const char* kSampleSize =
    "Can't perform the %s operation, because the Sample Size of the destination file (%dbit) does not match the "
    "Sample Size of the source File (%dbit).";
inline constexpr const char* kSampleRate =
    "Can't perform the %s operation, because the Sample Rate of the destination file (%dHz) does not match the "
    "Sample Rate of the source file (%dHz).\n\nWould you like to use a copy of the source file, with the Sample Rate "
    "automatically converted to match the destination file?";
inline constexpr const char* kConvertFailed = "Got error %d when converting the file, sorry can't continue.";
inline constexpr const char* kMixdownMono = "Mixdown is not available with a Mono source.";
inline constexpr const char* kMonoToStereoStereo = "Mono to Stereo is not available with a Stereo source.";
inline constexpr const char* kSilenceAmount = "Please enter an amount of silence greater than 0 seconds.";
inline constexpr const char* kPromptSameChannels = "\n\nChannel:";
inline constexpr const char* kPromptMonoToStereo =
    "...Mono to Stereo...\nInto which destination channel, do you want the source data to be pasted?";
inline constexpr const char* kPromptStereoToMono =
    "...Stereo to Mono...\nWhich source channel do you want pasted into the destination file?";
inline constexpr const char* kPasteName = "Paste";
}  // namespace edittext

// The rates of the Edit menu's sample-rate items, in menu order.
inline constexpr int kEditMenuRates[6] = {11025, 22050, 44100, 48000, 88200, 96000};

// The highlighted range of the chart: seconds (-1.0 when nothing is
// highlighted) and the channel part (1 left, 2 right, 3 both).
struct SEditSelection {
    double start = -1.0;
    double end = -1.0;
    int part = 3;
    bool Exists() const { return start >= 0.0 && end >= 0.0; }
};

// The answers of the channel-edit question of a paste.
struct SChannelEditAnswer {
    int channel = 0;   // 1 left, 2 right, 3 both, 0 none
    int position = 1;  // 0 beginning, 1 current position, 2 end
    int keepSync = 1;
};

// Answers of the one-channel delete question.
inline constexpr int kChannelDeleteCancel = 2;
inline constexpr int kChannelDeleteOk = 1;  // Enter: goes on like "Delete and Loose Sync"
inline constexpr int kChannelDeleteLoseSync = 4300;
inline constexpr int kChannelDeleteSilence = 4301;

class IEditWindow {
public:
    // How the displays follow an edit: the length kept, changed, or audio inserted.
    enum class Completion { KeepLength, LengthChanged, Insertion };

    virtual ~IEditWindow() = default;
    virtual QWidget* Owner() = 0;
    virtual std::string AppTitle() = 0;
    virtual SEditSelection Selection() = 0;
    virtual void ClearSelection() = 0;
    virtual double PlayPosition() = 0;  // seconds
    // While an edit runs the window takes no commands (progress texts still show).
    virtual void SetBusy(bool busy) = 0;
    // Holds (false) and releases and redraws (true) the chart.
    virtual void EnableChartRefresh(bool enable) = 0;
    // The chart's rules for markers and loops around removed or inserted audio.
    virtual void ShiftForCut(double t1, double t2) = 0;
    virtual void ShiftForInsert(double t, double d) = 0;
    // The displays after the reload: sliders' ranges, the position display at
    // `position` (the song's length already known to the window), the tempo and
    // pitch labels, and the next play starting at the displayed position.
    virtual void ShowEditedSong(Completion kind, double position) = 0;
    // Before the reload of an edit that changed only part of the audio: the
    // new audio's peaks made from the shown ones, for the reload to take.
    virtual void PrepareEditedPeaks(const std::string& oldWav, const std::string& newWav,
                                    const SPeakSplice& splice) {}

    // The edit dialogs; false (or kChannelDeleteCancel) when cancelled.
    virtual bool AskVolume(double& percent) = 0;
    virtual bool AskSilence(double& seconds, int& position) = 0;
    virtual int AskChannelDelete() = 0;
    virtual bool AskChannelEdit(const std::string& prompt, int mode, int songChannels, SChannelEditAnswer& answer) = 0;
};

struct SEditOutcome;

class CEditCommands {
public:
    CEditCommands(IEditWindow& window, CSongFilesController& files) : m_window(window), m_files(files) {}

    // Each command runs from start to end; a command started while another runs
    // is ignored.
    void Cut();
    void Copy();
    void Paste();
    void DeleteSelection();
    void InsertSilence();
    void SilenceSelection();
    void ChangeVolume();
    void FadeIn();
    void FadeOut();
    void MixdownToMono();
    void ConvertMonoToStereo(int mode);
    void ChangeSampleRate(int rate);

    // 1 when the highlighted range is in the clipboard file and its path on
    // the clipboard; 0 when nothing was highlighted or the copy failed (told).
    int CopySelectionToClipboard();
    // Inserts a clip file at `position` seconds; noDialog inserts it there as it
    // is (a clip of the song's channel count). 1 when the clip is in the song.
    int PasteAudio(const std::string& operationName, const std::string& clipFile, double position, bool noDialog);

    bool Busy() const { return m_busy; }

    // The temp-folder name of a clip converted to `rate` for a paste, unique
    // to this process.
    static std::string RateConversionPath(const std::string& tempFolder, int rate);

private:
    // The frame of one edit: the step, the operation, the marks, the reload,
    // the displays and the step's project file; 1 when the edit is in the song.
    // `splice` tells which frames the edit changed (none: it may have changed all).
    template <class Operation, class Marks>
    int RunEdit(Operation&& operation, const std::string& clipFile, Marks&& marks,
                const SPeakSplice* splice = nullptr);
    bool RequireSelection(SEditSelection& sel);
    void ReportResult(int code, const std::string& source, const std::string& destination,
                      const std::string& clipFile);
    std::int64_t Frame(double seconds) const;
    void DeleteSelectionNow();
    void ScaleRange(double gain, bool requireSelection);
    void Fade(bool in);
    void ConvertChannels(int mode);  // 0 mixdown, 1 to 3 mono to stereo
    SEditOutcome KeepRangeMarks(double keptStart, double p, double oldLength, double newLength);

    IEditWindow& m_window;
    CSongFilesController& m_files;
    bool m_busy = false;
};
