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

// Controls that take the keyboard focus while the mouse is over them (their hover look).
bool TakesHoverFocus(int id) {
    return cmd::InRange(id, cmd::OnNewWindow, cmd::OnSwitchToPerformance) ||
           cmd::InRange(id, cmd::OnPlay, cmd::OnRepeatOff) ||
           cmd::InRange(id, cmd::OnTempoDownOne, cmd::OnTempoUpOne) ||
           cmd::InRange(id, cmd::OnTempoPreset1, cmd::OnTempoReset) ||
           cmd::InRange(id, cmd::OnZoomPreset05, cmd::OnZoomAll) ||
           cmd::InRange(id, cmd::OnPitchDownOne, cmd::OnPitchUpOne) ||
           cmd::InRange(id, cmd::OnPitchSignNegative, cmd::OnPitchReset) ||
           cmd::InRange(id, cmd::OnLoopControlsOn, cmd::OnLoopDelete);
}

}  // namespace

// ------------------------------------------------------------------ messages and commands

vl4::ui::LRESULT CVeltrano4Dlg::OnMessage(std::uint32_t msg, vl4::ui::WPARAM wParam, vl4::ui::LPARAM lParam) {
    switch (msg) {
        case kWmCommand: OnCommand(static_cast<int>(wParam & 0xFFFF)); return 0;
        case WM_DEFERRED_INIT: OnDeferredInit(); return 1;
        case WM_PLAYER_NOTIFY: return OnPlayerNotify(static_cast<int>(wParam), lParam);
        case WM_EXPORT_DONE: ShowStatusText("Export Complete."); return 1;
        case WM_BUTTON_RELEASED: SetSavedState(0, 1); return 1;
        case WM_CHART_LBUTTONDOWN: return OnChartLButtonDown(lParam);
        case WM_CHART_LBUTTONUP:
            // A pan changed the view alone: the current step's project file keeps it.
            if (wParam == 1 && m_pPlayer && m_pPlayer->IsOpen()) m_files->WriteCurrentStep();
            return OnChartLButtonUp(wParam, lParam);
        case WM_CHART_RBUTTONDOWN: return 1;
        case WM_CHART_RBUTTONUP: return OnChartRButtonUp(lParam);
        case WM_CHART_MOUSEMOVE: return OnChartMouseMove(lParam);
        case WM_FOOTPEDAL_BUTTON: return OnFootPedalButton(wParam, lParam);
        case WM_DEVICECHANGE: return OnDeviceChange(wParam, lParam);
        default: return 0;
    }
}

void CVeltrano4Dlg::OnCommand(int id) {
    auto it = m_commands.find(id);
    if (it == m_commands.end()) return;
    if (it->second.run) it->second.run(*this, id);
    // Every command of a popup menu closes the open-menu state after its work.
    if (id >= cmd::FileMenu) m_menuOpen = 0;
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

    add({cmd::OnNewWindow, cmd::OnFileNewWindow}, "StartNewWindow");
    add({cmd::OnMinimize}, "OnMinimize", [](CVeltrano4Dlg& d, int) { d.showMinimized(); });
    add({cmd::OnMaximize}, "OnMaximize", [](CVeltrano4Dlg& d, int) { d.OnMaximize(); });
    add({cmd::OnRestore}, "OnRestore", [](CVeltrano4Dlg& d, int) { d.OnRestore(); });
    add({cmd::OnExit}, "ExitProgram", [](CVeltrano4Dlg& d, int) { d.ExitProgram(); });
    add({cmd::OnFileExit}, "OnFileExit", [](CVeltrano4Dlg& d, int) { d.ExitProgram(); });
    add({cmd::OnFileButton}, "OnFileButton",
        [](CVeltrano4Dlg& d, int) { d.ShowToolbarMenu(cmd::FileMenu, cmd::OnFileButton); });
    add({cmd::OnFileOpen}, "OnFileOpen");
    add({cmd::SaveProject, cmd::SaveProjectAs}, "SaveProject");
    add({cmd::OnFileClose}, "CloseFile", [](CVeltrano4Dlg& d, int) { d.CloseFile(); });
    addRange(cmd::OnRecentFile1, cmd::OnRecentFile10, "OnRecentFile");
    add({cmd::OnPortableProject}, "OnPortableProject");
    add({cmd::OnRipCd}, "OnRipCd");
    add({cmd::OnRecord}, "OnRecord");
    add({cmd::OnEditButton}, "OnEditButton",
        [](CVeltrano4Dlg& d, int) { d.ShowToolbarMenu(cmd::EditMenu, cmd::OnEditButton); });
    add({cmd::Undo}, "Undo");
    add({cmd::Redo}, "Redo");
    add({cmd::OnFollowCentred}, "OnFollowCentred", swap(cmd::OnFollowCentred, cmd::OnFollowPaged));
    add({cmd::OnFollowPaged}, "OnFollowPaged", swap(cmd::OnFollowPaged, cmd::OnFollowCentred));
    add({cmd::OnAddMarker}, "OnAddMarker");
    add({cmd::OnToggleEq}, "OnToggleEq");
    add({cmd::OnShowLyrapane}, "OnShowLyrapane");
    add({cmd::OnSnifferButton}, "OnSnifferButton",
        [](CVeltrano4Dlg& d, int) { d.ShowToolbarMenu(cmd::SnifferMenu, cmd::OnSnifferButton); });
    add({cmd::OnToggleVocalReduction}, "OnToggleVocalReduction");
    add({cmd::OnOptions}, "OnOptions", [](CVeltrano4Dlg& d, int) {
        d.setWindowFlag(Qt::WindowStaysOnTopHint, g_alwaysOnTop == 1);
        d.show();
        d.update();
    });
    add({cmd::OnHelpButton}, "OnHelpButton",
        [](CVeltrano4Dlg& d, int) { d.ShowToolbarMenu(cmd::HelpMenu, cmd::OnHelpButton); });
    add({cmd::OnToggleSnifferMain}, "OnToggleSnifferMain");
    add({cmd::OnToggleSnifferYouTube}, "OnToggleSnifferYouTube");
    add({cmd::OnQuickStartGuide}, "OnQuickStartGuide");
    add({cmd::OnUserGuide}, "OnUserGuide");
    add({cmd::OnHelpTrainingVideos}, "OnHelpTrainingVideos");
    add({cmd::OnHelpDesk}, "OnHelpDesk");
    add({cmd::OnHelpAbout}, "OnHelpAbout");
    addRange(cmd::OnQualityPreview, cmd::OnQualityBest, "SetProcessingQuality");
    add({cmd::OnLeftChannelSwitchOn}, "OnLeftChannelSwitchOn",
        swap(cmd::OnLeftChannelSwitchOn, cmd::OnLeftChannelSwitchOff));
    add({cmd::OnLeftChannelSwitchOff}, "OnLeftChannelSwitchOff",
        swap(cmd::OnLeftChannelSwitchOff, cmd::OnLeftChannelSwitchOn));
    add({cmd::OnRightChannelSwitchOn}, "OnRightChannelSwitchOn",
        swap(cmd::OnRightChannelSwitchOn, cmd::OnRightChannelSwitchOff));
    add({cmd::OnRightChannelSwitchOff}, "OnRightChannelSwitchOff",
        swap(cmd::OnRightChannelSwitchOff, cmd::OnRightChannelSwitchOn));
    add({cmd::OnSwitchToTranscribe}, "OnSwitchToTranscribe");
    add({cmd::OnSwitchToPerformance}, "OnSwitchToPerformance");
    add({cmd::OnFormantOn}, "OnFormantOn");
    add({cmd::OnFormantOff}, "OnFormantOff");
    add({cmd::OnNoteFinderOn}, "OnNoteFinderOn");
    add({cmd::OnNoteFinderOff}, "OnNoteFinderOff");
    add({cmd::OnPlay}, "OnPlay", [](CVeltrano4Dlg& d, int) { d.OnPlay(); });
    add({cmd::OnPause}, "OnPause", [](CVeltrano4Dlg& d, int) { d.OnPause(); });
    add({cmd::OnStop}, "OnStop", [](CVeltrano4Dlg& d, int) { d.OnStop(); });
    add({cmd::OnRepeatOn}, "OnRepeatOn", swap(cmd::OnRepeatOn, cmd::OnRepeatOff));
    add({cmd::OnRepeatOff}, "OnRepeatOff", swap(cmd::OnRepeatOff, cmd::OnRepeatOn));
    add({cmd::OnTempoReset}, "OnTempoReset");
    add({cmd::OnTempoDownOne}, "OnTempoDownOne");
    add({cmd::OnTempoDownCent}, "OnTempoDownCent");
    add({cmd::OnTempoUpCent}, "OnTempoUpCent");
    add({cmd::OnTempoUpOne}, "OnTempoUpOne");
    addRange(cmd::OnTempoPreset1, cmd::OnTempoPreset5, "OnTempoPreset");
    addRange(cmd::OnZoomPreset05, cmd::OnZoomPreset50, "OnZoomPreset");
    add({cmd::OnZoomAll}, "OnZoomAll");
    add({cmd::ZoomOut}, "ZoomOut");
    add({cmd::OnPitchReset}, "OnPitchReset");
    add({cmd::OnPitchDownOne}, "OnPitchDownOne");
    add({cmd::OnPitchDownCent}, "OnPitchDownCent");
    add({cmd::OnPitchUpCent}, "OnPitchUpCent");
    add({cmd::OnPitchUpOne}, "OnPitchUpOne");
    add({cmd::OnPitchSignNegative}, "OnPitchSignNegative", swap(cmd::OnPitchSignNegative, cmd::OnPitchSignPositive));
    add({cmd::OnPitchSignPositive}, "OnPitchSignPositive", swap(cmd::OnPitchSignPositive, cmd::OnPitchSignNegative));
    addRange(cmd::OnPitchInterval1, cmd::OnPitchInterval5, "OnPitchInterval");
    add({cmd::OnLoopControlsOn}, "OnLoopControlsOn", [](CVeltrano4Dlg& d, int) {
        d.SwapPair(cmd::OnLoopControlsOn, cmd::OnLoopControlsOff);
        d.Label(cmd::LoopControlsText)->SetText("Loop Controls: On");
    });
    add({cmd::OnLoopControlsOff}, "OnLoopControlsOff", [](CVeltrano4Dlg& d, int) {
        d.SwapPair(cmd::OnLoopControlsOff, cmd::OnLoopControlsOn);
        d.Label(cmd::LoopControlsText)->SetText("Loop Controls: Off");
    });
    add({cmd::OnLoopCreateStart}, "OnLoopCreateStart");
    add({cmd::OnLoopCreateEnd}, "OnLoopCreateEnd");
    add({cmd::OnLoopPrev}, "OnLoopPrev");
    add({cmd::OnLoopNext}, "OnLoopNext");
    add({cmd::OnLoopPrevPrev}, "OnLoopPrevPrev");
    add({cmd::OnLoopNextNext}, "OnLoopNextNext");
    add({cmd::OnLoopEdit}, "OnLoopEdit");
    add({cmd::OnLoopDelete}, "OnLoopDelete");
    add({cmd::OnMenuEdit}, "OnMenuEdit");
    add({cmd::OnMenuDelete}, "OnMenuDelete");
    add({cmd::OnMenuDeleteAll}, "OnMenuDeleteAll");
    addRange(cmd::OnFontSize8, cmd::OnFontSize16, "OnFontSize");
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
        case cmd::FileMenu: {
            item("Open &New Window\tCtrl-N", cmd::OnFileNewWindow);
            item("&Open Audio/Project File...\tCtrl-O", cmd::OnFileOpen);
            item("&Save Project\tCtrl-S", cmd::SaveProject);
            item("Save Project &As...", cmd::SaveProjectAs);
            item("&Close", cmd::OnFileClose);
            m->addSeparator();
            FillRecentMenu(sub(m, "&Recently Opened Files..."));
            m->addSeparator();
            item("E&xit", cmd::OnFileExit);
            break;
        }
        case cmd::RecentMenu:
            item("Recently Opened Files", cmd::RecentMenuTitle)->setEnabled(false);
            m->addSeparator();
            FillRecentMenu(m);
            break;
        case cmd::ExportMenu:
            item(ExportLoopLabel().c_str(), cmd::OnExportLoop);
            item("&All Loops", cmd::OnExportAllLoops);
            item("Entire &Song", cmd::OnExportSong);
            m->addSeparator();
            item("Por&table Veltrano Project", cmd::OnPortableProject);
            break;
        case cmd::EditMenu: {
            item("Cu&t\tCtrl+X", cmd::EditCut);
            item("&Copy\tCtrl+C", cmd::EditCopy);
            item("&Paste\tCtrl+V", cmd::EditPaste);
            m->addSeparator();
            item("&Delete\tDel", cmd::DeleteSelection);
            item("Insert &Silence\tShift+S", cmd::InsertSilence);
            item("Si&lence Highlighted Section\tShift+L", cmd::SilenceSelection);
            item("Change &Volume\tShift+V", cmd::ChangeVolume);
            item("Fade &In\tShift+I", cmd::FadeIn);
            item("Fade &Out\tShift+O", cmd::FadeOut);
            m->addSeparator();
            item("Mi&xdown Stereo to Mono File", cmd::MixdownToMono);
            QMenu* mono = sub(m, "Convert &Mono to Stereo File");
            subItem(mono, "Put Mono Audio in &Left Channel", cmd::MonoToLeftChannel);
            subItem(mono, "Put Mono Audio in &Right Channel", cmd::MonoToRightChannel);
            subItem(mono, "Put Mono Audio in &Both Channels", cmd::MonoToBothChannels);
            m->addSeparator();
            QMenu* rate = sub(m, "Change Sample &Rate of File To");
            const char* rates[] = {"11,025 Hz", "22,050 Hz", "44,100 Hz", "48,000 Hz", "88,200 Hz", "96,000 Hz"};
            for (int i = 0; i < 6; ++i) subItem(rate, rates[i], cmd::SampleRate11025 + i);
            GreyEditMenu(m);
            break;
        }
        case cmd::ChartMenu: {
            item("&Edit...", cmd::OnMenuEdit);
            item("&Delete", cmd::OnMenuDelete);
            item("Delete &All", cmd::OnMenuDeleteAll);
            m->addSeparator();
            QMenu* font = sub(m, "&Font Size");
            const char* sizes[] = {"8", "10", "12", "14", "16"};
            for (int i = 0; i < 5; ++i) subItem(font, sizes[i], cmd::OnFontSize8 + i);
            break;
        }
        case cmd::SnifferMenu:
            item("&Main Sniffer", cmd::OnToggleSnifferMain);
            item("&YouTube Sniffer", cmd::OnToggleSnifferYouTube);
            break;
        case cmd::HelpMenu:
            item("&Quick Start Guide", cmd::OnQuickStartGuide);
            item("&User Guide", cmd::OnUserGuide);
            item("&Training Videos", cmd::OnHelpTrainingVideos);
            item("&Help Desk", cmd::OnHelpDesk);
            item("&About Veltrano...", cmd::OnHelpAbout);
            break;
        case cmd::QualityMenu:
            item("Processing Quality", cmd::QualityMenuTitle)->setEnabled(false);
            m->addSeparator();
            for (int i = 0; i < 4; ++i) {
                const char* names[] = {"&Preview", "&Good", "Be&tter", "&Best"};
                QAction* a = item(names[i], cmd::OnQualityPreview + i);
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
        if (release && me->button() == Qt::RightButton && id == cmd::OnFileButton) {
            ShowMenu(cmd::RecentMenu, me->globalPosition().toPoint());
        } else if (release && me->button() == Qt::RightButton &&
                   (id == cmd::OnSwitchToTranscribe || id == cmd::OnSwitchToPerformance)) {
            ShowMenu(cmd::QualityMenu, me->globalPosition().toPoint());
        }
        return false;
    }
    if (t == QEvent::KeyPress || t == QEvent::KeyRelease) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (t == QEvent::KeyPress && ke->key() == Qt::Key_L &&
            (ke->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) == (Qt::ControlModifier | Qt::ShiftModifier)) {
            if (m_snifferLogFlags == 0) {
                SetSnifferLogging(255);
                ShowMessage(this, g_appTitle.c_str(), mb::kOk, "Sniffer Logging set to: All (%d)", 255);
            } else {
                SetSnifferLogging(0);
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
