#pragma once
// The answers while a program ends on a signal: every box takes its
// cancelling button, every file dialog is cancelled, nothing is shown.
#include "platform/ui/MessageSink.h"
#include "widgets/DialogSink.h"

class QWidget;

namespace vl4::ui {

class EndingSinks : public MessageSink, public DialogSink {
public:
    EndingSinks() = default;
    // The sinks in force before Install come back.
    ~EndingSinks() override;
    EndingSinks(const EndingSinks&) = delete;
    EndingSinks& operator=(const EndingSinks&) = delete;

    // Puts these answers in force; a second call changes nothing.
    void Install();
    bool Installed() const { return m_installed; }

    int ShowMessageBox(const MessageBoxRequest& request) override;
    void Beep(std::uint32_t) override {}
    std::optional<std::string> Ask(const FileDialogRequest&) override { return std::nullopt; }

private:
    bool m_installed = false;
    MessageSink* m_previousMessages = nullptr;
    DialogSink* m_previousDialogs = nullptr;
};

// Closes the modal windows open above `keep` (boxes, dialogs), innermost first.
// One that refuses at first (it ends a step of work before it closes) is asked
// again every few milliseconds, until none is left above `keep`.
void CloseModalsAbove(QWidget* keep);

}  // namespace vl4::ui
