#pragma once

// The field splitter as a template, so that the import loop calls its callback without indirection.
// Kept apart from TextReading.h because only the reading code itself includes it.

#include "table/TextReading.h"

#include <cstddef>
#include <cstring>
#include <string_view>

namespace rilo::detail {

// Bytes after a delimiter that belong to no field: one unpaired low surrogate (three-byte form)
// and then any non-spacing combining marks of the Basic Multilingual Plane. Returns how many.
std::size_t skippedAfterDelimiter(std::string_view rest);

template <typename OnField> void scanLineFields(std::string_view line, char delimiter, OnField&& onField)
{
    constexpr char quote = '"';
    const std::size_t n = line.size();
    std::size_t pos = 0;
    while (pos < n) {
        FieldSpan field;
        if (line[pos] == quote) {
            std::size_t p = pos + 1;
            field.begin = p;
            field.end = n;
            while (true) {
                const std::size_t q = line.find(quote, p);
                if (q == std::string_view::npos) {
                    pos = n;
                    break;
                }
                if (q + 1 < n && line[q + 1] == quote) {
                    field.hasDoubledQuotes = true;
                    p = q + 2;
                    continue;
                }
                field.end = q;
                pos = q + 1;
                break;
            }
        } else {
            const std::size_t d = line.find(delimiter, pos);
            field.begin = pos;
            field.end = d == std::string_view::npos ? n : d;
            pos = field.end;
        }
        onField(field);
        if (pos < n && line[pos] == delimiter) {
            ++pos;
            if (pos < n && static_cast<unsigned char>(line[pos]) >= 0x80)
                pos += skippedAfterDelimiter(line.substr(pos));
            if (pos >= n)
                onField(FieldSpan{n, n, false});
        }
    }
}

// Calls onLine(line) for every line of text (already cut at its first NUL). The next CR and the next LF
// are remembered across lines, so that a text with only one kind of break is still read in one sweep.
template <typename OnLine> void scanLines(std::string_view text, OnLine&& onLine)
{
    if (text.empty())
        return;
    const char* p = text.data();
    const char* const end = p + text.size();
    auto findFrom = [end](const char* from, char c) {
        const void* hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return hit ? static_cast<const char*>(hit) : end;
    };
    const char* nextLf = findFrom(p, '\n');
    const char* nextCr = findFrom(p, '\r');
    while (p < end) {
        if (nextLf < p)
            nextLf = findFrom(p, '\n');
        if (nextCr < p)
            nextCr = findFrom(p, '\r');
        const char* q = nextLf < nextCr ? nextLf : nextCr;
        onLine(std::string_view(p, static_cast<std::size_t>(q - p)));
        if (q < end && *q == '\r')
            ++q;
        if (q < end && *q == '\n')
            ++q;
        p = q;
    }
}

} // namespace rilo::detail
