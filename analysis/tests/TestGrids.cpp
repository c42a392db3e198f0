/*
 * Builds small fixed grids from one-line descriptions and joins integers into text, so that tests
 * can compare against known tables and orders. Each grid function returns a newly made grid.
 */
#include "analysis/tests/TestGrids.h"

#include "table/tests/TestSupport.h"

#include <QStringList>


namespace rilo::testing {

std::shared_ptr<const TextGrid> smallPairList()
{
    return std::make_shared<TextGrid>(test::gridFromDescription(u"変数1,変数2,n,相関係数,p値,補正p値,順位相関"
                                                                 u"|x10,y,12,-0.9,0.0001,0.0006,-0.85"
                                                                 u"|Price,x2,10,0.8,0.005,0.025,0.7"
                                                                 u"|y,x2,12,0.8,0.003,0.012,"
                                                                 u"|price,x10,2,-0.6,,,"
                                                                 u"|Y,z,8,0.5,0.2,0.4,0.5"
                                                                 u"|z,x10,12,0.1,0.7,0.7,0.2"));
}

std::shared_ptr<const TextGrid> namedPairsCorrelation()
{
    // Columns are headed Z, W, X because the last variable takes the first slot. Empty fields are
    // the corner and the cells above the diagonal, as in a computed matrix.
    return std::make_shared<TextGrid>(test::gridFromDescription(u",Z,W,X|W,0.14,,|X,0.24,0.21,|Y,0.34,0.31,0.32"));
}

std::shared_ptr<const TextGrid> twoGroupsCorrelation()
{
    return std::make_shared<TextGrid>(test::gridFromDescription(u",Z,W,X|W,0.1,,|X,0.8,0.05,|Y,0.2,-0.9,0.1"));
}

QString numbersText(const std::vector<int>& numbers)
{
    // An empty vector gives an empty string.
    QStringList parts;
    for (int number : numbers)
        parts << QString::number(number);
    return parts.join(u' ');
}

} // namespace rilo::testing
