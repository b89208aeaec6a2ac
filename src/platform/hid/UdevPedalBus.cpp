// The pedal through libudev: the hidraw nodes whose HID parent is 05F3:00FF,
// their descriptors by ioctl (or sysfs), and a monitor of hidraw changes.
#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/hid/PedalBus.h"

namespace vl4::hid {

namespace {

// Accepts exactly the given number of digits, in either case. Eight digits just fill the 32 bits
// of out, so more would lose the upper ones.
bool ParseHex(std::string_view text, std::size_t digits, std::uint32_t& out) {
    if (text.size() != digits) return false;
    out = 0;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else return false;
        out = out << 4 | static_cast<std::uint32_t>(v);
    }
    return true;
}

// Copies names and values into strings, so the map stays valid after the device is released; a
// property without a value becomes an empty string.
std::map<std::string, std::string> PropertiesOf(udev_device* dev) {
    std::map<std::string, std::string> props;
    for (udev_list_entry* e = udev_device_get_properties_list_entry(dev); e; e = udev_list_entry_get_next(e))
        props[udev_list_entry_get_name(e)] = udev_list_entry_get_value(e) ? udev_list_entry_get_value(e) : "";
    return props;
}

// Holds one libudev context for its lifetime and a monitor from the first successful EventFd call
// on. When the context could not be created, FindPedal finds nothing and EventFd gives -1, while
// Open still works because it needs only the node's path.
class UdevPedalBus : public PedalBus {
public:
    UdevPedalBus() : m_udev(udev_new()) {}
    ~UdevPedalBus() override {
        if (m_monitor) udev_monitor_unref(m_monitor);
        if (m_udev) udev_unref(m_udev);
    }

    std::optional<std::string> FindPedal() override {
        if (!m_udev) return std::nullopt;
        udev_enumerate* en = udev_enumerate_new(m_udev);
        if (!en) return std::nullopt;
        std::optional<std::string> found;
        udev_enumerate_add_match_subsystem(en, "hidraw");
        udev_enumerate_scan_devices(en);
        for (udev_list_entry* e = udev_enumerate_get_list_entry(en); e && !found; e = udev_list_entry_get_next(e)) {
            udev_device* dev = udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(e));
            if (!dev) continue;
            // The parent belongs to the child: no unref of its own.
            udev_device* hid = udev_device_get_parent_with_subsystem_devtype(dev, "hid", nullptr);
            const char* node = udev_device_get_devnode(dev);
            // The node string belongs to dev, so it is copied into found before the unref below.
            // The first match also ends the loop.
            if (hid && node && IsPedalDevice(PropertiesOf(hid))) found = node;
            udev_device_unref(dev);
        }
        udev_enumerate_unref(en);
        return found;
    }

    // On success the caller owns the returned descriptor and must close it. On failure nothing
    // stays open.
    int Open(const std::string& node, std::vector<std::uint8_t>& descriptor) override {
        // Non-blocking, so that a read with no report waiting returns EAGAIN instead of holding up
        // the reader thread.
        const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            std::perror(("Veltrano 4: the foot pedal " + node).c_str());
            return -1;
        }
        int size = 0;
        hidraw_report_descriptor rd{};
        // The kernel is asked for the size first, because the second call copies as many bytes as
        // rd.size requests. The upper limit keeps the size within the fixed array rd.value.
        if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0 && size <= HID_MAX_DESCRIPTOR_SIZE) {
            rd.size = static_cast<__u32>(size);
            if (::ioctl(fd, HIDIOCGRDESC, &rd) == 0) {
                descriptor.assign(rd.value, rd.value + rd.size);
                return fd;
            }
        }
        // The same bytes as sysfs shows them.
        const std::string name = node.substr(node.find_last_of('/') + 1);
        // For /dev/hidraw3 the name is hidraw3. A file that cannot be opened yields no bytes,
        // which the check below treats as a failure.
        std::ifstream in("/sys/class/hidraw/" + name + "/device/report_descriptor", std::ios::binary);
        descriptor.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (descriptor.empty() || descriptor.size() > HID_MAX_DESCRIPTOR_SIZE) {
            std::fprintf(stderr, "Veltrano 4: the foot pedal %s gives no report descriptor\n", node.c_str());
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Creates the monitor on first use and returns the same descriptor on later calls; after a
    // failure the next call tries again. The descriptor belongs to the monitor, so the caller must
    // not close it.
    int EventFd() override {
        if (!m_monitor && m_udev) {
            // The "udev" source delivers events after udev has processed its rules, so a new node
            // already exists with its permissions when the arrival is heard.
            m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
            // The filter is set before receiving starts, so that events of other subsystems do not
            // queue up.
            if (m_monitor && (udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr) < 0 ||
                              udev_monitor_enable_receiving(m_monitor) < 0)) {
                udev_monitor_unref(m_monitor);
                m_monitor = nullptr;
            }
        }
        return m_monitor ? udev_monitor_get_fd(m_monitor) : -1;
    }

    DeviceEvent ReadEvent() override {
        if (!m_monitor) return DeviceEvent::None;
        udev_device* dev = udev_monitor_receive_device(m_monitor);
        if (!dev) return DeviceEvent::None;
        const char* action = udev_device_get_action(dev);
        const char* subsystem = udev_device_get_subsystem(dev);
        // The action and subsystem strings belong to dev, so they are evaluated before it is
        // released.
        const DeviceEvent e = EventOf(action ? action : "", subsystem ? subsystem : "");
        udev_device_unref(dev);
        return e;
    }

private:
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
};

}  // namespace

std::unique_ptr<PedalBus> MakeUdevPedalBus() { return std::make_unique<UdevPedalBus>(); }

bool IsPedalDevice(const std::map<std::string, std::string>& hidProperties) {
    const auto it = hidProperties.find("HID_ID");
    if (it == hidProperties.end()) return false;
    const std::string_view id = it->second;
    // The length is checked first, which makes the indexing valid. In "0003:000005F3:000000FF" the
    // colons sit at 4 and 13, so the vendor starts at 5 and the product at 14.
    if (id.size() != 4 + 1 + 8 + 1 + 8 || id[4] != ':' || id[13] != ':') return false;
    std::uint32_t bus, vendor, product;
    // The bus must be valid hexadecimal but may have any value.
    return ParseHex(id.substr(0, 4), 4, bus) && ParseHex(id.substr(5, 8), 8, vendor) &&
           ParseHex(id.substr(14, 8), 8, product) && vendor == kPedalVendor && product == kPedalProduct;
}

// Other actions, such as "change" or "bind", give None because the node neither came nor went.
DeviceEvent EventOf(std::string_view action, std::string_view subsystem) {
    if (subsystem != "hidraw") return DeviceEvent::None;
    if (action == "add") return DeviceEvent::Arrival;
    if (action == "remove") return DeviceEvent::Removal;
    return DeviceEvent::None;
}

}  // namespace vl4::hid
