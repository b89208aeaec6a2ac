// Page elements drawn into a 96-dpi picture and checked pixel by pixel, the
// hit tests with their edges, and the page view's drawing of whole pages.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include "lyrapane/LyrapaneView.h"
#include "lyrapane/StampArt.h"

namespace {
// Only x and y are set; everything else keeps what the default constructor gives it, so a test
// that needs a drag offset sets dx itself afterwards.
CPagePoint P(int x, int y) {
    CPagePoint p;
    p.x = x;
    p.y = y;
    return p;
}

// Size and angle are in tenths: 120 is 12 points, which is 12 * 96 / 72 = 16 pixels at 96 dpi, and
// 900 is a quarter turn. The page stands last, unlike in the constructor, so that calls for page 1
// can leave it out.
std::unique_ptr<CPageElement> Make(int kind, int index, std::vector<CPagePoint> pts, int pen = 1, int size = 0,
                                   int angle = 0, std::string text = {}, int page = 1) {
    return std::make_unique<CPageElement>(0, kind, index, page, std::move(pts), pen, size, angle, 0, 0, 0,
                                          std::move(text));
}

// Built on the first call and shared by the tests after that. The reference is const because a
// changed setting would leak into later tests; a test that must change one builds its own
// CPageArt.
const CPageArt& Art() {
    static CPageArt art(96);
    return art;
}

// The origin is {0, 0}, so page coordinates are also the pixel coordinates of the returned image.
QImage Draw(const CPageElement& e, bool printing = false, QSize size = {400, 300}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    DrawPageElement(p, Art(), e, {0, 0}, printing);
    return image;
}

// Pure green has a qGray of 127 and so counts as dark too. Keep dark probes away from handles when
// they are meant to find lines or text.
bool Dark(QRgb c) { return qGray(c) < 128; }
// An exact match: a blended edge pixel does not count, so a count of 121 proves a solid 11 x 11
// handle.
bool Green(QRgb c) { return c == qRgb(0, 255, 0); }

// Dark runs down one column: the number of lines crossed.
int LinesCrossed(const QImage& image, int x) {
    int runs = 0;
    bool inside = false;
    for (int y = 0; y < image.height(); ++y) {
        const bool dark = Dark(image.pixel(x, y));
        // Counting only the change from light to dark makes a line of several pixels count once.
        // Two lines that touch would also count as one.
        if (dark && !inside) ++runs;
        inside = dark;
    }
    return runs;
}

int CountIf(const QImage& image, QRect area, bool (*test)(QRgb)) {
    int n = 0;
    // Clipping keeps pixel() inside the image. If nothing is left, the empty rectangle's bottom
    // lies above its top, the loops do not run and the count is 0.
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
}

TEST(PageDrawing, StaffAndTablatureLines) {
    struct Case {
        const char* name;
        int shape;
        CPagePoint second;
        int lines;
    };
    const Case cases[] = {
        {"one staff at 80", pad::kStaff, P(300, 90), 5},
        {"grand staff at 81", pad::kStaff, P(300, 91), 10},
        {"default staff", pad::kStaff, P(-1, -1), 5},
        {"tablature 20 high", pad::kTablature, P(300, 30), 2},
        {"tablature 70 high", pad::kTablature, P(300, 80), 5},
        {"tablature upside down", pad::kTablature, P(300, 0), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto staff = Make(pad::kVector, c.shape, {P(20, 10), c.second});
        const QImage image = Draw(*staff);
        EXPECT_EQ(LinesCrossed(image, 60), c.lines);
        // Row 18 is the first line at 10 plus one staff step of 8. The second tablature line would
        // be at 24, so row 18 tells the two shapes apart even where their line counts agree.
        EXPECT_EQ(Dark(image.pixel(60, 18)), c.shape == pad::kStaff);  // staff lines 8 apart, tablature 14
    }
}

TEST(PageDrawing, HandlesOnScreenOnly) {
    auto stamp = Make(pad::kStamp, 2, {P(50, 40)}, 0);
    stamp->selected = 1;
    // A handle reaches 5 pixels to each side of its point, 11 in all: for (50, 40) it starts at
    // (45, 35).
    const QRect handle(45, 35, 11, 11);
    EXPECT_EQ(CountIf(Draw(*stamp), handle, Green), 121);
    EXPECT_EQ(CountIf(Draw(*stamp, true), QRect(0, 0, 400, 300), Green), 0);
    stamp->points[0].dx = 3;  // while dragged: no marks
    EXPECT_EQ(CountIf(Draw(*stamp), QRect(0, 0, 400, 300), Green), 0);

    auto line = Make(pad::kVector, pad::kLine, {P(100, 100), P(-1, -1)}, 2);
    line->selected = 1;
    const QImage drawn = Draw(*line);
    EXPECT_EQ(CountIf(drawn, QRect(95, 95, 11, 11), Green), 121);
    EXPECT_EQ(CountIf(drawn, QRect(95, 195, 11, 11), Green), 121);  // the default end, 100 below
    // Row 150 lies between the two handles, which end at 105 and start at 195, so the dark pixel
    // can only come from the line itself.
    EXPECT_TRUE(Dark(drawn.pixel(100, 150)));
}

TEST(PageDrawing, WhatCannotBeDrawnDrawsNothing) {
    const auto blank = [](const CPageElement& e) {
        // Counts every pixel that is not pure white, so even a faint antialiased trace would show
        // up as drawing.
        return CountIf(Draw(e), QRect(0, 0, 400, 300), [](QRgb c) { return c != qRgb(255, 255, 255); });
    };
    EXPECT_EQ(blank(*Make(pad::kStamp, 40, {P(10, 10)}, 0)), 0);
    EXPECT_EQ(blank(*Make(pad::kVector, 7, {P(10, 10), P(90, 90)})), 0);
    EXPECT_EQ(blank(*Make(pad::kTimeSignature, 21, {P(50, 10)})), 0);
    EXPECT_EQ(blank(*Make(pad::kVector, pad::kSlur, {P(60, 60), P(60, 60)}, 2)), 0);
    EXPECT_EQ(blank(*Make(pad::kVector, pad::kTriplet, {P(60, 60), P(60, 60)}, 2)), 0);
    // The counterpart to the zeros above: the same slur with its ends apart does leave ink, so the
    // zeros come from the coinciding ends and not from the shape or pen.
    EXPECT_GT(blank(*Make(pad::kVector, pad::kSlur, {P(60, 60), P(160, 60)}, 2)), 50);
}

TEST(PageDrawing, StampsHaveTheirSizesAndTransparentGround) {
    for (int i = 0; i < pad::kStampCount; ++i) {
        SCOPED_TRACE(i);
        const QImage image = Art().Stamp(i);
        // The assertion must stop the test here, because the corner and ink checks below read
        // pixels, which a null image does not have.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), pad::StampSize(i));
        // One transparent corner of the two is enough, since the drawing of a stamp may reach into
        // the other.
        EXPECT_EQ(qAlpha(image.pixel(0, image.height() - 1)) == 0 || qAlpha(image.pixel(image.width() - 1, 0)) == 0,
                  true);
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) ink += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        EXPECT_GT(ink, 10);
    }
    EXPECT_EQ(pad::StampSize(2), QSize(27, 67));
    EXPECT_EQ(pad::StampSize(36), QSize(26, 57));
    // Index 36 is the last one checked for a size and 37 already gives a null image.
    EXPECT_TRUE(Art().Stamp(37).isNull());
}

TEST(PageDrawing, TripletHooksAndDigit) {
    const QImage right = Draw(*Make(pad::kVector, pad::kTriplet, {P(100, 100), P(200, 100)}));
    // The same span drawn backwards: only the side of the hooks changes, so the same gap rectangle
    // serves both images below.
    const QImage left = Draw(*Make(pad::kVector, pad::kTriplet, {P(200, 100), P(100, 100)}));
    EXPECT_TRUE(Dark(right.pixel(100, 106)));   // hooks down
    EXPECT_FALSE(Dark(right.pixel(100, 94)));
    EXPECT_TRUE(Dark(left.pixel(100, 94)));     // hooks up
    EXPECT_FALSE(Dark(left.pixel(100, 106)));
    // The gap around the middle holds the digit, above its baseline at y + 7.
    for (const QImage& image : {right, left}) {
        EXPECT_FALSE(Dark(image.pixel(145, 100)) && Dark(image.pixel(155, 100)) && Dark(image.pixel(150, 90)));
        // The bracket is 100 long and open from 40 to 60 percent, so the gap runs from x = 140 to
        // 160. The rectangle covers columns 141 to 159 and leaves out the bracket's own ends.
        EXPECT_GT(CountIf(image, QRect(141, 85, 19, 22), Dark), 20);
        EXPECT_EQ(CountIf(image, QRect(141, 108, 19, 10), Dark), 0);
    }
}

TEST(PageDrawing, FontsFollowTheSizeExceptTheSymbolFont) {
    const auto arial = Make(pad::kTextLine, 0, {P(0, 0)}, 1, 120, 0, "x");
    EXPECT_EQ(Art().ElementFont(*arial).pixelSize(), 16);
    // By the rule for other fonts these sizes would give about 11 and 40 pixels; the symbol font
    // stays at 32 for both.
    for (int size : {80, 300}) {
        const auto symbols = Make(pad::kTextLine, 4, {P(0, 0)}, 1, size, 450, "x");
        const QFont f = Art().ElementFont(*symbols);
        EXPECT_EQ(f.pixelSize(), 32);
        EXPECT_FALSE(f.bold());
        // QFontInfo reports the family really in use, not the one asked for, so a symbol font that
        // fell back to the same family as the text font fails here.
        EXPECT_NE(QFontInfo(f).family(), QFontInfo(Art().ElementFont(*arial)).family());
    }
}

TEST(PageDrawing, HitTestTable) {
    CLyrapaneFileArray list;
    // The cases below name elements by their index in this list, so a new element belongs at the
    // end.
    list.Add(Make(pad::kStamp, 9, {P(100, 100)}, 0));                      // 0: bar line, 7 x 39
    list.Add(Make(pad::kTimeSignature, 4, {P(300, 100)}));                 // 1
    list.Add(Make(pad::kVector, pad::kLine, {P(500, 100), P(540, 200)}));  // 2
    list.Add(Make(pad::kVector, pad::kStaff, {P(100, 400), P(105, 480)}));  // 3: narrower than 14
    list.Add(Make(pad::kVector, pad::kTablature, {P(300, 400), P(600, 470)}));  // 4
    list.Add(Make(pad::kTextLine, 0, {P(100, 700)}, 1, 120, 0, "Verse"));  // 5
    list.Add(Make(pad::kTextBlock, 0, {P(300, 600), P(400, 650)}, 1, 100, 0, "words"));  // 6
    list.Add(Make(pad::kStamp, 40, {P(700, 700)}, 0));                     // 7: outside the table
    list.Add(Make(pad::kStamp, 9, {P(100, 100)}, 0, 0, 0, {}, 2));        // 8: other page
    list.Add(Make(pad::kTextLine, 0, {P(100, 800)}, 1, 120, 900, "Up"));   // 9: turned 90 degrees
    // The width of the text depends on the installed font, so it is measured, and the case derived
    // from it lies 2 pixels past the right end.
    const QSize verse = Art().TextExtent(*list.GetAt(5));
    struct Case {
        int x, y;
        int hit;  // index in the list, -1 none
    };
    // The rows sit on both sides of each edge. The bar line includes x = 107 and y = 139, its
    // corner plus its full size. The line's box grows by 14 on each side, from 500..540 to
    // 486..553, with 554 outside. The narrow staff grows the same way in x only, to 86..118, and y
    // = 480 misses it. The wide tablature does not grow. A text line's box stands above its point,
    // so 698 hits and 702 misses.
    const Case cases[] = {
        {100, 100, 0}, {107, 139, 0}, {108, 120, -1}, {99, 120, -1},
        {288, 100, 1}, {312, 140, 1}, {313, 120, -1}, {300, 99, -1},
        {486, 86, 2}, {553, 213, 2}, {554, 150, -1}, {520, 214, -1}, {485, 150, -1},
        {86, 440, 3}, {118, 440, 3}, {119, 440, -1}, {100, 480, -1},
        {300, 400, 4}, {599, 469, 4}, {600, 450, -1}, {299, 450, -1},
        {102, 698, 5}, {102, 702, -1}, {100 + verse.width() + 2, 695, -1},
        {300, 600, 6}, {400, 650, 6}, {401, 650, -1},
        {705, 705, -1},
        {95, 795, 9}, {120, 795, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // Only page 1 is asked for, so element 8, at the same place as element 0 but on page 2,
        // must not turn up.
        const CPageElement* hit = HitTestElements(list, Art(), 1, {c.x, c.y});
        EXPECT_EQ(hit, c.hit < 0 ? nullptr : list.GetAt(c.hit));
    }
    // Stamps come first: the line's grown box also covers the bar line here.
    list.Add(Make(pad::kVector, pad::kLine, {P(90, 90), P(120, 150)}));
    // The new line's box runs from 76 to 134 in x and 76 to 164 in y, so (103, 110) lies in both
    // elements and the kind decides.
    EXPECT_EQ(HitTestElements(list, Art(), 1, {103, 110}), list.GetAt(0));
    EXPECT_EQ(HitTestElements(list, Art(), 2, {103, 110}), list.GetAt(8));
}

TEST(PageDrawing, HandleTest) {
    CLyrapaneFileArray list;
    list.Add(Make(pad::kStamp, 1, {P(100, 100)}, 0));
    list.Add(Make(pad::kVector, pad::kLine, {P(300, 300), P(400, 350)}));
    list.Add(Make(pad::kTextBlock, 0, {P(500, 500), P(600, 560)}, 1, 100, 0, "x"));
    EXPECT_EQ(HitTestHandles(list, 1, {102, 102}), nullptr);  // an unselected stamp has none
    list.GetAt(0)->selected = 1;
    // The result is the address of the element's own point, not of a copy. The reach is 5 pixels,
    // as drawn: (105, 95) hits and (106, 100) misses.
    EXPECT_EQ(HitTestHandles(list, 1, {105, 95}), &list.GetAt(0)->points[0]);
    EXPECT_EQ(HitTestHandles(list, 1, {106, 100}), nullptr);
    // Either end of a line is a handle, selected or not.
    EXPECT_EQ(HitTestHandles(list, 1, {404, 346}), &list.GetAt(1)->points[1]);
    EXPECT_EQ(HitTestHandles(list, 2, {404, 346}), nullptr);
    list.GetAt(2)->selected = 1;
    EXPECT_EQ(HitTestHandles(list, 1, {600, 560}), &list.GetAt(2)->points[1]);
}

TEST(PageDrawing, TextBlockMarksOnlyAtTheDefaultBlockSize) {
    // This test changes defaultBlockSize, so it needs its own art instead of the shared one.
    CPageArt art(96);
    auto block = Make(pad::kTextBlock, 0, {P(20, 20), P(200, 120)}, 1, 100, 0, "Practise slowly");
    block->selected = 1;
    QImage image(300, 200, QImage::Format_RGB32);
    // Each call wipes the image first, so marks from the first drawing cannot be counted in the
    // second. The painter ends with the lambda, before the pixels are read.
    auto render = [&] {
        image.fill(Qt::white);
        QPainter p(&image);
        DrawPageElement(p, art, *block, {0, 0}, false);
    };
    render();
    EXPECT_EQ(CountIf(image, QRect(195, 115, 11, 11), Green), 121);
    EXPECT_GT(CountIf(image, QRect(20, 20, 180, 20), Dark), 20);  // the words, top left
    // Nothing but this setting changes between the two drawings: the block is still selected and
    // has not moved, yet its marks go.
    art.defaultBlockSize = QSize(200, 100);
    render();
    EXPECT_EQ(CountIf(image, image.rect(), Green), 0);
}

TEST(PageView, DrawsFramesElementsAndTheRubberBandOnItsPage) {
    CLyrapaneFileArray list;
    list.SetFromText("lyrapane_pagecount 3\nlyrapane_vector 1 2 0 0 100 0 3 0xff0000\n");
    CLyrapaneView view;
    view.SetContent(&list);
    view.SetScreenDpi(96, 96);
    view.OnInitialUpdate();
    // Set again after OnInitialUpdate, because the pixel positions below hold for 96 dpi only.
    view.SetScreenDpi(96, 96);
    EXPECT_EQ(view.PageCount(), 3);
    // The view ignores a count of 0 and stays at 3, whereas the list's own SetPageCount(0) goes
    // down to 1.
    view.SetPageCount(0, false);
    EXPECT_EQ(view.PageCount(), 3);
    view.m_rubberBand = {true, 2, {200, 200}, {300, 260}};
    // A letter page is 816 x 1056 pixels at 96 dpi. With 10 pixels on each side the width is 836,
    // and with a gap of 10 each page takes 1066 rows.
    QImage image(836, 3 * 1066, QImage::Format_RGB32);
    auto render = [&] {
        image.fill(Qt::gray);
        QPainter p(&image);
        view.DrawPages(p, image.rect());
    };
    render();
    auto red = [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 60; };
    // Page 2's origin is (58, 1124): the red line runs from there.
    EXPECT_TRUE(red(image.pixel(58, 1124)));
    EXPECT_TRUE(red(image.pixel(158, 1124)));
    EXPECT_FALSE(red(image.pixel(57, 1124 - 3)));
    // Frames: black edges and a grey margin box inside.
    EXPECT_EQ(image.pixel(10, 500), qRgb(0, 0, 0));
    // The right edge is 10 + 816 - 1 = 825, and page 2's frame starts at 1066 + 10 = 1076.
    EXPECT_EQ(image.pixel(825, 1076 + 500), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(68, 500), qRgb(192, 192, 192));
    // The band only on page 2.
    for (int page = 1; page <= 3; ++page) {
        const int top = (page - 1) * 1066 + 58;
        // Column 258 is the origin at 58 plus the band's left edge at 200. More than 10 dark
        // pixels out of 60 will do, so a broken line passes too. The grey frames and ground are
        // too light to count.
        EXPECT_EQ(CountIf(image, QRect(258, top + 200, 1, 60), Dark) > 10, page == 2) << page;
    }
    // A wider left margin moves what is drawn, not what is stored.
    view.SetMargins({1000, 500, 500, 500});
    render();
    EXPECT_TRUE(red(image.pixel(106, 1124)));
    EXPECT_FALSE(red(image.pixel(60, 1124)));
    EXPECT_EQ(list.GetAt(0)->points[0].x, 0);
}
}  // namespace

namespace {
TEST(PageView, CurrentPageAndPageSetup) {
    CLyrapaneFileArray list;
    list.SetFromText("lyrapane_pagecount 4\n");
    CLyrapaneView view;
    view.SetContent(&list);
    view.resize(860, 700);
    view.show();
    view.OnInitialUpdate();
    view.SetScreenDpi(96, 96);
    std::vector<std::pair<int, int>> controls;
    // Connected after the first update, so the list holds only the signals of the calls that
    // follow.
    QObject::connect(&view, &CLyrapaneView::pageControlsChanged,
                     [&](int page, int count) { controls.emplace_back(page, count); });
    int page = 0, count = 0;
    view.GetCurrentPage(page, count);
    EXPECT_EQ(page, 1);
    EXPECT_EQ(count, 4);
    view.ScrollToPage(3);
    view.GetCurrentPage(page, count);
    EXPECT_EQ(page, 3);
    ASSERT_FALSE(controls.empty());
    EXPECT_EQ(controls.back(), std::make_pair(3, 4));
    // Scrolling to page 3 puts its slot at the top of the window, so its origin is at 10 + 48 = 58
    // both ways.
    const auto at = view.ClientToPage(QPoint(58, 58));  // the frame starts 10 below the window top
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(at->page, 3);
    EXPECT_EQ(at->x, 0);
    EXPECT_EQ(at->y, 0);

    // The dialog's answer: Cancel keeps the margins, OK takes them.
    std::optional<SPageMargins> answer;
    SPageMargins shown;
    // The hook captures answer by reference, so setting it later turns the same hook from Cancel,
    // an empty optional, into OK. It also records the margins the view offered.
    view.pageSetupDialog = [&](CLyrapaneView&, QPrinter&, const SPageMargins& m) {
        shown = m;
        return answer;
    };
    view.OnFilePageSetup();
    EXPECT_EQ(shown.left, 500);
    EXPECT_EQ(view.Margins().left, 500);
    answer = SPageMargins{1000, 250, 500, 750};
    view.OnFilePageSetup();
    EXPECT_EQ(view.Margins().left, 1000);
    EXPECT_EQ(view.Margins().bottom, 750);
    // The left margin of 1000 gives 10 + 96 = 106 and the top margin of 250 gives 10 + 24 = 34.
    EXPECT_EQ(view.PageOriginOnScreen(1), (SPoint{106, 34}));
}
}  // namespace
