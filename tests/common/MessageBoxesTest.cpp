/*
 * Checks message boxes without showing any, the message pump, and controls that move with their
 * dialog. While the scripted sink exists, it records each box and beep and supplies the answer,
 * queued ones first and the default button after that. The pump and anchor tests run on real Qt
 * objects and need no sink.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "common/MessageBoxes.h"
#include "widgets/DialogAnchors.h"

namespace mb = vl4::ui::mb;

TEST(MessageBoxes, GoThroughTheSinkWithExactTexts) {
    vl4::ui::ScriptedMessageSink sink;
    sink.QueueAnswer(mb::kIdNo);
    int answer = ShowMessage(nullptr, "Veltrano 4", mb::kYesNo | mb::kIconQuestion, "Save %s?\n%d%%", "song.vlp", 50);
    EXPECT_EQ(answer, mb::kIdNo);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].caption, "Veltrano 4");
    EXPECT_EQ(sink.shown[0].text, "Save song.vlp?\n50%");
    EXPECT_EQ(sink.shown[0].owner, nullptr);
    EXPECT_EQ(sink.shown[0].style, mb::kYesNo | mb::kIconQuestion);

    // An unscripted box takes its default button.
    EXPECT_EQ(ShowMessage(nullptr, "c", mb::kYesNo | mb::kDefButton2, "t"), mb::kIdNo);
    EXPECT_EQ(ShowMessage(nullptr, "c", mb::kOk, "t"), mb::kIdOk);

    // The long text must arrive uncut, so formatting can't rely on a small fixed buffer.
    EXPECT_EQ(ShowTopMessage("Veltrano 4", mb::kOk, "%s", std::string(5000, 'x').c_str()), mb::kIdOk);
    EXPECT_EQ(sink.shown.back().style, mb::kOk | mb::kTopmost | mb::kTaskModal);
    EXPECT_EQ(sink.shown.back().text.size(), 5000u);

    MessageBeep();
    ASSERT_EQ(sink.beeps.size(), 1u);
    EXPECT_EQ(sink.beeps[0], 0xFFFFFFFFu);
}

TEST(MessageBoxes, PumpReturnsOnAnEmptyQueueAndRunsPostedWork) {
    PumpMessages();
    bool ran = false;
    QObject context;
    // A queued call waits until messages are served: zero rounds must leave it waiting, and two
    // must run it.
    QMetaObject::invokeMethod(&context, [&] { ran = true; }, Qt::QueuedConnection);
    PumpMessagesTimes(0);
    EXPECT_FALSE(ran);
    PumpMessagesTimes(2);
    EXPECT_TRUE(ran);
}

TEST(DialogAnchors, MoveFromEnteredPlacesTruncatingTowardZero) {
    QWidget parent;
    auto* a = new QWidget(&parent);
    auto* b = new QWidget(&parent);
    a->setGeometry(10, 20, 30, 40);
    b->setGeometry(100, 200, 5, 5);
    CDialogAnchors anchors;
    ASSERT_TRUE(anchors.AddControl(a, 0.5f, 1.0f));
    ASSERT_TRUE(anchors.AddControl(b, 1.0f, 0.0f));
    // a moves by 0.5 * 101 = 50.5, cut to 50, so x is 10 + 50 = 60; its y takes the full 7. b has
    // factor 0 for y and stays at 200.
    anchors.Move(101, 7);
    EXPECT_EQ(a->pos(), QPoint(60, 27));
    EXPECT_EQ(a->size(), QSize(30, 40));
    EXPECT_EQ(b->pos(), QPoint(201, 200));
    anchors.Move(-101, -7);
    EXPECT_EQ(a->pos(), QPoint(-40, 13));  // -50.5 truncates to -50
    // Offsets count from the places held at AddControl, not from the last move, so zero brings
    // both controls back.
    anchors.Move(0, 0);
    EXPECT_EQ(a->pos(), QPoint(10, 20));
    EXPECT_EQ(b->pos(), QPoint(100, 200));

    CDialogAnchors full;
    // The same control may be entered repeatedly; each entry takes one of the 80 places.
    for (int i = 0; i < CDialogAnchors::kMaxControls; ++i) ASSERT_TRUE(full.AddControl(a, 0, 0));
    EXPECT_FALSE(full.AddControl(b, 0, 0));
    EXPECT_EQ(full.Count(), 80);
}
