#pragma once

#include "analysis/Regression.h"

#include <QPointF>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace rilo {

class Progress;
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

// One pair's points as the detail chart shows them: sorted by x, equal x values in row order, each with
// the data row it came from, so that its label is read from the table only when it is shown.
struct DetailPoints
{
    int xColumn = 0;
    int yColumn = 0;
    // Row 0 of the two columns, as the axis titles show them.
    QString xHeading;
    QString yHeading;
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<int> rows;
    // The extent of y over the points (x's is its first and last value); 0 when there is no point.
    double minY = 0;
    double maxY = 0;
    // The sums of the fitted line.
    PairMoments moments;

    std::size_t size() const { return xs.size(); }
    // Bytes held, for memory checks.
    std::size_t memoryBytes() const;
};

// Reads the pair's points from rows 1 … R−1 where neither cell is the error marker, the x cell parsed
// before the y cell (so a row where both fail names the x text), a column the table lacks reading as the
// empty text, values beyond the range of double left out. A pure function of its inputs for a worker
// thread: throws Failure at the first cell that does not parse (in row order), Cancelled when asked to.
DetailPoints readDetailPoints(const TextGrid& data, int xColumn, int yColumn, Progress* progress);

// A table holding only the row labels of data (column 0, every row), for showing points of a table that
// is not kept as a shared snapshot.
std::shared_ptr<const TextGrid> rowLabels(const TextGrid& data);

} // namespace rilo
