/*
 * Carries song marks to and from a project record. Capturing copies the current defaults, markers
 * and loops into the content; reading works the other way, with each entry applied to the marks
 * and forwarded to the next sink in the chain. Entries the marks have no part in, such as zoom or
 * pad text, are only forwarded.
 */
#include "songfiles/MarksProject.h"

#include "common/MessageBoxes.h"
#include "practise/SongMarks.h"

void CaptureMarksContent(const CSongMarks& marks, SProjectContent& c) {
    c.masterPitch = marks.GetDefaultPitch();
    c.masterTempo = marks.GetDefaultTempo();
    c.masterEqPreset = marks.GetDefaultName();
    c.masterEqValues = marks.GetDefaultEq().ToText();
    c.masterVr = static_cast<int>(marks.GetDefaultVr());
    c.masterLoopBypass = marks.Loops().GetBypassAll() ? 1 : 0;
    // Both lists are emptied before filling, so a record that is used again holds just the current
    // marks.
    c.markers.clear();
    for (int i = 0; i < marks.Markers().GetCount(); ++i)
        if (const SMarkerRecord* m = marks.Markers().GetMarker(i)) c.markers.push_back(*m);
    c.loops.clear();
    for (int i = 0; i < marks.Loops().GetCount(); ++i)
        if (const SLoopRecord* l = marks.Loops().GetLoop(i)) c.loops.push_back(*l);
}

void CMarksProjectSink::MasterPitch(int cents) {
    m_marks.SetDefaultPitch(cents);
    if (m_next) m_next->MasterPitch(cents);
}
void CMarksProjectSink::MasterTempo(int tempo) {
    m_marks.SetDefaultTempo(tempo);
    if (m_next) m_next->MasterTempo(tempo);
}
void CMarksProjectSink::MasterEqPreset(const std::string& name) {
    m_marks.SetDefaultName(name);
    if (m_next) m_next->MasterEqPreset(name);
}
void CMarksProjectSink::MasterEqValues(const std::string& text) {
    m_marks.SetDefaultEqText(text);
    if (m_next) m_next->MasterEqValues(text);
}
void CMarksProjectSink::MasterVr(int level) {
    // The window limits the level first (its vocal-reduction window); the marks keep 0 to 256.
    if (m_next) m_next->MasterVr(level);
    // Clamping comes before the cast because a negative level would turn into a huge unsigned
    // value: -5 is stored as 0 and 300 as 256. The next sink has already received the level
    // unclamped.
    m_marks.SetDefaultVr(static_cast<unsigned>(level < 0 ? 0 : level > 256 ? 256 : level));
}
void CMarksProjectSink::LoopBypass(bool off) {
    m_marks.SetBypassAllLoops(off ? 1 : 0);
    if (m_next) m_next->LoopBypass(off);
}
void CMarksProjectSink::Formant(bool on) {
    if (m_next) m_next->Formant(on);
}
void CMarksProjectSink::PlayMode(bool transcribe) {
    if (m_next) m_next->PlayMode(transcribe);
}
// The next sink's answer decides; without one the path is accepted.
bool CMarksProjectSink::AudioFilePath(const std::string& path) { return m_next ? m_next->AudioFilePath(path) : true; }
void CMarksProjectSink::Highlight(double start, double end, int part) {
    if (m_next) m_next->Highlight(start, end, part);
}
void CMarksProjectSink::Zoom(double length, double position) {
    if (m_next) m_next->Zoom(length, position);
}
void CMarksProjectSink::Marker(const std::string& name, double time) {
    // A refused marker is still forwarded, so the next sink sees every marker entry whether or not
    // the marks took it.
    if (m_marks.AddMarker(name, time) != 1) MessageBeep();
    if (m_next) m_next->Marker(name, time);
}
void CMarksProjectSink::Loop(const SLoopRecord& record, bool legacy) {
    // Snapping works on a copy, because the next sink is given the record as it was read, with its
    // original end.
    SLoopRecord loop = record;
    SnapLoopEnd(loop, m_marks.GetSongLength());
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
    // The pointer refers to the local copy, which outlives both calls below; null tells them that
    // the loop brings no equaliser values.
    v.eq = loop.eq.HasValues() ? &loop.eq : nullptr;
    v.vrLevel = loop.vrLevel;
    // The start has to be accepted before the end is tried: a negative result from the first call
    // skips the second, and either failure gives a single beep.
    if (m_marks.SetNewLoopStart(loop.start, v) < 0 || m_marks.SetNewLoopEnd(loop.end, v) < 0) MessageBeep();
    if (m_next) m_next->Loop(record, legacy);
}
void CMarksProjectSink::PadText(const std::string& text) {
    if (m_next) m_next->PadText(text);
}
