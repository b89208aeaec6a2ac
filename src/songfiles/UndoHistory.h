#pragma once
// The undo history of the open song: one working project file and (for steps
// that changed the audio) one working WAV file per step, in the temp folder,
// named from the history's start time to the millisecond:
//   <folder>/<yyyymmdd_hhmmss.mmm>-<step %06d>.vlp / .wav, and -Clipboard.wav.
// The history names, numbers, finds and deletes the step files; it writes none
// but "<prefix>-Owner.pid", which names the process that owns them, so that a
// later start can remove the files of a process that was killed.
#include <cstdint>
#include <string>
#include <vector>

// Wall-clock time in milliseconds since 1970, replaceable in tests
// (nullptr restores the system clock). Step names use its local time.
using WallClockMs = std::int64_t (*)();
void SetUndoWallClock(WallClockMs source);

// Removes, from the folder, every workspace whose owning process no longer
// runs (its step, clipboard and temp files), and the staged imports of such
// processes: only regular files of this user, never what a link points to.
// Returns the number of workspaces removed.
int RemoveStaleWorkspaces(const std::string& folder);
// Everything that programs which were killed left behind: their workspaces,
// staged imports, link sockets and temp files in the temp folder, and the
// half-written files (marked ".part<pid>-") there and in the other folders.
// A program that still runs keeps all of its files.
void RemoveLeftoversOfEndedPrograms(const std::string& tempFolder, const std::vector<std::string>& otherFolders);

class CUndoHistory {
public:
    struct StepFlags {
        int projectChanged = 0;
        int audioChanged = 0;
    };

    CUndoHistory();
    ~CUndoHistory();
    CUndoHistory(const CUndoHistory&) = delete;
    CUndoHistory& operator=(const CUndoHistory&) = delete;

    // Clears the history, starts a new one in folder; 1 and step 0's names.
    int Start(const std::string& folder, std::string& projectFile, std::string& audioFile);
    // Records the change from the current step (flags), drops every redo step,
    // deletes any old files under the new step's number and later; 1 and the
    // new step's names. Called before the change is written.
    int AddStep(std::string& projectFile, std::string& audioFile, int projectChanged, int audioChanged);
    // 1 and the current step's names, whether the files exist or not.
    int GetCurrentStepFiles(std::string& projectFile, std::string& audioFile) const;
    // 0 (both names empty) at step 0; else 1 with the earlier step's project
    // file and, when the undone step changed the audio, the newest existing
    // audio file at or before it.
    int StepBack(std::string& projectFile, std::string& audioFile);
    // 0 (both names empty) at the newest step; else 1 with the next step's names.
    int StepForward(std::string& projectFile, std::string& audioFile);
    // The newest existing project file and the newest existing audio file at or
    // before the current step, each searched on its own; either may be empty.
    int GetWorkingFiles(std::string& projectFile, std::string& audioFile) const;
    // Deletes every step file and the clipboard file of a started history.
    void Clear();
    // Takes back the step just added whose files could not be written whole:
    // deletes its files and returns to the step before. 0 at step 0.
    int AbandonStep();

    const std::string& Prefix() const { return m_prefix; }
    const std::string& ClipboardFile() const { return m_clipboardFile; }
    int Index() const { return m_index; }
    int Count() const { return m_count; }
    int MaxStep() const { return m_maxStep; }
    int Capacity() const { return m_capacity; }
    StepFlags FlagsAt(int k) const { return k >= 0 && k < m_capacity ? m_stepFlags[k] : StepFlags{}; }
    std::string StepProjectFile(int n) const;
    std::string StepAudioFile(int n) const;

private:
    void DeleteStepFiles(int n) const;
    std::string OwnerFile() const { return m_prefix + "-Owner.pid"; }

    std::string m_prefix;
    std::string m_clipboardFile;
    int m_index = 0;
    int m_count = 0;
    int m_maxStep = 0;
    int m_capacity = 2;
    std::vector<StepFlags> m_stepFlags;
};
