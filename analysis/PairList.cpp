// Boost 1.74 builds its factorial table on the stack at every call when it may make the table
// constexpr, and the t distribution's series asks for factorials in a loop: half the time of a p-value.
// Without constexpr the table is a static one, with the same values.
#define BOOST_NO_CXX14_CONSTEXPR

#include "analysis/PairList.h"

#include "analysis/AnalysisNumbers.h"
#include "analysis/NumberText.h"
#include "analysis/RankCorrelation.h"
#include "core/Parallel.h"
#include "core/Progress.h"

#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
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
    // One degree of freedom is Cauchy's distribution, whose tail is closed: Boost's series in doubles
    // loses up to 9 digits of it where |t| is small (r = 8.7E-9 over three rows: 0.99999999051 for
    // 0.99999999449).
    if (n == 3)
        return static_cast<double>(2 * std::atan2(1.0L, std::fabs(t)) / std::numbers::pi_v<long double>);
    const boost::math::students_t_distribution<double, Quiet> distribution(static_cast<double>(degrees));
    const double p =
        2 * boost::math::cdf(boost::math::complement(distribution, static_cast<double>(std::fabs(t))));
    if (p >= std::numeric_limits<double>::min())
        return p;
    // Below the doubles' normal range the tail is lost on the way (1E-311 comes out as 0): taken in
    // extended precision, it keeps what a double can show of it. That is slow for many degrees of
    // freedom, so not where even a bound of the tail lies below every double: p = I_x(n/2 - 1, 1/2) with
    // x = (n - 2) / (n - 2 + t²) is at most x^(n/2 - 1) / √(1 - x), and e^-746 rounds to 0.
    const long double squared = t * t;
    const long double logBound =
        -(degrees / 2) * std::log1p(squared / degrees) - std::log(squared / (degrees + squared)) / 2;
    if (logBound < -746)
        return 0;
    const boost::math::students_t_distribution<long double, Quiet> extended(degrees);
    return static_cast<double>(2 * boost::math::cdf(boost::math::complement(extended, std::fabs(t))));
}

namespace {

// Sorts on every worker: each sorts a run of the elements, then runs are merged two by two, each merge
// on a worker of its own (std::sort alone takes seconds on the millions of pairs of a wide table). The
// comparisons look at progress now and then, so that a cancel does not wait for the sort.
template <typename T, typename Compare>
void parallelSort(std::vector<T>& items, Compare compare, Progress* progress)
{
    auto less = [compare, progress, count = std::uint32_t(0)](const T& a, const T& b) mutable {
        if ((++count & 0xffff) == 0)
            checkpoint(progress);
        return compare(a, b);
    };
    const std::size_t n = items.size();
    const std::size_t runs = std::min<std::size_t>(workerCount(), std::max<std::size_t>(1, n / 65536));
    if (runs <= 1) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    std::vector<std::size_t> bounds(runs + 1);
    for (std::size_t r = 0; r <= runs; ++r)
        bounds[r] = n * r / runs;
    parallelFor(runs, n / runs, [&](std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r)
            std::sort(items.begin() + std::ptrdiff_t(bounds[r]), items.begin() + std::ptrdiff_t(bounds[r + 1]), less);
    });
    std::vector<T> buffer(n);
    for (std::size_t width = 1; width < runs; width *= 2) {
        const std::size_t merges = (runs + 2 * width - 1) / (2 * width);
        parallelFor(merges, n / merges, [&](std::size_t begin, std::size_t end) {
            for (std::size_t m = begin; m < end; ++m) {
                const std::size_t lo = bounds[2 * m * width];
                const std::size_t mid = bounds[std::min(runs, (2 * m + 1) * width)];
                const std::size_t hi = bounds[std::min(runs, (2 * m + 2) * width)];
                std::merge(items.begin() + std::ptrdiff_t(lo), items.begin() + std::ptrdiff_t(mid),
                           items.begin() + std::ptrdiff_t(mid), items.begin() + std::ptrdiff_t(hi),
                           buffer.begin() + std::ptrdiff_t(lo), less);
            }
        });
        items.swap(buffer);
    }
}

} // namespace

std::vector<double> holmAdjusted(const std::vector<double>& p, Progress* progress)
{
    // By p, then by place (the order among equal p-values does not change the result: the running
    // maximum gives them all the value of the first). Sorted as values, not through their places.
    struct Ranked
    {
        double p;
        std::uint32_t place;
    };
    std::vector<Ranked> ranked;
    for (std::size_t k = 0; k < p.size(); ++k)
        if (!std::isnan(p[k]))
            ranked.push_back(Ranked{p[k], std::uint32_t(k)});
    parallelSort(
        ranked, [](const Ranked& a, const Ranked& b) { return a.p < b.p || (a.p == b.p && a.place < b.place); },
        progress);
    std::vector<double> adjusted(p.size(), kNone);
    const std::size_t m = ranked.size();
    long double running = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const long double scaled = static_cast<long double>(m - i) * ranked[i].p;
        running = std::max(running, std::min(1.0L, scaled));
        adjusted[ranked[i].place] = static_cast<double>(running);
    }
    return adjusted;
}

std::shared_ptr<const PairListNumbers> computePairList(std::vector<ColumnValues>& columns,
                                                      const AnalysisNumbers& numbers, Progress* progress)
{
    const std::size_t pairs = numbers.pairCount();
    const std::vector<std::int32_t>& shared = *numbers.sharedRows;
    PackedReals rank = rankCorrelations(columns, numbers.colCount, shared, numbers.counts, progress);

    // The coefficient as its cell shows it; 15 significant digits tell apart as normal doubles too, so
    // the magnitude as a double (its bits, for a positive double, in the same order) orders and ties the
    // pairs exactly as the texts do. Below the doubles' normal range (a coefficient of 1E-320, say) they
    // would not, and such lists are sorted on the extended values instead.
    struct Ordered
    {
        std::uint64_t magnitude;
        std::uint32_t pair;
    };
    std::vector<Ordered> order(pairs);
    // The p-values too, in matrix order, while the coefficient is parsed anyway.
    std::vector<double> p(pairs);
    std::atomic<bool> tiny{false};
    parallelFor(pairs, 1024, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const long double r = valueOfNumberText(numbers.correlations->get(k));
            const long double extended = std::fabs(r);
            const double magnitude = static_cast<double>(extended);
            order[k] = Ordered{std::bit_cast<std::uint64_t>(magnitude), std::uint32_t(k)};
            if (extended != 0 && extended < std::numeric_limits<double>::min())
                tiny.store(true, std::memory_order_relaxed);
            // A variable constant over the shared rows has no rank coefficient either.
            p[k] = std::isnan(rank.get(k)) ? kNone : correlationPValue(r, shared[k]);
            if ((k & 0xfff) == 0)
                checkpoint(progress);
        }
    });
    checkpoint(progress);
    if (tiny.load()) {
        std::vector<long double> magnitudes(pairs);
        parallelFor(pairs, 1024, [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                const long double r = valueOfNumberText(numbers.correlations->get(k));
                magnitudes[k] = std::isnan(r) ? HUGE_VALL : std::fabs(r);
            }
        });
        parallelSort(
            order,
            [&magnitudes](const Ordered& a, const Ordered& b) {
                const long double x = magnitudes[a.pair];
                const long double y = magnitudes[b.pair];
                return x > y || (!(y > x) && a.pair < b.pair);
            },
            progress);
    } else {
        parallelSort(
            order,
            [](const Ordered& a, const Ordered& b) {
                return a.magnitude > b.magnitude || (a.magnitude == b.magnitude && a.pair < b.pair);
            },
            progress);
    }
    checkpoint(progress);

    // The list's columns in its own order, the p-values computed there.
    auto list = std::make_shared<PairListNumbers>();
    list->pair.resize(pairs);
    list->shared.resize(pairs);
    list->correlation = PackedReals(pairs);
    list->p.resize(pairs);
    list->rank = PackedReals(pairs);
    parallelFor(pairs, 64, [&](std::size_t begin, std::size_t end) {
        for (std::size_t row = begin; row < end; ++row) {
            const std::uint32_t k = order[row].pair;
            list->pair[row] = k;
            list->shared[row] = shared[k];
            list->correlation.set(row, numbers.correlations->get(k));
            list->rank.set(row, rank.get(k));
            list->p[row] = p[k];
        }
    });
    order = {};
    p = {};
    rank = PackedReals();
    list->adjusted = holmAdjusted(list->p, progress);
    return list;
}

} // namespace rilo
