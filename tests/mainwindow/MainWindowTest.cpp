// The main window: template places, command and message table, menus, exit, frame.
#include <QFile>
#include <QFontDatabase>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestSupport.h"
#include "mainwindow/AppGlobals.h"
#include "mainwindow/DialogTemplate.h"
#include "mainwindow/ToolTips.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "platform/ui/MessageSink.h"
#include "widgets/DialogSink.h"
#include "mainwindow/SkinArt.h"

using namespace vl4::mw;
namespace mb = vl4::ui::mb;

namespace {

// A main window that has started up with the empty song, shown.
struct Window {
    vl4::test::TempFolder root;
    vl4::test::Fakes fakes;
    vl4::ui::ScriptedMessageSink sink;
    std::unique_ptr<CVeltrano4Dlg> dlg;
    std::vector<int> menus;
    std::vector<std::string> started;
    Window() {
        ResetAppGlobals();
        g_untitledWavPath = root.File("Untitled.wav");
        WriteEmptyWav(g_untitledWavPath);
        dlg = std::make_unique<CVeltrano4Dlg>(-1, -1, nullptr, fakes.Services());
        dlg->m_startProgram = [this](const QString& program, const QStringList& args) {
            started.push_back((QStringList{program} + args).join('|').toStdString());
        };
        dlg->m_menuRunner = [this](QMenu*, int id) {
            menus.push_back(id);
            return 0;
        };
        EXPECT_TRUE(dlg->OnInitDialog());
        QCoreApplication::processEvents();  // the deferred start-up
        dlg->m_handlerLog.clear();
    }
    std::string Last() const { return dlg->m_handlerLog.empty() ? "" : dlg->m_handlerLog.back(); }
};

}  // namespace

TEST(MainWindow, EveryTemplateControlAtItsPlaceInDialogUnitsOfTheDialogFont) {
    Window w;
    const DialogTemplate& t = MainWindowTemplate();
    EXPECT_EQ(t.items.size(), 95u);
    const BaseUnits u = w.dlg->DialogFont().Units();
    EXPECT_EQ(w.dlg->DialogFont().LaidOut(), 95);
    EXPECT_EQ(w.dlg->DialogFont().Font().pixelSize(), 11);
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

TEST(MainWindow, DialogUnitArithmetic) {
    EXPECT_EQ(DialogFontPixelSize(8, 96.0), 11);
    EXPECT_EQ(BaseUnitsFromMetrics(317, 13).width, 6);
    EXPECT_EQ(BaseUnitsFromMetrics(353, 13).width, 7);
    EXPECT_EQ(DialogUnitsToPixels(QRect(0, 0, 254, 8), BaseUnits{6, 13}).width(), 381);
    EXPECT_EQ(DialogUnitsToPixels(QRect(0, 0, 622, 341), BaseUnits{6, 13}), QRect(0, 0, 933, 554));
}

TEST(MainWindow, EveryCommandReachesItsHandler) {
    const std::map<int, std::string> table = {
        {1001, "StartNewWindow"}, {2001, "StartNewWindow"}, {1002, "OnMinimize"}, {1003, "OnMaximize"},
        {1004, "OnRestore"}, {1006, "OnFileButton"}, {2002, "OnFileOpen"}, {2003, "SaveProject"},
        {2004, "SaveProject"}, {2005, "CloseFile"}, {2013, "OnRecentFile"}, {2022, "OnRecentFile"},
        {1007, "OnExportButton"}, {2101, "OnExportLoop"}, {2102, "OnExportAllLoops"}, {2103, "OnExportSong"}, {2104, "OnPortableProject"},
        {1008, "OnStartFerrovane"}, {1009, "OnRipCd"}, {1010, "OnRecord"}, {1011, "OnEditButton"},
        {2106, "OnEditCut"}, {2109, "DeleteSelection"}, {2124, "ChangeSampleRate"}, {1012, "Undo"},
        {1013, "Redo"}, {1014, "OnFollowCentred"}, {1015, "OnFollowPaged"}, {1016, "OnAddMarker"},
        {1017, "OnToggleEq"}, {1018, "OnShowLyrapane"}, {1019, "OnSnifferButton"},
        {1020, "OnToggleVocalReduction"}, {1021, "OnOptions"}, {1022, "OnHelpButton"},
        {2401, "OnToggleSnifferMain"}, {2402, "OnToggleSnifferYouTube"}, {2501, "OnQuickStartGuide"},
        {2502, "OnUserGuide"}, {2503, "OnHelpTrainingVideos"}, {2504, "OnHelpDesk"}, {2508, "OnHelpAbout"},
        {2602, "SetProcessingQuality"}, {2605, "SetProcessingQuality"}, {1023, "OnLeftChannelSwitchOn"},
        {1024, "OnLeftChannelSwitchOff"}, {1025, "OnRightChannelSwitchOn"}, {1026, "OnRightChannelSwitchOff"},
        {1027, "OnSwitchToTranscribe"}, {1028, "OnSwitchToPerformance"}, {1031, "OnFormantOn"},
        {1032, "OnFormantOff"}, {1033, "OnNoteFinderOn"}, {1034, "OnNoteFinderOff"}, {1300, "OnPlay"},
        {1301, "OnPause"}, {1302, "OnStop"}, {1303, "OnRepeatOn"}, {1304, "OnRepeatOff"},
        {1511, "OnTempoReset"}, {1500, "OnTempoDownOne"}, {1501, "OnTempoDownCent"}, {1502, "OnTempoUpCent"},
        {1503, "OnTempoUpOne"}, {1506, "OnTempoPreset"}, {1510, "OnTempoPreset"}, {1602, "OnZoomPreset"},
        {1606, "OnZoomPreset"}, {1607, "OnZoomAll"}, {1608, "ZoomOut"}, {1715, "OnPitchReset"},
        {1700, "OnPitchDownOne"}, {1701, "OnPitchDownCent"}, {1702, "OnPitchUpCent"}, {1703, "OnPitchUpOne"},
        {1708, "OnPitchSignNegative"}, {1709, "OnPitchSignPositive"}, {1710, "OnPitchInterval"},
        {1714, "OnPitchInterval"}, {1800, "OnLoopControlsOn"}, {1801, "OnLoopControlsOff"},
        {1802, "OnLoopCreateStart"}, {1803, "OnLoopCreateEnd"}, {1804, "OnLoopPrev"}, {1805, "OnLoopNext"},
        {1806, "OnLoopPrevPrev"}, {1807, "OnLoopNextNext"}, {1808, "OnLoopEdit"}, {1809, "OnLoopDelete"},
        {2301, "OnMenuEdit"}, {2302, "OnMenuDelete"}, {2303, "OnMenuDeleteAll"}, {2304, "OnFontSize"},
        {2308, "OnFontSize"},
    };
    Window w;
    vl4::ui::ScriptedDialogSink dialogs;  // the open dialog answers "cancel"
    w.dlg->m_dialogRunner = [](QDialog*) { return 0; };  // the options dialog is cancelled
    for (const auto& [id, handler] : table) {
        SCOPED_TRACE(id);
        w.dlg->m_handlerLog.clear();
        vl4::ui::SendMessage(w.dlg.get(), kWmCommand, static_cast<unsigned>(id), 0);
        ASSERT_FALSE(w.dlg->m_handlerLog.empty());
        EXPECT_EQ(w.dlg->m_handlerLog.front(), handler);
    }
    // 1001 and 2001: another main window, moved, with no file; 1008: the batch converter;
    // 2501 to 2504: the help pages in the desktop's browser.
    ASSERT_EQ(w.started.size(), 7u);
    for (std::size_t i = 3; i < 7; ++i) EXPECT_EQ(w.started[i].rfind("xdg-open|", 0), 0u) << w.started[i];
    EXPECT_NE(w.started[0].find("|-windowpos:"), std::string::npos);
    EXPECT_EQ(w.started[0].back(), '|');
    EXPECT_EQ(w.started[1], g_programFolder + "/Ferrovane");
    // The toolbar buttons that open menus open theirs.
    EXPECT_EQ(w.menus, (std::vector<int>{2000, 2100, 2105, 2400, 2500}));
}

TEST(MainWindow, ButtonClicksArriveAsTheirCommands) {
    Window w;
    for (int id : {1300, 1018, 1607, 1801}) {
        SCOPED_TRACE(id);
        w.dlg->m_handlerLog.clear();
        QTest::mouseClick(w.dlg->Control(id), Qt::LeftButton);
        ASSERT_FALSE(w.dlg->m_handlerLog.empty());
    }
    // Two-state buttons: the visible one switches to the other state.
    EXPECT_FALSE(w.dlg->Control(1801)->isVisible());
    EXPECT_TRUE(w.dlg->Control(1800)->isVisible());
    EXPECT_EQ(w.dlg->Label(1706)->Text(), "Loop Controls: Off");
}

TEST(MainWindow, AutoRepeatButtonSendsCommandAtPressAndOneReleaseNotice) {
    Window w;
    auto* b = static_cast<CVLBitmapButton*>(w.dlg->Control(1503));
    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_EQ(w.Last(), "OnTempoUpOne");
    b->OnTimerTick(true);
    b->OnTimerTick(false);  // the cursor left: the repeats stop with one release notice
    EXPECT_FALSE(b->Repeating());
    QTest::mouseRelease(b, Qt::LeftButton);
    const auto& log = w.dlg->m_handlerLog;
    EXPECT_EQ(std::count(log.begin(), log.end(), "OnTempoUpOne"), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "OnButtonReleased"), 2);
    EXPECT_EQ(w.dlg->m_saved, 0);
}

TEST(MainWindow, EveryPrivateMessageReachesItsHandler) {
    const std::vector<std::pair<std::uint32_t, std::string>> table = {
        {WM_PLAYER_NOTIFY, "OnPlayerNotify"},
        {WM_SETSTATUSTEXT, "OnSetStatusText"},
        {WM_EXPORT_DONE, "OnExportDone"},
        {WM_OPEN_DOWNLOADED_MEDIA, "OnOpenDownloadedMedia"},
        {WM_EQ_SETTINGS_CHANGED, "OnEqSettingsChanged"},
        {WM_REAPPLY_EQ, "OnReapplyEqAtPosition"},
        {WM_VOCAL_LEVEL_CHANGED, "OnVocalLevelChanged"},
        {WM_BUTTON_RELEASED, "OnButtonReleased"},
        {WM_CHART_LBUTTONDOWN, "OnChartLButtonDown"},
        {WM_CHART_LBUTTONUP, "OnChartLButtonUp"},
        {WM_CHART_RBUTTONDOWN, ""},
        {WM_CHART_RBUTTONUP, "OnChartRButtonUp"},
        {WM_CHART_MOUSEMOVE, "OnChartMouseMove"},
        {WM_FOOTPEDAL_BUTTON, "OnFootPedalButton"},
    };
    Window w;
    for (const auto& [msg, handler] : table) {
        SCOPED_TRACE(msg);
        w.dlg->m_handlerLog.clear();
        EXPECT_EQ(vl4::ui::SendMessage(w.dlg.get(), msg, 0, 0), 1);
        EXPECT_EQ(w.Last(), handler);
    }
    const char* status = "Reading peaks...";
    vl4::ui::SendMessage(w.dlg.get(), WM_SETSTATUSTEXT, reinterpret_cast<vl4::ui::WPARAM>(status), 0);
    EXPECT_EQ(w.dlg->Label(1202)->Text(), "Reading peaks...");
    vl4::ui::SendMessage(w.dlg.get(), WM_EXPORT_DONE, 0, 0);
    EXPECT_EQ(w.dlg->Label(1202)->Text(), "Export Complete.");
    // The deferred start-up arrives posted.
    w.dlg->m_handlerLog.clear();
    vl4::ui::PostMessage(w.dlg.get(), WM_DEFERRED_INIT, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Last(), "OnDeferredInit");
}

TEST(MainWindow, AcceleratorTableAndKeysThatNeverEndTheWindow) {
    const std::vector<std::tuple<Qt::Key, Qt::KeyboardModifiers, std::string>> table = {
        {Qt::Key_S, Qt::ControlModifier, "SaveProject"},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "SaveProject"},
        {Qt::Key_Z, Qt::ControlModifier, "Undo"},
        {Qt::Key_Y, Qt::ControlModifier, "Redo"},
        {Qt::Key_V, Qt::ShiftModifier, "OnChangeVolume"},
        {Qt::Key_C, Qt::ControlModifier, "OnEditCopy"},
        {Qt::Key_X, Qt::ControlModifier, "OnEditCut"},
        {Qt::Key_Delete, Qt::NoModifier, "DeleteSelection"},
        {Qt::Key_S, Qt::ShiftModifier, "OnInsertSilence"},
        {Qt::Key_V, Qt::ControlModifier, "OnEditPaste"},
        {Qt::Key_L, Qt::ShiftModifier, "OnSilenceSelection"},
        {Qt::Key_I, Qt::ShiftModifier, "OnFadeIn"},
        {Qt::Key_O, Qt::ShiftModifier, "OnFadeOut"},
    };
    Window w;
    vl4::ui::ScriptedDialogSink dialogs;  // save and open dialogs answer "cancel"
    w.dlg->m_dialogRunner = [](QDialog*) { return 0; };  // and so do the edit dialogs
    for (const auto& [key, mods, handler] : table) {
        SCOPED_TRACE(key);
        w.dlg->m_handlerLog.clear();
        QTest::keyClick(w.dlg.get(), key, mods);
        EXPECT_EQ(w.Last(), handler);
    }
    QTest::keyClick(w.dlg.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(w.Last(), "OnFileOpen");
    for (Qt::Key k : {Qt::Key_Return, Qt::Key_Escape}) QTest::keyClick(w.dlg.get(), k);
    EXPECT_FALSE(w.dlg->Ended());
    EXPECT_TRUE(w.dlg->isVisible());
}

TEST(MainWindow, CaptureLogKeyTogglesWithItsMessages) {
    Window w;
    QTest::keyClick(w.dlg.get(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(w.dlg.get(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(w.sink.shown.size(), 2u);
    EXPECT_EQ(w.sink.shown[0].text, "Sniffer Logging set to: All (255)");
    EXPECT_EQ(w.sink.shown[1].text, "Sniffer Logging set to: Off (0)");
    EXPECT_EQ(w.dlg->m_snifferLogFlags, 0);
}

TEST(MainWindow, ClickAfterAMenuClosedWithoutCommandOnlyClearsTheOpenMenuState) {
    Window w;
    QTest::mouseClick(w.dlg->Control(1006), Qt::LeftButton);  // File menu, closed without a command
    EXPECT_EQ(w.menus.back(), 2000);
    EXPECT_EQ(w.dlg->m_menuOpen, 1);
    w.dlg->m_handlerLog.clear();
    QTest::mouseClick(w.dlg->Control(1300), Qt::LeftButton);  // swallowed (press), release not a click
    EXPECT_TRUE(w.dlg->m_handlerLog.empty());
    EXPECT_EQ(w.dlg->m_menuOpen, 0);
    QTest::mouseClick(w.dlg->Control(1300), Qt::LeftButton);
    EXPECT_EQ(w.Last(), "OnPlay");
    // A command chosen from a menu clears the state at once.
    w.dlg->m_menuRunner = [](QMenu*, int) { return 2401; };
    QTest::mouseClick(w.dlg->Control(1019), Qt::LeftButton);
    EXPECT_EQ(w.Last(), "OnToggleSnifferMain");
    EXPECT_EQ(w.dlg->m_menuOpen, 0);
}

TEST(MainWindow, RightClicksOpenTheRecentFilesAndQualityMenus) {
    Window w;
    QTest::mouseClick(w.dlg->Control(1006), Qt::RightButton);
    w.dlg->m_menuOpen = 0;
    QTest::mouseClick(w.dlg->Control(1027), Qt::RightButton);
    EXPECT_EQ(w.menus, (std::vector<int>{2011, 2600}));
}

TEST(MainWindow, MenusCarryTheirItems) {
    Window w;
    std::vector<std::string> texts;
    w.dlg->m_menuRunner = [&](QMenu* m, int) {
        for (QAction* a : m->actions())
            texts.push_back(a->isSeparator() ? "-" : a->text().toStdString() + "=" + a->data().toString().toStdString());
        return 0;
    };
    QTest::mouseClick(w.dlg->Control(1006), Qt::LeftButton);
    EXPECT_EQ(texts, (std::vector<std::string>{"Open &New Window\tCtrl-N=2001",
                                               "&Open Audio/Project File...\tCtrl-O=2002",
                                               "&Save Project\tCtrl-S=2003", "Save Project &As...=2004",
                                               "&Close=2005", "-", "&Recently Opened Files...=", "-",
                                               "E&xit=2006"}));
}

TEST(MainWindow, ExitWithNothingToAskStopsThePlayerBeforeTheAudioLayerIsReleased) {
    Window w;
    QTest::mouseClick(w.dlg->Control(1300), Qt::LeftButton);
    w.fakes.log->calls.clear();
    QTest::mouseClick(w.dlg->Control(1005), Qt::LeftButton);
    EXPECT_TRUE(w.dlg->Ended());
    EXPECT_TRUE(w.sink.shown.empty());
    const auto& log = *w.fakes.log;
    EXPECT_GE(log.IndexOf("PromptSaveProject"), 0);
    EXPECT_LT(log.IndexOf("PromptSaveProject"), log.IndexOf("Lyrapane 2004"));
    EXPECT_LT(log.IndexOf("Lyrapane 2004"), log.IndexOf("Stop"));
    EXPECT_LT(log.IndexOf("Stop"), log.IndexOf("Free"));
}

TEST(MainWindow, ExitQuestions) {
    struct Case {
        const char* name;
        int prompt;
        bool presetsSaved;
        int eqAnswer;
        bool ends;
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
        w.dlg->m_menuOpen = 1;
        w.dlg->OnFileExit();  // File "E&xit"
        EXPECT_EQ(w.dlg->Ended(), c.ends);
        EXPECT_EQ(w.dlg->m_menuOpen, 0);
        ASSERT_EQ(w.sink.shown.size(), c.questions);
        if (c.questions) {
            EXPECT_EQ(w.sink.shown[0].text,
                      "The EQ has Presets and/or Category Customizations that have not been Saved.\n\nIf you do not "
                      "press the EQ Save button, these changes will be lost.\n\nDo you still want to Exit?");
            EXPECT_EQ(w.sink.shown[0].style, mb::kYesNo | mb::kDefButton2);
        }
        EXPECT_EQ(w.fakes.log->IndexOf("Free") >= 0, c.ends);
    }
}

TEST(MainWindow, CloseOfTheWindowGoesThroughTheExit) {
    Window w;
    w.fakes.songFiles->promptAnswer = 0;
    w.dlg->close();
    EXPECT_FALSE(w.dlg->Ended());
    EXPECT_EQ(w.dlg->m_handlerLog.front(), "OnClose");
    w.fakes.songFiles->promptAnswer = 1;
    w.dlg->close();
    EXPECT_TRUE(w.dlg->Ended());
}

TEST(MainWindow, ControlStatesBySongAndPlayMode) {
    Window w;
    auto enabled = [&](int id) { return w.dlg->Control(id)->isEnabled(); };
    // The empty song is open: everything of a song works.
    for (int id : {1007, 1011, 1018, 1020, 1023, 1031, 1100, 1101, 1300, 1400, 1505, 1601, 1707, 1809})
        EXPECT_TRUE(enabled(id)) << id;
    w.dlg->Control(1033)->setEnabled(false);
    w.dlg->m_songPath.clear();
    w.dlg->UpdateControlStates();
    for (int id : {1007, 1011, 1018, 1020, 1023, 1031, 1100, 1101, 1300, 1400, 1505, 1601, 1707, 1809})
        EXPECT_FALSE(enabled(id)) << id;
    for (int id : {1001, 1005, 1006, 1008, 1009, 1010, 1019, 1021, 1022}) EXPECT_TRUE(enabled(id)) << id;
    EXPECT_FALSE(enabled(1033));  // note finder keeps its state
    w.dlg->m_songPath = g_untitledWavPath;
    w.dlg->OnCommand(1027);  // Transcribe
    w.dlg->UpdateControlStates();
    EXPECT_FALSE(enabled(1031));
    EXPECT_TRUE(enabled(1033));
    w.dlg->EnableAllControls(false);
    EXPECT_FALSE(enabled(1300));
    EXPECT_TRUE(enabled(1400));
    EXPECT_TRUE(enabled(1005));
    w.dlg->EnableAllControls(true);
    EXPECT_TRUE(enabled(1031));
}

TEST(MainWindow, ReLayoutMovesTheGroupsAndTheSkin) {
    EXPECT_EQ(CVeltrano4Dlg::CentringShift(63, 63), 0);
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
    EXPECT_EQ(w.dlg->Control(1006)->pos(), file0 + QPoint((300 - 63) / 2, 0));
    EXPECT_EQ(w.dlg->Control(1300)->pos(), play0 + QPoint((300 - 260) / 2, 100));
    EXPECT_EQ(w.dlg->Control(1505)->pos(), tempo0 + QPoint((300 - 63) / 2, 100));
    EXPECT_EQ(w.dlg->Control(1100)->size(), chart0 + QSize(300, 100));
    EXPECT_EQ(w.dlg->FrameLayout(), (std::array<int, 6>{421, 50 + 118, 278 + 20, 466, 82 + 118, 551}));
    w.dlg->resize(size0);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.dlg->Control(1505)->pos(), tempo0);
}

TEST(MainWindow, ToolTipsFromTheTable) {
    EXPECT_EQ(ToolTipTable().size(), 92u);
    Window w;
    EXPECT_EQ(w.dlg->ToolTipCount(), 80);
    EXPECT_EQ(w.dlg->Control(1018)->toolTip(), "Open the Lyrapane");
    EXPECT_EQ(w.dlg->Control(1703)->toolTip(), QString::fromUtf8("Increase the Pitch by \xC2\xBD Step (hold to repeat)"));
    CCreateToolTips t;
    QWidget plain;
    EXPECT_EQ(t.AddToolTips(210, &plain), 12);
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
    for (const Case& c : {Case{120, 80, true}, Case{0, 300, false}, Case{-1, -1, false}}) {
        ResetAppGlobals();
        vl4::test::TempFolder root;
        g_untitledWavPath = root.File("Untitled.wav");
        WriteEmptyWav(g_untitledWavPath);
        vl4::test::Fakes fakes;
        CVeltrano4Dlg dlg(c.x, c.y, nullptr, fakes.Services());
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
    QTest::mousePress(&d, Qt::LeftButton, Qt::NoModifier, tuning);
    QTest::mouseRelease(&d, Qt::LeftButton, Qt::NoModifier, tuning);
    EXPECT_EQ(d.Label(1705)->Text(), "Tuning: 442");
    EXPECT_EQ(d.m_handlerLog.back(), "CycleTuning");
    // A double click below the title bar does nothing; on it, it maximises.
    QTest::mouseDClick(&d, Qt::LeftButton, Qt::NoModifier, QPoint(400, 24));
    EXPECT_TRUE(d.Control(1003)->isVisible());
    QTest::mouseDClick(&d, Qt::LeftButton, Qt::NoModifier, QPoint(400, 23));
    EXPECT_FALSE(d.Control(1003)->isVisible());
    EXPECT_TRUE(d.Control(1004)->isVisible());
    QTest::mouseDClick(&d, Qt::LeftButton, Qt::NoModifier, QPoint(400, 10));
    EXPECT_TRUE(d.Control(1003)->isVisible());
}

TEST(MainWindow, HoveredButtonsTakeTheFocusAndShowTheirFocusFace) {
    Window w;
    CVeltrano4Dlg& d = *w.dlg;
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(d.Control(1300), &enter);
    EXPECT_EQ(d.focusWidget(), d.Control(1300));
    EXPECT_EQ(static_cast<CBitmapButton*>(d.Control(1300))->CurrentFace(), 'F');
    QCoreApplication::sendEvent(d.Control(1608), &enter);  // zoom out has no hover face
    EXPECT_EQ(d.focusWidget(), d.Control(1000));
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
    c.setGeometry(1, 2, 3, 4);
    CDialogFont font;
    font.Apply(&dialog, t, 96.0);
    EXPECT_EQ(font.LaidOut(), 1);
    EXPECT_EQ(font.Font().pixelSize(), 11);  // a template without a font: 8 points
    EXPECT_EQ(dialog.width(), static_cast<int>(254 * font.Units().width / 4.0 + 0.5));
    EXPECT_EQ(a.geometry(), DialogUnitsToPixels(QRect(10, 16, 40, 8), font.Units()));
    EXPECT_EQ(c.geometry(), QRect(1, 2, 3, 4));
    const QRect placed = a.geometry();
    font.Restore();
    EXPECT_EQ(dialog.font(), before);
    EXPECT_EQ(a.geometry(), placed);
}

TEST(MainWindow, TheLyrapaneButtonShowsThePageEditor) {
    Window w;
    w.fakes.log->calls.clear();
    QTest::mouseClick(w.dlg->Control(1018), Qt::LeftButton);
    EXPECT_GE(w.fakes.log->IndexOf("Lyrapane 2002"), 0);
}
