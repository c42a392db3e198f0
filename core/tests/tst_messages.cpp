/*
 * Compares the exact texts that the messages functions build for a cell that is no number, for
 * tables too large or too wide, and for lack of memory. Both tests are data-driven: QTest runs the
 * _data slot first, then the body once per row. The conversion test builds its message in the
 * body, while the other takes messages already built in the rows and compares two strings.
 */
#include "core/Failure.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace rilo {

class TestMessages final : public QObject
{
    Q_OBJECT

private slots:
    void conversionErrorQuotesAtMost100_data();
    void conversionErrorQuotesAtMost100();
    void separateMessages_data();
    void separateMessages();
};

void TestMessages::conversionErrorQuotesAtMost100_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("quoted");

    // This character takes two UTF-16 units in a QString, so the rows using it tell a count of
    // characters from a count of units.
    const QString pair = u"𠮷"_s;
    QTest::newRow("short cell whole") << u"abc"_s << u"abc"_s;
    QTest::newRow("empty cell") << QString() << QString();
    QTest::newRow("exactly 100") << u"x"_s.repeated(100) << u"x"_s.repeated(100);
    QTest::newRow("101") << u"x"_s.repeated(101) << u"x"_s.repeated(100) + u"…"_s;
    QTest::newRow("10 MB of digits") << u"1234567890"_s.repeated(1 << 20)
                                     << u"1234567890"_s.repeated(10) + u"…"_s;
    QTest::newRow("pairs count as one character") << pair.repeated(100) << pair.repeated(100);
    // 99 letters and the pair are 100 characters but 101 units; cutting at unit 100 would leave
    // half a pair.
    QTest::newRow("pair after 99 characters is kept whole")
        << u"x"_s.repeated(99) + pair + u"y"_s << u"x"_s.repeated(99) + pair + u"…"_s;
    QTest::newRow("pair after 100 characters is left out")
        << u"x"_s.repeated(100) + pair << u"x"_s.repeated(100) + u"…"_s;
    QTest::newRow("unpaired surrogate counts as one")
        << QString(QChar(0xD800)) + u"x"_s.repeated(100)
        << QString(QChar(0xD800)) + u"x"_s.repeated(99) + u"…"_s;
    // Five characters times 30 make 150, so the quote ends after 20 repeats. Filling a template
    // with arg() more than once could replace the markers inside the cell.
    QTest::newRow("placeholder-like text quoted as it is")
        << u"%1 %2"_s.repeated(30) << u"%1 %2"_s.repeated(20) + u"…"_s;
}

void TestMessages::conversionErrorQuotesAtMost100()
{
    QFETCH(QString, cell);
    QFETCH(QString, quoted);

    QCOMPARE(messages::conversionError(cell), u"'"_s + quoted + u"' は浮動小数点数ではありません"_s);
}

void TestMessages::separateMessages_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    QTest::newRow("too large to read") << messages::tableTooLarge() << u"表が大きすぎて読み込めません"_s;
    QTest::newRow("too wide to analyse")
        << messages::tableTooWide(4096) << u"列が多すぎて分析できません（分析できるのは 4096 列までです）"_s;
    QTest::newRow("out of memory") << messages::outOfMemory()
                                   << u"メモリが足りないため、処理を続けられません"_s;
    // The error box adds the full stop after each.
    QTest::newRow("too wide in the box") << errorBoxText(messages::tableTooWide(10))
                                         << u"列が多すぎて分析できません（分析できるのは 10 列までです）."_s;
}

void TestMessages::separateMessages()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);

    QCOMPARE(message, expected);
}

} // namespace rilo

QTEST_APPLESS_MAIN(rilo::TestMessages)
#include "tst_messages.moc"
