/*
 * Checks how 64 equaliser values are written as text, read back, copied and compared. The text
 * form rounds to two decimals while the comparison is bytewise, so a trip through text can give a
 * holder that no longer equals its source. The tests run Init or CopyFrom before they touch
 * Values, since a new holder still reads as "- NULL -".
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "engine/EqSettings.h"

TEST(EqSettingsValue, TextFormOfNewAndZeroedHolders) {
    CEqSettings eq;
    EXPECT_EQ(eq.ToText(), "- NULL -");
    eq.Init(CEqSettings::kEqKind);
    const std::string text = eq.ToText();
    // 64 values of four characters and 63 single spaces between them: 256 + 63 = 319.
    EXPECT_EQ(text.size(), 319u);
    EXPECT_EQ(text.substr(0, 10), "0.00 0.00 ");
    EXPECT_NE(text.back(), ' ');
}

TEST(EqSettingsValue, RoundsToTwoDecimalsAndReadsBack) {
    CEqSettings eq;
    eq.Init(2);
    eq.Values()[0] = -3.456f;
    eq.Values()[63] = 12.0f;
    const std::string text = eq.ToText();
    EXPECT_EQ(text.substr(0, 6), "-3.46 ");
    EXPECT_EQ(text.substr(text.size() - 6), " 12.00");
    CEqSettings back;
    back.Init(2);
    back.FromText(text);
    EXPECT_FLOAT_EQ(back.Values()[0], -3.46f);
    EXPECT_FLOAT_EQ(back.Values()[63], 12.0f);
    EXPECT_EQ(back.IsEqual(&eq), 0);  // rounded, so not the same bytes
}

TEST(EqSettingsValue, OnlyExactly64TokensAreRead) {
    CEqSettings eq;
    eq.Init(2);
    eq.Values()[5] = 1.5f;
    // One token short, one too many and far too few: each text is refused whole, so the 1.5 stays.
    for (int n : {63, 65, 3}) {
        std::string t;
        for (int i = 0; i < n; ++i) t += (i ? " " : "") + std::string("7");
        eq.FromText(t);
        EXPECT_FLOAT_EQ(eq.Values()[5], 1.5f) << n;
    }
    eq.FromText("- NULL -");
    EXPECT_FLOAT_EQ(eq.Values()[5], 1.5f);
    // Runs of spaces, even at the very start, separate tokens without adding empty ones.
    std::string wide;
    for (int i = 0; i < 64; ++i) wide += "   2.25";
    eq.FromText(wide);
    EXPECT_FLOAT_EQ(eq.Values()[5], 2.25f);
}

TEST(EqSettingsValue, CopyCompareAndZero) {
    CEqSettings a, b;
    a.Init(2);
    b.Init(2);
    EXPECT_EQ(a.IsEqual(&b), 1);
    EXPECT_EQ(a.IsEqual(nullptr), 0);
    a.Values()[10] = 0.001f;
    EXPECT_EQ(a.IsEqual(&b), 0);
    b.CopyFrom(&a);
    EXPECT_EQ(a.IsEqual(&b), 1);
    // A null source zeroes the values but leaves the holder initialised.
    b.CopyFrom(nullptr);
    ASSERT_TRUE(b.HasValues());
    EXPECT_EQ(b.Values()[10], 0.0f);
    CEqSettings c;
    c.CopyFrom(&a);  // initialises to the other's kind
    EXPECT_EQ(c.Kind(), 2);
    EXPECT_EQ(c.IsEqual(&a), 1);
    // Negative zero differs bytewise.
    b.Values()[0] = -0.0f;
    CEqSettings z;
    z.Init(2);
    EXPECT_EQ(b.IsEqual(&z), 0);
}

TEST(EqSettingsValue, TextIsInTheCLocaleWhateverTheProcessLocale) {
    const char* de = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    CEqSettings eq;
    eq.Init(2);
    eq.Values()[0] = 1.5f;
    const std::string text = eq.ToText();
    eq.FromText(text);
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(text.substr(0, 5), "1.50 ");
    EXPECT_FLOAT_EQ(eq.Values()[0], 1.5f);
    if (!de) GTEST_SKIP() << "de_DE locale not installed; checked in the C locale only";
}
