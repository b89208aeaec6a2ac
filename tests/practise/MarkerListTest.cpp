/*
 * Exercises CMarkerList: adding, naming, moving and shifting markers, with results read back by
 * index. Markers keep the order in which they were added, not that of time, and a song length must
 * be set before one can be added.
 */
#include <gtest/gtest.h>

#include "platform/ui/MessageSink.h"
#include "practise/MarkerList.h"

using vl4::ui::ScriptedMessageSink;

TEST(MarkerList, AddClampsAndRefusesDuplicates) {
    ScriptedMessageSink sink;
    CMarkerList m;
    EXPECT_EQ(m.AddMarker("a", 1.0), 0);  // no song
    m.SetSongLength(60);
    // An empty name asks for an automatic one, "M1" here.
    EXPECT_EQ(m.AddMarker("", 10.0), 1);
    EXPECT_EQ(m.AddMarker("", 10.0), 0);
    // One microsecond away is enough to be a different place.
    EXPECT_EQ(m.AddMarker("", 10.000001), 1);
    EXPECT_EQ(m.AddMarker("", -5), 1);
    EXPECT_EQ(m.GetMarkerTime(2), 0.0);
    EXPECT_EQ(m.AddMarker("", 70), 1);
    EXPECT_EQ(m.GetMarkerTime(3), 60.0);
    EXPECT_EQ(m.AddMarker("", 80), 0);  // clamps onto the same place
    EXPECT_TRUE(sink.beeps.empty()) << "refusals are results; the caller beeps";
    EXPECT_TRUE(sink.shown.empty());
    EXPECT_EQ(m.GetMarker(0)->name, "M1");
    EXPECT_EQ(m.GetMarker(1)->name, "M2");
}

TEST(MarkerList, HundredAndFirstAddIsRefused) {
    ScriptedMessageSink sink;
    CMarkerList m;
    m.SetSongLength(1000);
    // The markers stand at 0 to 99 s, so 500 is free and only the count can refuse it.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(m.AddMarker("", i), 1);
    EXPECT_EQ(m.AddMarker("", 500), 0);
    EXPECT_EQ(m.GetCount(), 100);
    EXPECT_TRUE(sink.beeps.empty());
}

TEST(MarkerList, AutomaticNames) {
    // The last added name of the form "M" and a number decides, not the highest.
    struct Case {
        std::vector<std::string> names;
        std::string next;
    } cases[] = {{{}, "M1"}, {{"M3", "M1"}, "M2"}, {{"Intro", "M9"}, "M10"}, {{"M9", "Intro"}, "M10"},
                 {{"Mx", "m4"}, "M1"}, {{"M99999999999999"}, "M2147483647"}};
    for (const Case& c : cases) {
        CMarkerList m;
        m.SetSongLength(100);
        double t = 1;
        for (const auto& n : c.names) m.AddMarker(n, t++);
        EXPECT_EQ(m.NextMarkerName(), c.next);
    }
}

TEST(MarkerList, MoveDeleteCutAndInsert) {
    CMarkerList m;
    m.SetSongLength(60);
    m.AddMarker("a", 12);
    m.AddMarker("b", 14);
    m.AddMarker("c", 20);
    m.AddMarker("d", 5);
    // Both bounds belong to the cut: "a" at 12 and "b" at 14 are deleted.
    EXPECT_TRUE(m.ShiftForCut(12, 14));
    ASSERT_EQ(m.GetCount(), 2);
    EXPECT_EQ(m.GetMarker(0)->name, "c");
    EXPECT_DOUBLE_EQ(m.GetMarkerTime(0), 18);
    EXPECT_DOUBLE_EQ(m.GetMarkerTime(1), 5);

    CMarkerList n;
    n.SetSongLength(60);
    n.AddMarker("x", 10);
    n.AddMarker("y", 10.5);
    // A marker exactly at the insertion place stays; 10.5 moves to 13.5.
    EXPECT_TRUE(n.ShiftForInsert(10, 3));
    EXPECT_DOUBLE_EQ(n.GetMarkerTime(0), 10);
    EXPECT_DOUBLE_EQ(n.GetMarkerTime(1), 13.5);
    EXPECT_FALSE(n.ShiftForInsert(50, 3));

    // Moving refuses a negative time, where adding would clamp it to 0.
    EXPECT_EQ(n.MoveMarker(0, -0.5), 0);
    EXPECT_EQ(n.MoveMarker(0, 99), 1);    // beyond the song is accepted
    EXPECT_EQ(n.MoveMarker(0, 13.5), 1);  // onto another marker too
    EXPECT_EQ(n.MoveMarker(2, 1), 0);
    EXPECT_EQ(n.GetMarkerTime(5), -1.0);
    EXPECT_EQ(n.GetMarker(5), nullptr);
    n.DeleteMarker(0);
    EXPECT_EQ(n.GetCount(), 1);
    EXPECT_EQ(n.GetMarker(0)->name, "y");
    n.ClearMarkers();
    EXPECT_EQ(n.GetCount(), 0);
}
