#pragma once

#include <QPointF>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace rilo {

class TextGrid;

// The variables of the data table narrowed to double, one array per column indexed by row (row 0 and
// every missing cell NaN), read once per build so that every chart of a variable shares its array.
class PlotColumns final
{
public:
    using Column = std::shared_ptr<const std::vector<double>>;

    // Parses every data cell but the error markers. A cell that does not parse is noted rather than
    // thrown, so that the build can fail at the very cell where reading the charts one by one would.
    // The table must outlive this object.
    explicit PlotColumns(const TextGrid& data);

    Column column(int col) const;

    // The first row at which reading the pair (rows in order, the x cell before the y cell, rows with
    // an error marker in either cell skipped) meets a cell that does not parse; rowCount when none.
    int firstFailureRow(int xColumn, int yColumn) const;
    // Throws the Failure that parsing the offending cell of that row raises.
    [[noreturn]] void throwFailure(int xColumn, int yColumn, int row) const;

private:
    const TextGrid& m_data;
    std::vector<Column> m_columns;
    // Per column, the rows (ascending) of cells that are not the error marker yet do not parse.
    std::vector<std::vector<int>> m_failedRows;
};

// The points of one pair as a small chart holds them: the two shared column arrays, and the rows below
// endRow where both hold a value.
class PairPoints final
{
public:
    PairPoints() = default;
    PairPoints(PlotColumns::Column x, PlotColumns::Column y, int endRow);

    std::span<const double> xs() const;
    std::span<const double> ys() const;
    int endRow() const { return m_endRow; }
    static bool isPoint(double x, double y);

    std::size_t count() const;
    // In row order; for checks and small uses, not for drawing.
    std::vector<QPointF> points() const;

    // The smallest rectangle holding every point with finite coordinates; empty when there is none.
    struct Bounds
    {
        double minX = 0;
        double maxX = 0;
        double minY = 0;
        double maxY = 0;
        bool valid = false;
    };
    Bounds bounds() const;

    // Pearson's coefficient over the points, in extended precision; none for fewer than two points, a
    // variable without spread, or a value too large for double.
    std::optional<long double> correlation() const;

private:
    PlotColumns::Column m_x;
    PlotColumns::Column m_y;
    int m_endRow = 0;
};

} // namespace rilo
