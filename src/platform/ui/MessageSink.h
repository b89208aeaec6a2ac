#pragma once
// Every message box and beep of the programs goes through one replaceable sink,
// so that tests read the exact caption, style and text and choose the answer.
// The libraries below the windows tell the user things only through it; the UI
// library installs the desktop's message boxes at start-up.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class QWidget;

namespace vl4::ui {

// Style flags and answers keep the numbers the programs' texts and logic use.
namespace mb {
inline constexpr std::uint32_t kOk = 0x0;
inline constexpr std::uint32_t kOkCancel = 0x1;
inline constexpr std::uint32_t kAbortRetryIgnore = 0x2;
inline constexpr std::uint32_t kYesNoCancel = 0x3;
inline constexpr std::uint32_t kYesNo = 0x4;
inline constexpr std::uint32_t kRetryCancel = 0x5;
inline constexpr std::uint32_t kButtonMask = 0xF;
inline constexpr std::uint32_t kIconError = 0x10;
inline constexpr std::uint32_t kIconQuestion = 0x20;
inline constexpr std::uint32_t kIconWarning = 0x30;
inline constexpr std::uint32_t kIconInformation = 0x40;
inline constexpr std::uint32_t kIconMask = 0xF0;
inline constexpr std::uint32_t kDefButton2 = 0x100;
inline constexpr std::uint32_t kDefButton3 = 0x200;
inline constexpr std::uint32_t kDefButtonMask = 0xF00;
inline constexpr std::uint32_t kSystemModal = 0x1000;
inline constexpr std::uint32_t kTaskModal = 0x2000;
inline constexpr std::uint32_t kSetForeground = 0x10000;
inline constexpr std::uint32_t kTopmost = 0x40000;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Plain beep of refusals (MessageBeep with 0xFFFFFFFF).
inline constexpr std::uint32_t kSimpleBeep = 0xFFFFFFFFu;

// The buttons a style shows, in order, and the answer of its default button.
std::vector<int> ButtonsOf(std::uint32_t style);
int DefaultAnswerOf(std::uint32_t style);
}  // namespace mb

struct MessageBoxRequest {
    QWidget* owner = nullptr;
    std::string caption;
    std::string text;
    std::uint32_t style = 0;
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Returns the answer (kIdOk, kIdYes...), or 0 when no box could be shown.
    virtual int ShowMessageBox(const MessageBoxRequest& request) = 0;
    virtual void Beep(std::uint32_t kind) = 0;
};

// The sink in force: the one set last, else the desktop's, else one that shows
// nothing (answer 0).
MessageSink& CurrentMessageSink();
// Sets the sink (nullptr restores the desktop's); the caller keeps ownership.
void SetMessageSink(MessageSink* sink);
// The desktop's message boxes, installed once at start-up by the UI library.
void SetDesktopMessageSink(MessageSink* sink);

// For tests: records every box and beep; answers from a script, else each
// box's default button.
class ScriptedMessageSink : public MessageSink {
public:
    ScriptedMessageSink();   // installs itself
    ~ScriptedMessageSink() override;  // restores the sink it replaced

    int ShowMessageBox(const MessageBoxRequest& request) override;
    void Beep(std::uint32_t kind) override;

    void QueueAnswer(int answer) { m_answers.push_back(answer); }
    void Clear() { shown.clear(); beeps.clear(); m_answers.clear(); }

    std::vector<MessageBoxRequest> shown;
    std::vector<std::uint32_t> beeps;

private:
    std::deque<int> m_answers;
    MessageSink* m_previous;
};

}  // namespace vl4::ui
