#pragma once

#include "analysis/PairPoints.h"

#include <QRect>
#include <QSize>

#include <vector>

namespace rilo {

// Where the labels and charts of the scatter-plot matrix of a table with colCount columns go and which
// pair each chart shows, in build order; free of widgets so that the arrangement can be checked alone.
// Everything is computed from an index or a position, so a matrix of millions of charts costs nothing
// until a part of it is asked for.
class MatrixLayout final
{
public:
    static constexpr int kCellSize = 200;
    static constexpr int kRowLabelWidth = 100;
    static constexpr int kLabelHeight = 20;
    // Column indexes must fit in 16 bits; up to there every count and pixel position fits in an int.
    static constexpr int kMaxColumns = 65536;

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

    // One chart: its index in build order, its matrix row and slot, its pair and its box.
    struct ChartPlace
    {
        int pos = 0;
        int slot = 0;
        int xColumn = 0;
        int yColumn = 0;
        QRect rect;
        int index = 0;
    };
    // The chart with that index in build order (0 … chartCount() − 1).
    ChartPlace place(int index) const;
    static int chartIndex(int pos, int slot);
    // The chart whose box holds the point, among the first chartsLaidOut charts; -1 when none does.
    int chartAt(QPoint point, int chartsLaidOut) const;
    // Every chart in build order; for checks of small matrices, since it costs a place per pair.
    std::vector<ChartPlace> charts() const;

    // The matrix rows and slots whose cells meet the area (first and last, inclusive; last < first
    // when there are none).
    struct CellSpan
    {
        int firstPos = 1;
        int lastPos = 0;
        int firstSlot = 0;
        int lastSlot = -1;
    };
    CellSpan cellsIn(const QRect& area) const;

private:
    int m_colCount;
};

// A table smaller than this has no pair with two observations to plot.
bool matrixBuildable(int colCount, int rowCount);

// x column × 65536 + y column, the pair as one int; -1 when that does not fit (x from 32768 on, or y from
// 65536 on), which is why the charts carry their two columns as well.
int pairTag(int xColumn, int yColumn);

} // namespace rilo
