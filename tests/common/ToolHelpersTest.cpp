// The external tool helpers against the real converter, the clipboard and
// dialog seams, and the empty song file.
#include <gtest/gtest.h>
#include <QDir>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ProcessTestSupport.h"
#include "ToneWav.h"
#include "aacenc/AacQualityTable.h"
#include "common/ConsolePipe.h"
#include "common/FileHelpers.h"
#include "common/ProcessRunner.h"
#include "common/ToolHelpers.h"
#include "platform/sys/IniFile.h"
#include "widgets/DialogSink.h"
#include "platform/ui/MessageSink.h"
#include "platform/ui/Clipboard.h"
#include "widgets/FileDialogs.h"

using vl4::test::ReadFile;
using vl4::test::RecordingWindow;
using vl4::test::TempFolder;
using vl4::test::WriteFile;
using vl4::test::WriteScript;

namespace {

// Settings whose Temp folder is the test's folder, and the system's converter.
class ToolSettings {
public:
    // Convert spells the same path out as a literal of its own, so a converter in another place
    // means changing both.
    static constexpr const char* kConverter = "/usr/bin/ffmpeg";
    explicit ToolSettings(const TempFolder& t) : path(t.File("Veltrano4.ini")) {
        // path is initialized before this body runs, so the setting lands in the test's own INI
        // file. The helpers find it there when a test passes settings.path to GetFolderSetting.
        vl4::sys::WriteProfileString(kSettingsSection, "TempFilePath", t.Path() + "/", path);
    }
    const std::string path;
};

// Makes a media file with the real converter; fails the test when it cannot.
void Convert(const std::vector<std::string>& args) {
    std::string output;
    // With the log level at error a good run prints nothing, which the empty-output check below
    // relies on. -nostdin keeps the converter off the test's own input, and -y overwrites without
    // a question nobody could answer.
    std::vector<std::string> all = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    // ASSERT_EQ returns only from this helper, which is why it is void. The calling test records
    // the failure but runs on with the media file not made.
    ASSERT_EQ(RunAndCapture(nullptr, {}, "/usr/bin/ffmpeg", all, &output), 1);
    ASSERT_EQ(output, "") << output;
}

}  // namespace

TEST(ToolHelpers, DurationFieldOfTheConverterOutput) {
    struct Case {
        const char* output;
        double seconds;
    };
    // Hours, minutes and seconds are added up: 00:03:25.47 is 3 x 60 + 25.47 = 205.47, and
    // 01:02:03.50 is 3600 + 120 + 3.5 = 3723.5. Text without a full time, be it N/A, cut short or
    // empty, gives 0 and not an error.
    const Case cases[] = {
        {"  Duration: 00:03:25.47, start: 0.000000, bitrate: 1411 kb/s\n", 205.47},
        {"Input #0\n  Duration: 01:02:03.50, start", 3723.5},
        {"  Duration: N/A, start: 0.000000, bitrate: N/A\n", 0.0},
        {"no such line at all\n", 0.0},
        {"  Duration: 00", 0.0},
        {"", 0.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(ParseConverterDuration(c.output), c.seconds, 1e-9) << c.output;
}

TEST(ToolHelpers, MediaDurationFromTheRealConverter) {
    TempFolder t;
    ToolSettings settings(t);
    // A hostile name: blanks, quotes, a semicolon, $(...) and a leading "-".
    const std::string wav = t.File("-song \"one\"; $(touch ran).wav");
    WriteFile(wav, vl4::test::ToneWavBytes(2.5));
    const std::string mp3 = t.File("tone.mp3");
    const std::string mp4 = t.File("clip with sound.mp4");
    // The "file:" prefix makes the converter take everything after it as a file name, so a colon
    // in the path is not read as the end of a protocol name.
    Convert({"-i", "file:" + wav, "-c:a", "libmp3lame", "-b:a", "128k", mp3});
    // The picture is generated, so no video file is needed. -t 2 cuts the 2.5 second tone to the
    // length of the picture, which is why the loop below expects 2.0 for this file and 2.5 for the
    // others.
    Convert({"-f", "lavfi", "-i", "color=c=black:s=64x64:r=10:d=2", "-i", "file:" + wav, "-t", "2", "-c:v", "mpeg4",
             "-c:a", "aac", "-shortest", mp4});

    struct Case {
        std::string path;
        double seconds;
    };
    for (const Case& c : {Case{wav, 2.5}, Case{mp3, 2.5}, Case{mp4, 2.0}}) {
        RecordingWindow window;
        // Starts at a value no real duration can have, so a call that returns 1 without setting it
        // is caught.
        double seconds = -1.0;
        EXPECT_EQ(GetMediaDuration(&window, ToolSettings::kConverter, c.path, seconds), 1) << c.path;
        // Compressed sound is stored in whole frames with some padding, so its length can differ
        // slightly from the source's. The comparison allows a tenth of a second.
        EXPECT_NEAR(seconds, c.seconds, 0.1) << c.path;
        // front() and back() on an empty vector are undefined, so the test has to stop here if no
        // message came.
        ASSERT_FALSE(window.received.empty());
        EXPECT_EQ(window.received.front().msg, WM_CONSOLEOUTPUT);
        // The done message must be the last one: a window that stops listening on it would lose
        // output arriving later.
        EXPECT_EQ(window.received.back().msg, WM_CONSOLEDONE);
    }
    EXPECT_NE(::access(t.File("ran").c_str(), F_OK), 0);

    // A file the converter cannot read: 0, the value untouched.
    double seconds = -1.0;
    // Works without a window too: a null one is passed, and the result comes only through the
    // return value and seconds.
    EXPECT_EQ(GetMediaDuration(nullptr, ToolSettings::kConverter, t.File("missing.wav"), seconds), 0);
    WriteFile(t.File("noise.wav"), "not a sound file at all");
    EXPECT_EQ(GetMediaDuration(nullptr, ToolSettings::kConverter, t.File("noise.wav"), seconds), 0);
    // One check covers both failed calls, since they were given the same variable and neither may
    // write to it.
    EXPECT_EQ(seconds, -1.0);
    // g_consoleText is shared by the helpers and outlives the call. ShowConverterError takes no
    // text argument, so it depends on the failed run's output still being there.
    EXPECT_NE(g_consoleText.find("noise.wav"), std::string::npos) << "the failed run stays for the error report";
}

TEST(ToolHelpers, ConverterErrorReport) {
    const std::string tail = "[in] Invalid data found when processing input\r\nsecond line\r\n";
    // The banner is cut up to and including its "built with" line and CR LF becomes LF, so just
    // the two lines of tail remain. The next check does the same with the "built on" wording and
    // plain LF input.
    EXPECT_EQ(ConverterErrorText("ffmpeg version 5.1\r\n  built with gcc 12\r\n" + tail),
              "[in] Invalid data found when processing input\nsecond line\n");
    EXPECT_EQ(ConverterErrorText("ffmpeg version 3\n  built on Jan  1 2015 with gcc\nonly this\n"), "only this\n");
    // Without a banner the whole output is the report.
    EXPECT_EQ(ConverterErrorText("cannot start /x/ffmpeg\r\n"), "cannot start /x/ffmpeg\n");

    // The real converter's failure, shown in the program's box and kept in FFMpegErrorOut.txt.
    TempFolder t;
    ToolSettings settings(t);
    {
        // The pipe has a block of its own, so it is already destroyed when the report is made. The
        // report works from g_consoleText alone.
        CMyConsolePipe pipe(1, nullptr, 0);
        // 0 here means that the converter was started, not that it succeeded. The absent source is
        // only noticed by the running process, so the wait below must finish before its output is
        // used.
        ASSERT_EQ(pipe.Create({ToolSettings::kConverter, "-i", "file:" + t.File("absent.wav"), t.File("out.wav")}), 0);
        WaitForConsolePipe(pipe);
    }
    // The sink is not passed to anything: creating it is what catches the message boxes, so it
    // must exist before ShowConverterError is called.
    vl4::ui::ScriptedMessageSink sink;
    // The value stored under TempFilePath is asked for as "Temp". It decides where the error file
    // goes, which the last check reads from the test's folder.
    ShowConverterError(nullptr, GetFolderSetting(settings.path, "Temp"));
    ASSERT_EQ(sink.shown.size(), 1u);
    const vl4::ui::MessageBoxRequest& box = sink.shown[0];
    EXPECT_EQ(box.caption, "Veltrano 4");
    EXPECT_EQ(box.style, vl4::ui::mb::kOk);
    const std::string lead = "The conversion command failed.  The output from the converter is:\n\n";
    // rfind with position 0 can match only at the start, so this tests that the text begins with
    // lead.
    ASSERT_EQ(box.text.rfind(lead, 0), 0u);
    EXPECT_EQ(box.text.find("built with"), std::string::npos);
    EXPECT_NE(box.text.find("No such file or directory"), std::string::npos) << box.text;
    // The box leaves the banner out, but the file keeps the whole console text, with CR LF line
    // ends and one more line end added.
    EXPECT_EQ(ReadFile(t.File(kConverterErrorFileName)), ToCrLf(g_consoleText) + "\r\n");
}

// In a temp folder that others can write, a link planted at the empty song's
// name must not make us write, or create, the file it points at.
TEST(ToolHelpers, EmptySongReplacesALinkPlantedAtItsNameWithoutFollowingIt) {
    // The two targets catch different mistakes: with an existing one, writing through the link
    // would change its contents; with a dangling one, it would create the file.
    for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "link to a file" : "dangling link");
        TempFolder t, elsewhere;
        const std::string victim = elsewhere.File("precious.txt");
        if (targetExists) WriteFile(victim, "the user's own data");
        const std::string path = t.File(kEmptySongFileName);
        ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
        EXPECT_EQ(WriteEmptyWav(path), "ERROR_NONE");
        struct stat st {};
        // lstat looks at the name itself. stat would follow a link that is still there and
        // describe its target as a regular file.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The song has no samples, so the file is just its 44 byte header.
        EXPECT_EQ(st.st_size, 44);
        if (targetExists) EXPECT_EQ(ReadFile(victim), "the user's own data");
        else EXPECT_FALSE(FileExistsStr(victim));
        // Nothing else may be left in the folder, such as a helper file used for the replacement.
        // Hidden covers names with a leading dot, and System covers broken links, which a plain
        // listing would leave out.
        EXPECT_EQ(QDir(QString::fromStdString(t.Path())).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{kEmptySongFileName});
    }
}

TEST(ToolHelpers, EmptySongFile) {
    TempFolder t;
    const unsigned char expected[44] = {'R', 'I', 'F', 'F', 36,  0,    0,    0,   'W', 'A', 'V', 'E', 'f', 'm', 't',
                                        ' ', 16,  0,   0,   0,   1,    0,    2,   0,   68,  172, 0,   0,   16,  177,
                                        2,   0,   4,   0,   16,  0,    'd',  'a', 't', 'a', 0,   0,   0,   0};
    const std::string path = t.File(kEmptySongFileName);
    WriteFile(path, std::string(5000, 'x'));  // an older, longer file is cut to the header
    EXPECT_EQ(WriteEmptyWav(path), "ERROR_NONE");
    // The length is given because the header holds zero bytes; a string built from the pointer
    // alone would end at the first of them.
    EXPECT_EQ(ReadFile(path), std::string(reinterpret_cast<const char*>(expected), 44));

    std::string output;
    // The bytes are already checked, so this asks a separate program whether it accepts a file
    // with no samples and reads the intended format from it.
    ASSERT_EQ(RunAndCapture(nullptr, {}, "/usr/bin/ffprobe",
                            {"-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels", "-of",
                             "default=nw=1", "file:" + path},
                            &output),
              1);
    EXPECT_EQ(output, "codec_name=pcm_s16le\nsample_rate=44100\nchannels=2\n");

    vl4::test::FullableFolder locked;
    locked.Lock();
    EXPECT_EQ(WriteEmptyWav(locked.File("Untitled.wav")),
              "Was not able to Open the WAVE File for writing (permissions problem?).");
    locked.Release();
    // A folder that does not exist gives the same text as a locked one, so a caller cannot tell
    // the two causes apart by the result.
    EXPECT_EQ(WriteEmptyWav(t.File("no folder/Untitled.wav")),
              "Was not able to Open the WAVE File for writing (permissions problem?).");
}

TEST(ToolHelpers, AudioClipboardText) {
    TempFolder t;
    vl4::ui::MemoryClipboard clipboard;
    const std::string clip = t.File("clip 20240101.wav");
    WriteFile(clip, "RIFF");

    // The copy: an empty plain text first, then the prefixed path beside it.
    SetClipboardText(CF_TEXT, "");
    // The order matters: setting CF_TEXT drops the private text, as the end of this test shows, so
    // the prefixed path has to be set second or the paste would find nothing.
    SetClipboardText(CF_DSPTEXT, "VL4Copy: " + clip);
    EXPECT_EQ(clipboard.plain, "");
    EXPECT_EQ(clipboard.mime, kDspTextMimeType);
    EXPECT_EQ(clipboard.privateText, "VL4Copy: " + clip);
    EXPECT_EQ(PasteClipFromClipboard(CF_DSPTEXT), clip);

    // The private text does not empty the clipboard: a plain text stays beside it.
    SetClipboardText(CF_TEXT, "some words");
    SetClipboardText(CF_DSPTEXT, "VL4Copy: " + clip);
    EXPECT_EQ(clipboard.plain, "some words");
    // Asks for the plain text this time. "some words" has no prefix and names no existing file, so
    // it gives an empty result although a valid clip lies beside it.
    EXPECT_EQ(PasteClipFromClipboard(CF_TEXT), "");

    struct Case {
        std::string text;
        std::string result;
    };
    // A leading prefix is removed if it matches exactly, and what is left must be an existing
    // file. The clip's name has a blank in it, so the path must be taken up to its end and not to
    // the next blank.
    const Case cases[] = {
        {"VL4Copy: " + clip, clip},
        {clip, clip},                               // a plain path of an existing file
        {"VL4Copy: " + t.File("deleted.wav"), ""},  // the file is gone
        {"vl4copy: " + clip, ""},                   // the prefix is exact
        {"VL4Copy: " + t.Path(), ""},               // a folder is no file
        {"", ""},
    };
    for (const Case& c : cases) {
        // Each call replaces the private text of the case before, so the cases need no clearing
        // between them.
        SetClipboardText(CF_DSPTEXT, c.text);
        EXPECT_EQ(PasteClipFromClipboard(CF_DSPTEXT), c.result) << c.text;
    }
    SetClipboardText(CF_TEXT, "");
    EXPECT_EQ(PasteClipFromClipboard(CF_DSPTEXT), "") << "emptying the clipboard drops the private text";
}

TEST(ToolHelpers, ExternalPlayerGetsOneFileArgument) {
    TempFolder t;
    ToolSettings settings(t);
    const std::string record = t.File("player-args.txt");
    // The script writes the argument count and then each argument, with a "|" after each. It
    // writes to a .tmp file and renames it, so the polling below never reads a half-written
    // record.
    const std::string player = WriteScript(t.File("fake player.sh"), "printf '%s|' \"$#\" \"$@\" > \"" + record + ".tmp\"\nmv \"" +
                                                                 record + ".tmp\" \"" + record + "\"\n");
    const std::string media = t.File("-x $(touch ran); \"a\".mp3");
    // The blanks, tab and line end around the path must be trimmed, while the blanks inside it
    // stay part of the one argument.
    OpenWithProgram(nullptr, player, "  " + media + "\t\r\n");
    std::string args;
    // OpenWithProgram does not wait for the player, so the record is polled. The lambda also
    // stores what it read in args for the next check.
    EXPECT_TRUE(vl4::test::WaitUntil([&] { return !(args = ReadFile(record)).empty(); })) << "the player ran";
    EXPECT_EQ(args, "1|file:" + media + "|");
    EXPECT_NE(::access(t.File("ran").c_str(), F_OK), 0);

    EXPECT_EQ(PlayerArgumentFor("https://example.org/a.mp4"), "https://example.org/a.mp4");
    // A web address passes unchanged, but "concat:" is a protocol of the converter's family of
    // tools. With "file:" in front, the text can only be a file name.
    EXPECT_EQ(PlayerArgumentFor("concat:a|b"), "file:concat:a|b");
    EXPECT_EQ(PlayerArgumentFor(" \t"), "");
    ::unlink(record.c_str());
    OpenWithProgram(nullptr, player, "   ");  // nothing to play: nothing starts
    // That nothing starts cannot be polled for. The old record was deleted first, and this pause
    // gives a wrongly started player time to write a new one.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(ReadFile(record).empty());
}

TEST(ToolHelpers, FolderPickerAndSaveAs) {
    TempFolder t;
    ToolSettings settings(t);
    vl4::sys::WriteProfileString(kSettingsSection, "ProjectFilePath", t.Path() + "/projects/", settings.path);
    vl4::ui::ScriptedDialogSink dialogs;
    vl4::ui::ScriptedMessageSink messages;

    // Answers are queued before the call that uses them. This one ends in a slash, and the picker
    // must return the folder without it.
    dialogs.QueueAnswer(t.Path() + "/");
    EXPECT_EQ(BrowseForFolder(nullptr, "/start here"), t.Path());
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, vl4::ui::FileDialogRequest::Folder);
    EXPECT_EQ(dialogs.asked[0].caption, "Please select the location for the new files:");
    EXPECT_EQ(dialogs.asked[0].folder, "/start here");
    EXPECT_TRUE(messages.shown.empty());

    dialogs.QueueAnswer(std::nullopt);
    EXPECT_EQ(BrowseForFolder(nullptr, t.Path()), "");
    EXPECT_TRUE(messages.shown.empty()) << "cancel says nothing";

    // The dialog may return a folder that is gone by then, so the path is checked after the
    // choice. The user gets a warning and the caller the same empty string as on cancel.
    dialogs.QueueAnswer(t.File("deleted meanwhile"));
    EXPECT_EQ(BrowseForFolder(nullptr, t.Path()), "");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Veltrano 4");
    EXPECT_EQ(messages.shown[0].style, vl4::ui::mb::kIconWarning);
    EXPECT_EQ(messages.shown[0].text,
              "The chosen path can not be used to store computer files.  Please pick a directory that is on a "
              "physical hard drive.");

    dialogs.QueueAnswer(t.File("projects/song.wav"));
    EXPECT_EQ(SaveFileAsDialog(nullptr, GetFolderSetting(settings.path, "Project")), t.File("projects/song.wav"));
    // This refers into dialogs.asked, which another dialog call may grow and move. The checks on
    // save therefore come before the last call.
    const vl4::ui::FileDialogRequest& save = dialogs.asked.back();
    EXPECT_EQ(save.kind, vl4::ui::FileDialogRequest::Save);
    EXPECT_EQ(save.caption, "Save File As...");
    EXPECT_EQ(save.folder, t.Path() + "/projects");
    EXPECT_EQ(save.filter, "WAV File (*.wav);;MP3 File (*.mp3)");
    EXPECT_EQ(save.defaultExtension, "wav");
    // No answer is queued any more, which counts as a cancel and gives an empty path.
    EXPECT_EQ(SaveFileAsDialog(nullptr, GetFolderSetting(settings.path, "Project")), "");
}

TEST(ToolHelpers, AacQualityTableRows) {
    // Stops the test if the count differs, since the loop below indexes the table with a fixed 7.
    ASSERT_EQ(kAacQualityRowCount, 7u);
    // The order of the rows is checked too, not just their contents: GetFaacOptions falls back to
    // the first row for a rate the table does not list.
    const std::pair<const char*, int> rows[] = {
        {"-q 130 -c 22000 --mpeg-vers 4", 218}, {"-q 120 -c 20000 --mpeg-vers 4", 194},
        {"-q 110 -c 18000 --mpeg-vers 4", 158}, {"-q 100 -c 16000 --mpeg-vers 4", 129},
        {"-q 90 -c 14000 --mpeg-vers 4", 103},  {"-q 80 -c 12000 --mpeg-vers 4", 79},
        {"-q 70 -c 10000 --mpeg-vers 4", 62},
    };
    for (std::size_t i = 0; i < 7; ++i) {
        // The options are C strings, so STREQ compares their text; EXPECT_EQ would compare the
        // pointers.
        EXPECT_STREQ(kAacQualityTable[i].options, rows[i].first);
        EXPECT_EQ(kAacQualityTable[i].kbps, rows[i].second);
    }
}
