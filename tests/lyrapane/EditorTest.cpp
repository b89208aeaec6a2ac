// The page editor as the user works it: tools placing elements, the mouse
// selecting and dragging, keys and the internal clipboard, quick keypress
// text, the in-place editor, the page bar and the dialogs. Input is simulated
// on the offscreen window; every change is counted as the report the main
// program would receive.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "Readability.h"
#include "TestSupport.h"
#include "lyrapane/MainFrame.h"
#include "lyrapane/PadKeys.h"
#include "lyrapane/SimpleTextDlg.h"
#include "lyrapane/SymbolsReference.h"
#include "lyrapane/ToolTable.h"
#include "platform/link/PadCommand.h"
#include "platform/ui/MessageSink.h"

using vl4::test::ReadFile;
using vl4::test::TempFolder;
using vl4::test::WriteFile;
namespace mb = vl4::ui::mb;
using namespace pad;

namespace {
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame.sendToMainProgram = [this](int command, const std::string& text) {
            sent.push_back(command);
            if (command == PADCMD_CHANGED) reported = ReadFile(text);
            return 1;
        };
        frame.padTempPath = temp.File("lpdata00000254.tmp");
        frame.unlinked = false;
        frame.capsLockState = [this] { return capsLock; };
        frame.resize(900, 720);
        frame.show();
        QApplication::processEvents();
        view = frame.View();
        view->SetScreenDpi(96, 96);
    }
    int Reports() const { return static_cast<int>(std::count(sent.begin(), sent.end(), PADCMD_CHANGED)); }
    void SetText(const std::string& text) {
        content.SetFromText(text);
        view->SetPageCount(content.PageCount(), false);
    }

    // The window point of a page position (the view's scroll applied).
    QPoint At(int page, int x, int y) const {
        const SPoint o = view->PageOriginOnScreen(page);
        return QPoint(o.x + x, o.y + y) - view->ScrollPosition();
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* vp = view->viewport();
        QMouseEvent e(type, QPointF(at), QPointF(vp->mapToGlobal(at)), button, buttons, mods);
        QApplication::sendEvent(vp, &e);
    }
    void Move(QPoint at, Qt::MouseButtons buttons = Qt::NoButton) { Mouse(QEvent::MouseMove, at, Qt::NoButton, buttons); }
    void Press(QPoint at, Qt::MouseButton b = Qt::LeftButton) { Mouse(QEvent::MouseButtonPress, at, b, b); }
    void Release(QPoint at, Qt::MouseButton b = Qt::LeftButton) { Mouse(QEvent::MouseButtonRelease, at, b, Qt::NoButton); }
    void Click(QPoint at) {
        Move(at);
        Press(at);
        Release(at);
    }
    void Drag(QPoint from, QPoint to) {
        Move(from);
        Press(from);
        Move(to, Qt::LeftButton);
        Release(to);
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool release = true) {
        QKeyEvent down(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(view, &down);
        if (release) {
            QKeyEvent up(QEvent::KeyRelease, key, mods);
            QApplication::sendEvent(view, &up);
        }
    }
    CPageElement* Element(int i) const { return content.GetAt(i); }

    TempFolder temp;
    vl4::ui::ScriptedMessageSink messages;
    CLyrapaneFileArray content;
    CMainFrame frame{content};
    CLyrapaneView* view = nullptr;
    std::vector<int> sent;
    std::string reported;
    bool capsLock = false;
};
}  // namespace

TEST(ToolTable, EveryToolCommandMakesItsElement) {
    struct Case {
        int command;
        bool ctrl;
        int kind, index, points, penWidth, size;
        std::string text;
        bool stem;
    };
    const Case cases[] = {
        {1103, false, kVector, kStaff, 2, 1, 0, "", false},
        {1205, false, kVector, kLine, 2, 1, 0, "", false},
        {1121, false, kVector, kSlur, 2, 1, 0, "", false},
        {1120, false, kVector, kTriplet, 2, 1, 0, "", false},
        {1203, false, kVector, kTablature, 2, 1, 0, "", false},
        {1202, false, kTextBlock, 3, 2, 1, 120, "Text Block:\r\n\r\nSet the size with the Mouse.\r\nDouble-click to Edit.", false},
        {2001, false, kStamp, 2, 1, 0, 0, "", false},
        {2002, false, kStamp, 3, 1, 0, 0, "", false},
        {2004, false, kTextLine, 1, 1, 1, 160, "Larghissimo", false},
        {2011, false, kTextLine, 1, 1, 1, 160, "Andante Moderato", false},
        {2018, false, kTextLine, 1, 1, 1, 160, "Vivace", false},
        {2024, false, kStamp, 0, 1, 0, 0, "", false},
        {2025, false, kStamp, 1, 1, 0, 0, "", false},
        {2026, false, kTimeSignature, 2, 1, 0, 0, "", false},
        {2032, false, kTimeSignature, 8, 1, 0, 0, "", false},
        {2044, false, kTimeSignature, 20, 1, 0, 0, "", false},
        {2046, false, kStamp, 5, 1, 0, 0, "", false},
        {2047, false, kStamp, 4, 1, 0, 0, "", false},
        {2048, false, kStamp, 6, 1, 0, 0, "", false},
        {1108, false, kStamp, 7, 1, 0, 0, "", false},
        {1109, false, kStamp, 8, 1, 0, 0, "", false},
        {1110, false, kStamp, 9, 1, 0, 0, "", false},
        {1119, false, kStamp, 10, 1, 0, 0, "", false},
        {1111, false, kStamp, 13, 1, 0, 0, "", true},
        {1113, false, kStamp, 19, 1, 0, 0, "", true},
        {1118, false, kStamp, 34, 1, 0, 0, "", true},
        {1113, true, kStamp, 21, 1, 0, 0, "", false},
        {1118, true, kStamp, 36, 1, 0, 0, "", false},
    };
    for (const Case& c : cases) {
        bool stem = !c.stem;
        auto e = MakeToolElement(c.command, c.ctrl, &stem);
        ASSERT_TRUE(e) << c.command;
        EXPECT_EQ(e->kind, c.kind) << c.command;
        EXPECT_EQ(e->index, c.index) << c.command;
        EXPECT_EQ(e->PointCount(), c.points) << c.command;
        EXPECT_EQ(e->penWidth, c.penWidth) << c.command;
        EXPECT_EQ(e->size, c.size) << c.command;
        EXPECT_EQ(e->text, c.text) << c.command;
        EXPECT_EQ(stem, c.stem) << c.command;
        EXPECT_EQ(e->page, 1);
        EXPECT_EQ(e->colour, 0u);
        if (c.points == 2) EXPECT_EQ(e->points[1].x, -1);
        if (c.kind == kTextLine) EXPECT_EQ(e->font->face, "Times New Roman");
    }
    for (int none : {1104, 1105, 1106, 1107, 1204, 2003, 2023, 2045, 999})
        EXPECT_FALSE(MakeToolElement(none, false)) << none;
}

TEST(PadKeys, KeysTypeAsOnAUsKeyboard) {
    struct Case {
        int key;
        bool shift;
        char c;
    };
    const Case cases[] = {
        {65, false, 'a'}, {65, true, 'A'},  {90, false, 'z'}, {50, false, '2'}, {50, true, '@'},  {48, true, ')'},
        {186, false, ';'}, {186, true, ':'}, {222, false, '\''}, {222, true, '"'}, {192, true, '~'}, {220, false, '\\'},
        // Keys that type nothing, with or without Shift.
        {16, true, 0},    {16, false, 0},   {17, false, 0},   {112, true, 0},   {46, true, 0},    {46, false, 0},
        {32, false, 0},   {13, false, 0},   {96, false, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyToChar(c.key, c.shift), c.c) << c.key << " shift " << c.shift;
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_A), 65);
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Semicolon), 186);
    EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_At), 50);
}

TEST_F(EditorTest, ToolsPlaceWithTheMouse) {
    // A staff needs two clicks; Escape after the first leaves nothing and reports nothing.
    frame.OnCommand(kCmdStaff);
    EXPECT_EQ(view->Loop(), CLyrapaneView::MouseLoop::Place);
    Click(At(1, 50, 60));
    Move(At(1, 300, 60));
    Key(Qt::Key_Escape);
    EXPECT_EQ(content.GetSize(), 0);
    EXPECT_EQ(Reports(), 0);
    EXPECT_EQ(view->Loop(), CLyrapaneView::MouseLoop::None);

    frame.OnCommand(kCmdStaff);
    Click(At(1, 50, 60));
    EXPECT_EQ(content.GetSize(), 0);
    Click(At(1, 400, 60));
    ASSERT_EQ(content.GetSize(), 1);
    EXPECT_EQ(Reports(), 1);
    EXPECT_EQ(reported, "lyrapane_pagecount 1\r\n\r\nlyrapane_vector 0 1 50 60 400 60 1 0x000000\r\n");
    EXPECT_EQ(frame.LastToolCommand(), kCmdStaff);

    // A text block: one click gives its default size.
    frame.OnCommand(kCmdTextBlock);
    Click(At(1, 100, 200));
    ASSERT_EQ(content.GetSize(), 2);
    EXPECT_EQ(Element(1)->points[0].x, 100);
    EXPECT_EQ(Element(1)->points[1].x, 400);
    EXPECT_EQ(Element(1)->points[1].y, 350);

    // A quarter note: the stem turns down while the right button is held.
    frame.OnCommand(kCmdWholeNote + 2);
    Move(At(1, 200, 500));
    Press(At(1, 200, 500), Qt::RightButton);
    EXPECT_EQ(view->m_floating->index, 20);
    Release(At(1, 200, 500), Qt::RightButton);
    EXPECT_EQ(view->m_floating->index, 19);
    Click(At(1, 210, 505));
    ASSERT_EQ(content.GetSize(), 3);
    EXPECT_EQ(Element(2)->index, 19);
    EXPECT_EQ(Element(2)->points[0].x, 210);

    // Space repeats the last tool; Enter puts it down where the mouse is.
    Key(Qt::Key_Space);
    EXPECT_EQ(view->Loop(), CLyrapaneView::MouseLoop::Place);
    Move(At(1, 250, 520));
    Key(Qt::Key_Return, Qt::NoModifier, false);
    ASSERT_EQ(content.GetSize(), 4);
    EXPECT_EQ(Element(3)->index, 19);

    // The tempo menu moves its check and places the name.
    frame.OnCommand(2018);
    EXPECT_TRUE(frame.Checked(2018));
    EXPECT_FALSE(frame.Checked(2004));
    Click(At(1, 40, 30));
    EXPECT_EQ(content.GetAt(content.GetSize() - 1)->text, "Vivace");
    frame.OnCommand(2025);
    EXPECT_TRUE(frame.Checked(2025));
    EXPECT_FALSE(frame.Checked(2026));
    Key(Qt::Key_Escape);
}

TEST_F(EditorTest, SelectingAndDragging) {
    SetText("lyrapane_pagecount 2\n"
            "lyrapane_bitmap 9 1 100 900\n"
            "lyrapane_bitmap 10 1 300 900\n"
            "lyrapane_vector 0 1 100 400 400 400 1 0x000000\n");
    CPageElement* bar = Element(0);
    CPageElement* dot = Element(1);
    CPageElement* staff = Element(2);
    // The bottom of page 1 and the top of page 2 in the window.
    view->verticalScrollBar()->setValue(700);
    // A click selects; a second click without moving unselects.
    Click(At(1, 103, 910));
    EXPECT_EQ(bar->selected, 1);
    Click(At(1, 103, 910));
    EXPECT_EQ(bar->selected, 0);

    // Dragging a selected element by 5 pixels moves every selected one, with one report.
    Click(At(1, 103, 910));
    Click(At(1, 309, 908));  // away from the corner, which is a handle
    sent.clear();
    Drag(At(1, 103, 910), At(1, 108, 910));
    EXPECT_EQ(bar->points[0].x, 105);
    EXPECT_EQ(dot->points[0].x, 305);
    EXPECT_EQ(bar->points[0].dx, 0);
    EXPECT_EQ(Reports(), 1);

    // Into page 2: at the page position under the mouse.
    Click(At(1, 309, 908));  // the dot leaves the selection
    EXPECT_EQ(dot->selected, 0);
    Drag(At(1, 108, 910), At(2, 208, 60));
    EXPECT_EQ(bar->page, 2);
    EXPECT_EQ(bar->points[0].x, 205);
    EXPECT_EQ(bar->points[0].y, 50);
    // With the bar on the last page, a drag one page down changes no page.
    Click(At(1, 309, 908));
    Drag(At(1, 309, 908), At(2, 309, 8));
    EXPECT_EQ(dot->page, 1);
    EXPECT_EQ(bar->page, 2);
    view->verticalScrollBar()->setValue(0);

    // A plain click on an empty place clears the selection.
    Click(At(1, 600, 470));
    EXPECT_EQ(bar->selected + dot->selected + staff->selected, 0);
    // A rubber band over half a staff selects nothing; over both ends it does.
    Drag(At(1, 90, 380), At(1, 250, 420));
    EXPECT_EQ(staff->selected, 0);
    Drag(At(1, 90, 380), At(1, 450, 420));
    EXPECT_EQ(staff->selected, 1);
    // Escape during a band keeps the selection and removes the band.
    Move(At(1, 600, 440));
    Press(At(1, 600, 440));
    Move(At(1, 700, 480), Qt::LeftButton);
    EXPECT_TRUE(view->m_rubberBand.active);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(view->m_rubberBand.active);
    Release(At(1, 700, 480));
    EXPECT_EQ(staff->selected, 1);

    // A handle of the staff's end drags that end only, and not off its page.
    sent.clear();
    Drag(At(1, 400, 400), At(1, 450, 380));
    EXPECT_EQ(staff->points[1].x, 450);
    EXPECT_EQ(staff->points[1].y, 380);
    EXPECT_EQ(staff->points[0].x, 100);
    Move(At(1, 450, 380));
    Press(At(1, 450, 380));
    Move(At(1, 460, 390), Qt::LeftButton);
    Move(At(2, 100, 100), Qt::LeftButton);
    Release(At(2, 100, 100));
    EXPECT_EQ(staff->points[1].x, 460);
    EXPECT_EQ(staff->points[1].y, 390);
    EXPECT_EQ(staff->page, 1);
    EXPECT_EQ(Reports(), 2);
}

TEST_F(EditorTest, KeysAndTheInternalClipboard) {
    SetText("lyrapane_pagecount 3\n"
            "lyrapane_bitmap 9 1 100 100\n"
            "lyrapane_bitmap 10 1 300 100\n");
    Element(0)->selected = 1;
    // Copy and paste in place: 30 pixels right and down, the copies selected.
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Reports(), 0);
    Key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(content.GetSize(), 3);
    EXPECT_EQ(Element(0)->selected, 0);
    EXPECT_EQ(Element(2)->selected, 1);
    EXPECT_EQ(Element(2)->points[0].x, 130);
    EXPECT_EQ(Element(2)->points[0].y, 130);
    EXPECT_EQ(Reports(), 1);
    // Scrolled to page 3: the same page position there.
    view->verticalScrollBar()->setValue(2 * kPagePitch);
    Key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(content.GetSize(), 4);
    EXPECT_EQ(Element(3)->page, 3);
    EXPECT_EQ(Element(3)->points[0].x, 100);
    // Three presses of the right arrow: three reports, three pixels.
    sent.clear();
    for (int i = 0; i < 3; ++i) Key(Qt::Key_Right);
    EXPECT_EQ(Element(3)->points[0].x, 103);
    EXPECT_EQ(Reports(), 3);
    // Cut leaves the selection only in the clipboard; Delete removes it.
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(content.GetSize(), 3);
    Element(1)->selected = 1;
    Key(Qt::Key_Delete);
    EXPECT_EQ(content.GetSize(), 2);
    EXPECT_EQ(Element(1)->index, 9);
    // A paste onto a page that is gone stays on the pages there are.
    view->verticalScrollBar()->setValue(0);
    Key(Qt::Key_C, Qt::ControlModifier);  // nothing selected: an empty clipboard
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(content.GetSize(), 2);
}

TEST_F(EditorTest, QuickKeypressText) {
    capsLock = true;
    Move(At(1, 200, 300));
    Key(Qt::Key_A);
    ASSERT_EQ(view->Loop(), CLyrapaneView::MouseLoop::Place);
    EXPECT_EQ(view->m_floating->text, "a");
    Key(Qt::Key_Shift, Qt::ShiftModifier);  // Shift types nothing
    Key(Qt::Key_B);
    EXPECT_EQ(view->m_floating->text, "ab");
    EXPECT_EQ(frame.DefaultBlockSize(), QSize(30, 20));
    Click(At(1, 200, 300));
    ASSERT_EQ(content.GetSize(), 1);
    EXPECT_EQ(Element(0)->text, "ab");
    EXPECT_EQ(Element(0)->points[1].x - Element(0)->points[0].x, 30);
    EXPECT_EQ(Element(0)->points[1].y - Element(0)->points[0].y, 20);
    EXPECT_EQ(frame.DefaultBlockSize(), QSize(300, 150));
    // Escape out of a quick text also gives blocks their normal size back.
    Key(Qt::Key_C);
    Key(Qt::Key_Escape);
    EXPECT_EQ(frame.DefaultBlockSize(), QSize(300, 150));
    EXPECT_EQ(content.GetSize(), 1);
    // Caps Lock's release tells which way it went.
    capsLock = false;
    Key(Qt::Key_CapsLock);
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().text, "Quick Keypress Text Insert is now Off");
    // Ctrl shows the rests on the note buttons while it is held.
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(view, &ctrl);
    EXPECT_TRUE(frame.RestImagesShown());
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(view, &up);
    EXPECT_FALSE(frame.RestImagesShown());
}

TEST_F(EditorTest, CapsLockIsCountedWhateverTheViewIsDoing) {
    // The editor counts Caps Lock's presses itself; each release says where it went.
    frame.capsLockState = nullptr;
    struct Case {
        const char* during;
        std::function<void()> begin;
        const char* said;
    };
    const Case cases[] = {
        {"nothing", [] {}, "Quick Keypress Text Insert is now On.\n\nAs you press keys on the keyboard, they will be "
                           "inserted on to the page."},
        {"a quick text placement", [this] { Key(Qt::Key_Q); }, "Quick Keypress Text Insert is now Off"},
        {"a staff placement", [this] { frame.OnCommand(kCmdStaff); },
         "Quick Keypress Text Insert is now On.\n\nAs you press keys on the keyboard, they will be inserted on to "
         "the page."},
        {"a staff placement", [this] { frame.OnCommand(kCmdStaff); }, "Quick Keypress Text Insert is now Off"},
    };
    Move(At(1, 200, 300));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.during);
        messages.Clear();
        c.begin();
        Key(Qt::Key_CapsLock);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, c.said);
        Key(Qt::Key_Escape);
        ASSERT_EQ(view->Loop(), CLyrapaneView::MouseLoop::None);
    }
    // Off: a key types nothing onto the page.
    Key(Qt::Key_A);
    EXPECT_EQ(view->Loop(), CLyrapaneView::MouseLoop::None);
    EXPECT_EQ(content.GetSize(), 0);

    // Pressed while a text block is edited in place: the editor has the key, and it still counts.
    SetText("lyrapane_pagecount 1\n"
            "lyrapane_textblockbegin 3 1 100 100 400 250 120 0x000000\nVerse\nlyrapane_textblockend\n");
    Mouse(QEvent::MouseButtonDblClick, At(1, 150, 150), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(frame.TextBlockEditOpen());
    messages.Clear();
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent e(type, Qt::Key_CapsLock, Qt::NoModifier);
        QApplication::sendEvent(frame.TextBlockEditor(), &e);
    }
    EXPECT_TRUE(messages.shown.empty()) << "the edit is not interrupted";
    Click(At(1, 600, 600));
    ASSERT_FALSE(frame.TextBlockEditOpen());
    QApplication::processEvents();  // the closed editor goes, and the focus with it
    Key(Qt::Key_CapsLock);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Quick Keypress Text Insert is now Off");
}

TEST_F(EditorTest, TextBlocksAreEditedInPlace) {
    SetText("lyrapane_pagecount 1\n"
            "lyrapane_textblockbegin 3 1 100 100 400 250 120 0x000000\nVerse\nlyrapane_textblockend\n");
    const QPoint inside = At(1, 150, 150);
    Mouse(QEvent::MouseButtonDblClick, inside, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(frame.TextBlockEditOpen());
    EXPECT_FALSE(frame.MainToolBar()->isEnabled());
    EXPECT_FALSE(frame.PageBar()->isEnabled());
    EXPECT_TRUE(frame.TextToolBar()->isEnabled());
    EXPECT_EQ(frame.TextBlockEditor()->toPlainText(), "Verse");
    frame.TextBlockEditor()->setPlainText("Verse 1\nChorus");
    sent.clear();
    Click(At(1, 600, 600));
    EXPECT_FALSE(frame.TextBlockEditOpen());
    EXPECT_TRUE(frame.MainToolBar()->isEnabled());
    EXPECT_EQ(Element(0)->text, "Verse 1\r\nChorus");
    EXPECT_EQ(Reports(), 1);
    EXPECT_EQ(Element(0)->selected, 0) << "the closing click does nothing else";

    // The point-size menu: 20 points, styles dropped.
    view->m_contextElement = Element(0);
    Element(0)->font->bold = true;
    frame.OnCommand(kCmdPointSizeFirst + 8);
    EXPECT_EQ(Element(0)->size, 200);
    EXPECT_FALSE(Element(0)->font->bold);
    // Deleted under its editor: the edit ends without writing anywhere.
    Mouse(QEvent::MouseButtonDblClick, inside, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(frame.TextBlockEditOpen());
    content.RemoveAllElements();
    sent.clear();
    EXPECT_TRUE(frame.EndTextBlockEdit());
    EXPECT_EQ(Reports(), 0);
}

// Typed as the user types: the keys go to the window, and the open block
// editor takes them (a blank must not repeat the last tool, letters must not
// start a quick text).
TEST_F(EditorTest, KeysTypedAfterADoubleClickGoIntoTheBlock) {
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, vl4::test::kWaitDeadlineMs));
    frame.OnCommand(kCmdStaff);
    Click(At(1, 50, 60));
    Click(At(1, 400, 60));
    frame.OnCommand(kCmdTextBlock);
    Click(At(1, 100, 200));
    ASSERT_EQ(content.GetSize(), 2);
    Element(1)->text = "Verse";
    Mouse(QEvent::MouseButtonDblClick, At(1, 150, 250), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(frame.TextBlockEditOpen());
    auto type = [&](const char* text) {
        for (const char* c = text; *c; ++c) QTest::keyClick(frame.windowHandle(), *c);
    };
    type(" one, two");
    QTest::keyClick(frame.windowHandle(), Qt::Key_Return);
    type("Chorus");
    EXPECT_EQ(view->Loop(), CLyrapaneView::MouseLoop::None) << "no tool was taken up";
    Click(At(1, 600, 600));
    EXPECT_FALSE(frame.TextBlockEditOpen());
    ASSERT_EQ(content.GetSize(), 2);
    EXPECT_EQ(Element(1)->text, "Verse one, two\r\nChorus");
}

TEST_F(EditorTest, PageBarAndPageCommands) {
    SetText("lyrapane_pagecount 3\n"
            "lyrapane_bitmap 9 1 10 10\n"
            "lyrapane_bitmap 9 2 20 20\n"
            "lyrapane_bitmap 9 3 30 30\n");
    frame.GotoEdit()->setText("3");
    frame.GotoPage();
    EXPECT_EQ(view->verticalScrollBar()->value(), std::min(2132, view->verticalScrollBar()->maximum()));
    for (const char* bad : {"4", "0", ""}) {
        messages.Clear();
        frame.GotoEdit()->setText(bad);
        frame.GotoPage();
        ASSERT_EQ(messages.shown.size(), 1u) << bad;
        EXPECT_EQ(messages.shown[0].text, "Please specify a Page Number from 1 to 3, thanks");
    }
    // Insert before page 2 while the view shows page 2.
    frame.GotoEdit()->setText("2");
    frame.GotoPage();
    sent.clear();
    frame.OnCommand(kCmdInsertPageBefore);
    EXPECT_EQ(Element(1)->page, 3);
    EXPECT_EQ(Element(2)->page, 4);
    EXPECT_EQ(view->PageCount(), 4);
    EXPECT_EQ(frame.PageLabel(), "2 of 4");
    EXPECT_EQ(Reports(), 1);
    // At the end: nothing moves.
    frame.OnCommand(kCmdInsertPageAtEnd);
    EXPECT_EQ(view->PageCount(), 5);
    EXPECT_EQ(Element(2)->page, 4);
    // Delete page 2 (the empty one now): No keeps it, Yes removes it.
    messages.Clear();
    sent.clear();
    messages.QueueAnswer(mb::kIdNo);
    frame.OnCommand(kCmdDeletePage);
    EXPECT_EQ(messages.shown.at(0).text, "Delete page 2?");
    EXPECT_EQ(view->PageCount(), 5);
    EXPECT_EQ(Reports(), 0);
    messages.QueueAnswer(mb::kIdYes);
    frame.OnCommand(kCmdDeletePage);
    EXPECT_EQ(view->PageCount(), 4);
    EXPECT_EQ(Element(1)->page, 2);
    EXPECT_EQ(Reports(), 1);
    // The only page cannot go.
    SetText("lyrapane_pagecount 1\n");
    messages.Clear();
    frame.OnCommand(kCmdDeletePage);
    EXPECT_EQ(messages.shown.at(0).text,
              "Sorry, can't delete the only page.  But you can select all the objects, and delete them.");
}

TEST_F(EditorTest, TextLineDialog) {
    struct Case {
        std::string size, text;
        std::string message;  // empty: accepted
    };
    const Case cases[] = {
        {"7.9", "Fine", "Please supply a Point Size of 8 or more, thanks."},
        {"abc", "Fine", "Please supply a Point Size of 8 or more, thanks."},
        {"8", "   ", "Please supply some Text, thanks."},
        {" 8 ", "Fine", ""},
        {"12.5pt", "Fine", ""},
    };
    for (const Case& c : cases) {
        messages.Clear();
        CSimpleTextDlg dialog(0, 120, 0, 0, 0, 0, 0, {}, &frame);
        dialog.sizeEdit->setText(QString::fromStdString(c.size));
        dialog.textEdit->setText(QString::fromStdString(c.text));
        dialog.OnOK();
        if (c.message.empty()) {
            EXPECT_TRUE(messages.shown.empty()) << c.size;
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        } else {
            ASSERT_EQ(messages.shown.size(), 1u) << c.size;
            EXPECT_EQ(messages.shown[0].text, c.message);
            EXPECT_EQ(messages.shown[0].caption, "Lyrapane");
        }
    }
    // Opened for a new line: Arial, "12.0", angle 0; the symbol font greys the rest out.
    CSimpleTextDlg dialog(0, 120, 0, 0, 0, 0, 0x00ff00, {}, &frame);
    EXPECT_EQ(dialog.fontList->currentText(), "Arial");
    EXPECT_EQ(dialog.sizeEdit->text(), "12.0");
    EXPECT_EQ(dialog.angleEdit->text(), "0");
    dialog.fontList->setCurrentIndex(kSymbolFontIndex);
    EXPECT_FALSE(dialog.sizeEdit->isEnabled());
    EXPECT_FALSE(dialog.boldBox->isEnabled());
    EXPECT_FALSE(dialog.angleEdit->isEnabled());
    dialog.fontList->setCurrentIndex(2);
    dialog.angleEdit->setText("12.5");
    dialog.textEdit->setText("Say \"ah\"");
    dialog.OnOK();
    EXPECT_EQ(dialog.m_angle, 125);
    EXPECT_EQ(dialog.m_colour, 0x00ff00u);
    EXPECT_EQ(dialog.m_text, "Say 'ah'");
    // The colour button paints its colour over its face.
    dialog.colourButton->resize(60, 24);
    const QImage face = dialog.colourButton->grab().toImage();
    EXPECT_EQ(face.pixelColor(30, 12), QColor(0, 0xff, 0));

    // The text line tool: the dialog, then placing; editing with Cancel reports nothing.
    frame.execDialog = [](QDialog& d) {
        auto& t = static_cast<CSimpleTextDlg&>(d);
        t.textEdit->setText("Coda");
        t.sizeEdit->setText("14");
        t.OnOK();
        return t.result();
    };
    frame.OnCommand(kCmdTextLine);
    Click(At(1, 100, 100));
    ASSERT_EQ(content.GetSize(), 1);
    EXPECT_EQ(Element(0)->text, "Coda");
    EXPECT_EQ(Element(0)->size, 140);
    view->m_contextElement = Element(0);
    frame.execDialog = [](QDialog&) { return int(QDialog::Rejected); };
    sent.clear();
    frame.OnCommand(kCmdEditTextLine);
    EXPECT_EQ(Reports(), 0);
    frame.execDialog = [](QDialog& d) {
        auto& t = static_cast<CSimpleTextDlg&>(d);
        t.textEdit->setText("D.S. al Coda");
        t.OnOK();
        return t.result();
    };
    frame.OnCommand(kCmdEditTextLine);
    EXPECT_EQ(Element(0)->text, "D.S. al Coda");
    EXPECT_EQ(Element(0)->size, 140);
    EXPECT_EQ(Reports(), 1);
}

TEST_F(EditorTest, SymbolsReferenceFiles) {
    TempFolder data;
    frame.dataFolder = data.Path();
    WriteFile(data.File("SymRef_Guitar.txt"), "g");
    WriteFile(data.File("SymRef_Banjo.txt"), "b");
    WriteFile(data.File("SymRef_Bass.txt.bak"), "x");
    WriteFile(data.File("SymRefDrums.txt"), "d");
    frame.RebuildSymbolsMenu();
    std::vector<std::string> items;
    for (QAction* a : frame.SymbolsMenu()->actions())
        if (!a->isSeparator()) items.push_back(a->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"Symbols Reference", "&Create New...", "Drums", "Banjo", "Guitar"}));
    std::string opened;
    frame.openInEditor = [&](const std::string& path) { opened = path; };
    frame.OnCommand(kCmdSymbolsFirstFile + 2);
    EXPECT_EQ(opened, data.File("SymRef_Guitar.txt"));

    struct Case {
        std::string name, key;
        int answer;  // to the overwrite question, 0 when none is asked
        std::string message;
        bool accepted;
    };
    const Case cases[] = {
        {"", "x", 0, "Please supply an Instrument Name, thanks.", false},
        {"Uke", "  ", 0, "Please supply some Symbols Key Text, thanks.", false},
        {"../Uke", "x", 0, "Please use only letters, numbers and blanks in the Instrument Name, thanks.", false},
        {"Guitar", "new", mb::kIdNo, "", false},
        {"Ukulele 4", "h hammer\np pull", 0,
         "The new Symbols Reference File has been saved to:\n\n\t" + data.File("SymRef_Ukulele 4.txt") +
             "\n\nPlease make note of this, in  case you want to backup your files, thanks.",
         true},
    };
    // A link left at an old-style temp name leads nowhere: the new file is written whole and renamed.
    WriteFile(data.File("victim"), "v");
    ASSERT_EQ(::symlink(data.File("victim").c_str(), data.File("SymRef_Ukulele 4.txt.part").c_str()), 0);
    for (const Case& c : cases) {
        messages.Clear();
        if (c.answer) messages.QueueAnswer(c.answer);
        CSymbolsReferenceDlg dialog(data.Path(), &frame);
        dialog.nameEdit->setText(QString::fromStdString(c.name));
        dialog.keyEdit->setPlainText(QString::fromStdString(c.key));
        dialog.OnOK();
        ASSERT_FALSE(messages.shown.empty()) << c.name;
        if (c.answer) {
            EXPECT_EQ(messages.shown[0].caption, "Overwrite?");
            EXPECT_EQ(messages.shown[0].text, "The destination file already exists:\n\n\t" +
                                                  data.File("SymRef_Guitar.txt") + "\n\nDo you want to overwrite it?");
        } else {
            EXPECT_EQ(messages.shown.back().text, c.message);
        }
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.name;
    }
    EXPECT_EQ(ReadFile(data.File("SymRef_Guitar.txt")), "g");
    EXPECT_EQ(ReadFile(data.File("SymRef_Ukulele 4.txt")), "h hammer\r\np pull\r\n");
    EXPECT_EQ(ReadFile(data.File("victim")), "v");
    // A folder that cannot be written: no word of success.
    messages.Clear();
    CSymbolsReferenceDlg dialog(data.File("missing"), &frame);
    dialog.nameEdit->setText("Harp");
    dialog.keyEdit->setPlainText("x");
    dialog.OnOK();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text.rfind("The Symbols Reference File could not be written", 0), 0u);
}

TEST_F(EditorTest, ToolbarsShowHideAndWrap) {
    frame.OnCommand(kCmdToggleMusicBar);
    EXPECT_FALSE(frame.MusicBar()->isVisible());
    frame.OnCommand(kCmdToggleMusicBar);
    EXPECT_TRUE(frame.MusicBar()->isVisible());
    frame.OnCommand(kCmdToggleTextBar);
    EXPECT_FALSE(frame.TextToolBar()->isVisible());
    frame.OnCommand(kCmdToggleTextBar);
    EXPECT_TRUE(frame.TextToolBar()->isVisible());
    // A narrow frame shows the music buttons in more rows.
    const int wide = frame.MusicBar()->height();
    frame.resize(420, 600);
    QApplication::processEvents();
    EXPECT_GT(frame.MusicBar()->height(), wide);
    const QRect first = frame.ToolButton(kCmdTextLine)->geometry();
    const QRect last = frame.ToolButton(kCmdSlur)->geometry();
    EXPECT_GT(last.top(), first.top());
    EXPECT_LE(frame.ToolButton(kCmdSlur)->geometry().right(), frame.width() - 45);
    // Undo answered with nothing to undo.
    frame.sendToMainProgram = [](int, const std::string&) { return 0; };
    messages.Clear();
    frame.OnCommand(kCmdUndo);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Undo");
    EXPECT_EQ(messages.shown[0].text, "Nothing to Undo.");
    frame.sendToMainProgram = nullptr;
    messages.Clear();
    frame.OnCommand(kCmdRedo);
    EXPECT_EQ(messages.shown.at(0).text, "Could not contact Veltrano!");
}

// The page editor's boxes and its text dialog on the desktop: every text
// stands out from what it is drawn on (4.5:1 at least).
TEST_F(EditorTest, ItsMessageBoxesAndTextDialogCanBeRead) {
    const vl4::test::TextContrast box = vl4::test::MessageBoxContrast(&frame);
    EXPECT_GE(box.ratio, 4.5) << box.where;
    CSimpleTextDlg dialog(0, 120, 0, 0, 0, 0, 0, {}, &frame);
    dialog.show();
    const vl4::test::TextContrast text = vl4::test::LeastTextContrast(&dialog);
    EXPECT_GE(text.ratio, 4.5) << text.where;
    EXPECT_GE(vl4::test::MessageBoxContrast(&dialog).ratio, 4.5);
}
