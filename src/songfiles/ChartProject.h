#pragma once
// The timeline chart's share of a project: what the writer takes from it and
// how the reader's entries reach it. The window adds its own entries (formant
// preservation, play mode, the vocal-reduction window, the audio path).
#include "songfiles/ProjectFile.h"

class CChartCtrl;

// Fills the chart's entries of a project record: the defaults outside loops,
// the loop-controls switch, the selection, the view, the markers and the loops.
void CaptureChartContent(const CChartCtrl& chart, SProjectContent& content);

// Applies the chart's entries as they are read; every other entry goes on to
// `next` (the window's sink) when one is given. The chart refuses what it
// cannot take (values out of range, overlapping loops, a marker at a taken time).
class CChartProjectSink : public IProjectReadSink {
public:
    explicit CChartProjectSink(CChartCtrl& chart, IProjectReadSink* next = nullptr) : m_chart(chart), m_next(next) {}
    void MasterPitch(int cents) override;
    void MasterTempo(int tempo) override;
    void MasterEqPreset(const std::string& name) override;
    void MasterEqValues(const std::string& text) override;
    void MasterVr(int level) override;
    void LoopBypass(bool off) override;
    void Formant(bool on) override;
    void PlayMode(bool transcribe) override;
    bool AudioFilePath(const std::string& path) override;
    void Highlight(double start, double end, int part) override;
    void Zoom(double length, double position) override;
    void Marker(const std::string& name, double time) override;
    // The end snaps to the song's length; the loop is made as a new loop: start, then end.
    void Loop(const SLoopRecord& loop, bool legacy) override;
    void PadText(const std::string& text) override;

private:
    CChartCtrl& m_chart;
    IProjectReadSink* m_next;
};
