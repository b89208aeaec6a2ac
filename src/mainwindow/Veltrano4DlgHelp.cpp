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
    d.Seams().startProgram(QStringLiteral("xdg-open"), {QString::fromStdString(target)});
}

}  // namespace

// The page paths are taken when the command runs: the data folder follows the settings.
void CVeltrano4Dlg::ShowHelpPage(int command) {
    using namespace vl4::help;
    switch (command) {
        case cmd::OnQuickStartGuide: OpenWithDesktop(*this, HelpPagePath(kQuickStartGuide)); break;
        case cmd::OnUserGuide: OpenWithDesktop(*this, HelpPagePath(kUserGuide)); break;
        case cmd::OnHelpTrainingVideos: OpenWithDesktop(*this, HelpPageUrl(kUserGuide, kLessonsSection)); break;
        case cmd::OnHelpDesk: OpenWithDesktop(*this, HelpPageUrl(kUserGuide, kHelpDeskSection)); break;
        default: break;
    }
}

void CVeltrano4Dlg::OnHelpAbout() {
    {
        VeltranoAboutDlg about(this, VL4_VERSION_TEXT, vl4::stretch::StretchLibraryVersionText());
        RunModal(&about);
    }
    m_menuOpen = 0;
}
