/*
 * Covers the preset library from single text lines up to whole settings files. A preset is stored
 * as one line with two flags, a quoted name, two preamps and 62 band gains; the library loads such
 * lines from an INI section, filters, sorts and edits them in memory, and writes the section back.
 * Parsing is strict about a line's shape but lenient about its numbers, and a line that fails is
 * dropped without stopping the load. The helpers build lines and libraries directly, so tests can
 * start from states that Add would not produce. The last test checks the factory presets against
 * the built-in table and the same line format.
 */
#include "tools/EqPresets.h"

#include "engine/NumberText.h"
#include "platform/sys/IniFile.h"
#include "TestSupport.h"

#include <QProcess>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <gtest/gtest.h>
#include <set>

using vl4::test::ReadFile;
using vl4::test::TempFolder;
using vl4::test::WriteFile;

namespace {

using vl4::test::CommaLocale;

// A stored line: flags, name, preamps and 62 band values.
std::string Line(int builtIn, int visible, const std::string& name, float pre, float band, int bandTokens = 62) {
    std::string s = std::to_string(builtIn);
    s += ' ';
    s += std::to_string(visible);
    s += " \"";
    s += name;
    s += "\" ";
    s += vl4::FormatFixed(pre, 6);
    s += ' ';
    s += vl4::FormatFixed(pre, 6);
    for (int i = 0; i < bandTokens; ++i) {
        s += ' ';
        s += vl4::FormatFixed(band, 2);
    }
    return s;
}

// Leaves the preamps and the visible flag at the record's defaults, which are 0 dB and 1 as the
// locale test's expected line shows. Both channels get the same band value.
SEqPresetRecord Record(const std::string& name, int builtIn, float band = 0.0f) {
    SEqPresetRecord r;
    r.name = name;
    r.builtIn = builtIn;
    for (int i = 2; i < 64; ++i) r.values.Set(i, band);
    return r;
}

// Fills the list directly instead of through Add, so the records are neither sorted nor forced to
// be user presets.
CEqPresetLibrary LibraryOf(std::initializer_list<SEqPresetRecord> records) {
    CEqPresetLibrary lib;
    for (const auto& r : records) lib.Presets().push_back(r);
    return lib;
}

std::vector<std::string> Names(const CEqPresetLibrary& lib) {
    std::vector<std::string> n;
    for (int i = 0; i < lib.Count(); ++i) n.push_back(lib.At(i).name);
    return n;
}

TEST(EqPresets, LineFormatHasSixDecimalPreampsAndTwoDecimalBands) {
    SEqPresetRecord r = Record("My Mix", 0);
    r.visible = 1;
    r.values.Set(0, -3.456f);
    r.values.Set(1, 2.0f);
    r.values.Set(2, 1.239f);
    r.values.Set(63, -60.0f);
    std::string expected = "0 1 \"My Mix\" -3.456000 2.000000 1.24";
    // Indices 3 to 62 give 60 zeros; with index 2 before and 63 after them that makes the 62 band
    // values. The 1.239 is rounded to 1.24 here, unlike on a slider, which shows 1.23.
    for (int i = 3; i < 63; ++i) expected += " 0.00";
    expected += " -60.00";
    EXPECT_EQ(FormatEqPresetLine(r), expected);

    SEqPresetRecord back;
    ASSERT_TRUE(ParseEqPresetLine(expected, back));
    EXPECT_EQ(back.name, "My Mix");
    EXPECT_EQ(back.builtIn, 0);
    EXPECT_EQ(back.visible, 1);
    EXPECT_FLOAT_EQ(back.values.Get(0), -3.456f);
    // The third decimal is gone after a round trip, so a band returns as 1.24 while the preamp
    // above keeps its -3.456.
    EXPECT_FLOAT_EQ(back.values.Get(2), 1.24f);
    EXPECT_EQ(back.values.Get(63), -60.0f);
}

TEST(EqPresets, LinesIgnoreTheUserLocale) {
    SEqPresetRecord r = Record("Mix", 0, -2.5f);
    r.values.Set(0, 1.25f);
    std::string line;
    SEqPresetRecord back;
    {
        // Formatting and parsing both run while the decimal separator is a comma. A formatter that
        // followed the locale would write "1,250000", and a parser that did would stop at the
        // point and read 1.
        CommaLocale comma;
        if (!comma.Active()) GTEST_SKIP() << "no comma-decimal locale could be made";
        line = FormatEqPresetLine(r);
        ASSERT_TRUE(ParseEqPresetLine(line, back));
    }
    // 33 characters reach exactly to the end of the first band value, so both number formats are
    // covered.
    EXPECT_EQ(line.substr(0, 33), "0 1 \"Mix\" 1.250000 0.000000 -2.50");
    EXPECT_EQ(back.values.Get(0), 1.25f);
    EXPECT_EQ(back.values.Get(40), -2.5f);
}

TEST(EqPresets, ReadingHoldsBandsButNotPreampsAndDropsBadLines) {
    SEqPresetRecord r;
    ASSERT_TRUE(ParseEqPresetLine(Line(1, 0, "Loud", -75.0f, 40.0f), r));
    // Only the bands are held to the slider scale, 40 to 30 and -75 to -60. A preamp of -75 passes
    // through and is held later, when the model puts it on a slider.
    EXPECT_EQ(r.values.Get(0), -75.0f);
    EXPECT_EQ(r.values.Get(2), 30.0f);
    ASSERT_TRUE(ParseEqPresetLine(Line(0, 1, "Deep", 0.0f, -75.0f), r));
    EXPECT_EQ(r.values.Get(40), -60.0f);

    // One band too few, one too many, two placeholders, a full line whose first character is '<',
    // and a name with quotes inside. Each must be refused as a whole, since a half-read record
    // would mix old and new values.
    for (const std::string& bad : {Line(0, 1, "A", 0, 0, 61), Line(0, 1, "A", 0, 0, 63), std::string("x"),
                                   std::string("<none>"), std::string("<").append(Line(0, 1, "A", 0, 0).substr(1)),
                                   Line(0, 1, "He said \"hi\"", 0, 0)}) {
        // Starts with known contents, which shows that a failed parse does not write to the
        // caller's record.
        SEqPresetRecord untouched = Record("keep", 1);
        EXPECT_FALSE(ParseEqPresetLine(bad, untouched)) << bad.substr(0, 30);
        EXPECT_EQ(untouched.name, "keep");
    }
}

TEST(EqPresets, OddButReadableLines) {
    SEqPresetRecord r;
    // An empty name, a name of other bytes than UTF-8, runs of blanks, an unterminated quote.
    ASSERT_TRUE(ParseEqPresetLine(Line(0, 1, "", 0, 1), r));
    EXPECT_EQ(r.name, "");
    ASSERT_TRUE(ParseEqPresetLine(Line(0, 1, "Caf\xe9 \xff", 0, 1), r));
    EXPECT_EQ(r.name, "Caf\xe9 \xff");
    std::string spaced = Line(0, 1, "Wide", 0, 1);
    // After two blanks go in at p, the value's own leading blank sits at p + 2. Searching on from
    // p + 3 steps past it; an earlier start would find the same value again and never end.
    for (std::size_t p = spaced.find(" 1.00"); p != std::string::npos; p = spaced.find(" 1.00", p + 3)) spaced.insert(p, "  ");
    ASSERT_TRUE(ParseEqPresetLine(spaced, r));
    EXPECT_EQ(r.values.Get(63), 1.0f);
    EXPECT_FALSE(ParseEqPresetLine("0 1 \"never closed 0 0", r));
    EXPECT_FALSE(ParseEqPresetLine("", r));
    // A very long run of quotes has to be refused like other malformed input, without trouble from
    // its length.
    EXPECT_FALSE(ParseEqPresetLine(std::string(100000, '"'), r));
    // Numbers that are not numbers read as 0; the round trip writes them as numbers.
    std::string garbled = Line(7, -2, "G", 0, 0);
    // Replaces the last band only, so the token count stays right and the line is still accepted.
    // The flags 7 and -2 show that those are kept as read, not reduced to 0 or 1.
    garbled.replace(garbled.rfind("0.00"), 4, "abc");
    ASSERT_TRUE(ParseEqPresetLine(garbled, r));
    EXPECT_EQ(r.builtIn, 7);
    EXPECT_EQ(r.visible, -2);
    EXPECT_EQ(r.values.Get(63), 0.0f);
}

TEST(EqPresets, LoadRenumbersAndSaveRewritesTheSection) {
    TempFolder tmp;
    const std::string ini = tmp.File("Veltrano4.ini");
    // The keys have gaps and one line is short by a band, so the surviving presets move up to
    // indices 0, 1 and 2. Preset998 is the last key read, which allows 999 presets; Preset999 is
    // ignored although its line is good.
    WriteFile(ini, "[Veltrano 4]\r\nAudioFilePath=/music\r\n\r\n[EQProPresets]\r\n"
                   "Preset0=" + Line(1, 1, "Flat", 0, 0) + "\r\n"
                   "Preset1=" + Line(0, 1, "Short", 0, 0, 61) + "\r\n"
                   "Preset5=" + Line(0, 1, "Five", 1.5f, 2.25f) + "\r\n"
                   "Preset998=" + Line(0, 0, "Last", -1, -1) + "\r\n"
                   "Preset999=" + Line(0, 1, "Beyond", 0, 0) + "\r\n"
                   "\r\n[EQProCategories]\r\nCategoriesPicked=11111111111111111\r\n\r\n[Other]\r\nKey=1\r\n");
    CEqPresetLibrary lib;
    ASSERT_TRUE(lib.Load(ini));
    EXPECT_EQ(Names(lib), (std::vector<std::string>{"Flat", "Five", "Last"}));
    EXPECT_EQ(lib.Categories(), std::string(18, '1'));  // 17 characters are not taken
    EXPECT_EQ(lib.At(2).visible, 0);

    lib.ApplyCategories("101010101010101010");
    ASSERT_TRUE(lib.Save(ini));
    const std::string text = ReadFile(ini);
    vl4::sys::IniDocument doc;
    doc.Parse(text);
    // The old section is replaced, not merged. Leftover Preset5 or Preset998 keys would bring
    // their presets back a second time on the next load.
    EXPECT_EQ(doc.Keys("EQProPresets"), (std::vector<std::string>{"Preset0", "Preset1", "Preset2"}));
    EXPECT_EQ(*doc.Get("EQProPresets", "Preset1"), FormatEqPresetLine(lib.At(1)));
    EXPECT_EQ(*doc.Get("EQProCategories", "CategoriesPicked"), "101010101010101010");
    // Sections that do not belong to the presets have to survive a save, because the same file
    // holds the program's other settings.
    EXPECT_EQ(*doc.Get("Veltrano 4", "AudioFilePath"), "/music");
    EXPECT_EQ(*doc.Get("Other", "Key"), "1");
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);  // CR LF lines

    CEqPresetLibrary again;
    ASSERT_TRUE(again.Load(ini));
    EXPECT_EQ(Names(again), Names(lib));
    EXPECT_EQ(again.Categories(), "101010101010101010");
    EXPECT_FLOAT_EQ(again.At(1).values.Get(10), 2.25f);

    // An empty library leaves only "Preset0=x", which the reader skips.
    CEqPresetLibrary empty;
    ASSERT_TRUE(empty.Save(ini));
    doc.Parse(ReadFile(ini));
    EXPECT_EQ(doc.Keys("EQProPresets"), std::vector<std::string>{"Preset0"});
    EXPECT_EQ(*doc.Get("EQProPresets", "Preset0"), "x");
    // The library held three presets before this call, so a count of 0 also shows that Load
    // replaces the contents and does not add to them.
    ASSERT_TRUE(again.Load(ini));
    EXPECT_EQ(again.Count(), 0);
    EXPECT_EQ(again.GetFirstPresetName(), "PresetUnknown");
}

TEST(EqPresets, SaveReportsAFailedWriteAndLeavesTheFile) {
    TempFolder tmp;
    CEqPresetLibrary lib = LibraryOf({Record("Flat", 1)});
    EXPECT_FALSE(lib.Save(tmp.File("missing-folder/Veltrano4.ini")));
    // A settings path that is a folder can be neither read nor replaced.
    EXPECT_FALSE(lib.Save(tmp.Path()));
}

TEST(EqPresets, CategoryStringAndFilters) {
    vl4::sys::IniDocument doc;
    CEqPresetLibrary lib;
    // Lengths 0, 1, 17 and 19: a string that is not exactly 18 characters long counts as all
    // categories picked.
    for (const char* stored : {"", "x", "11111111111111111", "1111111111111111111"}) {
        doc.Parse(std::string("[EQProCategories]\nCategoriesPicked=") + stored + "\n");
        lib.ReadCategories(doc);
        EXPECT_EQ(lib.Categories(), std::string(18, '1')) << stored;
    }
    doc.Parse("[EQProCategories]\nCategoriesPicked=000000000000000001\n");
    lib.ReadCategories(doc);
    EXPECT_EQ(lib.Categories(), "000000000000000001");

    // "flat" is a user preset with a built-in's name. It is filtered as Custom, so the flag
    // decides before the name is looked up.
    lib = LibraryOf({Record("Flat", 1), Record("Jazz Sax +", 1), Record("Mine", 0), Record("Odd Built In", 1),
                     Record("flat", 0)});
    // One character per category: the first is Basic, the thirteenth Sax and the eighteenth
    // Custom.
    lib.ApplyCategories("000000000000000001");  // Custom only
    EXPECT_EQ(lib.VisibleIndices(), (std::vector<int>{2, 4}));
    lib.ApplyCategories("100000000000100000");  // Basic and Sax
    EXPECT_EQ(lib.VisibleIndices(), (std::vector<int>{0, 1}));
    lib.ApplyCategories(std::string(18, '1'));
    EXPECT_EQ(lib.VisibleIndices(), (std::vector<int>{0, 1, 2, 4}));  // an unknown built-in name is never shown
    lib.ShowAll();
    EXPECT_EQ(lib.VisibleIndices().size(), 5u);
    lib.ToggleVisible(3);
    EXPECT_EQ(lib.VisibleIndices(), (std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(lib.CategoriesForDialog(), std::string(18, '1'));
    // A string of the wrong length can be applied, but the dialog is still given 18 characters to
    // fill its boxes from.
    lib.ApplyCategories("1");
    EXPECT_EQ(lib.CategoriesForDialog(), std::string(18, '1'));
}

TEST(EqPresets, LookUpsIgnoreCaseAndCustomCopiesNothing) {
    CEqPresetLibrary lib = LibraryOf({Record("Flat", 1), Record("My Boost", 0, 6.0f)});
    EXPECT_EQ(lib.FindPresetByName("FLAT"), 0);
    EXPECT_EQ(lib.FindPresetByName("my boost"), 1);
    EXPECT_EQ(lib.FindPresetByName("none"), -1);
    EXPECT_EQ(lib.IsPresetReadOnly("flat"), 1);
    EXPECT_EQ(lib.IsPresetReadOnly("My Boost"), 0);
    // An unknown name counts as read-only, so a caller that asks first will not try to change a
    // preset that is not there.
    EXPECT_EQ(lib.IsPresetReadOnly("nothing"), 1);
    // The exact look-up is the exception here: case matters, and "my boost" is not found.
    EXPECT_EQ(lib.FindVisibleExact("my boost"), -1);
    EXPECT_EQ(lib.FindVisibleExact("My Boost"), 1);
    EXPECT_STREQ(CEqPresetLibrary::GetDefaultPresetName(), "Flat");
    EXPECT_EQ(lib.GetFirstPresetName(), "Flat");

    CEqSettings out;
    out.Init(2);
    // The "- Custom -" entry stands for no stored preset, so there is nothing to copy and the call
    // fails like an unknown name.
    EXPECT_FALSE(lib.CopyPresetValues("- Custom -", out));
    EXPECT_FALSE(lib.CopyPresetValues("unknown", out));
    EXPECT_TRUE(lib.CopyPresetValues("MY BOOST", out));
    EXPECT_EQ(out.Get(10), 6.0f);
}

TEST(EqPresets, SortAddDeleteAndStore) {
    CEqPresetLibrary lib = LibraryOf({Record("beta", 0), Record("Flat", 1), Record("alpha", 0), Record("Gamma", 0)});
    // Mode 2 sorts downwards and mode 1 upwards, both without regard to case. By plain character
    // codes "Flat" and "Gamma" would come before "alpha" and "beta".
    lib.Sort(2);
    EXPECT_EQ(Names(lib), (std::vector<std::string>{"Gamma", "Flat", "beta", "alpha"}));
    lib.Sort(1);
    EXPECT_EQ(Names(lib), (std::vector<std::string>{"alpha", "beta", "Flat", "Gamma"}));
    EXPECT_EQ(lib.SortMode(), 1);

    CEqSettings v;
    v.Init(2);
    v.Set(5, 4.0f);
    // Add keeps the sort in force and returns where the preset ended up, not the end of the list.
    // Later presets shift, so indices taken before an Add are stale; that is why the lines below
    // look names up again.
    EXPECT_EQ(lib.Add("Aardvark", v), 0);  // sorted in first
    EXPECT_EQ(lib.Add("Zulu", v), 5);
    EXPECT_EQ(lib.At(0).visible, 1);
    EXPECT_EQ(lib.At(0).builtIn, 0);
    EXPECT_EQ(lib.At(0).values.Get(5), 4.0f);

    CEqPresetLibrary unsorted = LibraryOf({Record("b", 0)});
    EXPECT_EQ(unsorted.Add("a", v), 1);  // no sort in force: appended

    // Store readings: user presets only.
    CEqSettings r;
    r.Init(2);
    r.Set(2, -7.0f);
    EXPECT_FALSE(lib.StoreReadings(lib.FindPresetByName("Flat"), r));
    EXPECT_EQ(lib.At(lib.FindPresetByName("Flat")).values.Get(2), 0.0f);
    EXPECT_TRUE(lib.StoreReadings(lib.FindPresetByName("beta"), r));
    EXPECT_EQ(lib.At(lib.FindPresetByName("beta")).values.Get(2), -7.0f);

    // Delete keeps the order, refuses built-in presets and the last preset.
    EXPECT_FALSE(lib.Delete(lib.FindPresetByName("Flat")));
    EXPECT_TRUE(lib.Delete(lib.FindPresetByName("beta")));
    EXPECT_EQ(Names(lib), (std::vector<std::string>{"Aardvark", "alpha", "Flat", "Gamma", "Zulu"}));
    CEqPresetLibrary one = LibraryOf({Record("Only", 0)});
    EXPECT_FALSE(one.Delete(0));
    EXPECT_EQ(one.Count(), 1);
    EXPECT_FALSE(one.Delete(5));
}

TEST(EqPresets, TheLibraryStopsAtNineHundredNinetyNine) {
    CEqPresetLibrary lib;
    CEqSettings v;
    v.Init(2);
    // No sort is in force, so each preset is appended and its index equals i. Sorted by name,
    // "P10" would land before "P2".
    for (int i = 0; i < kEqMaxPresets; ++i) ASSERT_EQ(lib.Add(std::string("P").append(std::to_string(i)), v), i);
    // A full library answers -1 and stays as it was. The limit matches the reader, which takes
    // Preset0 to Preset998 and would drop a thousandth preset.
    EXPECT_EQ(lib.Add("One too many", v), -1);
    EXPECT_EQ(lib.Count(), 999);

    // All 999 survive a save and a load.
    TempFolder tmp;
    ASSERT_TRUE(lib.Save(tmp.File("s.ini")));
    CEqPresetLibrary again;
    ASSERT_TRUE(again.Load(tmp.File("s.ini")));
    EXPECT_EQ(again.Count(), 999);
    EXPECT_EQ(again.At(998).name, "P998");
}

TEST(EqPresets, NewNamesAreTrimmedAndChecked) {
    CEqPresetLibrary lib = LibraryOf({Record("Flat", 1), Record("My Mix", 0)});
    std::string name;
    // Trimming comes before the comparison, and the trimmed text is handed back even though the
    // name is taken, so a message can quote it.
    EXPECT_EQ(lib.CheckNewName("  my mix \t", &name), EqNameCheck::Exists);
    EXPECT_EQ(name, "my mix");
    EXPECT_EQ(lib.CheckNewName("", &name), EqNameCheck::Empty);
    EXPECT_EQ(lib.CheckNewName(" \t  ", &name), EqNameCheck::Empty);
    EXPECT_EQ(lib.CheckNewName("Solo \"loud\"", &name), EqNameCheck::HasQuote);
    EXPECT_EQ(lib.CheckNewName(" Solo ", &name), EqNameCheck::Ok);
    EXPECT_EQ(name, "Solo");
}

TEST(EqPresets, ANameWithAQuoteIsNotLost) {
    TempFolder tmp;
    CEqPresetLibrary lib = LibraryOf({Record("Flat", 1)});
    CEqSettings v;
    v.Init(2);
    // The line format has no escape for a quote, and a name containing one makes the whole line
    // unreadable. Double quotes therefore turn into single ones and the line feed into a blank,
    // which stays at the end because this path does not trim.
    ASSERT_EQ(lib.Add("The \"Big\" One\n", v), 1);
    ASSERT_TRUE(lib.Save(tmp.File("q.ini")));
    CEqPresetLibrary again;
    ASSERT_TRUE(again.Load(tmp.File("q.ini")));
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(again.At(1).name, "The 'Big' One ");
}

TEST(EqPresets, FactoryPresetsInTheFirstSettingsFile) {
    const std::string path = std::string(VL4_TEST_SOURCE_DIR) + "/resources/Veltrano4.ini.template";
    const std::string text = ReadFile(path);
    // With empty text the loop below would have nothing to check and would pass.
    ASSERT_FALSE(text.empty());
    // Every line ends in CR LF.
    for (std::size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 1))
        ASSERT_TRUE(p > 0 && text[p - 1] == '\r') << "line feed without CR at " << p;

    CEqPresetLibrary lib;
    ASSERT_TRUE(lib.Load(path));
    // Stops here on a different count, because the loop reads the library and the built-in table
    // side by side by index.
    ASSERT_EQ(lib.Count(), 71);
    EXPECT_EQ(lib.Categories(), std::string(18, '1'));
    vl4::sys::IniDocument doc;
    doc.Parse(text);
    std::set<std::string> names;
    for (int i = 0; i < 71; ++i) {
        const auto& p = lib.At(i);
        EXPECT_EQ(p.name, kBuiltInEqPresets[i].name);
        EXPECT_EQ(p.builtIn, 1);
        EXPECT_EQ(p.visible, 1);
        // Collected in a set, so two presets sharing a name would leave fewer than 71 entries at
        // the end.
        names.insert(p.name);
        // Stored exactly as a save would write it.
        EXPECT_EQ(*doc.Get("EQProPresets", "Preset" + std::to_string(i)), FormatEqPresetLine(p));
        // Both channels alike, every band on the slider scale.
        for (int b = 0; b < 31; ++b) {
            const float l = p.values.Get(CEqSettings::LeftBand(b)), r = p.values.Get(CEqSettings::RightBand(b));
            EXPECT_EQ(l, r) << p.name;
            EXPECT_GE(l, -60.0f);
            EXPECT_LE(l, 30.0f);
        }
        EXPECT_EQ(p.values.Get(0), p.values.Get(1));
        // Instrument presets: "+" boosts its range, "-" cuts it.
        const std::string& n = p.name;
        // Category 0 holds the basic presets, whose names do not end in a sign; they are compared
        // band by band further down.
        if (kBuiltInEqPresets[i].category == 0) continue;
        // Both start at 0, so lo stays 0 unless a band is cut and hi stays 0 unless one is
        // boosted. A "+" preset must reach 6 dB without a cut, and a "-" preset must reach -9 dB
        // without a boost.
        float lo = 0, hi = 0;
        for (int b = 0; b < 31; ++b) {
            lo = std::min(lo, p.values.Get(CEqSettings::LeftBand(b)));
            hi = std::max(hi, p.values.Get(CEqSettings::LeftBand(b)));
        }
        if (n.back() == '+') {
            EXPECT_GE(hi, 6.0f) << n;
            EXPECT_EQ(lo, 0.0f) << n;
        } else {
            ASSERT_EQ(n.back(), '-') << n;
            EXPECT_LE(lo, -9.0f) << n;
            EXPECT_EQ(hi, 0.0f) << n;
        }
    }
    EXPECT_EQ(names.size(), 71u);

    // The basic rows do what their names say.
    auto bands = [&](const char* name) {
        std::vector<float> v;
        const auto& p = lib.At(lib.FindPresetByName(name));
        for (int b = 0; b < 31; ++b) v.push_back(p.values.Get(CEqSettings::LeftBand(b)));
        return v;
    };
    // Bands 0 to 11 are bass, 12 to 22 mids and 23 to 30 treble. Whole dB values survive the
    // two-decimal text exactly, so the vectors can be compared for equality.
    auto expect = [](float bass, float mids, float treble) {
        std::vector<float> v;
        for (int b = 0; b < 31; ++b) v.push_back(b < 12 ? bass : b < 23 ? mids : treble);
        return v;
    };
    EXPECT_EQ(bands("Flat"), expect(0, 0, 0));
    EXPECT_EQ(bands("All +5db"), expect(5, 5, 5));
    EXPECT_EQ(bands("All -5db"), expect(-5, -5, -5));
    EXPECT_EQ(bands("All -10db"), expect(-10, -10, -10));
    EXPECT_EQ(bands("All -15db"), expect(-15, -15, -15));
    EXPECT_EQ(bands("Treble -10db"), expect(0, 0, -10));
    EXPECT_EQ(bands("Mid/Treble -10db"), expect(0, -10, -10));
    EXPECT_EQ(bands("Bass/Treble -10db"), expect(-10, 0, -10));
    EXPECT_EQ(bands("Mids -10db"), expect(0, -10, 0));
    EXPECT_EQ(bands("Bass/Mids -10db"), expect(-10, -10, 0));
    EXPECT_EQ(bands("Bass -10db"), expect(-10, 0, 0));
    CEqSettings zero;
    zero.Init(2);
    EXPECT_EQ(lib.At(0).values.IsEqual(&zero), 1);
}

}  // namespace
