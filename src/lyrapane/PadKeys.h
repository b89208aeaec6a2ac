#pragma once
// Keys as the page editor knows them: virtual-key numbers (65 to 90 the
// letter keys, 48 to 57 the digits, 186 to 222 punctuation, 16 Shift, 17
// Ctrl, 20 Caps Lock, 32 Space, 37 to 40 the arrows) and the character a key
// types on a US keyboard.
namespace pad {
inline constexpr int kVkShift = 16;
inline constexpr int kVkControl = 17;
inline constexpr int kVkCapsLock = 20;
inline constexpr int kVkSpace = 32;

// The key's virtual-key number, 0 for a key the editor does not use.
int VirtualKeyOfQtKey(int qtKey);
// The character of a key, 0 for none. Modifier keys and other keys that type
// nothing give 0 with or without Shift.
char VirtualKeyToChar(int key, bool shiftDown);
}  // namespace pad
