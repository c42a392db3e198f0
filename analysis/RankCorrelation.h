#pragma once

#include "analysis/PackedReals.h"

#include <cstdint>
#include <vector>

namespace rilo {

class ColumnValues;
class Progress;

// Spearman's coefficient of every pair in writing order (NaN where it has none: fewer than two shared
// rows, or a variable constant over them): Pearson's coefficient of the average ranks over the rows
// both cells can use. Each variable is ranked once (its keys counted, spread into buckets or sorted); a
// pair whose cells are not usable in the same rows re-ranks by skipping the rows the partner lacks in
// both orders. Ranks are doubled, so that they are integers, and the centred sums are exact integers:
// only the final division rounds. Releases each column's values once it is ranked (the maps of usable
// rows stay), so that the ranks take the values' place in memory. Sums the ranks of the rows pairs share
// up to lanes rows at a time, in the widest integer registers the processor has up to that; every width
// gives the same sums. Columns of at least tallRows rows are ranked one at a time, each on all workers;
// shorter ones side by side, sharing out the workers left. Pairs whose variables have more than
// packedCounts usable rows (the most that the several-rows-at-once sums can count in 24 bits) are summed
// one row at a time.
enum class RankLanes { One, Eight, Sixteen };
constexpr std::size_t kTallRankRows = std::size_t(1) << 21;
constexpr std::size_t kPackedRankCounts = (std::size_t(1) << 24) - 1;
PackedReals rankCorrelations(std::vector<ColumnValues>& columns, int colCount,
                             const std::vector<std::int32_t>& sharedRows, const std::vector<int>& counts,
                             Progress* progress, RankLanes lanes = RankLanes::Sixteen,
                             std::size_t tallRows = kTallRankRows,
                             std::size_t packedCounts = kPackedRankCounts);

} // namespace rilo
