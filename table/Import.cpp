#include "table/Import.h"

#include "core/Failure.h"
#include "table/FieldScan.h"
#include "table/NumericCheck.h"
#include "core/Parallel.h"
#include "core/Progress.h"
#include "table/TextReading.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <vector>

namespace rilo {

namespace {

// A run of whole lines of the text, read by one thread.
struct Chunk
{
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t lines = 0;
    std::size_t maxFields = 0;
    std::size_t firstLine = 0;
};

// Cuts the text into runs that each start at a line start: just after a LF (a break is CR, LF or
// CR LF, so whatever follows a LF begins a line).
std::vector<Chunk> cutIntoChunks(std::string_view text)
{
    const std::size_t wanted =
        std::max<std::size_t>(1, std::min<std::size_t>(workerCount() * 4, text.size() >> 20));
    std::vector<Chunk> chunks;
    std::size_t begin = 0;
    for (std::size_t k = 1; k <= wanted && begin < text.size(); ++k) {
        std::size_t end = text.size();
        if (k < wanted) {
            const std::size_t target = std::max(begin, text.size() * k / wanted);
            const std::size_t lf = text.find('\n', target);
            end = lf == std::string_view::npos ? text.size() : lf + 1;
        }
        chunks.push_back(Chunk{begin, end});
        begin = end;
    }
    return chunks;
}

// A field whose doubled quotation marks had to be collapsed: its text goes into the written buffer
// afterwards, on one thread.
struct UnquotedCell
{
    int col;
    int row;
    std::string text;
};

} // namespace

TextGrid importText(std::string text, char delimiter, const ImportOptions& options, Progress* progress)
{
    const int o = options.firstLineHoldsLabels ? 0 : 1;
    const int q = options.firstFieldHoldsLabels ? 0 : 1;

    std::vector<Chunk> chunks = cutIntoChunks(untilNul(text));
    // Both sweeps read every byte once.
    beginStage(progress, WorkStage::Reading, 2 * static_cast<std::uint64_t>(untilNul(text).size()));

    // First sweep: how many lines and how wide, so the table is laid out once.
    parallelFor(chunks.size(), 1 << 20, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) {
            Chunk& chunk = chunks[k];
            detail::scanLines(std::string_view(text).substr(chunk.begin, chunk.end - chunk.begin),
                              [&](std::string_view line) {
                                  std::size_t fields = 0;
                                  detail::scanLineFields(line, delimiter,
                                                         [&](const FieldSpan&) { ++fields; });
                                  chunk.maxFields = std::max(chunk.maxFields, fields);
                                  ++chunk.lines;
                              });
            advance(progress, chunk.end - chunk.begin);
        }
    });
    std::size_t lines = 0;
    std::size_t maxFields = 0;
    for (Chunk& chunk : chunks) {
        chunk.firstLine = lines;
        lines += chunk.lines;
        maxFields = std::max(maxFields, chunk.maxFields);
    }
    if (lines + static_cast<std::size_t>(o) > INT_MAX || maxFields + static_cast<std::size_t>(q) > INT_MAX)
        throw Failure(messages::tableTooLarge());
    const int rows = std::max(2, static_cast<int>(lines) + o);
    const int cols = std::max(2, static_cast<int>(maxFields) + q);

    TextGrid grid = TextGrid::fromPool(std::move(text), cols, rows);
    const std::string_view pool(grid.pool());

    // Second sweep: place every trimmed field as a slice of the pool.
    std::vector<std::vector<UnquotedCell>> unquoted(chunks.size());
    parallelFor(chunks.size(), 1 << 20, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) {
            const Chunk& chunk = chunks[k];
            int row = static_cast<int>(chunk.firstLine) + o;
            detail::scanLines(pool.substr(chunk.begin, chunk.end - chunk.begin), [&](std::string_view line) {
                int col = q;
                const std::size_t lineStart = static_cast<std::size_t>(line.data() - pool.data());
                detail::scanLineFields(line, delimiter, [&](const FieldSpan& f) {
                    const std::string_view raw = line.substr(f.begin, f.end - f.begin);
                    if (f.hasDoubledQuotes) {
                        std::string collapsed = unquoteField(raw);
                        unquoted[k].push_back(UnquotedCell{col, row, std::string(trimField(collapsed))});
                    } else {
                        const std::string_view trimmed = trimField(raw);
                        grid.setSlice(
                            col, row,
                            TextGrid::Slice{static_cast<std::uint32_t>(
                                                lineStart + f.begin +
                                                static_cast<std::size_t>(trimmed.data() - raw.data())),
                                            static_cast<std::uint32_t>(trimmed.size())});
                    }
                    ++col;
                });
                ++row;
            });
            advance(progress, chunk.end - chunk.begin);
        }
    });
    for (const auto& list : unquoted)
        for (const UnquotedCell& cell : list)
            grid.setCell(cell.col, cell.row, cell.text);

    if (o == 1)
        set_auto_rowname(grid);
    if (q == 1)
        set_auto_colname(grid);
    CellNumericCheck(grid, progress);
    return grid;
}

namespace {

// Written as bytes rather than through QString::arg: a million rows get their label this way.
std::string_view numberedName(std::string& buffer, std::string_view prefix, int n)
{
    buffer.assign(prefix);
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, n);
    buffer.append(digits, result.ptr);
    return buffer;
}

} // namespace

void set_auto_rowname(TextGrid& grid)
{
    std::string buffer;
    for (int c = 1; c < grid.colCount(); ++c)
        grid.setCell(c, 0, numberedName(buffer, "\xE5\x88\x97", c)); // 列
}

void set_auto_colname(TextGrid& grid)
{
    std::string buffer;
    for (int r = 1; r < grid.rowCount(); ++r)
        grid.setCell(0, r, numberedName(buffer, "\xE8\xA1\x8C", r)); // 行
}

} // namespace rilo
