// The main window: template places, command and message table, menus, exit, frame.
#include <QDialog>
#include <QFile>
#include <QFontDatabase>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestSupport.h"
#include "capture/SnifferEngine.h"
#include "common/ToolHelpers.h"
#include "mainwindow/DialogTemplate.h"
#include "mainwindow/ToolTips.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "platform/ui/MessageSink.h"
#include "widgets/DialogSink.h"
#include "mainwindow/SkinArt.h"
#include "tools/VeltranoEQProDlg.h"

using namespace vl4::mw;
namespace mb = vl4::ui::mb;

namespace {

// A main window that has started up with the empty song, shown.
struct Window {
    // Members are destroyed in reverse order, so the window goes before the context, the message
    // sink, the fakes and the folder whose files it uses.
    vl4::test::TempFolder root;
    vl4::test::Fakes fakes;
    // It is not handed to the window. While it lives it answers the message boxes and keeps each
    // text and style in `shown`, so it has to exist before the window starts.
    vl4::ui::ScriptedMessageSink sink;
    AppContext context;  // outlives the window
    std::unique_ptr<CVeltrano4Dlg> dlg;
    // The id of each menu the window asked to open, in order. Tests read the last entry, or the
    // whole list to show that nothing else opened.
    std::vector<int> menus;
    // One line for each started program, with the program and its arguments joined by '|'. No '|'
    // means no arguments, and a '|' at the end means an empty last argument.
    std::vector<std::string> started;
    std::vector<std::string> dialogs;  // the captions of the modal dialogs shown (all cancelled)
    // `beforeStart` changes the context or its files before the window is made.
    explicit Window(const std::function<void(AppContext&)>& beforeStart = {}) {
        // The empty song has to be on disk before the window starts, because the start-up opens
        // it. `beforeStart` runs after the file is written, so a test can still replace it with
        // something else.
        context.untitledWavPath = root.File("Untitled.wav");
        WriteEmptyWav(context.untitledWavPath);
        if (beforeStart) beforeStart(context);
        dlg = std::make_unique<CVeltrano4Dlg>(context, -1, -1, nullptr, fakes.Services());
        // The seams are set after the window is made but before OnInitDialog, so nothing from the
        // start-up on can start a real program or block in a menu or dialog.
        dlg->Seams().startProgram = [this](const QString& program, const QStringList& args) {
            started.push_back((QStringList{program} + args).join('|').toStdString());
        };
        // A result of 0 stands for a menu closed without a choice. Any other result is taken as
        // the chosen command's id, which a test can use by setting a runner of its own.
        dlg->Seams().menuRunner = [this](QMenu*, int id) {
            menus.push_back(id);
            return 0;
        };
        // The dialog is not run. Its caption is noted and 0, the value of QDialog::Rejected, is
        // returned, so the command goes on as if the user had cancelled.
        dlg->Seams().dialogRunner = [this](QDialog* d) {
            dialogs.push_back(d->windowTitle().toStdString());
            return 0;
        };
        // This does just the first part of the start-up. The rest is posted as a message, so the
        // event loop must turn once before the song is there to test.
        EXPECT_TRUE(dlg->OnInitDialog());
        QCoreApplication::processEvents();  // the deferred start-up
    }
    // isHidden tells whether the control itself was hidden, whatever the state of the window
    // around it. isVisible would also be false while a parent is hidden.
    bool Shown(int id) const { return !dlg->Control(id)->isHidden(); }
    std::string Status() const { return dlg->Label(cmd::StatusText)->Text().toStdString(); }
};

}  // namespace

// Compares each control with its template entry, converted with the base units measured from the
// font in use. The comparison therefore holds with a substitute font as well.
TEST(MainWindow, EveryTemplateControlAtItsPlaceInDialogUnitsOfTheDialogFont) {
    Window w;
    const DialogTemplate& t = MainWindowTemplate();
    EXPECT_EQ(t.items.size(), 95u);
    const BaseUnits u = w.dlg->DialogFont().Units();
    // Laying out stops at the first control that is missing, so a count equal to the number of
    // template items shows that none was skipped.
    EXPECT_EQ(w.dlg->DialogFont().LaidOut(), 95);
    EXPECT_EQ(w.dlg->DialogFont().Font().pixelSize(), 11);
    // Base units depend on the installed font, so the exact numbers are checked just where this
    // font exists.
    if (QFontDatabase::families().contains("DejaVu Sans Condensed")) {
        // The font the templates were measured with gives Windows' 6 x 13 base units.
        EXPECT_EQ(u.width, 6);
        EXPECT_EQ(u.height, 13);
    }
    for (const TemplateItem& item : t.items) {
        SCOPED_TRACE(item.id);
        QWidget* c = w.dlg->Control(item.id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->geometry(), DialogUnitsToPixels(QRect(item.x, item.y, item.cx, item.cy), u));
    }
    EXPECT_GE(w.dlg->width(), 939);
    EXPECT_GE(w.dlg->height(), 541);
}

// A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the base
// height. The cases below pin down the rounding of each step.
TEST(MainWindow, DialogUnitArithmetic) {
    // 8 points at 96 dots per inch are 8 * 96 / 72 = 10.67 pixels, rounded to 11.
    EXPECT_EQ(DialogFontPixelSize(8, 96.0), 11);
    // The first number is the width of the 52 letters A to Z and a to z. 317 / 52 is about 6.1 and
    // gives 6, while 353 / 52 is about 6.8 and gives 7, so the average is rounded and not cut off.
    EXPECT_EQ(BaseUnitsFromMetrics(317, 13).width, 6);
    EXPECT_EQ(BaseUnitsFromMetrics(353, 13).width, 7);
    EXPECT_EQ(DialogUnitsToPixels(QRect(0, 0, 254, 8), BaseUnits{6, 13}).width(), 381);
    // The width is 622 * 6 / 4 = 933 exactly. The height is 341 * 13 / 8 = 554.125, which becomes
    // 554.
    EXPECT_EQ(DialogUnitsToPixels(QRect(0, 0, 622, 341), BaseUnits{6, 13}), QRect(0, 0, 933, 554));
}

// The window's own commands, each sent as its button or menu item sends it, in
// order on one window, with what the user then sees. The practising commands are
// in PractiseWindowTest, the song-file, edit and export ones in their own tests.
TEST(MainWindow, EveryWindowCommandDoesItsWork) {
    Window w;
    vl4::ui::ScriptedDialogSink files;  // file dialogs answer "cancel"
    auto& d = *w.dlg;
    // A command and the check made right after it. The checks capture the window by reference and
    // may count what earlier steps left behind.
    struct Step {
        int id;
        std::function<void()> check;
    };
    const std::string windowpos = "|-windowpos:";
    // Moving or adding a step can break others. A toggle sent twice expects the first to open and
    // the second to close, and the counts of started programs and file dialogs run on from step to
    // step.
    const Step steps[] = {
        // Another main window, moved, with no file; the batch converter.
        {cmd::OnNewWindow, [&] { EXPECT_NE(w.started.back().find(windowpos), std::string::npos); }},
        {cmd::OnFileNewWindow,
         [&] {
             // The second start in this window's life, counted together with the one from the step
             // before.
             EXPECT_EQ(w.started.size(), 2u);
             // The line ends in the separator, so the last argument, the file to open, is empty.
             EXPECT_EQ(w.started.back().back(), '|');
         }},
        {cmd::OnStartFerrovane, [&] { EXPECT_EQ(w.started.back(), w.context.programFolder + "/Ferrovane"); }},
        // The toolbar buttons that open menus open theirs.
        {cmd::OnFileButton, [&] { EXPECT_EQ(w.menus.back(), cmd::FileMenu); }},
        {cmd::OnExportButton, [&] { EXPECT_EQ(w.menus.back(), cmd::ExportMenu); }},
        {cmd::OnEditButton, [&] { EXPECT_EQ(w.menus.back(), cmd::EditMenu); }},
        {cmd::OnSnifferButton, [&] { EXPECT_EQ(w.menus.back(), cmd::SnifferMenu); }},
        {cmd::OnHelpButton, [&] { EXPECT_EQ(w.menus.back(), cmd::HelpMenu); }},
        // The title bar.
        {cmd::OnMaximize,
         [&] {
             // The two buttons stand for one switch. After each command the one for the opposite
             // action is left showing.
             EXPECT_TRUE(w.Shown(cmd::OnRestore));
             EXPECT_FALSE(w.Shown(cmd::OnMaximize));
         }},
        {cmd::OnRestore,
         [&] {
             EXPECT_TRUE(w.Shown(cmd::OnMaximize));
             EXPECT_FALSE(w.Shown(cmd::OnRestore));
         }},
        {cmd::OnMinimize, [&] { EXPECT_TRUE(d.isMinimized()); }},
        // The dialogs and tool windows.
        {cmd::OnFileOpen,
         [&] {
             // A failed ASSERT in a lambda leaves just that lambda, so the remaining steps still
             // run. Here it keeps back() from being called on an empty list.
             ASSERT_EQ(files.asked.size(), 1u);
             EXPECT_EQ(files.asked.back().kind, vl4::ui::FileDialogRequest::Open);
         }},
        {cmd::SaveProjectAs,
         [&] {
             ASSERT_EQ(files.asked.size(), 2u);
             EXPECT_EQ(files.asked.back().kind, vl4::ui::FileDialogRequest::Save);
         }},
        {cmd::OnRipCd, [&] { EXPECT_EQ(w.dialogs.back(), "Rip CD Track"); }},
        {cmd::OnRecord, [&] { EXPECT_EQ(w.dialogs.back(), "Record"); }},
        {cmd::OnOptions, [&] { EXPECT_EQ(w.dialogs.back(), "Default File Locations and Options"); }},
        {cmd::OnToggleEq, [&] { EXPECT_TRUE(d.ToolWindow(0)->isVisible()); }},
        {cmd::OnToggleEq, [&] { EXPECT_FALSE(d.ToolWindow(0)->isVisible()); }},
        {cmd::OnToggleVocalReduction, [&] { EXPECT_EQ(d.VocalStripVisible(), 1); }},
        {cmd::OnToggleVocalReduction, [&] { EXPECT_EQ(d.VocalStripVisible(), 0); }},
        {cmd::OnToggleSnifferMain, [&] { EXPECT_TRUE(d.ToolWindow(1)->isVisible()); }},
        {cmd::OnToggleSnifferYouTube,
         [&] {
             // The step before opened tool window 1. Opening the video page must also close that
             // one, so the two sniffer windows are not up together.
             EXPECT_TRUE(d.ToolWindow(CVeltrano4Dlg::kVideoPageWindow)->isVisible());
             EXPECT_FALSE(d.ToolWindow(1)->isVisible());
         }},
        {cmd::OnShowLyrapane, [&] { EXPECT_GE(w.fakes.log->IndexOf("Lyrapane 2002"), 0); }},
        {cmd::OnNoteFinderOn,
         [&] {
             EXPECT_EQ(d.NoteFinderMode(), 1);
             EXPECT_TRUE(w.Shown(cmd::OnNoteFinderOff));
         }},
        {cmd::OnNoteFinderOff,
         [&] {
             EXPECT_EQ(d.NoteFinderMode(), 0);
             EXPECT_TRUE(w.Shown(cmd::OnNoteFinderOn));
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.id);
        // SendMessage does the work before it returns, so the check can follow at once without
        // turning the event loop.
        vl4::ui::SendMessage(&d, kWmCommand, static_cast<unsigned>(step.id), 0);
        step.check();
    }
}

// The step list above sends command ids directly. Here real mouse clicks go through the buttons,
// which shows that the controls are wired to those commands.
TEST(MainWindow, ButtonClicksArriveAsTheirCommands) {
    Window w;
    QTest::mouseClick(w.dlg->Control(cmd::OnShowLyrapane), Qt::LeftButton);
    EXPECT_GE(w.fakes.log->IndexOf("Lyrapane 2002"), 0);
    QTest::mouseClick(w.dlg->Control(cmd::OnMaximize), Qt::LeftButton);
    EXPECT_TRUE(w.Shown(cmd::OnRestore));
    // Two-state buttons: the visible one switches to the other state.
    QTest::mouseClick(w.dlg->Control(cmd::OnLoopControlsOff), Qt::LeftButton);
    EXPECT_FALSE(w.dlg->Control(cmd::OnLoopControlsOff)->isVisible());
    EXPECT_TRUE(w.dlg->Control(cmd::OnLoopControlsOn)->isVisible());
    // A button is named for the state it brings about. Clicking the "Off" button switches the
    // controls off, hides that button and shows the "On" one for the way back.
    EXPECT_EQ(w.dlg->Label(cmd::LoopControlsText)->Text(), "Loop Controls: Off");
    QTest::mouseClick(w.dlg->Control(cmd::OnPlay), Qt::LeftButton);
    EXPECT_TRUE(w.dlg->Player()->IsActive());
}

// The repeats are driven by calling the timer's handler by hand, so the result does not depend on
// how long the test takes. The argument says whether the cursor is still over the button.
TEST(MainWindow, AutoRepeatButtonSendsCommandAtPressAndOneReleaseNotice) {
    Window w;
    auto tempo = [&] { return w.dlg->Label(cmd::TempoText)->Text().toStdString(); };
    auto* b = static_cast<CVLBitmapButton*>(w.dlg->Control(cmd::OnTempoUpOne));
    // The command goes out at the press and not at the release, so the tempo is already one per
    // cent up while the button is held.
    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_EQ(tempo(), "Tempo: 101.00%");
    b->OnTimerTick(true);
    EXPECT_EQ(tempo(), "Tempo: 102.00%");
    b->OnTimerTick(false);  // the cursor left: the repeats stop with one release notice
    EXPECT_FALSE(b->Repeating());
    QTest::mouseRelease(b, Qt::LeftButton);  // and the release gives another
    EXPECT_EQ(tempo(), "Tempo: 102.00%");
    // 0 means the song has changes that are not saved. The release notices set it, since they end
    // a step.
    EXPECT_EQ(w.dlg->Saved(), 0);
    // Each notice made an undo step: the first undo stays at 102 %, the second goes back.
    w.dlg->Undo();
    // The steps kept are 100, 102 and 102. The value 101 was passed while the button was held and
    // never became a step, so no undo stops there.
    EXPECT_EQ(tempo(), "Tempo: 102.00%");
    w.dlg->Undo();
    EXPECT_EQ(tempo(), "Tempo: 100.00%");
}

TEST(MainWindow, PrivateMessagesDoTheirWork) {
    Window w;
    // Messages without their data change nothing and are taken.
    for (std::uint32_t msg : {WM_PLAYER_NOTIFY, WM_CHART_LBUTTONDOWN, WM_CHART_LBUTTONUP,
                              WM_CHART_RBUTTONDOWN, WM_CHART_RBUTTONUP, WM_CHART_MOUSEMOVE, WM_FOOTPEDAL_BUTTON}) {
        SCOPED_TRACE(msg);
        // A result of 1 means the window took the message. The last argument, which would carry
        // the data, is 0, and the handlers have to notice that before using it.
        EXPECT_EQ(vl4::ui::SendMessage(w.dlg.get(), msg, 0, 0), 1);
        EXPECT_FALSE(w.dlg->Ended());
    }
    vl4::ui::SendMessage(w.dlg.get(), WM_EXPORT_DONE, 0, 0);
    EXPECT_EQ(w.Status(), "Export Complete.");
    // A button's release notice ends a step: the title shows the song changed.
    w.dlg->SetSavedState(1, 0);
    // The song was marked as saved just before. Without that, the 0 expected below could be left
    // over from earlier and would prove nothing.
    vl4::ui::SendMessage(w.dlg.get(), WM_BUTTON_RELEASED, 0, 0);
    EXPECT_EQ(w.dlg->Saved(), 0);
    // The deferred start-up arrives posted.
    bool deferred = false;
    // The constructor of Window has already gone through one deferred start-up, so the hook is set
    // now to see the second one, posted by hand.
    w.dlg->Seams().afterDeferredInit = [&] { deferred = true; };
    vl4::ui::PostMessage(w.dlg.get(), WM_DEFERRED_INIT, 0, 0);
    // A posted message waits in the queue, so the hook is not reached until the events are
    // processed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(deferred);
}

TEST(MainWindow, AcceleratorTableAndKeysThatNeverEndTheWindow) {
    Window w;
    vl4::ui::ScriptedDialogSink files;  // save and open dialogs answer "cancel"
    // What the user sees after a key: the file dialog, the dialog or the message it brought up.
    auto seen = [&, fileDialogs = std::size_t(0), dialogs = std::size_t(0), messages = std::size_t(0)]() mutable {
        std::string s;
        // The counts from the last call are kept in the lambda, so just what is new since then is
        // reported. A key that brings up nothing gives an empty string and not the previous
        // answer.
        if (files.asked.size() > fileDialogs) s = "file dialog: " + files.asked.back().caption;
        else if (w.dialogs.size() > dialogs) s = "dialog: " + w.dialogs.back();
        else if (w.sink.shown.size() > messages) s = "message: " + w.sink.shown.back().text;
        fileDialogs = files.asked.size();
        dialogs = w.dialogs.size();
        messages = w.sink.shown.size();
        return s;
    };
    // The rows rely on an untouched empty song with no selection and nothing in the clipboard. As
    // every dialog is cancelled, no row changes what the next one meets.
    const std::vector<std::tuple<Qt::Key, Qt::KeyboardModifiers, std::string>> table = {
        {Qt::Key_S, Qt::ControlModifier, "file dialog: Save Veltrano Project As..."},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "file dialog: Save Veltrano Project As..."},
        {Qt::Key_O, Qt::ControlModifier, "file dialog: Select Source File..."},
        {Qt::Key_V, Qt::ShiftModifier, "dialog: Change Volume"},
        {Qt::Key_C, Qt::ControlModifier, "message: Nothing has been selected.  Please highlight an area of the Waveform first, thanks."},
        {Qt::Key_X, Qt::ControlModifier, "message: Nothing has been selected.  Please highlight an area of the Waveform first, thanks."},
        {Qt::Key_Delete, Qt::NoModifier, "message: Nothing has been selected.  Please highlight an area of the Waveform first, thanks."},
        {Qt::Key_S, Qt::ShiftModifier, "dialog: Insert Silence"},
        {Qt::Key_V, Qt::ControlModifier, "message: Nothing has been copied to the Clipboard.  Please Cut or Copy something into the Clipboard first, "
         "thanks."},
        {Qt::Key_L, Qt::ShiftModifier, "message: Nothing has been selected.  Please highlight an area of the Waveform first, thanks."},
        {Qt::Key_I, Qt::ShiftModifier, "message: Nothing has been selected.  Please highlight an area of the Waveform first, thanks."},
        {Qt::Key_O, Qt::ShiftModifier, "message: Nothing has been selected.  Please highlight an area of the Waveform first, thanks."},
    };
    for (const auto& [key, mods, expected] : table) {
        SCOPED_TRACE(expected);
        QTest::keyClick(w.dlg.get(), key, mods);
        EXPECT_EQ(seen(), expected);
    }
    // In an ordinary dialog Return presses the default button and Escape closes it. Here neither
    // key may end or hide the main window.
    for (Qt::Key k : {Qt::Key_Return, Qt::Key_Escape}) QTest::keyClick(w.dlg.get(), k);
    EXPECT_FALSE(w.dlg->Ended());
    EXPECT_TRUE(w.dlg->isVisible());
}

TEST(MainWindow, CaptureLogKeyTogglesWithItsMessages) {
    Window w;
    QTest::keyClick(w.dlg.get(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    // 255 has all eight flag bits set. The value is read through a free function outside the
    // window, so the second press also puts it back to 0 for the tests that follow.
    EXPECT_EQ(GetSnifferLogFlags(), 255) << "the capture engines log everything and dump packets";
    QTest::keyClick(w.dlg.get(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(GetSnifferLogFlags(), 0);
    ASSERT_EQ(w.sink.shown.size(), 2u);
    EXPECT_EQ(w.sink.shown[0].text, "Sniffer Logging set to: All (255)");
    EXPECT_EQ(w.sink.shown[1].text, "Sniffer Logging set to: Off (0)");
    EXPECT_EQ(w.dlg->SnifferLogFlags(), 0);
}

// After a menu closes without a choice, the window remembers it as open, and the next press is
// used up in clearing that state. The button under the cursor therefore needs a second click
// before it acts.
TEST(MainWindow, ClickAfterAMenuClosedWithoutCommandOnlyClearsTheOpenMenuState) {
    Window w;
    QTest::mouseClick(w.dlg->Control(1006), Qt::LeftButton);  // File menu, closed without a command
    EXPECT_EQ(w.menus.back(), 2000);
    EXPECT_TRUE(w.dlg->MenuOpen());
    QTest::mouseClick(w.dlg->Control(cmd::OnMaximize), Qt::LeftButton);  // swallowed (press), release not a click
    EXPECT_TRUE(w.Shown(cmd::OnMaximize));
    EXPECT_FALSE(w.dlg->MenuOpen());
    QTest::mouseClick(w.dlg->Control(cmd::OnMaximize), Qt::LeftButton);
    EXPECT_TRUE(w.Shown(cmd::OnRestore));
    // A command chosen from a menu clears the state at once.
    w.dlg->Seams().menuRunner = [](QMenu*, int) { return int(cmd::OnToggleSnifferMain); };
    // The runner now returns a command id, so the window carries out that command itself and
    // leaves no open state to swallow the next click.
    QTest::mouseClick(w.dlg->Control(cmd::OnSnifferButton), Qt::LeftButton);
    EXPECT_TRUE(w.dlg->ToolWindow(1)->isVisible());
    EXPECT_FALSE(w.dlg->MenuOpen());
}

TEST(MainWindow, RightClicksOpenTheRecentFilesAndQualityMenus) {
    Window w;
    QTest::mouseClick(w.dlg->Control(1006), Qt::RightButton);
    // Without this click the open state from the first menu would swallow the right click that
    // follows, and the second menu would not open.
    QTest::mouseClick(w.dlg.get(), Qt::LeftButton);  // the click that ends the open-menu state
    EXPECT_FALSE(w.dlg->MenuOpen());
    QTest::mouseClick(w.dlg->Control(1027), Qt::RightButton);
    // The whole list is compared, so this also shows that the click in between opened no menu.
    EXPECT_EQ(w.menus, (std::vector<int>{2011, 2600}));
}

// What a menu shows, item by item: "text=id", "-" for a separator, a sub-menu's
// items after it with ">" in front, " [x]" on a checked item, " (grey)" on a greyed one.
std::vector<std::string> MenuLines(QMenu* menu, const std::string& indent = "") {
    std::vector<std::string> out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            out.push_back(indent + "-");
            continue;
        }
        // The command id is kept as the action's data. An entry that just opens a sub-menu has
        // none, so its line ends in "=".
        std::string line = indent + a->text().toStdString() + "=" + a->data().toString().toStdString();
        if (a->isChecked()) line += " [x]";
        if (!a->isEnabled()) line += " (grey)";
        out.push_back(line);
        // The sub-menu's items come right after their parent, one ">" deeper for each level.
        if (a->menu())
            for (const std::string& sub : MenuLines(a->menu(), indent + ">")) out.push_back(sub);
    }
    return out;
}

TEST(MainWindow, MenusCarryTheirItems) {
    struct Case {
        int button;
        Qt::MouseButton mouse;
        std::vector<std::string> lines;
    };
    // Greying is noted for each item by itself. The greyed "Convert Mono to Stereo File" entry is
    // followed by sub-items without a mark, because their own actions stay enabled.
    const std::vector<Case> cases = {
        {1006, Qt::LeftButton,
         {"Open &New Window\tCtrl-N=2001", "&Open Audio/Project File...\tCtrl-O=2002", "&Save Project\tCtrl-S=2003",
          "Save Project &As...=2004", "&Close=2005", "-", "&Recently Opened Files...=", ">(none)=2010 (grey)", "-",
          "E&xit=2006"}},
        {1006, Qt::RightButton, {"Recently Opened Files=2012 (grey)", "-", "(none)=2010 (grey)"}},
        {1007, Qt::LeftButton,
         {"Current Loop [none]=2101", "&All Loops=2102", "Entire &Song=2103", "-", "Por&table Veltrano Project=2104"}},
        {1011, Qt::LeftButton,
         {"Cu&t\tCtrl+X=2106", "&Copy\tCtrl+C=2107", "&Paste\tCtrl+V=2108", "-", "&Delete\tDel=2109",
          "Insert &Silence\tShift+S=2110", "Si&lence Highlighted Section\tShift+L=2111",
          "Change &Volume\tShift+V=2112", "Fade &In\tShift+I=2113", "Fade &Out\tShift+O=2114", "-",
          "Mi&xdown Stereo to Mono File=2115", "Convert &Mono to Stereo File= (grey)",
          ">Put Mono Audio in &Left Channel=2116", ">Put Mono Audio in &Right Channel=2117",
          ">Put Mono Audio in &Both Channels=2118", "-", "Change Sample &Rate of File To=", ">11,025 Hz=2119",
          ">22,050 Hz=2120", ">44,100 Hz=2121 (grey)", ">48,000 Hz=2122", ">88,200 Hz=2123", ">96,000 Hz=2124"}},
        {1019, Qt::LeftButton, {"&Main Sniffer=2401", "&YouTube Sniffer=2402"}},
        {1022, Qt::LeftButton,
         {"&Quick Start Guide=2501", "&User Guide=2502", "&Training Videos=2503", "&Help Desk=2504",
          "&About Veltrano...=2508"}},
        {1027, Qt::RightButton,
         {"Processing Quality=2601 (grey)", "-", "&Preview=2602", "&Good=2603", "Be&tter=2604", "&Best=2605 [x]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Each case needs a new window. The runner closes the menu without a command, and in a
        // shared window the next case's click would just clear that state.
        Window w;
        std::vector<std::string> lines;
        // The items are read inside the runner, while the menu is up, and 0 is returned so that no
        // command runs.
        w.dlg->Seams().menuRunner = [&](QMenu* m, int) {
            lines = MenuLines(m);
            return 0;
        };
        QTest::mouseClick(w.dlg->Control(c.button), c.mouse);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(MainWindow, ExitWithNothingToAskStopsThePlayerBeforeTheAudioLayerIsReleased) {
    Window w;
    // Playing first gives the exit something to stop.
    QTest::mouseClick(w.dlg->Control(1300), Qt::LeftButton);
    // Calls from the start-up and from playing are dropped, so the order checked below is that of
    // the exit alone.
    w.fakes.log->calls.clear();
    QTest::mouseClick(w.dlg->Control(1005), Qt::LeftButton);
    EXPECT_TRUE(w.dlg->Ended());
    EXPECT_TRUE(w.sink.shown.empty());
    const auto& log = *w.fakes.log;
    // A call that was not made has a negative index, which would pass a "less than" check on its
    // left side. With the first index known to be 0 or more, each later one must be larger and so
    // must exist too.
    EXPECT_GE(log.IndexOf("PromptSaveProject"), 0);
    EXPECT_LT(log.IndexOf("PromptSaveProject"), log.IndexOf("Lyrapane 2004"));
    EXPECT_LT(log.IndexOf("Lyrapane 2004"), log.IndexOf("Stop"));
    EXPECT_LT(log.IndexOf("Stop"), log.IndexOf("Free"));
}

TEST(MainWindow, ExitQuestions) {
    struct Case {
        const char* name;
        // The answer of the fake song files to the save question: 0 is cancel, 1 lets the exit go
        // on.
        int prompt;
        bool presetsSaved;
        // 0 means that no answer is queued, for the case where the equaliser question must not
        // come up.
        int eqAnswer;
        bool ends;
        // Counts the messages in the sink. The save question is asked by the fake song files and
        // does not appear there.
        std::size_t questions;
    };
    const Case cases[] = {
        {"cancel at the save question keeps the window and asks nothing more", 0, false, 0, false, 0},
        {"No at the equaliser question keeps the window", 1, false, mb::kIdNo, false, 1},
        {"Yes at the equaliser question ends", 1, false, mb::kIdYes, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.fakes.songFiles->promptAnswer = c.prompt;
        w.fakes.songFiles->presetsSaved = c.presetsSaved;
        if (c.eqAnswer) w.sink.QueueAnswer(c.eqAnswer);
        QTest::mouseClick(w.dlg->Control(1006), Qt::LeftButton);  // File menu, closed without a command
        ASSERT_TRUE(w.dlg->MenuOpen());
        // The exit is called while the window still counts a menu as open. That state must be
        // cleared even when the user then decides to stay.
        w.dlg->OnFileExit();  // File "E&xit"
        EXPECT_EQ(w.dlg->Ended(), c.ends);
        EXPECT_FALSE(w.dlg->MenuOpen());
        ASSERT_EQ(w.sink.shown.size(), c.questions);
        if (c.questions) {
            EXPECT_EQ(w.sink.shown[0].text,
                      "The EQ has Presets and/or Category Customizations that have not been Saved.\n\nIf you do not "
                      "press the EQ Save button, these changes will be lost.\n\nDo you still want to Exit?");
            // The second button, No, is the default, so a careless Return keeps the window and the
            // unsaved presets.
            EXPECT_EQ(w.sink.shown[0].style, mb::kYesNo | mb::kDefButton2);
        }
        // The audio layer is released if and only if the window really ends. A window that stays
        // open still needs it.
        EXPECT_EQ(w.fakes.log->IndexOf("Free") >= 0, c.ends);
    }
}

TEST(MainWindow, CloseOfTheWindowGoesThroughTheExit) {
    Window w;
    w.fakes.songFiles->promptAnswer = 0;
    // Closing asks the same question as the exit command. With the answer 0 the close is refused
    // and the window lives on, so it can be closed again below.
    w.dlg->close();
    EXPECT_FALSE(w.dlg->Ended());
    EXPECT_GE(w.fakes.log->IndexOf("PromptSaveProject"), 0);  // the exit's question was asked
    w.fakes.songFiles->promptAnswer = 1;
    w.dlg->close();
    EXPECT_TRUE(w.dlg->Ended());
}

TEST(MainWindow, ControlStatesBySongAndPlayMode) {
    // An empty song that cannot be opened leaves the started window without a song.
    Window w([](AppContext& c) { vl4::test::WriteFile(c.untitledWavPath, "not a sound file"); });
    ASSERT_TRUE(w.dlg->SongPath().empty());
    auto enabled = [&](int id) { return w.dlg->Control(id)->isEnabled(); };
    // Switched off by hand so that the later check can tell "left alone" from "switched on by the
    // update".
    w.dlg->Control(1033)->setEnabled(false);
    w.dlg->UpdateControlStates();
    // These controls need a song. The next list holds those that must work without one, such as
    // exit and the file menu.
    for (int id : {1007, 1011, 1018, 1020, 1023, 1031, 1100, 1101, 1300, 1400, 1505, 1601, 1707, 1809})
        EXPECT_FALSE(enabled(id)) << id;
    for (int id : {1001, 1005, 1006, 1008, 1009, 1010, 1019, 1021, 1022}) EXPECT_TRUE(enabled(id)) << id;
    EXPECT_FALSE(enabled(1033));  // note finder keeps its state
    // The empty song is open: everything of a song works.
    WriteEmptyWav(w.context.untitledWavPath);
    // Closing a song opens the empty one again. The file is valid by now, so this time the window
    // ends up with a song.
    w.dlg->CloseFile();
    ASSERT_FALSE(w.dlg->SongPath().empty());
    for (int id : {1007, 1011, 1018, 1020, 1023, 1031, 1100, 1101, 1300, 1400, 1505, 1601, 1707, 1809})
        EXPECT_TRUE(enabled(id)) << id;
    w.dlg->OnCommand(1027);  // Transcribe
    w.dlg->UpdateControlStates();
    // The play mode decides as well as the song. In Transcribe 1031 goes off, and 1033, switched
    // off by hand above, comes on.
    EXPECT_FALSE(enabled(1031));
    EXPECT_TRUE(enabled(1033));
    w.dlg->EnableAllControls(false);
    EXPECT_FALSE(enabled(1300));
    // Switching everything off has exceptions: 1400 and the exit button stay usable.
    EXPECT_TRUE(enabled(1400));
    EXPECT_TRUE(enabled(1005));
    w.dlg->EnableAllControls(true);
    // Switching everything on does not look at the play mode, so 1031 is enabled even though
    // Transcribe had it off.
    EXPECT_TRUE(enabled(1031));
}

// When the window grows, the exit button keeps its distance from the right edge, the chart takes
// all the extra space, and the other groups move by half of what is left over after a fixed
// amount.
TEST(MainWindow, ReLayoutMovesTheGroupsAndTheSkin) {
    EXPECT_EQ(CVeltrano4Dlg::CentringShift(63, 63), 0);
    // Half of the difference, cut down to a whole pixel: (65 - 63) / 2 is 1, and (261 - 260) / 2
    // is 0.
    EXPECT_EQ(CVeltrano4Dlg::CentringShift(65, 63), 1);
    EXPECT_EQ(CVeltrano4Dlg::CentringShift(261, 260), 0);
    Window w;
    const QPoint exit0 = w.dlg->Control(1005)->pos(), file0 = w.dlg->Control(1006)->pos(),
                 play0 = w.dlg->Control(1300)->pos(), tempo0 = w.dlg->Control(1505)->pos();
    const QSize chart0 = w.dlg->Control(1100)->size();
    const QSize size0 = w.dlg->size();
    w.dlg->resize(size0 + QSize(300, 100));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.dlg->Control(1005)->pos(), exit0 + QPoint(300, 0));
    // (300 - 63) / 2 is 118.5 and becomes 118. The play group below moves by (300 - 260) / 2 = 20
    // and also goes down with the bottom edge.
    EXPECT_EQ(w.dlg->Control(1006)->pos(), file0 + QPoint((300 - 63) / 2, 0));
    EXPECT_EQ(w.dlg->Control(1300)->pos(), play0 + QPoint((300 - 260) / 2, 100));
    EXPECT_EQ(w.dlg->Control(1505)->pos(), tempo0 + QPoint((300 - 63) / 2, 100));
    EXPECT_EQ(w.dlg->Control(1100)->size(), chart0 + QSize(300, 100));
    EXPECT_EQ(w.dlg->FrameLayout(), (std::array<int, 6>{421, 50 + 118, 278 + 20, 466, 82 + 118, 551}));
    w.dlg->resize(size0);
    QCoreApplication::processEvents();
    // Going back to the first size restores the old place exactly, so the half pixel cut off above
    // does not add up over many resizes.
    EXPECT_EQ(w.dlg->Control(1505)->pos(), tempo0);
}

TEST(MainWindow, ToolTipsFromTheTable) {
    EXPECT_EQ(ToolTipTable().size(), 92u);
    Window w;
    // 80 tips belong to the main window and 12 to dialog 210 below, which together make up the 92
    // of the table.
    EXPECT_EQ(w.dlg->ToolTipCount(), 80);
    EXPECT_EQ(w.dlg->Control(1018)->toolTip(), "Open the Lyrapane");
    // The two escaped bytes are the UTF-8 form of the one-half sign, so the expected text has to
    // be decoded as UTF-8 before it is compared.
    EXPECT_EQ(w.dlg->Control(1703)->toolTip(), QString::fromUtf8("Increase the Pitch by \xC2\xBD Step (hold to repeat)"));
    CCreateToolTips t;
    QWidget plain;
    EXPECT_EQ(t.AddToolTips(210, &plain), 12);
    // A dialog id that is not in the table adds nothing and is no error. The same goes for a
    // control that the widget does not have, as in the last check.
    EXPECT_EQ(t.AddToolTips(999, &plain), 0);
    EXPECT_EQ(AddToolTip(&plain, 3102, "x"), 0);
}

TEST(MainWindow, SkinAndWindowRenderWithTheirSizes) {
    const std::pair<int, QSize> sizes[] = {{5000, {2000, 237}}, {5001, {2000, 56}}, {5002, {900, 56}},
                                           {5003, {635, 85}},   {5004, {832, 98}},  {5005, {1600, 24}},
                                           {5006, {13, 17}},    {5023, {19, 60}},   {5024, {19, 60}}};
    for (const auto& [id, size] : sizes) EXPECT_EQ(SkinBitmapSize(id), size) << id;
    // The skin travels with the program as resources.
    EXPECT_TRUE(QFile::exists(":/skin/5000.png"));
    EXPECT_TRUE(QFile::exists(":/skin/faces/BITMAP_PLAYU_47x49.png"));
    Window w;
    // grab() paints the window and its children into a picture, so the drawing code runs without
    // reading the real screen.
    QImage shot = w.dlg->grab().toImage();
    EXPECT_EQ(shot.size(), w.dlg->size());
    // The title bar is dark and the white title text is drawn on it.
    EXPECT_LT(QColor(shot.pixel(600, 20)).value(), 80);
}

TEST(MainWindow, WindowPositionFromTheCommandLineOnlyWhenBothArePositive) {
    struct Case {
        int x, y;
        bool moves;
    };
    // Both numbers must be above zero. The middle case has a usable y, but its x of 0 is enough to
    // leave the window where it was.
    for (const Case& c : {Case{120, 80, true}, Case{0, 300, false}, Case{-1, -1, false}}) {
        vl4::test::TempFolder root;
        AppContext context;
        context.untitledWavPath = root.File("Untitled.wav");
        WriteEmptyWav(context.untitledWavPath);
        vl4::test::Fakes fakes;
        CVeltrano4Dlg dlg(context, c.x, c.y, nullptr, fakes.Services());
        // Taken before OnInitDialog, which does the moving, so that a case without a move has a
        // place to compare with.
        const QPoint before = dlg.pos();
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.pos(), c.moves ? QPoint(c.x, c.y) : before) << c.x << "," << c.y;
    }
}

TEST(MainWindow, FrameMouseRules) {
    Window w;
    CVeltrano4Dlg& d = *w.dlg;
    // A press on the tuning text cycles the tuning and starts no drag.
    const QPoint tuning = d.Control(1705)->geometry().center();
    // The press goes to the window at the text's position, because the frame itself works out
    // which text lies under the cursor.
    QTest::mousePress(&d, Qt::LeftButton, Qt::NoModifier, tuning);
    QTest::mouseRelease(&d, Qt::LeftButton, Qt::NoModifier, tuning);
    EXPECT_EQ(d.Label(1705)->Text(), "Tuning: 442");
    // A double click below the title bar does nothing; on it, it maximises.
    QTest::mouseDClick(&d, Qt::LeftButton, Qt::NoModifier, QPoint(400, 24));
    EXPECT_TRUE(d.Control(1003)->isVisible());
    QTest::mouseDClick(&d, Qt::LeftButton, Qt::NoModifier, QPoint(400, 23));
    EXPECT_FALSE(d.Control(1003)->isVisible());
    EXPECT_TRUE(d.Control(1004)->isVisible());
    // A double click on the title bar of a maximised window brings it back, so the maximise button
    // shows again.
    QTest::mouseDClick(&d, Qt::LeftButton, Qt::NoModifier, QPoint(400, 10));
    EXPECT_TRUE(d.Control(1003)->isVisible());
}

TEST(MainWindow, HoveredButtonsTakeTheFocusAndShowTheirFocusFace) {
    Window w;
    CVeltrano4Dlg& d = *w.dlg;
    // The event is made by hand and sent to the widgets, so the test needs no real cursor
    // movement.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(d.Control(1300), &enter);
    EXPECT_EQ(d.focusWidget(), d.Control(1300));
    EXPECT_EQ(static_cast<CBitmapButton*>(d.Control(1300))->CurrentFace(), 'F');
    QCoreApplication::sendEvent(d.Control(1608), &enter);  // zoom out has no hover face
    // Control 1000 holds the focus when no button is to show a hover face. A button without such a
    // face passes the focus there and does not keep it.
    EXPECT_EQ(d.focusWidget(), d.Control(1000));
    // The focus is first moved back to the play button. Otherwise it would already be on 1000 and
    // the enter event of the window itself would prove nothing.
    QCoreApplication::sendEvent(d.Control(1300), &enter);
    QCoreApplication::sendEvent(&d, &enter);
    EXPECT_EQ(d.focusWidget(), d.Control(1000));
}

TEST(DialogFont, RestoreGivesTheFontBackAndKeepsThePlaces) {
    QWidget dialog;
    const QFont before = dialog.font();
    static const TemplateItem items[] = {{7, ItemKind::CustomStatic, "a", 10, 16, 40, 8, true, true},
                                         {8, ItemKind::CustomStatic, "b", 60, 16, 40, 8, true, true},
                                         {9, ItemKind::CustomStatic, "c", 110, 16, 40, 8, true, true}};
    const DialogTemplate t{500, 254, 100, false, "", 0, 0, false, items};
    QWidget a(&dialog), c(&dialog);
    SetControlId(&a, 7);
    SetControlId(&c, 9);  // control 8 is missing: the layout stops there
    // Odd numbers that no layout would give, so an untouched control is easy to recognise.
    c.setGeometry(1, 2, 3, 4);
    CDialogFont font;
    font.Apply(&dialog, t, 96.0);
    // Just the control before the gap is placed. Control 9 exists but comes after the missing one,
    // so it keeps its geometry.
    EXPECT_EQ(font.LaidOut(), 1);
    EXPECT_EQ(font.Font().pixelSize(), 11);  // a template without a font: 8 points
    // The width is rounded to the nearest pixel: a base width of 6 gives 381, and one of 7 gives
    // 444.5, which becomes 445.
    EXPECT_EQ(dialog.width(), static_cast<int>(254 * font.Units().width / 4.0 + 0.5));
    EXPECT_EQ(a.geometry(), DialogUnitsToPixels(QRect(10, 16, 40, 8), font.Units()));
    EXPECT_EQ(c.geometry(), QRect(1, 2, 3, 4));
    const QRect placed = a.geometry();
    // Restore undoes the font alone. The geometry was worked out with the dialog font and has to
    // stay as it is.
    font.Restore();
    EXPECT_EQ(dialog.font(), before);
    EXPECT_EQ(a.geometry(), placed);
}

TEST(MainWindow, TheLyrapaneButtonShowsThePageEditor) {
    Window w;
    // The log is emptied first, so the entry found below comes from this click and not from the
    // start-up.
    w.fakes.log->calls.clear();
    QTest::mouseClick(w.dlg->Control(1018), Qt::LeftButton);
    EXPECT_GE(w.fakes.log->IndexOf("Lyrapane 2002"), 0);
}
