#include "analysis/NumberText.h"

#include "core/Failure.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <array>
#include <bit>
#include <cstring>
#include <cmath>
#include <cstdint>

namespace rilo {

namespace {

// 10^27 is the largest power of ten whose odd part 5^27 still fits the 64-bit significand, so every
// entry here is exact and one multiplication or division by it rounds only once.
constexpr int kExactPowers = 28;

constexpr std::array<long double, kExactPowers> makeExactPowers()
{
    std::array<long double, kExactPowers> powers{};
    long double power = 1.0L;
    for (long double& entry : powers) {
        entry = power;
        power *= 10.0L;
    }
    return powers;
}

constexpr std::array<long double, kExactPowers> kPowersOfTen = makeExactPowers();
constexpr int kLargestExactPower = kExactPowers - 1;

// Digits up to this can take another zero and still be exact, in uint64 and in the significand.
constexpr std::uint64_t kLargestTimesTen = UINT64_MAX / 10;

// The largest power of ten below the top of the range: the factor that takes the smallest subnormal
// to 18 digits is beyond it and has to be applied in parts.
constexpr int kLargestSingleStep = 4932;

// Past these, any mantissa of up to 38 digits has overflowed or underflowed long ago; clamping keeps
// exponents taken from arbitrarily long texts inside an int.
constexpr std::int64_t kExponentClamp = 20000;

// An exponent written with more digits than this cannot matter; stop growing it before it overflows.
constexpr std::int64_t kExponentDigitsCap = 1'000'000'000;

// Nineteen digits is the most that always fits both uint64 and the significand without rounding.
constexpr int kExactDigits = 19;

long double scaleByPowerOfTen(long double value, int exponent)
{
    // Dividing by the positive power keeps the exact table usable for negative exponents and never
    // needs a factor below the normal range.
    const bool up = exponent >= 0;
    const int magnitude = up ? exponent : -exponent;
    if (magnitude < kExactPowers)
        return up ? value * kPowersOfTen[magnitude] : value / kPowersOfTen[magnitude];

    // The part beyond the largest factor goes first, so that a result in the subnormal range is
    // rounded only once, by the last step.
    int fullSteps = (magnitude - 1) / kLargestSingleStep;
    const int first = magnitude - fullSteps * kLargestSingleStep;
    const long double firstFactor = first < kExactPowers ? kPowersOfTen[first] : powl(10.0L, first);
    value = up ? value * firstFactor : value / firstFactor;
    for (; fullSteps > 0; --fullSteps) {
        static const long double largestFactor = powl(10.0L, kLargestSingleStep);
        value = up ? value * largestFactor : value / largestFactor;
    }
    return value;
}

// The power is clamped first: past these bounds any mantissa has overflowed or underflowed long ago.
long double scaledValue(long double digits, std::int64_t power)
{
    if (power > kExponentClamp)
        power = kExponentClamp;
    else if (power < -kExponentClamp)
        power = -kExponentClamp;
    return scaleByPowerOfTen(digits, int(power));
}

// The value of digits × 10^power for digits of at most 19 significant figures. Shifting powers of ten
// between the digits and the exponent, as far as the digits stay exact, brings texts such as "5e30"
// or "0.000...0120000" back to a single exact factor and so to the nearest value.
long double valueOfDigits(std::uint64_t digits, std::int64_t power)
{
    while (power < -kLargestExactPower && digits % 10 == 0) {
        digits /= 10;
        ++power;
    }
    while (power > kLargestExactPower && digits <= kLargestTimesTen) {
        digits *= 10;
        --power;
    }
    return scaledValue(static_cast<long double>(digits), power);
}

[[noreturn]] [[gnu::cold]] void throwConversionError(std::string_view utf8)
{
    throw Failure(messages::conversionError(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))));
}

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The mantissa is kept as two 19-digit halves: the first alone covers nearly every cell exactly, and
// the second keeps longer texts within about an ulp instead of truncating them at the nineteenth digit.
struct Mantissa
{
    std::uint64_t high = 0;
    int highDigits = 0;
    std::uint64_t low = 0;
    int lowDigits = 0;

    // False once both halves are full: the digit is then beyond what an 80-bit value can reflect.
    bool take(unsigned digit)
    {
        if (highDigits < kExactDigits) {
            if (highDigits > 0 || digit != 0) {
                high = high * 10 + digit;
                ++highDigits;
            }
            return true;
        }
        if (lowDigits < kExactDigits) {
            low = low * 10 + digit;
            ++lowDigits;
            return true;
        }
        return false;
    }
};

// The text without its blanks at either end and without its sign, and whether the sign was '-'.
struct UnsignedPart
{
    const char* begin;
    const char* end;
    bool negative;
};

UnsignedPart unsignedPart(std::string_view utf8)
{
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    while (p != end && *p == ' ')
        ++p;
    while (end != p && end[-1] == ' ')
        --end;
    // Without a branch on the sign: signs differ from cell to cell at random, and the mispredicted
    // branch cost about a fifth of the time it takes to read a short number.
    bool negative = false;
    if (p != end) {
        const char first = *p;
        negative = first == '-';
        p += int(negative) | int(first == '+');
    }
    return UnsignedPart{p, end, negative};
}

// Short decimals of four to eight characters (most cells) are read eight bytes at a time, without a
// branch on the digits: the bytes of the text (first character lowest), the full stop taken out, padded
// with leading '0's to eight digits and converted at once.
std::uint64_t loadFour(const char* p)
{
    std::uint32_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool allDigits(std::uint64_t bytes)
{
    constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ull;
    constexpr std::uint64_t kZeros = 0x3030303030303030ull;
    return (bytes & kHighNibbles) == kZeros && ((bytes + 0x0606060606060606ull) & kHighNibbles) == kZeros;
}

std::uint64_t valueOfEightDigits(std::uint64_t bytes)
{
    bytes -= 0x3030303030303030ull;
    bytes = bytes * 10 + (bytes >> 8);
    constexpr std::uint64_t kLowOfPairs = 0x000000FF000000FFull;
    return (((bytes & kLowOfPairs) * (100 + (1000000ull << 32))) +
            (((bytes >> 16) & kLowOfPairs) * (1 + (10000ull << 32)))) >>
           32;
}

bool shortDecimalOfEightBytes(const char* p, std::size_t n, bool negative, ShortDecimal& out)
{
    const std::uint64_t bytes = loadFour(p) | (loadFour(p + n - 4) << (8 * (n - 4)));
    // Bytes equal to '.' (only the lowest flag is exact; any further flag means a second full stop or a
    // byte that is no digit, and the text is left to the general parser).
    const std::uint64_t flipped = bytes ^ 0x2E2E2E2E2E2E2E2Eull;
    const std::uint64_t points = (flipped - 0x0101010101010101ull) & ~flipped & 0x8080808080808080ull &
                                 (~std::uint64_t(0) >> (8 * (8 - n)));
    if ((points & (points - 1)) != 0)
        return false;
    std::uint64_t digits = bytes;
    std::size_t point = n;
    if (points != 0) {
        point = std::size_t(std::countr_zero(points)) / 8;
        const std::uint64_t below = (std::uint64_t(1) << (8 * point)) - 1;
        digits = (bytes & below) | ((bytes >> 8) & ~below);
    }
    const std::size_t written = n - (points != 0 ? 1 : 0);
    const std::uint64_t padded =
        written == 8 ? digits : (digits << (8 * (8 - written))) | (0x3030303030303030ull >> (8 * written));
    if (!allDigits(padded))
        return false;
    out.digits = valueOfEightDigits(padded);
    out.decimals = points != 0 ? int(n - 1 - point) : 0;
    out.negative = negative;
    return true;
}

} // namespace

long double parseNumberGeneral(std::string_view utf8)
{
    auto [p, end, negative] = unsignedPart(utf8);

    Mantissa mantissa;
    // The power of ten the collected digits stand for, before the written exponent is added.
    std::int64_t scale = 0;
    bool anyDigit = false;
    for (; p != end && isDigit(*p); ++p) {
        anyDigit = true;
        if (!mantissa.take(unsigned(*p - '0')))
            ++scale;
    }
    if (p != end && *p == '.') {
        ++p;
        for (; p != end && isDigit(*p); ++p) {
            anyDigit = true;
            if (mantissa.take(unsigned(*p - '0')))
                --scale;
        }
    }
    if (!anyDigit)
        throwConversionError(utf8);

    std::int64_t exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p != end && (*p == '+' || *p == '-')) {
            negativeExponent = *p == '-';
            ++p;
        }
        if (p == end || !isDigit(*p))
            throwConversionError(utf8);
        for (; p != end && isDigit(*p); ++p) {
            if (exponent < kExponentDigitsCap)
                exponent = exponent * 10 + (*p - '0');
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (p != end)
        throwConversionError(utf8);

    if (mantissa.high == 0)
        return negative ? -0.0L : 0.0L;

    const std::int64_t power = scale + exponent;
    const long double magnitude =
        mantissa.low == 0 ? valueOfDigits(mantissa.high, power + mantissa.lowDigits)
                          : scaledValue(static_cast<long double>(mantissa.high) * kPowersOfTen[mantissa.lowDigits] +
                                            static_cast<long double>(mantissa.low),
                                        power);
    if (std::isinf(magnitude))
        throwConversionError(utf8);
    return negative ? -magnitude : magnitude;
}

bool parseShortDecimal(std::string_view utf8, ShortDecimal& out)
{
    const auto [p, end, negative] = unsignedPart(utf8);
    const auto n = static_cast<std::size_t>(end - p);
    if (n >= 4 && n <= 8)
        return shortDecimalOfEightBytes(p, n, negative, out);
    // At most 19 digits (leading zeros included) and one full stop; no branch depends on where the
    // full stop is, since cells differ in that from row to row.
    if (n == 0 || n > std::size_t(kExactDigits) + 1)
        return false;
    std::uint64_t digits = 0;
    std::size_t point = n;
    unsigned points = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned c = static_cast<unsigned char>(p[i]);
        const unsigned digit = c - unsigned('0');
        const bool isDigit = digit < 10;
        const bool isPoint = c == unsigned('.');
        if (!isDigit && !isPoint)
            return false;
        digits = isDigit ? digits * 10 + digit : digits;
        point = isPoint ? i : point;
        points += isPoint;
    }
    const std::size_t written = n - points;
    if (points > 1 || written == 0 || written > std::size_t(kExactDigits))
        return false;
    out.digits = digits;
    out.decimals = points != 0 ? int(n - 1 - point) : 0;
    out.negative = negative;
    return true;
}

long double ShortDecimal::value() const
{
    const long double magnitude = decimals == 0 ? static_cast<long double>(digits)
                                                : static_cast<long double>(digits) / kPowersOfTen[decimals];
    return negative ? -magnitude : magnitude;
}

long double parseNumber(std::string_view utf8)
{
    ShortDecimal decimal;
    if (parseShortDecimal(utf8, decimal))
        return decimal.value();
    return parseNumberGeneral(utf8);
}

long double exactPowerOfTen(int exponent)
{
    return kPowersOfTen[exponent];
}

namespace {

// To the nearest integer, ties to even: the rounding mode is never changed, so rint does what nearbyint
// does, and it is a single instruction.
long double roundToInteger(long double value)
{
    return __builtin_rintl(value);
}

// A finite non-zero value rounded to 15 significant digits: magnitude = 0.d1 d2 … dn × 10^exponent,
// digits holding d1 … dn (n = count ≤ 15, no trailing zeros).
struct FifteenDigits
{
    std::uint64_t digits = 0;
    int count = 0;
    int exponent = 0;
};

// The magnitude times 10^scale as the scaling would give it if the power were exact: the product rounded
// once to the 64-bit significand, then to an integer, both to even. Exact integers do what one
// multiplication does for the powers of the table; the result has at most 19 digits.
std::uint64_t exactlyScaledInteger(long double magnitude, int scale)
{
    using boost::multiprecision::cpp_int;
    int binaryExponent = 0;
    const long double fraction = std::frexp(magnitude, &binaryExponent);
    const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    const int twos = binaryExponent - 64;
    // Ten guard bits below the units: the product is at least 10^16, so the quotient has more than 64.
    constexpr int kGuardBits = 10;
    cpp_int numerator = significand;
    numerator <<= kGuardBits;
    cpp_int denominator = 1;
    const cpp_int power = boost::multiprecision::pow(cpp_int(10), unsigned(scale < 0 ? -scale : scale));
    if (scale >= 0)
        numerator *= power;
    else
        denominator = power;
    if (twos >= 0)
        numerator <<= twos;
    cpp_int quotient;
    bool sticky = false;
    if (denominator == 1 && twos < 0) {
        quotient = numerator >> -twos;
        sticky = (quotient << -twos) != numerator;
    } else {
        if (twos < 0)
            denominator <<= -twos;
        cpp_int remainder;
        boost::multiprecision::divide_qr(numerator, denominator, quotient, remainder);
        sticky = remainder != 0;
    }
    const auto roundedAt = [](const cpp_int& value, unsigned dropped, bool inexactBelow) {
        if (dropped == 0)
            return value;
        cpp_int kept = value >> dropped;
        const cpp_int rest = value - (kept << dropped);
        const cpp_int half = cpp_int(1) << (dropped - 1);
        if (rest > half || (rest == half && (inexactBelow || (kept & 1) != 0)))
            ++kept;
        return kept;
    };
    const auto bits = unsigned(boost::multiprecision::msb(quotient) + 1);
    const unsigned dropped = bits > 64 ? bits - 64 : 0;
    const cpp_int extended = roundedAt(quotient, dropped, sticky);
    // extended × 2^(dropped − guard bits), to an integer.
    const cpp_int integer = dropped >= unsigned(kGuardBits)
                                ? cpp_int(extended << (dropped - kGuardBits))
                                : roundedAt(extended, unsigned(kGuardBits) - dropped, false);
    return static_cast<std::uint64_t>(integer);
}

FifteenDigits fifteenDigits(long double magnitude)
{
    // The binary exponent bounds the decimal one from below to within one, so the first scale leaves
    // 18 or 19 integer digits; only a rounding error of the scaling could leave 17.
    int binaryExponent = 0;
    std::uint16_t signAndExponent = 0;
    std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&magnitude) + 8, sizeof signAndExponent);
    if ((signAndExponent & 0x7fff) != 0)
        binaryExponent = int(signAndExponent & 0x7fff) - 16382;
    else
        std::frexp(magnitude, &binaryExponent);
    const long double log10Of2 = 0.301029995663981195213738894724493027L;
    int scale = 17 - int(std::floor(static_cast<long double>(binaryExponent - 1) * log10Of2));

    constexpr long double lowest18 = 1e17L;
    constexpr long double lowest19 = 1e18L;
    long double rounded = roundToInteger(scaleByPowerOfTen(magnitude, scale));
    if (rounded < lowest18) {
        ++scale;
        rounded = roundToInteger(scaleByPowerOfTen(magnitude, scale));
    }
    // Nineteen digits are divided by ten and rounded again, not scaled afresh: a 19-digit integer
    // ending in 5 after …499 is then a tie (…499.5, to even: …500), where one rounding of the value
    // gives …499, and the fifteenth digit comes out one lower.
    const bool divided = rounded >= lowest19;
    if (divided) {
        --scale;
        rounded = roundToInteger(rounded / 10);
    }
    // 9999999999999999995 and above reach 10^18 after the division; that is 10^17 one scale lower,
    // so no further rounding is needed.
    if (rounded >= lowest19) {
        rounded = lowest18;
        --scale;
    }

    auto digits18 = static_cast<std::uint64_t>(rounded);
    // Beyond the table the power of ten is itself rounded, and so is every step of a scaling in parts:
    // the integer can be one off. That matters only where the sixteenth to eighteenth digits decide the
    // fifteenth (…499 against …500); there the digits are taken again from exact integers.
    const int scaled = divided ? scale + 1 : scale;
    const std::uint64_t lastThree = digits18 % 1000;
    if ((scaled >= kExactPowers || scaled <= -kExactPowers) && lastThree >= 497 && lastThree <= 502) {
        std::uint64_t exact = exactlyScaledInteger(magnitude, scaled);
        if (divided)
            exact = exact / 10 + (exact % 10 > 5 || (exact % 10 == 5 && (exact / 10) % 2 == 1) ? 1 : 0);
        digits18 = exact;
    }
    FifteenDigits result;
    result.exponent = 18 - scale;

    constexpr std::uint64_t lowest16Digits = 1'000'000'000'000'000;
    std::uint64_t digits15 = digits18 / 1000;
    if (digits18 % 1000 >= 500)
        ++digits15;
    if (digits15 == lowest16Digits) {
        digits15 /= 10;
        ++result.exponent;
    }
    result.count = 15;
    while (digits15 % 10 == 0) {
        digits15 /= 10;
        --result.count;
    }
    result.digits = digits15;
    return result;
}

} // namespace

long double valueOfNumberText(long double value)
{
    if (value == 0)
        return 0.0L;
    // The text holds the digits and puts the point (or the exponent) so that they stand for
    // digits × 10^(exponent − count); parsing it does exactly what valueOfDigits does with them.
    const FifteenDigits rounded = fifteenDigits(std::fabs(value));
    const long double magnitude = valueOfDigits(rounded.digits, std::int64_t(rounded.exponent) - rounded.count);
    return std::signbit(value) ? -magnitude : magnitude;
}

std::string formatNumber(long double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";

    const FifteenDigits rounded = fifteenDigits(std::fabs(value));
    char significant[15];
    std::uint64_t digits = rounded.digits;
    const int count = rounded.count;
    for (int i = count - 1; i >= 0; --i) {
        significant[i] = char('0' + digits % 10);
        digits /= 10;
    }
    const int exponent = rounded.exponent;

    std::string text;
    text.reserve(32);
    if (std::signbit(value))
        text += '-';
    if (exponent >= -3 && exponent <= 15) {
        if (exponent > 0) {
            for (int i = 0; i < exponent; ++i)
                text += i < count ? significant[i] : '0';
            if (count > exponent) {
                text += '.';
                text.append(significant + exponent, significant + count);
            }
        } else {
            text += "0.";
            text.append(std::size_t(-exponent), '0');
            text.append(significant, significant + count);
        }
        return text;
    }
    text += significant[0];
    if (count > 1) {
        text += '.';
        text.append(significant + 1, significant + count);
    }
    text += 'E';
    text += std::to_string(exponent - 1);
    return text;
}

std::string formatCount(int count)
{
    return std::to_string(count);
}

} // namespace rilo
