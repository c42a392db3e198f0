#pragma once

#include <QAbstractTableModel>

#include <memory>

namespace rilo {

class GridSource;

// Shows a grid to a view: row 0 of the grid becomes the horizontal header, column 0 the vertical
// header, and the data cells the model's cells, so the headings stay frozen in view. Cells that show a
// number (or the error marker in its place) ask to stand at the right, all others at the left.
class TableModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Shows a grid that the caller keeps alive.
    explicit TableModel(const GridSource* grid, QObject* parent = nullptr);
    // Shows a grid it shares with others; null shows an empty grid.
    explicit TableModel(std::shared_ptr<const GridSource> grid, QObject* parent = nullptr);

    // Shows another grid.
    void setGrid(std::shared_ptr<const GridSource> grid);
    // Shows another grid of the same size whose cells may differ; the view keeps its place. A grid of
    // another size is shown as setGrid shows it.
    void replaceCells(std::shared_ptr<const GridSource> grid);
    // Call after the grid was replaced or resized.
    void reset();
    // Call after cell texts changed in place, the size unchanged.
    void cellsChanged();

    const GridSource* grid() const { return m_grid; }
    // The grid when this model shares it (null for a grid the caller keeps alive): whoever holds it may
    // read it on any thread, as it is never changed once made.
    const std::shared_ptr<const GridSource>& sharedGrid() const { return m_shared; }

    // The most rows and columns a view is shown. A view's headers keep their lengths in 32-bit pixels,
    // which 24-pixel rows pass at 89.5 million and 80-pixel columns at 26.8 million; past that Qt paints
    // every section at once and the window stops answering. A larger grid is still held whole: only its
    // view ends there, as a spreadsheet's does.
    static constexpr int kMostShownRows = 80'000'000;
    static constexpr int kMostShownColumns = 20'000'000;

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
    std::shared_ptr<const GridSource> m_shared;
    const GridSource* m_grid;
};

} // namespace rilo
