/*
 * A single left-to-right pass cuts the text into tokens and records their offsets.
 */
#include "common/Tokenizer.h"

CStringTokens::CStringTokens(std::string_view text, char separator) {
    std::size_t p = 0;
    const std::size_t n = text.size();
    while (true) {
        while (p < n && text[p] == separator) ++p;
        if (p >= n) break;
        char terminator = separator;
        if (text[p] == '"') {
            terminator = '"';
            ++p;
        }
        std::size_t q = p;
        while (q < n && text[q] != terminator) ++q;
        m_tokens.push_back({std::string(text.substr(p, q - p)), p, q});
        if (q >= n) break;
        // Steps over the terminator: "a b"c gives a b (start 1, end 4), then c at 5.
        p = q + 1;
    }
}
