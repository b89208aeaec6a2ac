#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace vl4::audio {

RateConverter::RateConverter(int channels, int srcRate, int dstRate)
    : m_ch(channels)
    , m_step(static_cast<double>(srcRate) / dstRate)
    , m_table(static_cast<std::size_t>(kPhases + 1) * 2 * kHalf)
    , m_buf(kCapacity * static_cast<std::size_t>(channels))
    , m_kernel(2 * kHalf)
{
    // cutoff below the lower of the two Nyquist frequencies
    const double fc = std::min(1.0, static_cast<double>(dstRate) / srcRate) * 0.92;
    for (int p = 0; p <= kPhases; ++p) {
        const double frac = static_cast<double>(p) / kPhases;
        double sum = 0.0;
        float* row = m_table.data() + static_cast<std::size_t>(p) * 2 * kHalf;
        for (int k = 0; k < 2 * kHalf; ++k) {
            // tap k sits at source offset (k + 1 - kHalf) from the base frame
            const double d = (k + 1 - kHalf) - frac;
            const double x = M_PI * fc * d;
            const double sinc = std::fabs(d) < 1e-12 ? 1.0 : std::sin(x) / x;
            const double u = d / kHalf;  // -1..1
            double win = 0.0;
            if (std::fabs(u) < 1.0) {
                // Blackman window over (-kHalf, kHalf)
                const double t = M_PI * (u + 1.0);
                win = 0.42 - 0.5 * std::cos(t) + 0.08 * std::cos(2.0 * t);
            }
            row[k] = static_cast<float>(fc * sinc * win);
            sum += row[k];
        }
        for (int k = 0; k < 2 * kHalf; ++k) row[k] = static_cast<float>(row[k] / sum);
    }
    Reset();
}

void RateConverter::Reset()
{
    // kHalf frames of silence as history: the first output frame is the first source frame
    std::fill(m_buf.begin(), m_buf.end(), 0.0f);
    m_count = kHalf - 1;
    m_time = kHalf - 1;
    m_flushed = false;
    m_zeros = 0;
}

std::uint64_t RateConverter::Lookahead() const
{
    const double ahead = static_cast<double>(m_count) - m_time - static_cast<double>(m_zeros);
    return ahead > 0 ? static_cast<std::uint64_t>(ahead) : 0;
}

}  // namespace vl4::audio
