#include "songfiles/SongCommands.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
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

int CopyFileReplacing(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty() || !FileExistsStr(from)) return 0;
    struct Closer {
        void operator()(std::FILE* f) const {
            if (f) std::fclose(f);
        }
    };
    std::unique_ptr<std::FILE, Closer> in(std::fopen(from.c_str(), "rb"));
    if (!in) return 0;
    CReplacingFile out(to);
    std::vector<char> block(1 << 20);
    while (out.IsOpen()) {
        std::size_t got = std::fread(block.data(), 1, block.size(), in.get());
        if (!out.Write(block.data(), got)) return 0;
        if (got < block.size()) {
            if (std::ferror(in.get())) return 0;
            break;
        }
    }
    return out.Commit() ? 1 : 0;
}

int CopyWorkingFilesToSaved(QWidget* owner, const CProjectPaths& paths) {
    std::string project, audio;
    paths.GetWorkingFiles(project, audio);
    const char* const kText = "Error writing to the Audio File:\n\n\t%s\n\nIs the file write protected, or is the disk full?";
    const std::string target = paths.GetProjectFullPath(true);
    if (!CopyFileReplacing(project, target)) {
        ShowMessage(owner, "Could Not Create Project File", vl4::ui::mb::kOk, kText, target.c_str());
        return 0;
    }
    if (!CopyFileReplacing(audio, paths.GetAudioPath())) {
        ShowMessage(owner, "Could Not Create Audio File", vl4::ui::mb::kOk, kText, paths.GetAudioPath().c_str());
        return 0;
    }
    return 1;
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
