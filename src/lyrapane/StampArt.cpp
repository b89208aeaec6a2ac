/*
 * Draws the music symbols used as stamps, each into a small transparent image of its own.
 * MakeStampImage takes the size from the table, lets Draw pick the shape by the same index, and
 * then clears pure white pixels. Simple shapes are shared: notes are built from NoteHead, Stem and
 * Flag, and Stem also serves accidentals and bar lines. Many coordinates are fixed numbers that
 * suit the table's sizes, so a size and its drawing have to be changed together.
 */
#include "lyrapane/StampArt.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "lyrapane/pages/PageElement.h"

namespace pad {
namespace {
// Width and height in pixels, in the order of Draw's cases. From 16 on, the order is stem up, stem
// down, rest for each note value, which Draw's default case relies on.
constexpr int kSizes[kStampCount][2] = {
    {21, 24}, {21, 36}, {27, 67}, {30, 34}, {14, 34}, {12, 30}, {11, 32}, {22, 39}, {22, 39}, {7, 39},
    {10, 10}, {35, 22}, {19, 19}, {20, 16}, {20, 16}, {22, 11}, {17, 42}, {16, 41}, {24, 11}, {17, 41},
    {17, 41}, {16, 33}, {25, 42}, {16, 42}, {17, 22}, {26, 41}, {17, 41}, {19, 31}, {26, 46}, {17, 47},
    {21, 40}, {26, 52}, {17, 53}, {23, 49}, {26, 59}, {17, 60}, {26, 57}};

const QColor kInk(0, 0, 0);

// A tilted oval note head centred on (cx, cy); hollow heads keep a slanted opening.
void NoteHead(QPainter& p, double cx, double cy, bool hollow, double w = 11.0, double h = 8.0) {
    // Saving and restoring keeps the shift and tilt from affecting what the caller draws next,
    // such as the stem.
    p.save();
    p.translate(cx, cy);
    // Qt turns clockwise for positive angles, so -20 raises the right end of the head.
    p.rotate(-20);
    QPainterPath head;
    head.addEllipse(QPointF(0, 0), w / 2, h / 2);
    if (hollow) {
        QPainterPath hole;
        // Leaves a rim thicker at the sides than above and below: an 11 by 8 head has radii 5.5
        // and 4, its hole 2.9 and 2.4.
        hole.addEllipse(QPointF(0, 0), w / 2 - 2.6, h / 2 - 1.6);
        head = head.subtracted(hole);
    }
    p.fillPath(head, kInk);
    p.restore();
}

// Takes the two ends in either order and centres the 1.4 pixel width on x.
void Stem(QPainter& p, double x, double y1, double y2) {
    p.fillRect(QRectF(x - 0.7, std::min(y1, y2), 1.4, std::fabs(y2 - y1)), kInk);
}

// A flag leaving the stem at (x, y), bending away to the right and towards
// the head (down for a stem up, up for a stem down).
void Flag(QPainter& p, double x, double y, bool down, double reach) {
    // Mirrors every vertical offset, so one outline serves both directions. The first curve runs
    // out to the tip 15 pixels along, the second returns to the stem 7 pixels from the start.
    const double s = down ? 1.0 : -1.0;
    QPainterPath f;
    f.moveTo(x, y);
    f.cubicTo(x + 1, y + s * 5, x + reach, y + s * 7, x + reach - 1.5, y + s * 15);
    f.cubicTo(x + reach - 2.5, y + s * 10, x + 2, y + s * 8, x, y + s * 7);
    f.closeSubpath();
    p.fillPath(f, kInk);
}

// With the stem up, the head sits at the bottom left and the stem on its right side; with the stem
// down, the head is at the top right and the stem on its left. Flags start at the stem's free end
// and follow 6.5 pixels apart towards the head.
void Note(QPainter& p, int w, int h, bool up, int flags, bool hollow) {
    if (up) {
        const double cx = 6.5, cy = h - 5.5;
        NoteHead(p, cx, cy, hollow);
        const double sx = cx + 4.6;
        Stem(p, sx, cy - 1, 1);
        // The reach is limited to what the image has left of the stem: at width 25 the stem is at
        // 11.1, leaving 13.4, so the cap of 10 applies.
        for (int i = 0; i < flags; ++i) Flag(p, sx, 1 + i * 6.5, true, std::min(w - sx - 0.5, 10.0));
    } else {
        const double cx = w - 6.5, cy = 5.5;
        NoteHead(p, cx, cy, hollow);
        const double sx = cx - 4.6;
        Stem(p, sx, cy + 1, h - 1);
        for (int i = 0; i < flags; ++i) Flag(p, sx, h - 1 - i * 6.5, false, std::min(w - sx - 1.0, 9.0));
    }
}

// An eighth-or-shorter rest: a slanted stem with one hooked blob per flag.
void FlagRest(QPainter& p, int w, int h, int flags) {
    const double top = 2, bottom = h - 1.0;
    const double xTop = w - 3.0, xBottom = w - 3.0 - (bottom - top) * 0.28;
    QPen pen(kInk, 1.6, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(xTop, top), QPointF(xBottom, bottom));
    for (int i = 0; i < flags; ++i) {
        const double y = top + i * 8.8;
        // Follows the stem's slant of 0.28 pixels left per pixel down, so each hook starts on the
        // stem: the second, 8.8 lower, starts about 2.5 further left.
        const double x = xTop - (y - top) * 0.28;
        QPainterPath hook;
        hook.moveTo(x, y + 0.5);
        hook.quadTo(x - 4, y + 5.5, x - 9, y + 3.5);
        p.setBrush(Qt::NoBrush);
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawEllipse(QPointF(x - 8.5, y + 2.5), 2.6, 2.6);
        // The blob was filled without an outline; the next hook needs the pen again.
        p.setPen(pen);
    }
}

void CommonTime(QPainter& p, int w, int h, bool cut) {
    const double cy = h / 2.0;
    const double r = 9.5;
    QPainterPath c;
    // Qt measures arc angles counter-clockwise from three o'clock, so 50 plus a sweep of 260 runs
    // over the top and left to 310 and leaves the right side open. Without the move, arcTo would
    // first draw a line from the path's origin.
    c.arcMoveTo(QRectF(w / 2.0 - r + 0.5, cy - r, 2 * r, 2 * r), 50);
    c.arcTo(QRectF(w / 2.0 - r + 0.5, cy - r, 2 * r, 2 * r), 50, 260);
    p.setPen(QPen(kInk, 3.4, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(c);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(w / 2.0 + 6.5, cy - 4.5), 2.2, 2.2);
    if (cut) Stem(p, w / 2.0 + 0.5, 0.5, h - 0.5);
}

// All points are relative to (cx, gy), the middle of the curl. At the table's height of 67, gy is
// 67 - 27 = 40 pixels from the top.
void GClef(QPainter& p, int w, int h) {
    // Staff spacing 8: the curl sits round the G line, 40 px above the bottom.
    const double cx = 13.5, gy = h - 27.0;
    QPainterPath s;
    s.moveTo(cx + 3, gy + 2);
    s.cubicTo(cx + 4, gy - 5, cx - 5, gy - 6, cx - 5, gy + 1);
    s.cubicTo(cx - 5, gy + 8, cx + 10, gy + 9, cx + 11, gy - 1);
    s.cubicTo(cx + 12, gy - 11, cx - 11, gy - 14, cx - 11, gy + 1);
    s.cubicTo(cx - 11, gy + 11, cx - 1, gy + 16, cx + 7, gy + 13);
    // Starts a separate stroke, the long upright with its top loop, without a line from the end of
    // the curl.
    s.moveTo(cx + 3, gy + 13);
    s.cubicTo(cx + 1, gy - 6, cx - 4, gy - 22, cx - 1, gy - 34);
    s.cubicTo(cx + 1, gy - 40, cx + 7, gy - 37, cx + 5, gy - 29);
    s.cubicTo(cx + 3, gy - 21, cx - 8, gy - 17, cx - 9, gy - 9);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(s);
    QPainterPath tail;
    // Begins where the upright began, so the two strokes join into one line running down to the
    // blob.
    tail.moveTo(cx + 3, gy + 13);
    tail.cubicTo(cx + 4, gy + 20, cx + 5, gy + 24, cx + 1, gy + 25);
    tail.cubicTo(cx - 2, gy + 26, cx - 5, gy + 24, cx - 5, gy + 22);
    p.drawPath(tail);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(cx - 3.5, gy + 21.5), 3.2, 3.2);
}

void FClef(QPainter& p, int w, int h) {
    QPainterPath s;
    s.moveTo(4, 9);
    s.cubicTo(3, 2, 16, -1, 19, 8);
    s.cubicTo(22, 19, 12, 28, 2, 32);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kInk, 3.0, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(s);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(5.5, 9.5), 3.6, 3.6);
    // The two dots lie 8 pixels apart, one staff space as given in GClef.
    p.drawEllipse(QPointF(w - 4.0, 6.5), 2.2, 2.2);
    p.drawEllipse(QPointF(w - 4.0, 14.5), 2.2, 2.2);
}

void Sharp(QPainter& p, int w, int h) {
    Stem(p, 4.5, 2, h - 5);
    Stem(p, w - 4.5, 5, h - 2);
    // Each bar is a slanted four-sided shape 3 pixels thick that rises 4 pixels from left to
    // right; at height 34 the two are set at 12 and 22.
    for (double y : {h / 2.0 - 5, h / 2.0 + 5}) {
        QPainterPath bar;
        bar.moveTo(1, y + 2);
        bar.lineTo(w - 1, y - 2);
        bar.lineTo(w - 1, y + 1);
        bar.lineTo(1, y + 5);
        bar.closeSubpath();
        p.fillPath(bar, kInk);
    }
}

void Flat(QPainter& p, int w, int h) {
    Stem(p, 2.5, 1, h - 1);
    QPainterPath bowl;
    bowl.moveTo(2.5, h - 11);
    // The control point at w + 1 lies outside the image, but the curve is only drawn towards it:
    // at width 12 it turns back near x = 8.3, ending on the stem's foot.
    bowl.cubicTo(7, h - 16, w + 1, h - 13, 2.5, h - 1);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kInk, 2.2));
    p.drawPath(bowl);
}

void Natural(QPainter& p, int w, int h) {
    // The left stem stops short at the bottom and the right one at the top, so the two bars close
    // a box between them.
    Stem(p, 2.0, 1, h - 8);
    Stem(p, w - 2.0, 8, h - 1);
    for (double y : {h / 2.0 - 6, h / 2.0 + 3}) {
        QPainterPath bar;
        bar.moveTo(1.3, y + 2);
        bar.lineTo(w - 1.3, y);
        bar.lineTo(w - 1.3, y + 3);
        bar.lineTo(1.3, y + 5);
        bar.closeSubpath();
        p.fillPath(bar, kInk);
    }
}

void RepeatBar(QPainter& p, int w, int h, bool start) {
    // The opening sign runs thick, thin, dots from the left and the closing one dots, thin, thick.
    // At width 22 the thick bar covers 2 to 6 or 16 to 20.
    const double thick = start ? 2 : w - 6.0;
    const double thin = start ? 8.5 : w - 9.5;
    const double dots = start ? 14.5 : 5.5;
    p.fillRect(QRectF(thick, 0, 4, h), kInk);
    Stem(p, thin, 0, h);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(dots, h / 2.0 - 4), 2.2, 2.2);
    p.drawEllipse(QPointF(dots, h / 2.0 + 4), 2.2, 2.2);
}

void Pedal(QPainter& p, int w, int h) {
    QFont f("Times New Roman");
    // A pixel size keeps the lettering in proportion to the fixed image at any screen resolution.
    f.setPixelSize(15);
    f.setBold(true);
    f.setItalic(true);
    p.setFont(f);
    p.setPen(kInk);
    p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, "Ped.");
}

void PedalRelease(QPainter& p, int w, int h) {
    const QPointF c(w / 2.0, h / 2.0);
    p.setPen(QPen(kInk, 2.0, Qt::SolidLine, Qt::RoundCap));
    // Eight spokes, 45 degrees apart, run from 3.5 to 8.5 pixels out. With half the pen's width
    // they reach 9.5, just the edge of the 19 pixel image.
    for (int i = 0; i < 8; ++i) {
        const double a = i * 3.14159265358979 / 4;
        p.drawLine(c + QPointF(std::cos(a) * 3.5, std::sin(a) * 3.5), c + QPointF(std::cos(a) * 8.5, std::sin(a) * 8.5));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kInk, 1.4));
    p.drawEllipse(c, 3.2, 3.2);
}

// The shapes may leave pen, brush and font changed, so the painter should be used for one stamp
// only, as MakeStampImage does.
void Draw(QPainter& p, int i, int w, int h) {
    switch (i) {
    case 0: CommonTime(p, w, h, false); break;
    case 1: CommonTime(p, w, h, true); break;
    case 2: GClef(p, w, h); break;
    case 3: FClef(p, w, h); break;
    case 4: Sharp(p, w, h); break;
    case 5: Flat(p, w, h); break;
    case 6: Natural(p, w, h); break;
    case 7: RepeatBar(p, w, h, true); break;
    case 8: RepeatBar(p, w, h, false); break;
    case 9: p.fillRect(QRectF(w / 2.0 - 1, 0, 2, h), kInk); break;
    case 10:
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawEllipse(QPointF(w / 2.0, h / 2.0), 2.6, 2.6);
        break;
    case 11: Pedal(p, w, h); break;
    case 12: PedalRelease(p, w, h); break;
    case 13: NoteHead(p, w / 2.0, h / 2.0, true, 15, 10); break;
    case 14:  // on a ledger line
        NoteHead(p, w / 2.0, h / 2.0, true, 15, 10);
        p.fillRect(QRectF(0, h / 2.0 - 0.5, w, 1.2), kInk);
        break;
    case 15:  // hangs from its line
        p.fillRect(QRectF(0, 0, w, 1.4), kInk);
        p.fillRect(QRectF(5, 1, w - 10, 5), kInk);
        break;
    case 18:  // sits on its line
        p.fillRect(QRectF(0, h - 1.4, w, 1.4), kInk);
        p.fillRect(QRectF(6, h - 6.4, w - 12, 5), kInk);
        break;
    // The quarter rest needs its own case, as does the half rest at 18: both have no flags, and
    // FlagRest would draw just the bare slanted stem.
    case 21: {
        QPainterPath z;
        z.moveTo(5, 1);
        z.lineTo(11, 9);
        z.cubicTo(7, 12, 6, 15, 11, 20);
        z.lineTo(4, 20);
        z.cubicTo(1, 23, 2, 28, 8, 31);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kInk, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(z);
        break;
    }
    default: {
        // Notes and rests from the half note on, in threes.
        const int value = (i - 16) / 3;  // 0 half, 1 quarter, 2 eighth ... 6 128th
        const int which = (i - 16) % 3;  // 0 stem up, 1 stem down, 2 rest
        const int flags = value >= 2 ? value - 1 : 0;
        if (which == 2) FlagRest(p, w, h, flags);
        else Note(p, w, h, which == 0, flags, value == 0);
        break;
    }
    }
}
}  // namespace

QSize StampSize(int index) {
    // The default QSize is invalid and counts as empty, which MakeStampImage turns into a null
    // image.
    if (index < 0 || index >= kStampCount) return {};
    return {kSizes[index][0], kSizes[index][1]};
}

// Needs a running QGuiApplication, since the pedal stamp draws text with a font.
QImage MakeStampImage(int index) {
    const QSize size = StampSize(index);
    if (size.isEmpty()) return {};
    // One 32-bit value per pixel is what the QRgb cast below relies on, and in this format 0 is
    // fully transparent.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised, so they must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    Draw(p, index, size.width(), size.height());
    // Painting has to be finished before the loop reads and changes the pixels directly.
    p.end();
    // White counts as transparent.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == 0xFFFFFFFFu) line[x] = 0;
    }
    return image;
}
}  // namespace pad
