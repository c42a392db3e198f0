#include "analysis/NumberKey.h"

#include "analysis/NumberText.h"
#include "core/Failure.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace rilo {

double numberKey(std::string_view text)
{
    if (text.empty())
        return std::numeric_limits<double>::quiet_NaN();
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size())
        return value;
    try {
        return static_cast<double>(parseNumber(text));
    } catch (const Failure&) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

} // namespace rilo
