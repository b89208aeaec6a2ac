/*
 * Hands out streams that play through a device core, and drives that core from either a real SDL
 * output or a fake one stepped by hand. The core is shared by the device and its streams and
 * carries the format, the latency and the open flag. Init checks and sets the format before it
 * raises that flag, and streams can be created only while it is up. From then on sound is pulled:
 * SDL's thread, or a call to Advance, asks the core to mix the next frames.
 */
#include "platform/audio/AudioDevice.h"
#include "platform/audio/ThreadPriority.h"

#include "platform/audio/Decoder.h"
#include "platform/audio/FakeAudioDevice.h"
#include "platform/audio/Mixer.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vl4::audio {

// ---------------------------------------------------------------- base

AudioDevice::AudioDevice() : m_core(std::make_shared<DeviceCore>()) {}
AudioDevice::~AudioDevice() = default;

int AudioDevice::SampleRate() const { return m_core->Rate(); }
int AudioDevice::Channels() const { return m_core->Channels(); }
int AudioDevice::BufferFrames() const { return m_core->LatencyFrames(); }

// The first failed check decides the error: closed device, then channels, then rate and queue
// length. The outcome goes to the optional out parameter and to the last error, where a success
// replaces an earlier failure.
std::unique_ptr<PushStream> AudioDevice::CreatePushStream(int rate, int channels, double queueSeconds,
                                                          AudioError* error)
{
    AudioError e = AudioError::Ok;
    std::unique_ptr<PushStream> s;
    if (!m_core->open.load()) {
        e = AudioError::NotInitialised;
    } else if (channels < 1 || channels > 2) {
        // Written as a negated comparison so that a NaN queue length is refused along with zero
        // and negative ones.
        e = AudioError::FormatNotSupported;
    } else if (!IsPlayableRate(rate) || !(queueSeconds > 0.0)) {
        e = AudioError::BadParameter;
    } else {
        StreamInfo info;
        info.sampleRate = rate;
        info.channels = channels;
        info.originalBits = 16;
        info.format = SampleFormat::Int16;
        info.type = SourceType::Push;
        // Rounded up, with a floor of 1024 frames: 0.5 s at 44100 Hz gives 22050, while 0.01 s
        // gives 441 and becomes 1024.
        const auto frames = static_cast<std::size_t>(std::ceil(queueSeconds * rate));
        s.reset(new PushStream(m_core, info, std::max<std::size_t>(frames, 1024)));
        s->Register();
        // A negative slot after Register means the stream got no place in the core, so it is
        // dropped and the caller receives null.
        if (s->m_slot < 0) {
            s.reset();
            e = AudioError::CannotCreate;
        }
    }
    if (error) *error = e;
    SetLastError(e);
    return s;
}

std::unique_ptr<FileStream> AudioDevice::CreateFileStream(const std::string& path, AudioError* error)
{
    AudioError e = AudioError::Ok;
    std::unique_ptr<FileStream> s;
    if (!m_core->open.load()) {
        e = AudioError::NotInitialised;
    } else {
        // When no decoder comes back, the error it left in e is what the caller gets.
        auto decoder = OpenDecoder(path, &e, nullptr);
        if (decoder) {
            StreamInfo fileInfo = decoder->Info();
            fileInfo.fileName = path;
            StreamInfo info = fileInfo;
            // The stream plays at most two channels, while fileInfo keeps the file's own count: a
            // six-channel file has 2 here and 6 there.
            info.channels = std::min(fileInfo.channels, 2);
            info.format = SampleFormat::Int16;
            s.reset(new FileStream(m_core, info, fileInfo));
            // The decoder is handed over before Register, so the stream is complete when it joins
            // the core.
            s->Attach(std::move(decoder));
            s->Register();
            if (s->m_slot < 0) {
                s.reset();
                e = AudioError::CannotCreate;
            }
        }
    }
    if (error) *error = e;
    SetLastError(e);
    return s;
}

namespace {
// Not owned: whoever sets the default must clear or replace it before destroying that device. Null
// until one is set.
std::atomic<AudioDevice*> g_default{nullptr};

AudioError CheckConfig(const DeviceConfig& c)
{
    if (c.channels < 1 || c.channels > 2) return AudioError::FormatNotSupported;
    if (c.sampleRate < 8000 || c.sampleRate > 384000 || c.bufferFrames < 16 || c.bufferFrames > 65536)
        return AudioError::BadParameter;
    return AudioError::Ok;
}
}  // namespace

AudioDevice* DefaultDevice() { return g_default.load(); }
void SetDefaultDevice(AudioDevice* device) { g_default.store(device); }

// ---------------------------------------------------------------- SDL2

namespace {

class SdlDevice : public AudioDevice {
public:
    // Closes the output while the core still exists, because the callback holds only a bare
    // pointer to it.
    ~SdlDevice() override { Free(); }

    // A second Init without Free is refused and leaves the running device as it is. On success the
    // device is already playing, with no Start needed.
    AudioError Init(const DeviceConfig& config) override
    {
        if (m_dev != 0) return Fail(AudioError::AlreadyInitialised);
        const AudioError bad = CheckConfig(config);
        if (bad != AudioError::Ok) return Fail(bad);
        // The program ends itself in order on SIGTERM, SIGINT and SIGHUP: SDL must not take them.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Fail(AudioError::NoDriver);
        SDL_AudioSpec want{};
        SDL_AudioSpec have{};
        want.freq = config.sampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(config.channels);
        // The field has 16 bits, so the accepted maximum of 65536 would wrap to 0; it is capped at
        // 32768.
        want.samples = static_cast<Uint16>(std::min(config.bufferFrames, 32768));
        want.callback = &SdlDevice::Callback;
        want.userdata = m_core.get();
        m_core->Configure(config.sampleRate, config.channels);
        // SDL converts our float frames at our rate to whatever the hardware takes.
        m_dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_dev == 0) {
            // Balances the SDL_InitSubSystem above, since Free does nothing while m_dev is 0.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return Fail(AudioError::NoDriver);
        }
        // SDL may settle on another buffer size than requested, so the latency comes from what it
        // reports.
        m_core->SetLatencyFrames(have.samples);
        m_core->open.store(true);
        SDL_PauseAudioDevice(m_dev, 0);
        SetLastError(AudioError::Ok);
        return AudioError::Ok;
    }

    // Harmless when already closed. The device is closed first, so no mixing is under way when the
    // flag drops and the subsystem is released.
    void Free() override
    {
        if (m_dev == 0) return;
        SDL_CloseAudioDevice(m_dev);  // waits for the callback to return
        m_dev = 0;
        m_core->open.store(false);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool IsOpen() const override { return m_dev != 0; }

    AudioError Start() override
    {
        if (m_dev == 0) return Fail(AudioError::NotInitialised);
        SDL_PauseAudioDevice(m_dev, 0);
        return AudioError::Ok;
    }

    // Only pauses the callback: the core stays open, so streams can still be created while
    // stopped.
    AudioError Stop() override
    {
        if (m_dev == 0) return Fail(AudioError::NotInitialised);
        SDL_PauseAudioDevice(m_dev, 1);
        return AudioError::Ok;
    }

    std::string DriverName() const override
    {
        const char* n = m_dev != 0 ? SDL_GetCurrentAudioDriver() : nullptr;
        return n ? n : "";
    }

private:
    static AudioError Fail(AudioError e)
    {
        SetLastError(e);
        return e;
    }

    static void Callback(void* userdata, Uint8* stream, int len)
    {
        auto* core = static_cast<DeviceCore*>(userdata);
        // The device's thread asks once for the priority that keeps it on time under load.
        thread_local const bool raised = (RaiseThisThread(ThreadRole::Device), true);
        (void)raised;
        // SDL gives the length in bytes: 4096 bytes of stereo floats are 4096 / (4 * 2) = 512
        // frames. CheckConfig keeps the channel count from being zero.
        const std::size_t frames = static_cast<std::size_t>(len) / (sizeof(float) * core->Channels());
        core->Mix(reinterpret_cast<float*>(stream), frames);
    }

    SDL_AudioDeviceID m_dev = 0;
};

}  // namespace

std::unique_ptr<AudioDevice> CreateSdlDevice() { return std::make_unique<SdlDevice>(); }

// ---------------------------------------------------------------- fake

FakeAudioDevice::FakeAudioDevice() { m_core->SetTestClockNs(m_clockNs); }

FakeAudioDevice::~FakeAudioDevice() { Free(); }

void FakeAudioDevice::SetLatencyFrames(int frames) { m_core->SetLatencyFrames(std::max(frames, 0)); }

void FakeAudioDevice::Wait(std::size_t frames) { PassTime(frames); }

void FakeAudioDevice::PassTime(std::size_t frames)
{
    // Rounded up at each step, so that the frames a stream counts from the time never
    // fall short of those that passed.
    const auto rate = static_cast<std::int64_t>(std::max(m_core->Rate(), 1));
    // At 48000 Hz one frame lasts 20833.3 ns and advances the clock by 20834.
    m_clockNs += (static_cast<std::int64_t>(frames) * 1000000000 + rate - 1) / rate;
    m_core->SetTestClockNs(m_clockNs);
}

AudioError FakeAudioDevice::Init(const DeviceConfig& config)
{
    // A failure set up in advance is used up by one call, even if the device is already open; the
    // next Init is judged normally.
    AudioError e = m_failInit;
    m_failInit = AudioError::Ok;
    if (e == AudioError::Ok && m_open) e = AudioError::AlreadyInitialised;
    if (e == AudioError::Ok) e = CheckConfig(config);
    if (e != AudioError::Ok) {
        SetLastError(e);
        return e;
    }
    m_core->Configure(config.sampleRate, config.channels);
    m_buffer = config.bufferFrames;
    m_open = true;
    m_running = true;
    m_core->open.store(true);
    SetLastError(AudioError::Ok);
    return AudioError::Ok;
}

void FakeAudioDevice::Free()
{
    m_open = false;
    m_running = false;
    m_core->open.store(false);
}

AudioError FakeAudioDevice::Start()
{
    if (!m_open) return AudioError::NotInitialised;
    m_running = true;
    return AudioError::Ok;
}

AudioError FakeAudioDevice::Stop()
{
    if (!m_open) return AudioError::NotInitialised;
    m_running = false;
    return AudioError::Ok;
}

// Returns the requested frames interleaved and also appends them to m_output. A closed or stopped
// device yields silence, yet the clock still moves on; only m_framesMixed stays put.
std::vector<float> FakeAudioDevice::Advance(std::size_t frames)
{
    const int ch = m_core->Channels();
    std::vector<float> out(frames * static_cast<std::size_t>(ch), 0.0f);
    if (m_open && m_running) {
        for (std::size_t done = 0; done < frames;) {
            // Mixes in blocks of the configured buffer, as a real device would: 1000 frames with a
            // buffer of 256 become 256, 256, 256 and 232.
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(m_buffer), frames - done);
            m_core->Mix(out.data() + done * ch, n);
            // The clock moves after each block, so every Mix sees the time at which its block
            // starts.
            PassTime(n);
            done += n;
        }
        m_framesMixed += frames;
    } else {
        PassTime(frames);
    }
    m_output.insert(m_output.end(), out.begin(), out.end());
    return out;
}

}  // namespace vl4::audio
