#pragma once
// The texts the main window's status line showed, in order: each painted text
// that differs from the one before. The window must be shown for it to paint.
#include <QEvent>
#include <QObject>
#include <string>
#include <vector>

#include "mainwindow/Veltrano4Dlg.h"

namespace vl4::test {

class StatusLineRecorder : public QObject {
public:
    explicit StatusLineRecorder(CVeltrano4Dlg& dlg) : m_label(dlg.Label(cmd::StatusText)) {
        m_label->installEventFilter(this);
    }
    ~StatusLineRecorder() override { m_label->removeEventFilter(this); }
    std::vector<std::string> shown;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            const std::string text = m_label->Text().toStdString();
            if (shown.empty() || shown.back() != text) shown.push_back(text);
        }
        return false;
    }

private:
    vl4::mw::CCustomStatic* m_label;
};

}  // namespace vl4::test
