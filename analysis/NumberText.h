#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace rilo {

// Cell text to an 80-bit value: blanks (spaces only) at either end, an optional sign, digits with an
// optional full stop and fraction, an optional exponent. Throws Failure with the conversion error
// naming the text when it is not a number (or lies beyond the range of long double).
long double parseNumber(std::string_view utf8);

// A value to its result text: the general format with 15 significant digits, full stop as the
// decimal separator ("0.333333333333333", "1E15", "5E-5", "-0.25"; every zero is "0").
std::string formatNumber(long double value);

// Counts are plain decimal integers.
std::string formatCount(int count);

} // namespace rilo
