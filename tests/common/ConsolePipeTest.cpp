// Console pipes: a reader thread hands the child's output, then the end notice,
// to the window that runs the child.
#include <gtest/gtest.h>

#include <memory>

#include "ProcessTestSupport.h"
#include "common/ConsolePipe.h"
#include "common/MessageBoxes.h"

using vl4::test::ProcessAlive;
using vl4::test::RecordingWindow;
using vl4::test::TempFolder;
using vl4::test::WriteScript;

TEST(ConsolePipe, LargeOutputArrivesInOrderedPiecesThenTheEndNotice) {
    std::string text;
    for (int i = 0; text.size() < 5000; ++i) text += std::to_string(i % 10);
    RecordingWindow window;
    g_consoleText = "left over";
    CMyConsolePipe pipe(1, &window, 0);
    EXPECT_EQ(g_consoleText, "");
    ASSERT_EQ(pipe.Create({"printf", "%s", text}), 0);
    WaitForConsolePipe(pipe);
    EXPECT_EQ(pipe.IsFinished(), 1);
    EXPECT_EQ(g_consoleText, text);

    ASSERT_GE(window.received.size(), 4u);
    std::string joined;
    for (std::size_t i = 0; i + 1 < window.received.size(); ++i) {
        const auto& r = window.received[i];
        EXPECT_EQ(r.msg, WM_CONSOLEOUTPUT);
        EXPECT_LE(r.text.size(), CConsolePipe::kPieceSize);
        EXPECT_TRUE(r.onOwnThread) << "the reader thread never runs window code";
        joined += r.text;
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(window.received.back().msg, WM_CONSOLEDONE);
    EXPECT_EQ(window.received.back().wParam, reinterpret_cast<vl4::ui::WPARAM>(static_cast<CConsolePipe*>(&pipe)));
    EXPECT_EQ(pipe.ChildExitCode(), 0);
}

TEST(ConsolePipe, SlowChildIsFollowedPieceByPiece) {
    TempFolder t;
    // The child goes on only once the window has been handed its first step.
    const std::string go = t.File("go");
    std::string slow = WriteScript(t.File("slow.sh"), "echo 'step 1'\nwhile [ ! -e '" + go +
                                                          "' ]; do sleep 0.01; done\n"
                                                          "for i in 2 3 4 5; do echo \"step $i\"; done\n");
    RecordingWindow window;
    std::vector<int> finishedWhenSeen;
    CMyConsolePipe pipe(1, &window, 0);
    window.onReceive = [&](const RecordingWindow::Received&) {
        finishedWhenSeen.push_back(pipe.IsFinished());
        vl4::test::WriteFile(go, "");
    };
    ASSERT_EQ(pipe.Create({slow}), 0);
    EXPECT_TRUE(pipe.IsChildRunning());
    WaitForConsolePipe(pipe);
    EXPECT_EQ(pipe.Output(), "step 1\nstep 2\nstep 3\nstep 4\nstep 5\n");
    std::vector<std::string> pieces = window.TextsOf(WM_CONSOLEOUTPUT);
    EXPECT_GE(pieces.size(), 2u) << "the output arrives while the child runs, not at its end";
    EXPECT_EQ(window.received.back().msg, WM_CONSOLEDONE);
    for (int f : finishedWhenSeen) EXPECT_EQ(f, 0) << "finished only after the end notice was handled";
}

TEST(ConsolePipe, CreateResultsAndSilentChild) {
    RecordingWindow window;
    {
        CMyConsolePipe pipe(1, &window, 0);
        EXPECT_EQ(pipe.Create({}), 1);
        EXPECT_EQ(pipe.Create({""}), 1);
    }
    {
        CMyConsolePipe pipe(1, &window, 0);
        EXPECT_EQ(pipe.Create({"/nonexistent/program"}), 1);
        EXPECT_EQ(pipe.IsFinished(), 1);
        WaitForConsolePipe(pipe);  // returns at once
        EXPECT_EQ(g_consoleText, "");
    }
    {
        // A busy pipe refuses a second command and leaves the running child alone.
        CMyConsolePipe pipe(1, &window, 0);
        // The child runs until it is given a line, and prints nothing.
        ASSERT_EQ(pipe.Create({"sh", "-c", "read line"}), 0);
        pid_t pid = pipe.ChildProcessId();
        EXPECT_EQ(pipe.Create({"true"}), 2);
        EXPECT_EQ(pipe.ChildProcessId(), pid);
        EXPECT_TRUE(pipe.IsChildRunning());
        // A child that prints nothing still ends with the end notice.
        window.received.clear();
        EXPECT_EQ(pipe.Write("\n"), 1);
        WaitForConsolePipe(pipe);
        ASSERT_EQ(window.received.size(), 1u);
        EXPECT_EQ(window.received[0].msg, WM_CONSOLEDONE);
        // A finished pipe is not started again.
        EXPECT_EQ(pipe.Create({"true"}), 2);
    }
}

TEST(ConsolePipe, InputReachesTheChild) {
    RecordingWindow window;
    CMyConsolePipe pipe(1, &window, 0);
    ASSERT_EQ(pipe.Create({"head", "-n", "1"}), 0);
    EXPECT_EQ(pipe.Write(""), 0);
    EXPECT_EQ(pipe.Write("first line\nsecond\n"), 1);
    WaitForConsolePipe(pipe);
    EXPECT_EQ(pipe.Output(), "first line\n");
}

TEST(ConsolePipe, NeverEndingChildIsEndedByCancelOrByDeletingThePipe) {
    RecordingWindow window;
    {
        CMyConsolePipe pipe(1, &window, 0);
        ASSERT_EQ(pipe.Create({"sleep", "60"}), 0);
        pid_t pid = pipe.ChildProcessId();
        // Cancel: ends that child; its output closes and the pipe finishes.
        pipe.EndChild(1000);
        WaitForConsolePipe(pipe);
        EXPECT_FALSE(ProcessAlive(pid));
        EXPECT_EQ(pipe.ChildExitCode(), 128 + SIGTERM);
        EXPECT_EQ(window.received.back().msg, WM_CONSOLEDONE);
    }
    {
        auto pipe = std::make_unique<CMyConsolePipe>(1, &window, 0);
        ASSERT_EQ(pipe->Create({"sh", "-c", "echo started; exec sleep 60"}), 0);
        pid_t pid = pipe->ChildProcessId();
        while (pipe->Output().empty()) PumpMessages();
        pipe.reset();  // the owner drops a running pipe: the child ends, nothing hangs
        EXPECT_FALSE(ProcessAlive(pid));
    }
}
