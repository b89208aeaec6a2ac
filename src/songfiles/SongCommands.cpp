#include "songfiles/SongCommands.h"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <vector>

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "platform/sys/EndSignals.h"
#include "songfiles/FilePath.h"
#include "songfiles/ProjectFile.h"

std::string MakeWorkingAudioPath(const std::string& sourcePath, const std::string& projectFolder) {
    if (sourcePath.find("-Copy0") != std::string::npos) return sourcePath;
    const std::string base = projectFolder + "/" + CFilePath(sourcePath).GetBaseName();
    for (int n = 1;; ++n) {
        std::string candidate = base + FormatC("-Copy%06d.wav", n);
        if (!FileExistsStr(candidate) || n == 0x7FFFFFFF) return candidate;
    }
}

std::string NewProjectPath(const std::string& projectFolder) { return projectFolder + "/" + kUntitledMarker; }

std::string FormatSongTitle(const CProjectPaths& paths, bool songOpen, int saved, const SSongStats& s) {
    std::string name = paths.GetProjectPath(true);
    if (name == kUnknownName) return "Veltrano 4: Ready";
    if (paths.GetProjectPath(false) == kUntitledMarker && songOpen) name = paths.GetSourceTitle();
    std::string rate = FormatC("%.3f", s.songSampleRate / 1000.0);
    for (char& c : rate)
        if (c == '.') c = ',';
    return FormatC("Veltrano 4: %s%s | %d Kbps | %s Hz | %d Bit | %s | %.2f MB", name.c_str(), saved == 0 ? "*" : "",
                   s.songBitrateKbps, rate.c_str(), s.songBytesPerSample * 8, s.songChannels == 1 ? "Mono" : "Stereo",
                   static_cast<double>(s.sourceFileSize) / 1048576.0);
}

namespace {
// Bytes copied between pushes of the copy towards the disk: the flush before
// the rename then finds little left to write, and an end signal never waits
// for gigabytes to reach the disk.
constexpr std::uint64_t kWritebackBytes = std::uint64_t{32} << 20;

bool EndSignalCame() { return vl4::sys::EndSignalArrived().load(); }

// Copies the file into the replacing file; false when a read or a write
// failed, or an end signal stopped the copy.
bool CopyInto(const std::string& from, CReplacingFile& out) {
    if (from.empty() || !out.IsOpen() || !FileExistsStr(from)) return false;
    struct Closer {
        void operator()(std::FILE* f) const {
            if (f) std::fclose(f);
        }
    };
    std::unique_ptr<std::FILE, Closer> in(std::fopen(from.c_str(), "rb"));
    if (!in) return false;
    std::vector<char> block(1 << 20);
    std::uint64_t written = 0, pushed = 0, waited = 0;
    while (true) {
        if (EndSignalCame()) return false;
        std::size_t got = std::fread(block.data(), 1, block.size(), in.get());
        if (!out.Write(block.data(), got)) return false;
        written += got;
        if (written - pushed >= kWritebackBytes && std::fflush(out.Stream()) == 0) {
            // The last run starts on its way; the one before it is waited for.
            const int fd = ::fileno(out.Stream());
            ::sync_file_range(fd, static_cast<off_t>(pushed), static_cast<off_t>(written - pushed),
                              SYNC_FILE_RANGE_WRITE);
            if (pushed > waited)
                ::sync_file_range(fd, static_cast<off_t>(waited), static_cast<off_t>(pushed - waited),
                                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
            waited = pushed;
            pushed = written;
        }
        if (got < block.size()) return !std::ferror(in.get());
    }
}
}  // namespace

int CopyFileReplacing(const std::string& from, const std::string& to) {
    if (to.empty()) return 0;
    CReplacingFile out(to);
    return CopyInto(from, out) && out.Commit() ? 1 : 0;
}

int CopyWorkingFilesToSaved(QWidget* owner, const CProjectPaths& paths) {
    std::string project, audio;
    paths.GetWorkingFiles(project, audio);
    const char* const kText = "Error writing to the Audio File:\n\n\t%s\n\nIs the file write protected, or is the disk full?";
    const std::string target = paths.GetProjectFullPath(true);
    const std::string audioTarget = paths.GetAudioPath();
    auto fail = [&](bool projectSide) {
        ShowMessage(owner, projectSide ? "Could Not Create Project File" : "Could Not Create Audio File",
                    vl4::ui::mb::kOk, kText, projectSide ? target.c_str() : audioTarget.c_str());
        return 0;
    };
    // Both are written whole beside their targets first; then the audio takes
    // its place and the project last, so that a saved project never names
    // audio that is not there yet. Any failure leaves the old pair as it was.
    // A save under way when an end signal comes is given up in silence: the
    // temps go with their objects and the old pair stays.
    if (audioTarget.empty()) return fail(false);
    CReplacingFile audioOut(audioTarget);
    if (!CopyInto(audio, audioOut)) return EndSignalCame() ? 0 : fail(false);
    if (target.empty()) return fail(true);
    CReplacingFile projectOut(target);
    if (!CopyInto(project, projectOut)) return EndSignalCame() ? 0 : fail(true);
    if (EndSignalCame()) return 0;
    switch (CommitPair(audioOut, projectOut)) {
        case 0: return 1;
        case 1: return fail(false);
        default: return fail(true);
    }
}

int WriteCurrentProjectStep(const CProjectPaths& paths, const SProjectContent& content) {
    std::string project, audio;
    paths.GetCurrentStepFiles(project, audio);
    return WriteProjectFile(project, content);
}

int AddProjectStep(CProjectPaths& paths, const SProjectContent& content) {
    std::string project, audio;
    paths.AddUndoStep(project, audio, 1, 0);
    return WriteProjectFile(project, content);
}

SDropDecision DecideDrop(const std::vector<std::string>& files) {
    SDropDecision d;
    if (files.size() != 1) return d;
    d.path = files[0];
    if (d.path.find('.') == std::string::npos) {
        d.kind = SDropDecision::NoExtension;
        return d;
    }
    CFilePath path(d.path);
    d.extension = path.GetLowerExtension();
    if (path.IsAudioFileType() || path.IsVideoFileType()) d.kind = SDropDecision::Media;
    else if (d.extension == "vlp") d.kind = SDropDecision::Project;
    else if (d.extension == "psj") d.kind = SDropDecision::Portable;
    else d.kind = SDropDecision::Unsupported;
    return d;
}

std::vector<std::string> NewWindowArguments(int left, int top, const std::string& file) {
    return {FormatC("-windowpos:%d,%d", left - 40, top + 40), file};
}
