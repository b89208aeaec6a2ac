// Child programs start from an argument vector, the runner collects their output
// while serving the windows, and ending a child ends that child only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ProcessTestSupport.h"
#include "common/ConsolePipe.h"
#include "common/ProcessRunner.h"
#include "platform/sys/Process.h"

using vl4::sys::ChildProcess;
using vl4::sys::ProcessOptions;
using vl4::test::ProcessAlive;
using vl4::test::RecordingWindow;
using vl4::test::TempFolder;
using vl4::test::WaitUntilGone;
using vl4::test::WriteScript;

namespace {

// Names that a shell would split, expand or run, or a program would read as an option.
const std::vector<std::string> kHostileNames = {
    "my song (live).wav",
    "say \"hi\" and 'bye'.wav",
    "a;touch semicolon-ran;b.wav",
    "$(touch dollar-ran).wav",
    "`touch backtick-ran`.wav",
    "-rf --help.wav",
    "& | > < * ? ~ \\ %PATH% !x.wav",
    "",
};

// The printf program repeats its format for each further argument, so every name gives one
// bracketed line. The brackets make the empty name visible as "[]" and would show a name that was
// split or trimmed.
std::string ExpectedEcho(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += "[" + n + "]\n";
    return out;
}

// Collects output until Read returns 0 or less, so it comes back only once the child's output has
// ended. Call it before Wait: a child that fills the pipe with nobody reading would block and not
// exit.
std::string ReadAll(ChildProcess& child) {
    std::string out;
    char buf[4096];
    long n;
    while ((n = child.Read(buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

// The markers are the files that the touch commands inside the hostile names would create. Their
// names are relative, so the check means something only if the child ran with this folder as its
// working folder.
void ExpectNothingRan(const TempFolder& t) {
    for (const char* marker : {"semicolon-ran", "dollar-ran", "backtick-ran"})
        EXPECT_FALSE(vl4::test::ReadFile(t.File(marker)).size() > 0 || ::access(t.File(marker).c_str(), F_OK) == 0)
            << marker;
}

}  // namespace

// Sends the same arguments through the three ways of starting a child, all in one folder, so that
// a single marker check at the end covers them all.
TEST(ProcessRunner, HostileNamesReachTheChildAsSingleUntouchedArguments) {
    TempFolder t;
    // The doubled backslash hands printf the two characters \n, which it turns into a line feed
    // itself.
    std::vector<std::string> argv = {"printf", "[%s]\\n"};
    argv.insert(argv.end(), kHostileNames.begin(), kHostileNames.end());
    const std::string expected = ExpectedEcho(kHostileNames);

    // The child layer itself.
    ChildProcess child;
    ProcessOptions options;
    options.workingFolder = t.Path();
    ASSERT_TRUE(child.Start(argv, options));
    EXPECT_EQ(ReadAll(child), expected);
    EXPECT_EQ(child.Wait(), 0);

    // The runner.
    std::string output;
    // The runner takes the program name separately, so the first element is left out here.
    std::vector<std::string> args(argv.begin() + 1, argv.end());
    EXPECT_EQ(RunAndCapture(nullptr, t.Path(), "printf", args, &output), 1);
    EXPECT_EQ(output, expected);

    // The console pipe.
    RecordingWindow window;
    CMyConsolePipe pipe(1, &window, 0);
    ASSERT_EQ(pipe.Create(argv, t.Path()), 0);
    WaitForConsolePipe(pipe);
    EXPECT_EQ(pipe.Output(), expected);
    // The global text mirrors the pipe's output; creating the pipe has cleared what an earlier one
    // left there.
    EXPECT_EQ(g_consoleText, expected);

    ExpectNothingRan(t);
}

TEST(ProcessRunner, ExitStatusStartFailureInputAndWorkingFolder) {
    TempFolder t;
    ChildProcess ok, bad, missing;
    ASSERT_TRUE(ok.Start({"true"}));
    ASSERT_TRUE(bad.Start({"false"}));
    EXPECT_EQ(ok.Wait(), 0);
    EXPECT_EQ(bad.Wait(), 1);
    std::string error;
    // A program that can't be started is reported by Start itself, with its name in the error
    // text, and not later as an exit status.
    EXPECT_FALSE(missing.Start({t.File("no such program")}, {}, &error));
    EXPECT_NE(error.find("no such program"), std::string::npos);
    EXPECT_FALSE(missing.Start({}));

    // Input through a pipe, ended by closing it.
    ChildProcess cat;
    ProcessOptions piped;
    // Write needs this setting, which gives the child a pipe as its input.
    piped.input = ProcessOptions::Input::Pipe;
    ASSERT_TRUE(cat.Start({"cat"}, piped));
    ASSERT_TRUE(cat.Write("hello\n", 6));
    // cat copies until its input ends. With the input still open, the ReadAll below would wait for
    // ever.
    cat.CloseInput();
    EXPECT_EQ(ReadAll(cat), "hello\n");
    EXPECT_EQ(cat.Wait(), 0);

    // A program path with blanks, started in a working folder; its input is empty.
    std::string folder = t.File("tool folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // The script prints its working folder, then its input, then the argument count and the first
    // argument. Its cat would hang if the runner left an open input, and "args:1" shows that the
    // blanks in the program path split nothing.
    std::string tool = WriteScript(folder + "/the tool.sh", "pwd; cat; echo \"args:$#:$1\"\n");
    // The old content must be replaced, both by a successful run and by the failed start below,
    // which leaves it empty.
    std::string output = "old text";
    EXPECT_EQ(RunAndCapture(nullptr, folder, tool, {"--update"}, &output), 1);
    EXPECT_EQ(output, folder + "\nargs:1:--update\n");

    // A program that cannot be started.
    EXPECT_EQ(RunAndCapture(nullptr, {}, t.File("missing tool"), {}, &output), 0);
    EXPECT_EQ(output, "");
}

TEST(ProcessRunner, EndingAChildEndsThatChildAndItsOwnChildrenOnly) {
    TempFolder t;
    // Two children of the same program; the second must survive the first's end.
    std::string script = WriteScript(t.File("worker.sh"), "sleep 30 &\necho $!\nwait\n");
    ChildProcess first, second;
    ASSERT_TRUE(first.Start({script}));
    ASSERT_TRUE(second.Start({script}));
    char buf[64] = {};
    // One byte is held back so that the zeroed buffer still ends in a zero for atol.
    long n = first.Read(buf, sizeof buf - 1);
    ASSERT_GT(n, 0);
    long grandchild = std::atol(buf);
    ASSERT_TRUE(ProcessAlive(grandchild));

    first.Terminate(2000);
    EXPECT_FALSE(first.IsRunning());
    // A child ended by a signal reports 128 plus its number: 128 + 15 = 143 for SIGTERM, and 137
    // for SIGKILL below.
    EXPECT_EQ(first.ExitCode(), 128 + SIGTERM);
    // The sleep is not a direct child of this test, so its end can't be waited for with the first
    // child's and is polled instead.
    EXPECT_TRUE(WaitUntilGone(grandchild)) << "what the child started in its group ends with it";
    EXPECT_TRUE(second.IsRunning());
    EXPECT_TRUE(ProcessAlive(second.Pid()));

    second.Kill();
    // Kill is followed by a bounded wait, so that the exit code is read after the child has ended.
    EXPECT_TRUE(second.WaitFor(vl4::test::kWaitDeadlineMs));
    EXPECT_EQ(second.ExitCode(), 128 + SIGKILL);
}

TEST(ProcessRunner, LinesReachTheWindowAndAbortEndsANeverEndingChild) {
    TempFolder t;
    // The first line gives the script's own process id, which the test later uses to prove that
    // the abort ended it.
    std::string ticker = WriteScript(t.File("ticker.sh"),
                                     "echo \"pid $$\"\nwhile true; do printf 'tick\\r\\n'; sleep 0.02; done\n");
    RecordingWindow window;
    int ticks = 0;
    window.onReceive = [&](const RecordingWindow::Received& r) {
        EXPECT_TRUE(r.onOwnThread);
        // The count goes up only for lines that hold "tick", because it stands last in the
        // condition. The comparison with 3 sets the flag once, though further ticks may still
        // arrive.
        if (r.msg == WM_PROCESSOUTPUTLINE && r.text.find("tick") != std::string::npos && ++ticks == 3)
            g_runAbort = 1;  // as a Cancel button would, inside the runner's message handling
    };
    std::string output;
    // An aborted run still returns 1: the result tells that the program started, not that it
    // finished by itself.
    EXPECT_EQ(RunAndCapture(&window, {}, ticker, {}, &output), 1);
    EXPECT_GE(ticks, 3);
    ASSERT_EQ(output.rfind("pid ", 0), 0u);
    long pid = std::atol(output.c_str() + 4);
    EXPECT_FALSE(ProcessAlive(pid));
    // The captured output keeps its line ends as the child wrote them; splitting affects just the
    // lines sent to the window.
    EXPECT_NE(output.find("tick\r\ntick\r\ntick"), std::string::npos);
    std::vector<std::string> lines = window.TextsOf(WM_PROCESSOUTPUTLINE);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "pid " + std::to_string(pid));
    EXPECT_EQ(lines[1], "tick");
    EXPECT_EQ(lines[2], "\ntick");  // the line feed after a carriage return begins the next line

    // The next run starts with the flag cleared.
    EXPECT_EQ(RunAndCapture(nullptr, {}, "true", {}, nullptr), 1);
    EXPECT_EQ(g_runAbort.load(), 0);
}

TEST(ProcessRunner, LineSplitter) {
    // pieces are fed in one after another, lines are what the window must receive, and left is
    // what must remain in the buffer without a line end.
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
        std::string left;
    };
    const std::string big(1000, 'a');
    const std::string more(100, 'b');
    // In "abc\r\ndef\r\n" the first carriage return sends "abc", its line feed opens "\ndef", and
    // the last line feed stays behind. A line feed that follows no carriage return ends a line
    // itself, so "\n\nx\n" sends two empty lines and "x". In the overflow row the 1000 letters
    // wait until 100 more don't fit; then both go out separately and nothing is left.
    const std::vector<Case> cases = {
        {"carriage returns", {"abc\r\ndef\r\n"}, {"abc", "\ndef"}, "\n"},
        {"line feeds only", {"abc\ndef\n", "gh"}, {"abc", "def"}, "gh"},
        {"line end split across pieces", {"abc\r", "\ndef\r", "\n"}, {"abc", "\ndef"}, "\n"},
        {"progress lines", {"frame=1\rframe=2\rframe=3"}, {"frame=1", "frame=2"}, "frame=3"},
        {"overflow sends buffer, then piece", {big, more}, {big, more}, ""},
        {"empty line", {"\n\nx\n"}, {"", "", "x"}, ""},
    };
    for (const Case& c : cases) {
        RecordingWindow window;
        // The line buffer is global, so text left by one case would lead the first line of the
        // next.
        ResetProcessOutputLine();
        for (const std::string& p : c.pieces) AppendProcessOutputLine(&window, p.c_str());
        EXPECT_EQ(window.TextsOf(WM_PROCESSOUTPUTLINE), c.lines) << c.name;
        EXPECT_EQ(g_processLineBuffer, c.left) << c.name;
    }
    ResetProcessOutputLine();
}
