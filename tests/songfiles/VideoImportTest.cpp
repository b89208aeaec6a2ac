// The import of a video's sound track: the progress read from the converter's
// output, the converter's arguments for awkward names, a real H.264 + AAC video
// made by ffmpeg, a video without sound, and Cancel in the middle of a run.
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

#include "TestSupport.h"
#include "common/ConsolePipe.h"
#include "common/FileHelpers.h"
#include "common/ToolHelpers.h"
#include "platform/sys/IniFile.h"
#include "platform/ui/MessageSink.h"
#include "songfiles/VideoImport.h"

using vl4::test::TempFolder;

namespace {

// Signal 0 only asks whether the pid exists, and a child that has ended but is not yet waited for
// still answers. So the state letter in /proc decides as well: a zombie, Z, counts as not alive.
// If the stat file is already gone, the text is empty and the answer is false.
bool ProcessAlive(long pid) {
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold blanks or a ")", so the last one
    // is sought. In "123 (sh) S 1" it is at index 7 and the state letter at 9.
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// The path comes back so that the script can be handed on directly as the converter. Without the
// execute bits it could not be started as a program.
std::string WriteScript(const std::string& path, const std::string& body) {
    vl4::test::WriteFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

// The temp folder and the converter of one test.
struct ImportSetup {
    // Must stay ahead of temp, whose initializer calls root.File(): members are built in the order
    // of their declaration.
    TempFolder root;
    vl4::ui::ScriptedMessageSink messages;
    std::string converter;
    std::string temp = root.File("temp");
    explicit ImportSetup(const std::string& converterPath) : converter(converterPath) {
        std::filesystem::create_directories(temp);
    }
};

// Builds a video from ffmpeg's own test picture and, if wanted, a 440 Hz tone, so no media file
// has to be kept with the tests. The path must hold no single quote, since that is what encloses
// each argument for the shell. True means that ffmpeg ended with 0 and the file is not empty; the
// size is asked for only after a good exit.
bool MakeVideo(const std::string& path, bool withSound, double seconds) {
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc=size=64x48:rate=10:duration=" + std::to_string(seconds)};
    // Without this second input the file gets a picture stream alone, which is what the test of a
    // silent video needs.
    if (withSound) {
        for (const char* a : {"-f", "lavfi", "-i"}) args.emplace_back(a);
        args.push_back("sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds));
        for (const char* a : {"-c:a", "aac"}) args.emplace_back(a);
    }
    // ffmpeg applies options to the next file named, so these have to follow the inputs and
    // precede the output path.
    for (const char* a : {"-c:v", "libx264", "-pix_fmt", "yuv420p"}) args.emplace_back(a);
    args.push_back(path);
    std::string cmd;
    for (const std::string& a : args) cmd += "'" + a + "' ";
    return std::system((cmd + ">/dev/null 2>&1").c_str()) == 0 && std::filesystem::file_size(path) > 0;
}

}  // namespace

// The time counts only after a blank and "time=", either as plain seconds or as h:m:s. Whatever
// does not parse gives 0.0, while a negative h:m:s time keeps its sign.
TEST(VideoImportProgress, ReadsTheTimeInEitherForm) {
    struct Case {
        const char* piece;
        double seconds;
    };
    // 01:02:03.50 is 3600 + 120 + 3.5 = 3723.5. 9999999999.5 is still taken, but 99999999999 gives
    // 0. Where a piece holds two times the first one wins, so a caller that wants the latest must
    // split the output into lines before parsing.
    const Case cases[] = {
        {"size=     512kB time=42.50 bitrate= 98.7kbits/s", 42.5},
        {"size=    7424kB time=00:00:42.50 bitrate=1411.2kbits/s speed= 211x", 42.5},
        {"frame=  1 fps=0.0 q=-1.0 size= 1kB time=01:02:03.50 bitrate=", 3723.5},
        {"size= 1kB time=00:00:00.00 bitrate=", 0.0},
        {"size=N/A time=-00:00:00.02 bitrate=N/A", -0.02},
        {"size=N/A time=N/A bitrate=N/A", 0.0},
        {"time=42.50 without the blank before it", 0.0},
        {"no progress here", 0.0},
        {" time=1e10", 0.0},
        {" time=99999999999", 0.0},
        {" time=9999999999.5", 9999999999.5},
        {" time=12:", 0.0},
        {" time=12:30", 0.0},
        {" time=00:-1:05", 0.0},
        {" time=inf", 0.0},
        {" time=5.5 then time=7.5", 5.5},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseImportProgressSeconds(c.piece), c.seconds) << c.piece;

    EXPECT_EQ(ImportProgressText(42.5, 170.0), "42.5 of 170.0 Seconds");
    // The text is not limited to the total, so 3.2 of 1.0 may stand there. 3.25 is exact in
    // binary, and such a tie rounds to the even digit, 3.2.
    EXPECT_EQ(ImportProgressText(3.25, 1.0), "3.2 of 1.0 Seconds");
    // The bar runs to 10000: 42.5 / 170 is a quarter, so 2500.
    EXPECT_EQ(ImportProgressPosition(42.5, 170.0), 2500);
    // 3.0 of 1.0 would be 30000 and is held at the bar's end.
    EXPECT_EQ(ImportProgressPosition(3.0, 1.0), 10000);
}

// One read of the converter's output can hold several progress lines: the window shows the latest.
TEST(VideoImport, TheLatestOfSeveralProgressLinesInOneReadIsShown) {
    TempFolder tools;
    // The script plays both roles of the converter. A call that does not begin with -nostdin gets
    // the duration and exit code 1; the other is the conversion. The loop leaves the last argument
    // in out, and "file:" is cut off to get the path. A single printf writes both progress lines,
    // each ended by a carriage return as ffmpeg does it.
    const std::string fake = WriteScript(tools.File("ffmpeg"),
                                         "[ \"$1\" = -nostdin ] || { echo '  Duration: 00:00:10.00, start: 0'; exit 1; }\n"
                                         "for a; do out=$a; done\n"
                                         "printf 'RIFFdata' > \"${out#file:}\"\n"
                                         "printf 'size= 0kB time=00:00:01.00 bitrate=\\rsize= 1kB time=00:00:09.00 "
                                         "bitrate=\\r'\n");
    ImportSetup setup(fake);
    const std::string input = setup.root.File("in.mp4");
    const std::string output = setup.root.File("out.wav");
    // The content does not matter, because the script never reads its input.
    vl4::test::WriteFile(input, "x");
    VideoImportProgressDlg dlg(0, "Extracting Audio From Video", "Importing:", "Saving to", input, output,
                               setup.converter, "-vn", nullptr);
    ASSERT_EQ(dlg.Run(), 1);
    // 9.0 of 10.0 seconds is 9000; had the first line been shown, this would be 1000.
    EXPECT_EQ(dlg.Bar()->value(), 9000);
    EXPECT_EQ(dlg.ProgressText()->text().toStdString(), "9.0 of 10.0 Seconds");
}

// Names with blanks, quotes, "$(...)" and backticks reach the converter whole,
// each as one argument, and nothing in them runs.
TEST(VideoImport, AwkwardNamesReachTheConverterWhole) {
    TempFolder tools;
    const std::string log = tools.File("args.log");
    // Logs one argument per line, so a name split at a blank would show up as extra lines. The
    // call for the duration leaves before the logging, so the log holds the conversion's arguments
    // alone.
    const std::string fake = WriteScript(tools.File("ffmpeg"),
                                         "[ \"$1\" = -nostdin ] || { echo '  Duration: 00:00:10.00, start: 0'; exit 1; }\n"
                                         "for a; do printf '%s\\n' \"$a\" >> '" + log + "'; done\n"
                                         "for a; do out=$a; done\n"
                                         "printf 'RIFFdata' > \"${out#file:}\"\n"
                                         "printf 'size= 1kB time=00:00:05.00 bitrate=\\r'\n");
    ImportSetup setup(fake);
    // If a shell ever saw this name, the touch commands would run and leave files behind, which
    // the checks at the end look for.
    const std::string input = setup.root.File("my \"clip\" $(touch pwned) `touch pwned2`.mp4");
    const std::string output = setup.root.File("out 'it' $HOME.wav");
    vl4::test::WriteFile(input, "not really a video");

    // The options are one string that the import splits itself: the double blank must not yield an
    // empty argument, and the quotes around -metadata must vanish.
    ASSERT_EQ(ExtractAudioFromVideo(nullptr, "Veltrano 4", setup.converter, "-vn  -acodec pcm_s16le \"-metadata\" title=x", input,
                                    output, setup.temp),
              1);
    // Order matters here: the whitelists must precede -i to apply to the input, and the caller's
    // options stand between input and output. The "file:" prefix makes ffmpeg take a name as a
    // plain path, even if a colon in it looks like a protocol.
    EXPECT_EQ(vl4::test::ReadFile(log), "-nostdin\n-y\n-protocol_whitelist\nfile\n-format_whitelist\n"
                                        "wav,w64,aiff,mp3,aac,mov,asf,ogg,flac,avi,mpeg,mpegts,flv,rm,matroska\n-i\nfile:" +
                                            input +
                                            "\n-vn\n-acodec\npcm_s16le\n-metadata\ntitle=x\nfile:" + output + "\n");
    EXPECT_EQ(vl4::test::ReadFile(output), "RIFFdata");
    // The names given to touch are relative, so the files would appear in the directory the test
    // runs in.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned2"));
    EXPECT_TRUE(setup.messages.shown.empty());
}

// A real video: the sound track arrives as the WAV the options ask for, and the
// bar and its text follow the converter's progress.
TEST(VideoImport, ARealVideosSoundTrackWithProgress) {
    ImportSetup setup("/usr/bin/ffmpeg");
    const std::string video = setup.root.File("clip one.mp4");
    ASSERT_TRUE(MakeVideo(video, true, 3.0));
    const std::string wav = setup.root.File("clip one.wav");

    VideoImportProgressDlg dlg(0, "Extracting Audio From Video", "Importing:", "Saving to \"" + wav + "\"", video, wav,
                               setup.converter, "-vn -acodec pcm_s16le -ar 44100 -ac 2", nullptr);
    std::vector<int> bar;
    std::string lastText;
    // Called from within Run(), so the values are caught while the converter is at work. Both
    // variables are captured by reference and must outlive that call.
    dlg.onProgress = [&] {
        bar.push_back(dlg.Bar()->value());
        lastText = dlg.ProgressText()->text().toStdString();
    };
    ASSERT_EQ(dlg.Run(), 1);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Extracting Audio From Video");
    // Has to stop the test when nothing was reported, since back() on an empty vector is
    // undefined.
    ASSERT_FALSE(bar.empty());
    // The last progress line may come a little before the end: 2.7 of 3.0 seconds already gives
    // 9000.
    EXPECT_GE(bar.back(), 9000);
    // Only the total is compared, because the time done varies from run to run. Should " of " be
    // missing, substr throws and the test fails.
    EXPECT_EQ(lastText.substr(lastText.find(" of ")), " of 3.0 Seconds");

    // libsndfile wants the format field zero when a file is opened for reading.
    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    // The tone was made at 48000 Hz in mono, so 44100 and two channels show that the options took
    // effect.
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 2);
    // The tolerance leaves room for the padding AAC adds, as it codes in whole blocks of samples.
    EXPECT_NEAR(static_cast<double>(info.frames) / 44100.0, 3.0, 0.1);
}

// A video without a sound track leaves no output: the converter's own words
// are shown, and the import says it failed.
TEST(VideoImport, AVideoWithoutSoundIsRefused) {
    ImportSetup setup("/usr/bin/ffmpeg");
    const std::string video = setup.root.File("silent.mp4");
    ASSERT_TRUE(MakeVideo(video, false, 1.0));
    const std::string wav = setup.root.File("silent.wav");
    // -vn drops the picture, and with no sound there is no stream left to write, so the converter
    // itself gives up.
    EXPECT_EQ(ExtractAudioFromVideo(nullptr, "Veltrano 4", setup.converter, "-vn -acodec pcm_s16le -ar 44100 -ac 2",
                                    video, wav, setup.temp),
              0);
    ASSERT_EQ(setup.messages.shown.size(), 1u);
    const auto& m = setup.messages.shown[0];
    EXPECT_EQ(m.caption, "Veltrano 4");
    // rfind with position 0 looks only at the very start, so this tests for a prefix.
    EXPECT_EQ(m.text.rfind("The conversion command failed.  The output from the converter is:\n\n", 0), 0u) << m.text;
    // These words are ffmpeg's own, which shows that its output follows the import's heading.
    EXPECT_NE(m.text.find("does not contain any stream"), std::string::npos) << m.text;
    EXPECT_FALSE(std::filesystem::exists(wav) && std::filesystem::file_size(wav) > 0);
}

// A playlist named as a video would have the converter read the files it
// lists: it is refused like any file that is no video, and nothing is made.
TEST(VideoImport, APlaylistNamedAsAVideoPullsInNoOtherFile) {
    ImportSetup setup("/usr/bin/ffmpeg");
    const std::string other = setup.root.File("private.wav");
    // A proper WAV of one second: if a playlist did pull it in, the conversion could succeed, so a
    // failure cannot be blamed on bad sound data.
    ASSERT_TRUE(vl4::test::WriteStereoWav(other, 44100, 44100, [](int) { return std::make_pair(0.25f, 0.25f); }));
    // Two forms of ffmpeg's concat list and one HLS list. Neither format is in the whitelist the
    // import passes, whatever the file's extension says.
    const std::pair<const char*, std::string> playlists[] = {
        {"clip.mp4", "ffconcat version 1.0\nfile private.wav\n"},
        {"clip.avi", "ffconcat version 1.0\nfile 'private.wav'\nduration 1\n"},
        {"clip.mov", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nprivate.wav\n#EXT-X-ENDLIST\n"},
    };
    for (const auto& [name, text] : playlists) {
        SCOPED_TRACE(name);
        const std::string video = setup.root.File(name);
        vl4::test::WriteFile(video, text);
        const std::string wav = setup.root.File("out.wav");
        // One sink serves all rounds, and the count of 1 below is meant for this round alone.
        setup.messages.shown.clear();
        EXPECT_EQ(ExtractAudioFromVideo(nullptr, "Veltrano 4", setup.converter, "-vn -acodec pcm_s16le -ar 44100 -ac 2",
                                        video, wav, setup.temp),
                  0);
        EXPECT_FALSE(std::filesystem::exists(wav) && std::filesystem::file_size(wav) > 0);
        ASSERT_EQ(setup.messages.shown.size(), 1u);
        EXPECT_EQ(setup.messages.shown[0].text.rfind("The conversion command failed.", 0), 0u);
        // An output left by this round must not be there for the next one; removing a missing file
        // does no harm.
        std::remove(wav.c_str());
    }
}

// Cancel while the converter runs: that converter ends, its partial output is
// deleted, the caller hears "Import cancelled.", and the next import runs.
TEST(VideoImport, CancelEndsTheConverterAndLeavesNoFile) {
    TempFolder tools;
    // After its first progress line the script stays busy for 300 seconds, unless a file named
    // like the output plus ".quick" exists; then it ends with 0. exec puts sleep in the shell's
    // place under the same pid, so ending that pid ends the whole converter and no child is left
    // over.
    const std::string fake = WriteScript(tools.File("ffmpeg"),
                                         "[ \"$1\" = -nostdin ] || { echo '  Duration: 00:00:10.00, start: 0'; exit 1; }\n"
                                         "for a; do out=$a; done\n"
                                         "printf 'partial' > \"${out#file:}\"\n"
                                         "printf 'size= 1kB time=00:00:01.00 bitrate=\\r'\n"
                                         "[ -e \"${out#file:}.quick\" ] && exit 0\n"
                                         "exec sleep 300\n");
    ImportSetup setup(fake);
    const std::string input = setup.root.File("in.mp4");
    const std::string output = setup.root.File("out.wav");
    vl4::test::WriteFile(input, "x");

    // Kept outside the block because the checks on them come after the window is destroyed.
    long pid = 0;
    std::string shownText;
    {
        VideoImportProgressDlg dlg(1, "Extracting Audio From Video", "Importing:", "Saving to", input, output,
                                   setup.converter, "-vn", nullptr);
        dlg.onProgress = [&] {
            // The pid has to be taken here, while the child is running. The click then comes from
            // inside Run(), as a user's would.
            pid = dlg.ChildProcessId();
            shownText = dlg.ProgressText()->text().toStdString();
            EXPECT_EQ(dlg.Bar()->value(), 1000);
            dlg.CancelButton()->click();
        };
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(dlg.Run(), 0);
        // Far less than the converter would run on for: the cancel did not wait for its end.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }
    EXPECT_EQ(shownText, "1.0 of 10.0 Seconds");
    // ProcessAlive(0) is false as well, so without this the next check would pass even if no
    // converter had been seen.
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(ProcessAlive(pid));
    EXPECT_FALSE(std::filesystem::exists(output));
    // A request left standing could reach into the import that follows.
    EXPECT_EQ(importCancelRequested, 0);

    // Through the main window's operation, then once more to the end.
    vl4::test::WriteFile(output + ".quick", "");
    EXPECT_EQ(ExtractAudioFromVideo(nullptr, "Veltrano 4", setup.converter, "-vn", input, output, setup.temp), 1);
    // This time the script ended with 0, so the same bytes are a finished output and are kept.
    EXPECT_EQ(vl4::test::ReadFile(output), "partial");
    EXPECT_TRUE(setup.messages.shown.empty());
}

// ExtractAudioFromVideo makes its own window and returns only when the import is over, so the test
// cannot hold the dialog directly. A timer looks for it among the top-level windows while the
// import's event loop runs.
TEST(VideoImport, CancelThroughTheMainWindowsOperationSaysSo) {
    TempFolder tools;
    // The first call fails without printing a duration, which forces the case of an unknown total.
    // The time comes in the plain form, 2.00.
    const std::string fake = WriteScript(tools.File("ffmpeg"),
                                         "[ \"$1\" = -nostdin ] || exit 1\n"
                                         "printf 'size= 1kB time=2.00 bitrate=\\r'\n"
                                         "exec sleep 30\n");
    ImportSetup setup(fake);
    const std::string input = setup.root.File("in.mp4");
    vl4::test::WriteFile(input, "x");
    // The Cancel button of whichever import window is showing.
    QObject context;
    // A later tick may still find the window after the click; the flag keeps it to one click.
    bool clicked = false;
    auto poll = std::make_unique<QTimer>();
    QObject::connect(poll.get(), &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = dynamic_cast<VideoImportProgressDlg*>(w); dlg && !clicked &&
                                                                        !dlg->ProgressText()->text().isEmpty()) {
                // No duration: the total reads 1.0 and the bar stays at its end.
                EXPECT_EQ(dlg->ProgressText()->text().toStdString(), "2.0 of 1.0 Seconds");
                // 2.0 of 1.0 would be 20000 and is held at 10000.
                EXPECT_EQ(dlg->Bar()->value(), 10000);
                clicked = true;
                dlg->CancelButton()->click();
            }
    });
    poll->start(10);
    EXPECT_EQ(ExtractAudioFromVideo(nullptr, "Veltrano 4", setup.converter, "-vn", input, setup.root.File("o.wav"),
                                    setup.temp),
              0);
    // Stops the polling once the import has returned, before the results are checked.
    poll.reset();
    // Shows that the 0 above came after the click and not from an import that failed by itself.
    EXPECT_TRUE(clicked);
    ASSERT_EQ(setup.messages.shown.size(), 1u);
    EXPECT_EQ(setup.messages.shown[0].caption, "Veltrano 4");
    EXPECT_EQ(setup.messages.shown[0].text, "Import cancelled.");
}
