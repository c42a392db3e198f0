#pragma once

// The per-cell numeric test as an inline function, so that the importer and validation run it without a
// call per cell. Kept apart from NumericCheck.h because only the table's own code includes it.

#include "table/NumericCheck.h"

#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rilo::detail {

// isNumericFast: plain "-?[0-9]+(\.[0-9]+)?" answered from the bytes; anything else can only match
// through a trailing line break (CR, LF, VT, FF or a non-ASCII one), and then PCRE2 answers.
inline bool numericCell(std::string_view utf8)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    const auto* q = p;
    if (q < end && *q == '-')
        ++q;
    const auto* digits = q;
    while (q < end && static_cast<unsigned char>(*q - '0') < 10)
        ++q;
    if (q > digits && q < end && *q == '.') {
        const auto* fraction = ++q;
        while (q < end && static_cast<unsigned char>(*q - '0') < 10)
            ++q;
        if (q == fraction)
            q = fraction - 1;
    }
    if (q > digits && q == end)
        return true;
    for (const auto* r = q; r < end; ++r) {
        const unsigned char c = *r;
        if (c >= 0x80 || (c >= 0x0A && c <= 0x0D))
            return IsNumeric(utf8);
    }
    return false;
}

// The same answer for a cell that lies inside a larger buffer, at least 16 readable bytes from its start:
// a cell of up to 16 bytes is then tested in one step (which bytes are digits, and where the rest are).
inline bool numericCellInBuffer(const char* cell, std::size_t length)
{
#if defined(__SSE2__)
    if (length - 1 < 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cell));
        const std::uint32_t inside = (std::uint32_t{1} << length) - 1;
        const std::uint32_t digits =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(
                _mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1))))) &
            inside;
        const std::uint32_t dots =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')))) & inside;
        const std::uint32_t sign =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')))) & 1u;
        // Digits everywhere but an optional sign and at most one full stop, with a digit just after the
        // sign and at the end (so the stop has digits on both sides): integer tests, no branch per rule.
        const std::uint32_t plain = static_cast<std::uint32_t>((digits | dots | sign) == inside) &
                                    static_cast<std::uint32_t>((dots & (dots - 1)) == 0) & (digits >> sign) &
                                    (digits >> (length - 1)) & 1u;
        if (plain)
            return true;
        // Not a plain number; the rare texts that end in a line break are for the full test.
        return numericCell(std::string_view(cell, length));
    }
#endif
    return numericCell(std::string_view(cell, length));
}

} // namespace rilo::detail
