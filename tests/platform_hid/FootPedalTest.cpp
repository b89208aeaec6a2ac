// The pedal as the main window sees it: found, connected, its presses posted to
// the owner's thread in order, device changes heard, and gone again; the match
// of udev's property sets; the system's own bus on this machine.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "PedalDescriptors.h"
#include "SocketPedalBus.h"
#include "platform/hid/FootPedal.h"

using namespace vl4::hid;
using vl4::test::SocketBus;

namespace {

// The deadline of a wait for what the reader thread posts: only a wait that failed reaches it.
constexpr int kDeadlineMs = 60000;

// Receives the pedal's messages as the main window does.
class Owner : public QObject, public vl4::ui::MessageHandler {
public:
    struct Message {
        std::uint32_t msg;
        vl4::ui::WPARAM w;
        vl4::ui::LPARAM l;
        bool operator==(const Message&) const = default;
    };
    std::vector<Message> got;
    vl4::ui::LRESULT OnMessage(std::uint32_t msg, vl4::ui::WPARAM w, vl4::ui::LPARAM l) override {
        EXPECT_EQ(QThread::currentThread(), thread());
        got.push_back({msg, w, l});
        return 1;
    }
    bool WaitFor(std::size_t n) {
        return QTest::qWaitFor([&] { return got.size() >= n; }, kDeadlineMs);
    }
};

void Press(int fd, std::uint8_t bits) { ASSERT_EQ(::write(fd, &bits, 1), 1); }

using M = Owner::Message;

}  // namespace

TEST(FootPedal, ConnectsReadsAndLetsGo) {
    auto state = std::make_shared<SocketBus::State>();
    Owner owner;
    {
        CFootPedal pedal(std::make_unique<SocketBus>(state));
        EXPECT_EQ(pedal.RegisterNotifications(&owner), 1);
        EXPECT_TRUE(pedal.Running());
        EXPECT_EQ(pedal.DevicePath(), "/dev/hidraw3");

        // Hold 1, press 3, release both: posted to the owner in button order.
        Press(state->pedal, 0b001);
        Press(state->pedal, 0b101);
        Press(state->pedal, 0b000);
        ASSERT_TRUE(owner.WaitFor(4));
        EXPECT_EQ(owner.got, (std::vector<M>{{WM_FOOTPEDAL_BUTTON, 1, 1},
                                              {WM_FOOTPEDAL_BUTTON, 1, 3},
                                              {WM_FOOTPEDAL_BUTTON, 2, 1},
                                              {WM_FOOTPEDAL_BUTTON, 2, 3}}));

        // Still present: the running reader is left alone (same node, same state table).
        EXPECT_EQ(pedal.Connect(), 1);
        EXPECT_EQ(state->opens, 1);

        // Unplugged and plugged in again before the removal is handled: the
        // reader on the dead node makes way for one on the new node.
        ::close(state->pedal);
        state->pedal = -1;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            pedal.Connect();
            return state->opens == 2;
        }, kDeadlineMs));
        EXPECT_TRUE(pedal.Running());
        owner.got.clear();
        Press(state->pedal, 0b100);
        ASSERT_TRUE(owner.WaitFor(1));
        EXPECT_EQ(owner.got, (std::vector<M>{{WM_FOOTPEDAL_BUTTON, 1, 3}})) << "a new reader starts all released";

        // Gone: the reader stops and the path is emptied.
        state->present = false;
        EXPECT_EQ(pedal.Connect(), 0);
        EXPECT_FALSE(pedal.Running());
        EXPECT_TRUE(pedal.DevicePath().empty());

        // Back again: a new reader on a newly opened node.
        state->present = true;
        EXPECT_EQ(pedal.Connect(), 1);
        EXPECT_EQ(state->opens, 3);
        owner.got.clear();
        Press(state->pedal, 0b010);
        ASSERT_TRUE(owner.WaitFor(1));
        EXPECT_EQ(owner.got, (std::vector<M>{{WM_FOOTPEDAL_BUTTON, 1, 2}}));
    }
    // The pedal's end of the node sees the reader's end closed once the pedal object is gone.
    char c;
    EXPECT_EQ(::read(state->pedal, &c, 1), 0);
}

TEST(FootPedal, NoPedalOrOneThatCannotBeReadIsNotConnected) {
    struct Case {
        const char* name;
        bool present, openFails;
        std::vector<std::uint8_t> descriptor;
    } cases[] = {
        {"none present", false, false, vl4::test::kPedalDescriptor},
        {"node cannot be opened", true, true, vl4::test::kPedalDescriptor},
        {"descriptor cut off", true, false, {0x05, 0x09, 0x19}},
    };
    for (const Case& c : cases) {
        auto state = std::make_shared<SocketBus::State>();
        state->present = c.present;
        state->openFails = c.openFails;
        state->descriptor = c.descriptor;
        Owner owner;
        CFootPedal pedal(std::make_unique<SocketBus>(state));
        EXPECT_EQ(pedal.RegisterNotifications(&owner), 0) << c.name;
        EXPECT_FALSE(pedal.Running()) << c.name;
    }
}

TEST(FootPedal, DeviceChangesReachTheOwner) {
    auto state = std::make_shared<SocketBus::State>();
    Owner owner;
    CFootPedal pedal(std::make_unique<SocketBus>(state));
    pedal.RegisterNotifications(&owner);
    state->Change(DeviceEvent::Arrival);
    state->Change(DeviceEvent::Removal);
    ASSERT_TRUE(owner.WaitFor(2));
    EXPECT_EQ(owner.got, (std::vector<M>{{WM_DEVICECHANGE, kDeviceArrival, kDeviceInterfaceRecord},
                                          {WM_DEVICECHANGE, kDeviceRemoveComplete, kDeviceInterfaceRecord}}));
}

TEST(FootPedal, UdevPropertySetsThatNameThePedal) {
    // HID devices' properties as `udevadm info` lists them.
    struct Case {
        const char* name;
        std::map<std::string, std::string> props;
        bool pedal;
    } cases[] = {
        {"the pedal over USB",
         {{"DRIVER", "hid-generic"}, {"HID_ID", "0003:000005F3:000000FF"}, {"HID_NAME", "VEC  VEC USB Footpedal"},
          {"HID_PHYS", "usb-0000:00:14.0-2/input0"}, {"MODALIAS", "hid:b0003g0001v000005F3p000000FF"}},
         true},
        {"the pedal over Bluetooth", {{"HID_ID", "0005:000005F3:000000FF"}}, true},
        {"written in small letters", {{"HID_ID", "0003:000005f3:000000ff"}}, true},
        {"a keyboard",
         {{"DRIVER", "hid-generic"}, {"HID_ID", "0003:0000046D:0000C31C"}, {"HID_NAME", "Logitech USB Keyboard"}},
         false},
        {"same maker, another product", {{"HID_ID", "0003:000005F3:00000100"}}, false},
        {"another maker, same product number", {{"HID_ID", "0003:000005F4:000000FF"}}, false},
        {"product and vendor swapped", {{"HID_ID", "0003:000000FF:000005F3"}}, false},
        {"no HID_ID", {{"DRIVER", "hid-generic"}, {"MODALIAS", "hid:b0003g0001v000005F3p000000FF"}}, false},
        {"short fields", {{"HID_ID", "3:5F3:FF"}}, false},
        {"extra text", {{"HID_ID", "0003:000005F3:000000FF "}}, false},
        {"not hexadecimal", {{"HID_ID", "0003:000005G3:000000FF"}}, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPedalDevice(c.props), c.pedal) << c.name;

    struct Event {
        const char* action;
        const char* subsystem;
        DeviceEvent e;
    } events[] = {
        {"add", "hidraw", DeviceEvent::Arrival},     {"remove", "hidraw", DeviceEvent::Removal},
        {"change", "hidraw", DeviceEvent::None},     {"bind", "hidraw", DeviceEvent::None},
        {"add", "hid", DeviceEvent::None},           {"add", "input", DeviceEvent::None},
        {"remove", "usb", DeviceEvent::None},        {"", "", DeviceEvent::None},
    };
    for (const Event& e : events) EXPECT_EQ(EventOf(e.action, e.subsystem), e.e) << e.action << " " << e.subsystem;
}

TEST(FootPedal, TheSystemsBusFindsNoPedalWhereThereIsNone) {
    // The real udev bus on this machine: whatever HID devices there are, none is
    // the pedal unless one is plugged in; opening a missing node fails cleanly.
    auto bus = MakeUdevPedalBus();
    if (bus->FindPedal()) GTEST_SKIP() << "a pedal is plugged in here";
    std::vector<std::uint8_t> d;
    EXPECT_EQ(bus->Open("/dev/hidraw-none", d), -1);
    CFootPedal pedal;
    Owner owner;
    EXPECT_EQ(pedal.RegisterNotifications(&owner), 0);
}
