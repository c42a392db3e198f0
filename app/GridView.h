#pragma once

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

class QAction;
class QStyleOptionHeader;
class QStyleOptionHeaderV2;

namespace rilo {

class Progress;
class TableModel;

// The heading row or the label column of a grid, which ends a heading too long for its section in "…"
// (with the whole heading in a tool tip) instead of cutting it off in the middle of a glyph.
class GridHeader final : public QHeaderView
{
    Q_OBJECT

public:
    explicit GridHeader(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The font a heading is measured in: the section of the current cell draws it bold, which is wider.
    QFont headingFont() const;
    // The width a section takes beside the width of its heading in that font.
    int headingMargin() const;

    // A heading as it is painted in a section of the option's rectangle.
    static QString shownHeading(const QString& heading, const QStyleOptionHeader& option,
                                const QWidget* widget);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    bool viewportEvent(QEvent* event) override;

private:
    QStyleOptionHeaderV2 sectionOption(int logicalIndex, const QRect& rect) const;
    QRect sectionRect(int logicalIndex) const;
};

// The one look of all four grids: headings frozen as header sections, 80-pixel columns the user can
// resize, 24-pixel rows, lines between cells, one selected range, no editing, and Ctrl+C copying the
// selected range. Numbers stand at the right of their cells and text at the left, as in a spreadsheet.
// Rows are all one height and nothing is measured unless the columns are fitted, so a million rows cost
// no more than the rows in view.
class GridView final : public QTableView
{
    Q_OBJECT

public:
    // The widest a fitted column or the label column gets; a longer text ends in "…" and shows whole in
    // its tool tip.
    static constexpr int kFitCap = 240;
    // How many rows at each end of the grid a fit reads, beside the rows in view.
    static constexpr int kFitSampleRows = 200;
    // The cells a fit reads at the ends of a wide grid, all columns together: a thousand columns read
    // fewer rows each, so that fitting the matrices of a wide table stays quick.
    static constexpr int kFitEndCells = 40000;

    explicit GridView(const QString& name, QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    // Sizes every column to show its heading and the texts of its first and last kFitSampleRows rows
    // (fewer when the columns are many: kFitEndCells in all) and of the rows in view whole, but no wider
    // than cap. Only a sample is read, so that a grid of millions of cells fits as quickly as a small one.
    void fitColumnsToContents(int cap = kFitCap);
    // Whether each new grid the model shows is fitted at once (the result grids); off by default, when
    // the columns keep the default width until the user asks.
    void setFitColumnsOnReset(bool on);
    bool fitColumnsOnReset() const { return m_fitOnReset; }
    // Whether each new grid puts the columns back to the default width (the data grid: a new table
    // does not keep the widths given to the last one); off by default, when they keep their widths.
    void setDefaultWidthsOnReset(bool on);
    // The command that fits the columns, "列幅を自動調整(&W)"; it is also on the grid's context menu.
    QAction* fitColumnsAction() const { return m_fitAction; }

    // The selected cells as tab-separated text, rows joined by CR LF, no break after the last row;
    // the empty text when nothing is selected. A selection of several ranges copies their bounding box.
    QString selectedText() const;
    // The making of that text; when the model shares its grid, to be run on any thread (it reads only
    // the grid, which is never changed once made). It counts its rows on progress, which may be null.
    using TextMaker = std::function<QString(Progress* progress)>;
    TextMaker selectedTextMaker() const;

    // From this many cells on, a copy's text takes long enough to be made elsewhere (a few hundred
    // milliseconds a ten million): it is handed to the copy runner, when there is one, which puts the
    // text on the clipboard once it is made.
    static constexpr qint64 kCopyElsewhereFrom = 1000000;
    using CopyRunner = std::function<void(TextMaker make)>;
    void setCopyRunner(CopyRunner runner);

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
    QAction* m_fitAction = nullptr;
    bool m_fitOnReset = false;
    bool m_defaultWidthsOnReset = false;
    // The box around every selected cell, in model cells; empty when nothing is selected.
    QRect selectedBox() const;

    QMetaObject::Connection m_resetConnection;
    CopyRunner m_copyRunner;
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
