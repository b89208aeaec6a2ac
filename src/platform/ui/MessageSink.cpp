/*
 * Routes message boxes and beeps to the sink in force and works out which buttons a style has.
 * Sinks are held by plain pointers without ownership, so each must outlive its time as the current
 * one.
 */
#include "platform/ui/MessageSink.h"

namespace vl4::ui {

namespace mb {
std::vector<int> ButtonsOf(std::uint32_t style) {
    switch (style & kButtonMask) {
        case kOkCancel: return {kIdOk, kIdCancel};
        case kAbortRetryIgnore: return {kIdAbort, kIdRetry, kIdIgnore};
        case kYesNoCancel: return {kIdYes, kIdNo, kIdCancel};
        case kYesNo: return {kIdYes, kIdNo};
        case kRetryCancel: return {kIdRetry, kIdCancel};
        // Plain OK and unknown button values both end here, so the list is never empty and
        // DefaultAnswerOf can rely on front().
        default: return {kIdOk};
    }
}

int DefaultAnswerOf(std::uint32_t style) {
    std::vector<int> buttons = ButtonsOf(style);
    // The shift turns the default-button bits into an index: kYesNoCancel | kDefButton2 is 0x103,
    // giving index 1 and kIdNo. An index past the last button falls back to the first.
    std::size_t index = (style & kDefButtonMask) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}
}  // namespace mb

namespace {
// Before the UI library installs the desktop's boxes: nothing can be shown.
class NoMessageSink : public MessageSink {
public:
    int ShowMessageBox(const MessageBoxRequest&) override { return 0; }
    void Beep(std::uint32_t) override {}
};
NoMessageSink g_none;
MessageSink* g_desktop = nullptr;
MessageSink* g_sink = nullptr;
}  // namespace

MessageSink& CurrentMessageSink() {
    if (g_sink) return *g_sink;
    return g_desktop ? *g_desktop : g_none;
}
void SetMessageSink(MessageSink* sink) { g_sink = sink; }
void SetDesktopMessageSink(MessageSink* sink) { g_desktop = sink; }

ScriptedMessageSink::ScriptedMessageSink() : m_previous(g_sink) { SetMessageSink(this); }
ScriptedMessageSink::~ScriptedMessageSink() { SetMessageSink(m_previous); }

int ScriptedMessageSink::ShowMessageBox(const MessageBoxRequest& request) {
    shown.push_back(request);
    // The request is already recorded here, so a box shows up in the record whether or not an
    // answer was queued.
    if (m_answers.empty()) return mb::DefaultAnswerOf(request.style);
    int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

void ScriptedMessageSink::Beep(std::uint32_t kind) { beeps.push_back(kind); }

}  // namespace vl4::ui
