#pragma once
// Message boxes, the beep of refusals and the message pump.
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
