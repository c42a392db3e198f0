/*
 * Checks the delimited-text importer against tables written out by hand and against a slow
 * reference importer defined here. The small cases are compared with both, so the reference is
 * itself held to known answers, and the large generated texts and the storage edge cases can rely
 * on it. There, one text goes through both importers with the same options, and the two grids are
 * compared by size, cell bytes and error markers. Further cases decode file bytes before
 * importing, or ask a marked cell for the text it held before it was marked.
 */
#include "table/Import.h"
#include "table/NumericCheck.h"
#include "table/TextGrid.h"
#include "table/TextReading.h"
#include "table/tests/TestSupport.h"

#include <QTest>

#include <array>
#include <random>

using namespace Qt::StringLiterals;

namespace rilo {

using test::bytes;
using test::describeGrid;
using test::toStd;

namespace {

// Code units go out low byte first and without a byte order mark, so a caller that wants a mark
// puts it in front. U+8EAB becomes AB 8E, and an ASCII letter becomes its own byte followed by a
// zero byte.
QByteArray utf16le(const QString& text)
{
    QByteArray out;
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// The import done the plain way, one line and one field at a time, growing the table as fields
// arrive: the yardstick for the chunked, two-sweep importer.
TextGrid referenceImport(std::string_view text, char delimiter, const ImportOptions& options)
{
    // o and q are how far the text moves down and right to leave room for automatic names. With
    // neither option both are 1, so the first field lands in cell (1, 1); with both options it
    // lands in the corner (0, 0).
    const int o = options.firstLineHoldsLabels ? 0 : 1;
    const int q = options.firstFieldHoldsLabels ? 0 : 1;
    // Two by two is the smallest result, even for empty text: a heading row, a label column and
    // one data cell, which then gets the marker.
    TextGrid grid(2, 2);
    const std::vector<std::string_view> lines = splitLines(text);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const int row = static_cast<int>(k) + o;
        if (row >= grid.rowCount())
            grid.setRowCount(row + 1);
        const std::vector<std::string> fields = splitFields(lines[k], delimiter);
        for (std::size_t j = 0; j < fields.size(); ++j) {
            const int col = static_cast<int>(j) + q;
            // A later line may be wider than those before it, so the width can grow at any field.
            // Cells that a shorter line does not fill are left empty.
            if (col >= grid.colCount())
                grid.setColCount(col + 1);
            grid.setCell(col, row, trimField(fields[j]));
        }
    }
    // Automatic names wait until the final width is known: "1\n1,2,3\n4" needs names up to 列3
    // although its first line has a single field. The number in a name is the column's index, and
    // the corner gets none.
    if (o == 1)
        for (int c = 1; c < grid.colCount(); ++c)
            grid.setCell(c, 0, u"列%1"_s.arg(c));
    if (q == 1)
        for (int r = 1; r < grid.rowCount(); ++r)
            grid.setCell(0, r, u"行%1"_s.arg(r));
    // Both loops start at 1, which exempts headings and labels. They run over the finished table
    // because cells missing from short lines need the marker too.
    for (int r = 1; r < grid.rowCount(); ++r)
        for (int c = 1; c < grid.colCount(); ++c)
            if (!IsNumeric(grid.cellUtf8(c, r)))
                grid.setErrorMarker(c, r);
    return grid;
}

// A large, varied input: ragged lines, quoted fields (with delimiters, doubled quotes and spaces
// inside), padded fields, empty lines, markers and non-numeric words. Every longLineEvery-th line
// (none when 0) is one field longer than a chunk, so that some cut points fall inside a line.
std::string generatedText(std::uint32_t start, int lineCount, std::string_view lineBreak, bool mixedBreaks,
                          bool trailingBreak, int longLineEvery)
{
    // The last entry counts as two fields, x and y, since text after a closing quote starts a new
    // field. A line can therefore hold more cells than the pieces drawn for it.
    static constexpr std::array<std::string_view, 14> fields = {
        "12", "-0.25",   " 7 ",      "\"3\"", "\"a \"\"q\"\" b\"", "\"1,5\"", "abc",
        "",   "#ERROR#", "\t10.000", "\"\"",  "\xE5\x80\xA4",      "\" 8 \"", "\"x\"y"};
    static constexpr std::array<std::string_view, 3> breaks = {"\r\n", "\n", "\r"};
    // The standard fixes the sequence of mt19937 for a given start value, and plain modulo avoids
    // the distribution classes, whose results may differ between libraries. The same arguments
    // thus give the same text on each run.
    std::mt19937 random(start);
    std::string text;
    text.reserve(static_cast<std::size_t>(lineCount) * 40);
    for (int line = 0; line < lineCount; ++line) {
        // The break goes in front of a line, so without trailingBreak the text ends in its last
        // line. With mixed breaks, an empty line between a CR and an LF merges the two into one CR
        // LF, which leaves fewer lines than lineCount.
        if (line > 0)
            text += mixedBreaks ? breaks[random() % breaks.size()] : lineBreak;
        // About one line in fifty is empty. This draw comes first, so it can also empty a line
        // that was due to be a long one.
        if (random() % 50 == 0)
            continue;
        if (longLineEvery > 0 && line % longLineEvery == longLineEvery / 2) {
            text.append(std::size_t{3} << 19, 'z');
            continue;
        }
        const std::uint32_t count = 1 + random() % 9;
        for (std::uint32_t j = 0; j < count; ++j) {
            if (j > 0)
                text += ',';
            text += fields[random() % fields.size()];
        }
    }
    if (trailingBreak)
        text += lineBreak;
    return text;
}

} // namespace

// Qt Test calls a slot's _data partner first, then the slot once for each row added there. The
// names and types in QFETCH have to match those given to addColumn.
class TestImport final : public QObject
{
    Q_OBJECT

private slots:
    void importText_data();
    void importText();
    void importDecodedFile_data();
    void importDecodedFile();
    void largeTextMatchesReference_data();
    void largeTextMatchesReference();
    void compactFormEdgesMatchReference_data();
    void compactFormEdgesMatchReference();
    void markedCellsKeepTheirText_data();
    void markedCellsKeepTheirText();
};

void TestImport::importText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<char>("delimiter");
    QTest::addColumn<bool>("firstLineHoldsLabels");
    QTest::addColumn<bool>("firstFieldHoldsLabels");
    QTest::addColumn<QString>("expected");

    const QByteArray xy = bytes("x,y\n1,2\n3,4");
    QTest::newRow("defaults") << xy << ',' << true << false << u"3x3:,x,y|行1,1,2|行2,3,4"_s;
    // The automatic headings push x and y down into the data, where they are not numbers: one more
    // row than above, and two markers.
    QTest::newRow("neither option") << xy << ',' << false << false
                                    << u"3x4:,列1,列2|行1,#ERROR#,#ERROR#|行2,1,2|行3,3,4"_s;
    QTest::newRow("first field only") << xy << ',' << false << true << u"2x4:,列1|x,#ERROR#|1,2|3,4"_s;
    QTest::newRow("both options") << bytes("name,h,w\na,1,2") << ',' << true << true
                                  << u"3x2:name,h,w|a,1,2"_s;
    QTest::newRow("one line") << bytes("x,y") << ',' << true << false << u"3x2:,x,y|行1,#ERROR#,#ERROR#"_s;
    QTest::newRow("ragged lines") << bytes("a,b,c\n1\n2,3") << ',' << true << false
                                  << u"4x3:,a,b,c|行1,1,#ERROR#,#ERROR#|行2,2,3,#ERROR#"_s;
    QTest::newRow("automatic names cover the widest line")
        << bytes("1\n1,2,3\n4") << ',' << false << false
        << u"4x4:,列1,列2,列3|行1,1,#ERROR#,#ERROR#|行2,1,2,3|行3,4,#ERROR#,#ERROR#"_s;
    QTest::newRow("two-digit automatic labels")
        << bytes("1\n2\n3\n4\n5\n6\n7\n8\n9\n10") << ',' << false << false
        << u"2x11:,列1|行1,1|行2,2|行3,3|行4,4|行5,5|行6,6|行7,7|行8,8|行9,9|行10,10"_s;
    QTest::newRow("empty text, neither option")
        << QByteArray() << ',' << false << false << u"2x2:,列1|行1,#ERROR#"_s;
    // The heading row is taken from the text, which has nothing to give, so it stays empty;
    // automatic names do not step in.
    QTest::newRow("empty text, defaults") << QByteArray() << ',' << true << false << u"2x2:,|行1,#ERROR#"_s;
    QTest::newRow("empty text, both options") << QByteArray() << ',' << true << true << u"2x2:,|,#ERROR#"_s;
    QTest::newRow("empty line in the middle")
        << bytes("x\n1\n\n2") << ',' << true << false << u"2x4:,x|行1,1|行2,#ERROR#|行3,2"_s;
    QTest::newRow("empty line in the middle, labels from the file")
        << bytes("n,x\na,1\n\nb,2") << ',' << true << true << u"2x4:n,x|a,1|,#ERROR#|b,2"_s;
    QTest::newRow("CR LF and a final break")
        << bytes("x,y\r\n1,2\r\n") << ',' << true << false << u"3x2:,x,y|行1,1,2"_s;
    QTest::newRow("CR only") << bytes("x,y\r1,2\r3,4") << ',' << true << false
                             << u"3x3:,x,y|行1,1,2|行2,3,4"_s;
    // A final break closes its line without opening another. The break before it leaves an empty
    // third line, hence 行2.
    QTest::newRow("final empty line")
        << bytes("x\r\n1\r\n\r\n") << ',' << true << false << u"2x3:,x|行1,1|行2,#ERROR#"_s;
    QTest::newRow("NUL ends the text") << bytes("x\n1\0\n2") << ',' << true << false << u"2x2:,x|行1,1"_s;
    // The byte 0x01 goes with the spaces and tabs, which leaves a numeric 2.
    QTest::newRow("fields trimmed") << bytes(" x ,\ty\t\n 1 , 2\x01\n   ,3") << ',' << true << false
                                    << u"3x3:,x,y|行1,1,2|行2,#ERROR#,3"_s;
    QTest::newRow("heading of spaces is empty")
        << bytes("x,   \n1,2") << ',' << true << false << u"3x2:,x,|行1,1,2"_s;
    // U+3000 and U+00A0 survive trimming, so the data cells holding them are not numeric.
    QTest::newRow("unicode spaces not trimmed")
        << bytes("\xE3\x80\x80x,y\n\xE3\x80\x80", "1,\xC2\xA0", "2") << ',' << true << false
        << u"3x2:,\u3000x,y|行1,#ERROR#,#ERROR#"_s;
    QTest::newRow("doubled quotes") << bytes("\"a \"\"b\"\"\",c\n\"1\",\"2\"\"\"") << ',' << true << false
                                    << u"3x2:,a \"b\",c|行1,1,#ERROR#"_s;
    QTest::newRow("doubled quotes, then trimmed")
        << bytes("\" a \"\" \",\" b \"\n\" 1 \",2") << ',' << true << false << u"3x2:,a \",b|行1,1,2"_s;
    QTest::newRow("doubled quotes beside plain fields")
        << bytes("a,\"\"\"\",c\n1,2,3") << ',' << true << true << u"3x2:a,\",c|1,2,3"_s;
    // The description does not quote commas, so the width is what tells the cases apart: 3 means
    // the corner, the single heading "x,y" and z.
    QTest::newRow("quoted delimiter")
        << bytes("\"x,y\",z\n1,2") << ',' << true << false << u"3x2:,x,y,z|行1,1,2"_s;
    QTest::newRow("text after a closing quote")
        << bytes("\"ab\"cd,e\n1,2,3") << ',' << true << false << u"4x2:,ab,cd,e|行1,1,2,3"_s;
    // The open quote ends with its line and yields a. On the next line the quote is not at the
    // start of the field, so it stays as text.
    QTest::newRow("quote does not span lines")
        << bytes("\"a\nb\"") << ',' << true << true << u"2x2:a,|b\",#ERROR#"_s;
    QTest::newRow("space before a quote")
        << bytes(" \"a\"\n1") << ',' << true << false << u"2x2:,\"a\"|行1,1"_s;
    QTest::newRow("error marker in the input")
        << bytes("#ERROR#,y\n#ERROR#,1") << ',' << true << true << u"2x2:#ERROR#,y|#ERROR#,1"_s;
    QTest::newRow("combining mark after a delimiter")
        << bytes("x,\xCC\x81y\n1,2") << ',' << true << false << u"3x2:,x,y|行1,1,2"_s;
    QTest::newRow("unpaired low surrogate after a delimiter")
        << bytes("x,\xED\xB0\x80y\n1,\xED\xB0\x80", "2") << ',' << true << false << u"3x2:,x,y|行1,1,2"_s;
    QTest::newRow("number and line separator stays")
        << bytes("x\n12\xE2\x80\xA8") << ',' << true << false << u"2x2:,x|行1,12\u2028"_s;
    // The comma is ordinary text here, which makes "1,5" one field and no number. The quoted tab
    // does not split its field either, and trimming then removes it.
    QTest::newRow("tab delimiter") << bytes("x\ty\n1,5\t2\n\"3\t\"\t 4 ") << '\t' << true << false
                                   << u"3x3:,x,y|行1,#ERROR#,2|行2,3,4"_s;
}

void TestImport::importText()
{
    QFETCH(QByteArray, text);
    QFETCH(char, delimiter);
    QFETCH(bool, firstLineHoldsLabels);
    QFETCH(bool, firstFieldHoldsLabels);
    QFETCH(QString, expected);

    const ImportOptions options{firstLineHoldsLabels, firstFieldHoldsLabels};
    const TextGrid grid = rilo::importText(toStd(text), delimiter, options);
    QCOMPARE(describeGrid(grid), expected);
    // Holding the reference to the same hand-written answer is what lets the other tests use it as
    // their yardstick.
    QCOMPARE(describeGrid(referenceImport(toStd(text), delimiter, options)), expected);
}

void TestImport::importDecodedFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");

    QTest::newRow("utf-8 mark, Japanese headings")
        << bytes("\xEF\xBB\xBF,身長,体重\r\n太郎,170,60.5\r\n") << u"3x2:,身長,体重|太郎,170,60.5"_s;
    QTest::newRow("code page 932, Japanese headings")
        << bytes(",\x90\x67\x92\xB7,\x91\xCC\x8F\x64\r\n\x91\xBE\x98\x59,170,60.5\r\n")
        << u"3x2:,身長,体重|太郎,170,60.5"_s;
    QTest::newRow("utf-16le mark") << QByteArray("\xFF\xFE") + utf16le(u"x,y\r\na,1,2\r\n"_s)
                                   << u"3x2:x,y,|a,1,2"_s;
    // Nothing announces UTF-16 here, so the zero byte after x ends the text. What remains is one
    // heading, x, in the smallest table.
    QTest::newRow("utf-16le without mark") << utf16le(u"x,y\r\na,1,2\r\n"_s) << u"2x2:x,|,#ERROR#"_s;
}

void TestImport::importDecodedFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);

    const TextGrid grid = rilo::importText(decodeFileBytes(toStd(file)), ',', ImportOptions{true, true});
    QCOMPARE(describeGrid(grid), expected);
}

void TestImport::largeTextMatchesReference_data()
{
    QTest::addColumn<QByteArray>("lineBreak");
    QTest::addColumn<bool>("mixedBreaks");
    QTest::addColumn<bool>("trailingBreak");
    QTest::addColumn<double>("nulAt");
    QTest::addColumn<bool>("firstLineHoldsLabels");
    QTest::addColumn<bool>("firstFieldHoldsLabels");
    QTest::addColumn<int>("longLineEvery");

    QTest::newRow("CR LF, final break, defaults")
        << bytes("\r\n") << false << true << 0.0 << true << false << 0;
    QTest::newRow("CR LF, no final break, both options")
        << bytes("\r\n") << false << false << 0.0 << true << true << 0;
    QTest::newRow("LF, neither option") << bytes("\n") << false << true << 0.0 << false << false << 0;
    QTest::newRow("mixed breaks") << bytes("\n") << true << false << 0.0 << true << false << 0;
    QTest::newRow("CR only") << bytes("\r") << false << true << 0.0 << true << false << 0;
    QTest::newRow("CR LF, NUL after 60%") << bytes("\r\n") << false << true << 0.6 << false << true << 0;
    QTest::newRow("lines longer than a chunk")
        << bytes("\r\n") << false << true << 0.0 << true << false << 40000;
}

void TestImport::largeTextMatchesReference()
{
    QFETCH(QByteArray, lineBreak);
    QFETCH(bool, mixedBreaks);
    QFETCH(bool, trailingBreak);
    QFETCH(double, nulAt);
    QFETCH(bool, firstLineHoldsLabels);
    QFETCH(bool, firstFieldHoldsLabels);
    QFETCH(int, longLineEvery);

    std::string text = generatedText(7u, 200000, toStd(lineBreak), mixedBreaks, trailingBreak, longLineEvery);
    // nulAt is a fraction of the text's size, and 0 leaves the text without a NUL. The string
    // keeps its full length, so the importers have to find the end themselves.
    if (nulAt > 0)
        text[static_cast<std::size_t>(static_cast<double>(text.size()) * nulAt)] = '\0';
    // Well above the size from which the importer cuts its input into chunks for several threads.
    QVERIFY2(text.size() > (std::size_t{4} << 20), qPrintable(QString::number(text.size())));

    const ImportOptions options{firstLineHoldsLabels, firstFieldHoldsLabels};
    const TextGrid expected = referenceImport(text, ',', options);
    const TextGrid grid = rilo::importText(text, ',', options);

    // The sizes come first because the loops below index both grids by the bounds of one.
    // Comparing cell by cell lets a failure name its place instead of printing a table of some
    // 200000 rows.
    QCOMPARE(grid.colCount(), expected.colCount());
    QCOMPARE(grid.rowCount(), expected.rowCount());
    for (int r = 0; r < grid.rowCount(); ++r) {
        for (int c = 0; c < grid.colCount(); ++c) {
            if (grid.cellUtf8(c, r) != expected.cellUtf8(c, r) ||
                grid.isErrorMarker(c, r) != expected.isErrorMarker(c, r))
                QFAIL(qPrintable(u"cell (%1, %2): '%3', expected '%4'"_s.arg(c).arg(r).arg(
                    grid.cell(c, r), expected.cell(c, r))));
        }
    }
}

void TestImport::compactFormEdgesMatchReference_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("firstLineHoldsLabels");
    QTest::addColumn<bool>("firstFieldHoldsLabels");

    // Rows are kept compact (cells known by where they end, two bytes counted from the row's start)
    // only while they fit; these inputs sit on either side of each limit.
    const QByteArray digits(32760, '7');
    // The text of this row ends at 32760 + 4 = 32764, that of the next case at 32760 + 10 = 32770,
    // so the two lie on either side of 32767, the largest signed 16-bit value.
    QTest::newRow("row just inside two-byte ends") << "x,y,z\n" + digits + ",1,2\n3,4,5" << true << false;
    QTest::newRow("row just past two-byte ends") << "x,y,z\n" + digits + ",1,2345678\n3,4,5" << true << false;
    QTest::newRow("cell past two-byte ends, labels from the file")
        << "n,x\na," + QByteArray(40000, '1') + "\nb,2" << true << true;
    // The empty cells a short line leaves take one byte of row each, so 33000 of them do not fit.
    QByteArray wide = "1";
    for (int i = 0; i < 33000; ++i)
        wide += ",2";
    QTest::newRow("short line under a very wide one") << wide + "\n5\n6,7" << false << false;
    // The empty cells of the last line would lie past the end of the text.
    QTest::newRow("short last line at the very end of the text") << QByteArray("1,2,3,4\n5") << false << true;
    QTest::newRow("empty last line under a wide one") << QByteArray("1,2,3,4,5\n\n") << false << true;
    QTest::newRow("short last line, both options") << QByteArray("a,b,c,d\nr,1") << true << true;
    QTest::newRow("markers in headings and labels")
        << QByteArray("#ERROR#,#ERROR#\n#ERROR#,1\n2,#ERROR#") << true << true;
    QTest::newRow("markers, automatic labels") << QByteArray("#ERROR#,x\n1,#ERROR#") << false << false;
    // Padding separates a cell's trimmed text from the delimiters around it, so an end position
    // alone no longer tells where the next cell starts. Padded and plain rows alternate here to
    // mix both kinds.
    QTest::newRow("trimmed and plain rows mixed")
        << QByteArray("a,b\n1 ,2\n3,4\n 5,6\n7,8\n9,\t10") << true << false;
    QTest::newRow("CR LF rows") << QByteArray("a,b\r\n1,2\r\n\r\n3,4\r\n") << true << false;
    QTest::newRow("CR rows") << QByteArray("a,b\r1,2\r\r3,4\r") << true << true;
    QTest::newRow("quotes inside a field stay text") << QByteArray("a,b\n1\"2,3\n4,\"5\"") << true << false;
    // The lines hold four, three and two empty fields. With automatic names that makes a 5x4 table
    // whose twelve data cells are all marked.
    QTest::newRow("delimiters only") << QByteArray(",,,\n,,\n,") << false << false;
}

void TestImport::compactFormEdgesMatchReference()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, firstLineHoldsLabels);
    QFETCH(bool, firstFieldHoldsLabels);

    const ImportOptions options{firstLineHoldsLabels, firstFieldHoldsLabels};
    const TextGrid expected = referenceImport(toStd(text), ',', options);
    const TextGrid grid = rilo::importText(toStd(text), ',', options);
    QCOMPARE(grid.colCount(), expected.colCount());
    QCOMPARE(grid.rowCount(), expected.rowCount());
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.colCount(); ++c)
            if (grid.cellUtf8(c, r) != expected.cellUtf8(c, r) ||
                grid.isErrorMarker(c, r) != expected.isErrorMarker(c, r))
                QFAIL(qPrintable(u"cell (%1, %2): '%3', expected '%4'"_s.arg(c).arg(r).arg(
                    grid.cell(c, r).left(40), expected.cell(c, r).left(40))));
    // Validating again after a write (which makes the table unvalidated) changes nothing.
    TextGrid again = grid;
    again.setCell(0, 0, u"corner"_s);
    // The text is written back from a copy of its own. If the cell was marked, this stores
    // "#ERROR#" as ordinary text, which is not a number either, so the check below has to mark it
    // again.
    again.setCell(1, 1, std::string(grid.cellUtf8(1, 1)));
    CellNumericCheck(again);
    for (int r = 1; r < grid.rowCount(); ++r)
        for (int c = 1; c < grid.colCount(); ++c)
            QCOMPARE(again.isErrorMarker(c, r), grid.isErrorMarker(c, r));
}

void TestImport::markedCellsKeepTheirText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<char>("delimiter");
    QTest::addColumn<QString>("originals");

    // Data cells only, row by row, '-' for a cell that holds no marker, "<>" for an empty original.
    QTest::newRow("plain cells") << bytes("a,b,c\nN/A,#DIV/0!,1") << ',' << u"N/A #DIV/0! -"_s;
    QTest::newRow("full-width digit") << bytes("a,b\n12\xEF\xBC\x93", "4,2") << ',' << u"12３4 -"_s;
    QTest::newRow("quoted with a comma") << bytes("a,b\n\"1,234\",5") << ',' << u"1,234 -"_s;
    QTest::newRow("quoted with doubled quotes") << bytes("a,b\n\"x\"\"y\",5") << ',' << u"x\"y -"_s;
    QTest::newRow("trimmed") << bytes("a,b\n 1 x ,5") << ',' << u"1 x -"_s;
    // In the first data line the first cell is empty and the third is missing; both report an
    // empty original. The second line has 3 and then two missing cells.
    QTest::newRow("empty and missing") << bytes("a,b,c\n,2\n3") << ',' << u"<> - <> | - <> <>"_s;
    // The input already spells the marker, yet the cell counts as marked and its original is that
    // same text, not '-'.
    QTest::newRow("the marker's own text") << bytes("a,b\n#ERROR#,1") << ',' << u"#ERROR# -"_s;
    QTest::newRow("tab-separated") << bytes("a\tb\n1,5\t2") << '\t' << u"1,5 -"_s;
    QTest::newRow("empty line") << bytes("a,b\n\n1,2") << ',' << u"<> <> | - -"_s;
}

void TestImport::markedCellsKeepTheirText()
{
    QFETCH(QByteArray, text);
    QFETCH(char, delimiter);
    QFETCH(QString, originals);

    const auto describe = [](const TextGrid& grid) {
        QStringList rows;
        std::string scratch;
        for (int r = 1; r < grid.rowCount(); ++r) {
            QStringList cells;
            for (int c = 1; c < grid.colCount(); ++c) {
                const std::optional<std::string_view> original = grid.originalText(c, r, scratch);
                // No value means the cell is not marked, while an empty view means it is marked
                // and was empty. The view may refer to scratch, so it becomes a QString before the
                // next call can reuse the buffer.
                cells << (!original ? u"-"_s : original->empty() ? u"<>"_s : fromGridText(*original));
            }
            rows << cells.join(u' ');
        }
        return rows.join(u" | "_s);
    };
    TextGrid grid = rilo::importText(test::toStd(text), delimiter, ImportOptions{});
    QCOMPARE(describe(grid), originals);
    // Validating again, and writing the headings (which turns rows into slices), keeps what was there.
    CellNumericCheck(grid);
    // Both writes lie outside the data cells that describe reads, so the expected originals stay
    // the same although the storage of their rows may change.
    grid.setCell(1, 0, std::string_view("renamed"));
    grid.setCell(0, 1, std::string_view("first"));
    QCOMPARE(describe(grid), originals);
    TextGrid copy = grid;
    // Compacting works on a copy, and the originals have to survive it as well.
    copy.compact();
    QCOMPARE(describe(copy), originals);
}

} // namespace rilo

QTEST_APPLESS_MAIN(rilo::TestImport)
#include "tst_import.moc"
