#pragma once
// The equaliser's sound processing: per-channel gain and 31 peaking filters
// (second-order sections after R. Bristow-Johnson's cookbook) for each of the
// two channels. Pure computation, no audio device: the output stream and the
// export renderer run it on their blocks.
#include <array>
#include <atomic>
#include <cstddef>

namespace vl4::eq {

inline constexpr int kBands = 31;

// Normalised second-order section: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
struct SBiquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Peaking filter: gain `gainDb` at `centreHz`, bandwidth in octaves between the
// points where the gain is half of `gainDb` in dB (the cookbook's BW form, with the
// bilinear warping compensated). Returns the identity (b0 = 1, rest 0) when the
// gain is 0, the bandwidth is not positive or the centre is not below the Nyquist
// frequency.
SBiquad PeakingCoefficients(double centreHz, double bandwidthOctaves, double gainDb, double sampleRate);
// The same with the width in semitones (12 per octave).
inline SBiquad PeakingCoefficientsSemitones(double centreHz, double bandwidthSemitones, double gainDb,
                                            double sampleRate) {
    return PeakingCoefficients(centreHz, bandwidthSemitones / 12.0, gainDb, sampleRate);
}
bool IsIdentity(const SBiquad& s);
// Gain of the section in dB at `freqHz`.
double ResponseDb(const SBiquad& s, double freqHz, double sampleRate);

// The parameters of one band of one channel.
struct SEqBandParams {
    float centreHz = 1000.0f;
    float octaves = 1.0f;
    float gainDb = 0.0f;
};

// What one channel's stages hold: the linear volume (10^(preamp dB / 20)) and the 31 bands.
struct SEqChannelStage {
    float volume = 1.0f;
    std::array<SEqBandParams, kBands> bands{};
};

// Both channels: [0] the left (first) channel, [1] the right (second) channel.
struct SEqStages {
    std::array<SEqChannelStage, 2> channel{};
};

// 31 peaking filters and a gain for one channel. Bands with a gain of 0 dB and
// bands whose centre is at or above the Nyquist frequency are skipped.
class CPeakingEqChannel {
public:
    // Recomputes every band's coefficients; the filter memory is cleared.
    void SetSampleRate(double sampleRate);
    double SampleRate() const { return m_rate; }
    // New volume and bands. Bands whose parameters did not change keep their
    // coefficients and memory; a band that was skipped starts from silence.
    void SetStage(const SEqChannelStage& stage);
    const SEqChannelStage& Stage() const { return m_stage; }
    // Clears the filter memory (a new stream, a seek).
    void Reset();
    // Processes `frames` samples spaced `stride` floats apart, in place.
    void Process(float* samples, std::size_t frames, std::size_t stride);
    bool IsBandActive(int band) const { return band >= 0 && band < kBands && m_active[band]; }
    int ActiveBandCount() const { return m_activeCount; }
    const SBiquad& Coefficients(int band) const { return m_coef[band]; }

private:
    void Recompute(int band);
    void RebuildOrder();

    double m_rate = 44100.0;
    SEqChannelStage m_stage{};
    std::array<SBiquad, kBands> m_coef{};
    std::array<bool, kBands> m_active{};
    std::array<int, kBands> m_order{};  // indices of the active bands, lowest first
    int m_activeCount = 0;
    // Transposed direct form II memory per band.
    std::array<double, kBands> m_z1{}, m_z2{};
};

// Both channels over interleaved float blocks. A mono stream gets the left
// channel's stages; channels after the second pass unchanged.
class CEqProcessor {
public:
    void SetSampleRate(double sampleRate);
    void SetStages(const SEqStages& stages);
    void Reset();
    void Process(float* interleaved, std::size_t frames, int channels);
    const CPeakingEqChannel& Channel(int c) const { return m_ch[c]; }

private:
    std::array<CPeakingEqChannel, 2> m_ch;
};

// Hands stages from the user-interface thread to the audio thread without a lock
// (three buffers: one being written, one waiting, one in use). One writer thread, one
// reader thread; the reader always gets the latest complete stages.
class CEqStagesMailbox {
public:
    // Writer: makes `stages` the latest.
    void Publish(const SEqStages& stages) {
        m_buffers[m_write] = stages;
        const int previous = m_waiting.exchange(m_write | kFresh, std::memory_order_acq_rel);
        m_write = previous & kIndexMask;
    }
    // Reader: the latest stages when they are new since the last call, else nullptr.
    // The stages stay valid until the next call.
    const SEqStages* Fetch() {
        if (!(m_waiting.load(std::memory_order_acquire) & kFresh)) return nullptr;
        const int previous = m_waiting.exchange(m_read, std::memory_order_acq_rel);
        m_read = previous & kIndexMask;
        return &m_buffers[m_read];
    }

private:
    static constexpr int kFresh = 4;
    static constexpr int kIndexMask = 3;
    std::array<SEqStages, 3> m_buffers{};
    std::atomic<int> m_waiting{1};
    int m_write = 0;  // writer's own
    int m_read = 2;   // reader's own
};

// Stages that change nothing: volume 1 and every band at 0 dB (centres and
// widths as given, so later gains can be set band by band).
SEqStages FlatStages(const std::array<SEqBandParams, kBands>& layout);

}  // namespace vl4::eq
