#pragma once

#include "analysis/PairPoints.h"

#include <QRect>
#include <QSize>

#include <vector>

namespace rilo {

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

} // namespace rilo
