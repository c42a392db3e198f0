/*
 * Turns tables into one-line text and back, and bytes into printable or std::string form, so that
 * test fixtures and failure messages stay readable.
 */
#include "table/tests/TestSupport.h"

#include "table/TextGrid.h"

#include <QStringList>

#include <algorithm>

namespace rilo::test {

QString describeGrid(const TextGrid& grid)
{
    QStringList rows;
    for (int r = 0; r < grid.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid.colCount(); ++c)
            cells.append(grid.cell(c, r));
        rows.append(cells.join(u','));
    }
    // The sizes are filled in before the cells are appended, so a "%1" inside a cell stays as it
    // is.
    return QStringLiteral("%1x%2:").arg(grid.colCount()).arg(grid.rowCount()) + rows.join(u'|');
}

TextGrid gridFromDescription(QStringView rows)
{
    const QList<QStringView> lines = rows.split(u'|');
    qsizetype cols = 0;
    // A row holds one cell more than it has commas: "a|b,c" gives widths 1 and 2, hence a 2x2
    // grid.
    for (QStringView line : lines)
        cols = std::max(cols, line.count(u',') + 1);
    TextGrid grid(static_cast<int>(cols), static_cast<int>(lines.size()));
    for (qsizetype r = 0; r < lines.size(); ++r) {
        const QList<QStringView> cells = lines[r].split(u',');
        for (qsizetype c = 0; c < cells.size(); ++c)
            grid.setCell(static_cast<int>(c), static_cast<int>(r), cells[c].toString());
    }
    return grid;
}

QString hexOf(std::string_view bytes)
{
    return QString::fromLatin1(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex(' '));
}

std::string toStd(const QByteArray& bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace rilo::test
