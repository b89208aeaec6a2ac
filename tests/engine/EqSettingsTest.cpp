/*
 * Checks the holder of 64 equaliser values through its text form, its comparison and its copies,
 * and in a last test the number helpers whose output that text has to match. A holder has no
 * values until Init or CopyFrom gives it some, and Free takes them away again; text read into a
 * holder without values is ignored. Tests that need distinct values start from Ramp, and Repeat
 * builds token lists of a chosen length.
 */
#include "engine/EqSettings.h"
#include "engine/NumberText.h"

#include "TestSupport.h"

#include <QProcess>
#include <clocale>
#include <cstdio>
#include <optional>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

using vl4::test::CommaLocale;

// Single blanks go between the items and none at the ends; n = 0 gives an empty string, which the
// token count test relies on.
std::string Repeat(const std::string& item, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += item;
    }
    return s;
}

// Gives -20.0 to 11.5 in steps of 0.5. No two values are alike, so a misplaced one shows, and two
// decimals hold each of them exactly.
CEqSettings Ramp() {
    CEqSettings eq;
    eq.Init(CEqSettings::kKindEq);
    for (int i = 0; i < 64; ++i) eq.Set(i, static_cast<float>(i) * 0.5f - 20.0f);
    return eq;
}

TEST(EqSettings, NewHolderHasNoValuesAndWritesNull) {
    CEqSettings eq;
    EXPECT_FALSE(eq.HasValues());
    EXPECT_EQ(eq.Kind(), 0);
    EXPECT_EQ(eq.Count(), 0);
    EXPECT_EQ(eq.Size(), 0);
    EXPECT_EQ(eq.ToText(), "- NULL -");
}

TEST(EqSettings, InitGivesSixtyFourZeros) {
    CEqSettings eq;
    eq.Init(2);
    EXPECT_EQ(eq.Kind(), 2);
    EXPECT_EQ(eq.Count(), 31);
    // 64 values of 4 bytes each.
    EXPECT_EQ(eq.Size(), 256);
    const std::string text = eq.ToText();
    // 64 texts of 4 characters and the 63 blanks between them: 256 + 63 = 319.
    EXPECT_EQ(text.size(), 319u);
    EXPECT_EQ(text, Repeat("0.00", 64));
    // A second Init keeps values and kind.
    eq.Set(5, 3.0f);
    eq.Init(7);
    EXPECT_EQ(eq.Kind(), 2);
    EXPECT_EQ(eq.Get(5), 3.0f);
}

TEST(EqSettings, TextFormRoundsToTwoDecimals) {
    // Two cases look wrong but are not: 1.005f is stored slightly below 1.005 and so rounds down,
    // and 0.125f is an exact tie that goes to the even digit, 0.12. A small negative value keeps
    // its sign as "-0.00".
    struct Case {
        float value;
        const char* text;
    } cases[] = {{-3.456f, "-3.46"}, {12.0f, "12.00"}, {0.004f, "0.00"}, {-0.004f, "-0.00"},
                 {30.0f, "30.00"}, {-60.0f, "-60.00"}, {1.005f, "1.00"}, {0.125f, "0.12"}};
    for (const auto& c : cases) {
        CEqSettings eq;
        eq.Init(2);
        eq.Set(0, c.value);
        const std::string text = eq.ToText();
        EXPECT_EQ(text.substr(0, text.find(' ')), c.text) << c.value;
    }
    // The layout: every value in its place, single blanks, no blank at either end.
    CEqSettings eq = Ramp();
    std::string expected;
    for (int i = 0; i < 64; ++i) {
        if (i) expected += ' ';
        expected += vl4::FormatFixed(i * 0.5 - 20.0, 2);
    }
    EXPECT_EQ(eq.ToText(), expected);
}

TEST(EqSettings, FromTextNeedsExactlySixtyFourTokens) {
    CEqSettings eq = Ramp();
    const std::string before = eq.ToText();
    // 63 and 65 are the nearest misses. A wrong count rejects the whole text, so no value is
    // changed halfway.
    for (int n : {0, 3, 63, 65}) {
        eq.FromText(Repeat("1.50", n));
        EXPECT_EQ(eq.ToText(), before) << n << " tokens";
    }
    // The text of an empty holder splits into three tokens, so reading it back changes nothing
    // either.
    eq.FromText("- NULL -");
    EXPECT_EQ(eq.ToText(), before);

    // Runs of blanks count as one separator; a token that is no number reads as 0.
    std::string text = "  " + Repeat("2.25", 60) + "    -7.5   abc 12abc  +4 ";
    // 60 + 4 tokens make the 64 needed. "12abc" gives the number it begins with, 12.
    eq.FromText(text);
    EXPECT_EQ(eq.Get(0), 2.25f);
    EXPECT_EQ(eq.Get(59), 2.25f);
    EXPECT_EQ(eq.Get(60), -7.5f);
    EXPECT_EQ(eq.Get(61), 0.0f);
    EXPECT_EQ(eq.Get(62), 12.0f);
    EXPECT_EQ(eq.Get(63), 4.0f);

    // Without values nothing happens (and nothing breaks).
    CEqSettings empty;
    empty.FromText(Repeat("1", 64));
    EXPECT_FALSE(empty.HasValues());
}

TEST(EqSettings, ValuesReadFromTextStayWithinTheEqualisersRange) {
    // A project or preset file written elsewhere may hold anything: what is read is
    // what the equaliser's sliders can show (+30 dB to -60 dB); no number reads as 0.
    CEqSettings eq = Ramp();
    // 58 zeros and six odd tokens make 64. Infinity is limited like a number that is too large,
    // while nan has no nearer end and becomes 0.
    eq.FromText(Repeat("0", 58) + " 1e30 -1e30 inf nan 30.5 -60.01");
    const float expected[] = {30.0f, -60.0f, 30.0f, 0.0f, 30.0f, -60.0f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(eq.Get(58 + i), expected[i]) << "value " << 58 + i;
    // The two limits themselves pass unchanged.
    eq.FromText(Repeat("-60", 32) + " " + Repeat("30", 32));
    EXPECT_EQ(eq.Get(0), -60.0f);
    EXPECT_EQ(eq.Get(63), 30.0f);
}

TEST(EqSettings, TextRoundTripKeepsTwoDecimals) {
    CEqSettings a = Ramp();
    a.Set(7, 1.239f);
    CEqSettings b;
    b.Init(2);
    b.FromText(a.ToText());
    EXPECT_EQ(b.ToText(), a.ToText());
    EXPECT_FLOAT_EQ(b.Get(7), 1.24f);
    EXPECT_EQ(b.IsEqual(&a), 0);  // the unrounded value differs from the one read back
}

TEST(EqSettings, TextIgnoresTheUserLocale) {
    CEqSettings a = Ramp();
    a.Set(0, -3.456f);
    CEqSettings b;
    b.Init(2);
    std::string text;
    {
        // Lives only in this block, so writing and reading both run under it and the checks below
        // do not.
        CommaLocale comma;
        if (!comma.Active()) GTEST_SKIP() << "no comma-decimal locale could be made";
        text = a.ToText();
        b.FromText(text);
    }
    EXPECT_EQ(text.find(','), std::string::npos);
    EXPECT_EQ(text.substr(0, 5), "-3.46");
    EXPECT_FLOAT_EQ(b.Get(0), -3.46f);
    EXPECT_FLOAT_EQ(b.Get(63), 11.5f);
}

TEST(EqSettings, CopyFromAndIsEqual) {
    CEqSettings a = Ramp();
    CEqSettings b;
    EXPECT_EQ(b.IsEqual(&a), 0);
    b.CopyFrom(&a);
    EXPECT_EQ(b.Kind(), 2);
    EXPECT_EQ(b.IsEqual(&a), 1);
    EXPECT_EQ(a.IsEqual(&b), 1);
    // Value 10 goes from -15.0 to about -14.999, which still prints as "-15.00": the comparison
    // sees more than the text does.
    b.Set(10, b.Get(10) + 0.001f);
    EXPECT_EQ(b.IsEqual(&a), 0);
    EXPECT_EQ(b.IsEqual(nullptr), 0);

    // Byte comparison: 0.0 and -0.0 differ.
    CEqSettings z1, z2;
    z1.Init(2);
    z2.Init(2);
    z2.Set(3, -0.0f);
    EXPECT_EQ(z1.IsEqual(&z2), 0);

    // Holders without values: equal to each other, unequal to one with values.
    CEqSettings n1, n2;
    EXPECT_EQ(n1.IsEqual(&n2), 1);
    EXPECT_EQ(n1.IsEqual(&z1), 0);
    EXPECT_EQ(z1.IsEqual(&n1), 0);

    // CopyFrom with no holder (or one without values) zeroes the values and keeps them allocated.
    b.CopyFrom(nullptr);
    ASSERT_TRUE(b.HasValues());
    EXPECT_EQ(b.IsEqual(&z1), 1);
    a.CopyFrom(&n1);
    EXPECT_EQ(a.IsEqual(&z1), 1);
    // A holder without values stays that way; CopyFrom allocates nothing when there is nothing to
    // copy.
    n1.CopyFrom(nullptr);
    EXPECT_FALSE(n1.HasValues());
}

TEST(EqSettings, FreeKeepsNumbersAndCopiesAreDeep) {
    CEqSettings a = Ramp();
    CEqSettings b(a);
    a.Set(0, 99.0f);
    EXPECT_NE(b.Get(0), 99.0f);
    CEqSettings c;
    c = b;
    EXPECT_EQ(c.IsEqual(&b), 1);
    CEqSettings d(std::move(c));
    EXPECT_EQ(d.IsEqual(&b), 1);

    b.Free();
    EXPECT_FALSE(b.HasValues());
    EXPECT_EQ(b.Kind(), 2);
    EXPECT_EQ(b.Count(), 31);
    EXPECT_EQ(b.Size(), 256);
    EXPECT_EQ(b.ToText(), "- NULL -");
    // Init kept existing values in the test above; after Free it has none to keep and starts again
    // from zeros.
    b.Init(2);
    EXPECT_EQ(b.ToText(), Repeat("0.00", 64));
}

TEST(NumberText, ParsesAndFormatsLikeTheCLocale) {
    EXPECT_EQ(vl4::FormatFixed(-3.456f, 6), "-3.456000");
    EXPECT_EQ(vl4::FormatFixed(0.0, 6), "0.000000");
    // 1e20 is beyond a 64-bit integer, yet it is written out in full, without an exponent.
    EXPECT_EQ(vl4::FormatFixed(1e20, 2), "100000000000000000000.00");
    EXPECT_EQ(vl4::FormatFixed(std::nan(""), 2), "nan");
    EXPECT_DOUBLE_EQ(vl4::ParseDouble("  -1.5e1x"), -15.0);
    EXPECT_DOUBLE_EQ(vl4::ParseDouble("x"), 0.0);
    // The comma ends the number, whatever the user's locale takes as the decimal sign.
    EXPECT_DOUBLE_EQ(vl4::ParseDouble("3,5"), 3.0);
    EXPECT_EQ(vl4::ParseInt(" -12ab"), -12);
    EXPECT_EQ(vl4::ParseInt("+7"), 7);
    EXPECT_EQ(vl4::ParseInt("q"), 0);
    // A number too large for int stops at the largest int instead of wrapping.
    EXPECT_EQ(vl4::ParseInt("99999999999"), 2147483647);
}

}  // namespace
