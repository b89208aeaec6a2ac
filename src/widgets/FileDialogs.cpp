/*
 * Turns the optional answer of a folder or save dialog into a plain string, so a caller only has
 * to test for an empty text. A folder is checked before it is returned; a save path goes back as
 * it was chosen.
 */
#include "widgets/FileDialogs.h"

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "common/ToolHelpers.h"
#include "widgets/DialogSink.h"

std::string BrowseForFolder(QWidget* owner, const std::string& initialFolder) {
    std::optional<std::string> chosen =
        vl4::ui::AskFolder(owner, "Please select the location for the new files:", initialFolder);
    if (!chosen) return {};
    std::string path = *chosen;
    // An empty answer counts as unusable and brings up the message; a cancel has already returned
    // without one.
    if (path.empty() || !IsUsableDirectory(path)) {
        ShowMessage(owner, kAppTitle, vl4::ui::mb::kIconWarning,
                    "The chosen path can not be used to store computer files.  Please pick a directory that is on a "
                    "physical hard drive.");
        return {};
    }
    return path;
}

std::string SaveFileAsDialog(QWidget* owner, const std::string& startFolder) {
    std::optional<std::string> chosen = vl4::ui::AskSaveFile(owner, "Save File As...", startFolder, "",
                                                             "WAV File (*.wav);;MP3 File (*.mp3)", "wav");
    return chosen ? *chosen : std::string();
}
