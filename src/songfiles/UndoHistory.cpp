/*
 * Keeps the undo steps of a song as numbered project and WAV files in a temp folder, under a
 * prefix taken from the time of the start. Start claims the prefix with an owner file, AddStep and
 * the step methods move an index and hand out file names, and the step files themselves are
 * written by the callers. A step may hold only one of its files, so the working audio can lie in
 * an earlier step. Clear deletes the files; for a process that ended without it,
 * RemoveStaleWorkspaces finds them by the owner file.
 */
#include "songfiles/UndoHistory.h"

#include "engine/AudioFileInfo.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "common/FileHelpers.h"
#include "platform/link/PadCommand.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Process.h"
#include "songfiles/FilePath.h"

namespace {
std::int64_t SystemWallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
WallClockMs g_wallClock = nullptr;

std::string PrefixFor(const std::string& folder, std::int64_t ms) {
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    int milli = static_cast<int>(ms % 1000);
    // Division truncates towards zero, so -1 ms gives second 0 and a remainder of -1; the
    // correction turns that into second -1 and 999.
    if (milli < 0) {
        milli += 1000;
        --seconds;
    }
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, milli);
    return folder + "/" + stamp;
}

void RemoveQuietly(const std::string& path) {
    if (!path.empty()) ::unlink(path.c_str());
}

using vl4::sys::ProcessStartTime;

// The start time guards against a reused process id: the id alone could match a later, unrelated
// process.
std::string OwnerText() {
    const long pid = static_cast<long>(::getpid());
    return std::to_string(pid) + " " + ProcessStartTime(pid) + "\n";
}

// Any entry, a dangling link too.
bool NameTaken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// An empty start time from the system means that no such process runs. A recorded one that differs
// means the id now belongs to another process; without a recorded one, the id alone decides.
bool OwnerRuns(const std::string& ownerText) {
    std::istringstream in(ownerText);
    long pid = 0;
    std::string started;
    if (!(in >> pid) || pid <= 0) return true;  // unreadable: leave it alone
    in >> started;
    const std::string now = ProcessStartTime(pid);
    return !now.empty() && (started.empty() || now == started);
}

std::vector<std::string> FileNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
        ::closedir(dir);
    }
    return names;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

int RemoveStaleWorkspaces(const std::string& folder) {
    const std::vector<std::string> names = FileNamesIn(folder);
    int removed = 0;
    static const std::string kOwnerTail = "-Owner.pid";
    // Only regular files of this user are read or removed: in a shared folder
    // another user's files, and links to anything, look alike but are not ours.
    const auto removeOwn = [&folder](const std::string& name) {
        const std::string path = folder + "/" + name;
        if (vl4::sys::IsOwnEntry(path, S_IFREG)) RemoveQuietly(path);
    };
    for (const std::string& name : names) {
        if (!EndsWith(name, kOwnerTail)) continue;
        const std::string ownerFile = folder + "/" + name;
        std::string owner;
        if (!vl4::sys::IsOwnEntry(ownerFile, S_IFREG) || !ReadWholeFile(ownerFile, owner) || OwnerRuns(owner)) continue;
        const std::string prefix = name.substr(0, name.size() - kOwnerTail.size());
        // The dash is part of the match, so a longer name that merely begins with the same stamp
        // is left alone.
        for (const std::string& other : names)
            if (other != name && other.compare(0, prefix.size() + 1, prefix + "-") == 0) removeOwn(other);
        removeOwn(name);
        ++removed;
    }
    // Staged imports carry their process id: "VL4Import-<pid>-<guid>.wav".
    static const std::string kImport = "VL4Import-";
    for (const std::string& name : names) {
        if (name.compare(0, kImport.size(), kImport) != 0) continue;
        // atol stops at the dash, so VL4Import-4321-x.wav gives 4321; a name without a number
        // gives 0 and is skipped.
        const long pid = std::atol(name.c_str() + kImport.size());
        if (pid > 0 && !vl4::sys::ProcessRuns(pid)) removeOwn(name);
    }
    return removed;
}

void RemoveLeftoversOfEndedPrograms(const std::string& tempFolder, const std::vector<std::string>& otherFolders) {
    RemoveStaleWorkspaces(tempFolder);
    RemoveLeftLinkFiles(tempFolder);
    RemoveLeftPartFiles(tempFolder);
    for (const std::string& folder : otherFolders)
        if (folder != tempFolder) RemoveLeftPartFiles(folder);
}

void SetUndoWallClock(WallClockMs source) { g_wallClock = source; }

CUndoHistory::CUndoHistory() : m_stepFlags(2) {}

CUndoHistory::~CUndoHistory() { Clear(); }

std::string CUndoHistory::StepProjectFile(int n) const { return m_prefix + "-" + FormatStepNumber(n) + ".vlp"; }
std::string CUndoHistory::StepAudioFile(int n) const { return m_prefix + "-" + FormatStepNumber(n) + ".wav"; }

void CUndoHistory::DeleteStepFiles(int n) const {
    RemoveQuietly(StepProjectFile(n));
    RemoveQuietly(StepAudioFile(n));
    RemoveQuietly(PeakFilePath(StepAudioFile(n)));
}

int CUndoHistory::Start(const std::string& folder, std::string& projectFile, std::string& audioFile) {
    // Must run first, as it finds the old files by the prefix and highest step number that are
    // replaced afterwards.
    Clear();
    std::int64_t ms = g_wallClock ? g_wallClock() : SystemWallClockMs();
    // Another instance sharing the temp folder may have started in the same
    // millisecond: take the next free one so that neither deletes the other's
    // files. The owner file, made new, claims the name; a name in use (a link
    // planted there too) is skipped.
    for (int tries = 0; tries < 1000; ++tries, ++ms) {
        m_prefix = PrefixFor(folder, ms);
        if (NameTaken(StepProjectFile(0)) || NameTaken(StepAudioFile(0)) || NameTaken(m_prefix + "-Clipboard.wav"))
            continue;
        const int fd = CreateExclusiveFile(OwnerFile());
        if (fd < 0 && errno == EEXIST) continue;
        if (fd >= 0) {
            // Best effort: without it the files are still removed at a normal end.
            const std::string text = OwnerText();
            [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
            ::close(fd);
        }
        break;
    }
    m_clipboardFile = m_prefix + "-Clipboard.wav";
    return GetCurrentStepFiles(projectFile, audioFile);
}

int CUndoHistory::AddStep(std::string& projectFile, std::string& audioFile, int projectChanged, int audioChanged) {
    // The flags are stored with the step being left, where StepBack finds them. An audio edit at
    // step 2 marks entry 2 and moves to 3; undoing it returns to 2 and reads that mark.
    m_stepFlags[m_index] = {projectChanged, audioChanged};
    ++m_index;
    m_count = m_index;
    if (m_index >= m_capacity) {
        m_capacity += 2;
        m_stepFlags.resize(m_capacity);
    }
    // m_count shrinks when redo steps are cut off, so Clear needs the highest number reached to
    // find the files.
    if (m_count > m_maxStep) m_maxStep = m_count;
    // A new step ends the redo branch, and its old files must not be found later. With capacity 4,
    // adding from step 1 makes 2 current and deletes the files of 2 and 3.
    if (!m_prefix.empty())
        for (int n = m_index; n < m_capacity; ++n) DeleteStepFiles(n);
    return GetCurrentStepFiles(projectFile, audioFile);
}

int CUndoHistory::GetCurrentStepFiles(std::string& projectFile, std::string& audioFile) const {
    projectFile = StepProjectFile(m_index);
    audioFile = StepAudioFile(m_index);
    return 1;
}

int CUndoHistory::StepBack(std::string& projectFile, std::string& audioFile) {
    projectFile.clear();
    audioFile.clear();
    --m_index;
    if (m_index < 0) {
        m_index = 0;
        return 0;
    }
    projectFile = StepProjectFile(m_index);
    // Audio is looked up only when the undone change touched it; otherwise audioFile stays empty
    // and the loaded audio can remain. The search goes back because a step without an audio edit
    // has no WAV of its own.
    if (m_stepFlags[m_index].audioChanged == 1) {
        for (int j = m_index; j >= 0; --j) {
            std::string candidate = StepAudioFile(j);
            if (FileExistsStr(candidate)) {
                audioFile = candidate;
                break;
            }
        }
    }
    return 1;
}

int CUndoHistory::StepForward(std::string& projectFile, std::string& audioFile) {
    projectFile.clear();
    audioFile.clear();
    ++m_index;
    if (m_index > m_count) {
        m_index = m_count;
        return 0;
    }
    return GetCurrentStepFiles(projectFile, audioFile);
}

int CUndoHistory::GetWorkingFiles(std::string& projectFile, std::string& audioFile) const {
    projectFile.clear();
    audioFile.clear();
    // The two searches are separate: at step 3 with only a project file, the audio may come from
    // step 1. Nothing found leaves the string empty, and the result is still 1.
    for (int n = m_index; n >= 0 && projectFile.empty(); --n)
        if (FileExistsStr(StepProjectFile(n))) projectFile = StepProjectFile(n);
    for (int n = m_index; n >= 0 && audioFile.empty(); --n)
        if (FileExistsStr(StepAudioFile(n))) audioFile = StepAudioFile(n);
    return 1;
}

void CUndoHistory::Clear() {
    if (!m_prefix.empty())
        for (int n = 0; n <= m_maxStep; ++n) DeleteStepFiles(n);
    if (!m_clipboardFile.empty()) {
        RemoveQuietly(m_clipboardFile);
        m_clipboardFile.clear();
    }
    // Kept until the step files are gone, so that an interrupted Clear can still be finished by
    // RemoveStaleWorkspaces.
    if (!m_prefix.empty()) RemoveQuietly(OwnerFile());
    m_prefix.clear();
    m_index = m_count = m_maxStep = 0;
}

int CUndoHistory::AbandonStep() {
    if (m_index <= 0) return 0;
    DeleteStepFiles(m_index);
    --m_index;
    // No redo is left either: AddStep had already cut the later steps, and this one's files are
    // gone.
    m_count = m_index;
    m_stepFlags[m_index] = {};
    return 1;
}
