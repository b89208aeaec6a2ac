/*
 * Builds the tool windows' controls and gives them a common font, look and numeric ids. Windows
 * ask the current factory for sliders, edits and bitmap buttons; each create method tags its
 * control through SetControlId, so that FindControl can get it back by id. TrackbarAdapter turns a
 * slider's Qt signals and release events into scroll codes for one callback, while CToolEdit
 * checks each edit by the user and goes back to the last accepted text. The custom sliders and
 * buttons paint themselves from the look colours.
 */
#include "tools/ToolControls.h"

#include "common/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleOptionSlider>
#include <QTimer>

namespace vl4::tools {

namespace {

QColor C(unsigned rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }

QString Hex(unsigned rgb) { return C(rgb).name(); }

}  // namespace

// ---------------------------------------------------------------- ids

void SetControlId(QWidget* control, int id) {
    if (!control) return;
    control->setProperty("controlId", id);
    // FindControl searches by this name and ControlId reads the property, so both must be set
    // together; giving the control another object name later would hide it from FindControl.
    control->setObjectName(QStringLiteral("ctl%1").arg(id));
}

// Returns 0 for a null control and for one without an id, so neither can be told from a control
// whose id is 0.
int ControlId(const QWidget* control) {
    if (!control) return 0;
    const QVariant v = control->property("controlId");
    return v.isValid() ? v.toInt() : 0;
}

QWidget* FindControl(const QWidget* window, int id) {
    if (!window) return nullptr;
    // The search goes through all descendants, not just direct children, and does not look at the
    // window itself. The result is null when no widget has the id.
    return window->findChild<QWidget*>(QStringLiteral("ctl%1").arg(id));
}

// ---------------------------------------------------------------- dialog units

QFont ToolDialogFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(11);  // 8 points at 96 pixels per inch: 8 x 96 / 72 + 0.5 = 11
    f.setWeight(QFont::Normal);
    f.setItalic(false);
    return f;
}

DialogUnits MeasureDialogUnits(const QFont& font) {
    const QFontMetrics fm(font);
    const int alphabet = fm.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    DialogUnits u;
    // Average letter width, rounded: the width of 52 letters is divided by 26 and then by 2. An
    // alphabet 320 pixels wide gives 320 / 26 = 12, then (12 + 1) / 2 = 6.
    u.width = (alphabet / 26 + 1) / 2;
    u.height = fm.height();
    if (u.width <= 0) u.width = 6;
    if (u.height <= 0) u.height = 13;
    return u;
}

QRect DluToPixels(int x, int y, int cx, int cy, const DialogUnits& u) {
    // A horizontal unit is a quarter of the average width and a vertical one an eighth of the
    // height, each rounded to the nearest pixel. With units of 6 by 13, a width of 50 gives 75 and
    // a height of 14 gives 22.75, so 23.
    auto sx = [&](int v) { return static_cast<int>(v * u.width / 4.0 + 0.5); };
    auto sy = [&](int v) { return static_cast<int>(v * u.height / 8.0 + 0.5); };
    return QRect(sx(x), sy(y), sx(cx), sy(cy));
}

// ---------------------------------------------------------------- look

void ApplyToolLook(QWidget* window) {
    if (!window) return;
    window->setFont(ToolDialogFont());
    window->setAutoFillBackground(true);
    QPalette p = window->palette();
    p.setColor(QPalette::Window, C(look::kWindow));
    p.setColor(QPalette::WindowText, C(look::kText));
    p.setColor(QPalette::Base, C(look::kChannel));
    p.setColor(QPalette::AlternateBase, C(look::kPanel));
    p.setColor(QPalette::Text, C(look::kText));
    p.setColor(QPalette::Button, C(look::kPanel));
    p.setColor(QPalette::ButtonText, C(look::kText));
    p.setColor(QPalette::Highlight, C(look::kAccent));
    p.setColor(QPalette::HighlightedText, C(0x0b0d10));
    p.setColor(QPalette::ToolTipBase, C(look::kPanel));
    p.setColor(QPalette::ToolTipText, C(look::kText));
    // These come after the plain setColor calls, which set a role for all states and would
    // overwrite the disabled colours.
    p.setColor(QPalette::Disabled, QPalette::Text, C(look::kDimText));
    p.setColor(QPalette::Disabled, QPalette::WindowText, C(look::kDimText));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, C(look::kDimText));
    window->setPalette(p);
    // The placeholders follow the order of the arguments: %1 frame, %2 panel, %3 dim text, %4
    // channel, %5 text, %6 accent. A new colour goes at the end, or each number after it shifts.
    window->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid %1; border-radius: 5px; margin-top: 7px; background: %2; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 9px; padding: 0 4px; color: %3; }"
        "QListWidget { background: %4; border: 1px solid %1; border-radius: 3px; color: %5; outline: 0; }"
        "QListWidget::item { padding: 1px 3px; }"
        "QListWidget::item:selected { background: %6; color: #0b0d10; }"
        "QListWidget::item:disabled { color: %3; }"
        "QLineEdit, QComboBox { background: %4; border: 1px solid %1; border-radius: 3px; color: %5;"
        " padding: 0 3px; selection-background-color: %6; selection-color: #0b0d10; }"
        "QLineEdit:focus, QComboBox:focus { border-color: %6; }"
        "QComboBox QAbstractItemView { background: %4; color: %5; selection-background-color: %6; }"
        "QPushButton { background: %2; border: 1px solid %1; border-radius: 3px; color: %5; padding: 0 8px; }"
        "QPushButton:hover { border-color: %6; }"
        "QPushButton:pressed { background: %1; }"
        "QPushButton:default { border-color: %6; }"
        "QCheckBox, QRadioButton, QLabel { color: %5; background: transparent; }"
        // A choice that cannot be taken must look it: the colour above would hide that.
        "QCheckBox:disabled, QRadioButton:disabled, QLabel:disabled, QPushButton:disabled { color: %3; }"
        "QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { border-color: %1; }"
        "QCheckBox::indicator, QRadioButton::indicator { width: 11px; height: 11px; border: 1px solid #5a636e;"
        " background: %4; }"
        "QCheckBox::indicator { border-radius: 2px; }"
        "QRadioButton::indicator { border-radius: 6px; }"
        "QCheckBox::indicator:hover, QRadioButton::indicator:hover { border-color: %6; }"
        "QCheckBox::indicator:checked { background: %6; border-color: %6; }"
        "QRadioButton::indicator:checked { background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5,"
        " stop:0 %6, stop:0.55 %6, stop:0.65 %4, stop:1 %4); border-color: %6; }"
        "QScrollBar:vertical { background: %4; width: 10px; margin: 0; border: none; }"
        "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 20px; margin: 1px; }"
        "QScrollBar::handle:vertical:hover { background: %3; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"
        "QToolTip { background: %2; color: %5; border: 1px solid %1; }"
        "QMenu { background: %2; color: %5; border: 1px solid %1; }"
        "QMenu::item:selected { background: %6; color: #0b0d10; }")
                              .arg(Hex(look::kFrame), Hex(look::kPanel), Hex(look::kDimText), Hex(look::kChannel),
                                   Hex(look::kText), Hex(look::kAccent)));
}

// ---------------------------------------------------------------- trackbar adapter

TrackbarAdapter::TrackbarAdapter(QSlider* slider, Notify notify)
    : QObject(slider), m_slider(slider), m_notify(std::move(notify)) {
    // The adapter is a child of the slider and is destroyed with it, so m_slider stays valid for
    // the adapter's life.
    slider->installEventFilter(this);
    QObject::connect(slider, &QAbstractSlider::actionTriggered, this, [this](int a) { OnAction(a); });
    // Qt sends this while the slider handles the release, so the thumb-position code comes before
    // the end-of-move code, which eventFilter puts off until afterwards.
    QObject::connect(slider, &QAbstractSlider::sliderReleased, this, [this] {
        if (m_notify) m_notify(kTbCodeThumbPosition, m_slider->sliderPosition());
        m_pending = true;  // the mouse release that follows ends the move
    });
}

// Translates Qt's slider action into a scroll code and reports it with the new position. Steps
// that lower the value count as up, those that raise it as down; an action without a code returns
// before a move is marked as pending.
void TrackbarAdapter::OnAction(int action) {
    int code = -1;
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub: code = kTbCodeLineUp; break;
        case QAbstractSlider::SliderSingleStepAdd: code = kTbCodeLineDown; break;
        case QAbstractSlider::SliderPageStepSub: code = kTbCodePageUp; break;
        case QAbstractSlider::SliderPageStepAdd: code = kTbCodePageDown; break;
        case QAbstractSlider::SliderMove: code = kTbCodeThumbTrack; break;
        case QAbstractSlider::SliderToMinimum: code = kTbCodeTop; break;
        case QAbstractSlider::SliderToMaximum: code = kTbCodeBottom; break;
        default: return;
    }
    // Marks the move as open: repeated steps of a held key each report their own code but share
    // one end-of-move code at the release.
    m_pending = true;
    // The slider's position already holds the new value (the value follows after this signal).
    if (m_notify) m_notify(code, m_slider->sliderPosition());
}

// Runs the step through the slider, whose actionTriggered signal brings it back to OnAction, so a
// step from code is reported just as one by the user. Codes other than the four steps do nothing.
void TrackbarAdapter::Step(int code) {
    switch (code) {
        case kTbCodeLineUp: m_slider->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case kTbCodeLineDown: m_slider->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case kTbCodePageUp: m_slider->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case kTbCodePageDown: m_slider->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        default: break;
    }
}

// Watches for the releases that end a move. It returns false on each path, so the slider still
// gets the event.
bool TrackbarAdapter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_slider &&
        (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonRelease)) {
        // A held key can send repeated releases; counting them would end the move at each repeat.
        if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->isAutoRepeat()) return false;
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        // Let the slider finish the release first (thumb position), then end the move.
        QSlider* s = m_slider;
        // The zero timer runs after the current event is done. With this as its context it is
        // dropped if the adapter is destroyed first.
        QTimer::singleShot(0, this, [this, s] {
            // A release with no move before it, or a second timer for the same move, sends
            // nothing.
            if (!m_pending) return;
            m_pending = false;
            if (m_notify) m_notify(kTbCodeEndTrack, s->sliderPosition());
        });
    }
    return false;
}

// ---------------------------------------------------------------- edit boxes

bool IsSignedIntegerText(const QString& text) {
    // Empty text and a lone minus pass, since both occur while a number is being typed; the value
    // range is left to Accepts. Digits of other scripts are refused, for atoi does not read them.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128) continue;
        if (c == '-' && i == 0) continue;
        return false;
    }
    return true;
}

// Adds one decimal point to the integer rule: "-1.5", "." and "-" pass, while "1.2.3", "1-2" and
// "1e5" fail.
bool IsSignedNumberText(const QString& text) {
    bool point = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128) continue;
        if (c == '-' && i == 0) continue;
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        return false;
    }
    return true;
}

CToolEdit::CToolEdit(QWidget* parent, Rule rule, double minimum, double maximum)
    : QLineEdit(parent), m_rule(rule), m_min(minimum), m_max(maximum) {
    // textEdited fires for the user's edits only, so text set by code is not checked.
    QObject::connect(this, &QLineEdit::textEdited, this, [this](const QString& t) { OnEdited(t); });
}

bool CToolEdit::Accepts(const QString& text) const {
    const QByteArray b = text.toUtf8();
    switch (m_rule) {
        case Any: return true;
        case Integer: {
            if (!IsSignedIntegerText(text)) return false;
            // The range applies to the text as it stands after each edit, not just to the finished
            // number. With 2 to 99, typing 25 passes at "2" and at "25", but "1" is refused, and
            // so is an emptied box, since atoi gives 0.
            const double v = std::atoi(b.constData());
            return v >= m_min && v <= m_max;
        }
        case Decimal: {
            if (!IsSignedNumberText(text)) return false;
            const double v = std::atof(b.constData());
            return v >= m_min && v <= m_max;
        }
    }
    return true;
}

void CToolEdit::OnEdited(const QString& text) {
    if (Accepts(text)) {
        m_lastValid = text;
        return;
    }
    // Keeps this restoring setText from sending textChanged to listeners.
    const QSignalBlocker block(this);
    setText(m_lastValid);
    selectAll();
    MessageBeep();
}

void CToolEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // Whatever the box holds on entry becomes the text to go back to, even when code has put it
    // there unchecked.
    m_lastValid = text();
}

void CToolEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // Arms the select-all for the first click after the box has been left; clicks after that one
    // place the caret as usual.
    m_selectAll = true;
}

void CToolEdit::mousePressEvent(QMouseEvent* e) {
    // The base class goes first, because its own press handling moves the caret and would drop the
    // selection.
    QLineEdit::mousePressEvent(e);
    if (m_selectAll) {
        selectAll();
        m_selectAll = false;
    }
}

// ---------------------------------------------------------------- band slider

namespace {
// The band sliders' geometry: a 30-pixel thumb zone, so that a 176-pixel slider maps its
// range onto y 15..161, the rows the right-button painting uses too.
class CEqSliderStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric m, const QStyleOption* o = nullptr, const QWidget* w = nullptr) const override {
        if (m == PM_SliderLength) return 30;
        return QProxyStyle::pixelMetric(m, o, w);
    }
};
}  // namespace

CToolEqSlider::CToolEqSlider(QWidget* parent) : QSlider(Qt::Vertical, parent) {
    // One style serves every slider of this class. setStyle does not take ownership, so the
    // application object is made its parent.
    static CEqSliderStyle* style = [] {
        auto* s = new CEqSliderStyle;
        s->setParent(qApp);
        return s;
    }();
    setStyle(style);
}

void CToolEqSlider::mousePressEvent(QMouseEvent* e) {
    // A Ctrl-click flips the selected state, and the press still reaches the base class, so the
    // same press can start a drag.
    if (e->button() == Qt::LeftButton && m_toggleAllowed && (e->modifiers() & Qt::ControlModifier)) {
        m_toggle = m_toggle ? 0 : 1;
        update();
    }
    QSlider::mousePressEvent(e);
}

// Paints the slider from scratch: only the handle's height comes from the style, and positions
// along the groove come from yOf. The minimum lies at the top, so negative values sit above the 0
// dB mark and get the accent colour.
void CToolEqSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const int cx = width() / 2;
    const int half = handle.height() / 2;
    const int top = half, bottom = height() - half;

    // Channel: a slim dark groove, lit when the slider is selected.
    const QRectF groove(cx - 2.5, top - 2, 5, bottom - top + 4);
    p.setPen(Qt::NoPen);
    p.setBrush(m_toggle ? C(look::kAccent).darker(170) : C(look::kChannel));
    p.drawRoundedRect(groove, 2.5, 2.5);
    if (m_toggle) {
        p.setPen(QPen(C(look::kAccent), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(groove.adjusted(-1.5, -1.5, 1.5, 1.5), 3.5, 3.5);
    }

    // The level bar from 0 dB to the thumb: raised gains in the accent colour, lowered in warm.
    const int pos = sliderPosition();
    auto yOf = [&](int v) {
        // max(1, ...) avoids a division by zero when minimum and maximum are equal. On a 176-pixel
        // slider with a range of -120 to 120, value -60 gives f = 60 / 240 = 0.25 and y = 15 +
        // 0.25 * 146 = 51.5.
        const double f = double(v - minimum()) / std::max(1, maximum() - minimum());
        return top + f * (bottom - top);
    };
    const double y0 = yOf(0), yp = yOf(pos);
    // Both 0 and -21 draw as neutral, with a grey thumb and no level bar; the thumb still stands
    // at its own value.
    const bool neutral = pos == 0 || pos == -21;
    if (!neutral && isEnabled()) {
        const QColor c = pos < 0 ? C(look::kAccent) : C(look::kWarm);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(cx - 1.5, std::min(y0, yp), 3, std::abs(yp - y0)), 1.5, 1.5);
    }
    // 0 dB mark.
    p.setPen(QPen(C(look::kDimText), 1));
    p.drawLine(QPointF(cx - 5, y0), QPointF(cx - 3.5, y0));
    p.drawLine(QPointF(cx + 3.5, y0), QPointF(cx + 5, y0));

    // Thumb: a small rounded cap with a centre line.
    const QRectF thumb(cx - 6.5, yp - 5.5, 13, 11);
    QColor face = !isEnabled() ? C(0x4a5059) : neutral ? C(0xc9d0d8) : pos < 0 ? C(look::kAccent) : C(look::kWarm);
    QLinearGradient g(thumb.topLeft(), thumb.bottomLeft());
    g.setColorAt(0, face.lighter(125));
    g.setColorAt(1, face.darker(120));
    p.setPen(QPen(QColor(0, 0, 0, 160), 1));
    p.setBrush(g);
    p.drawRoundedRect(thumb, 2.5, 2.5);
    p.setPen(QPen(QColor(0, 0, 0, 150), 1));
    p.drawLine(QPointF(thumb.left() + 3, yp), QPointF(thumb.right() - 3, yp));
}

// ---------------------------------------------------------------- bitmap buttons

namespace {

// A button drawn by code from its bitmap name.
class CToolBitmapButton : public QAbstractButton {
public:
    CToolBitmapButton(QWidget* parent, const QString& name) : QAbstractButton(parent), m_name(name) {
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint on enter and leave, which the hover border in paintEvent relies on.
        setAttribute(Qt::WA_Hover, true);
    }

protected:
    // Draws the frame, then picks the icon by the start of the bitmap name, so names with further
    // endings share an icon. A name that matches none shows the button's text instead.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool down = isDown();
        const bool hover = underMouse() && isEnabled();
        QColor bg = down ? C(look::kFrame) : C(0x2e343c);
        QColor border = hover || hasFocus() ? C(look::kAccent) : C(look::kFrame);
        p.setPen(QPen(border, 1));
        p.setBrush(bg);
        p.drawRoundedRect(r, 3, 3);
        QColor ink = isEnabled() ? C(look::kText) : C(look::kDimText);
        const QRectF in = r.adjusted(r.width() * 0.2, r.height() * 0.2, -r.width() * 0.2, -r.height() * 0.2);
        const QString n = m_name;
        if (n.startsWith("BITMAP_EQLOCK") || n.startsWith("BITMAP_EQUNLOCK")) {
            const bool locked = n.startsWith("BITMAP_EQLOCK");
            if (locked) ink = isEnabled() ? C(look::kAccent) : ink;
            p.setPen(QPen(ink, 1.2));
            p.setBrush(Qt::NoBrush);
            const QRectF body(in.left(), in.center().y() - in.height() * 0.05, in.width(), in.height() * 0.55);
            QPainterPath shackle;
            const double sw = in.width() * 0.62;
            // Unlocked, the shackle stands a quarter of the width further right, so its right leg
            // comes down outside the body: with a width of 10 the leg is 5.6 from the centre and
            // the body ends at 5.
            const double sx = in.center().x() - sw / 2 + (locked ? 0 : in.width() * 0.25);
            shackle.moveTo(sx, body.top());
            shackle.lineTo(sx, in.top() + sw / 2);
            shackle.arcTo(QRectF(sx, in.top(), sw, sw), 180, -180);
            shackle.lineTo(sx + sw, locked ? body.top() : in.top() + sw * 0.9);
            p.drawPath(shackle);
            p.setBrush(ink);
            p.drawRoundedRect(body, 1, 1);
        } else if (n.startsWith("BITMAP_EQSAVE")) {
            p.setPen(QPen(ink, 1.3));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(in, 1.5, 1.5);
            p.setBrush(ink);
            p.drawRect(QRectF(in.left() + in.width() * 0.25, in.top(), in.width() * 0.5, in.height() * 0.3));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(in.left() + in.width() * 0.2, in.center().y() + 1, in.width() * 0.6, in.height() * 0.4));
        } else if (n.startsWith("BITMAP_EQCREATE")) {
            p.setPen(QPen(isEnabled() ? C(0x6cd08a) : ink, 2.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(in.center().x(), in.top()), QPointF(in.center().x(), in.bottom()));
            p.drawLine(QPointF(in.left(), in.center().y()), QPointF(in.right(), in.center().y()));
        } else if (n.startsWith("BITMAP_EQDELETE")) {
            p.setPen(QPen(isEnabled() ? C(0xef6a6a) : ink, 2.0, Qt::SolidLine, Qt::RoundCap));
            const QRectF x = in.adjusted(1, 1, -1, -1);
            p.drawLine(x.topLeft(), x.bottomRight());
            p.drawLine(x.topRight(), x.bottomLeft());
        } else if (n.startsWith("BITMAP_EQBYPASS")) {
            // The longer name is the test for on; another name with the BITMAP_EQBYPASS start
            // draws the off switch.
            const bool on = n.startsWith("BITMAP_EQBYPASSON");
            // A small switch: lit (warm, knob right) while bypassed, dark while the EQ is in.
            const QRectF track = r.adjusted(1.5, 1.5, -1.5, -1.5);
            p.setPen(Qt::NoPen);
            p.setBrush(on ? C(look::kWarm) : C(look::kChannel));
            p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
            const double d = track.height() - 2;
            p.setBrush(isEnabled() ? C(look::kText) : C(look::kDimText));
            p.drawEllipse(QRectF(on ? track.right() - d - 1 : track.left() + 1, track.top() + 1, d, d));
        } else {
            p.setPen(ink);
            p.drawText(r, Qt::AlignCenter, text());
        }
    }

private:
    QString m_name;
};

// A vertical level slider with the minimum at the top: the bar fills from the thumb down to the
// bottom, so it is longest at the minimum and has no length at the maximum.
class CToolLevelSlider : public QSlider {
public:
    explicit CToolLevelSlider(QWidget* parent) : QSlider(Qt::Vertical, parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
        const int cx = width() / 2;
        const int half = handle.height() / 2;
        const int top = half, bottom = height() - half;
        p.setPen(Qt::NoPen);
        p.setBrush(C(look::kChannel));
        p.drawRoundedRect(QRectF(cx - 2.5, top - 2, 5, bottom - top + 4), 2.5, 2.5);
        const double f = double(sliderPosition() - minimum()) / std::max(1, maximum() - minimum());
        const double y = top + f * (bottom - top);
        // Ticks on both sides.
        p.setPen(QPen(C(look::kDimText), 1));
        for (int k = 0; k <= 10; ++k) {
            const double ty = top + k * (bottom - top) / 10.0;
            p.drawLine(QPointF(cx - 8, ty), QPointF(cx - 6, ty));
            p.drawLine(QPointF(cx + 6, ty), QPointF(cx + 8, ty));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(sliderPosition() < maximum() ? C(look::kAccent) : C(look::kFrame));
        p.drawRoundedRect(QRectF(cx - 1.5, y, 3, bottom - y), 1.5, 1.5);
        const QRectF thumb(cx - 5.5, y - 6.5, 11, 13);
        p.setPen(QPen(QColor(0, 0, 0, 160), 1));
        p.setBrush(isEnabled() ? C(0xc9d0d8) : C(0x4a5059));
        p.drawRoundedRect(thumb, 2.5, 2.5);
    }
};

ToolControlFactory g_defaultFactory;
ToolControlFactory* g_factory = nullptr;

}  // namespace

QSlider* ToolControlFactory::CreateEqSlider(QWidget* parent, int id) {
    // The toggle methods below find this class by dynamic_cast; on a slider of another class
    // setting does nothing and reading gives 0.
    auto* s = new CToolEqSlider(parent);
    SetControlId(s, id);
    return s;
}

void ToolControlFactory::SetEqToggle(QSlider* slider, int state) {
    if (auto* s = dynamic_cast<CToolEqSlider*>(slider)) {
        // Set directly, so code can change the state even when clicks may not; update is needed as
        // no value change triggers a repaint.
        s->m_toggle = state;
        s->update();
    }
}

int ToolControlFactory::GetEqToggle(const QSlider* slider) const {
    if (auto* s = dynamic_cast<const CToolEqSlider*>(slider)) return s->m_toggle;
    return 0;
}

void ToolControlFactory::SetEqToggleAllowed(QSlider* slider, int allowed) {
    if (auto* s = dynamic_cast<CToolEqSlider*>(slider)) s->m_toggleAllowed = allowed;
}

QAbstractButton* ToolControlFactory::CreateBitmapButton(QWidget* parent, int id, const char* bitmapName) {
    auto* b = new CToolBitmapButton(parent, QString::fromUtf8(bitmapName));
    SetControlId(b, id);
    return b;
}

QSlider* ToolControlFactory::CreateLevelSlider(QWidget* parent, int id) {
    auto* s = new CToolLevelSlider(parent);
    SetControlId(s, id);
    return s;
}

QLineEdit* ToolControlFactory::CreateEdit(QWidget* parent, int id) {
    // The Any rule accepts every text, so the 0, 0 range is not used.
    auto* e = new CToolEdit(parent, CToolEdit::Any, 0, 0);
    SetControlId(e, id);
    return e;
}

QLineEdit* ToolControlFactory::CreateIntEdit(QWidget* parent, int id, int minimum, int maximum) {
    auto* e = new CToolEdit(parent, CToolEdit::Integer, minimum, maximum);
    SetControlId(e, id);
    return e;
}

QLineEdit* ToolControlFactory::CreateFloatEdit(QWidget* parent, int id, double minimum, double maximum) {
    auto* e = new CToolEdit(parent, CToolEdit::Decimal, minimum, maximum);
    SetControlId(e, id);
    return e;
}

ToolControlFactory& CurrentToolControlFactory() { return g_factory ? *g_factory : g_defaultFactory; }

// Only the pointer is kept, so the caller's factory must outlive its use here; null brings the
// default back. Controls made earlier are not affected.
void SetToolControlFactory(ToolControlFactory* factory) { g_factory = factory; }

}  // namespace vl4::tools
