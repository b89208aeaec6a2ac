#pragma once
// A text that looks and acts like a web link: blue, purple once opened, red and
// underlined while the mouse is over it; a click opens its address with the
// desktop's opener, and an address that cannot be opened gives the beep and a
// message that says why.
#include <QLabel>
#include <QTimer>
#include <functional>
#include <string>

#include "platform/ui/Color.h"

class CHyperLink : public QLabel {
public:
    // Opens an address; the result is a start result (above 32: opened).
    using Opener = std::function<int(const std::string& url)>;

    static constexpr vl4::ui::ColorRef kLinkColour = 0xEE0000;     // blue 238
    static constexpr vl4::ui::ColorRef kVisitedColour = 0x8B1A55;  // purple
    static constexpr vl4::ui::ColorRef kHoverColour = 0x0000FF;    // red
    static constexpr int kHoverTimerMs = 100;
    enum UnderlineMode { kUnderlineHover = -1, kUnderlineNever = 0, kUnderlineAlways = 1 };

    // The address is the text when no address is given, and the text the address when it is empty.
    explicit CHyperLink(const QString& text, const QString& url = {}, QWidget* parent = nullptr);

    void SetURL(const QString& url);
    QString GetURL() const { return m_url; }
    void SetUnderline(int mode);
    void SetAutoSize(bool on);
    // Replaces the desktop's opener (tests).
    void SetOpener(Opener opener) { m_opener = std::move(opener); }

    // Opens the address through the opener; above 32 means success.
    int OpenLink(const std::string& url);

    bool IsOver() const { return m_over; }
    bool IsVisited() const { return m_visited; }
    // The colour the text is drawn in now.
    QColor CurrentColour() const;

    // "Unable to open hyperlink:\n\n" and the text for a failed start result.
    static std::string ErrorText(int result);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void OnHoverTimer();
    void Restyle();
    void FitToText();
    void Clicked();

    QString m_url;
    int m_underline = kUnderlineHover;
    bool m_adjustToFit = true;
    bool m_over = false;
    bool m_visited = false;
    // Where the last mouse message was, and whether it came from inside.
    QPoint m_lastPos;
    bool m_lastInside = false;
    QTimer m_hoverTimer;
    Opener m_opener;
};
