/*
 * Answers questions about paths, cleans up names and replaces files so that a target never holds
 * half-written data. The path functions work on text with '/' as separator and ask the disk
 * through stat, so links are followed to what they name. Saving goes through CReplacingFile: data
 * collects in a temporary file beside the target, Finish closes it, and a commit renames it into
 * place. The temporary names carry the process number, which lets RemoveLeftPartFiles recognise
 * and delete those of processes that have ended.
 */
#include "common/FileHelpers.h"

#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sys/IniFile.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Process.h"
#include "platform/sys/Utf8.h"

namespace {
bool StatOf(const std::string& path, struct stat& st) { return !path.empty() && ::stat(path.c_str(), &st) == 0; }
bool IsFolder(const std::string& path) {
    struct stat st {};
    return StatOf(path, st) && S_ISDIR(st.st_mode);
}
}  // namespace

// Gives 0 or an errno value; `folder` is filled in either way.
int GetProductDataFolder(const std::string& name, std::string& folder) {
    folder = vl4::sys::AppDataRoot() + "/" + name;
    if (IsFolder(folder)) return 0;
    // Unlike a single mkdir, also make a missing ~/.config on a fresh account.
    return MakeFolderPath(folder);
}

std::string GetFolderSetting(const std::string& settingsPath, const std::string& name, bool makeDefault) {
    std::string value = vl4::sys::GetProfileString(kSettingsSection, name + "FilePath", {}, settingsPath);
    if (value.empty()) {
        // Without its entry a folder is the launcher's default one, made when
        // missing: the program's files never land loose in the home folder.
        const std::string under = vl4::sys::DefaultFolderUnderHome(name);
        if (under.empty()) return vl4::sys::HomeFolder();
        value = vl4::sys::HomeFolder() + (vl4::sys::HomeFolder() == "/" ? "" : "/") + under;
        if (makeDefault) MakeFolderPath(value);
        return value;
    }
    // One trailing separator goes, so that callers can append "/" and a name; the root stays, as
    // it would become an empty path.
    if (!IsDriveRoot(value) && (value.back() == '/' || value.back() == '\\')) value.pop_back();
    return value;
}

// Makes each level in turn and returns 0 or the errno of the first that fails. The search starts
// one past the last slash, so the leading one yields no empty level: "/a/b" gives "/a", then at
// npos the whole "/a/b".
int MakeFolderPath(const std::string& folder) {
    if (folder.empty()) return EINVAL;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        const std::string partial = folder.substr(0, pos);
        // EEXIST is no failure: another process may make the folder between the check and mkdir.
        if (!partial.empty() && !IsFolder(partial) && ::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return errno;
    }
    return 0;
}

// An empty file counts as absent here, unlike in FileExistsStr.
int FileExists(const std::string& path) {
    struct stat st {};
    return StatOf(path, st) && S_ISREG(st.st_mode) && st.st_size > 0 ? 1 : 0;
}

int FileExistsStr(const std::string& path) {
    struct stat st {};
    return StatOf(path, st) && S_ISREG(st.st_mode) ? 1 : 0;
}

// 0 stands for a missing file, an empty one and anything that is not a regular file alike.
std::uint64_t FileSizeIfExists(const std::string& path) {
    struct stat st {};
    return StatOf(path, st) && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Keeps the low 32 bits: a file of 4294967301 bytes gives 5.
std::uint32_t GetFileSize32(const std::string& path) { return static_cast<std::uint32_t>(FileSizeIfExists(path)); }

// Shortens the caller's own string by a trailing slash, even when the answer is 0;
// IsValidFolderPath asks the same on a copy.
int IsUsableDirectory(std::string& path) {
    if (!IsDriveRoot(path) && !path.empty() && path.back() == '/') path.pop_back();
    return IsFolder(path) ? 1 : 0;
}

int IsValidFolderPath(const std::string& path) {
    std::string copy = path;
    return IsUsableDirectory(copy);
}

int IsDriveRoot(const std::string& path) { return path == "/" ? 1 : 0; }

void FixDrivePath(std::string&) {}

// "/m/a.wav" gives "/m" and "/a.wav" gives "/"; a name without a slash comes back whole.
std::string GetFolderPart(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string GetFileTitlePart(const std::string& path, bool withExtension) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    std::string name = path.substr(slash + 1);
    if (!withExtension) {
        std::size_t dot = name.rfind('.');
        if (dot != std::string::npos) name.resize(dot);
    }
    return name;
}

// The fallback serves only a path whose folder is missing; a bare name is returned unchanged.
std::string GetExistingFolder(const std::string& path, const std::string& fallback) {
    if (path.find('/') == std::string::npos) return path;
    std::string folder = GetFolderPart(path);
    return IsFolder(folder) ? folder : fallback;
}

std::string GetExtensionOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "/m.x/song" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    // Taken as unsigned char because tolower is undefined for negative values, which bytes of
    // UTF-8 letters can be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

void ReplaceControlCharacters(std::string& name) {
    for (std::size_t at = 0; at < name.size();) {
        char32_t code = 0;
        std::size_t n = vl4::sys::Utf8SequenceAt(name, at, &code);
        if (n == 0) {  // a byte of a name that is not UTF-8: read as Latin-1
            n = 1;
            code = static_cast<unsigned char>(name[at]);
        }
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            name.replace(at, n, "-");
            // The replaced sequence may have been two bytes long (U+0085 is C2 85), but the "-" in
            // its place is one, so the scan moves on by one.
            n = 1;
        }
        at += n;
    }
}

// Going byte by byte cannot split a UTF-8 letter, since its bytes are all 0x80 or above and the
// replaced characters are ASCII.
void MakeValidFileName(std::string& text) {
    ReplaceControlCharacters(text);
    for (char& c : text)
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '-';
}

std::string MakeGuidString() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toStdString(); }

std::string ToSlashPath(const std::string& stored) {
    std::string path = stored;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Equal texts count as the same file even when nothing exists there. Otherwise device and inode
// must both match, as inode numbers repeat across filesystems; hard links and symbolic links to
// one file thus compare equal.
bool IsSameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Process 123 gives ".part123-". PartFileOwner reads this form back, so the two must change
// together.
std::string PartFileMark() { return ".part" + std::to_string(static_cast<long>(::getpid())) + "-"; }

long PartFileOwner(const std::string& name) {
    static const std::string kPart = ".part";
    // Searches from the right, since the mark is appended after the target's own name, which may
    // contain ".part" itself. At position 0 it must stop: at - 1 would wrap round and restart the
    // search from the end.
    for (std::size_t at = name.rfind(kPart); at != std::string::npos;
         at = at == 0 ? std::string::npos : name.rfind(kPart, at - 1)) {
        std::size_t end = at + kPart.size();
        while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
        const std::size_t digits = end - at - kPart.size();
        // At most nine digits keep the number within a 32-bit value, and the "-" must follow:
        // "a.wav.part123-0" gives 123, "a.part1.rar" gives 0.
        if (digits == 0 || digits > 9 || end >= name.size() || name[end] != '-') continue;
        return std::atol(name.c_str() + at + kPart.size());
    }
    return 0;
}

int RemoveLeftPartFiles(const std::string& folder) {
    int removed = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    const long self = static_cast<long>(::getpid());
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        const long owner = PartFileOwner(name);
        // Names without a mark give 0; our own files may still be in use by a live CReplacingFile.
        if (owner <= 0 || owner == self) continue;
        const std::string path = folder + "/" + name;
        if (!vl4::sys::IsOwnEntry(path, S_IFREG) || vl4::sys::ProcessRuns(owner)) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

// With O_EXCL an existing name, even a dangling link, fails with EEXIST, which the CReplacingFile
// constructor takes as a cue to try the next name.
int CreateExclusiveFile(const std::string& path, int mode) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
}

int OpenOwnFileForAppend(const std::string& path, int mode) {
    // Non-blocking: a pipe planted at the name must not hold the open.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    if (fd < 0) return -1;
    struct stat st {};
    // Asked of the open descriptor, not the path, so the file checked is the one that will be
    // written even if the name is changed meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        // Set after close, which may change errno itself.
        errno = EPERM;
        return -1;
    }
    ::fcntl(fd, F_SETFL, O_APPEND);
    return fd;
}

// Write permission for group or others is accepted only with the sticky bit, which stops users
// from renaming or deleting each other's files: 0755 and 1777 pass, 0777 does not.
bool IsPrivateEnoughFolder(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return true;
    return !(st.st_mode & (S_IWOTH | S_IWGRP)) || (st.st_mode & S_ISVTX);
}

CReplacingFile::CReplacingFile(std::string target, bool durable) : m_target(std::move(target)), m_durable(durable) {
    // Shared by all objects, so two writers of the same target in this process get different
    // temporary names.
    static std::atomic<unsigned> s_serial{0};
    // Created new (never through an existing name or a planted link) with the
    // usual permissions; a name left by an earlier process of our pid is skipped.
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // Beside the target, because rename works only within one filesystem.
        m_temp = m_target + FormatTempSuffix(s_serial++);
        fd = CreateExclusiveFile(m_temp);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        m_temp.clear();
        return;
    }
    m_file = ::fdopen(fd, "wb");
    if (!m_file) {
        ::close(fd);
        ::unlink(m_temp.c_str());
        m_temp.clear();
        return;
    }
    m_ok = true;
}

std::string CReplacingFile::FormatTempSuffix(unsigned serial) { return PartFileMark() + std::to_string(serial); }

// Without a commit the temporary file goes and the target stays as it was. After a commit m_temp
// is empty, so Abandon cannot touch the new file, and KeepNew drops an old copy still set aside.
CReplacingFile::~CReplacingFile() {
    Abandon();
    KeepNew();
}

bool CReplacingFile::Write(const void* data, std::size_t size) {
    if (!m_file) return false;
    // A short write is remembered in m_ok, so Finish and the commits fail later even if the caller
    // ignores this result.
    if (size > 0 && std::fwrite(data, 1, size, m_file) != size) m_ok = false;
    return m_ok;
}

bool CReplacingFile::Finish() {
    // May be called again: CommitPair finishes both files first, and the commits then get the
    // stored result.
    if (m_finished) return m_ok;
    m_finished = true;
    if (!m_file) return m_ok = false;
    if (std::fflush(m_file) != 0 || std::ferror(m_file)) m_ok = false;
    // On the disk before the rename makes it the target: a crash or power cut
    // then leaves either the old file or the whole new one.
    if (m_ok && m_durable && ::fsync(::fileno(m_file)) != 0) m_ok = false;
    // Closing can still report a write error, and the stream is gone whatever it returns.
    if (std::fclose(m_file) != 0) m_ok = false;
    m_file = nullptr;
    return m_ok;
}

bool CReplacingFile::Commit() {
    if (!Finish() || ::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        Abandon();
        return false;
    }
    m_temp.clear();
    return true;
}

// Like Commit, but keeps the old file under m_aside until KeepNew or RestoreOld decides.
bool CReplacingFile::CommitRevertibly() {
    if (!Finish()) {
        Abandon();
        return false;
    }
    struct stat st {};
    // lstat looks at the name itself, so a link there is replaced rather than followed.
    if (::lstat(m_target.c_str(), &st) != 0) {
        if (errno != ENOENT || ::rename(m_temp.c_str(), m_target.c_str()) != 0) {
            Abandon();
            return false;
        }
        m_hadOld = false;
    } else if (S_ISDIR(st.st_mode)) {
        // Refused beforehand, because the exchange below would succeed on a folder too.
        Abandon();
        return false;
    } else if (::renameat2(AT_FDCWD, m_temp.c_str(), AT_FDCWD, m_target.c_str(), RENAME_EXCHANGE) == 0) {
        // One step: the target holds the new data, the temp name the old file.
        m_aside = m_temp;
        m_hadOld = true;
    } else {
        // A filesystem that cannot swap: the old file keeps a second name.
        const std::string aside = m_temp + "-old";
        if (::link(m_target.c_str(), aside.c_str()) == 0) m_aside = aside;
        if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
            if (!m_aside.empty()) ::unlink(m_aside.c_str());
            m_aside.clear();
            Abandon();
            return false;
        }
        m_hadOld = true;
    }
    m_temp.clear();
    m_committed = true;
    return true;
}

void CReplacingFile::KeepNew() {
    if (!m_aside.empty()) ::unlink(m_aside.c_str());
    m_aside.clear();
    m_committed = false;
}

// Acts only between CommitRevertibly and KeepNew. Where no target existed before, going back means
// deleting the new one.
void CReplacingFile::RestoreOld() {
    if (!m_committed) return;
    if (!m_hadOld) ::unlink(m_target.c_str());
    else if (!m_aside.empty() && ::rename(m_aside.c_str(), m_target.c_str()) == 0) m_aside.clear();
    KeepNew();
}

// Replaces both files or neither; 1 or 2 tells which one failed. Only the first commit needs to be
// revertible, as no step that can fail follows the second.
int CommitPair(CReplacingFile& first, CReplacingFile& second) {
    // Both whole on the disk before either takes its place.
    if (!first.Finish()) {
        first.Abandon();
        second.Abandon();
        return 1;
    }
    if (!second.Finish()) {
        first.Abandon();
        second.Abandon();
        return 2;
    }
    if (!first.CommitRevertibly()) {
        second.Abandon();
        return 1;
    }
    if (!second.Commit()) {
        first.RestoreOld();
        return 2;
    }
    first.KeepNew();
    return 0;
}

// Leaves m_finished set and m_ok false, so any later Finish or commit fails.
void CReplacingFile::Abandon() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_finished = true;
    m_ok = false;
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

int WriteTextFile(const std::string& path, const std::string& text) {
    // These files have known names in shared folders (the temp folder): a
    // new file renamed into place never writes through a link left there.
    CReplacingFile out(path);
    const std::string lines = ToCrLf(text + "\n");
    return out.Write(lines.data(), lines.size()) && out.Commit() ? 1 : 0;
}

std::string ToCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a bare line feed gains a carriage return: "a\nb\r\n" becomes "a\r\nb\r\n".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

int ReadWholeFile(const std::string& path, std::string& data) {
    // Checked before opening, so a pipe at that name cannot block the read. On failure `data` is
    // left untouched; an empty file succeeds with empty data.
    if (!FileExistsStr(path)) return 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    std::ostringstream ss;
    ss << in.rdbuf();
    data = ss.str();  // what was actually read, even when the file changed meanwhile
    return 1;
}

// Sets the modification time to now and leaves the access time alone; a missing file is not
// created, and its errno is returned.
int TouchFile(const std::string& path) {
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_NOW;
    times[0].tv_sec = times[1].tv_sec = 0;
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : errno;
}
