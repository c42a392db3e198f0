#include "plots/ScatterMatrix.h"

#include "analysis/Calc.h"

#include <algorithm>

namespace rilo {

MatrixLayout::MatrixLayout(int colCount) : m_colCount(colCount) {}

int MatrixLayout::matrixRows() const
{
    return std::max(0, m_colCount - 2);
}

int MatrixLayout::chartCount() const
{
    const int rows = matrixRows();
    return rows * (rows + 1) / 2;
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

std::vector<MatrixLayout::ChartPlace> MatrixLayout::charts() const
{
    std::vector<ChartPlace> places;
    places.reserve(static_cast<std::size_t>(chartCount()));
    for (int pos = 1; pos <= matrixRows(); ++pos)
        for (int slot = 0; slot < pos; ++slot)
            places.push_back({pos, slot, slotColumn(slot), pos, chartRect(pos, slot)});
    return places;
}

bool matrixBuildable(int colCount, int rowCount)
{
    return colCount >= 3 && rowCount >= 3;
}

int pairTag(int xColumn, int yColumn)
{
    if (xColumn < 0 || yColumn < 0 || xColumn > 0x7FFF || yColumn > 0xFFFF)
        return -1;
    return xColumn * 65536 + yColumn;
}

} // namespace rilo
