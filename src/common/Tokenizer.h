#pragma once
// Splits one line at a separator; a token that begins with a double quote runs
// to the next double quote (or the end) and is kept whole without its quotes.
// Runs of separators count as one; after a closing quote the next token starts
// at once. Offsets are byte offsets into the text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CStringTokens {
public:
    explicit CStringTokens(std::string_view text, char separator = ' ');

    std::size_t Count() const { return m_tokens.size(); }
    const std::string& Token(std::size_t i) const { return m_tokens[i].text; }
    std::size_t Length(std::size_t i) const { return m_tokens[i].text.size(); }
    // Offset of the token's first character (after an opening quote).
    std::size_t Start(std::size_t i) const { return m_tokens[i].start; }
    // Offset of the character that ended it: the separator, the closing quote or the end of the text.
    std::size_t End(std::size_t i) const { return m_tokens[i].end; }
    // Token i, or an empty text when there is no such token.
    std::string TokenOr(std::size_t i, const std::string& fallback = {}) const {
        return i < m_tokens.size() ? m_tokens[i].text : fallback;
    }

private:
    struct Piece {
        std::string text;
        std::size_t start;
        std::size_t end;
    };
    std::vector<Piece> m_tokens;
};
