// The pedal's report descriptors and the button decode: what the parser makes of
// good and broken descriptors, and the presses and releases that report
// sequences give, in button order.
#include <gtest/gtest.h>

#include "PedalDescriptors.h"
#include "platform/hid/PedalDecoder.h"
#include "platform/hid/ReportDescriptor.h"

using namespace vl4::hid;
using vl4::test::kArrayDescriptor;
using vl4::test::kPedalDescriptor;
using vl4::test::kReportIdDescriptor;

namespace {

// Follows the pedal's data from raw descriptor bytes to button changes. Parse turns a descriptor
// into a layout, PreparePedalReports derives the data items from it, and Decode feeds a report
// sequence through one button decoder and gathers the changes. When the parser refuses a
// descriptor, Parse records a failure and hands back an empty layout, so its callers never read an
// empty optional. Broken descriptors therefore go to ParseReportDescriptor directly.
ReportLayout Parse(const std::vector<std::uint8_t>& d) {
    auto layout = ParseReportDescriptor(d.data(), d.size());
    EXPECT_TRUE(layout.has_value());
    return layout.value_or(ReportLayout{});
}

// Decodes reports as hidraw hands them out: with their report id when the
// device numbers its reports, else without (a 0 is put in front, as the reader does).
std::vector<ButtonChange> Decode(const std::vector<std::uint8_t>& descriptor,
                              const std::vector<std::vector<std::uint8_t>>& reports) {
    const ReportLayout layout = Parse(descriptor);
    std::vector<SPedalDataItem> items = PreparePedalReports(layout);
    // The decoder and the items live for the whole sequence, because a change is measured against
    // the reports before it. Made anew for each report, a held button would count as pressed again
    // and its release would be lost.
    CPedalButtons buttons;
    std::vector<ButtonChange> all;
    // Taken by value, so the 0 can be put in front without altering the caller's table.
    for (std::vector<std::uint8_t> r : reports) {
        // Keeps the data at the same offset with or without ids: {0b010} becomes {0, 0b010}, the
        // two bytes the layout expects.
        if (!layout.usesReportIds) r.insert(r.begin(), 0);
        for (const ButtonChange& c : buttons.Examine(layout, items, r.data(), r.size())) all.push_back(c);
    }
    return all;
}

constexpr int P = kButtonPressed, R = kButtonReleased;

}  // namespace

TEST(PedalDescriptor, LayoutOfThePedalsDescriptors) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> descriptor;
        bool ids;
        // Counts the leading id byte even when the device sends none, so one data byte gives 2.
        std::size_t reportLength;
        std::size_t buttonItems, valueItems;
        std::uint16_t usageMin, usageMax;
        // Follows the number of fields, not the usage range: the array names buttons 1 to 3 but
        // has two slots, hence 2.
        std::size_t listLength;
    } cases[] = {
        {"one-bit buttons", kPedalDescriptor, false, 2, 1, 0, 1, 3, 3},
        {"report ids", kReportIdDescriptor, true, 2, 1, 1, 1, 3, 3},
        {"array", kArrayDescriptor, false, 2, 1, 0, 1, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReportLayout layout = Parse(c.descriptor);
        EXPECT_EQ(layout.usesReportIds, c.ids);
        EXPECT_EQ(layout.inputReportLength, c.reportLength);
        const std::vector<SPedalDataItem> items = PreparePedalReports(layout);
        std::size_t buttons = 0, values = 0;
        // Both counters have the same type, so the conditional yields the variable itself and the
        // increment lands on the chosen one.
        for (const SPedalDataItem& i : items) (i.isButton ? buttons : values)++;
        EXPECT_EQ(buttons, c.buttonItems);
        EXPECT_EQ(values, c.valueItems);
        // Must stop the test here, as front() on an empty vector is undefined.
        ASSERT_FALSE(items.empty());
        EXPECT_TRUE(items.front().isButton) << "button items come first";
        EXPECT_EQ(items.front().usagePage, kButtonPage);
        EXPECT_EQ(items.front().usageMin, c.usageMin);
        EXPECT_EQ(items.front().usageMax, c.usageMax);
        EXPECT_EQ(items.front().usageListLength, c.listLength);
    }
}

TEST(PedalDescriptor, BrokenDescriptorsAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> descriptor;
    } cases[] = {
        {"cut inside an item", {0x05, 0x09, 0x19}},
        {"cut inside a four-byte item", {0x05, 0x09, 0x27, 0x01, 0x02}},
        {"cut inside a long item", {0xFE, 0x05, 0x10, 0x01}},
        {"pop without push", {0xB4}},
        {"report id 0", {0x85, 0x00, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02}},
        {"report longer than hidraw gives",
         {0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x75, 0x20, 0x97, 0xFF, 0xFF, 0x00, 0x00, 0x81, 0x02}},
        {"too many pushes",
         {0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4, 0xA4}},
    };
    // The name is printed on failure, and EXPECT lets the remaining cases run.
    for (const Case& c : cases)
        EXPECT_FALSE(ParseReportDescriptor(c.descriptor.data(), c.descriptor.size()).has_value()) << c.name;

    // A long item, push and pop, and a collection with nothing in it are all fine.
    const std::vector<std::uint8_t> fine = {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0xA4, 0x05, 0x09, 0xB4, 0xA1, 0x01, 0xC0};
    auto layout = ParseReportDescriptor(fine.data(), fine.size());
    // Stops before the layout is dereferenced if the parser refused the bytes.
    ASSERT_TRUE(layout.has_value());
    EXPECT_TRUE(layout->inputs.empty());
    // An empty descriptor is accepted, not refused, and gives a layout without report ids.
    EXPECT_FALSE(ParseReportDescriptor(nullptr, 0)->usesReportIds);
}

TEST(PedalDescriptor, ReportSequencesGiveChangesInButtonOrder) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> descriptor;
        // Bit 0 is button 1 in the one-bit descriptors. An array report holds two-bit slots
        // instead: 0b1101 has 1 in the low slot and 3 in the high one. With report ids, the first
        // byte is the id.
        std::vector<std::vector<std::uint8_t>> reports;
        // Order goes by button number, not presses before releases: going from 2 held to 1 and 3
        // held gives press 1, release 2, press 3.
        std::vector<ButtonChange> expected;
    } cases[] = {
        {"press and release button 2", kPedalDescriptor, {{0b010}, {0b000}}, {{P, 2}, {R, 2}}},
        {"hold 1, press 3, release both at once",
         kPedalDescriptor,
         {{0b001}, {0b101}, {0b000}},
         {{P, 1}, {P, 3}, {R, 1}, {R, 3}}},
        {"a repeated state sends nothing", kPedalDescriptor, {{0b010}, {0b010}, {0b010}}, {{P, 2}}},
        {"two presses in one report, in button order", kPedalDescriptor, {{0b110}}, {{P, 2}, {P, 3}}},
        {"padding bits are no buttons", kPedalDescriptor, {{0b11111000}}, {}},
        {"report ids: only the buttons' report counts",
         kReportIdDescriptor,
         {{2, 0b010}, {3, 0xFF}, {3, 0x00}, {2, 0b011}, {2, 0}},
         {{P, 2}, {P, 1}, {R, 1}, {R, 2}}},
        {"report ids: an unknown report changes nothing", kReportIdDescriptor, {{2, 0b100}, {9, 0}}, {{P, 3}}},
        {"array: slots name the buttons down",
         kArrayDescriptor,
         {{0b0010}, {0b1101}, {0b0000}},  // 2; then 1 and 3; then none
         {{P, 2}, {P, 1}, {R, 2}, {P, 3}, {R, 1}, {R, 3}}},
        {"array: the same button in both slots is one press", kArrayDescriptor, {{0b1010}, {0}}, {{P, 2}, {R, 2}}},
        {"a short report reads as released", kReportIdDescriptor, {{2, 0b001}, {2}}, {{P, 1}, {R, 1}}},
    };
    // Each case gets a fresh decoder through Decode, so no button stays held from one case to the
    // next.
    for (const Case& c : cases) EXPECT_EQ(Decode(c.descriptor, c.reports), c.expected) << c.name;
}

TEST(PedalDescriptor, TwoFieldsOfButtonsKeepEachOthersState) {
    // Buttons 1..2 in one field and 3..4 in the next, in one report: a button held
    // in the first field stays held while the second field changes.
    const std::vector<std::uint8_t> d = {
        0x05, 0x09, 0x19, 0x01, 0x29, 0x02, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x02, 0x81, 0x02,
        0x19, 0x03, 0x29, 0x04, 0x81, 0x02, 0x95, 0x04, 0x81, 0x01,
    };
    // 0b0001 presses 1, 0b0101 adds 3, its repeat gives nothing, 0b0100 releases 1 and 0 releases
    // 3. If one field's update overwrote the other's state, extra changes would show up here.
    EXPECT_EQ(Decode(d, {{0b0001}, {0b0101}, {0b0101}, {0b0100}, {0}}),
              (std::vector<ButtonChange>{{P, 1}, {P, 3}, {R, 1}, {R, 3}}));
}
