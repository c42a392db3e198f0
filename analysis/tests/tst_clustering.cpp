/*
 * Checks the average-linkage order of items, the order derived from a correlation grid, and the
 * lookup of names and values in that grid. Small cases are written as text: distances split at
 * spaces, grids with '|' between rows and ',' between cells, and orders compared as strings. A
 * slow exhaustive clustering is the reference for random tables, so both implementations must
 * break ties alike. Variables count from 0, while row 0 and column 0 of a grid hold the headings.
 */
#include "analysis/Clustering.h"
#include "analysis/CorrelationSquare.h"
#include "analysis/NumberText.h"
#include "analysis/tests/TestGrids.h"
#include "table/tests/TestSupport.h"
#include "core/Progress.h"
#include "table/TextGrid.h"

#include <QTest>

#include <cmath>
#include <random>

using namespace rilo;
using namespace Qt::StringLiterals;
using rilo::test::gridFromDescription;
using rilo::testing::namedPairsCorrelation;
using rilo::testing::numbersText;
using rilo::testing::twoGroupsCorrelation;

namespace {

// Empty text gives an empty vector, which the cases with 0 and 1 items need because they have no
// pairs.
std::vector<long double> distancesOf(const QString& text)
{
    std::vector<long double> distances;
    for (const QString& part : text.split(u' ', Qt::SkipEmptyParts))
        distances.push_back(parseNumber(part.toStdString()));
    return distances;
}

// The same clustering by the plain method: every step looks at every pair of live clusters.
std::vector<int> fullSearchOrder(int n, std::vector<long double> d)
{
    // Slot i starts as the cluster of item i alone. A merge keeps the lower slot, so a slot's
    // number stays the smallest item of its cluster.
    std::vector<std::vector<int>> items(static_cast<std::size_t>(n));
    std::vector<bool> alive(static_cast<std::size_t>(n), true);
    for (int i = 0; i < n; ++i)
        items[static_cast<std::size_t>(i)] = {i};
    // Distances are stored only for i < j, so the indices are swapped when needed. Returning a
    // reference lets the merge below write through it.
    const auto at = [&](int i, int j) -> long double& {
        return i < j ? d[condensedIndex(i, j, n)] : d[condensedIndex(j, i, n)];
    };
    for (int step = 1; step < n; ++step) {
        int a = -1;
        int b = -1;
        // Pairs are scanned in rising (i, j), and only a strictly smaller distance replaces the
        // choice, so the first of several equal pairs wins. The test a < 0 must come before at(a,
        // b), which has no valid indices until a pair is chosen.
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (alive[std::size_t(i)] && alive[std::size_t(j)] && (a < 0 || at(i, j) < at(a, b))) {
                    a = i;
                    b = j;
                }
        // The sizes are taken before the items are joined, since they weigh the new average: sizes
        // 2 and 1 at distances 0.9 and 0.3 give (2 * 0.9 + 0.3) / 3 = 0.7. Distances to b go stale
        // and are not read again once b is dead.
        const auto sa = static_cast<long double>(items[std::size_t(a)].size());
        const auto sb = static_cast<long double>(items[std::size_t(b)].size());
        for (int k = 0; k < n; ++k)
            if (alive[std::size_t(k)] && k != a && k != b)
                at(k, a) = (sa * at(k, a) + sb * at(k, b)) / (sa + sb);
        alive[std::size_t(b)] = false;
        items[std::size_t(a)].insert(items[std::size_t(a)].end(), items[std::size_t(b)].begin(),
                                     items[std::size_t(b)].end());
    }
    // Slot 0 is the lower one in any merge it takes part in, so it survives and ends up holding
    // all the items. For n = 0 there is no slot to return.
    return n > 0 ? items[0] : std::vector<int>();
}

} // namespace

// Checks the average-linkage order, ties included, and the square read from the triangular grid.
class TestClustering final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once per row, so
    // the two must be renamed together.
    void averageLinkageOrder_data();
    void averageLinkageOrder();
    void averageLinkageMatchesTheFullSearch();
    void averageLinkageStopsWhenCancelled();
    void correlationClusterOrder_data();
    void correlationClusterOrder();
    void squareCells_data();
    void squareCells();
    void squareNames_data();
    void squareNames();
    void squareWithoutNumbers();
};

void TestClustering::averageLinkageOrder_data()
{
    QTest::addColumn<int>("n");
    // d(0, 1), d(0, 2), …, d(1, 2), …
    QTest::addColumn<QString>("distances");
    QTest::addColumn<QString>("order");

    QTest::newRow("no items") << 0 << u""_s << u""_s;
    QTest::newRow("one item") << 1 << u""_s << u"0"_s;
    QTest::newRow("two items") << 2 << u"0.5"_s << u"0 1"_s;
    // 0 and 2 join at 0.1, then 1 and 3 at 0.2; the two groups meet last, at 0.9.
    QTest::newRow("two interleaved groups") << 4 << u"0.9 0.1 0.9 0.9 0.2 0.9"_s << u"0 2 1 3"_s;
    QTest::newRow("all equal keeps table order") << 4 << u"0.5 0.5 0.5 0.5 0.5 0.5"_s << u"0 1 2 3"_s;
    // (0, 3) and (2, 3) are equally close: (0, 3) joins first, and then (0, 1) before (1, 2); joining
    // (2, 3) first would end as 0 1 2 3.
    QTest::newRow("equal pairs: first items first") << 4 << u"0.5 0.9 0.2 0.5 0.5 0.2"_s << u"0 3 1 2"_s;
    // After {0, 1}: average 0.5 to 2, 0.45 to 3, and 0.48 between 2 and 3; single linkage (0.3 to 2)
    // would take 2 next.
    QTest::newRow("average, not single linkage") << 4 << u"0.1 0.3 0.45 0.7 0.45 0.48"_s << u"0 1 3 2"_s;
    // {0, 2, 4} is 0.7 from 3 when each item counts (0.6 when both halves count alike, which would
    // join 3 before the pair 1, 3 at 0.65).
    QTest::newRow("clusters weigh by their size") << 5 << u"0.95 0.1 0.9 0.2 0.95 0.65 0.95 0.9 0.2 0.3"_s
                                                  << u"0 2 4 1 3"_s;
    QTest::newRow("zero distances") << 3 << u"0 0 0"_s << u"0 1 2"_s;
}

void TestClustering::averageLinkageOrder()
{
    QFETCH(int, n);
    QFETCH(QString, distances);
    QFETCH(QString, order);
    QCOMPARE(numbersText(rilo::averageLinkageOrder(n, distancesOf(distances))), order);
}

void TestClustering::averageLinkageMatchesTheFullSearch()
{
    // Distances of a few values only, so that many steps meet equally close pairs.
    std::mt19937 random(20240611);
    for (int round = 0; round < 200; ++round) {
        // Sizes run from 2 to 41, five rounds each. One round in three draws from only 0, 0.125
        // and 0.25, the others from ten levels; eighths are exact in binary, so the starting
        // distances carry no rounding.
        const int n = 2 + round % 40;
        std::vector<long double> distances(static_cast<std::size_t>(n * (n - 1) / 2));
        std::uniform_int_distribution<int> level(0, round % 3 == 0 ? 2 : 9);
        for (long double& distance : distances)
            distance = level(random) / 8.0L;
        QCOMPARE(numbersText(rilo::averageLinkageOrder(n, distances)), numbersText(fullSearchOrder(n, distances)));
    }
}

void TestClustering::averageLinkageStopsWhenCancelled()
{
    Progress progress;
    progress.cancel();
    QVERIFY_THROWS_EXCEPTION(Cancelled, rilo::averageLinkageOrder(3, distancesOf(u"0.1 0.2 0.3"_s), &progress));
}

// The numbers in the order follow the row names, with the heading of column 1 last: in
// ",C,A|A,1,|B,-1.5,0" A is 0, B is 1 and C is 2. If -1.5 counted as closer than 1, B and C would
// join first and the order would be 0 1 2.
void TestClustering::correlationClusterOrder_data()
{
    QTest::addColumn<QString>("grid"); // empty: twoGroupsCorrelation
    QTest::addColumn<QString>("order");

    // W and Y move against each other (-0.9), X and Z together (0.8): both pairs are close.
    QTest::newRow("the sign does not matter") << QString() << u"0 2 1 3"_s;
    // A, C at r = 1 and B, C at -1.5 (|r| capped at 1) are equally close, so A, C joins first; the
    // coefficient between A and B, 0 or missing, keeps B apart.
    QTest::newRow("|r| above 1 counts as 1") << u",C,A|A,1,|B,-1.5,0"_s << u"0 2 1"_s;
    QTest::newRow("a missing coefficient counts as 0") << u",C,A|A,1,|B,-1.5,"_s << u"0 2 1"_s;
    QTest::newRow("two variables") << u",Y|X,0.3"_s << u"0 1"_s;
}

void TestClustering::correlationClusterOrder()
{
    QFETCH(QString, grid);
    QFETCH(QString, order);
    const CorrelationSquare square(grid.isEmpty() ? twoGroupsCorrelation() : std::make_shared<TextGrid>(gridFromDescription(grid)));
    QCOMPARE(numbersText(rilo::correlationClusterOrder(square)), order);
}

// Row r belongs to variable r - 1, column 1 to the last variable, and column c from 2 on to
// variable c - 2. So X, Y (1, 2) is in column 3, row 3. The digits of a text name its row and
// column variables counted from 1: 0.32 is Y against X.
void TestClustering::squareCells_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("cell"); // (col, row) of the grid

    QTest::newRow("W, Z: row W, slot 0") << 0 << 3 << u"0.14"_s << QPoint(1, 1);
    QTest::newRow("Z, W: the same cell") << 3 << 0 << u"0.14"_s << QPoint(1, 1);
    QTest::newRow("X, Z") << 1 << 3 << u"0.24"_s << QPoint(1, 2);
    QTest::newRow("X, W") << 1 << 0 << u"0.21"_s << QPoint(2, 2);
    QTest::newRow("W, X") << 0 << 1 << u"0.21"_s << QPoint(2, 2);
    QTest::newRow("Y, Z") << 2 << 3 << u"0.34"_s << QPoint(1, 3);
    QTest::newRow("Y, W") << 2 << 0 << u"0.31"_s << QPoint(2, 3);
    QTest::newRow("X, Y") << 1 << 2 << u"0.32"_s << QPoint(3, 3);
}

void TestClustering::squareCells()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(QString, text);
    QFETCH(QPoint, cell);
    const CorrelationSquare square(namedPairsCorrelation());
    QCOMPARE(square.variableCount(), 4);
    QCOMPARE(square.text(a, b), text);
    QCOMPARE(square.value(a, b), text.toDouble());
    const CorrelationSquare::Cell at = CorrelationSquare::cellOf(a, b, 4);
    QCOMPARE(QPoint(at.col, at.row), cell);
}

void TestClustering::squareNames_data()
{
    QTest::addColumn<QString>("grid"); // empty: namedPairsCorrelation
    QTest::addColumn<QString>("names");

    // Z has no row of its own, so its name can come only from the heading of column 1.
    QTest::newRow("four variables, the last from slot 0") << QString() << u"W X Y Z"_s;
    QTest::newRow("two variables") << u",Y|X,0.3"_s << u"X Y"_s;
    // One cell: the grid of one variable, where nothing is ever written.
    QTest::newRow("one variable, no heading written") << u" "_s << u""_s;
}

void TestClustering::squareNames()
{
    QFETCH(QString, grid);
    QFETCH(QString, names);
    const CorrelationSquare square(grid.isEmpty() ? namedPairsCorrelation() : std::make_shared<TextGrid>(gridFromDescription(grid)));
    QStringList read;
    for (int v = 0; v < square.variableCount(); ++v)
        read << square.name(v);
    QCOMPARE(read.join(u' '), names);
    // The triangular grid has no cell for a variable against itself, so the square has to supply
    // this 1 without reading a cell.
    for (int v = 0; v < square.variableCount(); ++v) {
        QCOMPARE(square.text(v, v), QStringLiteral("1"));
        QCOMPARE(square.value(v, v), 1.0);
    }
}

void TestClustering::squareWithoutNumbers()
{
    // A, B and C are variables 0, 1 and 2. An empty cell (A, C) and a marker (B, C) both give NaN
    // as a value, while the text still shows the marker.
    const CorrelationSquare square(std::make_shared<TextGrid>(gridFromDescription(u",C,A|A,,|B,#ERROR#,-0.5")));
    QVERIFY(std::isnan(square.value(0, 2)));
    QVERIFY(std::isnan(square.value(1, 2)));
    QCOMPARE(square.value(1, 0), -0.5);
    QCOMPARE(square.text(1, 2), QStringLiteral("#ERROR#"));
    QCOMPARE(CorrelationSquare().variableCount(), 0);
    QCOMPARE(CorrelationSquare(nullptr).variableCount(), 0);
}

// No application object is created, so these tests must not depend on one. The moc file is
// included because the Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(TestClustering)
#include "tst_clustering.moc"
