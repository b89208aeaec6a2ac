#include "widgets/EndingSinks.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace vl4::ui {

EndingSinks::~EndingSinks() {
    if (!m_installed) return;
    SetMessageSink(m_previousMessages);
    SetDialogSink(m_previousDialogs);
}

void EndingSinks::Install() {
    if (m_installed) return;
    m_previousMessages = &CurrentMessageSink();
    m_previousDialogs = &CurrentDialogSink();
    SetMessageSink(this);
    SetDialogSink(this);
    m_installed = true;
}

int EndingSinks::ShowMessageBox(const MessageBoxRequest& request) {
    const std::vector<int> buttons = mb::ButtonsOf(request.style);
    for (int preferred : {mb::kIdCancel, mb::kIdNo})
        if (std::find(buttons.begin(), buttons.end(), preferred) != buttons.end()) return preferred;
    return buttons.empty() ? mb::kIdOk : buttons.front();
}

namespace {
// How often a window that finishes a step before it closes is asked again.
constexpr int kCloseRetryMs = 20;
}  // namespace

void CloseModalsAbove(QWidget* keep) {
    // A bound, in case a window refuses to close.
    for (int i = 0; i < 16; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == keep) return;
        modal->close();
        if (QApplication::activeModalWidget() == modal) break;
    }
    // A window that ends its step first (a rip finishing its block) closes
    // itself soon; the windows under it are closed then.
    const bool kept = keep != nullptr;
    QTimer::singleShot(kCloseRetryMs, qApp, [keep = QPointer<QWidget>(keep), kept] {
        if (!kept || keep) CloseModalsAbove(keep);
    });
}

}  // namespace vl4::ui
