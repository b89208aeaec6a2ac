/*
 * Filters interleaved float samples in place through a volume and a chain of peaking biquads for
 * each of the first two channels. Settings become coefficients in Recompute, and RebuildOrder then
 * lists the bands that are not the identity, so Process spends time on those alone. The two must
 * run in that order after a change. Each band keeps two memory values between calls, so
 * consecutive blocks join without a break.
 */
#include "engine/PeakingEq.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace vl4::eq {

SBiquad PeakingCoefficients(double centreHz, double bandwidthOctaves, double gainDb, double sampleRate) {
    SBiquad s;
    // The comparisons are negated so that NaN fails them too. A centre at or above half the rate,
    // such as 22050 Hz at 44100, also returns the default SBiquad.
    if (!(gainDb != 0.0) || !std::isfinite(gainDb) || !(bandwidthOctaves > 0.0) || !std::isfinite(bandwidthOctaves) ||
        !(sampleRate > 0.0) || !(centreHz > 0.0) || !(centreHz < sampleRate / 2.0))
        return s;
    const double w0 = 2.0 * std::numbers::pi * centreHz / sampleRate;
    const double sn = std::sin(w0), cs = std::cos(w0);
    // A is the square root of the linear gain, since the response at the centre is A * A: 20 dB
    // gives A = 3.162 and a gain of 10.
    const double A = std::pow(10.0, gainDb / 40.0);
    // The factor w0 / sn makes up for the narrowing of the band near half the rate; the range test
    // on the centre keeps sn above zero.
    const double alpha = sn * std::sinh(std::numbers::ln2 / 2.0 * bandwidthOctaves * w0 / sn);
    // Dividing by a0 brings the leading denominator coefficient to 1, which is why Process needs
    // no a0.
    const double a0 = 1.0 + alpha / A;
    s.b0 = (1.0 + alpha * A) / a0;
    s.b1 = (-2.0 * cs) / a0;
    s.b2 = (1.0 - alpha * A) / a0;
    s.a1 = (-2.0 * cs) / a0;
    s.a2 = (1.0 - alpha / A) / a0;
    return s;
}

bool IsIdentity(const SBiquad& s) {
    return s.b0 == 1.0 && s.b1 == 0.0 && s.b2 == 0.0 && s.a1 == 0.0 && s.a2 == 0.0;
}

double ResponseDb(const SBiquad& s, double freqHz, double sampleRate) {
    const double w = 2.0 * std::numbers::pi * freqHz / sampleRate;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    const std::complex<double> h = (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    return 20.0 * std::log10(std::abs(h));
}

// Coefficients depend on the rate, so each band is recomputed even with unchanged settings, and
// the memory is cleared because it belongs to the old filters. A rate of zero, below zero or NaN
// becomes 44100.
void CPeakingEqChannel::SetSampleRate(double sampleRate) {
    m_rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    for (int b = 0; b < kBands; ++b) Recompute(b);
    RebuildOrder();
    Reset();
}

void CPeakingEqChannel::Recompute(int band) {
    const auto& p = m_stage.bands[band];
    m_coef[band] = PeakingCoefficients(p.centreHz, p.octaves, p.gainDb, m_rate);
    const bool active = !IsIdentity(m_coef[band]);
    // A band that was skipped still holds the memory from when it last ran, so it starts from
    // zero. One that stays active keeps its memory, and a gain change does not interrupt the
    // sound.
    if (active && !m_active[band]) m_z1[band] = m_z2[band] = 0.0;
    m_active[band] = active;
}

void CPeakingEqChannel::SetStage(const SEqChannelStage& stage) {
    m_stage.volume = stage.volume;
    for (int b = 0; b < kBands; ++b) {
        const auto& n = stage.bands[b];
        auto& o = m_stage.bands[b];
        if (n.centreHz == o.centreHz && n.octaves == o.octaves && n.gainDb == o.gainDb) continue;
        o = n;
        Recompute(b);
    }
    RebuildOrder();
}

void CPeakingEqChannel::RebuildOrder() {
    m_activeCount = 0;
    for (int b = 0; b < kBands; ++b)
        if (m_active[b]) m_order[m_activeCount++] = b;
}

void CPeakingEqChannel::Reset() {
    m_z1.fill(0.0);
    m_z2.fill(0.0);
}

void CPeakingEqChannel::Process(float* samples, std::size_t frames, std::size_t stride) {
    const double volume = m_stage.volume;
    // With no active band and a volume of 1 the samples are left untouched, bit for bit.
    if (m_activeCount == 0) {
        if (volume != 1.0)
            for (std::size_t i = 0; i < frames; ++i) samples[i * stride] = static_cast<float>(samples[i * stride] * volume);
        return;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        double x = samples[i * stride] * volume;
        for (int k = 0; k < m_activeCount; ++k) {
            const int b = m_order[k];
            const SBiquad& c = m_coef[b];
            // The bands run in series, each output being the next one's input, so their gains in
            // dB add up. The memory updates need this y, and m_z1 must take the old m_z2 before
            // that is overwritten.
            const double y = c.b0 * x + m_z1[b];
            m_z1[b] = c.b1 * x - c.a1 * y + m_z2[b];
            m_z2[b] = c.b2 * x - c.a2 * y;
            x = y;
        }
        samples[i * stride] = static_cast<float>(x);
    }
    // Let the memory of a decaying filter reach zero instead of running on in subnormal numbers.
    for (int k = 0; k < m_activeCount; ++k) {
        const int b = m_order[k];
        if (std::fabs(m_z1[b]) < 1e-30) m_z1[b] = 0.0;
        if (std::fabs(m_z2[b]) < 1e-30) m_z2[b] = 0.0;
    }
}

void CEqProcessor::SetSampleRate(double sampleRate) {
    for (auto& c : m_ch) c.SetSampleRate(sampleRate);
}

void CEqProcessor::SetStages(const SEqStages& stages) {
    for (int c = 0; c < 2; ++c) m_ch[c].SetStage(stages.channel[c]);
}

void CEqProcessor::Reset() {
    for (auto& c : m_ch) c.Reset();
}

void CEqProcessor::Process(float* interleaved, std::size_t frames, int channels) {
    if (channels <= 0 || !interleaved) return;
    const std::size_t stride = static_cast<std::size_t>(channels);
    // The channels share one buffer and differ in start and stride: with six channels the first
    // takes samples 0, 6, 12 and the second 1, 7, 13. Mono uses the first channel's settings, and
    // channels beyond the second pass unchanged.
    m_ch[0].Process(interleaved, frames, stride);
    if (channels >= 2) m_ch[1].Process(interleaved + 1, frames, stride);
}

SEqStages FlatStages(const std::array<SEqBandParams, kBands>& layout) {
    SEqStages s;
    for (auto& ch : s.channel) {
        ch.volume = 1.0f;
        ch.bands = layout;
        for (auto& b : ch.bands) b.gainDb = 0.0f;
    }
    return s;
}

}  // namespace vl4::eq
