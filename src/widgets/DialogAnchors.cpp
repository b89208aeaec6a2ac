#include "widgets/DialogAnchors.h"

#include <QWidget>

bool CDialogAnchors::AddControl(QWidget* control, float xFactor, float yFactor) {
    if (!control || Count() >= kMaxControls) return false;
    // pos() is already in the parent's client coordinates.
    m_entries.push_back({control, control->x(), control->y(), xFactor, yFactor});
    return true;
}

void CDialogAnchors::Move(int dx, int dy) {
    for (const Entry& e : m_entries) {
        // Whole part, truncated toward zero.
        int x = e.left + static_cast<int>(e.xFactor * static_cast<float>(dx));
        int y = e.top + static_cast<int>(e.yFactor * static_cast<float>(dy));
        e.control->move(x, y);
    }
}
