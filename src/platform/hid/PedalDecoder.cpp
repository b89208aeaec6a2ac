/*
 * Turns raw input reports into presses and releases in two stages. PreparePedalReports builds the
 * items once from a layout; CPedalButtons::Examine then refreshes them from each report and
 * compares them with its own table of held buttons. The items carry state between calls, so the
 * caller must pass the same vector with each report.
 */
#include "platform/hid/PedalDecoder.h"

#include <algorithm>
#include <map>

namespace vl4::hid {

std::vector<SPedalDataItem> PreparePedalReports(const ReportLayout& layout) {
    std::map<std::uint16_t, std::size_t> slotsOfPage;
    for (const InputField& f : layout.inputs)
        if (f.isButton) slotsOfPage[f.usagePage] += f.reportCount;

    std::vector<SPedalDataItem> items;
    for (const InputField& f : layout.inputs) {
        if (!f.isButton) continue;
        SPedalDataItem item;
        item.isButton = true;
        item.usagePage = f.usagePage;
        item.reportId = f.reportId;
        item.usageMin = f.usageMin;
        item.usageMax = f.usageMax;
        // Summed over the page's button fields in all report ids: two fields of 3 and 2 slots on
        // one page both get 5.
        item.usageListLength = slotsOfPage[f.usagePage];
        items.push_back(std::move(item));
    }
    for (const InputField& f : layout.inputs) {
        if (f.isButton) continue;
        // One item per usage the field declares.
        for (const UsageRange& r : f.usages)
            for (std::uint32_t u = r.first; u <= r.last; ++u) {
                // The counter is 32 bits wide so that a range ending at 65535 can finish; a 16-bit
                // one would wrap to 0.
                SPedalDataItem item;
                item.usagePage = r.page;
                item.reportId = f.reportId;
                item.usage = static_cast<std::uint16_t>(u);
                items.push_back(item);
                if (items.size() > kMaxReportBytes * 8) return items;  // a range larger than any report
            }
    }
    return items;
}

std::vector<ButtonChange> CPedalButtons::Examine(const ReportLayout& layout, std::vector<SPedalDataItem>& items,
                                                 const std::uint8_t* report, std::size_t length) {
    std::vector<ButtonChange> changes;
    if (length == 0) return changes;
    for (SPedalDataItem& item : items) {
        // Items of other report ids keep their last usage list, so their held buttons do not read
        // as released below.
        if (!item.isButton || item.reportId != report[0]) continue;
        std::vector<std::uint16_t> down = UsagesDown(layout, item.usagePage, report, length);
        item.status = down.size() <= item.usageListLength ? 1 : 0;
        if (down.size() > item.usageListLength) down.resize(item.usageListLength);
        item.usageList.clear();
        for (std::uint16_t u : down)
            if (u >= item.usageMin && u <= item.usageMax) item.usageList.push_back(u);
        item.decoded = true;
    }
    if (items.empty() || !items.front().isButton) return changes;
    for (const SPedalDataItem& item : items) {
        if (!item.isButton) continue;
        std::array<bool, kMaxPedalButton + 1> current{};
        for (std::uint16_t u : item.usageList)
            if (u >= 1 && u <= kMaxPedalButton) current[u] = true;
        // The buttons of the item's own usage range: a second field of buttons must
        // not read as the release of the first one's, and an array with fewer slots
        // than buttons still reports its upper buttons.
        const int first = std::max<int>(1, item.usageMin);
        const int last = std::min<int>(kMaxPedalButton, item.usageMax);
        // With a range of 1..3 and button 2 held before, a list of {3} gives the release of 2,
        // then the press of 3.
        for (int b = first; b <= last; ++b) {
            if (current[b] == m_down[b]) continue;
            changes.push_back({current[b] ? kButtonPressed : kButtonReleased, b});
            m_down[b] = current[b];
        }
    }
    return changes;
}

}  // namespace vl4::hid
