/*
 * Builds small data tables for the tests, either from a line of text or from a formula on each
 * cell's position.
 */
#include "plots/tests/TableText.h"

#include <QStringList>

#include <algorithm>

namespace rilo::testing {

TextGrid tableFromText(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char(';'));
    int cols = 0;
    // The widest row sets the column count; cells that a shorter row lacks are left unset.
    for (const QString& line : lines)
        cols = std::max(cols, static_cast<int>(line.split(QLatin1Char(',')).size()));
    TextGrid grid(cols, static_cast<int>(lines.size()));
    for (int r = 0; r < lines.size(); ++r) {
        const QStringList cells = lines[r].split(QLatin1Char(','));
        for (int c = 0; c < cells.size(); ++c)
            grid.setCell(c, r, cells[c]);
    }
    return grid;
}

TextGrid numberTable(int cols, int rows)
{
    TextGrid grid(cols, rows);
    for (int c = 1; c < cols; ++c)
        grid.setCell(c, 0, QStringLiteral("V%1").arg(c));
    for (int r = 1; r < rows; ++r) {
        grid.setCell(0, r, QStringLiteral("r%1").arg(r));
        // Column 2, row 3 holds 23; two data columns differ by a constant, so over two or more
        // observations their correlation is 1.
        for (int c = 1; c < cols; ++c)
            grid.setCell(c, r, QString::number(c * 10 + r));
    }
    return grid;
}

} // namespace rilo::testing
