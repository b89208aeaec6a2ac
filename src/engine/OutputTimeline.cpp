/*
 * Keeps two lists, segments and seams, and answers questions about an output frame by searching
 * them, taking both to be in order of output frame. Entries are added at the back, queued output
 * is taken back from there, and what was heard long ago goes from the front. A segment stores no
 * end: it lasts until the next one begins.
 */
#include "engine/OutputTimeline.h"

#include <cmath>
#include <iterator>

namespace vl4::engine {

void COutputTimeline::Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_segments.clear();
}

// Popping the segments at or after the new start keeps the output frames strictly rising, which
// the searches rely on. With starts 0, 500 and 900, adding one at 500 leaves 0 and the new 500.
void COutputTimeline::Add(const Segment& seg) {
    std::lock_guard<std::mutex> lock(m_lock);
    while (!m_segments.empty() && m_segments.back().out >= seg.out) m_segments.pop_back();
    // Long sessions of short loops: what was heard long ago is dropped in halves.
    if (m_segments.size() > 1024) m_segments.erase(m_segments.begin(), m_segments.begin() + 512);
    m_segments.push_back(seg);
}

std::vector<COutputTimeline::Segment> COutputTimeline::Segments() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_segments;
}

void COutputTimeline::Restore(std::vector<Segment> segments) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_segments = std::move(segments);
}

FramePos COutputTimeline::SourceAt(FramePos out, FramePos before) const {
    std::lock_guard<std::mutex> lock(m_lock);
    const Segment* seg = nullptr;
    for (auto it = m_segments.rbegin(); it != m_segments.rend(); ++it) {
        if (it->out <= out) {
            seg = &*it;
            break;
        }
    }
    if (!seg) return before;
    if (seg->delay || seg->held) return seg->src;
    // The factor is output frames per song frame, so the way back divides: for a run from output
    // 1000 and song 500 at factor 2, output 1100 gives 500 + 100 / 2 = 550.
    return seg->src + static_cast<FramePos>(static_cast<double>(out - seg->out) / seg->timeFactor);
}

FramePos COutputTimeline::OutputOf(FramePos src, FramePos fallback) const {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_segments.empty()) return fallback;
    // A song frame can play in several passes, so the last segment alone decides.
    const Segment& last = m_segments.back();
    if (last.delay || src < last.src) return fallback;
    return last.out + static_cast<FramePos>(std::llround(static_cast<double>(src - last.src) * last.timeFactor));
}

bool COutputTimeline::InDelayAt(FramePos out) const {
    std::lock_guard<std::mutex> lock(m_lock);
    for (std::size_t i = m_segments.size(); i-- > 0;) {
        if (m_segments[i].out > out) continue;
        return m_segments[i].delay;
    }
    return false;
}

std::optional<FramePos> COutputTimeline::DelaySourceAt(FramePos out, FramePos end) const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::optional<FramePos> src;
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        if (!m_segments[i].delay || m_segments[i].out > out) continue;
        // The last segment has no successor to bound it, so a delay there ends at `end`; InDelayAt
        // has no such limit and counts it as lasting on.
        const FramePos e = i + 1 < m_segments.size() ? m_segments[i + 1].out : end;
        if (out < e) src = m_segments[i].src;
    }
    return src;
}

std::optional<COutputTimeline::Segment> COutputTimeline::SettingsAt(FramePos heard) const {
    std::lock_guard<std::mutex> lock(m_lock);
    // The scan keeps the last match. With an asked segment at 0, a loop pass at 500 and heard
    // frame 100, the one at 0 counts; an asked segment at 900 would win although it is not heard
    // yet.
    const Segment* target = nullptr;
    for (const auto& seg : m_segments)
        if (seg.out <= heard || !seg.byLoop) target = &seg;
    if (!target) return std::nullopt;
    return *target;
}

std::vector<vl4::audio::SyncId> COutputTimeline::AddSeam(const Seam& seam, FramePos heard) {
    std::vector<vl4::audio::SyncId> done;
    std::lock_guard<std::mutex> lock(m_lock);
    // Counts the seams before the last one heard, which itself stays. With seams at 100, 200 and
    // 300 and heard frame 250, `keep` is 1 and only the seam at 100 goes.
    std::size_t keep = 0;
    while (keep + 1 < m_seams.size() && m_seams[keep + 1].out <= heard) ++keep;
    for (std::size_t i = 0; i < keep; ++i)
        if (m_seams[i].sync != 0) done.push_back(m_seams[i].sync);
    m_seams.erase(m_seams.begin(), m_seams.begin() + static_cast<std::ptrdiff_t>(keep));
    m_seams.push_back(seam);
    return done;
}

std::vector<vl4::audio::SyncId> COutputTimeline::DropSeamsFrom(FramePos from, long* firstDecision) {
    std::vector<vl4::audio::SyncId> dropped;
    std::lock_guard<std::mutex> lock(m_lock);
    if (firstDecision) *firstDecision = -1;
    while (!m_seams.empty() && m_seams.back().out >= from) {
        if (m_seams.back().sync != 0) dropped.push_back(m_seams.back().sync);
        // Seams come off from the back, so each overwrite is an earlier decision and the last one
        // written is the earliest.
        if (firstDecision && m_seams.back().question >= 0) *firstDecision = m_seams.back().question;
        m_seams.pop_back();
    }
    return dropped;
}

long COutputTimeline::HeardAnswer(FramePos heard) const {
    std::lock_guard<std::mutex> lock(m_lock);
    long q = -1;
    for (const auto& seam : m_seams)
        if (seam.out <= heard && seam.question >= 0) q = seam.question;
    return q;
}

}  // namespace vl4::engine
