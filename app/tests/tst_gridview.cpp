/*
 * Drives the grid view as a user would see it: a grid goes into a TableModel, the model into a
 * GridView, and the tests read back column widths, clipboard text, tool tips, pixels and the
 * labels the headers ask the style to draw. Grid cells are addressed as (column, row) with column
 * 0 and row 0 holding the headings, while model indexes are (row, column) without them, so
 * model.index(0, 1) is grid cell (2, 1). Tests that read painted output wait until the window is
 * exposed. The last tests send wheel events to the plot area and through the application's event
 * filter.
 */
#include "app/ApplicationEvents.h"
#include "app/GridView.h"
#include "app/Look.h"
#include "app/PlotArea.h"
#include "table/GridSource.h"
#include "table/TableModel.h"
#include "table/TextGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <memory>
#include <string>

using rilo::GridView;
using rilo::TableModel;
using rilo::TextGrid;

namespace {

// A grid whose every cell names itself: "c,r", the headings included.
TextGrid namedCells(int cols, int rows)
{
    // The counts include the headings: namedCells(3, 5) shows 2 columns and 4 rows in a view, from
    // "1,1" to "2,4".
    TextGrid grid(cols, rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            grid.setCell(c, r, QStringLiteral("%1,%2").arg(c).arg(r));
    return grid;
}

// A grid of the given rows of texts, the first row the headings and the first text of each row its label.
std::shared_ptr<TextGrid> gridOf(const QList<QStringList>& rows)
{
    // The longest row sets the number of columns, and cells that a shorter row lacks are left
    // unset. Starting at 1 gives even an empty list one column.
    qsizetype cols = 1;
    for (const QStringList& row : rows)
        cols = std::max(cols, row.size());
    auto grid = std::make_shared<TextGrid>(static_cast<int>(cols), static_cast<int>(rows.size()));
    for (qsizetype r = 0; r < rows.size(); ++r)
        for (qsizetype c = 0; c < rows[r].size(); ++c)
            grid->setCell(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
    return grid;
}

// A grid of any size that stores nothing: each cell names itself, "c,r".
class NamedHugeGrid final : public rilo::GridSource
{
public:
    NamedHugeGrid(int cols, int rows) : m_cols(cols), m_rows(rows) {}
    int colCount() const override { return m_cols; }
    int rowCount() const override { return m_rows; }
    // The returned view points into the caller's scratch, so it is valid until that string is
    // changed or destroyed. Making the text on demand lets a grid of ninety million cells cost no
    // memory for them.
    std::string_view cellText(int col, int row, std::string& scratch) const override
    {
        scratch = std::to_string(col) + ',' + std::to_string(row);
        return scratch;
    }

private:
    int m_cols;
    int m_rows;
};

// The program's look for as long as it lives: the Sky style sheet and colours, then the plain look again.
class SkyLook final
{
public:
    explicit SkyLook(bool on) : m_on(on)
    {
        // On failure QVERIFY marks the test as failed and leaves this constructor, not the test
        // function that made the object.
        if (m_on)
            QVERIFY(rilo::applyStyle(QStringLiteral("Sky")));
    }
    ~SkyLook()
    {
        if (!m_on)
            return;
        // The tests share one application object, so a look left on would change the padding and
        // widths that later tests measure.
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
    // A copy would take the look off at its own end while the first object still stands for it.
    SkyLook(const SkyLook&) = delete;
    SkyLook& operator=(const SkyLook&) = delete;

private:
    bool m_on;
};

// Keeps what the style is asked to draw as heading labels: each text and the rectangle it is drawn in.
class HeadingRecorder final : public QProxyStyle
{
public:
    struct Label
    {
        const QWidget* widget;
        QString text;
        QRect rect;
    };

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // What is kept is the text as it reaches the style, so an ellipsis put in by the header is
        // seen here. Drawing then goes on as usual, and the picture does not change.
        if (element == CE_HeaderLabel)
            if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option))
                m_labels.append({widget, header->text, header->rect});
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    // Paints the widget (a header, or the corner button) afresh and returns the label drawn inside rect,
    // in the coordinates of what it paints on.
    Label paintedIn(QWidget* widget, const QRect& rect) const
    {
        // Labels of earlier paints are dropped first. repaint() paints before it returns, where
        // update() would only queue the work and leave the list empty. A header is a scroll area
        // and paints on its viewport, the corner button on itself.
        m_labels.clear();
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            area->viewport()->repaint();
        else
            widget->repaint();
        // One recorder serves both headers and the corner, so the widget is compared as well. A
        // label belongs to the section that holds its centre. When none is found, the text
        // returned equals no heading and the empty rectangle is too narrow for it, so either kind
        // of check fails readably.
        for (const Label& label : std::as_const(m_labels))
            if (label.widget == widget && rect.contains(label.rect.center()))
                return label;
        return {widget, QStringLiteral("(nothing drawn)"), QRect()};
    }

private:
    // Mutable because QStyle declares drawControl const, and recording happens inside it.
    mutable QList<Label> m_labels;
};

// A font whose Latin letters and digits differ in width, and whose bold face is wider.
QFont proportionalFont()
{
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    // Set in pixels, not points, so the measured widths do not change with the screen's
    // resolution.
    font.setPixelSize(13);
    return font;
}

// A view of a grid, shown, its headings drawn through a recorder.
struct ShownGrid
{
    explicit ShownGrid(std::shared_ptr<TextGrid> grid, QSize size = QSize(500, 300),
                       const QFont& font = rilo::mainWindowFont())
        : model(std::move(grid)), view(QStringLiteral("g"))
    {
        // The font is in place before the model arrives, so anything measured for the grid is
        // measured in it.
        view.setFont(font);
        view.setModel(&model);
        // A style set on a widget is neither passed down to its children nor owned by it, so both
        // headers and the corner button each get the recorder, which lives in this struct.
        view.horizontalHeader()->setStyle(&recorder);
        view.verticalHeader()->setStyle(&recorder);
        corner()->setStyle(&recorder);
        view.resize(size);
        view.show();
    }
    ~ShownGrid()
    {
        // The recorder goes first: the widgets must not keep a style that is gone.
        view.horizontalHeader()->setStyle(nullptr);
        view.verticalHeader()->setStyle(nullptr);
        corner()->setStyle(nullptr);
    }
    ShownGrid(const ShownGrid&) = delete;
    ShownGrid& operator=(const ShownGrid&) = delete;

    // QTableView has no public access to its corner button, so it is found as the first button
    // below the view.
    QAbstractButton* corner() const { return view.findChild<QAbstractButton*>(); }
    QHeaderView* columns() const { return view.horizontalHeader(); }
    QHeaderView* rows() const { return view.verticalHeader(); }
    QRect columnSection(int col) const
    {
        // Viewport positions move with scrolling, so the rectangle has to be asked for again after
        // each scroll.
        return QRect(columns()->sectionViewportPosition(col), 0, columns()->sectionSize(col),
                     columns()->height());
    }
    QRect rowSection(int row) const
    {
        return QRect(0, rows()->sectionViewportPosition(row), rows()->width(), rows()->sectionSize(row));
    }
    // Whether Qt's own measure of the column's heading and cells (the delegate's, in view) fits it.
    bool showsColumnWhole(int col) const
    {
        // QTableView makes its override of sizeHintForColumn protected. Called through the base
        // class, where it is public, the same override still runs. The heading is measured
        // separately, and both have to fit.
        const auto& base = static_cast<const QAbstractItemView&>(view);
        return base.sizeHintForColumn(col) <= view.columnWidth(col) &&
               columns()->sectionSizeHint(col) <= view.columnWidth(col);
    }
    // The tool tip of the view's cell, or of a header section, at a point of its viewport.
    static QString toolTipAt(QAbstractScrollArea* area, QPoint at)
    {
        // A tip left from an earlier call would be taken for this one's answer. Hiding may take a
        // moment, so its end is waited for; if it stays up, the text returned matches no expected
        // tip.
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
            return QStringLiteral("(an earlier tool tip stays)");
        // The event is sent straight to the viewport, without the mouse resting there first. An
        // empty result means that the view chose to show no tip.
        QHelpEvent help(QEvent::ToolTip, at, area->viewport()->mapToGlobal(at));
        QApplication::sendEvent(area->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    // Members are destroyed in reverse order: the view first, then the model it reads, and the
    // recorder last.
    HeadingRecorder recorder;
    TableModel model;
    GridView view;
};

// Whether a drawn label's text fits the rectangle it is drawn in, in the font it is drawn with.
bool fitsItsRect(const HeadingRecorder::Label& label)
{
    // This measures in the widget's own font, the regular face. A heading drawn bold is wider and
    // needs a measure of its own.
    return label.widget->fontMetrics().horizontalAdvance(label.text) <= label.rect.width();
}

QWheelEvent wheelDown(QWidget* target)
{
    // One notch of an ordinary wheel, 120 units, turned towards the user, at the middle of the
    // target. An unguarded scroll area would move down.
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    return QWheelEvent(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

// Counts the pixels of a cell that are clearly of a hue, on a view's picture.
int pixelsLike(const QImage& picture, const QRect& cell, const std::function<bool(QColor)>& like)
{
    int count = 0;
    // QRect's bottom() and right() are the last pixels inside it, hence <=. The cell's coordinates
    // are used directly as pixels of the picture, which needs a device pixel ratio of 1.
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            count += like(picture.pixelColor(x, y)) ? 1 : 0;
    return count;
}

// Stands as the target or the parent of a widget under test. Accepting the event keeps Qt from
// passing it on to the next parent, so one notch counts once.
class WheelCounter final : public QWidget
{
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        ++wheels;
        event->accept();
    }
};

} // namespace

// Each test function makes its own grids and views, so a single one can be run by name. The slots
// ending in _data supply the rows for the function they are named after.
class TestGridView final : public QObject
{
    Q_OBJECT

private slots:
    void look();
    void selectedText_data();
    void selectedText();
    void ctrlCCopiesTheSelection();
    void errorMarkersAreRed();
    void correlationTint_data();
    void correlationTint();
    void correlationCellsAreTinted();
    void alignment_data();
    void alignment();
    void numbersStandAtTheRight();
    void headingsEndInAnEllipsis_data();
    void headingsEndInAnEllipsis();
    void headingOfTheCurrentCellFitsInBold();
    void headingToolTips();
    void longRowLabelsAreCapped();
    void fitColumns_data();
    void fitColumns();
    void fitReadsTheRowsInView();
    void columnsKeepTheirWidthUntilAsked_data();
    void columnsKeepTheirWidthUntilAsked();
    void aNewGridStartsAfresh_data();
    void aNewGridStartsAfresh();
    void aWideGridIsFittedToItsTop();
    void fitCommandOnATable();
    void hugeGridShowsItsStart();
    void plotAreaLeavesTheWheelAlone();
    void applicationEventsSeeAndPassOn();
};

void TestGridView::look()
{
    TextGrid grid(3, 3);
    TableModel model(&grid);
    GridView view(QStringLiteral("sgrid"));
    // The questions about section 0 need a model, since without one the headers have no sections.
    // The 80 and 24 pixels checked here are the starting sizes that later tests count on.
    view.setModel(&model);
    QCOMPARE(view.objectName(), QStringLiteral("sgrid"));
    QCOMPARE(view.horizontalHeader()->defaultSectionSize(), 80);
    QCOMPARE(view.columnWidth(0), 80);
    QCOMPARE(view.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    QCOMPARE(view.verticalHeader()->defaultSectionSize(), 24);
    QCOMPARE(view.rowHeight(0), 24);
    QCOMPARE(view.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QVERIFY(view.showGrid());
    QCOMPARE(view.editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(view.selectionMode(), QAbstractItemView::ContiguousSelection);
}

void TestGridView::selectedText_data()
{
    QTest::addColumn<QRect>("selection"); // model cells; an empty rect selects nothing
    QTest::addColumn<QString>("text");

    QTest::newRow("nothing") << QRect() << QString();
    QTest::newRow("one cell") << QRect(0, 0, 1, 1) << QStringLiteral("1,1");
    // QRect holds left, top, width and height: (1, 2, 2, 1) is model row 2, columns 1 and 2, or
    // grid cells "2,3" and "3,3". Cells are joined by tabs and rows by CR LF, with nothing after
    // the last one.
    QTest::newRow("a row of cells") << QRect(1, 2, 2, 1) << QStringLiteral("2,3\t3,3");
    QTest::newRow("a column of cells") << QRect(2, 0, 1, 3) << QStringLiteral("3,1\r\n3,2\r\n3,3");
    QTest::newRow("a block") << QRect(0, 1, 2, 2) << QStringLiteral("1,2\t2,2\r\n1,3\t2,3");
}

void TestGridView::selectedText()
{
    QFETCH(QRect, selection);
    QFETCH(QString, text);

    TextGrid grid = namedCells(4, 4);
    TableModel model(&grid);
    GridView view(QStringLiteral("g"));
    view.setModel(&model);
    // An empty rectangle skips the selection altogether. Otherwise bottom() and right() are the
    // last cells inside, which is what QItemSelection expects of its second corner.
    if (!selection.isEmpty())
        view.selectionModel()->select(QItemSelection(model.index(selection.top(), selection.left()),
                                                     model.index(selection.bottom(), selection.right())),
                                      QItemSelectionModel::ClearAndSelect);
    QCOMPARE(view.selectedText(), text);
}

void TestGridView::ctrlCCopiesTheSelection()
{
    TextGrid grid = namedCells(3, 5);
    TableModel model(&grid);
    GridView view(QStringLiteral("g"));
    view.setModel(&model);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // A known text goes in first, so the copy has something to replace.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    // Model column 1 is grid column 2. Its four data rows are copied and its heading "2,0" is not.
    view.selectColumn(1);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("2,1\r\n2,2\r\n2,3\r\n2,4"));

    // With nothing selected, copying leaves the clipboard as it was and does not empty it.
    view.clearSelection();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("2,1\r\n2,2\r\n2,3\r\n2,4"));
}

void TestGridView::errorMarkersAreRed()
{
    TextGrid grid(3, 2);
    // A marker set as such stands beside plain text that resembles it but lacks the closing "#".
    // Only the first may turn red.
    grid.setErrorMarker(1, 1);
    grid.setCell(2, 1, QStringLiteral("#ERROR"));
    TableModel model(&grid);
    GridView view(QStringLiteral("sgrid"));
    view.setModel(&model);
    // The view does not own a delegate set on it; the view as its parent is what deletes it.
    view.setItemDelegate(new rilo::ErrorMarkDelegate(&view));
    view.resize(300, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const QImage picture = view.viewport()->grab().toImage();
    // The margin of 50 over both other channels leaves out greys and faintly coloured edges of
    // letters.
    const auto reddish = [](QColor c) { return c.red() > c.green() + 50 && c.red() > c.blue() + 50; };
    QVERIFY(pixelsLike(picture, view.visualRect(model.index(0, 0)), reddish) > 10);
    QCOMPARE(pixelsLike(picture, view.visualRect(model.index(0, 1)), reddish), 0);
}

void TestGridView::correlationTint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tinted");
    QTest::addColumn<bool>("blue");
    QTest::addColumn<double>("alpha");

    QTest::newRow("empty cell") << QString() << false << false << 0.0;
    QTest::newRow("zero") << QStringLiteral("0") << false << false << 0.0;
    QTest::newRow("heading text") << QStringLiteral("x") << false << false << 0.0;
    // Strength is 0.55 times the size of the coefficient: 1 gives 0.55, and -0.5 gives 0.275 in
    // blue.
    QTest::newRow("perfect positive") << QStringLiteral("1") << true << false << 0.55;
    QTest::newRow("half negative") << QStringLiteral("-0.5") << true << true << 0.275;
    // A coefficient beyond 1 is held at the full 0.55, where 1.3868 unheld would give about 0.76.
    QTest::newRow("beyond one") << QStringLiteral("1.38675049056307") << true << false << 0.55;
    // The sign still picks the hue although the strength rounds to nothing. Exact zero differs: it
    // gives no colour at all.
    QTest::newRow("tiny exponent") << QStringLiteral("-1E-20") << true << true << 0.0;
}

void TestGridView::correlationTint()
{
    QFETCH(QString, text);
    QFETCH(bool, tinted);
    QFETCH(bool, blue);
    QFETCH(double, alpha);

    const QColor tint = rilo::CorrelationDelegate::tintFor(text);
    QCOMPARE(tint.isValid(), tinted);
    // An invalid colour means no tint, and its channels say nothing worth comparing.
    if (!tinted)
        return;
    QCOMPARE(tint.blue() > tint.red(), blue);
    // QColor keeps alpha as a 16-bit integer, so 0.55 does not come back exactly.
    QVERIFY(qAbs(tint.alphaF() - alpha) < 0.01);
}

void TestGridView::correlationCellsAreTinted()
{
    TextGrid grid(3, 3);
    grid.setCell(1, 1, QStringLiteral("0.9"));
    grid.setCell(1, 2, QStringLiteral("-0.9"));
    TableModel model(&grid);
    GridView view(QStringLiteral("sg_sou"));
    view.setModel(&model);
    view.setItemDelegate(new rilo::CorrelationDelegate(&view));
    view.resize(300, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const QImage picture = view.viewport()->grab().toImage();
    const auto corner = [&](int row, int col) {
        // Two pixels in from the corner lies inside the cell's border and away from its text, so
        // this reads the background alone.
        return picture.pixelColor(view.visualRect(model.index(row, col)).topLeft() + QPoint(2, 2));
    };
    // At 0.9 the tint's strength is 0.9 times 0.55, nearly one half, which leaves a clear
    // difference of channels over the base colour.
    QVERIFY(corner(0, 0).red() > corner(0, 0).blue() + 30);
    QVERIFY(corner(1, 0).blue() > corner(1, 0).red() + 30);
    // Grid cell (2, 1) is empty and has to show the untouched base colour.
    QCOMPARE(corner(0, 1), view.palette().color(QPalette::Base));
}

void TestGridView::alignment_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("right");

    // These go right: an optional minus, digits, an optional point with digits after it, an
    // optional upper-case E with its exponent, and also the words for infinity and no number and
    // the error marker.
    QTest::newRow("integer") << QStringLiteral("12") << true;
    QTest::newRow("negative fraction") << QStringLiteral("-0.25") << true;
    QTest::newRow("leading zeros") << QStringLiteral("007") << true;
    QTest::newRow("15-digit result") << QStringLiteral("517.304870000001") << true;
    QTest::newRow("negative exponent") << QStringLiteral("6.7762635780344E-21") << true;
    QTest::newRow("positive exponent") << QStringLiteral("1E15") << true;
    QTest::newRow("infinite result") << QStringLiteral("-INF") << true;
    QTest::newRow("result that is no number") << QStringLiteral("NAN") << true;
    QTest::newRow("error marker") << QStringLiteral("#ERROR#") << true;
    // The whole text has to have that form. "12a", "1E" and "1." begin like numbers but go left,
    // and "1e5" and "#error#" show that case counts.
    QTest::newRow("empty cell") << QString() << false;
    QTest::newRow("pair of names") << QStringLiteral("売上高（万円） × 来店客数") << false;
    QTest::newRow("digits then text") << QStringLiteral("12a") << false;
    QTest::newRow("minus alone") << QStringLiteral("-") << false;
    QTest::newRow("exponent without digits") << QStringLiteral("1E") << false;
    QTest::newRow("lower-case exponent") << QStringLiteral("1e5") << false;
    QTest::newRow("point without fraction") << QStringLiteral("1.") << false;
    QTest::newRow("thousands separator") << QStringLiteral("1,234") << false;
    QTest::newRow("marker in other case") << QStringLiteral("#error#") << false;
    QTest::newRow("word INFO") << QStringLiteral("INFO") << false;
}

void TestGridView::alignment()
{
    QFETCH(QString, text);
    QFETCH(bool, right);

    // The smallest grid with one data cell: the text at grid (1, 1) is model cell (0, 0).
    TableModel model(gridOf({{QString(), QStringLiteral("x")}, {QStringLiteral("r"), text}}));
    const Qt::Alignment expected = (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    // The role is read as the view would read it, and both flags are compared, so losing the
    // vertical centring fails too.
    QCOMPARE(Qt::Alignment(model.index(0, 0).data(Qt::TextAlignmentRole).toInt()), expected);
}

void TestGridView::numbersStandAtTheRight()
{
    ShownGrid shown(gridOf({{QString(), QStringLiteral("値"), QStringLiteral("名前")},
                            {QStringLiteral("行1"), QStringLiteral("12"), QStringLiteral("ab")},
                            {QStringLiteral("行2"), QStringLiteral("#ERROR#"), QStringLiteral("cd")}}));
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    const QImage picture = shown.view.viewport()->grab().toImage();
    // The columns of ink in a cell: [leftmost, rightmost] relative to the cell.
    const auto ink = [&](int row, int col) {
        // The outer pixels are cut off so that grid lines are not taken for ink.
        const QRect cell = shown.view.visualRect(shown.model.index(row, col)).adjusted(1, 1, -2, -2);
        // The starting values mark a cell without ink: it reports its full width as blank on both
        // sides, and the checks for at most 4 pixels fail.
        int left = cell.width();
        int right = -1;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (picture.pixelColor(x, y).lightness() < 160) {
                    left = std::min(left, x - cell.left());
                    right = std::max(right, x - cell.left());
                }
        // Both numbers are blank space: the columns before the first ink and those after the last.
        // A number at the right has a large first value and a small second one.
        return std::pair{left, cell.width() - 1 - right};
    };
    for (int row : {0, 1}) {
        const auto [numberLeft, numberRight] = ink(row, 0);
        QVERIFY2(numberRight <= 4 && numberLeft > 20, qPrintable(QStringLiteral("row %1").arg(row)));
        // The column of names mirrors the numbers: close to the left edge, with room at the right.
        const auto [textLeft, textRight] = ink(row, 1);
        QVERIFY2(textLeft <= 4 && textRight > 20, qPrintable(QStringLiteral("row %1").arg(row)));
    }
    // Headings stay at the left, over numbers too.
    const HeadingRecorder::Label heading = shown.recorder.paintedIn(shown.columns(), shown.columnSection(0));
    QCOMPARE(heading.text, QStringLiteral("値"));
    QCOMPARE(shown.columns()->defaultAlignment(), Qt::AlignLeft | Qt::AlignVCenter);
}

void TestGridView::headingsEndInAnEllipsis_data()
{
    QTest::addColumn<bool>("sky");
    QTest::addColumn<QString>("where"); // "column", "row" or "corner"
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("painted");

    struct Case
    {
        const char* name;
        QString where;
        QString heading;
        QString plain; // as painted in the plain look
        QString sky;   // and in the program's (a little more padding, wider label column)
    };
    const QString column = QStringLiteral("column");
    // What remains depends on the space. In 80 pixels "売上高（万円）" keeps four of its seven characters
    // in either look, while the wider label column of the Sky look keeps one more character of the
    // row label and two more of the corner text.
    const QList<Case> cases{
        {"long heading in 80 px", column, QStringLiteral("売上高（万円）"), QStringLiteral("売上高（…"),
         QStringLiteral("売上高（…")},
        {"heading of Japanese and Latin", column, QStringLiteral("沖縄県（Sample）"),
         QStringLiteral("沖縄県（S…"), QStringLiteral("沖縄県（S…")},
        {"Latin heading", column, QStringLiteral("Population density"), QStringLiteral("Populatio…"),
         QStringLiteral("Populatio…")},
        {"heading that fits", column, QStringLiteral("来店客数"), QStringLiteral("来店客数"),
         QStringLiteral("来店客数")},
        {"row label wider than the label column", QStringLiteral("row"),
         QStringLiteral("沖縄県（那覇市）那覇市"), QStringLiteral("沖縄県（那…"),
         QStringLiteral("沖縄県（那覇…")},
        {"corner text", QStringLiteral("corner"), QStringLiteral("都道府県・市区町村（地域）"),
         QStringLiteral("都道府県・…"), QStringLiteral("都道府県・市区…")},
    };
    // Six cases in two looks make twelve rows. newRow copies the name, so the temporary string
    // behind qPrintable may go at the end of the statement.
    for (const bool sky : {false, true})
        for (const Case& c : cases)
            QTest::newRow(
                qPrintable(QString::fromLatin1(sky ? "Sky: " : "plain: ") + QString::fromUtf8(c.name)))
                << sky << c.where << c.heading << (sky ? c.sky : c.plain);
}

void TestGridView::headingsEndInAnEllipsis()
{
    QFETCH(bool, sky);
    QFETCH(QString, where);
    QFETCH(QString, heading);
    QFETCH(QString, painted);

    // Made before the view, so the view is built and measured under this look, and destroyed after
    // it.
    const SkyLook look(sky);
    // The label column is as wide as the first rows' labels; the long label comes later, where it is
    // not measured.
    QList<QStringList> rows{{where == QStringLiteral("corner") ? heading : QString(),
                             where == QStringLiteral("column") ? heading : QStringLiteral("x")}};
    for (int r = 1; r <= 300; ++r)
        rows.append({r == 150 && where == QStringLiteral("row") ? heading : QStringLiteral("東京都（23区）"),
                     QStringLiteral("1")});
    ShownGrid shown(gridOf(rows));
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    // Nothing has asked for a fit yet, and the expected texts hold for this width.
    QCOMPARE(shown.view.columnWidth(0), 80);

    HeadingRecorder::Label label;
    if (where == QStringLiteral("column")) {
        label = shown.recorder.paintedIn(shown.columns(), shown.columnSection(0));
    } else if (where == QStringLiteral("row")) {
        // Grid row 150 is model row 149. A section out of view is not painted, so the recorder
        // would find no label for it.
        shown.view.scrollTo(shown.model.index(149, 0), QAbstractItemView::PositionAtTop);
        label = shown.recorder.paintedIn(shown.rows(), shown.rowSection(149));
    } else {
        label = shown.recorder.paintedIn(shown.corner(), shown.corner()->rect());
    }
    QCOMPARE(label.text, painted);
    // The right text could still be cut off by its rectangle, so the width is checked as well.
    QVERIFY2(fitsItsRect(label), qPrintable(label.text));
}

void TestGridView::headingOfTheCurrentCellFitsInBold()
{
    // The heading fits in the regular face only.
    ShownGrid shown(
        gridOf({{QString(), QStringLiteral("Populations")}, {QStringLiteral("行1"), QStringLiteral("1")}}),
        QSize(500, 300), proportionalFont());
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    QCOMPARE(shown.recorder.paintedIn(shown.columns(), shown.columnSection(0)).text,
             QStringLiteral("Populations"));

    // The click makes the cell current and selected, and the header then draws the column's
    // heading in bold. A heading shortened by the regular face's measure would be drawn whole and
    // cut at the edge.
    QTest::mouseClick(shown.view.viewport(), Qt::LeftButton, {},
                      shown.view.visualRect(shown.model.index(0, 0)).center());
    const HeadingRecorder::Label label = shown.recorder.paintedIn(shown.columns(), shown.columnSection(0));
    QCOMPARE(label.text, QStringLiteral("Populatio…"));
    // fitsItsRect measures the regular face and would pass a bold text that is too wide, so the
    // bold width is taken here.
    QFont bold = shown.columns()->font();
    bold.setBold(true);
    QVERIFY(QFontMetrics(bold).horizontalAdvance(label.text) <= label.rect.width());
}

void TestGridView::headingToolTips()
{
    ShownGrid shown(gridOf({{QString(), QStringLiteral("広告宣伝費（百万円）"), QStringLiteral("x")},
                            {QStringLiteral("行1"), QStringLiteral("1"), QStringLiteral("2")}}));
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    // The ten characters do not fit into 80 pixels, so the tip gives the whole heading. The "x"
    // beside it is shown whole and gets no tip.
    QCOMPARE(ShownGrid::toolTipAt(shown.columns(), shown.columnSection(0).center()),
             QStringLiteral("広告宣伝費（百万円）"));
    QCOMPARE(ShownGrid::toolTipAt(shown.columns(), shown.columnSection(1).center()), QString());
}

void TestGridView::longRowLabelsAreCapped()
{
    const QString label = QStringLiteral("長").repeated(300);
    ShownGrid shown(gridOf({{QString(), QStringLiteral("x")}, {label, QStringLiteral("1")}}),
                    QSize(600, 200));
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    // Three hundred characters would push the data out of the window. The label column stops at
    // the same cap as a fitted column.
    QCOMPARE(shown.rows()->width(), GridView::kFitCap);
    const HeadingRecorder::Label painted = shown.recorder.paintedIn(shown.rows(), shown.rowSection(0));
    // At least one character has to be left before the ellipsis.
    QVERIFY2(painted.text.endsWith(QStringLiteral("長…")), qPrintable(painted.text));
    QVERIFY(fitsItsRect(painted));
    QCOMPARE(ShownGrid::toolTipAt(shown.rows(), shown.rowSection(0).center()), label);
}

void TestGridView::fitColumns_data()
{
    QTest::addColumn<bool>("sky");
    QTest::addColumn<bool>("proportional"); // a font whose Latin letters and digits differ in width
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<int>("width"); // 0: whatever shows heading and cell whole, below the cap
    QTest::addColumn<bool>("tip");

    // Ten characters thirty times over: 300, far wider than the cap.
    const QString longText = QStringLiteral("あいうえおかきくけこ").repeated(30);
    for (const bool sky : {false, true}) {
        for (const bool proportional : {false, true}) {
            const QString look = QString::fromLatin1(sky ? "Sky, " : "plain, ") +
                                 QString::fromLatin1(proportional ? "proportional: " : "fixed: ");
            // Starts a row with its first two columns filled, so the calls below add the other
            // four: heading, cell, width and tip. Eight cases in two looks and two fonts give 32
            // rows.
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(look + QString::fromUtf8(name))) << sky << proportional;
            };
            row("15-digit result") << QStringLiteral("平均") << QStringLiteral("517.304870000001") << 0
                                   << false;
            row("negative 15-digit result")
                << QStringLiteral("x") << QStringLiteral("-0.666666666666667") << 0 << false;
            row("exponent result") << QStringLiteral("x") << QStringLiteral("6.7762635780344E-21") << 0
                                   << false;
            row("long heading, short number")
                << QStringLiteral("広告宣伝費（百万円）") << QStringLiteral("42") << 0 << false;
            row("Latin heading and text") << QStringLiteral("Population density")
                                          << QStringLiteral("AVATAR To WAVE (all stores)") << 0 << false;
            row("300-character text") << QStringLiteral("x") << longText << GridView::kFitCap << true;
            // The tip belongs to the cell, whose "1" is shown whole, so none is expected although
            // the heading is cut.
            row("300-character heading") << longText << QStringLiteral("1") << GridView::kFitCap << false;
            // The result is 24 pixels in both fonts and both looks, although the texts would need
            // different widths: a fit does not go below it.
            row("tiny heading and number") << QStringLiteral("x") << QStringLiteral("1") << 24 << false;
        }
    }
}

void TestGridView::fitColumns()
{
    QFETCH(bool, sky);
    QFETCH(bool, proportional);
    QFETCH(QString, heading);
    QFETCH(QString, cell);
    QFETCH(int, width);
    QFETCH(bool, tip);

    const SkyLook look(sky);
    ShownGrid shown(gridOf({{QString(), heading}, {QStringLiteral("平均"), cell}}), QSize(400, 200),
                    proportional ? proportionalFont() : rilo::mainWindowFont());
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    shown.view.fitColumnsToContents();
    // The exact width depends on font and look, so the test asks instead that Qt's own measures
    // fit, that the cap was not reached and that the heading is drawn without an ellipsis.
    if (width == 0) {
        QVERIFY(shown.showsColumnWhole(0));
        QVERIFY(shown.view.columnWidth(0) < GridView::kFitCap);
        const HeadingRecorder::Label label =
            shown.recorder.paintedIn(shown.columns(), shown.columnSection(0));
        QCOMPARE(label.text, heading);
    } else {
        QCOMPARE(shown.view.columnWidth(0), width);
    }
    // The tip is asked for after the fit, so it tells whether the cell is still cut at its new
    // width.
    const QPoint at = shown.view.visualRect(shown.model.index(0, 0)).center();
    QCOMPARE(ShownGrid::toolTipAt(&shown.view, at), tip ? cell : QString());
}

void TestGridView::fitReadsTheRowsInView()
{
    QList<QStringList> rows{{QString(), QStringLiteral("x")}};
    for (int r = 1; r <= 1000; ++r)
        rows.append(
            {QString::number(r), r == 500 ? QStringLiteral("517.304870000001") : QStringLiteral("1")});
    ShownGrid shown(gridOf(rows));
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));

    // The row far from both ends is read only while it is in view.
    shown.view.fitColumnsToContents();
    const int narrow = shown.view.columnWidth(0);
    // The least width shows that the long number in grid row 500 was not read: the rows that were
    // measured hold "1".
    QCOMPARE(narrow, 24);
    // Model row 499 is grid row 500. Once it is in view, a second fit has to measure it and widen
    // the column.
    shown.view.scrollTo(shown.model.index(499, 0), QAbstractItemView::PositionAtCenter);
    shown.view.fitColumnsToContents();
    QVERIFY(shown.view.columnWidth(0) > narrow);
    QVERIFY(shown.showsColumnWhole(0));
}

void TestGridView::columnsKeepTheirWidthUntilAsked_data()
{
    QTest::addColumn<bool>("fitOnReset");

    QTest::newRow("data grid: fitted on the command") << false;
    QTest::newRow("result grid: fitted on each fill") << true;
}

void TestGridView::columnsKeepTheirWidthUntilAsked()
{
    QFETCH(bool, fitOnReset);

    ShownGrid shown(gridOf({{QString(), QStringLiteral("x")}, {QStringLiteral("r"), QStringLiteral("1")}}));
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    // Fitting on reset is off until asked for, so a plain view keeps its widths when its grid is
    // replaced.
    QVERIFY(!shown.view.fitColumnsOnReset());
    shown.view.setFitColumnsOnReset(fitOnReset);
    QCOMPARE(shown.view.fitColumnsOnReset(), fitOnReset);
    QCOMPARE(shown.view.columnWidth(0), 80);

    shown.model.setGrid(
        gridOf({{QString(), QStringLiteral("売上高（万円）"), QStringLiteral("n")},
                {QStringLiteral("合計"), QStringLiteral("98529.1910000001"), QStringLiteral("4")}}));
    // With fitting on reset the widths have changed by now and the block is passed over. Otherwise
    // they must still be 80, and the command does the fitting, so that both rows end in the same
    // checks below.
    if (!fitOnReset) {
        QCOMPARE(shown.view.columnWidth(0), 80);
        QCOMPARE(shown.view.columnWidth(1), 80);
        QAction* command = shown.view.fitColumnsAction();
        QCOMPARE(command->text(), QStringLiteral("列幅を自動調整(&W)"));
        QVERIFY(shown.view.actions().contains(command));
        // Under this policy the view's own list of actions is its context menu, so being in that
        // list is enough for the command to appear there.
        QCOMPARE(shown.view.contextMenuPolicy(), Qt::ActionsContextMenu);
        command->trigger();
    }
    QVERIFY(shown.view.columnWidth(0) > 80);
    QVERIFY(shown.showsColumnWhole(0));
    // The heading "n" and the number "4" need little room, so the column shrinks to the least
    // fitted width and does not stay at 80.
    QCOMPARE(shown.view.columnWidth(1), 24);
}

void TestGridView::aNewGridStartsAfresh_data()
{
    QTest::addColumn<bool>("fitOnReset");
    QTest::addColumn<bool>("defaultWidths");
    QTest::addColumn<QString>("widths");

    // The two flags are set apart: default widths return to 80, fitting gives 24 for these
    // one-character columns, and with neither the 300 and 40 set by the test remain.
    QTest::newRow("data grid: default widths") << false << true << QStringLiteral("80 80 80");
    QTest::newRow("result grid: fitted") << true << false << QStringLiteral("24 24 24");
    // The pair list filtered: the widths fitted to its names stay.
    QTest::newRow("pair grid: widths kept") << false << false << QStringLiteral("300 40 80");
}

// How far down and across one grid was scrolled is not carried over to the next, and neither are the
// widths unless the grid keeps them.
void TestGridView::aNewGridStartsAfresh()
{
    QFETCH(bool, fitOnReset);
    QFETCH(bool, defaultWidths);
    QFETCH(QString, widths);

    QList<QStringList> rows{{QString(), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}};
    for (int r = 1; r <= 500; ++r)
        rows.append({QString::number(r), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    ShownGrid shown(gridOf(rows));
    // Small enough for both scroll bars to have a range: 300 + 40 + 80 pixels of columns in a
    // width of 200, and 500 rows of 24 pixels.
    shown.view.resize(200, 200);
    shown.view.setFitColumnsOnReset(fitOnReset);
    shown.view.setDefaultWidthsOnReset(defaultWidths);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    shown.view.setColumnWidth(0, 300);
    shown.view.setColumnWidth(1, 40);
    shown.view.verticalScrollBar()->setValue(shown.view.verticalScrollBar()->maximum());
    shown.view.horizontalScrollBar()->setValue(shown.view.horizontalScrollBar()->maximum());
    // Without a real move away from zero, the zeros checked after the new grid would prove
    // nothing.
    QVERIFY(shown.view.verticalScrollBar()->value() > 0);
    QVERIFY(shown.view.horizontalScrollBar()->value() > 0);

    // The new grid has just as many rows, so the vertical range does not shrink and the bar has to
    // be brought back to the top.
    rows[0] = QStringList{QString(), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
    shown.model.setGrid(gridOf(rows));
    QCOMPARE(shown.view.verticalScrollBar()->value(), 0);
    QCOMPARE(shown.view.horizontalScrollBar()->value(), 0);
    QCOMPARE(shown.view.rowAt(0), 0);
    QStringList shownWidths;
    for (int col = 0; col < 3; ++col)
        shownWidths << QString::number(shown.view.columnWidth(col));
    QCOMPARE(shownWidths.join(u' '), widths);
}

// A wide result grid is fitted to the rows it shows once it is back at its top, not to those that
// were in view before.
void TestGridView::aWideGridIsFittedToItsTop()
{
    const int cols = 2000;
    QList<QStringList> rows;
    QStringList heading{QString()};
    for (int c = 1; c <= cols; ++c)
        heading << QString::number(c);
    rows.append(heading);
    for (int r = 1; r <= 200; ++r) {
        QStringList row{QString::number(r)};
        for (int c = 1; c <= cols; ++c)
            row << QStringLiteral("1");
        rows.append(row);
    }
    ShownGrid shown(gridOf(rows));
    // A height of 700 pixels holds well over twenty rows of 24, which the rows changed below
    // depend on.
    shown.view.resize(400, 700);
    shown.view.setFitColumnsOnReset(true);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    // Halfway down, the view shows rows near 100. A fit made before the return to the top would
    // read those and miss the long numbers.
    shown.view.verticalScrollBar()->setValue(shown.view.verticalScrollBar()->maximum() / 2);
    // Rows beyond the few the fit reads at each end of a grid this wide, but in view at its top.
    for (int r = 13; r <= 20; ++r)
        rows[r][1] = QStringLiteral("-0.123456789012345");
    shown.model.setGrid(gridOf(rows));
    QCOMPARE(shown.view.rowAt(0), 0);
    // Confirms that grid rows 13 to 20, model rows 12 to 19, are in view, so the fit had to read
    // them.
    QVERIFY(shown.view.rowAt(shown.view.viewport()->height() - 1) > 20);
    QVERIFY(shown.showsColumnWhole(0));
}

void TestGridView::fitCommandOnATable()
{
    const SkyLook look(true);
    const QStringList headings{QStringLiteral("地域"),           QStringLiteral("売上高（万円）"),
                               QStringLiteral("従業員数（人）"), QStringLiteral("営業利益率（％）"),
                               QStringLiteral("来店客数"),       QStringLiteral("n")};
    QList<QStringList> rows{headings};
    // Each column tries one kind of content: growing decimals, error markers, 15-digit results,
    // small counts and a constant.
    for (int r = 1; r <= 42; ++r)
        rows.append({QStringLiteral("沖縄県（那覇市）%1").arg(r), QString::number(r * 70.5),
                     QStringLiteral("#ERROR#"), QStringLiteral("2448.76285365854"), QString::number(r),
                     QStringLiteral("1")});
    ShownGrid shown(gridOf(rows), QSize(900, 400));
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    for (int col = 0; col < 5; ++col)
        QCOMPARE(shown.view.columnWidth(col), 80);

    shown.view.fitColumnsAction()->trigger();
    QList<int> widths;
    for (int col = 0; col < 5; ++col) {
        // The first entry of headings is the corner text, so model column 0 has its heading at
        // index 1.
        QVERIFY2(shown.showsColumnWhole(col), qPrintable(headings[col + 1]));
        QVERIFY(shown.view.columnWidth(col) <= GridView::kFitCap);
        const HeadingRecorder::Label label =
            shown.recorder.paintedIn(shown.columns(), shown.columnSection(col));
        QCOMPARE(label.text, headings[col + 1]);
        widths.append(shown.view.columnWidth(col));
    }
    // The 15-digit column is the widest; the column of small counts is narrower than the default.
    QCOMPARE(*std::max_element(widths.begin(), widths.end()), widths[2]);
    QVERIFY(widths[3] < 80);
}

void TestGridView::hugeGridShowsItsStart()
{
    // Thirty million columns of 80 pixels pass the 2^31 pixels a header can measure: the header's
    // length turned negative and its next paint took every section.
    const NamedHugeGrid grid(30'000'001, 3);
    TableModel model(&grid);
    // The model cuts the count to what a header can measure: 20,000,000 columns, or 1,600,000,000
    // pixels.
    QCOMPARE(model.columnCount(), TableModel::kMostShownColumns);
    GridView view(QStringLiteral("g"));
    view.setModel(&model);
    view.resize(500, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The product is formed in 64 bits, so the comparison itself cannot overflow.
    QCOMPARE(view.horizontalHeader()->length(), qint64(TableModel::kMostShownColumns) * 80);

    view.scrollTo(model.index(1, TableModel::kMostShownColumns - 1));
    // Scrolled to the far end, the point just inside the right edge must fall on the last column
    // shown, so positions near the end are still computed rightly.
    QCOMPARE(view.horizontalHeader()->logicalIndexAt(view.viewport()->width() - 2),
             TableModel::kMostShownColumns - 1);
    QCOMPARE(model.headerData(TableModel::kMostShownColumns - 1, Qt::Horizontal).toString(),
             QStringLiteral("20000000,0"));
    view.selectionModel()->select(model.index(1, TableModel::kMostShownColumns - 1),
                                  QItemSelectionModel::ClearAndSelect);
    // Model column 19,999,999 and row 1 are grid column 20,000,000 and row 2, since the headings
    // take the first of each.
    QCOMPARE(view.selectedText(), QStringLiteral("20000000,2"));
    // Paints the view once more at its far end. There is no result to compare; the paint just has
    // to come to an end.
    view.grab();
}

void TestGridView::plotAreaLeavesTheWheelAlone()
{
    QWidget window;
    WheelCounter* parent = new WheelCounter;
    parent->setParent(&window);
    // On the stack although it has a parent: declared after the window, it is destroyed first and
    // leaves its parent's list of children, so the parent does not delete it again.
    rilo::PlotArea area(parent);
    QCOMPARE(area.objectName(), QStringLiteral("sbox"));
    QVERIFY(!area.widgetResizable());
    auto* content = new QWidget;
    // The area does not resize its content, so these 2000 pixels stay and leave plenty to scroll
    // in a view of 300.
    content->resize(2000, 2000);
    area.setWidget(content);
    area.resize(300, 300);
    parent->resize(300, 300);
    window.resize(300, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // With no range to scroll, the zeros below would hold for an ordinary scroll area too.
    QVERIFY(area.verticalScrollBar()->maximum() > 0);

    // The places where the pointer can be: the content, the viewport around it and both scroll
    // bars, which would otherwise handle the wheel themselves.
    for (QWidget* target :
         {static_cast<QWidget*>(content), area.viewport(), static_cast<QWidget*>(area.verticalScrollBar()),
          static_cast<QWidget*>(area.horizontalScrollBar())}) {
        QWheelEvent wheel = wheelDown(target);
        QApplication::sendEvent(target, &wheel);
        QCOMPARE(area.verticalScrollBar()->value(), 0);
        QCOMPARE(area.horizontalScrollBar()->value(), 0);
    }
    // Accepted by the plot area: nothing above it scrolls either.
    QCOMPARE(parent->wheels, 0);
}

void TestGridView::applicationEventsSeeAndPassOn()
{
    WheelCounter target;
    QList<QObject*> seen;
    rilo::ApplicationEvents events([&](QObject* watched, QEvent* event) {
        // An application-wide filter sees whatever else is delivered meanwhile, so only wheel
        // events are kept.
        if (event->type() == QEvent::Wheel)
            seen.append(watched);
    });
    QCOMPARE(events.objectName(), QStringLiteral("ApplicationEvents1"));
    events.install();
    QWheelEvent wheel = wheelDown(&target);
    QApplication::sendEvent(&target, &wheel);
    // The filter saw the event once, with the widget it was sent to, and the count after it shows
    // that the widget still received it.
    QCOMPARE(seen, QList<QObject*>{&target});
    QCOMPARE(target.wheels, 1);

    events.uninstall();
    // A fresh event, as the first one has already been marked accepted. After uninstall the widget
    // still counts it and the filter does not.
    QWheelEvent again = wheelDown(&target);
    QApplication::sendEvent(&target, &again);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(target.wheels, 2);
}

// Creates a full QApplication, which widgets, styles and the clipboard need.
QTEST_MAIN(TestGridView)
#include "tst_gridview.moc"
