/*
 * Paints the chart's loops, markers and their hover panels through a QPainter given by the caller.
 * Times in seconds pass through the axis to become pixel columns, while heights are fixed offsets
 * from the plot rectangle. The Draw functions save the painter before changing its font, pen or
 * clip and restore it at the end, and they only read the lists. Loop shading combines with the
 * pixels already present, so whatever should show through must be painted first.
 */
#include "timeline/MarksDrawing.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "timeline/ChartAxis.h"
#include "widgets/QtColor.h"

using vl4::ui::ColorRef;
using vl4::ui::ToQColor;

namespace chartdraw {
namespace {
constexpr ColorRef kStartEdgeColour = 0x006200;
constexpr ColorRef kEndEdgeColour = 0x0000FF;
constexpr ColorRef kNewLoopColour = 0x1BDBEF;
constexpr ColorRef kShadingPen = 0xDCDCDC;
constexpr ColorRef kShadingActive = 0xDCDCDC;
constexpr ColorRef kShadingBypassed = 0xFAFAFA;
constexpr ColorRef kMarkerColour = 0xFF0000;
constexpr ColorRef kHoverColour = 0xFFFFFF;
constexpr int kHoverLinePitch = 13;  // px from one line of a loop's hover panel to the next

// The axis counts in milliseconds: 1.25 s is looked up as 1250.5.
int XOf(const CChartAxis& axis, double seconds) { return axis.ValueToScreenInt(seconds * 1000 + 0.5); }

// The exclusive or comes from the composition mode the caller has set; with the default mode this
// is a plain fill.
void FillXor(QPainter& p, const QRect& r, ColorRef colour) {
    if (r.width() <= 0 || r.height() <= 0) return;
    p.fillRect(r, ToQColor(colour));
}
}  // namespace

void DrawLoops(QPainter& p, const ChartRect& P, const CLoopList& loops, const CChartAxis& axis, const QFont* font) {
    const int count = loops.GetCount();
    // The slot after the finished loops holds the one being made. With 3 finished loops, slot 3 is
    // drawn too, in the new-loop colour; when the list is full there is no such slot to read.
    const bool drawNew = count < CLoopList::kMaxLoops && !loops.IsNewLoopComplete();
    const int last = drawNew ? count : count - 1;
    if (last < 0) return;

    p.save();
    if (font) p.setFont(*font);
    // The 34 px above the plot leave room for the edge triangles and the loop names.
    p.setClipRect(QRect(P.left, P.top - 34, P.Width(), P.bottom - (P.top - 34)));
    p.setBackgroundMode(Qt::TransparentMode);
    const int top = P.top, bottom = P.bottom;

    for (int i = 0; i <= last; ++i) {
        const SLoopRecord& r = loops.Slot(i);
        const bool complete = i < count;
        int xs = 0, xe = 0;
        bool drewStart = false, drewEnd = false;
        for (int edge = 0; edge < 2; ++edge) {
            const double t = edge == 0 ? r.start : r.end;
            // A negative time means the edge is not set yet, so a half-made loop shows one edge
            // and gets no shading.
            if (t < 0) continue;
            const ColorRef c = !complete ? kNewLoopColour : (edge == 0 ? kStartEdgeColour : kEndEdgeColour);
            const int x = XOf(axis, t);
            QPen pen(ToQColor(c));
            pen.setWidth(0);
            p.setPen(pen);
            p.setBrush(ToQColor(c));
            p.drawLine(x, top, x, bottom - 1);
            const QPoint tri[3] = {QPoint(x, top), QPoint(x - 4, top - 7), QPoint(x + 4, top - 7)};
            p.drawPolygon(tri, 3);
            if (edge == 0) {
                p.setPen(QColor(0, 0, 0));
                chartdraw::TextBaselineCentre(p, x + 1, top - 9, r.name);
                drewStart = true;
                xs = x;
            } else {
                drewEnd = true;
                xe = x;
            }
        }
        if (drewStart && drewEnd) {
            // Shading: every covered pixel becomes its exclusive or with the
            // complement of the pen and brush colours.
            const bool active = r.bypass == 0 && loops.GetBypassAll() == 0;
            const ColorRef brush = active ? kShadingActive : kShadingBypassed;
            const QPainter::CompositionMode old = p.compositionMode();
            // On white, 0xDC has the complement 0x23, and 0xFF xor 0x23 gives 0xDC again, so the
            // shading shows its own colour there. A second pass over the same pixel undoes the
            // first.
            p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
            // Both edge lines stay outside the shading: with xs = 100 and xe = 110 it covers
            // columns 101 to 109.
            const int l = xs + 1, rr = xe, t = top, b = bottom;
            // The interior and four borders must not overlap, or shared pixels would flip back.
            // The top and bottom rows therefore own the corners, and the side columns skip those
            // rows.
            if (rr - l >= 2 && b - t >= 2) {
                FillXor(p, QRect(l + 1, t + 1, rr - l - 2, b - t - 2), brush);
                FillXor(p, QRect(l, t, rr - l, 1), kShadingPen);
                FillXor(p, QRect(l, b - 1, rr - l, 1), kShadingPen);
                FillXor(p, QRect(l, t + 1, 1, b - t - 2), kShadingPen);
                FillXor(p, QRect(rr - 1, t + 1, 1, b - t - 2), kShadingPen);
            } else {
                FillXor(p, QRect(l, t, rr - l, b - t), kShadingPen);
            }
            // Has to be reset before the next loop, whose lines and name are painted normally.
            p.setCompositionMode(old);
        }
    }
    p.restore();
}

QFont HoverPanelFont() {
    // The panel's lines are 13 px apart: the largest size whose text fits in that.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // If even 9 px is too tall, that size is kept and DrawLoopHoverPanel spreads its lines further
    // apart.
    for (int size = 12; size >= 9; --size) {
        fixed.setPixelSize(size);
        if (QFontMetrics(fixed).height() <= kHoverLinePitch) break;
    }
    return fixed;
}

void DrawLoopHoverPanel(QPainter& p, const ChartRect& P, const CLoopList& loops, const CChartAxis& axis, int index) {
    // Tested against the capacity rather than the loop count, so the loop still being made can
    // have a panel once its start is set.
    if (index < 0 || index >= CLoopList::kMaxLoops) return;
    const SLoopRecord& r = loops.Slot(index);
    if (r.start < 0) return;
    const int x = XOf(axis, r.start);
    const std::vector<std::string> lines = CLoopList::HoverPanelLines(r);
    std::size_t longest = 0;
    for (const std::string& l : lines) longest = std::max(longest, l.size());
    // In a fixed-width font this gives every line an equally wide white band. Length is counted in
    // bytes, so non-ASCII text can only make the band wider.
    const std::string filler(longest + 1, ' ');

    p.save();
    const QFont fixed = HoverPanelFont();
    p.setFont(fixed);
    // Lines a whole text height apart: each line's white band would otherwise
    // cover the descenders of the line above it.
    const int pitch = std::max(kHoverLinePitch, QFontMetrics(fixed).height());
    p.setClipRect(QRect(P.left, P.top - 17, P.Width(), P.bottom + 17 - (P.top - 17)));
    p.setPen(QColor(0, 0, 0));
    int gaps = 0;
    for (int k = 0; k < static_cast<int>(lines.size()); ++k) {
        const int y = P.top - 4 + pitch * k + 5 * gaps;
        chartdraw::TextTopLeftOpaque(p, x + 13, y, filler, 0xFFFFFF);
        chartdraw::TextTopLeftOpaque(p, x + 13, y, lines[static_cast<std::size_t>(k)], 0xFFFFFF);
        if (k == 0 || k == 7 || k == 8 || k == 13) {
            // Whitens the strip that the coming 5 px gap would leave uncovered; the next line is
            // painted afterwards, over the rest of this band.
            chartdraw::TextTopLeftOpaque(p, x + 13, y + pitch, filler, 0xFFFFFF);
            ++gaps;
        }
    }
    p.restore();
}

void DrawMarkers(QPainter& p, const ChartRect& P, const CMarkerList& markers, const CChartAxis& axis, const QFont* font) {
    const int count = markers.GetCount();
    if (count == 0) return;
    p.save();
    if (font) p.setFont(*font);
    p.setClipRect(QRect(P.left, P.top - 45, P.Width(), P.bottom - (P.top - 45)));
    p.setBackgroundMode(Qt::TransparentMode);
    QPen pen(ToQColor(kMarkerColour));
    pen.setWidth(0);
    p.setPen(pen);
    p.setBrush(ToQColor(kMarkerColour));
    for (int i = 0; i < count; ++i) {
        const int x = XOf(axis, markers.GetMarkerTime(i));
        // Markers on or beyond the plot's side borders are skipped whole, so no part of a name
        // shows without its triangle.
        if (!(P.left < x && x < P.right)) continue;
        const QPoint tri[3] = {QPoint(x, P.top - 23), QPoint(x - 4, P.top - 30), QPoint(x + 4, P.top - 30)};
        p.drawPolygon(tri, 3);
        chartdraw::TextBaselineCentre(p, x + 1, P.top - 32, markers.GetMarker(i)->name);
    }
    p.restore();
}

void DrawMarkerHoverPanel(QPainter& p, const ChartRect& P, const CMarkerList& markers, const CChartAxis& axis, int index) {
    if (index < 0 || index >= markers.GetCount()) return;
    const int x = XOf(axis, markers.GetMarkerTime(index));
    p.save();
    QPen pen(ToQColor(kHoverColour));
    pen.setWidth(0);
    p.setPen(pen);
    // Starts at the tip of the marker's triangle, 23 px above the plot, and ends on the plot's
    // last row, since bottom lies just outside.
    p.drawLine(x, P.top - 23, x, P.bottom - 1);
    p.restore();
}

}  // namespace chartdraw
