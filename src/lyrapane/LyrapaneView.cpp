/*
 * Shows the pages as one tall scrolling stack and prints them through the same element drawing.
 * Three coordinate systems meet here: viewport pixels, stack pixels (viewport plus scroll
 * position) and page pixels counted from a page's margin corner. Painting turns the exposed
 * rectangle into a range of pages and draws each frame, then its elements. Printing instead moves
 * and scales the painter so that page coordinates land on paper. A change of page count or size
 * has to pass through UpdateScrollRange, since the current page is worked out from the scroll
 * position.
 */
#include "lyrapane/LyrapaneView.h"

#include <QCursor>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "common/MessageBoxes.h"

namespace {
const QColor kDesk(0xd4, 0xd6, 0xda);
const QColor kMarginGrey(192, 192, 192);
constexpr int kLineStep = 40;

// Margins shown by the page-setup dialog are the printer's page margins.
QMarginsF InchesOf(const SPageMargins& m) {
    return QMarginsF(m.left / 1000.0, m.top / 1000.0, m.right / 1000.0, m.bottom / 1000.0);
}
SPageMargins ThousandthsOf(const QMarginsF& m) {
    // Adding 0.5 before the cut rounds to the nearest thousandth: 0.2996 inch becomes 300.1 and
    // then 300, not 299.
    auto t = [](double inches) { return static_cast<int>(inches * 1000.0 + 0.5); };
    return {t(m.left()), t(m.top()), t(m.right()), t(m.bottom())};
}
}  // namespace

CLyrapaneView::CLyrapaneView(QWidget* parent) : QAbstractScrollArea(parent) {
    viewport()->setAutoFillBackground(false);
    // Qt no longer clears the viewport before a paint, so paintEvent has to fill the whole exposed
    // area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is held, and an element being placed
    // could not follow the mouse.
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(kLineStep);
    horizontalScrollBar()->setSingleStep(kLineStep);
    // Horizontal scrolling is left out because pages are stacked vertically.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { EmitPageControls(); });
    UpdateScrollRange();
}

CLyrapaneView::~CLyrapaneView() = default;

QPrinter& CLyrapaneView::Printer() {
    // Created on first use and then kept, so the layout chosen in page setup also serves later
    // prints and previews.
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // The margins are the view's own, measured from the printable corner.
        m_printer->setFullPage(true);
        m_printer->setPageSize(QPageSize(QPageSize::Letter));
    }
    return *m_printer;
}

void CLyrapaneView::OnInitialUpdate() {
    if (m_content && m_content->PageCount() >= 1) {
        m_pageCount = m_content->PageCount();
        UpdateScrollRange();
        viewport()->update();
    }
    // The resolution is set before viewReady, so receivers of that signal already find page
    // origins worked out with the real screen values.
    SetScreenDpi(viewport()->logicalDpiX(), viewport()->logicalDpiY());
    emit viewReady();
    EmitPageControls();
}

void CLyrapaneView::SetScreenDpi(int x, int y) {
    // Zero or negative values keep the previous resolution, which later serves as a factor in the
    // print scale.
    if (x > 0) m_screenDpiX = x;
    if (y > 0) m_screenDpiY = y;
    m_art.SetScreenDpiY(m_screenDpiY);
    viewport()->update();
}

void CLyrapaneView::SetMargins(const SPageMargins& margins) {
    // Each side is held to 0 to 8 inches: -5 becomes 0 and 9000 becomes 8000. Opposite sides are
    // not checked against each other, so together they may exceed the page.
    auto hold = [](int v) { return std::clamp(v, 0, 8000); };
    m_margins = {hold(margins.left), hold(margins.top), hold(margins.right), hold(margins.bottom)};
    viewport()->update();
}

void CLyrapaneView::UpdateScrollRange() {
    const long long height = static_cast<long long>(m_pageCount) * pad::kPagePitch;
    const QSize view = viewport()->size();
    verticalScrollBar()->setPageStep(std::max(1, view.height()));
    horizontalScrollBar()->setPageStep(std::max(1, view.width()));
    // The largest scroll value puts the end of the stack at the bottom of the window. A stack
    // shorter than the window gives 0, so there is nothing to scroll.
    verticalScrollBar()->setRange(0, static_cast<int>(std::max<long long>(0, height - view.height())));
    horizontalScrollBar()->setRange(0, std::max(0, pad::kPageWidth - view.width()));
}

void CLyrapaneView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

// The painter applies the scroll position itself, so a scroll needs only a repaint.
void CLyrapaneView::scrollContentsBy(int, int) { viewport()->update(); }

void CLyrapaneView::SetPageCount(int n, bool notify) {
    if (n < 1) return;
    m_pageCount = std::min(n, pad::kMaxPageCount);
    // Must precede EmitPageControls: a shorter range can pull the scroll position back, and the
    // reported page depends on it.
    UpdateScrollRange();
    viewport()->update();
    EmitPageControls();
    if (notify) emit contentChanged();
}

SPoint CLyrapaneView::PageOriginOnScreen(int page) const {
    return PageOrigin(page, m_margins, m_screenDpiX, m_screenDpiY);
}

void CLyrapaneView::ScrollToPage(int page) {
    page = std::clamp(page, 1, m_pageCount);
    // Taking off kPageTop leaves that strip of desk visible above the frame. The scroll bar limits
    // the value, so the last page may stop lower in the window.
    verticalScrollBar()->setValue(static_cast<int>(PageFrameTop(page) - pad::kPageTop));
}

std::optional<SPagePosition> CLyrapaneView::ClientToPage(QPoint point, bool useCursor) const {
    if (useCursor) point = viewport()->mapFromGlobal(QCursor::pos());
    return ClientToPagePosition(point.x(), point.y(), viewport()->width(), viewport()->height(),
                                horizontalScrollBar()->value(), verticalScrollBar()->value(), m_margins, m_screenDpiX,
                                m_screenDpiY);
}

void CLyrapaneView::GetCurrentPage(int& page, int& count) const {
    const auto at = ClientToPage(viewport()->rect().center());
    // The middle of the window can lie beyond the last page or on no page at all; the clamp and
    // the fallback to 1 keep the reported number valid.
    page = at ? std::clamp(at->page, 1, m_pageCount) : 1;
    count = m_pageCount;
}

void CLyrapaneView::EmitPageControls() {
    int page = 1, count = 1;
    GetCurrentPage(page, count);
    emit pageControlsChanged(page, count);
}

CPageElement* CLyrapaneView::HitTest(SPoint pagePoint, int page) const {
    return m_content ? HitTestElements(*m_content, m_art, page, pagePoint) : nullptr;
}

CPagePoint* CLyrapaneView::HitTestHandle(SPoint pagePoint, int page) const {
    return m_content ? HitTestHandles(*m_content, page, pagePoint) : nullptr;
}

void CLyrapaneView::paintEvent(QPaintEvent* event) {
    const QRect exposed = event->rect();
    const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
    m_lastDrawWasPrinting = false;
    auto paint = [&](QPainter& p) {
        // Filled before the translation, since the exposed rectangle is in viewport coordinates.
        // With the scroll at 500, exposed rows 0 to 99 are rows 500 to 599 of the stack.
        p.fillRect(exposed, kDesk);
        if (!m_content) return;
        p.translate(-scroll);
        DrawPages(p, exposed.translated(scroll));
    };
    if (!m_offscreen) {
        QPainter p(viewport());
        paint(p);
        return;
    }
    // While a mouse loop repaints: draw into a picture first, then show it whole.
    QImage buffer(viewport()->size(), QImage::Format_RGB32);
    if (buffer.isNull()) {
        // Delayed until the event loop runs again, because a message box opened inside a paint
        // event would start a nested loop in the middle of painting.
        QTimer::singleShot(0, this, [this] { ShowMessage(this, "Lyrapane", vl4::ui::mb::kOk, "Out of drawing memory."); });
        return;
    }
    {
        // The inner block ends this painter before the picture is drawn to the screen.
        QPainter p(&buffer);
        paint(p);
    }
    QPainter screen(viewport());
    // Only the exposed part of the buffer was filled. Qt clips this painter to the region being
    // repainted, so the unfilled rest does not show.
    screen.drawImage(0, 0, buffer);
}

void CLyrapaneView::DrawPages(QPainter& p, const QRect& area) {
    // Pages whose frame meets the area.
    const long long above = static_cast<long long>(area.top()) - pad::kPageTop - pad::kPageHeight;
    // A value of 0 means the area starts just below page 1's frame, so page 2 is first; one pitch
    // more gives page 3. Negative values are handled apart because integer division rounds toward
    // zero and would give 2 for them.
    const int first =
        above < 0 ? 1 : static_cast<int>(std::clamp<long long>(above / pad::kPagePitch + 2, 1, m_pageCount));
    // A bottom edge at two and a half pitches gives page 3. A page whose frame starts slightly
    // below the area may be included, which costs a little drawing but shows nothing wrong.
    const int last = static_cast<int>(std::clamp<long long>(area.bottom() / pad::kPagePitch + 1, 1, m_pageCount));
    for (int page = first; page <= last; ++page) {
        DrawPageFrame(page, p);
        DrawPageElements(page, p, false);
    }
}

void CLyrapaneView::DrawPageFrame(int page, QPainter& p) {
    const int top = static_cast<int>(PageFrameTop(page));
    p.save();
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    // A one-pixel pen draws a rectangle one pixel wider and higher than its given size, hence the
    // minus 1.
    p.drawRect(pad::kPageLeft, top, pad::kPageWidth - 1, pad::kPageHeight - 1);
    const int left = pad::kPageLeft + 10 + MarginPixels(m_margins.left, m_screenDpiX);
    const int marginTop = top + 10 + MarginPixels(m_margins.top, m_screenDpiY);
    const int right = pad::kPageLeft + pad::kPageWidth - (MarginPixels(m_margins.right, m_screenDpiX) + 10);
    const int bottom = top + pad::kPageHeight - (MarginPixels(m_margins.bottom, m_screenDpiY) + 10);
    p.setPen(QPen(kMarginGrey, 1));
    p.setBrush(Qt::NoBrush);
    // Wide margins can meet or cross, for example 8 inches on both left and right; then no outline
    // is drawn.
    if (right > left && bottom > marginTop) p.drawRect(left, marginTop, right - left - 1, bottom - marginTop - 1);
    p.restore();
}

void CLyrapaneView::DrawPageElements(int page, QPainter& p, bool printing) {
    // When printing, PrintPage has already moved the painter to the margin corner, so the origin
    // is zero.
    const SPoint origin = printing ? SPoint{0, 0} : PageOriginOnScreen(page);
    auto draw = [&](const CPageElement& e) { DrawPageElement(p, m_art, e, origin, printing); };
    // The element being placed is held outside the content list, so it is drawn separately, at the
    // layer its kind belongs to.
    const CPageElement* floating = m_floating && m_floating->page == page ? m_floating.get() : nullptr;
    if (m_content) {
        // Separate passes over the list set the stacking: stamps lie lowest, vectors above them
        // and text on top, whatever the order of the elements in the list.
        for (const auto& e : m_content->Elements())
            if (e->page == page && e->kind == pad::kStamp) draw(*e);
    }
    if (floating && floating->kind == pad::kStamp) draw(*floating);
    if (m_content) {
        for (const auto& e : m_content->Elements())
            if (e->page == page && e->kind == pad::kVector) draw(*e);
        for (const auto& e : m_content->Elements())
            if (e->page == page && (e->kind == pad::kTextLine || e->kind == pad::kTextBlock ||
                                    e->kind == pad::kTimeSignature))
                draw(*e);
    }
    if (floating && floating->kind != pad::kStamp) draw(*floating);
    if (m_rubberBand.active && m_rubberBand.page == page && !printing) {
        p.save();
        QPen pen(Qt::black, 1, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QPoint a(origin.x + m_rubberBand.start.x, origin.y + m_rubberBand.start.y);
        const QPoint b(origin.x + m_rubberBand.corner.x, origin.y + m_rubberBand.corner.y);
        // The drag may run up or left from its start, which gives a negative size until
        // normalized.
        p.drawRect(QRect(a, b).normalized());
        p.restore();
    }
}

void CLyrapaneView::DrawElement(const CPageElement& e, QPainter& p, int page, bool printing) {
    const SPoint origin = printing ? SPoint{0, 0} : PageOriginOnScreen(page);
    DrawPageElement(p, m_art, e, origin, printing);
}

void CLyrapaneView::OnFilePageSetup() {
    QPrinter& printer = Printer();
    std::optional<SPageMargins> chosen;
    if (pageSetupDialog) {
        chosen = pageSetupDialog(*this, printer, m_margins);
    } else {
        // The dialog edits a copy, so Cancel leaves the shared printer as it was.
        QPrinter copy(QPrinter::HighResolution);
        copy.setFullPage(true);
        copy.setPageLayout(printer.pageLayout());
        // Set after the layout, which would otherwise bring the printer's own margins in place of
        // the view's.
        copy.setPageMargins(InchesOf(m_margins), QPageLayout::Inch);
        QPageSetupDialog dialog(&copy, this);
        if (dialog.exec() == QDialog::Accepted) {
            chosen = ThousandthsOf(copy.pageLayout().margins(QPageLayout::Inch));
            printer.setPageLayout(copy.pageLayout());
        }
    }
    if (!chosen) return;
    SetMargins(*chosen);
}

void CLyrapaneView::OnFilePrint() {
    QPrinter& printer = Printer();
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, std::max(1, m_pageCount));
    dialog.setFromTo(1, std::max(1, m_pageCount));
    // Qt reports 0 to 0 when no page range is chosen, and PrintTo takes that as the whole content.
    if (dialog.exec() == QDialog::Accepted) PrintTo(printer, printer.fromPage(), printer.toPage());
}

void CLyrapaneView::OnFilePrintPreview() {
    QPrintPreviewDialog dialog(&Printer(), this);
    // The preview can ask for its pages several times while open, and each request runs PrintTo
    // again.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) { PrintTo(*printer); });
    // The whole preview counts as printing (a linked frame ignores close meanwhile).
    m_printing = true;
    emit printingChanged(true);
    dialog.exec();
    EndPrinting();
}

bool CLyrapaneView::PrintTo(QPrinter& printer, int from, int to) {
    if (from < 1) from = 1;
    // With 5 pages, 0 to 0 becomes 1 to 5, and 2 to 9 becomes 2 to 5. A reversed range such as 4
    // to 2 prints page 4 alone.
    if (to < 1 || to > m_pageCount) to = m_pageCount;
    if (to < from) to = from;
    const bool outer = BeginPrinting(printer);
    QPainter painter;
    const bool started = painter.begin(&printer);
    for (int page = from; started && page <= to; ++page) {
        // The painter starts on the first sheet, so a new one is requested only between pages.
        if (page > from) printer.newPage();
        PrintPage(painter, page);
    }
    if (started) painter.end();
    // Inside a preview the state belongs to OnFilePrintPreview and must last until its dialog
    // closes.
    if (outer) EndPrinting();
    return started;
}

bool CLyrapaneView::BeginPrinting(QPrinter& printer) {
    const QRectF printable = printer.pageRect(QPrinter::DevicePixel);
    m_print.dpiX = std::max(1, printer.logicalDpiX());
    m_print.dpiY = std::max(1, printer.logicalDpiY());
    m_print.horzRes = static_cast<int>(printable.width());
    m_print.vertRes = static_cast<int>(printable.height());
    // The printable size converted to screen pixels: 5100 printer pixels at 600 dpi on a 96 dpi
    // screen give 96 * 5100 / 600 = 816. The product is formed in 64 bits so it cannot overflow an
    // int.
    m_print.screenWidth =
        static_cast<int>(static_cast<long long>(m_screenDpiX) * m_print.horzRes / m_print.dpiX);
    m_print.screenHeight =
        static_cast<int>(static_cast<long long>(m_print.vertRes) * m_screenDpiY / m_print.dpiY);
    // Tested after the values above are refreshed, because each preview request may come with a
    // different page setup.
    if (m_printing) return false;
    m_printing = true;
    emit printingChanged(true);
    return true;
}

void CLyrapaneView::PrintPage(QPainter& p, int page) {
    // Both sizes are divisors in the scale below.
    if (m_print.screenWidth <= 0 || m_print.screenHeight <= 0) return;
    p.save();
    // Paper: the right and bottom margins stay empty.
    p.setClipRect(QRect(0, 0, m_print.horzRes - MarginPixels(m_margins.right, m_print.dpiX),
                        m_print.vertRes - MarginPixels(m_margins.bottom, m_print.dpiY)));
    // The page origin falls on the top-left margin; one screen pixel becomes
    // printer dpi / screen dpi printer pixels.
    p.translate(MarginPixels(m_margins.left, m_print.dpiX), MarginPixels(m_margins.top, m_print.dpiY));
    // Scaling follows the translation, so the margin offset stays in printer pixels. With 5100
    // printer pixels for 816 on screen, each screen pixel becomes 6.25.
    p.scale(static_cast<double>(m_print.horzRes) / m_print.screenWidth,
            static_cast<double>(m_print.vertRes) / m_print.screenHeight);
    m_lastDrawWasPrinting = true;
    DrawPageElements(page, p, true);
    // Drops this page's clip, offset and scale, so the next page does not add its own on top of
    // them.
    p.restore();
}

void CLyrapaneView::EndPrinting() {
    m_printing = false;
    emit printingChanged(false);
}
