#pragma once

#include "analysis/PairRows.h"

#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QModelIndex;
class QToolBar;

namespace rilo {

class GridSource;
class GridView;
class TableModel;

// The page of the pair list: the list as a grid with the look of the other grids (its seven headings
// frozen, each pair's rank in the list as the row heading), sorted by a click on a heading and a second
// click the other way round, narrowed to the pairs whose names contain the text of the filter field,
// copied as shown by its own copy command, and a pair opened by Enter or a double click. Only an index
// of the rows in view order is kept beside the list, so millions of pairs stay quick.
class PairListPage final : public QWidget
{
    Q_OBJECT

public:
    explicit PairListPage(QWidget* parent = nullptr);
    ~PairListPage() override;

    // Shows a new list in its own order, the filter text kept. columns tells the data columns of each list
    // row; without it, pairActivated is not sent (rowActivated still is). A null list shows nothing.
    void setPairs(std::shared_ptr<const GridSource> pairs, PairColumns columns = {});

    // What typing into the filter field does.
    void setFilterText(const QString& text);
    QString filterText() const;

    // What clicks on the headings do: sorts by a list column (0 … 6) either way; -1 is the list's own
    // order (strongest pair first).
    void sortByColumn(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // The pairs in view, and the list row (1 …) shown in a row of the grid (0 …).
    int shownCount() const;
    int listRowAt(int shownRow) const;

    // The list as shown: the heading line and the rows in view, in view order, cells joined by tabs,
    // rows by CR LF, no break after the last row.
    QString shownText() const;
    // The copy command: puts shownText() on the clipboard.
    void copyShown();

    QAction* copyAction() const { return A_CopyPair; }
    GridView* grid() const { return m_grid; }
    QLineEdit* filterField() const { return m_filter; }
    QToolBar* toolBar() const { return m_toolBar; }

signals:
    // Enter or a double click on a row: the pair's data columns (x the column variable and y the row
    // variable of its correlation cell), as given by the columns of setPairs.
    void pairActivated(int xColumn, int yColumn);
    // The same for the list row (1 …), sent whether or not columns were given.
    void rowActivated(int listRow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRows();
    void activateRow(int shownRow);
    void updateCount();

    std::shared_ptr<const GridSource> m_pairs;
    PairColumns m_columns;
    std::unique_ptr<PairRowIndex> m_index;
    // The list rows in view, in view order.
    std::shared_ptr<const std::vector<int>> m_rows;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;

    QToolBar* m_toolBar = nullptr;
    QAction* A_CopyPair = nullptr;
    QLineEdit* m_filter = nullptr;
    QLabel* m_count = nullptr;
    GridView* m_grid = nullptr;
    TableModel* m_model = nullptr;
};

} // namespace rilo
