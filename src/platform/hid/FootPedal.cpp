#include "platform/hid/FootPedal.h"

#include <QSocketNotifier>
#include <unistd.h>

#include <cstdio>

namespace vl4::hid {

CFootPedal::CFootPedal(std::unique_ptr<PedalBus> bus) : m_bus(bus ? std::move(bus) : MakeUdevPedalBus()) {}

CFootPedal::~CFootPedal() {
    StopReader();
    m_notifier.reset();
}

int CFootPedal::RegisterNotifications(QObject* window) {
    m_owner = window;
    const int fd = m_bus->EventFd();
    if (fd >= 0 && !m_notifier) {
        m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { OnDeviceEvent(); });
    }
    return Connect();
}

// A change is posted, not handled here: the owner may show a message box, and
// the notifier must not be re-entered from its loop.
void CFootPedal::OnDeviceEvent() {
    const DeviceEvent e = m_bus->ReadEvent();
    if (e == DeviceEvent::None || !m_owner) return;
    vl4::ui::PostMessage(m_owner, WM_DEVICECHANGE, e == DeviceEvent::Arrival ? kDeviceArrival : kDeviceRemoveComplete,
                         kDeviceInterfaceRecord);
}

int CFootPedal::Connect() {
    if (std::optional<std::string> node = m_bus->FindPedal()) {
        // A pedal unplugged and plugged in again before its removal was handled
        // leaves a reader on a dead node: that one gives way to a new one.
        if (Running() && (*node != m_devicePath || m_reader.DeviceGone())) StopReader();
        m_devicePath = *node;
        StartReader();
        return Running() ? 1 : 0;
    }
    m_devicePath.clear();
    StopReader();
    return 0;
}

void CFootPedal::StartReader() {
    if (Running() || m_devicePath.empty()) return;
    std::vector<std::uint8_t> descriptor;
    const int fd = m_bus->Open(m_devicePath, descriptor);
    if (fd < 0) return;
    std::optional<ReportLayout> layout = ParseReportDescriptor(descriptor.data(), descriptor.size());
    if (!layout) {
        std::fprintf(stderr, "Veltrano 4: the foot pedal %s has a report descriptor we cannot read\n",
                     m_devicePath.c_str());
        ::close(fd);
        return;
    }
    QObject* owner = m_owner;
    m_reader.Start(fd, std::move(*layout), [owner](const ButtonChange& c) {
        vl4::ui::PostMessage(owner, WM_FOOTPEDAL_BUTTON, static_cast<vl4::ui::WPARAM>(c.action), c.button);
    });
}

void CFootPedal::StopReader() { m_reader.Stop(); }

}  // namespace vl4::hid
