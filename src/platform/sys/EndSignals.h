#pragma once
// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C, the end of a session) reach the
// program as a call on its main thread, where it can end in order: the
// handler only writes the signal's number to a pipe, and a socket notifier
// reads it in the event loop. One watcher at a time; destroying it gives the
// signals their default action back.
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace vl4::sys {

// Set by the handler itself the moment an end signal arrives (and cleared when
// the watcher goes): a long loop on any thread, the window's included, stops
// early when it sees it, before the event loop can run the watcher's call.
const std::atomic<bool>& EndSignalArrived();

class EndSignalWatcher : public QObject {
public:
    explicit EndSignalWatcher(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~EndSignalWatcher() override;
    // False when the pipe or the handlers could not be set up.
    bool IsActive() const { return m_notifier != nullptr; }

private:
    void OnReadable();

    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace vl4::sys
