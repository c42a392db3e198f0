#pragma once

#include <cstddef>
#include <vector>

namespace rilo {

class CorrelationSquare;
class Progress;

// The place of the pair i < j among the n(n − 1) / 2 pairs of n items listed row by row:
// (0, 1), (0, 2), …, (0, n − 1), (1, 2), …
std::size_t condensedIndex(int i, int j, int n);

// The leaf order of agglomerative clustering with average linkage (UPGMA) of n items, given their
// pairwise distances as listed by condensedIndex. Each step joins the two closest clusters; among equally
// close pairs the one whose clusters' first items come first. Each cluster lists its items starting with
// its first item (the lowest index), and a joined cluster the items of the cluster with the lower first
// item before the other's, so that items without any structure keep their order. Counts the n − 1 joins
// as done in progress; throws Cancelled when progress is cancelled.
std::vector<int> averageLinkageOrder(int n, std::vector<long double> distances, Progress* progress = nullptr);

// The variables of a correlation square clustered on the distance 1 − |r| (|r| capped at 1; a pair
// without a number counts as uncorrelated, distance 1).
std::vector<int> correlationClusterOrder(const CorrelationSquare& square, Progress* progress = nullptr);

} // namespace rilo
