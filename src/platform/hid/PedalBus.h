#pragma once
// Where the pedal is found, opened and heard arriving and leaving: the hidraw
// nodes of the system through libudev, or a stand-in of the same shape.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl4::hid {

inline constexpr std::uint16_t kPedalVendor = 0x05F3;
inline constexpr std::uint16_t kPedalProduct = 0x00FF;

enum class DeviceEvent { None, Arrival, Removal };

class PedalBus {
public:
    virtual ~PedalBus() = default;
    // The node of the first pedal present, nullopt when there is none.
    virtual std::optional<std::string> FindPedal() = 0;
    // Opens the node for non-blocking reads and reads its report descriptor;
    // the descriptor, or -1 when either fails.
    virtual int Open(const std::string& node, std::vector<std::uint8_t>& descriptor) = 0;
    // A descriptor that turns readable when a device arrives or leaves; -1 when
    // such changes cannot be heard.
    virtual int EventFd() = 0;
    // Takes one pending change.
    virtual DeviceEvent ReadEvent() = 0;
};

// The system's hidraw devices through libudev.
std::unique_ptr<PedalBus> MakeUdevPedalBus();

// True when a HID device's udev properties name the pedal: HID_ID is
// "bus:vendor:product" in hexadecimal, as the kernel writes it.
bool IsPedalDevice(const std::map<std::string, std::string>& hidProperties);

// The change a udev event with this action and subsystem brings: only hidraw
// nodes count, so that one device gives one change.
DeviceEvent EventOf(std::string_view action, std::string_view subsystem);

}  // namespace vl4::hid
