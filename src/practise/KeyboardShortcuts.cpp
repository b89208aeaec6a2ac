/*
 * Turns one key press into a command number or leaves the key to the focused control, without
 * running anything itself. Two constant tables hold the bindings: RouteKeyPress walks the shortcut
 * rows first and takes the first whose key, song, auto-repeat, modifier and state tests pass, then
 * looks for an exact match among the accelerators. A row that fails one test does not end the
 * search, so the same key can carry several meanings. No state is kept between presses; the caller
 * describes the window in KeyContext.
 */
#include "practise/KeyboardShortcuts.h"

#include "practise/CommandIds.h"

namespace practise {

const std::vector<ShortcutRow>& ShortcutTable() {
    using M = KeyModRule;
    using S = KeyStateRule;
    // Rows that share a key have conditions that exclude each other, so one press matches at most
    // one of them. Delete shows the split: with Shift it deletes a loop, with Ctrl alone all
    // loops, and with neither it matches no row here and goes on to the accelerators as
    // DeleteSelection.
    static const std::vector<ShortcutRow> rows = {
        // Handled before everything else, with or without a song.
        {Qt::Key_L, M::CtrlAndShift, S::None, cmd::ToggleCaptureLog, true, false},
        {Qt::Key_Escape, M::Any, S::None, cmd::ClearSelection, true, true},
        {Qt::Key_Space, M::Any, S::PlayerActive, cmd::OnPause, false, true},
        {Qt::Key_Space, M::Any, S::PlayerNotActive, cmd::OnPlay, false, true},
        {Qt::Key_Left, M::Any, S::None, cmd::NudgeBack, true, true},
        {Qt::Key_Right, M::Any, S::None, cmd::NudgeForward, true, true},
        {Qt::Key_Up, M::Any, S::None, cmd::ZoomIn, false, true},
        {Qt::Key_Down, M::Any, S::None, cmd::ZoomOut, false, true},
        {Qt::Key_Delete, M::ShiftHeld, S::None, cmd::OnLoopDelete, false, true},
        {Qt::Key_Delete, M::CtrlHeldShiftNot, S::None, cmd::DeleteAllLoops, false, true},
        {Qt::Key_B, M::Any, S::None, cmd::OnLoopCreateStart, false, true},
        {Qt::Key_C, M::CtrlNotHeld, S::None, cmd::NudgeTargetBack, false, true},
        {Qt::Key_H, M::Any, S::None, cmd::JumpToStart, false, true},
        {Qt::Key_L, M::ShiftNotHeld, S::None, cmd::OnLoopPrevPrev, false, true},
        {Qt::Key_M, M::Any, S::None, cmd::AddMarkerKey, false, true},
        {Qt::Key_N, M::Any, S::None, cmd::OnLoopCreateEnd, false, true},
        {Qt::Key_V, M::NeitherCtrlNorShift, S::None, cmd::NudgeTargetForward, false, true},
        {Qt::Key_Z, M::CtrlNotHeld, S::None, cmd::OnZoomAll, false, true},
        {Qt::Key_Semicolon, M::Any, S::None, cmd::OnLoopNextNext, false, true},
        {Qt::Key_Comma, M::Any, S::None, cmd::OnLoopPrev, false, true},
        {Qt::Key_Period, M::Any, S::None, cmd::OnLoopNext, false, true},
        {Qt::Key_Slash, M::Any, S::LoopControlsOnVisible, cmd::OnLoopControlsOn, false, true},
        {Qt::Key_Slash, M::Any, S::LoopControlsOnHidden, cmd::OnLoopControlsOff, false, true},
    };
    return rows;
}

const std::vector<AcceleratorRow>& AcceleratorTable() {
    // The modifiers a shortcut row turns down are what make these reachable: Ctrl+C, Ctrl+V,
    // Shift+V, Ctrl+Z and Shift+L all fail their letter's shortcut row first. Loosening such a row
    // to Any would hide the accelerator while a song is open.
    static const std::vector<AcceleratorRow> rows = {
        {Qt::Key_O, true, false, cmd::OnFileOpen},       {Qt::Key_S, true, false, cmd::SaveProject},
        {Qt::Key_S, true, true, cmd::SaveProjectAs},     {Qt::Key_Z, true, false, cmd::Undo},
        {Qt::Key_Y, true, false, cmd::Redo},             {Qt::Key_V, false, true, cmd::ChangeVolume},
        {Qt::Key_C, true, false, cmd::EditCopy},         {Qt::Key_X, true, false, cmd::EditCut},
        {Qt::Key_Delete, false, false, cmd::DeleteSelection}, {Qt::Key_S, false, true, cmd::InsertSilence},
        {Qt::Key_V, true, false, cmd::EditPaste},        {Qt::Key_L, false, true, cmd::SilenceSelection},
        {Qt::Key_I, false, true, cmd::FadeIn},           {Qt::Key_O, false, true, cmd::FadeOut},
    };
    return rows;
}

static bool ModsMatch(KeyModRule rule, bool ctrl, bool shift) {
    switch (rule) {
    case KeyModRule::Any: return true;
    case KeyModRule::ShiftHeld: return shift;
    case KeyModRule::CtrlHeldShiftNot: return ctrl && !shift;
    case KeyModRule::CtrlNotHeld: return !ctrl;
    case KeyModRule::ShiftNotHeld: return !shift;
    case KeyModRule::NeitherCtrlNorShift: return !ctrl && !shift;
    case KeyModRule::CtrlAndShift: return ctrl && shift;
    }
    return false;
}

static bool StateMatches(KeyStateRule rule, const KeyContext& c) {
    switch (rule) {
    case KeyStateRule::None: return true;
    case KeyStateRule::PlayerActive: return c.playerActive;
    case KeyStateRule::PlayerNotActive: return !c.playerActive;
    case KeyStateRule::LoopControlsOnVisible: return c.loopControlsOnVisible;
    case KeyStateRule::LoopControlsOnHidden: return !c.loopControlsOnVisible;
    }
    return false;
}

KeyResult RouteKeyPress(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, const KeyContext& context) {
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    for (const ShortcutRow& row : ShortcutTable()) {
        if (row.key != key) continue;
        // Without a song the row is passed over, not swallowed, so Escape or Space then reaches
        // the focused control.
        if (row.needsSong && !context.songOpen) continue;
        // A held Space acts once; its repeats find no accelerator either and are delivered.
        if (autoRepeat && !row.onAutoRepeat) continue;
        if (!ModsMatch(row.mods, ctrl, shift) || !StateMatches(row.state, context)) continue;
        return KeyResult{KeyRoute::Shortcut, row.command};
    }
    // Alt blocks the accelerators but not the shortcut rows, which never look at it. Auto-repeat
    // is not tested here, so holding Ctrl+Z keeps returning Undo.
    if (!alt) {
        for (const AcceleratorRow& row : AcceleratorTable()) {
            if (row.key == key && row.ctrl == ctrl && row.shift == shift)
                return KeyResult{KeyRoute::Accelerator, row.command};
        }
    }
    return KeyResult{KeyRoute::Deliver, 0};
}

}  // namespace practise
