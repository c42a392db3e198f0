/*
 * Decides which cells hold plain numbers and marks the rest in the grid. Validation splits the
 * data rows over threads and runs the byte scan on each unmarked cell; the scan turns to the
 * shared pattern only for a leftover line break or non-ASCII byte. A mark is one bit beside the
 * cell's position, so the text itself stays. The marker count reads those bits alone, so
 * validation has to run first.
 */
#include "table/NumericCheck.h"

#include "core/Parallel.h"
#include "core/Progress.h"
#include "table/NumericScan.h"
#include "table/TextGrid.h"

// Must stand before the include: it maps the unsuffixed PCRE2 names to the 8-bit library.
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
        // Malformed UTF-8 then simply fails to match instead of raising an error.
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
        // One pair of offsets is enough, as only the return code is read.
        thread_local MatchData match{pcre2_match_data_create(1, nullptr)};
        const int rc = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                   PCRE2_NOTEMPTY, match.data, nullptr);
        // Zero counts as a match: "12.5" sets the group, which one pair cannot hold, so PCRE2
        // returns 0, while "12" returns 1.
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
    return detail::numericCell(utf8);
}

void CellNumericCheck(TextGrid& grid, Progress* progress)
{
    const int cols = grid.colCount();
    const std::size_t rows = static_cast<std::size_t>(grid.rowCount() > 0 ? grid.rowCount() - 1 : 0);
    beginStage(progress, WorkStage::Checking, rows);
    if (grid.m_validated || cols < 2) {
        advance(progress, rows);
        grid.m_validated = true;
        return;
    }
    // Rows are counted in batches, so that a table of a million short rows does not count each one.
    constexpr std::size_t kBatch = 4096;
    parallelFor(rows, static_cast<std::size_t>(cols), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            // A range of 10000 rows reports 4096 twice here and the remaining 1808 after the loop.
            if ((i - begin) % kBatch == kBatch - 1)
                advance(progress, kBatch);
            const int r = static_cast<int>(i) + 1;
            const std::uint32_t base = grid.m_rowBase[static_cast<std::size_t>(r)];
            if (base & TextGrid::kGeneralRow) {
                for (int c = 1; c < cols; ++c)
                    if (!grid.isErrorMarker(c, r) && !detail::numericCell(grid.cellUtf8(c, r)))
                        grid.setErrorMarker(c, r);
                continue;
            }
            // A compact row: its cells one after the other, each starting just after the previous one.
            std::uint16_t* ends = grid.m_ends.data() + grid.index(0, r);
            const char* row = grid.m_pool.data() + base;
            // From here begin is an offset within the row and hides the range's begin. With ends
            // 3, 6, 9 the label is bytes 0-2, and the cells are bytes 4-5 and 7-8.
            std::uint32_t begin = (ends[0] & TextGrid::kEndMask) + 1u;
            for (int c = 1; c < cols; ++c) {
                const std::uint32_t e = ends[c];
                // With the error bit clear, e is the plain end offset. An empty cell has e equal
                // to begin and is marked.
                if (!(e & TextGrid::kErrorBit) &&
                    !detail::numericCell(std::string_view(row + begin, e - begin)))
                    ends[c] = static_cast<std::uint16_t>(e | TextGrid::kErrorBit);
                begin = (e & TextGrid::kEndMask) + 1u;
            }
        }
        advance(progress, (end - begin) % kBatch);
    });
    // Reached only when no range threw, so a cancelled check runs again in full next time, passing
    // over cells already marked.
    grid.m_validated = true;
}

long long countErrorMarkers(const TextGrid& grid)
{
    const int cols = grid.colCount();
    const std::size_t rows = static_cast<std::size_t>(grid.rowCount() > 0 ? grid.rowCount() - 1 : 0);
    std::atomic<long long> total{0};
    parallelFor(rows, static_cast<std::size_t>(cols), [&](std::size_t begin, std::size_t end) {
        // Counted locally and added once per range, so threads seldom touch the shared total.
        long long found = 0;
        for (std::size_t i = begin; i < end; ++i)
            for (int c = 1; c < cols; ++c)
                found += grid.isErrorMarker(c, static_cast<int>(i) + 1) ? 1 : 0;
        total += found;
    });
    return total;
}

} // namespace rilo
