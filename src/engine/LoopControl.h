#pragma once
// CLoopControl: the loops the player takes and, for each read of the song, the next
// frame where the run must stop for one: a loop's end (what follows is decided there)
// or a loop's start when it is played into from before it at settings of its own.
// The feeder asks it before every read, as it asks the output for room.
//
// Threads: SetSpans and NewStream belong to the owner's thread and only hand the
// spans over under a lock; Refresh, Loops, NextStop and EntriesReached belong to the
// feeder, which works on its own copy in frames (taken by Refresh when the owner's
// changed), so a render never waits for the owner nor the owner for it.
//
// Units: the owner's spans bound their loops in bytes of the decode stream (as the
// player's calls do); the feeder's copy is in song frames.
#include "engine/OutputTimeline.h"
#include "engine/SongPlayer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace vl4::engine {

class CLoopControl {
public:
    // Where a run stops for a loop (frame 0: nowhere before the song's end).
    struct Stop {
        FramePos frame = 0;
        int span = -1;
        bool entry = false;  // at the loop's start, played into from before it
    };
    // A loop in song frames, with the span it came from.
    struct Loop {
        FramePos start = 0;
        FramePos end = 0;
        SLoopSpan span;
    };
    using EntryRestarts = std::function<bool(const SLoopSpan&)>;

    // Owner's thread.
    void SetSpans(const std::vector<SLoopSpan>& spans);
    // A new stream of `frameBytes` bytes a frame: the loops' stage changes were made for
    // an output that is gone.
    void NewStream(std::uint64_t frameBytes);

    // Feeder: takes the owner's spans when they changed.
    void Refresh();
    const std::vector<Loop>& Loops() const { return m_feederLoops; }
    // The first stop that reading song frames from `from` up to `reach` meets; a loop
    // whose entry needs a restart at settings of its own (`restarts`) stops at its start.
    Stop NextStop(FramePos from, FramePos reach, const EntryRestarts& restarts) const;
    // Calls `reached` with each loop start played straight into (after `before`, up to
    // `after`) that has a stage change of its own and needs no restart.
    void EntriesReached(FramePos before, FramePos after, const EntryRestarts& restarts,
                        const std::function<void(FramePos start, const SLoopSpan&)>& reached) const;

private:
    std::mutex m_lock;
    std::vector<SLoopSpan> m_spans;  // the owner's, under m_lock
    std::uint64_t m_frameBytes = 0;  // under m_lock
    bool m_changesGone = false;      // under m_lock: the next spans are taken as they come
    std::atomic<int> m_version{0};
    std::vector<Loop> m_feederLoops;
    int m_feederVersion = -1;
};

}  // namespace vl4::engine
