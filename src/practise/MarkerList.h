/*
 * A fixed-size marker store that is addressed by index and hands out pointers into its own array,
 * so a deletion can make a held pointer show a different marker.
 */
#pragma once
// The named time markers of the open song (at most 100). Refusals come back
// as results; the caller beeps.
#include <string>


struct SMarkerRecord {
    std::string name;
    double time = 0.0;
};

class CMarkerList {
public:
    static constexpr int kMaxMarkers = 100;

    CMarkerList() { ResetMarkers(); }

    void SetSongLength(double seconds) { m_songLength = seconds; }
    double GetSongLength() const { return m_songLength; }

    int GetCount() const { return m_count; }
    SMarkerRecord* GetMarker(int index);
    const SMarkerRecord* GetMarker(int index) const;
    double GetMarkerTime(int index) const;
    int AddMarker(const std::string& name, double time);
    int MoveMarker(int index, double time);
    void DeleteMarker(int index);
    void ClearMarkers();
    void ResetMarkers();
    bool ShiftForInsert(double time, double duration);
    bool ShiftForCut(double cutStart, double cutEnd);
    std::string NextMarkerName() const;

private:
    // Slots from 0 to m_count - 1 are in use; the accessors refuse other indexes.
    int m_count = 0;
    SMarkerRecord m_markers[kMaxMarkers];
    // While this is 0, AddMarker refuses.
    double m_songLength = 0.0;
};
