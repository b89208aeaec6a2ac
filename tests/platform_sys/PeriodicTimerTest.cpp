/*
 * Checks a timer that calls a function repeatedly on another thread, through start, stop, restart
 * and destruction. The callbacks count in atomics because the test thread reads the counts while
 * ticks still run. The tests wait for a count to be reached, end the ticks and then make sure that
 * the count stands still.
 */
#include "platform/sys/PeriodicTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using vl4::sys::PeriodicTimer;

namespace {

// Waits (up to a minute, generous for loaded machines) until the condition holds.
template <class F>
bool WaitFor(F condition) {
    // The steady clock does not move when the system time is changed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

TEST(PeriodicTimer, TicksUntilStoppedAndNeverAfter) {
    PeriodicTimer timer;
    std::atomic<int> ticks{0};
    std::atomic<bool> inside{false};
    // The pause while inside is set makes it likely that Stop arrives in the middle of a call.
    ASSERT_TRUE(timer.Start(5, [&] {
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++ticks;
        inside = false;
    }));
    EXPECT_TRUE(timer.IsRunning());
    ASSERT_TRUE(WaitFor([&] { return ticks >= 5; }));
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_FALSE(inside.load());  // Stop waited for the running call
    const int seen = ticks;
    // Six periods of 5 ms, long enough for a surviving tick to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks.load(), seen);
    timer.Stop();  // a second Stop does nothing
}

TEST(PeriodicTimer, RefusesUnusableArgumentsAndRestartReplacesTheOldTicks) {
    PeriodicTimer timer;
    EXPECT_FALSE(timer.Start(0, [] {}));
    EXPECT_FALSE(timer.Start(5, nullptr));
    EXPECT_FALSE(timer.IsRunning());

    std::atomic<int> first{0}, second{0};
    ASSERT_TRUE(timer.Start(5, [&] { ++first; }));
    ASSERT_TRUE(WaitFor([&] { return first >= 2; }));
    ASSERT_TRUE(timer.Start(5, [&] { ++second; }));
    // Read only after the second Start has returned: from then on the old callback may not run
    // even once more.
    const int firstSeen = first;
    ASSERT_TRUE(WaitFor([&] { return second >= 3; }));
    EXPECT_EQ(first.load(), firstSeen);
}

TEST(PeriodicTimer, DestructionEndsTheThreadBeforeTheOwnerGoes) {
    // The callback uses the owner's data; after the timer is destroyed it must not run.
    auto owner = std::make_unique<std::atomic<int>>(0);
    // The counter is declared outside the timer's block, so it can still be read once the timer is
    // gone.
    std::atomic<int>* counter = owner.get();
    {
        PeriodicTimer timer;
        timer.Start(5, [counter] { ++*counter; });
        ASSERT_TRUE(WaitFor([&] { return *counter >= 2; }));
    }
    const int seen = *owner;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(owner->load(), seen);
}

TEST(PeriodicTimer, StopFromInsideTheCallbackEndsTheTicks) {
    PeriodicTimer timer;
    std::atomic<int> ticks{0};
    timer.Start(5, [&] {
        // Stop runs on the timer's own thread here; waiting for the running call to end would mean
        // waiting for itself.
        if (++ticks == 3) timer.Stop();
    });
    ASSERT_TRUE(WaitFor([&] { return !timer.IsRunning(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks.load(), 3);
    // And the timer can be started again afterwards.
    std::atomic<int> again{0};
    ASSERT_TRUE(timer.Start(5, [&] { ++again; }));
    ASSERT_TRUE(WaitFor([&] { return again >= 2; }));
}
