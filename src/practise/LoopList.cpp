/*
 * Keeps the loops in a fixed array whose first m_count slots are complete, in the order they were
 * finished, while the slot after them holds the one being made. An edge set by the user goes into
 * that slot, and the loop joins the count once both edges are there. Searches by time, deletion
 * and the shifts for inserted or cut audio work on the complete loops only. During playback,
 * AdvanceLoopPass decides at the end of a pass whether the loop repeats, and RestartLoop prepares
 * it for its next use. Indexes and record pointers name slots, so a deletion makes them refer to
 * other loops.
 */
#include "practise/LoopList.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "practise/TimeText.h"

namespace {

// The number after a one-letter prefix as atoi reads it, kept inside int so
// that adding one cannot overflow.
int NumberAfterPrefix(const std::string& name) {
    errno = 0;
    long v = std::strtol(name.c_str() + 1, nullptr, 10);
    if (v > INT_MAX - 1) v = INT_MAX - 1;
    if (v < INT_MIN) v = INT_MIN;
    return static_cast<int>(v);
}
}  // namespace

void SLoopRecord::Reset() {
    name.clear();
    bypass = 0;
    // IsSet takes a negative edge as not yet placed, so -1 and not 0 must mark an empty slot: 0 is
    // a valid start.
    start = end = -1.0;
    pitch = tempo = repeatCount = passes = delay = 0;
    stStartTempo = stEndTempo = stCurrentTempo = stPercentChange = stEndReached = stOff = 0;
    eqPresetName.clear();
    eq.CopyFrom(nullptr);
    vrLevel = 0;
}

CLoopList::CLoopList() {
    for (SLoopRecord& r : m_slots) r.Reset();
}

void CLoopList::InitEqSettings(int kind) {
    // Unused slots are initialised too, since loops are later made in them or moved into them.
    for (SLoopRecord& r : m_slots) r.eq.Init(kind);
}

// Gives complete loops only; the one being made is reached through Slot. The pointer leads into
// the array, so after DeleteLoop it may show the following loop or an empty record.
SLoopRecord* CLoopList::GetLoop(int index) {
    return index >= 0 && index < m_count ? &m_slots[index] : nullptr;
}

const SLoopRecord* CLoopList::GetLoop(int index) const {
    return index >= 0 && index < m_count ? &m_slots[index] : nullptr;
}

std::string CLoopList::GetLoopName(int index) const {
    const SLoopRecord* r = GetLoop(index);
    return r ? r->name : std::string();
}

double CLoopList::GetLoopStart(int index) const {
    if (index >= 0 && index < m_count) return m_slots[index].start;
    // Index m_count asks for the loop being made, whose edge may still be -1. With a full list
    // IsNewLoopComplete looks at the last slot, which is set, so this never reads past the array.
    if (index == m_count && !IsNewLoopComplete()) return m_slots[index].start;
    return -1.0;
}

double CLoopList::GetLoopEnd(int index) const {
    if (index >= 0 && index < m_count) return m_slots[index].end;
    if (index == m_count && !IsNewLoopComplete()) return m_slots[index].end;
    return -1.0;
}

int CLoopList::GetLoopDelay(int index) const {
    if (index < 0 || index >= m_count) return 0;
    return m_slots[index].delay;
}

bool CLoopList::IsLoopComplete(int index) const {
    return index >= 0 && index < kMaxLoops && m_slots[index].IsSet();
}

bool CLoopList::IsNewLoopComplete() const {
    return m_count >= kMaxLoops ? m_slots[kMaxLoops - 1].IsSet() : m_slots[m_count].IsSet();
}

bool CLoopList::IsLoopBypassed(int index) const {
    if (index < 0 || index >= m_count) return false;
    return m_slots[index].bypass != 0 || m_bypassAll != 0;
}

int CLoopList::IsSpeedTrainingBypassed(int index) const {
    if (index < 0 || index >= m_count) return 0;
    return m_slots[index].stOff;
}

// Returns the first match in slot order, not in time order. The 0.001 s tolerance lets a position
// just outside an edge count: 9.9995 is in a loop from 10 to 12. With ignoreBypassed, the
// bypass-all flag hides every loop.
int CLoopList::FindLoopAt(double time, bool ignoreBypassed) const {
    if (ignoreBypassed && m_bypassAll) return -1;
    for (int i = 0; i < m_count; ++i) {
        const SLoopRecord& r = m_slots[i];
        if (ignoreBypassed && r.bypass != 0) continue;
        if (r.start <= time + 0.001 && r.end >= time - 0.001) return i;
    }
    return -1;
}

// Unlike FindLoopAt it allows no tolerance at the edges. If no loop applies, only index is
// written, as -1, and the caller's other values stay as they were.
bool CLoopList::GetSettingsAt(double time, int& pitch, int& tempo, std::string& presetName, CEqSettings& eq,
                              int& level, int& index) const {
    if (!m_bypassAll) {
        for (int i = 0; i < m_count; ++i) {
            const SLoopRecord& r = m_slots[i];
            if (r.bypass != 0 || !(r.start <= time && time <= r.end)) continue;
            pitch = r.pitch;
            // With speed training on, the tempo is that of the current pass.
            tempo = r.stOff == 1 ? r.tempo : r.stCurrentTempo;
            presetName = r.eqPresetName;
            eq.CopyFrom(&r.eq);
            level = r.vrLevel;
            index = i;
            return true;
        }
    }
    index = -1;
    return false;
}

int CLoopList::GetLoopSettings(int index, double& start, double& end, int& pitch, int& tempo, CEqSettings& eq,
                               int& level) const {
    const SLoopRecord* r = GetLoop(index);
    if (!r) return -1;
    start = r->start;
    end = r->end;
    pitch = r->pitch;
    // This is the loop's own tempo, even while speed training runs at another.
    tempo = r->tempo;
    eq.CopyFrom(&r->eq);
    level = r->vrLevel;
    return index;
}

// n counts loops by start time, but the result is the slot index that the other methods take. Only
// a list of indexes is sorted, so the slots stay put: with starts 30, 10 and 20, n = 0 returns 1.
int CLoopList::GetLoopSettingsSorted(int n, double& start, double& end, int& pitch, int& tempo, CEqSettings& eq,
                                     int& level) const {
    if (n < 0 || n >= m_count) return -1;
    std::vector<std::pair<int, double>> order;
    order.reserve(static_cast<std::size_t>(m_count));
    for (int i = 0; i < m_count; ++i) order.emplace_back(i, m_slots[i].start);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return GetLoopSettings(order[static_cast<std::size_t>(n)].first, start, end, pitch, tempo, eq, level);
}

// Finds the latest start strictly before t among loops not bypassed themselves; the bypass-all
// flag is not consulted. A time outside the song gives -1.
double CLoopList::GetPrevLoopStart(double t) const {
    if (t < 0 || t > m_songLength) return -1.0;
    int best = -1;
    for (int i = 0; i < m_count; ++i) {
        const SLoopRecord& r = m_slots[i];
        if (r.bypass == 1 || !(r.start < t)) continue;
        if (best < 0 || r.start >= m_slots[best].start) best = i;
    }
    return best < 0 ? -1.0 : m_slots[best].start;
}

double CLoopList::GetNextLoopStart(double t) const {
    // Starts less than 0.07 s ahead are skipped: from 19.95 the search begins at 20.02 and passes
    // over a loop starting at 20.
    const double u = t + 0.07;
    if (u < 0 || u > m_songLength) return -1.0;
    int best = -1;
    for (int i = 0; i < m_count; ++i) {
        const SLoopRecord& r = m_slots[i];
        if (r.bypass == 1 || !(r.start >= u)) continue;
        if (best < 0 || r.start < m_slots[best].start) best = i;
    }
    return best < 0 ? -1.0 : m_slots[best].start;
}

// Looks for another loop's edge within the range widened by 0.01 s, so loops keep a small gap: 5
// to 8 collides with a loop starting at 8.005. A loop enclosing the whole range has no edge in it;
// SetNewLoopEdge rules that case out first with IsInsideAnyLoop.
bool CLoopList::Overlaps(int skipIndex, double start, double end) const {
    const double lo = start - 0.01, hi = end + 0.01;
    for (int i = 0; i < m_count; ++i) {
        if (i == skipIndex) continue;
        const SLoopRecord& r = m_slots[i];
        if ((r.start >= lo && r.start <= hi) || (r.end >= lo && r.end <= hi)) return true;
    }
    return false;
}

bool CLoopList::IsInsideAnyLoop(double t) const {
    for (int i = 0; i < m_count; ++i) {
        const SLoopRecord& r = m_slots[i];
        if (r.start - 0.01 <= t && t <= r.end + 0.01) return true;
    }
    return false;
}

// The last slot named L plus a digit decides, and other names are passed over: L1, Verse, L4 gives
// L5. An empty list gives L1.
std::string CLoopList::NextLoopName() const {
    std::string result = "L1";
    for (int i = 0; i < m_count; ++i) {
        const std::string& n = m_slots[i].name;
        if (n.size() >= 2 && n[0] == 'L' && std::isdigit(static_cast<unsigned char>(n[1])))
            result = timetext::Format("L%d", NumberAfterPrefix(n) + 1);
    }
    return result;
}

int CLoopList::SetNewLoopStart(double start, const SLoopValues& values, int& newIndex) {
    return SetNewLoopEdge(0, start, values, newIndex);
}

int CLoopList::SetNewLoopEnd(double end, const SLoopValues& values, int& newIndex) {
    return SetNewLoopEdge(1, end, values, newIndex);
}

// The edges may come in either order. The return value is -1 for a refusal, otherwise a slot
// index, and does not tell whether the loop is finished; newIndex does. With two loops present,
// the first edge returns 2 with newIndex -1, and the second returns 2 with newIndex 2. A refusal
// changes nothing in the slot, so an edge placed earlier remains.
int CLoopList::SetNewLoopEdge(int edge, double t, const SLoopValues& v, int& newIndex) {
    newIndex = -1;
    auto refuse = [] { return -1; };
    if (m_count >= kMaxLoops) return refuse();
    // This also refuses while no song length has been set, as it starts at 0.
    if (m_songLength < 0.2) return refuse();
    if (edge == 0) {
        if (t < 0) t = 0;
        if (t > m_songLength) t = m_songLength - 0.01;
    } else {
        if (t < 0.01) t = 0.01;
        if (t > m_songLength) t = m_songLength;
    }
    if (IsInsideAnyLoop(t)) return refuse();
    SLoopRecord& slot = m_slots[m_count];
    if (edge == 0 && slot.end >= 0) {
        if (t >= slot.end) return refuse();
        if (Overlaps(m_count, t, slot.end)) return refuse();
    }
    if (edge == 1 && slot.start >= 0) {
        if (t <= slot.start) return refuse();
        // The new edge can be clear of every loop and still close a range around one: with a loop
        // at 10 to 12, a start at 5 and an end at 15 pass the point test but are caught here.
        if (Overlaps(m_count, slot.start, t)) return refuse();
    }
    // The second edge writes all the values again, so those passed with it win. An automatic name
    // stays the same, because NextLoopName does not count the unfinished slot.
    slot.name = v.name.empty() ? NextLoopName() : v.name;
    slot.bypass = v.bypass;
    if (edge == 0) slot.start = t;
    else slot.end = t;
    slot.pitch = v.pitch;
    slot.tempo = v.tempo;
    slot.repeatCount = v.repeatCount;
    slot.passes = 0;
    slot.delay = v.delay;
    slot.stStartTempo = v.stStartTempo;
    slot.stEndTempo = v.stEndTempo;
    slot.stCurrentTempo = v.stStartTempo;
    slot.stPercentChange = v.stPercentChange;
    slot.stEndReached = 0;
    slot.stOff = v.stOff;
    slot.eqPresetName = v.eqPresetName;
    slot.eq.CopyFrom(v.eq);
    slot.vrLevel = v.vrLevel;
    if (slot.IsSet()) {
        // Until this point the other methods treat the slot as no loop.
        ++m_count;
        newIndex = m_count - 1;
        return newIndex;
    }
    return m_count;
}

// Reaches any slot, the loop being made included. kUnchanged keeps a number as it is, since 0 is a
// real value for pitch and level; a null eq keeps the equaliser.
void CLoopList::SetLoopValues(int index, int pitch, int tempo, const CEqSettings* eq, int level) {
    if (index < 0 || index >= kMaxLoops) return;  // a wrong index changes nothing
    SLoopRecord& r = m_slots[index];
    if (pitch != kUnchanged) r.pitch = pitch;
    if (tempo != kUnchanged) r.tempo = tempo;
    if (eq) r.eq.CopyFrom(eq);
    if (level != kUnchanged) r.vrLevel = level;
}

void CLoopList::SetLoopEqName(int index, const std::string& name) {
    if (SLoopRecord* r = GetLoop(index)) r->eqPresetName = name;
}

// A loop must stay longer than 0.01 s and clear of the others, or the move is refused and nothing
// changes. The song length is not tested here; NudgeTarget limits the time beforehand.
bool CLoopList::MoveLoopEdge(int i, int edge, double t) {
    if (i < 0 || i >= m_count) return false;
    SLoopRecord& r = m_slots[i];
    if (edge == 1) {
        if (Overlaps(i, r.start, t) || t < 0 || !(r.start + 0.01 < t)) return false;
        r.end = t;
        return true;
    }
    if (edge == 0) {
        if (Overlaps(i, t, r.end) || t < 0 || !(r.end - 0.01 > t)) return false;
        r.start = t;
        return true;
    }
    return false;
}

bool CLoopList::MoveLoopEdgeOf(const SLoopRecord* record, int edge, double t) {
    for (int i = 0; i < m_count; ++i) {
        // The record is recognised by its address, so it must be a pointer into this list and not
        // a copy.
        if (&m_slots[i] == record) return MoveLoopEdge(i, edge, t);
    }
    return false;
}

bool CLoopList::DeleteLoop(int i) {
    if (i >= 0 && i < m_count) {
        // A half-made loop goes with any deletion: left in its slot, it would
        // come back as the loop being made once the list grows again.
        if (m_count < kMaxLoops) m_slots[m_count].Reset();
        // Copying upwards from the gap keeps the order and overwrites no record before it has
        // moved. The last slot is then a duplicate, which the reset below empties.
        for (int k = i; k + 1 < m_count; ++k) CopyRecord(k + 1, k);
        --m_count;
        m_slots[m_count].Reset();
        return true;
    }
    // Beyond the complete loops this only empties the slot, which drops a half-made loop; the
    // count stays.
    if (i >= m_count && i < kMaxLoops) {
        m_slots[i].Reset();
        return true;
    }
    return false;
}

bool CLoopList::ClearLoops() {
    while (m_count > 0) DeleteLoop(0);
    // With no complete loops the line above deletes nothing, so this is what removes a half-made
    // one.
    for (SLoopRecord& r : m_slots) r.Reset();
    return true;
}

void CLoopList::ResetLoops() {
    for (SLoopRecord& r : m_slots) r.Reset();
    m_count = 0;
}

// Inserting 5 s moves a loop at 10 to 20 to 15 to 25 if the insert is at 8, and stretches it to 10
// to 25 if it is at 15. At exactly 10 the start stays, so the new audio falls inside the loop.
bool CLoopList::ShiftForInsert(double t, double d) {
    bool moved = false;
    for (int i = 0; i < m_count; ++i) {
        SLoopRecord& r = m_slots[i];
        if (r.start > t) { r.start += d; moved = true; }
        if (r.end > t) { r.end += d; moved = true; }
    }
    return moved;
}

// Cutting 5 to 8 moves a loop at 10 to 12 to 7 to 9, shortens one at 4 to 12 to 4 to 9, and
// deletes one at 6 to 12, because an edge was cut away. An edge exactly on a cut point counts as
// cut.
bool CLoopList::ShiftForCut(double t1, double t2) {
    const double d = t2 - t1;
    bool changed = false;
    int i = 0;
    while (i < m_count) {
        SLoopRecord& r = m_slots[i];
        if ((r.start >= t1 && r.start <= t2) || (r.end >= t1 && r.end <= t2)) {
            DeleteLoop(i);
            changed = true;
            // The next loop has moved into slot i, so i must not advance.
            continue;
        }
        if (r.start < t1 && t2 < r.end) {
            r.end -= d;
            changed = true;
        } else if (t2 < r.start) {
            r.start -= d;
            r.end -= d;
            changed = true;
        }
        ++i;
    }
    return changed;
}

void CLoopList::CopyRecord(int from, int to) {
    if (from < 0 || from >= kMaxLoops || to < 0 || to >= kMaxLoops || from == to) return;
    m_slots[to] = m_slots[from];
}

// Works on the state alone, leaving the record untouched, so a caller can also run it on a copy of
// the state.
bool CLoopList::AdvancePass(const SLoopRecord& r, SLoopPassState& s) {
    if (r.stOff == 1) {
        if (r.repeatCount == -1) return true;
        ++s.passes;
        // The count is of repeats after the first pass: a repeatCount of 2 gives true, true,
        // false, so the loop plays three times.
        return !(s.passes > r.repeatCount);
    }
    // The change is in hundredths of a percent of the start tempo: 500 with a start of 8000 gives
    // a step of 400. With an end of 9000 the passes run at 8000, 8400, 8800 and 9000, then the
    // looping ends. repeatCount plays no part.
    const int step = static_cast<int>(std::trunc(r.stPercentChange / 100.0 / 100.0 * r.stStartTempo));
    s.stCurrentTempo += step;
    // A negative change ramps downwards, so the comparison turns round.
    const bool overshot = r.stPercentChange >= 0 ? s.stCurrentTempo > r.stEndTempo : s.stCurrentTempo < r.stEndTempo;
    if (!overshot) return true;
    if (s.stEndReached == 1) {
        // Cleared so that the next ramp gets its pass at the end tempo again. The tempo is left
        // beyond the end until RestartPass sets it back.
        s.stEndReached = 0;
        return false;
    }
    s.stEndReached = 1;
    s.stCurrentTempo = r.stEndTempo;
    return true;
}

void CLoopList::RestartPass(const SLoopRecord& r, SLoopPassState& s) {
    s.passes = 0;
    s.stCurrentTempo = r.stStartTempo;
}

bool CLoopList::AdvanceLoopPass(int i) {
    // An unknown index answers true, as if the loop went on.
    if (i < 0 || i >= m_count) return true;
    SLoopPassState s = GetPassState(i);
    const bool again = AdvancePass(m_slots[i], s);
    SetPassState(i, s);
    return again;
}

void CLoopList::RestartLoop(int i) {
    if (i < 0 || i >= m_count) return;
    SLoopPassState s = GetPassState(i);
    RestartPass(m_slots[i], s);
    SetPassState(i, s);
}

SLoopPassState CLoopList::GetPassState(int i) const {
    if (i < 0 || i >= m_count) return {};
    const SLoopRecord& r = m_slots[i];
    return {r.passes, r.stCurrentTempo, r.stEndReached};
}

void CLoopList::SetPassState(int i, const SLoopPassState& s) {
    if (i < 0 || i >= m_count) return;
    SLoopRecord& r = m_slots[i];
    r.passes = s.passes;
    r.stCurrentTempo = s.stCurrentTempo;
    r.stEndReached = s.stEndReached;
}

int CLoopList::ResetLoopPasses() {
    // Only the counts go back to zero; a speed-training ramp keeps its tempo.
    for (int i = 0; i < m_count; ++i) m_slots[i].passes = 0;
    return m_count;
}

// The fourteen lines of a loop's details panel.
std::vector<std::string> CLoopList::HoverPanelLines(const SLoopRecord& r) {
    using timetext::Format;
    std::vector<std::string> lines;
    lines.push_back(r.name + " - details:");
    lines.push_back(Format("   Loop Bypass: %s", r.bypass == 1 ? "yes" : "no"));
    // Pitch, tempos and percentages are stored in hundredths: 10000 prints as 100.00.
    lines.push_back(Format("   Pitch: %.2f", r.pitch / 100.0));
    lines.push_back(Format("   Tempo: %.2f", r.tempo / 100.0));
    lines.push_back(Format("      EQ: %s", r.GetEqDisplayName().c_str()));
    lines.push_back(Format("      VR: %d", r.vrLevel));
    lines.push_back(r.repeatCount == -1 ? std::string("   Count: infinite") : Format("   Count: %d", r.repeatCount));
    lines.push_back(Format("   Delay: %d", r.delay));
    lines.push_back("Speed Training...");
    lines.push_back(Format("   Start Tempo: %.2f", r.stStartTempo / 100.0));
    lines.push_back(Format("     End Tempo: %.2f", r.stEndTempo / 100.0));
    lines.push_back(Format("      %% Change: %.2f", r.stPercentChange / 100.0));
    lines.push_back(Format("     ST Bypass: %s", r.stOff == 1 ? "yes" : "no"));
    lines.push_back(" ");
    return lines;
}
