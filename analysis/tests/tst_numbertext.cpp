/*
 * Checks the way from cell text to long double and back, down to the last bit of the 80-bit
 * format. Fixed tables pin the edge cases. Random texts and values, drawn from generators with
 * fixed seeds, are compared with a second opinion: strtold, printf, the general parser, or a
 * format and parse round trip. Values are compared through bits or rawBits, not with ==, so that a
 * lost sign of zero shows too. The hexadecimal literals and the ten-byte comparison assume x86
 * extended precision and glibc's output form.
 */
#include "core/Failure.h"
#include "analysis/NumberText.h"

#include <QTest>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

// addColumn and QFETCH store values through QMetaType, so long double is declared to it here,
// outside any namespace as the macro requires.
Q_DECLARE_METATYPE(long double)

using namespace rilo;

namespace {

// "%La" shows every bit of the significand, so two values compare equal here exactly when they are.
QByteArray bits(long double value)
{
    // Sign, sixteen hexadecimal digits and a five-digit exponent fit well within 64 characters.
    // glibc puts four significand bits before the point, so 1 is printed as 0x8p-3, that is 8 / 8.
    // The expected strings in the tables use this form.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%La", value);
    return buffer;
}

// Builds the expected refusal message around a text. Shortening a long text is left to the caller,
// as the 100000-digit row does.
QString conversionMessage(const QString& text)
{
    return QStringLiteral("'") + text + QStringLiteral("' は浮動小数点数ではありません");
}

// Ten cells holding "0.1", summarised the way the statistics do it: a running sum, and the mean
// squared deviation from the mean.
struct TenTenths
{
    long double sum = 0;
    long double mean = 0;
    long double deviation = 0;
};

// Adds 0.1 ten times instead of multiplying, so the rounding of every addition enters the sum. The
// mean then misses the parsed 0.1 by a last-place unit, 2^-67, and as all ten differences are
// equal the deviation is that same 2^-67, about 6.776E-21. The formatting table expects exactly
// this residue, not a 0.
TenTenths tenTenths()
{
    TenTenths result;
    for (int i = 0; i < 10; ++i)
        result.sum += parseNumber("0.1");
    result.mean = result.sum / 10;
    long double squares = 0;
    for (int i = 0; i < 10; ++i) {
        const long double difference = parseNumber("0.1") - result.mean;
        squares += difference * difference;
    }
    result.deviation = sqrtl(squares / 10);
    return result;
}

// A value with a random 64-bit significand and a binary exponent drawn from [lowest, highest].
long double randomValue(std::mt19937_64& generator, int lowest, int highest)
{
    // Setting the top bit makes the significand at least 2^63, so after scaling by exponent - 63
    // the magnitude lies from 2^exponent up to 2^(exponent + 1). The result is never zero, and
    // with an exponent of at most 16383 it stays finite. Below -16382 ldexpl has to drop low bits,
    // which yields subnormals.
    const std::uint64_t significand = generator() | (std::uint64_t(1) << 63);
    const int exponent = std::uniform_int_distribution<int>(lowest, highest)(generator);
    const long double magnitude = ldexpl(static_cast<long double>(significand), exponent - 63);
    // The sign comes from a fresh draw. Adding, removing or moving a draw changes all later values
    // of the same generator.
    return (generator() & 1) != 0 ? -magnitude : magnitude;
}

// The same two roundings for a value in the scientific range, with printf (exact in glibc) doing
// the first: to 18 significant digits, then to 15 on the sixteenth digit alone.
QByteArray scientificReference(long double value)
{
    // Expects a finite value other than zero: zero would leave no digits after the trailing zeros
    // are cut.
    char buffer[64];
    // The sign is removed first, so the positions are fixed: one digit at 0, the point at 1,
    // seventeen digits from 2 to 18, the 'e' at 19 and the signed exponent from 20.
    std::snprintf(buffer, sizeof buffer, "%.17Le", fabsl(value));
    QByteArray digits = QByteArray(buffer, 1) + QByteArray(buffer + 2, 17);
    int exponent = std::atoi(buffer + 20);
    // Only the sixteenth digit decides, and a 5 goes up. An exact ending of 4996 from the
    // sixteenth digit on has already become 500 in the first rounding, so it is raised here
    // although a single rounding to 15 digits would not raise it.
    const bool roundUp = digits[15] >= '5';
    digits.truncate(15);
    if (roundUp) {
        // The carry runs left through nines. 1.29999... turns its nines to zeros and becomes 1.3.
        // When all fifteen are nines no digit is left to raise, so the digits become 1 followed by
        // fourteen zeros and the exponent grows by one.
        qsizetype i = 14;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        if (i < 0) {
            digits = '1' + digits.left(14);
            ++exponent;
        } else {
            ++digits[i];
        }
    }
    // The first digit is not zero, so at least one digit remains. The point is written only if
    // more follow: 5E-5, but 1.2345E-5.
    while (digits.endsWith('0'))
        digits.chop(1);
    QByteArray text = value < 0 ? "-" : "";
    text += digits.front();
    if (digits.size() > 1)
        text += '.' + digits.mid(1);
    // QByteArray::number writes neither a plus sign nor leading zeros, unlike the exponent printf
    // produced.
    text += 'E' + QByteArray::number(exponent);
    return text;
}

// Whether the sixteenth to eighteenth digits of the exact value rounded to 18 digits are 499 or 500:
// only there can the scaling in extended precision, itself rounded, decide the fifteenth digit
// differently from the exact rounding above.
bool besideFifteenDigitTie(long double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17Le", fabsl(value));
    // With the point at index 1, index 16 holds the sixteenth digit. 499 keeps the fifteenth digit
    // and 500 raises it, so an error of one in the eighteenth digit would change the result.
    const QByteArrayView lastThree(buffer + 16, 3);
    return lastThree == "499" || lastThree == "500";
}

// Texts the conversion must get exactly right: up to 19 significant digits standing for a multiple
// of 10^-27 up to 10^27 (further for short digit strings, which can take the surplus themselves),
// written as plain decimals with zeros either side, digit strings with an exponent, or scientific.
QByteArray randomShortNumberText(std::mt19937_64& generator)
{
    auto draw = [&generator](int lowest, int highest) {
        return std::uniform_int_distribution<int>(lowest, highest)(generator);
    };
    // The first digit is drawn from 1 to 9, so count is the true number of significant digits. In
    // all forms but one the text stands for digits times 10^power.
    const int count = draw(1, 19);
    std::string digits(1, char('1' + draw(0, 8)));
    for (int i = 1; i < count; ++i)
        digits += char('0' + draw(0, 9));
    const int power = draw(-27, 27);
    std::string text = draw(0, 3) == 0 ? "-" : "";
    text += std::string(std::size_t(draw(0, 3)), '0');
    const std::string trailingZeros(std::size_t(draw(0, 30)), '0');
    // Four spellings, so that the same kind of value reaches the parser with its scale in zeros,
    // in the place of the point, or in the exponent.
    switch (draw(0, 3)) {
    case 0:
        if (power >= 0) {
            text += digits + std::string(std::size_t(power), '0');
        } else if (-power < count) {
            text += digits.substr(0, std::size_t(count + power)) + "." +
                    digits.substr(std::size_t(count + power)) + trailingZeros;
        } else {
            // The point lies before all digits and zeros fill the gap: 123 with power -5 needs 5 -
            // 3 = 2 of them and gives 0.00123.
            text += "0." + std::string(std::size_t(-power - count), '0') + digits + trailingZeros;
        }
        break;
    case 1:
        text += digits + "e" + std::to_string(power);
        break;
    case 2:
        // A short digit string gets a larger exponent, up to 27 + 18 = 45 for a single digit.
        // Padded with zeros to nineteen digits it is again a whole number times at most 10^27.
        text += digits + "e" + std::to_string(power + 19 - count);
        break;
    default:
        // Moving the point behind the first digit is made up for in the exponent: 123 with power 2
        // becomes 1.23E4. A single digit gives a form such as 5.E2, which is a number too.
        text += digits.substr(0, 1) + "." + digits.substr(1) + "E" + std::to_string(power + count - 1);
        break;
    }
    return QByteArray::fromStdString(text);
}

// Texts around the edges of the short decimals: blanks, signs, leading zeros, up to 22 digits before and
// 30 after the point, now and then an exponent or a character that makes the text no number.
std::string randomCellText(std::mt19937_64& generator)
{
    auto draw = [&generator](int lowest, int highest) {
        return std::uniform_int_distribution<int>(lowest, highest)(generator);
    };
    auto digits = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += char('0' + draw(0, 9));
        return text;
    };
    // About one text in ten starts with one or two blanks. The ends are treated alike, since the
    // parser accepts blanks on both sides but not inside.
    std::string text(std::size_t(draw(0, 9) == 0 ? draw(1, 2) : 0), ' ');
    const int sign = draw(0, 5);
    if (sign == 0)
        text += '+';
    else if (sign <= 2)
        text += '-';
    text += std::string(std::size_t(draw(0, 4) == 0 ? draw(1, 3) : 0), '0');
    // The count may be 0, and so may the one after the point, so some texts hold no digit at all.
    // Both parsers must refuse those. Mostly the parts are short, and a quarter may run past
    // nineteen digits.
    text += digits(draw(0, 3) == 0 ? draw(0, 22) : draw(0, 6));
    if (draw(0, 1) == 0) {
        text += '.';
        text += std::string(std::size_t(draw(0, 4) == 0 ? draw(1, 12) : 0), '0');
        text += digits(draw(0, 3) == 0 ? draw(0, 30) : draw(0, 6));
    }
    if (draw(0, 9) == 0) {
        text += draw(0, 1) == 0 ? 'e' : 'E';
        if (draw(0, 1) == 0)
            text += draw(0, 1) == 0 ? '-' : '+';
        // Exponents of one to three digits stay well inside the range of a long double, so scaling
        // is exercised here without overflow.
        text += digits(draw(1, 3));
    }
    text += std::string(std::size_t(draw(0, 9) == 0 ? draw(1, 2) : 0), ' ');
    if (draw(0, 19) == 0) {
        static const char junk[] = "x,. e-+\t";
        // Any position counts, including the one behind the last character. The array ends in a
        // null character, so its last usable index is sizeof junk - 2.
        text.insert(std::size_t(draw(0, int(text.size()))), 1, junk[draw(0, int(sizeof junk) - 2)]);
    }
    return text;
}

// The ten bytes of an 80-bit value (the rest of a long double is padding).
QByteArray rawBits(long double value)
{
    // Padding bytes may hold anything and would make equal values look different. This is also
    // much cheaper than printing, which matters in loops of many hundred thousand turns.
    return QByteArray(reinterpret_cast<const char*>(&value), 10);
}

// A conversion's value, or its message when it refuses the text.
QByteArray converted(long double (*convert)(std::string_view), const std::string& text)
{
    try {
        return rawBits(convert(text));
    } catch (const Failure& failure) {
        return "refused: " + failure.message().toUtf8();
    }
}

} // namespace

// Cell texts to values and values to result texts.
class TestNumberText final : public QObject
{
    Q_OBJECT

private slots:
    void parseNumber_data();
    void parseNumber();
    void parseNumberIsNearest_data();
    void parseNumberIsNearest();
    void parseNumberRejects_data();
    void parseNumberRejects();
    void parseNumberAgreesWithTheGeneralParser();
    void shortDecimals_data();
    void shortDecimals();
    void formatNumber_data();
    void formatNumber();
    void formatNumberRounding_data();
    void formatNumberRounding();
    void formatNumberRoundTrip_data();
    void formatNumberRoundTrip();
    void valueOfNumberTextIsTheParsedText();
    void formatCount_data();
    void formatCount();
};

// Expected values are in the form of bits: 007 is 0xep-1, or 14 / 2. The rows go from plain
// spellings through long digit strings to the limits of the exponent.
void TestNumberText::parseNumber_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("hexValue");

    QTest::newRow("leading zeros") << QByteArray("007") << QByteArray("0xep-1");
    QTest::newRow("negative zero") << QByteArray("-0") << QByteArray("-0x0p+0");
    QTest::newRow("blanks at both ends") << QByteArray(" 12 ") << QByteArray("0xcp+0");
    QTest::newRow("plus sign") << QByteArray("+1") << QByteArray("0x8p-3");
    QTest::newRow("exponent") << QByteArray("1e5") << QByteArray("0xc.35p+13");
    QTest::newRow("signed exponent") << QByteArray("2.5e+3") << QByteArray("0x9.c4p+8");
    QTest::newRow("capital E, negative exponent")
        << QByteArray("1E-3") << QByteArray("0x8.3126e978d4fdf3bp-13");
    QTest::newRow("trailing point") << QByteArray("5.") << QByteArray("0xap-1");
    QTest::newRow("leading point") << QByteArray(".5") << QByteArray("0x8p-4");
    QTest::newRow("sign, leading point, exponent") << QByteArray("-.5e1") << QByteArray("-0xap-1");
    // The hexadecimal digits of 0.1 repeat c without end. The last one is d because the nearest
    // value lies above.
    QTest::newRow("one tenth") << QByteArray("0.1") << QByteArray("0xc.ccccccccccccccdp-7");
    QTest::newRow("negative quarter") << QByteArray("-0.25") << QByteArray("-0x8p-5");
    QTest::newRow("typical cell") << QByteArray("1234.5678") << QByteArray("0x9.a522b6ae7d566cfp+7");
    QTest::newRow("five hundred-thousandths")
        << QByteArray("0.00005") << QByteArray("0xd.1b71758e219652cp-18");
    QTest::newRow("small fraction") << QByteArray("0.000012345") << QByteArray("0xc.f1d5f0b7e386a2ap-20");
    QTest::newRow("sixteen digits below one")
        << QByteArray("0.9999999999999995") << QByteArray("0xf.fffffffffffdbf9p-4");
    // This is below 2^64, about 1.8 * 10^19, so it fits the 64-bit significand exactly. All
    // numbers of nineteen digits do.
    QTest::newRow("nineteen nines") << QByteArray("9999999999999999999")
                                    << QByteArray("0x8.ac7230489e7ffffp+60");
    QTest::newRow("nineteen digits with a point")
        << QByteArray("1234567890.123456789") << QByteArray("0x9.32c05a43f35ba6ep+27");
    QTest::newRow("nineteen decimal places")
        << QByteArray("0.1234567890123456789") << QByteArray("0xf.cd6e9ba37b2f8e2p-7");
    // 10^27 is the largest power of ten a 64-bit significand holds exactly, as 5^27 is below 2^64
    // and 5^28 is not. With exact digits and an exact power, one multiplication or division rounds
    // once and gives the nearest value.
    QTest::newRow("twenty-seven decimal places")
        << QByteArray("0.000000000000000000000000001") << QByteArray("0x9.e74d1b791e07e48p-93");
    QTest::newRow("nineteen digits times 10^27")
        << QByteArray("1234567890123456789e27") << QByteArray("0xd.d7093ce331830cep+146");
    // The surplus power can go into the digits: 5e30 is 5000 times 10^27, and both factors are
    // exact.
    QTest::newRow("one digit times 10^30") << QByteArray("5e30") << QByteArray("0xf.c6f7c4045812296p+98");
    QTest::newRow("one digit times 10^40") << QByteArray("1e40") << QByteArray("0xe.b194f8e1ae525fdp+129");
    // Without its trailing zeros this is 5125587198 over 10^26. Counting the zeros as places would
    // push the power beyond the exact ones.
    QTest::newRow("trailing zeros beyond 27 places")
        << QByteArray("-0.0000000000000000512558719800000000000000000000000000000")
        << QByteArray("-0xe.c6040c2c87123d3p-58");
    QTest::newRow("zeros around nineteen significant digits")
        << QByteArray("000000000000000000000000000123.4500000000000000000000000")
        << QByteArray("0xf.6e6666666666666p+3");
    QTest::newRow("forty digits, all but one zero")
        << QByteArray("1.000000000000000000000000000000000000000") << QByteArray("0x8p-3");
    // The smallest subnormal is about 3.645E-4951. This text is not a multiple of it but rounds to
    // it.
    QTest::newRow("smallest subnormal")
        << QByteArray("3.6e-4951") << QByteArray("0x0.000000000000001p-16385");
    // Too small is accepted as zero and keeps its sign, while too large is refused.
    QTest::newRow("underflow is zero") << QByteArray("1e-5000") << QByteArray("0x0p+0");
    QTest::newRow("negative underflow") << QByteArray("-1e-5000") << QByteArray("-0x0p+0");
    // This exponent fits no 64-bit integer, so the parser has to cope with it while reading the
    // digits.
    QTest::newRow("huge negative exponent")
        << QByteArray("7e-99999999999999999999999") << QByteArray("0x0p+0");
    // 10^100000 alone is far beyond the largest value, about 1.19 * 10^4932. The result is 1 only
    // if zeros and exponent are set off against each other before any scaling.
    QTest::newRow("100000 zeros cancelled by the exponent")
        << QByteArray("1" + QByteArray(100000, '0') + "e-100000") << QByteArray("0x8p-3");
    QTest::newRow("100000 places cancelled by the exponent")
        << QByteArray("0." + QByteArray(99999, '0') + "1e100000") << QByteArray("0x8p-3");
    QTest::newRow("100000 zero places") << QByteArray("0." + QByteArray(100000, '0')) << QByteArray("0x0p+0");
}

void TestNumberText::parseNumber()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, hexValue);
    QCOMPARE(bits(rilo::parseNumber(text.toStdString())), hexValue);
}

void TestNumberText::parseNumberIsNearest_data()
{
    QTest::addColumn<QByteArray>("text");

    // The seed is fixed, so a failing row can be found again by its number.
    std::mt19937_64 generator(20240611);
    for (int row = 0; row < 2000; ++row)
        QTest::addRow("random %d", row) << randomShortNumberText(generator);
}

// Comparing bits makes an error of one last-place unit fail. strtold needs no end pointer, since
// the generator writes only complete numbers.
void TestNumberText::parseNumberIsNearest()
{
    QFETCH(QByteArray, text);
    // glibc's strtold rounds correctly, which is what these texts demand.
    QCOMPARE(bits(rilo::parseNumber(text.toStdString())), bits(std::strtold(text.constData(), nullptr)));
}

// Each row pairs a refused text with the full message, which quotes the text as it came, blanks
// included.
void TestNumberText::parseNumberRejects_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty") << QByteArray("") << QStringLiteral("'' は浮動小数点数ではありません");
    QTest::newRow("blank") << QByteArray(" ") << QStringLiteral("' ' は浮動小数点数ではありません");
    QTest::newRow("point alone") << QByteArray(".") << QStringLiteral("'.' は浮動小数点数ではありません");
    QTest::newRow("sign alone") << QByteArray("-") << QStringLiteral("'-' は浮動小数点数ではありません");
    QTest::newRow("two signs") << QByteArray("+-1") << QStringLiteral("'+-1' は浮動小数点数ではありません");
    QTest::newRow("blank after sign")
        << QByteArray("- 1") << QStringLiteral("'- 1' は浮動小数点数ではありません");
    QTest::newRow("comma") << QByteArray("1,5") << QStringLiteral("'1,5' は浮動小数点数ではありません");
    QTest::newRow("thousands blank") << QByteArray("1 000")
                                     << QStringLiteral("'1 000' は浮動小数点数ではありません");
    QTest::newRow("two points") << QByteArray("1.2.3")
                                << QStringLiteral("'1.2.3' は浮動小数点数ではありません");
    // strtold would take this text as well as NaN and inf. The parser knows only decimal digits,
    // so all three are refused.
    QTest::newRow("hexadecimal") << QByteArray("0x1F")
                                 << QStringLiteral("'0x1F' は浮動小数点数ではありません");
    QTest::newRow("not a number") << QByteArray("NaN")
                                  << QStringLiteral("'NaN' は浮動小数点数ではありません");
    QTest::newRow("infinity") << QByteArray("inf") << QStringLiteral("'inf' は浮動小数点数ではありません");
    QTest::newRow("exponent without digits")
        << QByteArray("1e") << QStringLiteral("'1e' は浮動小数点数ではありません");
    QTest::newRow("signed exponent without digits")
        << QByteArray("1e+") << QStringLiteral("'1e+' は浮動小数点数ではありません");
    QTest::newRow("exponent without mantissa")
        << QByteArray(".e5") << QStringLiteral("'.e5' は浮動小数点数ではありません");
    QTest::newRow("fractional exponent")
        << QByteArray("1e5.5") << QStringLiteral("'1e5.5' は浮動小数点数ではありません");
    QTest::newRow("error value") << QByteArray("#ERROR#")
                                 << QStringLiteral("'#ERROR#' は浮動小数点数ではありません");
    QTest::newRow("tab is not a blank")
        << QByteArray("\t1") << QStringLiteral("'\t1' は浮動小数点数ではありません");
    QTest::newRow("untrimmed text in the message")
        << QByteArray(" 1x ") << QStringLiteral("' 1x ' は浮動小数点数ではありません");
    // Characters beyond ASCII arrive as several UTF-8 bytes. None may pass as a digit or a blank,
    // and the message must show them whole.
    QTest::newRow("full-width digits")
        << QByteArray("１２") << QStringLiteral("'１２' は浮動小数点数ではありません");
    QTest::newRow("line separator after digits")
        << QByteArray("12\u2028") << QStringLiteral("'12\u2028' は浮動小数点数ではありません");
    // Just above the largest long double, about 1.1897E4932.
    QTest::newRow("beyond the range")
        << QByteArray("1.2e4932") << QStringLiteral("'1.2e4932' は浮動小数点数ではありません");
    QTest::newRow("negative beyond the range")
        << QByteArray("-1e5000") << QStringLiteral("'-1e5000' は浮動小数点数ではありません");
    QTest::newRow("huge exponent") << QByteArray("1e99999999999999999999")
                                   << QStringLiteral("'1e99999999999999999999' は浮動小数点数ではありません");
    // The value is out of range, and the message quotes only the first 100 characters followed by
    // an ellipsis, so it stays readable.
    const QByteArray longInteger(100000, '9');
    QTest::newRow("100000-digit integer")
        << longInteger << conversionMessage(QString(100, u'9') + QChar(0x2026));
}

void TestNumberText::parseNumberRejects()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    // Returning normally is the failure here. The accepted value is printed in hexadecimal to show
    // what the text was taken for.
    try {
        const long double value = rilo::parseNumber(text.toStdString());
        QFAIL(qPrintable(QStringLiteral("accepted as ") + QString::fromLatin1(bits(value))));
    } catch (const Failure& failure) {
        QCOMPARE(failure.message(), message);
    }
}

// parseNumber and parseNumberGeneral must give the same bits or the same refusal for every text.
// The loop is not split into table rows, as two million of them would be costly, so a failure
// names the text itself.
void TestNumberText::parseNumberAgreesWithTheGeneralParser()
{
    std::mt19937_64 generator(97);
    int shortOnes = 0;
    constexpr int kTexts = 2'000'000;
    for (int i = 0; i < kTexts; ++i) {
        const std::string text = randomCellText(generator);
        ShortDecimal decimal;
        // Only the return value is used, to count how many texts have the short form. The value of
        // a short decimal is checked in shortDecimals.
        shortOnes += parseShortDecimal(text, decimal) ? 1 : 0;
        const QByteArray fast = converted(rilo::parseNumber, text);
        const QByteArray general = converted(rilo::parseNumberGeneral, text);
        if (fast != general)
            QFAIL(qPrintable(QStringLiteral("'%1': %2 against %3")
                                 .arg(QString::fromStdString(text), QString::fromLatin1(fast.toHex()),
                                      QString::fromLatin1(general.toHex()))));
    }
    // Both ways were taken often.
    QVERIFY(shortOnes > kTexts / 3);
    // More than 200000 of the texts must fail to be short decimals, and by the check above more
    // than 666666 must be. Changing the odds in randomCellText can break these bounds although
    // both parsers are right.
    QVERIFY(shortOnes < kTexts - kTexts / 10);
}

// A short decimal is a whole number, a count of decimal places and a sign: -12.3456 is 123456, 4
// and true. For texts that are not short, the last three columns are not compared.
void TestNumberText::shortDecimals_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("isShort");
    QTest::addColumn<quint64>("digits");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("negative");

    QTest::newRow("typical cell") << QByteArray("-12.3456") << true << quint64(123456) << 4 << true;
    QTest::newRow("leading zeros") << QByteArray("007") << true << quint64(7) << 0 << false;
    // The final zero is part of the digits: 0.000120 is 120 over 10^6, not 12 over 10^5.
    QTest::newRow("blanks, zeros in the fraction") << QByteArray(" +0.000120 ") << true << quint64(120) << 6 << false;
    QTest::newRow("trailing point") << QByteArray("5.") << true << quint64(5) << 0 << false;
    QTest::newRow("leading point") << QByteArray(".5") << true << quint64(5) << 1 << false;
    // A whole number cannot hold the sign of zero, so the separate flag has to.
    QTest::newRow("negative zero") << QByteArray("-0") << true << quint64(0) << 0 << true;
    QTest::newRow("nineteen digits") << QByteArray("1234567890.123456789") << true
                                     << quint64(1234567890123456789ull) << 9 << false;
    QTest::newRow("nineteen places") << QByteArray(".0000000000000000001") << true << quint64(1) << 19 << false;
    QTest::newRow("twenty digits") << QByteArray("12345678901234567890") << false << quint64(0) << 0 << false;
    // The limit counts written digits, not significant ones. The zero before the point makes this
    // the twentieth digit, while the same value written without it is accepted above.
    QTest::newRow("twenty digits, leading zeros") << QByteArray("0.0000000000000000001") << false << quint64(0) << 0
                                                  << false;
    QTest::newRow("twenty places") << QByteArray(".00000000000000000001") << false << quint64(0) << 0 << false;
    QTest::newRow("two points") << QByteArray("1.2.3") << false << quint64(0) << 0 << false;
    // Not being short does not mean being no number: parseNumber reads 1e5 as 100000.
    QTest::newRow("exponent") << QByteArray("1e5") << false << quint64(0) << 0 << false;
    QTest::newRow("point alone") << QByteArray(".") << false << quint64(0) << 0 << false;
    QTest::newRow("sign alone") << QByteArray("-") << false << quint64(0) << 0 << false;
    QTest::newRow("empty") << QByteArray("") << false << quint64(0) << 0 << false;
    QTest::newRow("inner blank") << QByteArray("1 2") << false << quint64(0) << 0 << false;
    QTest::newRow("marker") << QByteArray("#ERROR#") << false << quint64(0) << 0 << false;
}

void TestNumberText::shortDecimals()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, isShort);
    QFETCH(quint64, digits);
    QFETCH(int, decimals);
    QFETCH(bool, negative);
    ShortDecimal decimal;
    QCOMPARE(parseShortDecimal(text.toStdString(), decimal), isShort);
    if (!isShort)
        return;
    // QCOMPARE needs the same type on both sides, hence the conversion.
    QCOMPARE(quint64(decimal.digits), digits);
    QCOMPARE(decimal.decimals, decimals);
    QCOMPARE(decimal.negative, negative);
    // The value built from digits and places must equal the general parser's to the bit, including
    // a negative zero.
    QCOMPARE(bits(decimal.value()), bits(rilo::parseNumberGeneral(text.toStdString())));
}

// The rows show the layout: at most fifteen significant digits without trailing zeros, plain from
// 0.0001 to below 10^15 and scientific outside. Rows near these borders and near a rounding tie
// guard the order of the steps.
void TestNumberText::formatNumber_data()
{
    QTest::addColumn<long double>("value");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("infinity") << HUGE_VALL << QByteArray("INF");
    QTest::newRow("negative infinity") << -HUGE_VALL << QByteArray("-INF");
    QTest::newRow("not a number") << static_cast<long double>(NAN) << QByteArray("NAN");
    QTest::newRow("zero") << 0.0L << QByteArray("0");
    // The sign of zero is dropped, although the parser keeps it.
    QTest::newRow("negative zero") << -0.0L << QByteArray("0");
    QTest::newRow("parsed negative zero") << rilo::parseNumber("-0") << QByteArray("0");
    QTest::newRow("integer") << 3.0L << QByteArray("3");
    QTest::newRow("hundred") << 100.0L << QByteArray("100");
    QTest::newRow("halves") << 2.5L << QByteArray("2.5");
    QTest::newRow("negative quarter") << -0.25L << QByteArray("-0.25");
    QTest::newRow("binary fraction") << 1234567.125L << QByteArray("1234567.125");
    QTest::newRow("one third") << 1.0L / 3 << QByteArray("0.333333333333333");
    QTest::newRow("two thirds") << 2.0L / 3 << QByteArray("0.666666666666667");
    QTest::newRow("one ten-thousandth") << 0.0001L << QByteArray("0.0001");
    QTest::newRow("fixed down to -3") << 0.00012345L << QByteArray("0.00012345");
    QTest::newRow("scientific below -3") << 0.00005L << QByteArray("5E-5");
    QTest::newRow("scientific with fraction") << 0.000012345L << QByteArray("1.2345E-5");
    QTest::newRow("one thousandth") << 0.001L << QByteArray("0.001");
    QTest::newRow("just under a thousandth") << 0.00099999L << QByteArray("0.00099999");
    // Rounding comes before the choice of layout and placing of the point, so a carry lengthens or
    // shortens the text as if the rounded value had been given.
    QTest::newRow("carry into fixed range") << 0.00099999999999999995L << QByteArray("0.001");
    QTest::newRow("fifteenth-digit carry into fixed range") << 0.0009999999999999995L << QByteArray("0.001");
    QTest::newRow("10^14") << 1e14L << QByteArray("100000000000000");
    QTest::newRow("10^15 - 1") << 999999999999999.0L << QByteArray("999999999999999");
    QTest::newRow("10^15") << 1e15L << QByteArray("1E15");
    QTest::newRow("10^16") << 1e16L << QByteArray("1E16");
    QTest::newRow("scientific above 10^15") << 1.5e15L << QByteArray("1.5E15");
    QTest::newRow("negative scientific") << -1e20L << QByteArray("-1E20");
    QTest::newRow("nineteen-digit integer") << 1.234567890123456789e18L << QByteArray("1.23456789012346E18");
    QTest::newRow("eighteen-digit integer") << 123456789012345678.0L << QByteArray("1.23456789012346E17");
    QTest::newRow("fifteen digits rounded up") << 123456789012345.6L << QByteArray("123456789012346");
    QTest::newRow("fifteen digits kept") << 999999999999999.4L << QByteArray("999999999999999");
    QTest::newRow("fraction after fourteen digits") << 12345678901234.5L << QByteArray("12345678901234.5");
    QTest::newRow("carry to one") << 0.9999999999999995L << QByteArray("1");
    QTest::newRow("carry to a hundred") << 99.99999999999995L << QByteArray("100");
    // The value is below 10^15, but rounded to fifteen digits it is 10^15 and so turns scientific.
    QTest::newRow("carry out of fixed range") << 999999999999999.5L << QByteArray("1E15");
    QTest::newRow("carry raises the exponent") << 9.9999999999999995e20L << QByteArray("1E21");
    // The fifteenth digit is an even 4. Rounding ties to even would keep it, while here a 5 always
    // goes up.
    QTest::newRow("sixteenth digit 5 rounds an even digit up")
        << 0.1234567890123445L << QByteArray("0.123456789012345");
    QTest::newRow("sixteenth digit 5") << 1.000000000000005L << QByteArray("1.00000000000001");
    QTest::newRow("sixteenth digit 4") << 1.0000000000000049L << QByteArray("1");
    // To eighteen digits this is 1.00000000000000500, so the sixteenth digit becomes 5 and raises
    // the fifteenth. The row above stays at 490 and is cut to 1.
    QTest::newRow("eighteen-digit rounding reaches the sixteenth digit")
        << 1.0000000000000049998L << QByteArray("1.00000000000001");
    // Scaled by 10^17, these round to 19 digits ending in …4995: divided by ten that is a tie, which
    // goes to …500, so the sixteenth digit is 5.
    QTest::newRow("nineteen digits divided to a tie")
        << 0xb.4989d31d1698a42p+0L << QByteArray("11.2872592874543");
    QTest::newRow("nineteen digits divided to a tie, from a cell")
        << 0xc.587e6997b8381a3p+0L << QByteArray("12.3456789012346");
    // Beyond 10^27 the powers are rounded; these three land on …499.4 exactly and on …500 through the
    // rounded powers, which raised the fifteenth digit. One multiplication, one division, and a
    // scaling in two steps.
    QTest::newRow("small value beside a rounded power")
        << 0xc7c5b7d4e6152987p-104L << QByteArray("7.09733911812383E-13");
    QTest::newRow("large value beside a rounded power")
        << 0x9bb2cebc1c7e460fp+14908L << QByteArray("6.38468466188325E4506");
    QTest::newRow("tiny value beside two rounded powers")
        << 0xa4fecd16be918528p-13192L << QByteArray("7.71700134016614E-3953");
    QTest::newRow("one tenth plus two tenths")
        << rilo::parseNumber("0.1") + rilo::parseNumber("0.2") << QByteArray("0.3");
    const TenTenths tenths = tenTenths();
    QTest::newRow("sum of ten tenths") << tenths.sum << QByteArray("1");
    QTest::newRow("mean of ten tenths") << tenths.mean << QByteArray("0.1");
    // Not zero: the text shows the 2^-67 left over by the roundings in tenTenths.
    QTest::newRow("deviation of ten tenths") << tenths.deviation << QByteArray("6.7762635780344E-21");
    QTest::newRow("deviation of 1 2 3 4") << sqrtl(1.25L) << QByteArray("1.11803398874989");
    QTest::newRow("largest") << LDBL_MAX << QByteArray("1.18973149535723E4932");
    QTest::newRow("negative largest") << -LDBL_MAX << QByteArray("-1.18973149535723E4932");
    QTest::newRow("10^4932") << 1e4932L << QByteArray("1E4932");
    QTest::newRow("smallest normal") << LDBL_MIN << QByteArray("3.36210314311209E-4932");
    QTest::newRow("10^-4931") << 1e-4931L << QByteArray("1E-4931");
    QTest::newRow("smallest subnormal") << LDBL_TRUE_MIN << QByteArray("3.64519953188247E-4951");
    // Subnormals this small are whole multiples of about 3.645E-4951. 10^-4950 is 2.74 of them, so
    // the nearest is three, about 1.0936E-4950, and the text shows what is stored.
    QTest::newRow("subnormal near 10^-4950") << 1e-4950L << QByteArray("1.09355985956474E-4950");
}

void TestNumberText::formatNumber()
{
    QFETCH(long double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(QByteArray::fromStdString(rilo::formatNumber(value)), text);
}

void TestNumberText::formatNumberRounding_data()
{
    QTest::addColumn<long double>("value");

    // Binary exponents outside [-17, 53] keep every value in the scientific layout: the bands cover
    // the whole range, including subnormals, and the neighbourhood where the scaling is exact.
    struct Band
    {
        const char* name;
        int lowest;
        int highest;
        int rows;
    };
    // The first band crosses the plain layout and relies on the loop below to redraw. The other
    // two lie wholly beside it, so only values next to a tie are drawn again there.
    const Band bands[] = {
        {"whole range", -16445, 16383, 500}, {"small", -120, -18, 250}, {"large", 54, 150, 250}};
    std::mt19937_64 generator(7);
    for (const Band& band : bands) {
        for (int row = 0; row < band.rows; ++row) {
            long double value = 0;
            // 2^-17 is about 7.6E-6 and 2^54 about 1.8E16, so the gap encloses the plain range
            // from 0.0001 to 10^15. The reference writes scientific text only and would differ
            // there. Values beside a tie are left out because the two methods may rightly disagree
            // on them.
            do
                value = randomValue(generator, band.lowest, band.highest);
            while ((fabsl(value) >= 0x1p-17L && fabsl(value) < 0x1p54L) || besideFifteenDigitTie(value));
            QTest::addRow("%s %d", band.name, row) << value;
        }
    }
}

void TestNumberText::formatNumberRounding()
{
    QFETCH(long double, value);
    QCOMPARE(QByteArray::fromStdString(rilo::formatNumber(value)), scientificReference(value));
}

// The values include both ends of the range, the neighbours of 1 and the powers of ten, where a
// carry is most likely.
void TestNumberText::formatNumberRoundTrip_data()
{
    QTest::addColumn<long double>("value");

    // The fifteen digits of the largest value are rounded down, so the text can be parsed again
    // without leaving the range.
    QTest::newRow("largest") << LDBL_MAX;
    QTest::newRow("negative largest") << -LDBL_MAX;
    QTest::newRow("smallest normal") << LDBL_MIN;
    QTest::newRow("smallest subnormal") << LDBL_TRUE_MIN;
    QTest::newRow("subnormal near 10^-4950") << 1e-4950L;
    QTest::newRow("just below one") << nextafterl(1.0L, 0.0L);
    QTest::newRow("just above one") << nextafterl(1.0L, 2.0L);
    for (int power = -30; power <= 30; ++power)
        QTest::addRow("10^%d", power) << powl(10.0L, power);
    std::mt19937_64 generator(42);
    for (int row = 0; row < 500; ++row)
        QTest::addRow("whole range %d", row) << randomValue(generator, -16445, 16383);
    for (int row = 0; row < 500; ++row)
        QTest::addRow("cell range %d", row) << randomValue(generator, -40, 60);
}

// The text must survive, not the value: a third is written as 0.333333333333333 and comes back as
// a slightly smaller number, which must be written the same way again.
void TestNumberText::formatNumberRoundTrip()
{
    QFETCH(long double, value);
    const std::string text = rilo::formatNumber(value);
    QCOMPARE(rilo::formatNumber(rilo::parseNumber(text)), text);
}

// valueOfNumberText must give the value that formatting and parsing again would give, to the last
// bit.
void TestNumberText::valueOfNumberTextIsTheParsedText()
{
    std::mt19937_64 generator(1234);
    for (int i = 0; i < 400'000; ++i) {
        // Whole range, the range of cell values, and values next to powers of ten.
        long double value = 0;
        switch (i % 3) {
        case 0:
            value = randomValue(generator, -16445, 16383);
            break;
        case 1:
            value = randomValue(generator, -60, 80);
            break;
        default:
            // The remainder is converted to int before 30 is taken away, since the unsigned result
            // would wrap below zero. The powers run from 10^-30 to 10^30, and the value is the
            // next one below or above, where rounding to fifteen digits leads back to the power.
            value = nextafterl(powl(10.0L, int(generator() % 61) - 30), (generator() & 1) ? 0.0L : HUGE_VALL);
            break;
        }
        const long double expected = rilo::parseNumber(rilo::formatNumber(value));
        if (rawBits(valueOfNumberText(value)) != rawBits(expected))
            QFAIL(qPrintable(QStringLiteral("%1: %2 against %3")
                                 .arg(QString::fromLatin1(bits(value)), QString::fromLatin1(bits(valueOfNumberText(value))),
                                      QString::fromLatin1(bits(expected)))));
    }
    // randomValue never returns zero, so both zeros are checked here. Negative zero is written as
    // 0 and must therefore come back positive.
    QCOMPARE(bits(valueOfNumberText(0.0L)), bits(0.0L));
    QCOMPARE(bits(valueOfNumberText(-0.0L)), bits(0.0L));
}

void TestNumberText::formatCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("zero") << 0 << QByteArray("0");
    QTest::newRow("positive") << 12 << QByteArray("12");
    QTest::newRow("negative") << -3 << QByteArray("-3");
    QTest::newRow("largest") << 2147483647 << QByteArray("2147483647");
    // 2147483648 is no int, so the smallest value is written as a difference. It also has no
    // positive counterpart, which would trip a conversion that negates first and writes the digits
    // afterwards.
    QTest::newRow("smallest") << int(-2147483647 - 1) << QByteArray("-2147483648");
}

void TestNumberText::formatCount()
{
    QFETCH(int, count);
    QFETCH(QByteArray, text);
    QCOMPARE(QByteArray::fromStdString(rilo::formatCount(count)), text);
}

QTEST_APPLESS_MAIN(TestNumberText)

#include "tst_numbertext.moc"
