/*
 * Drives the waveform chart through its calls and mouse events and checks the axis range, the
 * picture and the messages to its owner. ChartFixture joins a chart, song marks and a recording
 * owner around a generated 60-second song; a test sets the view or position, then reads the bottom
 * axis or compares single pixels of a rendered copy. The chart takes times in seconds while its
 * bottom axis holds milliseconds. Pixel positions are asked from the chart after the view is set,
 * as they change with it.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <cmath>
#include <vector>

#include "platform/ui/MessageSink.h"
#include "timeline/ChartCtrl.h"
#include "widgets/QtColor.h"

using namespace vl4::ui;

namespace {
// Takes the place of the chart's owner window and records each message with its point unpacked
// from l, so that tests can check order, count and contents.
class Owner : public QObject, public MessageHandler {
public:
    LRESULT OnMessage(std::uint32_t msg, WPARAM w, LPARAM l) override {
        got.push_back({msg, w, ChartParamX(l), ChartParamY(l)});
        return 0;
    }
    struct Got {
        std::uint32_t msg;
        WPARAM w;
        int x, y;
    };
    std::vector<Got> got;
    int Count(std::uint32_t msg) const {
        int n = 0;
        for (const auto& g : got) n += g.msg == msg;
        return n;
    }
};

// A generated song: a decaying tone burst every second, peaks as the scan gives them.
std::vector<std::int16_t> MakePeaks(double seconds, double scale) {
    const int ms = static_cast<int>(seconds * 1000);
    std::vector<std::int16_t> v(static_cast<std::size_t>(ms) * 2);
    for (int i = 0; i < ms; ++i) {
        // The envelope starts each second at 0.9 and falls to about 0.11 by its end, so a scale up
        // to 1 stays within 16 bits. With a scale of 0.9 the first peak is 32767 * 0.9 * 0.9,
        // about 26541.
        const double env = std::exp(-(i % 1000) / 250.0) * 0.8 + 0.1;
        const auto a = static_cast<std::int16_t>(32767 * env * scale);
        v[2 * static_cast<std::size_t>(i)] = a;
        v[2 * static_cast<std::size_t>(i) + 1] = static_cast<std::int16_t>(-a);
    }
    return v;
}

// marks refers to the object that shared owns and that the chart is given, so tests edit the
// chart's own marks through it. shared must stay declared before marks, since members are
// initialized in that order.
struct ChartFixture {
    ScriptedMessageSink sink;
    std::shared_ptr<CSongMarks> shared = std::make_shared<CSongMarks>();
    CSongMarks& marks = *shared;
    CChartCtrl chart;
    Owner owner;
    std::vector<std::int16_t> left = MakePeaks(60, 0.9), right = MakePeaks(60, 0.6);
    ChartFixture(int w = 800, int h = 300) {
        chart.resize(w, h);
        chart.SetOwnerWindow(&owner);
        chart.SetupStandardChart();
        chart.SetMarks(shared);
        marks.InitEqSettings(CEqSettings::kKindEq);
        marks.SetSongLength(60);
        chart.LoadSongPeaks(60, 2, left.data(), right.data(), static_cast<int>(left.size()));
    }
    // Redraws at once and returns a deep copy, so an earlier picture stays as it was when the
    // chart draws again.
    QImage Render() {
        chart.RefreshCtrl();
        return chart.GetMemDC().copy();
    }
};

unsigned Rgb(QRgb c) { return c & 0xFFFFFFu; }
}  // namespace

TEST(ChartCtrl, WholeSongViewHasMarginsAndPageRules) {
    ChartFixture f;
    CChartAxis* t = f.chart.GetBottomAxis();
    // The whole song gets 0.3 % of its length as a margin on each side: 180 ms, so the axis runs
    // from -180 to 60180.
    EXPECT_DOUBLE_EQ(t->GetMin(), -60 * 0.003 * 1000);
    EXPECT_DOUBLE_EQ(t->GetMax(), 60 * 1.003 * 1000);
    double len, centre;
    f.chart.GetViewRange(len, centre);
    EXPECT_NEAR(centre, 30, 1e-9);

    f.chart.SetPosition(55, 0);  // 91 % of the song
    // With 0 as the second argument the page is placed by the position: the cursor sits 1 s into a
    // 10 s page at 20 s, but 2 s into it at 55 s. With 1 the third argument is the centre, so 40
    // gives 35 to 45 s.
    f.chart.SetViewWindow(10, 0, 0);
    EXPECT_DOUBLE_EQ(t->GetMin(), 53000);
    EXPECT_DOUBLE_EQ(t->GetMax(), 63000);
    f.chart.SetPosition(20, 0);
    f.chart.SetViewWindow(10, 0, 0);
    EXPECT_DOUBLE_EQ(t->GetMin(), 19000);
    f.chart.SetViewWindow(10, 1, 40);
    EXPECT_DOUBLE_EQ(t->GetMin(), 35000);
    EXPECT_DOUBLE_EQ(t->GetMax(), 45000);

    CChartCtrl empty;
    empty.resize(400, 200);
    empty.SetupStandardChart();
    empty.SetViewWindow(-1, 0, 0);
    EXPECT_EQ(empty.GetBottomAxis()->GetMin(), 0);
    EXPECT_EQ(empty.GetBottomAxis()->GetMax(), 0);
    empty.SetViewWindow(5, 0, 0);  // no song: no division by zero
    EXPECT_DOUBLE_EQ(empty.GetBottomAxis()->GetMin(), -500);
}

TEST(ChartCtrl, CursorFollowModes) {
    ChartFixture f;
    CChartAxis* t = f.chart.GetBottomAxis();
    f.chart.SetViewWindow(10, 1, 15);  // 10..20 s
    f.chart.SetPosition(25, 0);
    EXPECT_DOUBLE_EQ(t->GetMin(), 10000);  // mode 0 never scrolls
    f.chart.SetPosition(15, 2);
    EXPECT_DOUBLE_EQ(t->GetMin(), 10000);  // inside: no move
    // The cursor has left the view of 10 to 20 s, so mode 2 turns the page and puts it 0.3 % of
    // the span inside the left edge: 25000 - 30 = 24970.
    f.chart.SetPosition(25, 2);
    EXPECT_DOUBLE_EQ(t->GetMin(), 25000 - 0.003 * 10000);
    f.chart.SetPosition(40, 3);
    EXPECT_DOUBLE_EQ(t->GetMin(), 35000);
    f.chart.SetPosition(40, 5);
    EXPECT_DOUBLE_EQ(t->GetMin(), 35000);  // 40 s lies inside, no move
    // Mode 5 brings the cursor in at the right edge and keeps the 10 s span, giving 40 to 50 s.
    f.chart.SetPosition(50, 5);
    EXPECT_DOUBLE_EQ(t->GetMax(), 50000);
    // Full range and series points stay: following only shifts the view.
    EXPECT_DOUBLE_EQ(t->GetFullMin(), 10000);
    // The follow mode is kept by the chart, apart from the scroll mode passed to SetPosition. With
    // 0 the view moves under a centred cursor, even though scroll mode 0 alone left it still
    // above.
    f.chart.SetFollowMode(0);
    f.chart.SetPosition(12, 0);
    EXPECT_DOUBLE_EQ(t->GetMin(), 7000);
    EXPECT_DOUBLE_EQ(t->GetMax(), 17000);
}

TEST(ChartCtrl, AJumpToTheStartShowsTheSongFromItsStart) {
    // The view as a project brings it back (a length and a centre), then a
    // jump to the start as the H key makes it (0.1 ms before 0, scroll mode 3).
    const double margin = 60 * 0.003 * 1000;
    struct Case {
        const char* view;
        double length, centre;
        double min, max;  // after the jump
    };
    // Centring on the start would show 5 s of nothing, so the view is held at the margin: 10 s
    // becomes -180 to 9820 ms. The whole-song views already contain -0.1 ms and stay put; the last
    // one also shows that length -1 ignores the centre.
    const Case cases[] = {
        {"the whole song", -1, 30, -margin, 60000 + margin},
        {"10 s from the start", 10, 5, -margin, 10000 - margin},
        {"10 s in the middle", 10, 30, -margin, 10000 - margin},
        {"the whole song, lost centre", -1, 45, -margin, 60000 + margin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        ChartFixture f;
        CChartAxis* t = f.chart.GetBottomAxis();
        f.chart.SetViewWindow(c.length, 1, c.centre);
        if (c.length < 0) {
            EXPECT_DOUBLE_EQ(t->GetMin(), -margin);
            EXPECT_DOUBLE_EQ(t->GetMax(), 60000 + margin);
        }
        f.chart.SetPosition(-0.0001, 3);
        EXPECT_NEAR(t->GetMin(), c.min, 1e-6);
        EXPECT_NEAR(t->GetMax(), c.max, 1e-6);
    }
}

TEST(ChartCtrl, SelectionEdges) {
    ChartFixture f;
    double s, e;
    int part;
    EXPECT_FALSE(f.chart.GetSelection(s, e, part));
    f.chart.SetSelection(5, 2, 3);
    ASSERT_TRUE(f.chart.GetSelection(s, e, part));
    EXPECT_EQ(s, 2);
    EXPECT_EQ(e, 5);
    // Moving the start past the end swaps them: 7 becomes the end, which is edge 1, and the old
    // end 5 becomes the start.
    EXPECT_EQ(f.chart.SetSelectionEdge(0, 7, 3), 1);
    f.chart.GetSelection(s, e, part);
    EXPECT_EQ(s, 5);
    EXPECT_EQ(e, 7);
    // An ignored call leaves the part alone too: these two pass 1, yet it still reads 3 below.
    EXPECT_EQ(f.chart.SetSelectionEdge(1, 61, 1), 1);  // beyond the song: ignored
    EXPECT_EQ(f.chart.SetSelectionEdge(1, -1, 1), 1);
    f.chart.GetSelection(s, e, part);
    EXPECT_EQ(e, 7);
    EXPECT_EQ(part, 3);

}

TEST(ChartCtrl, RendersCursorSelectionAndLoopBand) {
    ChartFixture f;
    f.chart.SetViewWindow(20, 1, 20);  // 10..30 s
    // The cursor stands at 12 s, clear of the selection and loop set later, so the plain picture
    // can serve as the baseline for the same pixels.
    f.chart.SetPosition(12, 0);
    const QImage plain = f.Render();
    const ChartRect P = f.chart.GetPlottingRect();
    const int cx = f.chart.GetCursorPixel();
    const int ymid = (P.top + P.bottom) / 2;
    EXPECT_EQ(Rgb(plain.pixel(cx, ymid + 5)), 0xFFFFFFu);  // the cursor column
    EXPECT_EQ(Rgb(plain.pixel(cx, P.top + 3)), 0xFFFFFFu);
    EXPECT_NE(Rgb(plain.pixel(cx + 3, P.top + 3)), 0xFFFFFFu);
    EXPECT_EQ(Rgb(plain.pixel(2, 2)), Rgb(ToQColor(0xEDD2BA).rgb()));  // background, no skin

    f.chart.SetSelection(20, 24, 3);
    const QImage sel = f.Render();
    int x1, x2;
    ASSERT_TRUE(f.chart.GetSelectionPixels(x1, x2));
    const int xs = (x1 + x2) / 2, ys = P.bottom - 4;
    // A black pixel would turn white and a white one blue (0x0000FF). The outer mask drops the top
    // byte that ~ sets.
    const unsigned expected = (0xFFu | ~Rgb(plain.pixel(xs, ys))) & 0xFFFFFFu;  // blue | ~dest
    EXPECT_EQ(Rgb(sel.pixel(xs, ys)), expected);
    EXPECT_EQ(Rgb(sel.pixel(x1, ys)), 0x00FF00u);  // green edge

    f.chart.SetSelection(-1, -1, 3);
    f.marks.SetNewLoopStart(14, SLoopValues{});
    f.marks.SetNewLoopEnd(18, SLoopValues{});
    const QImage loop = f.Render();
    int ls, le;
    ASSERT_TRUE(f.chart.GetLoopEdgePixels(0, ls, le));
    const int xl = (ls + le) / 2;
    // The band is XORed onto the picture, so the waveform stays visible beneath it. Bypassing all
    // loops leaves the band in place with a weaker mask, 0x050505.
    EXPECT_EQ(Rgb(loop.pixel(xl, ys)), Rgb(plain.pixel(xl, ys)) ^ 0x232323u);
    EXPECT_EQ(Rgb(loop.pixel(ls, ys)), Rgb(ToQColor(0x006200).rgb()));
    f.marks.SetBypassAllLoops(1);
    EXPECT_EQ(Rgb(f.Render().pixel(xl, ys)), Rgb(plain.pixel(xl, ys)) ^ 0x050505u);

    f.chart.SetFollowMode(0);
    f.chart.SetPosition(25, 0);
    const QImage centred = f.Render();
    const int mid = P.left + (P.right - P.left) / 2;
    EXPECT_EQ(f.chart.GetCursorPixel(), mid);
    EXPECT_EQ(Rgb(centred.pixel(mid, ymid + 5)), 0xFFFFFFu);
}

TEST(ChartCtrl, HitZonesAndDragTargets) {
    ChartFixture f;
    f.chart.SetViewWindow(20, 1, 20);
    // The cursor, loop edges, marker and selection edges stand at least 2 s apart, so a probe near
    // one does not catch its neighbour.
    f.chart.SetPosition(12, 0);
    f.marks.SetNewLoopStart(14, SLoopValues{});
    f.marks.SetNewLoopEnd(18, SLoopValues{});
    f.marks.AddMarker("Verse", 22);
    f.chart.SetSelection(24, 26, 3);
    f.Render();
    const ChartRect P = f.chart.GetPlottingRect();
    const int mx = (P.left + P.right) / 2;

    // Zone 1 is above the plot, 2 is the plot, 3 is below it and 0 is the left margin. Rows inside
    // a stereo plot are 1 near the top, 2 near the bottom and 3 in the middle; strips 1, 2 and 3
    // are left, middle and right.
    struct Zone {
        int x, y, zone, row, strip;
    } zones[] = {
        {mx, 10, 1, 1, 2},  {mx, P.top - 3, 1, 2, 2}, {mx, P.top + 2, 2, 1, 2},
        {mx, (P.top + P.bottom) / 2, 2, 3, 2}, {mx, P.bottom - 2, 2, 2, 2}, {mx, P.bottom + 5, 3, 0, 2},
        {P.left + 5, P.top + 2, 2, 1, 1}, {P.right - 5, P.top + 2, 2, 1, 3}, {P.left - 2, P.top + 2, 0, 0, 1},
    };
    for (const Zone& z : zones) {
        const SChartHitInfo h = *f.chart.HitTestZone(z.x, z.y);
        EXPECT_EQ(h.zone, z.zone) << z.x << "," << z.y;
        EXPECT_EQ(h.row, z.row) << z.x << "," << z.y;
        EXPECT_EQ(h.sideStrip, z.strip) << z.x << "," << z.y;
    }

    int ls, le, mk, s1, s2;
    f.chart.GetLoopEdgePixels(0, ls, le);
    f.chart.GetMarkerPixel(0, mk);
    f.chart.GetSelectionPixels(s1, s2);
    const int cx = f.chart.GetCursorPixel();
    const int loopRow = P.top - 3, markerRow = 10, plotY = P.top + 20;
    // Kinds are 0 marker, 1 loop, 2 selection and 3 cursor; edge 0 is a start and 1 an end. The
    // probes sit a few pixels off to test the grab width: 4 pixels still catches the marker, 6
    // misses the loop edge. The last entry shows that a marker cannot be caught in the loop row.
    struct Target {
        int x, y;
        bool found;
        int kind, index, edge;
    } targets[] = {
        {ls + 3, loopRow, true, 1, 0, 0}, {le - 2, loopRow, true, 1, 0, 1}, {mk + 4, markerRow, true, 0, 0, 0},
        {cx + 2, plotY, true, 3, -1, 0},  {s1, plotY, true, 2, -1, 0},      {s2 - 1, plotY, true, 2, -1, 1},
        {ls + 6, loopRow, false, 0, 0, 0}, {mk, loopRow, false, 0, 0, 0},
    };
    for (const Target& t : targets) {
        SChartDragTarget* d = f.chart.UpdateHoverCursorAt(QPoint(t.x, t.y));
        ASSERT_EQ(d != nullptr, t.found) << t.x << "," << t.y;
        if (!d) continue;
        EXPECT_EQ(d->kind, t.kind);
        EXPECT_EQ(d->index, t.index);
        EXPECT_EQ(d->edge, t.edge);
    }
    // The cursor is no target in follow mode 0 (nor for songs under 0.2 s).
    f.chart.SetFollowMode(0);
    f.chart.SetPosition(12, 0);
    EXPECT_EQ(f.chart.UpdateHoverCursorAt(QPoint(f.chart.GetCursorPixel(), plotY)), nullptr);

    // Mono songs make the whole plot row 3.
    f.chart.GetBottomAxis()->SetDisplayMode(1);
    EXPECT_EQ(f.chart.HitTestZone(mx, P.top + 2)->row, 3);
}

TEST(ChartCtrl, HoverPanelShowsForAStartEdgeOnly) {
    ChartFixture f;
    f.chart.SetViewWindow(20, 1, 20);
    f.marks.SetNewLoopStart(14, SLoopValues{});
    f.marks.SetNewLoopEnd(18, SLoopValues{});
    const QImage before = f.Render();
    const ChartRect P = f.chart.GetPlottingRect();
    int ls, le;
    f.chart.GetLoopEdgePixels(0, ls, le);
    // A point inside the plot, just right of the loop start, where the panel appears. The end edge
    // is tried first, before a panel has been opened, so an unchanged pixel shows that it opens
    // none there.
    const QPoint panelPixel(ls + 20, P.top + 40);
    f.chart.UpdateHoverCursorAt(QPoint(le, P.top - 3));
    EXPECT_EQ(f.Render().pixel(panelPixel), before.pixel(panelPixel));
    f.chart.UpdateHoverCursorAt(QPoint(ls, P.top - 3));
    EXPECT_EQ(Rgb(f.Render().pixel(panelPixel)), 0xFFFFFFu);
}

TEST(ChartCtrl, MouseReportsToTheOwner) {
    ChartFixture f;
    f.chart.show();
    f.chart.SetViewWindow(20, 1, 20);
    const ChartRect P = f.chart.GetPlottingRect();
    const QPoint at((P.left + P.right) / 2, P.top + 30);

    QTest::mousePress(&f.chart, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(&f.chart, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(f.owner.got.size(), 2u);
    EXPECT_EQ(f.owner.got[0].msg, WM_CHART_LBUTTONDOWN);
    EXPECT_EQ(f.owner.got[0].x, at.x());
    EXPECT_EQ(f.owner.got[0].y, at.y());
    EXPECT_EQ(f.owner.got[1].msg, WM_CHART_LBUTTONUP);
    // w tells a plain release (0) from one that ends a Ctrl press (1).
    EXPECT_EQ(f.owner.got[1].w, 0u);
    EXPECT_EQ(WM_CHART_LBUTTONDOWN, 0x400u + 2000);
    EXPECT_EQ(WM_CHART_MOUSEMOVE, 0x400u + 2004);

    // Ctrl + left pans: no button-down message, the release says a pan ran.
    f.owner.got.clear();
    CChartAxis* t = f.chart.GetBottomAxis();
    const double min0 = t->GetMin();
    QTest::mousePress(&f.chart, Qt::LeftButton, Qt::ControlModifier, at);
    QTest::mouseMove(&f.chart, at + QPoint(50, 0));
    QTest::mouseRelease(&f.chart, Qt::LeftButton, Qt::ControlModifier, at + QPoint(50, 0));
    EXPECT_EQ(f.owner.Count(WM_CHART_LBUTTONDOWN), 0);
    ASSERT_EQ(f.owner.Count(WM_CHART_LBUTTONUP), 1);
    EXPECT_EQ(f.owner.got.back().w, 1u);
    EXPECT_LT(t->GetMin(), min0);  // content follows the mouse to the right
    double len, centre;
    f.chart.GetViewRange(len, centre);
    // Half the sum of the axis ends is the centre in ms, and a further 1000 turns it into seconds.
    // Unlike the middle-button pan below, this one updates the stored centre.
    EXPECT_NEAR(centre, (t->GetMin() + t->GetMax()) / 2000, 1e-9);

    // Middle-button pan: moves the view, leaves the stored centre, says nothing.
    f.owner.got.clear();
    const double min1 = t->GetMin();
    QTest::mousePress(&f.chart, Qt::MiddleButton, Qt::NoModifier, at);
    QTest::mouseMove(&f.chart, at + QPoint(-40, 0));
    QTest::mouseRelease(&f.chart, Qt::MiddleButton, Qt::NoModifier, at + QPoint(-40, 0));
    EXPECT_GT(t->GetMin(), min1);
    double len2, centre2;
    f.chart.GetViewRange(len2, centre2);
    EXPECT_EQ(centre2, centre);
    EXPECT_TRUE(f.owner.got.empty());

    // Follow mode 0: Ctrl + left still reports a pan, nothing moves.
    f.chart.SetFollowMode(0);
    f.owner.got.clear();
    // Read after the mode change, so that a shift made by the switch itself would not count as a
    // pan.
    const double min2 = t->GetMin();
    QTest::mousePress(&f.chart, Qt::LeftButton, Qt::ControlModifier, at);
    QTest::mouseRelease(&f.chart, Qt::LeftButton, Qt::ControlModifier, at + QPoint(30, 0));
    ASSERT_EQ(f.owner.got.size(), 1u);
    EXPECT_EQ(f.owner.got[0].msg, WM_CHART_LBUTTONUP);
    EXPECT_EQ(f.owner.got[0].w, 1u);
    EXPECT_EQ(t->GetMin(), min2);

    f.owner.got.clear();
    QTest::mousePress(&f.chart, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(&f.chart, Qt::RightButton, Qt::NoModifier, at);
    ASSERT_EQ(f.owner.got.size(), 2u);
    EXPECT_EQ(f.owner.got[0].msg, WM_CHART_RBUTTONDOWN);
    EXPECT_EQ(f.owner.got[1].msg, WM_CHART_RBUTTONUP);
}

TEST(ChartCtrl, RefreshBracketsNestAndRedrawOnce) {
    ChartFixture f;
    f.chart.SetViewWindow(20, 1, 20);
    // Brings the bitmap up to date, so that the marker added below is what a later redraw adds to
    // it.
    f.Render();
    f.chart.EnableRefresh(false);
    f.chart.EnableRefresh(false);
    f.marks.AddMarker("A", 15);
    const QImage inside = f.chart.GetMemDC().copy();
    f.chart.EnableRefresh(true);
    EXPECT_EQ(f.chart.GetMemDC(), inside);  // still inside the outer bracket
    f.chart.EnableRefresh(true);
    EXPECT_NE(f.chart.GetMemDC(), inside);  // the closing call redrew
}


TEST(ChartCtrl, ResizeRescalesTheWaveform) {
    ChartFixture f(800, 300);
    f.Render();
    f.chart.resize(1000, 400);
    const QImage img = f.Render();
    const ChartRect P = f.chart.GetPlottingRect();
    // The waveform reaches the right part of the wider plot.
    const QRgb wave = ToQColor(0xFF0080).rgb();
    int found = 0;
    // Points still scaled for the 800-pixel chart would end left of this column. The whole-song
    // margin takes under 3 pixels at the right edge, so a column 10 pixels in still lies within
    // the song.
    for (int y = P.top; y < P.bottom; ++y) found += img.pixel(P.right - 10, y) == wave;
    EXPECT_GT(found, 0);
}
