#pragma once
// The recently opened or saved songs and projects: "recent.lst" in the product
// data folder, one full path per line (CR LF), newest first, at most ten, only
// files that still exist. Read and rewritten on every call and never cached, so
// that every program window shares one list.
#include <string>
#include <vector>

#include "practise/CommandIds.h"

class QWidget;

class CRecentFileList {
public:
    static constexpr int kMaxEntries = 10;
    static constexpr int kFirstCommand = cmd::OnRecentFile1;

    CRecentFileList() = default;

    // 1 when the list can be used; 0 after "Unknown User Home Directory" (the
    // caller then ends). caption: the application title.
    int Init(QWidget* owner, const std::string& productFolderName, const std::string& caption = "Veltrano 4");
    // Puts the path first (it leaves any place further down).
    void Add(const std::string& path);
    // Rewrites the list without that path; an empty path only drops missing files.
    void RemoveEntry(const std::string& path);
    // Drops missing files, then the number of entries.
    int GetCount();
    // Entry i when its file exists, else an empty text.
    std::string GetAt(int i);
    // Every entry, in order, after dropping missing files: what a menu shows.
    // A command keeps this list and opens the path it showed, so that a save
    // in between (which puts the project first) cannot change the file opened.
    std::vector<std::string> GetEntries();
    // 1 when the list file was missing and an empty one was created, else 0.
    int EnsureListFile();

    const std::string& ListFile() const { return m_listFile; }

private:
    std::vector<std::string> ReadLines(std::size_t maxLines) const;
    bool Replace(const std::vector<std::string>& lines) const;

    QWidget* m_owner = nullptr;
    std::string m_listFile;
};

// The path behind a recent-file command (2013 + i) of a menu built from entries;
// empty when the command is outside it.
std::string RecentFileForCommand(const std::vector<std::string>& entries, int command);
