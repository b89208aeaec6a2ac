#pragma once
// The desktop's side of the services the lower libraries talk to the user
// through: message boxes and the beep, and the system clipboard.
#include "platform/ui/Clipboard.h"
#include "platform/ui/MessageSink.h"

class QWidget;

namespace vl4::ui {

// Real message boxes through QMessageBox, and the desktop's beep.
class QtMessageSink : public MessageSink {
public:
    int ShowMessageBox(const MessageBoxRequest& request) override;
    void Beep(std::uint32_t kind) override;
};

// The clipboard of the desktop session, shared with other programs.
class SystemClipboard : public ClipboardSink {
public:
    void SetText(const std::string& plain, const std::string& mimeType, const std::string& privateText) override;
    std::string Text(const std::string& mimeType) override;
};

// A box or dialog owned by a window takes that window's colours: the owner's
// style sheet reaches the windows it owns, and its text colours are meant for
// its own background, not for the desktop's.
void TakeOwnersColours(QWidget* window, const QWidget* owner);

// Installs the desktop's message boxes and clipboard as the defaults; every
// program calls it once after creating its QApplication.
void UseDesktopServices();

}  // namespace vl4::ui
