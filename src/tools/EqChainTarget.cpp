#include "tools/EqChainTarget.h"

using vl4::audio::ChannelSelect;

// The stages end with their stream (they call nothing of ours), so the target may
// outlive the stream or die first.
CEqChainTarget::~CEqChainTarget() = default;

namespace {
// Only stores values (the chain's setters are atomic), so it may run on the audio thread.
void StoreStages(vl4::audio::EffectChain& chain, const std::array<vl4::audio::StageId, 4>& ids,
                 const vl4::eq::SEqStages& stages) {
    for (int c = 0; c < 2; ++c) {
        const vl4::eq::SEqChannelStage& st = stages.channel[static_cast<std::size_t>(c)];
        chain.SetGain(ids[static_cast<std::size_t>(c)], st.volume);
        for (int b = 0; b < vl4::eq::kBands; ++b) {
            const auto& band = st.bands[static_cast<std::size_t>(b)];
            vl4::audio::PeakBand pb;
            pb.centerHz = band.centreHz;
            pb.bandwidthOct = band.octaves;
            pb.q = 0.0f;
            pb.gainDb = band.gainDb;
            chain.SetBand(ids[static_cast<std::size_t>(2 + c)], b, pb);
        }
    }
}
}  // namespace

void CEqChainTarget::SetStages(const vl4::eq::SEqStages& stages) {
    if (!m_chain) return;
    if (!Installed()) {
        m_ids[0] = m_chain->AddGain(ChannelSelect::Left, 0);
        m_ids[1] = m_chain->AddGain(ChannelSelect::Right, 0);
        m_ids[2] = m_chain->AddPeakEq(ChannelSelect::Left, 0);
        m_ids[3] = m_chain->AddPeakEq(ChannelSelect::Right, 0);
    }
    StoreStages(*m_chain, m_ids, stages);
}

std::function<void()> CEqChainTarget::StagesChange(const vl4::eq::SEqStages& stages) {
    if (!m_chain || !Installed()) return {};
    // The chain outlives the change: both belong to the same output stream.
    return [chain = m_chain, ids = m_ids, stages] { StoreStages(*chain, ids, stages); };
}
