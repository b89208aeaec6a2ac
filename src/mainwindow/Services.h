#pragma once
// What the main window needs of the subsystems around it, in one place: the
// audio layer, the song player (engine/SongPlayer.h), the empty song,
// the song-file workspace and the tool windows. Each seam is named after the
// calls the window makes; MakeProgramServices() gives the program's own.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/SongPlayer.h"

namespace vl4::audio {
class AudioDevice;
class EffectChain;
}

namespace vl4::hid {
class PedalBus;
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
    // Starts the page editor unless it runs; false when it could not be started.
    virtual bool StartLyrapane(QWidget* window) { return true; }
    // Starts the page editor's program without waiting for it; a later
    // StartLyrapane then only waits for its hello (or says why it failed).
    virtual void LaunchLyrapane(QWidget* window) {}
};

// Writes the empty song "Untitled.wav" (2 channels, 44,100 Hz, 16 bits, no samples);
// returns "ERROR_NONE" or the error's text.
using EmptyWavWriter = std::function<std::string(const std::string& path)>;

// The hidden tool windows created at start-up.
using ToolWindowFactory = std::function<QWidget*(const char* name, QWidget* parent)>;

struct MainWindowServices {
    std::shared_ptr<AudioLayerService> audio;
    std::function<std::unique_ptr<ISongPlayer>(QObject* owner)> makePlayer;
    std::shared_ptr<SongFileService> songFiles;
    ToolWindowFactory makeToolWindow;
    // Where the foot pedal is looked for; unset: the system's HID devices.
    std::function<std::unique_ptr<vl4::hid::PedalBus>()> makePedalBus;
};

// The program's services: the SDL audio layer, the time-stretching player on
// its device, the window's song-file service and the program's tool windows.
MainWindowServices MakeProgramServices();

// The program's tool windows (tools/ToolWindows.h), with a hidden plain window for
// the capture windows that are not built yet.
QWidget* MakeProgramToolWindow(const char* name, QWidget* parent);
// The video page window wired to the main window `parent` (Veltrano4DlgMedia.cpp).
QWidget* MakeVideoPageWindow(QWidget* parent);
// The sniffed-media window; its capture engines start at once (Veltrano4DlgMedia.cpp).
QWidget* MakeSniffedMediaWindow(QWidget* parent);

}  // namespace vl4::mw
