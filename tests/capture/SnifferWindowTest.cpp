// The video page address window with a fake downloader tool (a script that
// logs its arguments and prints scripted answers), or the installed tool
// itself, and the media served from 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "capture/SnifferWindowYouTubeDlg.h"
#include "common/FileHelpers.h"
#include "platform/sys/IniFile.h"
#include "widgets/DialogSink.h"
#include "platform/ui/MessageSink.h"

using vl4::test::HttpRequest;
using vl4::test::HttpResponse;
using vl4::test::LocalHttpServer;

namespace {

// The fake tool never opens this address. It only writes it to its log, where the tests look for
// it.
const char* kPage = "https://video.example/watch?v=abc";
// The row marked "(best)" starts with 22, so 22 is the code the window must hand back to the tool
// after --format.
const char* kFormats = "[info] Available formats for abc:\n18 mp4 640x360\n22 mp4 1280x720 (best)\n";
// Long enough that a cut-off download shows: the tests compare the whole saved file with this
// string, not just its start.
const std::string kMedia(150000, 'v');

// Each test gets its own folder, settings file, tool script and media server. The window is driven
// through its real buttons, while the hooks and the scripted sinks stand in for the rest of the
// program and record what the window asked for.
class VideoPageWindow : public ::testing::Test {
protected:
    // The members below are initialised before this body runs, so the paths and the server are
    // ready here although they are declared further down.
    VideoPageWindow() {
        std::filesystem::create_directories(sniffer);
        std::filesystem::create_directories(projects);
        hooks.settingsPath = root.File("settings.ini");
        // The three settings name three different folders, so a test can tell from the Save As
        // dialog's start folder which setting the window used.
        vl4::sys::WriteProfileString(kSettingsSection, "SnifferFilePath", sniffer, hooks.settingsPath);
        vl4::sys::WriteProfileString(kSettingsSection, "ProjectFilePath", projects, hooks.settingsPath);
        vl4::sys::WriteProfileString(kSettingsSection, "TempFilePath", root.Path(), hooks.settingsPath);
        // Each call appends its arguments, one per line, and closes with "---", so the log shows
        // both the number of calls and where each ends. The answers are read from files at every
        // call, which lets a test change them between two clicks without rewriting the script. An
        // unknown first argument is logged and prints nothing.
        vl4::test::WriteFile(tool,
                             "#!/bin/sh\n"
                             "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo ---; } >> '" + argsLog + "'\n"
                             "case \"$1\" in\n"
                             "  --list-formats) cat '" + root.File("formats.txt") + "' ;;\n"
                             "  --get-url) cat '" + root.File("answer.txt") + "' ;;\n"
                             "esac\n");
        ::chmod(tool.c_str(), 0755);
        vl4::test::WriteFile(root.File("formats.txt"), kFormats);
        // The comma expression counts the question and then answers 1, so the window goes on.
        hooks.promptSaveProject = [this] { return ++saveQuestions, 1; };
        hooks.importMedia = [this](QWidget*, const std::string& media, const std::string& audio,
                                   const std::string& status) {
            // Recorded before the answer is chosen, so a cancelled import is listed here too.
            imports.push_back({media, audio, status});
            if (!importAnswer) return 0;
            // The copy plays the part of the conversion to audio. Several cases save to the same
            // name, and without overwrite_existing copy_file would throw on the second one.
            std::filesystem::copy_file(media, audio, std::filesystem::copy_options::overwrite_existing);
            return 1;
        };
        hooks.openDownloadedMedia = [this](const std::string& audio) { openRequests.push_back(audio); };
    }

    // A tool that never ran has left no log; that reads as an empty string, not as an error.
    std::string Log() const { return FileExistsStr(argsLog) ? vl4::test::ReadFile(argsLog) : ""; }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& r : messages.shown) out.push_back(r.text);
        return out;
    }

    // Must stay the first member: the paths below are built from it in declaration order, and as
    // the last one destroyed it outlives the server and the sinks.
    vl4::test::TempFolder root;
    std::string sniffer = root.File("sniffer");
    std::string projects = root.File("projects");
    std::string tool = root.File("video-tool");
    std::string argsLog = root.File("args.log");
    std::string audio = root.File("song.wav");
    vl4::ui::ScriptedMessageSink messages;
    vl4::ui::ScriptedDialogSink dialogs;
    SnifferWindowHooks hooks;
    int saveQuestions = 0;
    std::vector<std::string> openRequests;  // the audio files the window asked to open
    // False makes the import hook return 0 without creating the audio file, as when the user
    // cancels.
    bool importAnswer = true;
    struct Import {
        std::string media, audio, status;
    };
    std::vector<Import> imports;
    LocalHttpServer server{[](const HttpRequest& request) {
        HttpResponse r;
        r.body = kMedia;
        // rfind with position 0 is a prefix test: "/gone/v.mp4" gets the 404, "/v.mp4" gets the
        // media. The error answer has a body as well, so a window that ignored the status would
        // have something to save.
        if (request.target.rfind("/gone", 0) == 0) {
            r.status = 404;
            r.reason = "Not Found";
            r.body = "<html>gone</html>";
        }
        return r;
    }};
};

}  // namespace

// Follows one capture from the typed address to the open request, with the tool's answer written
// in four ways. Only the answer varies; the stored files, the import and the request to the server
// must come out the same apart from the extension and the name line.
TEST_F(VideoPageWindow, PageAddressBecomesAnOpenedSong) {
    const std::string media = server.Url("/media/v.webm");
    struct Case {
        const char* name;
        std::string answer;
        // Expected extension, taken from the file-name line and not from the media address: "My
        // Clip.WEBM" gives "webm", and no line at all gives "mp4" although the address ends in
        // ".webm". In the hostile line the text after the last dot is "/tmp/evil", which without
        // its slashes becomes "tmpevil".
        const char* ext;
        std::string nameLine;
    } cases[] = {
        {"LF lines", "WARNING: slow site\n" + media + "\nMy Clip.WEBM\n", "webm", "My Clip.WEBM"},
        {"CR LF lines", "WARNING: slow site\r\n" + media + "\r\nMy Clip.WEBM\r\n", "webm", "My Clip.WEBM"},
        {"no file-name line", media + "\n", "mp4", ""},
        {"hostile file-name line", media + "\n../../x.mp4/../../../tmp/evil\n", "tmpevil",
         "../../x.mp4/../../../tmp/evil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script appends to its log and the files are counted below, so both must start empty
        // for each case.
        std::filesystem::remove(argsLog);
        std::filesystem::remove_all(sniffer);
        std::filesystem::create_directories(sniffer);
        imports.clear();
        openRequests.clear();
        vl4::test::WriteFile(root.File("answer.txt"), c.answer);
        // Queued before the click, because the whole capture, including the Save As question, runs
        // inside click().
        dialogs.QueueAnswer(audio);

        SnifferWindowYouTubeDlg window(nullptr, tool, hooks);
        // The log below holds the bare address, so the window has to trim the blanks, the tab and
        // the line feed.
        window.UrlEdit()->setText(QString("  ") + kPage + "\t\n");
        window.PlayButton()->click();

        EXPECT_TRUE(messages.shown.empty()) << (messages.shown.empty() ? "" : messages.shown[0].text);
        // Two calls in this order: the first lists the formats, and its "(best)" row supplies the
        // 22 for the second, which asks for address and file name together.
        EXPECT_EQ(Log(), std::string("--list-formats\n") + kPage + "\n---\n--get-url\n--get-filename\n--format\n22\n" +
                             kPage + "\n---\n");
        const std::string mediaPath = sniffer + "/Sniffer_YT_Tmp." + c.ext;
        EXPECT_EQ(vl4::test::ReadFile(mediaPath), kMedia);
        // Nothing but the media and the address file in the sniffer folder, nothing beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sniffer), {}), 2);
        // The address file is written with CR LF whatever line ends the tool used. Without a
        // file-name line its second line is there but empty.
        EXPECT_EQ(vl4::test::ReadFile(sniffer + "/Sniffer_YT_Tmp.txt"), media + "\r\n" + c.nameLine + "\r\n");
        ASSERT_EQ(imports.size(), 1u);
        EXPECT_EQ(imports[0].media, mediaPath);
        EXPECT_EQ(imports[0].audio, audio);
        EXPECT_EQ(imports[0].status, "Saving to \"" + audio + "\"");
        EXPECT_EQ(openRequests, std::vector<std::string>{audio});
        EXPECT_EQ(window.GetImportedFile(), audio);
        EXPECT_TRUE(window.PlayButton()->isEnabled());
        EXPECT_TRUE(window.DownloadOnlyButton()->isEnabled());
        ASSERT_FALSE(dialogs.asked.empty());
        EXPECT_EQ(dialogs.asked.back().folder, projects);  // Download && Play starts in the projects
        ASSERT_FALSE(server.Requests().empty());
        // One server serves all the cases and keeps its requests, so the last one belongs to this
        // case.
        EXPECT_EQ(server.Requests().back().target, "/media/v.webm");
        EXPECT_EQ(server.Requests().back().headers["user-agent"], SnifferWindowYouTubeDlg::kUserAgent);
    }
}

TEST_F(VideoPageWindow, DownloadOnlyAsksTheSameButOpensNothing) {
    vl4::test::WriteFile(root.File("answer.txt"), server.Url("/v.mp4") + "\nclip.mp4\n");
    dialogs.QueueAnswer(audio);
    SnifferWindowYouTubeDlg window(nullptr, tool, hooks);
    window.UrlEdit()->setText(kPage);
    window.DownloadOnlyButton()->click();
    // The question about the project comes with this button too, although no song is opened
    // afterwards.
    EXPECT_EQ(saveQuestions, 1);
    EXPECT_TRUE(openRequests.empty());
    EXPECT_EQ(vl4::test::ReadFile(audio), kMedia);
    EXPECT_EQ(window.GetImportedFile(), audio);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    // Here Save As starts in the sniffer folder, while Download && Play starts in the project
    // folder.
    EXPECT_EQ(dialogs.asked[0].folder, sniffer);
    // The imported file is offered only while it exists.
    std::filesystem::remove(audio);
    EXPECT_EQ(window.GetImportedFile(), "");
}

// Every case first makes a good capture into earlier.wav and then repeats it in the same window
// with one thing going wrong. That way the checks cover the state a failure must leave alone, not
// just an empty window.
TEST_F(VideoPageWindow, FailuresTellTheUserAndKeepTheLastSong) {
    struct Case {
        const char* name;
        const char* url;
        bool asksSaveAs;      // the Save As dialog is shown
        bool saveAs;          // and names a file
        std::string answer;   // the tool's address answer
        bool importGoesOn;
        const char* message;  // "" for none
        // Together with asksSaveAs this fixes the order of the steps: a bad address stops before
        // the dialog, and a cancelled dialog stops before the tool is started.
        bool toolRuns;
    } cases[] = {
        {"blank address", "  \t ", false, false, "", true, "Please provide a URL, thanks.", false},
        {"address read as an option", "--exec=rm -rf ~", false, false, "", true, "Please provide a URL, thanks.", false},
        {"Save As cancelled", kPage, true, false, "", true, "", false},
        {"tool prints nothing", kPage, true, true, "", true, "Could not get the YouTube download URL (-1, -1).", true},
        {"address without line end", kPage, true, true, "see http://x/v", true,
         "Could not get the YouTube download URL (4, -1).", true},
        {"import cancelled", kPage, true, true, server.Url("/v.mp4") + "\nv.mp4\n", false, "Import cancelled.", true},
        // The media of the capture before is still in the sniffer folder under the same name.
        {"server has no such file", kPage, true, true, server.Url("/gone/v.mp4") + "\nv.mp4\n", true,
         "Download failed: the server has no file at that address (404).", true},
    };
    const std::string previous = root.File("earlier.wav");
    vl4::test::WriteFile(previous, "earlier song");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(argsLog);
        messages.Clear();
        openRequests.clear();
        importAnswer = c.importGoesOn;
        // With an empty list the format code falls back to 1. The first capture below runs with
        // that list as well and still works, since the script prints its answer for any code.
        vl4::test::WriteFile(root.File("formats.txt"), c.answer.empty() ? "" : kFormats);

        SnifferWindowYouTubeDlg window(nullptr, tool, hooks);
        // A first capture that worked.
        vl4::test::WriteFile(root.File("answer.txt"), server.Url("/v.mp4") + "\nv.mp4\n");
        // The first capture has to succeed even in the case whose own import is cancelled; the
        // case's answer is set again after it.
        importAnswer = true;
        dialogs.QueueAnswer(previous);
        window.UrlEdit()->setText(kPage);
        window.DownloadOnlyButton()->click();
        ASSERT_EQ(window.GetImportedFile(), previous);
        // Drops the calls of the first capture, so that the log tells whether the second click
        // started the tool.
        std::filesystem::remove(argsLog);

        vl4::test::WriteFile(root.File("answer.txt"), c.answer);
        importAnswer = c.importGoesOn;
        // An empty optional is a cancelled dialog. Nothing is queued when no dialog is expected,
        // or the answer would be left over for the next case.
        if (c.asksSaveAs) dialogs.QueueAnswer(c.saveAs ? std::optional<std::string>(audio) : std::nullopt);
        // The sink keeps the questions of all cases, so only the growth from here on counts.
        std::size_t asked = dialogs.asked.size();
        window.UrlEdit()->setText(c.url);
        window.PlayButton()->click();
        EXPECT_EQ(Texts(), c.message[0] ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_EQ(!Log().empty(), c.toolRuns);
        EXPECT_EQ(dialogs.asked.size() - asked, c.asksSaveAs ? 1u : 0u);
        EXPECT_TRUE(openRequests.empty());
        // Holds only if the failure neither cleared the remembered song nor replaced it with the
        // new name.
        EXPECT_EQ(window.GetImportedFile(), previous);
        EXPECT_TRUE(window.PlayButton()->isEnabled());
        EXPECT_TRUE(window.DownloadOnlyButton()->isEnabled());
        EXPECT_FALSE(FileExistsStr(audio)) << "nothing was made of the earlier media";
    }
}

// The downloader tool the set-up installs, on a media address served here: it
// names its formats without a "(best)" mark, and the window takes the one the
// tool lists last (its best).
TEST_F(VideoPageWindow, TheInstalledToolFetchesADirectMediaAddress) {
    const std::string installed = "/usr/bin/yt-dlp";
    if (!FileExistsStr(installed)) GTEST_SKIP() << "the downloader tool is not installed";
    const std::string tone = root.File("tone.mp3");
    // Makes one second of a 440 Hz tone as MP3. From here on ffmpeg is required: if it is missing
    // the test fails and is not skipped.
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=1 -c:a libmp3lame '" +
                           tone + "'").c_str()),
              0);
    const std::string song = vl4::test::ReadFile(tone);
    // Holds a reference to song, so it is declared after it and is destroyed first.
    LocalHttpServer media{[&song](const HttpRequest&) {
        HttpResponse r;
        r.headers = {"Content-Type: audio/mpeg"};
        r.body = song;
        return r;
    }};
    const std::string address = media.Url("/music/tone.mp3");
    dialogs.QueueAnswer(audio);
    // The window is clicked without being shown, because showing it can start the tool's own
    // update.
    SnifferWindowYouTubeDlg window(nullptr, installed, hooks);
    window.UrlEdit()->setText(QString::fromStdString(address));
    window.PlayButton()->click();

    EXPECT_EQ(Texts(), std::vector<std::string>{});
    const std::string mediaPath = sniffer + "/Sniffer_YT_Tmp.mp3";
    // Compared inside EXPECT_TRUE so that a mismatch does not print the binary content of both
    // files.
    EXPECT_TRUE(vl4::test::ReadFile(mediaPath) == song) << "the media file holds the served file";
    EXPECT_EQ(vl4::test::ReadFile(sniffer + "/Sniffer_YT_Tmp.txt"), address + "\r\ntone [tone].mp3\r\n");
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].media, mediaPath);
    EXPECT_EQ(openRequests, std::vector<std::string>{audio});
    ASSERT_FALSE(media.Requests().empty());
    // The tool asks this server too, so only the last request can show who fetched the file that
    // was saved.
    EXPECT_EQ(media.Requests().back().headers["user-agent"], SnifferWindowYouTubeDlg::kUserAgent)
        << "the window, not only the tool, fetched the media";
}
