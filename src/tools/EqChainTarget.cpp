#include "tools/EqChainTarget.h"

using vl4::audio::ChannelSelect;

// The stages end with their stream (they call nothing of ours), so the target may
// outlive the stream or die first.
CEqChainTarget::~CEqChainTarget() = default;

void CEqChainTarget::SetStages(const vl4::eq::SEqStages& stages) {
    if (!m_chain) return;
    if (!Installed()) {
        m_ids[0] = m_chain->AddGain(ChannelSelect::Left, 0);
        m_ids[1] = m_chain->AddGain(ChannelSelect::Right, 0);
        m_ids[2] = m_chain->AddPeakEq(ChannelSelect::Left, 0);
        m_ids[3] = m_chain->AddPeakEq(ChannelSelect::Right, 0);
    }
    for (int c = 0; c < 2; ++c) {
        const vl4::eq::SEqChannelStage& st = stages.channel[static_cast<std::size_t>(c)];
        m_chain->SetGain(m_ids[static_cast<std::size_t>(c)], st.volume);
        for (int b = 0; b < vl4::eq::kBands; ++b) {
            const auto& band = st.bands[static_cast<std::size_t>(b)];
            vl4::audio::PeakBand pb;
            pb.centerHz = band.centreHz;
            pb.bandwidthOct = band.octaves;
            pb.q = 0.0f;
            pb.gainDb = band.gainDb;
            m_chain->SetBand(m_ids[static_cast<std::size_t>(2 + c)], b, pb);
        }
    }
}
