#pragma once
// The pedal's reader thread: waits on the device's node and on a wake-up
// descriptor, decodes each input report and hands on the button changes.
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/hid/PedalDecoder.h"
#include "platform/hid/ReportDescriptor.h"

namespace vl4::hid {

class PedalReader {
public:
    // Hears every press and release, on the reader thread, in the order of the changes.
    using Sink = std::function<void(const ButtonChange&)>;

    // The longest wait before the thread notices a stop request, even when no wake-up reaches it.
    static constexpr int kWakeMs = 500;

    PedalReader() = default;
    ~PedalReader();
    PedalReader(const PedalReader&) = delete;
    PedalReader& operator=(const PedalReader&) = delete;

    // Takes over fd (an open, non-blocking hidraw node) and starts the thread; false
    // (and fd closed) when the thread cannot start.
    bool Start(int fd, ReportLayout layout, Sink sink);
    // Ends the thread and closes the node; nothing while no thread runs.
    void Stop();
    bool Running() const { return m_thread.joinable(); }
    // True once the node has ended or failed (the device was unplugged); the thread then only waits for its stop.
    bool DeviceGone() const { return m_gone; }

private:
    void Run();

    int m_fd = -1;
    int m_wake = -1;  // eventfd: written by Stop
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_gone{false};
    ReportLayout m_layout;
    std::vector<SPedalDataItem> m_items;
    Sink m_sink;
    std::thread m_thread;
};

}  // namespace vl4::hid
