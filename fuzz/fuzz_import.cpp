// libFuzzer target: arbitrary bytes through decoding, splitting, import, validation and the analysis.
//
// The first byte chooses the options (bit 0: tab instead of comma, bit 1: the first line holds no
// labels, bit 2: the first field holds labels); the rest is the file. A Failure is an answer the user
// sees and so is fine; any other exception, a crash, a sanitizer report or a broken invariant
// below is a bug.

#include "Calc.h"
#include "Failure.h"
#include "Import.h"
#include "NumberText.h"
#include "NumericCheck.h"
#include "TextGrid.h"
#include "TextReading.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The analysis grows with the square of the column count; a line of a few thousand commas would only
// measure memory, and very wide tables are rilo-analyze's stress test, not this target's.
constexpr int kMaxAnalysedCols = 512;

[[noreturn]] void broken(const char* what, std::string_view detail)
{
    std::fprintf(stderr, "invariant broken: %s [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// The fast per-cell test must give PCRE2's answer for every trimmed field of the input.
void checkFastTestAgreesWithPattern(std::string_view text, char delimiter)
{
    for (std::string_view line : rilo::splitLines(rilo::untilNul(text)))
        for (const std::string& field : rilo::splitFields(line, delimiter)) {
            const std::string_view trimmed = rilo::trimField(field);
            if (rilo::isNumericFast(trimmed) != rilo::IsNumeric(trimmed))
                broken("isNumericFast differs from IsNumeric", trimmed);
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
void checkResultTexts(const rilo::TextGrid& grid, int firstDataRow, int lastDataRow)
{
    for (int r = firstDataRow; r <= lastDataRow && r < grid.rowCount(); ++r)
        for (int c = 1; c < grid.colCount(); ++c) {
            const std::string_view text = grid.cellUtf8(c, r);
            if (text.empty())
                continue;
            if (rilo::formatNumber(rilo::parseNumber(text)) != text)
                broken("a result text does not read back to itself", text);
        }
}

void checkResults(const rilo::TextGrid& data, const rilo::TextGrid& stats, const rilo::TextGrid& cov,
                  const rilo::TextGrid& corr)
{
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t choice = bytes[0];
    const char delimiter = (choice & 1) ? '\t' : ',';
    rilo::ImportOptions options;
    options.firstLineHoldsLabels = (choice & 2) == 0;
    options.firstFieldHoldsLabels = (choice & 4) != 0;

    try {
        std::string text = rilo::decodeFileBytes(std::string(reinterpret_cast<const char*>(bytes) + 1, size - 1));
        checkFastTestAgreesWithPattern(text, delimiter);
        rilo::TextGrid data = rilo::importText(std::move(text), delimiter, options);
        checkValidated(data);
        rilo::CellNumericCheck(data);
        checkValidated(data);
        if (data.colCount() > kMaxAnalysedCols)
            return 0;
        rilo::TextGrid stats;
        rilo::TextGrid cov;
        rilo::TextGrid corr;
        rilo::CalcAAA(data, stats, cov, corr);
        checkResults(data, stats, cov, corr);
    } catch (const rilo::Failure&) {
        // An encoding error, an unreadable number or an overflow: the user is told, nothing breaks.
    }
    return 0;
}
