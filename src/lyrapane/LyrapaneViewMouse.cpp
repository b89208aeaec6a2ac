// The page view's mouse and keyboard work: placing new elements, selecting,
// dragging the selection or one handle, the rubber band, the internal
// clipboard and the arrow-key nudge.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

#include "lyrapane/LyrapaneView.h"
#include "lyrapane/PadKeys.h"

namespace {
// EndLoop gives text blocks this size again after every placement, because letters typed during
// one widen the view's default block size.
const QSize kBlockSize(300, 150);

// Sets step only when it returns true; y grows downwards, so Up is -1.
bool IsArrow(int key, QPoint& step) {
    switch (key) {
        case Qt::Key_Left: step = {-1, 0}; return true;
        case Qt::Key_Right: step = {1, 0}; return true;
        case Qt::Key_Up: step = {0, -1}; return true;
        case Qt::Key_Down: step = {0, 1}; return true;
        default: return false;
    }
}
}  // namespace

QPoint CLyrapaneView::ScrollPosition() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

// Takes the page as given and doesn't look up which page lies under the pointer, so the result may
// fall outside that page, even below zero. With client y 100, scroll 2000 and an origin at 1500 it
// gives 600. The sum is made in long long and clamped before it is narrowed to int.
SPoint CLyrapaneView::PagePointOn(int page, QPoint client) const {
    const SPoint origin = PageOriginOnScreen(page);
    const QPoint scroll = ScrollPosition();
    const long long y = static_cast<long long>(client.y()) + scroll.y() - origin.y;
    return {client.x() + scroll.x() - origin.x, static_cast<int>(std::clamp<long long>(y, -pad::kMaxCoordinate,
                                                                                         pad::kMaxCoordinate))};
}

// The pointer is only compared, never followed, so callers can pass one they kept from earlier and
// learn whether the element is still in the content before they use it.
bool CLyrapaneView::HasElement(const CPageElement* element) const {
    if (!m_content || !element) return false;
    for (const auto& e : m_content->Elements())
        if (e.get() == element) return true;
    return false;
}

// Finished edits end here: redraw first, then let the host save. Without a host the change is only
// shown.
void CLyrapaneView::Changed() {
    viewport()->update();
    if (m_host) m_host->SaveAndNotify();
}

void CLyrapaneView::DeselectAll() {
    if (m_content)
        for (const auto& e : m_content->Elements()) e->selected = 0;
    viewport()->update();
}

// ------------------------------------------------------------------ placing

bool CLyrapaneView::PlaceElement(std::unique_ptr<CPageElement> element, bool stemToggle) {
    // A refused element is destroyed with the parameter. The frame relies on the false result to
    // put the default block size back, since no loop has started that could do it.
    if (!element || m_loop != MouseLoop::None || !m_content) return false;
    m_loop = MouseLoop::Place;
    m_floating = std::move(element);
    m_floating->page = 0;  // shown once the mouse is over a page
    m_stemToggle = stemToggle;
    // Holding the right button shows this index plus one, and releasing it returns to this value.
    m_baseIndex = m_floating->index;
    m_placedPoints = 0;
    if (m_floating->kind == pad::kTextBlock) m_floating->selected = 1;
    viewport()->setCursor(Qt::CrossCursor);
    setFocus();
    // The command may come from a toolbar, with the mouse outside the view. The last known pointer
    // position then stands in.
    const QPoint inside = viewport()->mapFromGlobal(QCursor::pos());
    if (viewport()->rect().contains(inside)) m_pointer = inside;
    LoopMove(m_pointer);
    return true;
}

// Mouse moves and arrow keys both come through here. Drags don't touch the elements' real
// coordinates: they only set dx and dy, which the Finish methods later add in and CancelMouseLoop
// sets back to zero.
void CLyrapaneView::LoopMove(QPoint client) {
    m_pointer = client;
    const auto at = ClientToPage(client);
    switch (m_loop) {
        case MouseLoop::Place: {
            // Off the pages the floating element stays where it last was. If it has not been over
            // one yet, its page is still 0 and LoopClick won't place it.
            if (!at || at->page < 1 || at->page > m_pageCount) return;
            CPageElement& e = *m_floating;
            // Before the first click point 0 follows the mouse; after it m_placedPoints is 1, so
            // point 1 moves and point 0 stays. An element without points gives -1 and is left
            // alone.
            const int i = std::min(m_placedPoints, e.PointCount() - 1);
            if (i < 0) return;
            e.points[static_cast<std::size_t>(i)].x = at->x;
            e.points[static_cast<std::size_t>(i)].y = at->y;
            e.page = at->page;
            // repaint() paints before it returns, so the flag is still set during that paint. With
            // update() the paint would come later, after the flag had been cleared.
            m_offscreen = true;
            viewport()->repaint();
            m_offscreen = false;
            return;
        }
        case MouseLoop::DragSelection: {
            if (!at) return;
            m_moved = true;
            m_last = {at->x, at->y};
            m_lastPage = at->page;
            // Pages lie kPagePitch apart, so a drag from y 700 on page 1 to y 50 on page 2 is an
            // offset of one pitch less 650.
            const long long dy = static_cast<long long>(at->page - m_startPage) * pad::kPagePitch + at->y - m_start.y;
            for (const auto& e : m_content->Elements()) {
                if (!e->selected) continue;
                for (CPagePoint& p : e->points) {
                    p.dx = at->x - m_start.x;
                    p.dy = static_cast<int>(std::clamp<long long>(dy, -pad::kMaxCoordinate, pad::kMaxCoordinate));
                }
            }
            break;
        }
        case MouseLoop::DragPoint: {
            if (!at) return;
            m_moved = true;
            // A handle stays on the page where its drag began. While the pointer is over another
            // page, the last offset holds.
            if (at->page != m_startPage || !HasElement(m_dragElement)) return;
            CPagePoint& p = m_dragElement->points[static_cast<std::size_t>(m_dragPointIndex)];
            p.dx = at->x - m_start.x;
            p.dy = at->y - m_start.y;
            m_last = {at->x, at->y};
            break;
        }
        case MouseLoop::RubberBand:
            // The corner is measured from the page where the band began, so the band can be pulled
            // past that page's edge without its coordinates jumping to another page.
            m_rubberBand.corner = PagePointOn(m_rubberBand.page, client);
            m_moved = true;
            break;
        case MouseLoop::None:
            return;
    }
    m_offscreen = true;
    viewport()->repaint();
    m_offscreen = false;
}

// Fixes one point per call, for a click or the Enter key, and hands the element over once all its
// points are fixed.
void CLyrapaneView::LoopClick() {
    if (m_loop != MouseLoop::Place || !m_floating || m_floating->page < 1) return;
    CPageElement& e = *m_floating;
    // A text block needs a single click: its second corner comes from the default size, and
    // counting every point as placed skips the wait for a second one.
    if (e.kind == pad::kTextBlock && e.PointCount() >= 2) {
        const QSize size = m_art.defaultBlockSize;
        e.points[1].x = e.points[0].x + size.width();
        e.points[1].y = e.points[0].y + size.height();
        m_placedPoints = e.PointCount();
    } else {
        ++m_placedPoints;
    }
    if (m_placedPoints < e.PointCount()) {
        // The second end follows the mouse from here.
        e.points[static_cast<std::size_t>(m_placedPoints)] = e.points[static_cast<std::size_t>(m_placedPoints - 1)];
        viewport()->update();
        return;
    }
    e.selected = 1;
    // Ownership passes to the content before EndLoop resets m_floating; in the other order the
    // element would be destroyed.
    m_content->Add(std::move(m_floating));
    EndLoop();
    Changed();
}

// Clears the loop's state but not the drag offsets, so callers run ClearDragOffsets themselves. It
// also forgets m_dragElement, so whoever needs that afterwards must copy it first.
void CLyrapaneView::EndLoop() {
    const MouseLoop was = m_loop;
    m_loop = MouseLoop::None;
    m_floating.reset();
    m_rubberBand.active = false;
    m_dragElement = nullptr;
    viewport()->unsetCursor();
    // Every way out of a placement gives text blocks their normal size again.
    if (was == MouseLoop::Place) m_art.defaultBlockSize = kBlockSize;
    viewport()->update();
}

void CLyrapaneView::ClearDragOffsets() {
    if (!m_content) return;
    for (const auto& e : m_content->Elements())
        for (CPagePoint& p : e->points) p.dx = p.dy = 0;
}

// Zeroing the offsets is enough to undo a drag, as nothing else on the elements has changed yet.
// An element still being placed is destroyed.
void CLyrapaneView::CancelMouseLoop() {
    if (m_loop == MouseLoop::None) return;
    ClearDragOffsets();
    EndLoop();
}

// ------------------------------------------------------------------ clicks and drags

void CLyrapaneView::OnLButtonDown(QPoint client) {
    if (m_host && m_host->Closing()) return;
    // A click that closes the text editor is used up by that and neither selects nor drags.
    if (m_host && m_host->EndTextBlockEdit()) return;
    const auto at = ClientToPage(client);
    if (!at || !m_content) return;
    const SPoint point{at->x, at->y};
    // Beyond the last page nothing is hit, so a press there can only start a rubber band.
    CPageElement* element = at->page <= m_pageCount ? HitTest(point, at->page) : nullptr;
    CPagePoint* handle = at->page <= m_pageCount ? HitTestHandle(point, at->page) : nullptr;
    m_pointer = client;
    m_start = point;
    m_startPage = at->page;
    m_last = point;
    m_lastPage = at->page;
    m_moved = false;
    // A handle wins over the element beneath it. The hit test returns just the point's address, so
    // its owner and index are found by comparing addresses.
    if (handle) {
        for (const auto& e : m_content->Elements()) {
            for (std::size_t i = 0; i < e->points.size(); ++i) {
                if (&e->points[i] == handle) {
                    m_dragElement = e.get();
                    m_dragPointIndex = static_cast<int>(i);
                }
            }
        }
        m_loop = MouseLoop::DragPoint;
        viewport()->setCursor(Qt::CrossCursor);
        return;
    }
    if (element) {
        // The first click on an element only selects it and starts no loop; dragging takes another
        // press on the selected element.
        if (element->selected) {
            m_dragElement = element;  // unselected again when the mouse does not move
            m_loop = MouseLoop::DragSelection;
            viewport()->setCursor(Qt::CrossCursor);
        } else {
            element->selected = 1;
            viewport()->update();
        }
        return;
    }
    m_rubberBand.active = true;
    m_rubberBand.page = at->page;
    m_rubberBand.start = point;
    m_rubberBand.corner = point;
    m_loop = MouseLoop::RubberBand;
}

void CLyrapaneView::FinishDragSelection() {
    const bool moved = m_moved;
    // Copied because EndLoop clears the member before it is needed below.
    CPageElement* clicked = m_dragElement;
    if (moved) {
        // The page change is held so that every moved element stays on a page.
        int delta = m_lastPage - m_startPage;
        // Each element narrows the shared page change in turn. With 4 pages, an element on page 3
        // and a delta of 2, the limits are -2 and 1, so the whole selection moves one page. For
        // elements on existing pages the limits include 0, so a later clamp can't undo an earlier
        // one.
        for (const auto& e : m_content->Elements()) {
            if (!e->selected) continue;
            delta = std::clamp(delta, 1 - e->page, m_pageCount - e->page);
        }
        for (const auto& e : m_content->Elements()) {
            if (!e->selected) continue;
            for (CPagePoint& p : e->points) {
                // Only the difference within the page is added here, as the page change goes into
                // e->page. A drag from y 700 on page 1 to y 50 on page 2 takes 650 off y and adds
                // one page.
                p.x = std::clamp(p.x + m_last.x - m_start.x, -pad::kMaxCoordinate, pad::kMaxCoordinate);
                p.y = std::clamp(p.y + m_last.y - m_start.y, -pad::kMaxCoordinate, pad::kMaxCoordinate);
            }
            e->page += delta;
        }
    }
    ClearDragOffsets();
    EndLoop();
    if (!moved && HasElement(clicked)) clicked->selected = 0;
    Changed();
}

void CLyrapaneView::FinishDragPoint() {
    if (HasElement(m_dragElement)) {
        CPagePoint& p = m_dragElement->points[static_cast<std::size_t>(m_dragPointIndex)];
        p.x += p.dx;
        p.y += p.dy;
    }
    ClearDragOffsets();
    EndLoop();
    Changed();
}

void CLyrapaneView::FinishRubberBand() {
    if (m_moved && m_content) {
        const SPoint a = m_rubberBand.start, b = m_rubberBand.corner;
        // The band may be pulled up or to the left, so the corners are sorted: (200, 50) and (120,
        // 90) give 120, 50, 200, 90.
        SPageRect r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        m_content->SelectInRect(m_rubberBand.page, r);
    }
    const bool moved = m_moved;
    EndLoop();
    // A plain click on empty paper clears the selection.
    if (!moved) DeselectAll();
}

void CLyrapaneView::mousePressEvent(QMouseEvent* event) {
    const QPoint client = event->position().toPoint();
    if (m_loop == MouseLoop::Place) {
        if (event->button() == Qt::LeftButton) {
            // The point is moved to the click first, since the last move event may have been
            // somewhere else.
            LoopMove(client);
            LoopClick();
        } else if (event->button() == Qt::RightButton && m_stemToggle && m_floating) {
            m_floating->index = m_baseIndex + 1;
            LoopMove(client);
        }
        return;
    }
    if (m_loop != MouseLoop::None) return;
    if (event->button() == Qt::LeftButton) {
        OnLButtonDown(client);
    } else if (event->button() == Qt::RightButton) {
        const auto at = ClientToPage(client);
        if (!at || !m_host) return;
        CPageElement* e = HitTest({at->x, at->y}, at->page);
        if (e && (e->kind == pad::kTextLine || e->kind == pad::kTextBlock)) {
            // Must be set before the menu opens: the frame's menu commands read the element from
            // here, not from the call.
            m_contextElement = e;
            m_host->ContextMenu(e, event->globalPosition().toPoint());
        }
    }
}

void CLyrapaneView::mouseMoveEvent(QMouseEvent* event) {
    if (m_loop != MouseLoop::None) LoopMove(event->position().toPoint());
}

// Placing happens on the press, so during a placement a release only matters for the right button,
// which returns to the base index.
void CLyrapaneView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_loop == MouseLoop::Place) {
        if (event->button() == Qt::RightButton && m_stemToggle && m_floating) {
            m_floating->index = m_baseIndex;
            LoopMove(event->position().toPoint());
        }
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    switch (m_loop) {
        case MouseLoop::DragSelection: FinishDragSelection(); break;
        case MouseLoop::DragPoint: FinishDragPoint(); break;
        case MouseLoop::RubberBand: FinishRubberBand(); break;
        default: break;
    }
}

void CLyrapaneView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends a double click in place of the second press. During a placement it counts as that
    // press, or a quick second click for a line's other end would be lost.
    if (m_loop != MouseLoop::None || !m_host) {
        mousePressEvent(event);
        return;
    }
    const QPoint client = event->position().toPoint();
    const auto at = ClientToPage(client);
    if (!at) return;
    CPageElement* e = HitTest({at->x, at->y}, at->page);
    if (!e || e->kind != pad::kTextBlock || e->PointCount() < 2) return;
    const SPoint origin = PageOriginOnScreen(at->page);
    const QPoint scroll = ScrollPosition();
    // The reverse of PagePointOn, from page to viewport coordinates. The two corners may be in any
    // order, hence normalized().
    const QPoint a(e->points[0].x + origin.x - scroll.x(), e->points[0].y + origin.y - scroll.y());
    const QPoint b(e->points[1].x + origin.x - scroll.x(), e->points[1].y + origin.y - scroll.y());
    m_host->BeginTextBlockEdit(e, QRect(a, b).normalized());
}

// ------------------------------------------------------------------ keys

// Keys that an editor inside the view (a text block being edited in place)
// left unused come up here; they are the editor's, never the page's.
bool CLyrapaneView::KeyFromChildEditor() const {
    QWidget* focus = QApplication::focusWidget();
    // The viewport is itself a child of the view, so it has to be ruled out by name.
    return focus && focus != this && focus != viewport() && isAncestorOf(focus);
}

void CLyrapaneView::keyPressEvent(QKeyEvent* event) {
    // Comes before the editor check, so that Caps Lock pressed while a text block is being edited
    // is counted too. Repeats are skipped because each call flips the state.
    if (event->key() == Qt::Key_CapsLock && !event->isAutoRepeat() && m_host) m_host->CapsLockPressed();
    if (KeyFromChildEditor()) return;
    const int key = event->key();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    QPoint step;
    if (m_loop != MouseLoop::None) {
        if (key == Qt::Key_Escape) {
            CancelMouseLoop();
        } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            switch (m_loop) {
                case MouseLoop::Place: LoopClick(); break;
                case MouseLoop::DragSelection: FinishDragSelection(); break;
                case MouseLoop::DragPoint: FinishDragPoint(); break;
                default: break;
            }
        } else if (IsArrow(key, step)) {
            // The pointer moves by one pixel, and the loop with it.
            LoopMove(m_pointer + step);
        } else if (m_loop == MouseLoop::Place && m_floating && m_floating->kind == pad::kTextBlock && m_host &&
                   m_host->CapsLockOn()) {
            const char c = pad::VirtualKeyToChar(pad::VirtualKeyOfQtKey(key), event->modifiers() & Qt::ShiftModifier);
            if (c) {
                m_floating->text += c;
                m_floating->MakeFont(0, 0, 0, 0);
                // Each further letter makes room for itself. A block the frame started at 20
                // pixels is 40 wide after two more letters, and LoopClick uses that width.
                m_art.defaultBlockSize.rwidth() += 10;
                viewport()->update();
            }
        }
        // While a loop runs no key gets through to the commands below, so the selection can't be
        // deleted in the middle of a drag.
        return;
    }
    if (key == Qt::Key_Delete) {
        DeleteSelection();
    } else if (ctrl && key == Qt::Key_C) {
        CopySelection();
    } else if (ctrl && key == Qt::Key_X) {
        CutSelection();
    } else if (ctrl && key == Qt::Key_V) {
        Paste();
    } else if (IsArrow(key, step)) {
        NudgeSelection(step.x(), step.y());
    } else if (m_host) {
        m_host->FrameKeyDown(pad::VirtualKeyOfQtKey(key), event->modifiers());
    }
}

void CLyrapaneView::keyReleaseEvent(QKeyEvent* event) {
    // A held key sends repeated releases, which would otherwise look to the frame like the key
    // being let go.
    if (event->isAutoRepeat() || KeyFromChildEditor()) return;
    if (m_host) m_host->FrameKeyUp(pad::VirtualKeyOfQtKey(event->key()), event->modifiers());
}

void CLyrapaneView::DeleteSelection() {
    if (!m_content) return;
    m_content->DeleteSelected();
    Changed();
}

// The clipboard is the content's own text format, so later changes to the originals don't affect
// it. The page and scroll position are kept for Paste to work out where the copy goes.
void CLyrapaneView::CopySelection() {
    if (!m_content) return;
    int page = 1, count = 1;
    GetCurrentPage(page, count);
    m_clipPage = page;
    m_clipText = m_content->FormatText(true);  // the selected entries, no page-count line
    m_clipScroll = ScrollPosition();
}

void CLyrapaneView::CutSelection() {
    CopySelection();
    DeleteSelection();
}

void CLyrapaneView::Paste() {
    if (!m_content || m_clipText.empty()) return;
    int page = 1, count = 1;
    GetCurrentPage(page, count);
    const QPoint scroll = ScrollPosition();
    QPoint offset;
    int pageOffset = 0;
    // On the same page an unscrolled view shifts the copy by 30, 30 so that it doesn't hide the
    // original. After scrolling down by 200 the shift is 0, 200, which keeps its place in the
    // window. From page 2 to page 4 only the page changes, by 2.
    if (page == m_clipPage) offset = scroll == m_clipScroll ? QPoint(30, 30) : scroll - m_clipScroll;
    else pageOffset = page - m_clipPage;
    DeselectAll();
    // Elements from this index on are taken to be the pasted ones.
    const int before = m_content->GetSize();
    m_content->ParseText(m_clipText, nullptr, offset.x(), offset.y(), pageOffset, 1);
    // Pasted elements stay on the pages there are.
    for (int i = before; i < m_content->GetSize(); ++i) {
        CPageElement* e = m_content->GetAt(i);
        e->page = std::clamp(e->page, 1, m_pageCount);
    }
    Changed();
}

void CLyrapaneView::NudgeSelection(int dx, int dy) {
    if (!m_content) return;
    m_content->MoveSelected(dx, dy);
    Changed();
}
