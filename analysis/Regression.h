#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace rilo {

// The sums about the means of a set of (x, y) pairs, from which both Pearson's coefficient and the
// least-squares line are made, so that the chart's line and every coefficient of the charts agree.
struct PairMoments
{
    std::size_t count = 0;
    long double meanX = 0;
    long double meanY = 0;
    long double sxx = 0;
    long double syy = 0;
    long double sxy = 0;
    // False when a value is infinite: the sums then mean nothing.
    bool finite = true;
};

// Two passes in extended precision (the means first, then the sums of the deviations) over the pairs
// where neither value is NaN, the mark of a missing cell.
PairMoments pairMoments(std::span<const double> xs, std::span<const double> ys);

// Pearson's coefficient; none for fewer than two pairs, a variable without spread, or an infinite value.
std::optional<long double> pearson(const PairMoments& moments);

// The least-squares line y = intercept + slope·x and its coefficient of determination.
struct LinearFit
{
    long double intercept = 0;
    long double slope = 0;
    // None when y has no spread: the line then fits exactly, but the share it explains is 0/0.
    std::optional<long double> rSquared;
};

// None for fewer than two pairs, no spread across, or an infinite value.
std::optional<LinearFit> linearFit(const PairMoments& moments);

} // namespace rilo
