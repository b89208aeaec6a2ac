#pragma once
// The skinned controls: bitmap buttons (plain, auto-repeating, tempo preset),
// labels painted onto the skin, bitmap sliders, band sliders, checked edit
// boxes and the recording level meter.
#include <QAbstractButton>
#include <QLineEdit>
#include <QPixmap>
#include <QSlider>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vl4::mw {

inline constexpr std::uint32_t kWmCommand = 0x0111;
inline constexpr std::uint32_t kWmRButtonUp = 0x0205;
inline constexpr std::uint32_t WM_BUTTON_RELEASED = 0x0400 + 306;
inline constexpr std::uint32_t WM_PATH_EDIT_CHANGED = 0x0400 + 500;

// A push button drawn from four skin bitmaps named after its text: up "U",
// down "D", focused "F" and disabled "X". A click sends WM_COMMAND with its id to its parent.
class CBitmapButton : public QAbstractButton {
public:
    CBitmapButton(QWidget* parent, int id, const QString& bitmapName);
    const QString& BitmapName() const { return m_name; }
    // Which of the four bitmaps is drawn now: 'U', 'D', 'F' or 'X'.
    char CurrentFace() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void SendCommand();
    std::array<QPixmap, 4> m_faces;  // U D F X
    QString m_name;
    int m_id;
};

// Sends its command at the press and every 150 ms while held over it, and
// WM_BUTTON_RELEASED (id | 0x30000) at the release or when the cursor leaves.
class CVLBitmapButton : public CBitmapButton {
public:
    using CBitmapButton::CBitmapButton;
    static constexpr int kRepeatMs = 150;
    // One tick of the repeat timer; cursorOver tells whether the cursor is over the button.
    void OnTimerTick(bool cursorOver);
    bool Repeating() const { return m_timer.isActive(); }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent*) override {}
    void SendReleased();
    QTimer m_timer;
    bool m_timerConnected = false;
};

// The custom tempo buttons: the bitmap plus the preset's percentage.
class CVLTempoButton : public CVLBitmapButton {
public:
    CVLTempoButton(QWidget* parent, int id, const QString& bitmapName, const int* value);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const int* m_value;
    QFont m_font;
};

// A label that draws its text straight onto the parent's skin. Alignment 0 left,
// 2 right, 6 centred. Mouse input passes through to the parent.
class CCustomStatic : public QWidget {
public:
    CCustomStatic(QWidget* parent, int id, std::uint32_t textColor, std::uint32_t backColor, bool transparent,
                  const QString& fontFace, int fontHeight, int alignment);
    void SetText(const QString& text);
    const QString& Text() const { return m_text; }
    int Alignment() const { return m_alignment; }
    const QFont& LabelFont() const { return m_font; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    QColor m_textColor, m_backColor;
    bool m_transparent;
    int m_alignment;
    QFont m_font;
};

// Tick x (or y) offsets of the five slider styles, from the channel's edge.
std::vector<int> SliderTickPositions(int style);

// A slider that draws its own channel, marks, ticks and thumb from bitmaps.
// A style above the five tick styles is the skin bitmap of its marks.
inline constexpr int kFirstMarksBitmapStyle = 1001;
class CCustomDrawSliderCtrl : public QSlider {
public:
    CCustomDrawSliderCtrl(QWidget* parent, int id, int thumbId, int channelId, int style, int thumbWidth,
                          int thumbHeight, int thumbX, int thumbY, int channelX, int channelY,
                          int channelWidthReduction, bool ticksOnTop = false);
    void SetBackColor(const QColor& c) { m_back = c; update(); }
    // The channel rectangle and the thumb rectangle at a value, in client coordinates.
    QRect ChannelRect() const;
    QRect ThumbRect(int value) const;
    int ValueAt(const QPoint& p) const;
    int Style() const { return m_style; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QPixmap m_thumb, m_channel, m_marks;
    int m_thumbId, m_channelId, m_style;
    int m_thumbW, m_thumbH, m_thumbX, m_thumbY, m_channelX, m_channelY, m_channelReduction;
    bool m_ticksOnTop;
    QColor m_back{0xA7, 0xA9, 0xAC};
};

// The equaliser's band slider: vertical, a thumb by the value's sign, a channel
// that shows whether the slider is selected (Ctrl+click toggles it).
class CCustomEQSliderCtrl : public QSlider {
public:
    CCustomEQSliderCtrl(QWidget* parent, int id);
    void SetToggleAllowed(int allowed) { m_toggleAllowed = allowed; }
    void SetToggle(int state) { m_toggle = state; update(); }
    int GetToggle() const { return m_toggle; }
    // Bitmap id of the thumb drawn now: 5017 neutral, 5018 below zero, 5019 above, 5020 disabled.
    int ThumbBitmapId() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int ValueAt(int y) const;
    int m_toggleAllowed = 1;
    int m_toggle = 0;
};

// Text rules of the edit boxes.
int IsSignedInteger(const char* text);
int IsSignedNumber(const char* text);
int IsValidFileName(const char* text);

// An edit box whose first click after losing the focus selects everything.
class VLEdit : public QLineEdit {
public:
    explicit VLEdit(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    // Checks an edit; derived boxes refuse a text by returning false.
    virtual bool Accept(const QString& text) { return true; }
    virtual void Accepted(const QString& text) {}
    void OnUpdate();
    int m_selectAll = 1;
    int m_validationActive = 1;
    QString m_lastValid;
};

class VLEditNegative : public VLEdit {
public:
    VLEditNegative(int minimum, int maximum, QWidget* parent = nullptr);

protected:
    bool Accept(const QString& text) override;

private:
    int m_min, m_max;
};

class VLEditFloat : public VLEdit {
public:
    VLEditFloat(double minimum, double maximum, QWidget* parent = nullptr);

protected:
    bool Accept(const QString& text) override;

private:
    double m_min, m_max;
};

// A file-name box; tells its parent WM_PATH_EDIT_CHANGED after each accepted change.
class VLEditPath : public VLEdit {
public:
    explicit VLEditPath(QWidget* parent = nullptr);
    const QString& LastValid() const { return m_lastValid; }

protected:
    bool Accept(const QString& text) override;
    void Accepted(const QString& text) override;
};

// The recording level meter: a bar in dB with a peak held for 22 updates.
class CVLRecordLevelMeter : public QWidget {
public:
    explicit CVLRecordLevelMeter(QWidget* parent = nullptr);
    void Reset();
    void SetLevel(int level);
    const QString& Caption() const { return m_caption; }
    double LevelDb() const { return m_levelDb; }
    double PeakDb() const { return m_peakDb; }
    bool Clipped() const { return m_clip != 0; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap m_dark, m_lit;
    int m_level = 0;
    int m_clip = 0;
    double m_levelDb = -60.0;
    double m_peakDb = -60.0;
    QString m_caption;
    int m_updates = 0;
};

}  // namespace vl4::mw
