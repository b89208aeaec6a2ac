#pragma once
// Reading UTF-8 in 8-bit strings that may hold other bytes as well.
#include <cstddef>
#include <string_view>

namespace vl4::sys {

// The length (1 to 4) of the well-formed UTF-8 sequence at `at`, with its code
// point in *code; 0 when the bytes there are no such sequence (a stray
// continuation byte, an overlong form, a surrogate, a cut-off sequence).
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, char32_t* code = nullptr);

// True when the whole text is well-formed UTF-8.
bool IsUtf8(std::string_view text);

}  // namespace vl4::sys
