/*
 * Checks the chart axis against values worked out by hand: where ticks fall, how they are
 * labelled, how values map to pixels and back, and which colours the grid lines get. An axis gets
 * its range and pixel ends first and is then refreshed before its ticks are read. Time axes hold
 * milliseconds; vertical ones hold amplitudes and take the bottom pixel first.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "timeline/ChartAxis.h"

namespace {
CChartStandardAxis TimeAxis(double min, double max, int start, int end) {
    CChartStandardAxis a;
    a.SetHorizontal(true);
    a.SetTimeLabels(true);
    a.SetMinMax(min, max);
    a.SetPixelEnds(start, end);
    a.RefreshAxis();
    return a;
}

// Walks the ticks by feeding each value back in to get the next. The first one goes in without a
// check, so front() and back() are valid on the result.
std::vector<double> Ticks(const CChartAxis& a) {
    std::vector<double> out;
    double v = a.GetFirstTickValue(), next;
    out.push_back(v);
    while (a.GetNextTickValue(v, next)) out.push_back(v = next);
    return out;
}
}  // namespace

TEST(ChartAxis, AutomaticTimeTicksAndLabels) {
    auto a = TimeAxis(0, 10000, 0, 400);
    EXPECT_EQ(a.GetTickIncrement(), 1000);
    auto ticks = Ticks(a);
    ASSERT_EQ(ticks.size(), 11u);
    EXPECT_EQ(a.GetTickLabel(ticks.front()), "0.00");
    EXPECT_EQ(a.GetTickLabel(ticks.back()), "10.00");

    // The step of 1000 used above would put ticks 3 pixels apart here; 20000 puts them about 62
    // pixels apart.
    auto b = TimeAxis(0, 130000, 0, 400);
    EXPECT_EQ(b.GetTickIncrement(), 20000);
    EXPECT_EQ(b.GetTickLabel(120000), "2:00.00");
    EXPECT_EQ(b.GetTickLabel(-500), "");
    EXPECT_EQ(b.GetTickLabel(61250), "1:01.25");
    // Minutes run past 60 without an hours field: 3723500 ms is 62 * 60000 + 3500.
    EXPECT_EQ(b.GetTickLabel(3723500), "62:03.50");
    EXPECT_EQ(b.GetTickLabel(32300), "32.30");  // whole hundredths read as themselves
    EXPECT_EQ(b.GetTickLabel(3723456), "62:03.45");

    auto c = TimeAxis(1234, 5678, 0, 400);  // first tick: smallest multiple of the step not below min
    EXPECT_EQ(c.GetTickIncrement(), 500);
    EXPECT_EQ(c.GetFirstTickValue(), 1500);

    auto tiny = TimeAxis(0, 1000, 0, 30);  // shorter than one tick spacing: one step over the range
    EXPECT_EQ(tiny.GetTickIncrement(), 1000);
}

TEST(ChartAxis, AmplitudeLabels) {
    CChartStandardAxis a;
    a.SetHorizontal(false);
    a.SetMinMax(-65536, 65536);
    a.SetTickIncrement(false, 16384);
    a.SetPixelEnds(300, 0);
    a.RefreshAxis();
    const auto ticks = Ticks(a);
    ASSERT_EQ(ticks.size(), 9u);
    a.SetDisplayMode(2);
    std::vector<std::string> stereo;
    for (double t : ticks) stereo.push_back(a.GetTickLabel(t));
    // In mode 2 each half of the range is one channel with its own zero, at -32768 and 32768, so
    // one step of 16384 reads as 50. The outer ends and the border between the channels at 0 stay
    // blank.
    EXPECT_EQ(stereo, (std::vector<std::string>{"", "-50", "  0", " 50", "", "-50", "  0", " 50", ""}));
    a.SetDisplayMode(1);
    std::vector<std::string> mono;
    for (double t : ticks) mono.push_back(a.GetTickLabel(t));
    EXPECT_EQ(mono, (std::vector<std::string>{"", "-75", "-50", "-25", "  0", " 25", " 50", " 75", ""}));
}

TEST(ChartAxis, ConversionsRangeLimitsAndPanning) {
    auto a = TimeAxis(0, 10000, 100, 600);
    EXPECT_EQ(a.ValueToScreenInt(0), 100);
    EXPECT_EQ(a.ValueToScreenInt(5000), 350);
    EXPECT_EQ(a.ValueToScreenInt(-30), 99);  // floor before the half is added
    EXPECT_DOUBLE_EQ(a.ScreenToValue(350), 5000);
    EXPECT_TRUE(a.IsValueVisible(10000));
    EXPECT_FALSE(a.IsValueVisible(10030));

    a.PanByPixels(300, 310);  // 10 pixels right on 500 pixels showing 10 s
    EXPECT_DOUBLE_EQ(a.GetMin(), -200);
    EXPECT_DOUBLE_EQ(a.GetMax(), 9800);

    a.SetMinSpan(500);
    // The asked span of 200 is below the minimum of 500, so the start stays and the end moves to
    // 1000 + 500.
    a.SetRangeLimited(1000, 1200);
    EXPECT_DOUBLE_EQ(a.GetMin(), 1000);
    EXPECT_DOUBLE_EQ(a.GetMax(), 1500);

    auto empty = TimeAxis(0, 0, 100, 600);
    // A zero span gives no scale, so the value lands on the middle pixel, (100 + 600) / 2.
    EXPECT_EQ(empty.ValueToScreenInt(1234), 350);
    EXPECT_EQ(empty.ScreenToValue(200), 0);
    empty.SetRangeLimited(5, 10);  // ignored on an empty range
    EXPECT_EQ(empty.GetMax(), 0);

    CChartStandardAxis v;
    v.SetHorizontal(false);
    v.SetMinMax(-65536, 65536);
    v.SetPixelEnds(300, 100);
    EXPECT_EQ(v.ValueToScreenInt(0), 200);
    EXPECT_EQ(v.ValueToScreenInt(65536), 100);
}

TEST(ChartAxis, MarginsAndGridColours) {
    CChartStandardAxis left;
    left.SetHorizontal(false);
    left.SetMinMax(-65536, 65536);
    left.SetTickIncrement(false, 16384);
    left.SetDisplayMode(2);
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const ChartRect R{0, 0, 400, 300};
    ChartRect P{0, 36, 400, 300};
    left.SetAxisSize(false, R, P);
    left.RefreshAxis();
    left.ClipMargin(R, P, p);
    EXPECT_GT(P.left, 10);  // room for " 50" and 10 pixels
    // ClipMargin moved P.left to make room for the labels, so the axis has to take its size from
    // the new plot before it is drawn.
    left.SetAxisSize(false, R, P);
    left.RefreshAxis();
    left.Draw(p, P);
    p.end();
    const auto& ticks = left.GetGrid()->Ticks();
    ASSERT_EQ(ticks.size(), 9u);
    const int x = (P.left + P.right) / 2;
    EXPECT_EQ(img.pixel(x, ticks[2]), qRgb(0x01, 0x6D, 0xB8));  // channel centre
    EXPECT_EQ(img.pixel(x, ticks[4]), qRgb(0x94, 0x95, 0x99));  // the middle
    EXPECT_EQ(img.pixel(P.left + 1, ticks[3]), qRgb(0x9C, 0x2D, 0x34));  // dashed, first dash
    EXPECT_EQ(img.pixel(P.left + 4, ticks[3]), qRgb(255, 255, 255));    // dashed, gap
}
