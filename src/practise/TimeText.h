#pragma once
// Number texts of the practising code, independent of the user's locale.
#include <string>

namespace timetext {
// Hundredths of a second in t (seconds, t >= 0) for the "%d.%02d" time texts;
// a time that is a whole number of hundredths reads as itself (32.3 gives 30,
// not the 29 that its binary value would truncate to).
int Hundredths(double t);
// printf into a std::string in the C locale.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
}  // namespace timetext
