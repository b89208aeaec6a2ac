/*
 * Paints loops, markers and hover panels into in-memory images and checks single pixels of the
 * result. Each test fills a list in seconds, sets up an axis that maps milliseconds to x pixels,
 * and paints through a QPainter. The painter lives in its own block, so painting has ended before
 * pixels are read. The background colour matters, because loop shading is XORed onto it and the
 * expected values are computed from it.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "timeline/ChartAxis.h"
#include "timeline/MarksDrawing.h"

namespace {
SLoopValues Named(const std::string& name = "") {
    SLoopValues v;
    v.name = name;
    return v;
}

// Makes a finished loop in the order the list needs, start and then end, and gives its index. A
// refusal of either edge gives -1; if only the end is refused, the start already set is not taken
// back here.
int AddLoop(CLoopList& l, double a, double b, const SLoopValues& v = Named()) {
    int idx = -1;
    if (l.SetNewLoopStart(a, v, idx) < 0) return -1;
    if (l.SetNewLoopEnd(b, v, idx) < 0) return -1;
    return idx;
}

struct Fixture {
    CLoopList list;
    Fixture() {
        list.InitEqSettings(CEqSettings::kKindEq);
        list.SetSongLength(60);
    }
};
}  // namespace

TEST(MarksDrawing, DrawsEdgesHandlesAndXorShading) {
    Fixture f;
    CChartStandardAxis axis;
    axis.SetHorizontal(true);
    // 60000 ms over 600 pixels is 100 ms a pixel, so a loop edge at 10 s falls on x 100.
    axis.SetMinMax(0, 60000);
    axis.SetPixelEnds(0, 600);
    AddLoop(f.list, 10, 20);  // x 100 .. 200
    SLoopValues b;
    b.bypass = 1;
    AddLoop(f.list, 30, 40, b);  // x 300 .. 400
    int idx;
    f.list.SetNewLoopStart(50, Named(), idx);  // loop being made at x 500
    const QRgb bg = qRgb(186, 210, 237);
    QImage img(600, 300, QImage::Format_RGB32);
    img.fill(bg);
    const ChartRect plot{0, 50, 600, 280};
    {
        QPainter p(&img);
        chartdraw::DrawLoops(p, plot, f.list, axis, nullptr);
    }
    EXPECT_EQ(img.pixel(100, 150), qRgb(0, 0x62, 0));      // start edge, dark green
    EXPECT_EQ(img.pixel(200, 150), qRgb(255, 0, 0));       // end edge, red
    EXPECT_EQ(img.pixel(500, 150), qRgb(0xEF, 0xDB, 0x1B)); // loop being made
    EXPECT_EQ(img.pixel(100, plot.top - 3), qRgb(0, 0x62, 0));  // handle above the plot
    // The shading flips bits of the background: 0xBAD2ED ^ 0x232323 = 0x99F1CE. A bypassed loop
    // uses the fainter 0x050505, giving 0xBFD7E8. The mask leaves alpha out of the comparison.
    EXPECT_EQ(img.pixel(150, 150) & 0xFFFFFF, (bg ^ 0x232323) & 0xFFFFFF);
    EXPECT_EQ(img.pixel(350, 150) & 0xFFFFFF, (bg ^ 0x050505) & 0xFFFFFF);
    // Between the second loop's end at x 400 and the open start at x 500 nothing is shaded.
    EXPECT_EQ(img.pixel(450, 150), bg);
}

TEST(MarksDrawing, MarkerHandlesStrictlyInsideThePlotOnly) {
    CChartStandardAxis axis;
    axis.SetHorizontal(true);
    axis.SetMinMax(0, 10000);
    // 400 pixels for 10000 ms, starting at x 100: 5 s gives 100 + 200 = 300.
    axis.SetPixelEnds(100, 500);
    CMarkerList m;
    m.SetSongLength(20);
    m.AddMarker("in", 5);     // x = 300
    m.AddMarker("edge", 0);   // x = 100, the left edge
    m.AddMarker("right", 10); // x = 500, the right edge
    QImage img(600, 300, QImage::Format_RGB32);
    img.fill(Qt::black);
    const ChartRect plot{100, 100, 500, 280};
    {
        QPainter p(&img);
        chartdraw::DrawMarkers(p, plot, m, axis, nullptr);
    }
    const QRgb blue = qRgb(0, 0, 255);
    EXPECT_EQ(img.pixel(300, plot.top - 24), blue);   // handle body
    EXPECT_EQ(img.pixel(100, plot.top - 24), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(500, plot.top - 24), qRgb(0, 0, 0));
    {
        QPainter p(&img);
        chartdraw::DrawMarkerHoverPanel(p, plot, m, axis, 1);  // drawn whenever asked, even on the edge
    }
    EXPECT_EQ(img.pixel(100, 200), qRgb(255, 255, 255));
}

TEST(MarksDrawing, EveryLineOfTheLoopHoverPanelIsShownWhole) {
    // Names with descenders on lines that another line follows at once.
    Fixture f;
    SLoopValues v = Named("Chorus gjpqy");
    v.eqPresetName = "Qgjpqy Bass";
    AddLoop(f.list, 10, 20, v);
    CChartStandardAxis axis;
    axis.SetHorizontal(true);
    axis.SetMinMax(0, 60000);
    axis.SetPixelEnds(0, 600);  // the loop starts at x 100
    QImage panel(600, 400, QImage::Format_RGB32);
    panel.fill(qRgb(186, 210, 237));
    const ChartRect plot{0, 40, 600, 390};
    {
        QPainter p(&panel);
        chartdraw::DrawLoopHoverPanel(p, plot, f.list, axis, 0);
    }
    // Each line as it looks drawn alone must be found whole in the panel, one under the other.
    int below = 0;
    for (const std::string& line : CLoopList::HoverPanelLines(*f.list.GetLoop(0))) {
        SCOPED_TRACE(line);
        const QFontMetrics fm(chartdraw::HoverPanelFont());
        QImage alone(fm.horizontalAdvance(QString::fromStdString(line)), fm.height(), QImage::Format_RGB32);
        alone.fill(Qt::white);
        {
            QPainter p(&alone);
            p.setFont(chartdraw::HoverPanelFont());
            p.setPen(Qt::black);
            chartdraw::TextTopLeftOpaque(p, 0, 0, line, 0xFFFFFF);
        }
        int found = -1;
        // Slides the lone picture down the panel, comparing pixel by pixel at x 113, which is 13
        // pixels right of the loop's start. A line painted over by the next one would differ in
        // its descenders and match nowhere.
        for (int y = below; y + alone.height() <= panel.height() && found < 0; ++y) {
            bool same = true;
            for (int yy = 0; yy < alone.height() && same; ++yy)
                for (int xx = 0; xx < alone.width() && same; ++xx)
                    same = panel.pixel(113 + xx, y + yy) == alone.pixel(xx, yy);
            if (same) found = y;
        }
        ASSERT_GE(found, 0) << "the line is cut or missing";
        // The next line must start at least one row lower, which proves the order of the lines.
        below = found + 1;
    }
}
