#include "analysis/PairList.h"

#include "analysis/AnalysisNumbers.h"
#include "analysis/NumberText.h"
#include "analysis/RankCorrelation.h"
#include "core/Parallel.h"
#include "core/Progress.h"

#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace rilo {

namespace {

// Errors of the distribution (none arise for the arguments given) set errno instead of throwing, and a
// tail too small for a double is 0.
using Quiet = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::errno_on_error>,
    boost::math::policies::overflow_error<boost::math::policies::errno_on_error>,
    boost::math::policies::underflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::errno_on_error>,
    boost::math::policies::promote_double<false>>;

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

} // namespace

double correlationPValue(long double r, std::int64_t n)
{
    if (n < 3)
        return kNone;
    // Rounding of the coefficient as written can leave it a hair outside [-1, 1].
    if (std::fabs(r) >= 1)
        return 0;
    const long double degrees = static_cast<long double>(n - 2);
    const long double t = r * std::sqrt(degrees / ((1 - r) * (1 + r)));
    const boost::math::students_t_distribution<double, Quiet> distribution(static_cast<double>(degrees));
    return 2 * boost::math::cdf(boost::math::complement(distribution, static_cast<double>(std::fabs(t))));
}

std::vector<double> holmAdjusted(const std::vector<double>& p)
{
    std::vector<std::uint32_t> ranked;
    for (std::size_t k = 0; k < p.size(); ++k)
        if (!std::isnan(p[k]))
            ranked.push_back(std::uint32_t(k));
    // The order among equal p-values does not change the result: the running maximum gives them all
    // the value of the first.
    std::sort(ranked.begin(), ranked.end(), [&](std::uint32_t a, std::uint32_t b) { return p[a] < p[b]; });
    std::vector<double> adjusted(p.size(), kNone);
    const std::size_t m = ranked.size();
    long double running = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const long double scaled = static_cast<long double>(m - i) * p[ranked[i]];
        running = std::max(running, std::min(1.0L, scaled));
        adjusted[ranked[i]] = static_cast<double>(running);
    }
    return adjusted;
}

std::shared_ptr<const PairListNumbers> computePairList(std::vector<ColumnValues>& columns,
                                                      const AnalysisNumbers& numbers, Progress* progress)
{
    auto list = std::make_shared<PairListNumbers>();
    const std::size_t pairs = numbers.pairCount();
    const std::vector<std::int32_t>& shared = *numbers.sharedRows;
    list->rank = rankCorrelations(columns, numbers.colCount, shared, numbers.counts, progress);

    // The coefficient as its cell shows it; 15 significant digits tell apart as doubles too, so the
    // magnitude as a double orders and ties the pairs exactly as the texts do.
    std::vector<double> magnitude(pairs);
    list->p.assign(pairs, kNone);
    parallelFor(pairs, 1024, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const long double r = valueOfNumberText(numbers.correlations->get(k));
            magnitude[k] = static_cast<double>(std::fabs(r));
            // A variable constant over the shared rows has no rank coefficient either.
            if (!std::isnan(list->rank.get(k)))
                list->p[k] = correlationPValue(r, shared[k]);
            if ((k & 0xfff) == 0)
                checkpoint(progress);
        }
    });
    list->order.resize(pairs);
    std::iota(list->order.begin(), list->order.end(), 0u);
    std::sort(list->order.begin(), list->order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return magnitude[a] > magnitude[b] || (magnitude[a] == magnitude[b] && a < b);
    });
    list->adjusted = holmAdjusted(list->p);
    return list;
}

} // namespace rilo
