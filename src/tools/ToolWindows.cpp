/*
 * Makes a tool window from its class name and hands it back hidden, with that name as its object
 * name; only the equaliser is given the settings path.
 */
#include "tools/ToolWindows.h"

#include "tools/VeltranoEQProDlg.h"
#include "tools/VeltranoNoteFinderDlg.h"
#include "tools/VocalReductionDlg.h"

#include <cstring>

namespace vl4::tools {

QWidget* MakeToolWindow(const char* name, QWidget* parent, const std::string& settingsPath) {
    if (!name) return nullptr;
    QWidget* w = nullptr;
    if (std::strcmp(name, "CVeltranoEQProDlg") == 0)
        w = new CVeltranoEQProDlg(parent, settingsPath);
    else if (std::strcmp(name, "CVocalReductionDlg") == 0)
        w = new CVocalReductionDlg(0, parent);
    else if (std::strcmp(name, "CVeltranoNoteFinderDlg") == 0)
        w = new CVeltranoNoteFinderDlg(parent);
    // An unknown name leaves w null, and null is returned.
    if (w) {
        w->setObjectName(QString::fromLatin1(name));
        w->hide();
    }
    return w;
}

}  // namespace vl4::tools
