#pragma once

#include "analysis/PairRows.h"
#include "table/GridSource.h"

#include <QString>

#include <memory>
#include <vector>

namespace rilo {
class TextGrid;
}

namespace rilo::bench {

// A triangular correlation grid of made-up variables "v001" … with the structure real tables have: the
// variables fall into a few groups that move together, the groups are dealt out over the table in a
// shuffled order, and every coefficient carries some noise. The same seed gives the same grid. names, when
// given, replace the first of the made-up names.
std::shared_ptr<TextGrid> syntheticCorrelation(int variables, unsigned seed = 1,
                                               const std::vector<QString>& names = {});

// A pair list over a correlation grid in the layout of the analysis's list: a heading row with the seven
// names, then one row per pair, strongest |r| first. n is the same for every pair; p comes from Fisher's
// z (close enough for looking at views), Holm's p from those, ρ a little below r. The numbers are kept
// as numbers and written out when a cell is read, as the analysis's grids do.
class SyntheticPairs final : public GridSource
{
public:
    SyntheticPairs(const GridSource& correlation, int n);

    int colCount() const override { return 7; }
    int rowCount() const override { return static_cast<int>(m_pairs.size()) + 1; }
    std::string_view cellText(int col, int row, std::string& scratch) const override;

    // The data columns of a list row: x the column variable and y the row variable of its cell.
    std::pair<int, int> pairColumns(int listRow) const;

private:
    struct Pair
    {
        int x;
        int y;
        std::string r;
        long double p;
        long double holm;
        long double rho;
    };
    std::vector<std::string> m_names;
    std::vector<Pair> m_pairs;
    int m_n;
};

// pairColumns of a shared list, in the form the views take.
PairColumns columnsOf(std::shared_ptr<const SyntheticPairs> pairs);

} // namespace rilo::bench
