#pragma once
// Report descriptors of the tests: the pedal as it reports its three buttons,
// the same buttons behind report ids, and the buttons as an array field.
#include <cstdint>
#include <vector>

namespace vl4::test {

// Three one-bit buttons and five bits of padding, no report ids.
inline const std::vector<std::uint8_t> kPedalDescriptor = {
    0x05, 0x0C,        // Usage Page (Consumer)
    0x09, 0x03,        // Usage (Programmable Buttons)
    0xA1, 0x01,        // Collection (Application)
    0x05, 0x09,        //   Usage Page (Button)
    0x19, 0x01,        //   Usage Minimum (1)
    0x29, 0x03,        //   Usage Maximum (3)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x01,        //   Logical Maximum (1)
    0x75, 0x01,        //   Report Size (1)
    0x95, 0x03,        //   Report Count (3)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x75, 0x05,        //   Report Size (5)
    0x95, 0x01,        //   Report Count (1)
    0x81, 0x01,        //   Input (Constant)
    0xC0,              // End Collection
};

// The buttons in report 2; report 3 carries an 8-bit value (a dial) of the
// Generic Desktop page.
inline const std::vector<std::uint8_t> kReportIdDescriptor = {
    0x05, 0x0C, 0x09, 0x03, 0xA1, 0x01,
    0x85, 0x02,        //   Report ID (2)
    0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02,
    0x75, 0x05, 0x95, 0x01, 0x81, 0x01,
    0x85, 0x03,        //   Report ID (3)
    0x05, 0x01,        //   Usage Page (Generic Desktop)
    0x09, 0x37,        //   Usage (Dial)
    0x15, 0x00, 0x26, 0xFF, 0x00,  // Logical 0..255
    0x75, 0x08, 0x95, 0x01, 0x81, 0x02,
    0xC0,
};

// Two slots of two bits, each naming a button that is down (1..3) or none (0).
inline const std::vector<std::uint8_t> kArrayDescriptor = {
    0x05, 0x0C, 0x09, 0x03, 0xA1, 0x01,
    0x05, 0x09, 0x19, 0x01, 0x29, 0x03,
    0x15, 0x01,        //   Logical Minimum (1)
    0x25, 0x03,        //   Logical Maximum (3)
    0x75, 0x02, 0x95, 0x02,
    0x81, 0x00,        //   Input (Data, Array)
    0x75, 0x04, 0x95, 0x01, 0x81, 0x01,
    0xC0,
};

}  // namespace vl4::test
