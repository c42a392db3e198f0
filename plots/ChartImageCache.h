#pragma once

#include <QImage>

#include <cstddef>
#include <list>
#include <unordered_map>

namespace rilo {

// The pictures of the charts painted last, by chart index, within a budget of bytes: once the user has
// scrolled through a matrix of thousands of charts, only those seen most recently keep theirs.
class ChartImageCache final
{
public:
    static constexpr qsizetype kDefaultBudget = qsizetype{64} << 20;

    explicit ChartImageCache(qsizetype budgetBytes = kDefaultBudget);

    // The picture of the chart, made the most recent; null when there is none.
    QImage find(int chart);
    // Keeps the picture as the most recent one and drops the oldest ones beyond the budget (never the
    // one just added, so a single picture larger than the budget still shows).
    void insert(int chart, QImage image);
    void clear();

    void setBudget(qsizetype budgetBytes);
    qsizetype budget() const { return m_budget; }
    qsizetype bytes() const { return m_bytes; }
    std::size_t size() const { return m_order.size(); }
    bool contains(int chart) const { return m_where.count(chart) != 0; }

private:
    void trim();

    struct Entry
    {
        int chart;
        QImage image;
    };
    using Order = std::list<Entry>;
    qsizetype m_budget;
    qsizetype m_bytes = 0;
    Order m_order;
    std::unordered_map<int, Order::iterator> m_where;
};

} // namespace rilo
