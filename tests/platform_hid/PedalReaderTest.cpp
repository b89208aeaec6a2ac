// The reader thread against a socket standing in for the pedal's hidraw node
// (one report per packet, as hidraw reads give): its presses and releases in
// order, and its stop within the wake-up time whether the pedal is idle,
// talking or gone.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "PedalDescriptors.h"
#include "platform/hid/PedalReader.h"

using namespace vl4::hid;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int P = kButtonPressed, R = kButtonReleased;

struct Collected {
    std::mutex m;
    std::condition_variable cv;
    std::vector<ButtonChange> changes;

    PedalReader::Sink Sink() {
        return [this](const ButtonChange& c) {
            std::lock_guard lock(m);
            changes.push_back(c);
            cv.notify_all();
        };
    }
    // The changes once there are n of them (or after a minute, the deadline of a wait that failed).
    std::vector<ButtonChange> WaitFor(std::size_t n) {
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return changes.size() >= n; });
        return changes;
    }
};

struct Node {
    int device = -1, test = -1;  // the reader's end and the pedal's end
    Node() {
        int sv[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv), 0);
        device = sv[0];
        test = sv[1];
    }
    ~Node() {
        if (test >= 0) ::close(test);
    }
    void Send(std::vector<std::uint8_t> report) const {
        ASSERT_EQ(::write(test, report.data(), report.size()), static_cast<ssize_t>(report.size()));
    }
};

ReportLayout Layout(const std::vector<std::uint8_t>& d) { return *ParseReportDescriptor(d.data(), d.size()); }

double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

}  // namespace

TEST(PedalReader, ReportsArriveAsChangesInOrder) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> descriptor;
        std::vector<std::vector<std::uint8_t>> reports;
        std::vector<ButtonChange> expected;
    } cases[] = {
        // No report ids: hidraw gives the bare byte, the reader puts the 0 in front.
        {"no report ids", vl4::test::kPedalDescriptor,
         {{0b010}, {0b010}, {0b000}, {0b001}, {0b101}, {0b000}},
         {{P, 2}, {R, 2}, {P, 1}, {P, 3}, {R, 1}, {R, 3}}},
        {"report ids", vl4::test::kReportIdDescriptor,
         {{2, 0b010}, {3, 0x40}, {2, 0b000}},
         {{P, 2}, {R, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node node;
        Collected got;
        PedalReader reader;
        ASSERT_TRUE(reader.Start(node.device, Layout(c.descriptor), got.Sink()));
        for (const auto& r : c.reports) node.Send(r);
        EXPECT_EQ(got.WaitFor(c.expected.size()), c.expected);
        reader.Stop();
        EXPECT_FALSE(reader.Running());
    }
}

TEST(PedalReader, StopsWithinTheWakeUpTime) {
    // Idle, in the middle of a stream of reports, and after the pedal went away
    // (its node ends): each time the stop returns well inside 500 ms.
    for (int situation = 0; situation < 3; ++situation) {
        SCOPED_TRACE(situation);
        Node node;
        Collected got;
        PedalReader reader;
        ASSERT_TRUE(reader.Start(node.device, Layout(vl4::test::kPedalDescriptor), got.Sink()));
        std::atomic<bool> talking{situation == 1};
        std::thread pedal;
        if (situation == 1)
            pedal = std::thread([&] {
                std::uint8_t b = 0;
                while (talking) {
                    b ^= 0b010;
                    (void)::write(node.test, &b, 1);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        if (situation == 2) {
            node.Send({0b100});
            got.WaitFor(1);
            ::close(node.test);
            node.test = -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(700));  // past one whole wake-up period
        const auto t = Clock::now();
        reader.Stop();
        EXPECT_LT(MsSince(t), PedalReader::kWakeMs);
        talking = false;
        if (pedal.joinable()) pedal.join();
        if (situation == 1) {
            // Every change alternates press and release of button 2.
            const auto all = got.WaitFor(0);
            ASSERT_FALSE(all.empty());
            for (std::size_t i = 0; i < all.size(); ++i)
                EXPECT_EQ(all[i], (ButtonChange{i % 2 == 0 ? P : R, 2})) << i;
        }
    }
}

TEST(PedalReader, StopCanBeAskedTwiceAndAReaderRestarts) {
    PedalReader reader;
    reader.Stop();  // no thread: nothing
    for (int round = 0; round < 2; ++round) {
        Node node;
        Collected got;
        ASSERT_TRUE(reader.Start(node.device, Layout(vl4::test::kPedalDescriptor), got.Sink()));
        node.Send({0b001});
        EXPECT_EQ(got.WaitFor(1), (std::vector<ButtonChange>{{P, 1}})) << "a new reader starts all released";
        reader.Stop();
        reader.Stop();
    }
}
