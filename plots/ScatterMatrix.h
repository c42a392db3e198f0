#pragma once

#include <QPointF>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace rilo {

class TextGrid;

// Where the labels and charts of the scatter-plot matrix of a table with colCount columns go and which
// pair each chart shows, in build order; free of widgets so that the arrangement can be checked alone.
class MatrixLayout final
{
public:
    static constexpr int kCellSize = 200;
    static constexpr int kRowLabelWidth = 100;
    static constexpr int kLabelHeight = 20;

    explicit MatrixLayout(int colCount);

    int colCount() const { return m_colCount; }
    // Matrix rows are numbered 1 … matrixRows(); row pos shows variable pos up.
    int matrixRows() const;
    int chartCount() const;
    // The area the matrix covers from the scroll box's origin.
    QSize extent() const;

    QRect rowLabelRect(int pos) const;
    QRect chartRect(int pos, int slot) const;
    QRect bottomLabelRect(int slot) const;
    // The variable across in every chart of a slot, and the one its bottom label names.
    int slotColumn(int slot) const;

    // One chart: its matrix row and slot, its pair and its box.
    struct ChartPlace
    {
        int pos = 0;
        int slot = 0;
        int xColumn = 0;
        int yColumn = 0;
        QRect rect;
    };
    std::vector<ChartPlace> charts() const;

private:
    int m_colCount;
};

// A table smaller than this has no pair with two observations to plot.
bool matrixBuildable(int colCount, int rowCount);

// x column × 65536 + y column, the pair as one int; -1 when that does not fit (x from 32768 on, or y from
// 65536 on), which is why the charts carry their two columns as well.
int pairTag(int xColumn, int yColumn);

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
