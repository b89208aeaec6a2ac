#pragma once
// The main window's private messages: each number is defined once, by the
// part of the program that sends it; the window's own ones are here.
#include <cstdint>

#include "engine/TimeStretchPlayer.h"  // WM_PLAYER_NOTIFY and its codes
#include "platform/hid/FootPedal.h"     // WM_FOOTPEDAL_BUTTON, WM_DEVICECHANGE
#include "platform/link/PadCommand.h"
#include "platform/ui/Messages.h"

using vl4::engine::PLAYER_TICK;
using vl4::engine::WM_PLAYER_NOTIFY;
using vl4::hid::WM_DEVICECHANGE;
using vl4::hid::WM_FOOTPEDAL_BUTTON;

inline constexpr std::uint32_t WM_DEFERRED_INIT = vl4::ui::kWmUser + 100;
inline constexpr std::uint32_t WM_EXPORT_DONE = vl4::ui::kWmUser + 301;

// Commands to the page editor: platform/link/PadCommand.h.
