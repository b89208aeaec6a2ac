/*
 * Parses a HID report descriptor into input fields and uses those fields to find the usages down
 * in a report. ParseReportDescriptor walks the items in order: global items update a state that
 * lasts, local items collect usages for the next main item, and each Input item combines both into
 * an InputField at the running bit offset of its report id. UsagesDown later reads the slots at
 * those offsets and maps them to usages through InputField::UsageAt.
 */
#include "platform/hid/ReportDescriptor.h"

#include <algorithm>
#include <limits>
#include <map>

namespace vl4::hid {

namespace {

constexpr std::size_t kMaxFields = 4096;
constexpr std::size_t kMaxPushDepth = 16;
// One byte of the largest report is kept for the report id, which leaves 16383 * 8 = 131064 bits
// for fields.
constexpr std::uint64_t kMaxReportBits = (kMaxReportBytes - 1) * 8;

// Item types and tags of the short items we act on.
enum : std::uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };
// Input is the one main item that yields fields; the others only end the local state.
enum : std::uint8_t { kInput = 0x8 };
enum : std::uint8_t {
    kUsagePage = 0x0,
    kLogicalMin = 0x1,
    kLogicalMax = 0x2,
    kReportSize = 0x7,
    kReportId = 0x8,
    kReportCount = 0x9,
    kPush = 0xA,
    kPop = 0xB
};
enum : std::uint8_t { kUsage = 0x0, kUsageMin = 0x1, kUsageMax = 0x2 };

// These values stay in force from one main item to the next until an item changes them; Push and
// Pop save and restore the whole struct, report id included.
struct Globals {
    std::uint16_t usagePage = 0;
    std::int64_t logicalMin = 0;
    std::int64_t logicalMax = 0;
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;
};

struct Locals {
    std::vector<UsageRange> usages;
    // A Usage Minimum waits here until its Maximum arrives.
    std::optional<std::uint32_t> pendingMin;  // extended (page << 16 | id)

    // The page comes from a alone. A maximum below the minimum shrinks the range to the single
    // usage a, so last is never below first and the counting in UsageAt cannot underflow.
    void Add(std::uint32_t a, std::uint32_t b) {
        UsageRange r;
        r.page = static_cast<std::uint16_t>(a >> 16);
        r.first = static_cast<std::uint16_t>(a & 0xFFFF);
        r.last = std::max<std::uint16_t>(r.first, static_cast<std::uint16_t>(b & 0xFFFF));
        usages.push_back(r);
    }
    // A minimum that never got its maximum counts as a single usage.
    void Finish() {
        if (pendingMin) Add(*pendingMin, *pendingMin);
        pendingMin.reset();
    }
};

// A usage as an extended usage: short forms take the current usage page.
std::uint32_t Extended(std::uint32_t value, std::size_t size, std::uint16_t page) {
    // With page 0x09, the one-byte value 2 becomes 0x00090002; a four-byte value already has its
    // page in the upper half.
    return size == 4 ? value : (std::uint32_t{page} << 16) | (value & 0xFFFF);
}

// The width decides the sign: 0xFF in one byte is -1, but in two bytes (0x00FF) it is 255. An item
// without data gives 0.
std::int64_t SignExtend(std::uint32_t value, std::size_t size) {
    switch (size) {
        case 1: return static_cast<std::int8_t>(value);
        case 2: return static_cast<std::int16_t>(value);
        case 4: return static_cast<std::int32_t>(value);
        default: return 0;
    }
}

std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Up to 32 bits at a bit offset counted from data; bits past the end read as 0.
std::uint32_t ReadBits(const std::uint8_t* data, std::size_t bytes, std::uint64_t offset, std::uint32_t count) {
    // Bits are taken lowest first: from the byte 0x0C, two bits at offset 2 give 3. The count must
    // not exceed 32, which the parser ensures by keeping no field with wider slots.
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t bit = offset + i;
        if (bit / 8 >= bytes) break;
        if ((data[bit / 8] >> (bit % 8)) & 1u) v |= 1u << i;
    }
    return v;
}

}  // namespace

// Counts k through the ranges as if they were laid end to end. With ranges 1..3 and 5..5, k = 3
// uses up the first range and gives 5. For k = 4 nothing is left: the result is 5 again with
// clampToLast, and the empty usage without it.
UsageRange InputField::UsageAt(std::uint32_t k, bool clampToLast) const {
    for (const UsageRange& r : usages) {
        const std::uint32_t n = std::uint32_t{r.last} - r.first + 1;
        if (k < n) return {r.page, static_cast<std::uint16_t>(r.first + k), static_cast<std::uint16_t>(r.first + k)};
        k -= n;
    }
    if (clampToLast && !usages.empty()) return {usages.back().page, usages.back().last, usages.back().last};
    return {};
}

std::optional<ReportLayout> ParseReportDescriptor(const std::uint8_t* data, std::size_t size) {
    ReportLayout layout;
    Globals g;
    std::vector<Globals> stack;
    Locals locals;
    std::map<std::uint8_t, std::uint64_t> inputBits;  // per report id

    std::size_t pos = 0;
    while (pos < size) {
        const std::uint8_t prefix = data[pos];
        if (prefix == 0xFE) {  // a long item: its length, its tag, its data; nothing we use
            if (size - pos < 3) return std::nullopt;
            const std::size_t len = data[pos + 1];
            if (size - pos - 3 < len) return std::nullopt;
            pos += 3 + len;
            continue;
        }
        // The two low bits give the data length, where code 3 means 4 bytes. For example, 0x95
        // 0x03 has length 1, type 1 and tag 9, so it sets the report count to 3.
        const std::size_t len = (prefix & 3) == 3 ? 4 : (prefix & 3);
        // pos is below size here, so the subtraction cannot wrap.
        if (size - pos - 1 < len) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < len; ++i) value |= std::uint32_t{data[pos + 1 + i]} << (8 * i);
        const std::uint8_t type = (prefix >> 2) & 3;
        const std::uint8_t tag = prefix >> 4;
        pos += 1 + len;

        if (type == kGlobal) {
            switch (tag) {
                case kUsagePage: g.usagePage = static_cast<std::uint16_t>(value); break;
                case kLogicalMin: g.logicalMin = SignExtend(value, len); break;
                case kLogicalMax: g.logicalMax = SignExtend(value, len); break;
                case kReportSize: g.reportSize = value; break;
                case kReportCount: g.reportCount = value; break;
                case kReportId:
                    // Id 0 is refused because a leading 0 stands for a device without report ids.
                    if (value == 0 || value > 255) return std::nullopt;
                    g.reportId = static_cast<std::uint8_t>(value);
                    layout.usesReportIds = true;
                    break;
                case kPush:
                    if (stack.size() >= kMaxPushDepth) return std::nullopt;
                    stack.push_back(g);
                    break;
                case kPop:
                    if (stack.empty()) return std::nullopt;
                    g = stack.back();
                    stack.pop_back();
                    break;
                default: break;
            }
        } else if (type == kLocal) {
            switch (tag) {
                case kUsage: locals.Add(Extended(value, len, g.usagePage), Extended(value, len, g.usagePage)); break;
                case kUsageMin:
                    locals.Finish();
                    locals.pendingMin = Extended(value, len, g.usagePage);
                    break;
                case kUsageMax: {
                    const std::uint32_t max = Extended(value, len, g.usagePage);
                    if (locals.pendingMin) {
                        locals.Add(*locals.pendingMin, max);
                        locals.pendingMin.reset();
                    } else {
                        locals.Add(max, max);
                    }
                    break;
                }
                default: break;
            }
        } else if (type == kMain) {
            if (tag == kInput) {
                locals.Finish();
                const std::uint64_t bits = std::uint64_t{g.reportSize} * g.reportCount;
                // Each report id has its own offset, so fields of different reports may be
                // interleaved in the descriptor.
                std::uint64_t& offset = inputBits[g.reportId];
                // The product is taken in 64 bits, and since offset never passes kMaxReportBits
                // the sum cannot overflow even with both factors at their 32-bit maximum.
                if (offset + bits > kMaxReportBits) return std::nullopt;
                const bool constant = value & 1u;
                const bool variable = value & 2u;
                if (!constant && bits > 0 && g.reportSize <= 32) {
                    if (layout.inputs.size() >= kMaxFields) return std::nullopt;
                    InputField f;
                    f.reportId = g.reportId;
                    f.usagePage = locals.usages.empty() ? g.usagePage : locals.usages.front().page;
                    f.isArray = !variable;
                    // The usage page plays no part: one-bit variable slots of any page count as
                    // buttons.
                    f.isButton = f.isArray || g.reportSize == 1;
                    f.bitOffset = static_cast<std::uint32_t>(offset);
                    f.reportSize = g.reportSize;
                    f.reportCount = g.reportCount;
                    f.logicalMin = Clamp32(g.logicalMin);
                    // A maximum written as a negative number over a non-negative minimum is unsigned.
                    std::int64_t max = g.logicalMax;
                    // A maximum of 0xFF in one byte was read as -1; the mask makes it 4294967295,
                    // which Clamp32 then cuts to 2147483647.
                    if (g.logicalMin >= 0 && max < 0) max &= 0xFFFFFFFFll;
                    f.logicalMax = Clamp32(max);
                    f.usages = locals.usages;
                    if (!f.usages.empty()) {
                        f.usageMin = f.usages.front().first;
                        f.usageMax = f.usages.front().last;
                        for (const UsageRange& r : f.usages) {
                            f.usageMin = std::min(f.usageMin, r.first);
                            f.usageMax = std::max(f.usageMax, r.last);
                        }
                    }
                    layout.inputs.push_back(std::move(f));
                }
                // Skipped fields still take up their bits. After three one-bit buttons and five
                // bits of constant padding, the next field starts at bit 8.
                offset += bits;
            }
            locals = Locals{};  // every main item ends the local state
        }
    }
    std::uint64_t longest = 0;
    // Rounds up to whole bytes: 11 bits need 2, and the id byte makes the length 3.
    for (const auto& [id, bits] : inputBits) longest = std::max(longest, (bits + 7) / 8);
    layout.inputReportLength = 1 + static_cast<std::size_t>(longest);
    return layout;
}

std::vector<std::uint16_t> UsagesDown(const ReportLayout& layout, std::uint16_t page, const std::uint8_t* report,
                                      std::size_t length) {
    std::vector<std::uint16_t> down;
    if (length == 0) return down;
    const std::uint8_t id = report[0];
    const std::uint8_t* body = report + 1;
    const std::size_t bodyBytes = length - 1;
    for (const InputField& f : layout.inputs) {
        // When the device has no ids, the fields carry id 0 and match the 0 that the reader puts
        // in front.
        if (!f.isButton || f.reportId != id) continue;
        for (std::uint32_t i = 0; i < f.reportCount; ++i) {
            const std::uint64_t offset = std::uint64_t{f.bitOffset} + std::uint64_t{i} * f.reportSize;
            const std::uint32_t raw = ReadBits(body, bodyBytes, offset, f.reportSize);
            UsageRange u;
            if (f.isArray) {
                std::int64_t v = raw;
                // Undoes two's complement for a signed range: 0xFF in an 8-bit slot becomes 255 -
                // 256 = -1.
                if (f.logicalMin < 0 && f.reportSize < 32 && (raw >> (f.reportSize - 1)) & 1u)
                    v = static_cast<std::int64_t>(raw) - (std::int64_t{1} << f.reportSize);
                else if (f.logicalMin < 0 && f.reportSize == 32)
                    v = static_cast<std::int32_t>(raw);
                // An array slot outside the logical range holds no usage, which is how an idle
                // slot can report that nothing is down.
                if (v < f.logicalMin || v > f.logicalMax) continue;
                // The index counts from the logical minimum: with a minimum of 1 and usages 1..3,
                // the value 2 is index 1 and gives usage 2.
                u = f.UsageAt(static_cast<std::uint32_t>(v - f.logicalMin), false);
            } else {
                if (raw == 0) continue;
                // Slots beyond the declared usages share the last one, so a usage can appear twice
                // in the result.
                u = f.UsageAt(i, true);
            }
            // Usage 0 means none. The page is checked per usage because one field may declare
            // usages of several pages.
            if (u.first != 0 && u.page == page) down.push_back(u.first);
        }
    }
    return down;
}

}  // namespace vl4::hid
