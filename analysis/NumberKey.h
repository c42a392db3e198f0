#pragma once

#include <string_view>

namespace rilo {

// The nearest double of a number text, or NaN for an empty text or one that is no number: for colours
// and orders only, never for results. Distinct 15-digit texts stay apart and equal ones equal; the plain
// texts the analysis writes are read by the standard reader, which is about twice as fast, anything
// else (blanks, a plus sign) by parseNumber.
double numberKey(std::string_view text);

// The same as an extended value, for the numbers no double tells apart (below 2.2E-308 in magnitude).
long double extendedNumberKey(std::string_view text);

// Whether a number text stands for a value other than 0 below the doubles' normal range.
bool isBelowDoubles(std::string_view text);

} // namespace rilo
