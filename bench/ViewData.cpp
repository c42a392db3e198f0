/*
 * Makes repeatable correlation data for the benchmarks. A seeded generator fills a triangular text
 * grid; SyntheticPairs reads such a grid back, derives its statistics from the written
 * coefficients and sorts them once in its constructor, so that later reads only look up and
 * format. Both walk the triangle alike: row pos holds slots 0 to pos − 1, and pairPartner gives
 * the other variable of a slot, counted from 1.
 */
#include "bench/ViewData.h"

#include "analysis/Calc.h"
#include "analysis/NumberText.h"
#include "table/TextGrid.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace rilo::bench {

std::shared_ptr<TextGrid> syntheticCorrelation(int variables, unsigned seed, const std::vector<QString>& names)
{
    // Every draw below comes from this one generator, so changing the order of the draws, or of
    // the coefficient calls, changes the grid a seed gives.
    std::mt19937 random(seed);
    // One group per five variables, kept within 2 to 8: 4 variables give 2 groups, 30 give 6, 300
    // give 8.
    const int groups = std::max(2, std::min(8, variables / 5));
    std::vector<int> groupOf(static_cast<std::size_t>(variables));
    for (int v = 0; v < variables; ++v)
        groupOf[static_cast<std::size_t>(v)] = v % groups;
    std::shuffle(groupOf.begin(), groupOf.end(), random);
    // Each group has its own strength and its own sign towards group 0, so both colours show up.
    std::vector<double> strength(static_cast<std::size_t>(groups));
    std::vector<double> sign(static_cast<std::size_t>(groups));
    std::uniform_real_distribution<double> strengths(0.45, 0.9);
    for (int g = 0; g < groups; ++g) {
        strength[static_cast<std::size_t>(g)] = strengths(random);
        sign[static_cast<std::size_t>(g)] = g % 3 == 2 ? -1.0 : 1.0;
    }
    std::normal_distribution<double> noise(0.0, 0.08);
    const auto coefficient = [&](int a, int b) {
        const int ga = groupOf[static_cast<std::size_t>(a)];
        const int gb = groupOf[static_cast<std::size_t>(b)];
        // Between groups the weaker strength counts, and an odd sum of group numbers fades it
        // further. With strengths 0.6 and 0.8, groups 0 and 2 give 0.35 × −1 × 0.6 = −0.21 before
        // noise, groups 0 and 1 only 0.042.
        double r = ga == gb ? strength[static_cast<std::size_t>(ga)]
                            : 0.35 * sign[static_cast<std::size_t>(ga)] * sign[static_cast<std::size_t>(gb)] *
                                  std::min(strength[static_cast<std::size_t>(ga)], strength[static_cast<std::size_t>(gb)]) *
                                  ((ga + gb) % 2 == 0 ? 1.0 : 0.2);
        r += noise(random);
        return std::clamp(r, -0.999, 0.999);
    };

    const int C = variables + 1;
    auto grid = std::make_shared<TextGrid>(variables, variables);
    const auto name = [&names](int column) {
        return column <= static_cast<int>(names.size()) ? names[static_cast<std::size_t>(column - 1)]
                                                        : QStringLiteral("v%1").arg(column, 3, 10, QLatin1Char('0'));
    };
    for (int pos = 1; pos <= C - 2; ++pos) {
        grid->setCell(0, pos, name(pos));
        for (int slot = 0; slot < pos; ++slot)
            grid->setCell(slot + 1, pos,
                          formatNumber(static_cast<long double>(coefficient(pos - 1, pairPartner(slot, C) - 1))));
    }
    for (int slot = 0; slot <= C - 3; ++slot)
        grid->setCell(slot + 1, 0, name(pairPartner(slot, C)));
    return grid;
}

SyntheticPairs::SyntheticPairs(const GridSource& correlation, int n) : m_n(n)
{
    const int variables = correlation.colCount();
    const int C = variables + 1;
    std::string scratch;
    m_names.resize(static_cast<std::size_t>(C));
    for (int pos = 1; pos <= C - 2; ++pos)
        m_names[static_cast<std::size_t>(pos)] = std::string(correlation.cellText(0, pos, scratch));
    // The last variable has no row of its own, so its name comes from the heading of slot 0. Index
    // 0 of m_names stays empty.
    if (C >= 3)
        m_names[static_cast<std::size_t>(C - 1)] = std::string(correlation.cellText(1, 0, scratch));
    std::vector<long double> values;
    for (int pos = 1; pos <= C - 2; ++pos)
        for (int slot = 0; slot < pos; ++slot) {
            Pair pair;
            pair.x = pairPartner(slot, C);
            pair.y = pos;
            pair.r = std::string(correlation.cellText(slot + 1, pos, scratch));
            const long double r = parseNumber(pair.r);
            // The cap keeps atanh finite when |r| is written as 1, and n must be at least 3 for a
            // real square root. For r = 0.1 and n = 1000, z is about 3.17 and the two-sided p
            // about 0.0015.
            const long double z = std::atanh(std::min(0.999999L, std::fabs(r))) * std::sqrt(static_cast<long double>(n - 3));
            pair.p = std::erfc(z / std::sqrt(2.0L));
            pair.rho = r * 0.97L;
            m_pairs.push_back(std::move(pair));
            values.push_back(std::fabs(r));
        }
    // Sorts indices because values runs parallel to the unsorted m_pairs; equal |r| keep their
    // grid order.
    std::vector<std::size_t> order(m_pairs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] > values[b]; });
    std::vector<Pair> sorted;
    sorted.reserve(m_pairs.size());
    for (std::size_t at : order)
        sorted.push_back(std::move(m_pairs[at]));
    m_pairs = std::move(sorted);

    // Holm: the k-th smallest p times (m − k + 1), made monotone, at most 1.
    std::vector<std::size_t> byP(m_pairs.size());
    std::iota(byP.begin(), byP.end(), 0);
    std::stable_sort(byP.begin(), byP.end(), [&](std::size_t a, std::size_t b) { return m_pairs[a].p < m_pairs[b].p; });
    long double running = 0;
    const auto m = static_cast<long double>(m_pairs.size());
    for (std::size_t k = 0; k < byP.size(); ++k) {
        // k counts from 0 here. For p of 0.01, 0.03 and 0.04 the products are 0.03, 0.06 and 0.04,
        // and the running maximum lifts the last to 0.06.
        running = std::max(running, std::min(1.0L, (m - static_cast<long double>(k)) * m_pairs[byP[k]].p));
        m_pairs[byP[k]].holm = running;
    }
}

// Names and r are views into this object, while computed numbers are views into scratch and last
// only until it is changed. col must be 0 to 6.
std::string_view SyntheticPairs::cellText(int col, int row, std::string& scratch) const
{
    static const char* const headings[] = {"変数1", "変数2", "n", "相関係数", "p値", "補正p値", "順位相関"};
    if (row == 0)
        return headings[col];
    const Pair& pair = m_pairs[static_cast<std::size_t>(row - 1)];
    switch (col) {
    case 0:
        return m_names[static_cast<std::size_t>(pair.y)];
    case 1:
        return m_names[static_cast<std::size_t>(pair.x)];
    case 2:
        return scratch = formatCount(m_n);
    case 3:
        return pair.r;
    case 4:
        return scratch = formatNumber(pair.p);
    case 5:
        return scratch = formatNumber(pair.holm);
    default:
        return scratch = formatNumber(pair.rho);
    }
}

// listRow starts at 1, as row 0 is the heading and has no pair.
std::pair<int, int> SyntheticPairs::pairColumns(int listRow) const
{
    const Pair& pair = m_pairs[static_cast<std::size_t>(listRow - 1)];
    return {pair.x, pair.y};
}

// The returned function holds a share of the list, which therefore lives as long as the function
// does.
PairColumns columnsOf(std::shared_ptr<const SyntheticPairs> pairs)
{
    return [pairs](int listRow) { return pairs->pairColumns(listRow); };
}

} // namespace rilo::bench
