/*
 * Carries project content between the chart and a project in both directions. CaptureChartContent
 * copies the chart's state into an SProjectContent, while CChartProjectSink receives the items one
 * by one, applies those the chart holds and forwards each to the next sink if there is one. Loops
 * are fitted to the chart's song length as they arrive, so that length must be set before them.
 */
#include "songfiles/ChartProject.h"

#include "timeline/ChartCtrl.h"

void CaptureChartContent(const CChartCtrl& chart, SProjectContent& c) {
    c.masterPitch = chart.GetDefaultPitch();
    c.masterTempo = chart.GetDefaultTempo();
    c.masterEqPreset = chart.GetDefaultName();
    c.masterEqValues = chart.GetDefaultEq().ToText();
    c.masterVr = static_cast<int>(chart.GetDefaultVr());
    c.masterLoopBypass = chart.Loops().GetBypassAll() ? 1 : 0;
    chart.GetSelection(c.highlightStart, c.highlightEnd, c.highlightPart);
    chart.GetViewRange(c.zoomLength, c.zoomPosition);
    // The lists are emptied first, so a content object that is used again does not collect marks
    // twice.
    c.markers.clear();
    for (int i = 0; i < chart.Markers().GetCount(); ++i)
        if (const SMarkerRecord* m = chart.Markers().GetMarker(i)) c.markers.push_back(*m);
    c.loops.clear();
    for (int i = 0; i < chart.Loops().GetCount(); ++i)
        if (const SLoopRecord* l = chart.Loops().GetLoop(i)) c.loops.push_back(*l);
}

// The chart is set before the next sink is called, so that sink already finds the new value there.
// Most of the methods below keep this order, and m_next may be null.
void CChartProjectSink::MasterPitch(int cents) {
    m_chart.SetDefaultPitch(cents);
    if (m_next) m_next->MasterPitch(cents);
}
void CChartProjectSink::MasterTempo(int tempo) {
    m_chart.SetDefaultTempo(tempo);
    if (m_next) m_next->MasterTempo(tempo);
}
void CChartProjectSink::MasterEqPreset(const std::string& name) {
    m_chart.SetDefaultName(name);
    if (m_next) m_next->MasterEqPreset(name);
}
void CChartProjectSink::MasterEqValues(const std::string& text) {
    m_chart.SetDefaultEqText(text);
    if (m_next) m_next->MasterEqValues(text);
}
void CChartProjectSink::MasterVr(int level) {
    // The window limits the level first (its vocal-reduction window); the chart keeps 0 to 256.
    if (m_next) m_next->MasterVr(level);
    // The level is limited before the cast, because a negative number would turn into a huge
    // unsigned one: -5 is stored as 0 and 300 as 256.
    m_chart.SetDefaultVr(static_cast<unsigned>(level < 0 ? 0 : level > 256 ? 256 : level));
}
void CChartProjectSink::LoopBypass(bool off) {
    m_chart.SetBypassAllLoops(off ? 1 : 0, true);
    if (m_next) m_next->LoopBypass(off);
}
// The chart keeps no formant setting or play mode from here; these two are only passed on.
void CChartProjectSink::Formant(bool on) {
    if (m_next) m_next->Formant(on);
}
void CChartProjectSink::PlayMode(bool transcribe) {
    if (m_next) m_next->PlayMode(transcribe);
}
// With no next sink to decide about the path, the answer is true.
bool CChartProjectSink::AudioFilePath(const std::string& path) { return m_next ? m_next->AudioFilePath(path) : true; }
void CChartProjectSink::Highlight(double start, double end, int part) {
    m_chart.SetSelection(start, end, part);
    if (m_next) m_next->Highlight(start, end, part);
}
void CChartProjectSink::Zoom(double length, double position) {
    m_chart.SetViewWindow(length, 1, position);
    if (m_next) m_next->Zoom(length, position);
}
void CChartProjectSink::Marker(const std::string& name, double time) {
    m_chart.AddMarker(name, time);
    if (m_next) m_next->Marker(name, time);
}
// Works on a copy: the chart gets the loop with its end adjusted, while the next sink gets the
// record as it was read.
void CChartProjectSink::Loop(const SLoopRecord& record, bool legacy) {
    SLoopRecord loop = record;
    SnapLoopEnd(loop, m_chart.GetSongLength());
    SLoopValues v;
    v.name = loop.name;
    v.bypass = loop.bypass;
    v.pitch = loop.pitch;
    v.tempo = loop.tempo;
    v.repeatCount = loop.repeatCount;
    v.delay = loop.delay;
    v.stStartTempo = loop.stStartTempo;
    v.stEndTempo = loop.stEndTempo;
    v.stPercentChange = loop.stPercentChange;
    v.stOff = loop.stOff;
    v.eqPresetName = loop.eqPresetName;
    // Null stands for a loop without equaliser values. Otherwise the pointer refers to the local
    // copy, which outlives both calls below.
    v.eq = loop.eq.HasValues() ? &loop.eq : nullptr;
    v.vrLevel = loop.vrLevel;
    // The loop is entered as two edges, the start first and then the end, with the same values
    // given to both.
    m_chart.SetNewLoopStart(loop.start, v);
    m_chart.SetNewLoopEnd(loop.end, v);
    if (m_next) m_next->Loop(record, legacy);
}
// The pad text has no place in the chart, so without a next sink it is dropped.
void CChartProjectSink::PadText(const std::string& text) {
    if (m_next) m_next->PadText(text);
}
