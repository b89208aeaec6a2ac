#pragma once
// Repair of the settings file's folder and tool entries before the main
// program starts: an entry whose folder no longer exists gets its default.
#include <QByteArray>
#include <QString>
#include <vector>

namespace vl4::launcher {

// Everything the repair reads from the process, so tests can give their own.
struct RepairContext {
    QString settingsPath;   // the settings file
    QString homeFolder;     // root of the default folders
    QString programFolder;  // folder of the launcher and the tool links
    QString currentFolder;  // what relative values are resolved against
};

// The context of this process: $APPDATA, else $XDG_CONFIG_HOME, else ~/.config,
// then "Veltrano 4/Veltrano4.ini"; $HOME; the launcher's folder; the current folder.
RepairContext ContextOfThisProcess();

struct DefaultEntry {
    const char* key;
    QString value;
    bool isTool;  // a tool entry is judged by the folder of its value
};

// The nine entries and their defaults for the context, in table order.
std::vector<DefaultEntry> DefaultEntries(const RepairContext& context);

// The repaired text of a settings file, or a null array when nothing changed:
// stale folder and tool entries get their defaults, the program's section
// header gets back a lost closing bracket, and entries its first section lost
// (or a file without that section) get them back.
QByteArray RepairSettingsText(const QByteArray& original, const RepairContext& context);

// Reads the settings file and, when it was repaired, rewrites it
// through a new file that replaces the old one; then creates the folders its
// folder entries name when they are missing. A missing, unreadable or too large file is
// left alone.
void repairDefaultFileLocations(const RepairContext& context);

}  // namespace vl4::launcher
