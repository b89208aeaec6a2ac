#pragma once
// The clock and sleeps, replaceable in tests.
#include <cstdint>

namespace vl4::sys {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t NowMs() = 0;        // steady milliseconds
    virtual void SleepMs(std::int64_t ms) = 0;
};

Clock& CurrentClock();
void SetClock(Clock* clock);  // nullptr restores the steady clock

// For tests: time moves only when told to, or by the sleeps made.
class ManualClock : public Clock {
public:
    ManualClock();
    ~ManualClock() override;
    std::int64_t NowMs() override { return now; }
    void SleepMs(std::int64_t ms) override { now += ms; }
    std::int64_t now = 0;

private:
    Clock* m_previous;
};

}  // namespace vl4::sys
