// The Help menu (button 1022): the Quick Start Guide and the User Guide, which
// the install step puts into the product data folder, the guide's lessons and
// help sections in place of web pages, and the About box.
#include "common/ToolHelpers.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "platform/stretch/StretchEngine.h"
#include "tools/HelpPages.h"
#include "tools/VeltranoAboutDlg.h"

namespace {

// The desktop's opener shows the page; what it cannot open it reports itself.
void OpenWithDesktop(CVeltrano4Dlg& d, const std::string& target) {
    d.m_startProgram(QStringLiteral("xdg-open"), {QString::fromStdString(target)});
}

}  // namespace

void CVeltrano4Dlg::BuildHelpCommands() {
    using namespace vl4::help;
    // The page paths are taken when the command runs: the data folder follows the settings.
    m_commands[cmd::OnQuickStartGuide] = Command{"OnQuickStartGuide", [](CVeltrano4Dlg& d, int) {
                                   OpenWithDesktop(d, HelpPagePath(kQuickStartGuide));
                               }};
    m_commands[cmd::OnUserGuide] = Command{"OnUserGuide", [](CVeltrano4Dlg& d, int) { OpenWithDesktop(d, HelpPagePath(kUserGuide)); }};
    m_commands[cmd::OnHelpTrainingVideos] = Command{"OnHelpTrainingVideos", [](CVeltrano4Dlg& d, int) {
                                   OpenWithDesktop(d, HelpPageUrl(kUserGuide, kLessonsSection));
                               }};
    m_commands[cmd::OnHelpDesk] = Command{"OnHelpDesk", [](CVeltrano4Dlg& d, int) {
                                   OpenWithDesktop(d, HelpPageUrl(kUserGuide, kHelpDeskSection));
                               }};
    m_commands[cmd::OnHelpAbout] = Command{"OnHelpAbout", [](CVeltrano4Dlg& d, int) { d.OnHelpAbout(); }};
}

void CVeltrano4Dlg::OnHelpAbout() {
    {
        VeltranoAboutDlg about(this, VL4_VERSION_TEXT, vl4::stretch::StretchLibraryVersionText());
        RunModal(&about);
    }
    m_menuOpen = 0;
}
