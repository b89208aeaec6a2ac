#pragma once
// The open song's workspace: where its project is saved, which file it came
// from, where its audio is saved, and its undo history.
#include <string>

#include "songfiles/FilePath.h"
#include "songfiles/UndoHistory.h"

class CProjectPaths {
public:
    CProjectPaths() = default;

    void SetProjectPath(const std::string& path) { m_projectPath.Set(path); }
    void SetSourcePath(const std::string& path) { m_sourcePath.Set(path); }
    void SetAudioPath(const std::string& path) { m_audioPath.Set(path); }

    // The whole project path; a new workspace's ends in "Untitled.vlp" with the rule.
    std::string GetProjectFullPath(bool untitledRule) const {
        return ApplyUntitledRule(m_projectPath.Get(), untitledRule);
    }
    // The project's file name as shown ("Untitled.vlp" with the rule, "|Untitled.vlp|" without).
    std::string GetProjectPath(bool untitledRule) const { return m_projectPath.GetFileName(untitledRule); }
    std::string GetSourceTitle() const { return m_sourcePath.GetFileName(false); }
    std::string GetAudioBaseName() const { return m_audioPath.GetBaseName(); }
    const std::string& GetAudioPath() const { return m_audioPath.Get(); }
    const std::string& GetSourcePath() const { return m_sourcePath.Get(); }
    // True while the workspace has no project file of its own.
    bool IsUntitled() const { return GetProjectPath(false) == kUntitledMarker; }

    int StartUndoHistory(const std::string& folder, std::string& projectFile, std::string& audioFile) {
        return m_history.Start(folder, projectFile, audioFile);
    }
    int AddUndoStep(std::string& projectFile, std::string& audioFile, int projectChanged, int audioChanged) {
        return m_history.AddStep(projectFile, audioFile, projectChanged, audioChanged);
    }
    int GetCurrentStepFiles(std::string& projectFile, std::string& audioFile) const {
        return m_history.GetCurrentStepFiles(projectFile, audioFile);
    }
    int Undo(std::string& projectFile, std::string& audioFile) { return m_history.StepBack(projectFile, audioFile); }
    int Redo(std::string& projectFile, std::string& audioFile) { return m_history.StepForward(projectFile, audioFile); }
    int GetWorkingFiles(std::string& projectFile, std::string& audioFile) const {
        return m_history.GetWorkingFiles(projectFile, audioFile);
    }
    // An edit whose new step could not be written whole takes the step back, so
    // that its partial files never become the working audio.
    int AbandonUndoStep() { return m_history.AbandonStep(); }
    int GetClipboardFile(std::string& file) const {
        file = m_history.ClipboardFile();
        return 1;
    }
    void Reset() {
        m_projectPath.Set({});
        m_sourcePath.Set({});
        m_audioPath.Set({});
        m_history.Clear();
    }

    CUndoHistory& History() { return m_history; }
    const CUndoHistory& History() const { return m_history; }

private:
    CFilePath m_projectPath;
    CFilePath m_sourcePath;
    CFilePath m_audioPath;
    CUndoHistory m_history;
};
