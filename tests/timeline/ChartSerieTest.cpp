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

namespace {
// A waveform of `ms` milliseconds with uneven levels, as (maximum, minimum) pairs.
std::vector<std::int16_t> UnevenPeaks(int ms) {
    std::vector<std::int16_t> v(static_cast<std::size_t>(ms) * 2);
    unsigned x = 12345;
    for (int i = 0; i < ms; ++i) {
        x = x * 1103515245u + 12345u;
        const int a = static_cast<int>((x >> 8) % 30000), b = static_cast<int>((x >> 4) % 30000);
        v[2 * static_cast<std::size_t>(i)] = static_cast<std::int16_t>(a);
        v[2 * static_cast<std::size_t>(i) + 1] = static_cast<std::int16_t>(-b);
    }
    return v;
}

QImage Draw(CChartLineSerie& s) {
    QImage img(900, 200, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    s.DrawAll(p);
    return img;
}
}  // namespace

TEST(ChartSerie, PeakValuesDrawAsTheirPointsAtEveryZoomAndPan) {
    // The peak scan's arrays are drawn from a summary of the view; each
    // picture must equal the one drawn from the same values as points.
    const int ms = 20011;
    const std::vector<std::int16_t> peaks = UnevenPeaks(ms);
    std::vector<std::int32_t> xs(peaks.size());
    for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = static_cast<std::int32_t>(i / 2);
    struct View {
        double min, max;
        bool zoom;  // a new zoom level (the screen points are recomputed)
    };
    const View views[] = {
        {0, ms, true},          // the whole song
        {5000, 5300, true},     // 3 pixels a millisecond
        {5100, 5400, false},    // a pan at that zoom
        {9000, 9300, false},    // a pan far beyond the points computed
        {0, 900, true},         // 1 pixel a millisecond
        {17000, 17900, false},
        {1234.5, 3890.25, true},  // an uneven scale
        {15000, 17655.75, false},
        {18500, 21000, true},   // past the song's end
        {-300, 2000, true},     // before its start
    };
    for (int channels : {1, 2}) {
        Axes a(0, ms, 0, 900, 200, 0), b(0, ms, 0, 900, 200, 0);
        CChartLineSerie values(nullptr, -1), points(nullptr, -1);
        values.SetAxes(&a.h, &a.v);
        points.SetAxes(&b.h, &b.v);
        for (CChartLineSerie* s : {&values, &points}) {
            s->SetSeriesOrdering(0);
            s->SetColor(0x00FF00);
        }
        values.SetPeakValues(peaks.data(), static_cast<int>(peaks.size()), channels);
        points.SetPeaks(xs.data(), peaks.data(), static_cast<int>(peaks.size()), channels);
        for (const View& v : views) {
            for (Axes* ax : {&a, &b}) {
                ax->h.SetMinMax(v.min, v.max);
                if (v.zoom) {
                    ax->h.SetDisplayMode(channels);
                    ax->h.InvalidateSeriesPoints();
                }
            }
            SCOPED_TRACE(testing::Message() << channels << " channels, view " << v.min << ".." << v.max);
            EXPECT_TRUE(Draw(values) == Draw(points));
        }
        EXPECT_EQ(values.GetPointsCount(), points.GetPointsCount());
        double lo1, hi1, lo2, hi2;
        ASSERT_TRUE(values.GetSerieYMinMax(lo1, hi1));
        ASSERT_TRUE(points.GetSerieYMinMax(lo2, hi2));
        EXPECT_EQ(lo1, lo2);
        EXPECT_EQ(hi1, hi2);
        ASSERT_TRUE(values.GetSerieXMinMax(lo1, hi1));
        ASSERT_TRUE(points.GetSerieXMinMax(lo2, hi2));
        EXPECT_EQ(lo1, lo2);
        EXPECT_EQ(hi1, hi2);
    }
}
