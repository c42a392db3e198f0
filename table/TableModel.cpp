#include "table/TableModel.h"

#include "table/TextGrid.h"

namespace rilo {

TableModel::TableModel(const TextGrid* grid, QObject* parent) : QAbstractTableModel(parent), m_grid(grid) {}

void TableModel::reset()
{
    beginResetModel();
    endResetModel();
}

void TableModel::cellsChanged()
{
    const int rows = rowCount();
    const int cols = columnCount();
    if (rows > 0 && cols > 0)
        emit dataChanged(index(0, 0), index(rows - 1, cols - 1), {Qt::DisplayRole, ErrorMarkerRole});
    if (cols > 0)
        emit headerDataChanged(Qt::Horizontal, 0, cols - 1);
    if (rows > 0)
        emit headerDataChanged(Qt::Vertical, 0, rows - 1);
}

int TableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_grid->rowCount() - 1;
}

int TableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_grid->colCount() - 1;
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int col = index.column() + 1;
    const int row = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return m_grid->cell(col, row);
    case ErrorMarkerRole:
        return m_grid->isErrorMarker(col, row);
    default:
        return {};
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return section + 1 < m_grid->colCount() ? m_grid->cell(section + 1, 0) : QString();
    return section + 1 < m_grid->rowCount() ? m_grid->cell(0, section + 1) : QString();
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QString TableModel::gridText(int col, int row) const
{
    return m_grid->cell(col, row);
}

} // namespace rilo
