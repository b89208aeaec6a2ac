/*
 * Pins down the project file format from both sides: the text that FormatProjectText and
 * WriteProjectFile produce, byte for byte, and the values that the reader takes from such text.
 * Most cases build an SProjectContent, turn it into text and send that through Parse, which lets a
 * CProjectContentSink fill a second SProjectContent. FullContent supplies a filled-in project and
 * ExpectSameContent compares two of them within the precision the text can carry. Reader cases use
 * hand-written lines instead, to fix what is skipped, defaulted or kept. The last test repeats the
 * round trip under a locale with decimal commas.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "TestSupport.h"
#include "platform/ui/MessageSink.h"
#include "songfiles/ProjectFile.h"

using vl4::test::ReadFile;
using vl4::test::ScopedEnv;
using vl4::test::TempFolder;
using vl4::test::WriteFile;

namespace {
// With just the audio path set, all the other values here are what a default SProjectContent
// writes. An entry ends with CR LF and an empty line. The lone CR LF before the pad text closes
// the loop section, which is written even when there are no loops; the marker section adds nothing
// when it is empty.
const std::string kEmptyProject =
    "master_pitch 0\r\n\r\n"
    "master_tempo 10000\r\n\r\n"
    "master_eq_preset \"Flat\"\r\n\r\n"
    "master_eq_values - NULL -\r\n\r\n"
    "master_vr 0\r\n\r\n"
    "formant 0\r\n\r\n"
    "performance_transcribe 0\r\n\r\n"
    "master_loopbypass 0\r\n\r\n"
    "audio_file_path \"/songs/a.wav\"\r\n\r\n"
    "highlight_positions -1.000000 -1.000000 3\r\n\r\n"
    "zoom_level -1.000000 0.000000\r\n\r\n"
    "\r\n"
    "lyrapane_pagecount 1\r\n\r\n";

// Gives 64 numbers with two decimals and single spaces between them: EqText(1.5f) is "1.50"
// followed by 63 times " 0.00".
std::string EqText(float first) {
    std::string t = FormatC("%.2f", first);
    for (int i = 1; i < 64; ++i) t += " 0.00";
    return t;
}

// The settings whose text form is EqText(first). That match depends on Init leaving the other 63
// values at zero.
CEqSettings Eq(float first) {
    CEqSettings eq;
    eq.Init(CEqSettings::kKindEq);
    eq.Values()[0] = first;
    return eq;
}

// Nearly all fields get a value of their own, so that a lost or swapped field shows up in the
// comparison. performanceTranscribe stays at its default because reading it as 1 would turn
// formant off, and formant is 1 here.
SProjectContent FullContent() {
    SProjectContent c;
    c.masterPitch = -350;
    c.masterTempo = 8550;
    c.masterEqPreset = "Bass Boost";
    c.masterEqValues = EqText(1.5f);
    c.masterVr = 120;
    c.formant = 1;
    c.masterLoopBypass = 1;
    c.audioFilePath = "/songs/My Song-Copy000001.wav";
    c.highlightStart = 1.25;
    c.highlightEnd = 7.5;
    c.highlightPart = 1;
    c.zoomLength = 30.0;
    c.zoomPosition = 12.345678;
    c.markers = {{"Intro", 0.5}, {"Verse 1", 12.125}};
    SLoopRecord a;
    a.Reset();
    a.name = "Solo";
    a.start = 10.0;
    a.end = 20.123456;
    a.pitch = 200;
    a.tempo = 7500;
    a.repeatCount = 4;
    a.delay = 2;
    a.stStartTempo = 6000;
    a.stEndTempo = 9000;
    a.stPercentChange = 500;
    a.stOff = 0;
    a.eqPresetName = "Guitar";
    a.eq = Eq(-3.25f);
    a.vrLevel = 77;
    // Starts as a copy of the first loop and then gets an empty name, so the written line holds ""
    // in that place. The reader must still count it as a token, or all later fields would shift.
    SLoopRecord b = a;
    b.name = "";
    b.bypass = 1;
    b.start = 30.0;
    b.end = 31.0;
    b.eqPresetName = "Flat";
    b.eq = Eq(0.0f);
    c.loops = {a, b};
    // Pad text is held with LF line ends in memory and written with CR LF; the reader turns it
    // back.
    c.padText = "lyrapane_pagecount 2\n\nlyrapane_bitmap 3 2 10 20\n";
    return c;
}

// Times are compared within 1e-6 because the file stores six decimals. The highlight can be
// compared more strictly, since the values used, 1.25 and 7.5, survive that rounding unchanged.
// The present flags and a loop's passes are not compared.
void ExpectSameContent(const SProjectContent& x, const SProjectContent& y) {
    EXPECT_EQ(x.masterPitch, y.masterPitch);
    EXPECT_EQ(x.masterTempo, y.masterTempo);
    EXPECT_EQ(x.masterEqPreset, y.masterEqPreset);
    EXPECT_EQ(x.masterEqValues, y.masterEqValues);
    EXPECT_EQ(x.masterVr, y.masterVr);
    EXPECT_EQ(x.formant, y.formant);
    EXPECT_EQ(x.performanceTranscribe, y.performanceTranscribe);
    EXPECT_EQ(x.masterLoopBypass, y.masterLoopBypass);
    EXPECT_EQ(x.audioFilePath, y.audioFilePath);
    EXPECT_DOUBLE_EQ(x.highlightStart, y.highlightStart);
    EXPECT_DOUBLE_EQ(x.highlightEnd, y.highlightEnd);
    EXPECT_EQ(x.highlightPart, y.highlightPart);
    EXPECT_NEAR(x.zoomLength, y.zoomLength, 1e-6);
    EXPECT_NEAR(x.zoomPosition, y.zoomPosition, 1e-6);
    // The sizes have to match before the loop indexes both vectors with the same i. A failed
    // ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(x.markers.size(), y.markers.size());
    for (std::size_t i = 0; i < x.markers.size(); ++i) {
        EXPECT_EQ(x.markers[i].name, y.markers[i].name);
        EXPECT_NEAR(x.markers[i].time, y.markers[i].time, 1e-6);
    }
    ASSERT_EQ(x.loops.size(), y.loops.size());
    for (std::size_t i = 0; i < x.loops.size(); ++i) {
        const SLoopRecord &a = x.loops[i], &b = y.loops[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.bypass, b.bypass);
        EXPECT_NEAR(a.start, b.start, 1e-6);
        EXPECT_NEAR(a.end, b.end, 1e-6);
        EXPECT_EQ(a.pitch, b.pitch);
        EXPECT_EQ(a.tempo, b.tempo);
        EXPECT_EQ(a.repeatCount, b.repeatCount);
        EXPECT_EQ(a.delay, b.delay);
        EXPECT_EQ(a.stStartTempo, b.stStartTempo);
        EXPECT_EQ(a.stEndTempo, b.stEndTempo);
        EXPECT_EQ(a.stPercentChange, b.stPercentChange);
        EXPECT_EQ(a.stOff, b.stOff);
        EXPECT_EQ(a.eqPresetName, b.eqPresetName);
        EXPECT_EQ(a.eq.ToText(), b.eq.ToText());
        EXPECT_EQ(a.vrLevel, b.vrLevel);
    }
    EXPECT_EQ(x.padText, y.padText);
}

// EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
// returns one. The project path matters just for audio paths that begin with a dot.
SProjectContent Parse(const std::string& text, const std::string& projectPath = "/proj/p.vlp") {
    SProjectContent c;
    CProjectContentSink sink(c);
    EXPECT_EQ(ParseProjectText(text, projectPath, sink), 1);
    return c;
}
}  // namespace

TEST(ProjectFile, EmptyProjectIsByteExact) {
    SProjectContent c;
    c.audioFilePath = "/songs/a.wav";
    EXPECT_EQ(FormatProjectText(c), kEmptyProject);
}

TEST(ProjectFile, MarkersAndLoopsAreByteExact) {
    SProjectContent c = FullContent();
    c.loops.resize(1);
    const std::string text = FormatProjectText(c);
    // This is the tail of the text, from zoom_level on. The loop line has 16 tokens counting the
    // keyword, and its equaliser numbers stand in quotes so that all 64 count as one token.
    const std::string expected =
        "zoom_level 30.000000 12.345678\r\n\r\n"
        "marker \"Intro\" 0.500000\r\n"
        "marker \"Verse 1\" 12.125000\r\n"
        "\r\n"
        "loop \"Solo\" 0 10.000000 20.123456 200 7500 4 2 6000 9000 500 0 \"Guitar\" \"" + EqText(-3.25f) + "\" 77\r\n"
        "\r\n"
        "lyrapane_pagecount 2\r\n\r\nlyrapane_bitmap 3 2 10 20\r\n";
    // Guards the subtraction in the next check: with a shorter text the unsigned difference would
    // wrap and substr would throw.
    ASSERT_GE(text.size(), expected.size());
    EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
    EXPECT_NE(text.find("master_eq_values " + EqText(1.5f) + "\r\n\r\n"), std::string::npos);
    EXPECT_NE(text.find("highlight_positions 1.250000 7.500000 1\r\n\r\n"), std::string::npos);
    // Two markers, no loop: one empty line after the markers, one closing the loops.
    c.loops.clear();
    EXPECT_NE(FormatProjectText(c).find("marker \"Verse 1\" 12.125000\r\n\r\n\r\nlyrapane_"), std::string::npos);
}

TEST(ProjectFile, WrittenFileReadsBackWhole) {
    TempFolder temp;
    const SProjectContent c = FullContent();
    const std::string path = temp.File("song.vlp");
    ASSERT_EQ(WriteProjectFile(path, c), 1);
    // Compares the raw bytes on disk, so a line-end conversion while writing would be noticed
    // here.
    EXPECT_EQ(ReadFile(path), FormatProjectText(c));
    SProjectContent back;
    ASSERT_EQ(ReadProjectContent(path, back), 1);
    ExpectSameContent(back, c);
    // Written again, the same bytes.
    EXPECT_EQ(FormatProjectText(back), FormatProjectText(c));
}

// A double quote inside a name would end the quoted token early, so the writer turns it into a
// single quote, and a line break into a space. The audio path cannot be altered that way without
// naming another file, so its inner quotes come back as they were.
TEST(ProjectFile, QuotesInNamesNeverLoseTheLine) {
    SProjectContent c = FullContent();
    c.markers = {{"The \"Hook\"", 3.0}};
    c.loops[0].name = "Bar \"7\"";
    c.loops[1].name = "two\nlines";
    c.masterEqPreset = "My \"EQ\"";
    c.audioFilePath = "/songs/a \"live\" take.wav";
    SProjectContent back = Parse(FormatProjectText(c));
    ASSERT_EQ(back.markers.size(), 1u);
    EXPECT_EQ(back.markers[0].name, "The 'Hook'");
    EXPECT_DOUBLE_EQ(back.markers[0].time, 3.0);
    ASSERT_EQ(back.loops.size(), 2u);
    EXPECT_EQ(back.loops[0].name, "Bar '7'");
    // A field well behind the name shows that the quotes did not shift the tokens.
    EXPECT_EQ(back.loops[0].tempo, 7500);
    EXPECT_EQ(back.loops[1].name, "two lines");
    EXPECT_EQ(back.masterEqPreset, "My 'EQ'");
    EXPECT_EQ(back.audioFilePath, "/songs/a \"live\" take.wav");
}

TEST(ProjectFile, ReaderCases) {
    const std::string eq = EqText(0.5f);
    // The current form: the keyword and 15 fields, 16 tokens in all. The cases below add or remove
    // one token.
    std::string loop16 = "loop \"L\" 0 1.0 2.0 0 10000 -1 0 10000 10000 0 1 \"Flat\" \"" + eq + "\" 0";
    // 15 and 17 tokens are skipped; 10 tokens make an older loop.
    SProjectContent c = Parse(loop16 + "\n" + "loop \"A\" 0 1.0 2.0 0 10000 -1 0 10000 10000 0 1 \"Flat\" 0\n" +
                              loop16 + " 9\n" + "loop \"Old\" 3.5 4.5 -100 9000 30 x 3 1\n");
    ASSERT_EQ(c.loops.size(), 2u);
    EXPECT_EQ(c.loops[0].eq.ToText(), eq);
    // In the ten-token form the order is name, start, end, pitch, tempo, vrLevel, a token that is
    // ignored (the x), repeatCount and delay. What that form cannot carry gets defaults, such as
    // 10000 for both stStartTempo and stEndTempo.
    const SLoopRecord& old = c.loops[1];
    EXPECT_EQ(old.name, "Old");
    EXPECT_DOUBLE_EQ(old.start, 3.5);
    EXPECT_EQ(old.pitch, -100);
    EXPECT_EQ(old.tempo, 9000);
    EXPECT_EQ(old.vrLevel, 30);
    EXPECT_EQ(old.repeatCount, 3);
    EXPECT_EQ(old.delay, 1);
    EXPECT_EQ(old.bypass, 0);
    EXPECT_EQ(old.stStartTempo, 10000);
    EXPECT_EQ(old.stEndTempo, 10000);
    EXPECT_EQ(old.stPercentChange, 0);
    EXPECT_EQ(old.stOff, 1);
    EXPECT_EQ(old.eqPresetName, "Flat");
    EXPECT_FALSE(old.eq.HasValues());
    EXPECT_EQ(old.passes, 0);

    // An equaliser token that is not 64 numbers leaves the loop's values at zero.
    c = Parse("loop \"N\" 0 1.0 2.0 0 10000 -1 0 10000 10000 0 1 \"Flat\" \"- NULL -\" 0\n"
              "loop \"S\" 0 3.0 4.0 0 10000 -1 0 10000 10000 0 1 \"Flat\" \"1.00 2.00\" 0\n");
    ASSERT_EQ(c.loops.size(), 2u);
    EXPECT_EQ(c.loops[0].eq.ToText(), EqText(0.0f));
    EXPECT_EQ(c.loops[1].eq.ToText(), EqText(0.0f));

    // highlight_positions needs exactly four tokens.
    c = Parse("highlight_positions 1 2\nhighlight_positions 1 2 3 4\n");
    // The two lines have three and five tokens with the keyword, so both are skipped and the flag
    // stays clear.
    EXPECT_FALSE(c.present & SProjectContent::kHasHighlight);
    c = Parse("highlight_positions 1.5 2.5 2\n");
    EXPECT_DOUBLE_EQ(c.highlightEnd, 2.5);
    EXPECT_EQ(c.highlightPart, 2);

    // Prefix rules of the switches; Transcribe turns formant off.
    c = Parse("master_loopbypass 2\nformant 2\n");
    // The same value 2 leaves one switch off and sets the other. The loop bypass needs text that
    // begins with 1, which is why 10 turns it on below.
    EXPECT_EQ(c.masterLoopBypass, 0);
    EXPECT_EQ(c.formant, 1);
    c = Parse("master_loopbypass 10\nformant 1\nperformance_transcribe 1\n");
    EXPECT_EQ(c.masterLoopBypass, 1);
    EXPECT_EQ(c.performanceTranscribe, 1);
    EXPECT_EQ(c.formant, 0);

    // Text where a number belongs reads as 0; a key without its value is skipped;
    // keys are case-sensitive; CR LF and LF read alike.
    c = Parse("master_pitch abc\r\nmaster_tempo\r\nMASTER_VR 5\nmaster_vr 7");
    EXPECT_EQ(c.masterPitch, 0);
    // The flag separates a pitch that was read as 0 from a pitch that was not in the text at all.
    EXPECT_TRUE(c.present & SProjectContent::kHasPitch);
    EXPECT_FALSE(c.present & SProjectContent::kHasTempo);
    EXPECT_EQ(c.masterVr, 7);

    // master_eq_values takes the rest of the line after 17 characters.
    c = Parse("master_eq_values 1.00 2.00  3.00\n");
    // The key has 16 characters and the space is the 17th. The rest is copied without splitting,
    // so the double space survives, and unlike a loop's equaliser token it need not hold 64
    // numbers.
    EXPECT_EQ(c.masterEqValues, "1.00 2.00  3.00");

    // A long line is one line.
    std::string longName(1500, 'n');
    c = Parse("marker \"" + longName + "\" 2.5\n");
    ASSERT_EQ(c.markers.size(), 1u);
    EXPECT_EQ(c.markers[0].name, longName);
}

TEST(ProjectFile, AudioPathsWrittenOnWindowsStillOpen) {
    EXPECT_EQ(Parse("audio_file_path \".\\Songs\\a.wav\"\r\n", "/home/u/Projects/p.vlp").audioFilePath,
              "/home/u/Projects/Songs/a.wav");
    EXPECT_EQ(Parse("audio_file_path \"./a.wav\"\n", "/home/u/Projects/p.vlp").audioFilePath,
              "/home/u/Projects/a.wav");
    // A path that begins with two dots is not resolved against the project folder and keeps its
    // backslash.
    EXPECT_EQ(Parse("audio_file_path \"..\\a.wav\"\n").audioFilePath, "..\\a.wav");

    TempFolder temp;
    const std::string path = temp.File("p.vlp");
    // Of these two lines the second supplies the value. Unlike Parse, this function does not join
    // it to the project folder.
    WriteFile(path, "audio_file_path \"a\" \"b\"\r\naudio_file_path \".\\c.wav\"\r\n");
    std::string value;
    ASSERT_EQ(GetAudioFilePathFromProject(path, value), 1);
    EXPECT_EQ(value, ".\\c.wav");  // as stored
    WriteFile(path, "master_pitch 0\r\n");
    EXPECT_EQ(GetAudioFilePathFromProject(path, value), 0);
    EXPECT_EQ(GetAudioFilePathFromProject(temp.File("none.vlp"), value), 0);
}

// From the first lyrapane line on, everything belongs to the pad, even lines that look like
// entries. The tempo therefore stays 9000 despite the 2000 inside the text block, and the empty
// lines before the pad text are not part of it.
TEST(ProjectFile, PadTextEndsTheEntries) {
    const std::string text =
        "master_tempo 9000\r\n\r\n\r\n"
        "lyrapane_pagecount 1\r\n\r\n"
        "lyrapane_textblockbegin 0 1 10 10 200 200 120 0x000000\r\n"
        "marker \"not a marker\" 5\r\n"
        "master_tempo 2000\r\n"
        "lyrapane_textblockend\r\n";
    SProjectContent c = Parse(text);
    EXPECT_EQ(c.masterTempo, 9000);
    EXPECT_TRUE(c.markers.empty());
    EXPECT_EQ(c.padText,
              "lyrapane_pagecount 1\n\nlyrapane_textblockbegin 0 1 10 10 200 200 120 0x000000\n"
              "marker \"not a marker\" 5\nmaster_tempo 2000\nlyrapane_textblockend\n");
    // Without pad page text the page list is one empty page.
    EXPECT_EQ(Parse("master_tempo 9000\n").padText, kEmptyPadText);
}

TEST(ProjectFile, ReaderStopsWhenTheSongCannotOpen) {
    // Answers false for the audio path, which makes the parser return 0 at once. The marker on the
    // following line must then never be reported.
    struct Refuse : IProjectReadSink {
        bool AudioFilePath(const std::string&) override { return false; }
        void Marker(const std::string&, double) override { ++markers; }
        int markers = 0;
    } sink;
    EXPECT_EQ(ParseProjectText("audio_file_path \"/x.wav\"\nmarker \"m\" 1\n", "/p.vlp", sink), 0);
    EXPECT_EQ(sink.markers, 0);

    // Has to exist before the read, so that the error message is recorded here and can be
    // compared.
    vl4::ui::ScriptedMessageSink messages;
    TempFolder temp;
    IProjectReadSink nothing;
    EXPECT_EQ(ReadProjectFile(nullptr, temp.File("gone.vlp"), nothing), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Can't Open Project File");
    EXPECT_EQ(messages.shown[0].text, "Could not open the Project File:\n\n\t" + temp.File("gone.vlp"));
}

// An end 0.00005 past the song length becomes exactly 120.0, while one 0.0002 short of it is left
// alone.
TEST(ProjectFile, LoopEndSnapsToTheSongLength) {
    SLoopRecord loop;
    loop.start = 10.0;
    loop.end = 120.00005;
    SnapLoopEnd(loop, 120.0);
    EXPECT_EQ(loop.end, 120.0);
    loop.end = 119.9998;
    SnapLoopEnd(loop, 120.0);
    EXPECT_EQ(loop.end, 119.9998);
}


TEST(ProjectFile, NumbersStayInTheCLocaleUnderAGermanLocale) {
    const SProjectContent c = FullContent();
    // Made before the locale changes, so it is the yardstick for the text written afterwards.
    const std::string reference = FormatProjectText(c);
    vl4::test::CommaLocale german;
    if (!german.Active()) GTEST_SKIP() << "no de_DE.UTF-8 locale on this system and none could be compiled";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.2f", 1.5);
    // Proves that the C library really prints a comma now. Without this check the test could pass
    // with the locale having no effect.
    ASSERT_STREQ(probe, "1,50") << "the locale does not write decimal commas";
    EXPECT_EQ(std::atof("2.5"), 2.0);  // what a locale-bound reader would get

    EXPECT_EQ(FormatProjectText(c), reference);
    EXPECT_NE(reference.find("zoom_level 30.000000 12.345678\r\n"), std::string::npos);
    SProjectContent back = Parse(reference);
    ExpectSameContent(back, c);
}
