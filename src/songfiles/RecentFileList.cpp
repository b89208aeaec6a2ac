/*
 * Keeps the recent-file list as a text file that is rewritten whole for each change. Init must
 * succeed first, as it sets the path of the list file; while that is empty, Add and RemoveEntry do
 * nothing and the reading calls report no entries. A change reads the lines, leaves out files that
 * are gone and hands the rest to Replace.
 */
#include "songfiles/RecentFileList.h"

#include <cstdio>
#include <fstream>

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"

int CRecentFileList::Init(QWidget* owner, const std::string& productFolderName, const std::string& caption) {
    m_owner = owner;
    std::string folder;
    GetProductDataFolder(productFolderName, folder);
    if (!IsUsableDirectory(folder)) {
        ShowMessage(owner, caption.c_str(), vl4::ui::mb::kOk, "Unknown User Home Directory:\n\n\t%s\n\nSorry, can't continue.",
                    folder.c_str());
        return 0;
    }
    m_listFile = folder + "/recent.lst";
    // Creates the list when it is missing, otherwise drops the entries whose files are gone.
    RemoveEntry({});
    return 1;
}

int CRecentFileList::EnsureListFile() {
    if (FileExistsStr(m_listFile)) return 0;
    // An empty list put in place: a link left at the name (pointing nowhere,
    // or at something that is no file) is replaced, never followed.
    Replace({});
    return 1;
}

std::vector<std::string> CRecentFileList::ReadLines(std::size_t maxLines) const {
    std::vector<std::string> lines;
    std::ifstream in(m_listFile, std::ios::binary);
    std::string line;
    while (lines.size() < maxLines && std::getline(in, line)) {
        // The stream is binary, so getline leaves the CR of a CR LF pair on the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Writes the lines to the temp file and puts it in place of the list in one
// step; a failure leaves the list as it was.
bool CRecentFileList::Replace(const std::vector<std::string>& lines) const {
    CReplacingFile out(m_listFile);
    for (const std::string& line : lines)
        if (!out.Write(line.data(), line.size()) || !out.Write("\r\n", 2)) return false;
    return out.Commit();
}

// Paths are compared as exact text. Only the first ten lines are read, so the rewrite also cuts a
// longer list to ten.
void CRecentFileList::RemoveEntry(const std::string& path) {
    if (m_listFile.empty() || EnsureListFile() == 1) return;
    if (!FileExistsStr(m_listFile)) return;
    std::vector<std::string> kept;
    for (const std::string& line : ReadLines(kMaxEntries))
        if (FileExists(line) && line != path) kept.push_back(line);
    Replace(kept);
}

// With ten entries and a new path, RemoveEntry keeps all ten, nine are read back and the oldest
// falls off. A path already listed is taken out first, so nothing else is lost.
void CRecentFileList::Add(const std::string& path) {
    if (m_listFile.empty()) return;
    EnsureListFile();
    RemoveEntry(path);
    // EnsureListFile ignores a failed write, so the file may still be missing here.
    if (!FileExistsStr(m_listFile)) return;
    std::vector<std::string> lines;
    if (FileExistsStr(path)) lines.push_back(path);
    for (const std::string& line : ReadLines(kMaxEntries - 1))
        if (FileExists(line)) lines.push_back(line);
    Replace(lines);
}

int CRecentFileList::GetCount() {
    if (m_listFile.empty() || EnsureListFile() == 1) return 0;
    RemoveEntry({});
    // The cast of -1 gives the largest size_t, which means no line limit.
    return static_cast<int>(ReadLines(static_cast<std::size_t>(-1)).size());
}

std::string CRecentFileList::GetAt(int i) {
    if (m_listFile.empty() || i < 0 || EnsureListFile() == 1) return {};
    std::vector<std::string> lines = ReadLines(static_cast<std::size_t>(i) + 1);
    if (lines.size() < static_cast<std::size_t>(i) + 1) return {};
    // A vanished file gives an empty text instead of moving later entries up, so indexes stay in
    // step with the count taken before.
    return FileExists(lines[i]) ? lines[i] : std::string();
}

std::vector<std::string> CRecentFileList::GetEntries() {
    std::vector<std::string> entries;
    int n = GetCount();
    for (int i = 0; i < n; ++i) entries.push_back(GetAt(i));
    return entries;
}

// With three entries, command 2015 gives index 2, the last path, and 2016 gives an empty text.
std::string RecentFileForCommand(const std::vector<std::string>& entries, int command) {
    int i = command - CRecentFileList::kFirstCommand;
    if (i < 0 || i >= static_cast<int>(entries.size())) return {};
    return entries[i];
}
