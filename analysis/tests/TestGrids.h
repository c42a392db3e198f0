#pragma once

#include "table/TextGrid.h"

#include <QString>

#include <memory>
#include <vector>

namespace rilo::testing {

// A pair list of six pairs, strongest first: a tie in r (rows 2 and 3), empty p and ρ, names that differ
// only in case, and names whose digits sort by value ("x2", "x10").
std::shared_ptr<const TextGrid> smallPairList();

// A correlation grid of W, X, Y, Z (data columns 1 … 4) whose every coefficient names its pair: (Y, W)
// is 0.31, (Z, X) 0.24.
std::shared_ptr<const TextGrid> namedPairsCorrelation();

// A correlation grid of W, X, Y, Z where W and Y move against each other (-0.9) and X and Z together
// (0.8), the other pairs barely: clustered, the order is W, Y, X, Z.
std::shared_ptr<const TextGrid> twoGroupsCorrelation();

// Numbers joined by spaces, as the tests write orders and rows.
QString numbersText(const std::vector<int>& numbers);

} // namespace rilo::testing
