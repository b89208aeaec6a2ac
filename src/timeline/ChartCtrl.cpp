/*
 * Draws the whole timeline into an off-screen picture, which paintEvent then copies to the window.
 * Axes, series, marks, selection and cursor are laid out and drawn by RefreshCtrl and DrawChart,
 * and hit testing uses the plot rectangle that the last drawing left in m_plot. Callers give times
 * in seconds, while the time axis and m_cursor count milliseconds. Methods that change several
 * things wrap themselves in EnableRefresh(false) and EnableRefresh(true), so that one redraw
 * follows. Mouse input either pans the view here or is sent on as messages to the owner window.
 */
#include "timeline/ChartCtrl.h"

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "timeline/MarksDrawing.h"
#include "widgets/QtColor.h"

using vl4::ui::ColorRef;
using vl4::ui::ToQColor;

namespace {
constexpr ColorRef kSerieColours[10] = {0x0000FF, 0x009600, 0xFF0000, 0x00FFFF, 0xFFFF00,
                                        0x0080FF, 0x800080, 0x008080, 0xFF00FF, 0x808040};
constexpr ColorRef kSelectionColour = 0xFF0000;
constexpr ColorRef kSelectionEdgeColour = 0x00FF00;

// A pen of width 0 is cosmetic in Qt: it stays one pixel wide under any painter transform.
QPen CosmeticPen(ColorRef c) {
    QPen pen(ToQColor(c));
    pen.setWidth(0);
    return pen;
}
}  // namespace

// The skin pointer is kept, not copied, so the eight images must outlive the chart. Giving the
// chart marks of its own here means m_marks is never null later, which the drawing and hit-test
// code relies on.
CChartCtrl::CChartCtrl(const CPropertiesBitmap* skin, QWidget* parent)
    : QWidget(parent), m_skin(skin),
      m_background(vl4::ui::FromQColor(QApplication::palette().color(QPalette::Button))) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends move events only while a button is down, and the owner would hear
    // nothing of plain hovering.
    setMouseTracking(true);
    m_followMode = 1;
    // Negative ends mean that there is no selection; time 0 is a valid start.
    m_selStart = m_selEnd = -1.0;
    m_selPart = 3;
    auto own = std::make_shared<CSongMarks>();
    own->InitEqSettings(CEqSettings::kKindEq);
    SetMarks(std::move(own));
}

CChartCtrl::~CChartCtrl() {
    // The marks are shared and may outlive the chart, and the listener captures this, so it has to
    // be removed first.
    if (m_marks) m_marks->Unsubscribe(m_marksListener);
    delete m_labelFont;
    m_labelFont = nullptr;
    // The series were given pointers to their axes, so they are deleted while the axes still
    // exist.
    for (auto& [id, s] : m_series) delete s;
    m_series.clear();
    for (CChartAxis*& a : m_axes) {
        delete a;
        a = nullptr;
    }
}

// ---------------------------------------------------------------- set-up

void CChartCtrl::SetLabelFont(int height, int redraw) {
    QFont* f = new QFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // Qt accepts only pixel sizes above zero, hence the lower bound of 1.
    f->setPixelSize(std::max(1, height));
    f->setWeight(QFont::Normal);
    delete m_labelFont;
    m_labelFont = f;
    if (redraw == 1) RefreshCtrl();
}

void CChartCtrl::SetMarks(std::shared_ptr<CSongMarks> marks) {
    // A null argument keeps the current marks, so m_marks stays usable without checks.
    if (!marks) return;
    // The listener handle belongs to the old marks and must be given back before m_marks is
    // replaced.
    if (m_marks) m_marks->Unsubscribe(m_marksListener);
    m_marks = std::move(marks);
    // The target holds an index into the old lists, which means nothing in the new ones.
    m_dragTarget = nullptr;
    m_marksListener = m_marks->Subscribe([this](const CSongMarks::SChange& c) { OnMarksChanged(c); });
    RefreshCtrl();
}

void CChartCtrl::OnMarksChanged(const CSongMarks::SChange& change) {
    // A loop or marker under the mouse may be gone.
    if (change.removed && m_dragTarget &&
        ((change.loops && m_dragTarget->kind == 1) || (change.markers && m_dragTarget->kind == 0)))
        m_dragTarget = nullptr;
    // Changes that concern neither loops nor markers do not alter the picture, so they cause no
    // redraw.
    if (change.loops || change.markers) RefreshCtrl();
}

// Calls must come in pairs and may nest. From a count of 1, two disabling calls lead to -1; the
// first enabling call gives 0 and still draws nothing, the second gives 1 and makes one redraw,
// provided one was requested meanwhile.
void CChartCtrl::EnableRefresh(bool enable) {
    m_refreshCounter += enable ? 1 : -1;
    if (m_refreshCounter >= 1 && m_refreshPending) {
        m_refreshPending = false;
        RefreshCtrl();
    }
}

CChartStandardAxis* CChartCtrl::CreateStandardAxis(int side) {
    auto* axis = new CChartStandardAxis(this);
    AttachAxis(axis, side);
    return axis;
}

// The chart takes ownership and deletes a different axis already on that side. AddSerie looks the
// axes up just once, so attach them before adding series, as SetupStandardChart does.
void CChartCtrl::AttachAxis(CChartAxis* axis, int side) {
    if (side < 0 || side > 3 || !axis) return;
    if (m_axes[side] && m_axes[side] != axis) delete m_axes[side];
    axis->SetParent(this);
    axis->SetSecondary(side == kRight || side == kTop);
    axis->SetHorizontal(side == kBottom || side == kTop);
    axis->CreateScrollBar();
    m_axes[side] = axis;
}

CChartLineSerie* CChartCtrl::CreateLineSerie(int channelSign, bool secondaryHorizontal, bool secondaryVertical) {
    auto* serie = new CChartLineSerie(this, channelSign);
    AddSerie(serie, secondaryHorizontal, secondaryVertical);
    return serie;
}

// The chart owns the series from here on and files it under its own id. A side without an axis is
// passed on as null and skipped below.
void CChartCtrl::AddSerie(CChartSerie* serie, bool secondaryHorizontal, bool secondaryVertical) {
    CChartAxis* h = m_axes[secondaryHorizontal ? kTop : kBottom];
    CChartAxis* v = m_axes[secondaryVertical ? kRight : kLeft];
    serie->SetAxes(h, v);
    serie->SetPlottingRect(m_plot);
    // Picked by the number of series before this one is added: the first gets entry 0, and the
    // eleventh gets entry 0 again.
    const ColorRef colour = kSerieColours[m_series.size() % 10];
    EnableRefresh(false);
    serie->SetColor(colour);
    m_series[serie->GetSerieId()] = serie;
    if (h) {
        h->RegisterSerie(serie);
        h->RefreshAutoRange();
    }
    if (v) {
        v->RegisterSerie(serie);
        v->RefreshAutoRange();
    }
    RefreshCtrl();
    EnableRefresh(true);
}

CChartSerie* CChartCtrl::GetSerie(unsigned number) const {
    auto it = m_series.find(number);
    return it == m_series.end() ? nullptr : it->second;
}

void CChartCtrl::RefreshAllAxes() {
    for (CChartAxis* a : m_axes) {
        if (!a) continue;
        a->RefreshScrollBar();
        a->RefreshAutoRange();
    }
}

void CChartCtrl::SetupStandardChart(int labelFontHeight) {
    SetLabelFont(labelFontHeight, 0);
    EnableRefresh(false);
    SetBackgroundColor(0xEDD2BA);
    RefreshCtrl();
    auto* time = CreateStandardAxis(kBottom);
    // In milliseconds, so the view does not ask for less than half a second.
    time->SetMinSpan(500.0);
    time->SetTimeLabels(true);
    time->SetTickIncrement(true, 0);
    // DrawChart leaves out markers, loops and their hover panels unless this axis is set.
    SetMarksAxis(time);
    auto* level = CreateStandardAxis(kLeft);
    // The range is 131072 wide, twice the 65536 values of a 16-bit sample, and the step of 16384
    // divides it into eight parts.
    level->SetMinMax(-65536, 65536);
    level->SetTickIncrement(false, 16384);
    level->SetDisplayMode(2);
    m_leftSerie = CreateLineSerie(-1, false, false);
    m_rightSerie = CreateLineSerie(1, false, false);
    m_leftSerie->SetSeriesOrdering(0);
    m_rightSerie->SetSeriesOrdering(0);
    // Replaces the palette colours that AddSerie has just given out.
    m_leftSerie->SetColor(0xFF0080);
    m_rightSerie->SetColor(0xFF0040);
    SetPosition(0.0, 1);
    EnableRefresh(true);
}

void CChartCtrl::LoadSongPeaks(double seconds, int channels, const std::int16_t* left, const std::int16_t* right,
                               int count) {
    // A null pointer or a count of zero or less becomes an empty vector, which the other overload
    // takes as no data for that channel.
    const auto copy = [count](const std::int16_t* values) {
        return values && count > 0 ? std::vector<std::int16_t>(values, values + count) : std::vector<std::int16_t>();
    };
    LoadSongPeaks(seconds, channels, copy(left), copy(right));
}

// Old peaks go first, then length and channel count are set, then the new peaks, and the view
// comes last because it needs both the length and the display mode. The right channel is used only
// when channels is 2.
void CChartCtrl::LoadSongPeaks(double seconds, int channels, std::vector<std::int16_t>&& left,
                               std::vector<std::int16_t>&& right) {
    // A long song's peaks are the largest thing the window holds: handed
    // over, never copied.
    EnableRefresh(false);
    // Drops the selection, whose times belonged to the previous song.
    SetSelection(-1, -1, 3);
    m_dragTarget = nullptr;
    if (m_leftSerie) m_leftSerie->SetPeaks(nullptr, nullptr, 0, 0);
    if (m_rightSerie) m_rightSerie->SetPeaks(nullptr, nullptr, 0, 0);
    SetSongLength(seconds);
    for (int side : {kLeft, kBottom})
        if (m_axes[side]) m_axes[side]->SetDisplayMode(channels);
    if (m_leftSerie && !left.empty()) m_leftSerie->SetPeakValues(std::move(left), channels);
    if (m_rightSerie && !right.empty() && channels == 2) m_rightSerie->SetPeakValues(std::move(right), 2);
    // A negative length asks for the whole song, and mode 0 ignores the centre argument.
    SetViewWindow(-1.0, 0, 0.0);
    EnableRefresh(true);
}

// Channel 0 is the left one, any other number the right. The result is a reference, not a copy, so
// it should be read before the next load; the static empty vector stands in while there is no
// series.
const std::vector<std::int16_t>& CChartCtrl::SongPeaks(int channel) const {
    static const std::vector<std::int16_t> kNone;
    const CChartLineSerie* serie = channel == 0 ? m_leftSerie : m_rightSerie;
    return serie ? serie->PeakValues() : kNone;
}

// ---------------------------------------------------------------- drawing

void CChartCtrl::RefreshCtrl(int keepEnd) {
    if (width() <= 0 || height() <= 0) return;
    // While redrawing is blocked the request is only noted, and EnableRefresh carries it out
    // later.
    if (m_refreshCounter < 1) {
        m_refreshPending = true;
        return;
    }
    const ChartRect client{0, 0, width(), height()};
    // A fallback: DrawChart returns early without a time axis, and then the whole client area
    // counts as the plot.
    m_plot = client;
    if (m_picture.size() != size()) {
        // A new size: the waveform's screen points depend on the plot's size,
        // so every series recomputes them once the axes took the new size.
        if (!m_picture.isNull() && m_axes[kBottom]) m_axes[kBottom]->InvalidateSeriesPoints();
        m_picture = QImage(size(), QImage::Format_RGB32);
    }
    {
        // The block ends this painter before the picture is used for anything else.
        QPainter p(&m_picture);
        DrawBackground(p, client);
        const ChartRect inner{client.left + 3, client.top + 3, client.right - 3, client.bottom - 3};
        DrawChart(keepEnd, p, inner);
    }
    for (CChartAxis* a : m_axes)
        if (a) a->PositionScrollBar();
    update();
}

// Paints the plain colour first, then the four edges, and the corners last so that they cover the
// ends of the edges. Skin entries 0 to 3 are the corners, 4 to 7 the left, top, right and bottom
// edges.
void CChartCtrl::DrawBackground(QPainter& p, const ChartRect& r) {
    p.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), ToQColor(m_background));
    if (!m_skin) return;
    const CPropertiesBitmap& tl = m_skin[0];
    const CPropertiesBitmap& tr = m_skin[1];
    const CPropertiesBitmap& bl = m_skin[2];
    const CPropertiesBitmap& br = m_skin[3];
    const CPropertiesBitmap& le = m_skin[4];
    const CPropertiesBitmap& te = m_skin[5];
    const CPropertiesBitmap& re = m_skin[6];
    const CPropertiesBitmap& be = m_skin[7];
    auto blit = [&p](const CPropertiesBitmap& b, int x, int y, int w, int h) {
        if (b.IsNull() || w <= 0 || h <= 0) return;
        // Images are cropped, never stretched, so an edge strip shorter than the chart leaves
        // plain background beyond its end.
        p.drawPixmap(QPoint(x, y), b.Pixmap(), QRect(0, 0, std::min(w, b.m_width), std::min(h, b.m_height)));
    };
    blit(le, 0, 0, le.m_width, r.bottom);
    blit(te, 0, 0, r.right, te.m_height);
    blit(re, r.right - re.m_width, 0, re.m_width, r.bottom);
    blit(be, 0, r.bottom - be.m_height, r.right, be.m_height);
    blit(tl, 0, 0, tl.m_width, tl.m_height);
    blit(tr, r.right - tr.m_width, 0, tr.m_width, tr.m_height);
    blit(bl, 0, r.bottom - bl.m_height, bl.m_width, bl.m_height);
    blit(br, r.right - br.m_width, r.bottom - br.m_height, br.m_width, br.m_height);
}

// Works in two passes, because each axis may take room from the plot. Everything after them is
// painted in layers, each over the one before: series, selection, markers, loops, cursor, hover
// panel and series labels.
void CChartCtrl::DrawChart(int keepEnd, QPainter& p, const ChartRect& rect) {
    if (!m_axes[kBottom]) return;
    ChartRect P = rect;
    P.top += kBandHeight;
    // ClipMargin can change P for each axis in turn, so an early axis was sized against a plot
    // that is no longer right.
    for (CChartAxis* a : m_axes) {
        if (!a) continue;
        a->SetAxisSize(keepEnd != 0, rect, P);
        a->RefreshAxis();
        a->ClipMargin(rect, P, p);
    }
    // Has to be stored before the selection and the cursor are drawn, since both read m_plot.
    m_plot = P;
    // Now that P is final, every axis is sized and refreshed again before it draws.
    for (CChartAxis* a : m_axes) {
        if (!a) continue;
        a->SetAxisSize(keepEnd != 0, rect, P);
        a->RefreshAxis();
        a->Draw(p, P);
    }
    const ChartRect seriesRect{P.left, P.top, P.right + 1, P.bottom + 1};
    for (auto& [id, s] : m_series) {
        s->SetPlottingRect(seriesRect);
        s->DrawAll(p);
    }
    p.save();
    // Hides whatever falls beside the plot, such as the cursor line when its time is out of view.
    // The restore at the end lifts the clip.
    p.setClipRect(QRect(P.left + 1, P.top, P.Width() - 1, P.Height()));
    DrawSelection(p);
    if (m_marksAxis) {
        chartdraw::DrawMarkers(p, P, m_marks->Markers(), *m_marksAxis, m_labelFont);
        chartdraw::DrawLoops(p, P, m_marks->Loops(), *m_marksAxis, m_labelFont);
    }

    // Position cursor.
    const int cx = GetCursorPixel();
    p.setPen(CosmeticPen(0xFFFFFF));
    p.drawLine(cx, P.top + 1, cx, P.bottom - 2);

    // Only a marker or the start of a loop has a panel. UpdateHoverCursorAt uses the same rule to
    // decide on a redraw, so change both together.
    if (m_dragTarget && m_marksAxis) {
        if (m_dragTarget->kind == 1 && m_dragTarget->edge == 0)
            chartdraw::DrawLoopHoverPanel(p, P, m_marks->Loops(), *m_marksAxis, m_dragTarget->index);
        else if (m_dragTarget->kind == 0)
            chartdraw::DrawMarkerHoverPanel(p, P, m_marks->Markers(), *m_marksAxis, m_dragTarget->index);
    }
    for (auto& [id, s] : m_series) s->DrawLabels(p);
    p.restore();
}

void CChartCtrl::DrawSelection(QPainter& p) {
    if (!(m_selStart >= 0 && m_selEnd >= 0)) return;
    const ChartRect& P = m_plot;
    const int x1 = XOfSeconds(m_selStart);
    const int x2 = XOfSeconds(m_selEnd);
    int top = P.top + 1, bottom = P.bottom;
    // Part 1 is the upper half, part 2 the lower, and 3 the full height. With top 100 and bottom
    // 300, half is 100: the upper band ends before row 200 and the lower one starts at row 201.
    const int half = (P.bottom - P.top) / 2;
    if (m_selPart == 1) bottom = P.bottom - half;
    else if (m_selPart == 2) top = P.top + 1 + half;

    p.save();
    // The selection merges its colour with the inverted picture beneath.
    p.setCompositionMode(QPainter::RasterOp_SourceOrNotDestination);
    // Each pixel becomes the colour OR the inverse of what lies there: white turns into the pure
    // selection colour and black into white. An empty span gets no fill, but its edge lines are
    // still drawn.
    if (x2 > x1 && bottom > top) p.fillRect(QRect(x1, top, x2 - x1, bottom - top), ToQColor(kSelectionColour));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(CosmeticPen(kSelectionEdgeColour));
    p.drawLine(x1, top, x1, bottom - 1);
    p.drawLine(x2, top, x2, bottom - 1);

    // Splits seconds for the label; 75.5 gives 1 minute and 15 seconds, with the fraction left to
    // Hundredths.
    auto parts = [](double t, int& m, int& s, int& h) {
        m = static_cast<int>(std::floor(t / 60));
        s = static_cast<int>(t) % 60;
        h = chartdraw::Hundredths(t);
    };
    int m1, s1, h1, m2, s2, h2, m3, s3, h3;
    parts(m_selStart, m1, s1, h1);
    parts(m_selEnd, m2, s2, h2);
    parts(m_selEnd - m_selStart, m3, s3, h3);
    const std::string text =
        chartdraw::Format("%d:%02d.%02d - %d:%02d.%02d (%d:%02d.%02d)", m1, s1, h1, m2, s2, h2, m3, s3, h3);
    p.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    p.setPen(QColor(0, 0, 0));
    const QString qs = QString::fromStdString(text);
    const int w = p.fontMetrics().horizontalAdvance(qs);
    // Centred on the selection: with x1 100, x2 300 and a text 80 wide it starts at 160. A text
    // wider than the selection sticks out on both sides.
    chartdraw::TextTopLeftOpaque(p, x1 + (x2 - x1) / 2 - w / 2, top + 3, text, 0xFFFFFF);
    p.restore();
}

void CChartCtrl::paintEvent(QPaintEvent*) {
    // RefreshCtrl ends by scheduling another paint, so without this flag painting would repeat
    // endlessly.
    if (!m_pictureDrawn) {
        m_pictureDrawn = true;
        RefreshCtrl();
    }
    QPainter p(this);
    // The picture is still null when the first redraw was blocked; plain background then fills the
    // widget, as an opaque widget must paint all of its area.
    if (m_picture.isNull()) p.fillRect(rect(), ToQColor(m_background));
    else p.drawImage(0, 0, m_picture);
}

void CChartCtrl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    RefreshCtrl();
}

// ---------------------------------------------------------------- song, view, cursor

void CChartCtrl::SetSongLength(double seconds) {
    // Only stores the length. The view keeps its range until SetViewWindow or ApplyViewWindow
    // runs.
    m_songLength = seconds;
}

// Length and centre are in seconds; a negative length means the whole song. The centre counts only
// in mode 1, otherwise the stored one is kept.
void CChartCtrl::SetViewWindow(double length, int mode, double centre) {
    m_viewLength = length;
    if (mode == 1) m_viewCentre = centre;
    ApplyViewWindow(mode);
}

void CChartCtrl::ApplyViewWindow(int mode) {
    CChartAxis* axis = m_axes[kBottom];
    if (!axis) return;
    EnableRefresh(false);
    const double span = m_viewLength >= 0 ? m_viewLength : m_songLength;
    // The whole song is shown whole wherever its centre was kept (a project
    // stores it as a centre), only centred follow moves it with the cursor.
    if (m_followMode == 0 || (mode == 1 && m_viewLength >= 0)) {
        const double c = mode == 1 ? m_viewCentre * 1000 : m_cursor;
        // The span is in seconds, so times 500 is half of it in milliseconds: a length of 10
        // around second 30 gives 25000 to 35000.
        axis->SetMinMax(c - span * 500, c + span * 500);
    } else {
        // Leaves 0.3% of the song free at both ends: 200 seconds are shown from -600 to 200600.
        const double margin = m_songLength > 0 ? m_songLength * 0.003 : 0.0;
        if (m_viewLength < 0) {
            axis->SetMinMax(-margin * 1000, (m_songLength + margin) * 1000);
        } else {
            // The cursor sits at 10% of the view, or at 20% once it is in the last tenth of the
            // song. With a 10 second view of a 100 second song, second 50 gives 49000 to 59000 and
            // second 95 gives 93000 to 103000.
            const double f = m_songLength > 0 ? (m_cursor / 1000) / m_songLength : 0.0;
            if (f >= 0.9) axis->SetMinMax(m_cursor - 0.2 * span * 1000, m_cursor + 0.8 * span * 1000);
            else axis->SetMinMax(m_cursor - 0.1 * span * 1000, m_cursor + 0.9 * span * 1000);
        }
        // Read back from the axis, so the stored centre matches the range it really holds; the
        // division by 1000 returns to seconds.
        m_viewCentre = (axis->GetMin() + axis->GetMax()) / 2 / 1000;
    }
    // A new span needs new screen points, and the request must be in place before the redraw
    // below.
    axis->InvalidateSeriesPoints();
    RefreshCtrl();
    EnableRefresh(true);
}

void CChartCtrl::SetPosition(double seconds, int scrollMode) {
    m_cursor = seconds * 1000;
    ScrollToCursor(scrollMode);
}

// Follow mode 0 centres the view on the cursor at each call. Follow mode 1 moves it only when the
// cursor is outside the range or within 0.1 ms of its ends, and then mode picks the new place;
// with mode 0 it just redraws. The span stays the same either way.
void CChartCtrl::ScrollToCursor(int mode) {
    CChartAxis* axis = m_axes[kBottom];
    if (axis) {
        const double min = axis->GetMin(), max = axis->GetMax(), span = max - min;
        if (m_followMode == 0) {
            axis->SetRangeDirect(m_cursor - span / 2, m_cursor + span / 2);
        } else if (m_followMode == 1 && mode >= 1 && mode <= 5 &&
                   (m_cursor < min + 0.1 || m_cursor > max - 0.1)) {
            // Where the cursor lands, as a share of the view. Mode 3 with a span of 10000 and the
            // cursor at 60000 starts the view at 55000.
            static const double a[6] = {0, 0, 0.003, 0.5, 0.997, 1};
            double from = m_cursor - a[mode] * span;
            // A jump to the song's start shows no more before it than the
            // whole-song view does, never a blank half.
            from = std::max(from, std::min(-m_songLength * 3, m_cursor));
            axis->SetRangeDirect(from, from + span);
        }
    }
    RefreshCtrl();
}

void CChartCtrl::SetFollowMode(int mode) {
    // Mode 0 ties the view to the cursor, so panning is switched off. Values other than 0 and 1
    // leave panning as it was.
    m_followMode = mode;
    if (mode == 0) m_panEnabled = false;
    else if (mode == 1) m_panEnabled = true;
}

void CChartCtrl::ScrollLeft(double percent) {
    CChartAxis* axis = m_axes[kBottom];
    if (!axis) return;
    // A share of the visible span: 25 moves 0..10000 to -2500..7500. A negative value scrolls
    // right, which is how ScrollRight works. There is no stop at the song's ends, and the caller
    // has to request the redraw.
    const double d = (axis->GetMax() - axis->GetMin()) * percent / 100.0;
    axis->SetRangeDirect(axis->GetMin() - d, axis->GetMax() - d);
    m_viewCentre = (axis->GetMin() + axis->GetMax()) / 2 / 1000;
}

void CChartCtrl::ScrollRight(double percent) { ScrollLeft(-percent); }

// ---------------------------------------------------------------- selection

bool CChartCtrl::GetSelection(double& start, double& end, int& part) const {
    // All three outputs are written even without a selection, so check the result before using the
    // times.
    start = m_selStart;
    end = m_selEnd;
    part = m_selPart;
    return m_selStart >= 0 && m_selEnd >= 0;
}

void CChartCtrl::SetSelection(double a, double b, int part) {
    // The ends may come in any order. They are not limited to the song, and nothing is redrawn
    // here.
    m_selStart = std::min(a, b);
    m_selEnd = std::max(a, b);
    m_selPart = part;
}

int CChartCtrl::SetSelectionEdge(int edge, double time, int part) {
    if (time < 0 || time > m_songLength) return edge;
    if (edge == 0) m_selStart = time;
    else m_selEnd = time;
    m_selPart = part;
    if (m_selEnd < m_selStart) {
        std::swap(m_selStart, m_selEnd);
        return edge == 0 ? 1 : 0;
    }
    return edge;
}

// ---------------------------------------------------------------- hit testing

int CChartCtrl::XOfSeconds(double seconds) const {
    // Half a millisecond is added before the conversion, unlike in GetCursorPixel. Without a time
    // axis the result is -1.
    return m_axes[kBottom] ? m_axes[kBottom]->ValueToScreenInt(seconds * 1000 + 0.5) : -1;
}

int CChartCtrl::GetCursorPixel() const {
    // In follow mode 0 the view is centred on the cursor, so its pixel is the middle of the plot
    // and needs no conversion.
    if (m_followMode == 0) return m_plot.left + (m_plot.right - m_plot.left) / 2;
    return m_axes[kBottom] ? m_axes[kBottom]->ValueToScreenInt(m_cursor) : -1;
}

// Zone 1 is the band above the plot, 2 the plot and 3 the space below it. The result lives in a
// member that the next call overwrites, so copy it if it must last.
SChartHitInfo* CChartCtrl::HitTestZone(int x, int y) {
    SChartHitInfo& h = m_hitInfo;
    h = SChartHitInfo{};
    const ChartRect& P = m_plot;
    // Set even for points outside the plot: anything left of it counts as strip 1, anything right
    // of it as strip 3.
    if (x - P.left <= 20) h.sideStrip = 1;
    else if (P.right - x <= 20) h.sideStrip = 3;
    else h.sideStrip = 2;
    if (x < P.left || x > P.right || y < 0 || y > height()) return &h;
    if (y < P.top) {
        h.zone = 1;
        // Row 1 holds the markers and row 2 the loops, as UpdateHoverCursorAt reads them.
        h.row = y < 27 ? 1 : 2;
    } else if (y < P.bottom) {
        h.zone = 2;
        CChartAxis* time = m_axes[kBottom];
        if (!time || time->GetDisplayMode() < 2) {
            h.row = 3;
        } else {
            const int third = (P.bottom - P.top) / 3;
            const int r = y - P.top;
            // The numbers match the selection parts: 1 upper, 2 lower, 3 both. In a stereo plot
            // 300 high, offsets 0 to 99 give 1, 100 to 199 give 3 and the rest 2.
            h.row = r < third ? 1 : (r < 2 * third ? 3 : 2);
        }
    } else {
        h.zone = 3;
    }
    return &h;
}

SChartDragTarget* CChartCtrl::UpdateHoverCursor() { return UpdateHoverCursorAt(mapFromGlobal(QCursor::pos())); }

// Finds what can be dragged at the point, within 4 pixels to either side, and sets the mouse
// cursor to match. The first match wins. The result is null or points to m_hoverTarget, which the
// next call may overwrite.
SChartDragTarget* CChartCtrl::UpdateHoverCursorAt(const QPoint& at) {
    const SChartDragTarget* before = m_dragTarget;
    // Copied because m_dragTarget points into m_hoverTarget, which the search below overwrites.
    const SChartDragTarget old = m_hoverTarget;
    const SChartHitInfo info = *HitTestZone(at.x(), at.y());
    const int mx = at.x();
    bool found = false;
    auto set = [&](int kind, int index, int edge) {
        m_hoverTarget = SChartDragTarget{kind, index, edge};
        found = true;
    };
    if (info.zone == 1 && info.row == 2) {
        const CLoopList& loops = m_marks->Loops();
        // A loop still being set has one more index after the finished ones, so its edges can be
        // caught too.
        const int n = loops.GetCount() + (loops.IsNewLoopComplete() ? 0 : 1);
        for (int i = 0; i < n && !found; ++i) {
            const double s = loops.GetLoopStart(i), e = loops.GetLoopEnd(i);
            const int xs = s >= 0 ? XOfSeconds(s) : -1;
            const int xe = e >= 0 ? XOfSeconds(e) : -1;
            // The start is tried first, so on a loop only a few pixels wide the start is the one
            // caught.
            if (xs >= 0 && std::abs(mx - xs) <= 4) set(1, i, 0);
            else if (xe >= 0 && std::abs(mx - xe) <= 4) set(1, i, 1);
        }
    } else if (info.zone == 1 && info.row == 1) {
        const CMarkerList& markers = m_marks->Markers();
        for (int i = 0; i < markers.GetCount() && !found; ++i) {
            const int x = XOfSeconds(markers.GetMarkerTime(i));
            if (x >= 0 && std::abs(mx - x) <= 4) set(0, i, 0);
        }
    } else if (info.zone == 2) {
        // The position cursor comes before the selection edges. It can be caught only in follow
        // mode 1 and in songs of at least 0.2 seconds.
        if (m_followMode == 1 && m_songLength >= 0.2 && std::abs(mx - GetCursorPixel()) <= 4) set(3, -1, 0);
        if (!found && m_selStart >= 0 && m_selEnd >= 0) {
            const int half = (m_plot.bottom - m_plot.top) / 2;
            const int r = at.y() - m_plot.top;
            // A selection in one half of the plot can be caught only in that half.
            const bool inBand = m_selPart == 3 || (m_selPart == 1 && r <= half) || (m_selPart == 2 && r > half);
            if (inBand) {
                int x1, x2;
                GetSelectionPixels(x1, x2);
                if (std::abs(mx - x1) <= 4) set(2, -1, 0);
                else if (std::abs(mx - x2) <= 4) set(2, -1, 1);
            }
        }
    }
    if (found) {
        setCursor(Qt::SizeHorCursor);
        m_dragTarget = &m_hoverTarget;
    } else {
        setCursor(Qt::ArrowCursor);
        m_dragTarget = nullptr;
    }
    // A hover panel appears or goes away with the target.
    const bool panelBefore = before && (old.kind == 0 || (old.kind == 1 && old.edge == 0));
    const bool panelNow = m_dragTarget && (m_hoverTarget.kind == 0 || (m_hoverTarget.kind == 1 && m_hoverTarget.edge == 0));
    // Redraws only when a panel appears, goes away or changes its target, not at each mouse move.
    if (panelBefore != panelNow ||
        (panelNow && (old.kind != m_hoverTarget.kind || old.index != m_hoverTarget.index || old.edge != m_hoverTarget.edge)))
        RefreshCtrl();
    return m_dragTarget;
}

bool CChartCtrl::GetLoopEdgePixels(int index, int& startX, int& endX) const {
    // On failure the outputs stay untouched, so they must not be read after a false result.
    const SLoopRecord* r = m_marks->Loops().GetLoop(index);
    if (!r || !m_axes[kBottom]) return false;
    startX = XOfSeconds(r->start);
    endX = XOfSeconds(r->end);
    return true;
}

bool CChartCtrl::GetMarkerPixel(int index, int& x) const {
    const SMarkerRecord* m = m_marks->Markers().GetMarker(index);
    if (!m || !m_axes[kBottom]) return false;
    x = XOfSeconds(m->time);
    return true;
}

bool CChartCtrl::GetSelectionPixels(int& startX, int& endX) const {
    if (!(m_selStart >= 0 && m_selEnd >= 0) || !m_axes[kBottom]) return false;
    startX = XOfSeconds(m_selStart);
    endX = XOfSeconds(m_selEnd);
    return true;
}

// ---------------------------------------------------------------- mouse

void CChartCtrl::Notify(std::uint32_t msg, vl4::ui::WPARAM wParam, const QPoint& at) {
    // The point travels packed into the message's last parameter; without an owner nothing is
    // sent.
    if (m_owner) vl4::ui::SendMessage(m_owner, msg, wParam, MakeChartPointParam(at.x(), at.y()));
}

void CChartCtrl::mousePressEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        if (e->modifiers() & Qt::ControlModifier) {
            // Set even while panning is disabled, so the release still reports the press as a pan.
            // The owner gets no button-down message for it.
            m_panning = true;
            if (m_panEnabled) m_panAnchor = at;
        } else {
            Notify(WM_CHART_LBUTTONDOWN, 0, at);
        }
    } else if (e->button() == Qt::MiddleButton) {
        m_panning = true;
        if (m_panEnabled) m_panAnchor = at;
    } else if (e->button() == Qt::RightButton) {
        Notify(WM_CHART_RBUTTONDOWN, 0, at);
    }
}

void CChartCtrl::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        const bool wasPanning = m_panning;
        if (wasPanning && m_panEnabled && m_axes[kBottom])
            m_viewCentre = (m_axes[kBottom]->GetMin() + m_axes[kBottom]->GetMax()) / 2 / 1000;
        // The owner learns from the 1 that this release ended a pan and was not a click.
        Notify(WM_CHART_LBUTTONUP, wasPanning ? 1 : 0, at);
        m_panning = false;
    } else if (e->button() == Qt::MiddleButton) {
        m_panning = false;
    } else if (e->button() == Qt::RightButton) {
        Notify(WM_CHART_RBUTTONUP, 0, at);
    }
}

void CChartCtrl::mouseDoubleClickEvent(QMouseEvent*) {
    // Double clicks do nothing.
}

void CChartCtrl::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (m_panning && m_panEnabled) {
        if (at != m_panAnchor) {
            EnableRefresh(false);
            // The time axes follow the mouse; the level axis stays put, since
            // the waveform is only placed on it again at the next zoom.
            for (int side : {kBottom, kTop})
                if (m_axes[side]) m_axes[side]->PanByPixels(m_panAnchor.x(), at.x());
            // Only notes the request, as drawing is blocked here; the next line makes the one
            // redraw, and repaint shows it at once.
            RefreshCtrl();
            EnableRefresh(true);
            repaint();
            // Each step is measured from the previous position, so the view moves by the same
            // distance as the mouse.
            m_panAnchor = at;
        }
        // The owner gets no move messages during a pan.
        return;
    }
    Notify(WM_CHART_MOUSEMOVE, 0, at);
}

// ---------------------------------------------------------------- printing

bool CChartCtrl::PrintChart(QPagedPaintDevice* device) {
    if (!device) return false;
    PreparePrintFont(device);
    QPainter p(device);
    // The painter fails to start when the device cannot be opened; then there is no page to end.
    if (!p.isActive()) return false;
    const bool ok = PrintPage(p, QRect(0, 0, device->width(), device->height()));
    p.end();
    EndPrinting();
    return ok;
}

void CChartCtrl::PreparePrintFont(QPagedPaintDevice*) {
    m_printFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

bool CChartCtrl::PrintPage(QPainter& p, const QRect& page) {
    if (m_picture.isNull()) RefreshCtrl();
    // Still null when redrawing is blocked or the widget has no size, so nothing can be printed.
    if (m_picture.isNull()) return false;
    // Prints the window's own picture, so the detail depends on the window size. A picture of 800
    // by 400 on a page of 2400 by 3000 becomes 2400 by 1200 at the top left.
    const QImage scaled = m_picture.scaled(page.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    p.drawImage(page.topLeft(), scaled);
    return true;
}

void CChartCtrl::EndPrinting() {}

// ---------------------------------------------------------------- default skin

void MakeDefaultChartSkin(CPropertiesBitmap skin[8]) {
    // A 10-pixel frame: a dark outer line, a light bevel and a soft shadow
    // towards the plot, so that the chart sits in the window like a panel.
    const QColor outer(72, 96, 128), light(236, 244, 252), mid(160, 184, 212), inner(200, 216, 236);
    auto column = [&](int i) -> QColor {
        // i: distance from the outside edge, 0..9.
        if (i == 0) return outer;
        if (i == 1) return light;
        if (i == 2) return mid;
        if (i <= 5) return inner;
        // The same colour that SetupStandardChart uses as background, so the frame runs into it
        // without a seam.
        return QColor(vl4::ui::ToQColor(0xEDD2BA));
    };
    auto edge = [&](int w, int h, bool vertical, bool fromFar) {
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int d = vertical ? x : y;
                // Mirrors the distance for the right and bottom edges: in a strip 10 wide, x 9
                // becomes 0, the outer line.
                if (fromFar) d = (vertical ? w : h) - 1 - d;
                img.setPixelColor(x, y, column(d));
            }
        return QPixmap::fromImage(img);
    };
    auto corner = [&](bool right, bool bottom) {
        QImage img(10, 10, QImage::Format_RGB32);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                const int dx = right ? 9 - x : x, dy = bottom ? 9 - y : y;
                // Rounded: the outside 3 pixels of the corner bend.
                const double r = std::hypot(std::max(0, 3 - dx), std::max(0, 3 - dy));
                int d = std::min(dx, dy);
                QColor c = column(d);
                // The outermost pixel has r of about 4.2 and takes a slightly darker background
                // colour. Its diagonal neighbour has about 2.8 and takes the outer line, so the
                // line bends around the corner.
                if (r > 3.2) c = QColor(vl4::ui::ToQColor(0xEDD2BA)).darker(103);
                else if (r > 2.4) c = outer;
                img.setPixelColor(x, y, c);
            }
        return QPixmap::fromImage(img);
    };
    // The order must match the indexes that DrawBackground reads.
    skin[0].Attach(corner(false, false));
    skin[1].Attach(corner(true, false));
    skin[2].Attach(corner(false, true));
    skin[3].Attach(corner(true, true));
    // DrawBackground crops these strips to the chart, so they cover a height of up to 1200 and a
    // width of up to 1600 pixels.
    skin[4].Attach(edge(10, 1200, true, false));
    skin[5].Attach(edge(1600, 10, false, false));
    skin[6].Attach(edge(10, 1200, true, true));
    skin[7].Attach(edge(1600, 10, false, true));
}
