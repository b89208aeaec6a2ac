#pragma once
// Runs one program on the calling (user-interface) thread and collects what it
// prints, keeping the windows alive meanwhile. The program starts from an
// argument vector, never through a shell.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class QObject;

// wParam: one line of output (const char*, valid during the call); lParam 0.
inline constexpr std::uint32_t WM_PROCESSOUTPUTLINE = 8024;

// Set to 1 (by a handler that runs inside the runner's message handling) to end
// the running program; RunAndCapture sets it to 0 when it starts.
extern std::atomic<int> g_runAbort;
// The partial line of the line splitter (at most 1,023 characters).
extern std::string g_processLineBuffer;

// Runs `program` with `args` in `workingFolder` (empty: the current folder), its
// standard output and error on one pipe and its input on /dev/null. Until the
// program ends, reads its output in pieces of up to 512 bytes, hands them to the
// line splitter (when `lineWindow` is given) and appends them to `output` (when
// given; emptied first), handling window messages between reads. When g_runAbort
// becomes 1 the program (and what it started in its own process group) is ended.
// Returns 1 when the program was started (whether it then ended or was ended),
// 0 when the pipe could not be made or the program could not be started.
int RunAndCapture(QObject* lineWindow, const std::string& workingFolder, const std::string& program,
                  const std::vector<std::string>& args, std::string* output);

// Line splitter: collects pieces in g_processLineBuffer and sends every complete
// line to the window as WM_PROCESSOUTPUTLINE. A line ends at a carriage return
// (the character after it, normally a line feed, stays and begins the next line)
// or at a line feed that does not follow a carriage return. When the buffer and
// the piece together would exceed 1,023 characters, the buffer's text and then the
// piece are sent as they are and the buffer is emptied.
void AppendProcessOutputLine(QObject* window, const char* piece);
// Empties the splitter's buffer (a new run starts with no partial line).
void ResetProcessOutputLine();
