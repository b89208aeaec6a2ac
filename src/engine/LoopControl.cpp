#include "engine/LoopControl.h"

namespace vl4::engine {

void CLoopControl::SetSpans(const std::vector<SLoopSpan>& spans) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (spans == m_spans) return;
    m_spans = spans;
    m_version.fetch_add(1);
}

void CLoopControl::ForgetEntryChanges() {
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& sp : m_spans) sp.atEntry = nullptr;
    m_version.fetch_add(1);
}

void CLoopControl::Refresh() {
    if (m_version.load() == m_feederVersion) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_feederSpans = m_spans;
    m_feederVersion = m_version.load();
}

CLoopControl::Stop CLoopControl::NextStop(FramePos from, FramePos reach, std::uint64_t frameBytes,
                                          const EntryRestarts& restarts) const {
    Stop stop;
    for (const auto& sp : m_feederSpans) {
        const FramePos a = sp.startBytes / frameBytes, b = sp.endBytes / frameBytes;
        if (b <= a || b <= from || a > reach) continue;
        // Reading into the loop from before it: the loop's own settings start at its first frame.
        if (sp.hasEntry && from < a && restarts(sp)) {
            if (stop.frame == 0 || a < stop.frame) stop = {a, sp.id, true};
            continue;
        }
        if (stop.frame == 0 || b < stop.frame) stop = {b, sp.id, false};
    }
    return stop;
}

void CLoopControl::EntriesReached(FramePos before, FramePos after, std::uint64_t frameBytes,
                                  const EntryRestarts& restarts,
                                  const std::function<void(FramePos, const SLoopSpan&)>& reached) const {
    for (const auto& sp : m_feederSpans) {
        const FramePos a = sp.startBytes / frameBytes;
        if (!sp.atEntry || a <= before || a > after || sp.endBytes / frameBytes <= a || restarts(sp)) continue;
        reached(a, sp);
    }
}

}  // namespace vl4::engine
