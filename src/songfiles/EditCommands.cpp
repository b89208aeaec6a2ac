#include "songfiles/EditCommands.h"

#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "common/ToolHelpers.h"
#include "engine/Conversions.h"
#include "engine/WavEdit.h"
#include "widgets/DialogSink.h"
#include "songfiles/SongFilesController.h"
#include "songfiles/WavImport.h"
#include "platform/ui/Clipboard.h"

namespace mb = vl4::ui::mb;
using namespace edittext;

namespace {

// Length in seconds of a WAV file as written (0.0 when it cannot be read).
double WavSeconds(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return 0.0;
    sf_close(f);
    return info.samplerate > 0 ? static_cast<double>(info.frames) / info.samplerate : 0.0;
}

// Deletes a temporary file when the paste ends, on every path.
struct TempFileGuard {
    std::string path;
    ~TempFileGuard() {
        if (!path.empty()) std::remove(path.c_str());
    }
};

}  // namespace

// What an edit's marks step decided: how the displays follow, and where the
// play position goes.
struct SEditOutcome {
    IEditWindow::Completion kind;
    double position;
};

template <class F>
static void Guarded(bool& busy, F&& f) {
    if (busy) return;  // a command that arrives while another runs is dropped
    busy = true;
    f();
    busy = false;
}

std::string CEditCommands::RateConversionPath(const std::string& tempFolder, int rate) {
    char name[96];
    std::snprintf(name, sizeof name, "SampleRateConversionTmp_%d_%ld.wav", rate, static_cast<long>(::getpid()));
    return tempFolder + "/" + name;
}

std::int64_t CEditCommands::Frame(double seconds) const {
    return static_cast<std::int64_t>(seconds * m_files.Stats().songSampleRate);
}

bool CEditCommands::RequireSelection(SEditSelection& sel) {
    sel = m_window.Selection();
    if (sel.Exists()) return true;
    ShowMessage(m_window.Owner(), kNothingSelectedCaption, mb::kOk, "%s", kNothingSelected);
    return false;
}

void CEditCommands::ReportResult(int code, const std::string& source, const std::string& destination,
                                 const std::string& clipFile) {
    QWidget* owner = m_window.Owner();
    switch (code) {
        case kWavEditWrongLayout: ShowMessage(owner, kErrorCaption, mb::kOk, "%s", kWrongChannels); break;
        case kWavEditSourceFailed: ShowMessage(owner, kErrorCaption, mb::kOk, kSourceFailed, source.c_str()); break;
        case kWavEditClipFailed: ShowMessage(owner, kErrorCaption, mb::kOk, kClipFailed, clipFile.c_str()); break;
        case kWavEditShortWrite: ShowMessage(owner, kErrorCaption, mb::kOk, kDiskFull, destination.c_str()); break;
        default: ShowMessage(owner, kErrorCaption, mb::kOk, kDestinationFailed, destination.c_str()); break;
    }
}

// The common frame of every edit. `operation` (source, destination) runs the
// WAV edit; `marks` (old length, new length) moves the markers and loops and
// says how the displays follow. The marks move before the reload, which keeps
// them only where they fit the new audio.
template <class Operation, class Marks>
int CEditCommands::RunEdit(Operation&& operation, const std::string& clipFile, Marks&& marks,
                           const SPeakSplice* splice) {
    CProjectPaths& paths = m_files.Paths();
    std::string workingProject, workingAudio, newProject, newAudio;
    paths.GetWorkingFiles(workingProject, workingAudio);
    paths.AddUndoStep(newProject, newAudio, 0, 1);
    const double oldLength = WavSeconds(workingAudio);

    m_window.SetBusy(true);
    const int code = operation(workingAudio, newAudio);
    if (code != kWavEditDone) {
        // A failed edit leaves no step: its partial audio must never become the
        // working audio of the next edit or of a save.
        paths.AbandonUndoStep();
        m_window.SetBusy(false);
        ReportResult(code, workingAudio, newAudio, clipFile);
        return 0;
    }

    m_window.EnableChartRefresh(false);
    const SEditOutcome outcome = marks(oldLength, WavSeconds(newAudio));
    if (splice) m_window.PrepareEditedPeaks(workingAudio, newAudio, *splice);
    if (!m_files.ReloadWorkingAudio(newAudio)) {
        ShowMessage(m_window.Owner(), kReloadCaption, mb::kOk, kReloadFailed, newAudio.c_str());
        // Back to the song as it was before the edit, marks included.
        paths.AbandonUndoStep();
        m_files.RestoreCurrentStep();
        m_window.EnableChartRefresh(true);
        m_window.SetBusy(false);
        return 0;
    }
    double position = outcome.position;
    if (outcome.kind == IEditWindow::Completion::LengthChanged) {
        const double length = m_files.Stats().songLength;
        if (position >= length) position = length - 1.0 < 0.0 ? 0.0 : length - 1.0;
    }
    m_window.ShowEditedSong(outcome.kind, position);
    m_window.ClearSelection();
    m_files.WriteCurrentStep();
    m_window.EnableChartRefresh(true);
    m_window.SetBusy(false);
    return 1;
}

// ------------------------------------------------------------------ clipboard

void CEditCommands::Copy() {
    Guarded(m_busy, [this] { CopySelectionToClipboard(); });
}

int CEditCommands::CopySelectionToClipboard() {
    SEditSelection sel;
    if (!RequireSelection(sel)) return 0;
    std::string project, audio, clip;
    m_files.Paths().GetWorkingFiles(project, audio);
    m_files.Paths().GetClipboardFile(clip);
    // Emptied first, so that a failed copy leaves nothing to paste.
    SetClipboardText(CF_TEXT, "");
    const int code = CopyRangeToWavFile(audio, clip, Frame(sel.start), Frame(sel.end), sel.part);
    if (code != kWavEditDone) {
        std::remove(clip.c_str());
        ReportResult(code, audio, clip, clip);
        return 0;
    }
    SetClipboardText(CF_DSPTEXT, std::string(kClipboardCopyPrefix) + clip);
    return 1;
}

void CEditCommands::Cut() {
    Guarded(m_busy, [this] {
        if (CopySelectionToClipboard()) DeleteSelectionNow();
    });
}

void CEditCommands::Paste() {
    Guarded(m_busy, [this] {
        // Only our own text names a clip: the exact prefix, then an existing file.
        const std::string text = vl4::ui::CurrentClipboard().Text(kDspTextMimeType);
        const std::size_t n = std::strlen(kClipboardCopyPrefix);
        const std::string path = text.compare(0, n, kClipboardCopyPrefix) == 0 ? text.substr(n) : std::string();
        if (path.empty() || !FileExistsStr(path)) {
            ShowMessage(m_window.Owner(), kNothingInClipboardCaption, mb::kOk, "%s", kNothingInClipboard);
            return;
        }
        PasteAudio(kPasteName, path, m_window.PlayPosition(), false);
    });
}

// The insert mode from the two channel counts and the channel answer.
static int PasteMode(int songChannels, int clipChannels, int channel) {
    if (songChannels == clipChannels) return 0;
    if (channel < 1 || channel > 3) channel = 3;
    return clipChannels == 1 ? channel : channel + 3;
}

int CEditCommands::PasteAudio(const std::string& operationName, const std::string& clipFile, double position,
                              bool noDialog) {
    QWidget* owner = m_window.Owner();
    const std::string title = m_window.AppTitle();
    SSongStats stats = m_files.Stats();
    SSourceFacts clip;
    if (ProbeSourceFacts(clipFile, clip) != 0) {
        ShowMessage(owner, kErrorCaption, mb::kOk, kClipFailed, clipFile.c_str());
        return 0;
    }
    // The clip joins the current step's working audio, whose format is not
    // always the source file's (a decoded 24-bit song is worked on in 16 bits).
    std::string project, working;
    m_files.Paths().GetWorkingFiles(project, working);
    SSourceFacts song;
    if (ProbeSourceFacts(working, song) == 0) {
        stats.songBytesPerSample = song.bitsPerSample / 8;
        stats.songSampleRate = song.sampleRate;
        stats.songChannels = song.channels;
    }
    if (clip.bitsPerSample / 8 != stats.songBytesPerSample) {
        ShowMessage(owner, title.c_str(), mb::kOk, kSampleSize, operationName.c_str(), stats.songBytesPerSample * 8,
                    clip.bitsPerSample);
        return 0;
    }
    std::string inserted = clipFile;
    TempFileGuard converted;  // the rate-converted copy goes on every path
    if (clip.sampleRate != stats.songSampleRate) {
        if (ShowMessage(owner, title.c_str(), mb::kYesNo, kSampleRate, operationName.c_str(), stats.songSampleRate,
                        clip.sampleRate) != mb::kIdYes)
            return 0;
        converted.path = RateConversionPath(m_files.FolderSetting("Temp"), stats.songSampleRate);
        const int code = ConvertSampleRate(clipFile, converted.path, stats.songSampleRate);
        if (code != 0) {
            ShowMessage(owner, title.c_str(), mb::kOk, kConvertFailed, code);
            return 0;
        }
        inserted = converted.path;
    }

    int mode = 0;
    bool keepSync = true;
    bool atEnd = false;
    double t = position;
    if (!noDialog) {
        const char* prompt = clip.channels == stats.songChannels ? kPromptSameChannels
                             : clip.channels == 1                ? kPromptMonoToStereo
                                                                 : kPromptStereoToMono;
        SChannelEditAnswer answer;
        if (!m_window.AskChannelEdit(prompt, clip.channels == stats.songChannels ? 0 : 3, stats.songChannels, answer))
            return 0;
        mode = PasteMode(stats.songChannels, clip.channels, answer.channel);
        keepSync = answer.keepSync != 0;
        if (answer.position == 0) t = 0.0;
        if (answer.position == 2) {
            t = stats.songLength;
            atEnd = true;
        }
    }
    const std::int64_t frame = Frame(t) + (atEnd ? 1 : 0);
    const double d = WavSeconds(inserted);
    auto operation = [&](const std::string& source, const std::string& destination) {
        if (mode == 0) return InsertWavFile(source, destination, inserted, frame);
        if (mode >= 4) return InsertWavFileWithChannels(source, destination, inserted, frame, mode);
        if (mode == 3 || keepSync) return InsertWavFileAt(source, destination, inserted, frame, mode);
        return MixWavFileAt(source, destination, inserted, frame, mode);
    };
    // A mix into one channel moves that channel's audio after the clip but
    // not the other's: everything from the position on is new.
    const bool mixed = mode != 0 && mode < 3 && !keepSync;
    const SPeakSplice splice{frame, mixed ? INT64_MAX : frame};
    return RunEdit(
        operation, inserted,
        [&](double, double) {
            m_window.ShiftForInsert(t, d);
            return SEditOutcome{IEditWindow::Completion::Insertion, t};
        },
        &splice);
}

// ------------------------------------------------------------------ range edits

void CEditCommands::DeleteSelection() {
    Guarded(m_busy, [this] { DeleteSelectionNow(); });
}

void CEditCommands::DeleteSelectionNow() {
    SEditSelection sel;
    if (!RequireSelection(sel)) return;
    if (sel.part != 3) {
        const int answer = m_window.AskChannelDelete();
        if (answer == kChannelDeleteCancel) return;
        if (answer == kChannelDeleteSilence) {
            ScaleRange(0.0, true);
            return;
        }
    }
    const std::int64_t start = Frame(sel.start), end = Frame(sel.end);
    // A one-channel delete moves the rest of that channel forward: all of it is new.
    const SPeakSplice splice{start, sel.part == 3 ? end + 1 : INT64_MAX};
    RunEdit(
        [&](const std::string& s, const std::string& d) { return DeleteRangeToWavFile(s, d, start, end, sel.part); },
        {},
        [&](double, double) {
            // A one-channel delete keeps the length and the marks.
            if (sel.part == 3) m_window.ShiftForCut(sel.start, sel.end);
            return SEditOutcome{IEditWindow::Completion::LengthChanged, sel.start};
        },
        &splice);
}

void CEditCommands::SilenceSelection() {
    Guarded(m_busy, [this] { ScaleRange(0.0, true); });
}

// Scales the highlighted range (or, when a selection is not required and
// there is none, the whole song) by gain.
void CEditCommands::ScaleRange(double gain, bool requireSelection) {
    SEditSelection sel = m_window.Selection();
    if (requireSelection && !RequireSelection(sel)) return;
    std::int64_t start = 0, end = Frame(m_files.Stats().songLength);
    int part = 3;
    if (sel.Exists()) {
        start = Frame(sel.start);
        end = Frame(sel.end);
        part = sel.part;
    }
    const double p = m_window.PlayPosition();
    const SPeakSplice splice{start, end + 1};
    RunEdit([&](const std::string& s,
                const std::string& d) { return ScaleRangeGain(s, d, gain, start, end, part); },
            {}, [&](double, double) { return SEditOutcome{IEditWindow::Completion::KeepLength, p}; }, &splice);
}

void CEditCommands::ChangeVolume() {
    Guarded(m_busy, [this] {
        double percent = 100.0;
        if (!m_window.AskVolume(percent) || percent == 100.0) return;  // 100 % changes nothing: no step
        ScaleRange(percent / 100.0, false);
    });
}

void CEditCommands::FadeIn() {
    Guarded(m_busy, [this] { Fade(true); });
}

void CEditCommands::FadeOut() {
    Guarded(m_busy, [this] { Fade(false); });
}

void CEditCommands::Fade(bool in) {
    SEditSelection sel;
    if (!RequireSelection(sel)) return;
    const std::int64_t start = Frame(sel.start), end = Frame(sel.end);
    const double p = m_window.PlayPosition();
    const SPeakSplice splice{start, end + 1};
    RunEdit(
        [&](const std::string& s, const std::string& d) {
            return in ? FadeInRange(s, d, start, end, sel.part) : FadeOutRange(s, d, start, end, sel.part);
        },
        {}, [&](double, double) { return SEditOutcome{IEditWindow::Completion::KeepLength, p}; }, &splice);
}

void CEditCommands::InsertSilence() {
    Guarded(m_busy, [this] {
        const double p = m_window.PlayPosition();
        double seconds = 10.0;
        int where = 1;
        if (!m_window.AskSilence(seconds, where)) return;
        const SSongStats& stats = m_files.Stats();
        const std::int64_t count = static_cast<std::int64_t>(seconds * stats.songSampleRate);
        if (!(seconds > 0.0) || count <= 0) {
            // Nothing (or less than nothing) to insert: no step.
            ShowMessage(m_window.Owner(), "Insert Silence", mb::kOk, "%s", kSilenceAmount);
            return;
        }
        std::int64_t frame = 0;
        double t = 0.0;
        if (where == 1) {
            t = p;
            frame = Frame(p);
        } else if (where == 2) {
            t = stats.songLength;
            frame = Frame(t) + 1;
        }
        const SPeakSplice splice{frame, frame};
        RunEdit([&](const std::string& s,
                    const std::string& d) { return InsertSilenceIntoWavFile(s, d, frame, count); },
                {},
                [&](double, double) {
                    m_window.ShiftForInsert(t, seconds);
                    return SEditOutcome{IEditWindow::Completion::Insertion, p};
                },
                &splice);
    });
}

// ------------------------------------------------------------------ conversions

// The markers and loops of a conversion that kept only [keptStart,
// keptStart + newLength) of the old audio: those outside it go, the rest move
// back with the audio, and so does the play position.
SEditOutcome CEditCommands::KeepRangeMarks(double keptStart, double p, double oldLength, double newLength) {
    const double keptEnd = keptStart + newLength;
    if (keptEnd < oldLength) m_window.ShiftForCut(keptEnd, oldLength);
    if (keptStart > 0.0) {
        m_window.ShiftForCut(0.0, keptStart);
        p = p > keptStart ? p - keptStart : 0.0;
    }
    return SEditOutcome{IEditWindow::Completion::LengthChanged, p};
}

void CEditCommands::ConvertChannels(int mode) {
    const SEditSelection sel = m_window.Selection();
    const int channels = m_files.Stats().songChannels;
    if (mode == 0 ? (channels != 2 || sel.part != 3) : channels != 1) {
        ShowMessage(m_window.Owner(), kErrorCaption, mb::kOk, "%s", mode == 0 ? kMixdownMono : kMonoToStereoStereo);
        return;
    }
    std::int64_t start = 0, end = Frame(m_files.Stats().songLength);
    double keptStart = 0.0;
    if (sel.Exists()) {
        start = Frame(sel.start);
        end = Frame(sel.end);
        keptStart = sel.start;
    }
    const double p = m_window.PlayPosition();
    RunEdit(
        [&](const std::string& s, const std::string& d) {
            return mode == 0 ? ::MixdownToMono(s, d, start, end) : ConvertWavChannels(s, d, start, end, mode);
        },
        {}, [&](double oldLength, double newLength) { return KeepRangeMarks(keptStart, p, oldLength, newLength); });
}

void CEditCommands::MixdownToMono() {
    Guarded(m_busy, [this] { ConvertChannels(0); });
}

void CEditCommands::ConvertMonoToStereo(int mode) {
    Guarded(m_busy, [this, mode] { ConvertChannels(mode); });
}

void CEditCommands::ChangeSampleRate(int rate) {
    Guarded(m_busy, [this, rate] {
        const double p = m_window.PlayPosition();
        RunEdit([&](const std::string& s, const std::string& d) { return ConvertSampleRate(s, d, rate); }, {},
                [&](double oldLength, double newLength) { return KeepRangeMarks(0.0, p, oldLength, newLength); });
    });
}
