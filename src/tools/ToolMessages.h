#pragma once
// Messages the tool windows send to their parent, the main window. All of them are
// sent (SendMessage), so the pointers they carry are valid only during the call.
#include <cstdint>

#include "platform/ui/Messages.h"

namespace vl4::tools {

// wParam: the preset name, a zero-terminated 8-bit string (const char*): the preset chosen
// or just created, the selected user preset's name at the end of a slider move, "" for a
// custom setting, "Flat" after a delete.
// lParam: const CEqSettings* of the window's current setting, or 0 after a delete (all gains 0).
inline constexpr std::uint32_t WM_EQ_SETTINGS_CHANGED = vl4::ui::kWmUser + 303;  // 1327
// Bypass switched off: the main window applies the setting in force at the play position.
inline constexpr std::uint32_t WM_REAPPLY_EQ = vl4::ui::kWmUser + 304;  // 1328
// wParam: the vocal-reduction level 0..256, lParam 0. Sent at the end of a move of the strip's slider.
inline constexpr std::uint32_t WM_VOCAL_LEVEL_CHANGED = vl4::ui::kWmUser + 305;  // 1329

}  // namespace vl4::tools
