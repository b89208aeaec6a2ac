#pragma once
// Console pipes: a child program whose output (standard output and error
// together) a reader thread hands on piece by piece, and then reports its end.
//
// The child starts from an argument vector, never through a shell; see
// platform/sys/Process.h. CMyConsolePipe collects the output in g_consoleText
// and sends every piece, then the end notice, to the window that runs the child.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/Process.h"
#include "platform/ui/Messages.h"

class QObject;

// wParam: the piece of output (const char*, valid during the call); lParam 0.
inline constexpr std::uint32_t WM_CONSOLEOUTPUT = vl4::ui::kWmUser + 12;  // 1036
// wParam: the pipe (CConsolePipe*); lParam 0.
inline constexpr std::uint32_t WM_CONSOLEDONE = vl4::ui::kWmUser + 11;  // 1035

// All output of the most recent CMyConsolePipe (emptied when one is made). Read
// it on the window's thread only once that pipe's IsFinished() is 1.
extern std::string g_consoleText;

class CConsolePipe {
public:
    static constexpr std::uint32_t kInteractive = 4;    // kept for callers' flag values; not used here
    static constexpr std::uint32_t kNoConversion = 16;  // text is passed as it comes in any case
    static constexpr std::size_t kPieceSize = 2048;

    CConsolePipe(int windowsNt, std::uint32_t flags);
    // Ends a child that still runs (that child and its own process group only)
    // and waits for the reader thread; safe while the reader is sending.
    virtual ~CConsolePipe();
    CConsolePipe(const CConsolePipe&) = delete;
    CConsolePipe& operator=(const CConsolePipe&) = delete;

    // Starts argv[0] with argv as its arguments (no shell). 0 started; 1 nothing to
    // run or the program could not be started; 2 this pipe is busy or already used,
    // or no pipe or thread could be had. Any result but 0 leaves the pipe finished.
    int Create(const std::vector<std::string>& argv, const std::string& workingFolder = {});
    // Writes the text to the child's input; 1 when written, 0 for an empty text,
    // a closed input or a failed write.
    int Write(const std::string& text);
    // Closes the pipe's handles and marks it finished. Called by the reader at the
    // end of the output; called from another thread while the reader still runs
    // it ends the child first and waits for the reader.
    void Stop();
    // 1 once the pipe has been stopped: after its end notice, or after a failed Create.
    int IsFinished() const { return m_finished.load(std::memory_order_acquire) ? 1 : 0; }

    // The child still runs (its exit status not yet known).
    bool IsChildRunning();
    // The child's exit status (see vl4::sys::ChildProcess::ExitCode), -1 while it runs.
    int ChildExitCode();
    pid_t ChildProcessId() const { return m_child.Pid(); }
    // Ends this child (and what it started in its own process group): asks it to
    // end, and ends it outright after `graceMs`. Waits, so use a short grace on
    // the user-interface thread.
    void EndChild(int graceMs = 2000);

protected:
    // Called on the reader thread with each piece of output (zero-terminated),
    // then once with nullptr at the end of the output.
    virtual void OnReceivedOutput(const char* text);
    // Derived classes call this first in their destructor, so that the reader
    // never calls into a half-destroyed object.
    void Shutdown();
    bool Closing() const { return m_closing.load(std::memory_order_acquire); }

private:
    void ReaderLoop();
    void CloseHandles();

    std::uint32_t m_flags;
    int m_windowsNt;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_readerRunning{false};
    bool m_used = false;
    std::thread m_reader;
    vl4::sys::ChildProcess m_child;
    int m_wake[2] = {-1, -1};  // wakes the reader when the pipe is shut down
    std::mutex m_handleMutex;
};

class CMyConsolePipe : public CConsolePipe {
public:
    // Empties g_consoleText. `window` receives WM_CONSOLEOUTPUT and WM_CONSOLEDONE
    // (it must take messages, see vl4::ui::MessageHandler) and must outlive the pipe.
    CMyConsolePipe(int windowsNt, QObject* window, std::uint32_t flags);
    ~CMyConsolePipe() override;

    // This pipe's own output: unlike g_consoleText, a pipe started meanwhile by
    // another command does not empty it.
    std::string Output() const;

protected:
    void OnReceivedOutput(const char* text) override;

private:
    QObject* m_window;
    mutable std::mutex m_textMutex;
    std::string m_text;
};

// Waits on the calling (user-interface) thread until the pipe has finished,
// handling window messages meanwhile; never blocks on the child.
void WaitForConsolePipe(CConsolePipe& pipe);
