#include "platform/sys/PeriodicTimer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vl4::sys {

struct PeriodicTimer::State {
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
};

PeriodicTimer::~PeriodicTimer() { Stop(); }

bool PeriodicTimer::Start(int periodMs, Callback tick) {
    Stop();
    if (periodMs < 1 || !tick) return false;
    auto state = std::make_shared<State>();
    m_state = state;
    const auto period = std::chrono::milliseconds(periodMs);
    // The thread owns its state and callback: nothing of this object is touched
    // once Stop has returned. It starts by taking the lock held here, so it sees
    // m_thread assigned (a Stop from the first callback needs it).
    std::lock_guard<std::mutex> published(state->lock);
    m_thread = std::thread([state, period, tick = std::move(tick)] {
        using Clock = std::chrono::steady_clock;
        auto next = Clock::now() + period;
        std::unique_lock<std::mutex> guard(state->lock);
        for (;;) {
            if (state->wake.wait_until(guard, next, [&] { return state->stop; })) return;
            guard.unlock();
            tick();
            guard.lock();
            if (state->stop) return;
            next += period;
            const auto now = Clock::now();
            if (next <= now) next += ((now - next) / period + 1) * period;
        }
    });
    m_running = true;
    return true;
}

void PeriodicTimer::Stop() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->stop = true;
    }
    m_state->wake.notify_all();
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();  // from inside the callback: the thread ends when it returns
    else
        m_thread.join();
    m_state.reset();
    m_running = false;
}

}  // namespace vl4::sys
