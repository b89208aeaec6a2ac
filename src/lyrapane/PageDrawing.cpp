/*
 * Draws the elements of a page and finds which element or handle lies under a point.
 * DrawPageElement picks a drawing function by kind, and CPageArt supplies the stamp images and
 * fonts they share. Drawing adds the origin and the current drag offset to the stored points,
 * while the hit tests compare against the stored points alone and so expect page coordinates.
 * Sizes, default ends and text boxes are worked out alike on both sides, so a change to how an
 * element looks usually needs a matching change in its hit test.
 */
#include "lyrapane/PageDrawing.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "lyrapane/StampArt.h"

namespace {
const QColor kHandleGreen(0, 255, 0);

QColor ColourOf(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

QPen DottedPen() {
    QPen pen(Qt::black, 1, Qt::DotLine);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// The font of the time signatures and of the triplet digit: bold, 23 pixels
// from the top of its tallest letter to the bottom of its lowest, letters
// about 10 pixels wide on average.
QFont MakeNarrowBoldFont() {
    QFont f("Times New Roman");
    f.setBold(true);
    f.setPixelSize(23);
    const int height = QFontMetrics(f).height();
    // The height measured at 23 pixels includes ascent and descent, so the size is scaled by 23 /
    // height, rounded. A measured height of 26 gives (529 + 13) / 26 = 20.
    if (height > 0) f.setPixelSize(std::max(1, (23 * 23 + height / 2) / height));
    const int average = QFontMetrics(f).averageCharWidth();
    // Stretch is a percentage: an average width of 8 gives 1000 / 8 = 125. The clamp keeps an odd
    // substitute font from being distorted beyond half or double width.
    if (average > 0) f.setStretch(std::clamp(100 * 10 / average, 50, 200));
    return f;
}

// The offsets dx and dy hold a move in progress, so the element follows the drag while x and y
// still hold its old place.
SPoint DrawnPoint(const CPagePoint& p, SPoint origin) {
    return {origin.x + p.x + p.dx, origin.y + p.y + p.dy};
}

void DottedBox(QPainter& p, int left, int top, int right, int bottom) {
    p.save();
    p.setPen(DottedPen());
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(left, top), QPoint(right, bottom)));
    p.restore();
}

QString TextOf(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }
}  // namespace

// An element's index selects its entry directly, so the order is fixed. The repeated 4/4 and 2/2
// entries must stay, or every later index would name another signature.
const std::array<STimeSignature, pad::kTimeSignatureCount> CPageArt::kTimeSignatures = {{
    {4, 4}, {2, 2}, {2, 2}, {2, 4}, {3, 4}, {3, 8}, {4, 2}, {4, 4}, {6, 8}, {9, 8}, {3, 2},
    {3, 16}, {4, 8}, {5, 2}, {5, 4}, {5, 8}, {5, 16}, {6, 4}, {7, 16}, {9, 16}, {12, 8}}};

// Needs a running QGuiApplication, because the time font is measured here. The substitution
// applies to the whole application, and all the stamps are made up front so that painting only
// copies images.
CPageArt::CPageArt(int screenDpiY) : m_dpiY(screenDpiY > 0 ? screenDpiY : 96) {
    QFont::insertSubstitutions(pad::kPadFontNames[pad::kSymbolFontIndex], {"Noto Music", "Euterpe"});
    for (int i = 0; i < pad::kStampCount; ++i) m_stamps[static_cast<std::size_t>(i)] = pad::MakeStampImage(i);
    m_timeFont = MakeNarrowBoldFont();
}

// An index out of range gives a shared null image rather than an error; callers test isNull() or a
// zero size.
const QImage& CPageArt::Stamp(int index) const {
    static const QImage none;
    if (index < 0 || index >= pad::kStampCount) return none;
    return m_stamps[static_cast<std::size_t>(index)];
}

QSize CPageArt::StampSize(int index) const {
    const QImage& image = Stamp(index);
    return image.isNull() ? QSize(0, 0) : image.size();
}

void CPageArt::SetScreenDpiY(int dpi) {
    if (dpi > 0) m_dpiY = dpi;
}

// Gives the font in pixels for the stored screen resolution, so measuring and drawing agree
// whatever device is painted on. An element without a font gets the first pad face, and a symbol
// font ignores the element's own size.
QFont CPageArt::ElementFont(const CPageElement& e) const {
    const SPageFont spec = e.font ? *e.font : SPageFont{pad::kPadFontNames[0]};
    QFont f(QString::fromLatin1(spec.face.c_str()));
    const long long tenths = spec.symbol ? pad::kSymbolFontPoints * 10 : std::max(e.size, 1);
    // The size is in tenths of a point, so pixels are tenths * dpi / 720, with 360 added to round.
    // At 96 dpi, 120 tenths give (11520 + 360) / 720 = 16. The wide type keeps a large size from
    // overflowing.
    f.setPixelSize(static_cast<int>(std::max<long long>(1, (tenths * m_dpiY + 360) / 720)));
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    return f;
}

QSize CPageArt::TextExtent(const CPageElement& e) const {
    const QFontMetrics m(ElementFont(e));
    return {m.horizontalAdvance(TextOf(e.text)), m.height()};
}

// Marks are left out on paper and while the element is being dragged.
bool IsMarked(const CPageElement& e, bool printing) { return e.selected == 1 && !printing && !e.Dragged(); }

// The square reaches kHandleHalf pixels to each side of its centre, the same area that
// HitTestHandles accepts.
void DrawSelectionHandle(QPainter& p, int x, int y) {
    p.fillRect(QRect(x - pad::kHandleHalf, y - pad::kHandleHalf, 2 * pad::kHandleHalf + 1, 2 * pad::kHandleHalf + 1),
               kHandleGreen);
}

void DrawBitmapElement(QPainter& p, const CPageArt& art, const CPageElement& e, SPoint origin, bool marked) {
    const QImage& image = art.Stamp(e.index);
    if (image.isNull() || e.points.empty()) return;
    const SPoint at = DrawnPoint(e.points[0], origin);
    p.drawImage(at.x, at.y, image);
    if (marked) {
        DottedBox(p, at.x, at.y, at.x + image.width(), at.y + image.height());
        DrawSelectionHandle(p, at.x, at.y);
    }
}

// Gives both ends of a vector element relative to the page. The caller must have checked that
// there are two points. Pass withDrag as false to get the stored position, as the hit tests do.
void VectorEnds(const CPageElement& e, SPoint& a, SPoint& b, bool withDrag) {
    const CPagePoint& p1 = e.points[0];
    const CPagePoint& p2 = e.points[1];
    const int d = withDrag ? 1 : 0;
    a = {p1.x + d * p1.dx, p1.y + d * p1.dy};
    // A second point of (-1, -1) means no end has been set, so a default is measured from the
    // first. A line starting at (40, 60) ends at (40, 160). Because a already includes the drag,
    // the default end moves with it.
    if (p2.x == -1 && p2.y == -1) {
        switch (e.index) {
        case pad::kStaff:
        case pad::kTablature: b = {a.x + 70, a.y + 70}; break;
        case pad::kLine: b = {a.x, a.y + 100}; break;
        default: b = {a.x + 100, a.y}; break;
        }
    } else {
        b = {p2.x + d * p2.dx, p2.y + d * p2.dy};
    }
}

void DrawVectorElement(QPainter& p, const CPageArt& art, const CPageElement& e, SPoint origin, bool marked) {
    if (e.points.size() < 2) return;
    SPoint a, b;
    VectorEnds(e, a, b);
    const int x1 = origin.x + a.x, y1 = origin.y + a.y, x2 = origin.x + b.x, y2 = origin.y + b.y;
    p.save();
    QPen pen(ColourOf(e.colour), e.penWidth, Qt::SolidLine, e.penWidth > 1 ? Qt::RoundCap : Qt::SquareCap,
             Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    auto line = [&](int ax, int ay, int bx, int by) { p.drawLine(ax, ay, bx, by); };
    switch (e.index) {
    case pad::kStaff:
        for (int i = 0; i < 5; ++i) line(x1, y1 + 8 * i, x2, y1 + 8 * i);
        // A tall box holds two staves, the lower one measured up from y2. With y1 = 100 and y2 =
        // 200 the lines lie at 100 to 132 and 168 to 200, joined by a vertical at each side. At 80
        // or less there is one staff, and y2 has no effect on its height.
        if (y2 - y1 > 80) {
            for (int i = 4; i >= 0; --i) line(x1, y2 - 8 * i, x2, y2 - 8 * i);
            line(x1, y1, x1, y2);
            line(x2, y1, x2, y2);
        } else {
            line(x1, y1, x1, y1 + 32);
            line(x2, y1, x2, y1 + 32);
        }
        break;
    case pad::kLine: line(x1, y1, x2, y2); break;
    case pad::kSlur:
        if (auto g = ComputeArcGeometry(x1, y1, x2, y2)) {
            QPainterPath arc;
            // arcTo draws a straight line from the current position to the start of the arc, so
            // the path must begin at the end where the arc starts.
            arc.moveTo(x2, y2);
            arc.arcTo(QRectF(g->centreX - g->radius, g->centreY - g->radius, 2.0 * g->radius, 2.0 * g->radius),
                      g->startAngle, g->sweep);
            p.setRenderHint(QPainter::Antialiasing);
            p.drawPath(arc);
        }
        break;
    case pad::kTriplet:
        if (auto g = ComputeTripletGeometry(x1, y1, x2, y2)) {
            // The bracket is two hooked pieces with the digit placed between them. The digit is
            // black whatever the element's colour, which is why the pen changes only after the
            // lines.
            line(g->hookStart.x, g->hookStart.y, g->first.x, g->first.y);
            line(g->first.x, g->first.y, g->a.x, g->a.y);
            line(g->b.x, g->b.y, g->second.x, g->second.y);
            line(g->second.x, g->second.y, g->hookEnd.x, g->hookEnd.y);
            p.setFont(art.TripletFont());
            p.setPen(Qt::black);
            const QString three = QStringLiteral("3");
            const int w = QFontMetrics(art.TripletFont()).horizontalAdvance(three);
            p.drawText(g->middle.x - w / 2, g->middle.y + 7, three);
        }
        break;
    case pad::kTablature: {
        // Past a page's height more lines could not be seen.
        const int n = std::clamp((y2 - y1) / 14, 2, 1000);
        line(x1, y1, x1, y1 + 14 * (n - 1));
        for (int i = 0; i < n; ++i) line(x1, y1 + 14 * i, x2, y1 + 14 * i);
        break;
    }
    default: break;
    }
    p.restore();
    if (marked) {
        DrawSelectionHandle(p, x1, y1);
        DrawSelectionHandle(p, x2, y2);
    }
}

void DrawTextLineElement(QPainter& p, const CPageArt& art, const CPageElement& e, SPoint origin, bool marked) {
    if (!e.font || e.points.empty()) return;
    const SPoint at = DrawnPoint(e.points[0], origin);
    const QFont font = art.ElementFont(e);
    const QFontMetrics metrics(font);
    const QString text = TextOf(e.text);
    const int angle = e.font->symbol ? 0 : e.font->angle;
    p.save();
    p.setFont(font);
    p.setPen(ColourOf(e.colour));
    p.translate(at.x, at.y);
    // The angle is in tenths of a degree, counterclockwise, while Qt turns clockwise: 450 becomes
    // rotate(-45). Symbol fonts are never turned.
    if (angle != 0) p.rotate(-angle / 10.0);
    // Raising the baseline by the descent puts the element's point at the bottom left of the text,
    // with the letters above it.
    p.drawText(0, -metrics.descent(), text);
    p.restore();
    if (marked) {
        SPoint box[4];
        RotatedTextBox(at.x, at.y, metrics.horizontalAdvance(text), metrics.height(), angle, box);
        p.save();
        p.setPen(DottedPen());
        // drawPolyline does not close the shape, so the first corner is repeated at the end.
        const QPoint corners[5] = {{box[0].x, box[0].y}, {box[1].x, box[1].y}, {box[2].x, box[2].y},
                                   {box[3].x, box[3].y}, {box[0].x, box[0].y}};
        p.drawPolyline(corners, 5);
        p.restore();
        DrawSelectionHandle(p, at.x, at.y);
    }
}

void DrawTextBlockElement(QPainter& p, const CPageArt& art, const CPageElement& e, SPoint origin, bool marked) {
    if (e.points.size() < 2) return;
    const SPoint a = DrawnPoint(e.points[0], origin);
    SPoint b;
    // Here x alone marks a missing second corner, and the block takes the default size from the
    // art.
    if (e.points[1].x == -1) b = {a.x + art.defaultBlockSize.width(), a.y + art.defaultBlockSize.height()};
    else b = DrawnPoint(e.points[1], origin);
    // A QRect built from two points includes both, hence the -1: corners at x 10 and 110 give a
    // width of 100. The text is drawn only if the second corner lies right of and below the first.
    const QRect rect(QPoint(a.x, a.y), QPoint(b.x - 1, b.y - 1));
    if (e.font && rect.width() > 0 && rect.height() > 0) {
        const QFont font = art.ElementFont(e);
        const QFontMetrics metrics(font);
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTabStopDistance(8.0 * metrics.averageCharWidth());
        p.save();
        // Intersecting keeps the caller's own clip, such as the area being repainted, in force.
        p.setClipRect(rect, Qt::IntersectClip);
        p.setFont(font);
        const QColor ink = ColourOf(e.colour);
        double y = rect.top();
        QString text = TextOf(e.text);
        // Splitting is on the line feed alone, so a carriage return would otherwise stay at the
        // end of each paragraph.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Paragraph by paragraph, each line on a white ground as wide as its words.
        for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
            if (y > rect.bottom()) break;
            QTextLayout layout(paragraph, font);
            layout.setTextOption(option);
            layout.beginLayout();
            double height = 0;
            while (true) {
                QTextLine line = layout.createLine();
                if (!line.isValid()) break;
                line.setLineWidth(rect.width());
                line.setPosition(QPointF(0, height));
                height += line.height();
            }
            layout.endLayout();
            // A blank line in the text must still push the next paragraph down by one line height.
            if (paragraph.isEmpty()) height = metrics.height();
            // All the grounds of a paragraph are filled before its letters are drawn, so that the
            // ground of one line cannot cover letters of the line above.
            for (int i = 0; i < layout.lineCount(); ++i) {
                const QTextLine line = layout.lineAt(i);
                p.fillRect(QRectF(rect.left(), y + line.y(), line.naturalTextWidth(), line.height()), Qt::white);
            }
            p.setPen(ink);
            layout.draw(&p, QPointF(rect.left(), y));
            y += height;
        }
        p.restore();
    }
    // The marks depend on the default block size as well: with any value other than 300 by 150 a
    // selected block shows none.
    if (marked && art.defaultBlockSize == QSize(300, 150)) {
        DottedBox(p, a.x, a.y, b.x, b.y);
        DrawSelectionHandle(p, a.x, a.y);
        DrawSelectionHandle(p, b.x, b.y);
    }
}

void DrawTimeSignatureElement(QPainter& p, const CPageArt& art, const CPageElement& e, SPoint origin, bool marked) {
    if (!pad::IndexInRange(pad::kTimeSignature, e.index) || e.points.empty()) return;
    const STimeSignature& sig = CPageArt::kTimeSignatures[static_cast<std::size_t>(e.index)];
    const SPoint at = DrawnPoint(e.points[0], origin);
    const QFont& font = art.TimeSignatureFont();
    const QFontMetrics metrics(font);
    p.save();
    p.setFont(font);
    p.setPen(ColourOf(e.colour));
    // The point's x is the middle of the digits, so 12/8 stays centred although its numerator is
    // wider. Adding the ascent turns a top edge into the baseline that drawText expects.
    auto centred = [&](int value, int top) {
        const QString digits = QString::number(value);
        p.drawText(at.x - metrics.horizontalAdvance(digits) / 2, top + metrics.ascent(), digits);
    };
    centred(sig.numerator, at.y);
    centred(sig.denominator, at.y + 16);
    p.restore();
    if (marked) {
        // The box, 12 to each side and 40 down, is the area HitTestElements tests, so the two must
        // change together.
        DottedBox(p, at.x - 12, at.y, at.x + 12, at.y + 40);
        DrawSelectionHandle(p, at.x, at.y);
    }
}

void DrawPageElement(QPainter& p, const CPageArt& art, const CPageElement& e, SPoint origin, bool printing) {
    // Elements with an unknown kind or index are skipped here, before any function uses the index.
    if (!pad::IndexInRange(e.kind, e.index)) return;
    const bool marked = IsMarked(e, printing);
    switch (e.kind) {
    case pad::kStamp: DrawBitmapElement(p, art, e, origin, marked); break;
    case pad::kVector: DrawVectorElement(p, art, e, origin, marked); break;
    case pad::kTextLine: DrawTextLineElement(p, art, e, origin, marked); break;
    case pad::kTextBlock: DrawTextBlockElement(p, art, e, origin, marked); break;
    case pad::kTimeSignature: DrawTimeSignatureElement(p, art, e, origin, marked); break;
    default: break;
    }
}

namespace {
bool Between(int v, int a, int b) { return v >= std::min(a, b) && v <= std::max(a, b); }

// Left and top inside, right and bottom outside.
bool InHalfOpen(SPoint pt, int left, int top, int right, int bottom) {
    return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom;
}

// A block is hit anywhere between its stored corners, in whichever order they lie. A text line is
// hit inside its rotated box, built from the same extent and angle as its selection frame.
bool HitsText(const CPageElement& e, const CPageArt& art, SPoint pt) {
    if (e.kind == pad::kTextBlock) {
        if (e.points.size() < 2) return false;
        return Between(pt.x, e.points[0].x, e.points[1].x) && Between(pt.y, e.points[0].y, e.points[1].y);
    }
    if (!e.font || e.points.empty()) return false;
    const QSize extent = art.TextExtent(e);
    SPoint box[4];
    RotatedTextBox(e.points[0].x, e.points[0].y, extent.width(), extent.height(), e.font->symbol ? 0 : e.font->angle,
                   box);
    return PointInQuad(pt.x, pt.y, box);
}

void ShapeRect(const CPageElement& e, int& left, int& top, int& right, int& bottom) {
    SPoint a, b;
    VectorEnds(e, a, b, false);
    left = std::min(a.x, b.x);
    right = std::max(a.x, b.x);
    top = std::min(a.y, b.y);
    bottom = std::max(a.y, b.y);
}
}  // namespace

// Searches in passes: stamps, text, time signatures, thin shapes, and staves and tablatures last,
// so that a large staff does not take a click meant for something on it. Within a pass the first
// element in the list wins. The result still belongs to the list, and is null when nothing is hit.
CPageElement* HitTestElements(const CLyrapaneFileArray& list, const CPageArt& art, int page, SPoint pt) {
    const auto& all = list.Elements();
    auto hittable = [&](const CPageElement& e, int kind) {
        return e.page == page && e.kind == kind && pad::IndexInRange(e.kind, e.index) && !e.points.empty();
    };
    for (const auto& e : all) {
        if (!hittable(*e, pad::kStamp)) continue;
        const QSize s = art.StampSize(e->index);
        const CPagePoint& p = e->points[0];
        // Both edges count as inside, and a stamp without an image can never be hit.
        if (s.width() > 0 && pt.x >= p.x && pt.x <= p.x + s.width() && pt.y >= p.y && pt.y <= p.y + s.height())
            return e.get();
    }
    for (const auto& e : all)
        if ((hittable(*e, pad::kTextLine) || hittable(*e, pad::kTextBlock)) && HitsText(*e, art, pt)) return e.get();
    for (const auto& e : all) {
        if (!hittable(*e, pad::kTimeSignature)) continue;
        const CPagePoint& p = e->points[0];
        if (pt.x >= p.x - 12 && pt.x <= p.x + 12 && pt.y >= p.y && pt.y <= p.y + 40) return e.get();
    }
    for (const auto& e : all) {
        if (!hittable(*e, pad::kVector) || e->points.size() < 2) continue;
        if (e->index != pad::kLine && e->index != pad::kSlur && e->index != pad::kTriplet) continue;
        int l, t, r, b;
        ShapeRect(*e, l, t, r, b);
        // The bounding box is tested, not the stroke. A level line has a box of no height, so
        // growing it on all sides is what makes it possible to hit.
        if (InHalfOpen(pt, l - pad::kHitGrow, t - pad::kHitGrow, r + pad::kHitGrow, b + pad::kHitGrow)) return e.get();
    }
    for (const auto& e : all) {
        if (!hittable(*e, pad::kVector) || e->points.size() < 2) continue;
        if (e->index != pad::kStaff && e->index != pad::kTablature) continue;
        int l, t, r, b;
        ShapeRect(*e, l, t, r, b);
        // Staves and tablatures already have an area, so a side is widened only when it is shorter
        // than kHitGrow.
        if (r - l < pad::kHitGrow) {
            l -= pad::kHitGrow;
            r += pad::kHitGrow;
        }
        if (b - t < pad::kHitGrow) {
            t -= pad::kHitGrow;
            b += pad::kHitGrow;
        }
        if (InHalfOpen(pt, l, t, r, b)) return e.get();
    }
    return nullptr;
}

// Returns the stored point itself, so the caller can move it: the list is const but the elements
// it points to are not. Kinds are tried in almost the same order as in HitTestElements.
CPagePoint* HitTestHandles(const CLyrapaneFileArray& list, int page, SPoint pt) {
    auto near = [&](const CPagePoint& p) {
        return std::abs(pt.x - p.x) <= pad::kHandleHalf && std::abs(pt.y - p.y) <= pad::kHandleHalf;
    };
    const auto& all = list.Elements();
    auto selectedOf = [&](const CPageElement& e, std::initializer_list<int> kinds) {
        if (e.page != page || e.selected != 1 || e.points.empty()) return false;
        return std::find(kinds.begin(), kinds.end(), e.kind) != kinds.end();
    };
    for (const auto& e : all)
        if (selectedOf(*e, {pad::kStamp}) && near(e->points[0])) return &e->points[0];
    for (const auto& e : all) {
        if (!selectedOf(*e, {pad::kTextLine, pad::kTextBlock})) continue;
        // A block has a handle at each of its two corners, a text line only at its one point.
        const std::size_t count = e->kind == pad::kTextBlock ? std::min<std::size_t>(2, e->points.size()) : 1;
        for (std::size_t i = 0; i < count; ++i)
            if (near(e->points[i])) return &e->points[i];
    }
    for (const auto& e : all)
        if (selectedOf(*e, {pad::kTimeSignature}) && near(e->points[0])) return &e->points[0];
    for (const auto& e : all) {
        // Unlike the other kinds, vector elements need not be selected: their ends can be grabbed
        // at once.
        if (e->page != page || e->kind != pad::kVector || e->points.size() < 2) continue;
        SPoint a, b;
        VectorEnds(*e, a, b, false);
        if (near({a.x, a.y})) return &e->points[0];
        // When no end has been set, the default end is what is tested, but the point returned
        // still holds (-1, -1). If both ends are near, the first wins.
        if (near({b.x, b.y})) return &e->points[1];
    }
    return nullptr;
}
