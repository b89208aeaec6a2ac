#pragma once
// The input side of a HID report descriptor: which bits of which report carry
// which usages. Only what a reader of input reports needs is kept.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vl4::hid {

inline constexpr std::uint16_t kButtonPage = 0x09;
// hidraw hands out at most this many bytes per report (HID_MAX_BUFFER_SIZE).
inline constexpr std::size_t kMaxReportBytes = 16384;

// Usages first..last of one page, as one Usage or one Usage Minimum/Maximum pair declares them.
struct UsageRange {
    std::uint16_t page = 0;
    std::uint16_t first = 0;
    std::uint16_t last = 0;
};

// One Input main item that carries data.
struct InputField {
    std::uint8_t reportId = 0;
    std::uint16_t usagePage = 0;
    bool isArray = false;    // each slot holds the index of a usage that is down
    bool isButton = false;   // an array, or one-bit variable slots
    std::uint32_t bitOffset = 0;  // of the first slot, counted after the report-id byte
    std::uint32_t reportSize = 0;  // bits per slot, 1..32
    std::uint32_t reportCount = 0;
    std::int32_t logicalMin = 0;
    std::int32_t logicalMax = 0;
    std::vector<UsageRange> usages;  // in declaration order
    std::uint16_t usageMin = 0;      // lowest and highest usage id of the field
    std::uint16_t usageMax = 0;

    // The usage of variable slot i, or of array index k (0 for none).
    UsageRange UsageAt(std::uint32_t k, bool clampToLast) const;
};

struct ReportLayout {
    std::vector<InputField> inputs;
    bool usesReportIds = false;
    // Bytes of the longest input report with its report-id byte (a leading 0 when the device has no ids).
    std::size_t inputReportLength = 0;
};

// Reads a report descriptor. nullopt when it is cut off inside an item, pops
// more than it pushed or nests too deep, or describes an input report longer
// than hidraw can deliver.
std::optional<ReportLayout> ParseReportDescriptor(const std::uint8_t* data, std::size_t size);

// The usages of the page that are down in one input report (its first byte is
// the report id), field by field in descriptor order. Bits past the end of a
// short report read as 0.
std::vector<std::uint16_t> UsagesDown(const ReportLayout& layout, std::uint16_t page, const std::uint8_t* report,
                                      std::size_t length);

}  // namespace vl4::hid
