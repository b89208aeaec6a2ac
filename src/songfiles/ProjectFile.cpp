/*
 * Turns project content into the text of a project file and back, one entry to a line with the key
 * as its first token. FormatProjectText builds the text that WriteProjectFile stores.
 * ParseProjectText walks such a text and hands the entries it accepts to an IProjectReadSink;
 * CProjectContentSink is the one that gathers them into an SProjectContent. Fractions pass through
 * FormatC and ParseCDouble, which hold to the C locale, so a file reads the same where the user's
 * locale has a decimal comma. The writer's entries and the parser's token counts have to change
 * together.
 */
#include "songfiles/ProjectFile.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "common/Tokenizer.h"
#include "practise/PracticeValues.h"

#include <algorithm>
#include <cmath>

namespace {
locale_t CLocale() {
    // Made once, on the first call, and then shared by all callers; it is kept until the program
    // ends, so nobody may free it.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// Switches the calling thread to the C locale for the life of the object.
class CLocaleScope {
public:
    // uselocale returns the locale the thread had before, which the destructor puts back, so
    // scopes can be nested. Other threads keep their own locale.
    CLocaleScope() : m_previous(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(m_previous); }

private:
    locale_t m_previous;
};

constexpr std::string_view kAudioKey = "audio_file_path";

bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// The value of an audio_file_path line: the second token; when the line has
// more tokens but is the key, a blank and one quoted text to the end of the
// line, that whole text (a path that itself holds a double quote).
std::string AudioValueOf(std::string_view line, const CStringTokens& tokens) {
    if (tokens.Count() != 2) {
        // Comes to 15 + 2 = 17. For audio_file_path "/a/b"c.mp3" the line has 28 characters, and
        // 28 - 17 - 1 = 10 of them are the path. Requiring more than 17 keeps the opening quote
        // from being taken for the closing one.
        const std::size_t head = kAudioKey.size() + 2;  // key, blank, quote
        if (line.size() > head && StartsWith(line, "audio_file_path \"") && line.back() == '"')
            return std::string(line.substr(head, line.size() - head - 1));
    }
    // Needs at least two tokens, which both callers check first.
    return tokens.Token(1);
}

// A loop's values as the program could have made them: a file edited by hand or damaged
// may hold anything, and the player must never be handed what it cannot play.
void KeepLoopInRange(SLoopRecord& loop) {
    using namespace practise;
    // Covers only the values with a fixed range. The start and end are left alone, and
    // ParseProjectText tests them for being finite numbers before it passes the loop on.
    loop.pitch = std::clamp(loop.pitch, kPitchMin, kPitchMax);
    loop.tempo = std::clamp(loop.tempo, kLoopTempoMin, kLoopTempoMax);
    loop.repeatCount = std::clamp(loop.repeatCount, kLoopRepeatMin, kLoopRepeatMax);
    loop.delay = std::clamp(loop.delay, kLoopDelayMin, kLoopDelayMax);
    loop.stStartTempo = std::clamp(loop.stStartTempo, kLoopTempoMin, kLoopTempoMax);
    loop.stEndTempo = std::clamp(loop.stEndTempo, kLoopTempoMin, kLoopTempoMax);
    loop.stPercentChange = std::clamp(loop.stPercentChange, kLoopStepMin, kLoopStepMax);
    loop.vrLevel = std::clamp(loop.vrLevel, kLevelMin, kLevelMax);
}

// Text mode on disk: every line feed is written as CR LF and read back as LF.
std::string LfToCrLf(std::string_view text) {
    // The input must have plain LF line ends: "a\nb" becomes "a\r\nb", but a CR LF already there
    // would become CR CR LF. The extra sixteenth is only an estimate, and the string grows if
    // there are more lines.
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string CrLfToLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}
}  // namespace

std::string FormatC(const char* format, ...) {
    CLocaleScope scope;
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so the second attempt for a long text needs a copy made
    // beforehand.
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string out;
    if (n < 0) {
        va_end(copy);
        return out;
    }
    // vsnprintf returns the length without the closing zero, so 255 characters still fit the
    // buffer and 256 do not. A text of 300 is formatted into 301 bytes, and the zero is then cut
    // off again.
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.assign(small, static_cast<std::size_t>(n));
    } else {
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, copy);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(copy);
    return out;
}

// Out-of-range numbers stop at the nearest int: "3000000000" gives INT_MAX, and strtoll itself
// saturates for still longer ones. Text without a leading number gives 0, and "12abc" gives 12.
int ParseCInt(const std::string& text) {
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// Text without a number gives 0, but "nan" and "inf" are accepted as values, which is why
// ParseProjectText checks its positions with isfinite.
double ParseCDouble(const std::string& text) { return strtod_l(text.c_str(), nullptr, CLocale()); }

// Names stand between quotes on a single line, so a quote or line break in one would split the
// entry and change its token count. The change is not undone on reading: Say "hi" comes back as
// Say 'hi'.
std::string SafeProjectName(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        if (c == '"') c = '\'';
        else if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

std::string FormatProjectText(const SProjectContent& c) {
    std::string t;
    t += FormatC("master_pitch %d\r\n\r\n", c.masterPitch);
    t += FormatC("master_tempo %d\r\n\r\n", c.masterTempo);
    t += "master_eq_preset \"" + SafeProjectName(c.masterEqPreset) + "\"\r\n\r\n";
    t += "master_eq_values " + SafeProjectName(c.masterEqValues) + "\r\n\r\n";
    t += FormatC("master_vr %d\r\n\r\n", c.masterVr);
    t += FormatC("formant %d\r\n\r\n", c.formant);
    t += FormatC("performance_transcribe %d\r\n\r\n", c.performanceTranscribe);
    t += FormatC("master_loopbypass %d\r\n\r\n", c.masterLoopBypass);
    // The path does not go through SafeProjectName, since a changed character would name another
    // file. AudioValueOf and RepointAudioPath are written to cope with a quote inside it.
    t += "audio_file_path \"" + c.audioFilePath + "\"\r\n\r\n";
    // %f keeps six decimals, so 1.23456789 is stored as 1.234568.
    t += FormatC("highlight_positions %f %f %d\r\n\r\n", c.highlightStart, c.highlightEnd, c.highlightPart);
    t += FormatC("zoom_level %f %f\r\n\r\n", c.zoomLength, c.zoomPosition);
    for (const SMarkerRecord& m : c.markers)
        t += "marker \"" + SafeProjectName(m.name) + "\"" + FormatC(" %f\r\n", m.time);
    if (!c.markers.empty()) t += "\r\n";
    for (const SLoopRecord& l : c.loops) {
        // With its key a loop line has 16 tokens, the count by which ParseProjectText recognises
        // this form. A value added here without a change there would make the reader drop the
        // loop.
        t += "loop \"" + SafeProjectName(l.name) + "\"";
        t += FormatC(" %d %f %f %d %d %d %d %d %d %d %d ", l.bypass, l.start, l.end, l.pitch, l.tempo, l.repeatCount,
                     l.delay, l.stStartTempo, l.stEndTempo, l.stPercentChange, l.stOff);
        t += "\"" + SafeProjectName(l.eqPresetName) + "\" \"" +
             l.eq.ToText() + "\"";
        t += FormatC(" %d\r\n", l.vrLevel);
    }
    t += "\r\n";
    // The pad text has to come last, because the parser treats everything from the first lyrapane_
    // line on as pad text.
    t += LfToCrLf(c.padText);
    return t;
}

int WriteProjectFile(const std::string& path, const SProjectContent& content) {
    if (path.empty()) return 0;
    const std::string text = FormatProjectText(content);
    CReplacingFile out(path);
    // Commit runs only after the whole text was accepted, so a failed write does not put a partial
    // project in place of the old one.
    return out.Write(text.data(), text.size()) && out.Commit() ? 1 : 0;
}

std::string ResolveStoredAudioPath(const std::string& value, const std::string& projectPath) {
    // Only the dot is cut off: for ".\song.mp3" the part "\song.mp3" goes through ToSlashPath and
    // is joined to the project's folder. Any other value, an empty one included, is returned
    // unchanged.
    if (StartsWith(value, ".\\") || StartsWith(value, "./"))
        return GetFolderPart(projectPath) + ToSlashPath(value.substr(1));
    return value;
}

int ParseProjectText(std::string_view text, const std::string& projectPath, IProjectReadSink& sink) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        // A last line without a line feed runs to the end of the text, and next then ends the
        // loop.
        std::size_t next = eol == std::string_view::npos ? text.size() : eol + 1;
        std::string_view line = text.substr(pos, (eol == std::string_view::npos ? text.size() : eol) - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        CStringTokens tokens(line);
        const std::size_t n = tokens.Count();
        if (n == 0) {
            // The position must move on before continue, or a blank line would be read again
            // without end.
            pos = next;
            continue;
        }
        const std::string& key = tokens.Token(0);
        if (StartsWith(key, "lyrapane_")) {
            // The pad page text follows the project's entries; a text block's
            // lines there are the user's words, never entries of the project.
            sink.PadText(CrLfToLf(text.substr(pos)));
            break;
        }
        auto tok = [&](std::size_t i) -> const std::string& { return tokens.Token(i); };
        // A key without a value is passed over, and so is an unknown key. The switches differ in
        // how they read odd values: the loop bypass is on only for text beginning with "1", while
        // formant and performance_transcribe are on for anything that does not begin with "0".
        if (n >= 2) {
            if (key == "master_pitch") sink.MasterPitch(ParseCInt(tok(1)));
            else if (key == "master_tempo") sink.MasterTempo(ParseCInt(tok(1)));
            else if (key == "master_eq_preset") sink.MasterEqPreset(tok(1));
            else if (key == "master_eq_values") sink.MasterEqValues(line.size() > 17 ? std::string(line.substr(17)) : std::string());
            else if (key == "master_vr") sink.MasterVr(ParseCInt(tok(1)));
            else if (key == "master_loopbypass") sink.LoopBypass(StartsWith(tok(1), "1"));
            else if (key == "formant") sink.Formant(!StartsWith(tok(1), "0"));
            else if (key == "performance_transcribe") sink.PlayMode(!StartsWith(tok(1), "0"));
            else if (key == kAudioKey) {
                // A sink that refuses the path ends the reading with 0, but it has already
                // received the entries that came before this line.
                if (!sink.AudioFilePath(ResolveStoredAudioPath(AudioValueOf(line, tokens), projectPath))) return 0;
            } else if (key == "highlight_positions") {
                // Positions that are not numbers (nan, inf) are refused with their line.
                const double a = n == 4 ? ParseCDouble(tok(1)) : NAN, b = n == 4 ? ParseCDouble(tok(2)) : NAN;
                if (std::isfinite(a) && std::isfinite(b)) sink.Highlight(a, b, ParseCInt(tok(3)));
            } else if (key == "zoom_level") {
                // A line with too few tokens gets NAN, so the isfinite test below drops it
                // together with values that are not usable numbers.
                const double a = n >= 3 ? ParseCDouble(tok(1)) : NAN, b = n >= 3 ? ParseCDouble(tok(2)) : NAN;
                if (std::isfinite(a) && std::isfinite(b)) sink.Zoom(a, b);
            } else if (key == "marker") {
                const double t = n >= 3 ? ParseCDouble(tok(2)) : NAN;
                if (std::isfinite(t)) sink.Marker(tok(1), t);
            } else if (key == "loop") {
                SLoopRecord loop;
                loop.Reset();
                // The token count selects the form: 16 is what FormatProjectText writes and 10 is
                // a shorter form. A loop line with another count is dropped without a message.
                if (n == 16) {
                    loop.name = tok(1);
                    loop.bypass = ParseCInt(tok(2));
                    loop.start = ParseCDouble(tok(3));
                    loop.end = ParseCDouble(tok(4));
                    loop.pitch = ParseCInt(tok(5));
                    loop.tempo = ParseCInt(tok(6));
                    loop.repeatCount = ParseCInt(tok(7));
                    loop.delay = ParseCInt(tok(8));
                    loop.stStartTempo = ParseCInt(tok(9));
                    loop.stEndTempo = ParseCInt(tok(10));
                    loop.stPercentChange = ParseCInt(tok(11));
                    loop.stOff = ParseCInt(tok(12));
                    loop.eqPresetName = tok(13);
                    loop.eq.Init(CEqSettings::kKindEq);
                    loop.eq.FromText(tok(14));
                    loop.vrLevel = ParseCInt(tok(15));
                    KeepLoopInRange(loop);
                    // Clamping does not touch the start and end, so a loop with a nan or inf there
                    // is left out altogether.
                    if (std::isfinite(loop.start) && std::isfinite(loop.end)) sink.Loop(loop, false);
                } else if (n == 10) {
                    loop.name = tok(1);
                    loop.start = ParseCDouble(tok(2));
                    loop.end = ParseCDouble(tok(3));
                    loop.pitch = ParseCInt(tok(4));
                    loop.tempo = ParseCInt(tok(5));
                    loop.vrLevel = ParseCInt(tok(6));
                    // Token 7 is not read. The short form has no fields for bypass, the tempo
                    // steps or the equalizer, so the step values and preset name are filled in
                    // below and the rest stays as Reset left it. The sink is told of this form by
                    // the true in its call.
                    loop.repeatCount = ParseCInt(tok(8));
                    loop.delay = ParseCInt(tok(9));
                    loop.stStartTempo = 10000;
                    loop.stEndTempo = 10000;
                    loop.stPercentChange = 0;
                    loop.stOff = 1;
                    loop.eqPresetName = kDefaultEqPresetName;
                    KeepLoopInRange(loop);
                    if (std::isfinite(loop.start) && std::isfinite(loop.end)) sink.Loop(loop, true);
                }
            }
        }
        pos = next;
    }
    return 1;
}

int ReadProjectFile(QWidget* owner, const std::string& path, IProjectReadSink& sink) {
    std::string data;
    if (!ReadWholeFile(path, data)) {
        ShowMessage(owner, "Can't Open Project File", vl4::ui::mb::kOk, "Could not open the Project File:\n\n\t%s",
                    path.c_str());
        return 0;
    }
    // A 0 from here comes without a message of this function; it means that the sink refused the
    // audio path.
    return ParseProjectText(data, path, sink);
}

// Like the other single values, a repeated entry overwrites the earlier one. The bit in present
// lets a reader of the content tell a stored value from a default that was never in the file.
void CProjectContentSink::MasterPitch(int cents) {
    m_c.masterPitch = cents;
    m_c.present |= SProjectContent::kHasPitch;
}
void CProjectContentSink::MasterTempo(int tempo) {
    m_c.masterTempo = tempo;
    m_c.present |= SProjectContent::kHasTempo;
}
void CProjectContentSink::MasterEqPreset(const std::string& name) {
    m_c.masterEqPreset = name;
    m_c.present |= SProjectContent::kHasEqPreset;
}
void CProjectContentSink::MasterEqValues(const std::string& text) {
    m_c.masterEqValues = text;
    m_c.present |= SProjectContent::kHasEqValues;
}
void CProjectContentSink::MasterVr(int level) {
    m_c.masterVr = level;
    m_c.present |= SProjectContent::kHasVr;
}
void CProjectContentSink::LoopBypass(bool off) {
    m_c.masterLoopBypass = off ? 1 : 0;
    m_c.present |= SProjectContent::kHasLoopBypass;
}
void CProjectContentSink::Formant(bool on) {
    // Transcribe keeps formant preservation off.
    m_c.formant = on && m_c.performanceTranscribe == 0 ? 1 : 0;
    m_c.present |= SProjectContent::kHasFormant;
}
// Clears a formant stored earlier, while Formant checks the mode for one that comes later. So
// "formant 1" and "performance_transcribe 1" end with formant 0 in either order.
void CProjectContentSink::PlayMode(bool transcribe) {
    m_c.performanceTranscribe = transcribe ? 1 : 0;
    if (transcribe) m_c.formant = 0;
    m_c.present |= SProjectContent::kHasPlayMode;
}
bool CProjectContentSink::AudioFilePath(const std::string& path) {
    m_c.audioFilePath = path;
    m_c.present |= SProjectContent::kHasAudioPath;
    return true;
}
void CProjectContentSink::Highlight(double start, double end, int part) {
    m_c.highlightStart = start;
    m_c.highlightEnd = end;
    m_c.highlightPart = part;
    m_c.present |= SProjectContent::kHasHighlight;
}
void CProjectContentSink::Zoom(double length, double position) {
    m_c.zoomLength = length;
    m_c.zoomPosition = position;
    m_c.present |= SProjectContent::kHasZoom;
}
// Markers and loops are added in file order, duplicates included, and set no bit in present.
void CProjectContentSink::Marker(const std::string& name, double time) { m_c.markers.push_back({name, time}); }
void CProjectContentSink::Loop(const SLoopRecord& loop, bool) { m_c.loops.push_back(loop); }
void CProjectContentSink::PadText(const std::string& text) { m_c.padText = text; }

int ReadProjectContent(const std::string& path, SProjectContent& content) {
    // Earlier content is dropped first, so after a failed read the caller holds the defaults and
    // not a mix of two projects.
    content = SProjectContent{};
    std::string data;
    if (!ReadWholeFile(path, data)) return 0;
    CProjectContentSink sink(content);
    // This sink accepts any audio path, so a 0 from ReadProjectContent means that the file could
    // not be read.
    return ParseProjectText(data, path, sink);
}

// Returns the path as it is stored; WritePortableProject resolves a relative one against the
// project afterwards. When 0 is returned, value is unchanged.
int GetAudioFilePathFromProject(const std::string& path, std::string& value) {
    std::string data;
    if (!ReadWholeFile(path, data)) return 0;
    // Two passes: the plain two-token line first; then a quoted path that
    // itself holds a double quote.
    for (int pass = 0; pass < 2; ++pass) {
        std::size_t pos = 0;
        while (pos < data.size()) {
            std::size_t eol = data.find('\n', pos);
            std::size_t end = eol == std::string::npos ? data.size() : eol;
            std::string_view line(data.data() + pos, end - pos);
            pos = eol == std::string::npos ? data.size() : eol + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            CStringTokens tokens(line);
            if (tokens.Count() < 2 || tokens.Token(0) != kAudioKey) continue;
            if (pass == 0 && tokens.Count() == 2) {
                value = tokens.Token(1);
                return 1;
            }
            if (pass == 1) {
                std::string whole = AudioValueOf(line, tokens);
                // The second pass takes only a value that holds a quote. A line such as
                // audio_file_path "/a.mp3" extra has three tokens but no quote in its value, so it
                // is passed over here, although ParseProjectText would use its second token.
                if (whole.find('"') != std::string::npos) {
                    value = whole;
                    return 1;
                }
            }
        }
    }
    return 0;
}
