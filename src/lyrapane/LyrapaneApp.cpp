/*
 * Runs the page editor's process, either standalone or linked to a main program over a socket. The
 * start arguments decide the mode once, and the constructor, InitInstance and ExitInstance all
 * work from that result. InitInstance must come before any real work, because it builds the frame;
 * commands arriving earlier are answered but ignored. Incoming commands act on the frame, its view
 * and the content list, and anything that replaces content or closes the editor first cancels work
 * that still holds element pointers.
 */
#include "lyrapane/LyrapaneApp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QScrollBar>
#include <QTimer>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "platform/sys/EndSignals.h"

void PrepareLyrapaneProcess() {
    // On Unix, creating the QApplication takes over the user's locale, so this must run
    // afterwards, or numbers could be read and written with a decimal comma.
    std::setlocale(LC_NUMERIC, "C");
    QFont::insertSubstitutions("MusicalSymbols", {"Noto Music", "Euterpe"});
}

SLyrapaneStart ParseLyrapaneArguments(const std::vector<std::string>& args) {
    SLyrapaneStart s;
    if (args.size() != 2 || args[0].empty() || args[1].empty()) return s;
    char* end = nullptr;
    errno = 0;
    const unsigned long long id = std::strtoull(args[0].c_str(), &end, 10);
    // The whole text must be a number that fits 32 bits: "12x" stops before its end, and
    // "4294967296" is one too large. Either leaves the start unlinked.
    if (*end != '\0' || errno != 0 || id > 0xffffffffull) return s;
    s.unlinked = false;
    s.mainWindow = static_cast<std::uint32_t>(id);
    s.folder = args[1];
    while (s.folder.size() > 1 && s.folder.back() == '/') s.folder.pop_back();
    // Built after trailing slashes are dropped, so "/tmp/pad//" and "/tmp/pad" give the same path.
    s.tempPath = PadTempPath(s.folder, s.mainWindow);
    return s;
}

CLyrapaneApp::CLyrapaneApp(const std::vector<std::string>& args, QObject* parent)
    : QObject(parent), m_start(ParseLyrapaneArguments(args)), m_content(std::make_unique<CLyrapaneFileArray>()) {
    m_link = std::make_unique<vl4::link::CPadLink>([this](const PadCommand& c) { return OnCopyData(c); }, this);
}

CLyrapaneApp::~CLyrapaneApp() {
    // The signal callback uses the frame, and the frame was built on a reference to the content,
    // so they go in this order.
    m_endSignals.reset();
    m_frame.reset();
    m_content.reset();
}

bool CLyrapaneApp::InitInstance() {
    m_frame = std::make_unique<CMainFrame>(*m_content);
    m_endSignals = std::make_unique<vl4::sys::EndSignalWatcher>([this](int) { EndOnSignal(); });
    CMainFrame& f = *m_frame;
    f.unlinked = m_start.unlinked;
    f.padTempPath = m_start.tempPath;
    f.sendToMainProgram = [this](int command, const std::string& text) -> int {
        if (m_start.unlinked) return -1;
        return m_link->Send(command, text);
    };
    f.onCloseRequested = [this] {
        if (m_start.unlinked) {
            // Marked as closing before the open text edit is ended, so the frame already knows its
            // state when that edit's text arrives.
            m_frame->SetClosing();
            m_frame->EndTextBlockEdit();
            QCoreApplication::quit();
        } else if (!m_frame->View()->IsPrinting()) {
            m_frame->hide();
        }
    };
    if (m_start.unlinked) return true;
    if (!m_link->Connect(PadSocketPath(m_start.folder, m_start.mainWindow), 3000)) return false;
    connect(m_link.get(), &vl4::link::CPadLink::peerGone, this, [] {
        // The main program is gone: nothing will ever close this editor.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    });
    m_link->Send(PADCMD_HELLO, std::to_string(QCoreApplication::applicationPid()));
    return true;
}

void CLyrapaneApp::CancelWork(bool keepEditorText) {
    // Elements may be deleted right after this call, so every pointer to one that the view keeps
    // between events is dropped here.
    if (!m_frame) return;
    m_frame->View()->CancelMouseLoop();
    if (keepEditorText) m_frame->EndTextBlockEdit();
    else m_frame->DiscardTextBlockEdit();
    m_frame->View()->m_contextElement = nullptr;
}

void CLyrapaneApp::Close() {
    // Nothing is destroyed under running code: the work on the pages stops,
    // every event loop ends (the one about to start too), and the program
    // cleans up after.
    CancelWork(false);
    m_frame->SetClosing();
    // A direct quit ends only loops already running. This queued one is run by a loop that starts
    // later, which would otherwise keep going.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QCoreApplication::quit();
}

void CLyrapaneApp::EndOnSignal() {
    // kill, Ctrl+C and a logout: as the main program's close, and any box or
    // dialog open goes without an answer.
    m_ending.Install();
    vl4::ui::CloseModalsAbove(nullptr);
    if (m_frame) Close();
}

std::int32_t CLyrapaneApp::OnCopyData(const PadCommand& c) {
    if (!m_frame) return 1;
    switch (c.command) {
        case PADCMD_SETTINGS: m_frame->dataFolder = c.text; break;
        case PADCMD_SHOW:
            m_frame->show();
            m_frame->raise();
            m_frame->activateWindow();
            break;
        case PADCMD_HIDE: m_frame->hide(); break;
        case PADCMD_CLOSE: Close(); break;
        case PADCMD_LOAD: {
            CancelWork(false);
            // The old content goes first, so a load with empty text, or with a file that cannot be
            // read, ends as one empty page.
            m_content->RemoveAllElements();
            m_content->SetPageCount(1);
            if (!c.text.empty()) LoadPadFile(c.text);
            const int n = m_content->PageCount();
            CLyrapaneView* view = m_frame->View();
            // No notification here: the content came from the main program and must not be
            // reported back as a change.
            view->SetPageCount(n, false);
            view->viewport()->update();
            // The view keeps its place: the label names the page it shows.
            int page = 1, count = n;
            view->GetCurrentPage(page, count);
            m_frame->UpdatePageControls(page, count);
            break;
        }
        default: break;
    }
    return 1;
}

int CLyrapaneApp::LoadPadFile(const std::string& path) {
    auto fresh = std::make_unique<CLyrapaneFileArray>();
    if (!fresh->LoadFromFile(m_frame.get(), path)) return 0;
    if (fresh->FormatText(false) == m_content->FormatText(false)) return 0;
    // The frame is moved to the new list before the assignment below destroys the old one. Moving
    // the pointer does not move the list, so the frame's reference stays valid.
    m_frame->SetContentList(*fresh);
    m_content = std::move(fresh);
    m_frame->update();
    return 1;
}

void CLyrapaneApp::ExitInstance() {
    if (!m_start.tempPath.empty()) std::remove(m_start.tempPath.c_str());
    m_link->Close();
}
