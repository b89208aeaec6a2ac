#pragma once
// The common dialogs (open, save, folder, colour) go through one replaceable
// seam, so tests choose the answers without a window.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"

class QWidget;

namespace vl4::ui {

struct FileDialogRequest {
    enum Kind { Open, Save, Folder, Colour } kind = Open;
    QWidget* owner = nullptr;
    std::string caption;
    std::string folder;     // start folder
    std::string fileName;   // proposed name (save) or start path
    std::string filter;     // Qt filter text: "Audio (*.wav *.mp3);;All files (*)"
    // Without the dot; the dialog adds it to a name typed without one (or the
    // extension of the file type chosen in the dialog, when it names one).
    std::string defaultExtension;
    ColorRef colour = 0;    // start colour (Colour)
    // Open only: a check box under the file list with its text and first state;
    // the dialog reports each click of the box and each newly selected file.
    std::string checkBoxText;
    bool checkBoxChecked = false;
    std::function<void(bool checked)> onCheckBox;
    std::function<void(const std::string& path)> onSelectionChanged;
    // Save: a panel of the caller's shown under the file list; the caller keeps ownership.
    QWidget* extraPanel = nullptr;
};

// Where a system file dialog opens: the proposed name in the start folder; a
// proposed name that is already a whole path stands for itself.
std::string FileDialogStartPath(const FileDialogRequest& request);

class DialogSink {
public:
    virtual ~DialogSink() = default;
    // Returns the chosen path (or the colour as decimal text), nothing on cancel.
    virtual std::optional<std::string> Ask(const FileDialogRequest& request) = 0;
    // An Open dialog in which several files may be chosen: their paths, nothing on
    // cancel. By default the answer of Ask read as one path a line.
    virtual std::optional<std::vector<std::string>> AskFiles(const FileDialogRequest& request);
};

DialogSink& CurrentDialogSink();
void SetDialogSink(DialogSink* sink);  // nullptr restores the Qt dialogs

class QtDialogSink : public DialogSink {
public:
    std::optional<std::string> Ask(const FileDialogRequest& request) override;
    std::optional<std::vector<std::string>> AskFiles(const FileDialogRequest& request) override;
};

// For tests: answers in order; an empty queue cancels.
class ScriptedDialogSink : public DialogSink {
public:
    ScriptedDialogSink();
    ~ScriptedDialogSink() override;
    std::optional<std::string> Ask(const FileDialogRequest& request) override;
    void QueueAnswer(std::optional<std::string> answer) { m_answers.push_back(std::move(answer)); }
    std::vector<FileDialogRequest> asked;
    // Called with each request before it is answered (a test types into its panel).
    std::function<void(const FileDialogRequest&)> onAsk;

private:
    std::deque<std::optional<std::string>> m_answers;
    DialogSink* m_previous;
};

// Convenience wrappers over the sink in force.
std::optional<std::string> AskOpenFile(QWidget* owner, const std::string& caption, const std::string& folder,
                                       const std::string& filter);
std::optional<std::vector<std::string>> AskOpenFiles(QWidget* owner, const std::string& caption,
                                                    const std::string& folder, const std::string& filter);
std::optional<std::string> AskSaveFile(QWidget* owner, const std::string& caption, const std::string& folder,
                                       const std::string& fileName, const std::string& filter,
                                       const std::string& defaultExtension, QWidget* extraPanel = nullptr);
std::optional<std::string> AskFolder(QWidget* owner, const std::string& caption, const std::string& folder);
std::optional<ColorRef> AskColour(QWidget* owner, ColorRef start);

}  // namespace vl4::ui
