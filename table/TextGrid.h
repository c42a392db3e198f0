#pragma once

#include "table/BigBuffer.h"
#include "table/GridSource.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rilo {

class Progress;
class TextGrid;
void CellNumericCheck(TextGrid& grid, Progress* progress);

namespace detail {
class GridBuilder;
}

// The automatic row labels '行1', '行2', … of a grid, written out only when someone asks for one as a view
// that must outlive the call (cellUtf8); copies start without them.
class AutomaticLabelText final
{
public:
    AutomaticLabelText() = default;
    AutomaticLabelText(const AutomaticLabelText&) {}
    AutomaticLabelText& operator=(const AutomaticLabelText&);
    ~AutomaticLabelText() = default;

    // The label of row (1 ≤ row < rows), from one text of all labels made at the first call.
    std::string_view label(int row, int rows) const;
    // Forgets the written labels (the grid changed size); not while another thread reads them.
    void clear();
    std::size_t memoryBytes() const;

private:
    mutable std::mutex m_mutex;
    mutable std::atomic<const char*> m_text{nullptr};
    mutable std::string m_storage;
};

// '行' and the row number, the automatic label of a row, written into out.
std::string_view automaticRowLabel(int row, std::string& out);

// A rectangle of text cells addressed (column, row), each cell a UTF-8 slice of a shared byte buffer.
//
// Two buffers: the pool handed over by an import (the decoded input itself, so cells cost no copy)
// and the texts written afterwards (names, results). A row is stored one of two ways:
// - compact, as an import leaves almost every row: its cells lie in the pool one after the other,
//   each followed by one byte that belongs to no cell (a delimiter or a line break), so a cell is only
//   where it ends, two bytes counted from the row's start, the top bit saying it holds the error marker;
// - general: every cell a slice (offset, length) of either buffer, the top bit of the offset saying
//   which, the top bit of the length saying that the cell holds the error marker (the slice is then
//   what it held before). A write into a compact row turns it general first.
// Either way a cell that validation marked keeps the text it had, for showing what was there.
// The row labels '行1', '行2', … of an import are not stored at all but made when read.
//
// Cell text is UTF-8, except that an unpaired UTF-16 surrogate from the input is kept in its
// three-byte form, so that nothing of the input is lost or replaced.
class TextGrid final : public GridSource
{
public:
    // The exact text of the error marker.
    static constexpr std::string_view kErrorMarker = "#ERROR#";
    // The most bytes the pool can hold: the largest text a table can be made of.
    static constexpr std::size_t kMaxPoolBytes = 0x7FFFFFFF;

    TextGrid();
    TextGrid(int colCount, int rowCount);

    int colCount() const override { return m_cols; }
    int rowCount() const override { return m_rows; }

    // Resizing keeps the cells that stay inside and starts the new ones empty.
    void setColCount(int cols);
    void setRowCount(int rows);
    void resize(int cols, int rows);

    std::string_view cellUtf8(int col, int row) const;
    QString cell(int col, int row) const;
    bool isErrorMarker(int col, int row) const override;
    std::string_view cellText(int col, int row, std::string& scratch) const override;
    std::optional<std::string_view> originalText(int col, int row, std::string& scratch) const override;

    void setCell(int col, int row, std::string_view utf8);
    void setCell(int col, int row, const QString& text);
    void setErrorMarker(int col, int row);

    // From now on column 0 reads '行r' in every row r from 1 to the current row count − 1, whatever it
    // held; writing one of those cells writes all the labels out first.
    void setAutomaticRowLabels();
    bool hasAutomaticRowLabels() const { return m_autoLabelRows > 1; }

    // Whether every data cell is known to be numeric or the error marker (validation ran and nothing
    // was written into a data cell since), so that validating again has nothing to do.
    bool isValidated() const { return m_validated; }

    // A cell as a slice of one of the two buffers: offsets below kWrittenBit point into the pool. An
    // automatic row label is no slice: slice() gives what column 0 holds beneath it.
    struct Slice
    {
        std::uint32_t offset = kWrittenBit;
        std::uint32_t length = 0;
    };
    static constexpr std::uint32_t kWrittenBit = 0x80000000u;
    // In a slice's length: the cell shows the error marker, and the slice is the text it replaced.
    static constexpr std::uint32_t kMarkedBit = 0x80000000u;
    // A grid of empty cells over the pool, taken over as it is; pools larger than kMaxPoolBytes are
    // refused as too large. Cells are then placed with setSlice.
    static TextGrid fromPool(std::string pool, int cols, int rows);
    void setSlice(int col, int row, Slice slice);
    Slice slice(int col, int row) const;
    const std::string& pool() const { return m_pool; }

    // Bytes held by the grid, for memory reports.
    std::size_t memoryBytes() const;

    // Drops the texts no cell points at any more. Rewriting a cell leaves its old text behind, so a
    // grid that is filled again and again (the result grids) calls this before each fill.
    void compact();

private:
    friend class detail::GridBuilder;
    friend void CellNumericCheck(TextGrid& grid, Progress* progress);

    // m_rowBase of a general row: this bit and the row's index in m_general.
    static constexpr std::uint32_t kGeneralRow = 0x80000000u;
    // A compact cell: where it ends (counted from the row's start) and whether it is the error marker.
    static constexpr std::uint16_t kErrorBit = 0x8000u;
    static constexpr std::uint16_t kEndMask = 0x7FFFu;

    std::size_t index(int col, int row) const
    {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cols) +
               static_cast<std::size_t>(col);
    }
    std::size_t generalIndex(std::uint32_t base, int col) const
    {
        return static_cast<std::size_t>(base & ~kGeneralRow) * static_cast<std::size_t>(m_cols) +
               static_cast<std::size_t>(col);
    }
    bool isAutomaticLabel(int col, int row) const { return col == 0 && row > 0 && row < m_autoLabelRows; }
    // The compact cell (col, row) of a row starting at base.
    std::string_view compactCell(std::uint32_t base, int col, int row) const
    {
        const std::size_t i = index(col, row);
        const std::uint32_t end = m_ends[i];
        if (end & kErrorBit)
            return kErrorMarker;
        const std::uint32_t begin = col == 0 ? 0 : (m_ends[i - 1] & kEndMask) + 1u;
        return std::string_view(m_pool.data() + base + begin, end - begin);
    }
    Slice append(std::string_view utf8);
    void relayout(int cols, int rows);
    void makeRowGeneral(int row);
    void writeOutAutomaticLabels();
    void noteWrite(int col, int row);
    const char* data(Slice s) const
    {
        return (s.offset & kWrittenBit) ? m_written.data() + (s.offset & ~kWrittenBit)
                                        : m_pool.data() + s.offset;
    }

    int m_cols = 0;
    int m_rows = 0;
    std::string m_pool;
    std::string m_written;
    // Per row: the pool offset where a compact row starts, or kGeneralRow and its index in m_general.
    BigArray<std::uint32_t> m_rowBase;
    // The cells of the compact rows, m_cols a row (empty when the grid has no compact row).
    BigArray<std::uint16_t> m_ends;
    std::vector<Slice> m_general;
    // Rows 1 … m_autoLabelRows − 1 of column 0 read as automatic labels.
    int m_autoLabelRows = 0;
    bool m_validated = false;
    AutomaticLabelText m_autoLabels;
};

inline std::string_view TextGrid::cellUtf8(int col, int row) const
{
    if (isAutomaticLabel(col, row)) [[unlikely]]
        return m_autoLabels.label(row, m_autoLabelRows);
    const std::uint32_t base = m_rowBase[static_cast<std::size_t>(row)];
    if (base & kGeneralRow) [[unlikely]] {
        const Slice s = m_general[generalIndex(base, col)];
        if (s.length & kMarkedBit)
            return kErrorMarker;
        return std::string_view(data(s), s.length);
    }
    return compactCell(base, col, row);
}

inline bool TextGrid::isErrorMarker(int col, int row) const
{
    const std::uint32_t base = m_rowBase[static_cast<std::size_t>(row)];
    if (!(base & kGeneralRow)) [[likely]]
        return (m_ends[index(col, row)] & kErrorBit) && !isAutomaticLabel(col, row);
    const Slice s = m_general[generalIndex(base, col)];
    if (isAutomaticLabel(col, row))
        return false;
    return (s.length & kMarkedBit) ||
           (s.length == kErrorMarker.size() && std::string_view(data(s), s.length) == kErrorMarker);
}

// UTF-16 to the grid's UTF-8 form, unpaired surrogates kept; and back.
std::string toGridText(QStringView text);
QString fromGridText(std::string_view utf8);
// At most maxCharacters of a grid text, then "…" (as shortenedText), without converting more of a
// long cell than that needs.
QString shortenedGridText(std::string_view utf8, qsizetype maxCharacters);

// Grid text as valid UTF-8 for writing out: an unpaired surrogate's three-byte form (or any other byte
// sequence that is not UTF-8) becomes U+FFFD. Text that is valid already comes back as it was.
std::string toValidUtf8(std::string text);

} // namespace rilo
