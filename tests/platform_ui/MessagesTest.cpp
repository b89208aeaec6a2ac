/*
 * Exercises messages between threads, colour packing, scripted dialog answers, a clipboard in
 * memory and the start path of file dialogs. A posted message waits until the receiver's thread
 * processes its events, while a sent one hands back the handler's result, so the tests pump events
 * themselves. The recorder notes the thread each message was handled on, which shows that the
 * worker never ran the handler.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <thread>
#include <vector>

#include "platform/ui/Color.h"
#include "widgets/DialogSink.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Clipboard.h"
#include "widgets/QtColor.h"

using namespace vl4::ui;

namespace {
class Recorder : public QObject, public MessageHandler {
public:
    LRESULT OnMessage(std::uint32_t msg, WPARAM w, LPARAM l) override {
        got.push_back({msg, w, l, QThread::currentThread()});
        // The result differs from the 0 that a send to a null receiver gives, even for a w of 0.
        return static_cast<LRESULT>(w + 1);
    }
    struct Got {
        std::uint32_t msg;
        WPARAM w;
        LPARAM l;
        QThread* thread;
    };
    std::vector<Got> got;
};
}  // namespace

TEST(Messages, PostedMessagesArriveInOrderOnTheReceiversThread) {
    Recorder r;
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) PostMessage(&r, kWmUser + 200, static_cast<WPARAM>(i), -i);
    });
    // Joining first means that all five posts are made before events are processed, so the empty
    // list shows that a post does not call the handler directly.
    worker.join();
    EXPECT_TRUE(r.got.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(r.got.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(r.got[i].w, static_cast<WPARAM>(i));
        EXPECT_EQ(r.got[i].l, -i);
        EXPECT_EQ(r.got[i].thread, QThread::currentThread());
    }
}

TEST(Messages, SentMessagesReturnTheResult) {
    Recorder r;
    EXPECT_EQ(SendMessage(&r, kWmUser + 1, 41, 0), 42);
    LRESULT fromThread = 0;
    std::thread worker([&] { fromThread = SendMessage(&r, kWmUser + 2, 9, 0); });
    while (r.got.size() < 2) QCoreApplication::processEvents();  // serve the blocking send
    // The join has to follow the loop above: the worker sits in SendMessage until this thread
    // handles the message, and joining earlier would wait forever.
    worker.join();
    EXPECT_EQ(fromThread, 10);
    EXPECT_EQ(r.got[1].thread, QThread::currentThread());
    EXPECT_EQ(SendMessage(nullptr, 1, 0, 0), 0);
    // A QObject that is no MessageHandler cannot take messages, and the post says so by its
    // result.
    QObject plain;
    EXPECT_FALSE(PostMessage(&plain, 1));
}

TEST(Messages, APostToADeletedReceiverIsDropped) {
    auto* r = new Recorder;
    PostMessage(r, kWmUser + 3);
    delete r;
    QCoreApplication::processEvents();  // must not crash
    SUCCEED();
}

TEST(Color, ColorRefIsBGR) {
    // Red is the lowest byte: 0x12 stays at the bottom and blue, 0x56, goes to bits 16 to 23.
    EXPECT_EQ(MakeColorRef(0x12, 0x34, 0x56), 0x00563412u);
    QColor c = ToQColor(0x00563412u);
    EXPECT_EQ(c.red(), 0x12);
    EXPECT_EQ(c.blue(), 0x56);
    EXPECT_EQ(FromQColor(QColor(1, 2, 3)), MakeColorRef(1, 2, 3));
}

TEST(DialogSink, ScriptedAnswersAndCancel) {
    ScriptedDialogSink dialogs;
    dialogs.QueueAnswer(std::string("/music/a.wav"));
    EXPECT_EQ(AskOpenFile(nullptr, "Open", "/music", "Audio (*.wav)").value_or(""), "/music/a.wav");
    // No answer is queued for this question, which counts as a cancel; it is still recorded in
    // asked.
    EXPECT_FALSE(AskFolder(nullptr, "Pick", "/").has_value());
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[1].kind, FileDialogRequest::Folder);
    // A colour is scripted as the decimal text of its number.
    dialogs.QueueAnswer(std::string("255"));
    EXPECT_EQ(AskColour(nullptr, 0).value_or(0), 255u);

    MemoryClipboard clip;
    CurrentClipboard().SetText("VL4Copy: /t/a.wav", "application/x-vl4", "VL4Copy: /t/a.wav");
    EXPECT_EQ(CurrentClipboard().Text("application/x-vl4"), "VL4Copy: /t/a.wav");
    EXPECT_EQ(CurrentClipboard().Text("other"), "");
}

// A file dialog opens in its folder with the proposed name; a proposed whole
// path is taken as it is (never glued onto the folder a second time).
TEST(FileDialogStart, NameInFolderOrWholePath) {
    struct Case {
        std::string folder, fileName, start;
    } cases[] = {
        {"/p/projects", "Untitled.vlp", "/p/projects/Untitled.vlp"},
        {"/p/projects/", "a.vlp", "/p/projects/a.vlp"},
        {"/p/projects", "/p/projects/Untitled.vlp", "/p/projects/Untitled.vlp"},
        {"/p/projects", "/elsewhere/song.vlp", "/elsewhere/song.vlp"},
        {"/p/audio", "", "/p/audio"},
        {"", "x.wav", "x.wav"},
    };
    for (const Case& c : cases) {
        FileDialogRequest r;
        r.folder = c.folder;
        r.fileName = c.fileName;
        // A slash at the folder's end is not doubled, and an empty folder or name leaves the other
        // part alone.
        EXPECT_EQ(FileDialogStartPath(r), c.start) << c.folder << " + " << c.fileName;
    }
}
