/*
 * Runs the page editor as a child process and exchanges commands with it over a socket in the temp
 * folder. Launch opens the socket before it starts the process, and AwaitHello then serves the
 * link until OnRecord has seen PADCMD_HELLO; only after that does the settings folder go out.
 * OnRecord turns the later records into calls on the owner. The flag m_hello ties these steps
 * together, since AwaitHello, Running and Stop decide by it.
 */
#include "songfiles/PadLinkHost.h"

#include <QElapsedTimer>
#include <QProcess>

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"

namespace {

// Only a CR directly before an LF is dropped, so "a\r\nb\rc" becomes "a\nb\rc" and a lone CR
// survives.
std::string CrLfToLfText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}
}  // namespace

CPadLinkHost::CPadLinkHost(IPadLinkOwner& owner, std::uint32_t windowId, std::string tempFolder)
    : m_owner(owner), m_windowId(windowId), m_tempFolder(std::move(tempFolder)),
      m_tempPath(PadTempPath(m_tempFolder, windowId)),
      m_link(std::make_unique<vl4::link::CPadLink>([this](const PadCommand& c) { return OnRecord(c); })) {}

CPadLinkHost::~CPadLinkHost() { Stop(); }

bool CPadLinkHost::Listen() { return m_link->Listen(PadSocketPath(m_tempFolder, m_windowId)); }

bool CPadLinkHost::AwaitHello(const std::string& settingsFolder, int ms) {
    QElapsedTimer clock;
    clock.start();
    if (!m_link->WaitForPeer(ms)) return false;
    // Both waits share one budget: with ms = 3000 and a peer after 1200 ms, Serve gets the
    // remaining 1800. The floor of 1 keeps a spent budget from becoming zero or negative.
    const int left = std::max(1, ms - static_cast<int>(clock.elapsed()));
    m_link->Serve(left, [this] { return m_hello; });
    if (!m_hello) return false;
    m_link->Send(PADCMD_SETTINGS, settingsFolder);
    return true;
}

bool CPadLinkHost::Launch(const std::string& program) {
    if (!Listen()) return false;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    m_process->start(QString::fromStdString(program),
                     {QString::number(m_windowId), QString::fromStdString(m_tempFolder)});
    if (!m_process->waitForStarted(kLyrapaneHelloWaitMs)) return false;
    m_programStarted = true;
    return true;
}

bool CPadLinkHost::Start(const std::string& program, const std::string& settingsFolder) {
    return Launch(program) && AwaitHello(settingsFolder, kLyrapaneHelloWaitMs);
}

bool CPadLinkHost::Running() const {
    // Without a process of its own, as after Listen and AwaitHello alone, only the hello and the
    // connection count.
    const bool processGone = m_process && m_process->state() == QProcess::NotRunning;
    return m_hello && !processGone && m_link->Connected();
}

bool CPadLinkHost::Send(int command, const std::string& text, QWidget* messageOwner) {
    if (m_link->Send(command, text) != -1) return true;
    ShowMessage(messageOwner, "Veltrano 4", vl4::ui::mb::kOk, "%s", kLyrapaneNoContactText);
    return false;
}

std::int32_t CPadLinkHost::OnRecord(const PadCommand& c) {
    switch (c.command) {
        case PADCMD_HELLO: m_hello = true; return 1;
        case PADCMD_CHANGED: {
            // Only the file this side named: a peer cannot make it read another.
            if (c.text != m_tempPath) return 0;
            std::string data;
            if (!ReadWholeFile(m_tempPath, data)) return 0;
            m_owner.PagesChanged(CrLfToLfText(data));
            return 1;
        }
        case PADCMD_UNDO: return m_owner.PadUndo();
        case PADCMD_REDO: return m_owner.PadRedo();
        case PADCMD_SHOWMAIN: m_owner.RaiseMainWindow(); return 1;
        default: return 1;
    }
}

void CPadLinkHost::Stop() {
    // The link is closed before the process is waited for. An editor that said hello can then hold
    // the caller for up to 5 seconds: 2 to leave by itself, 2 after terminate and 1 after kill.
    if (m_link) m_link->Close();
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // An editor that never said hello (still starting) holds no pages yet:
        // it is ended at once rather than waited for.
        if (!m_hello || !m_process->waitForFinished(2000)) {
            m_process->terminate();
            if (!m_process->waitForFinished(2000)) m_process->kill();
            m_process->waitForFinished(1000);
        }
    }
}
