#pragma once
// The loops of the open song: up to 300 complete loops and the one being made,
// with everything a loop does while it plays and the questions the program asks
// about loops. Refusals come back as results; the caller beeps.
#include <string>
#include <vector>

#include "engine/EqSettings.h"

struct SLoopRecord {
    std::string name;
    int bypass = 0;
    double start = -1.0;
    double end = -1.0;
    int pitch = 0;
    int tempo = 0;
    int repeatCount = 0;
    int passes = 0;
    int delay = 0;
    int stStartTempo = 0;
    int stEndTempo = 0;
    int stCurrentTempo = 0;
    int stPercentChange = 0;
    int stEndReached = 0;
    int stOff = 0;
    std::string eqPresetName;
    CEqSettings eq;
    int vrLevel = 0;

    void Reset();
    bool IsSet() const { return start >= 0 && end >= 0; }
    std::string GetEqDisplayName() const { return eqPresetName.empty() ? "- Custom -" : eqPresetName; }
};

// Every value a new loop takes (the arguments of SetNewLoopStart/SetNewLoopEnd).
struct SLoopValues {
    std::string name;
    int bypass = 0;
    int pitch = 0;
    int tempo = 10000;
    int repeatCount = -1;
    int delay = 0;
    int stStartTempo = 10000;
    int stEndTempo = 10000;
    int stPercentChange = 0;
    int stOff = 1;
    std::string eqPresetName;
    const CEqSettings* eq = nullptr;
    int vrLevel = 0;
};

// Where a loop's repetitions stand while it plays: the passes counted and, with speed
// training, the tempo of the pass and whether the end tempo was reached.
struct SLoopPassState {
    int passes = 0;
    int stCurrentTempo = 0;
    int stEndReached = 0;
    bool operator==(const SLoopPassState&) const = default;
};

class CLoopList {
public:
    static constexpr int kMaxLoops = 300;
    static constexpr int kUnchanged = -99999;

    CLoopList();

    void InitEqSettings(int kind);
    void SetSongLength(double seconds) { m_songLength = seconds; }
    double GetSongLength() const { return m_songLength; }
    void SetBypassAll(int flag) { m_bypassAll = flag; }
    int GetBypassAll() const { return m_bypassAll; }

    int GetCount() const { return m_count; }
    SLoopRecord* GetLoop(int index);
    const SLoopRecord* GetLoop(int index) const;
    // The record in a slot (0 to kMaxLoops - 1), the loop being made included.
    const SLoopRecord& Slot(int index) const { return m_slots[index]; }
    std::string GetLoopName(int index) const;
    double GetLoopStart(int index) const;
    double GetLoopEnd(int index) const;
    int GetLoopDelay(int index) const;
    bool IsLoopComplete(int index) const;
    bool IsNewLoopComplete() const;
    bool IsLoopBypassed(int index) const;
    int IsSpeedTrainingBypassed(int index) const;
    int FindLoopAt(double time, bool ignoreBypassed) const;
    bool GetSettingsAt(double time, int& pitch, int& tempo, std::string& presetName, CEqSettings& eq, int& level,
                       int& index) const;
    int GetLoopSettings(int index, double& start, double& end, int& pitch, int& tempo, CEqSettings& eq,
                        int& level) const;
    int GetLoopSettingsSorted(int n, double& start, double& end, int& pitch, int& tempo, CEqSettings& eq,
                              int& level) const;
    double GetPrevLoopStart(double time) const;
    double GetNextLoopStart(double time) const;
    bool Overlaps(int skipIndex, double start, double end) const;
    bool IsInsideAnyLoop(double time) const;
    std::string NextLoopName() const;

    int SetNewLoopStart(double start, const SLoopValues& values, int& newIndex);
    int SetNewLoopEnd(double end, const SLoopValues& values, int& newIndex);
    void SetLoopValues(int index, int pitch, int tempo, const CEqSettings* eq, int level);
    void SetLoopEqName(int index, const std::string& name);
    bool MoveLoopEdge(int index, int edge, double time);
    bool MoveLoopEdgeOf(const SLoopRecord* record, int edge, double time);
    bool DeleteLoop(int index);
    bool ClearLoops();
    void ResetLoops();
    bool ShiftForInsert(double time, double duration);
    bool ShiftForCut(double cutStart, double cutEnd);
    void CopyRecord(int from, int to);

    bool AdvanceLoopPass(int index);
    void RestartLoop(int index);
    int ResetLoopPasses();
    SLoopPassState GetPassState(int index) const;
    void SetPassState(int index, const SLoopPassState& state);
    // A pass of `loop` ends: true when another follows (the state counts it, or takes the
    // next speed-training step), false when the looping ends.
    static bool AdvancePass(const SLoopRecord& loop, SLoopPassState& state);
    // The looping ends: the passes start again from the first.
    static void RestartPass(const SLoopRecord& loop, SLoopPassState& state);

    // The fourteen lines of a loop's hover panel.
    static std::vector<std::string> HoverPanelLines(const SLoopRecord& loop);

private:
    int SetNewLoopEdge(int edge, double time, const SLoopValues& values, int& newIndex);
    int m_bypassAll = 0;
    int m_count = 0;
    SLoopRecord m_slots[kMaxLoops];
    double m_songLength = 0.0;
};
