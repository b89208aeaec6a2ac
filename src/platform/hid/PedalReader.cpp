/*
 * Runs the read loop of one device node on its own thread. Run polls the node and an eventfd, pads
 * each report to full length and passes it through CPedalButtons to the sink. Start sets the
 * layout, items and sink before the thread exists and Stop touches the items only after the join,
 * so they need no lock; the two flags are atomic because they are used while it runs.
 */
#include "platform/hid/PedalReader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace vl4::hid {

PedalReader::~PedalReader() { Stop(); }

bool PedalReader::Start(int fd, ReportLayout layout, Sink sink) {
    if (m_thread.joinable()) {
        ::close(fd);
        return false;
    }
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_layout = std::move(layout);
    m_items = PreparePedalReports(m_layout);
    m_sink = std::move(sink);
    // Stop leaves the flag set, so a restart must clear it before the thread first looks.
    m_stop = false;
    m_gone = false;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        ::close(m_fd);
        ::close(m_wake);
        m_fd = m_wake = -1;
        return false;
    }
    return true;
}

void PedalReader::Stop() {
    if (!m_thread.joinable()) return;
    m_stop = true;
    const std::uint64_t one = 1;
    if (::write(m_wake, &one, sizeof one) < 0) {
        // The thread still sees the flag at its next wake-up.
    }
    // The join comes before the closes, so the thread cannot poll a descriptor number already
    // reused elsewhere. Stop must not be called from the sink: a thread cannot join itself.
    m_thread.join();
    ::close(m_fd);
    ::close(m_wake);
    m_fd = m_wake = -1;
    m_items.clear();
}

void PedalReader::Run() {
    // The report as the decoder takes it: the report-id byte first, a 0 put in
    // front when the device numbers no reports (hidraw then leaves it out).
    std::vector<std::uint8_t> report(m_layout.inputReportLength + 1);
    const std::size_t skip = m_layout.usesReportIds ? 0 : 1;
    CPedalButtons buttons;
    bool deviceLive = true;
    while (!m_stop) {
        // poll skips a negative descriptor, so a dead node cannot keep waking the loop.
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {deviceLive ? m_fd : -1, POLLIN, 0}};
        const int n = ::poll(fds, 2, kWakeMs);
        if (n < 0 && errno != EINTR) break;
        if (n <= 0 || m_stop) continue;
        if (fds[1].revents & POLLIN) {
            const ssize_t got = ::read(m_fd, report.data() + skip, report.size() - skip);
            if (got > 0) {
                // Clears what a longer earlier report left behind, which would otherwise decode as
                // held buttons.
                std::fill(report.begin() + skip + got, report.end(), 0);
                if (skip) report[0] = 0;
                for (const ButtonChange& c : buttons.Examine(m_layout, m_items, report.data(), report.size()))
                    m_sink(c);
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            deviceLive = false;  // unplugged: wait for the stop, reading nothing
            m_gone = true;
        } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            deviceLive = false;
            m_gone = true;
        }
    }
}

}  // namespace vl4::hid
