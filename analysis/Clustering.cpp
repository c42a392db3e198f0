#include "analysis/Clustering.h"

#include "analysis/CorrelationSquare.h"
#include "core/Progress.h"

#include <cmath>
#include <numeric>

namespace rilo {

std::size_t condensedIndex(int i, int j, int n)
{
    const auto row = static_cast<std::size_t>(i);
    const auto count = static_cast<std::size_t>(n);
    return row * (2 * count - row - 1) / 2 + static_cast<std::size_t>(j - i - 1);
}

namespace {

// Clusters live in the slot of their first item, so a slot's number is also the lowest item it holds,
// and joining slots a < b leaves the result in a. Each live slot remembers its nearest later slot; the
// pair to join is then the smallest of those, found in one pass, and only the slots that pointed at a
// or b have to look again: with average linkage the joined cluster is never nearer to another slot than
// the nearer of its two parts was.
class AverageLinkage final
{
public:
    AverageLinkage(int n, std::vector<long double> distances)
        : m_n(n), m_d(std::move(distances)), m_size(static_cast<std::size_t>(n), 1),
          m_alive(static_cast<std::size_t>(n), true), m_nearest(static_cast<std::size_t>(n), -1),
          m_nearestDistance(static_cast<std::size_t>(n), 0.0L), m_next(static_cast<std::size_t>(n), -1),
          m_tail(static_cast<std::size_t>(n))
    {
        std::iota(m_tail.begin(), m_tail.end(), 0);
        for (int k = 0; k < n; ++k)
            lookAgain(k);
    }

    std::vector<int> run(Progress* progress)
    {
        for (int joins = 0; joins + 1 < m_n; ++joins) {
            if (joins % 64 == 0)
                advance(progress, joins == 0 ? 0 : 64);
            int a = -1;
            for (int k = 0; k < m_n; ++k)
                if (m_alive[idx(k)] && m_nearest[idx(k)] >= 0 &&
                    (a < 0 || m_nearestDistance[idx(k)] < m_nearestDistance[idx(a)]))
                    a = k;
            join(a, m_nearest[idx(a)]);
        }
        std::vector<int> order;
        order.reserve(static_cast<std::size_t>(m_n));
        for (int item = m_n > 0 ? 0 : -1; item >= 0; item = m_next[idx(item)])
            order.push_back(item);
        return order;
    }

private:
    static std::size_t idx(int k) { return static_cast<std::size_t>(k); }
    long double& d(int i, int j) { return i < j ? m_d[condensedIndex(i, j, m_n)] : m_d[condensedIndex(j, i, m_n)]; }

    void lookAgain(int k)
    {
        int best = -1;
        long double bestDistance = 0;
        for (int j = k + 1; j < m_n; ++j)
            if (m_alive[idx(j)] && (best < 0 || d(k, j) < bestDistance)) {
                best = j;
                bestDistance = d(k, j);
            }
        m_nearest[idx(k)] = best;
        m_nearestDistance[idx(k)] = bestDistance;
    }

    void join(int a, int b)
    {
        const long double sa = m_size[idx(a)];
        const long double sb = m_size[idx(b)];
        for (int k = 0; k < m_n; ++k)
            if (m_alive[idx(k)] && k != a && k != b)
                d(k, a) = (sa * d(k, a) + sb * d(k, b)) / (sa + sb);
        m_alive[idx(b)] = false;
        m_size[idx(a)] += m_size[idx(b)];
        m_next[idx(m_tail[idx(a)])] = b;
        m_tail[idx(a)] = m_tail[idx(b)];

        for (int k = 0; k < b; ++k) {
            if (!m_alive[idx(k)])
                continue;
            if (k == a || m_nearest[idx(k)] == a || m_nearest[idx(k)] == b) {
                lookAgain(k);
            } else if (k < a) {
                const long double joined = d(k, a);
                if (joined < m_nearestDistance[idx(k)] ||
                    (joined == m_nearestDistance[idx(k)] && a < m_nearest[idx(k)])) {
                    m_nearest[idx(k)] = a;
                    m_nearestDistance[idx(k)] = joined;
                }
            }
        }
    }

    int m_n;
    std::vector<long double> m_d;
    std::vector<long double> m_size;
    std::vector<bool> m_alive;
    std::vector<int> m_nearest;
    std::vector<long double> m_nearestDistance;
    // The items of each cluster as a chain from its slot.
    std::vector<int> m_next;
    std::vector<int> m_tail;
};

} // namespace

std::vector<int> averageLinkageOrder(int n, std::vector<long double> distances, Progress* progress)
{
    if (n <= 0)
        return {};
    return AverageLinkage(n, std::move(distances)).run(progress);
}

std::vector<int> correlationClusterOrder(const CorrelationSquare& square, Progress* progress)
{
    const int n = square.variableCount();
    std::vector<long double> distances(n > 1 ? static_cast<std::size_t>(n) * static_cast<std::size_t>(n - 1) / 2
                                             : 0);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const long double r = square.value(i, j);
            distances[condensedIndex(i, j, n)] = std::isnan(r) ? 1.0L : 1.0L - std::fmin(1.0L, std::fabs(r));
        }
    checkpoint(progress);
    return averageLinkageOrder(n, std::move(distances), progress);
}

} // namespace rilo
