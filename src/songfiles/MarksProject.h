#pragma once
// The song marks' share of a project: what the writer takes from them and how
// the reader's entries reach them. The window adds its own entries (the
// selection and the view of its chart, formant preservation, play mode, the
// vocal-reduction window, the audio path).
#include "songfiles/ProjectFile.h"

class CSongMarks;

// Fills the marks' entries of a project record: the defaults outside loops,
// the loop-controls switch, the markers and the loops.
void CaptureMarksContent(const CSongMarks& marks, SProjectContent& content);

// Applies the marks' entries as they are read; every entry also goes on to
// `next` (the window's sink) when one is given. What the marks refuse (values
// out of range, overlapping loops, a marker at a taken time) is left out with a beep.
class CMarksProjectSink : public IProjectReadSink {
public:
    explicit CMarksProjectSink(CSongMarks& marks, IProjectReadSink* next = nullptr) : m_marks(marks), m_next(next) {}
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
    CSongMarks& m_marks;
    IProjectReadSink* m_next;
};
