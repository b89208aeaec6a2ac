/*
 * Splits lines into tokens and compares the texts, then the offsets, then sizes beyond small
 * limits. Offsets count bytes in the original line and leave out the enclosing quotes, so a token
 * is a plain slice of that line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Tokenizer.h"

namespace {

struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> tokens;
};

TEST(Tokenizer, SplitsByTheLineRules) {
    // A quote groups text only where a token begins. In ab"c d" it comes too late, so the blank
    // splits the text and both quotes remain.
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"blanks only", "    ", {}},
        {"runs of blanks count as one", "a  b", {"a", "b"}},
        {"leading and trailing blanks", "  a b  ", {"a", "b"}},
        {"quoted token kept whole", "\"x y\" z", {"x y", "z"}},
        {"quote never closed runs to the end", "\"x y", {"x y"}},
        {"quotes inside a token are kept", "ab\"c d\"", {"ab\"c", "d\""}},
        {"two quotes give one empty token", "\"\"", {""}},
        {"text after a closing quote is its own token", "\"a\"b c", {"a", "b", "c"}},
        {"empty quoted name between values", "1 \"\" 2", {"1", "", "2"}},
        {"utf-8 bytes pass through", "\"Ärger Öl\" ß", {"Ärger Öl", "ß"}},
    };
    for (const Case& c : cases) {
        CStringTokens t(c.text);
        std::vector<std::string> got;
        for (std::size_t i = 0; i < t.Count(); ++i) got.push_back(t.Token(i));
        EXPECT_EQ(got, c.tokens) << c.name;
    }
}

TEST(Tokenizer, OffsetsPointIntoTheText) {
    CStringTokens a("a  b");
    ASSERT_EQ(a.Count(), 2u);
    EXPECT_EQ(a.Start(0), 0u);
    EXPECT_EQ(a.Start(1), 3u);
    // End is one past the last byte: "b" starts at 3 and ends at 4.
    EXPECT_EQ(a.End(1), 4u);

    CStringTokens q("\"x y\" z");
    ASSERT_EQ(q.Count(), 2u);
    // The opening quote is at 0, so the token runs from 1 up to the closing quote at 4, and "z"
    // follows at 6.
    EXPECT_EQ(q.Start(0), 1u);
    EXPECT_EQ(q.End(0), 4u);
    EXPECT_EQ(q.Length(0), 3u);
    EXPECT_EQ(q.Start(1), 6u);
}

TEST(Tokenizer, ManyTokensAndLongLines) {
    std::string line;
    for (int i = 0; i < 64; ++i) {
        if (i) line += " ";
        line += std::to_string(i) + ".25";
    }
    CStringTokens t(line);
    ASSERT_EQ(t.Count(), 64u);
    EXPECT_EQ(t.Token(63), "63.25");

    // Lines far past 16-bit lengths from a hostile file still split correctly.
    std::string big(70000, 'x');
    // 70000 exceeds 65535, so an offset kept in 16 bits would wrap and misplace "tail".
    CStringTokens b("\"" + big + "\" tail");
    ASSERT_EQ(b.Count(), 2u);
    EXPECT_EQ(b.Length(0), 70000u);
    EXPECT_EQ(b.Token(1), "tail");
    // An index past the last token gives the fallback text.
    EXPECT_EQ(b.TokenOr(5, "none"), "none");
}

}  // namespace
