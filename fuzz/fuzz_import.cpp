// libFuzzer target: arbitrary bytes through decoding, splitting, import, validation and the analysis.
//
// The first byte chooses the options (bit 0: tab instead of comma, bit 1: the first line holds no
// labels, bit 2: the first field holds labels); the rest is the file. A Failure is an answer the user
// sees and so is fine; any other exception, a crash, a sanitizer report or a broken invariant below
// is a bug.
//
// With RILO_FUZZ_TILE=1 every input is also repeated past 2 MiB and imported again: only texts that
// long are cut into runs read in parallel, and the copy must give the small table row for row.

#include "analysis/Results.h"
#include "core/Workbook.h"
#include "core/Failure.h"
#include "table/Import.h"
#include "analysis/NumberText.h"
#include "table/NumericCheck.h"
#include "table/GridSource.h"
#include "table/TextGrid.h"
#include "table/TextReading.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <sched.h>

namespace {

// The analysis grows with the square of the column count; a line of a few thousand commas would only
// measure memory, and very wide tables are rilo-analyze's stress test, not this target's.
constexpr int kMaxAnalysedCols = 512;

// Import reads a text in one run below 2 MiB.
constexpr std::size_t kTiledSize = std::size_t{2} << 20;

bool g_tile = false;

[[noreturn]] void broken(const char* what, std::string_view detail)
{
    std::fprintf(stderr, "invariant broken: %s [%.*s]\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

// The expected table, built the plain way from the splitting functions, one line after another:
// import places lines in parallel runs, and this is what catches a line put in the wrong row.
// Every field also checks the fast numeric test against PCRE2.
void checkAgainstReference(const rilo::TextGrid& data, std::string_view text, char delimiter,
                           const rilo::ImportOptions& options)
{
    const int o = options.firstLineHoldsLabels ? 0 : 1;
    const int q = options.firstFieldHoldsLabels ? 0 : 1;
    const std::vector<std::string_view> lines = rilo::splitLines(rilo::untilNul(text));
    std::vector<std::vector<std::string>> fields;
    fields.reserve(lines.size());
    std::size_t widest = 0;
    for (std::string_view line : lines) {
        fields.push_back(rilo::splitFields(line, delimiter));
        widest = std::max(widest, fields.back().size());
    }
    const std::size_t rows = std::max<std::size_t>(2, lines.size() + static_cast<std::size_t>(o));
    const std::size_t cols = std::max<std::size_t>(2, widest + static_cast<std::size_t>(q));
    if (static_cast<std::size_t>(data.rowCount()) != rows ||
        static_cast<std::size_t>(data.colCount()) != cols)
        broken("table size differs from the line and field counts", {});

    std::vector<bool> written(rows * cols, false);
    for (std::size_t k = 0; k < fields.size(); ++k)
        for (std::size_t j = 0; j < fields[k].size(); ++j) {
            const int c = static_cast<int>(j) + q;
            const int r = static_cast<int>(k) + o;
            written[static_cast<std::size_t>(r) * cols + static_cast<std::size_t>(c)] = true;
            const std::string_view trimmed = rilo::trimField(fields[k][j]);
            const bool numeric = rilo::IsNumeric(trimmed);
            if (rilo::isNumericFast(trimmed) != numeric)
                broken("isNumericFast differs from IsNumeric", trimmed);
            const bool dataCell = c >= 1 && r >= 1;
            const std::string_view expected = dataCell && !numeric ? rilo::TextGrid::kErrorMarker : trimmed;
            if (data.cellUtf8(c, r) != expected)
                broken("a cell differs from its field", trimmed);
        }

    std::string name;
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) {
            if (written[r * cols + c])
                continue;
            std::string_view expected;
            if (r == 0 && c >= 1 && o == 1) {
                name = "\xE5\x88\x97" + std::to_string(c); // 列
                expected = name;
            } else if (c == 0 && r >= 1 && q == 1) {
                name = "\xE8\xA1\x8C" + std::to_string(r); // 行
                expected = name;
            } else if (r >= 1 && c >= 1) {
                expected = rilo::TextGrid::kErrorMarker;
            }
            if (data.cellUtf8(static_cast<int>(c), static_cast<int>(r)) != expected)
                broken("a cell no field reached holds the wrong text",
                       data.cellUtf8(static_cast<int>(c), static_cast<int>(r)));
        }
}

void checkValidated(const rilo::TextGrid& data)
{
    if (data.colCount() < 2 || data.rowCount() < 2)
        broken("table smaller than 2 by 2", {});
    for (int r = 1; r < data.rowCount(); ++r)
        for (int c = 1; c < data.colCount(); ++c)
            if (!data.isErrorMarker(c, r) && !rilo::IsNumeric(data.cellUtf8(c, r)))
                broken("a data cell survived validation without being numeric", data.cellUtf8(c, r));
}

// Every computed text parses back to a value that formats to the same text.
void checkResultTexts(const rilo::GridSource& grid, int firstDataRow, int lastDataRow)
{
    std::string scratch;
    for (int r = firstDataRow; r <= lastDataRow && r < grid.rowCount(); ++r)
        for (int c = 1; c < grid.colCount(); ++c) {
            const std::string_view text = grid.cellText(c, r, scratch);
            if (text.empty())
                continue;
            if (rilo::formatNumber(rilo::parseNumber(text)) != text)
                broken("a result text does not read back to itself", text);
        }
}

void checkResults(const rilo::TextGrid& data, const rilo::AnalysisResults& results)
{
    const rilo::GridSource& stats = *results.statistics;
    const rilo::GridSource& cov = *results.covariance;
    const rilo::GridSource& corr = *results.correlation;
    const int C = data.colCount();
    if (stats.colCount() != C || stats.rowCount() != 5)
        broken("statistics grid of the wrong size", {});
    const int matrix = C - 1 > 1 ? C - 1 : 1;
    if (cov.colCount() != matrix || cov.rowCount() != matrix || corr.colCount() != matrix ||
        corr.rowCount() != matrix)
        broken("matrix grid of the wrong size", {});
    checkResultTexts(stats, 1, 4);
    checkResultTexts(cov, 1, cov.rowCount() - 1);
    checkResultTexts(corr, 1, corr.rowCount() - 1);
}

// The text (up to its NUL, ending in a line break) repeated past 2 MiB must import as the small table
// repeated: line k of copy m in the row of line m * L + k, with automatic labels counting on.
// (Validation does not depend on the row, so a data cell of the copy is its cell in the small table.)
void checkTiled(std::string_view text, char delimiter, const rilo::ImportOptions& options,
                const rilo::TextGrid& small)
{
    std::string once(rilo::untilNul(text));
    if (once.empty())
        return;
    if (once.back() != '\n')
        once.push_back('\n');
    const std::size_t linesPerCopy = rilo::splitLines(once).size();
    std::string tiled;
    tiled.reserve(kTiledSize + once.size());
    while (tiled.size() <= kTiledSize)
        tiled += once;
    const std::size_t copies = tiled.size() / once.size();
    const rilo::TextGrid big = rilo::importText(std::move(tiled), delimiter, options);

    const int o = options.firstLineHoldsLabels ? 0 : 1;
    const int q = options.firstFieldHoldsLabels ? 0 : 1;
    if (static_cast<std::size_t>(big.rowCount()) != std::max<std::size_t>(2, copies * linesPerCopy + o) ||
        big.colCount() != small.colCount())
        broken("the repeated text gives a table of the wrong size", {});
    std::string label;
    for (int r = 0; r < big.rowCount(); ++r) {
        const int smallRow =
            r == 0 ? 0 : static_cast<int>((static_cast<std::size_t>(r - o)) % linesPerCopy) + o;
        for (int c = 0; c < big.colCount(); ++c) {
            std::string_view expected = small.cellUtf8(c, smallRow);
            // With the heading line inside the text, its later copies are data rows and get validated.
            if (r >= 1 && c >= 1 && smallRow == 0 && !rilo::IsNumeric(expected))
                expected = rilo::TextGrid::kErrorMarker;
            if (c == 0 && r >= 1 && q == 1) {
                label = "\xE8\xA1\x8C" + std::to_string(r); // 行
                expected = label;
            }
            if (big.cellUtf8(c, r) != expected)
                broken("a row of the repeated text differs from the small table", big.cellUtf8(c, r));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_tile = std::getenv("RILO_FUZZ_TILE") != nullptr && std::getenv("RILO_FUZZ_TILE")[0] == '1';
    if (g_tile) {
        // The coverage hooks share their tables between threads, so the import's worker threads would
        // fight over them from every core; on one core they only take turns.
        cpu_set_t one;
        CPU_ZERO(&one);
        const int cpu = sched_getcpu();
        CPU_SET(cpu >= 0 ? cpu : 0, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t choice = bytes[0];
    const char delimiter = (choice & 1) ? '\t' : ',';
    rilo::ImportOptions options;
    options.firstLineHoldsLabels = (choice & 2) == 0;
    options.firstFieldHoldsLabels = (choice & 4) != 0;

    rilo::Workbook book;
    const std::shared_ptr<const rilo::TextGrid> start = book.table();
    const std::string input(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    // Grid text is turned into UTF-16 in place, in room for a unit a byte, whatever the bytes.
    if (rilo::fromGridText(input).size() > static_cast<qsizetype>(input.size()))
        broken("grid text longer in UTF-16 than in bytes", {});
    try {
        book.openBytes(input, delimiter, options);
    } catch (const rilo::Failure&) {
        // An encoding error: the user is told, and the table is the one held before.
        if (book.table() != start)
            broken("a failed read replaced the table", {});
        return 0;
    }
    const rilo::TextGrid& data = *book.table();
    const std::string copy = rilo::decodeFileBytes(input);
    // A long Windows-31J file is decoded in pieces; wherever they end, the text is the same.
    if (!rilo::isValidUtf8(input) && copy == rilo::decodeWindows31J(input) &&
        rilo::decodeWindows31J(input, 1 + choice % 7) != copy)
        broken("Windows-31J pieces changed the text", {});
    checkAgainstReference(data, copy, delimiter, options);
    checkValidated(data);
    if (g_tile)
        checkTiled(copy, delimiter, options, data);
    book.validate();
    checkValidated(*book.table());
    if (data.colCount() > kMaxAnalysedCols)
        return 0;
    try {
        book.analyze();
    } catch (const rilo::Failure&) {
        // An unreadable number or an overflow: the user is told, nothing breaks.
        return 0;
    }
    checkResults(*book.table(), book.results());
    return 0;
}
