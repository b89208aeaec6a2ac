/*
 * Keeps a label's look in step with the mouse and with whether its address has been opened. Enter
 * and move events record the last position and turn the hover look on; a timer that runs while
 * this look is on turns it off once a leave has been recorded. A left-button release inside the
 * label passes the address to the opener, and the result decides between the visited colour and an
 * error message. Restyle must follow each change of the hover, visited or underline state, for it
 * alone sets the font and palette.
 */
#include "tools/HyperLink.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <map>

#include "common/MessageBoxes.h"
#include "common/ToolHelpers.h"
#include "platform/sys/DesktopOpener.h"
#include "widgets/QtColor.h"

CHyperLink::CHyperLink(const QString& text, const QString& url, QWidget* parent) : QLabel(text, parent) {
    m_url = url.isEmpty() ? text : url;
    if (text.isEmpty()) setText(m_url);
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    setToolTip(m_url);
    m_hoverTimer.setInterval(kHoverTimerMs);
    QObject::connect(&m_hoverTimer, &QTimer::timeout, this, [this] { OnHoverTimer(); });
    m_opener = [](const std::string& u) { return vl4::sys::OpenWithDesktop(u); };
    Restyle();
    FitToText();
}

// The shown text and the visited mark stay as they were; only the address and the tooltip change.
void CHyperLink::SetURL(const QString& url) {
    m_url = url;
    setToolTip(m_url);
}

void CHyperLink::SetUnderline(int mode) {
    m_underline = mode;
    Restyle();
    FitToText();
}

void CHyperLink::SetAutoSize(bool on) {
    m_adjustToFit = on;
    FitToText();
}

QColor CHyperLink::CurrentColour() const {
    // Hover wins over visited, so an opened link still turns red under the mouse.
    if (m_over) return vl4::ui::ToQColor(kHoverColour);
    return vl4::ui::ToQColor(m_visited ? kVisitedColour : kLinkColour);
}

void CHyperLink::Restyle() {
    QFont f = font();
    f.setUnderline(m_underline == kUnderlineAlways || (m_underline == kUnderlineHover && m_over));
    setFont(f);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, CurrentColour());
    setPalette(p);
    update();
}

void CHyperLink::FitToText() {
    if (!m_adjustToFit) return;
    // Measured with the underlined font; the left edge (or the right one for
    // right-aligned text, the centre for centred text) stays where it is.
    QFont f = font();
    f.setUnderline(true);
    const QSize need = QFontMetrics(f).size(Qt::TextSingleLine, text()) + QSize(2, 2);
    QRect g = geometry();
    // Example: right-aligned with left 100 and width 80, g.right() is 179; a needed width of 60
    // gives left 180 - 60 = 120, and the right edge is still 179.
    const int left = alignment() & Qt::AlignRight ? g.right() + 1 - need.width()
                     : alignment() & Qt::AlignHCenter ? g.center().x() - need.width() / 2
                                                      : g.left();
    const int top = alignment() & Qt::AlignVCenter ? g.center().y() - need.height() / 2 : g.top();
    setGeometry(left, top, need.width(), need.height());
}

void CHyperLink::enterEvent(QEnterEvent* event) {
    m_lastPos = event->position().toPoint();
    m_lastInside = true;
    if (!m_over) {
        m_over = true;
        Restyle();
        m_hoverTimer.start();
    }
    QLabel::enterEvent(event);
}

void CHyperLink::mouseMoveEvent(QMouseEvent* event) {
    m_lastPos = event->position().toPoint();
    m_lastInside = rect().contains(m_lastPos);
    // Covers the time after a click, which clears the hover state while the mouse may still be
    // inside and no new enter event comes.
    if (!m_over && m_lastInside) {
        m_over = true;
        Restyle();
        m_hoverTimer.start();
    }
    QLabel::mouseMoveEvent(event);
}

void CHyperLink::leaveEvent(QEvent* event) {
    // The timer notices the leave at its next tick.
    m_lastInside = false;
    QLabel::leaveEvent(event);
}

void CHyperLink::OnHoverTimer() {
    // Still inside by the last recorded position: the timer keeps running and asks again at the
    // next tick.
    if (m_lastInside && rect().contains(m_lastPos)) return;
    m_over = false;
    m_hoverTimer.stop();
    Restyle();
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
    // A release after dragging off the label does not open the link.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Clicked();
    QLabel::mouseReleaseEvent(event);
}

void CHyperLink::Clicked() {
    m_over = false;
    m_hoverTimer.stop();
    const int result = OpenLink(m_url.toStdString());
    // Above 32 is success, so 32 itself still gives a message: ErrorText has an entry for it.
    if (result > 32) {
        m_visited = true;
        Restyle();
        return;
    }
    Restyle();
    MessageBeep(vl4::ui::mb::kIconWarning);
    ShowMessage(this, kAppTitle,
                vl4::ui::mb::kOk | vl4::ui::mb::kIconWarning, "%s", ErrorText(result).c_str());
}

// Without an opener the result is 0, which Clicked treats as a failure.
int CHyperLink::OpenLink(const std::string& url) { return m_opener ? m_opener(url) : 0; }

std::string CHyperLink::ErrorText(int result) {
    static const std::map<int, const char*> texts = {
        {0, "The operating system is out\nof memory or resources."},
        {2, "The specified file was not found."},
        {3, "The specified path was not found."},
        {5, "The operating system denied\naccess to the specified file."},
        {8, "There was not enough memory to complete the operation."},
        {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
        {26, "A sharing violation occurred. "},
        {27, "The filename association is\nincomplete or invalid."},
        {28, "The DDE transaction could not\nbe completed because the request timed out."},
        {29, "The DDE transaction failed."},
        {30, "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed."},
        {31, "There is no application associated\nwith the given filename extension."},
        {32, "The specified dynamic-link library was not found."},
    };
    std::string text = "Unable to open hyperlink:\n\n";
    auto it = texts.find(result);
    if (it != texts.end()) return text + it->second;
    return text + "Unknown Error (" + std::to_string(result) + ") occurred.";
}
