// The skin of the main window: graphite panels with recessed display wells,
// light keycaps with clear pictograms, one cyan accent for hover and "on".
#include "mainwindow/SkinArt.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "mainwindow/DialogFont.h"
#include "mainwindow/DialogTemplate.h"

namespace vl4::mw {

namespace {

const QColor kPanel(0x26, 0x2a, 0x31);
const QColor kPanelHi(0x31, 0x36, 0x3e);
const QColor kModule(0x1d, 0x20, 0x25);
const QColor kEdge(0x3d, 0x43, 0x4d);
const QColor kDeep(0x0e, 0x10, 0x13);
const QColor kInk(0xdc, 0xe1, 0xe7);
const QColor kMuted(0x9a, 0xa3, 0xae);
const QColor kAccent(0x3f, 0xb6, 0xff);
const QColor kGreen(0x5a, 0xd1, 0x6a);
const QColor kRed(0xff, 0x5a, 0x5a);

// Pixel rectangle of a template item at the base units the skin is drawn for (6 x 13).
QRect ItemRect(int id) {
    const TemplateItem* item = FindItem(MainWindowTemplate(), id);
    if (!item) return {};
    return DialogUnitsToPixels(QRect(item->x, item->y, item->cx, item->cy), BaseUnits{6, 13});
}

QPixmap Blank(int w, int h, const QColor& fill = Qt::transparent) {
    QPixmap pm(w, h);
    pm.fill(fill);
    return pm;
}

void Module(QPainter& p, const QRectF& r, qreal radius = 6) {
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, kModule.lighter(112));
    g.setColorAt(1, kModule);
    p.setBrush(g);
    p.setPen(QPen(kEdge, 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void Well(QPainter& p, const QRectF& r, const QColor& fill = kDeep, qreal radius = 3) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill);
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.setPen(QPen(QColor(255, 255, 255, 28), 1));
    p.drawLine(QPointF(r.left() + radius, r.bottom() + 0.5), QPointF(r.right() - radius, r.bottom() + 0.5));
}

void Caption(QPainter& p, const QRectF& r, const QString& text, const QColor& c = kMuted, int px = 9,
             bool bold = false) {
    QFont f("DejaVu Sans");
    f.setPixelSize(px);
    f.setBold(bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, text);
}

QPixmap TitleBar() {
    QPixmap pm = Blank(1600, 24);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 24);
    g.setColorAt(0, QColor(0x2c, 0x31, 0x39));
    g.setColorAt(1, QColor(0x1b, 0x1e, 0x23));
    p.fillRect(pm.rect(), g);
    p.fillRect(0, 23, 1600, 1, QColor(0x0b, 0x0c, 0x0e));
    p.fillRect(0, 0, 1600, 1, QColor(255, 255, 255, 20));
    return pm;
}

QPixmap ToolbarBand() {
    QPixmap pm = Blank(2000, 56);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 56);
    g.setColorAt(0, QColor(0x2b, 0x2f, 0x36));
    g.setColorAt(1, QColor(0x22, 0x25, 0x2b));
    p.fillRect(pm.rect(), g);
    p.fillRect(0, 55, 2000, 1, QColor(0x0b, 0x0c, 0x0e));
    return pm;
}

QPixmap ToolbarCentre() {
    // The dock behind the toolbar buttons, with each button's name under it.
    QPixmap pm = Blank(900, 56);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 56);
    g.setColorAt(0, QColor(0x2b, 0x2f, 0x36));
    g.setColorAt(1, QColor(0x22, 0x25, 0x2b));
    p.fillRect(pm.rect(), g);
    p.fillRect(0, 55, 900, 1, QColor(0x0b, 0x0c, 0x0e));
    const QRect first = ItemRect(1006), last = ItemRect(1022);
    Module(p, QRectF(first.left() - 50 - 14, 2, last.right() - first.left() + 29, 51), 7);
    static const char* names[] = {"File",   "Export", "Convert", "Rip CD", "Record", "Edit",
                                  "Undo",   "Redo",   "Follow",  "Marker", "EQ",     "Lyrapane",
                                  "Sniffer", "Vocals", "Options", "Help"};
    static const int ids[] = {1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013,
                              1014, 1016, 1017, 1018, 1019, 1020, 1021, 1022};
    for (int i = 0; i < 16; ++i) {
        QRect r = ItemRect(ids[i]).translated(-50, -24);
        Caption(p, QRectF(r.center().x() - 26, r.bottom() + 4, 52, 13), names[i]);
    }
    return pm;
}

QPixmap LowerPanel() {
    QPixmap pm = Blank(2000, 237);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 237);
    g.setColorAt(0, kPanelHi);
    g.setColorAt(0.25, kPanel);
    g.setColorAt(1, QColor(0x1f, 0x22, 0x28));
    p.fillRect(pm.rect(), g);
    p.fillRect(0, 0, 2000, 1, QColor(0x0b, 0x0c, 0x0e));
    p.fillRect(0, 1, 2000, 1, QColor(255, 255, 255, 24));
    // Left column: the play-mode switch with its "P" and "T", the tuning box, the note finder.
    const int top = 321;
    QRect mode = ItemRect(1027).translated(0, -top);
    QRect pl = ItemRect(1029).translated(0, -top), tl = ItemRect(1030).translated(0, -top);
    Module(p, QRectF(6, mode.top() - 7, 66, tl.bottom() - mode.top() + 12), 5);
    QRect tuning = ItemRect(1705).translated(0, -top);
    Well(p, QRectF(tuning.adjusted(-3, -3, 3, 3)), QColor(0x17, 0x17, 0x17));
    Caption(p, QRectF(tuning.left() - 3, tuning.bottom() + 4, tuning.width() + 6, 11), "TUNING", kMuted, 8);
    (void)pl;
    return pm;
}

QPixmap TransportPanel() {
    QPixmap pm = Blank(635, 85);
    QPainter p(&pm);
    const QPoint o(278, 366);
    Module(p, QRectF(2, 2, 631, 80), 8);
    QRect pos = ItemRect(1200).translated(-o);
    QRect status = ItemRect(1202).translated(-o);
    QRectF lcd(std::min(pos.left(), status.left()) - 8, status.top() - 3, 0, 0);
    lcd.setRight(std::min(std::max(pos.right(), status.right()) + 8, 626));
    lcd.setBottom(pos.bottom() + 8);
    Well(p, lcd, QColor(0x0c, 0x14, 0x1a), 5);
    // A faint scan-line glow in the display.
    QLinearGradient glow(lcd.topLeft(), lcd.bottomLeft());
    glow.setColorAt(0, QColor(63, 182, 255, 26));
    glow.setColorAt(1, QColor(63, 182, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawRoundedRect(lcd.adjusted(2, 2, -2, -2), 4, 4);
    // The volume fader's plate and the transport buttons' seat.
    QRect vol = ItemRect(1400).translated(-o);
    QRect vl = ItemRect(1401).translated(-o);
    Well(p, QRectF(vol.left() - 4, vl.top() - 3, vol.width() + 8, vol.bottom() - vl.top() + 7), QColor(0x16, 0x19, 0x1d),
         5);
    QRect pause = ItemRect(1301).translated(-o), rep = ItemRect(1303).translated(-o);
    QRect play = ItemRect(1300).translated(-o);
    p.setBrush(QColor(0x14, 0x16, 0x1a));
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.drawRoundedRect(QRectF(std::max(8, pause.left() - 6), play.top() - 3, rep.right() - std::max(8, pause.left() - 6) + 6,
                             pause.bottom() - play.top() + 8),
                      12, 12);
    return pm;
}

QPixmap LowerControlPanel() {
    QPixmap pm = Blank(832, 98);
    QPainter p(&pm);
    const QPoint o(82, 451);
    auto group = [&](std::initializer_list<int> ids, int labelId, const char* title) {
        QRect all;
        for (int id : ids) all = all.united(ItemRect(id).translated(-o));
        QRectF box(all.left() - 7, 2, all.width() + 14, 94);
        Module(p, box, 7);
        QRect label = ItemRect(labelId).translated(-o);
        Well(p, QRectF(box.left() + 4, label.top() - 3, box.width() - 8, label.height() + 6), kDeep, 3);
        Caption(p, QRectF(box.left(), box.bottom() - 12, box.width(), 11), title, QColor(0x6f, 0x78, 0x84), 8, true);
    };
    group({1500, 1503, 1505, 1506, 1510, 1511}, 1504, "TEMPO");
    group({1601, 1602, 1607, 1608}, 1600, "ZOOM");
    group({1700, 1703, 1707, 1708, 1715, 1031}, 1704, "PITCH");
    group({1802, 1803, 1804, 1807, 1808, 1809, 1800}, 1706, "LOOPS");
    return pm;
}

// Slider channel strips: wide enough to be cut to any slider's width.
QPixmap Channel(int width, int height, int grooveTop, bool ticksOnTop) {
    QPixmap pm = Blank(width, height);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF groove(1, grooveTop, width - 2, 4);
    p.setBrush(QColor(0x1a, 0x1c, 0x20));
    p.setPen(QPen(QColor(0x55, 0x58, 0x5e), 1));
    p.drawRoundedRect(groove, 2, 2);
    (void)ticksOnTop;
    return pm;
}

QPixmap Thumb(int w, int h, const QColor& cap, bool pointer) {
    QPixmap pm = Blank(w, h);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    QRectF r(0.5, 0.5, w - 1, h - 1);
    if (pointer) {
        // A fader cap with a pointed lower edge.
        path.moveTo(r.left(), r.top() + 2);
        path.quadTo(r.topLeft(), QPointF(r.left() + 2, r.top()));
        path.lineTo(r.right() - 2, r.top());
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + 2));
        path.lineTo(r.right(), r.bottom() - w / 2.0);
        path.lineTo(r.center().x(), r.bottom());
        path.lineTo(r.left(), r.bottom() - w / 2.0);
        path.closeSubpath();
    } else {
        path.addRoundedRect(r, 2.5, 2.5);
    }
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, cap.lighter(125));
    g.setColorAt(0.5, cap);
    g.setColorAt(1, cap.darker(130));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x10, 0x11, 0x13), 1));
    p.drawPath(path);
    p.setPen(QPen(QColor(0x10, 0x11, 0x13), 1.2));
    p.drawLine(QPointF(w / 2.0, 3), QPointF(w / 2.0, h - (pointer ? w / 2.0 + 1 : 3)));
    return pm;
}

QPixmap MeterBar(bool lit) {
    QPixmap pm = Blank(19, 60);
    QPainter p(&pm);
    for (int y = 0; y < 60; y += 3) {
        QColor c = y < 8 ? kRed : y < 20 ? QColor(0xff, 0xc8, 0x4a) : kGreen;
        p.fillRect(1, y, 17, 2, lit ? c : c.darker(420));
    }
    return pm;
}

QPixmap Build(int id) {
    switch (id) {
        case 5000: return LowerPanel();
        case 5001: return ToolbarBand();
        case 5002: return ToolbarCentre();
        case 5003: return TransportPanel();
        case 5004: return LowerControlPanel();
        case 5005: return TitleBar();
        case 5006: return Thumb(13, 17, QColor(0xe8, 0xea, 0xee), true);
        case 5007: return Channel(2000, 40, 5, true);
        case 5008: return Blank(2, 9, kAccent);
        case 5009: return Thumb(13, 15, QColor(0xe8, 0xea, 0xee), false);
        case 5010: return Channel(600, 40, 6, false);
        case 5011: return Thumb(13, 15, QColor(0xe8, 0xea, 0xee), false);
        case 5012: return Channel(600, 40, 6, false);
        case 5013: return Thumb(11, 13, QColor(0xe8, 0xea, 0xee), false);
        case 5014: return Channel(40, 600, 0, false);
        case 5015: return Thumb(11, 21, kAccent, false);
        case 5016: return Channel(600, 40, 11, false);
        case 5017: return Thumb(11, 13, QColor(0xe8, 0xea, 0xee), false);
        case 5018: return Thumb(11, 13, QColor(0xff, 0x9d, 0x5c), false);
        case 5019: return Thumb(11, 13, kGreen, false);
        case 5020: return Thumb(11, 13, QColor(0x6a, 0x6e, 0x75), false);
        case 5021:
        case 5022: {
            QPixmap pm = Blank(40, 600);
            QPainter p(&pm);
            p.fillRect(QRect(0, 0, 4, 600), id == 5022 ? kAccent : QColor(0x1a, 0x1c, 0x20));
            return pm;
        }
        case 5023: return MeterBar(false);
        case 5024: return MeterBar(true);
        default:
            if (id >= 5100 && id <= 5107) return Blank(16, 16, QColor(0x2e, 0x33, 0x3b));
            return {};
    }
}

// ----------------------------------------------------------------- pictograms

void Glyph(QPainter& p, const QString& name, const QRectF& r, const QColor& ink) {
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(r.width(), r.height());
    const QPointF c = r.center();
    QPen pen(ink, std::max(1.2, s / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    auto P = [&](qreal x, qreal y) { return QPointF(c.x() + x * s / 2, c.y() + y * s / 2); };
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
        const bool reset = !n.startsWith("REPEAT");
        QRectF a(P(-0.55, -0.5), P(0.55, 0.5));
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
            const qreal a = i * M_PI / 4;
            p.drawLine(P(0.38 * std::cos(a), 0.38 * std::sin(a)), P(0.58 * std::cos(a), 0.58 * std::sin(a)));
        }
        p.drawEllipse(QRectF(P(-0.38, -0.38), P(0.38, 0.38)));
        p.drawEllipse(QRectF(P(-0.12, -0.12), P(0.12, 0.12)));
    } else if (n == "HELP") {
        text("?", 0.85);
    } else if (n.startsWith("LEFTCHANNEL") || n.startsWith("RIGHTCHANNEL")) {
        const bool on = n.endsWith('2');
        p.setPen(on ? ink : kMuted);
        text(n.startsWith("LEFT") ? "L" : "R", 0.6);
        p.setPen(Qt::NoPen);
        p.setBrush(on ? kGreen : QColor(0x3a, 0x3e, 0x45));
        p.drawEllipse(QRectF(r.right() - s * 0.28, r.top() + 1, s * 0.2, s * 0.2));
    } else if (n == "PERFORMANCE" || n == "TRANSCRIBE" || n == "FORMANTOFF" || n == "FORMANTON" ||
               n == "MLOOPBYPASSON" || n == "MLOOPBYPASSOFF") {
        // A slide switch; the knob right and lit for Transcribe, formant on and loop controls on.
        const bool right = n == "TRANSCRIBE" || n == "FORMANTON" || n == "MLOOPBYPASSOFF";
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
        static const QHash<QString, QString> t{{"ZOOMHALF", QStringLiteral("\u00BD")}, {"ZOOM1", "1"},
                                               {"ZOOM5", "5"}, {"ZOOM10", "10"}, {"ZOOM50", "50"},
                                               {"ZOOMALL", "All"}};
        text(t.value(n), 0.56);
    } else if (n == "ZOOMOUT") {
        p.drawEllipse(QRectF(P(-0.5, -0.5), P(0.2, 0.2)));
        p.drawLine(P(0.15, 0.15), P(0.5, 0.5));
        p.drawLine(P(-0.32, -0.15), P(0.02, -0.15));
    } else if (n == "PITCHPOS" || n == "PITCHNEG") {
        text(n == "PITCHPOS" ? "+" : "\u2212", 0.8);
    } else if (n.startsWith("PITCH")) {
        static const QHash<QString, QString> t{{"PITCH2ND", "2nd"}, {"PITCH3RD", "3rd"}, {"PITCH4TH", "4th"},
                                               {"PITCH5TH", "5th"}, {"PITCHOCT", "8va"}};
        text(t.value(n), 0.5, false);
    } else if (n == "LOOPCREATESTART" || n == "LOOPCREATEEND") {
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
        text(n.left(2), 0.5);
    }
}

enum class Shape { Key, Round, Flat, Switch };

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

QPixmap SkinBitmapDrawn(int id) { return Build(id); }

QPixmap SkinBitmap(int id) {
    static QHash<int, QPixmap> cache;
    auto it = cache.find(id);
    if (it != cache.end()) return *it;
    QPixmap pm(QStringLiteral(":/skin/%1.png").arg(id));
    if (pm.isNull()) pm = Build(id);
    cache.insert(id, pm);
    return pm;
}

QSize SkinBitmapSize(int id) { return SkinBitmap(id).size(); }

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
    const int w = std::max(size.width(), 1), h = std::max(size.height(), 1);
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const bool down = face == 'D', focus = face == 'F', disabled = face == 'X';
    QColor ink = disabled ? QColor(0x5d, 0x63, 0x6b) : focus ? kAccent : kInk;
    const Shape shape = ShapeOf(name);
    QRectF r(0.5, 0.5, w - 1, h - 1);
    if (shape == Shape::Round) {
        QRectF c((w - std::min(w, h)) / 2.0 + 0.5, (h - std::min(w, h)) / 2.0 + 0.5, std::min(w, h) - 1.0,
                 std::min(w, h) - 1.0);
        QRadialGradient g(c.center() - QPointF(0, c.height() * 0.25), c.width() * 0.75);
        g.setColorAt(0, disabled ? QColor(0x33, 0x37, 0x3d) : down ? QColor(0x2a, 0x2e, 0x35) : QColor(0x4a, 0x50, 0x5a));
        g.setColorAt(1, disabled ? QColor(0x25, 0x28, 0x2d) : QColor(0x20, 0x23, 0x28));
        p.setBrush(g);
        p.setPen(QPen(focus ? kAccent : QColor(0x0a, 0x0b, 0x0d), focus ? 1.6 : 1.2));
        p.drawEllipse(c.adjusted(1, 1, -1, -1));
        if (!disabled && name == "BITMAP_PLAY" && !focus) ink = kGreen;
        Glyph(p, name, c.adjusted(c.width() * 0.28, c.height() * 0.28, -c.width() * 0.28, -c.height() * 0.28)
                           .translated(down ? 0.8 : 0, down ? 0.8 : 0),
              ink);
    } else if (shape == Shape::Flat) {
        if (focus || down) {
            p.setPen(Qt::NoPen);
            p.setBrush(name.endsWith("EXIT") ? QColor(0xd9, 0x3f, 0x3f) : QColor(255, 255, 255, down ? 40 : 28));
            p.drawRoundedRect(r, 3, 3);
        }
        const qreal side = std::floor(std::min(w, h) * 0.56);
        Glyph(p, name, QRectF(std::round((w - side) / 2.0), std::round((h - side) / 2.0), side, side),
              focus && name.endsWith("EXIT") ? QColor(255, 255, 255) : disabled ? ink : focus ? kInk : kMuted);
    } else if (shape == Shape::Switch) {
        Glyph(p, name, r, ink);
        if (focus) {
            p.setPen(QPen(kAccent, 1));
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
        const qreal rad = std::min(4.0, std::min(w, h) / 4.0);
        p.drawRoundedRect(r, rad, rad);
        if (!down && !disabled) {
            p.setPen(QPen(QColor(255, 255, 255, 30), 1));
            p.drawLine(QPointF(r.left() + rad, r.top() + 1), QPointF(r.right() - rad, r.top() + 1));
        }
        const qreal inset = std::min(w, h) * (w > 20 ? 0.2 : 0.16);
        QRectF gr = r.adjusted(inset, inset, -inset, -inset);
        if (w > h * 1.4) gr = QRectF(r.center().x() - gr.height() / 2, gr.top(), gr.height(), gr.height());
        if (name.contains("ZOOM") || (name.contains("PITCH") && !name.contains("RESET"))) gr = r.adjusted(1, 1, -1, -1);
        Glyph(p, name, gr.translated(down ? 0.6 : 0, down ? 0.6 : 0), ink);
    }
    p.end();
    return pm;
}

QPixmap AppIcon(int size) {
    QPixmap stored(QStringLiteral(":/skin/icon-%1.png").arg(size));
    if (!stored.isNull()) return stored;
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size);
    g.setColorAt(0, QColor(0x34, 0x3a, 0x44));
    g.setColorAt(1, QColor(0x1a, 0x1d, 0x22));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    // A waveform crossed by a play head.
    p.setPen(QPen(kAccent, std::max(1.0, size / 16.0), Qt::SolidLine, Qt::RoundCap));
    const int bars = 7;
    const qreal hs[] = {0.2, 0.45, 0.3, 0.62, 0.38, 0.5, 0.22};
    for (int i = 0; i < bars; ++i) {
        qreal x = size * (0.2 + 0.6 * i / (bars - 1));
        p.drawLine(QPointF(x, size * (0.5 - hs[i] / 2)), QPointF(x, size * (0.5 + hs[i] / 2)));
    }
    p.setPen(QPen(kGreen, std::max(1.0, size / 24.0)));
    p.drawLine(QPointF(size * 0.56, size * 0.14), QPointF(size * 0.56, size * 0.86));
    return pm;
}

}  // namespace vl4::mw
