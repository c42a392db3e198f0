/*
 * Pictures sit in a list from newest to oldest, and a map holds each chart's place in it. Lookups
 * and insertions move a chart to the front; trimming takes from the back. The byte total must
 * follow every change to the list.
 */
#include "plots/ChartImageCache.h"

#include <utility>

namespace rilo {

ChartImageCache::ChartImageCache(qsizetype budgetBytes) : m_budget(budgetBytes) {}

QImage ChartImageCache::find(int chart)
{
    const auto it = m_where.find(chart);
    if (it == m_where.end())
        return {};
    // Splicing relinks the node without invalidating its iterator, so the map stays right.
    m_order.splice(m_order.begin(), m_order, it->second);
    return it->second->image;
}

void ChartImageCache::insert(int chart, QImage image)
{
    if (const auto it = m_where.find(chart); it != m_where.end()) {
        m_bytes -= it->second->image.sizeInBytes();
        m_order.erase(it->second);
        m_where.erase(it);
    }
    // Counted before the move below empties the image.
    m_bytes += image.sizeInBytes();
    m_order.push_front({chart, std::move(image)});
    m_where.emplace(chart, m_order.begin());
    trim();
}

void ChartImageCache::clear()
{
    m_where.clear();
    m_order.clear();
    m_bytes = 0;
}

void ChartImageCache::setBudget(qsizetype budgetBytes)
{
    m_budget = budgetBytes;
    trim();
}

void ChartImageCache::trim()
{
    while (m_bytes > m_budget && m_order.size() > 1) {
        const Entry& oldest = m_order.back();
        m_bytes -= oldest.image.sizeInBytes();
        // Must precede pop_back(), which destroys the entry that oldest refers to.
        m_where.erase(oldest.chart);
        m_order.pop_back();
    }
}

} // namespace rilo
