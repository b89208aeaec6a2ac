#include "common/ProcessRunner.h"

#include <cstring>

#include "common/MessageBoxes.h"
#include "platform/sys/Process.h"
#include "platform/ui/Messages.h"

std::atomic<int> g_runAbort{0};
std::string g_processLineBuffer;

namespace {

constexpr std::size_t kLineBufferChars = 1023;
constexpr std::size_t kReadPiece = 512;
// Longest wait for output in one round; the windows are served between rounds.
constexpr int kPollMs = 10;
// How long an aborted program may take to end before it is ended outright.
constexpr int kAbortGraceMs = 2000;

// The buffer's first character is the line feed of a carriage return already
// handled: it begins the next line and ends none.
bool g_lineStartsAfterCr = false;

void SendLine(QObject* window, const std::string& line) {
    vl4::ui::SendMessage(window, WM_PROCESSOUTPUTLINE, reinterpret_cast<vl4::ui::WPARAM>(line.c_str()), 0);
}

}  // namespace

void ResetProcessOutputLine() {
    g_processLineBuffer.clear();
    g_lineStartsAfterCr = false;
}

void AppendProcessOutputLine(QObject* window, const char* piece) {
    if (!piece) return;
    std::size_t pieceLen = std::strlen(piece);
    if (g_processLineBuffer.size() + pieceLen > kLineBufferChars) {
        if (!g_processLineBuffer.empty()) SendLine(window, g_processLineBuffer);
        if (pieceLen > 0) SendLine(window, std::string(piece, pieceLen));
        ResetProcessOutputLine();
        return;
    }
    g_processLineBuffer.append(piece, pieceLen);
    for (;;) {
        std::size_t from = (g_lineStartsAfterCr && !g_processLineBuffer.empty() && g_processLineBuffer[0] == '\n') ? 1 : 0;
        std::size_t end = g_processLineBuffer.find_first_of("\r\n", from);
        if (end == std::string::npos) break;
        bool cr = g_processLineBuffer[end] == '\r';
        std::string line = g_processLineBuffer.substr(0, end);
        g_processLineBuffer.erase(0, end + 1);
        g_lineStartsAfterCr = cr;
        SendLine(window, line);
    }
}

int RunAndCapture(QObject* lineWindow, const std::string& workingFolder, const std::string& program,
                  const std::vector<std::string>& args, std::string* output) {
    g_runAbort = 0;
    if (output) output->clear();
    ResetProcessOutputLine();

    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());

    vl4::sys::ChildProcess child;
    vl4::sys::ProcessOptions options;
    options.workingFolder = workingFolder;
    options.input = vl4::sys::ProcessOptions::Input::Null;
    options.output = vl4::sys::ProcessOptions::Output::Merged;
    if (!child.Start(argv, options)) return 0;
    child.SetOutputNonBlocking(true);

    char piece[kReadPiece + 1];
    auto take = [&](long n) {
        piece[n] = '\0';
        if (lineWindow) AppendProcessOutputLine(lineWindow, piece);
        if (output) output->append(piece, static_cast<std::size_t>(n));
    };

    bool outputOpen = true;
    while (g_runAbort.load() != 1) {
        long n = outputOpen ? child.Read(piece, kReadPiece) : -1;
        if (n > 0) {
            take(n);
            PumpMessages();
            continue;
        }
        if (n == 0) outputOpen = false;  // everything that could print has closed the pipe
        PumpMessages();
        if (!child.IsRunning()) {
            // The program has ended: take what is still in the pipe, then leave.
            while (outputOpen && (n = child.Read(piece, kReadPiece)) > 0) take(n);
            break;
        }
        if (g_runAbort.load() == 1) break;
        if (outputOpen) child.WaitForOutput(kPollMs);
        else child.WaitFor(kPollMs);
    }

    if (g_runAbort.load() == 1 && child.IsRunning()) {
        // End this program (its process group) only; keep the windows alive
        // while it takes its time to go.
        child.RequestEnd();
        for (int waited = 0; waited < kAbortGraceMs && !child.WaitFor(kPollMs); waited += kPollMs) PumpMessages();
        child.Terminate(0);
        long n;
        while (outputOpen && (n = child.Read(piece, kReadPiece)) > 0) take(n);
    }
    return 1;
}
