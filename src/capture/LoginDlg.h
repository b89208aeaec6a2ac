#pragma once
// The login a server or proxy asks for during a download. The answer is used
// for that one request: it is never logged, shown again or stored.
#include <QDialog>
#include <functional>
#include <string>

class QLineEdit;

namespace vl4::capture {

struct LoginRequest {
    bool proxy = false;   // the proxy asks (status 407), else the server (401)
    std::string server;   // host name of the one asking
};

struct LoginAnswer {
    std::string user;
    std::string password;
};

// Asks on the calling (user-interface) thread; true when the user gave a login.
bool AskForLogin(QWidget* owner, const LoginRequest& request, LoginAnswer& answer);

// Tests answer the question without a window; an empty function restores the dialog.
using LoginPrompt = std::function<bool(QWidget* owner, const LoginRequest&, LoginAnswer&)>;
void SetLoginPrompt(LoginPrompt prompt);

class CLoginDlg : public QDialog {
public:
    CLoginDlg(QWidget* parent, const LoginRequest& request);
    std::string User() const;
    std::string Password() const;

private:
    QLineEdit* m_user;
    QLineEdit* m_password;
};

}  // namespace vl4::capture
