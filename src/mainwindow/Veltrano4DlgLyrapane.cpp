// The main window's side of the page editor: Lyrapane starts hidden with the
// window, the Lyrapane button shows it, and what it reports comes back here:
// its pages become part of the project (one undo step per change), and its
// undo and redo walk the window's history.
#include <QCoreApplication>

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "common/ToolHelpers.h"
#include "mainwindow/SongWindowAdapter.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "songfiles/PadLinkHost.h"
#include "songfiles/ProjectRecords.h"
#include "songfiles/SongFilesController.h"

namespace {
class WindowPadOwner : public IPadLinkOwner {
public:
    WindowPadOwner(CVeltrano4Dlg& dlg, std::function<void(const std::string&)> pagesChanged)
        : m_dlg(dlg), m_pagesChanged(std::move(pagesChanged)) {}
    void PagesChanged(const std::string& text) override { m_pagesChanged(text); }
    int PadUndo() override { return m_dlg.Files().Undo(1); }
    int PadRedo() override { return m_dlg.Files().Redo(1); }
    void RaiseMainWindow() override {
        m_dlg.showNormal();
        m_dlg.raise();
        m_dlg.activateWindow();
    }

private:
    CVeltrano4Dlg& m_dlg;
    std::function<void(const std::string&)> m_pagesChanged;
};

// Each window's editor has its own id, so two windows never share a temp file.
std::uint32_t NextWindowId() {
    static std::uint32_t next = 0;
    return MakePadWindowId(static_cast<long>(QCoreApplication::applicationPid()), next++);
}
}  // namespace

void CVeltrano4Dlg::ShowLyrapane() {
    if (!m_services.songFiles->StartLyrapane(this)) return;
    m_services.songFiles->SendToLyrapane(PADCMD_SHOW, 0, {});
}

void CVeltrano4Dlg::LaunchLyrapaneLink() {
    if (m_padLink) return;
    m_padOwner = std::make_unique<WindowPadOwner>(*this, [this](const std::string& text) {
        m_songWindow->SetPadText(text);
        m_files->SetSavedState(0, 1);
    });
    m_padLink = std::make_unique<CPadLinkHost>(*m_padOwner, NextWindowId(),
                                               GetFolderSetting(m_context.settingsPath, "Temp"));
    m_padLaunched = m_padLink->Launch(m_context.programFolder + "/Lyrapane");
}

bool CVeltrano4Dlg::StartLyrapaneLink() {
    if (m_padLink && m_padLink->Running()) return true;
    // An editor launched at start-up is only waited for; one that ended leaves
    // its link behind, and a new one gets a new link.
    const bool launched = m_padLink && m_padLaunched;
    if (!launched) {
        m_padLink.reset();
        m_padOwner.reset();
        LaunchLyrapaneLink();
    }
    m_padLaunched = false;
    if (!m_padLink->ProgramStarted() ||
        !m_padLink->AwaitHello(GetFolderPart(m_context.settingsPath), kLyrapaneHelloWaitMs)) {
        const bool started = m_padLink->ProgramStarted();
        m_padLink.reset();
        m_padOwner.reset();
        ShowMessage(this, kAppTitle, vl4::ui::mb::kOk, "%s",
                    started ? kLyrapaneNoContactText : kLyrapaneNotFoundText);
        return false;
    }
    // A fresh editor starts on an empty page: it is handed the song's pages,
    // which its next change would otherwise replace.
    if (m_songWindow && m_songWindow->PadText() != kEmptyPadText) {
        CReplacingFile pages(m_padLink->TempPath());
        const std::string text = ToCrLf(m_songWindow->PadText());
        if (pages.Write(text.data(), text.size()) && pages.Commit())
            m_padLink->Send(PADCMD_LOAD, m_padLink->TempPath(), this);
    }
    return true;
}

bool CVeltrano4Dlg::SendToLyrapaneLink(int command, const std::string& text) {
    if (!m_padLink) return true;  // no editor could be started: that was said then
    if (m_padLaunched) return true;  // not yet there: it is handed the song's pages at its hello
    return m_padLink->Send(command, text, this);
}
