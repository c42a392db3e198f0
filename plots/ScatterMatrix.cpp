/*
 * Turns a column count into the geometry of a triangular chart matrix and back: row pos, counted
 * from 1, holds slots 0 to pos − 1, and charts are numbered row by row from 0. Numbers, cells and
 * pixels convert into one another by arithmetic alone, so a lookup takes no stored list.
 * chartIndex and place are inverses and must change together, as must chartRect and the hit tests.
 */
#include "plots/ScatterMatrix.h"

#include "analysis/Calc.h"

#include <algorithm>
#include <cmath>

namespace rilo {

MatrixLayout::MatrixLayout(int colCount) : m_colCount(std::clamp(colCount, 0, kMaxColumns)) {}

int MatrixLayout::matrixRows() const
{
    return std::max(0, m_colCount - 2);
}

// Five columns give 3 rows and 1 + 2 + 3 = 6 charts.
int MatrixLayout::chartCount() const
{
    const qint64 rows = matrixRows();
    return static_cast<int>(rows * (rows + 1) / 2);
}

QSize MatrixLayout::extent() const
{
    const int rows = matrixRows();
    if (rows == 0)
        return {0, 0};
    return {kCellSize * rows + kRowLabelWidth, kCellSize * rows + kLabelHeight};
}

QRect MatrixLayout::rowLabelRect(int pos) const
{
    return {0, kCellSize * (pos - 1) + 90, kRowLabelWidth, kLabelHeight};
}

QRect MatrixLayout::chartRect(int pos, int slot) const
{
    return {kCellSize * slot + kRowLabelWidth, kCellSize * (pos - 1), kCellSize, kCellSize};
}

QRect MatrixLayout::bottomLabelRect(int slot) const
{
    return {kCellSize * slot + kRowLabelWidth, kCellSize * matrixRows(), kCellSize, kLabelHeight};
}

int MatrixLayout::slotColumn(int slot) const
{
    return pairPartner(slot, m_colCount);
}

int MatrixLayout::chartIndex(int pos, int slot)
{
    return static_cast<int>(static_cast<qint64>(pos - 1) * pos / 2 + slot);
}

// The index must not be negative. Index 5 gives a root of about 3.7, so pos 3, whose row starts at
// 3, and slot 2.
MatrixLayout::ChartPlace MatrixLayout::place(int index) const
{
    // Row pos starts at index (pos − 1)·pos / 2; the root is only a first guess, corrected both ways
    // against rounding.
    const double root = (1.0 + std::sqrt(1.0 + 8.0 * static_cast<double>(index))) / 2.0;
    int pos = std::max(1, static_cast<int>(root));
    while (pos > 1 && chartIndex(pos, 0) > index)
        --pos;
    while (chartIndex(pos + 1, 0) <= index)
        ++pos;
    const int slot = index - chartIndex(pos, 0);
    return {pos, slot, slotColumn(slot), pos, chartRect(pos, slot), index};
}

int MatrixLayout::chartAt(QPoint point, int chartsLaidOut) const
{
    const int x = point.x() - kRowLabelWidth;
    const int y = point.y();
    // Tested before dividing, because integer division rounds toward zero and would put a point
    // just outside into the first cell.
    if (x < 0 || y < 0)
        return -1;
    const int pos = y / kCellSize + 1;
    const int slot = x / kCellSize;
    // Slots from pos on lie in the empty upper triangle.
    if (pos > matrixRows() || slot >= pos)
        return -1;
    const int index = chartIndex(pos, slot);
    return index < chartsLaidOut ? index : -1;
}

std::vector<MatrixLayout::ChartPlace> MatrixLayout::charts() const
{
    std::vector<ChartPlace> places;
    places.reserve(static_cast<std::size_t>(chartCount()));
    for (int pos = 1; pos <= matrixRows(); ++pos)
        for (int slot = 0; slot < pos; ++slot)
            places.push_back({pos, slot, slotColumn(slot), pos, chartRect(pos, slot), chartIndex(pos, slot)});
    return places;
}

// The span is a rectangle of cells and may cover slots that hold no chart, where slot >= pos. An
// area beside the matrix yields a last value below its first.
MatrixLayout::CellSpan MatrixLayout::cellsIn(const QRect& area) const
{
    CellSpan span;
    const int rows = matrixRows();
    if (rows == 0 || area.isEmpty())
        return span;
    // Floor division, so that an area reaching left of or above the matrix starts at its first cell.
    const auto cellOf = [](int pixel) { return pixel >= 0 ? pixel / kCellSize : -1; };
    span.firstPos = std::max(1, cellOf(area.top()) + 1);
    span.lastPos = std::min(rows, cellOf(area.bottom()) + 1);
    span.firstSlot = std::max(0, cellOf(area.left() - kRowLabelWidth));
    span.lastSlot = std::min(rows - 1, cellOf(area.right() - kRowLabelWidth));
    return span;
}

bool matrixBuildable(int colCount, int rowCount)
{
    return colCount >= 3 && rowCount >= 3;
}

// The limits keep the tag within a positive int: 0x7FFF and 0xFFFF give exactly 2147483647.
// Columns 1 and 2 give 65538, and swapping them gives a different tag.
int pairTag(int xColumn, int yColumn)
{
    if (xColumn < 0 || yColumn < 0 || xColumn > 0x7FFF || yColumn > 0xFFFF)
        return -1;
    return xColumn * 65536 + yColumn;
}

} // namespace rilo
