/*
 * Answers modal windows from timers, because the code that opens such a window is usually stuck in
 * its event loop until the window closes. When() adds one polling timer per step under m_steps,
 * and the free functions below are helpers for what a step does once it has a file dialog. They
 * find Qt's own child widgets by object name, so they need Qt's widget dialog and not a native
 * one.
 */
#include "ModalHand.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace vl4::test {

ModalHand::ModalHand() : m_steps(std::make_unique<QObject>()) {}
ModalHand::~ModalHand() = default;

void ModalHand::When(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> act, int deadlineMs) {
    auto* timer = new QTimer(m_steps.get());
    // Shared, because the lambda goes on using the clock after When() has returned.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, matches, act, deadlineMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && matches(modal)) {
            // Stopped before acting: `act` may open another modal window, whose event loop would
            // otherwise fire this timer again and run the step twice.
            timer->stop();
            timer->deleteLater();  // not before this call has returned to its own event loop
            act(modal);
            return;
        }
        if (clock->elapsed() > deadlineMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the awaited modal window did not appear";
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        }
    });
    timer->start();
}

void TypeFileName(QFileDialog* dialog, const QString& name) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, name);
}

void PressSave(QFileDialog* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    QPushButton* save = buttons->button(QDialogButtonBox::Save);
    ASSERT_NE(save, nullptr);
    save->click();
}

void ChooseFileType(QFileDialog* dialog, const QString& filter) {
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    const int wanted = types->findText(filter);
    ASSERT_GE(wanted, 0) << filter.toStdString();
    types->setFocus();
    // Home selects the first entry, so that pressing Down can reach `wanted` from any earlier
    // choice.
    QTest::keyClick(types, Qt::Key_Home);
    while (types->currentIndex() < wanted) QTest::keyClick(types, Qt::Key_Down);
}

}  // namespace vl4::test
