#pragma once

#include "table/GridSource.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rilo {

// A rectangle of text cells addressed (column, row), each cell a UTF-8 slice of a shared byte buffer,
// so that a table of millions of cells costs eight bytes a cell beside its text.
//
// Two buffers: the pool handed over by an import (the decoded input itself, so cells cost no copy)
// and the texts written afterwards (names, the error marker, results). The top bit of a slice's
// offset says which one it points into.
//
// Cell text is UTF-8, except that an unpaired UTF-16 surrogate from the input is kept in its
// three-byte form, so that nothing of the input is lost or replaced.
class TextGrid final : public GridSource
{
public:
    // The exact text of the error marker.
    static constexpr std::string_view kErrorMarker = "#ERROR#";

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

    void setCell(int col, int row, std::string_view utf8);
    void setCell(int col, int row, const QString& text);
    void setErrorMarker(int col, int row);

    // Bulk construction for import: the pool is taken over as it is and cells are placed as slices of it
    // (offsets below kWrittenBit). Pools larger than that are refused as too large.
    struct Slice
    {
        std::uint32_t offset = kWrittenBit;
        std::uint32_t length = 0;
    };
    static constexpr std::uint32_t kWrittenBit = 0x80000000u;
    static TextGrid fromPool(std::string pool, int cols, int rows);
    void setSlice(int col, int row, Slice slice) { m_cells[index(col, row)] = slice; }
    Slice slice(int col, int row) const { return m_cells[index(col, row)]; }
    const std::string& pool() const { return m_pool; }

    // Bytes held by the grid, for memory reports.
    std::size_t memoryBytes() const;

    // Drops the texts no cell points at any more. Rewriting a cell leaves its old text behind, so a
    // grid that is filled again and again (the result grids) calls this before each fill.
    void compact();

private:
    std::size_t index(int col, int row) const
    {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cols) +
               static_cast<std::size_t>(col);
    }
    Slice append(std::string_view utf8);
    void relayout(int cols, int rows);
    const char* data(Slice s) const
    {
        return (s.offset & kWrittenBit) ? m_written.data() + (s.offset & ~kWrittenBit)
                                        : m_pool.data() + s.offset;
    }

    int m_cols = 0;
    int m_rows = 0;
    std::string m_pool;
    std::string m_written;
    std::vector<Slice> m_cells;
};

// UTF-16 to the grid's UTF-8 form, unpaired surrogates kept; and back.
std::string toGridText(QStringView text);
QString fromGridText(std::string_view utf8);

} // namespace rilo
