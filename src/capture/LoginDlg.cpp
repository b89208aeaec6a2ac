/*
 * Asks the user for the name and password that a server or proxy wants. AskForLogin hands the
 * question to the installed prompt function if there is one; otherwise it runs the modal dialog
 * and copies its two fields into the answer.
 */
#include "capture/LoginDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "capture/DownloadTexts.h"

namespace vl4::capture {

namespace {
// A function-local static exists from its first use, so even another file's static initialiser can
// set the prompt.
LoginPrompt& Prompt() {
    static LoginPrompt prompt;
    return prompt;
}
}  // namespace

void SetLoginPrompt(LoginPrompt prompt) { Prompt() = std::move(prompt); }

bool AskForLogin(QWidget* owner, const LoginRequest& request, LoginAnswer& answer) {
    if (Prompt()) return Prompt()(owner, request, answer);
    CLoginDlg dlg(owner, request);
    // Cancelling or closing the window leaves the answer as the caller passed it.
    if (dlg.exec() != QDialog::Accepted) return false;
    answer.user = dlg.User();
    answer.password = dlg.Password();
    return true;
}

CLoginDlg::CLoginDlg(QWidget* parent, const LoginRequest& request) : QDialog(parent) {
    setWindowTitle("Enter Network Password");
    auto* layout = new QVBoxLayout(this);
    const char* pattern = request.proxy ? "The proxy server %1 needs a user name and password."
                                        : "The server %1 needs a user name and password.";
    auto* intro = new QLabel(QString::fromStdString(FillIn(pattern, {request.server})), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    m_user = new QLineEdit(this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow("User name:", m_user);
    form->addRow("Password:", m_password);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK accepts whatever the fields hold, so an empty name or password still counts as an answer.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(320);
}

std::string CLoginDlg::User() const { return m_user->text().toStdString(); }
std::string CLoginDlg::Password() const { return m_password->text().toStdString(); }

}  // namespace vl4::capture
