/*
 * Keeps the markers in the first m_count slots of a fixed array, in the order they were added
 * rather than by time. Adding appends, deleting closes the gap, and the two shift methods move
 * marker times when song time is inserted or cut. Indexes after a deleted marker drop by one.
 */
#include "practise/MarkerList.h"

#include <cctype>
#include <climits>
#include <cstdlib>

#include "practise/TimeText.h"

SMarkerRecord* CMarkerList::GetMarker(int index) {
    return index >= 0 && index < m_count ? &m_markers[index] : nullptr;
}

const SMarkerRecord* CMarkerList::GetMarker(int index) const {
    return index >= 0 && index < m_count ? &m_markers[index] : nullptr;
}

double CMarkerList::GetMarkerTime(int index) const {
    return index >= 0 && index < m_count ? m_markers[index].time : -1.0;
}

int CMarkerList::AddMarker(const std::string& name, double t) {
    auto refuse = [] { return 0; };
    if (m_count >= kMaxMarkers) return refuse();
    if (m_songLength == 0.0) return refuse();
    // Clamping comes before the duplicate check, so two times past the end of the song count as
    // the same place.
    if (t < 0) t = 0;
    if (t > m_songLength) t = m_songLength;
    for (int i = 0; i < m_count; ++i) {
        if (m_markers[i].time == t) return refuse();
    }
    const std::string n = name.empty() ? NextMarkerName() : name;
    m_markers[m_count].name = n;
    m_markers[m_count].time = t;
    ++m_count;
    return 1;
}

int CMarkerList::MoveMarker(int index, double t) {
    // Written as !(t >= 0) so that NaN is refused along with negative times.
    if (index < 0 || index >= m_count || !(t >= 0)) return 0;
    m_markers[index].time = t;
    return 1;
}

void CMarkerList::DeleteMarker(int index) {
    if (index < 0 || index >= m_count) return;
    for (int k = index; k + 1 < m_count; ++k) m_markers[k] = m_markers[k + 1];
    --m_count;
    m_markers[m_count].name.clear();
    m_markers[m_count].time = 0.0;
}

void CMarkerList::ClearMarkers() {
    while (m_count > 0) DeleteMarker(0);
}

void CMarkerList::ResetMarkers() {
    for (SMarkerRecord& m : m_markers) m.time = 0.0;
    m_count = 0;
}

bool CMarkerList::ShiftForInsert(double t, double d) {
    bool moved = false;
    for (int i = 0; i < m_count; ++i) {
        // A marker exactly at the insert point stays. Inserting 4 s at 10 moves 10.5 to 14.5.
        if (m_markers[i].time > t) {
            m_markers[i].time += d;
            moved = true;
        }
    }
    return moved;
}

bool CMarkerList::ShiftForCut(double t1, double t2) {
    const double d = t2 - t1;
    bool changed = false;
    int i = 0;
    while (i < m_count) {
        const double t = m_markers[i].time;
        if (t >= t1 && t <= t2) {
            DeleteMarker(i);
            changed = true;
            // DeleteMarker moved the next marker into slot i, so i must not advance. Cutting 10 to
            // 14 from 9, 12, 15 leaves 9, 11.
            continue;
        }
        if (t > t2) {
            m_markers[i].time -= d;
            changed = true;
        }
        ++i;
    }
    return changed;
}

std::string CMarkerList::NextMarkerName() const {
    std::string result = "M1";
    for (int i = 0; i < m_count; ++i) {
        const std::string& n = m_markers[i].name;
        if (n.size() >= 2 && n[0] == 'M' && std::isdigit(static_cast<unsigned char>(n[1]))) {
            long v = std::strtol(n.c_str() + 1, nullptr, 10);
            // Limits the number so that adding 1 cannot overflow an int.
            if (v > INT_MAX - 1) v = INT_MAX - 1;
            result = timetext::Format("M%d", static_cast<int>(v) + 1);
        }
    }
    return result;
}
