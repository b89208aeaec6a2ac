#pragma once
// The equaliser's stages on a stream's effect chain: volume left, volume right,
// peaking equaliser left, peaking equaliser right, all at priority 0 (after the
// vocal-reduction hook, which runs at priority 2). The stages are put on the chain
// at the first SetStages; they end with the stream. Make a new target for each new stream.
#include "platform/audio/Effects.h"
#include "tools/VeltranoEQProDlg.h"

#include <array>

class CEqChainTarget : public CEqEffectTarget {
public:
    explicit CEqChainTarget(vl4::audio::EffectChain* chain) : m_chain(chain) {}
    ~CEqChainTarget() override;
    CEqChainTarget(const CEqChainTarget&) = delete;
    CEqChainTarget& operator=(const CEqChainTarget&) = delete;

    void SetStages(const vl4::eq::SEqStages& stages) override;
    std::function<void()> StagesChange(const vl4::eq::SEqStages& stages) override;
    vl4::audio::EffectChain* Chain() const { return m_chain; }
    bool Installed() const { return m_ids[0] != vl4::audio::kNoStage; }

private:
    vl4::audio::EffectChain* m_chain;
    std::array<vl4::audio::StageId, 4> m_ids{};
};
