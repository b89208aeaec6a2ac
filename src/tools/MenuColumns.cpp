/*
 * Draws menu items in a grid of equal cells and turns a click on one into its command. The
 * constructor measures the cell, ItemRect derives the grid from it, and painting, hit testing and
 * the size hint follow that grid. Mouse moves set the hovered index, which Option turns into the
 * selected look; a left release on an item closes the open popups and then calls the callback.
 */
#include "tools/MenuColumns.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QWidgetAction>
#include <algorithm>

// At least one item per column, since the layout divides by m_perColumn.
CMenuColumns::CMenuColumns(std::vector<Item> items, int perColumn, std::function<void(int)> chosen, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_perColumn(std::max(1, perColumn)), m_chosen(std::move(chosen)) {
    setMouseTracking(true);
    // Every cell as wide as the widest item, as high as the highest.
    for (int i = 0; i < Count(); ++i) {
        const QStyleOptionMenuItem opt = Option(i);
        // The & that marks a mnemonic takes no width when drawn, so it is left out of the measure.
        const QSize text(opt.fontMetrics.horizontalAdvance(QString(opt.text).remove('&')), opt.fontMetrics.height());
        m_cell = m_cell.expandedTo(style()->sizeFromContents(QStyle::CT_MenuItem, &opt, text, this));
    }
    resize(sizeHint());
}

QStyleOptionMenuItem CMenuColumns::Option(int index) const {
    QStyleOptionMenuItem opt;
    opt.initFrom(this);
    const Item& item = At(index);
    opt.text = item.text;
    opt.menuItemType = QStyleOptionMenuItem::Normal;
    opt.checkType = item.checkable ? QStyleOptionMenuItem::NonExclusive : QStyleOptionMenuItem::NotCheckable;
    opt.checked = item.checked;
    opt.menuHasCheckableItems = true;
    opt.maxIconWidth = 0;
    opt.reservedShortcutWidth = 0;
    opt.state |= QStyle::State_Enabled;
    if (index == m_hover) opt.state |= QStyle::State_Selected;
    opt.menuRect = rect();
    opt.rect = ItemRect(index);
    return opt;
}

QRect CMenuColumns::ItemRect(int index) const {
    // Index 7 with 5 per column gives column 7 / 5 = 1 and row 7 % 5 = 2.
    return QRect(QPoint((index / m_perColumn) * m_cell.width(), (index % m_perColumn) * m_cell.height()), m_cell);
}

int CMenuColumns::ItemAt(const QPoint& p) const {
    for (int i = 0; i < Count(); ++i)
        if (ItemRect(i).contains(p)) return i;
    // The empty space below a short last column belongs to no item.
    return -1;
}

QSize CMenuColumns::sizeHint() const {
    // Rounded up: 11 items at 5 per column give (11 + 4) / 5 = 3 columns.
    const int columns = (Count() + m_perColumn - 1) / m_perColumn;
    const int rows = std::min(Count(), m_perColumn);
    return QSize(columns * m_cell.width(), rows * m_cell.height());
}

void CMenuColumns::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (int i = 0; i < Count(); ++i) {
        const QStyleOptionMenuItem opt = Option(i);
        style()->drawControl(QStyle::CE_MenuItem, &opt, &p, this);
    }
    // A thin rule between columns, as between the columns of a long menu.
    p.setPen(palette().color(QPalette::Mid));
    for (int c = 1; c * m_perColumn < Count(); ++c) p.drawLine(c * m_cell.width() - 1, 0, c * m_cell.width() - 1, height());
}

void CMenuColumns::mouseMoveEvent(QMouseEvent* event) {
    const int at = ItemAt(event->position().toPoint());
    if (at != m_hover) {
        m_hover = at;
        update();
    }
}

void CMenuColumns::leaveEvent(QEvent*) {
    m_hover = -1;
    update();
}

void CMenuColumns::mouseReleaseEvent(QMouseEvent* event) {
    // Other buttons and empty space give -1, which leaves the menu open.
    const int at = event->button() == Qt::LeftButton ? ItemAt(event->position().toPoint()) : -1;
    if (at < 0) return;
    const int command = At(at).command;
    // The choice ends the menu as a menu item's does.
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    if (m_chosen) m_chosen(command);
}

void CMenuColumns::AddTo(QMenu* menu, std::vector<Item> items, int perColumn, std::function<void(int)> chosen) {
    auto* action = new QWidgetAction(menu);
    // The action takes ownership of the widget and belongs to the menu, so both go with it.
    action->setDefaultWidget(new CMenuColumns(std::move(items), perColumn, std::move(chosen)));
    menu->addAction(action);
}
