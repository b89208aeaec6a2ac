// The link between the main program and the page editor, each side with a
// real second process: the main program's link code here with the built
// Lyrapane, and the editor here with a stand-in main program made of the
// main program's link code.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollBar>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "TestSupport.h"
#include "common/FileHelpers.h"
#include "lyrapane/LyrapaneApp.h"
#include "lyrapane/ToolTable.h"
#include "platform/ui/MessageSink.h"
#include "songfiles/PadLinkHost.h"

using vl4::test::ReadFile;
using vl4::test::TempFolder;
using vl4::test::WriteFile;

namespace {
// Runs the link over real sockets and processes and judges each side by what the other can see:
// return values, files in a shared temporary folder and recorded message boxes. The PadLink tests
// drive CPadLinkHost with RecordingOwner as its owner; the EditorLinkTest tests hold a
// CLyrapaneApp in this process and steer its peer through lines on standard input and trigger
// files. Since the near end lives in this process, its events run only while someone processes
// them, so waits go through WaitFor. A host or peer must be listening before its editor starts,
// and an editor must be gone before its cleanup can be checked.
const std::string kEditor = std::string(VL4_TEST_BIN_DIR) + "/Lyrapane";
const std::string kPeer = std::string(VL4_TEST_PEER_DIR) + "/pad_main_peer";

// Polls the condition and runs this thread's events between tries, because socket and process news
// arrive as events and a plain sleep would never see them. The condition is called many times, so
// it must stand being repeated. The 20 caps one round of event handling and is no pause; the
// deadline is looked at only after the condition has failed.
bool WaitFor(const std::function<bool()>& done, int ms = vl4::test::kWaitDeadlineMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Keeps each reported page text, so an empty list proves that the editor sent no change. Undo and
// redo answer 0, which means there was nothing to do.
class RecordingOwner : public IPadLinkOwner {
public:
    void PagesChanged(const std::string& text) override { pages.push_back(text); }
    int PadUndo() override { return 0; }
    int PadRedo() override { return 0; }
    std::vector<std::string> pages;
};
}  // namespace

TEST(PadLink, RecordsHaveTheirFixedForm) {
    PadCommand c;
    c.command = PADCMD_LOAD;
    c.text = std::string(3000, 'x');
    const std::string bytes = c.Encode();
    // A record has a fixed size: 8 bytes of head, with the command low byte first (0x07d5 gives d5
    // 07), then 2048 for the text. Of the 3000 characters 2047 fit, because the last byte stays
    // zero to end the text.
    ASSERT_EQ(bytes.size(), 2056u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\xd5\x07\0\0\0\0\0\0", 8));
    EXPECT_EQ(bytes.substr(8, 2047), std::string(2047, 'x'));
    EXPECT_EQ(bytes[2055], '\0');
    auto back = PadCommand::Decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text.size(), 2047u);
    // The text ends at its first zero byte; a record of another size is refused.
    std::string withZero = bytes;
    withZero[8 + 3] = '\0';
    EXPECT_EQ(PadCommand::Decode(withZero)->text, "xxx");
    EXPECT_FALSE(PadCommand::Decode(bytes.substr(0, 2055)));
    EXPECT_FALSE(PadCommand::Decode(bytes + "x"));
    // The number is written as eight hexadecimal digits: 596 is 0x254, hence 00000254. Both
    // processes build the name from the same number and folder, so they must agree on this form.
    EXPECT_EQ(PadTempPath("/tmp", 596), "/tmp/lpdata00000254.tmp");

    // The frame reader: pieces of any size, a short record refused, a broken stream stopped.
    const std::string stream = vl4::link::EncodeRecordFrame(c) + vl4::link::EncodeAnswerFrame(-1);
    vl4::link::CFrameReader reader;
    // One byte at a time is the worst split a stream can deliver; the reader must hold partial
    // frames until they are whole and then hand them out in order.
    for (char ch : stream) reader.Feed(std::string_view(&ch, 1));
    auto first = reader.Next();
    ASSERT_TRUE(first && first->record);
    EXPECT_EQ(first->record->command, PADCMD_LOAD);
    auto second = reader.Next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->answer, -1);
    EXPECT_FALSE(reader.Next());
    vl4::link::CFrameReader shortRecord;
    // The explicit length 12 keeps the zero bytes, at which a plain literal would end. The frame
    // itself is whole, but its payload is 4 bytes instead of 2056, so it comes out as a frame
    // without a record and the stream goes on.
    shortRecord.Feed(std::string("\1\0\0\0\4\0\0\0abcd", 12));
    auto refused = shortRecord.Next();
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->record);
    vl4::link::CFrameReader broken;
    // The same bytes with an unknown first word: the reader can no longer trust where the next
    // frame starts, so it yields nothing and stays broken.
    broken.Feed(std::string("\7\0\0\0\4\0\0\0abcd", 12));
    EXPECT_FALSE(broken.Next());
    EXPECT_TRUE(broken.Broken());

    // The trailing slash of the folder must not be doubled in the path. A linked start needs
    // exactly a number and a folder; no argument, one, three or a first one that is no number
    // start the editor unlinked.
    auto args = ParseLyrapaneArguments({"596", "/tmp/"});
    EXPECT_FALSE(args.unlinked);
    EXPECT_EQ(args.tempPath, "/tmp/lpdata00000254.tmp");
    for (const auto& unlinked : std::vector<std::vector<std::string>>{{}, {"596"}, {"596", "/tmp", "x"}, {"x", "/tmp"}})
        EXPECT_TRUE(ParseLyrapaneArguments(unlinked).unlinked);
}

// The main program's side with the built editor: hello, load, show, close.
TEST(PadLink, TheMainProgramStartsLoadsAndClosesTheEditor) {
    TempFolder temp, settings;
    vl4::ui::ScriptedMessageSink messages;
    RecordingOwner owner;
    // The host keeps to the owner and the folder while it lives, so both are declared before it
    // and go after it. 4242 is 0x1092, which gives the temp file name checked below.
    CPadLinkHost host(owner, 4242, temp.Path());
    ASSERT_TRUE(host.Start(kEditor, settings.Path())) << "the editor said no hello";
    EXPECT_TRUE(host.Running());
    EXPECT_EQ(host.TempPath(), temp.File("lpdata00001092.tmp"));
    const std::string project = temp.File("Song.vlp");
    WriteFile(project, "master_tempo 9000\r\nlyrapane_pagecount 3\r\n\r\nlyrapane_bitmap 9 2 10 10\r\n");
    EXPECT_TRUE(host.Send(PADCMD_LOAD, project));
    EXPECT_TRUE(host.Send(PADCMD_SHOW, {}));
    EXPECT_TRUE(host.Send(PADCMD_HIDE, {}));
    EXPECT_TRUE(host.Send(2010, {}));
    // A load never comes back as a change.
    EXPECT_TRUE(owner.pages.empty());
    // Close ends the editor, which takes its temp file with it.
    WriteFile(host.TempPath(), "lyrapane_pagecount 1\r\n\r\n");
    EXPECT_TRUE(host.Send(PADCMD_CLOSE, {}));
    EXPECT_TRUE(WaitFor([&] { return !host.Link().Connected(); }));
    // The file was written by hand above because no page change had made one; without it this wait
    // would succeed at once and prove nothing.
    EXPECT_TRUE(WaitFor([&] { return !FileExistsStr(host.TempPath()); }));
    EXPECT_TRUE(messages.shown.empty());
    // The close itself was silent; only a command sent after it fails, and that failure is what
    // the user is told about.
    EXPECT_FALSE(host.Send(PADCMD_SHOW, {}));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Could not contact Lyrapane!");
}

namespace {
// The editor process this test started last, found by its parent and program.
pid_t EditorChild() {
    pid_t found = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        // Process folders are the ones with all-digit names; the rest of /proc is passed over.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec;
        // A process that has ended or belongs to someone else gives an error and an empty path
        // instead of an exception, so it just fails to match.
        if (std::filesystem::read_symlink(e.path() / "exe", ec) != std::filesystem::path(kEditor)) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        // Editors started by other test runs share the program path but not the parent. Among our
        // own the highest pid is taken; 0 means none was found.
        if (ppid == ::getpid()) found = std::max(found, static_cast<pid_t>(std::stol(name)));
    }
    return found;
}
}  // namespace

// kill, Ctrl+C and a logout end a linked editor as a close does: the link
// goes down and the editor takes its temp files with it.
TEST(PadLink, EachEndSignalEndsTheEditorAsACloseDoes) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempFolder temp, settings;
        vl4::ui::ScriptedMessageSink messages;
        RecordingOwner owner;
        CPadLinkHost host(owner, 4242, temp.Path());
        ASSERT_TRUE(host.Start(kEditor, settings.Path())) << "the editor said no hello";
        WriteFile(host.TempPath(), "lyrapane_pagecount 1\r\n\r\n");
        EXPECT_TRUE(host.Send(PADCMD_SHOW, {}));
        const pid_t editor = EditorChild();
        // This has to stop the test on 0: kill with pid 0 would signal the test's own process
        // group.
        ASSERT_GT(editor, 0);
        ::kill(editor, signal);
        EXPECT_TRUE(WaitFor([&] { return !host.Link().Connected(); }, 30000));
        const std::string proc = "/proc/" + std::to_string(editor);
        // An ended child keeps its /proc entry until it is reaped, so this waits for both. The
        // file checks come after it, since the link may go down before the editor has finished
        // cleaning up.
        ASSERT_TRUE(WaitFor([&] { return !std::filesystem::exists(proc); }, 30000));
        // Only an editor that ended in order has removed its temp file.
        EXPECT_FALSE(FileExistsStr(host.TempPath()));
        for (const auto& e : std::filesystem::directory_iterator(temp.Path()))
            EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
        EXPECT_TRUE(owner.pages.empty());
    }
}

// The editor's side with a stand-in main program in another process.
class EditorLinkTest : public ::testing::Test {
protected:
    // The order matters: the peer prints "ready" once it listens, and only then may the editor try
    // to connect; "hello" shows that the greeting got through. A fixed window size and 96 dpi make
    // page positions the same on every screen. A failed ASSERT here skips the test body, but
    // TearDown still runs.
    void SetUp() override {
        peer.setProgram(QString::fromStdString(kPeer));
        peer.setArguments({"77", QString::fromStdString(folder.Path())});
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start();
        ASSERT_TRUE(peer.waitForStarted(vl4::test::kWaitDeadlineMs));
        ASSERT_TRUE(WaitFor([&] { return Output().find("ready") != std::string::npos; }));
        app = std::make_unique<CLyrapaneApp>(std::vector<std::string>{"77", folder.Path()});
        ASSERT_TRUE(app->InitInstance());
        ASSERT_TRUE(WaitFor([&] { return Output().find("hello") != std::string::npos; }));
        app->Frame().resize(900, 720);
        app->Frame().show();
        view = app->Frame().View();
        view->SetScreenDpi(96, 96);
    }
    // The editor goes first, because the peer quits when its link partner is gone; the end of its
    // input alone only stops it reading. A peer still waiting for a hello would outlast the five
    // seconds and is killed. The view pointer is dead after the reset.
    void TearDown() override {
        app.reset();
        peer.closeWriteChannel();
        if (!peer.waitForFinished(5000)) peer.kill();
    }
    // Reading takes the bytes out of the process object, so they are gathered here; a word that
    // came earlier or in two pieces is still found.
    std::string Output() {
        m_output += peer.readAllStandardOutput().toStdString();
        return m_output;
    }
    // Turns a place on a page into viewport coordinates by adding the page's origin and taking off
    // the scroll position. The result is stale after scrolling or a new page layout, so ask again
    // for each event.
    QPoint At(int page, int x, int y) const {
        const SPoint o = view->PageOriginOnScreen(page);
        return QPoint(o.x + x, o.y + y) - view->ScrollPosition();
    }
    // The button is the one that caused the event, the buttons are those held after it: a drag
    // move has no cause but the left one held, a release the reverse. sendEvent returns after the
    // event is handled, so an event on the stack is enough.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QWidget* vp = view->viewport();
        QMouseEvent e(type, QPointF(at), QPointF(vp->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    }
    void Click(QPoint at) {
        Mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }

    TempFolder folder;
    QProcess peer;
    vl4::ui::ScriptedMessageSink messages;
    std::unique_ptr<CLyrapaneApp> app;
    CLyrapaneView* view = nullptr;
    std::string m_output;
};

TEST_F(EditorLinkTest, ChangesUndoRedoAndLoads) {
    EXPECT_EQ(app->Frame().dataFolder, folder.Path()) << "the settings folder arrived";
    // A staff placed: the main program takes the whole pages from the temp file.
    app->Frame().OnCommand(pad::kCmdStaff);
    Click(At(1, 50, 60));
    Click(At(1, 400, 60));
    // No wait is needed here: the second click returns only when the main program has answered,
    // and it writes this file before answering.
    ASSERT_TRUE(FileExistsStr(folder.File("changed-1.txt")));
    EXPECT_EQ(ReadFile(folder.File("changed-1.txt")),
              "lyrapane_pagecount 1\n\nlyrapane_vector 0 1 50 60 400 60 1 0x000000\n");
    // The temp file, named for 77 = 0x4d, has CRLF line ends, while the text handed to the owner
    // above has plain newlines.
    EXPECT_EQ(ReadFile(folder.File("lpdata0000004d.tmp")),
              "lyrapane_pagecount 1\r\n\r\nlyrapane_vector 0 1 50 60 400 60 1 0x000000\r\n");

    // Undo: the main program answers by loading its step back, inside the wait.
    WriteFile(folder.File("step.txt"), "lyrapane_pagecount 3\r\n\r\nlyrapane_bitmap 9 2 10 10\r\n");
    app->Frame().OnCommand(pad::kCmdUndo);
    EXPECT_TRUE(messages.shown.empty());
    // Checked without a wait on purpose: the load must have been handled before the undo command
    // returned, though it arrived while the editor was waiting for an answer.
    EXPECT_EQ(app->Content().PageCount(), 3);
    ASSERT_EQ(app->Content().GetSize(), 1);
    EXPECT_EQ(app->Content().GetAt(0)->page, 2);
    EXPECT_EQ(view->PageCount(), 3);
    EXPECT_EQ(app->Frame().PageLabel(), "1 of 3");
    EXPECT_FALSE(FileExistsStr(folder.File("changed-2.txt"))) << "a load is no change";
    // Redo answered 0.
    app->Frame().OnCommand(pad::kCmdRedo);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Redo");
    EXPECT_EQ(messages.shown[0].text, "Nothing to Redo.");

    // A load arriving in the middle of a drag ends the drag; nothing is reported.
    WriteFile(folder.File("other.txt"), "lyrapane_pagecount 1\r\n\r\nlyrapane_bitmap 10 1 300 100\r\n");
    view->verticalScrollBar()->setValue(0);
    // The loaded stamp sits on page 2; it is put on page 1 and selected directly, so that a press
    // at 12, 30 takes hold of it and starts a drag.
    app->Content().GetAt(0)->page = 1;
    app->Content().GetAt(0)->selected = 1;
    Mouse(QEvent::MouseMove, At(1, 12, 30), Qt::NoButton, Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, At(1, 12, 30), Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, At(1, 40, 50), Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(view->Loop(), CLyrapaneView::MouseLoop::DragSelection);
    peer.write(("load " + folder.File("other.txt") + "\n").c_str());
    // Index 10 tells the new stamp from the old one, which had 9; the count is 1 for both.
    ASSERT_TRUE(WaitFor([&] { return app->Content().GetSize() == 1 && app->Content().GetAt(0)->index == 10; }));
    EXPECT_EQ(view->Loop(), CLyrapaneView::MouseLoop::None);
    // The user's button is still down after the load, so a late move and release arrive. They must
    // not shift the new stamp from x 300 or count as a change.
    Mouse(QEvent::MouseMove, At(1, 60, 70), Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, At(1, 60, 70), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(app->Content().GetAt(0)->points[0].x, 300);
    EXPECT_FALSE(FileExistsStr(folder.File("changed-2.txt")));

    // The main program dies while the editor waits for its answer.
    WriteFile(folder.File("die-on-undo"), "");
    app->Frame().OnCommand(pad::kCmdUndo);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].caption, "Lyrapane");
    EXPECT_EQ(messages.shown[1].text, "Could not contact Veltrano!");
    EXPECT_EQ(app->Content().GetSize(), 1) << "the content stays";
    // With the link down the answer is -1, distinct from the 0 of a main program that had nothing
    // to do.
    EXPECT_EQ(app->Frame().SendToMainProgram(PADCMD_CHANGED, {}), -1);
}

TEST_F(EditorLinkTest, ALoadKeepsThePageOnScreenAndTheLabelNamesIt) {
    struct Step {
        const char* pages;
        int goTo;  // 0: stay
        const char* label;
    };
    // The steps build on each other in one editor: page 3 survives a load of equal length, page 2
    // chosen in the third step survives the fourth, and the last load has one page, so 2 is
    // brought down to 1.
    const Step steps[] = {
        {"lyrapane_pagecount 3\r\n\r\nlyrapane_bitmap 9 3 10 10\r\n", 3, "3 of 3"},
        {"lyrapane_pagecount 3\r\n\r\nlyrapane_bitmap 10 3 10 10\r\n", 0, "3 of 3"},
        {"lyrapane_pagecount 4\r\n\r\nlyrapane_bitmap 11 3 10 10\r\n", 2, "2 of 4"},
        {"lyrapane_pagecount 4\r\n\r\nlyrapane_bitmap 12 3 10 10\r\n", 0, "2 of 4"},
        {"lyrapane_pagecount 1\r\n\r\nlyrapane_bitmap 13 1 10 10\r\n", 0, "1 of 1"},
    };
    int n = 0;
    for (const Step& step : steps) {
        const std::string file = folder.File("step-" + std::to_string(++n) + ".txt");
        WriteFile(file, step.pages);
        // The stamps are numbered 9 to 13 in step order, so the index shows which load has
        // arrived; without it the wait could pass on the previous content.
        const int index = 8 + n;
        peer.write(("load " + file + "\n").c_str());
        ASSERT_TRUE(WaitFor([&] { return app->Content().GetSize() == 1 && app->Content().GetAt(0)->index == index; }));
        if (step.goTo) {
            app->Frame().GotoEdit()->setText(QString::number(step.goTo));
            app->Frame().GotoPage();
        }
        int page = 0, count = 0;
        view->GetCurrentPage(page, count);
        EXPECT_EQ(app->Frame().PageLabel().toStdString(), step.label) << n;
        EXPECT_EQ(std::to_string(page) + " of " + std::to_string(count), step.label) << n;
    }
    EXPECT_TRUE(messages.shown.empty());
}
