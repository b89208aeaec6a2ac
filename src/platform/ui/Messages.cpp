/*
 * Delivers messages to QObjects that also implement MessageHandler, either queued through Qt's
 * event loop or run at once with a result.
 */
#include "platform/ui/Messages.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

namespace vl4::ui {

namespace {
MessageHandler* HandlerOf(QObject* receiver) {
    // A cross-cast between two unrelated bases: it succeeds only if the object's real class
    // derives from both.
    return receiver ? dynamic_cast<MessageHandler*>(receiver) : nullptr;
}
}  // namespace

bool PostMessage(QObject* receiver, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
    if (!HandlerOf(receiver)) return false;
    // The receiver is the context object: Qt drops the call if it is deleted first.
    return QMetaObject::invokeMethod(
        receiver,
        [receiver, msg, wParam, lParam] {
            if (auto* h = HandlerOf(receiver)) h->OnMessage(msg, wParam, lParam);
        },
        Qt::QueuedConnection);
}

LRESULT SendMessage(QObject* receiver, std::uint32_t msg, WPARAM wParam, LPARAM lParam) {
    MessageHandler* h = HandlerOf(receiver);
    if (!h) return 0;
    // A blocking queued call to the sender's own thread would deadlock, so the handler is called
    // directly. From another thread the sender waits, which keeps the captured reference to result
    // valid.
    if (receiver->thread() == QThread::currentThread()) return h->OnMessage(msg, wParam, lParam);
    LRESULT result = 0;
    QMetaObject::invokeMethod(
        receiver, [h, msg, wParam, lParam, &result] { result = h->OnMessage(msg, wParam, lParam); },
        Qt::BlockingQueuedConnection);
    return result;
}

std::uint32_t WindowId(const QObject* window) {
    auto v = reinterpret_cast<std::uintptr_t>(window);
    // Folds the upper half into the lower: 0x00007F1200345678 gives 0x0034296A. Different windows
    // can share an id.
    return static_cast<std::uint32_t>(v ^ (v >> 32));
}

}  // namespace vl4::ui
