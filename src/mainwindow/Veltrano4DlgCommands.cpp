// The main window's command router: the private messages, commands (looked up in
// the command table), popup menus and the input doors (shortcut keys, hover focus,
// note-finder clicks).
#include "mainwindow/Veltrano4Dlg.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMenu>

#include "practise/PlaybackRules.h"
#include "songfiles/SongFilesController.h"

using namespace vl4::mw;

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
    const CommandEntry* command = FindCommand(id);
    if (!command || !command->run) return;
    // A command of a popup menu ends the open-menu state before its work (a dialog
    // it shows takes the next click) and again after it.
    if (id >= cmd::FileMenu) m_menuOpen = 0;
    command->run(*this, id);
    if (id >= cmd::FileMenu) m_menuOpen = 0;
}

// ------------------------------------------------------------------ menus

int CVeltrano4Dlg::ShowMenu(int menuId, const QPoint& globalPos) {
    QMenu* menu = MakeMenu(menuId);
    int chosen = 0;
    if (m_seams.menuRunner) {
        chosen = m_seams.menuRunner(menu, menuId);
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
    if (t == QEvent::KeyPress || t == QEvent::KeyRelease) return HandleKeyDown(static_cast<QKeyEvent*>(event));
    return false;
}

bool CVeltrano4Dlg::HandleKeyDown(QKeyEvent* key) {
    if (key->type() != QEvent::KeyPress) return false;
    // The shortcut table, then accelerator table 300 (practise/KeyboardShortcuts.h).
    if (PractiseKey(key)) return true;
    // Enter and Escape never end the window; other keys go on to the focused control.
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape;
}
