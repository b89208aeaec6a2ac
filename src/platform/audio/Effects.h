#pragma once
// Processing stages that run on a stream's samples before they are heard (output
// streams, on the audio thread) or before GetData hands them out (decode streams,
// on the reading thread): DSP hooks of the caller, a per-channel gain and a
// multi-band peaking equaliser.
//
// Stages run in descending priority; stages of equal priority in the order they
// were added. Every call here is made from a control thread (the UI, the export);
// parameters reach the processing thread through atomics, and adding or removing
// a stage never blocks the processing thread. When Remove* returns, the stage's
// callback is no longer running and will not run again (unless Remove* is called
// from inside the processing itself, where it only takes effect from the next block).
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace vl4::audio {

// A DSP hook on interleaved samples: the block is changed in place.
// 16-bit hooks see the stream's samples as signed 16-bit (float streams are converted
// with clipping for the call); float hooks see them as float.
using Dsp16Fn = std::function<void(std::int16_t* samples, std::size_t frames, int channels)>;
using DspFloatFn = std::function<void(float* samples, std::size_t frames, int channels)>;

using StageId = std::uint32_t;  // 0 = none
constexpr StageId kNoStage = 0;

// Which channels a gain or equaliser stage works on.
enum class ChannelSelect : int { All = 0, Left = 1, Right = 2 };

// One band of a peaking equaliser (RBJ peaking biquad).
struct PeakBand {
    float centerHz = 1000.0f;     // 0 = band off
    float bandwidthOct = 1.0f;    // width in octaves, used when q is 0
    float q = 0.0f;               // when > 0 it sets the width instead of bandwidthOct
    float gainDb = 0.0f;
};

constexpr int kMaxPeakBands = 32;

class EffectChain {
public:
    EffectChain(int channels, int sampleRate);
    ~EffectChain();
    EffectChain(const EffectChain&) = delete;
    EffectChain& operator=(const EffectChain&) = delete;

    StageId AddDsp16(Dsp16Fn fn, int priority);
    StageId AddDspFloat(DspFloatFn fn, int priority);

    // Gain stage: multiplies the selected channel(s) by a linear gain (1.0 = unchanged).
    StageId AddGain(ChannelSelect channels, int priority = 0);
    bool SetGain(StageId id, float linear);
    float GetGain(StageId id) const;  // 0 when no such stage

    // Peaking equaliser stage with up to kMaxPeakBands bands, all off at first.
    // Bands whose centre lies at or above the Nyquist frequency pass unchanged;
    // so do bands with 0 dB gain.
    StageId AddPeakEq(ChannelSelect channels, int priority = 0);
    bool SetBand(StageId id, int band, const PeakBand& value);
    bool GetBand(StageId id, int band, PeakBand* value) const;

    bool Remove(StageId id);
    void RemoveAll();
    // Clears the filter memories of every equaliser stage (e.g. after a jump).
    void ResetState();
    bool Empty() const;

    int Channels() const { return m_channels; }
    int SampleRate() const { return m_rate; }

    // Processing (the stream's thread). Never allocates or locks.
    // floats: interleaved, frames <= kMaxBlock; longer blocks are cut by the callers.
    static constexpr std::size_t kMaxBlock = 4096;
    void Process(float* samples, std::size_t frames);

    struct Stage;

private:
    static constexpr int kSlots = 16;
    StageId Install(std::unique_ptr<Stage> stage);
    Stage* Find(StageId id) const;
    void WaitIdle() const;
    void Reclaim();

    int m_channels;
    int m_rate;
    std::array<std::atomic<Stage*>, kSlots> m_slots{};
    std::array<Stage*, kSlots> m_retired{};  // removed from inside processing; freed later
    std::atomic<std::uint32_t> m_busy{0};    // odd while Process runs
    std::atomic<std::uint32_t> m_resetGen{0};
    std::uint32_t m_seenResetGen = 0;
    std::uint32_t m_nextId = 1;
    std::uint32_t m_nextSeq = 1;
    std::unique_ptr<std::int16_t[]> m_pcm;   // scratch for 16-bit hooks
};

}  // namespace vl4::audio
