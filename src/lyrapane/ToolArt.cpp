/*
 * Draws the picture for a toolbar command on a transparent 32 by 32 image. ToolImage picks the
 * drawing by command id and builds it from small helpers that share one painter, so the pen, brush
 * and font one helper sets stay in force for what is drawn next. Clefs, accidentals, repeats,
 * notes and rests reuse the stamp artwork, with the same stamp numbers that the tool table places
 * on the page. A command without a drawing gives a fully transparent picture.
 */
#include "lyrapane/ToolArt.h"

#include <QPainter>
#include <QPainterPath>

#include "lyrapane/StampArt.h"
#include "lyrapane/ToolTable.h"

namespace pad {
namespace {
const QColor kInk(0x20, 0x24, 0x2c);
const QColor kPaper(0xfb, 0xfb, 0xf6);
const QColor kAccent(0x2a, 0x6f, 0xb8);

// A stamp's picture fitted into the button.
void DrawStamp(QPainter& p, int index) {
    const QImage stamp = MakeStampImage(index);
    // An index outside the stamp table adds nothing to the button.
    if (stamp.isNull()) return;
    // Fits the stamp into 26 by 26 with its proportions kept, but enlarges it at most twofold so
    // that tiny stamps do not turn coarse. A 10 by 40 stamp becomes 6 by 26; a 4 by 4 stamp would
    // reach 26 by 26 and is held to 8 by 8, which the next line centres at (12, 12).
    const QSize fit = stamp.size().scaled(26, 26, Qt::KeepAspectRatio).boundedTo(stamp.size().expandedTo({1, 1}) * 2);
    p.drawImage(QRect((32 - fit.width()) / 2, (32 - fit.height()) / 2, fit.width(), fit.height()), stamp);
}

// The first line lies at top and the others follow at steps of gap: 5 lines from 8 with gap 4 lie
// at 8, 12, 16, 20 and 24.
void Staff(QPainter& p, int lines, int top, int gap) {
    p.setPen(QPen(kInk, 1));
    for (int i = 0; i < lines; ++i) p.drawLine(3, top + i * gap, 28, top + i * gap);
}

void Text(QPainter& p, const QRect& r, const QString& text, int px, bool bold = false, bool italic = false,
          const char* family = "Serif") {
    QFont f(family);
    // A size in pixels keeps the text the same on screens of different resolution, as the picture
    // itself has a fixed size.
    f.setPixelSize(px);
    f.setBold(bold);
    f.setItalic(italic);
    p.setFont(f);
    p.setPen(kInk);
    p.drawText(r, Qt::AlignCenter, text);
}

// The half-pixel coordinates put a pen of width 1 exactly on one row or column of pixels; whole
// numbers would smear it over two under antialiasing.
void Page(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    QPainterPath page;
    page.moveTo(7.5, 3.5);
    page.lineTo(20.5, 3.5);
    page.lineTo(25.5, 8.5);
    page.lineTo(25.5, 28.5);
    page.lineTo(7.5, 28.5);
    page.closeSubpath();
    p.drawPath(page);
    // The callers draw outlines on top of the page, and a brush left set would fill the preview
    // lens and hide the page behind it.
    p.setBrush(Qt::NoBrush);
}

// The curve relies on the painter having no brush yet, since drawPath would otherwise fill the
// open curve. The head is then filled without a pen, so that the thick round stroke does not blunt
// its point.
void Arrow(QPainter& p, bool back) {
    QPainterPath a;
    p.setPen(QPen(kAccent, 3, Qt::SolidLine, Qt::RoundCap));
    if (back) {
        a.moveTo(25, 24);
        a.cubicTo(27, 12, 16, 7, 8, 13);
        p.drawPath(a);
        p.setBrush(kAccent);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({QPointF(3, 10), QPointF(12, 9), QPointF(8, 18)}));
    } else {
        // The mirror image of the other branch, each x becoming 32 - x: the curve starts at 7
        // instead of 25 and the tip lies at 29 instead of 3.
        a.moveTo(7, 24);
        a.cubicTo(5, 12, 16, 7, 24, 13);
        p.drawPath(a);
        p.setBrush(kAccent);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({QPointF(29, 10), QPointF(20, 9), QPointF(24, 18)}));
    }
}

// Drawn from back to front: the body covers the foot of the upper sheet, and the lower sheet
// covers the body.
void Printer(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(QRectF(9.5, 4.5, 13, 9));
    p.setBrush(QColor(0xb8, 0xbe, 0xc8));
    p.drawRoundedRect(QRectF(3.5, 12.5, 25, 11), 2, 2);
    p.setBrush(kPaper);
    p.drawRect(QRectF(9.5, 19.5, 13, 9));
    p.setPen(QPen(kInk, 1));
    p.drawLine(12, 23, 20, 23);
    p.drawLine(12, 26, 18, 26);
}
}  // namespace

QImage ToolImage(int command, bool rests) {
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is painted.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    switch (command) {
        case kCmdShowMainProgram:
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(0x3b, 0x44, 0x52));
            p.drawRoundedRect(QRectF(2.5, 6.5, 27, 19), 3, 3);
            p.setPen(QPen(QColor(0x7c, 0xd0, 0x7a), 1.5));
            p.drawPolyline(QPolygonF({QPointF(5, 16), QPointF(9, 11), QPointF(12, 20), QPointF(15, 9), QPointF(18, 21),
                                      QPointF(21, 13), QPointF(24, 18), QPointF(27, 16)}));
            break;
        case kCmdToggleMusicBar:
            Staff(p, 5, 8, 4);
            // Stamp 19 is the quarter note with its stem up, 13 + 3 * 2 by the rule for notes
            // below.
            DrawStamp(p, 19);
            break;
        case kCmdToggleTextBar: Text(p, img.rect(), "Aa", 17, true); break;
        case kCmdPrintPreview:
            Page(p);
            p.setPen(QPen(kAccent, 2.5));
            p.drawEllipse(QPointF(15, 15), 5.5, 5.5);
            p.drawLine(QPointF(19, 19), QPointF(26, 26));
            break;
        case kCmdPageSetup:
            Page(p);
            p.setPen(QPen(kAccent, 1, Qt::DashLine));
            p.drawRect(QRectF(10.5, 8.5, 12, 17));
            break;
        case kCmdPrint: Printer(p); break;
        case kCmdUndo: Arrow(p, true); break;
        case kCmdRedo: Arrow(p, false); break;
        case kCmdTextLine: Text(p, img.rect(), "T", 24, false, true); break;
        case kCmdStaff: Staff(p, 5, 8, 4); break;
        case kCmdClefMenu: DrawStamp(p, 2); break;
        case kCmdTempoMenu: Text(p, img.rect(), "Allo", 12, true, true); break;
        case kCmdTimeSignatureMenu:
            Text(p, QRect(0, 1, 32, 16), "3", 15, true);
            Text(p, QRect(0, 15, 32, 16), "4", 15, true);
            break;
        case kCmdAccidentalMenu: DrawStamp(p, 4); break;
        case kCmdRepeatStart: DrawStamp(p, 7); break;
        case kCmdRepeatEnd: DrawStamp(p, 8); break;
        case kCmdBarLine:
            Staff(p, 5, 8, 4);
            // Spans y 8 to 24, from the top to the bottom line of the staff just drawn.
            p.fillRect(QRectF(15, 8, 2, 16), kInk);
            break;
        case kCmdDot: p.setBrush(kInk); p.setPen(Qt::NoPen); p.drawEllipse(QPointF(16, 16), 3.5, 3.5); break;
        case kCmdTriplet: {
            p.setPen(QPen(kInk, 1.5));
            // The two bracket halves end at x 12 and start again at x 20, which leaves the gap for
            // the 3.
            p.drawPolyline(QPolygonF({QPointF(4, 24), QPointF(4, 17), QPointF(12, 17)}));
            p.drawPolyline(QPolygonF({QPointF(20, 17), QPointF(28, 17), QPointF(28, 24)}));
            Text(p, QRect(0, 6, 32, 20), "3", 13, true, true);
            break;
        }
        case kCmdSlur: {
            p.setPen(QPen(kInk, 2));
            QPainterPath s;
            s.moveTo(4, 22);
            s.cubicTo(10, 8, 22, 8, 28, 22);
            p.drawPath(s);
            break;
        }
        case kCmdTextBlock:
            p.setPen(QPen(kInk, 1));
            p.setBrush(kPaper);
            p.drawRect(QRectF(3.5, 5.5, 25, 21));
            // Text lines at y 10, 14, 18 and 22; the last stops short, like the end of a
            // paragraph.
            for (int y = 10; y <= 22; y += 4) p.drawLine(7, y, y == 22 ? 17 : 25, y);
            break;
        case kCmdTabStaff:
            Staff(p, 6, 6, 4);
            Text(p, QRect(3, 5, 10, 22), "T\nA\nB", 6, true, false, "Sans");
            break;
        case kCmdSymbolsMenu:
            Page(p);
            Text(p, QRect(7, 4, 19, 24), "h p\n/ ~", 8, true, false, "Monospace");
            break;
        case kCmdLine:
            p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(5, 26, 27, 6);
            break;
        default:
            if (command >= kCmdWholeNote && command <= kCmd128thNote) {
                const int k = command - kCmdWholeNote;
                // Notes and rests come in threes from stamp 13 on. For the half note k is 1,
                // giving stamp 16 with the stem up or 18 for the rest.
                DrawStamp(p, rests ? 15 + 3 * k : 13 + 3 * k);
            }
            break;
    }
    return img;
}

}  // namespace pad
