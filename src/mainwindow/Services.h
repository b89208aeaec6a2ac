#pragma once
// What the main window needs of the subsystems around it, in one place: the
// audio layer, the time-stretch player, the empty song,
// the song-file workspace and the tool windows. Each seam is named after the
// calls the window makes; MakeStandInServices() gives simple stand-ins until
// the real implementations are wired here.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vl4::audio {
class AudioDevice;
class EffectChain;
}

namespace vl4::mw {

// The audio layer: version check, device start-up and release.
class AudioLayerService {
public:
    virtual ~AudioLayerService() = default;
    // Version as major << 8 | minor in the high word (0x0204xxxx is 2.4).
    virtual std::uint32_t GetVersion() = 0;
    // Opens the output device (-1 = default) at the rate; false on failure, with ErrorGetCode() telling why.
    virtual bool Init(int device, int frequency, QObject* window) = 0;
    virtual int ErrorGetCode() = 0;
    // Releases the device; the player must be stopped first.
    virtual void Free() = 0;
    // The opened output device, for the player and the tool windows; null before Init.
    virtual vl4::audio::AudioDevice* Device() { return nullptr; }
};

// The real audio layer: the default output through SDL2.
std::shared_ptr<AudioLayerService> MakeSdlAudioLayer();
inline constexpr std::uint32_t kAudioLayerVersionHigh = 0x0204;

// What the main window asks of CTimeStretchPlayer.
class PlayerService {
public:
    virtual ~PlayerService() = default;
    // Opens a WAV file; false when it cannot be opened.
    virtual bool Open(const std::string& path) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool IsActive() const = 0;  // playing or stalled
    virtual bool IsPaused() const = 0;
    virtual bool IsStopped() const = 0;
    // Plays from a byte position of the decoding stream (32-bit float samples,
    // 4 x channels bytes a frame); with the seeking flag set no stopped state is reported.
    virtual bool Play(std::uint64_t startBytes) = 0;
    virtual bool TogglePause() = 0;
    virtual bool Stop() = 0;
    virtual double GetLengthSeconds() const = 0;
    virtual double GetPositionSeconds() const = 0;
    virtual std::uint64_t GetLengthBytes() const = 0;
    // Song statistics for the title line.
    virtual int SampleRate() const = 0;
    virtual int Channels() const = 0;
    virtual int BitsPerSample() const = 0;
    virtual std::uint64_t Frames() const = 0;
    // The peak scan of the open song: per millisecond window one pair (max, min) of
    // 16-bit values for each channel (right empty for a mono song).
    virtual void GetPeaks(std::vector<std::int16_t>& left, std::vector<std::int16_t>& right) = 0;

    // What the playback rules need besides.
    virtual std::uint64_t GetPositionBytes() const = 0;  // the source position heard
    virtual std::int64_t SecondsToBytes(double seconds) const = 0;  // negative when it fails
    virtual double BytesToSeconds(std::uint64_t bytes) const = 0;
    virtual void PauseOutput() = 0;  // pauses the output stream only
    // 0 stopped, 1 playing, 2 stalled, 3 paused.
    virtual int GetLastChannelState() const = 0;
    virtual void SetSeeking(int seeking) = 0;
    virtual int SetPitch(double semitones, int cents) = 0;
    virtual int SetTempo(double percent) = 0;
    virtual void SetProcessingOptions(unsigned quality, unsigned mode) = 0;
    virtual void SetFormantPreserve(int flag) = 0;
    virtual void SetRecreateEngine() = 0;
    // Volume as a factor 0..1 and the channels switched off; both act at once.
    virtual void SetVolumeFactor(float volume) = 0;
    virtual void SetChannelMode(int leftOff, int rightOff) = 0;
    // The output stream's effect chain (the equaliser and vocal-reduction stages go
    // there); null when the player has no output stream. A new one at every Open.
    virtual vl4::audio::EffectChain* OutputEffects() { return nullptr; }
};

// The song-file code's part of start-up and exit.
class SongFileService {
public:
    virtual ~SongFileService() = default;
    // CRecentFileList::Init; 0 after its own message.
    virtual int InitRecentFiles(QWidget* window) { return 1; }
    // CVeltrano4Dlg::PromptSaveProject: 1 to go on, 0 when cancelled or failed.
    virtual int PromptSaveProject(QWidget* window) { return 1; }
    // The equaliser window's m_presetsSaved.
    virtual bool EqPresetsSaved() { return true; }
    // SendToLyrapane: false after "Could not contact Lyrapane!".
    virtual bool SendToLyrapane(int command, int argument, const std::string& text) { return true; }
    virtual void StartLyrapane(QWidget* window) {}
};

// Writes the empty song "Untitled.wav" (2 channels, 44,100 Hz, 16 bits, no samples);
// returns "ERROR_NONE" or the error's text.
using EmptyWavWriter = std::function<std::string(const std::string& path)>;

// The hidden tool windows created at start-up.
using ToolWindowFactory = std::function<QWidget*(const char* name, QWidget* parent)>;

struct MainWindowServices {
    std::shared_ptr<AudioLayerService> audio;
    std::function<std::unique_ptr<PlayerService>(QObject* owner)> makePlayer;
    std::shared_ptr<SongFileService> songFiles;
    ToolWindowFactory makeToolWindow;
};

// The player's peak scan of an audio file (see PlayerService::GetPeaks), for
// players without a decode stream of their own.
void ScanPeaks(const std::string& path, std::vector<std::int16_t>& left, std::vector<std::int16_t>& right);

// The stand-ins: a silent audio layer, a player that reads WAV files and keeps
// time without sound, hidden plain tool windows.
MainWindowServices MakeStandInServices();

// The program's tool windows (tools/ToolWindows.h), with a hidden plain window for
// the capture windows that are not built yet.
QWidget* MakeProgramToolWindow(const char* name, QWidget* parent);

}  // namespace vl4::mw
