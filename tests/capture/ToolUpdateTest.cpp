// The downloader tool's daily update: when it is due, the wait window, and
// when a run marks the tool file as updated.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QTimer>
#include <ctime>
#include <filesystem>

#include "TestSupport.h"
#include "capture/DownloaderToolUpdate.h"
#include "capture/SnifferWindowYouTubeDlg.h"
#include "common/FileHelpers.h"

namespace {

// Local time of today (or a day before) at h:m.
std::time_t LocalTime(int dayOffset, int hour, int minute) {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // The day may leave the month's range; mktime puts it right. On 1 March an offset of -1 gives
    // day 0, which becomes the last day of February.
    t.tm_mday += dayOffset;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = 0;
    // Lets mktime work out whether daylight saving time holds on the target day. Today's flag
    // could shift the result by an hour and, near midnight, into another day.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Sets the access time along with the modification time. A failed ASSERT leaves only this helper,
// so the calling test runs on, marked as failed.
void SetModified(const std::string& path, std::time_t when) {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::time_t Modified(const std::string& path) {
    // Zeroed first, so a file that can't be read reports time 0 instead of a random value.
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtime;
}

// The mode is set explicitly; with 0644 the script is there but can't be executed.
std::string WriteTool(const std::string& path, const std::string& body, mode_t mode = 0755) {
    vl4::test::WriteFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), mode);
    return path;
}

}  // namespace

TEST(ToolUpdate, DueOncePerCalendarDayOrWithShift) {
    vl4::test::TempFolder dir;
    const std::string tool = WriteTool(dir.File("tool"), "exit 0\n");
    // A fixed noon shows that the date counts and not the hours passed: 23:59 yesterday is 12
    // hours and 1 minute back and due, 00:01 today is 11 hours and 59 minutes back and not due.
    const std::time_t noon = LocalTime(0, 12, 0);
    struct Case {
        const char* name;
        std::time_t modified;  // 0: no tool file
        bool shift;
        bool due;
    } cases[] = {
        {"yesterday 23:59", LocalTime(-1, 23, 59), false, true},
        {"today 00:01", LocalTime(0, 0, 1), false, false},
        {"today 00:01 with Shift", LocalTime(0, 0, 1), true, true},
        {"a year ago today", LocalTime(-365, 12, 0), false, true},
        {"no tool file", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.modified ? tool : dir.File("missing");
        if (c.modified) SetModified(tool, c.modified);
        EXPECT_EQ(NeedsDownloaderUpdate(path, c.shift, noon), c.due);
    }
}

TEST(ToolUpdate, WaitTextAndCancelFollowTheTicks) {
    // The stars number tick % 10 + 1: tick 9 shows ten, tick 10 starts again with one.
    const std::pair<int, const char*> texts[] = {
        {0, "* Please wait *"},   {1, "** Please wait **"}, {9, "********** Please wait **********"},
        {10, "* Please wait *"}, {11, "** Please wait **"},
    };
    for (const auto& [tick, text] : texts) EXPECT_EQ(UpdaterWaitText(tick), text) << tick;

    // The tool is never started here; the test makes the ticks itself and needs no clock.
    YouTubeSnifferUpdaterDlg dlg("/nonexistent/tool");
    EXPECT_EQ(dlg.WaitText().toStdString(), "* Please wait *");
    dlg.Tick();
    EXPECT_EQ(dlg.WaitText().toStdString(), "** Please wait **");
    // Starts at 1 because one tick is already done: 1 + 89 = 90. Cancel is still off at 90 and
    // comes on with tick 91.
    for (int i = 1; i < 90; ++i) dlg.Tick();
    EXPECT_EQ(dlg.TickCount(), 90);
    EXPECT_FALSE(dlg.CancelEnabled());
    dlg.Tick();
    EXPECT_TRUE(dlg.CancelEnabled());
}

TEST(ToolUpdate, OnlyAFinishedRunWithoutErrorMarksTheToolUpdated) {
    vl4::test::TempFolder dir;
    const std::time_t yesterday = LocalTime(-1, 23, 59);
    struct Case {
        const char* name;
        // The scripts that print an error still end with exit code 0, so the window has to find
        // "ERROR:" in the output, also in the middle of a later line.
        std::string script;
        mode_t mode;
        bool cancel;
        bool touched;
    } cases[] = {
        {"update succeeds", "echo \"$1\" > '" + dir.File("arg") + "'\necho 'Updated to 2026.12.01'\n", 0755, false,
         true},
        {"update reports an error", "echo 'ERROR: Unable to write to the tool file'\n", 0755, false, false},
        {"error after other output", "echo 'Checking'\necho 'x ERROR: no network'\n", 0755, false, false},
        {"tool cannot start", "exit 0\n", 0644, false, false},
        {"cancelled", "sleep 300\n", 0755, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tool = WriteTool(dir.File("tool"), c.script, c.mode);
        // Must follow WriteTool, since writing the file sets its time to now and the tool would
        // look updated already.
        SetModified(tool, yesterday);
        YouTubeSnifferUpdaterDlg dlg(tool);
        // Queued before Run() blocks, so it fires only if Run() keeps handling events while the
        // tool sleeps.
        if (c.cancel) QTimer::singleShot(300, &dlg, [&] { dlg.CancelRun(); });
        auto started = std::chrono::steady_clock::now();
        dlg.Run();
        // Far less than a cancelled tool would run on for: the cancel did not wait for its end.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
        EXPECT_EQ(dlg.Touched(), c.touched);
        // The mark is the tool file's own modification time, the same value the due check reads.
        EXPECT_EQ(Modified(tool) != yesterday, c.touched);
        EXPECT_EQ(NeedsDownloaderUpdate(tool, false, std::time(nullptr)), !c.touched);
    }
    // Only the script of the first case writes this file; it proves the argument the tool was
    // given.
    EXPECT_EQ(vl4::test::ReadFile(dir.File("arg")), "--update\n");
}

TEST(ToolUpdate, ShowingTheVideoWindowUpdatesAtMostOnceADayUnlessShiftIsHeld) {
    vl4::test::TempFolder dir;
    const std::string log = dir.File("runs.log");
    const std::string tool = WriteTool(dir.File("tool"), "echo \"$1\" >> '" + log + "'\n");
    SetModified(tool, LocalTime(-1, 23, 59));
    bool shift = false;
    SnifferWindowHooks hooks;
    // Captures the variable by reference, so the test can press and release Shift after the window
    // has been given its hooks.
    hooks.shiftHeld = [&] { return shift; };
    SnifferWindowYouTubeDlg window(nullptr, tool, hooks);
    auto runs = [&] { return FileExistsStr(log) ? vl4::test::ReadFile(log) : std::string(); };

    window.show();
    EXPECT_TRUE(window.isVisible());
    // Read straight after show(), so the update has to be over by the time show() returns.
    EXPECT_EQ(runs(), "--update\n");
    window.hide();
    window.show();
    EXPECT_EQ(runs(), "--update\n");  // already updated today
    window.hide();
    shift = true;
    window.show();
    EXPECT_EQ(runs(), "--update\n--update\n");
    // Showing a window that is already shown runs nothing.
    window.show();
    EXPECT_EQ(runs(), "--update\n--update\n");
}
