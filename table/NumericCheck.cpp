#include "table/NumericCheck.h"

#include "core/Parallel.h"
#include "core/Progress.h"
#include "table/TextGrid.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <atomic>
#include <memory>

namespace rilo {

namespace {

// The compiled pattern, shared by all threads; each thread keeps its own match data.
class NumericPattern final
{
public:
    NumericPattern()
    {
        static const char pattern[] = "^[-]?[0-9]+(\\.[0-9]+)?$";
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
        int error = 0;
        PCRE2_SIZE offset = 0;
        m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                               PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, context);
        pcre2_compile_context_free(context);
        if (m_code)
            pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE);
    }
    ~NumericPattern() { pcre2_code_free(m_code); }
    NumericPattern(const NumericPattern&) = delete;
    NumericPattern& operator=(const NumericPattern&) = delete;

    bool matches(std::string_view text) const
    {
        struct MatchData
        {
            pcre2_match_data* data;
            ~MatchData() { pcre2_match_data_free(data); }
        };
        thread_local MatchData match{pcre2_match_data_create(1, nullptr)};
        const int rc = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                   PCRE2_NOTEMPTY, match.data, nullptr);
        return rc >= 0;
    }

private:
    pcre2_code* m_code = nullptr;
};

const NumericPattern& pattern()
{
    static const NumericPattern instance;
    return instance;
}

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool IsNumeric(std::string_view utf8)
{
    return pattern().matches(utf8);
}

bool IsNumeric(const QString& text)
{
    return IsNumeric(toGridText(text));
}

bool isNumericFast(std::string_view utf8)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    const auto* q = p;
    if (q < end && *q == '-')
        ++q;
    const auto* digits = q;
    while (q < end && isDigit(*q))
        ++q;
    if (q > digits && q < end && *q == '.') {
        const auto* fraction = ++q;
        while (q < end && isDigit(*q))
            ++q;
        if (q == fraction)
            q = fraction - 1;
    }
    if (q > digits && q == end)
        return true;
    // Whatever remains can only match through a trailing line break (CR, LF, VT, FF or a non-ASCII
    // one): without any of those bytes the answer is already no.
    for (const auto* r = q; r < end; ++r) {
        const unsigned char c = *r;
        if (c >= 0x80 || (c >= 0x0A && c <= 0x0D))
            return IsNumeric(utf8);
    }
    return false;
}

void CellNumericCheck(TextGrid& grid, Progress* progress)
{
    const int cols = grid.colCount();
    const std::size_t rows = static_cast<std::size_t>(grid.rowCount() > 0 ? grid.rowCount() - 1 : 0);
    beginStage(progress, WorkStage::Checking, rows);
    // Rows are counted in batches, so that a table of a million short rows does not count each one.
    constexpr std::size_t kBatch = 4096;
    parallelFor(rows, static_cast<std::size_t>(cols), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if ((i - begin) % kBatch == kBatch - 1)
                advance(progress, kBatch);
            const int r = static_cast<int>(i) + 1;
            for (int c = 1; c < cols; ++c)
                if (!grid.isErrorMarker(c, r) && !isNumericFast(grid.cellUtf8(c, r)))
                    grid.setErrorMarker(c, r);
        }
        advance(progress, (end - begin) % kBatch);
    });
}

long long countErrorMarkers(const TextGrid& grid)
{
    const int cols = grid.colCount();
    const std::size_t rows = static_cast<std::size_t>(grid.rowCount() > 0 ? grid.rowCount() - 1 : 0);
    std::atomic<long long> total{0};
    parallelFor(rows, static_cast<std::size_t>(cols), [&](std::size_t begin, std::size_t end) {
        long long found = 0;
        for (std::size_t i = begin; i < end; ++i)
            for (int c = 1; c < cols; ++c)
                found += grid.isErrorMarker(c, static_cast<int>(i) + 1) ? 1 : 0;
        total += found;
    });
    return total;
}

} // namespace rilo
