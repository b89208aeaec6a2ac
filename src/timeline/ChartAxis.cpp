/*
 * Places, scales and draws a chart's axis together with its grid, title and scroll bar. The
 * visible range (m_min, m_max) and the pixel ends (m_start, m_end) are the shared state: the
 * conversions, the tick choice and the drawing all read them. CChartAxis walks the ticks through
 * GetFirstTickValue and GetNextTickValue, and CChartStandardAxis supplies the values, labels and
 * step. SetAxisSize has to set the pixel ends before RefreshAxis, which picks the step from the
 * length, and both belong before Draw. Draw hands each tick's pixel to the grid and paints the
 * grid last.
 */
#include "timeline/ChartAxis.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "timeline/ChartCtrl.h"
#include "timeline/ChartSerie.h"
#include "widgets/QtColor.h"

using vl4::ui::ColorRef;
using vl4::ui::ToQColor;

namespace {
QPen SolidPen(ColorRef c) {
    QPen pen(ToQColor(c));
    // Width 0 is Qt's cosmetic pen: one pixel wide under any transform.
    pen.setWidth(0);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

QString ToQ(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// The desktop's sans font stands in for the faces the chart asks for.
QFont FontFor(const std::string& face, int tenthsOfPoint) {
    // For the three faces named below the system font stays; any other face replaces its family.
    // Sizes are tenths of a point, so 85 gives 8.5.
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (face != "Microsoft Sans Serif" && face != "Tahoma" && face != "MS Shell Dlg") f.setFamily(ToQ(face));
    f.setPointSizeF(tenthsOfPoint / 10.0);
    return f;
}
}  // namespace

// ---------------------------------------------------------------- grid

void CChartGrid::Draw(QPainter& p, const ChartRect& P) const {
    if (!m_visible || m_ticks.empty()) return;
    p.save();
    // DrawTick also adds ticks that lie outside the axis, so the clip keeps their lines out of the
    // margins.
    p.setClipRect(QRect(P.left, P.top, P.Width(), P.Height()));
    if (m_horizontal) {
        // Dashed vertical lines: 3 pixels drawn every 6, from the plot's bottom up.
        std::vector<QLine> lines;
        // An upper bound on the dashes per tick, so the vector needn't grow in the loop.
        lines.reserve(m_ticks.size() * static_cast<std::size_t>(P.Height() / 6 + 2));
        for (int t : m_ticks) {
            for (int y = P.bottom; y > P.top; y -= 6) lines.emplace_back(t, y, t, y - 2);
        }
        p.setPen(SolidPen(m_color));
        p.drawLines(lines.data(), static_cast<int>(lines.size()));
    } else {
        std::vector<QLine> dashed;
        for (std::size_t k = 0; k < m_ticks.size(); ++k) {
            const int t = m_ticks[k];
            // k counts ticks in the order DrawTick added them, hidden ones included. A change to
            // the first tick therefore moves the solid lines to other values.
            if (k == 2 || k == 6) {
                p.setPen(SolidPen(0xB86D01));
                p.drawLine(P.left, t, P.right - 1, t);
            } else if (k == 4 || k == 8) {
                p.setPen(SolidPen(0x999594));
                p.drawLine(P.left, t, P.right - 1, t);
            } else {
                for (int x = P.left; x < P.right; x += 6) dashed.emplace_back(x, t, std::min(x + 2, P.right - 1), t);
            }
        }
        p.setPen(SolidPen(0x342D9C));
        if (!dashed.empty()) p.drawLines(dashed.data(), static_cast<int>(dashed.size()));
    }
    p.restore();
}

// ---------------------------------------------------------------- title label

void CChartAxisLabel::GetSize(QPainter* p, int& w, int& h) const {
    // A hidden or empty title measures 0 x 0, so ClipMargin reserves nothing for it.
    w = h = 0;
    if (!m_visible || m_text.empty()) return;
    QFont f = FontFor(m_fontFace, m_fontSize);
    // Measured for the painter's own device when there is one, since its resolution can differ
    // from the screen's.
    QFontMetrics fm = p ? QFontMetrics(f, p->device()) : QFontMetrics(f);
    w = fm.horizontalAdvance(ToQ(m_text));
    h = fm.height();
    // A vertical axis draws its title turned by 90 degrees, so width and height change places.
    if (!m_horizontal) std::swap(w, h);
}

void CChartAxisLabel::Draw(QPainter& p, const ChartRect& r, int start, int end, bool secondary) const {
    if (!m_visible || m_text.empty()) return;
    p.save();
    p.setFont(FontFor(m_fontFace, m_fontSize));
    p.setPen(ToQColor(m_textColor));
    const QString s = ToQ(m_text);
    const int w = p.fontMetrics().horizontalAdvance(s);
    if (m_horizontal) {
        const int mid = (start + end) / 2;
        p.drawText(QPoint(mid - w / 2, r.bottom - p.fontMetrics().descent() - 1), s);
    } else {
        const int mid = (start + end) / 2;
        // After the turn by -90 degrees the text runs upwards, so it starts half its width below
        // the middle. With ends 300 and 100 and a width of 60 it starts at 230 and ends at 170.
        p.translate(secondary ? r.right - p.fontMetrics().height() : r.left + p.fontMetrics().ascent(), mid + w / 2);
        p.rotate(-90);
        p.drawText(QPoint(0, 0), s);
    }
    p.restore();
}

// ---------------------------------------------------------------- scroll bar

bool CChartScrollBar::IsScrollInverted() const {
    // A scroll bar counts downwards while a normal vertical axis grows upwards, so the vertical
    // case is the opposite of the horizontal one.
    return m_axis->IsHorizontal() ? m_axis->IsInverted() : !m_axis->IsInverted();
}

void CChartScrollBar::Refresh() {
    int steps = 1, pos = 1;
    m_axis->GetScrollBarSteps(steps, pos);
    m_maximum = std::max(0, steps - 1);
    m_position = IsScrollInverted() ? steps - pos - 9 : pos;
}

void CChartScrollBar::OnScroll(int code, int thumb) {
    const int previous = m_position;
    // The visible range is ten steps wide, so line and page moves stop 9 before the maximum: with
    // a maximum of 39 they end at 30. A maximum below 9 leaves only 0.
    const int lo = 0, hi = std::max(0, m_maximum - 9);
    int now = previous;
    switch (code) {
        case kLineUp: now = std::max(lo, previous - 1); break;
        case kLineDown: now = std::min(hi, previous + 1); break;
        case kPageUp: now = std::max(lo, previous - 10); break;
        case kPageDown: now = std::min(hi, previous + 10); break;
        case kThumbPosition:
        case kThumbTrack: now = thumb; break;
        case kTop: now = 0; break;
        case kBottom: now = m_maximum; break;
        default: return;
    }
    m_position = now;
    // The axis moves by the difference of the two positions, so the old one was kept from before
    // the change.
    m_axis->ScrollBySteps(previous, now, IsScrollInverted());
}

// ---------------------------------------------------------------- axis

CChartAxis::CChartAxis(CChartCtrl* parent)
    : m_parent(parent), m_grid(new CChartGrid(parent)), m_title(new CChartAxisLabel(parent)) {}

// The axis owns its grid, title and scroll bar, but not its series: those are only told to let go
// of it. DetachAxis must not call UnregisterSerie on this axis, as an erase would break the loop.
CChartAxis::~CChartAxis() {
    delete m_grid;
    delete m_title;
    delete m_scrollBar;
    for (CChartSerie* s : m_series) s->DetachAxis(this);
    m_series.clear();
}

void CChartAxis::RefreshChart() {
    if (m_parent) m_parent->RefreshCtrl();
}

void CChartAxis::SetDiscrete(bool discrete) {
    m_discrete = discrete;
    RefreshChart();
}

// Grid and title keep their own copy of the direction, so it has to be changed here for all three
// together.
void CChartAxis::SetHorizontal(bool h) {
    m_horizontal = h;
    m_grid->SetHorizontal(h);
    m_title->SetHorizontal(h);
}

void CChartAxis::CreateScrollBar() {
    if (!m_scrollBar) m_scrollBar = new CChartScrollBar(this);
}

// The inverse of ValueToScreen, without a clamp: pixels beyond the ends give values outside the
// range. With a start of 100, a length of 200 and a range of 0 to 50, pixel 200 is 100 / 200 * 50
// = 25.
double CChartAxis::ScreenToValue(int pixel) const {
    if (m_min == m_max) return m_min;
    const int length = GetLength();
    if (length == 0) return m_min;
    int dist;
    if (m_horizontal) dist = m_inverted ? m_end - pixel : pixel - m_start;
    else dist = m_inverted ? pixel - m_end : m_start - pixel;
    return static_cast<double>(dist) / length * (m_max - m_min) + m_min;
}

int CChartAxis::ValueToScreen(double v) const {
    // ValueToScreenInt answers this case before it could call back here. Without its own test for
    // an empty range the two would call each other endlessly.
    if (m_min == m_max) return ValueToScreenInt(v);
    // Inside the range the offset is cut to a whole pixel, not rounded: a length of 200 and a
    // range of 0 to 30 put value 10 at 66.67, which becomes 66.
    const int offset = static_cast<int>(std::floor(GetLength() * (v - m_min) / (m_max - m_min)) + 0.5);
    if (m_horizontal) return m_inverted ? m_end - offset : m_start + offset;
    return m_inverted ? m_end + offset : m_start - offset;
}

int CChartAxis::ValueToScreenInt(double v) const {
    if (m_min == m_max) {
        // A range of zero width has no scale, so any value lands in the middle of the axis. A
        // vertical axis starts at the bottom, hence the subtraction.
        const int half = static_cast<int>(std::fabs((m_end - m_start) * 0.5));
        return m_horizontal ? m_start + half : m_start - half;
    }
    return m_discrete ? ValueToScreenDiscrete(v) : ValueToScreen(v);
}

bool CChartAxis::IsValueVisible(double v) const {
    const int px = ValueToScreenInt(v);
    // On a vertical axis m_start is the larger pixel, so the ends are sorted first. Both ends
    // count as visible.
    const int lo = std::min(m_start, m_end), hi = std::max(m_start, m_end);
    return px >= lo && px <= hi;
}

// Sets the full range along with the visible one. Panning and scrolling go through
// SetRangeLimited, which leaves the full range as it was.
void CChartAxis::SetMinMax(double min, double max) {
    m_min = min;
    m_max = max;
    m_fullMin = min;
    m_fullMax = max;
    RefreshScrollBar();
    RefreshChart();
}

void CChartAxis::SetRangeLimited(double a, double b) {
    if (!m_rangeLimit || m_min == m_max) return;
    m_min = a;
    // A span that is too small grows at its upper end: with a minimum span of 10, a request for 5
    // to 8 gives 5 to 15. No repaint is asked for here; that is left to the caller.
    m_max = (b - a < m_minSpan) ? a + m_minSpan : b;
    RefreshScrollBar();
}

void CChartAxis::PanByPixels(int oldPixel, int newPixel) {
    if (oldPixel == newPixel) return;
    // Both pixels are converted with the old range. Shifting by the difference puts the value that
    // was under oldPixel under newPixel and keeps the span.
    const double d = ScreenToValue(oldPixel) - ScreenToValue(newPixel);
    SetRangeLimited(m_min + d, m_max + d);
}

void CChartAxis::ScrollBySteps(int previous, int now, bool inverted) {
    // One step is a tenth of the visible range: from position 3 to 5 with 0 to 50 visible, d is
    // 10, giving 10 to 60, or -10 to 40 when inverted.
    const double d = (m_max - m_min) / 10.0 * (now - previous);
    if (inverted) SetRangeLimited(m_min - d, m_max - d);
    else SetRangeLimited(m_min + d, m_max + d);
    if (m_parent) m_parent->RefreshAllAxes();
}

void CChartAxis::GetScrollBarSteps(int& steps, int& position) const {
    double s0 = 0, s1 = 0;
    bool any = false;
    for (const CChartSerie* s : m_series) {
        double a, b;
        const bool ok = m_horizontal ? s->GetSerieXMinMax(a, b) : s->GetSerieYMinMax(a, b);
        if (!ok) continue;
        // The first series sets the range instead of widening it; otherwise the starting 0 would
        // count as data.
        if (!any) { s0 = a; s1 = b; any = true; }
        else { s0 = std::min(s0, a); s1 = std::max(s1, b); }
    }
    // Both spans are divisors below, so either being zero gives the fixed answer 1, 1.
    if (m_max - m_min != 0 && s1 - s0 != 0) {
        // Data from 0 to 400 with 50 to 150 visible: a step is 10, so there are 40 steps and the
        // position is 50 / 400 * 40 = 5.
        steps = static_cast<int>(std::ceil((s1 - s0) / ((m_max - m_min) / 10.0)));
        position = static_cast<int>((m_min - s0) / (s1 - s0) * steps);
    } else {
        steps = 1;
        position = 1;
    }
}

void CChartAxis::RefreshAutoRange() {
    if (m_autoMode == 0) return;
    double lo = 0, hi = 0;
    bool any = false;
    for (const CChartSerie* s : m_series) {
        double a, b;
        bool ok;
        // Mode 1 takes the whole extent of the series; any other nonzero mode takes the extent
        // they report as visible.
        if (m_autoMode == 1) ok = m_horizontal ? s->GetSerieXMinMax(a, b) : s->GetSerieYMinMax(a, b);
        else ok = m_horizontal ? s->GetVisibleXMinMax(a, b) : s->GetVisibleYMinMax(a, b);
        if (!ok) continue;
        if (!any) { lo = a; hi = b; any = true; }
        else { lo = std::min(lo, a); hi = std::max(hi, b); }
    }
    // With no data the old range stays. An unchanged range is not set again, because SetMinMax
    // asks for a repaint.
    if (any && (lo != m_min || hi != m_max)) SetMinMax(lo, hi);
}

void CChartAxis::RegisterSerie(CChartSerie* serie) {
    // A series is entered once, however often it registers, so it is measured and detached once.
    if (std::find(m_series.begin(), m_series.end(), serie) == m_series.end()) m_series.push_back(serie);
}

void CChartAxis::UnregisterSerie(CChartSerie* serie) {
    m_series.erase(std::remove(m_series.begin(), m_series.end(), serie), m_series.end());
}

QFont CChartAxis::TickFont() const { return FontFor(m_fontFace, m_fontSize); }

// Walks the ticks just as Draw does, so the margin fits the labels that get drawn. It uses the
// step and first tick of the last refresh.
void CChartAxis::GetLargestTickLabel(QPainter* p, int& w, int& h) const {
    w = h = 0;
    const QFont f = TickFont();
    const QFontMetrics fm = p ? QFontMetrics(f, p->device()) : QFontMetrics(f);
    auto measure = [&](double v) {
        const std::string label = GetTickLabel(v);
        w = std::max(w, fm.horizontalAdvance(ToQ(label)));
        h = std::max(h, fm.height());
    };
    if (m_min == m_max) {
        measure(m_min);
        return;
    }
    double v = GetFirstTickValue();
    measure(v);
    double next;
    int guard = 0;
    // The guard ends the walk when the step is so small against v that adding it no longer changes
    // the value.
    while (GetNextTickValue(v, next) && ++guard < 100000) {
        v = next;
        measure(v);
    }
}

void CChartAxis::SetAxisSize(bool keepEnd, const ChartRect& R, const ChartRect& P) {
    if (m_horizontal) {
        m_start = P.left;
        // With keepEnd a horizontal axis keeps its earlier end, unless that is still 0 (not yet
        // set) or lies beyond the plot.
        if (!(keepEnd && m_end != 0 && m_end <= P.right)) m_end = P.right;
        m_rect = R;
        if (!m_secondary) m_rect.top = P.bottom;
        else m_rect.bottom = P.top;
    } else {
        // Start is the bottom and end the top, so pixel numbers fall as values rise; the
        // conversions depend on this.
        m_start = P.bottom;
        m_end = P.top;
        // m_rect is the strip between the outer rectangle and the plot: left of it for a primary
        // axis, right of it for a secondary one.
        m_rect = R;
        if (!m_secondary) m_rect.right = P.left;
        else m_rect.left = P.right;
    }
}

void CChartAxis::RefreshAxis() {
    // The step comes first, because the first tick is a multiple of it.
    if (m_autoTicks) RefreshTickIncrement();
    RefreshFirstTick();
}

// P is only ever made smaller, through min and max, so several axes can clip the same plot one
// after another and the largest demand on each side holds.
void CChartAxis::ClipMargin(const ChartRect& R, ChartRect& P, QPainter& p) {
    if (!m_visible) return;
    int W, H;
    GetLargestTickLabel(&p, W, H);
    int tw, th;
    m_title->GetSize(&p, tw, th);
    // A horizontal axis with a title 14 high and labels 12 high takes 14 + 12 + 6 = 32 pixels.
    // Without automatic margins the value set earlier is used.
    if (m_autoMargin) m_margin = m_horizontal ? th + H + 6 : W + tw + 10;
    if (m_horizontal) {
        if (!m_secondary) P.bottom = std::min(P.bottom, R.bottom - m_margin);
        else P.top = std::max(P.top, R.top + m_margin);
        // Leaves room for half a label, since the one at the right end is centred on its tick and
        // sticks out. The vertical case does the same at the top.
        P.right = std::min(P.right, R.right - 3 - W / 2);
    } else {
        P.top = std::max(P.top, R.top + H / 2 + 3);
        if (!m_secondary) P.left = std::max(P.left, R.left + m_margin);
        else P.right = std::min(P.right, R.right - m_margin);
    }
}

void CChartAxis::Draw(QPainter& p, const ChartRect& plot) {
    if (!m_visible) return;
    p.save();
    p.setPen(SolidPen(m_axisColor));
    p.setFont(TickFont());
    p.setBackgroundMode(Qt::TransparentMode);
    if (m_horizontal) {
        const int y = m_secondary ? m_rect.bottom - 1 : m_rect.top + 1;
        p.drawLine(m_start, y, m_end, y);
    } else {
        const int x = m_secondary ? m_rect.left + 1 : m_rect.right - 1;
        p.drawLine(x, m_start, x, m_end);
    }
    int tw, th;
    m_title->GetSize(&p, tw, th);
    m_title->Draw(p, m_rect, m_start, m_end, m_secondary);
    // The grid's ticks are collected anew by the DrawTick calls below, so they must be cleared
    // before and the grid drawn after them.
    m_grid->ClearTicks();
    if (m_min == m_max) {
        DrawTick(p, m_min, tw);
    } else {
        double v = GetFirstTickValue();
        DrawTick(p, v, tw);
        double next;
        int guard = 0;
        while (GetNextTickValue(v, next) && ++guard < 100000) {
            v = next;
            DrawTick(p, v, tw);
        }
    }
    p.restore();
    m_grid->Draw(p, plot);
}

void CChartAxis::DrawTick(QPainter& p, double v, int titleWidth) {
    // Mark and label can differ: on a discrete axis the mark stands at the tick's value, but the
    // label in the middle of the cell that begins there.
    const int px = GetTickPos(v);
    const int labelPx = ValueToScreenInt(v);
    const std::string label = GetTickLabel(v);
    const QString text = ToQ(label);
    const QFontMetrics fm = p.fontMetrics();
    const int w = fm.horizontalAdvance(text);
    const int h = fm.height();
    const int lo = std::min(m_start, m_end), hi = std::max(m_start, m_end);
    const bool markInside = px >= lo && px <= hi;
    const bool labelVisible = IsValueVisible(v);
    const ChartRect& r = m_rect;
    p.setPen(SolidPen(m_axisColor));
    int lx = 0, ly = 0;
    if (m_horizontal && !m_secondary) {
        if (markInside) p.drawLine(px, r.top + 1, px, r.top + 3);
        lx = labelPx - w / 2;
        ly = r.top + 5;
    } else if (m_horizontal) {
        if (markInside) p.drawLine(px, r.bottom - 1, px, r.bottom - 3);
        lx = labelPx - w / 2;
        ly = r.bottom - h - 5;
    } else if (!m_secondary) {
        if (markInside) p.drawLine(r.right - 1, px, r.right - 3, px);
        lx = r.left + titleWidth + 4;
        ly = labelPx - h / 2;
    } else {
        if (markInside) p.drawLine(r.left + 1, px, r.left + 3, px);
        lx = r.left + 6;
        ly = labelPx - h / 2;
    }
    if (labelVisible && !label.empty()) {
        p.setPen(ToQColor(m_horizontal ? 0xB86D01 : 0x342E9F));
        // drawText takes the baseline, while ly is the label's top edge, hence the ascent.
        p.drawText(QPoint(lx, ly + fm.ascent()), text);
    }
    // Added even when mark and label are out of view, because the grid picks its solid lines by a
    // tick's place in this list.
    m_grid->AddTick(px);
}

// ---------------------------------------------------------------- standard axis

int CChartStandardAxis::ValueToScreenDiscrete(double v) const {
    if (m_step == 0) return ValueToScreen(v);
    // Pushes a value that a rounding error left just short of a cell's edge over it: with a step
    // of 1, 2.99999999999 falls into cell 3, not 2.
    const double e = v >= 0 ? 1e-10 : -1e-10;
    const double cell = std::trunc((v + e) / m_step);
    // Values in the same cell share its middle: with a step of 10, both 21 and 29 go to 25.
    return ValueToScreen(cell * m_step + m_step * 0.5);
}

double CChartStandardAxis::GetFirstTickValue() const {
    // A discrete axis starts one step early, because the cell cut by the lower end can still have
    // its middle in view: with a minimum of 12 and a step of 10, the cell of 10 has its label at
    // 15.
    return m_discrete ? m_firstTick - m_step : m_firstTick;
}

bool CChartStandardAxis::GetNextTickValue(double v, double& next) const {
    // A step of 0 would repeat the same tick, so the walk ends after the first one.
    if (m_step == 0) return false;
    next = v + m_step;
    return next <= m_max;
}

int CChartStandardAxis::GetTickPos(double v) const { return ValueToScreen(v); }

std::string CChartStandardAxis::GetTickLabel(double v) const {
    if (m_timeLabels) {
        // Time values are in milliseconds: 75000 gives t = 75, so 1 minute and 75 % 60 = 15
        // seconds, and the label begins "1:15.". Below a minute the minutes are left out, and
        // negative times get no label.
        const double t = v / 1000.0;
        if (t < 0) return {};
        const int whole = static_cast<int>(t);
        const int hundredths = chartdraw::Hundredths(t);
        if (t >= 60) {
            return chartdraw::Format("%d:%02d.%02d", static_cast<int>(std::floor(t / 60)), whole % 60, hundredths);
        }
        return chartdraw::Format("%d.%02d", whole % 60, hundredths);
    }
    // With channels set, only the listed values get a text. Other ticks return an empty label, and
    // DrawTick then draws just the mark.
    const int n = static_cast<int>(v);
    switch (m_channelCount) {
        case 0: return chartdraw::Format("%.*f", m_decimals, v);
        case 1:
            switch (n) {
                case 0: return "  0";
                case 16384: return " 25";
                case 32768: return " 50";
                case 49152: return " 75";
                case -16384: return "-25";
                case -32768: return "-50";
                case -49152: return "-75";
                default: return {};
            }
        default:
            switch (n) {
                // Two bands, each with its own zero at 32768 and -32768. 16384 above a zero reads
                // 50 and 16384 below it reads -50.
                case 32768:
                case -32768: return "  0";
                case 49152:
                case -16384: return " 50";
                case 16384:
                case -49152: return "-50";
                default: return {};
            }
    }
}

void CChartStandardAxis::RefreshTickIncrement() {
    if (!m_autoTicks) return;
    if (m_min == m_max) {
        m_step = 0;
        return;
    }
    const int perTick = m_horizontal ? 40 : 20;
    // Aims at one tick per 40 pixels across or 20 down: 400 pixels across give 10 ticks.
    int count = std::abs((m_end - m_start) / perTick);
    if (count == 0) count = 1;  // an axis shorter than one tick spacing gets one step over its range
    const double space = (m_max - m_min) / count;
    const int k = static_cast<int>(std::floor(std::log10(space)));
    const double base = std::pow(10.0, k);
    const int decimals = k < 0 ? -k : 0;
    // Takes the first of 1, 2 and 5 times a power of ten that is no smaller than the wanted
    // spacing: a range of 37 over 10 ticks wants 3.7, so the step is 5.
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * base >= space) {
            m_step = m * base;
            m_decimals = decimals;
            return;
        }
    }
    // Reached when even 5 is too small. A spacing of 0.07 has base 0.01 and 2 decimals; the step
    // becomes 0.1, which needs one decimal fewer.
    if (10 * base >= space) {
        m_step = 10 * base;
        m_decimals = std::max(0, decimals - 1);
    }
}

void CChartStandardAxis::RefreshFirstTick() {
    if (m_step == 0) {
        m_firstTick = m_min;
        return;
    }
    if (m_min == 0) {
        m_firstTick = 0;
        return;
    }
    // The first multiple of the step at or above the minimum: 12 with a step of 5 gives ceil(2.4)
    // * 5 = 15.
    m_firstTick = std::ceil(m_min / m_step) * m_step;
}

void CChartStandardAxis::SetTickIncrement(bool automatic, double step) {
    m_autoTicks = automatic;
    if (!automatic) {
        m_step = step;
        // Decimals follow the step's leading digit: 0.05 gives 2, while steps of 1 or more give 0.
        // The logarithm needs a positive step, so others skip it.
        const int d = step > 0 ? -static_cast<int>(std::floor(std::log10(step))) : 0;
        m_decimals = d > 0 ? d : 0;
    }
}
