// The button faces of our skin: light keycaps with clear pictograms, round
// transport buttons, flat title-bar buttons and the two-state switches.
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "mainwindow/SkinArt.h"
#include "mainwindow/SkinPalette.h"

namespace vl4::mw {

using namespace skin;

namespace {

// Paints button faces from a bitmap name, a face letter and a size. ButtonFace looks in its cache,
// then in the resources, and falls back on ButtonFaceDrawn, which asks ShapeOf for the background,
// paints it and has Glyph put the pictogram on top. Glyph chooses the pictogram from the part of
// the name after the prefix, in a chain where the first match wins, so exact names stand before
// the prefixes that would swallow them. It changes the painter's pen, brush and font and doesn't
// put them back, so a caller that paints afterwards sets its own.
void Glyph(QPainter& p, const QString& name, const QRectF& r, const QColor& ink) {
    p.setRenderHint(QPainter::Antialiasing);
    // Pictograms scale with the shorter side, so they keep their proportions in a wide box. The
    // pen is a ninth of that side but never thinner than 1.2: a side of 18 gives 2, a side of 9
    // gives 1.2.
    const qreal s = std::min(r.width(), r.height());
    const QPointF c = r.center();
    QPen pen(ink, std::max(1.2, s / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Maps pictogram units to pixels: 0 is the centre, -1 and 1 are the edges of the centred
    // square, and y grows downward. With s = 20 and the centre at (10, 10), P(0.5, -0.5) is (15,
    // 5).
    auto P = [&](qreal x, qreal y) { return QPointF(c.x() + x * s / 2, c.y() + y * s / 2); };
    // A filled triangle around dx, pointing right or left. For Play, dx 0.08 and size 0.42 put the
    // base at -0.256 and the tip at 0.416. The brush goes back to none, so outlines drawn after it
    // stay hollow.
    auto tri = [&](qreal dx, bool right, qreal size = 0.55) {
        QPainterPath t;
        const qreal d = right ? 1 : -1;
        t.moveTo(P(dx - d * size * 0.8, -size));
        t.lineTo(P(dx + d * size * 0.8, 0));
        t.lineTo(P(dx - d * size * 0.8, size));
        t.closeSubpath();
        p.setBrush(ink);
        p.drawPath(t);
        p.setBrush(Qt::NoBrush);
    };
    // The font follows the full height of the box, not the shorter side, and stops at 7 pixels to
    // stay legible: a height of 20 at scale 0.62 gives 12.
    auto text = [&](const QString& t, qreal scale = 0.62, bool bold = true) {
        QFont f("DejaVu Sans");
        f.setPixelSize(std::max(7, int(r.height() * scale)));
        f.setBold(bold);
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, t);
    };
    const QString n = name.mid(7);  // after "BITMAP_"
    if (n == "PLAY") {
        tri(0.08, true, 0.42);
    } else if (n == "PAUSE") {
        p.setBrush(ink);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(P(-0.32, -0.38), P(-0.08, 0.38)), 1.5, 1.5);
        p.drawRoundedRect(QRectF(P(0.08, -0.38), P(0.32, 0.38)), 1.5, 1.5);
    } else if (n == "STOP") {
        p.setBrush(ink);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(P(-0.32, -0.32), P(0.32, 0.32)), 2, 2);
    } else if (n.startsWith("REPEAT") || n == "TEMPORESET" || n == "PITCHRESET") {
        // Both reset names share the circular arrow with Repeat, and are caught here before the
        // TEMPO and PITCH prefixes further down can match them.
        const bool reset = !n.startsWith("REPEAT");
        QRectF a(P(-0.55, -0.5), P(0.55, 0.5));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Reset runs from 60 to 340 degrees and leaves a gap of 80; Repeat runs from 30 to 330 and
        // leaves 60.
        p.drawArc(a, reset ? 60 * 16 : 30 * 16, reset ? 280 * 16 : 300 * 16);
        QPointF tip = reset ? P(0.3, -0.52) : P(0.5, -0.22);
        QPainterPath t;
        t.moveTo(tip + QPointF(-s * 0.2, -s * 0.1));
        t.lineTo(tip + QPointF(s * 0.05, s * 0.08));
        t.lineTo(tip + QPointF(-s * 0.18, s * 0.16));
        p.drawPath(t);
    } else if (n == "NEWINSTANCE") {
        p.drawLine(P(0, -0.55), P(0, 0.55));
        p.drawLine(P(-0.55, 0), P(0.55, 0));
    } else if (n == "MINIMIZE") {
        p.drawLine(P(-0.45, 0.35), P(0.45, 0.35));
    } else if (n == "MAXIMIZE") {
        p.drawRect(QRectF(P(-0.45, -0.42), P(0.45, 0.42)));
    } else if (n == "RESTORE") {
        p.drawRect(QRectF(P(-0.5, -0.15), P(0.25, 0.5)));
        p.drawPolyline(QPolygonF({P(-0.25, -0.15), P(-0.25, -0.45), P(0.5, -0.45), P(0.5, 0.25), P(0.25, 0.25)}));
    } else if (n == "EXIT" || n == "LOOPDELETE") {
        p.drawLine(P(-0.38, -0.38), P(0.38, 0.38));
        p.drawLine(P(0.38, -0.38), P(-0.38, 0.38));
    } else if (n == "FILE") {
        QPainterPath f;
        f.moveTo(P(-0.6, -0.45));
        f.lineTo(P(-0.15, -0.45));
        f.lineTo(P(0.0, -0.3));
        f.lineTo(P(0.6, -0.3));
        f.lineTo(P(0.6, 0.5));
        f.lineTo(P(-0.6, 0.5));
        f.closeSubpath();
        p.drawPath(f);
    } else if (n == "EXPORT") {
        p.drawPolyline(QPolygonF({P(-0.15, -0.5), P(-0.55, -0.5), P(-0.55, 0.5), P(0.45, 0.5), P(0.45, 0.15)}));
        p.drawLine(P(-0.1, 0.05), P(0.6, -0.55));
        p.drawPolyline(QPolygonF({P(0.15, -0.55), P(0.6, -0.55), P(0.6, -0.1)}));
    } else if (n == "CONVERTFILES") {
        p.drawArc(QRectF(P(-0.55, -0.5), P(0.55, 0.5)), 20 * 16, 140 * 16);
        p.drawArc(QRectF(P(-0.55, -0.5), P(0.55, 0.5)), 200 * 16, 140 * 16);
        tri(0.5, false, 0.2);
        tri(-0.5, true, 0.2);
    } else if (n == "RIP") {
        p.drawEllipse(QRectF(P(-0.55, -0.55), P(0.55, 0.55)));
        p.drawEllipse(QRectF(P(-0.14, -0.14), P(0.14, 0.14)));
    } else if (n == "RECORD") {
        // The dot takes its own red in place of the ink, so it doesn't follow the face's colour.
        p.setBrush(kRed);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(P(-0.42, -0.42), P(0.42, 0.42)));
    } else if (n == "EDIT" || n == "LOOPEDIT") {
        QPainterPath pe;
        pe.moveTo(P(-0.5, 0.5));
        pe.lineTo(P(-0.42, 0.2));
        pe.lineTo(P(0.3, -0.52));
        pe.lineTo(P(0.52, -0.3));
        pe.lineTo(P(-0.2, 0.42));
        pe.closeSubpath();
        p.drawPath(pe);
    } else if (n == "UNDO" || n == "REDO") {
        // Redo is Undo mirrored: each x is multiplied by d, so the arrow head at -0.47 moves to
        // 0.47.
        const qreal d = n == "UNDO" ? 1 : -1;
        QPainterPath a;
        a.moveTo(P(-0.45 * d, -0.15));
        a.lineTo(P(0.2 * d, -0.15));
        a.quadTo(P(0.6 * d, -0.15), P(0.6 * d, 0.18));
        a.quadTo(P(0.6 * d, 0.5), P(0.2 * d, 0.5));
        a.lineTo(P(-0.1 * d, 0.5));
        p.drawPath(a);
        p.drawPolyline(QPolygonF({P(-0.2 * d, -0.42), P(-0.47 * d, -0.15), P(-0.2 * d, 0.12)}));
    } else if (n == "DISPLAYMODE1" || n == "DISPLAYMODE2") {
        p.drawRect(QRectF(P(-0.6, -0.45), P(0.6, 0.45)));
        // The two modes differ only in where the accent divider stands: in the middle, or at 0.3,
        // right of it.
        const qreal x = n == "DISPLAYMODE1" ? 0.0 : 0.3;
        p.setPen(QPen(kAccent, pen.widthF()));
        p.drawLine(P(x, -0.45), P(x, 0.45));
    } else if (n == "ADDMARKER") {
        p.drawLine(P(-0.35, 0.55), P(-0.35, -0.5));
        QPainterPath fl;
        fl.moveTo(P(-0.35, -0.5));
        fl.lineTo(P(0.5, -0.3));
        fl.lineTo(P(-0.35, -0.05));
        p.setBrush(ink);
        p.drawPath(fl);
    } else if (n == "TOGGLEEQ") {
        const qreal xs[] = {-0.42, 0.0, 0.42}, ys[] = {0.15, -0.3, 0.3};
        for (int i = 0; i < 3; ++i) {
            p.drawLine(P(xs[i], -0.55), P(xs[i], 0.55));
            p.setBrush(ink);
            p.drawRect(QRectF(P(xs[i] - 0.14, ys[i] - 0.08), P(xs[i] + 0.14, ys[i] + 0.08)));
        }
    } else if (n == "LYRAPANE") {
        p.drawRect(QRectF(P(-0.5, -0.55), P(0.5, 0.55)));
        p.setBrush(ink);
        p.drawEllipse(QRectF(P(-0.25, 0.1), P(0.02, 0.32)));
        p.drawLine(P(0.02, 0.2), P(0.02, -0.35));
        p.drawLine(P(0.02, -0.35), P(0.25, -0.2));
    } else if (n == "SNIFFER") {
        p.drawEllipse(QRectF(P(-0.55, -0.55), P(0.55, 0.55)));
        p.drawEllipse(QRectF(P(-0.22, -0.55), P(0.22, 0.55)));
        p.drawLine(P(-0.55, 0), P(0.55, 0));
    } else if (n == "VOCALREDUCTION") {
        p.drawRoundedRect(QRectF(P(-0.2, -0.6), P(0.2, 0.1)), s * 0.1, s * 0.1);
        p.drawArc(QRectF(P(-0.4, -0.3), P(0.4, 0.3)), 180 * 16, 180 * 16);
        p.drawLine(P(0, 0.3), P(0, 0.55));
        p.setPen(QPen(kRed, pen.widthF()));
        p.drawLine(P(-0.55, 0.5), P(0.55, -0.5));
    } else if (n == "OPTIONS") {
        for (int i = 0; i < 8; ++i) {
            // Eight teeth, 45 degrees apart. They start at radius 0.38, the rim of the circle
            // drawn below, so they join it without a gap.
            const qreal a = i * M_PI / 4;
            p.drawLine(P(0.38 * std::cos(a), 0.38 * std::sin(a)), P(0.58 * std::cos(a), 0.58 * std::sin(a)));
        }
        p.drawEllipse(QRectF(P(-0.38, -0.38), P(0.38, 0.38)));
        p.drawEllipse(QRectF(P(-0.12, -0.12), P(0.12, 0.12)));
    } else if (n == "HELP") {
        text("?", 0.85);
    } else if (n.startsWith("LEFTCHANNEL") || n.startsWith("RIGHTCHANNEL")) {
        // The last character holds the state: a name ending in 2 is the channel switched on, with
        // full ink and a green lamp; otherwise letter and lamp are dim.
        const bool on = n.endsWith('2');
        p.setPen(on ? ink : kMuted);
        text(n.startsWith("LEFT") ? "L" : "R", 0.6);
        p.setPen(Qt::NoPen);
        p.setBrush(on ? kGreen : QColor(0x3a, 0x3e, 0x45));
        // The lamp is placed from the box's right and top edges, not through P, so it stays in the
        // corner when the box is wider than it is high.
        p.drawEllipse(QRectF(r.right() - s * 0.28, r.top() + 1, s * 0.2, s * 0.2));
    } else if (n == "PERFORMANCE" || n == "TRANSCRIBE" || n == "FORMANTOFF" || n == "FORMANTON" ||
               n == "MLOOPBYPASSON" || n == "MLOOPBYPASSOFF") {
        // A slide switch; the knob right and lit for Transcribe, formant on and loop controls on.
        const bool right = n == "TRANSCRIBE" || n == "FORMANTON" || n == "MLOOPBYPASSOFF";
        // The track gives up 18 percent of the height at top and bottom. In a box 20 high it is
        // 12.8 high, and the knob is a 12.8 square set against the left or right end.
        QRectF track = r.adjusted(0.5, r.height() * 0.18, -0.5, -r.height() * 0.18);
        p.setPen(QPen(QColor(0, 0, 0), 1));
        p.setBrush(right ? kAccent.darker(160) : QColor(0x15, 0x17, 0x1a));
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const qreal k = track.height();
        QRectF knob(right ? track.right() - k : track.left(), track.top(), k, k);
        p.setBrush(right ? kAccent : QColor(0xc8, 0xcc, 0xd2));
        p.drawEllipse(knob.adjusted(0.5, 0.5, -0.5, -0.5));
    } else if (n == "NOTEFINDER1" || n == "NOTEFINDER2") {
        p.setPen(QPen(n.endsWith('2') ? kAccent : ink, pen.widthF()));
        p.drawLine(P(-0.2, -0.55), P(-0.2, 0.05));
        p.drawLine(P(0.2, -0.55), P(0.2, 0.05));
        p.drawArc(QRectF(P(-0.2, -0.15), P(0.2, 0.25)), 180 * 16, 180 * 16);
        p.drawLine(P(0, 0.25), P(0, 0.6));
    } else if (n == "TEMPOUPONE" || n == "TEMPOUPCENT" || n == "TEMPODNCENT" || n == "TEMPODNONE") {
        // Up or down comes from UP in the name, one or two chevrons from the ending ONE. Since y
        // grows downward, d = -1 lifts the middle point above the two ends and the chevron points
        // up.
        const bool up = n.contains("UP");
        const bool twice = n.endsWith("ONE");
        const qreal d = up ? -1 : 1;
        auto chevron = [&](qreal y) { p.drawPolyline(QPolygonF({P(-0.5, y - d * 0.25), P(0, y + d * 0.25), P(0.5, y - d * 0.25)})); };
        if (twice) {
            chevron(-0.25);
            chevron(0.25);
        } else {
            chevron(0);
        }
    } else if (n.startsWith("TEMPO") && n.size() == 6) {
        // The preset buttons carry their value, drawn by the button.
    } else if (n.startsWith("ZOOM") && n != "ZOOMOUT") {
        // The table is built once, on first use. A ZOOM name that isn't in it yields an empty
        // string, so the key stays blank.
        static const QHash<QString, QString> t{{"ZOOMHALF", QStringLiteral("\u00BD")}, {"ZOOM1", "1"},
                                               {"ZOOM5", "5"}, {"ZOOM10", "10"}, {"ZOOM50", "50"},
                                               {"ZOOMALL", "All"}};
        text(t.value(n), 0.56);
    } else if (n == "ZOOMOUT") {
        p.drawEllipse(QRectF(P(-0.5, -0.5), P(0.2, 0.2)));
        p.drawLine(P(0.15, 0.15), P(0.5, 0.5));
        p.drawLine(P(-0.32, -0.15), P(0.02, -0.15));
    } else if (n == "PITCHPOS" || n == "PITCHNEG") {
        // The two signs must be tested before the general PITCH prefix below, whose table doesn't
        // hold them.
        text(n == "PITCHPOS" ? "+" : "\u2212", 0.8);
    } else if (n.startsWith("PITCH")) {
        static const QHash<QString, QString> t{{"PITCH2ND", "2nd"}, {"PITCH3RD", "3rd"}, {"PITCH4TH", "4th"},
                                               {"PITCH5TH", "5th"}, {"PITCHOCT", "8va"}};
        text(t.value(n), 0.5, false);
    } else if (n == "LOOPCREATESTART" || n == "LOOPCREATEEND") {
        // The bracket and the triangle are mirrored by d: the start has its bracket on the left
        // with the triangle pointing right, the end has the reverse.
        const qreal d = n == "LOOPCREATESTART" ? 1 : -1;
        p.drawPolyline(QPolygonF({P(-0.15 * d, -0.5), P(-0.4 * d, -0.5), P(-0.4 * d, 0.5), P(-0.15 * d, 0.5)}));
        p.setBrush(ink);
        tri(0.2 * d, d > 0, 0.32);
    } else if (n == "LOOPPREV" || n == "LOOPNEXT") {
        const bool next = n == "LOOPNEXT";
        tri(next ? -0.1 : 0.1, next, 0.38);
        p.drawLine(P(next ? 0.45 : -0.45, -0.42), P(next ? 0.45 : -0.45, 0.42));
    } else if (n == "LOOPPREVPREV" || n == "LOOPNEXTNEXT") {
        const bool next = n == "LOOPNEXTNEXT";
        tri(next ? -0.22 : 0.22, next, 0.36);
        tri(next ? 0.3 : -0.3, next, 0.36);
    } else {
        // An unknown name still gets a visible face, its first two letters: BITMAP_FOO would show
        // FO.
        text(n.left(2), 0.5);
    }
}

// The background that goes under the pictogram. Switch has none of its own, since Glyph paints the
// whole slider.
enum class Shape { Key, Round, Flat, Switch };

// Sorts by the full name, prefix included, and gives Key to whatever matches nothing. A new switch
// must be added both here and to the switch branch in Glyph; added only here, it would get a bare
// pictogram without a keycap.
Shape ShapeOf(const QString& n) {
    if (n == "BITMAP_PLAY" || n == "BITMAP_PAUSE" || n == "BITMAP_STOP") return Shape::Round;
    if (n.endsWith("MINIMIZE") || n.endsWith("MAXIMIZE") || n.endsWith("RESTORE") || n.endsWith("EXIT") ||
        n.endsWith("NEWINSTANCE"))
        return Shape::Flat;
    if (n.endsWith("PERFORMANCE") || n.endsWith("TRANSCRIBE") || n.contains("FORMANT") || n.contains("MLOOPBYPASS"))
        return Shape::Switch;
    return Shape::Key;
}

}  // namespace

// The key doubles as the resource file's name, for example BITMAP_PLAYU_32x32. As the size is part
// of it, a bitmap made for another size isn't found and stretched, but drawn afresh. Drawn faces
// are cached as well, so each key is loaded or painted once. The cache has no lock and is never
// emptied; call this from the GUI thread, as QPixmap requires anyway.
QPixmap ButtonFace(const QString& name, char face, const QSize& size) {
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1%2_%3x%4").arg(name).arg(face).arg(size.width()).arg(size.height());
    if (auto it = cache.find(key); it != cache.end()) return *it;
    QPixmap pm(QStringLiteral(":/skin/faces/%1.png").arg(key));
    if (pm.isNull()) pm = ButtonFaceDrawn(name, face, size);
    cache.insert(key, pm);
    return pm;
}

QPixmap ButtonFaceDrawn(const QString& name, char face, const QSize& size) {
    // A null pixmap can't be painted on, so an empty or negative size becomes at least one pixel.
    const int w = std::max(size.width(), 1), h = std::max(size.height(), 1);
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A letter other than D, F or X, such as U, sets none of the three and gives the normal face.
    const bool down = face == 'D', focus = face == 'F', disabled = face == 'X';
    QColor ink = disabled ? QColor(0x5d, 0x63, 0x6b) : focus ? kAccent : kInk;
    const Shape shape = ShapeOf(name);
    // The half-pixel offset centres a one-pixel outline on whole pixels, which keeps straight
    // edges sharp under antialiasing.
    QRectF r(0.5, 0.5, w - 1, h - 1);
    if (shape == Shape::Round) {
        // The largest centred square: a 40 by 30 button gets a circle box 29 wide at x = 5.5, y =
        // 0.5.
        QRectF c((w - std::min(w, h)) / 2.0 + 0.5, (h - std::min(w, h)) / 2.0 + 0.5, std::min(w, h) - 1.0,
                 std::min(w, h) - 1.0);
        // The gradient's centre lies a quarter of the height above the middle, so the light seems
        // to fall from the top.
        QRadialGradient g(c.center() - QPointF(0, c.height() * 0.25), c.width() * 0.75);
        g.setColorAt(0, disabled ? QColor(0x33, 0x37, 0x3d) : down ? QColor(0x2a, 0x2e, 0x35) : QColor(0x4a, 0x50, 0x5a));
        g.setColorAt(1, disabled ? QColor(0x25, 0x28, 0x2d) : QColor(0x20, 0x23, 0x28));
        p.setBrush(g);
        p.setPen(QPen(focus ? kAccent : QColor(0x0a, 0x0b, 0x0d), focus ? 1.6 : 1.2));
        p.drawEllipse(c.adjusted(1, 1, -1, -1));
        // Play is green on the normal and pressed faces; the focus and disabled colours take
        // precedence.
        if (!disabled && name == "BITMAP_PLAY" && !focus) ink = kGreen;
        // An inset of 28 percent on each side leaves the pictogram 44 percent of the circle. The
        // pressed face shifts it by 0.8 pixel right and down, so it seems to sink.
        Glyph(p, name, c.adjusted(c.width() * 0.28, c.height() * 0.28, -c.width() * 0.28, -c.height() * 0.28)
                           .translated(down ? 0.8 : 0, down ? 0.8 : 0),
              ink);
    } else if (shape == Shape::Flat) {
        // A flat button has no background at rest; only the focus and pressed faces get one, red
        // for Exit and a faint white for the others.
        if (focus || down) {
            p.setPen(Qt::NoPen);
            p.setBrush(name.endsWith("EXIT") ? QColor(0xd9, 0x3f, 0x3f) : QColor(255, 255, 255, down ? 40 : 28));
            p.drawRoundedRect(r, 3, 3);
        }
        // Side and position are rounded to whole pixels to keep the thin lines crisp: a 24 pixel
        // button gives a side of 13 at offset 6.
        const qreal side = std::floor(std::min(w, h) * 0.56);
        Glyph(p, name, QRectF(std::round((w - side) / 2.0), std::round((h - side) / 2.0), side, side),
              focus && name.endsWith("EXIT") ? QColor(255, 255, 255) : disabled ? ink : focus ? kInk : kMuted);
    } else if (shape == Shape::Switch) {
        Glyph(p, name, r, ink);
        if (focus) {
            p.setPen(QPen(kAccent, 1));
            // Glyph leaves the knob's brush set; without this the focus ring would be filled and
            // cover the switch.
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, h / 2.0, h / 2.0);
        }
    } else {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        if (disabled) {
            g.setColorAt(0, QColor(0x2b, 0x2e, 0x33));
            g.setColorAt(1, QColor(0x25, 0x28, 0x2c));
        } else if (down) {
            g.setColorAt(0, QColor(0x1f, 0x22, 0x27));
            g.setColorAt(1, QColor(0x2a, 0x2e, 0x35));
        } else {
            g.setColorAt(0, focus ? QColor(0x4c, 0x54, 0x60) : QColor(0x45, 0x4b, 0x55));
            g.setColorAt(1, focus ? QColor(0x35, 0x3b, 0x45) : QColor(0x30, 0x34, 0x3b));
        }
        p.setBrush(g);
        p.setPen(QPen(focus ? kAccent : QColor(0x0c, 0x0d, 0x0f), 1));
        // Small keys get tighter corners: 12 pixels on the shorter side give a radius of 3, and
        // from 16 upward it stays at 4.
        const qreal rad = std::min(4.0, std::min(w, h) / 4.0);
        p.drawRoundedRect(r, rad, rad);
        // The light line under the top edge makes the key look raised, so the pressed and disabled
        // faces go without it.
        if (!down && !disabled) {
            p.setPen(QPen(QColor(255, 255, 255, 30), 1));
            p.drawLine(QPointF(r.left() + rad, r.top() + 1), QPointF(r.right() - rad, r.top() + 1));
        }
        const qreal inset = std::min(w, h) * (w > 20 ? 0.2 : 0.16);
        QRectF gr = r.adjusted(inset, inset, -inset, -inset);
        // On a wide key the pictogram gets a centred square as high as the inset box.
        if (w > h * 1.4) gr = QRectF(r.center().x() - gr.height() / 2, gr.top(), gr.height(), gr.height());
        // Zoom and pitch labels are text and need nearly the whole key, for width and because the
        // font size follows the box height. This must come after the square above, which it
        // replaces.
        if (name.contains("ZOOM") || (name.contains("PITCH") && !name.contains("RESET"))) gr = r.adjusted(1, 1, -1, -1);
        Glyph(p, name, gr.translated(down ? 0.6 : 0, down ? 0.6 : 0), ink);
    }
    // Ends painting before the pixmap is handed out, so no painter is still active on it.
    p.end();
    return pm;
}

}  // namespace vl4::mw
