#pragma once
// COutputTimeline: what the player's queued output holds, frame by frame: from which
// output frame on which song frame plays at which settings (a run), where the silence
// between passes stands (a delay), and the seams (a loop's end or entry) whose effect
// change is synced to an output frame. It answers "what is heard at output frame N"
// for the position shown, the settings in force and the loop answer heard.
//
// Threads: the feeder writes (Add, Restore, AddSeam, DropSeamsFrom); the owner's
// thread reads (SourceAt, InDelayAt, HeardAnswer, SettingsAt) and clears it while no
// feeder runs. Every call takes the one internal lock, briefly; none calls out.
#include "platform/audio/OutputStream.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace vl4::engine {

// A position counted in frames (of the song or of the output), never in bytes.
using FramePos = std::uint64_t;

class COutputTimeline {
public:
    // From output frame `out` on, the song from frame `src` at `timeFactor` output
    // frames a song frame (a run), or the silence between passes that stands at `src`.
    struct Segment {
        FramePos out = 0;
        FramePos src = 0;
        double timeFactor = 1.0;
        bool delay = false;
        double pitch = 1.0, formant = 1.0;
        bool byLoop = false;  // a loop's pass (its entry or a wrap), not a change asked for
        // The position stays at `src` (a jump asked for, whose new sound is not heard yet:
        // the old sound plays on under it until the two meet).
        bool held = false;
    };
    // A loop's end answered (question >= 0) or a loop's entry (-1), heard from output
    // frame `out`; `sync` the output's position sync that makes its change there (0 none).
    struct Seam {
        long question = -1;
        FramePos out = 0;
        vl4::audio::SyncId sync = 0;
    };

    // Forgets the segments (the seams stay: DropSeamsFrom(0) takes them with their syncs).
    void Clear();
    // Adds a segment; those at or after its output frame were taken back.
    void Add(const Segment& seg);
    std::vector<Segment> Segments() const;
    void Restore(std::vector<Segment> segments);

    // The song frame heard at output frame `out`; `before` when nothing was queued yet.
    FramePos SourceAt(FramePos out, FramePos before) const;
    // The output frame at which the last run reaches song frame `src`; `fallback` when
    // the last segment is a delay, or `src` lies before its run.
    FramePos OutputOf(FramePos src, FramePos fallback) const;
    bool InDelayAt(FramePos out) const;
    // The song frame of the delay that output frame `out` falls in (the queue ends at `end`).
    std::optional<FramePos> DelaySourceAt(FramePos out, FramePos end) const;
    // The segment whose settings count for a change asked at heard frame `heard`: the
    // last one heard or asked for (a loop's passes rendered ahead keep their own).
    std::optional<Segment> SettingsAt(FramePos heard) const;

    // Adds a seam; returns the syncs of the seams heard before the last one heard
    // (they have run and are of no more use) for the caller to remove.
    std::vector<vl4::audio::SyncId> AddSeam(const Seam& seam, FramePos heard);
    // Takes back the seams from output frame `from` on; returns their syncs to remove
    // and, in `firstDecision`, the earliest loop end's decision taken back (-1 none).
    std::vector<vl4::audio::SyncId> DropSeamsFrom(FramePos from, long* firstDecision = nullptr);
    // The last answered loop end heard by output frame `heard` (-1 none).
    long HeardAnswer(FramePos heard) const;

private:
    mutable std::mutex m_lock;
    std::vector<Segment> m_segments;
    std::vector<Seam> m_seams;
};

}  // namespace vl4::engine
