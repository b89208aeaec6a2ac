#pragma once
// The output device and its mixer.
//
//   AudioDevice        - the interface: open at a rate, start / stop the output,
//                        make streams that it mixes.
//   CreateSdlDevice()  - the real device: the default output through SDL2
//                        (PulseAudio / PipeWire / ALSA; SDL's "dummy" driver when
//                        SDL_AUDIODRIVER=dummy).
//   FakeAudioDevice    - (FakeAudioDevice.h) for tests: mixes only when Advance() is
//                        called, so positions and states are deterministic.
//
// The audio callback never allocates, locks or does I/O. Streams hold the mixer
// they were made on; a stream may outlive Free() of its device (it then stays silent).
#include "platform/audio/AudioError.h"
#include "platform/audio/AudioTypes.h"
#include "platform/audio/OutputStream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vl4::audio {

struct DeviceConfig {
    int sampleRate = 44100;
    int channels = 2;          // 1 or 2
    int bufferFrames = 1024;   // period of the audio callback
};

class AudioDevice {
public:
    virtual ~AudioDevice();

    // Opens the default device. AlreadyInitialised when open, NoDriver when no output
    // driver works or the device is busy, FormatNotSupported for a rate or channel
    // count it cannot take, BadParameter for nonsense. The output starts at once.
    virtual AudioError Init(const DeviceConfig& config = {}) = 0;
    // Closes the device. Streams made on it stay valid objects but are no longer heard.
    virtual void Free() = 0;
    virtual bool IsOpen() const = 0;
    // Pauses / resumes the whole output (streams keep their states).
    virtual AudioError Start() = 0;
    virtual AudioError Stop() = 0;
    virtual std::string DriverName() const = 0;

    int SampleRate() const;
    int Channels() const;
    // Frames the device takes at a time (what lies between mixing and hearing; 0 for
    // a device that tests drive).
    int BufferFrames() const;

    // A 16-bit push stream at `rate` with `channels` (1 or 2) and a queue of
    // `queueSeconds` of audio. nullptr with NotInitialised / FormatNotSupported.
    std::unique_ptr<PushStream> CreatePushStream(int rate, int channels, double queueSeconds = 4.0,
                                                 AudioError* error = nullptr);
    // A file played as it is (decoded to 16-bit in memory in the background; files with
    // more than two channels are folded to stereo). nullptr with DecodeStream::Open's
    // errors, or NotInitialised.
    std::unique_ptr<FileStream> CreateFileStream(const std::string& path, AudioError* error = nullptr);

protected:
    AudioDevice();
    std::shared_ptr<DeviceCore> m_core;
};

std::unique_ptr<AudioDevice> CreateSdlDevice();

// The process's output device: the main window registers the device it opened;
// the preview player and the note finder make their streams on it.
AudioDevice* DefaultDevice();
void SetDefaultDevice(AudioDevice* device);  // nullptr to clear

}  // namespace vl4::audio
