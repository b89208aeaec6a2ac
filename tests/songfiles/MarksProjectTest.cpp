/*
 * Reads project text through CMarksProjectSink into a CSongMarks and checks what the marks then
 * hold. One test sends the marks back out as text and compares it byte for byte; the other feeds
 * values that must be snapped or refused. Both set the song length before parsing, since loop ends
 * are fitted to it.
 */
#include <gtest/gtest.h>

#include "platform/ui/MessageSink.h"
#include "practise/SongMarks.h"
#include "songfiles/MarksProject.h"

namespace {
// Builds 64 values with two decimals, of which only the first can differ from zero.
std::string EqText(float first) {
    std::string t = FormatC("%.2f", first);
    for (int i = 1; i < 64; ++i) t += " 0.00";
    return t;
}
}  // namespace

TEST(MarksProject, AProjectReadIntoTheMarksWritesBackTheSameBytes) {
    vl4::ui::ScriptedMessageSink messages;  // refusals beep
    CSongMarks marks;
    marks.InitEqSettings(CEqSettings::kKindEq);
    marks.SetSongLength(180.0);
    const std::string text =
        "master_pitch -350\r\n\r\nmaster_tempo 8550\r\n\r\nmaster_eq_preset \"Bass\"\r\n\r\n"
        "master_eq_values " + EqText(1.5f) + "\r\n\r\nmaster_vr 120\r\n\r\nformant 0\r\n\r\n"
        "performance_transcribe 0\r\n\r\nmaster_loopbypass 1\r\n\r\naudio_file_path \"/s/a.wav\"\r\n\r\n"
        "highlight_positions 1.250000 7.500000 1\r\n\r\nzoom_level 30.000000 60.000000\r\n\r\n"
        "marker \"Intro\" 0.500000\r\nmarker \"Verse\" 12.125000\r\n\r\n"
        "loop \"Solo\" 0 10.000000 20.000000 200 7500 4 2 6000 9000 500 0 \"Guitar\" \"" + EqText(-3.25f) + "\" 77\r\n"
        "loop \"End\" 1 170.000000 180.000000 0 10000 -1 0 10000 10000 0 1 \"Flat\" \"" + EqText(0.0f) + "\" 0\r\n"
        "\r\nlyrapane_pagecount 1\r\n\r\n";
    SProjectContent window;  // the window's own entries (the chart's selection and view among them)
    CProjectContentSink windowSink(window);
    CMarksProjectSink sink(marks, &windowSink);
    ASSERT_EQ(ParseProjectText(text, "/s/p.vlp", sink), 1);
    EXPECT_EQ(marks.GetDefaultTempo(), 8550);
    EXPECT_EQ(marks.Loops().GetCount(), 2);
    EXPECT_EQ(marks.Markers().GetCount(), 2);

    // Neither half holds the whole project: the copy brings the entries that the marks sink passed
    // on to the window sink, and CaptureMarksContent adds those kept in the marks.
    SProjectContent back = window;
    CaptureMarksContent(marks, back);
    EXPECT_EQ(FormatProjectText(back), text);
    EXPECT_TRUE(messages.beeps.empty());
}

TEST(MarksProject, LoopEndsSnapAndOutOfRangeValuesAreRefused) {
    vl4::ui::ScriptedMessageSink messages;
    CSongMarks marks;
    marks.InitEqSettings(CEqSettings::kKindEq);
    marks.SetSongLength(120.0);
    CMarksProjectSink sink(marks);
    ParseProjectText("master_tempo 500\nmaster_pitch 9999\n"
                     "loop \"A\" 0 100.0 120.00005 0 10000 -1 0 10000 10000 0 1 \"Flat\" \"- NULL -\" 0\n"
                     "loop \"B\" 0 110.0 115.0 0 10000 -1 0 10000 10000 0 1 \"Flat\" \"- NULL -\" 0\n",
                     "/p.vlp", sink);
    // Refused master values leave the defaults in place, and do so silently: the single beep
    // counted below belongs to loop B.
    EXPECT_EQ(marks.GetDefaultTempo(), 10000);
    EXPECT_EQ(marks.GetDefaultPitch(), 0);
    ASSERT_EQ(marks.Loops().GetCount(), 1);  // B overlaps A
    // The end was given as 120.00005, just past the song's 120 seconds, and is pulled back to
    // exactly 120.
    EXPECT_EQ(marks.Loops().GetLoopEnd(0), 120.0);
    EXPECT_EQ(messages.beeps.size(), 1u) << "the refused loop beeps";
}
