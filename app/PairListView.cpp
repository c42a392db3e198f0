/*
 * Shows a pair list through a vector of row numbers, so filtering and sorting never move the
 * list's cells. A new list, a changed filter and a changed sort all end in showRows(), which picks
 * and orders the rows and gives the grid's model a new view of the same list. The grid, the copied
 * text and the lookup from grid row to list row share m_rows and therefore agree on what is in
 * view. Grid rows count from 0 and list rows from 1, so a grid row has to pass through listRowAt()
 * before it is used on the list.
 */
#include "app/PairListView.h"

#include "app/ErrorBox.h"
#include "app/GridView.h"
#include "app/Look.h"
#include "table/TableModel.h"
#include "table/TextGrid.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QShortcut>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace rilo {

namespace {

// One shared empty list serves wherever none is given, so m_pairs is never null and can be asked
// for its columns without a check.
std::shared_ptr<const GridSource> noPairs()
{
    static const auto empty = std::make_shared<const TextGrid>(0, 1);
    return empty;
}

} // namespace

PairListPage::PairListPage(QWidget* parent) : QWidget(parent), m_pairs(noPairs())
{
    setObjectName(QStringLiteral("PairListPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    A_CopyPair = new QAction(actionIcon(IconIndex::Copy), QStringLiteral("コピー(&R)"), this);
    A_CopyPair->setObjectName(QStringLiteral("A_CopyPair"));
    // Tool buttons take their text from the icon text; with the '&' kept there, Alt+R reaches it.
    A_CopyPair->setIconText(A_CopyPair->text());
    connect(A_CopyPair, &QAction::triggered, this, [this] { runCommand(this, [this] { copyShown(); }); });

    m_toolBar = createResultToolBar(this, QStringLiteral("PairToolBar"));
    m_toolBar->addAction(A_CopyPair);
    m_toolBar->widgetForAction(A_CopyPair)->setFont(toolBarFont());
    m_toolBar->addSeparator();
    m_filter = new QLineEdit(m_toolBar);
    m_filter->setObjectName(QStringLiteral("PairFilter"));
    m_filter->setPlaceholderText(QStringLiteral("変数名で絞り込み"));
    m_filter->setToolTip(QStringLiteral("どちらかの変数名にこの文字列を含むペアだけを表示します (Ctrl+F)"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setFixedWidth(220);
    m_toolBar->addWidget(m_filter);
    m_count = new QLabel(m_toolBar);
    m_count->setObjectName(QStringLiteral("PairCount"));
    m_count->setContentsMargins(8, 0, 4, 0);
    m_toolBar->addWidget(m_count);
    layout->addWidget(m_toolBar);

    m_grid = new GridView(QStringLiteral("sg_pair"), this);
    // m_index and m_rows stay null until setPairs() or showRows() first runs; the counts and
    // listRowAt() take null as no pairs.
    m_model = new TableModel(std::make_shared<ShownPairs>(m_pairs, nullptr, true), this);
    m_grid->setModel(m_model);
    QHeaderView* headings = m_grid->horizontalHeader();
    headings->setSectionsClickable(true);
    headings->setSortIndicatorShown(true);
    // Section -1 shows no arrow, which stands for the list's own order. It is set before the
    // signal is connected, so it starts no sort.
    headings->setSortIndicator(-1, Qt::AscendingOrder);
    m_grid->installEventFilter(this);
    layout->addWidget(m_grid);

    connect(headings, &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) { sortByColumn(column, order); });
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) { setFilterText(text); });
    connect(m_grid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { activateRow(index.row()); });
    connect(m_grid->verticalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this](int row) { activateRow(row); });
    // Anywhere in the window while this page shows: a hidden page's shortcut does not fire.
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setObjectName(QStringLiteral("PairFind"));
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_filter->setFocus(Qt::ShortcutFocusReason);
        m_filter->selectAll();
    });
    updateCount();
}

PairListPage::~PairListPage() = default;

void PairListPage::setPairs(std::shared_ptr<const GridSource> pairs, PairColumns columns)
{
    m_pairs = pairs ? std::move(pairs) : noPairs();
    m_columns = std::move(columns);
    // Index and row numbers belong to the list they were made from, so both are dropped together
    // when the list changes.
    m_index = std::make_unique<PairRowIndex>(m_pairs);
    m_rows.reset();
    // A new list starts in its own order.
    m_sortColumn = -1;
    m_sortOrder = Qt::AscendingOrder;
    {
        // Quiet, so that moving the arrow does not call back into sortByColumn() halfway through
        // the change; showRows() below does the one rebuild.
        const QSignalBlocker quiet(m_grid->horizontalHeader());
        m_grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    }
    showRows();

    // Fitted after the new cells are in the model. Filtering and sorting do not ask for a new fit.
    m_grid->fitColumnsToContents();
}

// Serves outside callers and the field's own textChanged signal. Asked for "ab" while the field is
// empty, the first pass only sets the field; its signal calls again with "ab", now equal, and that
// second pass rebuilds the rows once.
void PairListPage::setFilterText(const QString& text)
{
    if (m_filter->text() != text) {
        // The field's own signal comes back here.
        m_filter->setText(text);
        return;
    }
    showRows();
}

QString PairListPage::filterText() const
{
    return m_filter->text();
}

void PairListPage::sortByColumn(int column, Qt::SortOrder order)
{
    // A column outside the list falls back to list order: with 7 columns, 7 becomes -1.
    if (column < 0 || column >= m_pairs->colCount())
        column = -1;
    QHeaderView* headings = m_grid->horizontalHeader();
    // After a click the arrow is already right; after a call from code it is moved here, with
    // signals blocked so that this call alone does the sorting.
    if (headings->sortIndicatorSection() != column || headings->sortIndicatorOrder() != order) {
        const QSignalBlocker quiet(headings);
        headings->setSortIndicator(column, order);
    }
    if (column == m_sortColumn && order == m_sortOrder)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    showRows();
    m_grid->scrollToTop();
}

void PairListPage::showRows()
{
    // Typing in the filter before any setPairs() arrives here without an index.
    if (!m_index)
        m_index = std::make_unique<PairRowIndex>(m_pairs);
    // Filtering gives list order; both steps only pick rows out of what the index keeps.
    std::vector<int> rows = m_index->matching(m_filter->text());
    // Sorting after filtering orders only the rows that are left; with -1 they stay in list order.
    if (m_sortColumn >= 0)
        m_index->sort(rows, m_sortColumn, m_sortOrder == Qt::DescendingOrder);
    // A fresh vector is made each time instead of changing the old one, which the view still in
    // the model may share.
    m_rows = std::make_shared<const std::vector<int>>(std::move(rows));
    m_model->replaceCells(std::make_shared<ShownPairs>(m_pairs, m_rows, true));
    // The rank column is as wide as the longest rank, wherever that stands in the view, and its heading.
    const int digits = static_cast<int>(QString::number(m_index->pairCount()).size());
    const QFontMetrics metrics(m_grid->verticalHeader()->font());
    m_grid->verticalHeader()->setMinimumWidth(
        std::max(metrics.horizontalAdvance(QString(digits, QLatin1Char('0'))),
                 metrics.horizontalAdvance(QStringLiteral("順位"))) +
        14);
    updateCount();
}

void PairListPage::updateCount()
{
    // A fixed locale groups digits the same way on every system, as in "12 / 1,234 組".
    const QLocale digits(QLocale::English, QLocale::UnitedStates);
    const int total = m_index ? m_index->pairCount() : 0;
    m_count->setText(QStringLiteral("%1 / %2 組").arg(digits.toString(shownCount()), digits.toString(total)));
}

int PairListPage::shownCount() const
{
    return m_rows ? static_cast<int>(m_rows->size()) : 0;
}

// Turns a grid row into a list row: with m_rows holding 5, 2, 9, grid row 1 gives 2. A row out of
// range gives 0, which no pair has.
int PairListPage::listRowAt(int shownRow) const
{
    if (!m_rows || shownRow < 0 || shownRow >= shownCount())
        return 0;
    return (*m_rows)[static_cast<std::size_t>(shownRow)];
}

QString PairListPage::shownText() const
{
    return shownPairsText(m_pairs, m_rows);
}

void PairListPage::copyShown()
{
    QGuiApplication::clipboard()->setText(shownText());
}

// Enter, a double click on a cell and one on a row heading all end here. The row is translated
// once, before either signal, so both speak of the same pair.
void PairListPage::activateRow(int shownRow)
{
    const int listRow = listRowAt(shownRow);
    if (listRow <= 0)
        return;
    emit rowActivated(listRow);
    if (m_columns) {
        const auto [x, y] = m_columns(listRow);
        emit pairActivated(x, y);
    }
}

bool PairListPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, which is masked out so that it counts as
        // plain; with Ctrl, Shift or Alt held the key goes on to the grid.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (m_grid->currentIndex().isValid())
                activateRow(m_grid->currentIndex().row());
            // Swallowed even when no row is current, so the grid never handles a plain Enter
            // itself.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace rilo
