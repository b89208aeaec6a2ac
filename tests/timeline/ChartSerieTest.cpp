#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "timeline/ChartAxis.h"
#include "timeline/ChartSerie.h"

namespace {
struct Axes {
    CChartStandardAxis h, v;
    Axes(double hMin, double hMax, int left, int right, int bottom, int top) {
        h.SetHorizontal(true);
        h.SetMinMax(hMin, hMax);
        h.SetPixelEnds(left, right);
        v.SetHorizontal(false);
        v.SetMinMax(-65536, 65536);
        v.SetPixelEnds(bottom, top);
    }
};

int DrawnPixels(const QImage& img, QRgb c, int x) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y) n += img.pixel(x, y) == c;
    return n;
}
}  // namespace

TEST(ChartSerie, CompactionGivesTwoPointsPerColumn) {
    Axes ax(0, 100, 0, 100, 200, 0);  // 1 pixel per millisecond
    CChartLineSerie s(nullptr, -1);
    s.SetAxes(&ax.h, &ax.v);
    s.SetSeriesOrdering(0);
    const std::int32_t x[] = {0, 0, 1, 1};
    const std::int16_t y[] = {1000, -1000, 2000, -500};
    s.SetPeaks(x, y, 4, 2);
    s.ComputeScreenPoints();
    ASSERT_EQ(s.ScreenPointCount(), 4);
    const auto& sp = s.ScreenPoints();
    EXPECT_EQ(sp[0].x(), 0);
    EXPECT_EQ(sp[2].x(), 1);
    EXPECT_GT(sp[0].y(), sp[1].y());  // lowest peak on screen first
    EXPECT_GT(sp[2].y(), sp[3].y());
}

TEST(ChartSerie, MonoAndStereoPlacement) {
    // Plot 400 pixels high from y 400 (bottom) to y 0 (top): the middle is 200.
    Axes ax(0, 1000, 0, 1000, 400, 0);
    const std::int16_t peaks[] = {16384, 16384};
    CChartLineSerie mono(nullptr, -1);
    mono.SetAxes(&ax.h, &ax.v);
    mono.SetSeriesOrdering(0);
    mono.SetPeakValues(peaks, 2, 1);
    mono.ComputeScreenPoints();
    ASSERT_EQ(mono.ScreenPointCount(), 2);
    EXPECT_EQ(mono.ScreenPoints()[0].y(), 200 - 100);  // a quarter of the height above the middle

    CChartLineSerie left(nullptr, -1);
    left.SetAxes(&ax.h, &ax.v);
    left.SetSeriesOrdering(0);
    left.SetPeakValues(peaks, 2, 2);
    QImage img(1000, 400, QImage::Format_RGB32);
    img.fill(Qt::black);
    left.SetColor(0x00FF00);
    const std::vector<std::int16_t> more(40, 16384);
    left.SetPeakValues(more.data(), 40, 2);
    {
        QPainter p(&img);
        left.DrawAll(p);
    }
    // Upper half's middle is y 100; an eighth of the full height above it is y 50.
    EXPECT_EQ(img.pixel(5, 50), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(5, 49), qRgb(0, 0, 0));
}

TEST(ChartSerie, DrawsOnlyInsideTheAxisAndNothingWhenEmpty) {
    Axes ax(0, 100, 0, 100, 100, 0);
    CChartLineSerie s(nullptr, 1);
    s.SetAxes(&ax.h, &ax.v);
    s.SetSeriesOrdering(0);
    s.SetColor(0x0000FF);
    std::vector<std::int16_t> peaks(400);
    for (std::size_t i = 0; i < peaks.size(); ++i) peaks[i] = (i % 2) ? -20000 : 20000;
    s.SetPeakValues(peaks.data(), static_cast<int>(peaks.size()), 1);
    QImage img(200, 100, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        s.DrawAll(p);
    }
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_EQ(DrawnPixels(img, red, 0), 0);    // the axis' left end + 1 is not passed
    EXPECT_GT(DrawnPixels(img, red, 50), 10);
    EXPECT_EQ(DrawnPixels(img, red, 150), 0);  // beyond the axis
    s.SetPeaks(nullptr, nullptr, 0, 0);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        s.DrawAll(p);
    }
    EXPECT_EQ(DrawnPixels(img, red, 50), 0);
}

TEST(ChartSerie, StaleScreenPointsUntilAZoomAndWidePlots) {
    Axes ax(0, 100, 0, 100, 100, 0);
    CChartLineSerie s(nullptr, 1);
    s.SetAxes(&ax.h, &ax.v);
    s.SetSeriesOrdering(0);
    const std::int16_t a[] = {100, -100, 100, -100};
    s.SetPeakValues(a, 4, 1);
    s.ComputeScreenPoints();
    const int before = s.ScreenPointCount();
    std::vector<std::int16_t> b(200, 5);
    s.SetPeakValues(b.data(), 200, 1);
    EXPECT_EQ(s.ScreenPointCount(), before);  // kept until a recompute
    ax.h.SetDisplayMode(1);
    ax.h.InvalidateSeriesPoints();
    QImage img(100, 100, QImage::Format_RGB32);
    {
        QPainter p(&img);
        s.DrawAll(p);
    }
    EXPECT_EQ(s.ScreenPointCount(), 200);
    EXPECT_EQ(ax.h.RecomputeCountdown(), 0);

    // A plot wider than 3200 columns draws without overflowing.
    Axes wide(0, 5000, 0, 5000, 100, 0);
    CChartLineSerie w(nullptr, 1);
    w.SetAxes(&wide.h, &wide.v);
    w.SetSeriesOrdering(0);
    w.SetColor(0x00FF00);
    std::vector<std::int16_t> c(10000, 8000);
    w.SetPeakValues(c.data(), 10000, 1);
    QImage big(5000, 100, QImage::Format_RGB32);
    big.fill(Qt::black);
    {
        QPainter p(&big);
        w.DrawAll(p);
    }
    EXPECT_GT(DrawnPixels(big, qRgb(0, 255, 0), 4500), 0);
}
