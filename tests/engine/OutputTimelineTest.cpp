// The output timeline: the song frame, the delay and the loop answer heard at an output frame.
#include <gtest/gtest.h>

#include "engine/OutputTimeline.h"

using vl4::engine::COutputTimeline;
using vl4::engine::FramePos;

namespace {

// A pass of a loop over song frames 1000-5410 at 100 %, a delay of 4410 frames, the
// next pass at 50 % (two output frames a song frame).
void AddTwoPasses(COutputTimeline& t) {
    t.Add({0, 1000, 1.0, false, 1.0, 1.0, false});
    t.Add({4410, 1000, 2.0, true, 1.0, 1.0, true});
    t.Add({8820, 1000, 2.0, false, 1.0, 1.0, true});
}

TEST(OutputTimeline, SongFrameAndDelayHeardAtEachOutputFrame) {
    COutputTimeline t;
    AddTwoPasses(t);
    struct Case {
        FramePos out, src;
        bool delay;
    } cases[] = {
        {0, 1000, false},     {4409, 5409, false},  {4410, 1000, true},
        {8819, 1000, true},   {8820, 1000, false},  {8821, 1000, false},
        {8822, 1001, false},  {17640, 5410, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.SourceAt(c.out, 7), c.src) << c.out;
        EXPECT_EQ(t.InDelayAt(c.out), c.delay) << c.out;
    }
    EXPECT_EQ(COutputTimeline().SourceAt(500, 7), 7u);  // nothing queued: where the run starts
    EXPECT_EQ(t.DelaySourceAt(6000, 20000), std::optional<FramePos>(1000));
    EXPECT_EQ(t.DelaySourceAt(9000, 20000), std::nullopt);
    // The last run reaches song frame 1100 two hundred output frames into it.
    EXPECT_EQ(t.OutputOf(1100, 3), 9020u);
    EXPECT_EQ(t.OutputOf(900, 3), 3u);
}

TEST(OutputTimeline, SoundTakenBackTakesItsSegmentsAndSeams) {
    COutputTimeline t;
    AddTwoPasses(t);
    t.AddSeam({-1, 0, 11}, 0);
    t.AddSeam({4, 4410, 12}, 0);
    t.AddSeam({5, 8820, 13}, 0);
    EXPECT_EQ(t.HeardAnswer(4409), -1);  // an entry is no answer
    EXPECT_EQ(t.HeardAnswer(5000), 4);
    EXPECT_EQ(t.HeardAnswer(9000), 5);

    // A change asked for at 6000 replaces the rest of the delay and the pass after it.
    t.Add({6000, 1000, 1.0, false, 1.5, 1.0, false});
    EXPECT_EQ(t.SourceAt(9000, 0), 4000u);
    EXPECT_FALSE(t.InDelayAt(9000));
    long firstDecision = -1;
    EXPECT_EQ(t.DropSeamsFrom(6001, &firstDecision), std::vector<vl4::audio::SyncId>{13});
    EXPECT_EQ(firstDecision, 5);  // the loop end decided for the pass taken back
    EXPECT_EQ(t.HeardAnswer(9000), 4);
    EXPECT_EQ(t.SettingsAt(5000)->pitch, 1.5);  // what was asked for counts over the pass heard
}

}  // namespace
