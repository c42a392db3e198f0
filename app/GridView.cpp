#include "app/GridView.h"

#include "table/TableModel.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QStylePainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace rilo {

GridView::GridView(const QString& name, QWidget* parent) : QTableView(parent)
{
    setObjectName(name);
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
        option.text = option.fontMetrics.elidedText(cornerText(), Qt::ElideRight, option.rect.width() - 8);
        option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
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
        if (!text.isEmpty() && viewport()->fontMetrics().horizontalAdvance(text) + 8 > cell.width())
            QToolTip::showText(help->globalPos(), text, viewport(), cell);
        else
            QToolTip::hideText();
        return true;
    }
    return QTableView::viewportEvent(event);
}

QString GridView::selectedText() const
{
    const auto* grid = qobject_cast<const TableModel*>(model());
    if (!grid || !selectionModel())
        return {};
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty())
        return {};
    int top = selection.front().top();
    int bottom = selection.front().bottom();
    int left = selection.front().left();
    int right = selection.front().right();
    for (const QItemSelectionRange& range : selection) {
        top = std::min(top, range.top());
        bottom = std::max(bottom, range.bottom());
        left = std::min(left, range.left());
        right = std::max(right, range.right());
    }
    QString text;
    for (int row = top; row <= bottom; ++row) {
        if (row > top)
            text += QStringLiteral("\r\n");
        for (int col = left; col <= right; ++col) {
            if (col > left)
                text += u'\t';
            // Model cells start at the grid's first data column and row.
            text += grid->gridText(col + 1, row + 1);
        }
    }
    return text;
}

void GridView::copySelection()
{
    if (selectionModel() && selectionModel()->hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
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
