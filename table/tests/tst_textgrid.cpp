/*
 * Checks TextGrid, a table of texts addressed by column first and row second, whose cells may be
 * slices of one byte pool, texts written later, or row labels made from the row number. The tests
 * build a grid by size, from a description, from a pool or by importing text, change it, and
 * compare it as one line such as "2x1:a,b". The rule behind most of them is that a change to one
 * cell or to the size leaves the other cells as they were, in whichever of these forms they are
 * held. Writes to data cells also withdraw the validated state until CellNumericCheck() has run
 * again.
 */
#include "core/Failure.h"
#include "table/Import.h"
#include "table/NumericCheck.h"
#include "table/TextGrid.h"
#include "table/tests/TestSupport.h"

#include <QTest>

#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace rilo {

using test::describeGrid;
using test::gridFromDescription;
using test::hexOf;

// The tests share no state: each builds its own grids, so they can be run singly and in any order.
class TestTextGrid final : public QObject
{
    Q_OBJECT

private slots:
    void resizeKeepsCells_data();
    void resizeKeepsCells();
    void oneDimensionResize();
    void refusedSizeLeavesGrid_data();
    void refusedSizeLeavesGrid();
    void errorMarker_data();
    void errorMarker();
    void gridTextRoundTrip_data();
    void gridTextRoundTrip();
    void fromPoolSlices();
    void copyOutlivesOriginal();
    void compactKeepsTextsAndFreesOldOnes();
    void importedRowsTakeWrites_data();
    void importedRowsTakeWrites();
    void automaticLabels_data();
    void automaticLabels();
    void automaticLabelViewsFromThreads();
    void writeIntoDataCellNeedsValidationAgain_data();
    void writeIntoDataCellNeedsValidationAgain();
    void importedCellsCostTwoBytes();
    void toValidUtf8_data();
    void toValidUtf8();
};

void TestTextGrid::resizeKeepsCells_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("thenCols");
    QTest::addColumn<int>("thenRows");
    QTest::addColumn<QString>("expected");

    // Starting from "3x2:a,b,c|d,e,f"; a second size of -1 means one resize only.
    QTest::newRow("same size") << 3 << 2 << -1 << -1 << u"3x2:a,b,c|d,e,f"_s;
    // Cells added by growing are empty, in the old rows as well as in the new ones.
    QTest::newRow("more of both") << 4 << 3 << -1 << -1 << u"4x3:a,b,c,|d,e,f,|,,,"_s;
    QTest::newRow("more rows only") << 3 << 4 << -1 << -1 << u"3x4:a,b,c|d,e,f|,,|,,"_s;
    QTest::newRow("fewer of both") << 2 << 1 << -1 << -1 << u"2x1:a,b"_s;
    QTest::newRow("more columns, fewer rows") << 5 << 1 << -1 << -1 << u"5x1:a,b,c,,"_s;
    // Cells keep their column and row, not their place in reading order: cut to one column,
    // "a,b,c|d,e,f" keeps "a" and "d", and "b" does not move into the second row.
    QTest::newRow("fewer columns, more rows") << 1 << 3 << -1 << -1 << u"1x3:a|d|"_s;
    QTest::newRow("nothing left") << 0 << 0 << -1 << -1 << u"0x0:"_s;
    // Shrinking has to forget the texts cut off. If it just lowered the counts, "d,e,f" would show
    // again when the second row returns.
    QTest::newRow("rows dropped do not come back") << 3 << 1 << 3 << 2 << u"3x2:a,b,c|,,"_s;
    QTest::newRow("columns dropped do not come back") << 1 << 2 << 3 << 2 << u"3x2:a,,|d,,"_s;
    QTest::newRow("emptied then regrown") << 0 << 0 << 2 << 2 << u"2x2:,|,"_s;
}

void TestTextGrid::resizeKeepsCells()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(int, thenCols);
    QFETCH(int, thenRows);
    QFETCH(QString, expected);

    TextGrid grid = gridFromDescription(u"a,b,c|d,e,f");
    grid.resize(cols, rows);
    // The -1 of the single-resize rows skips the second call; a zero size is a real one and goes
    // through.
    if (thenCols >= 0)
        grid.resize(thenCols, thenRows);
    QCOMPARE(describeGrid(grid), expected);
}

void TestTextGrid::oneDimensionResize()
{
    TextGrid grid = gridFromDescription(u"a,b|c,d");
    // The row count stays at 2 here, and each later call likewise keeps the dimension it does not
    // name.
    grid.setColCount(3);
    QCOMPARE(describeGrid(grid), u"3x2:a,b,|c,d,"_s);
    grid.setRowCount(3);
    QCOMPARE(describeGrid(grid), u"3x3:a,b,|c,d,|,,"_s);
    grid.setColCount(1);
    QCOMPARE(describeGrid(grid), u"1x3:a|c|"_s);
}

void TestTextGrid::refusedSizeLeavesGrid_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");

    QTest::newRow("negative column count") << -1 << 2;
    QTest::newRow("negative row count") << 2 << -1;
    // 65536 columns by 32769 rows are 2,147,549,184 cells, 65536 more than 2^31. The product does
    // not fit an int, so the size has to be judged in a wider type.
    QTest::newRow("more than 2^31 cells") << (1 << 16) << (1 << 15) + 1;
}

void TestTextGrid::refusedSizeLeavesGrid()
{
    QFETCH(int, cols);
    QFETCH(int, rows);

    TextGrid grid = gridFromDescription(u"a,b|c,d");
    // Stays empty if nothing is thrown, and then the comparison below fails.
    QString message;
    try {
        grid.resize(cols, rows);
    } catch (const Failure& failure) {
        message = failure.message();
    }
    QCOMPARE(message, u"表が大きすぎて読み込めません"_s);
    // The size has to be refused before anything is changed, since the old table must still be
    // whole.
    QCOMPARE(describeGrid(grid), u"2x2:a,b|c,d"_s);
}

void TestTextGrid::errorMarker_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("isMarker");

    // how: "marker" calls setErrorMarker, "utf8" and "qstring" the two setCell overloads,
    // "pool" places the text as a slice of an imported pool.
    QTest::newRow("setErrorMarker") << u"marker"_s << QByteArray() << true;
    QTest::newRow("literal text as UTF-8") << u"utf8"_s << QByteArray("#ERROR#") << true;
    QTest::newRow("literal text as QString") << u"qstring"_s << QByteArray("#ERROR#") << true;
    QTest::newRow("literal text from the pool") << u"pool"_s << QByteArray("#ERROR#") << true;
    // The marker is matched byte for byte: case, spaces and length all count.
    QTest::newRow("lower case") << u"utf8"_s << QByteArray("#error#") << false;
    QTest::newRow("trailing space") << u"utf8"_s << QByteArray("#ERROR# ") << false;
    QTest::newRow("leading space") << u"qstring"_s << QByteArray(" #ERROR#") << false;
    QTest::newRow("cut short") << u"utf8"_s << QByteArray("#ERROR") << false;
    // This text is as long as the marker, so a comparison of lengths alone would take it for one.
    QTest::newRow("same length, other text") << u"utf8"_s << QByteArray("#ERRO##") << false;
    QTest::newRow("same length in the pool") << u"pool"_s << QByteArray("#ERRO##") << false;
    QTest::newRow("longer text in the pool") << u"pool"_s << QByteArray("#ERROR#x") << false;
    QTest::newRow("empty") << u"utf8"_s << QByteArray() << false;
}

void TestTextGrid::errorMarker()
{
    QFETCH(QString, how);
    QFETCH(QByteArray, text);
    QFETCH(bool, isMarker);

    // The view points into text, which lives until the test function returns.
    const std::string_view utf8(text.constData(), static_cast<std::size_t>(text.size()));
    // For "pool" the text itself is the whole pool, so the slice from 0 with its full length, set
    // below, covers exactly the text.
    TextGrid grid = how == u"pool" ? TextGrid::fromPool(test::toStd(text), 2, 2) : TextGrid(2, 2);
    if (how == u"marker")
        grid.setErrorMarker(1, 1);
    else if (how == u"utf8")
        grid.setCell(1, 1, utf8);
    else if (how == u"qstring")
        grid.setCell(1, 1, QString::fromUtf8(text));
    else
        grid.setSlice(1, 1, TextGrid::Slice{0, static_cast<std::uint32_t>(text.size())});

    QCOMPARE(grid.isErrorMarker(1, 1), isMarker);
    // The flag and the text have to agree, whichever way the cell was filled.
    QCOMPARE(grid.cell(1, 1) == u"#ERROR#", isMarker);
    QVERIFY(!grid.isErrorMarker(0, 1));
    QVERIFY(!grid.isErrorMarker(1, 0));

    // Growing gives the cells new positions in storage; the marker has to move with its cell and
    // not turn up in a new one.
    grid.resize(3, 3);
    QCOMPARE(grid.isErrorMarker(1, 1), isMarker);
    QVERIFY(!grid.isErrorMarker(2, 2));
}

void TestTextGrid::gridTextRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("gridBytes");

    QTest::newRow("ascii") << u"a,1"_s << u"61 2c 31"_s;
    QTest::newRow("nul kept") << QString(QChar(0)) + u"a"_s << u"00 61"_s;
    // The first code point that needs two bytes; U+07FF is the last. The rows that follow test the
    // edges of the three-byte and four-byte forms in the same way.
    QTest::newRow("U+0080") << QString(QChar(0x80)) << u"c2 80"_s;
    QTest::newRow("U+07FF") << QString(QChar(0x7FF)) << u"df bf"_s;
    QTest::newRow("U+0800") << QString(QChar(0x800)) << u"e0 a0 80"_s;
    QTest::newRow("Japanese") << u"表"_s << u"e8 a1 a8"_s;
    QTest::newRow("U+FFFF") << QString(QChar(0xFFFF)) << u"ef bf bf"_s;
    // The surrogate pair of a QString becomes one four-byte sequence, not two sequences of three
    // bytes.
    QTest::newRow("U+10000") << u"\U00010000"_s << u"f0 90 80 80"_s;
    QTest::newRow("supplementary character") << u"𠮷"_s << u"f0 a0 ae b7"_s;
    QTest::newRow("U+10FFFF") << u"\U0010FFFF"_s << u"f4 8f bf bf"_s;
    // A surrogate without its partner is written as three bytes of its own, which strict UTF-8
    // forbids. This lets a QString with broken pairs come back unchanged.
    QTest::newRow("unpaired high surrogate") << QChar(0xD800) + u"a"_s << u"ed a0 80 61"_s;
    QTest::newRow("unpaired low surrogate") << QString(QChar(0xDC00)) << u"ed b0 80"_s;
    QTest::newRow("high surrogate at the end") << u"a"_s + QChar(0xDBFF) << u"61 ed af bf"_s;
    QTest::newRow("low before high") << QString(QChar(0xDC00)) + QChar(0xD800) << u"ed b0 80 ed a0 80"_s;
    QTest::newRow("two low surrogates") << QString(QChar(0xDC00)) + QChar(0xDC01) << u"ed b0 80 ed b0 81"_s;
    // The first high surrogate is followed by another high one, so it stands alone, and the second
    // forms the pair with the low one after it.
    QTest::newRow("pair after unpaired high")
        << QString(QChar(0xD800)) + u"𠮷"_s << u"ed a0 80 f0 a0 ae b7"_s;
}

void TestTextGrid::gridTextRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(QString, gridBytes);

    const std::string utf8 = toGridText(text);
    QCOMPARE(hexOf(utf8), gridBytes);
    QCOMPARE(fromGridText(utf8), text);

    // The QString overload of setCell() has to store the same bytes that toGridText() gives.
    TextGrid grid(1, 1);
    grid.setCell(0, 0, text);
    QCOMPARE(grid.cell(0, 0), text);
    QCOMPARE(hexOf(grid.cellUtf8(0, 0)), gridBytes);
}

void TestTextGrid::fromPoolSlices()
{
    // "β" takes two bytes, so "alpha" is at 0 to 4, "βeta" at 6 to 10 and the marker at 12 to 18.
    // Slices count bytes, not characters.
    const std::string input = "alpha,βeta,#ERROR#";
    TextGrid grid = TextGrid::fromPool(input, 3, 2);
    // A pool brings no cells with it: they are empty until setSlice() or setCell() fills them.
    QCOMPARE(describeGrid(grid), u"3x2:,,|,,"_s);

    grid.setSlice(0, 0, TextGrid::Slice{0, 5});
    grid.setSlice(1, 0, TextGrid::Slice{6, 5});
    grid.setSlice(2, 0, TextGrid::Slice{12, 7});
    // A slice of length 0 is an empty cell, wherever its offset points.
    grid.setSlice(0, 1, TextGrid::Slice{3, 0});
    // A written text must not be put into the pool, which is compared with the input further down.
    grid.setCell(1, 1, u"new"_s);

    QCOMPARE(describeGrid(grid), u"3x2:alpha,βeta,#ERROR#|,new,"_s);
    QVERIFY(grid.isErrorMarker(2, 0));
    // The cells are the pool's own bytes, not copies of them.
    QCOMPARE(static_cast<const void*>(grid.cellUtf8(1, 0).data()),
             static_cast<const void*>(grid.pool().data() + 6));
    QCOMPARE(grid.slice(1, 0).offset, 6u);
    QCOMPARE(grid.slice(1, 0).length, 5u);
    QCOMPARE(grid.pool(), input);

    // Growing a grid with mixed cells has to keep slices and written texts alike.
    grid.resize(4, 3);
    QCOMPARE(describeGrid(grid), u"4x3:alpha,βeta,#ERROR#,|,new,,|,,,"_s);
}

void TestTextGrid::copyOutlivesOriginal()
{
    auto original = std::make_unique<TextGrid>(TextGrid::fromPool("pooled text", 2, 1));
    original->setSlice(0, 0, TextGrid::Slice{0, 6});
    original->setCell(1, 0, u"written"_s);

    // The copy is made before the original is changed and destroyed, so it passes only if it
    // neither follows later writes nor points into memory that the original alone owned.
    TextGrid copy = *original;
    original->setCell(0, 0, u"changed"_s);
    original.reset();

    QCOMPARE(describeGrid(copy), u"2x1:pooled,written"_s);
}

void TestTextGrid::compactKeepsTextsAndFreesOldOnes()
{
    TextGrid grid = TextGrid::fromPool("pooled", 3, 2);
    grid.setSlice(0, 0, TextGrid::Slice{0, 6});
    grid.setErrorMarker(1, 0);
    const std::string big(100000, 'x');
    // Writes the same cell 20 times with 100,000 bytes, 2,000,000 in total, of which the last
    // write below leaves none in use.
    for (int round = 0; round < 20; ++round)
        grid.setCell(2, 1, big);
    grid.setCell(2, 1, u"last"_s);
    grid.setCell(0, 1, u"名前"_s);
    const std::size_t before = grid.memoryBytes();

    grid.compact();

    QCOMPARE(describeGrid(grid), u"3x2:pooled,#ERROR#,|名前,,last"_s);
    QVERIFY(grid.isErrorMarker(1, 0));
    // The overwritten texts stay in memory until compact() is called. A drop of over 1,000,000
    // bytes shows that they are gone, with room left for whatever else is counted.
    QVERIFY(grid.memoryBytes() < before - 1000000);
    // A compacted grid still has to take writes without disturbing the texts that were moved.
    grid.setCell(1, 1, u"after"_s);
    QCOMPARE(describeGrid(grid), u"3x2:pooled,#ERROR#,|名前,after,last"_s);
}

void TestTextGrid::importedRowsTakeWrites_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");

    // The import leaves every row of "x,y\n1,2\n3,4" but its first in the compact form (cells only
    // known by where they end); each write must keep every other cell of the table as it was.
    QTest::newRow("text into a data cell") << u"text"_s << 2 << 1 << u"3x3:,x,y|行1,1,new|行2,3,4"_s;
    // The first data cell comes right after a label that is not stored, so its start does not
    // follow from an earlier text.
    QTest::newRow("text into the first data cell") << u"text"_s << 1 << 2 << u"3x3:,x,y|行1,1,2|行2,new,4"_s;
    QTest::newRow("text into a heading") << u"text"_s << 1 << 0 << u"3x3:,new,y|行1,1,2|行2,3,4"_s;
    QTest::newRow("text into a label") << u"text"_s << 0 << 2 << u"3x3:,x,y|行1,1,2|new,3,4"_s;
    QTest::newRow("marker into a data cell") << u"marker"_s << 1 << 1 << u"3x3:,x,y|行1,#ERROR#,2|行2,3,4"_s;
    QTest::newRow("marker into the last cell")
        << u"marker"_s << 2 << 2 << u"3x3:,x,y|行1,1,2|行2,3,#ERROR#"_s;
    // The slice is the first three bytes of the input, "x,y". The comma belongs to the cell's
    // text, so the last row looks one column wider than it is.
    QTest::newRow("slice into a data cell") << u"slice"_s << 2 << 2 << u"3x3:,x,y|行1,1,2|行2,3,x,y"_s;
    QTest::newRow("wider") << u"wider"_s << 3 << 2 << u"4x3:,x,y,|行1,1,2,|行2,3,4,"_s;
    QTest::newRow("more rows") << u"taller"_s << 0 << 3 << u"3x4:,x,y|行1,1,2|行2,3,4|,,"_s;
    // Cuts the grid to two rows and grows it to four: the dropped row comes back without its texts
    // and without its automatic label.
    QTest::newRow("fewer rows, then more") << u"shorter"_s << 0 << 3 << u"3x4:,x,y|行1,1,2|,,|,,"_s;
}

void TestTextGrid::importedRowsTakeWrites()
{
    QFETCH(QString, how);
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(QString, expected);

    TextGrid grid = importText("x,y\n1,2\n3,4", ',', ImportOptions{});
    // Confirms the starting table, so that a later difference can be blamed on the write.
    QCOMPARE(describeGrid(grid), u"3x3:,x,y|行1,1,2|行2,3,4"_s);
    if (how == u"text")
        grid.setCell(col, row, u"new"_s);
    else if (how == u"marker")
        grid.setErrorMarker(col, row);
    else if (how == u"slice")
        grid.setSlice(col, row, TextGrid::Slice{0, 3});
    else if (how == u"wider")
        grid.setColCount(col + 1);
    else if (how == u"taller")
        grid.setRowCount(row + 1);
    else {
        grid.setRowCount(2);
        grid.setRowCount(row + 1);
    }
    QCOMPARE(describeGrid(grid), expected);
    // Goes through the whole table, because a flag that slipped to a neighbouring cell would not
    // show in the described texts.
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.colCount(); ++c)
            QCOMPARE(grid.isErrorMarker(c, r), grid.cellUtf8(c, r) == TextGrid::kErrorMarker);
}

void TestTextGrid::automaticLabels_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("label");

    QTest::newRow("first") << 3 << 1 << u"行1"_s;
    // The rows lie on both sides of the points where the number gains a digit, and with it the
    // label a byte.
    QTest::newRow("last one digit") << 12 << 9 << u"行9"_s;
    QTest::newRow("first two digits") << 12 << 10 << u"行10"_s;
    QTest::newRow("after a thousand rows") << 1200 << 1001 << u"行1001"_s;
    QTest::newRow("last of 100000") << 100000 << 99999 << u"行99999"_s;
    QTest::newRow("first six digits") << 100001 << 100000 << u"行100000"_s;
}

void TestTextGrid::automaticLabels()
{
    QFETCH(int, rows);
    QFETCH(int, row);
    QFETCH(QString, label);

    TextGrid grid(2, rows);
    // These three writes come before the labels are made. Automatic labels have to replace the
    // stored text and the marker in column 0 but leave the corner, which is in the heading row.
    grid.setCell(0, 0, u"corner"_s);
    grid.setCell(0, rows - 1, u"stored"_s);
    grid.setErrorMarker(0, row);
    set_auto_colname(grid);

    // cellText() is handed a string of the caller's, which must stay alive and unchanged while the
    // returned text is in use.
    std::string scratch;
    QCOMPARE(fromGridText(grid.cellText(0, row, scratch)), label);
    QCOMPARE(grid.cell(0, row), label);
    QVERIFY(!grid.isErrorMarker(0, row));
    QCOMPARE(grid.cell(0, rows - 1), u"行%1"_s.arg(rows - 1));
    QCOMPARE(grid.cell(0, 0), u"corner"_s);
    // Views of two labels at once stay as they are.
    const std::string_view mine = grid.cellUtf8(0, row);
    const std::string_view first = grid.cellUtf8(0, 1);
    QCOMPARE(fromGridText(mine), label);
    QCOMPARE(fromGridText(first), u"行1"_s);

    // A copy has them too; writing one label writes out the others first.
    TextGrid copy = grid;
    QCOMPARE(copy.cell(0, row), label);
    // Picks a label other than the tested one. Row 2 exists in every case, as the smallest grid
    // has three rows.
    const int other = row == 1 ? 2 : 1;
    copy.setCell(0, other, u"own"_s);
    QCOMPARE(copy.cell(0, other), u"own"_s);
    QCOMPARE(copy.cell(0, row), label);
    QCOMPARE(hexOf(copy.cellUtf8(0, row)), hexOf(toGridText(label)));
    // Automatic labels are given up as a whole: a single label of one's own ends them for the
    // column.
    QVERIFY(!copy.hasAutomaticRowLabels());

    // Rows added later have no label, as if the labels had been written.
    grid.setRowCount(rows + 1);
    QCOMPARE(grid.cell(0, rows), QString());
    QCOMPARE(grid.cell(0, row), label);
    // Cuts off the tested row itself, since a count of row leaves indices 0 to row - 1. Growing
    // back must not bring its label back.
    grid.setRowCount(row);
    grid.setRowCount(rows);
    QCOMPARE(grid.cell(0, row), QString());
    // When the tested row is 1, the row before it is the heading row, whose first cell is the
    // corner.
    QCOMPARE(grid.cell(0, row - 1), row - 1 == 0 ? u"corner"_s : u"行%1"_s.arg(row - 1));
}

void TestTextGrid::automaticLabelViewsFromThreads()
{
    // The second option is off, so the labels are automatic. cellUtf8() takes no scratch string,
    // so what its views point to must outlive the call, even with eight threads asking at once.
    TextGrid grid = importText(std::string(20000, '\n'), ',', ImportOptions{true, false});
    std::vector<std::thread> threads;
    // One counter for each thread, so none is written by two. The threads just count; the
    // comparison is left to the test's own thread.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            std::string scratch;
            // Thread 0 takes rows 1, 9, 17 and so on, thread 7 rows 8, 16 and so on. Together they
            // cover every row below the headings once, and neighbouring labels are asked for by
            // different threads.
            for (int r = 1 + t; r < grid.rowCount(); r += 8)
                if (grid.cellUtf8(0, r) != automaticRowLabel(r, scratch))
                    ++wrong[static_cast<std::size_t>(t)];
        });
    // The threads use the grid and the counters by reference, so they have to end before the
    // counters are read and the locals go.
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(wrong, std::vector<int>(8, 0));
}

void TestTextGrid::writeIntoDataCellNeedsValidationAgain_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");

    QTest::newRow("text") << u"text"_s << u"3x3:,x,y|行1,1,#ERROR#|行2,3,4"_s;
    // The slice is the first byte of the input, "x", which is not a number either.
    QTest::newRow("slice") << u"slice"_s << u"3x3:,x,y|行1,1,#ERROR#|行2,3,4"_s;
    // Empty data cells are not numbers, so validation marks those of the new column, while its
    // empty heading stays empty.
    QTest::newRow("new column") << u"wider"_s << u"4x3:,x,y,|行1,1,2,#ERROR#|行2,3,4,#ERROR#"_s;
    QTest::newRow("new row") << u"taller"_s << u"3x4:,x,y|行1,1,2|行2,3,4|,#ERROR#,#ERROR#"_s;
    QTest::newRow("heading only") << u"heading"_s << u"3x3:,x,abc|行1,1,2|行2,3,4"_s;
}

void TestTextGrid::writeIntoDataCellNeedsValidationAgain()
{
    QFETCH(QString, how);
    QFETCH(QString, expected);

    TextGrid grid = importText("x,y\n1,2\n3,4", ',', ImportOptions{});
    // The import has validated its own result; otherwise the check after the change would prove
    // nothing.
    QVERIFY(grid.isValidated());
    if (how == u"text")
        grid.setCell(2, 1, u"abc"_s);
    else if (how == u"slice")
        grid.setSlice(2, 1, TextGrid::Slice{0, 1});
    else if (how == u"wider")
        grid.setColCount(4);
    else if (how == u"taller")
        grid.setRowCount(4);
    else
        grid.setCell(2, 0, u"abc"_s);
    // Headings do not take part in validation, so writing one leaves the state as it is. The other
    // four changes touch or add data cells.
    QCOMPARE(grid.isValidated(), how == u"heading");
    CellNumericCheck(grid);
    QVERIFY(grid.isValidated());
    QCOMPARE(describeGrid(grid), expected);
}

void TestTextGrid::importedCellsCostTwoBytes()
{
    // One heading line and 100,000 data lines of three fields; the label column makes it four
    // columns by 100,001 rows.
    std::string text = "a,b,c\n";
    for (int i = 0; i < 100000; ++i)
        text += std::to_string(i % 7) + ",-" + std::to_string(i) + ".5," + std::to_string(i % 100) + "\n";
    const TextGrid grid = importText(text, ',', ImportOptions{});
    const double cells = static_cast<double>(grid.colCount()) * grid.rowCount();
    // Takes off the pool, which holds the texts themselves, so that what remains is the cost of
    // finding them.
    const double bytes = static_cast<double>(grid.memoryBytes() - grid.pool().capacity());
    // Two bytes a cell and four a row, and nothing for the row labels.
    QVERIFY2(bytes / cells < 3.1, qPrintable(QString::number(bytes / cells)));
    // Row 0 is the heading row, so the last line, with i = 99999, is row 100000.
    QCOMPARE(grid.cell(0, 100000), u"行100000"_s);
    QCOMPARE(grid.cell(2, 100000), u"-99999.5"_s);
}

void TestTextGrid::toValidUtf8_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("valid");

    QTest::newRow("ascii unchanged") << QByteArray("a\tb\n") << u"61 09 62 0a"_s;
    QTest::newRow("Japanese unchanged") << QByteArray("\xE8\xA1\x8C") << u"e8 a1 8c"_s;
    QTest::newRow("pair unchanged") << QByteArray("\xF0\xA0\xAE\xB7") << u"f0 a0 ae b7"_s;
    // The three bytes of an encoded surrogate become one U+FFFD, not three. The literal is split
    // because a "b" straight after \x80 would be read as another hex digit.
    QTest::newRow("unpaired high surrogate") << QByteArray("a\xED\xA0\x80"
                                                           "b")
                                             << u"61 ef bf bd 62"_s;
    QTest::newRow("unpaired low surrogate at the end") << QByteArray("\xED\xB0\x80") << u"ef bf bd"_s;
    QTest::newRow("two unpaired surrogates")
        << QByteArray("\xED\xB0\x80\xED\xA0\x80") << u"ef bf bd ef bf bd"_s;
    // The two bytes of the unfinished character give one replacement, and the "a" that interrupted
    // it is kept.
    QTest::newRow("cut sequence") << QByteArray("\xE3\x81"
                                                "a")
                                  << u"ef bf bd 61"_s;
    QTest::newRow("stray continuation byte") << QByteArray("\x80"
                                                           "a")
                                             << u"ef bf bd 61"_s;
}

void TestTextGrid::toValidUtf8()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, valid);

    QCOMPARE(hexOf(rilo::toValidUtf8(test::toStd(text))), valid);
}

} // namespace rilo

// Runs without an application object: nothing here needs an event loop.
QTEST_APPLESS_MAIN(rilo::TestTextGrid)
#include "tst_textgrid.moc"
