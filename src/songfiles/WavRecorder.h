#pragma once
// Recording from the sound card's default input into a 16-bit PCM WAV file that
// grows as the blocks arrive; the header's sizes are set when the recording stops.
// Also the small texts of the Record window: the file name, the elapsed time and
// the format shown.
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/CaptureDevice.h"
#include "platform/ui/Messages.h"

class QObject;

// Posted to the Record window: wParam the recording handle, lParam 1 when the
// last block could not be written completely (disk full), else 0.
inline constexpr std::uint32_t WM_RECORDER_NOTIFY = vl4::ui::kWmUser + 500;

// One row of the Record window's format list for a new file.
struct SRecordFormat {
    const char* text;
    int rate;
    int channels;
};
inline constexpr SRecordFormat kRecordFormats[] = {
    {"44,100 Hz, 16 Bit, Stereo", 44100, 2}, {"44,100 Hz, 16 Bit, Mono", 44100, 1},
    {"48,000 Hz, 16 Bit, Stereo", 48000, 2}, {"48,000 Hz, 16 Bit, Mono", 48000, 1},
    {"96,000 Hz, 16 Bit, Stereo", 96000, 2}, {"96,000 Hz, 16 Bit, Mono", 96000, 1},
};
inline constexpr const char* kMatchOpenFile = "Match open file";

// "<temp>/VLRecording%04d%02d%02d_%02d%02d%02d.%03d.part<owner>-.wav" of a UTC time, its
// milliseconds and the recording program's process id: the mark of its other
// temp files, by which a later start removes the recordings of a program that
// no longer runs (a kept one too: it was inserted or opened by then).
std::string RecordingFileName(const std::string& tempFolder, const std::tm& utc, int milliseconds, long owner);
// The same for the current UTC time and this process.
std::string NewRecordingFileName(const std::string& tempFolder);
// True for a recording's file ("VLRecording....wav", a number added or not) in the temp folder.
bool IsRecordingTake(const std::string& path, const std::string& tempFolder);
// "%d:%02d:%02d.%d": hours, minutes, seconds, tenths (cut, not rounded).
std::string RecordTimeText(double seconds);
// "%d Hz, 16 B, S" (two channels) or "... M" (one).
std::string RecordAttributesText(int rate, int channels);
// The 44-byte header of a 16-bit PCM WAV with `dataBytes` of samples.
std::string PcmWavHeader(int rate, int channels, std::uint32_t dataBytes);

class CWavRecorder {
public:
    // Called on the delivery thread after each block: (owner, recording handle, short write).
    using NotifyFn = void (*)(QObject* owner, std::uint32_t handle, int shortWrite);

    // `device` is the input to record from (the default capture device when null).
    explicit CWavRecorder(std::string path, std::unique_ptr<vl4::audio::CaptureDevice> device = {});
    ~CWavRecorder();
    CWavRecorder(const CWavRecorder&) = delete;
    CWavRecorder& operator=(const CWavRecorder&) = delete;

    // 1 when recording; 0 when already recording, or the device or the file could not be opened.
    // The file is created new: when its name is taken, "-2", "-3"... is added
    // before the extension and Path() names the file made.
    int Start(QObject* owner, int rate, int channels, NotifyFn notify);
    // Ends the recording and sets the header's sizes (whole frames only).
    void Stop();
    // Recording <-> paused; 1 when a recording exists, else 0.
    int TogglePause();
    // 0 stopped, 1 recording, 2 stalled, 3 paused; 0 without a recording.
    int IsActive() const;

    // The recording's position in seconds and its peak level since the last call
    // (left in the low 16 bits, right in the high; -1 when not recording).
    double PositionSeconds() const;
    std::int32_t Level();

    const std::string& Path() const { return filePath; }
    vl4::audio::CaptureDevice* Device() const { return m_device.get(); }

    // Posts WM_RECORDER_NOTIFY unless the handle is 0.
    static void RecorderNotifyCallback(QObject* window, std::uint32_t handle, int shortWrite);

private:
    bool RecordProc(const std::int16_t* samples, std::size_t bytes);

    std::string filePath;
    QObject* owner = nullptr;
    int outFile = -1;
    std::uint32_t recording = 0;
    NotifyFn notify = nullptr;

    std::unique_ptr<vl4::audio::CaptureDevice> m_device;
    int m_rate = 0;
    int m_channels = 0;
    // Set by the first short write: nothing more is written after it, so the
    // file never holds frames out of step.
    bool m_writeFailed = false;
};
