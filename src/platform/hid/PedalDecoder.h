#pragma once
// The pedal's input reports as button presses and releases: the data items of
// its input fields and the button-state table of one reader.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/hid/ReportDescriptor.h"

namespace vl4::hid {

inline constexpr int kButtonPressed = 1;
inline constexpr int kButtonReleased = 2;
inline constexpr int kMaxPedalButton = 99;

// One input field as the reader decodes it: a button item for a field of
// buttons (its usage range and the usages down in the last report), or a
// value item, one per usage of a field of values.
struct SPedalDataItem {
    bool isButton = false;
    std::uint16_t usagePage = 0;
    int status = 0;  // 1 after a decode that fitted the usage list, 0 when it was cut
    std::uint8_t reportId = 0;
    bool decoded = false;
    std::uint16_t usageMin = 0;  // button items
    std::uint16_t usageMax = 0;
    // How many usages the list can hold: every button slot of the usage page in the descriptor.
    std::size_t usageListLength = 0;
    // The usages of the last decode within usageMin..usageMax, in report order; at most
    // usageListLength entries (the rest of the list is empty).
    std::vector<std::uint16_t> usageList;
    std::uint16_t usage = 0;  // value items
};

// Button items first (one per field of buttons), then the value items.
std::vector<SPedalDataItem> PreparePedalReports(const ReportLayout& layout);

// A press or a release of button 1..99.
struct ButtonChange {
    int action = 0;  // kButtonPressed or kButtonReleased
    int button = 0;
    bool operator==(const ButtonChange&) const = default;
};

// The button-state table of one reader: all released at the start.
class CPedalButtons {
public:
    // Decodes one report (its first byte is the report id) into the items and
    // returns the changes of state in button order, item by item.
    std::vector<ButtonChange> Examine(const ReportLayout& layout, std::vector<SPedalDataItem>& items,
                                      const std::uint8_t* report, std::size_t length);

private:
    std::array<bool, kMaxPedalButton + 1> m_down{};
};

}  // namespace vl4::hid
