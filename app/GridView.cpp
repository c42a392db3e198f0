#include "app/GridView.h"

#include "app/ErrorBox.h"

#include "core/Progress.h"
#include "table/GridSource.h"
#include "table/TableModel.h"
#include "table/TextGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStylePainter>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace rilo {

namespace {

// The room a cell takes beside its text: the item's text margins and a pixel to spare. A text fits its
// cell when its advance and this margin fit the cell; the column is one pixel wider, for the line
// between cells.
constexpr int kCellTextMargin = 8;
constexpr int kGridLine = 1;
// A fitted column stays wide enough to click and to drag.
constexpr int kNarrowestFit = 24;

bool textFits(const QFontMetrics& metrics, const QString& text, int width)
{
    return metrics.horizontalAdvance(text) + kCellTextMargin <= width;
}

// Measures texts for a fit. Most cells hold numbers, whose characters are looked up in a table of
// advances, many times quicker than laying each text out; other texts are laid out. A text of more
// characters than cap pixels is wider than cap whatever its characters, so no more of it is measured.
class TextMeasure final
{
public:
    TextMeasure(const QFont& font, int cap) : m_metrics(font), m_cap(cap)
    {
        for (std::size_t c = 0; c < m_ascii.size(); ++c)
            m_ascii[c] = m_metrics.horizontalAdvance(QChar(static_cast<char16_t>(c)));
    }

    int advance(std::string_view utf8) const
    {
        qreal sum = 0;
        const std::size_t measured = std::min(utf8.size(), static_cast<std::size_t>(m_cap));
        for (std::size_t i = 0; i < measured; ++i) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            if (c < 0x20 || c >= m_ascii.size())
                // A character takes at most four bytes, so this holds the cap's worth of characters.
                return laidOut(fromGridText(utf8.substr(0, 4 * static_cast<std::size_t>(m_cap))));
            sum += m_ascii[c];
        }
        return static_cast<int>(std::ceil(sum));
    }

    int advance(const QString& text) const { return advance(std::string_view(toGridText(text))); }

private:
    int laidOut(const QString& text) const
    {
        return static_cast<int>(std::ceil(m_metrics.horizontalAdvance(text.left(m_cap))));
    }

    QFontMetricsF m_metrics;
    int m_cap;
    std::array<qreal, 128> m_ascii{};
};

// The rows a fit reads, in order: the first and last `ends` rows and the rows first…last in view
// (first < 0 when no row is in view).
std::vector<int> sampleRows(int rows, int ends, int first, int last)
{
    std::vector<int> sample;
    const auto add = [&](int from, int to) {
        for (int row = std::max(from, 0); row <= std::min(to, rows - 1); ++row)
            sample.push_back(row);
    };
    add(0, ends - 1);
    add(std::max(ends, rows - ends), rows - 1);
    if (first >= 0)
        add(first, last);
    std::sort(sample.begin(), sample.end());
    sample.erase(std::unique(sample.begin(), sample.end()), sample.end());
    return sample;
}

} // namespace

GridHeader::GridHeader(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent)
{
    setSectionsClickable(true);
}

QFont GridHeader::headingFont() const
{
    QFont font = this->font();
    font.setBold(true);
    return font;
}

int GridHeader::headingMargin() const
{
    // Measured as the section of a one-letter heading is, less the letter: laying a section out
    // through a style sheet takes long, and this is the same for every section.
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.fontMetrics = QFontMetrics(headingFont());
    option.text = QStringLiteral("x");
    const QSize size = style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    return size.width() - option.fontMetrics.size(0, option.text).width();
}

QString GridHeader::shownHeading(const QString& heading, const QStyleOptionHeader& option,
                                 const QWidget* widget)
{
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect label = style->subElementRect(QStyle::SE_HeaderLabel, &option, widget);
    // The section of the current cell is drawn in bold, which is wider.
    QFont font = widget ? widget->font() : QApplication::font();
    font.setBold(font.bold() || (option.state & QStyle::State_On));
    return QFontMetrics(font).elidedText(heading, Qt::ElideRight, std::max(label.width(), 0));
}

QStyleOptionHeaderV2 GridHeader::sectionOption(int logicalIndex, const QRect& rect) const
{
    QStyleOptionHeaderV2 option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    option.text = shownHeading(option.text, option, this);
    // Elided here already, against the rectangle the style really draws the label in.
    option.textElideMode = Qt::ElideNone;
    return option;
}

QRect GridHeader::sectionRect(int logicalIndex) const
{
    const int position = sectionViewportPosition(logicalIndex);
    return orientation() == Qt::Horizontal
               ? QRect(position, 0, sectionSize(logicalIndex), viewport()->height())
               : QRect(0, position, viewport()->width(), sectionSize(logicalIndex));
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    const QStyleOptionHeaderV2 option = sectionOption(logicalIndex, rect);
    const QPointF origin = painter->brushOrigin();
    painter->setBrushOrigin(rect.topLeft());
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->setBrushOrigin(origin);
}

bool GridHeader::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int section = logicalIndexAt(help->pos());
        const QString heading =
            section >= 0 && model() ? model()->headerData(section, orientation()).toString() : QString();
        const QRect rect = section >= 0 ? sectionRect(section) : QRect();
        if (!heading.isEmpty() && sectionOption(section, rect).text != heading)
            QToolTip::showText(help->globalPos(), heading, viewport(), rect);
        else
            QToolTip::hideText();
        return true;
    }
    return QHeaderView::viewportEvent(event);
}

GridView::GridView(const QString& name, QWidget* parent) : QTableView(parent)
{
    setObjectName(name);
    setHorizontalHeader(new GridHeader(Qt::Horizontal, this));
    setVerticalHeader(new GridHeader(Qt::Vertical, this));
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setCornerButtonEnabled(true);

    QHeaderView* columns = horizontalHeader();
    columns->setMinimumSectionSize(8);
    columns->setDefaultSectionSize(80);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setHighlightSections(true);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Fixed rows: the header never measures a section, which is what keeps huge tables quick.
    QHeaderView* rows = verticalHeader();
    rows->setMinimumSectionSize(8);
    rows->setDefaultSectionSize(24);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setHighlightSections(true);
    rows->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The label column follows its longest label in view, up to the widest a fitted column gets.
    rows->setMaximumWidth(kFitCap);

    m_fitAction = new QAction(QStringLiteral("列幅を自動調整(&W)"), this);
    m_fitAction->setObjectName(QStringLiteral("A_FitColumns"));
    connect(m_fitAction, &QAction::triggered, this, [this] { fitColumnsToContents(); });
    addAction(m_fitAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    // The corner button is the view's own; it is drawn here so that it also shows the corner cell.
    if ((m_corner = findChild<QAbstractButton*>()))
        m_corner->installEventFilter(this);
}

QString GridView::cornerText() const
{
    const auto* grid = qobject_cast<const TableModel*>(model());
    return grid ? grid->gridText(0, 0) : QString();
}

bool GridView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_corner && event->type() == QEvent::Paint) {
        QStyleOptionHeader option;
        option.initFrom(m_corner);
        option.rect = m_corner->rect();
        option.position = QStyleOptionHeader::OnlyOneSection;
        option.orientation = Qt::Horizontal;
        option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        option.text = GridHeader::shownHeading(cornerText(), option, m_corner);
        QStylePainter painter(m_corner);
        painter.drawControl(QStyle::CE_Header, option);
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

// A cell too narrow for its text shows the whole text as a tool tip, so that 15-digit results can be
// read without widening the column.
bool GridView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString text = index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
        const QRect cell = visualRect(index);
        // A cell that tells more than it shows (an error marker over what the input held) says so;
        // any other cell too narrow for its text shows the whole text.
        const QVariant more = index.isValid() ? index.data(Qt::ToolTipRole) : QVariant();
        if (more.isValid())
            QToolTip::showText(help->globalPos(), more.toString(), viewport(), cell);
        else if (!text.isEmpty() && !textFits(fontMetrics(), text, cell.width()))
            QToolTip::showText(help->globalPos(), text, viewport(), cell);
        else
            QToolTip::hideText();
        return true;
    }
    return QTableView::viewportEvent(event);
}

void GridView::setModel(QAbstractItemModel* model)
{
    disconnect(m_resetConnection);
    QTableView::setModel(model);
    // Connected after the headers, which lay their sections out afresh on a reset first. They keep the
    // sizes of the sections that were there before, and the view keeps its scroll position; new cells
    // start at their top left, and then the columns are fitted to what is in view there, or set back to
    // the default width, as the grid asks.
    if (model)
        m_resetConnection = connect(model, &QAbstractItemModel::modelReset, this, [this] {
            horizontalScrollBar()->setValue(0);
            verticalScrollBar()->setValue(0);
            if (m_fitOnReset)
                fitColumnsToContents();
            else if (m_defaultWidthsOnReset)
                horizontalHeader()->setDefaultSectionSize(horizontalHeader()->defaultSectionSize());
        });
}

void GridView::setDefaultWidthsOnReset(bool on)
{
    m_defaultWidthsOnReset = on;
}

void GridView::setFitColumnsOnReset(bool on)
{
    m_fitOnReset = on;
}

void GridView::fitColumnsToContents(int cap)
{
    const auto* grid = qobject_cast<const TableModel*>(model());
    const auto* headings = qobject_cast<const GridHeader*>(horizontalHeader());
    if (!grid || !headings)
        return;
    const GridSource& cells = *grid->grid();
    // No row below the bottom of the view means the grid ends inside it.
    const int bottom = viewport()->height() - 1;
    const int firstInView = bottom < 0 ? -1 : rowAt(0);
    const int lastInView = bottom < 0 || rowAt(bottom) < 0 ? grid->rowCount() - 1 : rowAt(bottom);
    const int ends = std::clamp(kFitEndCells / std::max(1, 2 * grid->columnCount()), 1, kFitSampleRows);
    const std::vector<int> rows = sampleRows(grid->rowCount(), ends, firstInView, lastInView);
    const TextMeasure cellText(font(), cap);
    const TextMeasure headingText(headings->headingFont(), cap);
    const int headingMargin = headings->headingMargin();
    std::string scratch;
    for (int col = 0; col < grid->columnCount(); ++col) {
        int width = headingText.advance(grid->gridText(col + 1, 0)) + headingMargin;
        for (auto row = rows.begin(); row != rows.end() && width < cap; ++row) {
            // Model cells start at the grid's first data column and row.
            const std::string_view text = cells.cellText(col + 1, *row + 1, scratch);
            if (!text.empty())
                width = std::max(width, cellText.advance(text) + kCellTextMargin + kGridLine);
        }
        setColumnWidth(col, std::clamp(width, kNarrowestFit, cap));
    }
}

QString GridView::selectedText() const
{
    const TextMaker make = selectedTextMaker();
    return make ? make(nullptr) : QString();
}

QRect GridView::selectedBox() const
{
    if (!selectionModel())
        return {};
    const QItemSelection selection = selectionModel()->selection();
    QRect box;
    for (const QItemSelectionRange& range : selection)
        box |= QRect(QPoint(range.left(), range.top()), QPoint(range.right(), range.bottom()));
    return box;
}

GridView::TextMaker GridView::selectedTextMaker() const
{
    const auto* model = qobject_cast<const TableModel*>(this->model());
    const QRect box = selectedBox();
    if (!model || box.isEmpty())
        return {};
    const int top = box.top();
    const int bottom = box.bottom();
    const int left = box.left();
    const int right = box.right();
    // A shared grid is kept alive by the text's maker, wherever it runs.
    return [owner = model->sharedGrid(), grid = model->grid(), top, bottom, left, right](Progress* progress) {
        beginStage(progress, WorkStage::Copying, static_cast<std::uint64_t>(bottom - top + 1));
        // Gathered as the grid holds the texts, in UTF-8, and made one string at the end: a cell at a
        // time, ten million cells took over a second.
        std::string text;
        std::string scratch;
        for (int row = top; row <= bottom; ++row) {
            if (row > top)
                text.append("\r\n");
            for (int col = left; col <= right; ++col) {
                if (col > left)
                    text.push_back('\t');
                // Model cells start at the grid's first data column and row.
                text.append(grid->cellText(col + 1, row + 1, scratch));
            }
            if ((row - top) % 4096 == 4095)
                advance(progress, 4096);
        }
        return fromGridText(text);
    };
}

void GridView::setCopyRunner(CopyRunner runner)
{
    m_copyRunner = std::move(runner);
}

void GridView::copySelection()
{
    runCommand(window(), [this] {
        TextMaker make = selectedTextMaker();
        if (!make)
            return;
        // What is copied is the box around the selection, however few cells are selected in it.
        const QRect box = selectedBox();
        const qint64 cells = qint64(box.width()) * box.height();
        const auto* model = qobject_cast<const TableModel*>(this->model());
        if (m_copyRunner && cells >= kCopyElsewhereFrom && model->sharedGrid())
            m_copyRunner(std::move(make));
        else
            QGuiApplication::clipboard()->setText(make(nullptr));
    });
}

void GridView::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        copySelection();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

QColor ErrorMarkDelegate::markerColour()
{
    return QColor(0xb0, 0x3a, 0x3a);
}

void ErrorMarkDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(TableModel::ErrorMarkerRole).toBool()) {
        option->palette.setColor(QPalette::Text, markerColour());
        option->palette.setColor(QPalette::HighlightedText, markerColour().darker(140));
    }
}

QColor CorrelationDelegate::tintFor(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return {};
    const double strength = std::min(1.0, std::fabs(value));
    if (strength == 0)
        return {};
    // At most a little over half strength on white: dark text stays readable on the deepest tint.
    QColor tint = value < 0 ? QColor(0x2f, 0x6f, 0xd0) : QColor(0xd6, 0x3f, 0x3a);
    tint.setAlphaF(static_cast<float>(0.55 * strength));
    return tint;
}

void CorrelationDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const QColor tint = tintFor(index.data(Qt::DisplayRole).toString());
    if (tint.isValid())
        painter->fillRect(option.rect, tint);
    QStyledItemDelegate::paint(painter, option, index);
}

} // namespace rilo
