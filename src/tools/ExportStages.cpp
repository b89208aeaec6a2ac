/*
 * Sets an export's equaliser stages and shared vocal level for each segment; the vocal hook is
 * added at the first level above 0 and stays until destruction.
 */
#include "tools/ExportStages.h"

#include "tools/EqProModel.h"
#include "tools/VocalReduction.h"

CExportStages::CExportStages(vl4::audio::EffectChain* chain) : m_chain(chain), m_eq(chain) {}

CExportStages::~CExportStages() {
    if (m_vocal != vl4::audio::kNoStage) m_chain->Remove(m_vocal);
}

void CExportStages::Apply(const CEqSettings& eq, int vocalLevel) {
    m_eq.SetStages(CEqProModel::ApplyGains(eq));
    m_level->store(HoldVocalLevel(vocalLevel));
    if (vocalLevel > 0 && m_vocal == vl4::audio::kNoStage) {
        // The lambda holds its own reference to the level, so later Apply calls reach it.
        m_vocal = m_chain->AddDspFloat(
            [level = m_level](float* samples, std::size_t frames, int channels) {
                VocalReduceFloat(samples, frames * static_cast<std::size_t>(channels), level->load());
            },
            2);
    }
}
