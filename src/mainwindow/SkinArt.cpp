// The skin of the main window: graphite panels with recessed display wells,
// the sliders' parts and the level meter; one cyan accent for hover and "on".
#include "mainwindow/SkinArt.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "mainwindow/DialogFont.h"
#include "mainwindow/DialogTemplate.h"
#include "mainwindow/SkinPalette.h"
#include "practise/CommandIds.h"

namespace vl4::mw {

using namespace skin;

namespace {

// Pixel rectangle of a template item at the base units the skin is drawn for (6 x 13).
QRect ItemRect(int id) {
    const TemplateItem* item = FindItem(MainWindowTemplate(), id);
    // An id missing from the template gives a null rectangle instead of failing, so a panel is
    // still drawn, with that part misplaced or left out.
    if (!item) return {};
    // A dialog unit is a quarter of the base width and an eighth of the base height: at 6 x 13 the
    // 622 x 341 window comes to 933 x 554 pixels.
    return DialogUnitsToPixels(QRect(item->x, item->y, item->cx, item->cy), BaseUnits{6, 13});
}

QPixmap Blank(int w, int h, const QColor& fill = Qt::transparent) {
    QPixmap pm(w, h);
    // A new QPixmap has undefined pixels, so the fill must come before any painting. The
    // transparent default lets the window show through around rounded shapes.
    pm.fill(fill);
    return pm;
}

// Draws a raised plate. It leaves antialiasing on and its own brush and pen set, so later drawing
// with the same painter must choose its own.
void Module(QPainter& p, const QRectF& r, qreal radius = 6) {
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, kModule.lighter(112));
    g.setColorAt(1, kModule);
    p.setBrush(g);
    p.setPen(QPen(kEdge, 1));
    // A 1-pixel pen is centred on its path; moving the path in by half a pixel makes the edge
    // cover one whole pixel row instead of blurring over two.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// Draws a recessed area: black edge, flat fill and a faint light line beneath, which reads as a
// lower lip.
void Well(QPainter& p, const QRectF& r, const QColor& fill = kDeep, qreal radius = 3) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill);
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.setPen(QPen(QColor(255, 255, 255, 28), 1));
    // This line lies just outside r, so leave a free pixel row below a well. It starts and ends
    // one radius in, clear of the rounded corners.
    p.drawLine(QPointF(r.left() + radius, r.bottom() + 0.5), QPointF(r.right() - radius, r.bottom() + 0.5));
}

void Caption(QPainter& p, const QRectF& r, const QString& text, const QColor& c = kMuted, int px = 9,
             bool bold = false) {
    QFont f("DejaVu Sans");
    // Sized in pixels, not points, so the text keeps fitting the fixed-size pictures whatever the
    // screen's resolution setting.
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
    // A dark bottom row and a faint light top row give the bar its edges; both go on after the
    // gradient, which would cover them.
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
    // Same colours, height and bottom line as ToolbarBand(), so the two join without a seam;
    // change them together.
    QLinearGradient g(0, 0, 0, 56);
    g.setColorAt(0, QColor(0x2b, 0x2f, 0x36));
    g.setColorAt(1, QColor(0x22, 0x25, 0x2b));
    p.fillRect(pm.rect(), g);
    p.fillRect(0, 55, 900, 1, QColor(0x0b, 0x0c, 0x0e));
    const QRect first = ItemRect(cmd::OnFileButton), last = ItemRect(cmd::OnHelpButton);
    // Window x 50 is this picture's left edge, hence the -50; the dock reaches 14 pixels past the
    // buttons on both sides. The width adds 29, not 28, because QRect::right() is the last pixel
    // inside, one less than left + width.
    Module(p, QRectF(first.left() - 50 - 14, 2, last.right() - first.left() + 29, 51), 7);
    static const char* names[] = {"File",   "Export", "Convert", "Rip CD", "Record", "Edit",
                                  "Undo",   "Redo",   "Follow",  "Marker", "EQ",     "Lyrapane",
                                  "Sniffer", "Vocals", "Options", "Help"};
    // Runs parallel to names: entry i here is the button captioned names[i], so insert or move in
    // both lists and adjust the loop's 16.
    static const int ids[] = {cmd::OnFileButton,
                              cmd::OnExportButton,
                              cmd::OnStartFerrovane,
                              cmd::OnRipCd,
                              cmd::OnRecord,
                              cmd::OnEditButton,
                              cmd::Undo,
                              cmd::Redo,
                              cmd::OnFollowCentred,
                              cmd::OnAddMarker,
                              cmd::OnToggleEq,
                              cmd::OnShowLyrapane,
                              cmd::OnSnifferButton,
                              cmd::OnToggleVocalReduction,
                              cmd::OnOptions,
                              cmd::OnHelpButton};
    for (int i = 0; i < 16; ++i) {
        // From window to picture coordinates: 50 across, and 24 down for the title bar's height.
        QRect r = ItemRect(ids[i]).translated(-50, -24);
        // A 52-pixel box centred on the button, so a name may be wider than the button without
        // shifting off its middle.
        Caption(p, QRectF(r.center().x() - 26, r.bottom() + 4, 52, 13), names[i]);
    }
    return pm;
}

QPixmap LowerPanel() {
    QPixmap pm = Blank(2000, 237);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 237);
    g.setColorAt(0, kPanelHi);
    // The highlight fades out within the top quarter, about 59 of the 237 rows; the rest darkens
    // slowly.
    g.setColorAt(0.25, kPanel);
    g.setColorAt(1, QColor(0x1f, 0x22, 0x28));
    p.fillRect(pm.rect(), g);
    p.fillRect(0, 0, 2000, 1, QColor(0x0b, 0x0c, 0x0e));
    p.fillRect(0, 1, 2000, 1, QColor(255, 255, 255, 24));
    // Left column: the play-mode switch with its "P" and "T", the tuning box, the note finder.
    const int top = 321;
    // Template positions count from the window's top; subtracting 321, the window row where this
    // picture starts, gives its own rows.
    QRect mode = ItemRect(cmd::OnSwitchToTranscribe).translated(0, -top);
    QRect pl = ItemRect(cmd::PerformanceLetter).translated(0, -top),
          tl = ItemRect(cmd::TranscribeLetter).translated(0, -top);
    // Spans from 7 above the switch to 5 past the "T" letter's bottom: the 12 is the sum of both
    // margins.
    Module(p, QRectF(6, mode.top() - 7, 66, tl.bottom() - mode.top() + 12), 5);
    QRect tuning = ItemRect(cmd::TuningText).translated(0, -top);
    Well(p, QRectF(tuning.adjusted(-3, -3, 3, 3)), QColor(0x17, 0x17, 0x17));
    // Starts and ends level with the well above, which was widened by 3 on each side, so the
    // caption sits centred under it.
    Caption(p, QRectF(tuning.left() - 3, tuning.bottom() + 4, tuning.width() + 6, 11), "TUNING", kMuted, 8);
    (void)pl;
    return pm;
}

QPixmap TransportPanel() {
    QPixmap pm = Blank(635, 85);
    QPainter p(&pm);
    // The window position of this picture's top left corner; each template rectangle below is
    // shifted by it.
    const QPoint o(278, 366);
    Module(p, QRectF(2, 2, 631, 80), 8);
    QRect pos = ItemRect(cmd::PositionText).translated(-o);
    QRect status = ItemRect(cmd::StatusText).translated(-o);
    // Starts with no size; setRight() and setBottom() then move those edges while left and top
    // stay put. The left edge is taken from whichever text begins further left.
    QRectF lcd(std::min(pos.left(), status.left()) - 8, status.top() - 3, 0, 0);
    // Capped at 626 so that a wide text area cannot push the display through the module's right
    // edge at 633.
    lcd.setRight(std::min(std::max(pos.right(), status.right()) + 8, 626));
    lcd.setBottom(pos.bottom() + 8);
    Well(p, lcd, QColor(0x0c, 0x14, 0x1a), 5);
    // A faint scan-line glow in the display.
    QLinearGradient glow(lcd.topLeft(), lcd.bottomLeft());
    glow.setColorAt(0, QColor(63, 182, 255, 26));
    glow.setColorAt(1, QColor(63, 182, 255, 0));
    // Without this the glow would get the outline pen that Well() left behind.
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawRoundedRect(lcd.adjusted(2, 2, -2, -2), 4, 4);
    // The volume fader's plate and the transport buttons' seat.
    QRect vol = ItemRect(cmd::VolumeSlider).translated(-o);
    QRect vl = ItemRect(cmd::VolumeLabel).translated(-o);
    // One plate for label and fader together: from 3 above the label to 4 past the fader's bottom.
    Well(p, QRectF(vol.left() - 4, vl.top() - 3, vol.width() + 8, vol.bottom() - vl.top() + 7), QColor(0x16, 0x19, 0x1d),
         5);
    QRect pause = ItemRect(cmd::OnPause).translated(-o), rep = ItemRect(cmd::OnRepeatOn).translated(-o);
    QRect play = ItemRect(cmd::OnPlay).translated(-o);
    p.setBrush(QColor(0x14, 0x16, 0x1a));
    p.setPen(QPen(QColor(0, 0, 0), 1));
    // The left edge is held at 8 or more to stay inside the module. The width repeats the same
    // max(), so the right edge remains at rep.right() + 6: with pause.left() at 10 the seat starts
    // at 8, not 4, and ends where it would anyway.
    p.drawRoundedRect(QRectF(std::max(8, pause.left() - 6), play.top() - 3, rep.right() - std::max(8, pause.left() - 6) + 6,
                             pause.bottom() - play.top() + 8),
                      12, 12);
    return pm;
}

QPixmap LowerControlPanel() {
    QPixmap pm = Blank(832, 98);
    QPainter p(&pm);
    const QPoint o(82, 451);
    // Draws one titled group around the listed controls. The label is left out of the union, so
    // its well follows the group's width and not its own.
    auto group = [&](std::initializer_list<int> ids, int labelId, const char* title) {
        QRect all;
        // united() ignores null rectangles, so the empty start value and an id missing from the
        // template do not stretch the box to the corner.
        for (int id : ids) all = all.united(ItemRect(id).translated(-o));
        // Just the horizontal extent comes from the controls; the fixed top and height keep the
        // four boxes level.
        QRectF box(all.left() - 7, 2, all.width() + 14, 94);
        Module(p, box, 7);
        QRect label = ItemRect(labelId).translated(-o);
        Well(p, QRectF(box.left() + 4, label.top() - 3, box.width() - 8, label.height() + 6), kDeep, 3);
        // The title takes rows 84 to 95 of the box, which ends at 96, so controls must stay above
        // it.
        Caption(p, QRectF(box.left(), box.bottom() - 12, box.width(), 11), title, QColor(0x6f, 0x78, 0x84), 8, true);
    };
    group({cmd::OnTempoDownOne, cmd::OnTempoUpOne, cmd::TempoSlider, cmd::OnTempoPreset1, cmd::OnTempoPreset5,
           cmd::OnTempoReset},
          cmd::TempoText, "TEMPO");
    group({cmd::ZoomSlider, cmd::OnZoomPreset05, cmd::OnZoomAll, cmd::ZoomOut}, cmd::ZoomText, "ZOOM");
    group({cmd::OnPitchDownOne, cmd::OnPitchUpOne, cmd::PitchSlider, cmd::OnPitchSignNegative, cmd::OnPitchReset,
           cmd::OnFormantOn},
          cmd::PitchText, "PITCH");
    group({cmd::OnLoopCreateStart, cmd::OnLoopCreateEnd, cmd::OnLoopPrev, cmd::OnLoopNextNext, cmd::OnLoopEdit,
           cmd::OnLoopDelete, cmd::OnLoopControlsOn},
          cmd::LoopControlsText, "LOOPS");
    return pm;
}

// Slider channel strips: wide enough to be cut to any slider's width.
QPixmap Channel(int width, int height, int grooveTop, bool ticksOnTop) {
    QPixmap pm = Blank(width, height);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The groove runs the whole width less a pixel at each end and is 4 high; the rest of the
    // strip stays transparent.
    QRectF groove(1, grooveTop, width - 2, 4);
    p.setBrush(QColor(0x1a, 0x1c, 0x20));
    p.setPen(QPen(QColor(0x55, 0x58, 0x5e), 1));
    p.drawRoundedRect(groove, 2, 2);
    (void)ticksOnTop;
    return pm;
}

// Draws a slider's cap, shaded from left to right so that it looks rounded, with a grip line down
// the middle.
QPixmap Thumb(int w, int h, const QColor& cap, bool pointer) {
    QPixmap pm = Blank(w, h);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    QRectF r(0.5, 0.5, w - 1, h - 1);
    if (pointer) {
        // A fader cap with a pointed lower edge.
        path.moveTo(r.left(), r.top() + 2);
        // The corner itself is the control point, which rounds it over 2 pixels.
        path.quadTo(r.topLeft(), QPointF(r.left() + 2, r.top()));
        path.lineTo(r.right() - 2, r.top());
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + 2));
        // The sides stop half a width above the tip, giving a point of about 45 degrees: at 13 x
        // 17 they end at y 10 and meet at 16.5.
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
    // Ends before the pointed part begins: at 13 x 17 it stops at 9.5, above the shoulders at 10.
    // A plain cap leaves 3 pixels at both ends.
    p.drawLine(QPointF(w / 2.0, 3), QPointF(w / 2.0, h - (pointer ? w / 2.0 + 1 : 3)));
    return pm;
}

QPixmap MeterBar(bool lit) {
    QPixmap pm = Blank(19, 60);
    QPainter p(&pm);
    // Steps of 3 with bars 2 high leave a one-row gap, 20 segments in all.
    for (int y = 0; y < 60; y += 3) {
        // From the top: red at y 0, 3 and 6, amber at 9 to 18, green for the 13 below. The dark
        // bar uses the same layout, so a lit part laid over it lines up.
        QColor c = y < 8 ? kRed : y < 20 ? QColor(0xff, 0xc8, 0x4a) : kGreen;
        p.fillRect(1, y, 17, 2, lit ? c : c.darker(420));
    }
    return pm;
}

// Draws the picture for an id from scratch; an unknown id gives a null pixmap.
QPixmap Build(int id) {
    switch (id) {
        case kSkinLowerPanel: return LowerPanel();
        case kSkinToolbarBand: return ToolbarBand();
        case kSkinToolbarCentre: return ToolbarCentre();
        case kSkinTransportPanel: return TransportPanel();
        case kSkinLowerControlPanel: return LowerControlPanel();
        case kSkinTitleBar: return TitleBar();
        case kSkinPositionThumb: return Thumb(13, 17, QColor(0xe8, 0xea, 0xee), true);
        case kSkinPositionChannel: return Channel(2000, 40, 5, true);
        case kSkinPositionMarks: return Blank(2, 9, kAccent);
        case kSkinTempoThumb: return Thumb(13, 15, QColor(0xe8, 0xea, 0xee), false);
        case kSkinTempoChannel: return Channel(600, 40, 6, false);
        case kSkinSliderThumb: return Thumb(13, 15, QColor(0xe8, 0xea, 0xee), false);
        case kSkinSliderChannel: return Channel(600, 40, 6, false);
        case kSkinVerticalThumb: return Thumb(11, 13, QColor(0xe8, 0xea, 0xee), false);
        case kSkinVerticalChannel: return Channel(40, 600, 0, false);
        case kSkinVolumeThumb: return Thumb(11, 21, kAccent, false);
        case kSkinVolumeChannel: return Channel(600, 40, 11, false);
        // The four band thumbs share one size, so a change of state alters the colour and not the
        // position.
        case kSkinBandThumbZero: return Thumb(11, 13, QColor(0xe8, 0xea, 0xee), false);
        case kSkinBandThumbBelow: return Thumb(11, 13, QColor(0xff, 0x9d, 0x5c), false);
        case kSkinBandThumbAbove: return Thumb(11, 13, kGreen, false);
        case kSkinBandThumbDisabled: return Thumb(11, 13, QColor(0x6a, 0x6e, 0x75), false);
        case kSkinBandChannel:
        case kSkinBandChannelLit: {
            QPixmap pm = Blank(40, 600);
            QPainter p(&pm);
            // Just the left 4 columns are painted; the other 36 stay transparent.
            p.fillRect(QRect(0, 0, 4, 600), id == kSkinBandChannelLit ? kAccent : QColor(0x1a, 0x1c, 0x20));
            return pm;
        }
        case kSkinMeterDark: return MeterBar(false);
        case kSkinMeterLit: return MeterBar(true);
        default:
            if (id >= kSkinChartFirst && id <= kSkinChartLast) return Blank(16, 16, QColor(0x2e, 0x33, 0x3b));
            return {};
    }
}

}  // namespace

// Skips both the stored picture and the cache, so each call paints anew.
QPixmap SkinBitmapDrawn(int id) { return Build(id); }

// Looks in the cache, then for a stored picture, then draws one. Call it on the GUI thread:
// QPixmap belongs there and the cache has no lock.
QPixmap SkinBitmap(int id) {
    static QHash<int, QPixmap> cache;
    auto it = cache.find(id);
    if (it != cache.end()) return *it;
    QPixmap pm(QStringLiteral(":/skin/%1.png").arg(id));
    // A stored picture wins over the drawn one and may differ in size, so ask SkinBitmapSize()
    // instead of relying on the numbers in Build().
    if (pm.isNull()) pm = Build(id);
    // A null result is kept too, so an unknown id is looked up just once.
    cache.insert(id, pm);
    return pm;
}

// Loads or draws the whole picture if it is not cached yet.
QSize SkinBitmapSize(int id) { return SkinBitmap(id).size(); }

// Measures are fractions of size, so the drawing scales to any icon size. Nothing is cached here.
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
        // Spreads the bars evenly from 0.2 to 0.8 of the width: 12.8 to 51.2 at size 64.
        // Multiplying by 0.6 first keeps the division out of integer arithmetic.
        qreal x = size * (0.2 + 0.6 * i / (bars - 1));
        // hs[i] is the bar's full length, halved to centre it: 0.62 at size 64 runs from 12.16 to
        // 51.84.
        p.drawLine(QPointF(x, size * (0.5 - hs[i] / 2)), QPointF(x, size * (0.5 + hs[i] / 2)));
    }
    p.setPen(QPen(kGreen, std::max(1.0, size / 24.0)));
    // Stands between the bars at 0.5 and 0.6 and reaches past the tallest one, so it stays
    // visible; drawn last to lie on top.
    p.drawLine(QPointF(size * 0.56, size * 0.14), QPointF(size * 0.56, size * 0.86));
    return pm;
}

}  // namespace vl4::mw
