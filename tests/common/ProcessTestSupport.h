#pragma once
// A window that records the private messages it receives, and small helpers
// that write child programs for the process tests.
#include <signal.h>
#include <sys/stat.h>

#include <QObject>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/ui/Messages.h"

namespace vl4::test {

class RecordingWindow : public QObject, public vl4::ui::MessageHandler {
public:
    struct Received {
        std::uint32_t msg;
        std::string text;           // the text wParam points to (output messages)
        vl4::ui::WPARAM wParam;
        bool onOwnThread;
    };
    vl4::ui::LRESULT OnMessage(std::uint32_t msg, vl4::ui::WPARAM wParam, vl4::ui::LPARAM) override;
    std::vector<Received> received;
    std::function<void(const Received&)> onReceive;
    std::vector<std::string> TextsOf(std::uint32_t msg) const;
};

// Writes an executable script file.
inline std::string WriteScript(const std::string& path, const std::string& body) {
    WriteFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

// True while a process with that id exists and has not ended (a zombie counts as ended).
bool ProcessAlive(long pid);
// Waits (a bounded while) for the process to end; true when it has.
bool WaitUntilGone(long pid);

}  // namespace vl4::test
