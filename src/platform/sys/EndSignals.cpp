/*
 * Turns end signals into a callback from the event loop. The handler sets a flag and writes the
 * signal's number to a non-blocking pipe; the notifier then wakes OnReadable, which hands the
 * number on. The pipe doubles as the mark of ownership: while it is open, a second watcher stays
 * inactive.
 */
#include "platform/sys/EndSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vl4::sys {

namespace {
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_arrived{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnEndSignal(int signal) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    g_arrived.store(true, std::memory_order_relaxed);
    const unsigned char number = static_cast<unsigned char>(signal);
    // Only async-signal-safe work here; a full pipe already holds a request.
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &number, 1);
    errno = saved;
}
}  // namespace

const std::atomic<bool>& EndSignalArrived() { return g_arrived; }

EndSignalWatcher::EndSignalWatcher(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
    if (g_pipe[0] >= 0) return;  // another watcher holds the signals
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = &OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals) ::sigaction(s, &action, nullptr);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
}

EndSignalWatcher::~EndSignalWatcher() {
    // A watcher that never became active must not take down another's handlers or pipe.
    if (!m_notifier) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // The handlers go before the pipe closes, so that a late signal cannot write to a closed
    // descriptor.
    for (int s : kSignals) ::sigaction(s, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    g_arrived.store(false);
}

void EndSignalWatcher::OnReadable() {
    unsigned char numbers[16];
    const ssize_t n = ::read(g_pipe[0], numbers, sizeof numbers);
    // Signals read together make one call with the latest: bytes 2 and 15 give 15.
    if (n > 0 && m_onSignal) m_onSignal(numbers[n - 1]);
}

}  // namespace vl4::sys
