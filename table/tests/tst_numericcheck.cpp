/*
 * Checks which texts count as numbers and how a table's other cells are marked. Four
 * implementations have to agree: the pattern-based IsNumeric, the hand-written fast scan, the scan
 * that reads a cell inside a larger buffer, and a reference written out here. They meet first on
 * listed cases with known answers and then on 300000 generated byte strings. The table tests then
 * run CellNumericCheck on small described grids and on one large grid whose cells share a pool of
 * text.
 */
#include "table/NumericCheck.h"
#include "table/NumericScan.h"
#include "table/TextGrid.h"
#include "table/tests/TestSupport.h"

#include <QTest>

#include <array>
#include <cstdint>
#include <random>

using namespace Qt::StringLiterals;

namespace rilo {

using test::bytes;
using test::describeGrid;
using test::gridFromDescription;
using test::hexOf;

namespace {

// A plain range test does not depend on the locale, and it is well defined for bytes from 0x80 up,
// which may be negative as char and must not be passed to std::isdigit as they are.
bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// An optional minus, digits, and optionally a full stop and digits: the whole text, nothing else.
bool isPlainDecimal(std::string_view s)
{
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-')
        ++i;
    const std::size_t intStart = i;
    while (i < s.size() && isAsciiDigit(s[i]))
        ++i;
    // At least one digit has to stand before the point. In "-.5" the minus moves i to 1, the point
    // stops the digit loop at once, and the text is refused.
    if (i == intStart)
        return false;
    if (i == s.size())
        return true;
    if (s[i] != '.')
        return false;
    // The point is stepped over before the position is noted, so "1." ends with i equal to
    // fracStart and fails. In "1.2.3" the loop stops at the second point, short of the end, and
    // fails too.
    const std::size_t fracStart = ++i;
    while (i < s.size() && isAsciiDigit(s[i]))
        ++i;
    return i > fracStart && i == s.size();
}

// What the pattern means, written out independently of any regular-expression engine: a plain
// decimal, possibly followed by exactly one line break that ends the text.
bool referenceNumeric(std::string_view s)
{
    static constexpr std::array<std::string_view, 8> breaks = {
        "\r\n", "\r", "\n", "\x0b", "\x0c", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    if (isPlainDecimal(s))
        return true;
    // One break is removed and the rest has to be a plain decimal. "12\r\n" therefore needs CR LF
    // as an entry of its own, since taking off the LF alone leaves "12\r". For "12\n\r" no entry
    // leaves a plain decimal, so it is refused.
    for (std::string_view br : breaks)
        if (s.ends_with(br) && isPlainDecimal(s.substr(0, s.size() - br.size())))
            return true;
    return false;
}

// The length is passed along, so "12\0" stays three bytes long. The view is valid as long as the
// array lives and is not changed.
std::string_view viewOf(const QByteArray& b)
{
    return std::string_view(b.constData(), static_cast<std::size_t>(b.size()));
}

// The test the importer runs on a cell inside its pool: the bytes after the cell are whatever the
// pool holds next, here digits, a point and a minus sign, which must not count as part of the cell.
bool inBuffer(std::string_view text)
{
    // The appended bytes would change the answer if they were counted: "1." would read as 1.9, "-"
    // as -9 and an empty text as 9, and all three must be refused.
    std::string buffer(text);
    buffer += "9.-9.-9.-9.-9.-9.-";
    return detail::numericCellInBuffer(buffer.data(), text.size());
}

} // namespace

class TestNumericCheck final : public QObject
{
    Q_OBJECT

private slots:
    void isNumeric_data();
    void isNumeric();
    void fastPathAgreesWithPcre();
    void cellNumericCheck_data();
    void cellNumericCheck();
    void cellNumericCheckOnLargeTable();
};

void TestNumericCheck::isNumeric_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("numeric");

    QTest::newRow("12") << bytes("12") << true;
    QTest::newRow("-3") << bytes("-3") << true;
    QTest::newRow("0") << bytes("0") << true;
    QTest::newRow("-0") << bytes("-0") << true;
    QTest::newRow("007") << bytes("007") << true;
    QTest::newRow("1.5") << bytes("1.5") << true;
    QTest::newRow("-0.25") << bytes("-0.25") << true;
    QTest::newRow("10.000") << bytes("10.000") << true;
    QTest::newRow("many digits") << bytes("123456789012345678901234567890.5") << true;

    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("+1") << bytes("+1") << false;
    QTest::newRow(".5") << bytes(".5") << false;
    QTest::newRow("1.") << bytes("1.") << false;
    QTest::newRow("-") << bytes("-") << false;
    QTest::newRow("-.5") << bytes("-.5") << false;
    QTest::newRow("--1") << bytes("--1") << false;
    QTest::newRow("1.2.3") << bytes("1.2.3") << false;
    QTest::newRow("1..2") << bytes("1..2") << false;
    QTest::newRow("1e5") << bytes("1e5") << false;
    QTest::newRow("1,5") << bytes("1,5") << false;
    QTest::newRow("1 000") << bytes("1 000") << false;
    // Digits outside ASCII do not count, although Unicode classes them as decimal digits.
    QTest::newRow("full-width digits") << bytes("\xEF\xBC\x91\xEF\xBC\x92") << false;
    QTest::newRow("Arabic-Indic digits") << bytes("\xD9\xA1\xD9\xA2") << false;
    QTest::newRow("0x1F") << bytes("0x1F") << false;
    QTest::newRow("NaN") << bytes("NaN") << false;
    QTest::newRow("error marker") << bytes("#ERROR#") << false;
    QTest::newRow("leading space") << bytes(" 12") << false;
    QTest::newRow("trailing space") << bytes("12 ") << false;
    QTest::newRow("trailing tab") << bytes("12\t") << false;
    QTest::newRow("trailing NUL") << bytes("12\0") << false;
    QTest::newRow("trailing ideographic space") << bytes("12\xE3\x80\x80") << false;
    QTest::newRow("trailing no-break space") << bytes("12\xC2\xA0") << false;
    QTest::newRow("trailing unpaired surrogate") << bytes("12\xED\xB0\x80") << false;
    QTest::newRow("trailing invalid byte") << bytes("12\xFF") << false;

    // One line break at the very end is allowed, be it LS, PS, NEL, CR LF, CR, LF, VT or FF. A
    // second one is not, and CR LF counts as one while LF CR counts as two.
    QTest::newRow("12 LS") << bytes("12\xE2\x80\xA8") << true;
    QTest::newRow("12 LS LS") << bytes("12\xE2\x80\xA8\xE2\x80\xA8") << false;
    QTest::newRow("1.5 PS") << bytes("1.5\xE2\x80\xA9") << true;
    QTest::newRow("12 NEL") << bytes("12\xC2\x85") << true;
    QTest::newRow("12 NEL NEL") << bytes("12\xC2\x85\xC2\x85") << false;
    QTest::newRow("12 CR LF") << bytes("12\r\n") << true;
    QTest::newRow("12 CR") << bytes("12\r") << true;
    QTest::newRow("12 LF") << bytes("12\n") << true;
    QTest::newRow("12 VT") << bytes("12\x0b") << true;
    QTest::newRow("12 FF") << bytes("12\x0c") << true;
    QTest::newRow("12 LF LF") << bytes("12\n\n") << false;
    QTest::newRow("12 LF CR") << bytes("12\n\r") << false;
    QTest::newRow("12 CR CR LF") << bytes("12\r\r\n") << false;
    QTest::newRow("12 CR LF CR LF") << bytes("12\r\n\r\n") << false;
    QTest::newRow("LF 12") << bytes("\n12") << false;
    QTest::newRow("1 LF 2") << bytes("1\n2") << false;
    QTest::newRow("- LF") << bytes("-\n") << false;
    QTest::newRow("LF only") << bytes("\n") << false;
    QTest::newRow("1. LF") << bytes("1.\n") << false;
}

void TestNumericCheck::isNumeric()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, numeric);

    const std::string_view utf8 = viewOf(text);
    QCOMPARE(rilo::IsNumeric(utf8), numeric);
    QCOMPARE(rilo::isNumericFast(utf8), numeric);
    QCOMPARE(inBuffer(utf8), numeric);
    QCOMPARE(referenceNumeric(utf8), numeric);
    const QString asText = fromGridText(utf8);
    // Bytes that are not valid UTF-8, such as "12\xFF", may not survive the conversion to QString.
    // The QString overload would then be asked about a different text, so it is tested only when
    // the round trip gives back the same bytes.
    if (toGridText(asText) == utf8)
        QCOMPARE(rilo::IsNumeric(asText), numeric);
}

void TestNumericCheck::fastPathAgreesWithPcre()
{
    // Digits are drawn half the time so that numeric texts, with and without a final break, are common.
    static constexpr std::array<std::string_view, 10> digits = {"0", "1", "2", "3", "4",
                                                                "5", "6", "7", "8", "9"};
    // NUL is given with its length, because a string_view made from "\0" alone would be empty. The
    // last two entries are not valid UTF-8: an encoded surrogate and a stray byte.
    static constexpr std::array<std::string_view, 18> others = {"-",
                                                                ".",
                                                                "+",
                                                                "e",
                                                                " ",
                                                                "\r",
                                                                "\n",
                                                                "\x0b",
                                                                "\x0c",
                                                                "\t",
                                                                std::string_view("\0", 1),
                                                                "x",
                                                                "\xC2\x85",
                                                                "\xE2\x80\xA8",
                                                                "\xE2\x80\xA9",
                                                                "\xE3\x80\x80",
                                                                "\xED\xB0\x80",
                                                                "\xFF"};
    std::mt19937 random(20241220u);
    // Single digits alone should give about 300000 / 8 / 2 = 18750 numeric texts. Seven of the 18
    // other pieces are line breaks, so a digit followed by one break adds about 3600 more, which
    // puts both limits below well within reach.
    int numeric = 0;
    int numericWithBreak = 0;
    std::string text;
    for (int i = 0; i < 300000; ++i) {
        text.clear();
        // Zero to seven pieces, so the empty text comes up as well. With pieces of up to three
        // bytes, a text has at most 21 bytes.
        const std::uint32_t pieces = random() % 8;
        for (std::uint32_t k = 0; k < pieces; ++k) {
            if (random() % 2 == 0)
                text += digits[random() % digits.size()];
            else
                text += others[random() % others.size()];
        }
        const bool byPcre = rilo::IsNumeric(text);
        const bool byScan = rilo::isNumericFast(text);
        // Comparing the other three with the PCRE answer is enough to show that all four agree.
        // The bytes are printed in hex because many of them would be invisible or not printable.
        if (byScan != byPcre || byPcre != referenceNumeric(text) || inBuffer(text) != byPcre)
            QFAIL(qPrintable(u"disagreement on bytes %1: PCRE %2, fast %3"_s.arg(hexOf(text))
                                 .arg(byPcre ? 1 : 0)
                                 .arg(byScan ? 1 : 0)));
        if (byPcre) {
            ++numeric;
            // A numeric text that is not a plain decimal can only be one with a final line break,
            // since the reference has just agreed that it is numeric.
            if (!isPlainDecimal(text))
                ++numericWithBreak;
        }
    }
    // The generator must actually reach both kinds of numeric text, or the agreement says little.
    QVERIFY2(numeric > 10000, qPrintable(QString::number(numeric)));
    QVERIFY2(numericWithBreak > 1000, qPrintable(QString::number(numericWithBreak)));
}

void TestNumericCheck::cellNumericCheck_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("expected");

    // The first row and the first column keep texts such as abc and lbl. Of the four data cells
    // only "+1" is refused, while 007 keeps its leading zeros.
    QTest::newRow("headings and labels untouched")
        << u"x,abc,1e5|lbl,1,2|,+1,007"_s << u"3x3:x,abc,1e5|lbl,1,2|,#ERROR#,007"_s;
    QTest::newRow("numeric texts kept verbatim")
        << u",a,b,c,d|r,007,-0,10.000,-0.25"_s << u"5x2:,a,b,c,d|r,007,-0,10.000,-0.25"_s;
    QTest::newRow("one line separator after the number stays")
        << u",a,b|r,12\u2028,12\u2028\u2028"_s << u"3x2:,a,b|r,12\u2028,#ERROR#"_s;
    QTest::newRow("texts that are not numbers")
        << u",a,b,c,d,e,f,g,h,i,j|r,+1,.5,1.,-,1e5,1 000,１２,0x1F,NaN,#ERROR#"_s
        << u"11x2:,a,b,c,d,e,f,g,h,i,j|r,#ERROR#,#ERROR#,#ERROR#,#ERROR#,#ERROR#,#ERROR#,#ERROR#,#ERROR#,#ERROR#,#ERROR#"_s;
    QTest::newRow("ideographic and no-break spaces")
        << u",a,b|r,\u30001,1\u00a0"_s << u"3x2:,a,b|r,#ERROR#,#ERROR#"_s;
    QTest::newRow("all data cells empty") << u",,|,,|,,"_s << u"3x3:,,|,#ERROR#,#ERROR#|,#ERROR#,#ERROR#"_s;
    // With a single row, or a single column as in the next case, there are no data cells, so the
    // table has to come back unchanged.
    QTest::newRow("heading row only") << u"a,b,c"_s << u"3x1:a,b,c"_s;
    QTest::newRow("label column only") << u"a|b|c"_s << u"1x3:a|b|c"_s;
}

void TestNumericCheck::cellNumericCheck()
{
    QFETCH(QString, table);
    QFETCH(QString, expected);

    TextGrid grid = gridFromDescription(table);
    CellNumericCheck(grid);
    QCOMPARE(describeGrid(grid), expected);
    // A second run must change nothing: numbers still pass, and the marker's text is not a number,
    // so it is replaced by itself.
    CellNumericCheck(grid);
    QCOMPARE(describeGrid(grid), expected);
}

void TestNumericCheck::cellNumericCheckOnLargeTable()
{
    // Large enough that the rows are shared out between threads.
    struct Piece
    {
        std::string_view text;
        bool numeric;
    };
    static constexpr std::array<Piece, 7> pieces = {{{"x", false},
                                                     {"1", true},
                                                     {"-2.5", true},
                                                     {"", false},
                                                     {"1e3", false},
                                                     {"12\xE2\x80\xA8", true},
                                                     {"#ERROR#", false}}};
    // The pieces lie end to end without separators. "-2.5" takes bytes 2 to 5 and is followed
    // directly by "1e3", because the empty piece takes no room, so reading past the end of a slice
    // would see 2.51.
    std::string pool;
    std::array<TextGrid::Slice, pieces.size()> slices;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        slices[i] = TextGrid::Slice{static_cast<std::uint32_t>(pool.size()),
                                    static_cast<std::uint32_t>(pieces[i].text.size())};
        pool += pieces[i].text;
    }
    // This makes 361501 cells, of which 300 * 1200 = 360000 are data.
    const int cols = 301;
    const int rows = 1201;
    // Many cells point at the same few bytes of the pool. Marking a cell must therefore leave the
    // pool's text alone, or other cells would change with it.
    TextGrid grid = TextGrid::fromPool(pool, cols, rows);
    auto pieceAt = [](int c, int r) { return static_cast<std::size_t>(c * 7 + r * 3) % pieces.size(); };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            grid.setSlice(c, r, slices[pieceAt(c, r)]);

    CellNumericCheck(grid);

    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const Piece& piece = pieces[pieceAt(c, r)];
            // A cell keeps its text if it is a heading, a label or a number. The piece with the
            // line separator counts as a number and has to come back with its separator.
            const bool keeps = r == 0 || c == 0 || piece.numeric;
            const std::string_view expected = keeps ? piece.text : TextGrid::kErrorMarker;
            if (grid.cellUtf8(c, r) != expected)
                QFAIL(qPrintable(u"cell (%1, %2) is '%3'"_s.arg(c).arg(r).arg(grid.cell(c, r))));
        }
    }
}

} // namespace rilo

// These tests need no application object, so the main function is generated without one. The moc
// file is included here because the class with Q_OBJECT is defined in a source file, not in a
// header.
QTEST_APPLESS_MAIN(rilo::TestNumericCheck)
#include "tst_numericcheck.moc"
