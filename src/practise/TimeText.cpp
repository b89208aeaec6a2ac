/*
 * Splits the hundredths off a time and formats numbers the same way under any user locale.
 */
#include "practise/TimeText.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace timetext {

int Hundredths(double t) {
    // The small addition can lift 0.999999999 s to 100, which does not fit two digits, hence the
    // limit of 99.
    const int h = static_cast<int>((t - std::floor(t)) * 100 + 1e-6);
    return h > 99 ? 99 : h;
}

std::string Format(const char* fmt, ...) {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // uselocale switches the calling thread only; the old locale must be put back before
    // returning.
    locale_t old = uselocale(cLocale);
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    std::string out;
    // The result is the full length needed: 511 characters fit, and from 512 on the text is
    // formatted again with a fresh va_start, as the first pass used up the arguments.
    if (n >= static_cast<int>(sizeof buf)) {
        out.resize(static_cast<std::size_t>(n) + 1);
        va_start(ap, fmt);
        std::vsnprintf(out.data(), out.size(), fmt, ap);
        va_end(ap);
        out.resize(static_cast<std::size_t>(n));
    } else if (n > 0) {
        out.assign(buf, static_cast<std::size_t>(n));
    }
    uselocale(old);
    return out;
}

}  // namespace timetext
