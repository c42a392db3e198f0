/*
 * Turns number texts into sortable values, with NaN in place of the Failure that parseNumber
 * throws.
 */
#include "analysis/NumberKey.h"

#include "analysis/NumberText.h"
#include "core/Failure.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace rilo {

double numberKey(std::string_view text)
{
    if (text.empty())
        return std::numeric_limits<double>::quiet_NaN();
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The reader stops at the first character it cannot use, so "12x" yields 12 without an error;
    // only a text read to its end counts.
    if (error == std::errc() && end == text.data() + text.size())
        return value;
    try {
        return static_cast<double>(parseNumber(text));
    } catch (const Failure&) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

long double extendedNumberKey(std::string_view text)
{
    if (text.empty())
        return std::numeric_limits<long double>::quiet_NaN();
    try {
        return parseNumber(text);
    } catch (const Failure&) {
        return std::numeric_limits<long double>::quiet_NaN();
    }
}

bool isBelowDoubles(std::string_view text)
{
    const long double value = extendedNumberKey(text);
    // NaN passes the first test but fails the second, so a text that is no number gives false;
    // "1e-310" gives true.
    return value != 0 && std::fabs(value) < std::numeric_limits<double>::min();
}

} // namespace rilo
