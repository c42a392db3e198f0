#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

namespace rilo {

class TableModel;

// The one look of all four grids: headings frozen as header sections, 80-pixel columns the user can
// resize, 24-pixel rows, lines between cells, one selected range, no editing, and Ctrl+C copying the
// selected range. Rows are all one height and nothing is measured, so a million rows cost no more
// than the rows in view.
class GridView final : public QTableView
{
    Q_OBJECT

public:
    explicit GridView(const QString& name, QWidget* parent = nullptr);

    // The selected cells as tab-separated text, rows joined by CR LF, no break after the last row;
    // the empty text when nothing is selected. A selection of several ranges copies their bounding box.
    QString selectedText() const;

    // Puts selectedText() on the clipboard (nothing happens when nothing is selected).
    void copySelection();

    // The text of the grid's corner cell, shown on the corner button where the headings meet.
    QString cornerText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_corner = nullptr;
};

// Draws error-marker cells of the data table in a muted red, so gaps in the data stand out.
class ErrorMarkDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QColor markerColour();

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// Tints each correlation cell by its value: blue for negative, red for positive, stronger with the
// magnitude, never so strong that the text gets hard to read.
class CorrelationDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The tint of a cell text; invalid for a text that is not a number (an empty cell).
    static QColor tintFor(const QString& text);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace rilo
