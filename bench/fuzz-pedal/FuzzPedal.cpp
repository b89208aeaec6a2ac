// Any bytes as a device's report descriptor followed by input reports: the
// first two bytes give the descriptor's length. Nothing may crash, the report
// length stays within what hidraw gives, every field lies inside its report,
// and the buttons reported are 1..99, each change flipping the last state.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/hid/PedalDecoder.h"
#include "platform/hid/ReportDescriptor.h"

using namespace vl4::hid;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::size_t descriptorSize = (std::size_t{data[0]} | std::size_t{data[1]} << 8) % 4097;
    data += 2;
    size -= 2;
    if (descriptorSize > size) descriptorSize = size;
    const auto layout = ParseReportDescriptor(data, descriptorSize);
    if (!layout) return 0;
    if (layout->inputReportLength < 1 || layout->inputReportLength > kMaxReportBytes) __builtin_trap();
    for (const InputField& f : layout->inputs) {
        const std::uint64_t end = std::uint64_t{f.bitOffset} + std::uint64_t{f.reportSize} * f.reportCount;
        if (f.reportSize < 1 || f.reportSize > 32 || end > (layout->inputReportLength - 1) * 8) __builtin_trap();
    }
    std::vector<SPedalDataItem> items = PreparePedalReports(*layout);
    CPedalButtons buttons;
    std::array<bool, kMaxPedalButton + 1> down{};
    const std::uint8_t* reports = data + descriptorSize;
    std::size_t left = size - descriptorSize;
    // Reports one after the other, each as long as the device's input report (the last may be short).
    while (left > 0) {
        const std::size_t n = left < layout->inputReportLength ? left : layout->inputReportLength;
        for (const ButtonChange& c : buttons.Examine(*layout, items, reports, n)) {
            if (c.button < 1 || c.button > kMaxPedalButton) __builtin_trap();
            if ((c.action == kButtonPressed) == down[c.button]) __builtin_trap();
            down[c.button] = c.action == kButtonPressed;
        }
        reports += n;
        left -= n;
    }
    return 0;
}
