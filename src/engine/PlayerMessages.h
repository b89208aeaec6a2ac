#pragma once
// The song player's message to its owner and its codes (wParam); lParam as listed.
// Posted from the player's timer and its feeder, handled on the owner's thread.
#include "platform/ui/Messages.h"

#include <cstdint>

namespace vl4::engine {
inline constexpr std::uint32_t WM_PLAYER_NOTIFY = vl4::ui::kWmUser + 200;
inline constexpr int PLAYER_TICK = 200;    // lParam 0; every 5 ms while the timer runs
inline constexpr int PLAYER_OPENED = 201;  // lParam 0; end of Open with notify set
inline constexpr int PLAYER_STATE = 202;   // lParam the output's new state (0 stopped, 1 playing, 2 stalled, 3 paused)
inline constexpr int PLAYER_BLOCK = 203;   // lParam the block just queued from 0; -1 when all is rendered

// Posts `code` with `lParam` to `owner` (nothing when null).
void PostPlayerNotify(QObject* owner, int code, vl4::ui::LPARAM lParam);
}  // namespace vl4::engine
