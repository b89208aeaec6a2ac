#pragma once
// The project file (.vlp): the song's entries, one per line with CR LF, numbers
// in the C locale whatever the user's locale, followed by the pad page text.
// The reader hands every entry, in file order, to a sink: the main window
// applies them to its controls, CProjectContentSink collects them in a record.
#include <string>
#include <string_view>

#include "songfiles/ProjectRecords.h"

class QWidget;

// printf in the C locale (a decimal point, never a comma).
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
// atoi and atof in the C locale: leading blanks, a sign, the longest number;
// text that is no number reads as 0. Integers beyond int are limited to it.
int ParseCInt(const std::string& text);
double ParseCDouble(const std::string& text);

// A name as the file can carry it: a double quote (which would end the name
// and lose the line on reading) becomes "'", a line break a blank.
std::string SafeProjectName(const std::string& name);

// The whole file as written: CR LF line ends, the pad page text appended.
std::string FormatProjectText(const SProjectContent& content);
// Writes the file (replacing it in one step); 1 when written, else 0.
int WriteProjectFile(const std::string& path, const SProjectContent& content);

class IProjectReadSink {
public:
    virtual ~IProjectReadSink() = default;
    virtual void MasterPitch(int cents) {}
    virtual void MasterTempo(int tempo) {}
    virtual void MasterEqPreset(const std::string& name) {}
    virtual void MasterEqValues(const std::string& text) {}
    virtual void MasterVr(int level) {}
    virtual void LoopBypass(bool loopControlsOff) {}
    virtual void Formant(bool on) {}
    virtual void PlayMode(bool transcribe) {}
    // The audio path, relative paths resolved. Returning false ends the read
    // with 0 (the full read could not open the song).
    virtual bool AudioFilePath(const std::string& path) { return true; }
    virtual void Highlight(double start, double end, int part) {}
    virtual void Zoom(double length, double position) {}
    virtual void Marker(const std::string& name, double time) {}
    // A 16-token loop line (its equaliser value of the equaliser window's kind,
    // zero unless the line holds exactly 64 numbers), or a 10-token older one
    // (legacy) with its defaults and no equaliser value.
    virtual void Loop(const SLoopRecord& loop, bool legacy) {}
    // The pad page text (LF line ends): from the first "lyrapane_" line to the
    // end of the file. Called once, only when the file has one.
    virtual void PadText(const std::string& text) {}
};

// Reads project text. projectPath resolves ".\" and "./" audio paths against
// the project's folder. 1 when read, 0 when the sink stopped it.
int ParseProjectText(std::string_view text, const std::string& projectPath, IProjectReadSink& sink);
// Reads a project file; when it cannot be opened shows "Could not open the
// Project File" (caption "Can't Open Project File") and returns 0.
int ReadProjectFile(QWidget* owner, const std::string& path, IProjectReadSink& sink);

// Collects what a read finds into a record, with the rules of the main
// window: the later of repeated entries counts, Transcribe turns formant
// preservation off, a file without pad page text has one empty page.
class CProjectContentSink : public IProjectReadSink {
public:
    explicit CProjectContentSink(SProjectContent& content) : m_c(content) {}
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
    void Loop(const SLoopRecord& loop, bool legacy) override;
    void PadText(const std::string& text) override;

private:
    SProjectContent& m_c;
};

// Reads a project file into a fresh record, without a message; 1 when read.
int ReadProjectContent(const std::string& path, SProjectContent& content);

// The stored audio path of a project: ".\x.wav" or "./x.wav" is relative to the
// project's folder (backslashes become "/"); any other value is kept.
std::string ResolveStoredAudioPath(const std::string& value, const std::string& projectPath);
// The first audio_file_path line with exactly two tokens gives the value, as
// stored; 0 when the file cannot be read or holds none.
int GetAudioFilePathFromProject(const std::string& path, std::string& value);
