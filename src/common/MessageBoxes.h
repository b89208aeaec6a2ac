#pragma once
// Message boxes, the beep of refusals, the message pump and dialog anchoring.
#include <cstdint>
#include <vector>

#include "platform/ui/MessageSink.h"

class QWidget;

// Modal box owned by `owner` (may be null); the text is formatted printf-style.
// Returns the button pressed (IDOK...), or 0 when no box could be shown.
int ShowMessage(QWidget* owner, const char* caption, std::uint32_t style, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Topmost, task-modal box without an owner: for messages before the main window exists.
int ShowTopMessage(const char* caption, std::uint32_t style, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The beep of a refused addition or a command with nothing to work on.
void MessageBeep(std::uint32_t kind = vl4::ui::mb::kSimpleBeep);

// Handles every event waiting for the calling thread; never waits.
void PumpMessages();
void PumpMessagesTimes(int n);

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
