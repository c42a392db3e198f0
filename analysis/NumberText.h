#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace rilo {

// Cell text to an 80-bit value: blanks (spaces only) at either end, an optional sign, digits with an
// optional full stop and fraction, an optional exponent. Throws Failure with the conversion error
// naming the text when it is not a number (or lies beyond the range of long double).
long double parseNumber(std::string_view utf8);

// The same conversion without the short cut for plain decimals that parseNumber takes first; both give
// the same value for every text.
long double parseNumberGeneral(std::string_view utf8);

// A plain decimal as most cells hold it: at most 19 digits (leading zeros included), no exponent. Its
// value is digits / 10^decimals, rounded once (exact powers of ten make it the nearest).
struct ShortDecimal
{
    std::uint64_t digits = 0;
    int decimals = 0;
    bool negative = false;

    long double value() const;
};

// Recognises a short decimal (blanks and sign as parseNumber takes them); false for every other text,
// which parseNumberGeneral then reads or refuses.
bool parseShortDecimal(std::string_view utf8, ShortDecimal& out);

// 10^exponent for 0 ≤ exponent ≤ 27, exact.
long double exactPowerOfTen(int exponent);

// A value to its result text: the general format with 15 significant digits, full stop as the
// decimal separator ("0.333333333333333", "1E15", "5E-5", "-0.25"; every zero is "0").
std::string formatNumber(long double value);

// parseNumber(formatNumber(value)) for a finite value, without making the text.
long double valueOfNumberText(long double value);

// Counts are plain decimal integers.
std::string formatCount(int count);

} // namespace rilo
