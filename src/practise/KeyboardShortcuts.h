#pragma once
// The main window's keyboard: the single-key shortcuts (with the conditions
// under which each row applies) and the accelerator table of the file and edit
// commands, as data, and the routing of one key press through them. Keys are
// Qt key codes; no widget header here.
#include <Qt>
#include <vector>

namespace practise {

// Which modifiers a shortcut row asks for.
enum class KeyModRule {
    Any,                  // acts whatever modifiers are held
    ShiftHeld,            // Shift held (Ctrl may be too)
    CtrlHeldShiftNot,     // Ctrl held, Shift not
    CtrlNotHeld,          // Ctrl not held
    ShiftNotHeld,         // Shift not held
    NeitherCtrlNorShift,  // neither Ctrl nor Shift
    CtrlAndShift,         // both held
};

// A condition on the window's state.
enum class KeyStateRule {
    None,
    PlayerActive,             // playing or stalled
    PlayerNotActive,          // stopped or paused
    LoopControlsOnVisible,    // button 1800 visible (loop controls are off)
    LoopControlsOnHidden,     // button 1800 hidden (loop controls are on)
};

struct ShortcutRow {
    int key;  // Qt::Key
    KeyModRule mods;
    KeyStateRule state;
    int command;          // cmd:: id
    bool onAutoRepeat;    // also acts on an auto-repeated key press
    bool needsSong;       // only while a song is open
};

struct AcceleratorRow {
    int key;  // Qt::Key
    bool ctrl;
    bool shift;
    int command;
};

// The rows in the order they are tried.
const std::vector<ShortcutRow>& ShortcutTable();
const std::vector<AcceleratorRow>& AcceleratorTable();

struct KeyContext {
    bool songOpen = false;
    bool playerActive = false;
    bool loopControlsOnVisible = false;  // button 1800 shown
};

enum class KeyRoute {
    Shortcut,     // run `command`
    Accelerator,  // run `command` (a file or edit command)
    Deliver,      // give the key to the focused control
};

struct KeyResult {
    KeyRoute route = KeyRoute::Deliver;
    int command = 0;
};

// Routes one key press (key-down). Key releases and characters are never
// shortcuts: the caller delivers them, except that with a song open an Escape
// release or character ends without an action (Escape never closes the window).
KeyResult RouteKeyPress(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, const KeyContext& context);

}  // namespace practise
