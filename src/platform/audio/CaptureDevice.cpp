#include "platform/audio/CaptureDevice.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace vl4::audio {

CaptureDevice::~CaptureDevice() = default;

namespace {

void PeaksOf(const std::int16_t* s, std::size_t samples, int channels, std::int32_t* l, std::int32_t* r)
{
    for (std::size_t i = 0; i < samples; ++i) {
        const std::int32_t v = std::abs(static_cast<std::int32_t>(s[i]));
        if (channels < 2 || i % 2 == 0) *l = std::max(*l, v);
        if (channels < 2 || i % 2 == 1) *r = std::max(*r, v);
    }
}

std::int32_t PackLevel(std::int32_t l, std::int32_t r)
{
    l = std::min(l, 32768);
    r = std::min(r, 32768);
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(r) << 16) | static_cast<std::uint32_t>(l));
}

// The driver's callback only copies into a ring; a delivery thread hands the data
// to the caller's callback (which may write files).
class SdlCapture : public CaptureDevice {
public:
    ~SdlCapture() override { Stop(); }

    AudioError Start(int rate, int channels, CaptureFn fn) override
    {
        if (m_dev != 0) return Fail(AudioError::AlreadyInitialised);
        if (channels < 1 || channels > 2) return Fail(AudioError::FormatNotSupported);
        if (rate < 1000 || rate > 384000 || !fn) return Fail(AudioError::BadParameter);
        // The program ends itself in order on SIGTERM, SIGINT and SIGHUP: SDL must not take them.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Fail(AudioError::NoDriver);
        m_info = StreamInfo{};
        m_info.sampleRate = rate;
        m_info.channels = channels;
        m_info.originalBits = 16;
        m_info.format = SampleFormat::Int16;
        m_fn = std::move(fn);
        m_cap = static_cast<std::size_t>(rate) * channels * 4;  // four seconds
        m_ring.assign(m_cap, 0);
        m_write.store(0);
        m_read.store(0);
        m_position.store(0);
        m_peakL.store(0);
        m_peakR.store(0);
        m_quit.store(false);
        SDL_AudioSpec want{};
        SDL_AudioSpec have{};
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(channels);
        want.samples = 1024;
        want.callback = &SdlCapture::Callback;
        want.userdata = this;
        m_dev = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
        if (m_dev == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return Fail(AudioError::NoDriver);
        }
        m_state.store(kStatePlaying);
        m_thread = std::thread([this] { Deliver(); });
        SDL_PauseAudioDevice(m_dev, 0);
        SetLastError(AudioError::Ok);
        return AudioError::Ok;
    }

    AudioError Pause() override
    {
        if (m_dev == 0) return Fail(AudioError::NotInitialised);
        SDL_PauseAudioDevice(m_dev, 1);
        m_state.store(kStatePaused);
        return AudioError::Ok;
    }

    AudioError Resume() override
    {
        if (m_dev == 0) return Fail(AudioError::NotInitialised);
        m_state.store(kStatePlaying);
        SDL_PauseAudioDevice(m_dev, 0);
        return AudioError::Ok;
    }

    void Stop() override
    {
        if (m_dev == 0) return;
        SDL_CloseAudioDevice(m_dev);
        m_dev = 0;
        m_quit.store(true);
        if (m_thread.joinable()) m_thread.join();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_state.store(kStateStopped);
        m_fn = nullptr;
    }

    ChannelState State() const override { return static_cast<ChannelState>(m_state.load()); }
    std::uint64_t PositionBytes() const override { return m_position.load(); }
    std::int32_t Level() override
    {
        if (m_state.load() == kStateStopped) return -1;
        return PackLevel(m_peakL.exchange(0), m_peakR.exchange(0));
    }
    const StreamInfo& Info() const override { return m_info; }

private:
    static AudioError Fail(AudioError e)
    {
        SetLastError(e);
        return e;
    }

    static void Callback(void* userdata, Uint8* stream, int len)
    {
        auto* self = static_cast<SdlCapture*>(userdata);
        const auto* s = reinterpret_cast<const std::int16_t*>(stream);
        const std::size_t n = static_cast<std::size_t>(len) / 2;
        const std::uint64_t w = self->m_write.load(std::memory_order_relaxed);
        const std::uint64_t r = self->m_read.load(std::memory_order_acquire);
        const std::size_t room = self->m_cap - static_cast<std::size_t>(w - r);
        std::size_t take = std::min(room, n);
        take -= take % static_cast<std::size_t>(self->m_info.channels);
        for (std::size_t i = 0; i < take; ++i) self->m_ring[(w + i) % self->m_cap] = s[i];
        self->m_write.store(w + take, std::memory_order_release);
    }

    void Deliver()
    {
        std::vector<std::int16_t> block(8192);
        bool stopped = false;
        for (;;) {
            const std::uint64_t r = m_read.load(std::memory_order_relaxed);
            const std::uint64_t w = m_write.load(std::memory_order_acquire);
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(w - r), block.size());
            if (n == 0) {
                if (m_quit.load()) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            for (std::size_t i = 0; i < n; ++i) block[i] = m_ring[(r + i) % m_cap];
            m_read.store(r + n, std::memory_order_release);
            if (stopped) continue;
            std::int32_t l = m_peakL.load(), rr = m_peakR.load();
            PeaksOf(block.data(), n, m_info.channels, &l, &rr);
            m_peakL.store(l);
            m_peakR.store(rr);
            m_position.fetch_add(n * 2);
            if (!m_fn(block.data(), n * 2)) stopped = true;
        }
    }

    SDL_AudioDeviceID m_dev = 0;
    CaptureFn m_fn;
    StreamInfo m_info;
    std::vector<std::int16_t> m_ring;
    std::size_t m_cap = 0;
    std::atomic<std::uint64_t> m_write{0};
    std::atomic<std::uint64_t> m_read{0};
    std::atomic<std::uint64_t> m_position{0};
    std::atomic<std::int32_t> m_peakL{0};
    std::atomic<std::int32_t> m_peakR{0};
    std::atomic<int> m_state{kStateStopped};
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
};

}  // namespace

std::unique_ptr<CaptureDevice> CreateSdlCaptureDevice() { return std::make_unique<SdlCapture>(); }

// ---------------------------------------------------------------- fake

FakeCaptureDevice::~FakeCaptureDevice() = default;

AudioError FakeCaptureDevice::Start(int rate, int channels, CaptureFn fn)
{
    AudioError e = m_fail;
    m_fail = AudioError::Ok;
    if (e == AudioError::Ok && m_state != kStateStopped) e = AudioError::AlreadyInitialised;
    if (e == AudioError::Ok && (channels < 1 || channels > 2)) e = AudioError::FormatNotSupported;
    if (e == AudioError::Ok && (rate < 1000 || !fn)) e = AudioError::BadParameter;
    SetLastError(e);
    if (e != AudioError::Ok) return e;
    m_info = StreamInfo{};
    m_info.sampleRate = rate;
    m_info.channels = channels;
    m_info.originalBits = 16;
    m_info.format = SampleFormat::Int16;
    m_fn = std::move(fn);
    m_state = kStatePlaying;
    m_position = 0;
    m_peakL = m_peakR = 0;
    return AudioError::Ok;
}

AudioError FakeCaptureDevice::Pause()
{
    if (m_state == kStateStopped) return AudioError::NotInitialised;
    m_state = kStatePaused;
    return AudioError::Ok;
}

AudioError FakeCaptureDevice::Resume()
{
    if (m_state == kStateStopped) return AudioError::NotInitialised;
    m_state = kStatePlaying;
    return AudioError::Ok;
}

void FakeCaptureDevice::Stop()
{
    m_state = kStateStopped;
    m_fn = nullptr;
}

ChannelState FakeCaptureDevice::State() const { return static_cast<ChannelState>(m_state); }

std::int32_t FakeCaptureDevice::Level()
{
    if (m_state == kStateStopped) return -1;
    const std::int32_t v = PackLevel(m_peakL, m_peakR);
    m_peakL = m_peakR = 0;
    return v;
}

bool FakeCaptureDevice::Feed(const std::int16_t* samples, std::size_t frames)
{
    if (m_state != kStatePlaying || !m_fn) return false;
    const std::size_t n = frames * static_cast<std::size_t>(m_info.channels);
    PeaksOf(samples, n, m_info.channels, &m_peakL, &m_peakR);
    m_position += n * 2;
    return m_fn(samples, n * 2);
}

}  // namespace vl4::audio
