/*
 * Checks the arithmetic and data handling behind the chart matrix without opening a window. One
 * group builds a MatrixLayout from a column count and compares its places, indexes and hit tests
 * with fixed numbers. Another turns short table text into a TextGrid, reads it through
 * PlotColumns, finds the first failing row and hands that row as the end to PairPoints, which
 * yields the points and their correlation. The rest covers pair tags, axis ticks and axis ranges.
 * Results are mostly turned into text, so one comparison covers a whole layout or point list and a
 * failure shows all of it.
 */
#include "plots/ChartDrawing.h"
#include "core/Failure.h"
#include "analysis/NumberText.h"
#include "plots/ScatterMatrix.h"
#include "plots/tests/TableText.h"

#include <QStringList>
#include <QTest>

using namespace rilo;
using rilo::testing::tableFromText;

namespace {

QString rectText(const QRect& r)
{
    return QStringLiteral("%1,%2,%3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Every placement of the layout in build order: row labels, charts (with pair and tag), bottom labels,
// then the extent.
QString describe(const MatrixLayout& layout)
{
    // Matrix rows count from 1 and slots from 0, so both label loops make matrixRows() entries.
    // With no rows the first three parts are empty and only the separators and "0x0" remain.
    QStringList rows;
    for (int pos = 1; pos <= layout.matrixRows(); ++pos)
        rows << QStringLiteral("R%1@%2").arg(pos).arg(rectText(layout.rowLabelRect(pos)));
    QStringList charts;
    for (const auto& c : layout.charts())
        charts << QStringLiteral("C%1.%2 x%3 y%4 tag%5 @%6")
                      .arg(c.pos)
                      .arg(c.slot)
                      .arg(c.xColumn)
                      .arg(c.yColumn)
                      .arg(pairTag(c.xColumn, c.yColumn))
                      .arg(rectText(c.rect));
    QStringList bottoms;
    for (int slot = 0; slot < layout.matrixRows(); ++slot)
        bottoms << QStringLiteral("B%1 x%2 @%3")
                       .arg(slot)
                       .arg(layout.slotColumn(slot))
                       .arg(rectText(layout.bottomLabelRect(slot)));
    const QSize e = layout.extent();
    return QStringList{rows.join(QLatin1Char(' ')), charts.join(QLatin1Char(' ')),
                       bottoms.join(QLatin1Char(' ')), QStringLiteral("%1x%2").arg(e.width()).arg(e.height())}
        .join(QStringLiteral(" | "));
}

QString pointsText(const std::vector<QPointF>& points)
{
    QStringList parts;
    for (const QPointF& p : points)
        parts << QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestScatterMatrix final : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void chartCount_data();
    void chartCount();
    void buildable_data();
    void buildable();
    void tag_data();
    void tag();
    void points_data();
    void points();
    void firstFailure_data();
    void firstFailure();
    void pointsStopAtTheFailure();
    void correlation_data();
    void correlation();
    void ticks_data();
    void ticks();
    void autoRangeNeverCollapses_data();
    void autoRangeNeverCollapses();
    void placeByIndex_data();
    void placeByIndex();
    void chartAtAPoint_data();
    void chartAtAPoint();
    void cellsInAnArea_data();
    void cellsInAnArea();
};

// Row n holds n charts and has variable n up. Slot 0 has the last variable across and slot s
// variable s, so with four variables row 3 pairs V3 with V4, V1 and V2. The last variable gets no
// row of its own, which is why no pair turns up twice. Cells start at (100, 0), so row 3, slot 1
// lies at (300, 400).
void TestScatterMatrix::layout_data()
{
    QTest::addColumn<int>("colCount");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one variable: nothing") << 2 << QStringLiteral(" |  |  | 0x0");
    QTest::newRow("two variables X, Y")
        << 3
        << QStringLiteral("R1@0,90,100x20 | C1.0 x2 y1 tag131073 @100,0,200x200 | "
                          "B0 x2 @100,200,200x20 | 300x220");
    QTest::newRow("three variables U, V, W")
        << 4
        << QStringLiteral("R1@0,90,100x20 R2@0,290,100x20 | C1.0 x3 y1 tag196609 @100,0,200x200 "
                          "C2.0 x3 y2 tag196610 @100,200,200x200 C2.1 x1 y2 tag65538 @300,200,200x200 | "
                          "B0 x3 @100,400,200x20 B1 x1 @300,400,200x20 | 500x420");
    QTest::newRow("four variables")
        << 5
        << QStringLiteral("R1@0,90,100x20 R2@0,290,100x20 R3@0,490,100x20 | "
                          "C1.0 x4 y1 tag262145 @100,0,200x200 "
                          "C2.0 x4 y2 tag262146 @100,200,200x200 C2.1 x1 y2 tag65538 @300,200,200x200 "
                          "C3.0 x4 y3 tag262147 @100,400,200x200 C3.1 x1 y3 tag65539 @300,400,200x200 "
                          "C3.2 x2 y3 tag131075 @500,400,200x200 | "
                          "B0 x4 @100,600,200x20 B1 x1 @300,600,200x20 B2 x2 @500,600,200x20 | 700x620");
}

void TestScatterMatrix::layout()
{
    QFETCH(int, colCount);
    QFETCH(QString, expected);
    QCOMPARE(describe(MatrixLayout(colCount)), expected);
}

// The label column is not a variable: 13 columns give 12 variables and 12 × 11 / 2 = 66 pairs.
void TestScatterMatrix::chartCount_data()
{
    QTest::addColumn<int>("colCount");
    QTest::addColumn<int>("expected");

    QTest::newRow("label column only") << 1 << 0;
    QTest::newRow("12 variables") << 13 << 66;
    QTest::newRow("100 variables") << 101 << 4950;
}

// One chart per unordered pair, and every pair once.
void TestScatterMatrix::chartCount()
{
    QFETCH(int, colCount);
    QFETCH(int, expected);
    const MatrixLayout layout(colCount);
    QCOMPARE(layout.chartCount(), expected);
    const auto charts = layout.charts();
    QCOMPARE(static_cast<int>(charts.size()), expected);
    QSet<QPair<int, int>> pairs;
    for (const auto& c : charts) {
        QVERIFY(c.xColumn != c.yColumn);
        // Ordering the two columns makes 1 against 2 and 2 against 1 the same entry. A repeated
        // pair would then leave the set smaller than the expected count.
        pairs.insert({std::min(c.xColumn, c.yColumn), std::max(c.xColumn, c.yColumn)});
    }
    QCOMPARE(static_cast<int>(pairs.size()), expected);
}

// Both counts include the labels, one column and one header row. So 3 by 3 means two variables
// with two observations, while 5 by 2 has a single observation and is refused.
void TestScatterMatrix::buildable_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("expected");

    QTest::newRow("empty 2 by 2") << 2 << 2 << false;
    QTest::newRow("one observation") << 5 << 2 << false;
    QTest::newRow("one variable") << 2 << 50 << false;
    QTest::newRow("two variables, two observations") << 3 << 3 << true;
}

void TestScatterMatrix::buildable()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(bool, expected);
    QCOMPARE(matrixBuildable(cols, rows), expected);
}

// The tag is x × 65536 + y, so 2 and 1 give 131073. With x = 32767 and y = 65535 it is exactly the
// largest int; x = 32768 would overflow. A y of 65536 would run into the bits of x and make 1,
// 65536 look like 2, 0, so it gives −1 as well.
void TestScatterMatrix::tag_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("expected");

    QTest::newRow("2, 1") << 2 << 1 << 131073;
    QTest::newRow("largest that fits") << 32767 << 65535 << 2147483647;
    QTest::newRow("x too wide for an int") << 32768 << 1 << -1;
    QTest::newRow("y beyond 16 bits") << 1 << 65536 << -1;
}

void TestScatterMatrix::tag()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, expected);
    QCOMPARE(pairTag(x, y), expected);
}

void TestScatterMatrix::points_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("expected");

    // The markers sit in a different column in r1, r2 and r4, and only r3 is complete. B against A
    // keeps r1 and r3, C against B keeps r2 and r3: a marker drops a row only for the pairs that
    // use its column.
    const QString errors =
        QStringLiteral("-,A,B,C;r1,1,10,#ERROR#;r2,#ERROR#,20,200;r3,3,30,300;r4,4,#ERROR#,400");
    QTest::newRow("x across, y up") << QStringLiteral("-,X,Y;a,1,2;b,3,4") << 2 << 1
                                    << QStringLiteral("(2,1) (4,3)");
    QTest::newRow("error marker rows skipped per pair")
        << errors << 2 << 1 << QStringLiteral("(10,1) (30,3)");
    QTest::newRow("the same rows give points in another pair")
        << errors << 3 << 2 << QStringLiteral("(200,20) (300,30)");
    QTest::newRow("every row has a marker")
        << QStringLiteral("-,X,Y;a,#ERROR#,2;b,3,#ERROR#") << 1 << 2 << QString();
    QTest::newRow("equal points all kept")
        << QStringLiteral("-,X,Y;a,1,1;b,1,1;c,1,2") << 1 << 2 << QStringLiteral("(1,1) (1,1) (1,2)");
    QTest::newRow("narrowed to double")
        << QStringLiteral("-,X,Y;a,0.1,-2.5") << 1 << 2 << QStringLiteral("(0.1,-2.5)");
}

void TestScatterMatrix::points()
{
    QFETCH(QString, table);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QString, expected);

    const TextGrid data = tableFromText(table);
    const PlotColumns columns(data);
    // rowCount() as the result means that no row fails, so the same number can serve as the end
    // row for PairPoints. A marker is skipped and does not count as a failure.
    QCOMPARE(columns.firstFailureRow(x, y), data.rowCount());
    const PairPoints pair(columns.column(x), columns.column(y), data.rowCount());
    QCOMPARE(pointsText(pair.points()), expected);
    QCOMPARE(static_cast<qsizetype>(pair.count()), expected.isEmpty() ? 0 : expected.count(QLatin1Char('(')));
}

// Rows are numbered as in the table, with the header as 0, so the second data row is 2. The
// earliest failing row decides; within one row the x cell is reported before the y cell, whichever
// column plays x.
void TestScatterMatrix::firstFailure_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("message");

    QTest::newRow("x cell named when both fail") << QStringLiteral("-,X,Y;a,1,2;b,x?,y?") << 1 << 2 << 2
                                                 << QStringLiteral("'x?' は浮動小数点数ではありません");
    QTest::newRow("roles swapped: the other cell") << QStringLiteral("-,X,Y;a,1,2;b,x?,y?") << 2 << 1 << 2
                                                   << QStringLiteral("'y?' は浮動小数点数ではありません");
    QTest::newRow("earlier row first") << QStringLiteral("-,X,Y;a,1,y?;b,x?,2") << 1 << 2 << 1
                                       << QStringLiteral("'y?' は浮動小数点数ではありません");
    // A marker in either cell drops the row before the other cell is looked at, so "x?" causes no
    // failure. The result 3 is the row count of header, a and b.
    QTest::newRow("beside an error marker never read")
        << QStringLiteral("-,X,Y;a,x?,#ERROR#;b,1,2") << 1 << 2 << 3 << QString();
    QTest::newRow("empty cell") << QStringLiteral("-,X,Y;a,1,2;b,,3") << 1 << 2 << 2
                                << QStringLiteral("'' は浮動小数点数ではありません");
}

void TestScatterMatrix::firstFailure()
{
    QFETCH(QString, table);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, row);
    QFETCH(QString, message);

    const TextGrid data = tableFromText(table);
    const PlotColumns columns(data);
    QCOMPARE(columns.firstFailureRow(x, y), row);
    // Without a failing row there is nothing for throwFailure() to report.
    if (row == data.rowCount())
        return;
    try {
        columns.throwFailure(x, y, row);
        QFAIL("no failure thrown");
    } catch (const Failure& failure) {
        QCOMPARE(failure.message(), message);
    }
}

// A chart that fails keeps the points read before the failing row, as reading cell by cell would.
void TestScatterMatrix::pointsStopAtTheFailure()
{
    const TextGrid data = tableFromText(QStringLiteral("-,X,Y;a,1,2;b,3,4;c,bad,6;d,7,8"));
    const PlotColumns columns(data);
    const int row = columns.firstFailureRow(1, 2);
    // Row 3 is c, with "bad" in it. The end row is exclusive, so a and b are kept, c is left out,
    // and d is not reached although it could be read.
    QCOMPARE(row, 3);
    QCOMPARE(pointsText(PairPoints(columns.column(1), columns.column(2), row).points()),
             QStringLiteral("(1,2) (3,4)"));
}

void TestScatterMatrix::correlation_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("expected");

    QTest::newRow("rising line") << QStringLiteral("-,X,Y;a,1,2;b,2,4;c,3,6") << QStringLiteral("1");
    QTest::newRow("falling line") << QStringLiteral("-,X,Y;a,1,3;b,2,2;c,3,1") << QStringLiteral("-1");
    // Both means are 2.5 and both sums of squares are 5; the products of the deviations add up to
    // 2.25 − 0.25 − 0.25 + 2.25 = 4, and 4 / 5 = 0.8.
    QTest::newRow("four points") << QStringLiteral("-,X,Y;a,1,1;b,2,3;c,3,2;d,4,4") << QStringLiteral("0.8");
    // Only (0, 0) and (10, 10) form points. If the spread of X also took in the 4 and the 6 from
    // the marked rows, the result would drop to about 0.98.
    QTest::newRow("pairwise rows only")
        << QStringLiteral("-,X,Y;a,0,0;b,4,#ERROR#;c,6,#ERROR#;d,10,10") << QStringLiteral("1");
    // With every x equal the spread is 0 and the formula would divide by zero, so there is no
    // value at all. A single point ends the same way.
    QTest::newRow("no spread") << QStringLiteral("-,X,Y;a,5,1;b,5,2") << QStringLiteral("none");
    QTest::newRow("one point") << QStringLiteral("-,X,Y;a,1,2;b,#ERROR#,3") << QStringLiteral("none");
}

void TestScatterMatrix::correlation()
{
    QFETCH(QString, table);
    QFETCH(QString, expected);

    const TextGrid data = tableFromText(table);
    const PlotColumns columns(data);
    const auto r = PairPoints(columns.column(1), columns.column(2), data.rowCount()).correlation();
    QCOMPARE(r ? QString::fromStdString(formatNumber(*r)) : QStringLiteral("none"), expected);
}

// The span is divided by maxTicks and the step rounded up to a round number: 30 / 5 = 6 becomes
// 10, and 0.74 / 4 = 0.185 becomes 0.2. Ticks are the multiples of the step inside the range, ends
// included. So maxTicks limits the steps, not the ticks: 0 to 1 in steps of 0.2 has six.
void TestScatterMatrix::ticks_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("maxTicks");
    QTest::addColumn<QString>("expected");

    QTest::newRow("unit range") << 0.0 << 1.0 << 5 << QStringLiteral("0 0.2 0.4 0.6 0.8 1");
    QTest::newRow("inside the range only") << 0.13 << 0.87 << 4 << QStringLiteral("0.2 0.4 0.6 0.8");
    QTest::newRow("across zero") << -7.0 << 23.0 << 5 << QStringLiteral("0 10 20");
    QTest::newRow("negative") << -0.035 << -0.012 << 3 << QStringLiteral("-0.03 -0.02");
    QTest::newRow("large values") << 2.0e8 << 9.0e8 << 4 << QStringLiteral("2e+08 4e+08 6e+08 8e+08");
}

void TestScatterMatrix::ticks()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, maxTicks);
    QFETCH(QString, expected);

    // The step must come from the same span and limit that niceTicks() gets, or the texts would
    // not fit the ticks. In a double 3 × 0.2 is slightly more than 0.6, and the text must not show
    // that.
    const double step = niceStep(high - low, maxTicks);
    QStringList texts;
    for (double t : niceTicks(low, high, maxTicks))
        texts << tickText(t, step);
    QCOMPARE(texts.join(QLatin1Char(' ')), expected);
}

// A single value is widened by a tenth of its size on both sides, so 5 gives 4.5 to 5.5. For −20
// the size counts without its sign, which keeps low below high. A tenth of zero is still zero,
// hence the fixed −1 to 1.
void TestScatterMatrix::autoRangeNeverCollapses_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QString>("expected");

    QTest::newRow("spread kept exactly") << 1.5 << 4.0 << QStringLiteral("1.5..4");
    QTest::newRow("single value") << 5.0 << 5.0 << QStringLiteral("4.5..5.5");
    QTest::newRow("single zero") << 0.0 << 0.0 << QStringLiteral("-1..1");
    QTest::newRow("single negative") << -20.0 << -20.0 << QStringLiteral("-22..-18");
}

void TestScatterMatrix::autoRangeNeverCollapses()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QString, expected);
    const AxisRange range = autoRange(min, max);
    QCOMPARE(QStringLiteral("%1..%2").arg(range.low).arg(range.high), expected);
}

void TestScatterMatrix::placeByIndex_data()
{
    QTest::addColumn<int>("colCount");

    QTest::newRow("three variables") << 4;
    QTest::newRow("100 variables") << 101;
}

// Each chart's place follows from its index alone, exactly as the build order lays it out.
void TestScatterMatrix::placeByIndex()
{
    QFETCH(int, colCount);
    const MatrixLayout layout(colCount);
    // Row n starts at index n × (n − 1) / 2, so index 5 is row 3, slot 2, because row 3 starts at
    // 3. chartIndex() has to lead back from row and slot to the same index.
    for (const auto& expected : layout.charts()) {
        const auto got = layout.place(expected.index);
        QCOMPARE(QStringLiteral("%1.%2 x%3 y%4 @%5")
                     .arg(got.pos)
                     .arg(got.slot)
                     .arg(got.xColumn)
                     .arg(got.yColumn)
                     .arg(rectText(got.rect)),
                 QStringLiteral("%1.%2 x%3 y%4 @%5")
                     .arg(expected.pos)
                     .arg(expected.slot)
                     .arg(expected.xColumn)
                     .arg(expected.yColumn)
                     .arg(rectText(expected.rect)));
        QCOMPARE(MatrixLayout::chartIndex(got.pos, got.slot), expected.index);
    }
}

// laidOut is the number of charts in place, so an index equal to it or above gives none. With 4
// laid out, (150, 450) is chart 3 and is found, while (350, 450) would be chart 4 and is not.
// (350, 50) falls in row 1, slot 1, but row 1 has only slot 0.
void TestScatterMatrix::chartAtAPoint_data()
{
    QTest::addColumn<int>("colCount");
    QTest::addColumn<int>("laidOut");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("expected");

    QTest::newRow("first chart") << 5 << 6 << QPoint(100, 0) << QStringLiteral("0");
    QTest::newRow("last pixel of the first chart") << 5 << 6 << QPoint(299, 199) << QStringLiteral("0");
    QTest::newRow("row 3, slot 2") << 5 << 6 << QPoint(650, 450) << QStringLiteral("5");
    QTest::newRow("above the diagonal") << 5 << 6 << QPoint(350, 50) << QStringLiteral("none");
    QTest::newRow("row labels") << 5 << 6 << QPoint(50, 95) << QStringLiteral("none");
    QTest::newRow("bottom labels") << 5 << 6 << QPoint(150, 610) << QStringLiteral("none");
    QTest::newRow("not laid out after a failure") << 5 << 4 << QPoint(350, 450) << QStringLiteral("none");
    QTest::newRow("last laid out after a failure") << 5 << 4 << QPoint(150, 450) << QStringLiteral("3");
    // The point lies in row 65534, slot 65533: 65534 × 65533 / 2 + 65533 = 2,147,385,344. The
    // result fits an int, but the product before halving does not, so it needs a wider type.
    QTest::newRow("last of the widest matrix")
        << MatrixLayout::kMaxColumns << MatrixLayout(MatrixLayout::kMaxColumns).chartCount()
        << QPoint(200 * 65533 + 150, 200 * 65533 + 150) << QStringLiteral("2147385344");
}

void TestScatterMatrix::chartAtAPoint()
{
    QFETCH(int, colCount);
    QFETCH(int, laidOut);
    QFETCH(QPoint, point);
    QFETCH(QString, expected);
    const int chart = MatrixLayout(colCount).chartAt(point, laidOut);
    QCOMPARE(chart < 0 ? QStringLiteral("none") : QString::number(chart), expected);
    // Checks the way back: the place found for the index has to cover the point asked about.
    if (chart >= 0)
        QVERIFY(MatrixLayout(colCount).place(chart).rect.contains(point));
}

// The span is a plain block of rows and slots and is not cut along the diagonal. The first area
// gives rows 1 to 2 and slots 0 to 2, although row 1 has only slot 0, so whoever walks a span has
// to skip slots that are not below the row number.
void TestScatterMatrix::cellsInAnArea_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QString>("expected");

    // Ten variables: matrix rows 1 … 9, slots 0 … 8.
    QTest::newRow("the start") << QRect(0, 0, 600, 400) << QStringLiteral("rows 1-2 slots 0-2");
    QTest::newRow("inside one cell") << QRect(350, 250, 10, 10) << QStringLiteral("rows 2-2 slots 1-1");
    // An empty span has its last slot before its first. The area ends at x = 99, and (99 − 100) /
    // 200 has to be rounded down to −1; division that cuts towards zero would wrongly include slot
    // 0.
    QTest::newRow("the row labels only") << QRect(0, 0, 100, 400) << QStringLiteral("rows 1-2 slots 0--1");
    // The first cell is held only at the lower limit and the last only at the upper one. So 5000 /
    // 200 + 1 = 26 stays as it is against a last row of 9, and a loop from first to last does
    // nothing.
    QTest::newRow("beyond the end") << QRect(5000, 5000, 100, 100) << QStringLiteral("rows 26-9 slots 24-8");
    QTest::newRow("everything") << QRect(-50, -50, 3000, 3000) << QStringLiteral("rows 1-9 slots 0-8");
}

void TestScatterMatrix::cellsInAnArea()
{
    QFETCH(QRect, area);
    QFETCH(QString, expected);
    const MatrixLayout::CellSpan span = MatrixLayout(11).cellsIn(area);
    QCOMPARE(QStringLiteral("rows %1-%2 slots %3-%4")
                 .arg(span.firstPos)
                 .arg(span.lastPos)
                 .arg(span.firstSlot)
                 .arg(span.lastSlot),
             expected);
}

// No application object is created, so what is tested here has to work without widgets or an event
// loop.
QTEST_APPLESS_MAIN(TestScatterMatrix)
#include "tst_scattermatrix.moc"
