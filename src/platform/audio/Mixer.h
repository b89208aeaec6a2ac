#pragma once
// Internal: the mixer shared by a device and its streams, stream sources and the
// rate converter. Nothing here allocates, locks or does I/O on the audio thread.
#include "platform/audio/OutputStream.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vl4::audio {

// Memory a file stream may fill before it keeps only a window around the play position
// (tests make it small).
void SetFileStreamBudgetBytes(std::size_t bytes);

// True on a thread while it runs the mixer (sync callbacks, DSP hooks).
bool InMixer();

class DeviceCore {
public:
    static constexpr int kMaxStreams = 64;
    static constexpr std::size_t kBlock = 1024;  // frames mixed per step

    DeviceCore();
    void Configure(int rate, int channels) { m_rate = rate; m_channels = channels; }
    int Rate() const { return m_rate; }
    int Channels() const { return m_channels; }
    // Frames the device holds between mixing and hearing (0 for the fake device).
    void SetLatencyFrames(int frames) { m_latency = frames; }
    int LatencyFrames() const { return m_latency; }
    // Steady nanoseconds by which playing streams move their heard position on between
    // takes: the steady clock, or the time that a device which tests drive has set.
    std::int64_t NowNs() const;
    void SetTestClockNs(std::int64_t ns) { m_testNs.store(ns, std::memory_order_release); }
    std::atomic<bool> open{false};

    int Register(OutputStream* s);
    void Unregister(int slot);
    // Returns once no mixing pass that may have seen the old stream list still runs.
    void WaitIdle() const;
    // Audio thread: fills `out` (interleaved, device channels) with the mix.
    void Mix(float* out, std::size_t frames);

private:
    std::atomic<int> m_rate{44100};
    std::atomic<int> m_channels{2};
    std::atomic<int> m_latency{0};
    std::atomic<std::int64_t> m_testNs{-1};  // < 0: the steady clock
    std::array<std::atomic<OutputStream*>, kMaxStreams> m_streams{};
    std::atomic<std::uint32_t> m_busy{0};
};

// Where a stream's samples come from (audio thread).
class StreamSource {
public:
    virtual ~StreamSource() = default;
    // Reads up to `frames` frames at source frame `frame` as interleaved float.
    // Fewer frames: *ended when no more will ever come, else the source is starved.
    virtual std::size_t Read(std::uint64_t frame, float* dst, std::size_t frames, bool* ended) = 0;
    // Reads `frames` frames that lie `ahead` frames past the play position `frame`
    // without taking them (the fade before a pause plays them; a resume plays them again).
    virtual std::size_t Peek(std::uint64_t frame, std::uint64_t ahead, float* dst, std::size_t frames) = 0;
    // Control thread, while the stream is not mixed: forget queued data (push streams).
    virtual void Flush() {}
};

// Band-limited rate conversion (windowed sinc), made once per stream.
class RateConverter {
public:
    RateConverter(int channels, int srcRate, int dstRate);
    void Reset();
    // Pull(float* dst, size_t maxFrames, bool* ended) -> frames; fills source frames.
    template <typename PullFn>
    std::size_t Produce(float* out, std::size_t frames, PullFn&& pull, bool* ended);
    // Source frames pulled but not yet reached by the output.
    std::uint64_t Lookahead() const;

private:
    static constexpr int kHalf = 16;     // taps each side
    static constexpr int kPhases = 256;
    static constexpr std::size_t kCapacity = 4096;  // source frames held
    int m_ch;
    double m_step;
    std::vector<float> m_table;  // (kPhases + 1) x 2*kHalf
    std::vector<float> m_buf;    // kCapacity x ch
    std::vector<float> m_kernel; // 2*kHalf
    std::size_t m_count = 0;     // frames in m_buf
    double m_time = 0.0;         // position of the next output frame in m_buf
    bool m_flushed = false;
    std::uint64_t m_zeros = 0;   // zero frames appended at the end
};

template <typename PullFn>
std::size_t RateConverter::Produce(float* out, std::size_t frames, PullFn&& pull, bool* ended)
{
    std::size_t made = 0;
    *ended = false;
    while (made < frames) {
        std::size_t base = static_cast<std::size_t>(m_time);
        while (m_count <= base + kHalf) {
            if (m_count == kCapacity) {
                // drop frames no longer needed for the filter history
                const std::size_t drop = base + 1 - kHalf;
                std::copy(m_buf.begin() + drop * m_ch, m_buf.begin() + m_count * m_ch, m_buf.begin());
                m_count -= drop;
                m_time -= static_cast<double>(drop);
                base -= drop;
                continue;
            }
            bool srcEnded = false;
            const std::size_t want = std::min<std::size_t>(kCapacity - m_count, 1024);
            const std::size_t got = m_flushed ? 0 : pull(m_buf.data() + m_count * m_ch, want, &srcEnded);
            m_count += got;
            if (got == 0) {
                if (srcEnded && !m_flushed) {
                    // let the last frames through the filter
                    const std::size_t z = std::min<std::size_t>(kCapacity - m_count, kHalf);
                    std::fill(m_buf.begin() + m_count * m_ch, m_buf.begin() + (m_count + z) * m_ch, 0.0f);
                    m_count += z;
                    m_zeros += z;
                    m_flushed = true;
                    continue;
                }
                *ended = srcEnded || m_flushed;
                return made;
            }
        }
        const double frac = m_time - static_cast<double>(base);
        const double ph = frac * kPhases;
        const int p = static_cast<int>(ph);
        const float w = static_cast<float>(ph - p);
        const float* r0 = m_table.data() + static_cast<std::size_t>(p) * 2 * kHalf;
        const float* r1 = r0 + 2 * kHalf;
        for (int k = 0; k < 2 * kHalf; ++k) m_kernel[k] = r0[k] + (r1[k] - r0[k]) * w;
        const float* x = m_buf.data() + (base + 1 - kHalf) * m_ch;
        for (int c = 0; c < m_ch; ++c) {
            float acc = 0.0f;
            for (int k = 0; k < 2 * kHalf; ++k) acc += x[k * m_ch + c] * m_kernel[k];
            out[made * m_ch + c] = acc;
        }
        ++made;
        m_time += m_step;
    }
    return made;
}

}  // namespace vl4::audio
