/*
 * Starts child programs with posix_spawn, exchanges data with them over pipes, and ends and reaps
 * them. Start and StartDetached share SpawnSetup for the child's attributes and Spawn for the
 * launch. Afterwards the state of a ChildProcess rests on m_pid, m_reaped and m_exitCode: Reap
 * collects the exit status under m_mutex, and Signal takes the same lock so that it never aims at
 * a pid already given back. Wait and Terminate first watch the child with waitid and WNOWAIT,
 * which leaves it unreaped, and call Reap last.
 */
#include "platform/sys/Process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <sstream>
#include <cstring>
#include <thread>

extern char** environ;

namespace vl4::sys {

namespace {

// Resetting the handle to -1 makes a second call harmless; without it, that call could close an
// unrelated file that has since received the same number.
void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Folds both kinds of ending into one number: exit(3) gives 3, while death by SIGKILL (9) gives
// 128 + 9 = 137.
int StatusToCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Everything posix_spawn needs, released on every way out.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    // These flags record which init calls succeeded, so the destructor destroys only what was
    // really set up.
    bool actionsOk = false;
    bool attrOk = false;
    SpawnSetup() {
        actionsOk = posix_spawn_file_actions_init(&actions) == 0;
        attrOk = posix_spawnattr_init(&attr) == 0;
    }
    ~SpawnSetup() {
        if (actionsOk) posix_spawn_file_actions_destroy(&actions);
        if (attrOk) posix_spawnattr_destroy(&attr);
    }
    // The child gets its own process group, no blocked signals and every signal
    // at its default action, whatever this program ignores or blocks.
    bool PrepareAttributes() {
        if (!attrOk) return false;
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        // Group 0 means a new group whose id equals the child's pid, which is what lets Signal
        // reach the group through -m_pid.
        return posix_spawnattr_setflags(&attr, flags) == 0 && posix_spawnattr_setpgroup(&attr, 0) == 0 &&
               posix_spawnattr_setsigmask(&attr, &none) == 0 && posix_spawnattr_setsigdefault(&attr, &all) == 0;
    }
};

// Returns 0 or an error number directly, as posix_spawn does, so callers pass the result to
// strerror and do not look at errno. The argument array borrows the strings of argv and must end
// with a null pointer; argv must not be empty.
int Spawn(pid_t* pid, const std::vector<std::string>& argv, SpawnSetup& setup) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string& program = argv.front();
    if (program.find('/') == std::string::npos)
        return posix_spawnp(pid, program.c_str(), &setup.actions, &setup.attr, args.data(), environ);
    return posix_spawn(pid, program.c_str(), &setup.actions, &setup.attr, args.data(), environ);
}

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

ChildProcess::~ChildProcess() {
    if (Started() && !m_reaped) Terminate(1000);
    CloseFd(m_in);
    CloseFd(m_out);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const ProcessOptions& options, std::string* error) {
    // m_pid is not reset after the child ends, so one object starts at most one child in its life.
    if (Started()) {
        SetError(error, "a child is already running");
        return false;
    }
    if (argv.empty() || argv.front().empty()) {
        SetError(error, "no program to run");
        return false;
    }
    SpawnSetup setup;
    if (!setup.actionsOk || !setup.PrepareAttributes()) {
        SetError(error, "cannot prepare the child's start");
        return false;
    }

    // -1 marks an end that was never opened, so fail can close all four whatever stage was
    // reached, and an unused pipe leaves m_in or m_out at -1.
    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    auto fail = [&](const std::string& why) {
        CloseFd(inPipe[0]);
        CloseFd(inPipe[1]);
        CloseFd(outPipe[0]);
        CloseFd(outPipe[1]);
        SetError(error, why);
        return false;
    };

    // Every pipe end is close-on-exec; dup2 in the child clears that flag on the
    // standard handles only, so no other end leaks into the child.
    if (options.input == ProcessOptions::Input::Pipe) {
        if (::pipe2(inPipe, O_CLOEXEC) != 0) return fail(std::string("cannot make a pipe: ") + std::strerror(errno));
        posix_spawn_file_actions_adddup2(&setup.actions, inPipe[0], STDIN_FILENO);
    } else {
        // With /dev/null the child reads end of input at once instead of competing for this
        // program's own input.
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (options.output != ProcessOptions::Output::Inherit) {
        if (::pipe2(outPipe, O_CLOEXEC) != 0) return fail(std::string("cannot make a pipe: ") + std::strerror(errno));
        posix_spawn_file_actions_adddup2(&setup.actions, outPipe[1], STDOUT_FILENO);
        // Both handles share one pipe, so the caller reads output and error in the order the child
        // wrote them.
        if (options.output == ProcessOptions::Output::Merged)
            posix_spawn_file_actions_adddup2(&setup.actions, outPipe[1], STDERR_FILENO);
    }
    // The folder change happens in the child before the program is executed, so a relative program
    // path with a slash, such as ./tool, is resolved from the new folder.
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, options.workingFolder.c_str());

    pid_t pid = -1;
    int rc = Spawn(&pid, argv, setup);
    if (rc != 0) return fail("cannot start " + argv.front() + ": " + std::strerror(rc));

    // The child holds its own copies of these two ends. Keeping the output's write end open here
    // would stop Read from ever seeing the end of output, and keeping the input's read end would
    // hide from Write that the child is gone.
    CloseFd(inPipe[0]);
    CloseFd(outPipe[1]);
    m_pid = pid;
    m_reaped = false;
    m_exitCode = -1;
    m_in = inPipe[1];
    m_out = outPipe[0];
    return true;
}

void ChildProcess::SetOutputNonBlocking(bool on) {
    if (m_out < 0) return;
    // The current flags are read first so that only O_NONBLOCK changes.
    int fl = ::fcntl(m_out, F_GETFL);
    if (fl < 0) return;
    ::fcntl(m_out, F_SETFL, on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK));
}

// Without an output pipe the result is 0, the same as at the end of output, so a reading loop
// simply stops. An interrupted read is retried, not reported.
long ChildProcess::Read(char* buffer, std::size_t size) {
    if (m_out < 0) return 0;
    for (;;) {
        ssize_t n = ::read(m_out, buffer, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return -1;
    }
}

// The end of output also counts as readable, so true may be followed by a Read that returns 0. An
// interrupted poll starts again with the full timeout.
bool ChildProcess::WaitForOutput(int timeoutMs) {
    if (m_out < 0) return false;
    pollfd p{m_out, POLLIN, 0};
    int rc;
    do rc = ::poll(&p, 1, timeoutMs);
    while (rc < 0 && errno == EINTR);
    return rc > 0;
}

bool ChildProcess::Write(const void* data, std::size_t size) {
    if (m_in < 0) return false;
    // A child that has closed its input must not end this program with SIGPIPE:
    // block the signal on this thread for the write and drop one that arrives.
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (size > 0) {
        // A pipe may take only part of the data, so the loop moves on by what was accepted: 10
        // bytes with 4 taken leaves 6 for the next round.
        ssize_t n = ::write(m_in, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    // The pending SIGPIPE must be taken before the old mask returns, or it would be delivered at
    // that moment. The zero timeout keeps this from waiting when no signal is pending.
    if (!ok && errno == EPIPE) {
        timespec zero{0, 0};
        sigtimedwait(&pipeSet, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

void ChildProcess::CloseInput() { CloseFd(m_in); }
void ChildProcess::CloseOutput() { CloseFd(m_out); }

// Returns true when there is nothing left to wait for, which includes no child at all. With block
// set, the mutex is held for the whole waitpid, so callers do that only once the child has ended
// or been killed.
bool ChildProcess::Reap(bool block) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pid <= 0) return true;
    if (m_reaped) return true;
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
        if (r == m_pid) {
            m_reaped = true;
            m_exitCode = StatusToCode(status);
            return true;
        }
        // With WNOHANG, 0 means that the child exists but has not ended yet.
        if (r == 0) return false;
        if (errno == EINTR) continue;
        // Not our child any more (reaped elsewhere): count it as ended.
        m_reaped = true;
        return true;
    }
}

bool ChildProcess::IsRunning() { return Started() && !Reap(false); }

int ChildProcess::Wait() {
    if (!Started()) return -1;
    // Wait without reaping and without the lock, so that other threads may ask
    // IsRunning meanwhile; then reap.
    siginfo_t info;
    while (!m_reaped) {
        std::memset(&info, 0, sizeof info);
        int rc = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT);
        // An error other than an interruption also leaves the loop; Reap then settles the state.
        if (rc == 0 || errno != EINTR) break;
    }
    Reap(true);
    return m_exitCode;
}

// Polls every 2 ms. The child is checked before the clock, so a timeout of 0 still makes one
// check.
bool ChildProcess::WaitFor(int timeoutMs) {
    if (!Started()) return true;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (Reap(false)) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void ChildProcess::Signal(int sig) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only while the child is not reaped: its id then still names it (and its
    // group), and can name no other process.
    if (m_pid <= 0 || m_reaped) return;
    // If the group cannot be signalled, the child alone is tried.
    if (::kill(-m_pid, sig) != 0) ::kill(m_pid, sig);
}

void ChildProcess::RequestEnd() { Signal(SIGTERM); }
void ChildProcess::Kill() { Signal(SIGKILL); }

void ChildProcess::Terminate(int graceMs) {
    if (!Started() || m_reaped) return;
    RequestEnd();
    // Wait for the child to end without reaping it, so that a last SIGKILL can
    // still reach whatever it left running in its group.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    for (;;) {
        siginfo_t info;
        // With WNOHANG, waitid returns 0 even when nothing has ended, so si_pid is cleared first
        // and tells the two cases apart: it equals m_pid only once the child has ended.
        std::memset(&info, 0, sizeof info);
        int rc = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (rc != 0 && errno != EINTR) break;
        if (rc == 0 && info.si_pid == m_pid) break;
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Sent even after a graceful end: the unreaped child still reserves its pid, so the group id
    // cannot have passed to strangers. Reaping first would make Signal return without doing
    // anything.
    Kill();
    Reap(true);
}

bool StartDetached(const std::vector<std::string>& argv, const std::string& workingFolder, std::string* error) {
    if (argv.empty() || argv.front().empty()) {
        SetError(error, "no program to run");
        return false;
    }
    SpawnSetup setup;
    if (!setup.actionsOk || !setup.PrepareAttributes()) {
        SetError(error, "cannot prepare the child's start");
        return false;
    }
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, workingFolder.c_str());
    pid_t pid = -1;
    int rc = Spawn(&pid, argv, setup);
    if (rc != 0) {
        SetError(error, "cannot start " + argv.front() + ": " + std::strerror(rc));
        return false;
    }
    // Nobody waits for it: a small thread collects its exit status.
    std::thread([pid] {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

std::string ProcessStartTime(long pid) {
    if (pid <= 0) return {};
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return {};
    // The command name in parentheses may hold blanks: count from its end.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // The first word after the parenthesis is field 3, the state, so counting starts there and
    // field 22 is the 20th word read. A shorter line gives an empty result.
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) return field;
    return {};
}

bool ProcessRuns(long pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return true;
    // Signal 0 delivers nothing and only checks that the target exists; EPERM means that it exists
    // but belongs to someone else. A zombie still counts as running.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace vl4::sys
