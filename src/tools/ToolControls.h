#pragma once
// Controls of the tool windows, made in one place. The windows ask the factory in
// force for their sliders, bitmap buttons and checked edit boxes; the default
// factory makes plain Qt widgets in the tool windows' dark look, and the main
// window may install its own factory (its skinned controls) at start-up.
// Also here: dialog units, the tool windows' look, control ids, and the adapter
// that turns a slider's moves into trackbar notification codes.
#include <QFont>
#include <QLineEdit>
#include <QObject>
#include <QRect>
#include <QSlider>
#include <functional>

class QAbstractButton;
class QWidget;

namespace vl4::tools {

// ---- Control ids ----
// Stored as the property "controlId" and as the object name "ctl<id>".
void SetControlId(QWidget* control, int id);
int ControlId(const QWidget* control);
QWidget* FindControl(const QWidget* window, int id);
template <class T>
T* FindControlAs(const QWidget* window, int id) {
    return qobject_cast<T*>(FindControl(window, id));
}

// ---- Dialog units ----
struct DialogUnits {
    int width = 6;    // average character width in pixels
    int height = 13;  // character height in pixels
};
// The dialog font: 8 points at 96 pixels per inch (11 pixels) of the desktop's sans face.
QFont ToolDialogFont();
// (width of "a..zA..Z" / 26 + 1) / 2 in whole numbers; the font's height.
DialogUnits MeasureDialogUnits(const QFont& font);
// x * w / 4 + 0.5, y * h / 8 + 0.5 (whole parts), likewise the size.
QRect DluToPixels(int x, int y, int cx, int cy, const DialogUnits& u);
inline QRect DluToPixels(const QRect& r, const DialogUnits& u) {
    return DluToPixels(r.x(), r.y(), r.width(), r.height(), u);
}

// ---- Look ----
// Colours of the tool windows' dark look.
namespace look {
inline constexpr unsigned kWindow = 0x1d2026;
inline constexpr unsigned kPanel = 0x252a31;
inline constexpr unsigned kFrame = 0x3a414b;
inline constexpr unsigned kText = 0xdfe4ea;
inline constexpr unsigned kDimText = 0x8b95a1;
inline constexpr unsigned kAccent = 0x3fb6e8;   // raised gains, selection
inline constexpr unsigned kWarm = 0xf0a040;     // lowered gains
inline constexpr unsigned kChannel = 0x12151a;
}  // namespace look
// Gives a tool window (and everything in it) the dark look and the dialog font.
void ApplyToolLook(QWidget* window);

// ---- Trackbar codes ----
// Notification codes of a slider move, in the order Windows sends them: every key or
// mouse action is followed by kTbEndTrack.
inline constexpr int kTbCodeLineUp = 0;
inline constexpr int kTbCodeLineDown = 1;
inline constexpr int kTbCodePageUp = 2;
inline constexpr int kTbCodePageDown = 3;
inline constexpr int kTbCodeThumbPosition = 4;
inline constexpr int kTbCodeThumbTrack = 5;
inline constexpr int kTbCodeTop = 6;
inline constexpr int kTbCodeBottom = 7;
inline constexpr int kTbCodeEndTrack = 8;

// Turns a QSlider's user actions into (code, position) notifications: key and page steps
// give their code with the new position, a drag kTbCodeThumbTrack for each move and
// kTbCodeThumbPosition at the release; each key release and mouse release then gives
// kTbCodeEndTrack. Programmatic setValue() gives nothing.
class TrackbarAdapter : public QObject {
public:
    using Notify = std::function<void(int code, int position)>;
    TrackbarAdapter(QSlider* slider, Notify notify);
    // What a key press reaching the slider from its window does (the window forwards the keys).
    void Step(int code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnAction(int action);
    QSlider* m_slider;
    Notify m_notify;
    bool m_pending = false;  // an action is waiting for its end of move
};

// ---- The factory ----
class ToolControlFactory {
public:
    virtual ~ToolControlFactory() = default;
    // A vertical band slider of the equaliser window (range and steps are set by the window).
    virtual QSlider* CreateEqSlider(QWidget* parent, int id);
    // The selection state of a band slider (Ctrl+click flips it while toggling is allowed).
    virtual void SetEqToggle(QSlider* slider, int state);
    virtual int GetEqToggle(const QSlider* slider) const;
    virtual void SetEqToggleAllowed(QSlider* slider, int allowed);
    // A button drawn from the bitmaps named `bitmapName` ("BITMAP_EQSAVE"...).
    virtual QAbstractButton* CreateBitmapButton(QWidget* parent, int id, const char* bitmapName);
    // The vocal-reduction strip's vertical level slider.
    virtual QSlider* CreateLevelSlider(QWidget* parent, int id);
    // Edit boxes with the typing rules of the dialogs: any text; a whole number within
    // min..max (digits, '-' first); a decimal number within min..max. A refused edit puts
    // the last accepted text back and beeps.
    virtual QLineEdit* CreateEdit(QWidget* parent, int id);
    virtual QLineEdit* CreateIntEdit(QWidget* parent, int id, int minimum, int maximum);
    virtual QLineEdit* CreateFloatEdit(QWidget* parent, int id, double minimum, double maximum);
};
ToolControlFactory& CurrentToolControlFactory();
// nullptr restores the default factory; the caller keeps ownership.
void SetToolControlFactory(ToolControlFactory* factory);

// Text rules of the checked edit boxes: the empty text holds; digits with '-' only first
// (and '.' at most once for numbers).
bool IsSignedIntegerText(const QString& text);
bool IsSignedNumberText(const QString& text);

// The default checked edit box.
class CToolEdit : public QLineEdit {
public:
    enum Rule { Any, Integer, Decimal };
    CToolEdit(QWidget* parent, Rule rule, double minimum, double maximum);
    bool Accepts(const QString& text) const;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void OnEdited(const QString& text);
    Rule m_rule;
    double m_min, m_max;
    QString m_lastValid;
    bool m_selectAll = true;
};

// The default band slider.
class CToolEqSlider : public QSlider {
public:
    explicit CToolEqSlider(QWidget* parent);
    int m_toggle = 0;
    int m_toggleAllowed = 1;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
};

}  // namespace vl4::tools
