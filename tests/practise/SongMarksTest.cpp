/*
 * Drives CSongMarks, which holds a song's loops, its markers and the defaults used outside loops,
 * and checks what edits return, change and announce. The first test runs a table of edits on one
 * object and compares the notices a subscriber hears. The others read values back through the two
 * lists, the defaults and the settings at a time. Steps build on earlier ones, so moving one
 * changes what later ones expect.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/MessageSink.h"
#include "practise/SongMarks.h"

using vl4::ui::ScriptedMessageSink;

namespace {
// The letters come in a fixed order, so a reset of everything reads "LMD-". A notice with no flag
// set gives an empty string, which still counts as one entry and so differs from silence.
std::string Flags(const CSongMarks::SChange& c) {
    std::string s;
    if (c.loops) s += "L";
    if (c.markers) s += "M";
    if (c.defaults) s += "D";
    if (c.removed) s += "-";
    return s;
}
}  // namespace

// Every edit tells the subscribers what it touched; refused edits tell nobody,
// and the passes of a playing loop do not count as edits.
TEST(SongMarks, EditsNoticeWhatTheyTouched) {
    CSongMarks m;
    m.InitEqSettings(CEqSettings::kKindEq);
    m.SetSongLength(60);
    std::vector<std::string> heard;
    const int id = m.Subscribe([&](const CSongMarks::SChange& c) { heard.push_back(Flags(c)); });
    struct Step {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> expected;
    } steps[] = {
        {"loop start", [&] { EXPECT_EQ(m.SetNewLoopStart(10, SLoopValues{}), 0); }, {"L"}},
        {"loop end", [&] { EXPECT_EQ(m.SetNewLoopEnd(20, SLoopValues{}), 1); }, {"L"}},
        {"refused start inside a loop", [&] { EXPECT_EQ(m.SetNewLoopStart(15, SLoopValues{}), -1); }, {}},
        {"edge moved", [&] { EXPECT_TRUE(m.MoveLoopEdge(0, 1, 25)); }, {"L"}},
        {"pass", [&] { m.AdvanceLoopPass(0); m.RestartLoop(0); }, {}},
        {"marker", [&] { EXPECT_EQ(m.AddMarker("", 30), 1); }, {"M"}},
        {"refused marker", [&] { EXPECT_EQ(m.AddMarker("", 30), 0); }, {}},
        {"tempo outside loops", [&] { m.SetSettingsAt(40, CSongMarks::kUnchanged, 8000, nullptr, CSongMarks::kUnchanged); }, {"D"}},
        {"tempo in the loop", [&] { m.SetSettingsAt(12, CSongMarks::kUnchanged, 7000, nullptr, CSongMarks::kUnchanged); }, {"L"}},
        {"marker deleted", [&] { m.DeleteMarker(0); }, {"M-"}},
        {"loop deleted", [&] { EXPECT_TRUE(m.DeleteLoop(0)); }, {"L-"}},
        {"no such loop", [&] { EXPECT_FALSE(m.DeleteLoop(-1)); }, {}},
        {"reset with defaults", [&] { m.ResetAll(true); }, {"LMD-"}},
    };
    for (const Step& s : steps) {
        heard.clear();
        s.run();
        // The whole list is compared, so an edit that gives its notice twice fails as well as one
        // that gives none.
        EXPECT_EQ(heard, s.expected) << s.what;
    }
    EXPECT_EQ(m.GetDefaultTempo(), 10000);
    m.Unsubscribe(id);
    heard.clear();
    m.AddMarker("", 5);
    EXPECT_TRUE(heard.empty());
}

TEST(SongMarks, DefaultsAndSettingsAtTime) {
    CSongMarks m;
    m.InitEqSettings(CEqSettings::kKindEq);
    m.SetSongLength(60);
    // Values out of range are dropped, not clamped: 257 leaves the level at 0, while 256 is still
    // taken.
    m.SetDefaultPitch(2401);
    m.SetDefaultTempo(999);
    m.SetDefaultVr(257);
    EXPECT_EQ(m.GetDefaultPitch(), 0);
    EXPECT_EQ(m.GetDefaultTempo(), 10000);
    EXPECT_EQ(m.GetDefaultVr(), 0u);
    m.SetDefaultVr(256);
    EXPECT_EQ(m.GetDefaultVr(), 256u);

    SLoopValues bypassed;
    bypassed.bypass = 1;
    bypassed.pitch = 100;
    m.SetNewLoopStart(10, bypassed);
    EXPECT_EQ(m.SetNewLoopEnd(20, bypassed), 1);
    SLoopValues plain;
    plain.pitch = 200;
    plain.tempo = 8000;
    m.SetNewLoopStart(30, plain);
    m.SetNewLoopEnd(40, plain);
    m.SetSettingsAt(15, -300, CLoopList::kUnchanged, nullptr, CLoopList::kUnchanged);
    EXPECT_EQ(m.GetDefaultPitch(), -300);  // the bypassed loop is passed over
    EXPECT_EQ(m.Loops().GetLoop(0)->pitch, 100);
    // Only what is given is stored: the tempo goes from 8000 to 9000 while the pitch stays 200.
    m.SetSettingsAt(35, CLoopList::kUnchanged, 9000, nullptr, 7);
    EXPECT_EQ(m.Loops().GetLoop(1)->tempo, 9000);
    EXPECT_EQ(m.Loops().GetLoop(1)->pitch, 200);
    EXPECT_EQ(m.Loops().GetLoop(1)->vrLevel, 7);
    int p, t, lv, idx;
    std::string name;
    CEqSettings eq;
    EXPECT_TRUE(m.GetSettingsAt(35, p, t, name, eq, lv, idx));
    EXPECT_EQ(idx, 1);
    // With no active loop at 15 the call returns false and index -1, yet still fills in the song's
    // defaults.
    EXPECT_FALSE(m.GetSettingsAt(15, p, t, name, eq, lv, idx));
    EXPECT_EQ(p, -300);
    EXPECT_EQ(idx, -1);
    m.SetEqPresetNameAt(5, "Warm");
    EXPECT_EQ(m.GetDefaultName(), "Warm");
    // The reset puts the pitch back to 0 but keeps the preset name.
    m.ResetAll(true);
    EXPECT_EQ(m.Loops().GetCount(), 0);
    EXPECT_EQ(m.GetDefaultPitch(), 0);
    EXPECT_EQ(m.GetDefaultName(), "Warm");
}

TEST(SongMarks, ShiftsOfBothListsAndRefusals) {
    ScriptedMessageSink sink;
    CSongMarks m;
    m.SetSongLength(60);
    m.SetNewLoopStart(10, SLoopValues{});
    m.SetNewLoopEnd(20, SLoopValues{});
    m.AddMarker("", 30);
    EXPECT_EQ(m.AddMarker("", 30), 0);
    EXPECT_TRUE(sink.beeps.empty()) << "refusals are results; the caller beeps";
    // Cutting 22 to 24 takes two seconds out before the marker at 30, which lands on 28. The
    // second inserted at 5 then moves the loop start from 10 to 11, so 10.5 is too early for its
    // end.
    EXPECT_TRUE(m.ShiftForCut(22, 24));
    EXPECT_DOUBLE_EQ(m.Markers().GetMarkerTime(0), 28);
    EXPECT_TRUE(m.ShiftForInsert(5, 1));
    EXPECT_DOUBLE_EQ(m.Loops().GetLoopStart(0), 11);
    EXPECT_FALSE(m.MoveLoopEdge(0, 1, 10.5));
    EXPECT_EQ(m.MoveMarker(0, -1), 0);
    EXPECT_EQ(m.MoveMarker(0, 2), 1);
    m.ResetMarkers();
    EXPECT_EQ(m.Markers().GetCount(), 0);
    EXPECT_TRUE(m.DeleteLoop(0));
    EXPECT_EQ(m.Loops().GetCount(), 0);
}
