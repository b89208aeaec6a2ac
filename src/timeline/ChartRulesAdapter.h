#pragma once
// The chart as the playback rules see it: the loop questions and the song's
// settings outside loops, forwarded to a CChartCtrl.
#include "timeline/ChartCtrl.h"
#include "timeline/PlaybackRules.h"

class CChartRulesAdapter : public IPlaybackChart {
public:
    explicit CChartRulesAdapter(CChartCtrl& chart) : m_chart(chart) {}

    bool GetSettingsAt(double time, int& pitch, int& tempo, std::string& presetName, CEqSettings& eq, int& level,
                       int& loopIndex) const override {
        return m_chart.GetSettingsAt(time, pitch, tempo, presetName, eq, level, loopIndex);
    }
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

private:
    CChartCtrl& m_chart;
};
