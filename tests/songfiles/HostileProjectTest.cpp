// A damaged or hand-edited project played through the real player on SDL's disk driver:
// every loop value read from it is kept within what the program can play, and no value
// that reaches the player crashes or hangs it. Each case runs in a child process (this
// program again, running the disabled child test) so that a crash or a hang is seen as
// such: the parent gives it a deadline and reads how it ended.
#include "OutputMeasure.h"
#include "TestSupport.h"

#include "songfiles/MarksProject.h"
#include "songfiles/ProjectFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace output_measure;

namespace {

const char* Var(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The loop line's fields after the name: bypass, start, end, pitch, tempo, repeat count,
// delay, speed-training start, end, percent and off flag; then preset, values and level.
std::string LoopLine(const std::string& fields, const std::string& level) {
    std::string zeros;
    for (int i = 0; i < 64; ++i) zeros += i ? " 0.00" : "0.00";
    return "loop \"H\" " + fields + " \"Flat\" \"" + zeros + "\" " + level + "\r\n";
}

// The strongest frequency (Hz) of `out` over [from, from + frames), looked for from
// 50 Hz to 4 kHz in steps of 2 Hz (a Hann window, then the power at each frequency).
double StrongestHz(const std::vector<float>& out, std::size_t from, std::size_t frames) {
    double best = 0.0, bestPower = -1.0;
    for (double hz = 50.0; hz <= 4000.0; hz += 2.0) {
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < frames && from + i < out.size(); ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(frames));
            const double a = 2.0 * M_PI * hz * static_cast<double>(i) / kRate;
            re += w * out[from + i] * std::cos(a);
            im += w * out[from + i] * std::sin(a);
        }
        if (re * re + im * im > bestPower) {
            bestPower = re * re + im * im;
            best = hz;
        }
    }
    return best;
}

struct Ended {
    bool hung = false;
    int signal = 0;
    int exitCode = -1;
    std::string output;
};

// Runs the child test with `env` added; a child still running after `seconds` is killed.
Ended RunChild(const std::vector<std::string>& env, const std::string& logPath, double seconds) {
    std::vector<std::string> vars(env);
    for (char** e = environ; *e; ++e) vars.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=HostileProjectChild.DISABLED_PlaysTheLoop";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    Ended ended;
    const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ended.output = "cannot start the child";
        return ended;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ended.hung = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended.hung) {
        if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
        else if (WIFEXITED(status)) ended.exitCode = WEXITSTATUS(status);
    }
    ended.output = vl4::test::ReadFile(logPath);
    return ended;
}

}  // namespace

// The child: reads the project text of VL4_HOSTILE_PROJECT into the marks, checks the
// loop's values against VL4_HOSTILE_EXPECT ("none": no loop; else pitch, tempo, repeat
// count, delay, speed-training start, end, percent, level), optionally gives the loop the
// raw pitch VL4_HOSTILE_RAW_PITCH past the reader, then plays into the loop and checks
// that it is heard, at VL4_HOSTILE_SEMITONES when given.
TEST(HostileProjectChild, DISABLED_PlaysTheLoop) {
    vl4::test::TempFolder dir;
    const auto song = MakeSong(3.0);
    Session s(dir.Path(), 1024, song);
    ASSERT_TRUE(s.ok) << "no SDL disk driver";
    CMarksProjectSink sink(s.marks);
    ParseProjectText(Var("VL4_HOSTILE_PROJECT"), dir.Path() + "/hostile.vlp", sink);
    const std::string expect = Var("VL4_HOSTILE_EXPECT");
    const int markers = std::atoi(Var("VL4_HOSTILE_MARKERS"));
    EXPECT_EQ(s.marks.Markers().GetCount(), markers);
    for (int i = 0; i < s.marks.Markers().GetCount(); ++i) {
        const double t = s.marks.Markers().GetMarker(i)->time;
        EXPECT_TRUE(t >= 0.0 && t <= 3.0) << "marker at " << t;
    }
    if (expect == "none") {
        EXPECT_EQ(s.marks.Loops().GetCount(), 0);
    } else {
        ASSERT_EQ(s.marks.Loops().GetCount(), 1);
        SLoopRecord* loop = s.marks.EditLoops().GetLoop(0);
        std::istringstream want(expect);
        int v[8] = {};
        for (int& x : v) want >> x;
        const int got[8] = {loop->pitch,        loop->tempo,      loop->repeatCount,     loop->delay,
                            loop->stStartTempo, loop->stEndTempo, loop->stPercentChange, loop->vrLevel};
        const char* names[8] = {"pitch", "tempo", "repeat count", "delay", "st start", "st end", "st percent", "level"};
        for (int k = 0; k < 8; ++k) EXPECT_EQ(got[k], v[k]) << names[k];
        if (*Var("VL4_HOSTILE_RAW_PITCH")) loop->pitch = std::atoi(Var("VL4_HOSTILE_RAW_PITCH"));
    }
    s.PlayFrom(0.9);
    ASSERT_TRUE(s.Hear(0.6));
    const auto out = s.Finish();
    // Heard: the song from 0.9 s, then the loop from its start.
    std::size_t start = 0;
    while (start < out.size() && std::fabs(out[start]) < 0.01f) ++start;
    ASSERT_LT(start + static_cast<std::size_t>(kRate * 0.5), out.size()) << "nothing heard";
    double sum = 0.0;
    const auto from = start + static_cast<std::size_t>(kRate * 0.15), frames = static_cast<std::size_t>(kRate * 0.35);
    for (std::size_t i = from; i < from + frames; ++i) sum += static_cast<double>(out[i]) * out[i];
    EXPECT_GT(std::sqrt(sum / static_cast<double>(frames)), 0.02) << "the loop is not heard";
    if (*Var("VL4_HOSTILE_SEMITONES")) {
        // Between the clicks at 1.0625 s and 1.1875 s the loop holds a 420 Hz tone.
        const double semitones = std::atof(Var("VL4_HOSTILE_SEMITONES"));
        const double hz = StrongestHz(out, start + static_cast<std::size_t>(kRate * 0.175),
                                      static_cast<std::size_t>(kRate * 0.1));
        // 0.1 s tells frequencies apart by about 10 Hz.
        const double want = 420.0 * std::pow(2.0, semitones / 12.0);
        EXPECT_NEAR(hz, want, std::max(want * 0.04, 12.0));
    }
}

TEST(HostileProject, EveryLoopValueIsPlayedWithinItsRange) {
    vl4::test::TempFolder dir;
    struct Case {
        const char* what;
        std::string text;    // the project's lines
        std::string expect;  // the loop's values read (see the child), or "none"
        int markers;
        const char* semitones;  // heard, or "" when not measured
        const char* rawPitch;   // given past the reader, or ""
    };
    const std::string ok = " 10000 -1 0 10000 10000 0 1";
    const Case cases[] = {
        {"pitch 50000", LoopLine("0 1.0 1.55 50000" + ok, "0"), "2400 10000 -1 0 10000 10000 0 0", 0, "24", ""},
        {"pitch 99999", LoopLine("0 1.0 1.55 99999" + ok, "0"), "2400 10000 -1 0 10000 10000 0 0", 0, "24", ""},
        {"pitch 20000", LoopLine("0 1.0 1.55 20000" + ok, "0"), "2400 10000 -1 0 10000 10000 0 0", 0, "24", ""},
        {"pitch -20000", LoopLine("0 1.0 1.55 -20000" + ok, "0"), "-2400 10000 -1 0 10000 10000 0 0", 0, "-24", ""},
        {"pitch -99999", LoopLine("0 1.0 1.55 -99999" + ok, "0"), "-2400 10000 -1 0 10000 10000 0 0", 0, "-24", ""},
        {"pitch 50000 past the reader", LoopLine("0 1.0 1.55 0" + ok, "0"), "0 10000 -1 0 10000 10000 0 0", 0, "24",
         "50000"},
        {"pitch -99999 past the reader", LoopLine("0 1.0 1.55 0" + ok, "0"), "0 10000 -1 0 10000 10000 0 0", 0, "-24",
         "-99999"},
        {"tempo, counts, speed training and level too high",
         LoopLine("0 1.0 1.55 0 2147483647 2147483647 2147483647 99999999 99999999 2147483647 0", "2147483647"),
         "0 40000 999 60 40000 40000 10000 256", 0, "", ""},
        {"tempo, counts, speed training and level too low",
         LoopLine("0 1.0 1.55 0 -2147483647 -2147483647 -2147483647 -5 -99999999 -2147483647 0", "-99999"),
         "0 0 -1 0 0 0 -10000 0", 0, "", ""},
        {"positions not numbers",
         "marker \"a\" nan\r\nmarker \"b\" inf\r\nmarker \"c\" 1e308\r\n" + LoopLine("0 nan 1.55 0" + ok, "0") +
             LoopLine("0 1.0 inf 0" + ok, "0"),
         "none", 1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> env = {"VL4_HOSTILE_PROJECT=master_tempo 10000\r\n\r\n" + c.text,
                                        "VL4_HOSTILE_EXPECT=" + c.expect,
                                        "VL4_HOSTILE_MARKERS=" + std::to_string(c.markers),
                                        std::string("VL4_HOSTILE_SEMITONES=") + c.semitones,
                                        std::string("VL4_HOSTILE_RAW_PITCH=") + c.rawPitch};
        // A few seconds of work; the deadline only tells a hang from a slow machine.
        const Ended e = RunChild(env, dir.File("child.log"), 90.0);
        EXPECT_FALSE(e.hung) << "the player hung:\n" << e.output;
        EXPECT_EQ(e.signal, 0) << "the player crashed with signal " << e.signal << ":\n" << e.output;
        EXPECT_EQ(e.exitCode, 0) << e.output;
    }
}
