/*
 * Runs PairRowIndex, ShownPairs, shownPairsText and PairLookup over small lists of variable pairs
 * and compares the outcome with expected row numbers or texts. Qt Test calls a slot ending in
 * _data first, then the slot of the same name once for each row added there, which QFETCH reads
 * back by column name. Pair rows count from 1, since row 0 of a list holds the headings, and a
 * lookup answers 0 for no row. Many expectations refer to one shared six-pair list, so a change to
 * that list affects them together.
 */
#include "analysis/GridText.h"
#include "analysis/PairRows.h"
#include "analysis/tests/TestGrids.h"
#include "table/tests/TestSupport.h"
#include "table/TextGrid.h"

#include <QTest>

#include <numeric>

using namespace rilo;
using namespace Qt::StringLiterals;
using rilo::test::gridFromDescription;
using rilo::testing::numbersText;

namespace {

std::shared_ptr<const GridSource> smallList()
{
    return rilo::testing::smallPairList();
}

std::vector<int> allRows(int count)
{
    std::vector<int> rows(static_cast<std::size_t>(count));
    // Counting starts at 1 to skip the heading row: allRows(3) gives 1 2 3.
    std::iota(rows.begin(), rows.end(), 1);
    return rows;
}

} // namespace

// Checks how the pair list is sorted, filtered, shown, copied and looked up.
class TestPairRows final : public QObject
{
    Q_OBJECT

private slots:
    void sort_data();
    void sort();
    void sortKeepsOnlyTheRowsGiven();
    void sortAgainAfterAnotherColumn();
    void coefficientsBelowTheDoublesAreOrdered_data();
    void coefficientsBelowTheDoublesAreOrdered();
    void matching_data();
    void matching();
    void shownWithRank();
    void shownText_data();
    void shownText();
    void longListsAreCopiedInSlicesAlike();
    void lookupByColumns();
    void lookupByNames_data();
    void lookupByNames();
};

// Each row gives a list column, a direction and the order expected of the six pairs. Descending is
// not ascending read backwards, because equal values stay in list order and empty cells stay last
// in both directions.
void TestPairRows::sort_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("rows");

    QTest::newRow("n up") << 2 << false << u"4 5 2 1 3 6"_s;
    // Rows 1, 3 and 6 share the largest n; a plain reversal of the ascending order would give 6 3
    // 1 2 5 4.
    QTest::newRow("n down, equal n in list order") << 2 << true << u"1 3 6 2 5 4"_s;
    QTest::newRow("r up, by value not magnitude") << 3 << false << u"1 4 6 5 2 3"_s;
    QTest::newRow("r down, the tie in list order") << 3 << true << u"2 3 5 6 4 1"_s;
    QTest::newRow("p up, empty last") << 4 << false << u"1 3 2 5 6 4"_s;
    QTest::newRow("p down, empty still last") << 4 << true << u"6 5 2 3 1 4"_s;
    QTest::newRow("Holm's p up") << 5 << false << u"1 3 2 5 6 4"_s;
    QTest::newRow("rho up, two empty last") << 6 << false << u"1 6 5 2 3 4"_s;
    QTest::newRow("rho down") << 6 << true << u"2 5 6 1 3 4"_s;
    QTest::newRow("first name up, lower case first") << 0 << false << u"4 2 1 3 5 6"_s;
    QTest::newRow("first name down") << 0 << true << u"6 5 3 1 2 4"_s;
    // Digits in a name compare as a number, so x2 in row 3 comes before x10 in row 4; compared
    // character by character, x10 would come first.
    QTest::newRow("second name up, x2 before x10") << 1 << false << u"2 3 4 6 1 5"_s;
    QTest::newRow("second name down") << 1 << true << u"5 1 4 6 2 3"_s;
    // The list has columns 0 to 6, so sorting by 7 has to leave the rows as they were given.
    QTest::newRow("no such column") << 7 << false << u"1 2 3 4 5 6"_s;
}

void TestPairRows::sort()
{
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(QString, rows);
    PairRowIndex index(smallList());
    std::vector<int> sorted = allRows(index.pairCount());
    index.sort(sorted, column, descending);
    QCOMPARE(numbersText(sorted), rows);
}

// The sort may neither add the absent rows nor drop one. The expected orders are the full ones
// with the absent rows struck out: 2 3 5 6 4 1 by falling r leaves 6 4 1, and 1 3 2 5 6 4 by
// rising p leaves 2 5 4.
void TestPairRows::sortKeepsOnlyTheRowsGiven()
{
    PairRowIndex index(smallList());
    std::vector<int> rows{6, 4, 1};
    index.sort(rows, 3, true);
    QCOMPARE(numbersText(rows), QStringLiteral("6 4 1"));
    rows = {5, 2, 4};
    index.sort(rows, 4, false);
    QCOMPARE(numbersText(rows), QStringLiteral("2 5 4"));
}

// One index sorts by name, by r and by name again, each time taking over the vector as the sort
// before left it. The results must equal those of a fresh index in sort(), so nothing kept from an
// earlier column may show through.
void TestPairRows::sortAgainAfterAnotherColumn()
{
    PairRowIndex index(smallList());
    std::vector<int> rows = allRows(6);
    index.sort(rows, 0, false);
    index.sort(rows, 3, false);
    QCOMPARE(numbersText(rows), QStringLiteral("1 4 6 5 2 3"));
    index.sort(rows, 0, true);
    QCOMPARE(numbersText(rows), QStringLiteral("6 5 3 1 2 4"));
}

void TestPairRows::coefficientsBelowTheDoublesAreOrdered_data()
{
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("rows");

    // A double holds all of these as 0 or with too few digits to tell them apart.
    QTest::newRow("up") << false << u"5 4 2 1 3 6"_s;
    QTest::newRow("down, the empty cell still last") << true << u"3 1 2 4 5 6"_s;
}

// Rows 1 to 3 differ at E-4000, where a double would make them 0 and equal to row 4. Rising order
// is -1.5E-320, 0, 1E-4000, 2E-4000, 3E-4000, that is rows 5 4 2 1 3, and the empty cell of row 6
// follows.
void TestPairRows::coefficientsBelowTheDoublesAreOrdered()
{
    QFETCH(bool, descending);
    QFETCH(QString, rows);
    PairRowIndex index(
        std::make_shared<TextGrid>(gridFromDescription(u"変数1,変数2,n,相関係数,p値,補正p値,順位相関"
                                                       u"|a,b,4,2E-4000,1,1,0.3"
                                                       u"|a,c,4,1E-4000,1,1,0.3"
                                                       u"|b,c,4,3E-4000,1,1,0.3"
                                                       u"|a,d,4,0,,,"
                                                       u"|b,d,4,-1.5E-320,1,1,0.3"
                                                       u"|c,d,0,,,,")));
    std::vector<int> sorted = allRows(index.pairCount());
    index.sort(sorted, 3, descending);
    QCOMPARE(numbersText(sorted), rows);
}

namespace {

// Names written in full-width letters and half-width kana, as spreadsheet exports often have them.
std::shared_ptr<const GridSource> namesOfMixedWidth()
{
    return std::make_shared<TextGrid>(gridFromDescription(u"変数1,変数2,n,相関係数,p値,補正p値,順位相関"
                                                          u"|ｂｅｔａ,alpha,4,0.5,1,1,0.3"
                                                          u"|ｶﾅ,ｂｅｔａ,4,0.4,1,1,0.3"
                                                          u"|ｶﾅ,alpha,4,0.3,1,1,0.3"
                                                          u"|売上①,パン,4,0.2,1,1,0.3"));
}

} // namespace

// A pair matches when the text occurs in either of its names, and the hits come back in list
// order. The first column picks the list to search.
void TestPairRows::matching_data()
{
    QTest::addColumn<bool>("mixedWidths");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("rows");

    QTest::newRow("empty: every row") << false << u""_s << u"1 2 3 4 5 6"_s;
    QTest::newRow("either name") << false << u"x"_s << u"1 2 3 4 6"_s;
    QTest::newRow("ignoring case") << false << u"PRICE"_s << u"2 4"_s;
    QTest::newRow("part of a name") << false << u"x1"_s << u"1 4 6"_s;
    QTest::newRow("upper case finds lower") << false << u"Y"_s << u"1 3 5"_s;
    QTest::newRow("nothing") << false << u"価格"_s << u""_s;
    // Widths are ignored as a spreadsheet's search ignores them.
    QTest::newRow("half-width finds full-width") << true << u"beta"_s << u"1 2"_s;
    QTest::newRow("full-width finds half-width") << true << u"ＡＬＰＨＡ"_s << u"1 3"_s;
    QTest::newRow("full-width kana finds half-width") << true << u"カナ"_s << u"2 3"_s;
    // The half-width text is three characters, its sound mark standing alone, and has to match the
    // two characters of パン in row 4.
    QTest::newRow("half-width kana with a sound mark") << true << u"ﾊﾟﾝ"_s << u"4"_s;
    QTest::newRow("a circled digit as a digit") << true << u"売上1"_s << u"4"_s;
    QTest::newRow("hiragana is not katakana") << true << u"かな"_s << u""_s;
}

void TestPairRows::matching()
{
    QFETCH(bool, mixedWidths);
    QFETCH(QString, text);
    QFETCH(QString, rows);
    PairRowIndex index(mixedWidths ? namesOfMixedWidth() : smallList());
    QCOMPARE(numbersText(index.matching(text)), rows);
}

// The rank column moves the seven list columns one to the right, and the heading and two pairs
// make three rows. The rank is the row number in the list, not the place in the view: the first
// pair shown carries 3. cellText takes the column first, so (7, 2) is list column 6 of the second
// pair shown.
void TestPairRows::shownWithRank()
{
    const ShownPairs shown(smallList(), std::make_shared<const std::vector<int>>(std::vector<int>{3, 1}), true);
    QCOMPARE(shown.colCount(), 8);
    QCOMPARE(shown.rowCount(), 3);
    std::string scratch;
    QCOMPARE(QString::fromUtf8(shown.cellText(0, 0, scratch)), QStringLiteral("順位"));
    QCOMPARE(QString::fromUtf8(shown.cellText(1, 0, scratch)), QStringLiteral("変数1"));
    QCOMPARE(QString::fromUtf8(shown.cellText(0, 1, scratch)), QStringLiteral("3"));
    QCOMPARE(QString::fromUtf8(shown.cellText(1, 1, scratch)), QStringLiteral("y"));
    QCOMPARE(QString::fromUtf8(shown.cellText(0, 2, scratch)), QStringLiteral("1"));
    QCOMPARE(QString::fromUtf8(shown.cellText(7, 2, scratch)), QStringLiteral("-0.85"));
    QCOMPARE(shown.listRow(1), 3);
    QCOMPARE(shown.listRow(2), 1);
}

void TestPairRows::shownText_data()
{
    QTest::addColumn<QList<int>>("rows"); // -1 alone: no rows
    QTest::addColumn<QString>("text");

    const QString heading = QStringLiteral("変数1\t変数2\tn\t相関係数\tp値\t補正p値\t順位相関");
    QTest::newRow("two rows, in view order") << QList<int>{3, 1}
                                             << heading + u"\r\ny\tx2\t12\t0.8\t0.003\t0.012\t"
                                                          u"\r\nx10\ty\t12\t-0.9\t0.0001\t0.0006\t-0.85"_s;
    QTest::newRow("an empty p stays an empty field") << QList<int>{4}
                                                     << heading + QStringLiteral("\r\nprice\tx10\t2\t-0.6\t\t\t");
    QTest::newRow("no rows: the heading line alone") << QList<int>{-1} << heading;
}

void TestPairRows::shownText()
{
    QFETCH(QList<int>, rows);
    QFETCH(QString, text);
    std::vector<int> shown;
    // Drops the -1 that stands for no rows. The vector is then empty but its pointer is not null;
    // a null pointer would ask for the whole list.
    for (int row : rows)
        if (row > 0)
            shown.push_back(row);
    QCOMPARE(shownPairsText(smallList(), std::make_shared<const std::vector<int>>(shown)), text);
}

// For a long list, shownPairsText must give the very text that gridText gives for the same view
// without ranks, with no line lost or doubled.
void TestPairRows::longListsAreCopiedInSlicesAlike()
{
    QStringList lines{u"変数1,変数2,n,相関係数,p値,補正p値,順位相関"_s};
    for (int row = 1; row <= 3001; ++row)
        lines << QStringLiteral("a%1,b%1,%1,0.%1,,,").arg(row);
    const std::shared_ptr<const GridSource> list = std::make_shared<TextGrid>(gridFromDescription(lines.join(u'|')));
    std::vector<int> backwards(3001);
    // Filling through reverse iterators puts 1 in the last place and 3001 in the first.
    std::iota(backwards.rbegin(), backwards.rend(), 1);
    const auto rows = std::make_shared<const std::vector<int>>(backwards);
    const QString text = shownPairsText(list, rows);
    QCOMPARE(text, gridText(ShownPairs(list, rows, false)));
    QVERIFY(text.startsWith(QStringLiteral("変数1\t変数2\tn\t相関係数\tp値\t補正p値\t順位相関\r\na3001\tb3001\t3001\t")));
    QVERIFY(text.endsWith(QStringLiteral("\r\na1\tb1\t1\t0.1\t\t\t")));
    QCOMPARE(shownPairsText(list, nullptr), gridText(*list));
}

// The names a to d are not in the list, so a hit can come only from the data columns. listRow
// counts variables from 0, data columns count from 1: variables 2 and 1 are columns 3 and 2, which
// is row 3. A variable paired with itself, or an index beyond the four names, gives 0.
void TestPairRows::lookupByColumns()
{
    // The six rows stand for the six pairs of data columns 1 … 4, x first.
    const std::vector<std::pair<int, int>> columns{{2, 1}, {3, 1}, {3, 2}, {4, 1}, {4, 2}, {4, 3}};
    const PairLookup lookup(
        *smallList(), [&columns](int row) { return columns[static_cast<std::size_t>(row - 1)]; },
        {u"a"_s, u"b"_s, u"c"_s, u"d"_s});
    QCOMPARE(lookup.listRow(1, 0), 1);
    QCOMPARE(lookup.listRow(0, 1), 1);
    QCOMPARE(lookup.listRow(2, 1), 3);
    QCOMPARE(lookup.listRow(0, 3), 4);
    QCOMPARE(lookup.listRow(3, 2), 6);
    QCOMPARE(lookup.listRow(2, 2), 0);
    QCOMPARE(lookup.listRow(0, 4), 0);
}

void TestPairRows::lookupByNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("row");

    const QStringList all{u"x10"_s, u"y"_s, u"Price"_s, u"x2"_s, u"price"_s, u"Y"_s, u"z"_s};
    QTest::newRow("x10, y") << all << 0 << 1 << 1;
    QTest::newRow("y, x10") << all << 1 << 0 << 1;
    // Names are told apart by case. Otherwise price and Price would be one name for two variables,
    // and this pair would give 0.
    QTest::newRow("names differ in case") << all << 4 << 0 << 4;
    QTest::newRow("z, Y") << all << 6 << 5 << 5;
    QTest::newRow("not in the list") << all << 0 << 2 << 0;
    QTest::newRow("a name of two variables matches neither") << QStringList{u"x10"_s, u"y"_s, u"y"_s} << 0 << 1 << 0;
}

void TestPairRows::lookupByNames()
{
    QFETCH(QStringList, names);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, row);
    const PairLookup lookup(*smallList(), PairColumns(), std::vector<QString>(names.begin(), names.end()));
    QCOMPARE(lookup.listRow(a, b), row);
}

// Runs without an application object. The moc output is included below because the Q_OBJECT class
// is defined in this source file.
QTEST_APPLESS_MAIN(TestPairRows)
#include "tst_pairrows.moc"
