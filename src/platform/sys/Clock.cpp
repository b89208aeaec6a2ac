/*
 * Time and sleeps come from the steady clock until SetClock puts another in its place. A
 * ManualClock installs itself when built and puts back the clock before it when destroyed, so
 * nested ones must end in reverse order.
 */
#include "platform/sys/Clock.h"

#include <chrono>
#include <thread>

namespace vl4::sys {

namespace {
class SteadyClock : public Clock {
public:
    std::int64_t NowMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void SleepMs(std::int64_t ms) override {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};
SteadyClock g_steady;
Clock* g_clock = nullptr;
}  // namespace

Clock& CurrentClock() { return g_clock ? *g_clock : g_steady; }
void SetClock(Clock* clock) { g_clock = clock; }

ManualClock::ManualClock() : m_previous(g_clock) { SetClock(this); }
ManualClock::~ManualClock() { SetClock(m_previous); }

}  // namespace vl4::sys
