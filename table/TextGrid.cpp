#include "table/TextGrid.h"

#include "core/Failure.h"

#include <cstring>
#include <limits>

namespace rilo {

namespace {

// The written buffer starts with the error marker, so that validation can point every bad cell at one copy.
constexpr TextGrid::Slice kErrorSlice{TextGrid::kWrittenBit,
                                      static_cast<std::uint32_t>(TextGrid::kErrorMarker.size())};
// 2^28 cells: 2 GiB of slices, beyond what a desktop table of this kind needs.
constexpr std::size_t kMaxCells = std::size_t{1} << 28;

void checkCellCount(int cols, int rows)
{
    if (cols < 0 || rows < 0 || static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows) > kMaxCells)
        throw Failure(messages::tableTooLarge());
}

} // namespace

TextGrid::TextGrid() : TextGrid(1, 1) {}

TextGrid::TextGrid(int colCount, int rowCount) : m_written(kErrorMarker)
{
    relayout(colCount, rowCount);
}

TextGrid TextGrid::fromPool(std::string pool, int cols, int rows)
{
    TextGrid grid(0, 0);
    if (pool.size() >= kWrittenBit)
        throw Failure(messages::tableTooLarge());
    grid.m_pool = std::move(pool);
    grid.relayout(cols, rows);
    return grid;
}

void TextGrid::setColCount(int cols)
{
    relayout(cols, m_rows);
}

void TextGrid::setRowCount(int rows)
{
    relayout(m_cols, rows);
}

void TextGrid::resize(int cols, int rows)
{
    relayout(cols, rows);
}

void TextGrid::relayout(int cols, int rows)
{
    checkCellCount(cols, rows);
    if (cols == m_cols) {
        m_cells.resize(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
        m_rows = rows;
        return;
    }
    std::vector<Slice> cells(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
    const int keepCols = std::min(cols, m_cols);
    const int keepRows = std::min(rows, m_rows);
    for (int r = 0; r < keepRows; ++r)
        for (int c = 0; c < keepCols; ++c)
            cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
                  static_cast<std::size_t>(c)] = m_cells[index(c, r)];
    m_cells = std::move(cells);
    m_cols = cols;
    m_rows = rows;
}

std::string_view TextGrid::cellUtf8(int col, int row) const
{
    const Slice s = m_cells[index(col, row)];
    return std::string_view(data(s), s.length);
}

std::string_view TextGrid::cellText(int col, int row, std::string&) const
{
    return cellUtf8(col, row);
}

QString TextGrid::cell(int col, int row) const
{
    return fromGridText(cellUtf8(col, row));
}

bool TextGrid::isErrorMarker(int col, int row) const
{
    const Slice s = m_cells[index(col, row)];
    if (s.length != kErrorMarker.size())
        return false;
    return s.offset == kErrorSlice.offset || cellUtf8(col, row) == kErrorMarker;
}

TextGrid::Slice TextGrid::append(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    if (utf8.size() >= kWrittenBit - m_written.size())
        throw Failure(messages::tableTooLarge());
    const Slice s{static_cast<std::uint32_t>(m_written.size()) | kWrittenBit,
                  static_cast<std::uint32_t>(utf8.size())};
    m_written.append(utf8);
    return s;
}

void TextGrid::setCell(int col, int row, std::string_view utf8)
{
    if (utf8 == kErrorMarker) {
        setErrorMarker(col, row);
        return;
    }
    m_cells[index(col, row)] = append(utf8);
}

void TextGrid::setCell(int col, int row, const QString& text)
{
    setCell(col, row, toGridText(text));
}

void TextGrid::setErrorMarker(int col, int row)
{
    m_cells[index(col, row)] = kErrorSlice;
}

void TextGrid::compact()
{
    std::string written(kErrorMarker);
    for (Slice& s : m_cells) {
        if (!(s.offset & kWrittenBit) || s.length == 0 || s.offset == kErrorSlice.offset)
            continue;
        const char* text = data(s);
        s.offset = static_cast<std::uint32_t>(written.size()) | kWrittenBit;
        written.append(text, s.length);
    }
    m_written = std::move(written);
}

std::size_t TextGrid::memoryBytes() const
{
    return m_pool.capacity() + m_written.capacity() + m_cells.capacity() * sizeof(Slice);
}

std::string toGridText(QStringView text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    const char16_t* p = text.utf16();
    const char16_t* end = p + text.size();
    while (p < end) {
        char32_t u = *p++;
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        if (u >= 0xD800 && u < 0xDC00 && p < end && *p >= 0xDC00 && *p < 0xE000)
            u = 0x10000 + ((u - 0xD800) << 10) + (*p++ - 0xDC00);
        if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        } else if (u < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (u >> 18)));
            out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        }
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
    return out;
}

QString fromGridText(std::string_view utf8)
{
    QString out;
    out.reserve(static_cast<qsizetype>(utf8.size()));
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    // The grid only ever holds text produced by toGridText or a validated decoder, so the
    // lead byte says how many continuation bytes follow; a cut sequence is read as far as it goes.
    while (p < end) {
        const unsigned char b = *p++;
        if (b < 0x80) {
            out.append(QChar(char16_t(b)));
            continue;
        }
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        char32_t u = b & (0x3F >> extra);
        while (extra-- > 0 && p < end)
            u = (u << 6) | (*p++ & 0x3F);
        if (u >= 0x10000) {
            out.append(QChar(static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10))));
            out.append(QChar(static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF))));
        } else {
            out.append(QChar(static_cast<char16_t>(u)));
        }
    }
    return out;
}

} // namespace rilo
