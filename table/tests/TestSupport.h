#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <string>
#include <string_view>

namespace rilo {
class TextGrid;
}

namespace rilo::test {

// A grid as one line, so that a whole table is compared at once and a failure shows it whole:
// "<cols>x<rows>:" then the rows joined by '|', the cells of a row by ','.
QString describeGrid(const TextGrid& grid);

// The inverse, for fixtures: rows split at '|', cells at ','; as wide as the widest row.
TextGrid gridFromDescription(QStringView rows);

// The bytes as "e3 81 82", for comparisons that must show exactly which bytes differ.
QString hexOf(std::string_view bytes);

// Byte fixtures may hold NUL, so their length comes from the array rather than from strlen. They are
// given in pieces where a hex escape would otherwise swallow the letter after it ("\xFF", "a").
template <std::size_t... N> QByteArray bytes(const char (&... pieces)[N])
{
    QByteArray out;
    ((out += QByteArray(pieces, static_cast<qsizetype>(N - 1))), ...);
    return out;
}

std::string toStd(const QByteArray& bytes);

} // namespace rilo::test
