/*
 * Maps pairs of variables onto the cells of a triangular grid and answers for a pair in either
 * order. Construction only fixes the number of variables. Texts are read from the grid on each
 * call, while coefficients come from one condensed array that the first request fills and copies
 * of the object share.
 */
#include "analysis/CorrelationSquare.h"

#include "analysis/Clustering.h"
#include "analysis/NumberKey.h"
#include "core/Parallel.h"
#include "table/TextGrid.h"

#include <algorithm>

namespace rilo {

CorrelationSquare::CorrelationSquare() : m_values(std::make_shared<Values>()) {}

CorrelationSquare::CorrelationSquare(std::shared_ptr<const GridSource> correlation)
    : m_grid(std::move(correlation)), m_values(std::make_shared<Values>())
{
    if (m_grid)
        m_count = std::max(0, std::min(m_grid->colCount(), m_grid->rowCount()));
}

const std::vector<double>& CorrelationSquare::values() const
{
    // Copies share the flag along with the array, so one parse serves them all. Threads arriving
    // meanwhile wait here, and a parse that throws leaves the flag unset, so the next caller tries
    // again.
    std::call_once(m_values->parsed, [this] {
        if (m_count < 2)
            return;
        std::vector<double>& values = m_values->values;
        values.resize(static_cast<std::size_t>(m_count) * static_cast<std::size_t>(m_count - 1) / 2);
        parallelFor(static_cast<std::size_t>(m_count), static_cast<std::size_t>(m_count) * 100,
                    [&](std::size_t begin, std::size_t end) {
                        // Each block of rows has its own scratch buffer and each pair its own
                        // element, so the blocks write without a lock.
                        std::string scratch;
                        for (int a = static_cast<int>(begin); a < static_cast<int>(end); ++a)
                            for (int b = a + 1; b < m_count; ++b) {
                                const Cell cell = cellOf(a, b, m_count);
                                values[condensedIndex(a, b, m_count)] =
                                    numberKey(m_grid->cellText(cell.col, cell.row, scratch));
                            }
                    });
    });
    return m_values->values;
}

QString CorrelationSquare::name(int variable) const
{
    if (variable < 0 || variable >= m_count)
        return {};
    std::string scratch;
    // Data column v = variable + 1 heads row v; the last one, C − 1 = m_count, only heads slot 0.
    if (variable + 1 < m_count)
        return fromGridText(m_grid->cellText(0, variable + 1, scratch));
    // A lone variable has no slot column to take a heading from, so its name is empty.
    return m_count >= 2 ? fromGridText(m_grid->cellText(1, 0, scratch)) : QString();
}

CorrelationSquare::Cell CorrelationSquare::cellOf(int a, int b, int variableCount)
{
    // In data columns: the last one (C − 1 = variableCount) is slot 0 of every row; any other pair sits
    // in the row of the later variable, in the slot of the earlier one.
    const int first = std::min(a, b) + 1;
    const int second = std::max(a, b) + 1;
    // With 4 variables, the pair (0, 2) gives first 1 and second 3 and lies in column 2, row 3;
    // the pair (0, 3) gives second 4 and lies in column 1, row 1.
    if (second == variableCount)
        return {1, first};
    return {first + 1, second};
}

QString CorrelationSquare::text(int a, int b) const
{
    if (a == b)
        return QStringLiteral("1");
    const Cell cell = cellOf(a, b, m_count);
    std::string scratch;
    return fromGridText(m_grid->cellText(cell.col, cell.row, scratch));
}

double CorrelationSquare::value(int a, int b) const
{
    // The array has no element for the diagonal, so equal indices must be answered before slotOf
    // is reached.
    if (a == b)
        return 1.0;
    return values()[slotOf(a, b)];
}

std::size_t CorrelationSquare::slotOf(int a, int b) const
{
    return a < b ? condensedIndex(a, b, m_count) : condensedIndex(b, a, m_count);
}

} // namespace rilo
