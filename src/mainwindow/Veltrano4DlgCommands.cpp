// The main window's command router: the private messages, the command table,
// the menus and the input doors (shortcut keys, hover focus, note-finder clicks).
#include "mainwindow/Veltrano4Dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <cstring>

#include "common/FileHelpers.h"
#include "engine/AudioFileInfo.h"
#include "mainwindow/AppGlobals.h"
#include "mainwindow/DialogTemplate.h"
#include "mainwindow/EditWindowAdapter.h"
#include "mainwindow/PractiseView.h"
#include "mainwindow/SkinArt.h"
#include "mainwindow/SongWindowAdapter.h"
#include "platform/ui/Color.h"
#include "tools/VeltranoEQProDlg.h"
#include "widgets/DialogSink.h"

using namespace vl4::mw;
namespace mb = vl4::ui::mb;

namespace {

bool InRange(int id, int a, int b) { return id >= a && id <= b; }

// Controls that take the keyboard focus while the mouse is over them (their hover look).
bool TakesHoverFocus(int id) {
    return InRange(id, 1001, 1028) || InRange(id, 1300, 1304) || InRange(id, 1500, 1503) ||
           InRange(id, 1506, 1511) || InRange(id, 1602, 1607) || InRange(id, 1700, 1703) ||
           InRange(id, 1708, 1715) || InRange(id, 1800, 1809);
}

}  // namespace

// ------------------------------------------------------------------ messages and commands

vl4::ui::LRESULT CVeltrano4Dlg::OnMessage(std::uint32_t msg, vl4::ui::WPARAM wParam, vl4::ui::LPARAM lParam) {
    switch (msg) {
        case kWmCommand: OnCommand(static_cast<int>(wParam & 0xFFFF)); return 0;
        case WM_DEFERRED_INIT: Trace("OnDeferredInit"); OnDeferredInit(); return 1;
        case WM_PLAYER_NOTIFY: Trace("OnPlayerNotify"); return OnPlayerNotify(static_cast<int>(wParam), lParam);
        case WM_SETSTATUSTEXT:
            Trace("OnSetStatusText");
            if (wParam) Label(1202)->SetText(QString::fromUtf8(reinterpret_cast<const char*>(wParam)));
            PumpMessages();
            return 1;
        case WM_EXPORT_DONE:
            Trace("OnExportDone");
            Label(1202)->SetText("Export Complete.");
            PumpMessages();
            return 1;
        case WM_OPEN_DOWNLOADED_MEDIA: Trace("OnOpenDownloadedMedia"); return OnOpenDownloadedMedia(wParam);
        case WM_EQ_SETTINGS_CHANGED: Trace("OnEqSettingsChanged"); return OnEqSettingsChanged(wParam, lParam);
        case WM_REAPPLY_EQ:
            Trace("OnReapplyEqAtPosition");
            return m_rules && m_pPlayer && m_pPlayer->IsOpen() ? m_rules->OnReapplyEqAtPosition() : 1;
        case WM_VOCAL_LEVEL_CHANGED: Trace("OnVocalLevelChanged"); return OnVocalLevelChanged(wParam);
        case WM_BUTTON_RELEASED: Trace("OnButtonReleased"); SetSavedState(0, 1); return 1;
        case WM_CHART_LBUTTONDOWN: Trace("OnChartLButtonDown"); return OnChartLButtonDown(lParam);
        case WM_CHART_LBUTTONUP:
            Trace("OnChartLButtonUp");
            // A pan changed the view alone: the current step's project file keeps it.
            if (wParam == 1 && m_pPlayer && m_pPlayer->IsOpen()) m_files->WriteCurrentStep();
            return OnChartLButtonUp(wParam, lParam);
        case WM_CHART_RBUTTONDOWN: return 1;
        case WM_CHART_RBUTTONUP: Trace("OnChartRButtonUp"); return OnChartRButtonUp(lParam);
        case WM_CHART_MOUSEMOVE: Trace("OnChartMouseMove"); return OnChartMouseMove(lParam);
        case WM_FOOTPEDAL_BUTTON: Trace("OnFootPedalButton"); return OnFootPedalButton(wParam, lParam);
        case WM_DEVICECHANGE: Trace("OnDeviceChange"); return OnDeviceChange(wParam, lParam);
        default: return 0;
    }
}

void CVeltrano4Dlg::OnCommand(int id) {
    auto it = m_commands.find(id);
    if (it == m_commands.end()) return;
    Trace(it->second.handler);
    if (it->second.run) it->second.run(*this, id);
    // Every command of a popup menu closes the open-menu state after its work.
    if (id >= 2000) m_menuOpen = 0;
}

void CVeltrano4Dlg::BuildCommandTable() {
    auto add = [this](std::initializer_list<int> ids, const char* handler,
                      std::function<void(CVeltrano4Dlg&, int)> run = {}) {
        for (int id : ids) m_commands[id] = Command{handler, run};
    };
    auto range = [](int a, int b) {
        std::vector<int> v;
        for (int i = a; i <= b; ++i) v.push_back(i);
        return v;
    };
    auto addRange = [&](int a, int b, const char* handler, std::function<void(CVeltrano4Dlg&, int)> run = {}) {
        for (int id : range(a, b)) m_commands[id] = Command{handler, run};
    };
    auto swap = [](int hide, int show) { return [hide, show](CVeltrano4Dlg& d, int) { d.SwapPair(hide, show); }; };

    add({1001, 2001}, "StartNewWindow");
    add({1002}, "OnMinimize", [](CVeltrano4Dlg& d, int) { d.showMinimized(); });
    add({1003}, "OnMaximize", [](CVeltrano4Dlg& d, int) { d.OnMaximize(); });
    add({1004}, "OnRestore", [](CVeltrano4Dlg& d, int) { d.OnRestore(); });
    add({1005}, "ExitProgram", [](CVeltrano4Dlg& d, int) { d.ExitProgram(); });
    add({2006}, "OnFileExit", [](CVeltrano4Dlg& d, int) { d.ExitProgram(); });
    add({1006}, "OnFileButton", [](CVeltrano4Dlg& d, int) { d.ShowToolbarMenu(2000, 1006); });
    add({2002}, "OnFileOpen");
    add({2003, 2004}, "SaveProject");
    add({2005}, "CloseFile", [](CVeltrano4Dlg& d, int) { d.CloseFile(); });
    addRange(2013, 2022, "OnRecentFile");
    add({2104}, "OnPortableProject");
    add({1009}, "OnRipCd");
    add({1010}, "OnRecord");
    add({1011}, "OnEditButton", [](CVeltrano4Dlg& d, int) { d.ShowToolbarMenu(2105, 1011); });
    add({1012}, "Undo");
    add({1013}, "Redo");
    add({1014}, "OnFollowCentred", swap(1014, 1015));
    add({1015}, "OnFollowPaged", swap(1015, 1014));
    add({1016}, "OnAddMarker");
    add({1017}, "OnToggleEq");
    add({1018}, "OnShowLyrapane");
    add({1019}, "OnSnifferButton", [](CVeltrano4Dlg& d, int) { d.ShowToolbarMenu(2400, 1019); });
    add({1020}, "OnToggleVocalReduction");
    add({1021}, "OnOptions", [](CVeltrano4Dlg& d, int) {
        d.setWindowFlag(Qt::WindowStaysOnTopHint, g_alwaysOnTop == 1);
        d.show();
        d.update();
    });
    add({1022}, "OnHelpButton", [](CVeltrano4Dlg& d, int) { d.ShowToolbarMenu(2500, 1022); });
    add({2401}, "OnToggleSnifferMain");
    add({2402}, "OnToggleSnifferYouTube");
    add({2501}, "OnQuickStartGuide");
    add({2502}, "OnUserGuide");
    add({2503}, "OnHelpTrainingVideos");
    add({2504}, "OnHelpDesk");
    add({2508}, "OnHelpAbout");
    addRange(2602, 2605, "SetProcessingQuality");
    add({1023}, "OnLeftChannelSwitchOn", swap(1023, 1024));
    add({1024}, "OnLeftChannelSwitchOff", swap(1024, 1023));
    add({1025}, "OnRightChannelSwitchOn", swap(1025, 1026));
    add({1026}, "OnRightChannelSwitchOff", swap(1026, 1025));
    add({1027}, "OnSwitchToTranscribe");
    add({1028}, "OnSwitchToPerformance");
    add({1031}, "OnFormantOn");
    add({1032}, "OnFormantOff");
    add({1033}, "OnNoteFinderOn");
    add({1034}, "OnNoteFinderOff");
    add({1300}, "OnPlay", [](CVeltrano4Dlg& d, int) { d.OnPlay(); });
    add({1301}, "OnPause", [](CVeltrano4Dlg& d, int) { d.OnPause(); });
    add({1302}, "OnStop", [](CVeltrano4Dlg& d, int) { d.OnStop(); });
    add({1303}, "OnRepeatOn", swap(1303, 1304));
    add({1304}, "OnRepeatOff", swap(1304, 1303));
    add({1511}, "OnTempoReset");
    add({1500}, "OnTempoDownOne");
    add({1501}, "OnTempoDownCent");
    add({1502}, "OnTempoUpCent");
    add({1503}, "OnTempoUpOne");
    addRange(1506, 1510, "OnTempoPreset");
    addRange(1602, 1606, "OnZoomPreset");
    add({1607}, "OnZoomAll");
    add({1608}, "ZoomOut");
    add({1715}, "OnPitchReset");
    add({1700}, "OnPitchDownOne");
    add({1701}, "OnPitchDownCent");
    add({1702}, "OnPitchUpCent");
    add({1703}, "OnPitchUpOne");
    add({1708}, "OnPitchSignNegative", swap(1708, 1709));
    add({1709}, "OnPitchSignPositive", swap(1709, 1708));
    addRange(1710, 1714, "OnPitchInterval");
    add({1800}, "OnLoopControlsOn", [](CVeltrano4Dlg& d, int) {
        d.SwapPair(1800, 1801);
        d.Label(1706)->SetText("Loop Controls: On");
    });
    add({1801}, "OnLoopControlsOff", [](CVeltrano4Dlg& d, int) {
        d.SwapPair(1801, 1800);
        d.Label(1706)->SetText("Loop Controls: Off");
    });
    add({1802}, "OnLoopCreateStart");
    add({1803}, "OnLoopCreateEnd");
    add({1804}, "OnLoopPrev");
    add({1805}, "OnLoopNext");
    add({1806}, "OnLoopPrevPrev");
    add({1807}, "OnLoopNextNext");
    add({1808}, "OnLoopEdit");
    add({1809}, "OnLoopDelete");
    add({2301}, "OnMenuEdit");
    add({2302}, "OnMenuDelete");
    add({2303}, "OnMenuDeleteAll");
    addRange(2304, 2308, "OnFontSize");
    BuildPractiseCommands();
    BuildFileCommands();
    BuildToolCommands();
    BuildRipCdCommand();
    BuildEditCommands();
    BuildExportCommands();
    BuildLyrapaneCommands();
    BuildMediaCommands();
    BuildHelpCommands();
}

// ------------------------------------------------------------------ menus

QMenu* CVeltrano4Dlg::MakeMenu(int menuId) {
    auto* m = new QMenu(this);
    auto item = [m](const char* text, int id) {
        QAction* a = m->addAction(QString::fromUtf8(text));
        a->setData(id);
        return a;
    };
    auto sub = [](QMenu* parent, const char* text) { return parent->addMenu(QString::fromUtf8(text)); };
    auto subItem = [](QMenu* menu, const char* text, int id) {
        QAction* a = menu->addAction(QString::fromUtf8(text));
        a->setData(id);
        return a;
    };
    switch (menuId) {
        case 2000: {
            item("Open &New Window\tCtrl-N", 2001);
            item("&Open Audio/Project File...\tCtrl-O", 2002);
            item("&Save Project\tCtrl-S", 2003);
            item("Save Project &As...", 2004);
            item("&Close", 2005);
            m->addSeparator();
            FillRecentMenu(sub(m, "&Recently Opened Files..."));
            m->addSeparator();
            item("E&xit", 2006);
            break;
        }
        case 2011:
            item("Recently Opened Files", 2012)->setEnabled(false);
            m->addSeparator();
            FillRecentMenu(m);
            break;
        case 2100:
            item(ExportLoopLabel().c_str(), 2101);
            item("&All Loops", 2102);
            item("Entire &Song", 2103);
            m->addSeparator();
            item("Por&table Veltrano Project", 2104);
            break;
        case 2105: {
            item("Cu&t\tCtrl+X", 2106);
            item("&Copy\tCtrl+C", 2107);
            item("&Paste\tCtrl+V", 2108);
            m->addSeparator();
            item("&Delete\tDel", 2109);
            item("Insert &Silence\tShift+S", 2110);
            item("Si&lence Highlighted Section\tShift+L", 2111);
            item("Change &Volume\tShift+V", 2112);
            item("Fade &In\tShift+I", 2113);
            item("Fade &Out\tShift+O", 2114);
            m->addSeparator();
            item("Mi&xdown Stereo to Mono File", 2115);
            QMenu* mono = sub(m, "Convert &Mono to Stereo File");
            subItem(mono, "Put Mono Audio in &Left Channel", 2116);
            subItem(mono, "Put Mono Audio in &Right Channel", 2117);
            subItem(mono, "Put Mono Audio in &Both Channels", 2118);
            m->addSeparator();
            QMenu* rate = sub(m, "Change Sample &Rate of File To");
            const char* rates[] = {"11,025 Hz", "22,050 Hz", "44,100 Hz", "48,000 Hz", "88,200 Hz", "96,000 Hz"};
            for (int i = 0; i < 6; ++i) subItem(rate, rates[i], 2119 + i);
            GreyEditMenu(m);
            break;
        }
        case 2300: {
            item("&Edit...", 2301);
            item("&Delete", 2302);
            item("Delete &All", 2303);
            m->addSeparator();
            QMenu* font = sub(m, "&Font Size");
            const char* sizes[] = {"8", "10", "12", "14", "16"};
            for (int i = 0; i < 5; ++i) subItem(font, sizes[i], 2304 + i);
            break;
        }
        case 2400:
            item("&Main Sniffer", 2401);
            item("&YouTube Sniffer", 2402);
            break;
        case 2500:
            item("&Quick Start Guide", 2501);
            item("&User Guide", 2502);
            item("&Training Videos", 2503);
            item("&Help Desk", 2504);
            item("&About Veltrano...", 2508);
            break;
        case 2600:
            item("Processing Quality", 2601)->setEnabled(false);
            m->addSeparator();
            for (int i = 0; i < 4; ++i) {
                const char* names[] = {"&Preview", "&Good", "Be&tter", "&Best"};
                QAction* a = item(names[i], 2602 + i);
                a->setCheckable(true);
                a->setChecked(m_rules && m_rules->GetProcessingQuality() == 300 + i);
            }
            break;
        default: break;
    }
    return m;
}

int CVeltrano4Dlg::ShowMenu(int menuId, const QPoint& globalPos) {
    QMenu* menu = MakeMenu(menuId);
    m_lastMenuShown = menuId;
    int chosen = 0;
    if (m_menuRunner) {
        chosen = m_menuRunner(menu, menuId);
    } else if (QAction* a = menu->exec(globalPos)) {
        chosen = a->data().toInt();
    }
    delete menu;
    m_menuOpen = 1;
    if (chosen) OnCommand(chosen);
    return chosen;
}

void CVeltrano4Dlg::ShowToolbarMenu(int menuId, int buttonId) {
    QWidget* b = Control(buttonId);
    ShowMenu(menuId, b ? b->mapToGlobal(QPoint(0, b->height())) : QCursor::pos());
}

// ------------------------------------------------------------------ input doors

bool CVeltrano4Dlg::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || (w != this && !isAncestorOf(w)) || m_ended) return QWidget::eventFilter(watched, event);
    if (FilterLoopGapInput(event)) return true;
    // Hover focus: a hovered button shows its focus face; elsewhere the hidden button takes the focus.
    if (event->type() == QEvent::Enter && w->parentWidget() == this) {
        if (TakesHoverFocus(ControlId(w)) && w->isEnabled())
            w->setFocus(Qt::MouseFocusReason);
        else if (m_focusButton)
            m_focusButton->setFocus(Qt::MouseFocusReason);
    } else if (event->type() == QEvent::Enter && w == this && m_focusButton) {
        m_focusButton->setFocus(Qt::MouseFocusReason);
    }
    return PreTranslateMessage(w, event);
}

bool CVeltrano4Dlg::PreTranslateMessage(QWidget* target, QEvent* event) {
    const QEvent::Type t = event->type();
    const bool press = t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick;
    const bool release = t == QEvent::MouseButtonRelease;
    if (press || release) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (m_noteFinderMode == 1 && press && me->button() == Qt::LeftButton)
            NoteFinderClick(me->globalPosition().toPoint());
        if (m_menuOpen == 1) {
            m_menuOpen = 0;
            return true;
        }
        const int id = ControlId(target);
        if (release && me->button() == Qt::RightButton && id == 1006) {
            Trace("ShowRecentFilesMenu");
            ShowMenu(2011, me->globalPosition().toPoint());
        } else if (release && me->button() == Qt::RightButton && (id == 1027 || id == 1028)) {
            Trace("ShowProcessingQualityMenu");
            ShowMenu(2600, me->globalPosition().toPoint());
        }
        return false;
    }
    if (t == QEvent::KeyPress || t == QEvent::KeyRelease) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (t == QEvent::KeyPress && ke->key() == Qt::Key_L &&
            (ke->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) == (Qt::ControlModifier | Qt::ShiftModifier)) {
            if (m_snifferLogFlags == 0) {
                m_snifferLogFlags = 255;
                ShowMessage(this, g_appTitle.c_str(), mb::kOk, "Sniffer Logging set to: All (%d)", 255);
            } else {
                m_snifferLogFlags = 0;
                ShowMessage(this, g_appTitle.c_str(), mb::kOk, "Sniffer Logging set to: Off (%d)", 0);
            }
            return true;
        }
        return HandleKeyDown(ke);
    }
    return false;
}

bool CVeltrano4Dlg::HandleKeyDown(QKeyEvent* key) {
    if (key->type() != QEvent::KeyPress) return false;
    // The shortcut table, then accelerator table 300 (practise/KeyboardShortcuts.h).
    if (PractiseKey(key)) return true;
    // Enter and Escape never end the window; other keys go on to the focused control.
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape;
}
