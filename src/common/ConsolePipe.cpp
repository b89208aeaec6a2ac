#include "common/ConsolePipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>

#include "common/MessageBoxes.h"

std::string g_consoleText;

namespace {

// Guards g_consoleText against a reader appending while another pipe is made.
std::mutex g_consoleTextMutex;

// The pipe whose reader runs on this thread, if any.
thread_local const CConsolePipe* t_readerOf = nullptr;

bool OnApplicationThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Waits a moment; on the user-interface thread, handles the events meanwhile so
// that a reader blocked in a sent message can finish it.
void WaitAMoment() {
    if (OnApplicationThread()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

CConsolePipe::CConsolePipe(int windowsNt, std::uint32_t flags) : m_flags(flags), m_windowsNt(windowsNt) {}

CConsolePipe::~CConsolePipe() { Shutdown(); }

void CConsolePipe::Shutdown() {
    m_closing.store(true, std::memory_order_release);
    if (m_reader.joinable()) {
        if (t_readerOf == this) {
            // The reader never deletes its pipe; should it happen, do not join itself.
            m_reader.detach();
        } else {
            if (m_readerRunning.load()) {
                // The owner is done with this child: end it, and wake the reader in
                // case something else still holds the child's output open.
                m_child.RequestEnd();
                if (m_wake[1] >= 0) {
                    char c = 1;
                    [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
                }
                auto killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
                bool killed = false;
                while (m_readerRunning.load()) {
                    if (!killed && std::chrono::steady_clock::now() >= killAt) {
                        m_child.Kill();
                        killed = true;
                    }
                    WaitAMoment();
                }
            }
            m_reader.join();
        }
    }
    CloseHandles();
    std::lock_guard<std::mutex> lock(m_handleMutex);
    for (int& fd : m_wake) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

int CConsolePipe::Create(const std::vector<std::string>& argv, const std::string& workingFolder) {
    // A pipe runs one child in its life; a running or used pipe is busy.
    if (m_readerRunning.load() || m_used) return 2;
    if (argv.empty() || argv.front().empty()) return 1;
    m_used = true;

    auto failed = [this](int result) {
        Stop();
        return result;
    };
    if (::pipe2(m_wake, O_CLOEXEC) != 0) return failed(2);

    vl4::sys::ProcessOptions options;
    options.workingFolder = workingFolder;
    options.input = vl4::sys::ProcessOptions::Input::Pipe;
    options.output = vl4::sys::ProcessOptions::Output::Merged;
    if (!m_child.Start(argv, options)) return failed(1);

    m_readerRunning.store(true);
    try {
        m_reader = std::thread([this] { ReaderLoop(); });
    } catch (...) {
        m_readerRunning.store(false);
        m_child.Terminate(500);
        return failed(2);
    }
    return 0;
}

int CConsolePipe::Write(const std::string& text) {
    if (text.empty()) return 0;
    std::lock_guard<std::mutex> lock(m_handleMutex);
    return m_child.Write(text.data(), text.size()) ? 1 : 0;
}

void CConsolePipe::ReaderLoop() {
    t_readerOf = this;
    char piece[kPieceSize + 1];
    for (;;) {
        pollfd fds[2] = {{m_child.OutputFd(), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        int rc = ::poll(fds, 2, -1);
        if (rc < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) break;  // shut down by the owner
        long n = m_child.Read(piece, kPieceSize);
        if (n <= 0) break;  // end of output (or a failed read)
        piece[n] = '\0';
        OnReceivedOutput(piece);
    }
    OnReceivedOutput(nullptr);
    m_readerRunning.store(false);
    Stop();
    t_readerOf = nullptr;
}

void CConsolePipe::CloseHandles() {
    std::lock_guard<std::mutex> lock(m_handleMutex);
    m_child.CloseInput();
    m_child.CloseOutput();
}

void CConsolePipe::Stop() {
    bool onReader = t_readerOf == this;
    if (!onReader && m_readerRunning.load()) {
        // Another thread stops a running pipe: end the child so that its output
        // closes, and let the reader finish (it stops the pipe itself).
        m_child.RequestEnd();
        auto killAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
        bool killed = false;
        while (m_readerRunning.load()) {
            if (!killed && std::chrono::steady_clock::now() >= killAt) {
                m_child.Kill();
                killed = true;
            }
            WaitAMoment();
        }
        return;
    }
    CloseHandles();
    m_finished.store(true, std::memory_order_release);
}

bool CConsolePipe::IsChildRunning() { return m_child.IsRunning(); }

int CConsolePipe::ChildExitCode() {
    // Once its output has closed the child is on its way out, but its status may
    // come a moment after the end notice: wait for it briefly rather than report
    // an ended child as one without a status.
    if (IsFinished()) m_child.WaitFor(2000);
    else m_child.IsRunning();  // collects the status once the child has ended
    return m_child.ExitCode();
}

void CConsolePipe::EndChild(int graceMs) { m_child.Terminate(graceMs); }

void CConsolePipe::OnReceivedOutput(const char*) {}

CMyConsolePipe::CMyConsolePipe(int windowsNt, QObject* window, std::uint32_t flags)
    : CConsolePipe(windowsNt, flags), m_window(window) {
    std::lock_guard<std::mutex> lock(g_consoleTextMutex);
    g_consoleText.clear();
}

CMyConsolePipe::~CMyConsolePipe() { Shutdown(); }

std::string CMyConsolePipe::Output() const {
    std::lock_guard<std::mutex> lock(m_textMutex);
    return m_text;
}

void CMyConsolePipe::OnReceivedOutput(const char* text) {
    if (text) {
        {
            std::lock_guard<std::mutex> lock(m_textMutex);
            m_text += text;
        }
        {
            std::lock_guard<std::mutex> lock(g_consoleTextMutex);
            g_consoleText += text;
        }
        if (!Closing()) vl4::ui::SendMessage(m_window, WM_CONSOLEOUTPUT, reinterpret_cast<vl4::ui::WPARAM>(text), 0);
    } else if (!Closing()) {
        vl4::ui::SendMessage(m_window, WM_CONSOLEDONE, reinterpret_cast<vl4::ui::WPARAM>(static_cast<CConsolePipe*>(this)),
                             0);
    }
}

void WaitForConsolePipe(CConsolePipe& pipe) {
    while (!pipe.IsFinished()) {
        PumpMessages();
        if (!pipe.IsFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
