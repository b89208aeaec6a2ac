// The loop decisions the player asks for at each loop's end, as tables: what follows
// (another pass, its delay and tempo, or playing on), the effect change that goes with
// it, and what a decision taken back, a snapshot during playing and a restart do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PracticeFakes.h"
#include "practise/LoopPassRules.h"

namespace {

// A song of 60 s at 90 % outside loops, the loops given, and a count of the effect
// changes run per loop (index) and for the song (last).
struct Fixture {
    practise_test::Harness h;
    CSongMarks& marks = h.marks;
    std::vector<int> soundsRun;
    int tuning = 0;

    explicit Fixture(const std::vector<practise_test::LoopSpec>& loops) {
        marks.SetDefaultTempo(9000);
        for (const auto& l : loops) EXPECT_GE(h.AddLoop(l), 0);
        soundsRun.assign(loops.size() + 1, 0);
    }
    SPassSnapshot Snapshot() {
        SPassSnapshot s;
        s.loops = marks.Loops();
        marks.SongDefaults(s.song.pitch, s.song.tempo, s.song.eq, s.song.vocalLevel);
        s.tuningCents = tuning;
        for (int i = 0; i < marks.Loops().GetCount(); ++i)
            s.loopSound.push_back([this, i] { ++soundsRun[static_cast<std::size_t>(i)]; });
        s.songSound = [this] { ++soundsRun.back(); };
        return s;
    }
};

// A decision as text: "again 66.00% delay 0", "on 90.00% pause".
std::string Describe(const SLoopAnswer& a) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %.2f%%%s", a.again ? "again" : "on", a.tempoPercent,
                  a.again ? (" delay " + std::to_string(static_cast<int>(a.delaySeconds))).c_str()
                          : (a.pauseAtEnd ? " pause" : ""));
    return text;
}

std::vector<std::string> Decide(CLoopPassRules& rules, int loop, int ends, long& next) {
    std::vector<std::string> out;
    for (int k = 0; k < ends; ++k) out.push_back(Describe(rules.AtLoopEnd(loop, 20.0, next++)));
    return out;
}

}  // namespace

TEST(LoopPassRules, EachLoopEndDecidesThePassThatFollows) {
    struct Case {
        const char* name;
        std::vector<practise_test::LoopSpec> loops;
        int loop;  // whose end is reached, again and again
        std::vector<std::string> expected;
    } cases[] = {
        {"two repetitions, then on at the song's tempo",
         {{.start = 10, .end = 20, .repeat = 2}},
         0,
         {"again 100.00% delay 0", "again 100.00% delay 0", "on 90.00%", "again 100.00% delay 0"}},
        {"endless", {{.start = 10, .end = 20, .tempo = 7500}}, 0, {"again 75.00% delay 0", "again 75.00% delay 0"}},
        {"a delay before each pass", {{.start = 10, .end = 20, .repeat = 1, .delay = 3}}, 0, {"again 100.00% delay 3", "on 90.00%"}},
        {"speed training up by 10 % of 60 %, held at 80 %, then a pause at the end",
         {{.start = 10, .end = 20, .stOff = 0, .stStart = 6000, .stEnd = 8000, .stPercent = 1000}},
         0,
         {"again 66.00% delay 0", "again 72.00% delay 0", "again 78.00% delay 0", "again 80.00% delay 0",
          "on 90.00% pause", "again 66.00% delay 0"}},
        {"speed training down to its end tempo",
         {{.start = 10, .end = 20, .stOff = 0, .stStart = 10000, .stEnd = 7000, .stPercent = -1000}},
         0,
         {"again 90.00% delay 0", "again 80.00% delay 0", "again 70.00% delay 0", "again 70.00% delay 0",
          "on 90.00% pause"}},
        {"a bypassed loop plays on", {{.start = 10, .end = 20, .tempo = 7000, .bypass = 1}}, 0, {"on 90.00%"}},
        {"a loop no longer there plays on", {{10, 20}}, 5, {"on 90.00%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.loops);
        CLoopPassRules rules;
        rules.SetSnapshot(f.Snapshot());
        rules.Restart();
        long decision = 1;
        EXPECT_EQ(Decide(rules, c.loop, static_cast<int>(c.expected.size()), decision), c.expected);
    }
}

TEST(LoopPassRules, TheTuningAndPitchGoWithEveryPass) {
    Fixture f({{10, 20}});
    f.marks.SetSettingsAt(15, -300, 8000, nullptr, CSongMarks::kUnchanged);
    f.tuning = 12;
    CLoopPassRules rules;
    rules.SetSnapshot(f.Snapshot());
    const SLoopAnswer a = rules.AtLoopEnd(0, 20.0, 1);
    EXPECT_TRUE(a.again);
    EXPECT_DOUBLE_EQ(a.tempoPercent, 80.0);
    EXPECT_DOUBLE_EQ(a.semitones, -3.0);
    EXPECT_EQ(a.cents, 12);
}

// The equaliser and vocal level change at a seam only when what follows sounds
// different; a run starts not knowing what the stages hold, so its first seam sets them.
TEST(LoopPassRules, AnEffectChangeGoesWithASeamOnlyWhenTheSoundChanges) {
    Fixture f({{.start = 10, .end = 20, .repeat = 2, .vrLevel = 40}, {.start = 30, .end = 40, .repeat = 0}});
    CLoopPassRules rules;
    rules.SetSnapshot(f.Snapshot());
    rules.Restart();
    // The changes run so far: loop 0's, loop 1's, the song's.
    auto seam = [&](int loop, long decision) {
        SLoopAnswer a = rules.AtLoopEnd(loop, 0.0, decision);
        if (a.atSeam) a.atSeam();
        return f.soundsRun;
    };
    EXPECT_EQ(seam(0, 1), (std::vector<int>{1, 0, 0}));  // the run's first seam: loop 0's level 40
    EXPECT_EQ(seam(0, 2), (std::vector<int>{1, 0, 0}));  // loop 0 again: nothing changes
    EXPECT_EQ(seam(0, 3), (std::vector<int>{1, 0, 1}));  // on into the song: level 0
    EXPECT_EQ(seam(1, 4), (std::vector<int>{1, 0, 1}));  // loop 1 sounds as the song does
    rules.Restart();
    EXPECT_EQ(seam(1, 5), (std::vector<int>{1, 0, 2}));
}

// Output taken back takes its decisions with it: they are made again, the same way,
// and the owner never reads them; the one heard carries its loop's passes.
TEST(LoopPassRules, DecisionsTakenBackAreMadeAgainAndTheHeardOneIsReadOnce) {
    Fixture f({{.start = 10, .end = 20, .stOff = 0, .stStart = 6000, .stEnd = 8000, .stPercent = 1000}});
    CLoopPassRules rules;
    rules.SetSnapshot(f.Snapshot());
    rules.Restart();
    long decision = 1;
    EXPECT_EQ(Decide(rules, 0, 3, decision), (std::vector<std::string>{"again 66.00% delay 0", "again 72.00% delay 0",
                                                                       "again 78.00% delay 0"}));
    rules.TakeBack(2);  // decisions 2 and 3
    EXPECT_FALSE(rules.TakeHeard(3));
    EXPECT_EQ(Decide(rules, 0, 2, decision), (std::vector<std::string>{"again 72.00% delay 0", "again 78.00% delay 0"}));
    const auto heard = rules.TakeHeard(4);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->loop, 0);
    EXPECT_EQ(heard->loopState.stCurrentTempo, 6600 + 600);
    EXPECT_EQ(heard->settings.tempo, 7200);
    EXPECT_FALSE(rules.TakeHeard(4));  // read once
    EXPECT_FALSE(rules.TakeHeard(1));  // dropped with it
    EXPECT_TRUE(rules.TakeHeard(5));
}

// Edits while playing: loops that still repeat as they did keep the passes counted
// ahead; an edited loop starts from the passes heard; a restart takes those for all.
TEST(LoopPassRules, ASnapshotKeepsThePassesAheadOfUnchangedLoopsAndARestartTakesTheHeardOnes) {
    Fixture f({{.start = 10, .end = 20, .repeat = 3}, {.start = 30, .end = 40, .repeat = 3}});
    CLoopPassRules rules;
    rules.SetSnapshot(f.Snapshot());
    rules.Restart();
    long decision = 1;
    Decide(rules, 0, 2, decision);
    Decide(rules, 1, 2, decision);
    f.marks.EditLoops().GetLoop(1)->repeatCount = 2;  // passes heard there: none yet
    rules.SetSnapshot(f.Snapshot());
    EXPECT_EQ(Decide(rules, 0, 2, decision), (std::vector<std::string>{"again 100.00% delay 0", "on 90.00%"}));
    EXPECT_EQ(Decide(rules, 1, 3, decision),
              (std::vector<std::string>{"again 100.00% delay 0", "again 100.00% delay 0", "on 90.00%"}));
    f.marks.SetLoopPassState(0, {3, 0, 0});  // heard: loop 0's last repetition
    rules.SetSnapshot(f.Snapshot());
    rules.Restart();
    EXPECT_EQ(Decide(rules, 0, 1, decision), (std::vector<std::string>{"on 90.00%"}));
}
