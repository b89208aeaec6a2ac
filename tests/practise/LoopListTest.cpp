/*
 * Exercises CLoopList by setting loop edges one at a time and reading back what it stores and
 * answers. A loop is made in two steps, a start and an end in either order, and between them the
 * list itself holds the half-made loop, so the order of calls within a test matters. The edge
 * setters return a slot or -1, while idx gets the index once the second edge completes the loop
 * and reads -1 after the first. Fresh fixtures keep the pending edge, pass counts and automatic
 * names of one case out of the next.
 */
#include <functional>
#include <gtest/gtest.h>


#include "platform/ui/MessageSink.h"
#include "practise/LoopList.h"

using vl4::ui::ScriptedMessageSink;

namespace {
// An empty name makes the list supply one of its own: AutomaticNames finds "L1" on a loop added
// this way.
SLoopValues Named(const std::string& name = "") {
    SLoopValues v;
    v.name = name;
    return v;
}

// Adds a complete loop; returns its index or -1.
int AddLoop(CLoopList& l, double a, double b, const SLoopValues& v = Named()) {
    // The second setter completes the loop, so idx is the loop's index only after it. If the end
    // is refused, -1 comes back but the start stays pending in the list.
    int idx = -1;
    if (l.SetNewLoopStart(a, v, idx) < 0) return -1;
    if (l.SetNewLoopEnd(b, v, idx) < 0) return -1;
    return idx;
}

// The sink is declared before the list, so it exists first and goes last, and records any beep or
// message raised in between.
struct Fixture {
    ScriptedMessageSink sink;
    CLoopList list;
    explicit Fixture(double length = 60) {
        list.InitEqSettings(CEqSettings::kKindEq);
        list.SetSongLength(length);
    }
};
}  // namespace

TEST(LoopList, EmptyListAnswers) {
    Fixture f;
    CEqSettings eq;
    // Values other than -1 at the start make the check of idx prove that the call wrote it even
    // though it answered false.
    int p = 1, t = 1, lv = 1, idx = 5;
    std::string name;
    EXPECT_EQ(f.list.FindLoopAt(1, false), -1);
    EXPECT_FALSE(f.list.GetSettingsAt(1, p, t, name, eq, lv, idx));
    EXPECT_EQ(idx, -1);
    EXPECT_EQ(f.list.GetPrevLoopStart(10), -1.0);
    EXPECT_EQ(f.list.GetNextLoopStart(10), -1.0);
    EXPECT_EQ(f.list.NextLoopName(), "L1");
    EXPECT_FALSE(f.list.IsNewLoopComplete());
}

TEST(LoopList, ClampsAndShortSongRefusals) {
    {
        // In a song of 0.15 s either edge is refused, although both times lie inside the song.
        Fixture f(0.15);
        int idx;
        EXPECT_EQ(f.list.SetNewLoopStart(0.01, Named(), idx), -1);
        EXPECT_EQ(f.list.SetNewLoopEnd(0.1, Named(), idx), -1);
        EXPECT_EQ(idx, -1);
        EXPECT_TRUE(f.sink.beeps.empty()) << "refusals are results; the caller beeps";
        EXPECT_TRUE(f.sink.shown.empty());
    }
    // A start is limited to 0 up to the length less 0.01 s, an end to 0.01 s up to the length. So
    // 70 in a song of 60 s is stored as 59.99 or as 60, which leaves room for the opposite edge.
    struct Case {
        int edge;
        double in, stored;
    } cases[] = {{0, -3, 0}, {0, 70, 59.99}, {1, 0, 0.01}, {1, 70, 60}};
    for (const Case& c : cases) {
        Fixture f;
        int idx;
        const int r = c.edge == 0 ? f.list.SetNewLoopStart(c.in, Named(), idx) : f.list.SetNewLoopEnd(c.in, Named(), idx);
        EXPECT_EQ(r, 0);
        // The return value 0 is the slot holding the edge; idx stays -1 because one edge is not
        // yet a loop. The edge not set reads -1.0.
        EXPECT_EQ(idx, -1);
        EXPECT_DOUBLE_EQ(c.edge == 0 ? f.list.GetLoopStart(0) : f.list.GetLoopEnd(0), c.stored);
        EXPECT_EQ(c.edge == 0 ? f.list.GetLoopEnd(0) : f.list.GetLoopStart(0), -1.0);
    }
}

TEST(LoopList, SpacingAndOverlapRules) {
    Fixture f;
    ASSERT_EQ(AddLoop(f.list, 10, 20), 0);
    int idx;
    // A start 5 ms after the end at 20 is too close; one 20 ms after it is accepted into slot 1.
    EXPECT_EQ(f.list.SetNewLoopStart(20.005, Named(), idx), -1);
    EXPECT_TRUE(f.sink.beeps.empty()) << "refusals are results; the caller beeps";
    EXPECT_EQ(f.list.SetNewLoopStart(20.02, Named(), idx), 1);
    f.list.DeleteLoop(1);  // discard the half-made loop

    EXPECT_EQ(f.list.SetNewLoopStart(5, Named(), idx), 1);
    EXPECT_EQ(f.list.SetNewLoopEnd(25, Named(), idx), -1);  // the loop 10..20 lies inside
    EXPECT_DOUBLE_EQ(f.list.GetLoopStart(1), 5);           // kept its state
    // The refused end left the start at 5 pending, so this end completes 5..9, which lies clear of
    // 10..20.
    EXPECT_EQ(f.list.SetNewLoopEnd(9, Named(), idx), 1);
    EXPECT_EQ(idx, 1);
    EXPECT_DOUBLE_EQ(f.list.GetLoopEnd(1), 9);
    EXPECT_EQ(f.list.GetCount(), 2);
    EXPECT_TRUE(f.sink.beeps.empty()) << "refusals are results; the caller beeps";
}

TEST(LoopList, EndBeforeStart) {
    Fixture f;
    int idx;
    // The end may come first: it takes slot 0 and the start reads -1.0 until it is set. A start
    // after this end (31) or on it (30) is refused without losing the end, so 25 can still
    // complete 25..30.
    EXPECT_EQ(f.list.SetNewLoopEnd(30, Named(), idx), 0);
    EXPECT_EQ(f.list.GetLoopStart(0), -1.0);
    EXPECT_EQ(f.list.SetNewLoopStart(31, Named(), idx), -1);
    EXPECT_EQ(f.list.SetNewLoopStart(30, Named(), idx), -1);
    EXPECT_EQ(f.list.SetNewLoopStart(25, Named(), idx), 0);
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(f.list.GetCount(), 1);
}

TEST(LoopList, FullListOf300) {
    // The last loop is 897..898, so 950 is free space and the refusals below come from the number
    // of loops, not from an overlap or the song's end.
    Fixture f(1000);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(AddLoop(f.list, i * 3.0, i * 3.0 + 1), i);
    EXPECT_TRUE(f.list.IsNewLoopComplete());
    EXPECT_EQ(f.list.GetLoopStart(300), -1.0);
    int idx;
    EXPECT_EQ(f.list.SetNewLoopStart(950, Named(), idx), -1);
    EXPECT_EQ(f.list.SetNewLoopEnd(950, Named(), idx), -1);
    EXPECT_TRUE(f.sink.beeps.empty()) << "refusals are results; the caller beeps";
    // The name still counts on from "L300", although no further loop can be added.
    EXPECT_EQ(f.list.NextLoopName(), "L301");
}

TEST(LoopList, PassesWithoutSpeedTraining) {
    // A true result means the loop plays again. A count of 2 gives true twice and then false, so
    // the loop is heard three times; 0 ends it after the first hearing.
    struct Case {
        int repeat;
        std::vector<bool> results;
    } cases[] = {{2, {true, true, false}}, {0, {false}}, {-1, {true, true, true, true}}};
    for (const Case& c : cases) {
        Fixture f;
        SLoopValues v;
        v.repeatCount = c.repeat;
        v.stOff = 1;
        ASSERT_EQ(AddLoop(f.list, 10, 20, v), 0);
        for (bool want : c.results) EXPECT_EQ(f.list.AdvanceLoopPass(0), want) << c.repeat;
        // An endless loop leaves its pass counter at 0 however often it is asked.
        if (c.repeat == -1) {
            EXPECT_EQ(f.list.GetLoop(0)->passes, 0);
        }
        f.list.RestartLoop(0);
        EXPECT_EQ(f.list.GetLoop(0)->passes, 0);
    }
    Fixture f;
    EXPECT_TRUE(f.list.AdvanceLoopPass(7));  // no such loop
}

TEST(LoopList, SpeedTrainingRamps) {
    // Tempi and changes are in hundredths of a percent, and the step is a share of the start
    // tempo: 8000 * 1000 / 10000 = 800. From 9600 the next step would give 10400 and is held at
    // 10000 for one more pass; the step after that ends the loop and leaves 10800 unlimited. A
    // change of 333 on 9000 is 299.7, cut to 299, and is the same at each pass. With a change of 0
    // the end tempo is not reached and the loop goes on.
    struct Case {
        int start, end, percent;
        std::vector<std::pair<bool, int>> passes;  // result, current tempo after the pass
    } cases[] = {
        {8000, 10000, 1000, {{true, 8800}, {true, 9600}, {true, 10000}, {false, 10800}}},
        {10000, 8000, -1000, {{true, 9000}, {true, 8000}, {true, 8000}, {false, 7000}}},
        {8000, 10000, 0, {{true, 8000}, {true, 8000}, {true, 8000}}},
        {9000, 20000, 333, {{true, 9299}, {true, 9598}}},
    };
    for (const Case& c : cases) {
        Fixture f;
        SLoopValues v;
        v.stOff = 0;
        v.stStartTempo = c.start;
        v.stEndTempo = c.end;
        v.stPercentChange = c.percent;
        // No ramp above contains 7777, so the checks below can tell the loop's own tempo from the
        // ramp's.
        v.tempo = 7777;
        ASSERT_EQ(AddLoop(f.list, 10, 20, v), 0);
        EXPECT_EQ(f.list.GetLoop(0)->stCurrentTempo, c.start);
        for (const auto& [want, tempo] : c.passes) {
            EXPECT_EQ(f.list.AdvanceLoopPass(0), want) << c.start << " " << c.percent;
            EXPECT_EQ(f.list.GetLoop(0)->stCurrentTempo, tempo);
        }
        // In force inside the loop: the ramp's tempo; the loop's own field stays.
        f.list.RestartLoop(0);
        // One pass after the restart moves the ramp off its start tempo wherever the change is not
        // 0.
        f.list.AdvanceLoopPass(0);
        int p, t, lv, idx;
        std::string name;
        CEqSettings eq;
        ASSERT_TRUE(f.list.GetSettingsAt(15, p, t, name, eq, lv, idx));
        EXPECT_EQ(t, f.list.GetLoop(0)->stCurrentTempo);
        double s, e;
        ASSERT_EQ(f.list.GetLoopSettings(0, s, e, p, t, eq, lv), 0);
        EXPECT_EQ(t, 7777);
    }
}

TEST(LoopList, BypassRules) {
    Fixture f;
    SLoopValues bypassed;
    bypassed.bypass = 1;
    ASSERT_EQ(AddLoop(f.list, 10, 20, bypassed), 0);
    ASSERT_EQ(AddLoop(f.list, 30, 40), 1);
    int p, t, lv, idx;
    std::string name;
    CEqSettings eq;
    // With true, FindLoopAt passes over bypassed loops; with false it finds them too.
    EXPECT_EQ(f.list.FindLoopAt(15, true), -1);
    EXPECT_EQ(f.list.FindLoopAt(15, false), 0);
    EXPECT_FALSE(f.list.GetSettingsAt(15, p, t, name, eq, lv, idx));
    EXPECT_EQ(f.list.GetPrevLoopStart(25), -1.0);
    // The bypassed loop at 10 is skipped, so the next start after 5 is 30.
    EXPECT_EQ(f.list.GetNextLoopStart(5), 30.0);
    EXPECT_TRUE(f.list.IsLoopBypassed(0));
    EXPECT_FALSE(f.list.IsLoopBypassed(1));
    // Bypassing all affects FindLoopAt, IsLoopBypassed and GetSettingsAt, but GetPrevLoopStart
    // goes by the loop's own flag and still answers 30 below.
    f.list.SetBypassAll(1);
    EXPECT_EQ(f.list.FindLoopAt(35, true), -1);
    EXPECT_EQ(f.list.FindLoopAt(35, false), 1);
    EXPECT_TRUE(f.list.IsLoopBypassed(1));
    EXPECT_FALSE(f.list.GetSettingsAt(35, p, t, name, eq, lv, idx));
    EXPECT_EQ(f.list.GetPrevLoopStart(45), 30.0);
}

TEST(LoopList, MarginsOfTheQueries) {
    Fixture f;
    ASSERT_EQ(AddLoop(f.list, 10, 20), 0);
    int p, t, lv, idx;
    std::string name;
    CEqSettings eq;
    // FindLoopAt tolerates half a millisecond past the end, while GetSettingsAt stops at the end
    // itself, with 20.0 included.
    EXPECT_EQ(f.list.FindLoopAt(20.0005, true), 0);
    EXPECT_FALSE(f.list.GetSettingsAt(20.0005, p, t, name, eq, lv, idx));
    EXPECT_TRUE(f.list.GetSettingsAt(20.0, p, t, name, eq, lv, idx));
    // The previous start must lie before the position, so a loop does not find itself from its own
    // start.
    EXPECT_NE(f.list.GetPrevLoopStart(10), 10.0);
    EXPECT_EQ(f.list.GetPrevLoopStart(10.001), 10.0);
    EXPECT_EQ(f.list.GetPrevLoopStart(61), -1.0);
    EXPECT_EQ(f.list.GetNextLoopStart(61), -1.0);
    EXPECT_EQ(f.list.GetNextLoopStart(9.95), -1.0);  // less than 0.07 s before the loop
    EXPECT_EQ(f.list.GetNextLoopStart(9.93), 10.0);
    EXPECT_EQ(f.list.GetNextLoopStart(59.95), -1.0);  // less than 0.07 s before the end
}

TEST(LoopList, AutomaticNames) {
    // The last name in list order that is "L" with a number decides, not the highest: "L7", "L1"
    // gives "L2". Names without such a number are passed over, digits count up to the first other
    // character ("L5b" gives "L6"), and the "L" must be a capital. A number too large for an int
    // stops at 2147483647 instead of wrapping.
    struct Case {
        std::vector<std::string> names;
        std::string next;
    } cases[] = {{{"L1", "L7", "Chorus"}, "L8"}, {{"L7", "L1"}, "L2"}, {{"L5b"}, "L6"},
                 {{"l4", "Lx"}, "L1"}, {{"L99999999999999999"}, "L2147483647"}};
    for (const Case& c : cases) {
        Fixture f;
        double t = 1;
        for (const auto& n : c.names) {
            ASSERT_GE(AddLoop(f.list, t, t + 1, Named(n)), 0);
            t += 2;
        }
        EXPECT_EQ(f.list.NextLoopName(), c.next);
    }
    Fixture f;
    ASSERT_EQ(AddLoop(f.list, 1, 2), 0);
    EXPECT_EQ(f.list.GetLoopName(0), "L1");
}

TEST(LoopList, DeleteKeepsEveryFieldOfTheOthers) {
    Fixture f;
    for (int i = 0; i < 3; ++i) {
        // Each value depends on i, so a field left behind or taken from the wrong neighbour shows
        // up after the deletion.
        SLoopValues v;
        v.name = "Loop" + std::to_string(i);
        v.pitch = 100 * i;
        v.tempo = 9000 + i;
        v.repeatCount = i;
        v.delay = i + 1;
        v.eqPresetName = "Preset" + std::to_string(i);
        // This object ends with the iteration and v.eq only points to it; the checks on r->eq
        // further down rely on the list having its own copy.
        CEqSettings eq;
        eq.Init(2);
        eq.Values()[7] = static_cast<float>(i) + 0.5f;
        v.eq = &eq;
        v.vrLevel = 10 * i;
        ASSERT_EQ(AddLoop(f.list, 10.0 * i + 1, 10.0 * i + 5, v), i);
    }
    EXPECT_TRUE(f.list.DeleteLoop(0));
    ASSERT_EQ(f.list.GetCount(), 2);
    for (int k = 0; k < 2; ++k) {
        const SLoopRecord* r = f.list.GetLoop(k);
        // Deleting loop 0 moves the others down by one: record 0 is now the former loop 1, with
        // pitch 100, tempo 9001 and start 11.
        const int i = k + 1;
        EXPECT_EQ(r->name, "Loop" + std::to_string(i));
        EXPECT_EQ(r->eqPresetName, "Preset" + std::to_string(i));
        EXPECT_EQ(r->pitch, 100 * i);
        EXPECT_EQ(r->tempo, 9000 + i);
        EXPECT_EQ(r->delay, i + 1);
        EXPECT_EQ(r->vrLevel, 10 * i);
        EXPECT_FLOAT_EQ(r->eq.Values()[7], i + 0.5f);
        EXPECT_DOUBLE_EQ(r->start, 10.0 * i + 1);
    }
    EXPECT_FALSE(f.list.IsNewLoopComplete());
    EXPECT_EQ(f.list.GetLoopStart(2), -1.0);
    EXPECT_FALSE(f.list.DeleteLoop(300));
    EXPECT_FALSE(f.list.DeleteLoop(-1));
    EXPECT_TRUE(f.list.ClearLoops());
    EXPECT_EQ(f.list.GetCount(), 0);
}

TEST(LoopList, ADeletionDiscardsTheHalfMadeLoop) {
    // Three loops and a loop half made at 50 s (its start) or 55 s (its end);
    // after the deletion the list grows again, and an edge set later must
    // start a new loop, never complete the one that was discarded.
    struct Case {
        const char* what;
        int halfEdge;  // 0: the start was set, 1: the end
        std::function<void(CLoopList&)> remove;
        int left;
    };
    const Case cases[] = {
        {"delete the first loop", 0, [](CLoopList& l) { l.DeleteLoop(0); }, 2},
        {"delete the last loop", 0, [](CLoopList& l) { l.DeleteLoop(2); }, 2},
        {"delete all loops", 0, [](CLoopList& l) { l.ClearLoops(); }, 0},
        {"delete the first loop, end set", 1, [](CLoopList& l) { l.DeleteLoop(0); }, 2},
        {"delete all loops, end set", 1, [](CLoopList& l) { l.ClearLoops(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(120);
        // These fill slots 0 to 2, so the half-made loop sits in slot 3.
        for (double a : {1.0, 11.0, 21.0}) AddLoop(f.list, a, a + 4);
        int idx = -1;
        if (c.halfEdge == 0) ASSERT_EQ(f.list.SetNewLoopStart(50, Named(), idx), 3);
        else ASSERT_EQ(f.list.SetNewLoopEnd(55, Named(), idx), 3);
        c.remove(f.list);
        ASSERT_EQ(f.list.GetCount(), c.left);
        // Both the place the half-made loop had and any place it could have been moved down to
        // must be blank: slots 2 and 3 after one deletion, 0 to 3 after clearing.
        for (int slot = c.left; slot <= 3; ++slot) {
            EXPECT_EQ(f.list.Slot(slot).start, -1.0) << "slot " << slot;
            EXPECT_EQ(f.list.Slot(slot).end, -1.0) << "slot " << slot;
        }
        ASSERT_EQ(AddLoop(f.list, 60, 65), c.left);
        EXPECT_EQ(f.list.Slot(c.left + 1).start, -1.0) << "no loop is being made";
        EXPECT_EQ(f.list.Slot(c.left + 1).end, -1.0) << "no loop is being made";
        // A later edge starts a loop of its own.
        if (c.halfEdge == 0) EXPECT_EQ(f.list.SetNewLoopEnd(55, Named(), idx), c.left + 1);
        else EXPECT_EQ(f.list.SetNewLoopStart(50, Named(), idx), c.left + 1);
        // An idx of -1 shows that the edge found no partner, and the half-made loop is not counted
        // below.
        EXPECT_EQ(idx, -1);
        EXPECT_EQ(f.list.GetCount(), c.left + 1);
    }
}

TEST(LoopList, CutAndInsertShifts) {
    {
        Fixture h;  // a loop from 13 to 30 s has its start inside the cut
        AddLoop(h.list, 13, 30);
        EXPECT_TRUE(h.list.ShiftForCut(12, 14));
        EXPECT_EQ(h.list.GetCount(), 0);
    }
    Fixture f;
    AddLoop(f.list, 10, 20, Named("a"));
    AddLoop(f.list, 30, 40, Named("c"));
    AddLoop(f.list, 2, 5, Named("d"));
    AddLoop(f.list, 45, 50, Named("e"));
    // The cut takes out 2 s. Loop "a" spans it, so only its end moves (20 to 18); "c" lies behind
    // it and moves whole to 28..38; "d" lies before it and stays.
    EXPECT_TRUE(f.list.ShiftForCut(12, 14));
    ASSERT_EQ(f.list.GetCount(), 4);
    EXPECT_DOUBLE_EQ(f.list.GetLoopStart(0), 10);
    EXPECT_DOUBLE_EQ(f.list.GetLoopEnd(0), 18);
    EXPECT_DOUBLE_EQ(f.list.GetLoopStart(1), 28);
    EXPECT_DOUBLE_EQ(f.list.GetLoopEnd(1), 38);
    EXPECT_DOUBLE_EQ(f.list.GetLoopStart(2), 2);
    EXPECT_DOUBLE_EQ(f.list.GetLoopEnd(2), 5);
    EXPECT_TRUE(f.list.ShiftForCut(36, 40));  // "c" ends inside: deleted; "e" moves
    ASSERT_EQ(f.list.GetCount(), 3);
    EXPECT_EQ(f.list.GetLoopName(2), "e");
    // "e" went from 45 to 43 with the first cut and by the 4 s of the second to 39.
    EXPECT_DOUBLE_EQ(f.list.GetLoopStart(2), 39);

    Fixture g;
    AddLoop(g.list, 10, 20);
    AddLoop(g.list, 30, 40);
    // The place lies inside the first loop, so that loop grows to 10..23, and the one behind it
    // moves whole.
    EXPECT_TRUE(g.list.ShiftForInsert(15, 3));
    EXPECT_DOUBLE_EQ(g.list.GetLoopEnd(0), 23);
    EXPECT_DOUBLE_EQ(g.list.GetLoopStart(1), 33);
    EXPECT_DOUBLE_EQ(g.list.GetLoopEnd(1), 43);
    // A start exactly at the insertion place stays where it is; only what lies behind moves.
    EXPECT_TRUE(g.list.ShiftForInsert(10, 1));
    EXPECT_DOUBLE_EQ(g.list.GetLoopStart(0), 10);
    // By now the last loop ends at 44, so nothing lies behind 59 and the answer is false.
    EXPECT_FALSE(g.list.ShiftForInsert(59, 1));
}

TEST(LoopList, EdgeMoves) {
    Fixture f;
    AddLoop(f.list, 10, 20);
    AddLoop(f.list, 30, 40);
    // The arguments are loop, edge (0 start, 1 end) and new time. An end at 10.005 would leave a
    // loop of 5 ms and is refused; 10.02 leaves 20 ms.
    EXPECT_FALSE(f.list.MoveLoopEdge(0, 1, 10.005));
    EXPECT_TRUE(f.list.MoveLoopEdge(0, 1, 10.02));
    EXPECT_FALSE(f.list.MoveLoopEdge(0, 0, -1));
    EXPECT_FALSE(f.list.MoveLoopEdge(0, 1, 31));    // past the next loop's start
    EXPECT_FALSE(f.list.MoveLoopEdge(0, 1, 29.995)); // within 0.01 s of it
    EXPECT_TRUE(f.list.MoveLoopEdge(0, 1, 29.98));
    EXPECT_FALSE(f.list.MoveLoopEdge(0, 2, 15));
    EXPECT_FALSE(f.list.MoveLoopEdge(5, 0, 1));
    EXPECT_TRUE(f.list.MoveLoopEdgeOf(f.list.GetLoop(1), 0, 31));
    // The pointer must be to a record held by the list; a separate record is refused.
    SLoopRecord other;
    EXPECT_FALSE(f.list.MoveLoopEdgeOf(&other, 0, 31));
}

TEST(LoopList, ValuesUnchangedMarkerAndSortedAccess) {
    Fixture f;
    SLoopValues v;
    v.pitch = 300;
    v.tempo = 9000;
    v.vrLevel = 20;
    AddLoop(f.list, 30, 40, v);
    AddLoop(f.list, 10, 20, v);
    // kUnchanged keeps the stored pitch and vocal level, so only the tempo changes.
    f.list.SetLoopValues(0, CLoopList::kUnchanged, 8000, nullptr, CLoopList::kUnchanged);
    EXPECT_EQ(f.list.GetLoop(0)->pitch, 300);
    EXPECT_EQ(f.list.GetLoop(0)->tempo, 8000);
    EXPECT_EQ(f.list.GetLoop(0)->vrLevel, 20);
    f.list.SetLoopValues(900, 1, 1, nullptr, 1);  // ignored
    double s, e;
    int p, t, lv;
    CEqSettings eq;
    // The first argument is a place in order of start time, and the result is the loop's index in
    // the list: place 0 is loop 1, which starts at 10. A place past the last loop gives -1.
    EXPECT_EQ(f.list.GetLoopSettingsSorted(0, s, e, p, t, eq, lv), 1);
    EXPECT_DOUBLE_EQ(s, 10);
    EXPECT_EQ(f.list.GetLoopSettingsSorted(1, s, e, p, t, eq, lv), 0);
    EXPECT_EQ(f.list.GetLoopSettingsSorted(2, s, e, p, t, eq, lv), -1);
    f.list.SetLoopEqName(1, "Bass");
    EXPECT_EQ(f.list.GetLoop(1)->GetEqDisplayName(), "Bass");
    EXPECT_EQ(f.list.GetLoop(0)->GetEqDisplayName(), "- Custom -");
}

TEST(LoopList, HoverPanelText) {
    SLoopRecord r;
    r.name = "L3";
    r.pitch = -150;
    r.tempo = 8550;
    r.repeatCount = -1;
    r.stOff = 1;
    r.stPercentChange = 500;
    // The text is made from a record alone, without a list. Pitch, tempo and change are shown
    // divided by 100, so -150 becomes "-1.50".
    const auto lines = CLoopList::HoverPanelLines(r);
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "L3 - details:");
    EXPECT_EQ(lines[1], "   Loop Bypass: no");
    EXPECT_EQ(lines[2], "   Pitch: -1.50");
    EXPECT_EQ(lines[3], "   Tempo: 85.50");
    EXPECT_EQ(lines[4], "      EQ: - Custom -");
    EXPECT_EQ(lines[6], "   Count: infinite");
    EXPECT_EQ(lines[11], "      % Change: 5.00");
    EXPECT_EQ(lines[12], "     ST Bypass: yes");
    EXPECT_EQ(lines[13], " ");
}
