#pragma once
// A periodic timer on a thread of its own, paced by the steady clock.
//
// The callback runs on the timer's thread, so it should only post (a message, a flag)
// and return. Ticks that fall behind are skipped, not bunched up. The timer never
// outlives its owner: Stop, a new Start and the destructor end the thread and wait for
// a running callback to return.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace vl4::sys {

class PeriodicTimer {
public:
    using Callback = std::function<void()>;

    PeriodicTimer() = default;
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // Calls `tick` every `periodMs` milliseconds, the first time one period from now,
    // until stopped. A running timer is stopped first. False (and nothing runs) for a
    // period below 1 ms or an empty callback.
    bool Start(int periodMs, Callback tick);

    // Ends the ticks. On return the callback is not running and is never called again.
    // Called from the callback itself, it returns at once; that call is the last one.
    // Start and Stop belong to the owner's thread (or the callback); calling them
    // from several threads at once is not supported.
    void Stop();

    bool IsRunning() const { return m_running.load(); }

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
};

}  // namespace vl4::sys
