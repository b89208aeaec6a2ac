#pragma once
// Child programs. A child always starts from an argument vector: no shell, no
// command interpreter and no script text stands between the caller and the
// program, so a file name or an address passed as an argument reaches the
// child as one untouched argument and can never become a command.
//
// A child runs in a process group of its own; ending it ends the child and
// whatever it started in that group, never another process.
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace vl4::sys {

struct ProcessOptions {
    // Folder the child starts in; empty: the caller's current folder.
    std::string workingFolder;
    // Standard input: /dev/null, or a pipe the caller writes with ChildProcess::Write.
    enum class Input { Null, Pipe } input = Input::Null;
    // Standard output and error: both on one pipe the caller reads (Merged), output
    // on a pipe and error kept as the caller's own (OutputOnly), or both kept as
    // the caller's own (Inherit).
    enum class Output { Merged, OutputOnly, Inherit } output = Output::Merged;
};

class ChildProcess {
public:
    ChildProcess() = default;
    // Ends a child that still runs (see Terminate) and closes the pipes.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (looked up in PATH when it holds no "/") with argv as its
    // arguments. False when argv is empty or the program cannot be started;
    // `error` (when given) then receives the reason.
    bool Start(const std::vector<std::string>& argv, const ProcessOptions& options = {},
               std::string* error = nullptr);

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // Output pipe (read end), -1 when there is none. Blocking unless SetNonBlocking.
    int OutputFd() const { return m_out; }
    void SetOutputNonBlocking(bool on);
    // Reads up to `size` bytes: > 0 bytes read, 0 end of output, -1 nothing yet
    // (non-blocking mode) or an error.
    long Read(char* buffer, std::size_t size);
    // Waits up to `timeoutMs` for output to read (or its end); true when there is some.
    bool WaitForOutput(int timeoutMs);

    // Writes all bytes to the child's input; false when it is closed or gone.
    bool Write(const void* data, std::size_t size);
    // Closes the child's input so that it sees the end of its input.
    void CloseInput();
    void CloseOutput();

    // True while the child has not ended (never waits).
    bool IsRunning();
    // Waits for the child to end and returns its exit code (see ExitCode).
    int Wait();
    // Waits at most `timeoutMs`; true when the child has ended.
    bool WaitFor(int timeoutMs);
    // Exit status once ended: the program's exit code, or 128 + the signal that
    // ended it; -1 while it runs or when none was started.
    int ExitCode() const { return m_exitCode.load(); }

    // Asks the child's group to end (SIGTERM); never waits.
    void RequestEnd();
    // Ends the child's group at once (SIGKILL); never waits.
    void Kill();
    // RequestEnd, waits up to `graceMs`, then Kill and reaps the child.
    void Terminate(int graceMs = 2000);

private:
    bool Reap(bool block);
    void Signal(int sig);

    pid_t m_pid = -1;
    std::atomic<bool> m_reaped{false};
    std::atomic<int> m_exitCode{-1};
    int m_in = -1;
    int m_out = -1;
    std::mutex m_mutex;  // guards the reaping
};

// Starts a program that lives on by itself (a player the user closes): no pipes,
// the caller never waits. False when it cannot be started.
bool StartDetached(const std::vector<std::string>& argv, const std::string& workingFolder = {},
                   std::string* error = nullptr);

// The start time of a running process in clock ticks since boot (field 22 of
// its /proc stat line), which tells it apart from a later process given the
// same pid; empty when no process of that pid runs.
std::string ProcessStartTime(long pid);
// True while a process of that pid runs (also one of another user); true for
// a pid that is not one, so that nothing is taken for the files of a dead process by mistake.
bool ProcessRuns(long pid);

}  // namespace vl4::sys
