/*
 * Turns floating-point numbers into text and back independently of the process locale: to_chars
 * ignores locales, and strtod_l is handed a C locale that is made once and shared. Integers are
 * read by strtoll and then narrowed to int.
 */
#include "engine/NumberText.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <locale.h>

namespace vl4 {

namespace {

locale_t CLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

void AppendFixed(std::string& out, double value, int decimals) {
    if (std::isnan(value)) {
        out += std::signbit(value) ? "-nan" : "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    if (decimals < 0) decimals = 0;
    // With 40 decimals the longest text is 1 + 309 + 1 + 40 = 351 characters, which fits the
    // buffer.
    if (decimals > 40) decimals = 40;
    // 309 digits before the point for the largest double, the sign, the point and the decimals.
    char buf[360];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (res.ec == std::errc()) out.append(buf, res.ptr);
}

std::string FormatFixed(double value, int decimals) {
    std::string s;
    AppendFixed(s, value, decimals);
    return s;
}

double ParseDouble(std::string_view text) {
    std::string copy(text);  // strtod needs a terminated text
    return strtod_l(copy.c_str(), nullptr, CLocale());
}

int ParseInt(std::string_view text) {
    std::string copy(text);
    errno = 0;
    long long v = strtoll(copy.c_str(), nullptr, 10);
    // On overflow strtoll returns the nearest long long limit, so even a 30-digit number ends at
    // INT_MAX or INT_MIN here.
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace vl4
