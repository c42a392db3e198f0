#pragma once

#include <QAbstractTableModel>

namespace rilo {

class TextGrid;

// Shows a text grid to a view: row 0 of the grid becomes the horizontal header, column 0 the
// vertical header, and the data cells the model's cells, so the headings stay frozen in view.
class TableModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TableModel(const TextGrid* grid, QObject* parent = nullptr);

    // Call after the grid was replaced or resized.
    void reset();
    // Call after cell texts changed in place, the size unchanged.
    void cellsChanged();

    const TextGrid* grid() const { return m_grid; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The grid's own text at (column, row), the headings included; for copying a selection.
    QString gridText(int col, int row) const;

    // Role that tells whether a cell holds the error marker.
    static constexpr int ErrorMarkerRole = Qt::UserRole + 1;

private:
    const TextGrid* m_grid;
};

} // namespace rilo
