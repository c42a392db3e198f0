/*
 * Checks how TableModel presents a TextGrid to Qt: grid row 0 becomes the horizontal headers, grid
 * column 0 the vertical ones, and what is left the cells. The model is given the grid's address,
 * so a test that changes the grid afterwards has to call reset() or cellsChanged() before the
 * model's listeners hear of it. Whole models are compared as one line of text built by
 * describeModel(), once for the shown text and once for the error flags.
 */
#include "table/Import.h"
#include "table/NumericCheck.h"
#include "table/TableModel.h"
#include "table/TextGrid.h"
#include "table/tests/TestSupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace rilo {

using test::gridFromDescription;

namespace {

// The model as one line: the horizontal headers, then per row its vertical header, ':' and its cells.
QString describeModel(const QAbstractItemModel& model, int role)
{
    QStringList lines;
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c)
        headers.append(model.headerData(c, Qt::Horizontal).toString());
    lines.append(headers.join(u','));
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c) {
            // An invalid QVariant reads as an empty text, or as 0 for the marker role, so a cell
            // without a value still holds its place between the commas.
            const QVariant value = model.data(model.index(r, c), role);
            cells.append(role == TableModel::ErrorMarkerRole ? QString::number(value.toBool() ? 1 : 0)
                                                             : value.toString());
        }
        lines.append(model.headerData(r, Qt::Vertical).toString() + u':' + cells.join(u','));
    }
    // The empty string stands for a model with neither rows nor columns. The grid "a|b|c" has two
    // rows but no data columns, so its parts are an empty header, "b:" and "c:", joined to
    // "|b:|c:".
    return model.rowCount() == 0 && model.columnCount() == 0 ? QString() : lines.join(u'|');
}

} // namespace

// Qt Test runs the private slots in the order they are declared here, and feeds a slot with the
// rows of the function that has its name plus "_data".
class TestTableModel final : public QObject
{
    Q_OBJECT

private slots:
    void countsLeaveOutHeadings_data();
    void countsLeaveOutHeadings();
    void showsGrid_data();
    void showsGrid();
    void cellsAreNotEditable();
    void resetBracketsGridChange();
    void cellsChangedCoversDataCells();
    void cellsChangedWithoutDataCells();
    void longCellsShownShort_data();
    void longCellsShownShort();
    void markersTellWhatWasThere();
};

void TestTableModel::countsLeaveOutHeadings_data()
{
    QTest::addColumn<int>("gridCols");
    QTest::addColumn<int>("gridRows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");

    // One column goes to the labels and one row to the headings, so a 2 by 2 grid leaves a single
    // cell.
    QTest::newRow("start size") << 2 << 2 << 1 << 1;
    QTest::newRow("wide") << 5 << 3 << 4 << 2;
    QTest::newRow("tall") << 2 << 7 << 1 << 6;
    QTest::newRow("headings only") << 1 << 1 << 0 << 0;
    // Rows can exist without columns: a 1 by 4 grid gives three rows that hold nothing but their
    // headers.
    QTest::newRow("label column only") << 1 << 4 << 0 << 3;
}

void TestTableModel::countsLeaveOutHeadings()
{
    QFETCH(int, gridCols);
    QFETCH(int, gridRows);
    QFETCH(int, columns);
    QFETCH(int, rows);

    // The grid is declared before the model that points to it, so it is destroyed after the model.
    const TextGrid grid(gridCols, gridRows);
    TableModel model(&grid);
    // The tester examines the model when it is constructed and again on the model's signals; in
    // this mode a broken rule counts as a failure of the running test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.columnCount(), columns);
    QCOMPARE(model.rowCount(), rows);
    // A cell has to report no rows or columns of its own, or views would take the table for a
    // tree. The index is valid just when there is a cell at 0, 0.
    if (rows > 0 && columns > 0) {
        const QModelIndex cell = model.index(0, 0);
        QCOMPARE(model.rowCount(cell), 0);
        QCOMPARE(model.columnCount(cell), 0);
    }
}

void TestTableModel::showsGrid_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("markers");

    // The corner text "name" appears in neither expected line, and the cell holding #ERROR# gives
    // the single 1 among the markers.
    QTest::newRow("validated table") << u"name,h,w|a,1,2|b,#ERROR#,3"_s << u"h,w|a:1,2|b:#ERROR#,3"_s
                                     << u"h,w|a:0,0|b:1,0"_s;
    // The marker role answers to the cell's text here, without a call to CellNumericCheck() in
    // this test.
    QTest::newRow("marker text never validated") << u",x|r,#ERROR#"_s << u"x|r:#ERROR#"_s << u"x|r:1"_s;
    QTest::newRow("automatic names") << u",列1,列2|行1,1,"_s << u"列1,列2|行1:1,"_s << u"列1,列2|行1:0,0"_s;
    QTest::newRow("unpaired surrogate shown as it is")
        << u",x|r,"_s + QChar(0xDC00) << u"x|r:"_s + QChar(0xDC00) << u"x|r:0"_s;
    QTest::newRow("label column only") << u"a|b|c"_s << u"|b:|c:"_s << u"|b:|c:"_s;
    QTest::newRow("nothing but the corner") << u"a"_s << QString() << QString();
}

void TestTableModel::showsGrid()
{
    QFETCH(QString, table);
    QFETCH(QString, display);
    QFETCH(QString, markers);

    const TextGrid grid = gridFromDescription(table);
    TableModel model(&grid);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(describeModel(model, Qt::DisplayRole), display);
    QCOMPARE(describeModel(model, TableModel::ErrorMarkerRole), markers);
    // gridText() counts in grid coordinates, so 0, 0 is the corner, which no model index reaches.
    QCOMPARE(model.gridText(0, 0), grid.cell(0, 0));
}

void TestTableModel::cellsAreNotEditable()
{
    // The import adds a label column of its own, which is why the model's cell 0, 0 is the grid's
    // cell 1, 1.
    const TextGrid grid = importText("x,y\n1,2", ',', ImportOptions{});
    TableModel model(&grid);
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            QCOMPARE(model.flags(model.index(r, c)), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    // The refused edit has to leave the grid alone too, not just return false.
    QVERIFY(!model.setData(model.index(0, 0), u"9"_s));
    QCOMPARE(grid.cell(1, 1), u"1"_s);
}

void TestTableModel::resetBracketsGridChange()
{
    TextGrid grid = gridFromDescription(u",a|r,1");
    TableModel model(&grid);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Two spies could tell that both signals came but not which came first, so a shared list
    // records their order.
    QStringList order;
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this,
            [&] { order.append(u"about to reset"_s); });
    connect(&model, &QAbstractItemModel::modelReset, this, [&] { order.append(u"reset"_s); });

    // The grid is replaced in place: its address stays the same, while its size goes from 2 by 2
    // to 4 by 3. Until reset() is called, listeners still count on the old size.
    grid = importText("x,y,z\n1,2,3\n4,5,6", ',', ImportOptions{});
    model.reset();

    QCOMPARE(aboutToReset.count(), 1);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(order, (QStringList{u"about to reset"_s, u"reset"_s}));
    QCOMPARE(describeModel(model, Qt::DisplayRole), u"x,y,z|行1:1,2,3|行2:4,5,6"_s);
}

void TestTableModel::cellsChangedCoversDataCells()
{
    TextGrid grid = gridFromDescription(u",a,b,c|r,1,x,3|s,y,2,4");
    TableModel model(&grid);
    QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy headerChanged(&model, &QAbstractItemModel::headerDataChanged);

    // The check turns "x" and "y" into #ERROR#, and the next line changes a heading. One call of
    // cellsChanged() then has to announce the cells and the headers together.
    CellNumericCheck(grid);
    grid.setCell(1, 0, u"A"_s);
    model.cellsChanged();

    QCOMPARE(dataChanged.count(), 1);
    const QList<QVariant> args = dataChanged.takeFirst();
    // A single range covers the table, from its first cell to row 1, column 2, the last of two
    // rows and three columns.
    QCOMPARE(args.at(0).toModelIndex(), model.index(0, 0));
    QCOMPARE(args.at(1).toModelIndex(), model.index(1, 2));
    // Validation changes both the text and the error flag, so a view that repaints by role has to
    // be told of both.
    const auto roles = args.at(2).value<QList<int>>();
    QVERIFY(roles.contains(Qt::DisplayRole));
    QVERIFY(roles.contains(TableModel::ErrorMarkerRole));

    // The arguments are orientation, first and last section. The last is inclusive: 2 for three
    // columns, 1 for two rows.
    QCOMPARE(headerChanged.count(), 2);
    QCOMPARE(headerChanged.at(0).at(0).value<Qt::Orientation>(), Qt::Horizontal);
    QCOMPARE(headerChanged.at(0).at(2).toInt(), 2);
    QCOMPARE(headerChanged.at(1).at(0).value<Qt::Orientation>(), Qt::Vertical);
    QCOMPARE(headerChanged.at(1).at(2).toInt(), 1);
    QCOMPARE(describeModel(model, Qt::DisplayRole), u"A,b,c|r:1,#ERROR#,3|s:#ERROR#,2,4"_s);
}

void TestTableModel::cellsChangedWithoutDataCells()
{
    // A grid with just a corner has no last cell; a range up to index -1 would be invalid, so no
    // signal may be sent.
    const TextGrid grid = gridFromDescription(u"a");
    TableModel model(&grid);
    QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy headerChanged(&model, &QAbstractItemModel::headerDataChanged);
    model.cellsChanged();
    QCOMPARE(dataChanged.count(), 0);
    QCOMPARE(headerChanged.count(), 0);
}

void TestTableModel::longCellsShownShort_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("repeats");
    QTest::addColumn<int>("shownUnits");

    // unit repeated; shownUnits: how many units are shown before "…", or -1 when the cell is shown whole.
    QTest::newRow("10 MB of digits") << u"1234567890"_s << (1 << 20) << 400;
    // The limit is inclusive: 4000 characters are shown whole, and the 4001 of the next row become
    // 4000 and an ellipsis.
    QTest::newRow("exactly 4000 characters") << u"ab"_s << 2000 << -1;
    QTest::newRow("4001 characters") << u"a"_s << 4001 << 4000;
    QTest::newRow("Japanese, three bytes a character") << u"表"_s << 100000 << 4000;
    // The limit counts characters rather than UTF-16 units: "a𠮷" is two characters in three units,
    // so 2000 repeats are 4000 characters but 6000 units.
    QTest::newRow("pairs are never cut") << u"a𠮷"_s << 5000 << 2000;
    QTest::newRow("pair at the cut") << u"𠮷"_s << 4001 << 4000;
}

void TestTableModel::longCellsShownShort()
{
    QFETCH(QString, unit);
    QFETCH(int, repeats);
    QFETCH(int, shownUnits);

    const QString text = unit.repeated(repeats);
    const std::string utf8 = toGridText(text);
    // The text as a heading, a label and a data cell (which stays only when it is a number).
    std::string input = "x\t" + utf8 + "\n" + utf8 + "\t" + utf8 + "\n";
    // With both options on, the first line gives the headings and the first field of a line its
    // label. The grid is 2 by 2, with the long text everywhere but in the corner.
    const TextGrid grid = importText(std::move(input), '\t', ImportOptions{true, true});
    TableModel model(&grid);

    const QString expected = shownUnits < 0 ? text : unit.repeated(shownUnits) + QChar(0x2026);
    // The data cell keeps its text if it is numeric, as the digits are, and holds the marker
    // otherwise. Headings and labels are not validated, so they show the shortened text in every
    // row of the test data.
    QCOMPARE(model.data(model.index(0, 0)).toString(), IsNumeric(utf8) ? expected : u"#ERROR#"_s);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), expected);
    QCOMPARE(model.headerData(0, Qt::Vertical).toString(), expected);
    // A copy takes the whole text.
    QCOMPARE(model.gridText(1, 0), text);
    QCOMPARE(model.gridText(0, 1), text);
}

void TestTableModel::markersTellWhatWasThere()
{
    const TextGrid grid = importText(std::string("a,b,c\n1,N/A,\n5,6,7\n"), ',', ImportOptions{});
    TableModel model(&grid);
    // An invalid value becomes "-", so that a cell without a tooltip differs from one whose
    // tooltip is empty.
    const auto tip = [&](int row, int col) {
        const QVariant value = model.data(model.index(row, col), Qt::ToolTipRole);
        return value.isValid() ? value.toString() : u"-"_s;
    };
    QCOMPARE(QStringList({tip(0, 0), tip(0, 1), tip(0, 2), tip(1, 0), tip(1, 1), tip(1, 2)}),
             (QStringList{u"-"_s, u"N/A"_s, u"(空)"_s, u"-"_s, u"-"_s, u"-"_s}));
    // The cells themselves show the marker.
    QCOMPARE(model.data(model.index(0, 1)).toString(), u"#ERROR#"_s);
    QCOMPARE(model.data(model.index(0, 2)).toString(), u"#ERROR#"_s);
    // The line has one field for two columns. The missing cell gets the same tooltip as a field
    // that was there but empty.
    const TextGrid shortLine = importText(std::string("a,b\nx\n"), ',', ImportOptions{});
    TableModel shortModel(&shortLine);
    QCOMPARE(shortModel.data(shortModel.index(0, 0), Qt::ToolTipRole).toString(), u"x"_s);
    QCOMPARE(shortModel.data(shortModel.index(0, 1), Qt::ToolTipRole).toString(), u"(空)"_s);
}

} // namespace rilo

// This main creates a QCoreApplication and no GUI, so the test needs no display.
QTEST_GUILESS_MAIN(rilo::TestTableModel)
#include "tst_tablemodel.moc"
