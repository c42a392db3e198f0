#include "analysis/tests/TestGrids.h"

#include <algorithm>

namespace rilo::testing {

TextGrid gridOf(const QStringList& rows)
{
    int cols = 1;
    for (const QString& row : rows)
        cols = std::max(cols, int(row.count(u'|')) + 1);
    TextGrid grid(cols, int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells = rows[r].split(u'|');
        for (int c = 0; c < cells.size(); ++c)
            grid.setCell(c, r, cells[c]);
    }
    return grid;
}

std::shared_ptr<const TextGrid> smallPairList()
{
    return std::make_shared<TextGrid>(gridOf({
        QStringLiteral("変数1|変数2|n|相関係数|p値|補正p値|順位相関"),
        QStringLiteral("x10|y|12|-0.9|0.0001|0.0006|-0.85"),
        QStringLiteral("Price|x2|10|0.8|0.005|0.025|0.7"),
        QStringLiteral("y|x2|12|0.8|0.003|0.012|"),
        QStringLiteral("price|x10|2|-0.6|||"),
        QStringLiteral("Y|z|8|0.5|0.2|0.4|0.5"),
        QStringLiteral("z|x10|12|0.1|0.7|0.7|0.2"),
    }));
}

std::shared_ptr<const TextGrid> namedPairsCorrelation()
{
    return std::make_shared<TextGrid>(gridOf({QStringLiteral("|Z|W|X"), QStringLiteral("W|0.14||"),
                                              QStringLiteral("X|0.24|0.21|"), QStringLiteral("Y|0.34|0.31|0.32")}));
}

std::shared_ptr<const TextGrid> twoGroupsCorrelation()
{
    return std::make_shared<TextGrid>(gridOf({QStringLiteral("|Z|W|X"), QStringLiteral("W|0.1||"),
                                              QStringLiteral("X|0.8|0.05|"), QStringLiteral("Y|0.2|-0.9|0.1")}));
}

QString numbersText(const std::vector<int>& numbers)
{
    QStringList parts;
    for (int number : numbers)
        parts << QString::number(number);
    return parts.join(u' ');
}

} // namespace rilo::testing
