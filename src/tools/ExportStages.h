#pragma once
// The equaliser and vocal-reduction stages of an export, on the export's own
// effect chain: the stages playback runs (the equaliser's four stages at priority 0,
// the vocal reduction's float hook at priority 2 before them), set per segment
// from its equaliser value and vocal-reduction level.
#include "engine/EqSettings.h"
#include "platform/audio/Effects.h"
#include "tools/EqChainTarget.h"

#include <atomic>
#include <memory>

class CExportStages {
public:
    explicit CExportStages(vl4::audio::EffectChain* chain);
    ~CExportStages();
    CExportStages(const CExportStages&) = delete;
    CExportStages& operator=(const CExportStages&) = delete;

    // The segment's equaliser value (flat when it holds none) and vocal level (0 = off).
    void Apply(const CEqSettings& eq, int vocalLevel);

private:
    vl4::audio::EffectChain* m_chain;
    CEqChainTarget m_eq;
    std::shared_ptr<std::atomic<int>> m_level = std::make_shared<std::atomic<int>>(0);
    vl4::audio::StageId m_vocal = vl4::audio::kNoStage;
};
