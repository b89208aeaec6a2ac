// The main window's side of the page editor: Lyrapane starts hidden with the
// window, the Lyrapane button shows it, and what it reports comes back here:
// its pages become part of the project (one undo step per change), and its
// undo and redo walk the window's history.
#include <QCoreApplication>

#include "common/FileHelpers.h"
#include "common/ToolHelpers.h"
#include "mainwindow/SongWindowAdapter.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "songfiles/PadLinkHost.h"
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

void CVeltrano4Dlg::ShowLyrapane() { m_services.songFiles->SendToLyrapane(PADCMD_SHOW, 0, {}); }

void CVeltrano4Dlg::StartLyrapaneLink() {
    const std::string program = m_context.programFolder + "/Lyrapane";
    if (m_padLink || !FileExistsStr(program)) return;
    m_padOwner = std::make_unique<WindowPadOwner>(*this, [this](const std::string& text) {
        m_songWindow->SetPadText(text);
        m_files->SetSavedState(0, 1);
    });
    m_padLink = std::make_unique<CPadLinkHost>(*m_padOwner, NextWindowId(),
                                               GetFolderSetting(m_context.settingsPath, "Temp"));
    if (!m_padLink->Start(program, GetFolderPart(m_context.settingsPath))) {
        m_padLink.reset();
        m_padOwner.reset();
    }
}

bool CVeltrano4Dlg::SendToLyrapaneLink(int command, const std::string& text) {
    if (!m_padLink) return true;  // no editor was started: nothing to tell
    return m_padLink->Send(command, text, this);
}
