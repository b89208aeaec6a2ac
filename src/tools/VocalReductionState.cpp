/*
 * Ties a slider position, its label and a mixing level to hooks placed on audio streams. Slider
 * moves go through Refresh, which switches the playback hook and then stores the level that
 * ProcessPlayback loads for a block. Export has its own level and installed flag, so the two paths
 * stay independent. The installed flags change even when a callback is empty.
 */
#include "tools/VocalReductionState.h"

#include "tools/VocalReduction.h"

namespace {
constexpr int kTbEndTrack = 8;
}

CVocalReductionState::CVocalReductionState(int level)
    : m_sliderPos(VocalSliderPosition(level)), m_level(HoldVocalLevel(level)) {}

// The old stream loses its hook while m_channel still holds its handle. The new one gets none
// here: a later Refresh or PrepareLevel installs it.
void CVocalReductionState::SetChannel(Channel channel) {
    if (channel == 0) return;
    if (m_playbackInstalled) {
        if (m_hooks.removePlayback) m_hooks.removePlayback(m_channel);
        m_playbackInstalled = false;
    }
    m_channel = channel;
}

void CVocalReductionState::SetLevel(int level) { m_level.store(HoldVocalLevel(level), std::memory_order_relaxed); }

void CVocalReductionState::SetLevelAndRefresh(int level, bool displayOnly) {
    m_sliderPos = VocalSliderPosition(level);
    Refresh(displayOnly);
}

void CVocalReductionState::RefreshFromLevel() {
    m_sliderPos = VocalSliderPosition(GetLevel());
    Refresh(false);
}

void CVocalReductionState::Refresh(bool displayOnly) {
    if (m_channel == 0) return;
    const int level = VocalLevelFromSliderPosition(m_sliderPos);
    m_label = VocalLevelLabel(level);
    if (displayOnly) return;
    if (level > 0) {
        // Repeated slider moves above 0 find the flag set, so the hook goes on once and only the
        // level changes.
        if (!m_playbackInstalled) {
            if (m_hooks.installPlayback) m_hooks.installPlayback(m_channel);
            m_playbackInstalled = true;
        }
        m_level.store(HoldVocalLevel(level), std::memory_order_relaxed);
    } else {
        if (m_playbackInstalled) {
            if (m_hooks.removePlayback) m_hooks.removePlayback(m_channel);
            m_playbackInstalled = false;
        }
        m_level.store(0, std::memory_order_relaxed);
    }
}

bool CVocalReductionState::PrepareLevel(int level) {
    if (m_channel == 0) return false;
    if (HoldVocalLevel(level) > 0 && !m_playbackInstalled) {
        if (m_hooks.installPlayback) m_hooks.installPlayback(m_channel);
        m_playbackInstalled = true;
    }
    return true;
}

std::optional<int> CVocalReductionState::OnSliderNotify(int position, int code) {
    m_sliderPos = position < 0 ? 0 : position > kVocalLevelMax ? kVocalLevelMax : position;
    const int level = VocalLevelFromSliderPosition(m_sliderPos);
    // Code 5, for example, refreshes and returns nothing, while 8 returns the level without
    // refreshing. Codes above 8 only move m_sliderPos.
    if (code < kTbEndTrack) {
        Refresh(false);
        return std::nullopt;
    }
    if (code == kTbEndTrack) return level;
    return std::nullopt;
}

void CVocalReductionState::ApplyToExportChannel(Channel channel, int level) {
    // Stored before the hook goes on, so the first export block already mixes with this level.
    m_exportLevel.store(level, std::memory_order_relaxed);
    if (level > 0) {
        if (!m_exportInstalled) {
            if (m_hooks.installExport) m_hooks.installExport(channel);
            m_exportInstalled = true;
        }
    } else if (m_exportInstalled) {
        if (m_hooks.removeExport) m_hooks.removeExport(channel);
        m_exportInstalled = false;
    }
}

void CVocalReductionState::RemoveExportDSP(Channel channel) {
    if (m_exportInstalled) {
        if (m_hooks.removeExport) m_hooks.removeExport(channel);
        m_exportInstalled = false;
    }
    m_exportLevel.store(0, std::memory_order_relaxed);
}

void CVocalReductionState::ProcessPlayback(std::int16_t* samples, std::size_t sampleCount) const {
    // One load per call, so a level change takes effect between blocks and not inside one.
    VocalReducePcm16(samples, sampleCount, m_level.load(std::memory_order_relaxed));
}

void CVocalReductionState::ProcessExport(float* samples, std::size_t sampleCount) const {
    VocalReduceFloat(samples, sampleCount, m_exportLevel.load(std::memory_order_relaxed));
}
