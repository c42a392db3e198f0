/*
 * Compares the grids that analyzeTable returns with what CalcAAA writes over text copies of the
 * same earlier results. tableOf builds the input, calcAAAOver produces the expected texts, and
 * gridText makes grids of different types comparable. Both functions are given earlier results
 * because cells that an analysis does not reach keep what they held. The cases cover success,
 * failure partway, cancellation, a table that is too wide and empty results.
 */
#include "analysis/AnalysisNumbers.h"
#include "analysis/Calc.h"
#include "analysis/GridText.h"
#include "analysis/ResultGrids.h"
#include "analysis/Results.h"
#include "core/Failure.h"
#include "core/Progress.h"
#include "table/TextGrid.h"

#include <QTest>

#include <algorithm>

using namespace rilo;

namespace {

// A validated table from rows of comma-separated cells, the first row the headings; column 0 gets
// the labels '行1', '行2', ….
TextGrid tableOf(const QStringList& lines)
{
    int cols = 0;
    // The widest row sets the width, and the labels take one column more: kFirstTable becomes 5
    // columns by 5 rows.
    for (const QString& line : lines)
        cols = std::max(cols, int(line.split(u',').size()));
    TextGrid grid(cols + 1, int(lines.size()));
    for (int r = 0; r < lines.size(); ++r) {
        if (r > 0)
            grid.setCell(0, r, QStringLiteral("行%1").arg(r));
        const QStringList cells = lines[r].split(u',');
        for (int c = 0; c < cells.size(); ++c) {
            // An empty cell below the headings becomes an error marker instead of an empty text:
            // the third cell of '1,2,,0' marks column 3 of row 1. An empty heading stays an empty
            // text.
            if (r > 0 && cells[c].isEmpty())
                grid.setErrorMarker(c + 1, r);
            else
                grid.setCell(c + 1, r, cells[c]);
        }
    }
    return grid;
}

// What CalcAAA leaves in text grids that start as copies of the given grids, and its message.
struct Written
{
    QString statistics;
    QString covariance;
    QString correlation;
    QString failure;
};

// Copies cell by cell through cellText, so compact grids too can serve as the starting point for
// CalcAAA, which is given TextGrid objects to write into.
TextGrid textCopy(const GridSource& grid)
{
    TextGrid copy(grid.colCount(), grid.rowCount());
    std::string scratch;
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.colCount(); ++c)
            copy.setCell(c, r, grid.cellText(c, r, scratch));
    return copy;
}

// CalcAAA reports trouble by throwing, possibly after it has changed some cells. The grids are
// read after the catch, so a failed run still yields what was written up to then.
Written calcAAAOver(const TextGrid& data, const AnalysisResults& previous)
{
    TextGrid stats = textCopy(*previous.statistics);
    TextGrid kyo = textCopy(*previous.covariance);
    TextGrid sou = textCopy(*previous.correlation);
    Written written;
    try {
        CalcAAA(data, stats, kyo, sou);
    } catch (const Failure& failure) {
        written.failure = failure.message();
    }
    written.statistics = gridText(stats);
    written.covariance = gridText(kyo);
    written.correlation = gridText(sou);
    return written;
}

// x lacks its fourth value and y its first, so the pairs differ in how many rows they share: w and
// z have four in common, x and y two.
const QStringList kFirstTable{QStringLiteral("w,x,y,z"), QStringLiteral("1,2,,0"), QStringLiteral("2,4,3,0"),
                              QStringLiteral("3,6,2,3"), QStringLiteral("4,,1,0.5")};

} // namespace

// Checks the grids analyzeTable hands out against the texts CalcAAA writes.
class TestResults final : public QObject
{
    Q_OBJECT

private slots:
    void compactGridsShowTheWrittenTexts_data();
    void compactGridsShowTheWrittenTexts();
    void failureReplacesOnlyTheCellsWrittenBefore_data();
    void failureReplacesOnlyTheCellsWrittenBefore();
    void textsLeftInUnwrittenCellsStay();
    void cancelledAnalysisChangesNothing();
    void tooWideTableIsRefusedBeforeAnything();
    void emptyResultsHaveTheListHeadingsOnly();
};

void TestResults::compactGridsShowTheWrittenTexts_data()
{
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("four variables, markers") << kFirstTable;
    QTest::newRow("one variable") << QStringList{QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("5")};
    QTest::newRow("no data row") << QStringList{QStringLiteral("a,b,c")};
    QTest::newRow("constant and empty variables")
        << QStringList{QStringLiteral("c,e,v"), QStringLiteral("5,,1"), QStringLiteral("5,,2.5"),
                       QStringLiteral("5,,-7")};
    QTest::newRow("Japanese headings, scientific results")
        << QStringList{QStringLiteral("身長,体重"), QStringLiteral("1e20,0.00001"), QStringLiteral("3e20,0.00004"),
                       QStringLiteral("7e19,0.00002")};
}

void TestResults::compactGridsShowTheWrittenTexts()
{
    QFETCH(QStringList, lines);
    const TextGrid data = tableOf(lines);
    const AnalysisOutcome outcome = analyzeTable(data, emptyResults());
    QVERIFY(!outcome.failure);
    // The text comparisons below would also pass for plain text grids, so the compact types are
    // checked first.
    QVERIFY(dynamic_cast<const StatisticsGrid*>(outcome.results.statistics.get()));
    QVERIFY(dynamic_cast<const PairMatrixGrid*>(outcome.results.covariance.get()));
    QVERIFY(dynamic_cast<const PairMatrixGrid*>(outcome.results.correlation.get()));
    const Written expected = calcAAAOver(data, emptyResults());
    QCOMPARE(gridText(*outcome.results.statistics), expected.statistics);
    QCOMPARE(gridText(*outcome.results.covariance), expected.covariance);
    QCOMPARE(gridText(*outcome.results.correlation), expected.correlation);

    // An analysis over the compact results of an earlier one shows the same.
    const AnalysisOutcome again = analyzeTable(data, outcome.results);
    QCOMPARE(gridText(*again.results.statistics), expected.statistics);
    QCOMPARE(gridText(*again.results.correlation), expected.correlation);
}

void TestResults::failureReplacesOnlyTheCellsWrittenBefore_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("message");

    // 1E4932 still fits an 80-bit long double, whose limit is about 1.19E4932, but the sum of two
    // such values, 2E4932, does not.
    const QString huge = QStringLiteral("1") + QString(4932, u'0');
    // 1E2500 and -1E2500 cancel in the sum, so the overflow has to come from a square, 1E5000.
    const QString large = QStringLiteral("1") + QString(2500, u'0');
    // In each case p holds plain numbers and the trouble lies in q, which leaves room for cells
    // written before the failure. U+2028 is a line separator, and the message has to quote the
    // cell with it in place.
    QTest::newRow("unparsable cell in the second variable")
        << QStringList{QStringLiteral("p,q,r"), QStringLiteral("1,3,4"), QStringLiteral("2,12\u2028,5")}
        << QStringLiteral("'12\u2028' は浮動小数点数ではありません");
    QTest::newRow("sum overflows") << QStringList{QStringLiteral("p,q"), QStringLiteral("1,") + huge,
                                                  QStringLiteral("2,") + huge}
                                   << QStringLiteral("浮動小数点数のオーバーフロー");
    QTest::newRow("square overflows") << QStringList{QStringLiteral("p,q"), QStringLiteral("1,") + large,
                                                     QStringLiteral("3,-") + large}
                                      << QStringLiteral("浮動小数点数のオーバーフロー");
}

// The earlier results come from the four variables of kFirstTable, so cells left over from them
// stand beside those of the failed run. Both functions must leave the same mixture and give the
// same message.
void TestResults::failureReplacesOnlyTheCellsWrittenBefore()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, message);
    const AnalysisResults previous = analyzeTable(tableOf(kFirstTable), emptyResults()).results;
    const TextGrid data = tableOf(lines);
    const AnalysisOutcome outcome = analyzeTable(data, previous);
    QCOMPARE(outcome.failure.value_or(QString()), message);
    const Written expected = calcAAAOver(data, previous);
    QCOMPARE(expected.failure, message);
    QCOMPARE(gridText(*outcome.results.statistics), expected.statistics);
    QCOMPARE(gridText(*outcome.results.covariance), expected.covariance);
    QCOMPARE(gridText(*outcome.results.correlation), expected.correlation);
    // Compared as pointers: after a failure the earlier pair list itself is handed back, not an
    // equal copy.
    QCOMPARE(outcome.results.pairs, previous.pairs);
}

void TestResults::textsLeftInUnwrittenCellsStay()
{
    // Cells no analysis writes (the corner, above the diagonal) keep what the grids held.
    auto filled = [](int size) {
        auto grid = std::make_shared<TextGrid>(size, size);
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c)
                grid->setCell(c, r, QStringLiteral("old"));
        return grid;
    };
    AnalysisResults previous = emptyResults();
    // The starting sizes vary on purpose of the comparison: 6 by 6 for two grids, and 2 by 2 for
    // the correlations, which is too small for four variables.
    previous.statistics = filled(6);
    previous.covariance = filled(6);
    previous.correlation = filled(2);
    const TextGrid data = tableOf(kFirstTable);
    const AnalysisOutcome outcome = analyzeTable(data, previous);
    QVERIFY(!outcome.failure);
    const Written expected = calcAAAOver(data, previous);
    QCOMPARE(gridText(*outcome.results.statistics), expected.statistics);
    QCOMPARE(gridText(*outcome.results.covariance), expected.covariance);
    QCOMPARE(gridText(*outcome.results.correlation), expected.correlation);
    // Makes sure that some old text did survive; otherwise the comparisons could agree on grids
    // with nothing left over.
    QVERIFY(expected.covariance.contains(QStringLiteral("old")));
    // Four variables make 4 * 3 / 2 = 6 pairs, and the heading row makes 7.
    QCOMPARE(outcome.results.pairs->rowCount(), 7);
}

// The cancellation is set before the call. It leaves analyzeTable as an exception, unlike the
// errors returned in outcome.failure, and the caller's earlier results must read the same
// afterwards.
void TestResults::cancelledAnalysisChangesNothing()
{
    const AnalysisResults previous = analyzeTable(tableOf(kFirstTable), emptyResults()).results;
    const QString before = gridText(*previous.statistics);
    Progress progress;
    progress.cancel();
    QVERIFY_THROWS_EXCEPTION(Cancelled, analyzeTable(tableOf(kFirstTable), previous, &progress));
    QCOMPARE(gridText(*previous.statistics), before);

    // A small grid with one text shows whether CalcAAA resized or cleared its output before it
    // stopped: two columns and two rows must remain, with the text in place.
    TextGrid stats(2, 2);
    stats.setCell(0, 0, QStringLiteral("kept"));
    TextGrid kyo;
    TextGrid sou;
    QVERIFY_THROWS_EXCEPTION(Cancelled, CalcAAA(tableOf(kFirstTable), stats, kyo, sou, &progress));
    QCOMPARE(gridText(stats), QStringLiteral("kept\t\r\n\t"));
}

void TestResults::tooWideTableIsRefusedBeforeAnything()
{
    const QString message = QStringLiteral("列が多すぎて分析できません（分析できるのは 5000 列までです）");
    QCOMPARE(tableTooWideMessage(), message);
    // One column is for the labels and one variable goes beyond the limit: with 5000 allowed, 5002
    // columns hold 5001 variables. The cells filled below are plain numbers, so the width is what
    // gets the table refused.
    TextGrid data(kMaxAnalysisVariables + 2, 3);
    for (int c = 1; c < data.colCount(); ++c) {
        data.setCell(c, 1, QStringLiteral("1"));
        data.setCell(c, 2, QString::number(c));
    }
    const AnalysisResults previous = emptyResults();
    const AnalysisOutcome outcome = analyzeTable(data, previous);
    QCOMPARE(outcome.failure.value_or(QString()), message);
    QCOMPARE(outcome.results.statistics, previous.statistics);
    QCOMPARE(outcome.results.covariance, previous.covariance);
    QCOMPARE(outcome.results.correlation, previous.correlation);
    QCOMPARE(outcome.results.pairs, previous.pairs);

    // CalcAAA refuses it the same way, before writing a cell.
    const Written written = calcAAAOver(data, previous);
    QCOMPARE(written.failure, message);
    QCOMPARE(written.statistics, gridText(*previous.statistics));
    QCOMPARE(written.correlation, gridText(*previous.correlation));
}

void TestResults::emptyResultsHaveTheListHeadingsOnly()
{
    const AnalysisResults empty = emptyResults();
    QCOMPARE(gridText(*empty.pairs), QStringLiteral("変数1\t変数2\tn\t相関係数\tp値\t補正p値\t順位相関"));
    QCOMPARE(gridText(*empty.statistics), QStringLiteral("\t\r\n\t"));
    // A single variable has no partner, so its pair list ends after the headings, like the empty
    // one.
    const AnalysisOutcome one = analyzeTable(tableOf({QStringLiteral("x"), QStringLiteral("1")}), empty);
    QCOMPARE(gridText(*one.results.pairs), gridText(*empty.pairs));
}

QTEST_GUILESS_MAIN(TestResults)
#include "tst_results.moc"
