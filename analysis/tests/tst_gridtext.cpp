/*
 * Builds small grids, turns them into tab-separated text and compares the whole result with a
 * literal, so a lost field or a stray row break fails. The two _data slots fill tables, and QTest
 * runs gridText and appendGridText once per table row, fetching the columns by name. Both get
 * their grid from gridOf. The first test fills a grid by hand instead and sends it through
 * CalcAAA, which ties calculated results to the text they are copied as.
 */
#include "analysis/Calc.h"
#include "analysis/GridText.h"
#include "table/TextGrid.h"

#include <QTest>

#include <algorithm>
#include <string>

using namespace rilo;

namespace {

// A grid from rows of '|'-separated cell texts.
TextGrid gridOf(const QStringList& rows)
{
    // The widest row sets the column count, starting from 1 so that an empty list still gives one
    // column. "|Y" has one separator and so two cells, the first of them empty. Cells missing from
    // a shorter row are not set.
    int cols = 1;
    for (const QString& row : rows)
        cols = std::max(cols, int(row.count(u'|')) + 1);
    TextGrid grid(cols, int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells = rows[r].split(u'|');
        for (int c = 0; c < cells.size(); ++c)
            grid.setCell(c, r, cells[c]);
    }
    return grid;
}

} // namespace

// Checks the tab-separated text a result grid is copied as.
class TestGridText final : public QObject
{
    Q_OBJECT

private slots:
    void statisticsExportAsFiveLines();
    void gridText_data();
    void gridText();
    void appendGridText_data();
    void appendGridText();
};

void TestGridText::statisticsExportAsFiveLines()
{
    // Row 0 holds labels and column 0 stays empty. For x, 1 and 3 give sum 4, mean 2 and deviation
    // sqrt((1 + 1) / 2) = 1, divided by the two rows, not by one. For y, 2 and 6 give 8, 4 and 2.
    TextGrid data(3, 3);
    data.setCell(1, 0, QStringLiteral("x"));
    data.setCell(2, 0, QStringLiteral("y"));
    data.setCell(1, 1, QStringLiteral("1"));
    data.setCell(1, 2, QStringLiteral("3"));
    data.setCell(2, 1, QStringLiteral("2"));
    data.setCell(2, 2, QStringLiteral("6"));
    TextGrid stats;
    TextGrid kyo;
    TextGrid sou;
    CalcAAA(data, stats, kyo, sou);
    QCOMPARE(rilo::gridText(stats), QStringLiteral("\tx\ty\r\n"
                                                   "合計\t4\t8\r\n"
                                                   "個数\t2\t2\r\n"
                                                   "平均\t2\t4\r\n"
                                                   "標準偏差\t1\t2"));
    // The mean product of the deviations is ((-1)(-2) + (1)(2)) / 2 = 2. Divided by both
    // deviations, 2 / (1 * 2), it gives the 1 expected in sou.
    QCOMPARE(rilo::gridText(kyo), QStringLiteral("\ty\r\nx\t2"));
    QCOMPARE(rilo::gridText(sou), QStringLiteral("\ty\r\nx\t1"));
}

void TestGridText::gridText_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("expected");

    QTest::newRow("2 by 2 matrix") << QStringList{QStringLiteral("|Y"), QStringLiteral("X|0.5")}
                                   << QStringLiteral("\tY\r\nX\t0.5");
    QTest::newRow("1 by 1 unwritten") << QStringList{QString()} << QString();
    QTest::newRow("1 by 1 written") << QStringList{QStringLiteral("a")} << QStringLiteral("a");
    QTest::newRow("empty cells keep their fields")
        << QStringList{QStringLiteral("||"), QStringLiteral("||")} << QStringLiteral("\t\t\r\n\t\t");
    QTest::newRow("above the diagonal left empty")
        << QStringList{QStringLiteral("|Z|W"), QStringLiteral("W|1|"), QStringLiteral("X|2|3")}
        << QStringLiteral("\tZ\tW\r\nW\t1\t\r\nX\t2\t3");
    // The second of these three cells contains a tab itself. It comes out unchanged, so the line
    // reads back as four fields.
    QTest::newRow("texts neither quoted nor escaped")
        << QStringList{QStringLiteral("\"a,b\"|x\ty|say \"hi\"")}
        << QStringLiteral("\"a,b\"\tx\ty\tsay \"hi\"");
    QTest::newRow("Japanese and beyond the BMP")
        << QStringList{QStringLiteral("|身長|𠮷野"), QStringLiteral("体重|0.5|1")}
        << QStringLiteral("\t身長\t𠮷野\r\n体重\t0.5\t1");
}

void TestGridText::gridText()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, expected);
    QCOMPARE(rilo::gridText(gridOf(rows)), expected);
}

void TestGridText::appendGridText_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QByteArray>("rowBreak");
    QTest::addColumn<bool>("afterLastRow");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("expected");

    const QStringList matrix{QStringLiteral("|Y"), QStringLiteral("X|0.5")};
    QTest::newRow("line feeds between rows")
        << matrix << QByteArray("\n") << false << QByteArray() << QByteArray("\tY\nX\t0.5");
    QTest::newRow("line feed after every row")
        << matrix << QByteArray("\n") << true << QByteArray() << QByteArray("\tY\nX\t0.5\n");
    QTest::newRow("CR LF after every row")
        << matrix << QByteArray("\r\n") << true << QByteArray() << QByteArray("\tY\r\nX\t0.5\r\n");
    // The text already in out must survive: appendGridText adds to its end and puts no break of
    // its own in front.
    QTest::newRow("appended to earlier text")
        << matrix << QByteArray("\n") << true << QByteArray("earlier\n\n")
        << QByteArray("earlier\n\n\tY\nX\t0.5\n");
    QTest::newRow("1 by 1 unwritten still ends its row")
        << QStringList{QString()} << QByteArray("\n") << true << QByteArray() << QByteArray("\n");
    QTest::newRow("UTF-8") << QStringList{QStringLiteral("|身長"), QStringLiteral("合計|350")}
                           << QByteArray("\n") << true << QByteArray()
                           << QStringLiteral("\t身長\n合計\t350\n").toUtf8();
}

void TestGridText::appendGridText()
{
    QFETCH(QStringList, rows);
    QFETCH(QByteArray, rowBreak);
    QFETCH(bool, afterLastRow);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, expected);
    std::string out = before.toStdString();
    rilo::appendGridText(gridOf(rows), rowBreak.toStdString(), afterLastRow, out);
    QCOMPARE(QByteArray::fromStdString(out), expected);
}

// The class is defined in this .cpp file, so its moc output has to be included here for the slots
// to be found and linked.
QTEST_APPLESS_MAIN(TestGridText)
#include "tst_gridtext.moc"
