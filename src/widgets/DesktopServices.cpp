/*
 * Carries message boxes, beeps and clipboard text from toolkit-neutral requests to Qt.
 * UseDesktopServices registers the two sinks. From then on a request's style bits pick the icon,
 * buttons and default of a QMessageBox, and the clicked button is turned back into an mb id.
 */
#include "widgets/DesktopServices.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>

namespace vl4::ui {

namespace {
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

int QtMessageSink::ShowMessageBox(const MessageBoxRequest& r) {
    // Widgets need a QApplication; with only a QCoreApplication, or none, the answer is 0 and no
    // box appears.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
    QMessageBox box(r.owner);
    TakeOwnersColours(&box, r.owner);
    box.setWindowTitle(QString::fromUtf8(r.caption.c_str()));
    box.setText(QString::fromUtf8(r.text.c_str()));
    switch (r.style & mb::kIconMask) {
        case mb::kIconError: box.setIcon(QMessageBox::Critical); break;
        case mb::kIconQuestion: box.setIcon(QMessageBox::Question); break;
        case mb::kIconWarning: box.setIcon(QMessageBox::Warning); break;
        case mb::kIconInformation: box.setIcon(QMessageBox::Information); break;
        default: break;
    }
    // Buttons go in first, because setDefaultButton finds only a button the box already has.
    for (int id : mb::ButtonsOf(r.style)) box.addButton(StandardOf(id));
    box.setDefaultButton(StandardOf(mb::DefaultAnswerOf(r.style)));
    if (r.style & (mb::kTopmost | mb::kSystemModal)) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (!r.owner || (r.style & (mb::kTaskModal | mb::kSystemModal))) box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // Without a clicked button, a one-button box answers OK whatever its button is, and a larger
    // one answers Cancel even if it has no such button.
    if (!clicked) return mb::ButtonsOf(r.style).size() == 1 ? mb::kIdOk : mb::kIdCancel;
    for (int id : mb::ButtonsOf(r.style))
        if (box.button(StandardOf(id)) == clicked) return id;
    return 0;
}

void TakeOwnersColours(QWidget* window, const QWidget* owner) {
    if (owner) window->setPalette(owner->palette());
}

void QtMessageSink::Beep(std::uint32_t) { QApplication::beep(); }

void SystemClipboard::SetText(const std::string& plain, const std::string& mimeType, const std::string& privateText) {
    auto* data = new QMimeData;
    data->setText(QString::fromUtf8(plain.c_str()));
    // The private text keeps embedded zero bytes, whereas the plain text ends at the first one.
    if (!mimeType.empty()) data->setData(QString::fromStdString(mimeType), QByteArray::fromStdString(privateText));
    // The clipboard takes ownership of data, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
}

std::string SystemClipboard::Text(const std::string& mimeType) {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data) return {};
    if (mimeType.empty()) return data->text().toStdString();
    // A format that isn't on the clipboard gives an empty string, just like an empty entry.
    return data->data(QString::fromStdString(mimeType)).toStdString();
}

void UseDesktopServices() {
    // Registered by address, so the sinks are static to outlive this call.
    static QtMessageSink boxes;
    static SystemClipboard clipboard;
    SetDesktopMessageSink(&boxes);
    SetSystemClipboard(&clipboard);
}

}  // namespace vl4::ui
