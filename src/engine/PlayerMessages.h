#pragma once
// The song player's message to its owner and its codes (wParam); lParam as listed.
// Posted from the player's timer and its feeder, handled on the owner's thread.
#include "platform/ui/Messages.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace vl4::engine {
inline constexpr std::uint32_t WM_PLAYER_NOTIFY = vl4::ui::kWmUser + 200;
inline constexpr int PLAYER_TICK = 200;    // lParam 0; every 5 ms while the timer runs
inline constexpr int PLAYER_OPENED = 201;  // lParam 0; end of Open with notify set
inline constexpr int PLAYER_STATE = 202;   // lParam the output's new state (0 stopped, 1 playing, 2 stalled, 3 paused)
inline constexpr int PLAYER_BLOCK = 203;   // lParam the block just queued from 0; -1 when all is rendered

// Posts `code` with `lParam` to `owner` (nothing when null).
void PostPlayerNotify(QObject* owner, int code, vl4::ui::LPARAM lParam);

// The player's notices to its owner. A stop ends what was posted before it: a notice
// still queued then is dropped when its turn comes, so that the owner never acts on a
// tick, state or progress of playing that has already stopped.
// Post from any thread; DropQueued and SetOwner on the owner's thread.
class CPlayerNotifier {
public:
    explicit CPlayerNotifier(QObject* owner) : m_owner(owner) {}
    void Post(int code, vl4::ui::LPARAM lParam) const;
    void DropQueued() { m_epoch->fetch_add(1); }
    void SetOwner(QObject* owner) { m_owner = owner; }

private:
    std::atomic<QObject*> m_owner;
    std::shared_ptr<std::atomic<std::uint64_t>> m_epoch = std::make_shared<std::atomic<std::uint64_t>>(0);
};
}  // namespace vl4::engine
