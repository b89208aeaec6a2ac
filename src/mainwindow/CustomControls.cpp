/*
 * Draws and runs the main window's own controls: picture buttons, labels, sliders, checked edit
 * boxes and the record level meter. Buttons send their commands to the parent window as messages,
 * while sliders report their movement through Qt's slider signals. A slider's mouse handling and
 * its painting convert between pixels and values in opposite directions, so a change to one must
 * be matched in the other. The edit boxes check what the user types through a virtual Accept and
 * go back to the last valid text when it refuses.
 */
#include "mainwindow/CustomControls.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/MessageBoxes.h"
#include "mainwindow/DialogFont.h"
#include "mainwindow/SkinArt.h"
#include "platform/ui/Color.h"
#include "platform/ui/Messages.h"
#include "widgets/QtColor.h"

namespace vl4::mw {

// ---------------------------------------------------------------- buttons

CBitmapButton::CBitmapButton(QWidget* parent, int id, const QString& bitmapName)
    : QAbstractButton(parent), m_name(bitmapName), m_id(id) {
    SetControlId(this, id);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Covers keyboard presses in CVLBitmapButton as well. That class keeps left mouse clicks from
    // the base handlers, so a mouse press does not send the command a second time from here.
    connect(this, &QAbstractButton::clicked, this, [this] { SendCommand(); });
}

void CBitmapButton::SendCommand() { vl4::ui::SendMessage(parentWidget(), kWmCommand, static_cast<unsigned>(m_id), 0); }

// The order is the priority: a disabled button shows X whatever else holds, and a pressed button
// with the focus shows D, not F.
char CBitmapButton::CurrentFace() const {
    if (!isEnabled()) return 'X';
    if (isDown()) return 'D';
    if (hasFocus()) return 'F';
    return 'U';
}

QSize CBitmapButton::sizeHint() const { return QSize(24, 24); }

void CBitmapButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, ButtonFace(m_name, CurrentFace(), size()));
}

void CVLBitmapButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QAbstractButton::mousePressEvent(e);
    setDown(true);
    // Connected once, on the first press; connecting again would make a single tick send the
    // command several times.
    if (!m_timerConnected) {
        m_timerConnected = true;
        // A pressed widget keeps getting mouse events after the cursor has left it, so the tick
        // asks which widget lies under the cursor now.
        connect(&m_timer, &QTimer::timeout, this,
                [this] { OnTimerTick(QApplication::widgetAt(QCursor::pos()) == this); });
    }
    m_timer.start(kRepeatMs);
    SendCommand();
}

// Leaving the button ends the repeat and reports the release at once; coming back does not resume
// it without a new press. The mouse release that follows reports again, so the parent can receive
// two release messages for one press.
void CVLBitmapButton::OnTimerTick(bool cursorOver) {
    if (cursorOver) {
        SendCommand();
        return;
    }
    m_timer.stop();
    SendReleased();
}

void CVLBitmapButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QAbstractButton::mouseReleaseEvent(e);
    // Stopped before the release is reported, so no repeat follows that message.
    m_timer.stop();
    setDown(false);
    SendReleased();
}

void CVLBitmapButton::SendReleased() {
    // The id shares the value with the bits 0x30000, so the receiver finds it in the low 16 bits:
    // id 0x0405 arrives as 0x30405.
    vl4::ui::SendMessage(parentWidget(), WM_BUTTON_RELEASED, static_cast<unsigned>(m_id) | 0x30000u, 0);
}

// Keeps the pointer, not the number: painting shows the current value, the target must outlive the
// button, and a changed value appears at the next repaint. Null shows 0.
CVLTempoButton::CVLTempoButton(QWidget* parent, int id, const QString& bitmapName, const int* value)
    : CVLBitmapButton(parent, id, bitmapName), m_value(value), m_font("Tahoma") {
    m_font.setPixelSize(11);
}

void CVLTempoButton::paintEvent(QPaintEvent* e) {
    // The base painter is gone when this call returns; Qt allows one active painter on a widget at
    // a time.
    CBitmapButton::paintEvent(e);
    QPainter p(this);
    p.setFont(m_font);
    p.setPen(isEnabled() ? QColor(255, 255, 255) : QColor(150, 150, 150));
    const QString text = QString::number(m_value ? *m_value : 0);
    const int w = QFontMetrics(m_font).horizontalAdvance(text);
    p.drawText(QRect(width() / 2 - w / 2, height() / 2 - 7, w + 1, QFontMetrics(m_font).height()),
               Qt::AlignLeft | Qt::AlignTop, text);
}

// ---------------------------------------------------------------- labels

CCustomStatic::CCustomStatic(QWidget* parent, int id, std::uint32_t textColor, std::uint32_t backColor,
                             bool transparent, const QString& fontFace, int fontHeight, int alignment)
    : QWidget(parent),
      m_textColor(vl4::ui::ToQColor(textColor)),
      m_backColor(vl4::ui::ToQColor(backColor)),
      m_transparent(transparent),
      m_alignment(alignment),
      m_font(fontFace.isEmpty() ? QStringLiteral("Tahoma") : fontFace) {
    SetControlId(this, id);
    // An empty face means Tahoma at 12 pixels, and fontHeight is then ignored.
    m_font.setPixelSize(fontFace.isEmpty() ? 12 : fontHeight);
    m_font.setWeight(QFont::Normal);
    // Clicks go to the window beneath, in the window's coordinates.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CCustomStatic::SetText(const QString& text) {
    m_text = text;
    // The parent repaints its skin under the label, then the label its text.
    if (parentWidget()) parentWidget()->update(geometry());
    update();
}

void CCustomStatic::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!m_transparent) p.fillRect(rect(), m_backColor);
    p.setFont(m_font);
    p.setPen(m_textColor);
    const int w = QFontMetrics(m_font).horizontalAdvance(m_text);
    int x;
    // 0 puts the text at the left, 2 at the right and 6 in the centre. With another value the
    // background is filled but no text is drawn.
    switch (m_alignment) {
        case 0: x = 0; break;
        case 2: x = width() - w; break;
        case 6: x = width() / 2 - w / 2; break;
        default: return;
    }
    p.drawText(QRect(x, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_text);
}

// ---------------------------------------------------------------- sliders

std::vector<int> SliderTickPositions(int style) {
    // Tick positions are pixels from the start of the channel, in rising order; a style without a
    // case has none.
    std::vector<int> out;
    auto k = [](double a) { return static_cast<int>(a + 0.5); };
    switch (style) {
        case 1: out = {6, 11, 18, 33, 63, 124}; break;
        case 2: {
            double a = 6.0;
            while (true) {
                // 0.45 instead of 0.5 puts the middle tick, at 78.5, on 78 and not 79. The ticks
                // are 6, 30, 54, 78, 103, 127 and 151.
                out.push_back(static_cast<int>(a + 0.45));
                double next = a + 145.0 / 6.0;
                if (k(next) > 151) break;
                a = next;
            }
            break;
        }
        case 3:
        case 4:
        case 5: {
            const double start = style == 4 ? 5.0 : 6.0;
            const double step = style == 3 ? 145.0 / 12.0 : style == 4 ? 14.8 : 14.5;
            const int last = style == 4 ? 153 : 151;
            double a = start;
            // Comparing the rounded position lets the last tick through even if the repeated
            // additions leave it slightly above the limit. Style 3 gives 13 ticks from 6 to 151,
            // style 4 gives 11 from 5 to 153 and style 5 gives 11 from 6 to 151.
            while (k(a) <= last) {
                out.push_back(k(a));
                a += step;
            }
            break;
        }
        default: break;
    }
    return out;
}

CCustomDrawSliderCtrl::CCustomDrawSliderCtrl(QWidget* parent, int id, int thumbId, int channelId, int style,
                                             int thumbWidth, int thumbHeight, int thumbX, int thumbY, int channelX,
                                             int channelY, int channelWidthReduction, bool ticksOnTop)
    : QSlider(style == 5 ? Qt::Vertical : Qt::Horizontal, parent),
      m_thumbId(thumbId),
      m_channelId(channelId),
      m_style(style),
      m_thumbW(thumbWidth),
      m_thumbH(thumbHeight),
      m_thumbX(thumbX),
      m_thumbY(thumbY),
      m_channelX(channelX),
      m_channelY(channelY),
      m_channelReduction(channelWidthReduction),
      m_ticksOnTop(ticksOnTop) {
    SetControlId(this, id);
    m_thumb = SkinBitmap(thumbId);
    m_channel = SkinBitmap(channelId);
    // From this style on, the style number is itself the bitmap id of the end marks.
    if (style >= kFirstMarksBitmapStyle) m_marks = SkinBitmap(style);
    setFocusPolicy(Qt::StrongFocus);
}

// The base of all the slider's geometry: thumb, ticks and mouse positions are measured from it.
// The channel is 4 pixels thick and stops 8 pixels short of both ends, so a 200 pixel wide slider
// has 184 pixels of travel.
QRect CCustomDrawSliderCtrl::ChannelRect() const {
    const int margin = 8;
    if (orientation() == Qt::Vertical) return QRect(width() / 2 - 2, margin, 4, height() - 2 * margin);
    int top = m_ticksOnTop ? height() - 10 : m_style == 4 ? 9 : 8;
    return QRect(margin, top, width() - 2 * margin, 4);
}

QRect CCustomDrawSliderCtrl::ThumbRect(int value) const {
    QRect c = ChannelRect();
    // At least 1, so an empty range does not divide by zero.
    const int span = std::max(1, maximum() - minimum());
    if (orientation() == Qt::Vertical) {
        // The top end is the slider's minimum, as the band sliders show it.
        int y = c.top() + static_cast<int>(std::int64_t(value - minimum()) * c.height() / span);
        return QRect(c.center().x() - m_thumbW / 2, y - m_thumbH / 2, m_thumbW, m_thumbH);
    }
    // Multiplied in 64 bits so that a wide range cannot overflow. With a range of 0 to 100 and a
    // width of 200, value 25 lies at 8 + 25 * 184 / 100 = 54.
    int x = c.left() + static_cast<int>(std::int64_t(value - minimum()) * c.width() / span);
    int cy = c.center().y();
    return QRect(x - m_thumbW / 2, cy - m_thumbH / 2, m_thumbW, m_thumbH);
}

// The reverse of ThumbRect: x = 54 in a 200 pixel wide slider is 46 / 184 = 0.25 of a 0 to 100
// range, so 25. Points beyond the channel give the nearer end.
int CCustomDrawSliderCtrl::ValueAt(const QPoint& p) const {
    QRect c = ChannelRect();
    const double f = orientation() == Qt::Vertical ? double(p.y() - c.top()) / std::max(1, c.height())
                                                   : double(p.x() - c.left()) / std::max(1, c.width());
    int v = minimum() + static_cast<int>(std::lround(std::clamp(f, 0.0, 1.0) * (maximum() - minimum())));
    return std::clamp(v, minimum(), maximum());
}

void CCustomDrawSliderCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_back);
    QRect rc = ChannelRect();
    // Channel, then the marks and the tick pattern, then the thumb on top.
    if (!m_channel.isNull())
        p.drawPixmap(QPoint(rc.left() - m_channelX, rc.top() - m_channelY), m_channel,
                     QRect(0, 0, width() - m_channelReduction, height()));
    if (!m_marks.isNull()) {
        p.drawPixmap(rc.left() + 6, rc.top() - 20, m_marks, 0, 0, 2, 9);
        p.drawPixmap(rc.right() - 7, rc.top() - 20, m_marks, 0, 0, 2, 9);
    }
    p.setPen(m_style == 4 ? QColor(255, 255, 255) : QColor(40, 42, 46));
    for (int t : SliderTickPositions(m_style)) {
        if (m_style == 5) {
            p.drawLine(rc.left() - 8, rc.top() + t, rc.left() - 6, rc.top() + t);
            p.drawLine(rc.left() + 11, rc.top() + t, rc.left() + 13, rc.top() + t);
        } else if (m_style == 4) {
            p.drawLine(rc.left() + t, rc.bottom() + 9, rc.left() + t, rc.bottom() + 12);
        } else {
            p.drawLine(rc.left() + t, rc.bottom() + 3, rc.left() + t, rc.bottom() + 6);
        }
    }
    // The position, not the value, so the thumb follows the drag even when value tracking is off.
    QRect th = ThumbRect(sliderPosition());
    const QPixmap& thumb = m_thumb;
    if (!thumb.isNull()) p.drawPixmap(th.left() + m_thumbX, th.top() + m_thumbY, thumb, 0, 0, m_thumbW, m_thumbH);
    // Drawn last, as a translucent veil that dims everything beneath it.
    if (!isEnabled()) p.fillRect(rect(), QColor(60, 60, 60, 90));
}

void CCustomDrawSliderCtrl::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Set before the position, because QSlider emits sliderMoved only while the slider is down;
    // mouseMoveEvent relies on the same flag. The thumb jumps to the click instead of moving by a
    // page.
    setSliderDown(true);
    setSliderPosition(ValueAt(e->position().toPoint()));
}

void CCustomDrawSliderCtrl::mouseMoveEvent(QMouseEvent* e) {
    if (isSliderDown()) setSliderPosition(ValueAt(e->position().toPoint()));
}

void CCustomDrawSliderCtrl::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        const QPoint pt = e->position().toPoint();
        // x goes in the low 16 bits and y in the high 16, in this control's coordinates and not
        // the parent's. The masks keep a negative x from spilling into y.
        vl4::ui::SendMessage(parentWidget(), kWmRButtonUp, 0,
                             static_cast<vl4::ui::LPARAM>((pt.x() & 0xFFFF) | ((pt.y() & 0xFFFF) << 16)));
        return;
    }
    if (e->button() == Qt::LeftButton && isSliderDown()) setSliderDown(false);
}

CCustomEQSliderCtrl::CCustomEQSliderCtrl(QWidget* parent, int id) : QSlider(Qt::Vertical, parent) {
    SetControlId(this, id);
    // Puts the minimum at the top, in agreement with ValueAt and paintEvent.
    setInvertedAppearance(true);
}

int CCustomEQSliderCtrl::ThumbBitmapId() const {
    if (!isEnabled()) return kSkinBandThumbDisabled;
    const int v = sliderPosition();
    // Tested before the sign, so that -21 takes the zero picture and not the one for values below
    // zero.
    if (v == 0 || v == -21) return kSkinBandThumbZero;
    return v > 0 ? kSkinBandThumbAbove : kSkinBandThumbBelow;
}

// Travel runs from 7 pixels below the top to 7 above the bottom. With height 114 and a range of
// -20 to 20, y = 57 is halfway and gives 0; paintEvent puts 0 back at 7 + 20 * 100 / 40 = 57.
int CCustomEQSliderCtrl::ValueAt(int y) const {
    const int top = 7, len = std::max(1, height() - 14);
    const double f = std::clamp(double(y - top) / len, 0.0, 1.0);
    return minimum() + static_cast<int>(std::lround(f * (maximum() - minimum())));
}

void CCustomEQSliderCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QPixmap channel = SkinBitmap(m_toggle == 1 ? kSkinBandChannelLit : kSkinBandChannel);
    p.drawPixmap(QPoint(-4 + width() / 2 - 2, 0), channel, QRect(0, 0, width(), height()));
    const int len = std::max(1, height() - 14);
    const int span = std::max(1, maximum() - minimum());
    const int y = 7 + static_cast<int>(std::int64_t(sliderPosition() - minimum()) * len / span);
    p.drawPixmap(width() / 2 - 11 / 2 + 2 - 2, y - 13 / 2, SkinBitmap(ThumbBitmapId()), 0, 0, 11, 13);
}

void CCustomEQSliderCtrl::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Ctrl with a click flips the lit channel where that is allowed, and the press then moves the
    // thumb as usual.
    if (m_toggleAllowed == 1 && (e->modifiers() & Qt::ControlModifier)) {
        m_toggle = m_toggle ? 0 : 1;
        update();
    }
    setSliderDown(true);
    setSliderPosition(ValueAt(int(e->position().y())));
}

void CCustomEQSliderCtrl::mouseMoveEvent(QMouseEvent* e) {
    if (isSliderDown()) setSliderPosition(ValueAt(int(e->position().y())));
}

void CCustomEQSliderCtrl::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        const QPoint pt = e->position().toPoint();
        vl4::ui::SendMessage(parentWidget(), kWmRButtonUp, 0,
                             static_cast<vl4::ui::LPARAM>((pt.x() & 0xFFFF) | ((pt.y() & 0xFFFF) << 16)));
        return;
    }
    if (e->button() == Qt::LeftButton && isSliderDown()) setSliderDown(false);
}

// ---------------------------------------------------------------- edit boxes

int IsSignedInteger(const char* text) {
    // Empty text and a lone "-" pass, so that a number can be typed from its first character.
    for (std::size_t i = 0; text[i]; ++i) {
        // isdigit is undefined for negative values, which a plain char above 127 can have.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isdigit(c)) continue;
        if (c == '-' && i == 0) continue;
        return 0;
    }
    return 1;
}

int IsSignedNumber(const char* text) {
    bool point = false;
    for (std::size_t i = 0; text[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isdigit(c)) continue;
        if (c == '-' && i == 0) continue;
        // A second point falls through to the refusal, so "1.2.3" fails.
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        return 0;
    }
    return 1;
}

int IsValidFileName(const char* text) {
    if (!text[0]) return 0;
    for (std::size_t i = 0; text[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c)) continue;
        // The loop ends at the zero byte, so strchr is not asked for it and cannot match its own
        // terminator.
        if (std::strchr("\\/:*?\"<>|", c)) return 0;
    }
    return 1;
}

VLEdit::VLEdit(QWidget* parent) : QLineEdit(parent) {
    // textEdited fires for the user's changes but not for setText, so text set by the program is
    // not checked.
    connect(this, &QLineEdit::textEdited, this, [this] { OnUpdate(); });
}

void VLEdit::mousePressEvent(QMouseEvent* e) {
    // The base call comes first because it places the cursor, which would clear a selection made
    // earlier.
    QLineEdit::mousePressEvent(e);
    if (m_selectAll) {
        selectAll();
        m_selectAll = 0;
    }
}

void VLEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // The text present when the focus arrives counts as valid unchecked; a refused edit returns to
    // it until a newer text is accepted.
    m_lastValid = text();
}

void VLEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // Makes the next click select the whole text; later clicks place the cursor until the focus is
    // lost again.
    m_selectAll = 1;
}

void VLEdit::OnUpdate() {
    if (!m_validationActive) return;
    const QString t = text();
    if (Accept(t)) {
        Accepted(t);
        return;
    }
    m_validationActive = 0;
    setText(m_lastValid);
    selectAll();
    m_validationActive = 1;
    MessageBeep(vl4::ui::mb::kSimpleBeep);
}

VLEditNegative::VLEditNegative(int minimum, int maximum, QWidget* parent)
    : VLEdit(parent), m_min(minimum), m_max(maximum) {}

bool VLEditNegative::Accept(const QString& text) {
    const QByteArray b = text.toLocal8Bit();
    if (!IsSignedInteger(b.constData())) return false;
    // Empty text and a lone "-" read as 0, so they are accepted only where the range includes 0.
    // The range is tested while typing: with a minimum of 10, the first digit of "25" would
    // already be refused.
    const int v = std::atoi(b.constData());
    if (v < m_min || v > m_max) return false;
    m_lastValid = text;
    return true;
}

VLEditFloat::VLEditFloat(double minimum, double maximum, QWidget* parent)
    : VLEdit(parent), m_min(minimum), m_max(maximum) {}

bool VLEditFloat::Accept(const QString& text) {
    const QByteArray b = text.toLocal8Bit();
    if (!IsSignedNumber(b.constData())) return false;
    const double v = std::atof(b.constData());
    if (v < m_min || v > m_max) return false;
    m_lastValid = text;
    return true;
}

VLEditPath::VLEditPath(QWidget* parent) : VLEdit(parent) {}

bool VLEditPath::Accept(const QString& text) {
    const QString trimmed = text.trimmed();
    // Trimmed first, so a name of nothing but spaces counts as empty and is refused.
    return IsValidFileName(trimmed.toLocal8Bit().constData()) != 0;
}

void VLEditPath::Accepted(const QString& text) {
    vl4::ui::SendMessage(parentWidget(), WM_PATH_EDIT_CHANGED, 0, 0);
    // Stored without outer spaces, so a later refused edit brings back the trimmed name.
    m_lastValid = text.trimmed();
}

// ---------------------------------------------------------------- level meter

CVLRecordLevelMeter::CVLRecordLevelMeter(QWidget* parent) : QWidget(parent) {
    m_dark = SkinBitmap(kSkinMeterDark);
    m_lit = SkinBitmap(kSkinMeterLit);
}

void CVLRecordLevelMeter::Reset() {
    m_levelDb = m_peakDb = -60.0;
    m_level = 0;
    m_clip = 0;
    m_caption.clear();
    m_updates = 0;
    update();
}

void CVLRecordLevelMeter::SetLevel(int level) {
    // Counts the updates since the last new peak. A held peak and the clip mark last through 21
    // further updates without a higher level; the next one clears them and starts afresh.
    if (m_updates % 22 == 0) Reset();
    m_level = level;
    if (level >= 32768) m_clip = 1;
    // Decibels below full scale: 16384 gives about -6.0. Zero has no logarithm and takes the floor
    // of -60.
    double db = level > 0 ? 20.0 * std::log10(level / 32768.0) : -60.0;
    m_levelDb = std::clamp(db, -60.0, 0.0);
    if (m_peakDb < m_levelDb) {
        m_peakDb = m_levelDb;
        m_updates = 0;
    }
    m_caption = m_clip ? QStringLiteral("Clip") : QString::asprintf("%.1f", m_peakDb);
    ++m_updates;
    update();
}

void CVLRecordLevelMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 13), m_clip ? vl4::ui::ToQColor(0x0000FF) : vl4::ui::ToQColor(0xDCDCDC));
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, width(), 13), Qt::AlignHCenter | Qt::AlignTop, m_caption);
    p.drawPixmap(4, 15, m_dark);
    const int h = m_lit.height();
    // Rows to leave dark at the top: with a picture 120 rows high, -15 dB gives 30, so the lower
    // 90 rows are drawn lit. At -60 nothing is lit, at 0 the whole picture.
    const int y0 = static_cast<int>(h * m_levelDb / -60.0);
    p.drawPixmap(4, 15 + y0, m_lit, 0, y0, m_lit.width(), h - y0);
    const int yp = 15 + static_cast<int>(h * m_peakDb / -60.0);
    p.setPen(m_clip ? vl4::ui::ToQColor(0x6464FF) : QColor(255, 255, 255));
    p.drawLine(4, yp, m_lit.width() + 4, yp);
}

}  // namespace vl4::mw
