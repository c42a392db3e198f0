/*
 * Runs the analysis on small tables with hand-written results and on generated tables whose
 * results a slow, single-threaded reference computes again. Grids are turned into one string each
 * and compared as text, so layout, headings and the last printed digit all count. Some tests start
 * from grids filled with "old", which shows which cells a run writes and which it leaves alone.
 * The generated tables use fixed seeds, and a decode budget passed to the analysis steers it
 * through its different ways of walking the data.
 */
#include "analysis/AnalysisNumbers.h"
#include "analysis/Calc.h"
#include "core/Failure.h"
#include "analysis/NumberText.h"
#include "table/TextGrid.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace rilo;

namespace {

using Columns = QList<QStringList>;

// A validated data table: headings in row 0, labels '行1', '行2', … in column 0, columns[k] the cells
// of variable k + 1 from row 1 down.
TextGrid dataTable(const QStringList& headings, const Columns& columns)
{
    qsizetype rows = 0;
    for (const QStringList& column : columns)
        rows = std::max(rows, column.size());
    // One column more than the variables for the row labels and one row more than the longest
    // column for the headings. A shorter column leaves its last cells as the new grid made them.
    TextGrid grid(int(columns.size()) + 1, int(rows) + 1);
    for (int r = 1; r <= rows; ++r)
        grid.setCell(0, r, QStringLiteral("行%1").arg(r));
    for (int c = 1; c <= columns.size(); ++c) {
        // value() gives an empty string when there are fewer headings than columns, where plain
        // indexing would be out of range.
        grid.setCell(c, 0, headings.value(c - 1));
        for (int r = 1; r <= columns[c - 1].size(); ++r)
            grid.setCell(c, r, columns[c - 1][r - 1]);
    }
    return grid;
}

// Every cell of a grid: cells joined by '|', rows by line feeds.
QString render(const TextGrid& grid)
{
    // No separator follows the last cell or row, so a grid of one empty cell renders as the empty
    // string and a grid of 2 by 2 empty cells as "|", a line feed and "|".
    QString out;
    for (int r = 0; r < grid.rowCount(); ++r) {
        if (r > 0)
            out += u'\n';
        for (int c = 0; c < grid.colCount(); ++c) {
            if (c > 0)
                out += u'|';
            out += grid.cell(c, r);
        }
    }
    return out;
}

// A result grid as an earlier Analyze may have left it, every cell holding text.
TextGrid filled(int cols, int rows, const QString& text)
{
    TextGrid grid(cols, rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            grid.setCell(c, r, text);
    return grid;
}

// The texts are joined by commas because the test rows are split at commas again: "0.1" three
// times gives "0.1,0.1,0.1", which becomes three cells.
QString repeated(const QString& text, int times)
{
    QStringList list;
    for (int i = 0; i < times; ++i)
        list << text;
    return list.join(u',');
}

// One text per variable, its cells separated by commas: "1,2,3" becomes a column of three rows.
Columns columns(std::initializer_list<const char16_t*> texts)
{
    Columns result;
    for (const char16_t* text : texts)
        result << QString::fromUtf16(text).split(u',');
    return result;
}

// 10^exponent written out in full, so that the digits alone carry the magnitude.
QString powerOfTen(int exponent)
{
    // The second part is a string of exponent zeros, so exponent 4 gives "10000".
    return QStringLiteral("1") + QString(exponent, u'0');
}

QString overflowMessage()
{
    return QStringLiteral("浮動小数点数のオーバーフロー");
}

// '12' followed by a line separator passes validation and then fails to parse.
const QString kUnparsable = QStringLiteral("12\u2028");

QString unparsableMessage()
{
    return QStringLiteral("'12\u2028' は浮動小数点数ではありません");
}

// The analysis done the plain way: every cell parsed where it is needed, the grids written cell by
// cell in their final order, one thread. Pairs that have a row with only one of their two cells
// usable get the coefficient over their shared rows.
void referenceAnalysis(const TextGrid& data, TextGrid& stats, TextGrid& kyo, TextGrid& sou)
{
    const int C = data.colCount();
    const int R = data.rowCount();
    // A cell counts as usable unless its text is exactly the error marker.
    auto usable = [&](int c, int r) { return data.cellUtf8(c, r) != "#ERROR#"; };
    auto value = [&](int c, int r) { return parseNumber(data.cellUtf8(c, r)); };
    // Mirrors the slot order of the matrices without calling pairPartner: with five data columns,
    // slots 0, 1 and 2 stand for variables 4, 1 and 2.
    auto partner = [&](int i) { return i == 0 ? C - 1 : i; };

    stats.resize(C, 5);
    for (int c = 1; c < C; ++c)
        stats.setCell(c, 0, data.cell(c, 0));
    stats.setCell(0, 1, QStringLiteral("合計"));
    stats.setCell(0, 2, QStringLiteral("個数"));
    stats.setCell(0, 3, QStringLiteral("平均"));
    stats.setCell(0, 4, QStringLiteral("標準偏差"));
    std::vector<long double> mean(std::size_t(C), 0);
    std::vector<long double> sd(std::size_t(C), 0);
    std::vector<int> count(std::size_t(C), 0);
    for (int c = 1; c < C; ++c) {
        long double sum = 0;
        for (int r = 1; r < R; ++r) {
            if (usable(c, r)) {
                ++count[c];
                sum += value(c, r);
            }
        }
        // A variable without a usable cell gets mean 0 instead of 0/0; its sum and count are 0 as
        // well.
        mean[c] = count[c] != 0 ? sum / count[c] : 0;
        stats.setCell(c, 1, formatNumber(sum));
        stats.setCell(c, 2, formatCount(count[c]));
        stats.setCell(c, 3, formatNumber(mean[c]));
    }
    for (int c = 1; c < C; ++c) {
        long double ss = 0;
        for (int r = 1; r < R; ++r) {
            if (usable(c, r)) {
                const long double d = value(c, r) - mean[c];
                ss += d * d;
            }
        }
        // The squares are divided by the count, not by the count less one: 1, 2, 3, 4 have squares
        // summing to 5, and 5/4 has the root 1.118….
        sd[c] = count[c] != 0 ? sqrtl(ss / count[c]) : 0;
        stats.setCell(c, 4, formatNumber(sd[c]));
    }

    kyo.setRowCount(C - 1);
    kyo.setColCount(C - 1);
    // The last variable has no row of its own because it already heads the first number column.
    // With five data columns, rows 1 to 3 hold 1 + 2 + 3 = 6 cells, one for each pair of four
    // variables.
    for (int pos = 1; pos <= C - 2; ++pos) {
        kyo.setCell(0, pos, data.cell(pos, 0));
        for (int i = 0; i < pos; ++i) {
            const int q = partner(i);
            long double acc = 0;
            int n = 0;
            for (int r = 1; r < R; ++r) {
                if (usable(pos, r) && usable(q, r)) {
                    // The means come from all usable cells of each variable, even from rows the
                    // partner lacks, and just the products are limited to shared rows.
                    acc += (value(pos, r) - mean[pos]) * (value(q, r) - mean[q]);
                    ++n;
                }
            }
            kyo.setCell(i + 1, pos, n != 0 ? formatNumber(acc / n) : std::string("0"));
        }
    }
    for (int i = 0; i <= C - 3; ++i)
        kyo.setCell(i + 1, 0, data.cell(partner(i), 0));

    sou.setRowCount(C - 1);
    sou.setColCount(C - 1);
    for (int pos = 1; pos <= C - 2; ++pos) {
        sou.setCell(0, pos, data.cell(pos, 0));
        for (int i = 0; i < pos; ++i) {
            const int q = partner(i);
            // One row usable in a single variable of the pair is enough to send it to the sums
            // over shared rows; otherwise the coefficient comes from the covariance and the two
            // deviations.
            bool mismatched = false;
            for (int r = 1; r < R; ++r)
                mismatched = mismatched || usable(pos, r) != usable(q, r);
            if (mismatched) {
                long double sx = 0;
                long double sy = 0;
                int n = 0;
                for (int r = 1; r < R; ++r) {
                    if (usable(pos, r) && usable(q, r)) {
                        sx += value(pos, r);
                        sy += value(q, r);
                        ++n;
                    }
                }
                long double sxy = 0;
                long double sxx = 0;
                long double syy = 0;
                // With no shared row the loop is skipped, which avoids dividing by n = 0; the sums
                // of squares stay 0 and the coefficient below becomes 0.
                for (int r = 1; n != 0 && r < R; ++r) {
                    if (usable(pos, r) && usable(q, r)) {
                        const long double dx = value(pos, r) - sx / n;
                        const long double dy = value(q, r) - sy / n;
                        sxy += dx * dy;
                        sxx += dx * dx;
                        syy += dy * dy;
                    }
                }
                // Dividing by one root after the other avoids forming the product of the two sums
                // of squares, which could leave the number range. The clamp takes off a rounding
                // excess beyond 1 or -1.
                const long double coefficient =
                    sxx == 0 || syy == 0 ? 0 : std::clamp(sxy / sqrtl(sxx) / sqrtl(syy), -1.0L, 1.0L);
                sou.setCell(i + 1, pos, formatNumber(coefficient));
            } else if (sd[pos] == 0 || sd[q] == 0) {
                sou.setCell(i + 1, pos, QStringLiteral("0"));
            } else {
                // The covariance is taken from its written text, so its rounding to 15 digits is
                // part of the expected result. Using the unrounded quotient here would change last
                // digits: 1.33333333333333 over deviations whose product is 4/3 gives
                // 0.999999999999998 instead of 1.
                const long double covariance = parseNumber(kyo.cellUtf8(i + 1, pos));
                sou.setCell(i + 1, pos, formatNumber(covariance / sd[pos] / sd[q]));
            }
        }
    }
    for (int i = 0; i <= C - 3; ++i)
        sou.setCell(i + 1, 0, data.cell(partner(i), 0));
}

// A validated table of random cells: per variable one kind of text (four places, integers, places that
// vary, small integers that tie, a constant), each cell the error marker at the given rate, and cell
// extreme (when given) holding a value whose squares overflow unless taken the exact way.
TextGrid randomTable(int variables, int rows, int missingPercent, std::uint32_t seed, const QString& extreme)
{
    // The same arguments give the same table on each run, because the whole table is drawn from
    // this one seeded generator, row by row and then by variable.
    std::mt19937 generator(seed);
    TextGrid data(variables + 1, rows + 1);
    for (int c = 1; c <= variables; ++c)
        data.setCell(c, 0, QStringLiteral("v%1").arg(c));
    for (int r = 1; r <= rows; ++r) {
        data.setCell(0, r, QStringLiteral("行%1").arg(r));
        for (int c = 1; c <= variables; ++c) {
            // A missing cell uses up one draw and skips those for its value. Changing the number
            // or order of draws here changes the rest of the table.
            if (int(generator() % 100) < missingPercent) {
                data.setErrorMarker(c, r);
                continue;
            }
            // Ranges from -1000000 to 999999, so the kinds below give values from -100 to 99.9999
            // with four places, or integers from -10000 to 9999.
            const int magnitude = int(generator() % 2000000) - 1000000;
            QString text;
            switch (c % 5) {
            case 0:
                text = QString::number(magnitude / 10000.0, 'f', 4);
                break;
            case 1:
                text = QString::number(magnitude / 100);
                break;
            case 2:
                // The number of places is drawn from 0 to 3 for each cell, so one column mixes
                // texts such as "12" and "12.345".
                text = QString::number(magnitude / 1000.0, 'f', int(generator() % 4));
                break;
            case 3:
                text = QString::number(int(generator() % 6));
                break;
            default:
                // The constant column appears when the last variable's number leaves 4 on division
                // by 5: a table of 4 variables has 2.5 throughout variable 4, while one of 12 has
                // no constant column.
                text = c == variables ? QStringLiteral("2.5") : QString::number(magnitude / 10000.0, 'f', 4);
                break;
            }
            data.setCell(c, r, text);
        }
    }
    // Written after the random cells, so the value stands even where the marker was drawn. With
    // 400 rows it goes into row 201 of the first variable.
    if (!extreme.isEmpty())
        data.setCell(1, rows / 2 + 1, extreme);
    return data;
}

} // namespace

// Checks the statistics, covariance and correlation grids computed from the data table.
class TestCalc final : public QObject
{
    Q_OBJECT

private slots:
    void statistics_data();
    void statistics();
    void smallestTableGivesZerosAndEmptyMatrices();
    void oneVariableLeavesMatricesEmpty();
    void pairOfVariables_data();
    void pairOfVariables();
    void fourVariablesFollowThePairPartnerOrder();
    void failureStopsWhereTheCellByCellOrderStops_data();
    void failureStopsWhereTheCellByCellOrderStops();
    void largeTableMatchesPlainComputation();
    void everyLayoutMatchesPlainComputation_data();
    void everyLayoutMatchesPlainComputation();
    void pairPartnerPutsTheLastVariableFirst_data();
    void pairPartnerPutsTheLastVariableFirst();
};

void TestCalc::statistics_data()
{
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("expected");

    auto row = [](const char* name, const QString& cells, const QString& expected) {
        QTest::newRow(name) << cells.split(u',') << expected;
    };
    // The mean is 2.5 and the squared deviations 2.25, 0.25, 0.25 and 2.25 sum to 5; 5/4 has the
    // root 1.11803398874989.
    row("1,2,3,4", QStringLiteral("1,2,3,4"),
        QStringLiteral("|v\n合計|10\n個数|4\n平均|2.5\n標準偏差|1.11803398874989"));
    // The marker leaves two values, 2 and 4: dividing by the count of usable cells gives mean 3
    // and deviation 1, where dividing by the three rows would give mean 2.
    row("marker skipped", QStringLiteral("2,#ERROR#,4"),
        QStringLiteral("|v\n合計|6\n個数|2\n平均|3\n標準偏差|1"));
    row("all markers", QStringLiteral("#ERROR#,#ERROR#,#ERROR#"),
        QStringLiteral("|v\n合計|0\n個数|0\n平均|0\n標準偏差|0"));
    row("single observation", QStringLiteral("5"), QStringLiteral("|v\n合計|5\n個数|1\n平均|5\n標準偏差|0"));
    row("0.1,0.2", QStringLiteral("0.1,0.2"),
        QStringLiteral("|v\n合計|0.3\n個数|2\n平均|0.15\n標準偏差|0.05"));
    // 0.1 has no exact binary form, and the rounded sum gives a mean one unit in the last place
    // away from the cells. The deviation expected is that unit, 2 to the power -67, which presumes
    // a long double with a 64-bit significand.
    row("ten times 0.1", repeated(QStringLiteral("0.1"), 10),
        QStringLiteral("|v\n合計|1\n個数|10\n平均|0.1\n標準偏差|6.7762635780344E-21"));
    // Leading zeros, a minus sign before zero and trailing zeros do not alter the values 7, 0 and
    // 10: the sum is 17 and the mean 17/3.
    row("cells as written", QStringLiteral("007,-0,10.000"),
        QStringLiteral("|v\n合計|17\n個数|3\n平均|5.66666666666667\n標準偏差|4.18993502999218"));
}

void TestCalc::statistics()
{
    QFETCH(QStringList, cells);
    QFETCH(QString, expected);
    const TextGrid data = dataTable({QStringLiteral("v")}, {cells});
    TextGrid stats;
    TextGrid kyo;
    TextGrid sou;
    CalcAAA(data, stats, kyo, sou);
    QCOMPARE(render(stats), expected);
}

void TestCalc::smallestTableGivesZerosAndEmptyMatrices()
{
    // One variable with one row, its cell the marker and its heading left empty, so the expected
    // first line is a lone separator.
    TextGrid data(2, 2);
    data.setErrorMarker(1, 1);
    TextGrid stats;
    TextGrid kyo;
    TextGrid sou;
    CalcAAA(data, stats, kyo, sou);
    QCOMPARE(render(stats), QStringLiteral("|\n合計|0\n個数|0\n平均|0\n標準偏差|0"));
    QCOMPARE(kyo.colCount(), 1);
    QCOMPARE(kyo.rowCount(), 1);
    QCOMPARE(render(kyo), QString());
    QCOMPARE(sou.colCount(), 1);
    QCOMPARE(sou.rowCount(), 1);
    QCOMPARE(render(sou), QString());
}

void TestCalc::oneVariableLeavesMatricesEmpty()
{
    const TextGrid data = dataTable({QStringLiteral("x")}, columns({u"1,2,3"}));
    TextGrid stats;
    // Starting larger than the result and full of text, the grid shows both the shrinking and the
    // cell that is left alone.
    TextGrid kyo = filled(3, 3, QStringLiteral("old"));
    TextGrid sou = filled(3, 3, QStringLiteral("old"));
    CalcAAA(data, stats, kyo, sou);
    QCOMPARE(render(stats), QStringLiteral("|x\n合計|6\n個数|3\n平均|2\n標準偏差|0.816496580927726"));
    // Shrunk to one cell, and that cell (0, 0) is never written.
    QCOMPARE(render(kyo), QStringLiteral("old"));
    QCOMPARE(render(sou), QStringLiteral("old"));
}

void TestCalc::pairOfVariables_data()
{
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QString>("covariance");
    QTest::addColumn<QString>("correlation");

    // Means 1 and 2 give the products 2 and 2, so the covariance is 4/2 = 2; the deviations are 1
    // and 2, and 2/1/2 = 1.
    QTest::newRow("rising") << QStringLiteral("0,2") << QStringLiteral("0,4") << QStringLiteral("2")
                            << QStringLiteral("1");
    QTest::newRow("falling") << QStringLiteral("0,2") << QStringLiteral("4,0") << QStringLiteral("-2")
                             << QStringLiteral("-1");
    QTest::newRow("thirds") << QStringLiteral("1,2,3") << QStringLiteral("2,4,6")
                            << QStringLiteral("1.33333333333333") << QStringLiteral("0.999999999999998");
    // Here the rounding of the written covariance goes up: 0.666666666666667 over 2/3 exceeds 1 by
    // about 5E-16, which 15 digits no longer show, so the text is -1.
    QTest::newRow("negative thirds") << QStringLiteral("1,2,3") << QStringLiteral("3,2,1")
                                     << QStringLiteral("-0.666666666666667") << QStringLiteral("-1");
    QTest::newRow("constant variable")
        << QStringLiteral("5,5,5") << QStringLiteral("1,2,3") << QStringLiteral("0") << QStringLiteral("0");
    // Both variables miss the same row, so the pair is not mismatched and the zero comes from the
    // constant variable's deviation, not from sums over shared rows.
    QTest::newRow("constant with marker") << QStringLiteral("5,#ERROR#,5") << QStringLiteral("1,#ERROR#,3")
                                          << QStringLiteral("0") << QStringLiteral("0");
    // The correlation divides the covariance as written with 15 digits.
    QTest::newRow("covariance as written")
        << QStringLiteral("1,2,3") << QStringLiteral("0.5,1,1.5") << QStringLiteral("0.333333333333333")
        << QStringLiteral("0.999999999999999");
    // A deviation of one unit in the last place is not zero: the coefficient is computed.
    QTest::newRow("ten times 0.1 twice")
        << repeated(QStringLiteral("0.1"), 10) << repeated(QStringLiteral("0.1"), 10)
        << QStringLiteral("4.59177480789956E-41") << QStringLiteral("1");
    // Each row has one usable cell, so the number of shared rows is 0 and both results are written
    // as 0, although each variable has a mean of its own.
    QTest::newRow("no shared row") << QStringLiteral("1,2,#ERROR#,#ERROR#")
                                   << QStringLiteral("#ERROR#,#ERROR#,3,5") << QStringLiteral("0")
                                   << QStringLiteral("0");
    QTest::newRow("no usable cell") << QStringLiteral("#ERROR#,#ERROR#") << QStringLiteral("#ERROR#,#ERROR#")
                                    << QStringLiteral("0") << QStringLiteral("0");
    // Rows usable in one variable only: the coefficient over the shared rows stays inside [-1, 1],
    // while the covariance keeps the means over all usable cells.
    QTest::newRow("rows usable in one variable only")
        << QStringLiteral("0,4,6,10") << QStringLiteral("0,#ERROR#,#ERROR#,10") << QStringLiteral("25")
        << QStringLiteral("1");
    // The 100 stands in a row X lacks, yet it raises Y's mean to 27.75: the covariance is (21.75 -
    // 26.75)/3 = -1.666…. The coefficient uses the shared mean 11/3 instead, giving -5 over the
    // root of 2 · 12.666…, which is -0.9933….
    QTest::newRow("shared rows falling")
        << QStringLiteral("1,2,3,#ERROR#") << QStringLiteral("6,4,1,100")
        << QStringLiteral("-1.66666666666667") << QStringLiteral("-0.993399267798783");
    // Y varies over its own three cells but is 7 in both shared rows, so the zero check must look
    // at the shared rows and not at Y's overall deviation.
    QTest::newRow("shared rows constant") << QStringLiteral("1,2,#ERROR#") << QStringLiteral("7,7,9")
                                          << QStringLiteral("0") << QStringLiteral("0");
}

void TestCalc::pairOfVariables()
{
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QString, covariance);
    QFETCH(QString, correlation);
    const TextGrid data =
        dataTable({QStringLiteral("X"), QStringLiteral("Y")}, {x.split(u','), y.split(u',')});
    TextGrid stats;
    TextGrid kyo;
    TextGrid sou;
    CalcAAA(data, stats, kyo, sou);
    // With two variables the matrix has one number: Y, the last variable, heads the column and X
    // heads the row.
    QCOMPARE(render(kyo), QStringLiteral("|Y\nX|") + covariance);
    QCOMPARE(render(sou), QStringLiteral("|Y\nX|") + correlation);
}

void TestCalc::fourVariablesFollowThePairPartnerOrder()
{
    const TextGrid data =
        dataTable({QStringLiteral("W"), QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")},
                  columns({u"1,2,3", u"2,4,6", u"3,2,1", u"0,0,3"}));
    // Left from a larger table before: what lies outside the new size goes, what is not written stays.
    TextGrid stats = filled(2, 2, QStringLiteral("old"));
    TextGrid kyo = filled(6, 6, QStringLiteral("old"));
    TextGrid sou = filled(6, 6, QStringLiteral("old"));
    CalcAAA(data, stats, kyo, sou);
    QCOMPARE(render(stats), QStringLiteral("old|W|X|Y|Z\n"
                                           "合計|6|12|6|3\n"
                                           "個数|3|3|3|3\n"
                                           "平均|2|4|2|1\n"
                                           "標準偏差|0.816496580927726|1.63299316185545|0.816496580927726|"
                                           "1.4142135623731"));
    // The cell of Y and Z, for example, has deviations 1, 0, -1 and -1, -1, 2, whose products sum
    // to -3; divided by 3 rows that is -1. Y heads no column, since its pairs with Z, W and X all
    // lie in its own row.
    QCOMPARE(render(kyo), QStringLiteral("old|Z|W|X\n"
                                         "W|1|old|old\n"
                                         "X|2|1.33333333333333|old\n"
                                         "Y|-1|-0.666666666666667|-1.33333333333333"));
    QCOMPARE(render(sou), QStringLiteral("old|Z|W|X\n"
                                         "W|0.866025403784439|old|old\n"
                                         "X|0.866025403784439|0.999999999999998|old\n"
                                         "Y|-0.866025403784439|-1|-0.999999999999998"));
}

void TestCalc::failureStopsWhereTheCellByCellOrderStops_data()
{
    QTest::addColumn<Columns>("cells");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("statistics");

    // One such value still fits an 80-bit long double, whose largest value is about 1.19E4932, so
    // the cell itself parses and the overflow comes when two are added.
    const QString huge = powerOfTen(4932);
    // Sums of this value and its negative stay in range and give mean 0, but its square, 10 to the
    // power 5000, does not fit. The failure is thus put off until the deviations.
    const QString large = powerOfTen(2500);
    const QString minusLarge = QStringLiteral("-") + large;

    // The headings and X's sum, count and mean are already written when Y's second cell fails. X's
    // deviation is still "old", because deviations come after the sums of every variable.
    QTest::newRow("unparsable cell in the second variable")
        << Columns{{QStringLiteral("1"), QStringLiteral("2")}, {QStringLiteral("3"), kUnparsable}}
        << unparsableMessage()
        << QStringLiteral("old|X|Y\n合計|3|old\n個数|2|old\n平均|1.5|old\n標準偏差|old|old");
    QTest::newRow("sum of the second variable overflows")
        << Columns{{QStringLiteral("1"), QStringLiteral("2")}, {huge, huge}} << overflowMessage()
        << QStringLiteral("old|X|Y\n合計|3|old\n個数|2|old\n平均|1.5|old\n標準偏差|old|old");
    // Variables are taken in order, so X's overflow is the one reported even though Y holds an
    // unparsable cell; nothing but the headings and labels is replaced.
    QTest::newRow("overflow in the first variable comes before the unparsable second")
        << Columns{{huge, huge}, {QStringLiteral("3"), kUnparsable}} << overflowMessage()
        << QStringLiteral("old|X|Y\n合計|old|old\n個数|old|old\n平均|old|old\n標準偏差|old|old");
    QTest::newRow("unparsable first variable comes before the overflowing second")
        << Columns{{kUnparsable, QStringLiteral("1")}, {huge, huge}} << unparsableMessage()
        << QStringLiteral("old|X|Y\n合計|old|old\n個数|old|old\n平均|old|old\n標準偏差|old|old");
    // Within one variable the rows decide: the sum overflows at row 2, before the text in row 3 is
    // reached. The next case turns the order round and expects the other message.
    QTest::newRow("overflow in an earlier row than the unparsable cell")
        << Columns{{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, {huge, huge, kUnparsable}}
        << overflowMessage()
        << QStringLiteral("old|X|Y\n合計|6|old\n個数|3|old\n平均|2|old\n標準偏差|old|old");
    QTest::newRow("unparsable cell in an earlier row than the overflow")
        << Columns{{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, {kUnparsable, huge, huge}}
        << unparsableMessage()
        << QStringLiteral("old|X|Y\n合計|6|old\n個数|3|old\n平均|2|old\n標準偏差|old|old");
    // X's deviation, 1, is written before Y's squares overflow, so Y's deviation is the one
    // statistic left as "old".
    QTest::newRow("square of the second variable overflows")
        << Columns{{QStringLiteral("1"), QStringLiteral("3")}, {large, minusLarge}} << overflowMessage()
        << QStringLiteral("old|X|Y\n合計|4|0\n個数|2|2\n平均|2|0\n標準偏差|1|old");
    QTest::newRow("square of the first variable overflows")
        << Columns{{large, minusLarge}, {QStringLiteral("1"), QStringLiteral("3")}} << overflowMessage()
        << QStringLiteral("old|X|Y\n合計|0|4\n個数|2|2\n平均|0|2\n標準偏差|old|old");
    // Every sum is written before any deviation is computed.
    QTest::newRow("unparsable second variable comes before the square of the first")
        << Columns{{large, minusLarge}, {QStringLiteral("1"), kUnparsable}} << unparsableMessage()
        << QStringLiteral("old|X|Y\n合計|0|old\n個数|2|old\n平均|0|old\n標準偏差|old|old");
}

void TestCalc::failureStopsWhereTheCellByCellOrderStops()
{
    QFETCH(Columns, cells);
    QFETCH(QString, message);
    QFETCH(QString, statistics);
    const TextGrid data = dataTable({QStringLiteral("X"), QStringLiteral("Y")}, cells);
    TextGrid stats = filled(3, 5, QStringLiteral("old"));
    TextGrid kyo = filled(2, 2, QStringLiteral("old"));
    TextGrid sou = filled(2, 2, QStringLiteral("old"));
    // Stays empty when nothing is thrown, so a run that wrongly succeeds fails the comparison of
    // messages.
    QString raised;
    try {
        CalcAAA(data, stats, kyo, sou);
    } catch (const Failure& failure) {
        raised = failure.message();
    }
    QCOMPARE(raised, message);
    QCOMPARE(render(stats), statistics);
    // The matrices are begun after the statistics are finished, so a failure there must leave them
    // without even their headings.
    QCOMPARE(render(kyo), QStringLiteral("old|old\nold|old"));
    QCOMPARE(render(sou), QStringLiteral("old|old\nold|old"));
}

void TestCalc::largeTableMatchesPlainComputation()
{
    // Large enough that every stage is split over several threads on a machine with more than one core.
    constexpr int kRows = 30000;
    constexpr int kVariables = 8;
    // The fixed seed makes a failing table the same on the next run.
    std::mt19937 generator(20240611);
    auto chance = [&](int percent) { return int(generator() % 100) < percent; };
    // Builds the decimal from integers, so its text has exactly three places: 5007 becomes
    // "5.007", with the remainder 7 padded to "007". A further draw decides the sign.
    auto decimal = [&]() {
        const int magnitude = int(generator() % 100000000);
        const QString text = QString::number(magnitude / 1000) + u'.' +
                             QStringLiteral("%1").arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
        return (generator() & 1) != 0 ? u'-' + text : text;
    };
    TextGrid data(kVariables + 1, kRows + 1);
    for (int c = 1; c <= kVariables; ++c)
        data.setCell(c, 0, QStringLiteral("v%1").arg(c));
    for (int r = 1; r <= kRows; ++r) {
        data.setCell(0, r, QStringLiteral("行%1").arg(r));
        // Variables 3 and 4 miss the same rows, so their pair keeps the covariance read-back; 2 and 7
        // miss none; 5 is constant; 8 is nearly all markers.
        const bool shared34 = chance(4);
        for (int c = 1; c <= kVariables; ++c) {
            bool missing = false;
            QString text;
            switch (c) {
            case 2:
                text = QString::number(int(generator() % 2001) - 1000);
                break;
            case 3:
            case 4:
                missing = shared34;
                text = decimal();
                break;
            case 5:
                text = QStringLiteral("5");
                break;
            case 7:
                text = decimal();
                break;
            case 8:
                // A cell is kept at a chance of 1 in 100, which leaves roughly 300 of the 30000
                // rows for pairs with this variable.
                missing = !chance(1);
                text = decimal();
                break;
            default:
                // Variables 1 and 6 come here and draw their gaps separately, so their pairs
                // generally have rows usable on one side only and take the sums over shared rows.
                missing = chance(3);
                text = decimal();
                break;
            }
            if (missing)
                data.setErrorMarker(c, r);
            else
                data.setCell(c, r, text);
        }
    }

    TextGrid stats;
    TextGrid kyo;
    TextGrid sou;
    CalcAAA(data, stats, kyo, sou);
    TextGrid expectedStats;
    TextGrid expectedKyo;
    TextGrid expectedSou;
    referenceAnalysis(data, expectedStats, expectedKyo, expectedSou);
    // Comparing the texts demands the same printed digits from both computations, not merely close
    // values.
    QCOMPARE(render(stats), render(expectedStats));
    QCOMPARE(render(kyo), render(expectedKyo));
    QCOMPARE(render(sou), render(expectedSou));
}

void TestCalc::everyLayoutMatchesPlainComputation_data()
{
    QTest::addColumn<int>("variables");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("missingPercent");
    QTest::addColumn<qulonglong>("budget");
    QTest::addColumn<QString>("extreme");

    // The analysis's own budget; the rows with a smaller figure make the same code divide its work
    // differently, and the expected grids do not depend on it.
    const qulonglong whole = kDecodeBudget;
    // Decoded values of every row and variable at once: swept whole, or in tiles of rows.
    QTest::newRow("all at once") << 12 << 300 << 3 << whole << QString();
    QTest::newRow("all at once, rows in tiles") << 6 << 9000 << 2 << whole << QString();
    QTest::newRow("all at once, no cell missing") << 7 << 500 << 0 << whole << QString();
    // Rows in blocks, the pairs' sums carried between them.
    QTest::newRow("row blocks") << 6 << 5000 << 3 << qulonglong(64 << 10) << QString();
    // With 4 variables the last one is constant, so this row also covers zero deviations carried
    // through blocks of rows.
    QTest::newRow("row blocks of tiles") << 4 << 20000 << 2 << qulonglong(1 << 20) << QString();
    QTest::newRow("row blocks, no cell missing") << 5 << 5000 << 0 << qulonglong(32 << 10) << QString();
    // Too many pairs to carry their sums: panels of variables, every row at once.
    QTest::newRow("panels") << 40 << 200 << 3 << qulonglong(64 << 10) << QString();
    // 40 variables make 780 pairs, against 15 for the 6 variables of the first row-block case.
    QTest::newRow("panels, no cell missing") << 40 << 400 << 0 << qulonglong(64 << 10) << QString();
    // A value near the end of the range: every pair taken the exact way.
    QTest::newRow("extreme value") << 5 << 400 << 3 << whole << QStringLiteral("1e1000");
    // Too small for a double, which would turn it into 0; a long double still holds it.
    QTest::newRow("extreme small value") << 5 << 400 << 3 << whole << QStringLiteral("-1e-1000");
}

void TestCalc::everyLayoutMatchesPlainComputation()
{
    QFETCH(int, variables);
    QFETCH(int, rows);
    QFETCH(int, missingPercent);
    QFETCH(qulonglong, budget);
    QFETCH(QString, extreme);
    // The seed follows from the size, so each size has its own repeatable table: 12 variables and
    // 300 rows give 12 · 7919 + 300 = 95328.
    const TextGrid data = randomTable(variables, rows, missingPercent, std::uint32_t(variables * 7919 + rows), extreme);
    // The three grids, each from a grid of its own.
    TextGrid grids[3];
    // Runs without progress and without the pair list, since the three grids compared here do not
    // show it.
    writeResultTexts(data, computeAnalysis(data, nullptr, false, budget), grids[0], grids[1], grids[2]);
    TextGrid expected[3];
    referenceAnalysis(data, expected[0], expected[1], expected[2]);
    for (int g = 0; g < 3; ++g)
        QCOMPARE(render(grids[g]), render(expected[g]));
}

void TestCalc::pairPartnerPutsTheLastVariableFirst_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("colCount");
    QTest::addColumn<int>("variable");

    // The column count includes the label column, so 3 columns mean two variables, and slot 0
    // stands for the last of them, 2. Slots from 1 on keep their own number.
    QTest::newRow("slot 0 of two variables") << 0 << 3 << 2;
    QTest::newRow("slot 0 of four variables") << 0 << 5 << 4;
    QTest::newRow("slot 1") << 1 << 5 << 1;
    QTest::newRow("slot 2") << 2 << 5 << 2;
}

void TestCalc::pairPartnerPutsTheLastVariableFirst()
{
    QFETCH(int, slot);
    QFETCH(int, colCount);
    QFETCH(int, variable);
    QCOMPARE(pairPartner(slot, colCount), variable);
}

// The generated main needs no application object, as these tests use no event loop. The moc output
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestCalc)
#include "tst_calc.moc"
