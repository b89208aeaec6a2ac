#pragma once
// Private window messages between windows and threads.
// A posted message is queued to the receiver's thread and may be sent from any
// thread; a sent message runs at once on the receiver's thread (a blocking
// queued call when the sender is another thread) and returns the handler's result.
#include <cstdint>

class QObject;

namespace vl4::ui {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr std::uint32_t kWmUser = 0x0400;
inline constexpr std::uint32_t kWmApp = 0x8000;

// A window or object that takes private messages. The receiver must also be a
// QObject (a widget or a plain object); the QObject side decides the thread.
class MessageHandler {
public:
    virtual ~MessageHandler() = default;
    virtual LRESULT OnMessage(std::uint32_t msg, WPARAM wParam, LPARAM lParam) = 0;
};

// Queues the message for the receiver; safe from any thread. A receiver that is
// deleted before the message is handled never sees it. Returns false when the
// receiver is null or takes no messages.
bool PostMessage(QObject* receiver, std::uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);

// Runs the handler now and returns its result (0 when there is no receiver).
LRESULT SendMessage(QObject* receiver, std::uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);

// 32-bit id of a window, for texts that cross a process (command lines, file names).
std::uint32_t WindowId(const QObject* window);

}  // namespace vl4::ui
