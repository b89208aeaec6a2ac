#pragma once
// The pedal's bus for tests: the system's udev and a kernel HID device cannot
// be made here (that needs /dev/uhid and root), so the pedal's node is a socket
// pair with one report per packet, as hidraw reads give, and the change
// notices come through a pipe.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <memory>

#include "PedalDescriptors.h"
#include "platform/hid/PedalBus.h"

namespace vl4::test {

using vl4::hid::DeviceEvent;

struct SocketBus : vl4::hid::PedalBus {
    struct State {
        bool present = true;
        bool openFails = false;
        std::vector<std::uint8_t> descriptor = vl4::test::kPedalDescriptor;
        int pedal = -1;   // the pedal's end of the open node
        int opens = 0;
        int events[2] = {-1, -1};
        std::vector<DeviceEvent> queued;
        ~State() {
            for (int fd : {pedal, events[0], events[1]})
                if (fd >= 0) ::close(fd);
        }
        void Change(DeviceEvent e) {
            queued.push_back(e);
            (void)::write(events[1], "x", 1);
        }
    };
    std::shared_ptr<State> s;
    explicit SocketBus(std::shared_ptr<State> state) : s(std::move(state)) {
        if (s->events[0] < 0) EXPECT_EQ(::pipe2(s->events, O_CLOEXEC | O_NONBLOCK), 0);
    }
    std::optional<std::string> FindPedal() override {
        if (!s->present) return std::nullopt;
        return std::string("/dev/hidraw3");
    }
    int Open(const std::string& node, std::vector<std::uint8_t>& descriptor) override {
        if (s->openFails) return -1;
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv) != 0) return -1;
        if (s->pedal >= 0) ::close(s->pedal);
        s->pedal = sv[1];
        ++s->opens;
        descriptor = s->descriptor;
        return sv[0];
    }
    int EventFd() override { return s->events[0]; }
    DeviceEvent ReadEvent() override {
        char c;
        if (::read(s->events[0], &c, 1) != 1 || s->queued.empty()) return DeviceEvent::None;
        const DeviceEvent e = s->queued.front();
        s->queued.erase(s->queued.begin());
        return e;
    }
};

}  // namespace vl4::test
