/*
 * Formats printf-style text and passes it as one request to the current message sink, whose answer
 * is returned as the button pressed; beeps go to the same sink, while event pumping goes straight
 * to Qt.
 */
#include "common/MessageBoxes.h"

#include <QCoreApplication>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {
std::string FormatV(const char* format, va_list args) {
    // The measuring pass uses up the list it is given, so it runs on a copy and leaves `args`
    // fresh for the writing pass.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return {};
    // One byte more for the terminating null: "abc" gives n = 3, a buffer of 4, then a resize back
    // to 3.
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

int Show(QWidget* owner, const char* caption, std::uint32_t style, const std::string& text) {
    vl4::ui::MessageBoxRequest r;
    r.owner = owner;
    r.caption = caption ? caption : "";
    r.style = style;
    r.text = text;
    return vl4::ui::CurrentMessageSink().ShowMessageBox(r);
}
}  // namespace

int ShowMessage(QWidget* owner, const char* caption, std::uint32_t style, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    return Show(owner, caption, style, text);
}

int ShowTopMessage(const char* caption, std::uint32_t style, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    return Show(nullptr, caption, style | vl4::ui::mb::kTopmost | vl4::ui::mb::kTaskModal, text);
}

void MessageBeep(std::uint32_t kind) { vl4::ui::CurrentMessageSink().Beep(kind); }

void PumpMessages() {
    // Does nothing before the application object exists.
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PumpMessagesTimes(int n) {
    for (int i = 0; i < n; ++i) PumpMessages();
}
