#pragma once
// Settings folders and small file helpers. Paths use "/"; "/" is the only
// root. Nothing here shows a message: failure is a result of 0, an empty text
// or an error code.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kSettingsSection = "Veltrano 4";

// <application data root>/<name>, created when missing. 0 when the folder exists or was created.
int GetProductDataFolder(const std::string& name, std::string& folder);
// The folder stored under <name>FilePath in the settings file at `settingsPath` ("Project", "Audio",
// "Export", "Sniffer", "Temp"); when unset or empty, the launcher's default
// folder for it (created when missing unless makeDefault is false); one
// trailing "/" removed except from "/".
std::string GetFolderSetting(const std::string& settingsPath, const std::string& name, bool makeDefault = true);
// Creates the folder and every missing folder above it; 0 or an errno value.
int MakeFolderPath(const std::string& folder);

// 1 only for a regular file that is not empty.
int FileExists(const std::string& path);
// True when both paths name one file: the same existing file (links
// followed), or the same text.
bool IsSameFile(const std::string& a, const std::string& b);
// 1 for a regular file of any size.
int FileExistsStr(const std::string& path);
// Size of a regular file, 0 for anything else.
std::uint64_t FileSizeIfExists(const std::string& path);
std::uint32_t GetFileSize32(const std::string& path);

// 1 when the path (less one trailing "/", which is removed from the caller's text) is an existing folder.
int IsUsableDirectory(std::string& path);
// The same test on a copy.
int IsValidFolderPath(const std::string& path);
// 1 for the root "/".
int IsDriveRoot(const std::string& path);
// Kept for callers of the options dialog: on this system a folder text needs no drive fix-up.
void FixDrivePath(std::string& path);

// Part before the last "/"; a path without "/" whole.
std::string GetFolderPart(const std::string& path);
// Part after the last "/", cut at its last "." unless withExtension.
std::string GetFileTitlePart(const std::string& path, bool withExtension);
// Folder part when it is an existing folder; `fallback` otherwise.
std::string GetExistingFolder(const std::string& path, const std::string& fallback = {});
// Text after the last "." of the file name (not of the folders), in lower case; empty without one.
std::string GetExtensionOf(const std::string& path);
// Replaces every control character with "-": C0, DEL and C1, the last as
// UTF-8 or as a stray byte of a name that is not UTF-8. The one rule for names
// made from outside text (CD-Text, CD database answers, stored names...).
void ReplaceControlCharacters(std::string& name);
// Replaces \ / : * ? " < > | and control characters with "-".
void MakeValidFileName(std::string& text);
// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, upper case.
std::string MakeGuidString();
// A path stored by another system (".\\song.wav") with "/" separators.
std::string ToSlashPath(const std::string& stored);

// Temp files of this process carry ".part<pid>-" in their names, so that a
// later start can tell whose they are: "<name>.part<pid>-<serial>" beside a
// file being replaced, ".<name>.part<pid>-<xxxxxx>.<ext>" for an export.
std::string PartFileMark();
// The pid of the last ".part<pid>-" mark in a file name, else 0.
long PartFileOwner(const std::string& name);
// Removes from the folder the marked temp files of processes that no longer
// run: only regular files of this user, never a live program's. The number removed.
int RemoveLeftPartFiles(const std::string& folder);

// Creates a new file for writing: never through an existing name, never
// through a symbolic link planted at the name. A descriptor, or -1 with errno.
int CreateExclusiveFile(const std::string& path, int mode = 0666);
// Opens a file (a log) for appending, made new with `mode` when missing: never
// through a link, and never anything but a regular file of this user (not
// another user's file, a device or a pipe). A descriptor, or -1 with errno.
int OpenOwnFileForAppend(const std::string& path, int mode = 0600);
// False for a folder that other users (its group too) may write into without the sticky bit:
// they could rename or replace our files there. True for a missing folder.
bool IsPrivateEnoughFolder(const std::string& folder);

// A file that replaces `target` only once it is whole: the data goes to a new
// file beside the target (its name carries the process id, so that two
// programs never share one), which is flushed to the disk and then renamed
// over the target. Until Commit the target is untouched; a file dropped
// without Commit removes its temp file. A cache that can be made again (a
// peak file) passes durable = false: it is renamed without waiting for the disk.
class CReplacingFile {
public:
    explicit CReplacingFile(std::string target, bool durable = true);
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // False when the temp file could not be created.
    bool IsOpen() const { return m_file != nullptr; }
    std::FILE* Stream() const { return m_file; }
    const std::string& TempPath() const { return m_temp; }
    // false (and every later Commit fails) when not all bytes were written.
    bool Write(const void* data, std::size_t size);
    // Flushes and closes the temp file; false when any write failed.
    bool Finish();
    // Finish, then the rename; false leaves the target as it was.
    bool Commit();
    // Removes the temp file; the target stays as it was.
    void Abandon();

    // The first of a pair of files that belong together (a song's audio and
    // its project): Finish, then put the new file in place while the old
    // target stays at hand, so that RestoreOld can take the change back when
    // its partner cannot follow. KeepNew then lets the old file go.
    bool CommitRevertibly();
    void KeepNew();
    // The old target back in its place (or no file, when there was none).
    void RestoreOld();

private:
    static std::string FormatTempSuffix(unsigned serial);

    std::string m_target;
    std::string m_temp;
    std::FILE* m_file = nullptr;
    bool m_durable = true;
    bool m_ok = false;
    bool m_finished = false;
    // After CommitRevertibly: where the old target waits, and whether there was one.
    std::string m_aside;
    bool m_hadOld = false;
    bool m_committed = false;
};

// Commits a pair of finished files in order: `first` (the audio), then
// `second` (the project). 0 when both are in place; 1 when the first could
// not be put in place, 2 when the second could not, the first target then
// being its old file again. Either way nothing is left half-changed.
int CommitPair(CReplacingFile& first, CReplacingFile& second);

// Text as a text-mode write puts it on disk: every line feed becomes CR LF.
std::string ToCrLf(std::string_view text);
// Writes text + CR LF as a new file put in place of the old one (a link at
// the name is replaced, never followed); 1 on success, 0 when the file cannot be written.
int WriteTextFile(const std::string& path, const std::string& text);
// Reads the whole file; 1 on success, 0 (data untouched) when it cannot be read.
int ReadWholeFile(const std::string& path, std::string& data);
// Sets the modification time to now; 0 or an errno value. Never creates a file.
int TouchFile(const std::string& path);
