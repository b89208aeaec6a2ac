/*
 * Checks the decision that turns a key press into a command, without carrying any command out. A
 * press is a key with its modifiers, a held flag and the state of the page; the answer is a route
 * and a command number. The first test runs a table of presses through RouteKeyPress, and the
 * second looks at the accelerator table itself for its size and for repeated combinations.
 */
#include <gtest/gtest.h>

#include "practise/CommandIds.h"
#include "practise/KeyboardShortcuts.h"

using namespace practise;

namespace {

// One press and the answer expected for it; keys serves only as the text that names the row in a
// failure.
struct KeyCase {
    const char* keys;
    int key;
    Qt::KeyboardModifiers mods;
    bool autoRepeat;
    KeyContext context;
    KeyRoute route;
    // It is 0 in every row that expects Deliver, since no command goes with such a press.
    int command;
};

constexpr Qt::KeyboardModifiers kNo = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
const Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
// The flags are, in order, a song is open, it is playing, and button 1800 is visible. The last one
// turns the slash key from the off command into the on command.
constexpr KeyContext kSong{true, false, false};         // a song open, stopped, loop controls on
constexpr KeyContext kPlaying{true, true, false};
constexpr KeyContext kLoopsOff{true, false, true};     // button 1800 visible
constexpr KeyContext kNoSong{false, false, false};
constexpr KeyRoute S = KeyRoute::Shortcut;
constexpr KeyRoute A = KeyRoute::Accelerator;
constexpr KeyRoute D = KeyRoute::Deliver;

// Held keys and a missing song change the answer. Left and Right go on nudging while held, but a
// held Up or B is delivered with command 0. Without a song Space, B and Escape are delivered too,
// while Ctrl+O and Ctrl+Shift+L still give their commands.
TEST(PractiseKeys, EveryKeyRoutesToItsCommand) {
    // The modifiers decide between the two command routes. B, H, L, M and N do the same with Ctrl
    // as without, but C nudges where Ctrl+C copies, and L has a different command for Shift and
    // for Ctrl+Shift. An extra modifier spoils a match: Alt+Ctrl+O is delivered although Ctrl+O
    // opens a file.
    const KeyCase cases[] = {
        {"Space stopped", Qt::Key_Space, kNo, false, kSong, S, cmd::OnPlay},
        {"Space playing", Qt::Key_Space, kNo, false, kPlaying, S, cmd::OnPause},
        {"Left", Qt::Key_Left, kNo, false, kSong, S, cmd::NudgeBack},
        {"Left held", Qt::Key_Left, kNo, true, kSong, S, cmd::NudgeBack},
        {"Right held", Qt::Key_Right, kNo, true, kSong, S, cmd::NudgeForward},
        {"Up", Qt::Key_Up, kNo, false, kSong, S, cmd::ZoomIn},
        {"Up held acts once", Qt::Key_Up, kNo, true, kSong, D, 0},
        {"Down", Qt::Key_Down, kNo, false, kSong, S, cmd::ZoomOut},
        {"Shift+Delete", Qt::Key_Delete, kShift, false, kSong, S, cmd::OnLoopDelete},
        {"Ctrl+Shift+Delete", Qt::Key_Delete, kCtrlShift, false, kSong, S, cmd::OnLoopDelete},
        {"Ctrl+Delete", Qt::Key_Delete, kCtrl, false, kSong, S, cmd::DeleteAllLoops},
        {"Delete", Qt::Key_Delete, kNo, false, kSong, A, cmd::DeleteSelection},
        {"B", Qt::Key_B, kNo, false, kSong, S, cmd::OnLoopCreateStart},
        {"Ctrl+B", Qt::Key_B, kCtrl, false, kSong, S, cmd::OnLoopCreateStart},
        {"B held", Qt::Key_B, kNo, true, kSong, D, 0},
        {"C", Qt::Key_C, kNo, false, kSong, S, cmd::NudgeTargetBack},
        {"Ctrl+C", Qt::Key_C, kCtrl, false, kSong, A, cmd::EditCopy},
        {"H", Qt::Key_H, kNo, false, kSong, S, cmd::JumpToStart},
        {"Ctrl+H", Qt::Key_H, kCtrl, false, kSong, S, cmd::JumpToStart},
        {"L", Qt::Key_L, kNo, false, kSong, S, cmd::OnLoopPrevPrev},
        {"Ctrl+L", Qt::Key_L, kCtrl, false, kSong, S, cmd::OnLoopPrevPrev},
        {"Shift+L", Qt::Key_L, kShift, false, kSong, A, cmd::SilenceSelection},
        {"Ctrl+Shift+L", Qt::Key_L, kCtrlShift, false, kSong, S, cmd::ToggleCaptureLog},
        {"Ctrl+Shift+L no song", Qt::Key_L, kCtrlShift, false, kNoSong, S, cmd::ToggleCaptureLog},
        {"M", Qt::Key_M, kNo, false, kSong, S, cmd::AddMarkerKey},
        {"Ctrl+M", Qt::Key_M, kCtrl, false, kSong, S, cmd::AddMarkerKey},
        {"N", Qt::Key_N, kNo, false, kSong, S, cmd::OnLoopCreateEnd},
        {"Ctrl+N", Qt::Key_N, kCtrl, false, kSong, S, cmd::OnLoopCreateEnd},
        {"V", Qt::Key_V, kNo, false, kSong, S, cmd::NudgeTargetForward},
        {"Shift+V", Qt::Key_V, kShift, false, kSong, A, cmd::ChangeVolume},
        {"Ctrl+V", Qt::Key_V, kCtrl, false, kSong, A, cmd::EditPaste},
        {"Z", Qt::Key_Z, kNo, false, kSong, S, cmd::OnZoomAll},
        {"Ctrl+Z", Qt::Key_Z, kCtrl, false, kSong, A, cmd::Undo},
        {";", Qt::Key_Semicolon, kNo, false, kSong, S, cmd::OnLoopNextNext},
        {",", Qt::Key_Comma, kNo, false, kSong, S, cmd::OnLoopPrev},
        {".", Qt::Key_Period, kNo, false, kSong, S, cmd::OnLoopNext},
        {"/ loops on", Qt::Key_Slash, kNo, false, kSong, S, cmd::OnLoopControlsOff},
        {"/ loops off", Qt::Key_Slash, kNo, false, kLoopsOff, S, cmd::OnLoopControlsOn},
        {"Escape", Qt::Key_Escape, kNo, false, kSong, S, cmd::ClearSelection},
        {"Escape no song", Qt::Key_Escape, kNo, false, kNoSong, D, 0},
        {"Ctrl+O", Qt::Key_O, kCtrl, false, kSong, A, cmd::OnFileOpen},
        {"Ctrl+O no song", Qt::Key_O, kCtrl, false, kNoSong, A, cmd::OnFileOpen},
        {"Ctrl+S", Qt::Key_S, kCtrl, false, kSong, A, cmd::SaveProject},
        {"Ctrl+Shift+S", Qt::Key_S, kCtrlShift, false, kSong, A, cmd::SaveProjectAs},
        {"Ctrl+Y", Qt::Key_Y, kCtrl, false, kSong, A, cmd::Redo},
        {"Ctrl+X", Qt::Key_X, kCtrl, false, kSong, A, cmd::EditCut},
        {"Shift+S", Qt::Key_S, kShift, false, kSong, A, cmd::InsertSilence},
        {"Shift+I", Qt::Key_I, kShift, false, kSong, A, cmd::FadeIn},
        {"Shift+O", Qt::Key_O, kShift, false, kSong, A, cmd::FadeOut},
        {"Space no song", Qt::Key_Space, kNo, false, kNoSong, D, 0},
        {"B no song", Qt::Key_B, kNo, false, kNoSong, D, 0},
        {"Enter", Qt::Key_Return, kNo, false, kSong, D, 0},
        {"Alt+Ctrl+O", Qt::Key_O, kCtrl | Qt::AltModifier, false, kSong, D, 0},
        {"S", Qt::Key_S, kNo, false, kSong, D, 0},
    };
    for (const KeyCase& c : cases) {
        const KeyResult r = RouteKeyPress(c.key, c.mods, c.autoRepeat, c.context);
        // These are expectations, not assertions, so one wrong row does not hide the rows after
        // it.
        EXPECT_EQ(r.route, c.route) << c.keys;
        EXPECT_EQ(r.command, c.command) << c.keys;
    }
}

TEST(PractiseKeys, TablesHoldEveryRowOnce) {
    // The table above expects the accelerator route for fourteen different combinations, Ctrl+O
    // standing there twice, with and without a song. Adding an accelerator means raising this
    // number, and a case above should cover it.
    EXPECT_EQ(AcceleratorTable().size(), 14u);
    // The inner index starts one past the outer one, so each pair is compared once and no row with
    // itself: 91 pairs for 14 rows.
    for (std::size_t i = 0; i < AcceleratorTable().size(); ++i)
        for (std::size_t j = i + 1; j < AcceleratorTable().size(); ++j) {
            const auto& a = AcceleratorTable()[i];
            const auto& b = AcceleratorTable()[j];
            // A key may come back with other modifiers, as S does with Ctrl, Shift and both. Two
            // rows alike in all three values would leave it unclear which command the press means.
            EXPECT_FALSE(a.key == b.key && a.ctrl == b.ctrl && a.shift == b.shift) << i << " " << j;
        }
}

}  // namespace
