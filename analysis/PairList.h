#pragma once

#include "analysis/PackedReals.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace rilo {

class ColumnValues;
class Progress;
struct AnalysisNumbers;

// The numbers of the pair list, one element per row of the list (NaN where it leaves the cell empty):
// the pairs by the magnitude of their coefficient as its cell shows it, largest first, ties in writing
// order. Kept in that order, so that the list is read front to back without a jump per cell.
struct PairListNumbers
{
    // The pair in writing order.
    std::vector<std::uint32_t> pair;
    // The rows where both cells are usable.
    std::vector<std::int32_t> shared;
    // The correlation as its cell shows it.
    PackedReals correlation;
    // Two-sided p-value of no correlation, from that coefficient with t = r·√((n − 2)/(1 − r²)) on
    // n − 2 degrees of freedom: 0 when |r| = 1, none for fewer than three shared rows or a variable
    // constant over them.
    std::vector<double> p;
    // Holm's adjustment of p over all pairs that have one: monotone in p, at most 1.
    std::vector<double> adjusted;
    // Spearman's coefficient over the shared rows (see rankCorrelations).
    PackedReals rank;
};

// The pair list of a completed analysis; releases the columns' values (see rankCorrelations).
std::shared_ptr<const PairListNumbers> computePairList(std::vector<ColumnValues>& columns,
                                                      const AnalysisNumbers& numbers, Progress* progress);

// The p-value as computed for the list, from the coefficient as its cell shows it.
double correlationPValue(long double r, std::int64_t n);

// Holm's step-down adjustment of p-values (NaN ones left out and left NaN).
std::vector<double> holmAdjusted(const std::vector<double>& p, Progress* progress = nullptr);

} // namespace rilo
