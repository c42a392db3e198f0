#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rilo {

// A read-only rectangle of cell texts addressed (column, row) from 0, row 0 the headings and column 0 the
// labels: what the views, the copy commands and the command line show, whether the texts are stored
// (the data table) or made from numbers when asked for (the results).
class GridSource
{
public:
    virtual ~GridSource();

    virtual int colCount() const = 0;
    virtual int rowCount() const = 0;
    // The cell's UTF-8 text; it may be made in scratch and stays valid until scratch changes.
    virtual std::string_view cellText(int col, int row, std::string& scratch) const = 0;
    // Whether the cell holds the error marker.
    virtual bool isErrorMarker(int col, int row) const;
    // For a cell that holds the error marker because validation put it there: the text the cell held
    // before (maybe empty). Nothing for every other cell, and where that text is not known.
    virtual std::optional<std::string_view> originalText(int col, int row, std::string& scratch) const;

protected:
    GridSource() = default;
    GridSource(const GridSource&) = default;
    GridSource(GridSource&&) = default;
    GridSource& operator=(const GridSource&) = default;
    GridSource& operator=(GridSource&&) = default;
};

} // namespace rilo
