#pragma once
// Tooltips of the dialogs from one built-in table keyed by template and control.
#include <QString>
#include <span>

class QWidget;

namespace vl4::mw {

struct ToolTipRow {
    int templateId;
    int controlId;
    const char* text;  // UTF-8
};

std::span<const ToolTipRow> ToolTipTable();

// Gives a control its tooltip; 0 when the id is not a control of the window.
int AddToolTip(QWidget* window, int controlId, const QString& text);

class CCreateToolTips {
public:
    int RowCount() const { return static_cast<int>(ToolTipTable().size()); }
    // One tooltip per row of the template, for that row's control; returns the count made.
    int AddToolTips(int templateId, QWidget* dialog);
    int CreatedCount() const { return m_created; }

private:
    int m_created = 0;
};

}  // namespace vl4::mw
