#pragma once
// Dialog anchoring: controls that keep their place relative to a resized parent.
#include <vector>

class QWidget;

// Moves a group of controls by shares of the parent's size change, always from
// the places they had when entered.
class CDialogAnchors {
public:
    static constexpr int kMaxControls = 80;
    // Returns false (and enters nothing) when the table is full or the control is null.
    bool AddControl(QWidget* control, float xFactor, float yFactor);
    void Move(int dx, int dy);
    int Count() const { return static_cast<int>(m_entries.size()); }

private:
    struct Entry {
        QWidget* control;
        int left, top;
        float xFactor, yFactor;
    };
    std::vector<Entry> m_entries;
};
