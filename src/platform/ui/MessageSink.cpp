#include "platform/ui/MessageSink.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace vl4::ui {

namespace mb {
std::vector<int> ButtonsOf(std::uint32_t style) {
    switch (style & kButtonMask) {
        case kOkCancel: return {kIdOk, kIdCancel};
        case kAbortRetryIgnore: return {kIdAbort, kIdRetry, kIdIgnore};
        case kYesNoCancel: return {kIdYes, kIdNo, kIdCancel};
        case kYesNo: return {kIdYes, kIdNo};
        case kRetryCancel: return {kIdRetry, kIdCancel};
        default: return {kIdOk};
    }
}

int DefaultAnswerOf(std::uint32_t style) {
    std::vector<int> buttons = ButtonsOf(style);
    std::size_t index = (style & kDefButtonMask) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}
}  // namespace mb

namespace {
QtMessageSink g_qtSink;
MessageSink* g_sink = nullptr;

QMessageBox::StandardButton StandardOf(int id) {
    switch (id) {
        case mb::kIdOk: return QMessageBox::Ok;
        case mb::kIdCancel: return QMessageBox::Cancel;
        case mb::kIdAbort: return QMessageBox::Abort;
        case mb::kIdRetry: return QMessageBox::Retry;
        case mb::kIdIgnore: return QMessageBox::Ignore;
        case mb::kIdYes: return QMessageBox::Yes;
        case mb::kIdNo: return QMessageBox::No;
        default: return QMessageBox::NoButton;
    }
}
}  // namespace

MessageSink& CurrentMessageSink() { return g_sink ? *g_sink : g_qtSink; }
void SetMessageSink(MessageSink* sink) { g_sink = sink; }

int QtMessageSink::ShowMessageBox(const MessageBoxRequest& r) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
    QMessageBox box(r.owner);
    box.setWindowTitle(QString::fromUtf8(r.caption.c_str()));
    box.setText(QString::fromUtf8(r.text.c_str()));
    switch (r.style & mb::kIconMask) {
        case mb::kIconError: box.setIcon(QMessageBox::Critical); break;
        case mb::kIconQuestion: box.setIcon(QMessageBox::Question); break;
        case mb::kIconWarning: box.setIcon(QMessageBox::Warning); break;
        case mb::kIconInformation: box.setIcon(QMessageBox::Information); break;
        default: break;
    }
    for (int id : mb::ButtonsOf(r.style)) box.addButton(StandardOf(id));
    box.setDefaultButton(StandardOf(mb::DefaultAnswerOf(r.style)));
    if (r.style & (mb::kTopmost | mb::kSystemModal)) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (!r.owner || (r.style & (mb::kTaskModal | mb::kSystemModal))) box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (!clicked) return mb::ButtonsOf(r.style).size() == 1 ? mb::kIdOk : mb::kIdCancel;
    for (int id : mb::ButtonsOf(r.style))
        if (box.button(StandardOf(id)) == clicked) return id;
    return 0;
}

void QtMessageSink::Beep(std::uint32_t) { QApplication::beep(); }

ScriptedMessageSink::ScriptedMessageSink() : m_previous(g_sink) { SetMessageSink(this); }
ScriptedMessageSink::~ScriptedMessageSink() { SetMessageSink(m_previous); }

int ScriptedMessageSink::ShowMessageBox(const MessageBoxRequest& request) {
    shown.push_back(request);
    if (m_answers.empty()) return mb::DefaultAnswerOf(request.style);
    int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

void ScriptedMessageSink::Beep(std::uint32_t kind) { beeps.push_back(kind); }

}  // namespace vl4::ui
