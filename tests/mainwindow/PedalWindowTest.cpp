// The foot pedal in the main window: the notice when it connects, button 2
// playing and pausing, buttons 1 and 3 walking the loops, and plugging in and
// out while the window runs. The pedal is a socket standing in for its hidraw
// node; where /dev/uhid exists and the test runs as root, a virtual pedal made
// through the kernel drives the window the whole way.
#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "PedalDescriptors.h"
#include "SocketPedalBus.h"
#include "TestSupport.h"
#include "common/ToolHelpers.h"
#include "common/ToolHelpers.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "platform/hid/FootPedal.h"
#include "platform/ui/MessageSink.h"
#include "practise/PlaybackRules.h"

using namespace vl4::mw;
using vl4::test::SocketBus;

namespace {

constexpr int kRate = 44100;

struct PedalWindow {
    vl4::test::TempFolder root;
    vl4::test::Fakes fakes;
    vl4::ui::ScriptedMessageSink sink;
    AppContext context;  // outlives the window
    std::unique_ptr<CVeltrano4Dlg> dlg;

    // bus null: the system's own devices.
    explicit PedalWindow(std::function<std::unique_ptr<vl4::hid::PedalBus>()> bus) {
        context.untitledWavPath = root.File("Untitled.wav");
        WriteEmptyWav(context.untitledWavPath);
        const std::string song = root.File("song.wav");
        EXPECT_TRUE(vl4::test::WriteStereoWav(song, kRate, 50 * kRate, [](int i) {
            const float v = static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * i / kRate));
            return std::pair{v, v};
        }));
        MainWindowServices s = fakes.Services();
        s.makePedalBus = std::move(bus);
        dlg = std::make_unique<CVeltrano4Dlg>(context, -1, -1, nullptr, s);
        EXPECT_TRUE(dlg->OnInitDialog());
        QCoreApplication::processEvents();  // the deferred start-up
        EXPECT_EQ(dlg->OpenAudioFile(song, 1, 1, 1), 1);
    }
    ~PedalWindow() { dlg.reset(); }

    int Notices() const {
        int n = 0;
        for (const auto& m : sink.shown)
            if (m.text == vl4::hid::kPedalConnectedText && m.caption == "Veltrano 4" && m.style == vl4::ui::mb::kOk) ++n;
        return n;
    }
    bool Playing() const { return dlg->Player()->IsActive() != 0; }
    double Position() const { return dlg->Rules()->SliderSeconds(); }
};

// Waits until the window has handled what the pedal posted.
bool Until(const std::function<bool()>& done) { return QTest::qWaitFor(done, vl4::test::kWaitDeadlineMs); }

}  // namespace

TEST(PedalWindow, ButtonsPlayPauseAndWalkTheLoops) {
    auto state = std::make_shared<SocketBus::State>();
    PedalWindow w([state] { return std::make_unique<SocketBus>(state); });
    EXPECT_EQ(w.Notices(), 1) << "the pedal present at start-up is announced once";
    ASSERT_TRUE(w.dlg->FootPedal()->Running());

    CPlaybackRules& rules = *w.dlg->Rules();
    for (auto [a, b] : {std::pair{2.0, 5.0}, {10.0, 20.0}, {30.0, 40.0}}) {
        rules.LoopStartAt(a);  // half a loop: false until its end is set
        ASSERT_TRUE(rules.LoopEndAt(b));
    }
    rules.JumpToPosition(15, 0);
    auto send = [&](std::uint8_t bits) { ASSERT_EQ(::write(state->pedal, &bits, 1), 1); };

    // Button 3: on to the next loop; button 1: back to the start of the loop before.
    send(0b100);
    ASSERT_TRUE(Until([&] { return std::fabs(w.Position() - 30.0) < 0.01; })) << w.Position();
    send(0b000);
    rules.JumpToPosition(15, 0);
    send(0b001);
    ASSERT_TRUE(Until([&] { return std::fabs(w.Position() - 10.0) < 0.01; })) << w.Position();
    send(0b000);
    QTest::qWait(50);
    EXPECT_NEAR(w.Position(), 10.0, 0.01) << "a release does nothing";

    // Button 2 plays; its release does nothing; the next press pauses, the one after plays on.
    EXPECT_FALSE(w.Playing());
    send(0b010);
    ASSERT_TRUE(Until([&] { return w.Playing(); }));
    send(0b000);
    QTest::qWait(50);
    EXPECT_TRUE(w.Playing());
    send(0b010);
    ASSERT_TRUE(Until([&] { return w.dlg->Player()->IsPaused() != 0; }));
    send(0b000);
    send(0b010);
    ASSERT_TRUE(Until([&] { return w.Playing(); }));
    w.dlg->OnCommand(1302);  // stop
}

TEST(PedalWindow, PluggingInAndOutWhileTheWindowRuns) {
    auto state = std::make_shared<SocketBus::State>();
    state->present = false;
    PedalWindow w([state] { return std::make_unique<SocketBus>(state); });
    EXPECT_EQ(w.Notices(), 0);
    EXPECT_FALSE(w.dlg->FootPedal()->Running());

    // Plugged in: the notice once the arrival is heard; any other HID device
    // arriving while it is connected gives the notice again.
    state->present = true;
    state->Change(vl4::hid::DeviceEvent::Arrival);
    ASSERT_TRUE(Until([&] { return w.Notices() == 1; }));
    EXPECT_TRUE(w.dlg->FootPedal()->Running());
    state->Change(vl4::hid::DeviceEvent::Arrival);
    ASSERT_TRUE(Until([&] { return w.Notices() == 2; }));
    EXPECT_EQ(state->opens, 1) << "the running reader is kept";

    // Another device leaving changes nothing; the pedal leaving stops the reader, silently.
    state->Change(vl4::hid::DeviceEvent::Removal);
    QTest::qWait(50);
    EXPECT_TRUE(w.dlg->FootPedal()->Running());
    state->present = false;
    state->Change(vl4::hid::DeviceEvent::Removal);
    ASSERT_TRUE(Until([&] { return !w.dlg->FootPedal()->Running(); }));
    EXPECT_EQ(w.Notices(), 2);

    // A pedal that is there but cannot be opened is not announced.
    state->present = true;
    state->openFails = true;
    state->Change(vl4::hid::DeviceEvent::Arrival);
    QTest::qWait(100);
    EXPECT_EQ(w.Notices(), 2);
    EXPECT_FALSE(w.dlg->FootPedal()->Running());
}

// A virtual pedal through the kernel's uhid: its hidraw node is found by udev,
// read by the reader thread and drives play and pause in the window.
TEST(PedalWindow, VirtualKernelPedalPlaysAndPauses) {
    if (::geteuid() != 0 || ::access("/dev/uhid", W_OK) != 0)
        GTEST_SKIP() << "needs /dev/uhid and root to make a virtual pedal";
    const int uhid = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    ASSERT_GE(uhid, 0);
    uhid_event create{};
    create.type = UHID_CREATE2;
    std::strcpy(reinterpret_cast<char*>(create.u.create2.name), "Veltrano test pedal");
    create.u.create2.rd_size = static_cast<__u16>(vl4::test::kPedalDescriptor.size());
    create.u.create2.bus = 0x03;  // USB
    create.u.create2.vendor = vl4::hid::kPedalVendor;
    create.u.create2.product = vl4::hid::kPedalProduct;
    std::memcpy(create.u.create2.rd_data, vl4::test::kPedalDescriptor.data(), vl4::test::kPedalDescriptor.size());
    ASSERT_EQ(::write(uhid, &create, sizeof create), static_cast<ssize_t>(sizeof create));
    auto press = [&](std::uint8_t bits) {
        uhid_event in{};
        in.type = UHID_INPUT2;
        in.u.input2.size = 1;
        in.u.input2.data[0] = bits;
        ASSERT_EQ(::write(uhid, &in, sizeof in), static_cast<ssize_t>(sizeof in));
    };
    auto bus = vl4::hid::MakeUdevPedalBus();
    EXPECT_TRUE(Until([&] { return bus->FindPedal().has_value(); })) << "no hidraw node for the virtual pedal";
    {
        PedalWindow w(nullptr);
        EXPECT_EQ(w.Notices(), 1);
        ASSERT_TRUE(w.dlg->FootPedal()->Running());
        press(0b010);
        press(0b000);
        EXPECT_TRUE(Until([&] { return w.Playing(); }));
        press(0b010);
        press(0b000);
        EXPECT_TRUE(Until([&] { return w.dlg->Player()->IsPaused() != 0; }));
        w.dlg->OnCommand(1302);
    }
    uhid_event destroy{};
    destroy.type = UHID_DESTROY;
    (void)::write(uhid, &destroy, sizeof destroy);
    ::close(uhid);
}
