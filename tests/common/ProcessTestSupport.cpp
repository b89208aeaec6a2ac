/*
 * Records each message with its thread, then runs the test's callback, which may act on it while
 * the sender's message handling is still under way. The process checks read the system's own
 * process table, so they also work for processes that are not children of the test.
 */
#include "ProcessTestSupport.h"

#include <QThread>
#include <chrono>
#include <fstream>
#include <thread>

namespace vl4::test {

vl4::ui::LRESULT RecordingWindow::OnMessage(std::uint32_t msg, vl4::ui::WPARAM wParam, vl4::ui::LPARAM) {
    Received r{msg, {}, wParam, QThread::currentThread() == thread()};
    // wParam is read as text for these two messages alone; elsewhere it may hold something else,
    // such as the pipe in the end notice.
    if (msg == 1036 || msg == 8024) r.text = reinterpret_cast<const char*>(wParam);
    received.push_back(r);
    if (onReceive) onReceive(received.back());
    return 0;
}

std::vector<std::string> RecordingWindow::TextsOf(std::uint32_t msg) const {
    std::vector<std::string> out;
    for (const Received& r : received)
        if (r.msg == msg) out.push_back(r.text);
    return out;
}

bool ProcessAlive(long pid) {
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself contain ")", so the last one is
    // sought. The state letter follows after one blank.
    std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return false;
    return text[close + 2] != 'Z';
}

bool WaitUntilGone(long pid) {
    return WaitUntil([pid] { return !ProcessAlive(pid); });
}

}  // namespace vl4::test
