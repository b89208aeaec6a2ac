#pragma once
// The song's marks: its loops, its markers and the settings that apply outside
// every loop. No widgets: views subscribe to its change notices and draw it;
// refusals come back as results and the caller beeps.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/EqSettings.h"
#include "practise/LoopList.h"
#include "practise/MarkerList.h"

// A marker or loop edge the user points at (the chart's hit test finds it).
struct SChartDragTarget {
    int kind = 0;   // 0 marker, 1 loop edge, 2 selection edge, 3 position cursor
    int index = 0;  // marker or loop index; -1 for the selection and the cursor
    int edge = 0;   // 0 start, 1 end
};

class CSongMarks {
public:
    static constexpr int kUnchanged = CLoopList::kUnchanged;

    // What a change touched; `removed` when loops or markers went away (indices
    // held by a view may point elsewhere now).
    struct SChange {
        bool loops = false;
        bool markers = false;
        bool defaults = false;
        bool removed = false;
    };
    using Listener = std::function<void(const SChange&)>;

    CSongMarks() = default;
    CSongMarks(const CSongMarks&) = delete;
    CSongMarks& operator=(const CSongMarks&) = delete;

    // Returns an id for Unsubscribe.
    int Subscribe(Listener listener);
    void Unsubscribe(int id);

    const CLoopList& Loops() const { return m_loops; }
    const CMarkerList& Markers() const { return m_markers; }
    // Record edits made in place (the loop dialog, the project reader); call
    // Changed when done.
    CLoopList& EditLoops() { return m_loops; }
    CMarkerList& EditMarkers() { return m_markers; }
    void Changed(const SChange& change);

    void InitEqSettings(int kind);
    void SetSongLength(double seconds);
    double GetSongLength() const { return m_loops.GetSongLength(); }

    // Settings outside loops; a value out of range leaves the setting as it is.
    int GetDefaultPitch() const { return m_defaultPitch; }
    void SetDefaultPitch(int cents);
    int GetDefaultTempo() const { return m_defaultTempo; }
    void SetDefaultTempo(int tempo);
    const CEqSettings& GetDefaultEq() const { return m_defaultEq; }
    void SetDefaultEq(const CEqSettings* eq);
    void SetDefaultEqText(const std::string& text);
    unsigned GetDefaultVr() const { return m_defaultVr; }
    void SetDefaultVr(unsigned level);
    std::string GetDefaultName() const { return m_defaultName; }
    void SetDefaultName(const std::string& name);
    void SongDefaults(int& pitch, int& tempo, CEqSettings& eq, int& level) const;

    // The settings in force at a time: those of the loop there (bypassed loops
    // ignored), else the song's. kUnchanged (or a null eq) leaves a value.
    void SetSettingsAt(double time, int pitch, int tempo, const CEqSettings* eq, int level);
    bool GetSettingsAt(double time, int& pitch, int& tempo, std::string& name, CEqSettings& eq, int& level,
                       int& loopIndex) const;
    void SetEqPresetNameAt(double time, const std::string& name);
    // A loop's settings (by index or in time order); the song's when there is none (-1).
    int GetLoopSettings(int index, double& start, double& end, int& pitch, int& tempo, CEqSettings& eq,
                        int& level) const;
    int GetLoopSettingsSorted(int n, double& start, double& end, int& pitch, int& tempo, CEqSettings& eq,
                              int& level) const;
    // Every loop and marker away; the settings outside loops too when resetDefaults.
    void ResetAll(bool resetDefaults);

    // Loop edges at a time: -1 refused, 0 the edge is set (the loop not yet
    // complete), 1 the loop is complete.
    int SetNewLoopStart(double start, const SLoopValues& values);
    int SetNewLoopEnd(double end, const SLoopValues& values);
    bool MoveLoopEdge(int index, int edge, double time);
    bool MoveLoopEdgeOf(const SLoopRecord* record, int edge, double time);
    bool DeleteLoop(int index);
    bool ClearLoops();
    void SetBypassAllLoops(int flag);
    void ResetLoops();
    // The passes of loops while playing: no notice (the rules redraw at their pace), only
    // a count of their changes (a speed-trained loop's tempo follows its passes).
    bool AdvanceLoopPass(int index) {
        ++m_passesVersion;
        return m_loops.AdvanceLoopPass(index);
    }
    void RestartLoop(int index) {
        ++m_passesVersion;
        m_loops.RestartLoop(index);
    }
    int ResetLoopPasses() {
        ++m_passesVersion;
        return m_loops.ResetLoopPasses();
    }
    void SetLoopPassState(int index, const SLoopPassState& state) {
        ++m_passesVersion;
        m_loops.SetPassState(index, state);
    }
    int PassesVersion() const { return m_passesVersion; }

    // Markers: 1 added or moved, 0 refused.
    int AddMarker(const std::string& name, double time);
    int MoveMarker(int index, double time);
    void DeleteMarker(int index);
    void ClearMarkers();
    void ResetMarkers();

    // A cut or an insert of the waveform moves (or removes) what lies after it.
    bool ShiftForCut(double cutStart, double cutEnd);
    bool ShiftForInsert(double time, double duration);

private:
    void Notify(bool loops, bool markers, bool defaults, bool removed) { Changed({loops, markers, defaults, removed}); }

    CLoopList m_loops;
    CMarkerList m_markers;
    std::string m_defaultName;
    int m_defaultPitch = 0;
    int m_defaultTempo = 10000;
    CEqSettings m_defaultEq;
    unsigned m_defaultVr = 0;
    std::vector<std::pair<int, Listener>> m_listeners;
    int m_nextListener = 1;
    int m_passesVersion = 0;
};
