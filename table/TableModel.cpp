#include "table/TableModel.h"

#include "core/Failure.h"
#include "table/TextGrid.h"

#include <algorithm>

namespace rilo {

namespace {

// What a view paints of a cell: no one reads more of it in a grid, and laying out a cell of megabytes
// takes seconds on every repaint. Copies take the whole text.
constexpr qsizetype kShownCharacters = 4000;

// What a model without a grid shows: one empty cell, nothing in view.
const TextGrid& emptyGrid()
{
    static const TextGrid grid(1, 1);
    return grid;
}

QString textOf(const GridSource& grid, int col, int row)
{
    std::string scratch;
    return fromGridText(grid.cellText(col, row, scratch));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether a cell shows a number: a validated data cell ("-0.25", "007"), a result in the 15-digit
// general format ("6.7762635780344E-21", "INF", "NAN") or a count. The error marker stands in the
// place of a number, so it lines up with them. Only the text's shape is looked at: this runs for
// every cell in view on every paint.
bool showsNumber(std::string_view text)
{
    if (text == TextGrid::kErrorMarker)
        return true;
    // A cell longer than what is shown of it is cut short anyway; it is not read through on every paint.
    if (text.size() > static_cast<std::size_t>(kShownCharacters))
        return false;
    std::size_t at = 0;
    const auto digits = [&] {
        const std::size_t from = at;
        while (at < text.size() && isDigit(text[at]))
            ++at;
        return at > from;
    };
    if (at < text.size() && text[at] == '-')
        ++at;
    if (text.substr(at) == "INF" || text.substr(at) == "NAN")
        return true;
    if (!digits())
        return false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!digits())
            return false;
    }
    if (at < text.size() && text[at] == 'E') {
        ++at;
        if (at < text.size() && (text[at] == '-' || text[at] == '+'))
            ++at;
        if (!digits())
            return false;
    }
    return at == text.size();
}

// At most kShownCharacters of a text, then "…".
QString shownText(std::string_view text)
{
    return shortenedGridText(text, kShownCharacters);
}

QString shownTextOf(const GridSource& grid, int col, int row)
{
    std::string scratch;
    return shownText(grid.cellText(col, row, scratch));
}

} // namespace

TableModel::TableModel(const GridSource* grid, QObject* parent)
    : QAbstractTableModel(parent), m_grid(grid ? grid : &emptyGrid())
{}

TableModel::TableModel(std::shared_ptr<const GridSource> grid, QObject* parent)
    : QAbstractTableModel(parent), m_shared(std::move(grid)), m_grid(m_shared ? m_shared.get() : &emptyGrid())
{}

void TableModel::setGrid(std::shared_ptr<const GridSource> grid)
{
    beginResetModel();
    m_shared = std::move(grid);
    m_grid = m_shared ? m_shared.get() : &emptyGrid();
    endResetModel();
}

void TableModel::replaceCells(std::shared_ptr<const GridSource> grid)
{
    if (!grid || grid->colCount() != m_grid->colCount() || grid->rowCount() != m_grid->rowCount()) {
        setGrid(std::move(grid));
        return;
    }
    m_shared = std::move(grid);
    m_grid = m_shared.get();
    cellsChanged();
}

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
        emit dataChanged(index(0, 0), index(rows - 1, cols - 1),
                         {Qt::DisplayRole, ErrorMarkerRole, Qt::TextAlignmentRole});
    if (cols > 0)
        emit headerDataChanged(Qt::Horizontal, 0, cols - 1);
    if (rows > 0)
        emit headerDataChanged(Qt::Vertical, 0, rows - 1);
}

int TableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : std::min(m_grid->rowCount() - 1, kMostShownRows);
}

int TableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : std::min(m_grid->colCount() - 1, kMostShownColumns);
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int col = index.column() + 1;
    const int row = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return shownTextOf(*m_grid, col, row);
    case ErrorMarkerRole:
        return m_grid->isErrorMarker(col, row);
    case Qt::ToolTipRole: {
        // An error marker shows what the cell held before it was marked.
        std::string scratch;
        const std::optional<std::string_view> original = m_grid->originalText(col, row, scratch);
        if (!original)
            return {};
        if (original->empty())
            return QStringLiteral("(空)");
        return shownText(*original);
    }
    case Qt::TextAlignmentRole: {
        std::string scratch;
        const Qt::Alignment side =
            showsNumber(m_grid->cellText(col, row, scratch)) ? Qt::AlignRight : Qt::AlignLeft;
        return (side | Qt::AlignVCenter).toInt();
    }
    default:
        return {};
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return section + 1 < m_grid->colCount() ? shownTextOf(*m_grid, section + 1, 0) : QString();
    return section + 1 < m_grid->rowCount() ? shownTextOf(*m_grid, 0, section + 1) : QString();
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QString TableModel::gridText(int col, int row) const
{
    return textOf(*m_grid, col, row);
}

} // namespace rilo
