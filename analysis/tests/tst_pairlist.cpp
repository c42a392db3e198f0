#include "analysis/ColumnValues.h"
#include "analysis/GridText.h"
#include "analysis/NumberText.h"
#include "analysis/PairList.h"
#include "analysis/RankCorrelation.h"
#include "analysis/ResultGrids.h"
#include "analysis/Results.h"
#include "core/Progress.h"
#include "table/GridSource.h"
#include "table/Import.h"
#include "table/TextGrid.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

using namespace rilo;

namespace {

// The tables the expected values were computed for with R 4.2 (cor.test, p.adjust(method = "holm"),
// cor(method = "spearman"), each pair over its complete rows); an empty field is a missing cell.
const QString kTiesMissingConstant = QStringLiteral("x,y,z,w\n1,2,3,5\n2,1,3,5\n2,4,3,5\n4,4,1,5\n5,,2,5\n,6,5,5\n"
                                                    "7,9,,5\n8,7,4,5\n");
const QString kSmallOverlaps = QStringLiteral("p,q,r,s\n1,3,,1.5\n2,5,,2.25\n,7,1,3\n,,2,4\n6,,,0.5\n");
const QString kExactLines = QStringLiteral("u,v,t,k\n1,3,0.5,1\n2,2,0.25,\n3,1,0.125,1\n4,0,2,2\n");
const QString kLargerTies = QStringLiteral("a,b,c,d\n3,2,1,-1.5\n1,7,4,0\n4,1,1,2.5\n1,8,4,\n5,2,2,3\n9,8,1,3\n"
                                           "2,1,3,3\n6,8,5,-2\n5,2,6,1\n3,8,2,1\n5,4,,0.5\n8,5,3,\n9,9,7,7\n"
                                           "7,0,3,7\n9,4,0,6\n3,5,9,-3\n2,2,5,2\n3,3,0,2\n8,5,4,4\n4,3,8,10\n");
// Three rows, one degree of freedom: a coefficient near 0 (p near 1) and one near -1.
const QString kOneDegree = QStringLiteral("x,y,z\n1,0,2\n2,1,3.5\n3,0.00000001,-40\n");

// Two hundred rows close to a line: a p-value below the doubles' normal range.
QString nearlyOnALine()
{
    QString csv = QStringLiteral("x,y\n");
    for (int i = 0; i < 200; ++i)
        csv += QStringLiteral("%1,%2\n").arg(i % 10).arg(48000 * (i % 10) + 135 * ((i * 7919) % 97 - 48));
    return csv;
}
const QString kNearlyOnALine = nearlyOnALine();

AnalysisResults analysed(const QString& csv)
{
    const TextGrid data = importText(csv.toStdString(), ',', ImportOptions());
    return analyzeTable(data, emptyResults()).results;
}

QString cell(const GridSource& grid, int col, int row)
{
    std::string scratch;
    return QString::fromStdString(std::string(grid.cellText(col, row, scratch)));
}

// Relative agreement; both zero counts as equal.
bool close(double actual, double expected, double tolerance)
{
    return std::fabs(actual - expected) <= tolerance * std::max(std::fabs(actual), std::fabs(expected));
}

// The data table of random cells: small integers (many ties), some cells missing, one variable with
// the same missing rows as another, one whose values have more than 19 digits, one whose places change
// half-way, two spread over wider ranges.
TextGrid randomTable(int variables, int rows, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    TextGrid data(variables + 1, rows + 1);
    for (int c = 1; c <= variables; ++c)
        data.setCell(c, 0, QStringLiteral("v%1").arg(c));
    for (int r = 1; r <= rows; ++r) {
        const bool missingTogether = generator() % 20 == 0;
        for (int c = 1; c <= variables; ++c) {
            const bool missing = c <= 2 ? missingTogether : generator() % 12 == 0;
            if (missing) {
                data.setErrorMarker(c, r);
                continue;
            }
            const int value = int(generator() % 9) - 4;
            if (c == 3)
                data.setCell(c, r, QStringLiteral("1234567890123456789%1.5").arg(value + 4));
            else if (c == 6)
                data.setCell(c, r, QString::number(generator() % 300000));
            else if (c == 7)
                // Tie groups of about three rows: most lie within one word of value positions.
                data.setCell(c, r, QString::number(generator() % std::uint32_t(rows / 3 + 1)));
            else if (c == 5)
                data.setCell(c, r, QString::number((int(generator() % 2000001) - 1000000) / 100.0, 'f', 2));
            else if (c == 4)
                data.setCell(c, r, QString::number(value / (r <= rows / 2 ? 10.0 : 1000.0), 'f', r <= rows / 2 ? 1 : 3));
            else
                data.setCell(c, r, QString::number(value));
        }
    }
    return data;
}

// Spearman's coefficient the plain way: the shared rows collected, each variable sorted and ranked.
long double plainSpearman(const TextGrid& data, int x, int y)
{
    std::vector<long double> xs;
    std::vector<long double> ys;
    for (int r = 1; r < data.rowCount(); ++r) {
        if (data.isErrorMarker(x, r) || data.isErrorMarker(y, r))
            continue;
        xs.push_back(parseNumber(data.cellUtf8(x, r)));
        ys.push_back(parseNumber(data.cellUtf8(y, r)));
    }
    auto ranks = [](const std::vector<long double>& v) {
        std::vector<std::size_t> order(v.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return v[a] < v[b]; });
        std::vector<long double> rank(v.size());
        for (std::size_t i = 0; i < order.size();) {
            std::size_t end = i;
            while (end < order.size() && v[order[end]] == v[order[i]])
                ++end;
            for (std::size_t j = i; j < end; ++j)
                rank[order[j]] = (static_cast<long double>(i + 1) + static_cast<long double>(end)) / 2;
            i = end;
        }
        return rank;
    };
    const std::vector<long double> a = ranks(xs);
    const std::vector<long double> b = ranks(ys);
    const long double n = static_cast<long double>(a.size());
    const long double centre = (n + 1) / 2;
    long double sab = 0;
    long double saa = 0;
    long double sbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - centre) * (b[i] - centre);
        saa += (a[i] - centre) * (a[i] - centre);
        sbb += (b[i] - centre) * (b[i] - centre);
    }
    if (a.size() < 2 || saa == 0 || sbb == 0)
        return std::numeric_limits<long double>::quiet_NaN();
    return sab / std::sqrt(saa * sbb);
}

} // namespace

// Checks the pair list: its columns against R, its order, and its parts.
class TestPairList final : public QObject
{
    Q_OBJECT

private slots:
    void matchesR_data();
    void matchesR();
    void rowsAreSortedByTheCoefficient_data();
    void rowsAreSortedByTheCoefficient();
    void headingRowAndLayout();
    void holmAdjustment_data();
    void holmAdjustment();
    void rankCorrelationsMatchPlainRanking_data();
    void rankCorrelationsMatchPlainRanking();
    void cancelStopsTheRankCoefficients_data();
    void cancelStopsTheRankCoefficients();
    void keyRangeOfTheUsableRows_data();
    void keyRangeOfTheUsableRows();
};

void TestPairList::matchesR_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("p");
    QTest::addColumn<QString>("holm");
    QTest::addColumn<QString>("rho");

    struct Row
    {
        const QString* table;
        const char* name;
        const char* first;
        const char* second;
        int n;
        const char* p;
        const char* holm;
        const char* rho;
    };
    const Row rows[] = {
        // Ties, a missing cell in three variables, a constant one.
        {&kTiesMissingConstant, "x w: constant", "x", "w", 7, "", "", ""},
        {&kTiesMissingConstant, "y w: constant", "y", "w", 7, "", "", ""},
        {&kTiesMissingConstant, "y x", "y", "x", 6, "0.016822472555354226", "0.050467417666062678",
         "0.80882352941176461"},
        {&kTiesMissingConstant, "z w: constant", "z", "w", 7, "", "", ""},
        {&kTiesMissingConstant, "z x", "z", "x", 6, "0.74017968750000007", "0.74017968750000007",
         "0.03080205518168487"},
        {&kTiesMissingConstant, "z y", "z", "y", 6, "0.35642218116647267", "0.71284436233294535",
         "0.58523904845201247"},
        // Pairs sharing three, two, one and no rows.
        {&kSmallOverlaps, "p s", "p", "s", 3, "0.40198211883536289", "0.40198211883536289", "-0.5"},
        {&kSmallOverlaps, "q s: on a line", "q", "s", 3, "0", "0", "1"},
        {&kSmallOverlaps, "q p: two rows", "q", "p", 2, "", "", "0.99999999999999978"},
        {&kSmallOverlaps, "r s: two rows", "r", "s", 2, "", "", "0.99999999999999978"},
        {&kSmallOverlaps, "r p: no row", "r", "p", 0, "", "", ""},
        {&kSmallOverlaps, "r q: one row", "r", "q", 1, "", "", ""},
        // A coefficient of -1, and Holm's adjustment capped at 1.
        {&kExactLines, "u k", "u", "k", 3, "0.45437105165700997", "1", "0.86602540378443871"},
        {&kExactLines, "v k", "v", "k", 3, "0.45437105165700997", "1", "-0.86602540378443871"},
        {&kExactLines, "v u: falling line", "v", "u", 4, "0", "0", "-1"},
        {&kExactLines, "t k", "t", "k", 3, "0.12103771832367669", "0.60518859161838345",
         "0.86602540378443871"},
        {&kExactLines, "t u", "t", "u", 4, "0.34950530316958717", "1", "0.20000000000000001"},
        {&kExactLines, "t v", "t", "v", 4, "0.34950530316958717", "1", "-0.20000000000000001"},
        // Twenty rows with many ties.
        {&kLargerTies, "a d", "a", "d", 18, "0.053725191808334183", "0.3223511508500051",
         "0.49870332378997384"},
        {&kLargerTies, "b d", "b", "d", 18, "0.51621361456663295", "1", "-0.17616600701654359"},
        {&kLargerTies, "b a", "b", "a", 20, "0.44667269853994196", "1", "0.19073187020980287"},
        {&kLargerTies, "c d", "c", "d", 17, "0.90965558370968513", "1", "-0.060643610800744124"},
        {&kLargerTies, "c a", "c", "a", 19, "0.65562073515667407", "1", "-0.12021390391307984"},
        {&kLargerTies, "c b", "c", "b", 19, "0.43334940316908754", "1", "0.23090944146480943"},
        {&kOneDegree, "y x: one degree, r near 0", "y", "x", 3, "0.99999999448671106", "1", "0.5"},
        {&kOneDegree, "x z: one degree, r near -1", "x", "z", 3, "0.35267225605259411", "1", "-0.5"},
        {&kNearlyOnALine, "x y: p of 4.7E-311", "x", "y", 200, "4.7432327551292337e-311",
         "4.7432327551292337e-311", "0.99499987468278905"},
    };
    for (const Row& row : rows)
        QTest::newRow(row.name) << *row.table << QString::fromLatin1(row.first) << QString::fromLatin1(row.second)
                                << row.n << QString::fromLatin1(row.p) << QString::fromLatin1(row.holm)
                                << QString::fromLatin1(row.rho);
}

void TestPairList::matchesR()
{
    QFETCH(QString, table);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, n);
    QFETCH(QString, p);
    QFETCH(QString, holm);
    QFETCH(QString, rho);
    const AnalysisResults results = analysed(table);
    const GridSource& list = *results.pairs;
    int row = 1;
    while (row < list.rowCount() && (cell(list, 0, row) != first || cell(list, 1, row) != second))
        ++row;
    QVERIFY(row < list.rowCount());
    QCOMPARE(cell(list, 2, row), QString::number(n));

    // The coefficient is the text of the pair's cell in the correlation grid.
    const GridSource& correlation = *results.correlation;
    int gridRow = 1;
    while (cell(correlation, 0, gridRow) != first)
        ++gridRow;
    int gridCol = 1;
    while (cell(correlation, gridCol, 0) != second)
        ++gridCol;
    QCOMPARE(cell(list, 3, row), cell(correlation, gridCol, gridRow));

    auto check = [&](int col, const QString& expected, double tolerance) {
        const QString actual = cell(list, col, row);
        if (expected.isEmpty()) {
            QCOMPARE(actual, QString());
            return;
        }
        QVERIFY2(close(double(parseNumber(actual.toStdString())), expected.toDouble(), tolerance),
                 qPrintable(actual + QStringLiteral(" against ") + expected));
    };
    check(4, p, 1e-9);
    check(5, holm, 1e-9);
    check(6, rho, 1e-12);
}

void TestPairList::rowsAreSortedByTheCoefficient_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("order");

    // Ties keep the matrix order: rows W, X, Y, the slots of each row left to right.
    QTest::newRow("ties, missing, constant") << kTiesMissingConstant << QStringLiteral("y x|z y|z x|x w|y w|z w");
    QTest::newRow("overlaps") << kSmallOverlaps << QStringLiteral("q s|q p|r s|p s|r p|r q");
    QTest::newRow("lines") << kExactLines << QStringLiteral("v u|t k|u k|v k|t u|t v");
    QTest::newRow("equal coefficients")
        << QStringLiteral("a,b,c\n1,1,1\n2,2,2\n3,3,3\n") << QStringLiteral("a c|b c|b a");
    // y's cells of 1E330 make its coefficient with x 5E-331, which a double holds as 0.
    const QString huge = u'1' + QString(330, u'0');
    QTest::newRow("coefficient below the doubles' range")
        << QStringLiteral("x,y,z\n-1,0,5\n0,%1,5\n1,1,5\n0,-%1,5\n").arg(huge)
        << QStringLiteral("y x|x z|y z");
}

void TestPairList::rowsAreSortedByTheCoefficient()
{
    QFETCH(QString, table);
    QFETCH(QString, order);
    const AnalysisResults results = analysed(table);
    const GridSource& list = *results.pairs;
    QStringList pairs;
    long double previous = HUGE_VALL;
    for (int row = 1; row < list.rowCount(); ++row) {
        pairs << cell(list, 0, row) + u' ' + cell(list, 1, row);
        const long double magnitude = std::fabs(parseNumber(cell(list, 3, row).toStdString()));
        QVERIFY(magnitude <= previous);
        previous = magnitude;
    }
    QCOMPARE(pairs.join(u'|'), order);

    // Each row names the data columns of its pair: the column variable, then the row variable.
    const TextGrid data = importText(table.toStdString(), ',', ImportOptions());
    const auto* grid = dynamic_cast<const PairListGrid*>(results.pairs.get());
    QVERIFY(grid);
    for (int row = 1; row < list.rowCount(); ++row) {
        const auto [x, y] = grid->dataColumns(row);
        QCOMPARE(QString::fromStdString(std::string(data.cellUtf8(x, 0))), cell(list, 1, row));
        QCOMPARE(QString::fromStdString(std::string(data.cellUtf8(y, 0))), cell(list, 0, row));
    }
}

void TestPairList::headingRowAndLayout()
{
    const AnalysisResults results = analysed(kExactLines);
    const GridSource& list = *results.pairs;
    QCOMPARE(list.colCount(), 7);
    QCOMPARE(list.rowCount(), 7);
    std::string text;
    appendGridText(list, "\n", true, text);
    QCOMPARE(QString::fromStdString(text).section(u'\n', 0, 1),
             QStringLiteral("変数1\t変数2\tn\t相関係数\tp値\t補正p値\t順位相関\n"
                            "v\tu\t4\t-1\t0\t0\t-1"));
}

void TestPairList::holmAdjustment_data()
{
    QTest::addColumn<QList<double>>("p");
    QTest::addColumn<QList<double>>("expected");

    const double none = std::numeric_limits<double>::quiet_NaN();
    // R: p.adjust(c(0.01, 0.04, 0.03, NA, 0.04, 0.5, 0.3, 0), "holm").
    QTest::newRow("mixed, with a missing p")
        << QList<double>{0.01, 0.04, 0.03, none, 0.04, 0.5, 0.3, 0.0}
        << QList<double>{0.059999999999999998, 0.16, 0.14999999999999999, none, 0.16, 0.59999999999999998,
                         0.59999999999999998, 0.0};
    QTest::newRow("all equal") << QList<double>{0.02, 0.02, 0.02}
                               << QList<double>{0.059999999999999998, 0.059999999999999998, 0.059999999999999998};
    QTest::newRow("capped at one") << QList<double>{0.9, 0.8, 0.95} << QList<double>{1, 1, 1};
    QTest::newRow("none") << QList<double>{none} << QList<double>{none};
}

void TestPairList::holmAdjustment()
{
    QFETCH(QList<double>, p);
    QFETCH(QList<double>, expected);
    const std::vector<double> adjusted = holmAdjusted(std::vector<double>(p.begin(), p.end()));
    QCOMPARE(int(adjusted.size()), int(expected.size()));
    for (std::size_t i = 0; i < adjusted.size(); ++i) {
        if (std::isnan(expected[qsizetype(i)]))
            QVERIFY(std::isnan(adjusted[i]));
        else
            QVERIFY(close(adjusted[i], expected[qsizetype(i)], 1e-15));
    }
}

void TestPairList::rankCorrelationsMatchPlainRanking_data()
{
    QTest::addColumn<int>("variables");
    QTest::addColumn<int>("rows");
    QTest::addColumn<qulonglong>("packedCounts");

    const auto packed = qulonglong(kPackedRankCounts);
    QTest::newRow("six variables, 300 rows") << 6 << 300 << packed;
    QTest::newRow("five variables, two chunks of rows") << 5 << 6000 << packed;
    QTest::newRow("three rows") << 6 << 3 << packed;
    QTest::newRow("short tie groups, some rows missing") << 7 << 6000 << packed;
    // As for variables with more usable rows than the packed counts can hold (2^24 and more).
    QTest::newRow("counts too many to pack") << 7 << 6000 << qulonglong(0);
}

void TestPairList::rankCorrelationsMatchPlainRanking()
{
    QFETCH(int, variables);
    QFETCH(int, rows);
    QFETCH(qulonglong, packedCounts);
    const TextGrid data = randomTable(variables, rows, std::uint32_t(variables * 31 + rows));
    std::vector<ColumnValues::FirstPass> passes;
    std::vector<ColumnValues> columns = ColumnValues::readTable(data, passes, nullptr);
    const int C = data.colCount();
    std::vector<std::int32_t> shared;
    std::vector<int> counts;
    for (const ColumnValues::FirstPass& pass : passes)
        counts.push_back(pass.count);
    std::vector<std::pair<int, int>> pairs;
    for (int pos = 1; pos <= C - 2; ++pos) {
        for (int slot = 0; slot < pos; ++slot) {
            const int partner = slot == 0 ? C - 1 : slot;
            int n = 0;
            for (int r = 1; r < data.rowCount(); ++r)
                n += !data.isErrorMarker(pos, r) && !data.isErrorMarker(partner, r);
            shared.push_back(n);
            pairs.emplace_back(pos, partner);
        }
    }
    // Every way of summing the ranks of pairs with different missing rows (sixteen or eight rows at once
    // where the processor can, one at a time), and both ways of ranking (every column on all workers,
    // columns side by side).
    std::vector<ColumnValues> eight = ColumnValues::readTable(data, passes, nullptr);
    std::vector<ColumnValues> again = ColumnValues::readTable(data, passes, nullptr);
    const PackedReals rho =
        rankCorrelations(columns, C, shared, counts, nullptr, RankLanes::Sixteen, 0, packedCounts);
    const PackedReals eightAtATime =
        rankCorrelations(eight, C, shared, counts, nullptr, RankLanes::Eight, kTallRankRows, packedCounts);
    const PackedReals oneAtATime = rankCorrelations(again, C, shared, counts, nullptr, RankLanes::One);
    auto bytes = [](long double v) { return QByteArray(reinterpret_cast<const char*>(&v), 10); };
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const long double expected = plainSpearman(data, pairs[k].first, pairs[k].second);
        const long double actual = rho.get(k);
        QCOMPARE(bytes(actual), bytes(eightAtATime.get(k)));
        QCOMPARE(bytes(actual), bytes(oneAtATime.get(k)));
        if (std::isnan(expected)) {
            QVERIFY(std::isnan(actual));
            continue;
        }
        QVERIFY2(close(double(actual), double(expected), 1e-15),
                 qPrintable(QStringLiteral("pair %1: %2 against %3")
                                .arg(k)
                                .arg(double(actual), 0, 'g', 17)
                                .arg(double(expected), 0, 'g', 17)));
    }
}

void TestPairList::cancelStopsTheRankCoefficients_data()
{
    QTest::addColumn<QString>("table");

    // Integer keys are counted into buckets, in chunks that look for a cancel; 25 decimals are sorted.
    QTest::newRow("integer keys") << QStringLiteral(",a,b,c\nr1,1,2,3\nr2,2,1,3\nr3,3,3,1\n");
    QTest::newRow("sorted values") << QStringLiteral(",a,b,c\nr1,0.1234567890123456789012345,2,3\n"
                                                     "r2,0.2234567890123456789012345,1,3\n"
                                                     "r3,0.3234567890123456789012345,3,1\n");
}

void TestPairList::cancelStopsTheRankCoefficients()
{
    QFETCH(QString, table);
    const TextGrid data = importText(table.toStdString(), ',', ImportOptions());
    std::vector<ColumnValues::FirstPass> passes;
    std::vector<ColumnValues> columns = ColumnValues::readTable(data, passes, nullptr);
    std::vector<int> counts;
    for (const ColumnValues::FirstPass& pass : passes)
        counts.push_back(pass.count);
    // Every cell usable: each of the three pairs shares all three rows.
    const std::vector<std::int32_t> shared(3, 3);
    Progress progress;
    progress.cancel();
    QVERIFY_THROWS_EXCEPTION(Cancelled,
                             rankCorrelations(columns, data.colCount(), shared, counts, &progress));
}

void TestPairList::keyRangeOfTheUsableRows_data()
{
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<int>("zerosBeforeLast");
    QTest::addColumn<QString>("expected");

    // "#" is the error marker. zerosBeforeLast puts that many "0" cells before the last one, so that the
    // last lies in a later chunk of rows (4,096 a chunk).
    QTest::newRow("places differ") << QStringList{QStringLiteral("1.5"), QStringLiteral("-2.25"),
                                                  QStringLiteral("10")}
                                   << 0 << QStringLiteral("-225 1000");
    QTest::newRow("an unusable cell is no zero")
        << QStringList{QStringLiteral("5"), QStringLiteral("#"), QStringLiteral("7")} << 0
        << QStringLiteral("5 7");
    QTest::newRow("no usable cell") << QStringList{QStringLiteral("#"), QStringLiteral("#")} << 0
                                    << QStringLiteral("empty");
    QTest::newRow("a ten-byte value")
        << QStringList{QStringLiteral("2"), QStringLiteral("1e5")} << 0 << QStringLiteral("no keys");
    QTest::newRow("a key past 2^62") << QStringList{QStringLiteral("1"),
                                                    QStringLiteral("4611686018427387905")}
                                     << 0 << QStringLiteral("no keys");
    QTest::newRow("a later chunk has more places")
        << QStringList{QStringLiteral("3"), QStringLiteral("-0.001")} << 4200 << QStringLiteral("-1 3000");
    QTest::newRow("a later chunk scales the first past 2^62")
        << QStringList{QStringLiteral("461168601842738791"), QStringLiteral("0.5")} << 4200
        << QStringLiteral("no keys");
}

void TestPairList::keyRangeOfTheUsableRows()
{
    QFETCH(QStringList, cells);
    QFETCH(int, zerosBeforeLast);
    QFETCH(QString, expected);

    QStringList column = cells.mid(0, cells.size() - 1);
    for (int k = 0; k < zerosBeforeLast; ++k)
        column.append(QStringLiteral("0"));
    column.append(cells.last());
    TextGrid data(2, int(column.size()) + 1);
    data.setCell(1, 0, QStringLiteral("v"));
    for (int r = 0; r < column.size(); ++r) {
        if (column[r] == QStringLiteral("#"))
            data.setErrorMarker(1, r + 1);
        else
            data.setCell(1, r + 1, column[r]);
    }
    std::vector<ColumnValues::FirstPass> passes;
    const std::vector<ColumnValues> columns = ColumnValues::readTable(data, passes, nullptr);
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
    const bool ok = columns[0].integerKeyRange(lowest, highest);
    const QString actual = !ok                ? QStringLiteral("no keys")
                           : lowest > highest ? QStringLiteral("empty")
                                              : QStringLiteral("%1 %2").arg(lowest).arg(highest);
    QCOMPARE(actual, expected);

    // The same as reading every key of the usable rows.
    const std::size_t rows = columns[0].rows();
    std::vector<std::int64_t> keys(rows);
    QCOMPARE(columns[0].integerKeys(0, rows, keys.data()), ok);
    if (!ok)
        return;
    std::int64_t low = std::numeric_limits<std::int64_t>::max();
    std::int64_t high = std::numeric_limits<std::int64_t>::min();
    for (std::size_t i = 0; i < rows; ++i) {
        if (columns[0].isPresent(i)) {
            low = std::min(low, keys[i]);
            high = std::max(high, keys[i]);
        }
    }
    QCOMPARE(lowest, low);
    QCOMPARE(highest, high);
}

QTEST_GUILESS_MAIN(TestPairList)
#include "tst_pairlist.moc"
