#include "table/Import.h"

#include "core/Failure.h"
#include "core/Parallel.h"
#include "core/Progress.h"
#include "table/FieldScan.h"
#include "table/NumericScan.h"
#include "table/TextReading.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // Where the first NUL of the run is (it ends the whole text), or npos.
    std::size_t nul = std::string_view::npos;
};

// Cuts the text into runs that each start at a line start: just after a LF, or after a CR that no LF
// follows.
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
            const std::size_t brk = text.find_first_of("\r\n", target);
            if (brk != std::string_view::npos)
                end = text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n' ? brk + 2 : brk + 1;
        }
        chunks.push_back(Chunk{begin, end});
        begin = end;
    }
    return chunks;
}

// Which of 64 bytes are the delimiter, a quotation mark, CR, LF and NUL, one bit each.
struct ByteMasks
{
    std::uint64_t delimiter = 0;
    std::uint64_t quote = 0;
    std::uint64_t cr = 0;
    std::uint64_t lf = 0;
    std::uint64_t nul = 0;
};

ByteMasks byteMasks(const char* p, std::size_t n, char delimiter)
{
    ByteMasks m;
#if defined(__SSE2__)
    if (n >= 64) {
        const __m128i d = _mm_set1_epi8(delimiter);
        const __m128i qu = _mm_set1_epi8('"');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i zero = _mm_setzero_si128();
        auto bits = [](__m128i hit, int k) {
            return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hit))) << (16 * k);
        };
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            m.delimiter |= bits(_mm_cmpeq_epi8(v, d), k);
            m.quote |= bits(_mm_cmpeq_epi8(v, qu), k);
            m.cr |= bits(_mm_cmpeq_epi8(v, cr), k);
            m.lf |= bits(_mm_cmpeq_epi8(v, lf), k);
            m.nul |= bits(_mm_cmpeq_epi8(v, zero), k);
        }
        return m;
    }
#endif
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 64); ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        const char c = p[i];
        m.delimiter |= c == delimiter ? bit : 0;
        m.quote |= c == '"' ? bit : 0;
        m.cr |= c == '\r' ? bit : 0;
        m.lf |= c == '\n' ? bit : 0;
        m.nul |= c == '\0' ? bit : 0;
    }
    return m;
}

// Finds, 64 bytes at a time, the bytes that matter to splitting: the delimiter, the quotation mark,
// CR, LF and NUL. Everything else is field text, so a line of short numbers costs a few steps per field.
class StructuralScanner final
{
public:
    StructuralScanner(const char* text, std::size_t begin, std::size_t end, char delimiter)
        : m_text(text), m_end(end), m_block(begin), m_delimiter(delimiter)
    {
        load();
    }

    // The position of the next such byte not reported yet, or the end.
    std::size_t next()
    {
        while (m_mask == 0) {
            m_block += 64;
            if (m_block >= m_end)
                return m_end;
            load();
        }
        const std::size_t p = m_block + static_cast<std::size_t>(__builtin_ctzll(m_mask));
        m_mask &= m_mask - 1;
        return p;
    }

    // Forgets the bytes before pos (which lies after the last one reported).
    void skipTo(std::size_t pos)
    {
        if (pos - m_block < 64) {
            m_mask &= ~std::uint64_t{0} << (pos - m_block);
        } else {
            m_block = pos;
            load();
        }
    }

private:
    void load()
    {
        m_mask = 0;
        if (m_block >= m_end)
            return;
#if defined(__SSE2__)
        if (m_end - m_block >= 64) {
            const __m128i d = _mm_set1_epi8(m_delimiter);
            const __m128i qu = _mm_set1_epi8('"');
            const __m128i cr = _mm_set1_epi8('\r');
            const __m128i lf = _mm_set1_epi8('\n');
            const __m128i zero = _mm_setzero_si128();
            for (int k = 0; k < 4; ++k) {
                const __m128i v =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_text + m_block + 16 * k));
                const __m128i hit =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, d), _mm_cmpeq_epi8(v, qu)),
                                 _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                              _mm_cmpeq_epi8(v, zero)));
                m_mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hit)))
                          << (16 * k);
            }
            return;
        }
#endif
        // The last bytes of the run (or no SSE2): the same bits, one mask at a time.
        const ByteMasks m = byteMasks(m_text + m_block, m_end - m_block, m_delimiter);
        m_mask = m.delimiter | m.quote | m.cr | m.lf | m.nul;
    }

    const char* m_text;
    std::size_t m_end;
    std::size_t m_block;
    std::uint64_t m_mask = 0;
    char m_delimiter;
};

// The position after the line break at pos (CR, LF or CR LF), within end.
std::size_t afterBreak(const char* text, std::size_t pos, std::size_t end)
{
    const char c = text[pos++];
    if (c == '\r' && pos < end && text[pos] == '\n')
        ++pos;
    return pos;
}

std::size_t fieldCount(std::string_view line, char delimiter)
{
    std::size_t fields = 0;
    detail::scanLineFields(line, delimiter, [&](const FieldSpan&) { ++fields; });
    return fields;
}

// Set bits of x, without the library call the baseline instruction set would need for it.
unsigned bitCount(std::uint64_t x)
{
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<unsigned>((x * 0x0101010101010101ull) >> 56);
}

// The bits from `from` (0 … 64) up to, not including, `to` (0 … 63).
std::uint64_t bitRange(unsigned from, unsigned to)
{
    const std::uint64_t below = (std::uint64_t{1} << to) - 1;
    return from >= 64 ? 0 : below & (~std::uint64_t{0} << from);
}

// First sweep over one run: how many lines and how many fields the widest has; stops at a NUL. Works a
// line at a time from the masks of 64 bytes: a line without quotation marks has one field more than it
// has delimiters (an empty line none); a line with one is split in full.
void measureChunk(const char* text, Chunk& chunk, char delimiter, Progress* progress)
{
    std::size_t end = chunk.end;
    std::size_t lineStart = chunk.begin;
    std::size_t delimiters = 0; // in the current line, before the current block
    bool quoted = false;
    bool crAtBlockEnd = false;
    std::size_t reported = chunk.begin;
    auto finishLine = [&](std::size_t lineEnd) {
        const std::string_view line(text + lineStart, lineEnd - lineStart);
        const std::size_t fields = line.empty() ? 0 : quoted ? fieldCount(line, delimiter) : delimiters + 1;
        chunk.maxFields = std::max(chunk.maxFields, fields);
        ++chunk.lines;
    };
    for (std::size_t block = chunk.begin; block < end; block += 64) {
        ByteMasks m = byteMasks(text + block, end - block, delimiter);
        std::uint64_t inside =
            end - block >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (end - block)) - 1;
        if (m.nul & inside) {
            // The text ends at its first NUL.
            const unsigned at = static_cast<unsigned>(__builtin_ctzll(m.nul & inside));
            chunk.nul = block + at;
            end = block + at;
            inside = (std::uint64_t{1} << at) - 1;
        }
        m.delimiter &= inside;
        m.quote &= inside;
        m.cr &= inside;
        m.lf &= inside;
        // A line ends at a CR, or at a LF that no CR comes just before (CR LF ends one line, at its CR).
        std::uint64_t breaks = m.cr | (m.lf & ~((m.cr << 1) | (crAtBlockEnd ? 1u : 0u)));
        crAtBlockEnd = (m.cr >> 63) != 0;
        // Where the current line's bytes start in this block (beyond 63: not in this block).
        std::size_t from = lineStart > block ? lineStart - block : 0;
        while (breaks) {
            const unsigned at = static_cast<unsigned>(__builtin_ctzll(breaks));
            breaks &= breaks - 1;
            const std::uint64_t range = bitRange(static_cast<unsigned>(from), at);
            delimiters += bitCount(m.delimiter & range);
            quoted = quoted || (m.quote & range) != 0;
            finishLine(block + at);
            lineStart = afterBreak(text, block + at, end);
            from = lineStart - block;
            delimiters = 0;
            quoted = false;
        }
        const std::uint64_t rest =
            bitRange(static_cast<unsigned>(from), 63) | (from <= 63 ? std::uint64_t{1} << 63 : 0);
        delimiters += bitCount(m.delimiter & rest);
        quoted = quoted || (m.quote & rest) != 0;
        if (block + 64 - reported >= (std::size_t{1} << 20)) {
            advance(progress, block + 64 - reported);
            reported = block + 64;
        }
    }
    // The last line, when no break ends it.
    if (lineStart < end)
        finishLine(end);
    if (chunk.nul != std::string_view::npos)
        chunk.end = chunk.nul;
    advance(progress, chunk.end > reported ? chunk.end - reported : 0);
}

// A field whose doubled quotation marks had to be collapsed: its text goes into the written buffer
// afterwards, on one thread.
struct UnquotedCell
{
    int col;
    int row;
    std::string text;
};

// What one run left for the serial part: its general rows (the lines that do not fit the compact form)
// and the fields with doubled quotation marks.
struct ChunkRows
{
    std::vector<TextGrid::Slice> general;
    std::vector<int> generalRows;
    std::vector<UnquotedCell> unquoted;
};

} // namespace

namespace detail {

// Lays out an imported grid: the cell arrays are made once, uninitialised, and each run of lines fills its
// own rows on its own thread, which validates each data cell as it places it.
class GridBuilder final
{
public:
    GridBuilder(std::string text, int cols, int rows, int o, int q, char delimiter)
        : m_grid(0, 0), m_o(o), m_q(q), m_delimiter(delimiter)
    {
        if (text.size() > TextGrid::kMaxPoolBytes)
            throw Failure(messages::tableTooLarge());
        if (cols < 0 || rows < 0 ||
            static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows) > (std::size_t{1} << 28))
            throw Failure(messages::tableTooLarge());
        m_grid.m_pool = std::move(text);
        m_grid.m_cols = cols;
        m_grid.m_rows = rows;
        m_grid.m_rowBase = BigArray<std::uint32_t>(static_cast<std::size_t>(rows));
        m_grid.m_ends =
            BigArray<std::uint16_t>(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
        m_text = m_grid.m_pool.data();
        m_poolSize = m_grid.m_pool.size();
    }

    const char* text() const { return m_text; }

    // Fills the rows of one run; runs write disjoint rows, so they can run on several threads.
    void fillChunk(const Chunk& chunk, ChunkRows& out, Progress* progress);

    // The rows no line reached, the general rows of every run, the unquoted fields, the automatic names.
    TextGrid finish(std::size_t lines, std::vector<ChunkRows>& runs);

private:
    [[gnu::always_inline]] bool placeCompact(std::uint16_t* ends, int col, std::size_t s, std::size_t e,
                                             std::size_t base, int row) const;
    bool finishCompact(std::uint16_t* ends, int col, std::size_t base, int row);
    void fillGeneral(std::string_view line, int row, ChunkRows& out);
    bool validates(int col, int row) const { return col >= 1 && row >= 1; }

    TextGrid m_grid;
    const char* m_text = nullptr;
    std::size_t m_poolSize = 0;
    int m_o;
    int m_q;
    char m_delimiter;
};

void GridBuilder::fillChunk(const Chunk& chunk, ChunkRows& out, Progress* progress)
{
    const std::size_t end = chunk.end;
    const char* const text = m_text;
    const char delimiter = m_delimiter;
    StructuralScanner scanner(text, chunk.begin, end, delimiter);
    std::size_t pos = chunk.begin;
    std::size_t reported = pos;
    int row = static_cast<int>(chunk.firstLine) + m_o;
    // The first sweep counted exactly these lines; the bound only keeps a disagreement from writing
    // outside the table.
    const int lastRow = static_cast<int>(chunk.firstLine + chunk.lines) + m_o;
    while (pos < end && row < lastRow) {
        const std::size_t lineStart = pos;
        // Column 0 of a row whose first field goes to column 1 is an empty cell just before the line.
        bool compact = !(m_q == 1 && lineStart == 0);
        const std::size_t base = lineStart - static_cast<std::size_t>(compact ? m_q : 0);
        std::uint16_t* ends = m_grid.m_ends.data() + m_grid.index(0, row);
        if (m_q == 1)
            ends[0] = 0;
        int col = m_q;
        std::size_t fieldStart = pos;
        std::size_t p;
        while (true) {
            p = scanner.next();
            if (p >= end) {
                p = end;
                break;
            }
            const char c = text[p];
            if (c == delimiter) {
                compact = compact && placeCompact(ends, col++, fieldStart, p, base, row);
                fieldStart = p + 1;
                // Bytes after a delimiter that belong to no field need the full splitter.
                if (fieldStart < end && static_cast<unsigned char>(text[fieldStart]) >= 0x80 &&
                    detail::skippedAfterDelimiter(std::string_view(text + fieldStart, end - fieldStart)) != 0)
                    compact = false;
            } else if (c == '"') {
                // A quoted field needs the full splitter; a quotation mark inside a field is text.
                if (p == fieldStart)
                    compact = false;
            } else {
                break;
            }
        }
        if (compact && p > lineStart)
            compact = placeCompact(ends, col++, fieldStart, p, base, row);
        if (!compact || !finishCompact(ends, col, base, row))
            fillGeneral(std::string_view(text + lineStart, p - lineStart), row, out);
        ++row;
        if (p >= end)
            break;
        pos = afterBreak(text, p, end);
        scanner.skipTo(pos);
        if (pos - reported >= (std::size_t{1} << 20)) {
            advance(progress, pos - reported);
            reported = pos;
        }
    }
    advance(progress, chunk.end - reported);
}

// One field [s, e) of a compact row: false when it cannot be one (it has to be trimmed, or the row is
// too long for two-byte ends).
inline bool GridBuilder::placeCompact(std::uint16_t* ends, int col, std::size_t s, std::size_t e,
                                      std::size_t base, int row) const
{
    if (e - base > TextGrid::kEndMask)
        return false;
    if (e > s &&
        (static_cast<unsigned char>(m_text[s]) <= 0x20 || static_cast<unsigned char>(m_text[e - 1]) <= 0x20))
        return false;
    const std::string_view cell(m_text + s, e - s);
    bool error;
    if (!validates(col, row))
        error = cell == TextGrid::kErrorMarker;
    else if (s + 16 <= m_poolSize)
        error = !detail::numericCellInBuffer(cell.data(), cell.size());
    else
        error = !detail::numericCell(cell);
    ends[col] = static_cast<std::uint16_t>((e - base) | (error ? TextGrid::kErrorBit : 0u));
    return true;
}

// The cells the line did not reach: empty, each one byte further on; then the row is placed.
bool GridBuilder::finishCompact(std::uint16_t* ends, int col, std::size_t base, int row)
{
    const int cols = m_grid.m_cols;
    if (col == 0) {
        ends[0] = 0;
        col = 1;
    }
    std::size_t last = ends[col - 1] & TextGrid::kEndMask;
    if (col < cols) {
        const std::size_t missing = static_cast<std::size_t>(cols - col);
        if (last + missing > TextGrid::kEndMask || base + last + missing > m_grid.m_pool.size())
            return false;
        for (; col < cols; ++col) {
            ++last;
            ends[col] = static_cast<std::uint16_t>(last | (validates(col, row) ? TextGrid::kErrorBit : 0u));
        }
    }
    m_grid.m_rowBase[static_cast<std::size_t>(row)] = static_cast<std::uint32_t>(base);
    return true;
}

void GridBuilder::fillGeneral(std::string_view line, int row, ChunkRows& out)
{
    const int cols = m_grid.m_cols;
    const std::size_t first = out.general.size();
    out.general.resize(first + static_cast<std::size_t>(cols));
    TextGrid::Slice* cells = out.general.data() + first;
    // A cell that is not numeric shows the error marker over the text it had.
    static constexpr TextGrid::Slice kEmptyMarked{TextGrid::kWrittenBit, TextGrid::kMarkedBit};
    int col = m_q;
    const std::size_t lineStart = static_cast<std::size_t>(line.data() - m_text);
    detail::scanLineFields(line, m_delimiter, [&](const FieldSpan& f) {
        const std::string_view raw = line.substr(f.begin, f.end - f.begin);
        if (f.hasDoubledQuotes) {
            std::string collapsed = unquoteField(raw);
            out.unquoted.push_back(UnquotedCell{col, row, std::string(trimField(collapsed))});
        } else {
            const std::string_view trimmed = trimField(raw);
            const std::uint32_t marked =
                validates(col, row) && !detail::numericCell(trimmed) ? TextGrid::kMarkedBit : 0u;
            if (trimmed.empty())
                cells[col] = TextGrid::Slice{TextGrid::kWrittenBit, marked};
            else
                cells[col] = TextGrid::Slice{
                    static_cast<std::uint32_t>(lineStart + f.begin +
                                               static_cast<std::size_t>(trimmed.data() - raw.data())),
                    static_cast<std::uint32_t>(trimmed.size()) | marked};
        }
        ++col;
    });
    for (; col < cols; ++col)
        if (validates(col, row))
            cells[col] = kEmptyMarked;
    out.generalRows.push_back(row);
    m_grid.m_rowBase[static_cast<std::size_t>(row)] =
        TextGrid::kGeneralRow | static_cast<std::uint32_t>(first / static_cast<std::size_t>(cols));
}

TextGrid GridBuilder::finish(std::size_t lines, std::vector<ChunkRows>& runs)
{
    TextGrid& g = m_grid;
    const std::size_t ucols = static_cast<std::size_t>(g.m_cols);
    std::size_t generalCount = 0;
    for (const ChunkRows& run : runs)
        generalCount += run.general.size();
    g.m_general.reserve(generalCount + 2 * ucols);
    // Each run numbered its general rows from 0: they now follow each other.
    for (ChunkRows& run : runs) {
        const std::uint32_t shift = static_cast<std::uint32_t>(g.m_general.size() / ucols);
        for (int r : run.generalRows)
            g.m_rowBase[static_cast<std::size_t>(r)] += shift;
        g.m_general.insert(g.m_general.end(), run.general.begin(), run.general.end());
        std::vector<TextGrid::Slice>().swap(run.general);
    }
    auto emptyRow = [&](int r) {
        g.m_rowBase[static_cast<std::size_t>(r)] =
            TextGrid::kGeneralRow | static_cast<std::uint32_t>(g.m_general.size() / ucols);
        g.m_general.resize(g.m_general.size() + ucols);
        if (r >= 1)
            for (int c = 1; c < g.m_cols; ++c)
                g.m_general[g.generalIndex(g.m_rowBase[static_cast<std::size_t>(r)], c)] =
                    TextGrid::Slice{TextGrid::kWrittenBit, TextGrid::kMarkedBit};
    };
    if (m_o == 1)
        emptyRow(0);
    for (int r = static_cast<int>(lines) + m_o; r < g.m_rows; ++r)
        emptyRow(r);

    for (const ChunkRows& run : runs)
        for (const UnquotedCell& cell : run.unquoted) {
            g.setCell(cell.col, cell.row, cell.text);
            if (validates(cell.col, cell.row) && !detail::numericCell(cell.text))
                g.setErrorMarker(cell.col, cell.row);
        }
    if (m_o == 1)
        set_auto_rowname(g);
    if (m_q == 1)
        set_auto_colname(g);
    g.m_validated = true;
    return std::move(g);
}

} // namespace detail

TextGrid importText(std::string text, char delimiter, const ImportOptions& options, Progress* progress)
{
    const int o = options.firstLineHoldsLabels ? 0 : 1;
    const int q = options.firstFieldHoldsLabels ? 0 : 1;

    // Both sweeps read every byte once.
    beginStage(progress, WorkStage::Reading, 2 * static_cast<std::uint64_t>(text.size()));
    std::vector<Chunk> chunks = cutIntoChunks(text);

    // First sweep: how many lines and how wide, so the table is laid out once.
    parallelFor(chunks.size(), 1 << 20, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k)
            measureChunk(text.data(), chunks[k], delimiter, progress);
    });
    // A NUL ends the whole text: the runs after the first one that holds a NUL are dropped.
    for (std::size_t k = 0; k < chunks.size(); ++k)
        if (chunks[k].nul != std::string_view::npos) {
            chunks.resize(k + 1);
            break;
        }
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

    detail::GridBuilder builder(std::move(text), cols, rows, o, q, delimiter);

    // Second sweep: place every trimmed field, validating the data cells on the way.
    std::vector<ChunkRows> runs(chunks.size());
    parallelFor(chunks.size(), 1 << 20, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k)
            builder.fillChunk(chunks[k], runs[k], progress);
    });
    TextGrid grid = builder.finish(lines, runs);
    // Validation happened while placing; this only reports the step as done.
    CellNumericCheck(grid, progress);
    return grid;
}

namespace {

// Written as bytes rather than through QString::arg: a hundred thousand columns get their name this way.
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
    // The labels are made when read, so a million rows cost nothing here.
    grid.setAutomaticRowLabels();
}

} // namespace rilo
