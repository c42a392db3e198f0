/*
 * Reduces two columns of doubles to sums about their means and derives the correlation coefficient
 * and the fitted line from those sums, without reading the data again. The moments must therefore
 * be built first, and each derivation checks them before it divides.
 */
#include "analysis/Regression.h"

#include <algorithm>
#include <cmath>

namespace rilo {

PairMoments pairMoments(std::span<const double> xs, std::span<const double> ys)
{
    // Spans of unequal length are paired up to the end of the shorter one.
    const std::size_t n = std::min(xs.size(), ys.size());
    PairMoments m;
    long double sumX = 0;
    long double sumY = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(xs[i]) || std::isnan(ys[i]))
            continue;
        // The NaN test comes first, so an infinity opposite a missing cell is skipped with its
        // pair and leaves the sums finite.
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
            m.finite = false;
            return m;
        }
        sumX += xs[i];
        sumY += ys[i];
        ++m.count;
    }
    if (m.count == 0)
        return m;
    m.meanX = sumX / static_cast<long double>(m.count);
    m.meanY = sumY / static_cast<long double>(m.count);
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(xs[i]) || std::isnan(ys[i]))
            continue;
        const long double dx = xs[i] - m.meanX;
        const long double dy = ys[i] - m.meanY;
        m.sxx += dx * dx;
        m.syy += dy * dy;
        m.sxy += dx * dy;
    }
    return m;
}

std::optional<long double> pearson(const PairMoments& moments)
{
    if (!moments.finite || moments.count < 2 || moments.sxx == 0 || moments.syy == 0)
        return std::nullopt;
    return moments.sxy / std::sqrt(moments.sxx * moments.syy);
}

std::optional<LinearFit> linearFit(const PairMoments& moments)
{
    if (!moments.finite || moments.count < 2 || moments.sxx == 0)
        return std::nullopt;
    LinearFit fit;
    fit.slope = moments.sxy / moments.sxx;
    fit.intercept = moments.meanY - fit.slope * moments.meanX;
    if (moments.syy != 0)
        fit.rSquared = moments.sxy * moments.sxy / (moments.sxx * moments.syy);
    return fit;
}

} // namespace rilo
