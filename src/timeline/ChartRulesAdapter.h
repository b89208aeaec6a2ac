/*
 * Lets code that knows just the IPlaybackChart interface read and change loops, markers, settings
 * and the play position of a real chart widget. Each override hands its arguments unchanged to the
 * chart method of the same name and returns that method's result, so range checks, failure values
 * and redraws are decided in the chart. The adapter keeps no copy of any chart data, and several
 * adapters over one chart therefore see the same state at once.
 */
#pragma once
// The chart as the playback rules see it: the loop questions and the song's
// settings outside loops, forwarded to a CChartCtrl.
#include "timeline/ChartCtrl.h"
#include "timeline/PlaybackRules.h"

class CChartRulesAdapter : public IPlaybackChart {
public:
    // The chart is borrowed, not owned: it must outlive the adapter, since the calls below use the
    // reference without being able to check it.
    explicit CChartRulesAdapter(CChartCtrl& chart) : m_chart(chart) {}

    bool GetSettingsAt(double time, int& pitch, int& tempo, std::string& presetName, CEqSettings& eq, int& level,
                       int& loopIndex) const override {
        return m_chart.GetSettingsAt(time, pitch, tempo, presetName, eq, level, loopIndex);
    }
    // The eq pointer is passed on as it comes, null included, so its meaning is settled by the
    // chart alone.
    void SetSettingsAt(double time, int pitch, int tempo, const CEqSettings* eq, int level) override {
        m_chart.SetSettingsAt(time, pitch, tempo, eq, level);
    }
    int FindLoopAt(double time, bool ignoreBypassed) const override { return m_chart.FindLoopAt(time, ignoreBypassed); }
    bool IsLoopBypassed(int index) const override { return m_chart.IsLoopBypassed(index); }
    bool AdvanceLoopPass(int index) override { return m_chart.AdvanceLoopPass(index); }
    double GetLoopStart(int index) const override { return m_chart.GetLoopStart(index); }
    int GetLoopDelay(int index) const override { return m_chart.GetLoopDelay(index); }
    void RestartLoop(int index) override { m_chart.RestartLoop(index); }
    int IsSpeedTrainingBypassed(int index) const override { return m_chart.IsSpeedTrainingBypassed(index); }
    int ResetLoopPasses() override { return m_chart.ResetLoopPasses(); }
    void SetPosition(double seconds, int scrollMode) override { m_chart.SetPosition(seconds, scrollMode); }
    void RefreshCtrl(int keepEnd) override { m_chart.RefreshCtrl(keepEnd); }
    int GetLoopCount() const override { return m_chart.GetLoopCount(); }
    double GetLoopEnd(int index) const override { return m_chart.GetLoopEnd(index); }
    double GetPrevLoopStart(double time) const override { return m_chart.GetPrevLoopStart(time); }
    double GetNextLoopStart(double time) const override { return m_chart.GetNextLoopStart(time); }
    int SetNewLoopStart(double time, const SLoopValues& values) override { return m_chart.SetNewLoopStart(time, values); }
    int SetNewLoopEnd(double time, const SLoopValues& values) override { return m_chart.SetNewLoopEnd(time, values); }
    bool DeleteLoop(int index) override { return m_chart.DeleteLoop(index); }
    bool ClearLoops() override { return m_chart.ClearLoops(); }
    void SetBypassAllLoops(int flag, bool redraw) override { m_chart.SetBypassAllLoops(flag, redraw); }
    int AddMarker(const std::string& name, double time) override { return m_chart.AddMarker(name, time); }
    double GetMarkerTime(int index) const override { return m_chart.GetMarkerTime(index); }
    int MoveMarker(int index, double time) override { return m_chart.MoveMarker(index, time); }
    int MoveLoopEdge(int index, int edge, double time) override { return m_chart.MoveLoopEdge(index, edge, time); }
    void SetEqPresetNameAt(double time, const std::string& name) override { m_chart.SetEqPresetNameAt(time, name); }

private:
    // Being a reference, it can't be reseated, which also leaves the adapter without assignment.
    // Constness does not reach through it, so const methods here may call non-const chart methods.
    CChartCtrl& m_chart;
};
