#pragma once
// Numbers in stored text are always written and read in the C locale, whatever
// the user's locale says: a decimal point, never a comma.
#include <string>
#include <string_view>

namespace vl4 {

// printf("%.*f", decimals, value) in the C locale ("-0.00" for a small negative value, "nan", "inf").
std::string FormatFixed(double value, int decimals);
// Appends the same text to `out`.
void AppendFixed(std::string& out, double value, int decimals);
// atof in the C locale: leading blanks skipped, the longest leading number read, 0.0 when there is none.
double ParseDouble(std::string_view text);
// atoi: leading blanks skipped, optional sign, leading digits; 0 when there are none; held to the int range.
int ParseInt(std::string_view text);

}  // namespace vl4
