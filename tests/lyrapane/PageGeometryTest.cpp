// Pure geometry of the page view: the slur's circle, the triplet bracket,
// point-in-quad and the stack of pages.
#include <gtest/gtest.h>

#include <cmath>

#include "lyrapane/PageGeometry.h"

namespace {
TEST(PageGeometry, SlurCircleThroughBothEnds) {
    struct Case {
        int x1, y1, x2, y2;
        int cx, cy, r;
        float start;
    };
    // A left-to-right slur bows up (centre below), right-to-left bows down.
    const Case cases[] = {
        {0, 0, 100, 0, 50, 120, 130, 67.5f},
        {100, 0, 0, 0, 50, -120, 130, 247.5f},
        {0, 0, 0, 100, -120, 50, 130, -22.5f},
        {10, 10, 110, 60, 0, 155, 146, 40.93f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2);
        const auto g = ComputeArcGeometry(c.x1, c.y1, c.x2, c.y2);
        ASSERT_TRUE(g.has_value());
        EXPECT_EQ(g->centreX, c.cx);
        EXPECT_EQ(g->centreY, c.cy);
        EXPECT_EQ(g->radius, c.r);
        EXPECT_NEAR(g->startAngle, c.start, 0.6f);
        // The arc starts at the second point and ends, 45 degrees on, at the first.
        const double a0 = g->startAngle * M_PI / 180, a1 = (g->startAngle + 45) * M_PI / 180;
        EXPECT_NEAR(g->centreX + g->radius * std::cos(a0), c.x2, 2.0);
        // The sine is subtracted because y grows downwards on the page while angles run
        // counterclockwise. The tolerance of 2 takes up the fractions lost in centre and radius.
        EXPECT_NEAR(g->centreY - g->radius * std::sin(a0), c.y2, 2.0);
        EXPECT_NEAR(g->centreX + g->radius * std::cos(a1), c.x1, 2.0);
        EXPECT_NEAR(g->centreY - g->radius * std::sin(a1), c.y1, 2.0);
    }
    // Ends that coincide make no circle (the arithmetic would be 0 / 0).
    EXPECT_FALSE(ComputeArcGeometry(5, 5, 5, 5).has_value());
    EXPECT_FALSE(ComputeTripletGeometry(-3, 7, -3, 7).has_value());
}

TEST(PageGeometry, TripletHooksFollowTheDirection) {
    const auto right = ComputeTripletGeometry(0, 0, 100, 0);
    ASSERT_TRUE(right.has_value());
    // The hook is 10 long and square to the bracket. Its side follows the direction: down for left
    // to right, up for right to left. The points a and b, at 40 and 60 percent, leave the gap for
    // the digit.
    EXPECT_EQ(right->hookStart, (SPoint{0, 10}));
    EXPECT_EQ(right->a, (SPoint{40, 0}));
    EXPECT_EQ(right->b, (SPoint{60, 0}));
    EXPECT_EQ(right->middle, (SPoint{50, 0}));
    const auto left = ComputeTripletGeometry(100, 0, 0, 0);
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->hookStart, (SPoint{100, -10}));
    EXPECT_EQ(left->hookEnd, (SPoint{0, -10}));
    EXPECT_NEAR(left->middle.x, 50, 1);
    const auto down = ComputeTripletGeometry(0, 0, 0, 100);
    ASSERT_TRUE(down.has_value());
    EXPECT_NEAR(down->a.y, 40, 1);
    EXPECT_NEAR(down->middle.y, 50, 1);
}

TEST(PageGeometry, PointInQuad) {
    const SPoint square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The points (90, 10) and (10, 90) lie inside the diamond's bounding box but outside its
    // edges, so a plain rectangle test would fail on them.
    const SPoint diamond[4] = {{50, 0}, {100, 50}, {50, 100}, {0, 50}};
    EXPECT_TRUE(PointInQuad(5, 5, square));
    EXPECT_FALSE(PointInQuad(15, 5, square));
    EXPECT_FALSE(PointInQuad(-1, 5, square));
    EXPECT_FALSE(PointInQuad(5, 11, square));
    EXPECT_TRUE(PointInQuad(50, 50, diamond));
    EXPECT_TRUE(PointInQuad(80, 50, diamond));
    EXPECT_FALSE(PointInQuad(90, 10, diamond));
    EXPECT_FALSE(PointInQuad(10, 90, diamond));
    // A text box turned by 90 degrees stands above its corner.
    SPoint box[4];
    // The angle of 900 is 90 degrees in tenths. Unturned, the 40 x 10 box covers x 100..140 and y
    // 90..100; turned, it covers x 90..100 and y 60..100. So (95, 80) is now inside and (120, 95),
    // inside before, is out.
    RotatedTextBox(100, 100, 40, 10, 900, box);
    EXPECT_TRUE(PointInQuad(95, 80, box));
    EXPECT_FALSE(PointInQuad(120, 95, box));
    RotatedTextBox(100, 100, 40, 10, 0, box);
    EXPECT_EQ(box[2], (SPoint{140, 90}));
}

TEST(PageGeometry, StackOfPages) {
    const SPageMargins margins;
    EXPECT_EQ(PageOrigin(2, margins, 96, 96), (SPoint{58, 1124}));
    EXPECT_EQ(PageOrigin(1, SPageMargins{1000, 500, 500, 500}, 96, 96), (SPoint{106, 58}));
    // Thousandths of an inch times dpi: 500 * 600 / 1000 = 300.
    EXPECT_EQ(MarginPixels(500, 600), 300);
    struct Case {
        int x, y, scroll;
        std::optional<int> page;
        int px, py;
    };
    // The expected position is the window position plus the scroll, less the origin of the page
    // found. For the first row that is 0 - 58 = -58 and 1060 - 1124 = -64; with a scroll of 1066
    // it is 0 + 1066 - 1124 = -58. Negative values are valid and lie in the margin.
    const Case cases[] = {
        {0, 1060, 0, 2, -58, -64},   // in the gap: the lower page
        {0, 1050, 0, 1, -58, 992},
        {58, 48, 0, 1, 0, -10},
        {58, 58, 0, 1, 0, 0},
        {100, 0, 1066, 2, 42, -58},
        {100, 10, 5000 * 1066, 5001, 42, -48},
        {-1, 10, 0, std::nullopt, 0, 0},
        {100, 700, 0, std::nullopt, 0, 0},  // below the window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " scrolled " << c.scroll);
        // The row with y = 700 gets a window exactly 700 high, so it checks that the bottom edge
        // itself is already outside.
        const auto at = ClientToPagePosition(c.x, c.y, 800, c.y == 700 ? 700 : 1200, 0, c.scroll, margins, 96, 96);
        ASSERT_EQ(at.has_value(), c.page.has_value());
        if (!at) continue;
        EXPECT_EQ(at->page, *c.page);
        EXPECT_EQ(at->x, c.px);
        EXPECT_EQ(at->y, c.py);
    }
}
}  // namespace
