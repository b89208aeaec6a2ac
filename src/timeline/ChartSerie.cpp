/*
 * Stores the chart's curves, answers range and hit questions about them, and draws them as
 * polylines. A line series holds its data either as explicit points or as bare peak values with
 * two values per unit of x, and m_useValues picks the form in each query. New data rebuilds the
 * extremes or the min/max summary, then has the axes re-range and the chart refresh. Drawing
 * reduces the data to a low and a high point per pixel column, kept in m_screen; a pan merely
 * shifts these, while the horizontal axis' countdown asks for new ones.
 */
#include "timeline/ChartSerie.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "timeline/ChartAxis.h"
#include "timeline/ChartCtrl.h"
#include "widgets/QtColor.h"

using vl4::ui::ToQColor;

namespace {
// Shared by all series of the process and not synchronised, so series have to be created on one
// thread.
unsigned g_nextSerieId = 0;

// A one-pixel solid polyline written straight into a 32-bit picture: the
// waveform is thousands of short vertical runs, which the general stroker
// draws several times slower. Returns false (nothing drawn) whenever the
// painter is in a state this path does not cover.
bool FastPolyline(QPainter& p, const QPoint* pts, int n, QRgb colour) {
    QPaintDevice* dev = p.device();
    // The device type is tested first because the static_cast below is valid for an image only.
    if (!dev || dev->devType() != QInternal::Image) return false;
    auto* img = static_cast<QImage*>(dev);
    const QImage::Format f = img->format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
        return false;
    // On a shared image bits() would make a copy, and the pixels would go to other memory than the
    // painter's. With a pixel ratio other than 1 the point coordinates would not be pixel indices.
    if (!img->isDetached() || img->devicePixelRatio() != 1.0) return false;
    if (!p.transform().isIdentity() || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
        p.testRenderHint(QPainter::Antialiasing) || p.opacity() != 1.0)
        return false;
    QRect clip = img->rect();
    if (p.hasClipping()) {
        // A clip of several rectangles can't be expressed by the four limits used below, so it is
        // left to the painter.
        const QRegion r = p.clipRegion();
        if (r.rectCount() != 1) return false;
        clip &= r.boundingRect();
    }
    // True here means that nothing is left to draw; false would send the caller to the slow path
    // for no result.
    if (clip.isEmpty() || n <= 0) return true;
    const int cl = clip.left(), cr = clip.right(), ct = clip.top(), cb = clip.bottom();
    // The row length in pixels, taken from bytesPerLine because rows may be padded beyond the
    // image width.
    const int stride = static_cast<int>(img->bytesPerLine() / 4);
    auto* bits = reinterpret_cast<QRgb*>(img->bits());
    // Full alpha makes the value correct in all three accepted formats, premultiplied included, so
    // pixels can be overwritten without blending.
    const QRgb c = 0xFF000000u | colour;
    auto plot = [&](int x, int y) {
        if (x >= cl && x <= cr && y >= ct && y <= cb) bits[y * stride + x] = c;
    };
    auto line = [&](int x0, int y0, int x1, int y1) {
        // Vertical runs are cut to the clip before the loop, so their cost depends on the visible
        // part only; a run wholly outside gives a > b and writes nothing.
        if (x0 == x1) {
            if (x0 < cl || x0 > cr) return;
            int a = std::max(std::min(y0, y1), ct), b = std::min(std::max(y0, y1), cb);
            for (QRgb* q = bits + a * stride + x0; a <= b; ++a, q += stride) *q = c;
            return;
        }
        // Bresenham's line in integers, both end points included. From (0,0) to (3,1): dx = 3, dy
        // = -1, err = 2, and the pixels are (0,0), (1,0), (2,1), (3,1).
        const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
        const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        while (true) {
            plot(x0, y0);
            if (x0 == x1 && y0 == y1) break;
            const int e2 = 2 * err;
            if (e2 >= dy) { err += dy; x0 += sx; }
            if (e2 <= dx) { err += dx; y0 += sy; }
        }
    };
    // A single point forms no segment, so the loop below would leave it out.
    if (n == 1) plot(pts[0].x(), pts[0].y());
    for (int i = 0; i + 1 < n; ++i) line(pts[i].x(), pts[i].y(), pts[i + 1].x(), pts[i + 1].y());
    return true;
}
}  // namespace

// ---------------------------------------------------------------- CChartSerie

CChartSerie::CChartSerie(CChartCtrl* chart) : m_chart(chart), m_id(g_nextSerieId++) {}

// The axes hold pointers to their series; without this they would keep one to a destroyed object.
CChartSerie::~CChartSerie() {
    if (m_hAxis) m_hAxis->UnregisterSerie(this);
    if (m_vAxis) m_vAxis->UnregisterSerie(this);
}

void CChartSerie::SetColor(vl4::ui::ColorRef colour) {
    m_colour = colour;
    if (m_chart) m_chart->RefreshCtrl();
}

// Only clears the pointers and does not call the axis back. One axis may stand in both roles,
// hence two separate tests.
void CChartSerie::DetachAxis(CChartAxis* axis) {
    if (m_hAxis == axis) m_hAxis = nullptr;
    if (m_vAxis == axis) m_vAxis = nullptr;
}

// ---------------------------------------------------------------- CChartSerieBase

template <typename PointT>
QPoint CChartSerieBase<PointT>::GetPointScreenPos(int index) const {
    // The failure result is the point (0,0), which is also a possible pixel, so callers have to
    // check the index and axes themselves.
    if (index < 0 || index >= GetPointsCount() || !m_hAxis || !m_vAxis) return {};
    const PointT& pt = m_points[static_cast<std::size_t>(index)];
    return QPoint(m_hAxis->ValueToScreenInt(pt.x), m_vAxis->ValueToScreenInt(pt.y));
}

// Returns the stored extremes of all points, not just those in view. For a hidden or empty series
// it returns false and leaves min and max untouched.
template <typename PointT>
bool CChartSerieBase<PointT>::GetSerieYMinMax(double& min, double& max) const {
    if (!m_visible || m_points.empty()) return false;
    min = m_yMin;
    max = m_yMax;
    return true;
}

template <typename PointT>
bool CChartSerieBase<PointT>::GetSerieXMinMax(double& min, double& max) const {
    if (!m_visible || m_points.empty()) return false;
    min = m_xMin;
    max = m_xMax;
    return true;
}

// Answers only for points sorted by y: the vertical axis then selects one contiguous run, whose x
// values are in no order and must be scanned.
template <typename PointT>
bool CChartSerieBase<PointT>::GetVisibleXMinMax(double& min, double& max) const {
    if (m_ordering != 2 || !m_vAxis) return false;
    int first, last;
    if (!GetVisiblePointRange(first, last)) return false;
    min = max = m_points[static_cast<std::size_t>(first)].x;
    for (int i = first; i <= last; ++i) {
        min = std::min<double>(min, m_points[static_cast<std::size_t>(i)].x);
        max = std::max<double>(max, m_points[static_cast<std::size_t>(i)].x);
    }
    return true;
}

// The counterpart for points sorted by x: the horizontal axis selects the run and the y values in
// it are scanned.
template <typename PointT>
bool CChartSerieBase<PointT>::GetVisibleYMinMax(double& min, double& max) const {
    if (m_ordering != 1 || !m_hAxis) return false;
    int first, last;
    if (!GetVisiblePointRange(first, last)) return false;
    min = max = m_points[static_cast<std::size_t>(first)].y;
    for (int i = first; i <= last; ++i) {
        min = std::min<double>(min, m_points[static_cast<std::size_t>(i)].y);
        max = std::max<double>(max, m_points[static_cast<std::size_t>(i)].y);
    }
    return true;
}

// Gives inclusive indices by binary search on the sort key, so it depends on SortPoints having run
// for the current ordering. For x = 10, 20, 30, 40 and an axis of 15 to 35 the result is 1 to 2.
// Unsorted points are all reported.
template <typename PointT>
bool CChartSerieBase<PointT>::GetVisiblePointRange(int& first, int& last) const {
    if (m_points.empty()) return false;
    const int n = GetPointsCount();
    if (m_ordering == 0) {
        first = 0;
        last = n - 1;
        return true;
    }
    if (m_ordering != 1 && m_ordering != 2) return false;
    CChartAxis* axis = m_ordering == 1 ? m_hAxis : m_vAxis;
    if (!axis) return false;
    const double lo = axis->GetMin(), hi = axis->GetMax();
    auto key = [this](const PointT& p) { return m_ordering == 1 ? double(p.x) : double(p.y); };
    auto a = std::lower_bound(m_points.begin(), m_points.end(), lo,
                              [&](const PointT& p, double v) { return key(p) < v; });
    auto b = std::upper_bound(m_points.begin(), m_points.end(), hi,
                              [&](double v, const PointT& p) { return v < key(p); });
    first = static_cast<int>(a - m_points.begin());
    last = static_cast<int>(b - m_points.begin()) - 1;
    // With no point in view one index is still reported: for an axis of 21 to 29 in the example
    // both searches give 2, last becomes 1 and is raised to 2.
    if (first >= n) first = n - 1;
    if (last < first) last = first;
    return true;
}

template <typename PointT>
void CChartSerieBase<PointT>::DrawLabels(QPainter& p) {
    if (m_labels.empty() || !m_hAxis || !m_vAxis) return;
    p.save();
    p.setPen(ToQColor(m_colour));
    for (const auto& [index, text] : m_labels) {
        // Labels are kept by index and may outlast a shorter set of points, so those past the end
        // are skipped.
        if (index < 0 || index >= GetPointsCount()) continue;
        const QPoint at = GetPointScreenPos(index);
        chartdraw::TextBaselineCentre(p, at.x(), at.y() - 4, text);
    }
    p.restore();
}

// Sorts the present points at once. Setting the ordering back to 0 does not bring back the
// sequence in which they were given.
template <typename PointT>
void CChartSerieBase<PointT>::SetSeriesOrdering(int ordering) {
    m_ordering = ordering;
    SortPoints();
}

template <typename PointT>
void CChartSerieBase<PointT>::SetPoints(const PointT* points, int count) {
    if (count < 0) count = 0;
    m_points.assign(points, points + count);
    SortPoints();
    RecomputeExtremes();
    m_lastDrawn = 0;
}

// The stable sort keeps points with equal keys in the order given, so repeated calls don't
// reshuffle the curve.
template <typename PointT>
void CChartSerieBase<PointT>::SortPoints() {
    if (m_ordering == 1)
        std::stable_sort(m_points.begin(), m_points.end(), [](const PointT& a, const PointT& b) { return a.x < b.x; });
    else if (m_ordering == 2)
        std::stable_sort(m_points.begin(), m_points.end(), [](const PointT& a, const PointT& b) { return a.y < b.y; });
}

template <typename PointT>
void CChartSerieBase<PointT>::RecomputeExtremes() {
    if (m_points.empty()) {
        m_xMin = m_xMax = m_yMin = m_yMax = 0;
        return;
    }
    m_xMin = m_xMax = m_points[0].x;
    m_yMin = m_yMax = m_points[0].y;
    for (const PointT& p : m_points) {
        m_xMin = std::min<double>(m_xMin, p.x);
        m_xMax = std::max<double>(m_xMax, p.x);
        m_yMin = std::min<double>(m_yMin, p.y);
        m_yMax = std::max<double>(m_yMax, p.y);
    }
}

// The template bodies are in this source file, so a further point type needs its own instantiation
// here to link.
template class CChartSerieBase<SChartXYPoint>;

// ---------------------------------------------------------------- CChartLineSerie

CChartLineSerie::CChartLineSerie(CChartCtrl* chart, int channelSign)
    : CChartXYSerie(chart), m_channelSign(channelSign) {
    // A starting size for the drawing buffer; DrawAll enlarges it when more points are needed and
    // does not shrink it.
    m_scratch.resize(6400);
}

void CChartLineSerie::SetPeaks(const std::int32_t* x, const std::int16_t* y, int count, int channelCount) {
    std::vector<SChartXYPoint> pts;
    if (x && y && count > 0) {
        pts.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) pts[static_cast<std::size_t>(i)] = {x[i], y[i]};
    }
    SetPeaks(pts.data(), static_cast<int>(pts.size()), channelCount);
}

// Switches the series to the point form. Swapping with a temporary releases the memory of the old
// values, which clear() would keep reserved.
void CChartLineSerie::SetPeaks(const SChartXYPoint* points, int count, int channelCount) {
    m_useValues = false;
    std::vector<std::int16_t>().swap(m_values);
    m_sumMin.clear();
    m_sumMax.clear();
    SetPoints(points, points ? count : 0);
    AfterPeaksChanged(channelCount);
}

void CChartLineSerie::AfterPeaksChanged(int channelCount) {
    // Refreshing is disabled while both axes re-range, so that they don't each cause a redraw. The
    // two EnableRefresh calls must stay paired, or the chart would remain disabled.
    if (m_chart) m_chart->EnableRefresh(false);
    if (m_hAxis) m_hAxis->RefreshAutoRange();
    if (m_vAxis) m_vAxis->RefreshAutoRange();
    if (m_chart) {
        m_chart->RefreshCtrl();
        m_chart->EnableRefresh(true);
    }
    m_channelCount = channelCount;
}

void CChartLineSerie::SetPeakValues(const std::int16_t* peaks, int count, int channelCount) {
    std::vector<std::int16_t> values;
    if (peaks && count > 0) values.assign(peaks, peaks + count);
    SetPeakValues(std::move(values), channelCount);
}

void CChartLineSerie::SetPeakValues(std::vector<std::int16_t>&& peaks, int channelCount) {
    if (m_ordering == 2) {
        // Ordered by level the values are points like any others.
        std::vector<SChartXYPoint> pts(peaks.size());
        for (std::size_t i = 0; i < peaks.size(); ++i) pts[i] = {static_cast<std::int32_t>(i / 2), peaks[i]};
        SetPeaks(pts.data(), static_cast<int>(pts.size()), channelCount);
        return;
    }
    std::vector<SChartXYPoint>().swap(m_points);
    m_values = std::move(peaks);
    // An empty array leaves the flag false and the series acts as one without points. The value
    // branches below rely on this when they use m_values.size() - 1 or skip the test for empty.
    m_useValues = !m_values.empty();
    m_lastDrawn = 0;
    BuildSummary();
    AfterPeaksChanged(channelCount);
}

void CChartLineSerie::BuildSummary() {
    m_sumMin.clear();
    m_sumMax.clear();
    m_valueMin = m_valueMax = 0;
    if (m_values.empty()) return;
    // The division drops an incomplete last block; ValueRange reads those values directly.
    std::size_t blocks = m_values.size() / kSummaryBase;
    if (blocks > 0) {
        std::vector<std::int16_t> mn(blocks), mx(blocks);
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::int16_t* v = m_values.data() + b * kSummaryBase;
            std::int16_t lo = v[0], hi = v[0];
            for (std::size_t i = 1; i < kSummaryBase; ++i) {
                lo = std::min(lo, v[i]);
                hi = std::max(hi, v[i]);
            }
            mn[b] = lo;
            mx[b] = hi;
        }
        m_sumMin.push_back(std::move(mn));
        m_sumMax.push_back(std::move(mx));
    }
    // Each further level joins kSummaryFan entries of the one before, until the last is too short
    // to be worth it. The references pmn and pmx point into the outer vectors, so the new level
    // may be pushed only after their last use.
    while (!m_sumMin.empty() && m_sumMin.back().size() >= 2 * kSummaryFan) {
        const std::vector<std::int16_t>& pmn = m_sumMin.back();
        const std::vector<std::int16_t>& pmx = m_sumMax.back();
        blocks = pmn.size() / kSummaryFan;
        std::vector<std::int16_t> mn(blocks), mx(blocks);
        for (std::size_t b = 0; b < blocks; ++b) {
            std::int16_t lo = pmn[b * kSummaryFan], hi = pmx[b * kSummaryFan];
            for (std::size_t i = 1; i < kSummaryFan; ++i) {
                lo = std::min(lo, pmn[b * kSummaryFan + i]);
                hi = std::max(hi, pmx[b * kSummaryFan + i]);
            }
            mn[b] = lo;
            mx[b] = hi;
        }
        m_sumMin.push_back(std::move(mn));
        m_sumMax.push_back(std::move(mx));
    }
    // Comes last because ValueRange uses the levels just built.
    ValueRange(0, m_values.size(), m_valueMin, m_valueMax);
}

// Works on the half-open range [a, b): ragged ends are scanned at the current level and the
// aligned middle passes to the next coarser one. An empty range returns lo = 32767 and hi =
// -32768.
void CChartLineSerie::ValueRange(std::size_t a, std::size_t b, std::int16_t& lo, std::int16_t& hi) const {
    lo = std::numeric_limits<std::int16_t>::max();
    hi = std::numeric_limits<std::int16_t>::min();
    auto scan = [&](const std::int16_t* mn, const std::int16_t* mx, std::size_t i, std::size_t j) {
        for (; i < j; ++i) {
            lo = std::min(lo, mn[i]);
            hi = std::max(hi, mx[i]);
        }
    };
    const std::int16_t* raw = m_values.data();
    // A length of two blocks or more guarantees that the rounded bounds don't cross. If a block
    // held 8 values, 5 to 30 would give a1 = 8 and b1 = 24: values 5 to 7 and 24 to 29 are read
    // singly, blocks 1 and 2 from the summary.
    if (m_sumMin.empty() || b - a < 2 * kSummaryBase) {
        scan(raw, raw, a, b);
        return;
    }
    std::size_t a1 = (a + kSummaryBase - 1) / kSummaryBase * kSummaryBase, b1 = b / kSummaryBase * kSummaryBase;
    scan(raw, raw, a, a1);
    scan(raw, raw, b1, b);
    a = a1 / kSummaryBase;
    b = b1 / kSummaryBase;
    for (std::size_t level = 0;; ++level) {
        const std::int16_t* mn = m_sumMin[level].data();
        const std::int16_t* mx = m_sumMax[level].data();
        if (level + 1 >= m_sumMin.size() || b - a < 2 * kSummaryFan) {
            scan(mn, mx, a, b);
            return;
        }
        a1 = (a + kSummaryFan - 1) / kSummaryFan * kSummaryFan;
        b1 = b / kSummaryFan * kSummaryFan;
        scan(mn, mx, a, a1);
        scan(mn, mx, b1, b);
        a = a1 / kSummaryFan;
        b = b1 / kSummaryFan;
    }
}

int CChartLineSerie::GetPointsCount() const {
    return m_useValues ? static_cast<int>(m_values.size()) : CChartXYSerie::GetPointsCount();
}

QPoint CChartLineSerie::GetPointScreenPos(int index) const {
    if (!m_useValues) return CChartXYSerie::GetPointScreenPos(index);
    if (index < 0 || index >= GetPointsCount() || !m_hAxis || !m_vAxis) return {};
    // The integer division is meant: values 6 and 7 both lie at x = 3.
    return QPoint(m_hAxis->ValueToScreenInt(index / 2), m_vAxis->ValueToScreenInt(m_values[static_cast<std::size_t>(index)]));
}

bool CChartLineSerie::GetSerieYMinMax(double& min, double& max) const {
    if (!m_useValues) return CChartXYSerie::GetSerieYMinMax(min, max);
    if (!m_visible) return false;
    min = m_valueMin;
    max = m_valueMax;
    return true;
}

bool CChartLineSerie::GetSerieXMinMax(double& min, double& max) const {
    if (!m_useValues) return CChartXYSerie::GetSerieXMinMax(min, max);
    if (!m_visible) return false;
    min = 0;
    // The x of the last value: 7 values end at index 6, so max is 3.
    max = static_cast<double>((m_values.size() - 1) / 2);
    return true;
}

bool CChartLineSerie::GetVisibleXMinMax(double& min, double& max) const {
    // Peak values are never ordered by level (SetPeakValues makes points then).
    return m_useValues ? false : CChartXYSerie::GetVisibleXMinMax(min, max);
}

bool CChartLineSerie::GetVisibleYMinMax(double& min, double& max) const {
    if (!m_useValues) return CChartXYSerie::GetVisibleYMinMax(min, max);
    if (m_ordering != 1 || !m_hAxis) return false;
    int first, last;
    if (!GetVisiblePointRange(first, last)) return false;
    std::int16_t lo, hi;
    // The + 1 turns the inclusive last index into the exclusive end that ValueRange takes.
    ValueRange(static_cast<std::size_t>(first), static_cast<std::size_t>(last) + 1, lo, hi);
    min = lo;
    max = hi;
    return true;
}

bool CChartLineSerie::GetVisiblePointRange(int& first, int& last) const {
    if (!m_useValues) return CChartXYSerie::GetVisiblePointRange(first, last);
    const int n = GetPointsCount();
    if (m_ordering == 0) {
        first = 0;
        last = n - 1;
        return true;
    }
    if (m_ordering != 1 || !m_hAxis) return false;
    // Value i lies at x = i / 2: the first at or after the axis' minimum and
    // the last at or before its maximum.
    const double lo = m_hAxis->GetMin(), hi = m_hAxis->GetMax();
    // Clamping to this count before the casts keeps far-off axis limits from overflowing int. For
    // an axis of 2.5 to 10.2 and enough values, a = 3 and b = 11, so the range is values 6 to 21.
    const double msCount = static_cast<double>(MsCount());
    const double a = std::clamp(std::ceil(lo), 0.0, msCount);
    const double b = std::clamp(std::floor(hi) + 1.0, 0.0, msCount);
    first = static_cast<int>(std::min<double>(2.0 * a, n));
    last = static_cast<int>(std::min<double>(2.0 * b, n)) - 1;
    if (first >= n) first = n - 1;
    if (last < first) last = first;
    return true;
}

// Peak values have an implied x and can't be sorted by level, so that ordering turns them into
// points. m_ordering must be set first, as SetPeakValues chooses its branch by it.
void CChartLineSerie::SetSeriesOrdering(int ordering) {
    if (m_useValues && ordering == 2) {
        m_ordering = ordering;
        std::vector<std::int16_t> values = std::move(m_values);
        SetPeakValues(std::move(values), m_channelCount);
        return;
    }
    CChartXYSerie::SetSeriesOrdering(ordering);
}

bool CChartLineSerie::TakeScreenScale(SScreenScale& scale) const {
    if (!m_hAxis || !m_vAxis) return false;
    const CChartAxis& H = *m_hAxis;
    const CChartAxis& V = *m_vAxis;
    // An axis without extent would make the scales below divide by zero.
    if (H.GetMax() == H.GetMin() || V.GetMax() == V.GetMin()) return false;
    scale.xScale = H.GetLength() / (H.GetMax() - H.GetMin());
    scale.yScale = V.GetLength() / (V.GetMax() - V.GetMin());
    scale.hStart = H.GetStartPos();
    scale.vStart = V.GetStartPos();
    scale.vMin = V.GetMin();
    scale.stereo = m_channelCount == 2;
    return true;
}

void CChartLineSerie::ComputeScreenPoints() {
    if (!m_useValues) {
        ComputeAllScreenPoints();
        return;
    }
    SScreenScale scale;
    if (!TakeScreenScale(scale)) return;
    // Kept so that later pans add columns at exactly the scale of those already in m_screen.
    m_scale = scale;
    int from, to;
    NeededColumns(scale, from, to);
    // The columns on the plot's edges too, which the drawing leaves out.
    ComputeColumns(scale, from - 2, to + 2);
}

// Converts the plot's limits into column numbers counted from x = 0. With hStart and xLeft at 50,
// xRight at 850 and a shift of -200, from is 201 and to is 999; from itself is exclusive, to
// inclusive.
void CChartLineSerie::NeededColumns(const SScreenScale& scale, int& from, int& to) const {
    const int xLeft = m_hAxis->ValueToScreen(m_hAxis->GetMin());
    const int xRight = m_hAxis->ValueToScreen(m_hAxis->GetMax());
    const int shift = m_hAxis->ValueToScreen(0) - xLeft;
    // As DrawAll picks them: x + shift in (xLeft + 1, xRight - 1].
    from = xLeft + 1 - shift - scale.hStart;
    to = xRight - 1 - shift - scale.hStart;
}

std::int64_t CChartLineSerie::FirstMsOfColumn(double xScale, std::int64_t column) const {
    // The smallest ms m with (int)(m x xScale) >= column, the column test of
    // the whole-song compaction.
    const std::int64_t count = MsCount();
    if (column <= 0) return 0;
    // The division is only a first guess, since rounding can put it off; the two loops correct it
    // with the same truncation as the drawing. For a scale of 0.3 and column 2 the guess is 6,
    // whose column is 1, so the result is 7.
    std::int64_t m = static_cast<std::int64_t>(std::floor(static_cast<double>(column) / xScale));
    m = std::clamp<std::int64_t>(m, 0, count);
    auto col = [&](std::int64_t ms) { return static_cast<std::int64_t>(static_cast<int>(static_cast<double>(ms) * xScale)); };
    while (m > 0 && col(m - 1) >= column) --m;
    while (m < count && col(m) < column) ++m;
    return m;
}

// Replaces m_screen by the columns from to to, both inclusive, cut to those the song has.
// m_firstColumn and m_endColumn record the half-open range held, which DrawAll compares with what
// it needs.
void CChartLineSerie::ComputeColumns(const SScreenScale& scale, int from, int to) {
    const std::int64_t count = MsCount();
    if (count <= 0 || scale.xScale <= 0.0) return;
    const int lastColumn = static_cast<int>(static_cast<double>(count - 1) * scale.xScale);
    const int first = std::clamp(from, 0, lastColumn + 1);
    const int end = std::clamp(to + 1, first, lastColumn + 1);
    m_firstColumn = first;
    m_endColumn = end;
    m_screen.clear();
    // Stereo peaks are drawn at their own size and moved into their half later; mono peaks are
    // doubled, so that on an axis of -65536 to 65536 one channel fills the height.
    auto sy = [&](std::int16_t y) {
        return scale.stereo ? scale.vStart - static_cast<int>(y * scale.yScale - scale.vMin * scale.yScale)
                            : scale.vStart - static_cast<int>((2.0 * y - scale.vMin) * scale.yScale);
    };
    const std::size_t n = m_values.size();
    std::int64_t m0 = FirstMsOfColumn(scale.xScale, first);
    for (int c = first; c < end && m0 < count; ++c) {
        const std::int64_t m1 = FirstMsOfColumn(scale.xScale, static_cast<std::int64_t>(c) + 1);
        // At more than one pixel per millisecond some columns hold no value. They get no points,
        // and the polyline bridges them.
        if (m1 > m0) {
            std::int16_t lo, hi;
            ValueRange(static_cast<std::size_t>(2 * m0), std::min(n, static_cast<std::size_t>(2 * m1)), lo, hi);
            const int a = sy(lo), b = sy(hi);
            // The lowest peak on screen first, then the highest.
            m_screen.emplace_back(c + scale.hStart, std::max(a, b));
            m_screen.emplace_back(c + scale.hStart, std::min(a, b));
        }
        m0 = m1;
    }
    m_screenCount = static_cast<int>(m_screen.size());
}

void CChartLineSerie::ComputeAllScreenPoints() {
    if (m_points.empty() || !m_hAxis || !m_vAxis) return;
    SScreenScale scale;
    if (!TakeScreenScale(scale)) return;
    const double xScale = scale.xScale, yScale = scale.yScale, vMin = scale.vMin;
    const int hStart = scale.hStart, vStart = scale.vStart;
    const bool stereo = scale.stereo;

    std::vector<QPoint> out;
    // Two points per column; a column never holds fewer than one point.
    const double span = (m_xMax - m_xMin) * xScale + 2;
    // Merely a capacity: the smaller of two entries per point and about two per pixel column, so a
    // long song zoomed out does not reserve memory for all its points.
    out.reserve(static_cast<std::size_t>(std::min<double>(2.0 * m_points.size(), 2.0 * span + 4)));
    int column = -999999;
    for (const SChartXYPoint& pt : m_points) {
        const int sx = static_cast<int>(pt.x * xScale) + hStart;
        const int sy = stereo ? vStart - static_cast<int>(pt.y * yScale - vMin * yScale)
                              : vStart - static_cast<int>((2.0 * pt.y - vMin) * yScale);
        // A new column starts with the same point twice, as its low and its high. Points at screen
        // y 100, 90 and 120 in one column end as 120 and 90, as y grows downwards.
        if (sx != column) {
            column = sx;
            out.emplace_back(sx, sy);
            out.emplace_back(sx, sy);
        } else {
            QPoint& low = out[out.size() - 2];
            QPoint& high = out[out.size() - 1];
            if (sy > low.y()) low.setY(sy);
            if (sy < high.y()) high.setY(sy);
        }
    }
    m_screen.swap(out);
    m_screenCount = static_cast<int>(m_screen.size());
}

// The index of the first screen point right of limit, or the count if there is none. The binary
// search needs m_screen in ascending x.
int CChartLineSerie::FindScreenIndex(int limit) const {
    auto it = std::upper_bound(m_screen.begin(), m_screen.begin() + m_screenCount, limit,
                               [](int v, const QPoint& p) { return v < p.x(); });
    return static_cast<int>(it - m_screen.begin());
}

void CChartLineSerie::DrawAll(QPainter& p) {
    if (!m_visible || !m_hAxis || !m_vAxis) return;
    int first, last;
    if (!GetVisiblePointRange(first, last)) return;
    // One neighbour on each side is included, so that a segment crossing the edge of the view
    // still counts when fewer than two points lie inside.
    if (first > 0) --first;
    if (last < GetPointsCount() - 1) ++last;
    if (last - first < 1) return;

    QPen pen(ToQColor(m_colour));
    if (m_penStyle == 0) {
        // Width 0 is Qt's cosmetic pen, one pixel wide under any transformation.
        pen.setWidth(m_penWidth <= 1 ? 0 : m_penWidth);
    } else {
        pen.setWidth(m_penWidth);
        pen.setStyle(static_cast<Qt::PenStyle>(std::clamp(m_penStyle, 1, 5)));
    }
    p.save();
    p.setBackgroundMode(Qt::TransparentMode);
    p.setPen(pen);

    // A reference to the axis' own counter, shared by the series on that axis: each one drawn
    // while it is above zero recomputes its points and takes one off.
    int& countdown = m_hAxis->RecomputeCountdown();
    if (countdown != 0 || m_screenCount == 0) {
        // A series drawn before any zoom recomputes on its own without
        // driving the countdown below zero.
        if (countdown > 0) --countdown;
        ComputeScreenPoints();
    } else if (m_useValues) {
        // A pan past the columns computed at this zoom adds those now in
        // view, at the same zoom.
        int from, to;
        NeededColumns(m_scale, from, to);
        const int lastColumn = static_cast<int>(static_cast<double>(MsCount() - 1) * m_scale.xScale);
        const int lo = std::max(from + 1, 0), hi = std::min(to, lastColumn);
        // The first test skips views that lie wholly outside the song, where recomputing would
        // yield nothing to draw.
        if (lo <= hi && (lo < m_firstColumn || hi >= m_endColumn)) {
            // A screen's width either side, so that the next steps of a
            // scroll draw from these points.
            const int width = std::max(1, to - from);
            ComputeColumns(m_scale, from - width, to + width);
        }
    }

    const int xLeft = m_hAxis->ValueToScreen(m_hAxis->GetMin());
    const int xRight = m_hAxis->ValueToScreen(m_hAxis->GetMax());
    // The screen points are stored as if x = 0 were at the axis' start, so this one offset
    // accounts for the whole pan.
    const int shift = m_hAxis->ValueToScreen(0) - xLeft;
    int yShift = 0;
    if (m_channelCount == 2) {
        // A quarter of the plot height moves a stereo channel from the middle to the centre of its
        // half: 400 pixels give 100, and m_channelSign sets the direction.
        yShift = ((m_vAxis->ValueToScreen(m_vAxis->GetMin()) - m_vAxis->ValueToScreen(m_vAxis->GetMax())) / 4) *
                 m_channelSign;
    }
    const int lo = FindScreenIndex(xLeft + 1 - shift);
    const int hi = FindScreenIndex(xRight - 1 - shift);
    const int n = hi - lo;
    if (n > 0) {
        if (m_scratch.size() < static_cast<std::size_t>(n)) m_scratch.resize(static_cast<std::size_t>(n));
        const QPoint* src = m_screen.data() + lo;
        QPoint* dst = m_scratch.data();
        // The shifted points go to a separate buffer because m_screen must keep its unpanned
        // positions for the next draw.
        for (int i = 0; i < n; ++i) dst[i] = QPoint(src[i].x() + shift, src[i].y() + yShift);
        // FastPolyline knows neither width nor dashes; if it declines, nothing has been drawn yet
        // and the painter draws the line instead.
        const bool plain = m_penStyle == 0 && m_penWidth <= 1;
        if (!plain || !FastPolyline(p, dst, n, ToQColor(m_colour).rgb() & 0xFFFFFFu)) p.drawPolyline(dst, n);
    }
    p.restore();
}

void CChartLineSerie::DrawNewPoints(QPainter& p) {
    // The waveform is always drawn whole.
    DrawAll(p);
    m_lastDrawn = std::max(0, GetPointsCount() - 1);
}

void CChartLineSerie::DrawLegendSample(QPainter& p, const ChartRect& r) const {
    if (m_name.empty()) return;
    p.save();
    QPen pen(ToQColor(m_colour));
    pen.setWidth(m_penWidth <= 1 ? 0 : m_penWidth);
    p.setPen(pen);
    const int y = r.top + r.Height() / 2;
    p.drawLine(r.left, y, r.right - 1, y);
    p.restore();
}

// Tests the segments in view one by one. It can return true with index still -1: the mouse is then
// on the line but not near either end of the segment.
bool CChartLineSerie::HitTest(const QPoint& point, int& index) const {
    index = -1;
    int first, last;
    if (!GetVisiblePointRange(first, last)) return false;
    if (first > 0) --first;
    if (last < GetPointsCount() - 1) ++last;
    for (int i = first; i < last; ++i) {
        const QPoint a = GetPointScreenPos(i), b = GetPointScreenPos(i + 1);
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        const double len2 = dx * dx + dy * dy;
        // The position of the nearest point along the segment, 0 at a and 1 at b. For a = (0,0), b
        // = (10,0) and the mouse at (4,2), t is 0.4, the distance 2 is a hit, and a is within 5
        // pixels while b is not. A segment of no length is tested as its point a.
        double t = len2 > 0 ? ((point.x() - a.x()) * dx + (point.y() - a.y()) * dy) / len2 : 0.0;
        if (t < 0 || t > 1) continue;
        const double fx = a.x() + t * dx, fy = a.y() + t * dy;
        if (std::fabs(point.x() - fx) > 3 || std::fabs(point.y() - fy) > 3) continue;
        if (std::abs(point.x() - b.x()) <= 5 && std::abs(point.y() - b.y()) <= 5) index = i + 1;
        else if (std::abs(point.x() - a.x()) <= 5 && std::abs(point.y() - a.y()) <= 5) index = i;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- CPropertiesBitmap

int CPropertiesBitmap::LoadBitmap(int resourceId) {
    // The id becomes a Qt resource path, 12 giving ":/bitmaps/12.png"; if that can't be loaded the
    // pixmap is null and the result 0.
    QPixmap pm(QStringLiteral(":/bitmaps/%1.png").arg(resourceId));
    return Attach(pm);
}

// Returns 1 when the pixmap was taken. A null one returns 0 and leaves the previous picture and
// its size in place.
int CPropertiesBitmap::Attach(const QPixmap& pixmap) {
    if (pixmap.isNull()) return 0;
    m_pixmap = pixmap;
    m_width = pixmap.width();
    m_height = pixmap.height();
    return 1;
}
