#pragma once
// The About box: the program's version and the audio engine's, three links and
// the licence notice.
#include <QDialog>
#include <string>

class CHyperLink;
class QLabel;
class QPlainTextEdit;

// The version text: the title, " - Version ", the version, "\r", then
// "Audio Engine Version: " and the engine's text with every " STUDIO" removed.
std::string AboutVersionText(const std::string& title, const std::string& version, const std::string& engineText);

class VeltranoAboutDlg : public QDialog {
public:
    static constexpr int kTemplateId = 229;
    enum : int { kIdVersion = 4500, kIdWebsite = 4501, kIdHelpDesk = 4502, kIdDeveloper = 4503, kIdNotice = 4504 };

    // `version` is the program's version, `engineText` the time-stretch library's own text.
    VeltranoAboutDlg(QWidget* parent, std::string version, std::string engineText);

    // Fills the version text and the notice; true.
    bool OnInitDialog();

    QLabel* VersionLabel() const { return m_version; }
    CHyperLink* Link(int id) const;
    QPlainTextEdit* Notice() const { return m_notice; }
    // The version text as built, "\r" and all.
    const std::string& VersionText() const { return m_versionText; }

    static const char* NoticeText();

private:
    std::string m_fileVersion;
    std::string m_engineText;
    std::string m_versionText;
    QLabel* m_version = nullptr;
    CHyperLink* m_links[3] = {};
    QPlainTextEdit* m_notice = nullptr;
};
