#include "analysis/RankCorrelation.h"

#include "analysis/AnalysisNumbers.h"
#include "analysis/Calc.h"
#include "analysis/ColumnValues.h"
#include "core/Parallel.h"
#include "core/Progress.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace rilo {

namespace {

__extension__ typedef __int128 Int128;

// Marks a row of a sort order whose value equals the previous row's.
constexpr std::uint32_t kTiesPrevious = 0x80000000u;
// Sorting needs about this many bytes a row; columns are ranked side by side within this much.
constexpr std::size_t kBytesPerSortedRow = 48;
constexpr std::size_t kSortBudget = std::size_t(256) << 20;

// One variable's doubled average ranks by row (0 for an unusable cell), its usable rows in value
// order, and the sum of the squared centred doubled ranks over them.
struct RankedColumn
{
    std::vector<std::uint32_t> doubled;
    std::vector<std::uint32_t> order;
    Int128 squares = 0;
};

struct Item
{
    std::uint64_t key;
    std::uint32_t row;
};

// Least significant byte first; stable, so equal keys keep their row order.
void radixSort(std::vector<Item>& items, int bits)
{
    std::vector<Item> buffer(items.size());
    for (int shift = 0; shift < bits; shift += 8) {
        std::size_t starts[257] = {};
        for (const Item& item : items)
            ++starts[((item.key >> shift) & 0xff) + 1];
        for (int b = 0; b < 256; ++b)
            starts[b + 1] += starts[b];
        for (const Item& item : items)
            buffer[starts[(item.key >> shift) & 0xff]++] = item;
        items.swap(buffer);
    }
}

// Rows of the usable cells sorted by value, each marked when it ties with the one before.
std::vector<std::uint32_t> sortedRows(const ColumnValues& column)
{
    const std::size_t rows = column.rows();
    std::vector<std::uint32_t> order;
    std::vector<std::int64_t> keys(rows);
    if (column.integerKeys(keys.data())) {
        std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
        std::int64_t highest = std::numeric_limits<std::int64_t>::min();
        std::vector<Item> items;
        for (std::size_t i = 0; i < rows; ++i) {
            if (!column.isPresent(i))
                continue;
            lowest = std::min(lowest, keys[i]);
            highest = std::max(highest, keys[i]);
        }
        for (std::size_t i = 0; i < rows; ++i)
            if (column.isPresent(i))
                items.push_back(Item{std::uint64_t(keys[i] - lowest), std::uint32_t(i)});
        keys = {};
        if (!items.empty())
            radixSort(items, std::bit_width(std::uint64_t(highest - lowest)));
        order.resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            order[i] = items[i].row | (i > 0 && items[i].key == items[i - 1].key ? kTiesPrevious : 0);
        return order;
    }
    keys = {};
    std::vector<long double> values(rows);
    column.decode(0, rows, values.data());
    for (std::size_t i = 0; i < rows; ++i)
        if (column.isPresent(i))
            order.push_back(std::uint32_t(i));
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return values[a] < values[b] || (values[a] == values[b] && a < b);
    });
    for (std::size_t i = 1; i < order.size(); ++i)
        if (values[order[i]] == values[order[i - 1] & ~kTiesPrevious])
            order[i] |= kTiesPrevious;
    return order;
}

RankedColumn rankColumn(const ColumnValues& column, bool keepOrder)
{
    RankedColumn ranked;
    ranked.order = sortedRows(column);
    const std::size_t n = ranked.order.size();
    const std::int64_t centre = std::int64_t(n) + 1;
    ranked.doubled.assign(column.rows(), 0);
    std::size_t start = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        if (i < n && (ranked.order[i] & kTiesPrevious))
            continue;
        // Positions start … i − 1 share ranks start + 1 … i, on average (start + 1 + i) / 2.
        const auto doubled = std::uint32_t(start + 1 + i);
        for (std::size_t j = start; j < i; ++j)
            ranked.doubled[ranked.order[j] & ~kTiesPrevious] = doubled;
        const std::int64_t d = std::int64_t(doubled) - centre;
        ranked.squares += Int128(i - start) * Int128(d * d);
        start = i;
    }
    if (!keepOrder)
        ranked.order = {};
    return ranked;
}

// The doubled ranks of a variable over the rows its partner can use too (partnerPresence), from its sort
// order: take(row, rank) for each such row; returns the sum of the squared ranks centred on centre.
template <typename Take>
Int128 restrictedRanks(const RankedColumn& column, const std::uint64_t* partnerPresence, std::int64_t centre,
                       Take&& take)
{
    const std::uint32_t* order = column.order.data();
    const std::size_t n = column.order.size();
    auto kept = [&](std::uint32_t row) { return (partnerPresence[row / 64] >> (row % 64)) & 1; };
    std::int64_t taken = 0;
    Int128 squares = 0;
    for (std::size_t i = 0; i < n;) {
        if (i + 1 == n || !(order[i + 1] & kTiesPrevious)) {
            const std::uint32_t row = order[i] & ~kTiesPrevious;
            ++i;
            if (!kept(row))
                continue;
            const std::int64_t doubled = 2 * taken + 2;
            ++taken;
            take(row, doubled);
            const std::int64_t d = doubled - centre;
            squares += d * d;
            continue;
        }
        std::size_t end = i + 1;
        while (end < n && (order[end] & kTiesPrevious))
            ++end;
        std::int64_t shared = 0;
        for (std::size_t j = i; j < end; ++j)
            shared += std::int64_t(kept(order[j] & ~kTiesPrevious));
        const std::int64_t doubled = 2 * taken + shared + 1;
        for (std::size_t j = i; j < end; ++j) {
            const std::uint32_t row = order[j] & ~kTiesPrevious;
            if (kept(row))
                take(row, doubled);
        }
        taken += shared;
        const std::int64_t d = doubled - centre;
        squares += Int128(shared) * Int128(d * d);
        i = end;
    }
    return squares;
}

// Σ a_i · b_i over all rows (0 for the unusable ones), in 64-bit pieces short enough not to overflow.
Int128 dotOfRanks(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    const std::size_t rows = a.size();
    const int bits = std::bit_width(std::uint64_t(2) * rows + 2);
    const std::size_t piece = 2 * bits >= 63 ? 1 : std::size_t(1) << std::min(30, 63 - 2 * bits);
    Int128 total = 0;
    for (std::size_t start = 0; start < rows; start += piece) {
        const std::size_t end = std::min(rows, start + piece);
        std::uint64_t sum = 0;
        for (std::size_t i = start; i < end; ++i)
            sum += std::uint64_t(a[i]) * b[i];
        total += sum;
    }
    return total;
}

long double coefficient(Int128 sxy, Int128 sxx, Int128 syy)
{
    if (sxx == 0 || syy == 0)
        return std::numeric_limits<long double>::quiet_NaN();
    return static_cast<long double>(sxy) /
           std::sqrt(static_cast<long double>(sxx) * static_cast<long double>(syy));
}

} // namespace

PackedReals rankCorrelations(const std::vector<ColumnValues>& columns, int colCount,
                             const std::vector<std::int32_t>& sharedRows, const std::vector<int>& counts,
                             Progress* progress)
{
    const std::size_t variables = columns.size();
    const std::size_t pairs = sharedRows.size();
    const std::size_t rows = variables != 0 ? columns[0].rows() : 0;
    auto partnerOf = [colCount](int slot) { return std::size_t(pairPartner(slot, colCount) - 1); };
    auto sameRows = [&](std::size_t pair, std::size_t x, std::size_t y) {
        return sharedRows[pair] == counts[x] && sharedRows[pair] == counts[y];
    };

    // Only pairs whose cells are usable in different rows need the sort orders.
    bool anyMismatched = false;
    for (int pos = 1; pos <= colCount - 2 && !anyMismatched; ++pos)
        for (int slot = 0; slot < pos && !anyMismatched; ++slot)
            anyMismatched = !sameRows(pairIndex(pos, slot), std::size_t(pos - 1), partnerOf(slot));

    std::vector<RankedColumn> ranked(variables);
    const std::size_t together =
        std::max<std::size_t>(1, kSortBudget / std::max<std::size_t>(1, rows * kBytesPerSortedRow));
    for (std::size_t first = 0; first < variables; first += together) {
        const std::size_t last = std::min(variables, first + together);
        parallelFor(last - first, rows * 8, [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = first + begin; k < first + end; ++k) {
                ranked[k] = rankColumn(columns[k], anyMismatched);
                checkpoint(progress);
            }
        });
    }

    PackedReals rho(pairs);
    parallelFor(pairs, rows, [&](std::size_t begin, std::size_t end) {
        std::vector<std::uint32_t> scratch;
        MatrixCell cell = begin < end ? matrixCellOfPair(begin) : MatrixCell{1, 0};
        for (std::size_t pair = begin; pair < end; ++pair) {
            const std::size_t x = std::size_t(cell.pos - 1);
            const std::size_t y = partnerOf(cell.slot);
            if (++cell.slot == cell.pos) {
                ++cell.pos;
                cell.slot = 0;
            }
            const std::int64_t n = sharedRows[pair];
            if (n < 2) {
                rho.set(pair, std::numeric_limits<long double>::quiet_NaN());
                continue;
            }
            const std::int64_t centre = n + 1;
            if (sameRows(pair, x, y)) {
                const Int128 sxy = dotOfRanks(ranked[x].doubled, ranked[y].doubled) - Int128(n) * centre * centre;
                rho.set(pair, coefficient(sxy, ranked[x].squares, ranked[y].squares));
                continue;
            }
            if (scratch.empty())
                scratch.resize(rows);
            const Int128 sxx = restrictedRanks(ranked[x], columns[y].presence().data(), centre,
                                               [&](std::uint32_t row, std::int64_t a) { scratch[row] = std::uint32_t(a); });
            Int128 sxy = 0;
            const Int128 syy = restrictedRanks(ranked[y], columns[x].presence().data(), centre,
                                               [&](std::uint32_t row, std::int64_t b) {
                                                   sxy += (std::int64_t(scratch[row]) - centre) * (b - centre);
                                               });
            rho.set(pair, coefficient(sxy, sxx, syy));
            if ((pair & 0xff) == 0)
                checkpoint(progress);
        }
    });
    return rho;
}

} // namespace rilo
