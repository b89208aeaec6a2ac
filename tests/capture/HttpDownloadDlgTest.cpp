// The download window against a scripted HTTP server on 127.0.0.1: results,
// files, messages and what the window shows.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QRegularExpression>
#include <QTimer>
#include <optional>

#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "capture/HttpDownloadDlg.h"
#include "capture/LoginDlg.h"
#include "common/FileHelpers.h"
#include "platform/ui/MessageSink.h"

using vl4::test::HttpRequest;
using vl4::test::HttpResponse;
using vl4::test::LocalHttpServer;
namespace mb = vl4::ui::mb;

namespace {

// Every byte comes from GeneratedByte of its position, so a test can compare a downloaded file
// with the full expected content and not just its length.
std::string Generated(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = vl4::test::GeneratedByte(i);
    return s;
}

HttpResponse Answer(int status, const char* reason, std::string body = {}) {
    HttpResponse r;
    r.status = status;
    r.reason = reason;
    r.body = std::move(body);
    return r;
}

// Keeps a missing file apart from an empty one; the answer with length 0 must leave an empty file,
// the 404 none.
std::optional<std::string> FileIfThere(const std::string& path) {
    if (!FileExistsStr(path)) return std::nullopt;
    return vl4::test::ReadFile(path);
}

// Each test gets its own folder and message record. Tests that run several cases share them, so
// they clear the messages and delete the target between cases.
class DownloadWindow : public ::testing::Test {
protected:
    int Run(CHttpDownloadDlg& dlg, const std::string& url) {
        dlg.url = url;
        dlg.localFile = target;
        // Switches off the question about an existing file. Tests that are about that question set
        // the fields themselves and call DoModal directly.
        dlg.promptOverwrite = 0;
        return dlg.DoModal();
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& r : messages.shown) out.push_back(r.text);
        return out;
    }

    vl4::test::TempFolder dir;
    // Built from dir, which therefore has to be declared before it.
    std::string target = dir.File("out.bin");
    vl4::ui::ScriptedMessageSink messages;
};

}  // namespace

TEST_F(DownloadWindow, ResultFileAndMessageFollowTheServersAnswer) {
    const std::string body = Generated(300000);
    struct Case {
        const char* name;
        HttpResponse response;
        int result;
        std::optional<std::string> file;  // nullopt: no file left
        const char* message;              // "" for none
        int progress;
    };
    // Without a length there is no total to work out a percentage from, so the progress stays at 0
    // although the whole file arrives.
    HttpResponse noLength = Answer(200, "OK", body);
    noLength.sendContentLength = false;
    // A 404 has a result of its own and shows no message, while a 500 shows one and ends like a
    // cancel. The body of an error page is never saved as the file.
    const Case cases[] = {
        {"200 with length", Answer(200, "OK", body), 1, body, "", 100},
        {"200 without length", noLength, 1, body, "", 0},
        {"200 with length 0", Answer(200, "OK"), 1, std::string(), "", 0},
        {"404", Answer(404, "Not Found", "<html>gone</html>"), 4, std::nullopt, "", 0},
        {"500", Answer(500, "Internal Server Error", "oops"), 2, std::nullopt,
         "Failed to receive a valid HTTP response from the server, Response Code:500", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.Clear();
        ::unlink(target.c_str());
        LocalHttpServer server([&](const HttpRequest&) { return c.response; });
        CHttpDownloadDlg dlg(nullptr);
        // The name holds "%2", which is also a placeholder in the window's texts. It must appear
        // unchanged in the file line and in the title.
        EXPECT_EQ(Run(dlg, server.Url("/media/clip%2.bin")), c.result);
        EXPECT_EQ(FileIfThere(target), c.file);
        EXPECT_EQ(Texts(), c.message[0] ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_EQ(dlg.ProgressPosition(), c.progress);
        EXPECT_EQ(dlg.FileLineText().toStdString(), "clip%2.bin from 127.0.0.1");
        if (c.progress == 100) {
            EXPECT_EQ(dlg.windowTitle().toStdString(), "100% of clip%2.bin Completed");
        }
        if (c.result == 1) {
            EXPECT_EQ(dlg.StatusLineText().toStdString(), "Retrieving the file");
        }
        // One request per download: the window neither asks ahead nor repeats a failed answer.
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0].headers["user-agent"], "Veltrano 4");  // no agent set: the program's name
    }
}

TEST_F(DownloadWindow, ServerLoginIsAskedForAndUsedForThatDownloadOnly) {
    // Basic authentication sends user and password, joined by a colon, in Base64.
    const std::string expected = "Basic " + QByteArray("ann:s3cret").toBase64().toStdString();
    LocalHttpServer server([&](const HttpRequest& r) {
        auto it = r.headers.find("authorization");
        if (it != r.headers.end() && it->second == expected) return Answer(200, "OK", "the song");
        HttpResponse denied = Answer(401, "Unauthorized", "<html>who are you?</html>");
        denied.headers.push_back("WWW-Authenticate: Basic realm=\"songs\"");
        return denied;
    });
    struct Case {
        const char* name;
        std::optional<vl4::capture::LoginAnswer> answer;  // nullopt: the user cancels
        int result;
        std::optional<std::string> file;
        // Two requests when a login is given, the refused one and its repeat with the login; a
        // cancel ends after the first.
        std::size_t requests;
    } cases[] = {
        {"login given", vl4::capture::LoginAnswer{"ann", "s3cret"}, 1, "the song", 2},
        {"login cancelled", std::nullopt, 2, std::nullopt, 1},
    };
    // The server lives through both cases and its request list keeps growing. This marks where the
    // current case's requests begin.
    std::size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.Clear();
        ::unlink(target.c_str());
        std::vector<vl4::capture::LoginRequest> asked;
        // Answers in place of the login window and records what was asked. It refers to variables
        // of this loop pass, so it is taken out again right after the run.
        vl4::capture::SetLoginPrompt([&](QWidget* owner, const vl4::capture::LoginRequest& r,
                                         vl4::capture::LoginAnswer& a) {
            asked.push_back(r);
            // Returning false is the user's cancel: the download ends with result 2 and no
            // message.
            if (!c.answer) return false;
            a = *c.answer;
            return true;
        });
        CHttpDownloadDlg dlg(nullptr);
        EXPECT_EQ(Run(dlg, server.Url("/private/song.mp3")), c.result);
        vl4::capture::SetLoginPrompt({});
        EXPECT_EQ(FileIfThere(target), c.file);
        EXPECT_TRUE(messages.shown.empty());
        // Asked exactly once, and for the server itself, not for a proxy.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_FALSE(asked[0].proxy);
        EXPECT_EQ(asked[0].server, "127.0.0.1");
        auto requests = server.Requests();
        EXPECT_EQ(requests.size() - before, c.requests);
        // The first request goes out without a login in both cases. In the second this also shows
        // that the login typed for the first download is not sent again.
        EXPECT_EQ(requests[before].headers.count("authorization"), 0u);
        before = requests.size();
        // The typed-in login is not kept.
        EXPECT_EQ(dlg.userName, "");
        EXPECT_EQ(dlg.password, "");
    }
}

TEST_F(DownloadWindow, RedirectsAreFollowedOnlyToHttpAndWhenAllowed) {
    LocalHttpServer server([&](const HttpRequest& r) {
        if (r.target == "/old") {
            HttpResponse moved = Answer(302, "Found", "moved");
            // A location without a host, to be resolved against the address of the first request.
            moved.headers.push_back("Location: /new/tune.mp3");
            return moved;
        }
        if (r.target == "/elsewhere") {
            HttpResponse moved = Answer(302, "Found", "moved");
            // A redirect to a local file must be refused. Following it would copy a file of this
            // machine into the download.
            moved.headers.push_back("Location: file:///etc/passwd");
            return moved;
        }
        return Answer(200, "OK", "tune");
    });
    // With redirects switched off, the 302 is reported like any other answer that is no success.
    // The refused target shows up as a connection error.
    struct Case {
        const char* path;
        int noAutoRedirect;
        int result;
        std::optional<std::string> file;
        const char* message;
    } cases[] = {
        {"/old", 0, 1, "tune", ""},
        {"/old", 1, 2, std::nullopt, "Failed to receive a valid HTTP response from the server, Response Code:302"},
        {"/elsewhere", 0, 2, std::nullopt, "An error occurred connecting to the server, Error:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.noAutoRedirect));
        messages.Clear();
        ::unlink(target.c_str());
        // Counted before the run, so the first request of this case can be found in the shared
        // list.
        std::size_t before = server.Requests().size();
        CHttpDownloadDlg dlg(nullptr);
        dlg.noAutoRedirect = c.noAutoRedirect;
        EXPECT_EQ(Run(dlg, server.Url(c.path)), c.result);
        EXPECT_EQ(FileIfThere(target), c.file);
        EXPECT_EQ(Texts(), c.message[0] ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        auto requests = server.Requests();
        EXPECT_EQ(requests[before].target, c.path);
        // A followed redirect has to end at the new path; for the other cases the first request is
        // all that is checked.
        if (c.result == 1) {
            EXPECT_EQ(requests.back().target, "/new/tune.mp3");
        }
    }
}

TEST_F(DownloadWindow, AddressWithoutSchemeIsFetchedOverHttp) {
    LocalHttpServer server([&](const HttpRequest&) { return Answer(200, "OK", "bytes"); });
    CHttpDownloadDlg dlg(nullptr);
    std::string bare = "127.0.0.1:" + std::to_string(server.Port()) + "/path/file.mp4";
    EXPECT_EQ(Run(dlg, bare), 1);
    // The window writes the completed address back into its own field. The file line below shows
    // the host without its port.
    EXPECT_EQ(dlg.url, "http://" + bare);
    EXPECT_EQ(vl4::test::ReadFile(target), "bytes");
    EXPECT_EQ(dlg.FileLineText().toStdString(), "file.mp4 from 127.0.0.1");
}

TEST_F(DownloadWindow, ResumedDownloadAsksForTheRestAndKeepsTheStart) {
    const std::string body = Generated(200000);
    LocalHttpServer server([&](const HttpRequest& r) {
        auto it = r.headers.find("range");
        // A request without a range gets the whole body with status 200, so a window that forgot
        // to ask for the rest would show up in the checks below.
        if (it == r.headers.end()) return Answer(200, "OK", body);
        HttpResponse part = Answer(206, "Partial Content", body.substr(1000));
        part.headers.push_back("Content-Range: bytes 1000-199999/200000");
        return part;
    });
    // The first 1,000 bytes are good and the rest is not. Writing has to go on at the offset;
    // adding to the end of the file would leave the stale bytes in the middle.
    vl4::test::WriteFile(target, body.substr(0, 1000) + "stale tail that goes");
    CHttpDownloadDlg dlg(nullptr);
    dlg.resumeOffset = 1000;
    EXPECT_EQ(Run(dlg, server.Url("/song.wav")), 1);
    EXPECT_EQ(vl4::test::ReadFile(target), body);
    ASSERT_EQ(server.Requests().size(), 1u);
    // The range is left open at the end, which asks for everything from byte 1,000 on.
    EXPECT_EQ(server.Requests()[0].headers["range"], "bytes=1000-");
    // The kept part counts towards the progress: 1,000 + 199,000 of 200,000 bytes are 100 percent.
    EXPECT_EQ(dlg.ProgressPosition(), 100);
}

TEST_F(DownloadWindow, ReplacedFileHoldsOnlyTheNewDownload) {
    // The existing file is longer than the new body: nothing of it may stay behind.
    const std::string body = Generated(50000);
    LocalHttpServer server([&](const HttpRequest&) { return Answer(200, "OK", body); });
    vl4::test::WriteFile(target, std::string(120000, 'x'));
    messages.QueueAnswer(mb::kIdYes);
    // The overwrite setting is left at its default here, so the question is asked and takes the
    // queued Yes.
    CHttpDownloadDlg dlg(nullptr);
    dlg.url = server.Url("/song.mp3");
    dlg.localFile = target;
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_EQ(vl4::test::ReadFile(target), body);
    EXPECT_EQ(Texts(), std::vector<std::string>{"The file '" + target +
                                                 "' already exists.\nDo you want to replace it?"});
}

// Only a whole download takes the place of the file it is saved as: a body cut
// short or a cancelled download leaves an earlier file of that name as it was,
// creates none where there was none, and leaves no temp file behind.
TEST_F(DownloadWindow, UnfinishedDownloadLeavesTheEarlierFileAsItWas) {
    HttpResponse cut = Answer(200, "OK", Generated(30000));
    cut.headers.push_back("Content-Length: 100000");  // the connection closes after 30,000
    // Switches off the server's own, correct length, so only the false header above is sent.
    cut.sendContentLength = false;
    HttpResponse slow;
    // 8,388,608 bytes in pieces of 16,384 are 512 pieces; at 20 ms each they take about ten
    // seconds, which leaves time to cancel midway.
    slow.generatedBytes = 8 << 20;
    slow.pieceSize = 16384;
    slow.pieceDelayMs = 20;
    struct Case {
        const char* name;
        const HttpResponse& response;
        bool cancel;
        std::vector<std::string> texts;
    } cases[] = {
        {"body cut short", cut, false, {"An error occurred while downloading the file, Error:18"}},
        {"cancelled while the body arrives", slow, true, {}},
    };
    for (const Case& c : cases) {
        // Each way of failing is tried with and without an earlier file, since one must survive
        // and the other must not be created.
        for (const bool earlier : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (earlier ? ", earlier file" : ", no earlier file"));
            messages.Clear();
            ::unlink(target.c_str());
            if (earlier) vl4::test::WriteFile(target, "the earlier download, whole");
            LocalHttpServer server([&](const HttpRequest&) { return c.response; });
            CHttpDownloadDlg dlg(nullptr);
            QTimer poll;
            if (c.cancel) {
                // Having the window as context ends the connection with it. The timer fires while
                // DoModal runs, which is how the test acts on an open window.
                QObject::connect(&poll, &QTimer::timeout, &dlg, [&] {
                    // A position above 0 means that part of the body has arrived. One percent of
                    // 8,388,608 bytes is 83,886, reached with the sixth piece.
                    if (dlg.ProgressPosition() > 0) {
                        // Stopped first, so the cancel is given only once.
                        poll.stop();
                        dlg.CancelDownload();
                    }
                });
                poll.start(10);
            }
            EXPECT_EQ(Run(dlg, server.Url("/song.mp3")), CHttpDownloadDlg::kResultCancel);
            EXPECT_EQ(Texts(), c.texts);
            EXPECT_EQ(FileIfThere(target),
                      earlier ? std::optional<std::string>("the earlier download, whole") : std::nullopt);
            // Hidden files are included, so a temp file with a leading dot would be found as well.
            const QStringList left = QDir(QString::fromStdString(dir.Path())).entryList(QDir::Files | QDir::Hidden);
            EXPECT_EQ(left, earlier ? QStringList{"out.bin"} : QStringList{}) << left.join(", ").toStdString();
        }
    }
}

TEST_F(DownloadWindow, SlowBodyShowsRateAndTimeLeftAndCancelStopsIt) {
    HttpResponse slow;
    slow.generatedBytes = 8 << 20;
    slow.pieceSize = 16384;
    slow.pieceDelayMs = 20;  // about 800 KB a second: ten seconds in all
    LocalHttpServer server([&](const HttpRequest&) { return slow; });
    CHttpDownloadDlg dlg(nullptr);
    // Once the window shows the rate and the time left (after a second of the transfer,
    // which a busy machine may be slow to begin), they are read and the download cancelled.
    QString rate, timeLeft;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &dlg, [&] {
        rate = dlg.RateLineText();
        timeLeft = dlg.TimeLeftLineText();
        // Both lines stay empty until there is something to show. The timer tries again until both
        // have text, so the test depends on no fixed delay.
        if (rate.isEmpty() || timeLeft.isEmpty()) return;
        watch.stop();
        dlg.CancelDownload();
    });
    watch.start(20);
    EXPECT_EQ(Run(dlg, server.Url("/big.mp4")), 2);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(dlg.StatusLineText().toStdString(), "Aborting transfer");
    // The units may be KB or bytes and the figures are left open, because the speed depends on the
    // machine.
    EXPECT_TRUE(rate.contains(QRegularExpression("^[0-9.]+ (KB|Bytes)/Sec$"))) << rate.toStdString();
    // The total is fixed, so it is matched exactly: 8,388,608 bytes are shown as 8.00 MB.
    EXPECT_TRUE(timeLeft.contains(QRegularExpression("^[0-9]+ (sec|min).* \\([0-9.]+ (KB|MB) of 8.00 MB copied\\)$")))
        << timeLeft.toStdString();
    EXPECT_EQ(FileIfThere(target), std::nullopt) << "a cancelled download leaves no part";
}

TEST_F(DownloadWindow, RefusedOverwriteAndUnreachableServerEndWithCancel) {
    // The question about an existing file, answered No: nothing is fetched.
    {
        LocalHttpServer server([&](const HttpRequest&) { return Answer(200, "OK", "new"); });
        vl4::test::WriteFile(target, "keep");
        messages.QueueAnswer(mb::kIdNo);
        CHttpDownloadDlg dlg(nullptr);
        dlg.url = server.Url("/x.mp3");
        dlg.localFile = target;
        // Refusing to replace the file gives the same result as a cancel.
        EXPECT_EQ(dlg.DoModal(), 2);
        EXPECT_EQ(vl4::test::ReadFile(target), "keep");
        EXPECT_EQ(Texts(), std::vector<std::string>{"The file '" + target +
                                                     "' already exists.\nDo you want to replace it?"});
        // The question comes before any contact with the server, so a No costs no request.
        EXPECT_TRUE(server.Requests().empty());
        ::unlink(target.c_str());
    }
    // A port where nobody listens.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which lets the system choose a free one. It is read
    // back with getsockname, and since the socket never listens and is closed, a connection to
    // that port is refused.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    // Removes the overwrite question of the first part, so that only the connection error is
    // compared below.
    messages.Clear();
    CHttpDownloadDlg dlg(nullptr);
    EXPECT_EQ(Run(dlg, "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/x.mp3"), 2);
    EXPECT_EQ(Texts(), std::vector<std::string>{"An error occurred connecting to the server, Error:7"});
    EXPECT_FALSE(FileExistsStr(target));
}

// A disk that has no room for the download says so, not a number that a
// network time-out shows too; nothing of the download is left behind.
TEST_F(DownloadWindow, FullDiskIsSaidAsSuchAndLeavesNoPart) {
    struct Case {
        const char* name;
        bool fullBefore;
        // The second size, 33,554,432 bytes, has to exceed the room in the test folder, so that
        // the space runs out while the body is arriving.
        std::uint64_t bytes;
    } cases[] = {
        {"the disk full before the download", true, 300000},
        {"the disk filling up during the download", false, 32u << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vl4::test::FullableFolder disk;
        // Without a small file system of its own the test cannot fill a disk, so it is skipped as
        // a whole.
        if (!disk.IsTmpfs()) GTEST_SKIP() << "a full disk needs a tmpfs of the test's own (root)";
        messages.Clear();
        // Run saves to this member, so pointing it at the small disk is enough to redirect the
        // download.
        target = disk.File("song.mp3");
        if (c.fullBefore) disk.Fill();
        HttpResponse big;
        big.generatedBytes = c.bytes;
        LocalHttpServer server([&](const HttpRequest&) { return big; });
        CHttpDownloadDlg dlg(nullptr);
        EXPECT_EQ(Run(dlg, server.Url("/song.mp3")), CHttpDownloadDlg::kResultCancel);
        // Both cases must give the same text with the full path, whether the space was missing
        // from the start or ran out later.
        EXPECT_EQ(Texts(), std::vector<std::string>{"Out of disk space, when downloading to:\n\n   " + target +
                                                     "\n\nPlease free up some disk space and try again."});
        disk.Release();
        // Listed after the release, with hidden files included; nothing may remain in either case.
        const QStringList left = QDir(QString::fromStdString(disk.Path())).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, QStringList{}) << left.join(", ").toStdString();
    }
}
