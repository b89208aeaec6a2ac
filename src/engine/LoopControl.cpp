#include "engine/LoopControl.h"

namespace vl4::engine {

void CLoopControl::SetSpans(const std::vector<SLoopSpan>& spans) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Spans compare without their stage changes: after a new stream the ones kept have
    // none, so the next spans handed over are taken even when they compare equal.
    if (spans == m_spans && !m_changesGone) return;
    m_spans = spans;
    m_changesGone = false;
    m_version.fetch_add(1);
}

void CLoopControl::NewStream(std::uint64_t frameBytes) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& sp : m_spans) sp.atEntry = nullptr;
    m_changesGone = true;
    m_frameBytes = frameBytes;
    m_version.fetch_add(1);
}

void CLoopControl::Refresh() {
    if (m_version.load() == m_feederVersion) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_feederLoops.clear();
    if (m_frameBytes > 0) {
        for (const auto& sp : m_spans) m_feederLoops.push_back({sp.startBytes / m_frameBytes, sp.endBytes / m_frameBytes, sp});
    }
    m_feederVersion = m_version.load();
}

CLoopControl::Stop CLoopControl::NextStop(FramePos from, FramePos reach, const EntryRestarts& restarts) const {
    Stop stop;
    for (const auto& loop : m_feederLoops) {
        const FramePos a = loop.start, b = loop.end;
        if (b <= a || b <= from || a > reach) continue;
        // Reading into the loop from before it: the loop's own settings start at its first frame.
        if (loop.span.hasEntry && from < a && restarts(loop.span)) {
            if (stop.frame == 0 || a < stop.frame) stop = {a, loop.span.id, true};
            continue;
        }
        if (stop.frame == 0 || b < stop.frame) stop = {b, loop.span.id, false};
    }
    return stop;
}

void CLoopControl::EntriesReached(FramePos before, FramePos after, const EntryRestarts& restarts,
                                  const std::function<void(FramePos, const SLoopSpan&)>& reached) const {
    for (const auto& loop : m_feederLoops) {
        const FramePos a = loop.start;
        if (!loop.span.atEntry || a <= before || a > after || loop.end <= a || restarts(loop.span)) continue;
        reached(a, loop.span);
    }
}

}  // namespace vl4::engine
