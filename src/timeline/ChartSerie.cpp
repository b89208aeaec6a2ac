#include "timeline/ChartSerie.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "timeline/ChartAxis.h"
#include "timeline/ChartCtrl.h"
#include "widgets/QtColor.h"

using vl4::ui::ToQColor;

namespace {
unsigned g_nextSerieId = 0;

// A one-pixel solid polyline written straight into a 32-bit picture: the
// waveform is thousands of short vertical runs, which the general stroker
// draws several times slower. Returns false (nothing drawn) whenever the
// painter is in a state this path does not cover.
bool FastPolyline(QPainter& p, const QPoint* pts, int n, QRgb colour) {
    QPaintDevice* dev = p.device();
    if (!dev || dev->devType() != QInternal::Image) return false;
    auto* img = static_cast<QImage*>(dev);
    const QImage::Format f = img->format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
        return false;
    if (!img->isDetached() || img->devicePixelRatio() != 1.0) return false;
    if (!p.transform().isIdentity() || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
        p.testRenderHint(QPainter::Antialiasing) || p.opacity() != 1.0)
        return false;
    QRect clip = img->rect();
    if (p.hasClipping()) {
        const QRegion r = p.clipRegion();
        if (r.rectCount() != 1) return false;
        clip &= r.boundingRect();
    }
    if (clip.isEmpty() || n <= 0) return true;
    const int cl = clip.left(), cr = clip.right(), ct = clip.top(), cb = clip.bottom();
    const int stride = static_cast<int>(img->bytesPerLine() / 4);
    auto* bits = reinterpret_cast<QRgb*>(img->bits());
    const QRgb c = 0xFF000000u | colour;
    auto plot = [&](int x, int y) {
        if (x >= cl && x <= cr && y >= ct && y <= cb) bits[y * stride + x] = c;
    };
    auto line = [&](int x0, int y0, int x1, int y1) {
        if (x0 == x1) {
            if (x0 < cl || x0 > cr) return;
            int a = std::max(std::min(y0, y1), ct), b = std::min(std::max(y0, y1), cb);
            for (QRgb* q = bits + a * stride + x0; a <= b; ++a, q += stride) *q = c;
            return;
        }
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
    if (n == 1) plot(pts[0].x(), pts[0].y());
    for (int i = 0; i + 1 < n; ++i) line(pts[i].x(), pts[i].y(), pts[i + 1].x(), pts[i + 1].y());
    return true;
}
}  // namespace

// ---------------------------------------------------------------- CChartSerie

CChartSerie::CChartSerie(CChartCtrl* chart) : m_chart(chart), m_id(g_nextSerieId++) {}

CChartSerie::~CChartSerie() {
    if (m_hAxis) m_hAxis->UnregisterSerie(this);
    if (m_vAxis) m_vAxis->UnregisterSerie(this);
}

void CChartSerie::SetColor(vl4::ui::ColorRef colour) {
    m_colour = colour;
    if (m_chart) m_chart->RefreshCtrl();
}

void CChartSerie::DetachAxis(CChartAxis* axis) {
    if (m_hAxis == axis) m_hAxis = nullptr;
    if (m_vAxis == axis) m_vAxis = nullptr;
}

// ---------------------------------------------------------------- CChartSerieBase

template <typename PointT>
QPoint CChartSerieBase<PointT>::GetPointScreenPos(int index) const {
    if (index < 0 || index >= GetPointsCount() || !m_hAxis || !m_vAxis) return {};
    const PointT& pt = m_points[static_cast<std::size_t>(index)];
    return QPoint(m_hAxis->ValueToScreenInt(pt.x), m_vAxis->ValueToScreenInt(pt.y));
}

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
        if (index < 0 || index >= GetPointsCount()) continue;
        const QPoint at = GetPointScreenPos(index);
        chartdraw::TextBaselineCentre(p, at.x(), at.y() - 4, text);
    }
    p.restore();
}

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

template class CChartSerieBase<SChartXYPoint>;

// ---------------------------------------------------------------- CChartLineSerie

CChartLineSerie::CChartLineSerie(CChartCtrl* chart, int channelSign)
    : CChartXYSerie(chart), m_channelSign(channelSign) {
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

void CChartLineSerie::SetPeaks(const SChartXYPoint* points, int count, int channelCount) {
    SetPoints(points, points ? count : 0);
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
    std::vector<SChartXYPoint> pts;
    if (peaks && count > 0) {
        pts.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) pts[static_cast<std::size_t>(i)] = {i / 2, peaks[i]};
    }
    SetPeaks(pts.data(), static_cast<int>(pts.size()), channelCount);
}

void CChartLineSerie::ComputeScreenPoints() {
    if (m_points.empty() || !m_hAxis || !m_vAxis) return;
    const CChartAxis& H = *m_hAxis;
    const CChartAxis& V = *m_vAxis;
    if (H.GetMax() == H.GetMin() || V.GetMax() == V.GetMin()) return;
    const double xScale = H.GetLength() / (H.GetMax() - H.GetMin());
    const double yScale = V.GetLength() / (V.GetMax() - V.GetMin());
    const int hStart = H.GetStartPos();
    const int vStart = V.GetStartPos();
    const double vMin = V.GetMin();
    const bool stereo = m_channelCount == 2;

    std::vector<QPoint> out;
    // Two points per column; a column never holds fewer than one point.
    const double span = (m_xMax - m_xMin) * xScale + 2;
    out.reserve(static_cast<std::size_t>(std::min<double>(2.0 * m_points.size(), 2.0 * span + 4)));
    int column = -999999;
    for (const SChartXYPoint& pt : m_points) {
        const int sx = static_cast<int>(pt.x * xScale) + hStart;
        const int sy = stereo ? vStart - static_cast<int>(pt.y * yScale - vMin * yScale)
                              : vStart - static_cast<int>((2.0 * pt.y - vMin) * yScale);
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

int CChartLineSerie::FindScreenIndex(int limit) const {
    auto it = std::upper_bound(m_screen.begin(), m_screen.begin() + m_screenCount, limit,
                               [](int v, const QPoint& p) { return v < p.x(); });
    return static_cast<int>(it - m_screen.begin());
}

void CChartLineSerie::DrawAll(QPainter& p) {
    if (!m_visible || !m_hAxis || !m_vAxis) return;
    int first, last;
    if (!GetVisiblePointRange(first, last)) return;
    if (first > 0) --first;
    if (last < GetPointsCount() - 1) ++last;
    if (last - first < 1) return;

    QPen pen(ToQColor(m_colour));
    if (m_penStyle == 0) {
        pen.setWidth(m_penWidth <= 1 ? 0 : m_penWidth);
    } else {
        pen.setWidth(m_penWidth);
        pen.setStyle(static_cast<Qt::PenStyle>(std::clamp(m_penStyle, 1, 5)));
    }
    p.save();
    p.setBackgroundMode(Qt::TransparentMode);
    p.setPen(pen);

    int& countdown = m_hAxis->RecomputeCountdown();
    if (countdown != 0 || m_screenCount == 0) {
        // A series drawn before any zoom recomputes on its own without
        // driving the countdown below zero.
        if (countdown > 0) --countdown;
        ComputeScreenPoints();
    }

    const int xLeft = m_hAxis->ValueToScreen(m_hAxis->GetMin());
    const int xRight = m_hAxis->ValueToScreen(m_hAxis->GetMax());
    const int shift = m_hAxis->ValueToScreen(0) - xLeft;
    int yShift = 0;
    if (m_channelCount == 2) {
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
        for (int i = 0; i < n; ++i) dst[i] = QPoint(src[i].x() + shift, src[i].y() + yShift);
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
    QPixmap pm(QStringLiteral(":/bitmaps/%1.png").arg(resourceId));
    return Attach(pm);
}

int CPropertiesBitmap::Attach(const QPixmap& pixmap) {
    if (pixmap.isNull()) return 0;
    m_pixmap = pixmap;
    m_width = pixmap.width();
    m_height = pixmap.height();
    return 1;
}
