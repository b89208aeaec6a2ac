// The list operations the editor uses on pages: pages inserted and deleted,
// selection by rectangle, moving and deleting the selection.
#include <gtest/gtest.h>

#include "lyrapane/pages/LyrapaneFileArray.h"

namespace {
// Three pages: a stamp on each page and a line on page 3.
void Fill(CLyrapaneFileArray& list) {
    // In the bitmap lines the index comes first, then the page and the position. Pages() shows
    // this list as "3: 1@1 2@2 3@3 1@3", which is what a refused operation must leave.
    list.SetFromText(
        "lyrapane_pagecount 3\n"
        "lyrapane_bitmap 1 1 10 10\n"
        "lyrapane_bitmap 2 2 20 20\n"
        "lyrapane_bitmap 3 3 30 30\n"
        "lyrapane_vector 1 3 0 0 50 50 1 0\n");
}

// Writes the page count and then index@page for each element in list order, so one comparison
// covers count, order and pages.
std::string Pages(const CLyrapaneFileArray& list) {
    std::string out = std::to_string(list.PageCount()) + ":";
    for (const auto& e : list.Elements()) out += " " + std::to_string(e->index) + "@" + std::to_string(e->page);
    return out;
}

TEST(PageList, InsertAndDeletePages) {
    struct Case {
        const char* name;
        void (*op)(CLyrapaneFileArray&);
        const char* expected;
    };
    // Inserting after page 2 moves only the elements on later pages, so 3@3 becomes 3@4. Deleting
    // page 2 removes its elements and moves page 3 down to 2. Page numbers that do not fit change
    // nothing.
    const Case cases[] = {
        {"insert after page 2 of 3", [](CLyrapaneFileArray& l) { l.InsertPageAfter(2); }, "4: 1@1 2@2 3@4 1@4"},
        {"insert before the first", [](CLyrapaneFileArray& l) { l.InsertPageAfter(0); }, "4: 1@2 2@3 3@4 1@4"},
        {"insert after a negative page", [](CLyrapaneFileArray& l) { l.InsertPageAfter(-1); }, "3: 1@1 2@2 3@3 1@3"},
        {"delete page 2", [](CLyrapaneFileArray& l) { l.DeletePage(2); }, "2: 1@1 3@2 1@2"},
        {"delete page 0", [](CLyrapaneFileArray& l) { l.DeletePage(0); }, "3: 1@1 2@2 3@3 1@3"},
        {"delete the last page", [](CLyrapaneFileArray& l) { l.DeletePage(3); }, "2: 1@1 2@2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLyrapaneFileArray list;
        Fill(list);
        c.op(list);
        EXPECT_EQ(Pages(list), c.expected);
    }
    CLyrapaneFileArray one;
    one.SetFromText("lyrapane_bitmap 4 1 0 0");
    // The only page cannot be deleted, and its element stays too.
    one.DeletePage(1);
    EXPECT_EQ(Pages(one), "1: 4@1");
    EXPECT_EQ(CLyrapaneFileArray().GetHighestPage(), 1);
}

TEST(PageList, PageCountNeverPassesItsBound) {
    CLyrapaneFileArray list;
    list.SetFromText("lyrapane_pagecount 9998\nlyrapane_bitmap 1 9998 0 0");
    list.InsertPageAfter(1);
    EXPECT_EQ(Pages(list), "9999: 1@9999");
    // At 9999 pages the insertion is refused as a whole: the element is not pushed to page 10000
    // either.
    list.InsertPageAfter(1);
    EXPECT_EQ(Pages(list), "9999: 1@9999");
    list.SetPageCount(0);
    EXPECT_EQ(list.PageCount(), 1);
}

TEST(PageList, SelectInRectTakesElementsWhollyInsideOnItsPage) {
    CLyrapaneFileArray list;
    list.SetFromText(
        "lyrapane_bitmap 1 1 10 10\n"           // inside
        "lyrapane_bitmap 1 1 100 10\n"          // on the right edge: outside
        "lyrapane_bitmap 1 1 0 0\n"             // on the top-left corner: inside
        "lyrapane_vector 1 1 5 5 99 99 1 0\n"   // both ends inside
        "lyrapane_vector 1 1 5 5 120 50 1 0\n"  // one end outside
        "lyrapane_bitmap 1 2 10 10\n");         // other page
    list.GetAt(4)->selected = 1;                // stays selected
    // The rectangle includes its left and top edges but not its right and bottom ones, so x = 0 is
    // in and x = 100 is out. The call adds to the selection: element 4 has an end outside, yet
    // keeps the flag set before.
    list.SelectInRect(1, SPageRect{0, 0, 100, 100});
    std::string flags;
    for (const auto& e : list.Elements()) flags += std::to_string(e->selected);
    EXPECT_EQ(flags, "101110");

    // Both ends of a selected line move: its second point goes from 99 to 92. The unselected stamp
    // stays at 100.
    list.MoveSelected(5, -7);
    EXPECT_EQ(list.GetAt(0)->points[0].x, 15);
    EXPECT_EQ(list.GetAt(3)->points[1].y, 92);
    EXPECT_EQ(list.GetAt(1)->points[0].x, 100);
    list.DeleteSelected();
    // The four flagged elements go; what is left is the stamp on the right edge and the one on
    // page 2.
    EXPECT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list.PageCount(), 2);
    list.RemoveAllElements();
    EXPECT_EQ(Pages(list), "1:");
}
}  // namespace
