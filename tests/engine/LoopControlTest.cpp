// Where a run stops for a loop: the owner's spans in bytes, the feeder's stops in song frames.
#include <gtest/gtest.h>

#include "engine/LoopControl.h"

#include <vector>

using vl4::engine::CLoopControl;
using vl4::engine::FramePos;

namespace {

SLoopSpan Span(std::uint64_t startBytes, std::uint64_t endBytes, int id, bool hasEntry = false) {
    SLoopSpan sp;
    sp.startBytes = startBytes;
    sp.endBytes = endBytes;
    sp.id = id;
    sp.hasEntry = hasEntry;
    return sp;
}

// Loop 0 over stereo float frames 1000-2000 (8 bytes a frame), loop 1 over 3000-3500
// with settings of its own at its entry.
void SetTwoLoops(CLoopControl& loops, std::uint64_t frameBytes) {
    loops.SetSpans({Span(1000 * 8, 2000 * 8, 0), Span(3000 * 8, 3500 * 8, 1, true)});
    loops.NewStream(frameBytes);
    loops.Refresh();
}

TEST(LoopControl, EachReadStopsAtTheFirstLoopEndOrRestartingEntryItMeets) {
    CLoopControl loops;
    SetTwoLoops(loops, 8);
    const auto restarts = [](const SLoopSpan& sp) { return sp.id == 1; };
    const auto never = [](const SLoopSpan&) { return false; };
    struct Case {
        FramePos from, reach;
        bool entryRestarts;
        FramePos frame;
        int span;
        bool entry;
    } cases[] = {
        {0, 999, true, 0, -1, false},        // before every loop
        {0, 1000, true, 2000, 0, false},     // reaching loop 0's start: its end is the stop
        {1500, 1600, true, 2000, 0, false},  // inside loop 0
        {1999, 5000, true, 2000, 0, false},  // the nearer stop wins
        {2000, 2999, true, 0, -1, false},    // past loop 0's end
        {2000, 3000, true, 3000, 1, true},   // into loop 1 from before it, at settings of its own
        {2000, 3000, false, 3500, 1, false}, // the same settings: on to its end
        {3000, 3100, true, 3500, 1, false},  // from its start on, its end
        {3500, 9000, true, 0, -1, false},
    };
    for (const auto& c : cases) {
        const auto stop = loops.NextStop(c.from, c.reach, c.entryRestarts ? CLoopControl::EntryRestarts(restarts)
                                                                          : CLoopControl::EntryRestarts(never));
        EXPECT_EQ(stop.frame, c.frame) << c.from << "-" << c.reach;
        EXPECT_EQ(stop.span, c.span) << c.from << "-" << c.reach;
        EXPECT_EQ(stop.entry, c.entry) << c.from << "-" << c.reach;
    }
}

TEST(LoopControl, ANewStreamCountsFramesInItsOwnSizeAndForgetsTheEntryChanges) {
    CLoopControl loops;
    auto sp = Span(1000 * 8, 2000 * 8, 0, true);
    int changes = 0;
    sp.atEntry = [&changes] { ++changes; };
    loops.NewStream(8);  // the stream is opened, then its loops are handed over
    loops.SetSpans({sp});
    loops.Refresh();
    const auto never = [](const SLoopSpan&) { return false; };
    std::vector<FramePos> reached;
    const auto note = [&](FramePos a, const SLoopSpan& s) {
        reached.push_back(a);
        if (s.atEntry) s.atEntry();
    };
    loops.EntriesReached(0, 999, never, note);
    EXPECT_TRUE(reached.empty());
    loops.EntriesReached(999, 1000, never, note);
    EXPECT_EQ(reached, std::vector<FramePos>{1000});
    EXPECT_EQ(changes, 1);

    // The same bytes in a mono stream (4 bytes a frame) are twice the frames; the stage
    // change belonged to the last stream's output.
    loops.NewStream(4);
    loops.Refresh();
    ASSERT_EQ(loops.Loops().size(), 1u);
    EXPECT_EQ(loops.Loops()[0].start, 2000u);
    EXPECT_EQ(loops.Loops()[0].end, 4000u);
    EXPECT_EQ(loops.NextStop(2500, 2600, never).frame, 4000u);
    reached.clear();
    loops.EntriesReached(1999, 2000, never, note);
    EXPECT_TRUE(reached.empty());
}

}  // namespace
