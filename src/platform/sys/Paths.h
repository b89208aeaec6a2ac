#pragma once
// Where this system keeps its files on Linux.
#include <string>

namespace vl4::sys {

// $APPDATA when set (tests and portable set-ups), else $XDG_CONFIG_HOME, else ~/.config.
std::string AppDataRoot();
// $HOME, else "/".
std::string HomeFolder();
// The desktop's documents folder (XDG), else the home folder.
std::string DocumentsFolder();
// The folder of the running program (where its tool links live).
std::string ProgramFolder();
// $TMPDIR, else /tmp.
std::string SystemTempFolder();

// Where a folder setting ("Audio", "Project", "Export", "Sniffer", "Temp")
// points by default, relative to the home folder ("Veltrano 4/Temp"); empty
// for any other name.
std::string DefaultFolderUnderHome(const std::string& name);

// True when the entry at `path` itself (a link there is never followed) is of
// the file type `type` (S_IFREG, S_IFSOCK) and belongs to this user: the only
// entries that a sweep of what ended programs left may read or remove.
bool IsOwnEntry(const std::string& path, unsigned type);

}  // namespace vl4::sys
