#pragma once
// A long list of menu items laid out in columns, a new column every
// `perColumn` items (Qt's own menus wrap only when they outgrow the screen).
// The items are drawn as the style draws menu items; a click chooses one and
// closes the menus.
#include <QStyleOptionMenuItem>
#include <QWidget>
#include <functional>
#include <vector>

class QMenu;

class CMenuColumns : public QWidget {
public:
    struct Item {
        QString text;
        int command = 0;
        bool checkable = false;
        bool checked = false;
    };

    CMenuColumns(std::vector<Item> items, int perColumn, std::function<void(int command)> chosen,
                 QWidget* parent = nullptr);

    int Count() const { return static_cast<int>(m_items.size()); }
    const Item& At(int index) const { return m_items[static_cast<std::size_t>(index)]; }
    // Item `index` stands in column index / perColumn, row index % perColumn.
    QRect ItemRect(int index) const;
    int ItemAt(const QPoint& p) const;
    QSize sizeHint() const override;

    // Puts the columns into `menu` as one widget item.
    static void AddTo(QMenu* menu, std::vector<Item> items, int perColumn, std::function<void(int command)> chosen);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QStyleOptionMenuItem Option(int index) const;

    std::vector<Item> m_items;
    int m_perColumn;
    std::function<void(int)> m_chosen;
    QSize m_cell;
    int m_hover = -1;
};
