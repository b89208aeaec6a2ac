#pragma once
// The page view: every page one below the other as a letter-sized sheet of
// 816 by 1046 screen pixels with its print margins outlined, the elements of
// the content list drawn on them, and printing, where each page's elements
// are scaled from screen pixels to the printer's.
#include <QAbstractScrollArea>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lyrapane/PageDrawing.h"

class QPrinter;

// What the view asks of its frame while the user works on the pages.
class IPadViewHost {
public:
    virtual ~IPadViewHost() = default;
    // The content changed: write it out and report it.
    virtual void SaveAndNotify() = 0;
    virtual bool Closing() const { return false; }
    // Ends an open in-place edit (its text goes into the block); true when one was open.
    virtual bool EndTextBlockEdit() { return false; }
    virtual bool CapsLockOn() const { return false; }
    // Every press of Caps Lock, whatever the view is doing, so its state is never lost.
    virtual void CapsLockPressed() {}
    // Keys the view does not use itself, as virtual-key numbers.
    virtual void FrameKeyDown(int key, Qt::KeyboardModifiers modifiers) {}
    virtual void FrameKeyUp(int key, Qt::KeyboardModifiers modifiers) {}
    // A double-click on a text block: its rectangle in the view's window.
    virtual void BeginTextBlockEdit(CPageElement* block, const QRect& rect) {}
    // A right click on a text line or a text block.
    virtual void ContextMenu(CPageElement* element, const QPoint& globalPos) {}
};

class CLyrapaneView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CLyrapaneView(QWidget* parent = nullptr);
    ~CLyrapaneView() override;

    // The content drawn (not owned); null draws nothing.
    void SetContent(CLyrapaneFileArray* content) { m_content = content; }
    CLyrapaneFileArray* Content() const { return m_content; }
    CPageArt& Art() { return m_art; }
    const CPageArt& Art() const { return m_art; }

    // The view's first update: page count from the content, screen resolution,
    // then viewReady() and the page controls.
    void OnInitialUpdate();

    // Paints the part of the stack of pages that `area` (scroll-area
    // coordinates) covers onto a painter whose origin is the stack's top-left.
    void DrawPages(QPainter& p, const QRect& area);
    void DrawPageFrame(int page, QPainter& p);
    void DrawPageElements(int page, QPainter& p, bool printing);
    void DrawElement(const CPageElement& e, QPainter& p, int page, bool printing);

    // The page under a point of the window (or, with useCursor, under the mouse
    // cursor) and the point in that page's coordinates; nothing outside the window.
    std::optional<SPagePosition> ClientToPage(QPoint point, bool useCursor = false) const;
    // The page at the middle of the window and the page count.
    void GetCurrentPage(int& page, int& count) const;
    int PageCount() const { return m_pageCount; }
    // Nothing below 1; held to pad::kMaxPageCount. notify reports the change.
    void SetPageCount(int n, bool notify);
    // Page n's origin in the scroll area (not moved by scrolling).
    SPoint PageOriginOnScreen(int page) const;
    void ScrollToPage(int page);

    void SetHost(IPadViewHost* host) { m_host = host; }

    // The mouse work of the view. A placement, a drag of the selection or of a
    // handle and a rubber band each run until the button or a key ends them;
    // the rest of the program goes on meanwhile.
    enum class MouseLoop { None, Place, DragSelection, DragPoint, RubberBand };
    MouseLoop Loop() const { return m_loop; }
    // Starts placing a new element that follows the mouse; false (the element
    // discarded) when another mouse loop runs.
    bool PlaceElement(std::unique_ptr<CPageElement> element, bool stemToggle);
    // Ends a running loop as Escape does: nothing placed or moved, no report.
    void CancelMouseLoop();
    void DeselectAll();
    // Whether the element is still in the content (an element kept across a
    // wait is checked before use).
    bool HasElement(const CPageElement* element) const;
    // The internal clipboard's commands and the arrow-key nudge.
    void CopySelection();
    void CutSelection();
    void Paste();
    void DeleteSelection();
    void NudgeSelection(int dx, int dy);
    QPoint ScrollPosition() const;

    CPageElement* HitTest(SPoint pagePoint, int page) const;
    CPagePoint* HitTestHandle(SPoint pagePoint, int page) const;

    // Print margins in thousandths of an inch (500 each at start, not stored).
    const SPageMargins& Margins() const { return m_margins; }
    void SetMargins(const SPageMargins& margins);
    int ScreenDpiX() const { return m_screenDpiX; }
    int ScreenDpiY() const { return m_screenDpiY; }
    void SetScreenDpi(int x, int y);

    // The page-setup command: the dialog shows the margins and the printer's
    // page; OK takes both and repaints, Cancel changes nothing.
    void OnFilePageSetup();
    // Seam of the page-setup dialog: given the margins, returns the new ones or nothing on Cancel.
    std::function<std::optional<SPageMargins>(CLyrapaneView&, QPrinter&, const SPageMargins&)> pageSetupDialog;
    // The print and print-preview commands.
    void OnFilePrint();
    void OnFilePrintPreview();
    // Prints pages from..to (1-based; the whole content by default) on a
    // printer already set up; false when the printer could not be started.
    bool PrintTo(QPrinter& printer, int from = 0, int to = 0);
    bool IsPrinting() const { return m_printing; }
    QPrinter& Printer();

    // State the tools use while the mouse works on the pages.
    std::unique_ptr<CPageElement> m_floating;  // the element being placed
    struct SRubberBand {
        bool active = false;
        int page = 0;
        SPoint start, corner;
    } m_rubberBand;
    bool m_offscreen = false;
    CPageElement* m_contextElement = nullptr;
    std::string m_clipText;
    int m_clipPage = 0;
    QPoint m_clipScroll;

signals:
    // After the first update: the frame takes the view.
    void viewReady();
    // The current page or the page count changed (for the page controls).
    void pageControlsChanged(int page, int count);
    // A page-count change asked to be reported (SetPageCount with notify).
    void contentChanged();
    // A print or preview starts (true) or has ended (false).
    void printingChanged(bool printing);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool KeyFromChildEditor() const;

private:
    struct SPrintValues {
        int dpiX = 600, dpiY = 600;
        int horzRes = 0, vertRes = 0;          // printable size in printer pixels
        int screenWidth = 0, screenHeight = 0; // the printable page in screen pixels
    };
    void UpdateScrollRange();
    // True when this call started the printing state (not already inside a preview).
    bool BeginPrinting(QPrinter& printer);
    void PrintPage(QPainter& p, int page);
    void EndPrinting();
    void EmitPageControls();
    void OnLButtonDown(QPoint client);
    void LoopMove(QPoint client);
    void LoopClick();
    void EndLoop();
    void FinishDragSelection();
    void FinishDragPoint();
    void FinishRubberBand();
    void ClearDragOffsets();
    // A point of the window in the coordinates of a given page.
    SPoint PagePointOn(int page, QPoint client) const;
    void Changed();

    IPadViewHost* m_host = nullptr;
    MouseLoop m_loop = MouseLoop::None;
    QPoint m_pointer;          // where the loop takes the mouse to be
    bool m_moved = false;
    // Placement.
    bool m_stemToggle = false;
    int m_baseIndex = 0;
    int m_placedPoints = 0;
    // Drags.
    SPoint m_start;
    int m_startPage = 0;
    SPoint m_last;
    int m_lastPage = 0;
    CPageElement* m_dragElement = nullptr;
    int m_dragPointIndex = 0;

    CLyrapaneFileArray* m_content = nullptr;
    CPageArt m_art;
    int m_pageCount = 1;
    SPageMargins m_margins;
    int m_screenDpiX = 96;
    int m_screenDpiY = 96;
    SPrintValues m_print;
    bool m_printing = false;
    bool m_lastDrawWasPrinting = false;
    std::unique_ptr<QPrinter> m_printer;
};
