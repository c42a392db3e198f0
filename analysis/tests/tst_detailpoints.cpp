/*
 * Checks how two columns of a table become points sorted by x: which rows are kept, how equal x
 * values are ordered, which unparsable cell is reported, and how progress and cancelling behave.
 * Small tables are written as text and their points compared as one string. Larger ones are
 * generated by functions of the row number, so expected values can be recomputed from the row a
 * point names. Rows are those of the grid, where row 0 holds the headings and the first data row
 * is 1.
 */
#include "analysis/PairPoints.h"
#include "core/Failure.h"
#include "core/Progress.h"
#include "table/TextGrid.h"
#include "table/tests/TestSupport.h"

#include <QStringList>
#include <QTest>

#include <algorithm>
#include <numeric>
#include <string>

using namespace rilo;

namespace {

// The points as "(x,y,row)" in their order, then the two headings.
QString describe(const DetailPoints& points)
{
    QStringList parts;
    // xs, ys and rows run in parallel: index i is the same point in all three. Numbers print with
    // six significant digits at most, so 1E308 appears as 1e+308.
    for (std::size_t i = 0; i < points.size(); ++i)
        parts << QStringLiteral("(%1,%2,%3)").arg(points.xs[i]).arg(points.ys[i]).arg(points.rows[i]);
    return parts.join(QLatin1Char(' ')) + QStringLiteral(" | %1/%2").arg(points.xHeading, points.yHeading);
}

// A table of rows data rows: label "r<row>", x cell xOf(row), y cell yOf(row).
template <typename X, typename Y> TextGrid tallTable(int rows, X xOf, Y yOf)
{
    // One row more than asked for, because row 0 takes the headings. xOf and yOf therefore get row
    // numbers from 1, the same numbers the points carry.
    TextGrid grid(3, rows + 1);
    grid.setCell(1, 0, std::string_view("X"));
    grid.setCell(2, 0, std::string_view("Y"));
    for (int r = 1; r <= rows; ++r) {
        std::string label = "r";
        label += std::to_string(r);
        grid.setCell(0, r, label);
        grid.setCell(1, r, xOf(r));
        grid.setCell(2, r, yOf(r));
    }
    return grid;
}

// A cell that does not parse and names its row: "x12?".
std::string unparsable(char column, int row)
{
    // The failure message quotes the cell, so the letter and row number show which cell was
    // reported.
    std::string text(1, column);
    text += std::to_string(row);
    text += '?';
    return text;
}

} // namespace

// Results and failures are read with a null progress; a real one is passed only where cancelling
// or counting is tested.
class TestDetailPoints final : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void failure_data();
    void failure();
    void largeTableKeepsRowOrderForEqualX();
    void cancelled();
    void progressCountsTheRows_data();
    void progressCountsTheRows();
    void millionPointsHoldNoTextPerPoint();
    void rowLabels();
};

void TestDetailPoints::read_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("expected");

    // Rows b and d share x = 1 and keep their table order, 2 before 4, although c with x = 2
    // stands between them.
    QTest::newRow("sorted by x, a later equal x after the earlier")
        << "-,X,Y|a,3,30|b,1,10|c,2,20|d,1,11" << 1 << 2 << "(1,10,2) (1,11,4) (2,20,3) (3,30,1) | X/Y";
    QTest::newRow("equal points all kept") << "-,X,Y|a,1,1|b,1,1|c,0,1" << 1 << 2
                                           << "(0,1,3) (1,1,1) (1,1,2) | X/Y";
    QTest::newRow("x and y swapped") << "-,X,Y|a,1,5|b,2,4" << 2 << 1 << "(4,2,2) (5,1,1) | Y/X";
    // Only the two chosen columns decide: a fails in Y and b in X, but c stays because its marker
    // is in Z.
    QTest::newRow("rows with a marker left out") << "-,X,Y,Z|a,1,#ERROR#,7|b,#ERROR#,2,8|c,3,4,#ERROR#" << 1 << 2
                                                 << "(3,4,3) | X/Y";
    QTest::newRow("no usable row") << "-,重さ,長さ|a,#ERROR#,1|b,2,#ERROR#" << 1 << 2 << " | 重さ/長さ";
    // 1E400 and -1E309 are numbers in form but overflow a double, so their rows are dropped
    // without a failure; 1E308 still fits.
    QTest::newRow("values beyond double left out") << "-,X,Y|a,1E400,1|b,2,-1E309|c,3,1E308" << 1 << 2
                                                   << "(3,1e+308,3) | X/Y";
    // -0 and 0 compare equal, so rows 1, 2 and 3 are ties. An order that put -0 before 0 would
    // move row 2 to the front of them.
    QTest::newRow("negative zero is zero: row order kept") << "-,X,Y|a,0,1|b,-0,2|c,0,3|d,-1,4" << 1 << 2
                                                           << "(-1,4,4) (0,1,1) (0,2,2) (0,3,3) | X/Y";
    // "x?" would raise a failure if it were parsed, so the marker in the other column has to be
    // noticed first.
    QTest::newRow("a failing cell beside a marker is never read") << "-,X,Y|a,x?,#ERROR#|b,1,2" << 1 << 2
                                                                   << "(1,2,2) | X/Y";
    QTest::newRow("headings only") << "-,X,Y" << 1 << 2 << " | X/Y";
}

void TestDetailPoints::read()
{
    QFETCH(QString, table);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QString, expected);
    const TextGrid data = test::gridFromDescription(table);
    QCOMPARE(describe(readDetailPoints(data, x, y, nullptr)), expected);
}

void TestDetailPoints::failure_data()
{
    // Rows count from 1, so 0 in a fails-at column means that column has no bad cell.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("xFailsAt");
    QTest::addColumn<int>("yFailsAt");
    QTest::addColumn<QString>("message");

    QTest::newRow("both cells of a row: the x cell") << 10 << 4 << 4 << "'x4?' は浮動小数点数ではありません";
    QTest::newRow("the y cell") << 10 << 0 << 7 << "'y7?' は浮動小数点数ではありません";
    // Row 3 fails in y and row 8 in x: the earlier row wins, so x goes first only within the same
    // row.
    QTest::newRow("the first in row order") << 10 << 8 << 3 << "'y3?' は浮動小数点数ではありません";
    // Read in stretches on several threads: the earliest row still decides.
    QTest::newRow("large table, a later stretch fails first in x")
        << 200000 << 150001 << 180000 << "'x150001?' は浮動小数点数ではありません";
    QTest::newRow("large table, y before a later x") << 200000 << 199999 << 61234
                                                     << "'y61234?' は浮動小数点数ではありません";
}

void TestDetailPoints::failure()
{
    QFETCH(int, rows);
    QFETCH(int, xFailsAt);
    QFETCH(int, yFailsAt);
    QFETCH(QString, message);
    const TextGrid data = tallTable(
        rows, [&](int r) { return r == xFailsAt ? unparsable('x', r) : std::to_string(r); },
        [&](int r) { return r == yFailsAt ? unparsable('y', r) : std::to_string(r % 97); });
    // Caught by hand because the message matters as well as the type. QFAIL keeps a call that
    // returns normally from passing unnoticed.
    try {
        readDetailPoints(data, 1, 2, nullptr);
        QFAIL("no failure thrown");
    } catch (const Failure& failure) {
        QCOMPARE(failure.message(), message);
    }
}

void TestDetailPoints::largeTableKeepsRowOrderForEqualX()
{
    // Few distinct x values over many rows, so that every sorted piece and every merge meets ties.
    const int rows = 300000;
    // The product needs long long: 300000 * 7919 is 2,375,700,000, beyond a 32-bit int. The x
    // values run from -500 to 500, about 300 rows each; row 1 gives 7919 % 1001 - 500 = 412.
    const auto xOf = [](int r) { return std::to_string((static_cast<long long>(r) * 7919) % 1001 - 500); };
    const TextGrid data = tallTable(rows, xOf, [](int r) { return std::to_string(r); });
    const DetailPoints points = readDetailPoints(data, 1, 2, nullptr);
    QCOMPARE(points.size(), std::size_t(rows));

    // As if each point had been inserted after every point with a smaller or equal x.
    std::vector<int> expected(rows);
    // Starting from rows 1, 2, 3, … a stable sort by x leaves equal x values in row order, which
    // makes the expected order unique.
    std::iota(expected.begin(), expected.end(), 1);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return std::stoi(xOf(a)) < std::stoi(xOf(b)); });
    QVERIFY(points.rows == expected);
    // Sorting must move all three arrays together: x and y are recomputed here from the row stored
    // at the same index.
    for (std::size_t i = 0; i < points.size(); ++i) {
        QCOMPARE(points.xs[i], double(std::stoi(xOf(points.rows[i]))));
        QCOMPARE(points.ys[i], double(points.rows[i]));
    }
    QCOMPARE(points.minY, 1.0);
    QCOMPARE(points.maxY, double(rows));
}

void TestDetailPoints::cancelled()
{
    const TextGrid data = tallTable(50000, [](int r) { return std::to_string(r % 13); },
                                    [](int r) { return std::to_string(r); });
    // Cancelled before reading starts, so the reader has to check the progress itself and throw
    // instead of returning points.
    Progress progress;
    progress.cancel();
    QVERIFY_THROWS_EXCEPTION(Cancelled, readDetailPoints(data, 1, 2, &progress));
}

void TestDetailPoints::progressCountsTheRows_data()
{
    QTest::addColumn<bool>("sorted");
    QTest::newRow("rows to sort") << false;
    QTest::newRow("rows in x order already") << true;
}

void TestDetailPoints::progressCountsTheRows()
{
    QFETCH(bool, sorted);
    // Unsorted x falls from 99999 to 0. Each tenth row has a marker in y, which leaves 90000 of
    // 100000 points; the fraction must still reach 1.0, with the dropped rows accounted for and
    // whether or not sorting is needed.
    const TextGrid data = tallTable(100000, [&](int r) { return std::to_string(sorted ? r : 100000 - r); },
                                    [](int r) { return r % 10 ? std::to_string(r) : std::string("#ERROR#"); });
    Progress progress;
    const DetailPoints points = readDetailPoints(data, 1, 2, &progress);
    QCOMPARE(points.size(), std::size_t(90000));
    QCOMPARE(progress.stage(), WorkStage::Drawing);
    QCOMPARE(progress.fraction(), 1.0);
}

// A million points are a few arrays of numbers; their labels stay in the table, named by row.
void TestDetailPoints::millionPointsHoldNoTextPerPoint()
{
    const int rows = 1000000;
    // 37 and 1000003 share no factor and r stays below 1000003, so no two rows have the same x and
    // the sorted order has no ties.
    const TextGrid data = tallTable(rows, [](int r) { return std::to_string((r * 37) % 1000003) + ".5"; },
                                    [](int r) { return std::to_string(r % 1000); });
    const DetailPoints points = readDetailPoints(data, 1, 2, nullptr);
    QCOMPARE(points.size(), std::size_t(rows));
    // Two doubles and a row number each: less than a QString alone would take.
    QVERIFY(sizeof(double) * 2 + sizeof(int) < sizeof(QString));
    // With 8-byte doubles and 4-byte ints the limit is 20,000,064 bytes. The 64 spare bytes are
    // for the whole set, so even one extra byte per point would fail; the actual size is printed
    // then.
    QVERIFY2(points.memoryBytes() <= (sizeof(double) * 2 + sizeof(int)) * std::size_t(rows) + 64,
             qPrintable(QString::number(points.memoryBytes())));
    QVERIFY(std::is_sorted(points.xs.begin(), points.xs.end()));
    QCOMPARE(points.moments.count, std::size_t(rows));
    // One point from the middle shows that its row number still leads back to the right label and
    // y value after sorting.
    const std::size_t middle = points.size() / 2;
    QCOMPARE(data.cell(0, points.rows[middle]), QStringLiteral("r%1").arg(points.rows[middle]));
    QCOMPARE(points.ys[middle], double(points.rows[middle] % 1000));
}

void TestDetailPoints::rowLabels()
{
    const TextGrid data = test::gridFromDescription(u"-,X,Y|a,1,2|,3,4|ラベル,5,6");
    // The heading row comes out empty but keeps its place, as does the empty label of row 2. A
    // point's row number can thus index the labels directly: row 3 is ラベル.
    const auto labels = rilo::rowLabels(data);
    QCOMPARE(test::describeGrid(*labels), QStringLiteral("1x4:|a||ラベル"));
}

// Runs with a QCoreApplication but no GUI, so nothing here may need a window or a screen.
QTEST_GUILESS_MAIN(TestDetailPoints)
#include "tst_detailpoints.moc"
