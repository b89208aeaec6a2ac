// Start-up of the main program: tool entries, options, command line, empty song, main window.
#include <QSlider>
#include <algorithm>
#include <filesystem>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "FakeServices.h"
#include "TestSupport.h"
#include "common/FileHelpers.h"
#include "common/ToolHelpers.h"
#include "launcher/SettingsRepair.h"
#include "mainwindow/Veltrano4App.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "songfiles/SongFilesController.h"
#include "platform/ui/MessageSink.h"

using vl4::test::ScopedEnv;
using vl4::test::TempFolder;
using vl4::test::WriteFile;
namespace mb = vl4::ui::mb;

namespace {

// Members are built in declaration order, so root has to stay first: appdata, ini and tools all
// take their paths from it. APPDATA then points below the temporary folder for as long as a
// Settings lives.
struct Settings {
    TempFolder root;
    ScopedEnv appdata{"APPDATA", root.File("app")};
    std::string ini = root.File("app/Veltrano 4/Veltrano4.ini");
    std::string tools = root.File("tools");
    AppContext context;
    // The members are complete before this body runs, so the product data folder is asked for with
    // APPDATA already set to the test's own folder.
    Settings() {
        std::string folder;
        GetProductDataFolder("Veltrano 4", folder);
        QDir().mkpath(QString::fromStdString(tools));
        QDir().mkpath(QString::fromStdString(root.File("temp")));
        // Each tool is a script with nothing after its first line. It is enough for a check that
        // the file exists, and does nothing if it is run.
        for (const char* t : {"ffmpeg", "ffplay", "faac", "run"}) WriteFile(tools + "/" + t, "#!/bin/sh\n");
    }
    // Gives a fresh map on each call, so a test can replace or erase one entry without touching
    // the next test's values. The YTDLExe entry names the stub called run.
    std::map<std::string, std::string> Good() const {
        return {{"FFMpegExe", tools + "/ffmpeg"}, {"FFPlayExe", tools + "/ffplay"}, {"FFMpegAud", "-vn"},
                {"FAACExe", tools + "/faac"},     {"YTDLExe", tools + "/run"},       {"TempFilePath", root.File("temp")}};
    }
    // Rows come out in the map's key order, not in the order the program reads them: FFMpegAud,
    // for one, stands before FFPlayExe in the file. A test about reading order therefore can't
    // lean on the order of the rows.
    void Write(const std::map<std::string, std::string>& values) const {
        std::string text = "[Veltrano 4]\r\n";
        for (const auto& [k, v] : values) text += k + "=" + v + "\r\n";
        WriteFile(ini, text);
    }
};

}  // namespace

// Each row spoils one entry of an otherwise good set, so the message shown can only come from that
// entry.
TEST(Startup, EachMissingOrBrokenToolEntryShowsItsTextAndEnds) {
    struct Case {
        const char* key;
        const char* value;  // nullptr = entry absent
        // A printf format with one %s, which the loop fills with the path of the settings file,
        // not with the bad value.
        const char* text;
    };
    // An absent entry and the value xnone share the "Can't initialize" text, while a path with no
    // file behind it gets "Can't find". FFMpegAud holds options and no path, so it has only the
    // absent row.
    const Case cases[] = {
        {"FFMpegExe", nullptr, "Can't initialize the ffmpeg path from:\n\n   %s\n\nSorry, can't continue."},
        {"FFMpegExe", "xnone", "Can't initialize the ffmpeg path from:\n\n   %s\n\nSorry, can't continue."},
        {"FFMpegExe", "/no/such/ffmpeg", "Can't find the ffmpeg executable, specified in:\n\n   %s\n\nSorry, can't continue."},
        {"FFPlayExe", nullptr, "Can't initialize the ffplay path from:\n\n   %s\n\nSorry, can't continue."},
        {"FFPlayExe", "/no/such/ffplay", "Can't find the ffplay executable, specified in:\n\n   %s\n\nSorry, can't continue."},
        {"FFMpegAud", nullptr, "Can't initialize the ffmpeg audio options from:\n\n   %s\n\nSorry, can't continue."},
        {"FAACExe", nullptr, "Can't initialize the faac path from:\n\n   %s\n\nSorry, can't continue."},
        {"FAACExe", "/no/such/faac", "Can't find the faac executable, specified in:\n\n   %s\n\nSorry, can't continue."},
        {"YTDLExe", nullptr, "Can't initialize the YouTube Download path from:\n\n   %s\n\nSorry, can't continue."},
        {"YTDLExe", "/no/such/run", "Can't find the YouTube Download executable, specified in:\n\n   %s\n\nSorry, can't continue."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + (c.value ? c.value : "(absent)"));
        Settings s;
        auto values = s.Good();
        // A null value takes the row out of the file altogether, which is a different case from
        // writing the key with nothing after it.
        if (c.value)
            values[c.key] = c.value;
        else
            values.erase(c.key);
        s.Write(values);
        // The sink isn't handed to the app, yet its shown list is where the messages arrive. It
        // must exist before InitInstance is called.
        vl4::ui::ScriptedMessageSink sink;
        CVeltrano4App app;
        bool windowRan = false;
        // The runner stands in for the window's own loop. The flag shows whether start-up got as
        // far as the window, which the result of InitInstance alone would not tell.
        app.SetWindowRunner([&](CVeltrano4Dlg&) { return windowRan = true; });
        EXPECT_FALSE(app.InitInstance({}));
        EXPECT_FALSE(windowRan);
        // ASSERT rather than EXPECT, because the lines below index shown[0] and would read past
        // the end of an empty list.
        ASSERT_EQ(sink.shown.size(), 1u);
        char expected[1024];
        std::snprintf(expected, sizeof expected, c.text, s.ini.c_str());
        EXPECT_EQ(sink.shown[0].text, expected);
        EXPECT_EQ(sink.shown[0].caption, "Veltrano 4");
        EXPECT_EQ(sink.shown[0].style, mb::kOk | mb::kIconError);
    }
}

// Calls ReadToolEntries directly, without an app, so that the context can be looked at after the
// failure. FFPlayExe is the bad entry: ffmpegPath has been filled by then, the audio options and
// the faac path have not.
TEST(Startup, FirstFailingEntryStopsTheReadingOfLaterOnes) {
    Settings s;
    auto values = s.Good();
    values["FFPlayExe"] = "/no/such/ffplay";
    s.Write(values);
    vl4::ui::ScriptedMessageSink sink;
    EXPECT_FALSE(ReadToolEntries(s.context, s.ini));
    EXPECT_EQ(s.context.ffmpegPath, s.tools + "/ffmpeg");
    // The file does hold good values for these two, -vn and the faac stub. If reading went on
    // after the failure, those would show here in place of "x".
    EXPECT_EQ(s.context.ffmpegAudioOptions, "x");
    EXPECT_EQ(s.context.faacPath, "x");
}

TEST(Startup, EmptySongThatCannotBeWrittenEndsWithItsText) {
    Settings s;
    s.Write(s.Good());
    vl4::ui::ScriptedMessageSink sink;
    CVeltrano4App app;
    // The writer reports by its returned string: the text given here turns up in the message below
    // as the error. This brings about a full disk without needing one.
    app.SetEmptyWavWriter([](const std::string&) { return std::string("Disk full"); });
    bool windowRan = false;
    app.SetWindowRunner([&](CVeltrano4Dlg&) { return windowRan = true; });
    app.InitInstance({});
    EXPECT_FALSE(windowRan);
    ASSERT_EQ(sink.shown.size(), 1u);
    // The path attempted is TempFilePath from the settings with Untitled.wav added, so the message
    // also shows that the folder came from the file.
    EXPECT_EQ(sink.shown[0].text, "Could not create the Empty WAV File.\n\nAttempted to create:\n\n   " +
                                      s.root.File("temp") + "/Untitled.wav\n\nThe Error was:\n\n   Disk full\n\nSorry, can't continue.");
}

// A temp folder where other users (its group too) may rename and replace files
// is refused before anything is written there; the sticky bit makes it safe, as /tmp is.
TEST(Startup, TempFolderThatOtherUsersCanChangeIsRefused) {
    // Write permission for the group or for others is enough to refuse: 0730 fails on the group
    // alone and 0703 on the others alone. With the sticky bit the same 0770 becomes 01770 and is
    // accepted. 0755 passes because the others can only read and enter.
    struct Case {
        mode_t mode;
        bool starts;
    } cases[] = {{0777, false}, {0703, false}, {0770, false}, {0775, false}, {0730, false},
                 {01777, true}, {01770, true}, {0755, true}, {0700, true}};
    for (const Case& c : cases) {
        // The trace prints the mode in decimal, so a failure with 0777 is reported as 511 and one
        // with 01777 as 1023.
        SCOPED_TRACE(c.mode);
        Settings s;
        s.Write(s.Good());
        // chmod sets the mode exactly, whereas a mode given when a folder is created is cut down
        // by the umask. It has to follow the Settings constructor, which makes the folder.
        ASSERT_EQ(::chmod(s.root.File("temp").c_str(), c.mode), 0);
        vl4::ui::ScriptedMessageSink sink;
        CVeltrano4App app;
        bool windowRan = false;
        app.SetWindowRunner([&](CVeltrano4Dlg&) { return windowRan = true; });
        app.InitInstance({});
        EXPECT_EQ(windowRan, c.starts);
        // Looks at the disk as well as the flag: a refused folder must not have received the empty
        // song before the refusal.
        EXPECT_EQ(FileExistsStr(s.root.File("temp/Untitled.wav")), c.starts ? 1 : 0);
        if (c.starts) {
            EXPECT_TRUE(sink.shown.empty());
            continue;
        }
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0].caption, "Veltrano 4");
        EXPECT_EQ(sink.shown[0].text,
                  "The Temporary Files folder:\n\n   " + s.root.File("temp") +
                      "\n\ncan be changed by every user of this computer, so the working files of your songs would "
                      "not be safe in it.\n\nPlease take the other users' write permission away from that folder (or "
                      "give it the sticky bit, as /tmp has), or name a folder of your own as TempFilePath in:\n\n   " +
                      s.ini + "\n\nSorry, can't continue.");
    }
}

// A settings file far larger than any settings (or an endless one: a link to
// /dev/zero) is not read to its end: the program says so and ends, and the file stays.
TEST(Startup, SettingsFileTooLargeToBeOneIsSaidAndEnds) {
    struct Case {
        const char* name;
        // Turns the good settings file at the given path into the oversized one. It returns void
        // because the ASSERT macros need that, and a failed ASSERT inside leaves this function
        // only, not the test.
        std::function<void(const std::string&)> make;
    };
    // 64 << 20 is 67,108,864 bytes. truncate lengthens the file without writing the data, so the
    // case is quick to set up. The link to /dev/zero has no end at all, so a limit based on the
    // size reported for the file would not catch it.
    const Case cases[] = {
        // First: before the read was bounded, the endless row would never end.
        {"a file of 64 MB", [](const std::string& ini) { ASSERT_EQ(::truncate(ini.c_str(), 64 << 20), 0); }},
        {"a link to /dev/zero",
         [](const std::string& ini) {
             // symlink fails if the name is already taken, and Write has just put a file there.
             std::remove(ini.c_str());
             ASSERT_EQ(::symlink("/dev/zero", ini.c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.Write(s.Good());
        c.make(s.ini);
        struct stat before {};
        // lstat describes the link itself, where stat would follow it to /dev/zero. It is taken
        // after make, so it records the oversized file and not the good one.
        ASSERT_EQ(::lstat(s.ini.c_str(), &before), 0);
        vl4::ui::ScriptedMessageSink sink;
        CVeltrano4App app;
        bool windowRan = false;
        app.SetWindowRunner([&](CVeltrano4Dlg&) { return windowRan = true; });
        EXPECT_FALSE(app.InitInstance({}));
        EXPECT_FALSE(windowRan);
        ASSERT_EQ(sink.shown.size(), 1u);
        ASSERT_EQ(sink.shown[0].text, "Can't read the settings from:\n\n   " + s.ini +
                                          "\n\nThe file is too large to be a settings file.\n\nSorry, can't continue.");
        EXPECT_EQ(sink.shown[0].caption, "Veltrano 4");
        EXPECT_EQ(sink.shown[0].style, mb::kOk | mb::kIconError);
        struct stat after {};
        ASSERT_EQ(::lstat(s.ini.c_str(), &after), 0);
        // The same inode means the file was not replaced by a new one, and the same size that it
        // was not cut short or emptied in place.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
    }
}

TEST(Startup, OptionsKeepOrClampTheirValues) {
    struct Case {
        const char* key;
        const char* value;
        std::function<bool(const AppContext&)> check;
    };
    // Values out of range move to a limit: font size 7 gives 8 and 30 gives 16, quality 299 gives
    // 300 and 400 gives 303. Font size 11 lies within the limits but still becomes 12. Text that
    // is no number is treated by option: quality "x" gives 303, the upper end, and formant "abc"
    // gives 0.0. "1/pitch" is a word of its own, stored as the marker -9876.0.
    const Case cases[] = {
        {"markerloop_fontsize", "11", [](const AppContext& o) { return o.markerLoopFontSize == 12; }},
        {"markerloop_fontsize", "7", [](const AppContext& o) { return o.markerLoopFontSize == 8; }},
        {"markerloop_fontsize", "30", [](const AppContext& o) { return o.markerLoopFontSize == 16; }},
        {"markerloop_fontsize", "14", [](const AppContext& o) { return o.markerLoopFontSize == 14; }},
        {"processing_quality", "299", [](const AppContext& o) { return o.processingQuality == 300; }},
        {"processing_quality", "400", [](const AppContext& o) { return o.processingQuality == 303; }},
        {"processing_quality", "x", [](const AppContext& o) { return o.processingQuality == 303; }},
        {"custom_tempo_values", "10 30 40 50 120", [](const AppContext& o) {
             // With five values each is limited by itself: 10 rises to 20, 120 drops to 99 and 30
             // stays as written.
             return o.customTempoValues[0] == 20 && o.customTempoValues[1] == 30 && o.customTempoValues[4] == 99; }},
        {"custom_tempo_values", "25 30 40 50", [](const AppContext& o) {
             // Four values are one short, and the list is dropped as a whole: the first is 20, not
             // the 25 given, which is itself within the limits, and the fifth is 75.
             return o.customTempoValues[0] == 20 && o.customTempoValues[4] == 75; }},
        {"formant_value", "1/pitch", [](const AppContext& o) { return o.formantValue == -9876.0; }},
        {"formant_value", "0.8", [](const AppContext& o) { return o.formantValue == 0.8; }},
        {"formant_value", "abc", [](const AppContext& o) { return o.formantValue == 0.0; }},
        {"performance_transcribe", "2", [](const AppContext& o) { return o.playModeSetting == '0'; }},
        {"performance_transcribe", "1", [](const AppContext& o) { return o.playModeSetting == '1'; }},
        {"autoplayonopen", "0", [](const AppContext& o) { return o.autoPlayOnOpen == 0; }},
        {"autoplayonopen", "yes", [](const AppContext& o) { return o.autoPlayOnOpen == 1; }},
        {"alwaysontop", "1", [](const AppContext& o) { return o.alwaysOnTop == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        Settings s;
        // The file holds this one entry and no tool paths, so ReadOptions has to work without
        // ReadToolEntries having succeeded.
        s.Write({{c.key, c.value}});
        ReadOptions(s.context, s.ini);
        EXPECT_TRUE(c.check(s.context));
    }
}

TEST(Startup, CommandLineWindowPositionAndFile) {
    struct Case {
        QStringList args;
        // -1 in both means that no position was given.
        int x, y;
        std::vector<std::string> tokens;
    };
    // The position option is taken out of the tokens and everything else stays, even an empty
    // argument. A path with a space that was not quoted arrives as two tokens, which the next test
    // turns into a message. A negative position such as -5 is kept, not rejected.
    const Case cases[] = {
        {{}, -1, -1, {}},
        {{"-windowpos:120,80", "/music/my song.wav"}, 120, 80, {"/music/my song.wav"}},
        {{"-windowpos:0,300"}, 0, 300, {}},
        {{"/music/my", "song.wav"}, -1, -1, {"/music/my", "song.wav"}},
        {{"-windowpos:-5,7", ""}, -5, 7, {""}},
    };
    for (const Case& c : cases) {
        CommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.x, c.x);
        EXPECT_EQ(line.y, c.y);
        EXPECT_EQ(line.tokens, c.tokens);
    }
}

TEST(Startup, CommandLineFileMessages) {
    Settings s;
    s.Write(s.Good());
    const std::string empty = s.root.File("empty.wav");
    WriteFile(empty, "");
    struct Case {
        QStringList args;
        std::string text;  // "" = no message
    };
    // The checks depend on how many tokens there are: two bring the request for a single argument,
    // and one is looked up on disk. A single empty argument counts as no file and brings no
    // message.
    const std::string missing = s.root.File("missing.wav");
    const Case cases[] = {
        {{QString::fromStdString(missing)},
         "The file path passed on the Command-line was not found:\n\n\t" + missing + "\n\nContinuing without it..."},
        {{QString::fromStdString(empty)},
         "The file path passed on the Command-line names an empty file:\n\n\t" + empty +
             "\n\nContinuing without it..."},
        {{"a", "b"},
         "Please pass only one Argument on the Command-line, thanks.  Also, if there are spaces in the file path, "
         "please surround it with double-quotes."},
        {{""}, ""},
    };
    for (const Case& c : cases) {
        vl4::ui::ScriptedMessageSink sink;
        CVeltrano4App app;
        // Starts as "?" so that the final check for "" also fails if the window runner was never
        // called.
        std::string pendingOpen = "?";
        app.SetWindowRunner([&](CVeltrano4Dlg& dlg) {
            pendingOpen = dlg.PendingOpen();
            return 0;
        });
        app.InitInstance(c.args);
        if (c.text.empty()) {
            EXPECT_TRUE(sink.shown.empty());
        } else {
            ASSERT_EQ(sink.shown.size(), 1u);
            EXPECT_EQ(sink.shown[0].text, c.text);
            // These messages have no caption, unlike the ones that end the start with "Veltrano
            // 4". The program goes on after them.
            EXPECT_EQ(sink.shown[0].caption, "");
        }
        EXPECT_EQ(pendingOpen, "");
    }
}

TEST(Startup, GoodSettingsBringTheMainWindowUpWithTheEmptySong) {
    Settings s;
    s.Write(s.Good());
    vl4::ui::ScriptedMessageSink sink;
    vl4::test::Fakes fakes;
    CVeltrano4App app;
    // Has to come before InitInstance, which builds the window and hands it to the runner; the
    // window then talks to the fake audio layer.
    app.SetServices(fakes.Services());
    bool checked = false;
    app.SetWindowRunner([&](CVeltrano4Dlg& dlg) {
        // The hook is set before DoModal because it is called while DoModal runs. The checks sit
        // inside it, as the window is fully up only then.
        dlg.Seams().afterDeferredInit = [&] {
            checked = true;
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_TRUE(dlg.Player()->IsOpen());
            // The empty song is the workspace's first step, in the Temp folder.
            EXPECT_EQ(dlg.SongPath().rfind(s.root.File("temp") + "/", 0), 0u) << dlg.SongPath();
            EXPECT_EQ(dlg.Files().Paths().GetSourcePath(), s.root.File("temp") + "/Untitled.wav");
            EXPECT_EQ(dlg.Label(1201)->Text().toStdString(),
                      "Veltrano 4: Untitled.wav | 0 Kbps | 44,100 Hz | 16 Bit | Stereo | 0.00 MB");
            // The casts are unchecked, so these three ids must go on naming sliders.
            EXPECT_EQ(static_cast<QSlider*>(dlg.Control(1400))->value(), 100);
            EXPECT_EQ(static_cast<QSlider*>(dlg.Control(1505))->value(), 10000);
            EXPECT_EQ(static_cast<QSlider*>(dlg.Control(1707))->value(), 0);
            EXPECT_EQ(dlg.Label(1504)->Text(), "Tempo: 100.00%");
            EXPECT_EQ(dlg.Label(1704)->Text(), "Pitch: 0.00");
            EXPECT_EQ(dlg.Label(1706)->Text(), "Loop Controls: On");
            EXPECT_EQ(dlg.Label(1705)->Text(), "Tuning: 440");
            EXPECT_EQ(dlg.Label(1402)->Text(), "100%");
            EXPECT_TRUE(dlg.Control(1300)->isEnabled());
            // The exit is queued rather than called here, so the hook and the deferred start
            // around it return first and the window ends from the event loop.
            QTimer::singleShot(0, &dlg, [&dlg] { dlg.ExitProgram(); });
        };
        return dlg.DoModal();
    });
    EXPECT_FALSE(app.InitInstance({}));
    // Without this the test would pass even if the hook never ran, since all the window checks are
    // inside it.
    EXPECT_TRUE(checked);
    EXPECT_TRUE(sink.shown.empty()) << sink.shown[0].text;
    // 44 bytes is a plain WAV header with no samples after it, which is also why the title shows
    // 0.00 MB.
    EXPECT_EQ(vl4::test::ReadFile(app.Context().untitledWavPath).size(), 44u);
    // -1 is the default device in BASS. IndexOf is compared with 0 because the place in the log
    // doesn't matter, only that the call was made.
    EXPECT_GE(fakes.log->IndexOf("Init -1 44100"), 0);
}

TEST(Startup, AudioLayerFailuresEndTheWindowWithTheirText) {
    struct Case {
        std::uint32_t version;
        bool initOk;
        int code;
        std::string text;
    };
    const std::string prefix = "Sorry, but the audio device could not be initialized.  Error was: ";
    // The upper half of the version number is what BASS calls its version: 0x0203 is 2.3 and
    // 0x0204 is 2.4. The first row lets the audio start succeed, so only the version can fail it.
    // Code 8 has no text of its own, and then the message stops after the prefix, without even the
    // number.
    const Case cases[] = {
        {0x02030000, true, 0, "An incorrect version of BASS was loaded"},
        {0x02040000, false, -1, prefix + "-1 - General audio initialization problem."},
        {0x02040000, false, 1, prefix + "1 - There is insufficient memory."},
        {0x02040000, false, 3, prefix + "3 - There is no available device driver - the device may already be in use."},
        {0x02040000, false, 6, prefix + "6 - The specified format is not supported by the device."},
        {0x02040000, false, 14, prefix + "14 - The device has already been initialized."},
        {0x02040000, false, 21, prefix + "21 - The device has no 3D support."},
        {0x02040000, false, 23,
         prefix + "23 - The device number specified is invalid (is there a sound card on this system, and are its "
                  "drivers installed?)"},
        {0x02040000, false, 8, prefix},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Settings s;
        s.Write(s.Good());
        // The dialog is built here without InitInstance, so the path and the file of the empty
        // song have to be supplied by hand.
        s.context.untitledWavPath = s.root.File("temp/Untitled.wav");
        WriteEmptyWav(s.context.untitledWavPath);
        vl4::ui::ScriptedMessageSink sink;
        vl4::test::Fakes fakes;
        // The fake is set up before the dialog is built, so that neither the constructor nor
        // DoModal can meet the default values.
        fakes.audio->version = c.version;
        fakes.audio->initOk = c.initOk;
        fakes.audio->errorCode = c.code;
        CVeltrano4Dlg dlg(s.context, -1, -1, nullptr, fakes.Services());
        EXPECT_EQ(dlg.DoModal(), 0);
        EXPECT_TRUE(dlg.Ended());
        EXPECT_FALSE(dlg.isVisible());
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0].text, c.text);
        EXPECT_EQ(sink.shown[0].caption, "Veltrano 4");
    }
}

// After the launcher ran, an empty or damaged settings file, or one without
// its folder entries, and a missing temp folder no longer stop the program:
// the window opens, and nothing lands loose in the home folder.
TEST(Startup, StartsAfterTheLauncherRepairedEmptyOrDamagedSettings) {
    struct Case {
        const char* what;
        // The damaged text starts with a zero byte, so its length of 9 is given: three stray bytes
        // and the six characters of "[Veltr". Without the length the string would end at once and
        // the case would be the same as the empty one.
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"damaged", std::string("\x00\x07\xff[Veltr", 9) + "\n=\n[EQProPresets]\nPreset0=1\n"},
        {"tool and folder entries lost", "[Veltrano 4]\r\nalwaysontop=0\r\n"},
        {"section header without its bracket", "[Veltrano 4\r\nalwaysontop=0\r\n"},
        {"entries only in a second section of the name", "[Veltrano 4\r\n\r\n[Veltrano 4]\r\nalwaysontop=0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings s;
        const std::string home = s.root.File("home");
        QDir().mkpath(QString::fromStdString(home));
        // HOME must point into the test folder before the repair and the start, or default folders
        // could be made in the real home of whoever runs the test.
        ScopedEnv homeEnv("HOME", home);
        // Written raw, since Write would add a proper section header.
        WriteFile(s.ini, c.text);
        vl4::launcher::RepairContext context;
        context.settingsPath = QString::fromStdString(s.ini);
        context.homeFolder = QString::fromStdString(home);
        // The tool stubs lie in this folder, so a repair that looks beside the program can find
        // them.
        context.programFolder = QString::fromStdString(s.tools);
        context.currentFolder = QString::fromStdString(s.root.Path());
        // Must come before InitInstance: as the first test shows, the program ends at the first
        // missing tool entry and does not mend it.
        vl4::launcher::repairDefaultFileLocations(context);

        vl4::ui::ScriptedMessageSink sink;
        CVeltrano4App app;
        bool windowRan = false;
        app.SetWindowRunner([&](CVeltrano4Dlg&) { return windowRan = true; });
        app.InitInstance({});
        EXPECT_TRUE(windowRan);
        EXPECT_TRUE(sink.shown.empty()) << (sink.shown.empty() ? "" : sink.shown[0].text);
        // The temp folder is now below the home folder, not the one Settings made, because none of
        // these files names a TempFilePath.
        EXPECT_EQ(app.Context().untitledWavPath, home + "/Veltrano 4/Temp/Untitled.wav");
        EXPECT_TRUE(FileExists(app.Context().untitledWavPath));
        // The filter lists files only, hidden ones included. The "Veltrano 4" folder is therefore
        // allowed here, while a stray dot file is not.
        EXPECT_EQ(QDir(QString::fromStdString(home)).entryList(QDir::Files | QDir::Hidden), QStringList{})
            << "nothing loose in the home folder";
    }
}

// A song the program is started with (a double-click, "Open With") opens as
// File > Open would, before the empty song and the page editor's start; one
// that cannot be opened leaves the empty song, as before. Nothing of the
// decode made while the window was built stays in the temp folder.
TEST(Startup, ASongOnTheCommandLineOpensFirstAndEndsAsFileOpenWould) {
    Settings s;
    s.Write(s.Good());
    const std::string song = s.root.File("song.mp3");
    // This runs the real ffmpeg found on the PATH, not the stub in tools, so the test needs one
    // installed. It makes two seconds of stereo tone at 128 kbit/s.
    const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=2 -ac 2 -b:a 128k '" +
                             song + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string broken = s.root.File("broken.mp3");
    // 4000 bytes of text, so the file gets past the check for an empty file and fails only when it
    // is opened as a song.
    WriteFile(broken, std::string(4000, 'x'));
    const std::string untitled = s.root.File("temp") + "/Untitled.wav";
    struct Case {
        std::string file;
        std::string source;     // the song open once the start is over
        std::string titleHead;  // how the title line starts then
        bool message;           // the open's own message was shown
    };
    // The title of the good song is checked only up to the first digit of its bit rate. That still
    // tells it from the empty song, whose title has 0 Kbps in that place.
    const Case cases[] = {
        {song, song, "Veltrano 4: song.mp3 | 1", false},
        {broken, untitled, "Veltrano 4: Untitled.wav |", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        vl4::ui::ScriptedMessageSink sink;
        // Fresh fakes for each case, so the log holds only this start's calls and the count of
        // opens below begins at zero.
        vl4::test::Fakes fakes;
        CVeltrano4App app;
        app.SetServices(fakes.Services());
        bool checked = false;
        app.SetWindowRunner([&](CVeltrano4Dlg& dlg) {
            dlg.Seams().afterDeferredInit = [&] {
                checked = true;
                EXPECT_EQ(dlg.Files().Paths().GetSourcePath(), c.source);
                EXPECT_TRUE(dlg.Player()->IsOpen());
                EXPECT_EQ(dlg.Label(1201)->Text().toStdString().rfind(c.titleHead, 0), 0u)
                    << dlg.Label(1201)->Text().toStdString();
                EXPECT_TRUE(dlg.Control(1300)->isEnabled());
                // The song's first step is written, as after File > Open.
                std::string project, audio;
                dlg.Files().Paths().GetCurrentStepFiles(project, audio);
                EXPECT_TRUE(FileExistsStr(project)) << project;
                QTimer::singleShot(0, &dlg, [&dlg] { dlg.ExitProgram(); });
            };
            return dlg.DoModal();
        });
        app.InitInstance({QString::fromStdString(c.file)});
        EXPECT_TRUE(checked);
        EXPECT_EQ(!sink.shown.empty(), c.message);
        // The player opened the song first (no empty song before it), and the
        // page editor was started once the song was up.
        const auto& calls = fakes.log->calls;
        const auto editor = std::find(calls.begin(), calls.end(), "StartLyrapane");
        ASSERT_NE(editor, calls.end());
        // Counts only the opens before the editor's start. One is right in both cases: the song
        // itself, or the empty song after the broken file has been given up. An empty song opened
        // ahead of the good one would make it two.
        const auto opensBefore = std::count_if(calls.begin(), editor, [](const std::string& call) {
            return call.rfind("Open ", 0) == 0;
        });
        EXPECT_EQ(opensBefore, 1);
        // Looked at after InitInstance has returned, so leftovers count whether the song opened or
        // not. rfind with position 0 tests only the start of the name, and npos means that the
        // prefix isn't there.
        for (const auto& entry : std::filesystem::directory_iterator(s.root.File("temp")))
            EXPECT_EQ(entry.path().filename().string().rfind("VL4Import-", 0), std::string::npos)
                << entry.path();
    }
}
