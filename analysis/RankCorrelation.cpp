#include "analysis/RankCorrelation.h"

#include "analysis/AnalysisNumbers.h"
#include "analysis/Calc.h"
#include "analysis/ColumnValues.h"
#include "core/Parallel.h"
#include "core/Progress.h"

#include <algorithm>
#include <array>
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

// One variable's doubled average ranks by row (0 for an unusable cell), the sum of their squares
// centred over the usable rows, and (when some pair needs it) where each row's tie group starts in
// value order: the group of a row spans start … doubled − start − 2.
struct RankedColumn
{
    std::vector<std::uint32_t> doubled;
    std::vector<std::uint32_t> start;
    Int128 squares = 0;
};

// Buffers one thread sorts in, kept from column to column.
struct SortScratch
{
    std::vector<std::uint64_t> items;
    std::vector<std::uint64_t> buffer;
    std::vector<std::uint32_t> counts;
};

// Least significant digit first over bits [shift, shift + bits) of each item, a byte at a time (more
// buckets than that scatter to more places than the caches hold); stable,
// so equal keys keep their row order.
void radixSort(std::vector<std::uint64_t>& items, std::size_t n, int shift, int bits, std::vector<std::uint64_t>& buffer)
{
    constexpr int kDigit = 8;
    constexpr std::size_t kBuckets = std::size_t(1) << kDigit;
    if (buffer.size() < n)
        buffer.resize(n);
    for (int done = 0; done < bits; done += kDigit) {
        const int at = shift + done;
        std::vector<std::size_t> starts(kBuckets + 1, 0);
        for (std::size_t i = 0; i < n; ++i)
            ++starts[((items[i] >> at) & (kBuckets - 1)) + 1];
        for (std::size_t b = 0; b < kBuckets; ++b)
            starts[b + 1] += starts[b];
        for (std::size_t i = 0; i < n; ++i)
            buffer[starts[(items[i] >> at) & (kBuckets - 1)]++] = items[i];
        items.swap(buffer);
    }
}

// Rows of the usable cells sorted by value, each marked when it ties with the one before.
std::vector<std::uint32_t> sortedRows(const ColumnValues& column, SortScratch& scratch)
{
    const std::size_t rows = column.rows();
    std::vector<std::uint32_t> order;
    if (scratch.items.size() < rows)
        scratch.items.resize(rows);
    auto* keys = reinterpret_cast<std::int64_t*>(scratch.items.data());
    if (column.integerKeys(keys)) {
        std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
        std::int64_t highest = std::numeric_limits<std::int64_t>::min();
        for (std::size_t i = 0; i < rows; ++i) {
            if (column.isPresent(i)) {
                lowest = std::min(lowest, keys[i]);
                highest = std::max(highest, keys[i]);
            }
        }
        const auto range = std::uint64_t(highest) - std::uint64_t(lowest);
        if (lowest <= highest && range >> 32 == 0) {
            // Key above, row below: one word a row, sorted by its upper half. Rows are taken in order,
            // so each word is written no later than the key it is made from is read.
            std::size_t n = 0;
            for (std::size_t i = 0; i < rows; ++i) {
                if (column.isPresent(i))
                    scratch.items[n++] = (std::uint64_t(keys[i] - lowest) << 32) | i;
            }
            radixSort(scratch.items, n, 32, std::bit_width(range), scratch.buffer);
            order.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                const bool ties = i > 0 && scratch.items[i] >> 32 == scratch.items[i - 1] >> 32;
                order[i] = std::uint32_t(scratch.items[i]) | (ties ? kTiesPrevious : 0);
            }
            return order;
        }
    }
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

// Ranks without sorting, when the column has integer keys over a range not much wider than its rows:
// a row's group starts after the rows with smaller keys and holds the rows with its key.
bool rankByCounting(const ColumnValues& column, bool withStarts, SortScratch& scratch, RankedColumn& ranked)
{
    const std::size_t rows = column.rows();
    if (scratch.items.size() < rows)
        scratch.items.resize(rows);
    auto* keys = reinterpret_cast<std::int64_t*>(scratch.items.data());
    if (!column.integerKeys(keys))
        return false;
    std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
    std::int64_t highest = std::numeric_limits<std::int64_t>::min();
    std::size_t n = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        if (column.isPresent(i)) {
            lowest = std::min(lowest, keys[i]);
            highest = std::max(highest, keys[i]);
            ++n;
        }
    }
    const std::size_t countsLimit = std::max<std::size_t>(std::size_t(1) << 16, 4 * n);
    if (n == 0 || std::uint64_t(highest) - std::uint64_t(lowest) >= countsLimit)
        return n == 0;
    const std::size_t range = std::size_t(std::uint64_t(highest) - std::uint64_t(lowest)) + 1;
    // before[k]: the usable rows whose key is below lowest + k (before[range] = n).
    std::vector<std::uint32_t>& before = scratch.counts;
    before.assign(range + 1, 0);
    for (std::size_t i = 0; i < rows; ++i)
        if (column.isPresent(i))
            ++before[std::size_t(keys[i] - lowest) + 1];
    const std::int64_t centre = std::int64_t(n) + 1;
    for (std::size_t k = 0; k < range; ++k) {
        const std::uint32_t count = before[k + 1];
        before[k + 1] = before[k] + count;
        const std::int64_t d = std::int64_t(before[k]) + std::int64_t(before[k + 1]) + 1 - centre;
        ranked.squares += Int128(count) * Int128(d * d);
    }
    for (std::size_t i = 0; i < rows; ++i) {
        if (!column.isPresent(i))
            continue;
        const std::size_t k = std::size_t(keys[i] - lowest);
        ranked.doubled[i] = before[k] + before[k + 1] + 1;
        if (withStarts)
            ranked.start[i] = before[k];
    }
    return true;
}

RankedColumn rankColumn(const ColumnValues& column, bool withStarts, SortScratch& scratch)
{
    RankedColumn ranked;
    ranked.doubled.assign(column.rows(), 0);
    if (withStarts)
        ranked.start.assign(column.rows(), 0);
    if (rankByCounting(column, withStarts, scratch, ranked))
        return ranked;
    const std::vector<std::uint32_t> order = sortedRows(column, scratch);
    const std::size_t n = order.size();
    const std::int64_t centre = std::int64_t(n) + 1;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        if (i < n && (order[i] & kTiesPrevious))
            continue;
        // Positions start … i − 1 share ranks start + 1 … i, on average (start + 1 + i) / 2.
        const auto doubled = std::uint32_t(start + 1 + i);
        for (std::size_t j = start; j < i; ++j) {
            const std::uint32_t row = order[j] & ~kTiesPrevious;
            ranked.doubled[row] = doubled;
            if (withStarts)
                ranked.start[row] = std::uint32_t(start);
        }
        const std::int64_t d = std::int64_t(doubled) - centre;
        ranked.squares += Int128(i - start) * Int128(d * d);
        start = i;
    }
    return ranked;
}

constexpr std::array<std::uint8_t, 256> makeByteCounts()
{
    std::array<std::uint8_t, 256> counts{};
    for (int b = 0; b < 256; ++b)
        counts[std::size_t(b)] = std::uint8_t(std::popcount(unsigned(b)));
    return counts;
}

constexpr std::array<std::uint8_t, 256> kBitsInByte = makeByteCounts();

// Which positions of a variable's value order hold rows its partner lacks, and how many such positions
// lie before every eighth: a bit and a count per eight positions, small enough to stay in the cache
// while every shared row asks it. Each dropped row takes a position of its own inside its tie group.
template <typename Count> class DroppedPositions final
{
public:
    void build(const RankedColumn& column, const std::uint64_t* own, const std::uint64_t* partner,
               std::size_t words, std::size_t n)
    {
        const std::size_t bytes = n / 8 + 1;
        m_bits.assign(bytes, 0);
        for (std::size_t w = 0; w < words; ++w) {
            for (std::uint64_t bits = own[w] & ~partner[w]; bits != 0; bits &= bits - 1) {
                const std::size_t row = w * 64 + std::size_t(std::countr_zero(bits));
                std::size_t p = column.start[row];
                while ((m_bits[p / 8] >> (p % 8)) & 1)
                    ++p;
                m_bits[p / 8] = std::uint8_t(m_bits[p / 8] | (1u << (p % 8)));
            }
        }
        m_before.resize(bytes);
        Count total = 0;
        for (std::size_t b = 0; b < bytes; ++b) {
            m_before[b] = total;
            total = Count(total + kBitsInByte[m_bits[b]]);
        }
    }

    // Dropped positions before position p.
    std::int64_t before(std::size_t p) const
    {
        return std::int64_t(m_before[p / 8]) + kBitsInByte[m_bits[p / 8] & ((1u << (p % 8)) - 1)];
    }

    // The doubled rank of a shared row over the shared rows alone, centred: its group starts and ends as
    // many positions earlier as dropped rows lie before its start and its end (a group of one is the row
    // itself, with nothing dropped inside).
    std::int64_t restrictedRank(std::uint32_t doubled, std::uint32_t start, std::int64_t centre) const
    {
        const std::int64_t atStart = before(start);
        const std::int64_t dropped = doubled == 2 * start + 2 ? 2 * atStart : atStart + before(doubled - start - 1);
        return std::int64_t(doubled) - dropped - centre;
    }

private:
    std::vector<std::uint8_t> m_bits;
    std::vector<Count> m_before;
};

struct RankSums
{
    Int128 xy = 0;
    Int128 xx = 0;
    Int128 yy = 0;
};

// The centred sums of the ranks over the rows both variables can use, for a pair whose variables are
// usable in different rows.
template <typename Count>
RankSums restrictedSums(const RankedColumn& rx, const RankedColumn& ry, const std::uint64_t* px,
                        const std::uint64_t* py, std::size_t words, std::size_t nx, std::size_t ny,
                        std::int64_t centre, DroppedPositions<Count>& droppedX, DroppedPositions<Count>& droppedY)
{
    droppedX.build(rx, px, py, words, nx);
    droppedY.build(ry, py, px, words, ny);
    const std::uint32_t* dx = rx.doubled.data();
    const std::uint32_t* sx = rx.start.data();
    const std::uint32_t* dy = ry.doubled.data();
    const std::uint32_t* sy = ry.start.data();
    RankSums sums;
    for (std::size_t w = 0; w < words; ++w) {
        // One word's rows at most: 64 products of at most n² each fit 64 bits.
        std::int64_t xy = 0;
        std::int64_t xx = 0;
        std::int64_t yy = 0;
        for (std::uint64_t bits = px[w] & py[w]; bits != 0; bits &= bits - 1) {
            const std::size_t row = w * 64 + std::size_t(std::countr_zero(bits));
            const std::int64_t a = droppedX.restrictedRank(dx[row], sx[row], centre);
            const std::int64_t b = droppedY.restrictedRank(dy[row], sy[row], centre);
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        sums.xy += xy;
        sums.xx += xx;
        sums.yy += yy;
    }
    return sums;
}

// Scratch of one thread for the pairs whose variables are usable in different rows.
struct RestrictedScratch
{
    DroppedPositions<std::uint16_t> shortX;
    DroppedPositions<std::uint16_t> shortY;
    DroppedPositions<std::uint32_t> longX;
    DroppedPositions<std::uint32_t> longY;
};

// Σ a_i · b_i over all rows (0 for the unusable ones), in 64-bit pieces short enough not to overflow.
Int128 dotOfRanks(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    const std::size_t rows = a.size();
    const int bits = std::bit_width(std::uint64_t(2) * rows + 2);
    const std::size_t piece = 2 * bits >= 61 ? 4 : std::size_t(1) << std::min(30, 62 - 2 * bits);
    Int128 total = 0;
    for (std::size_t start = 0; start < rows; start += piece) {
        const std::size_t end = std::min(rows, start + piece);
        std::uint64_t sums[4] = {};
        std::size_t i = start;
        for (; i + 4 <= end; i += 4)
            for (int j = 0; j < 4; ++j)
                sums[j] += std::uint64_t(a[i + j]) * b[i + j];
        for (; i < end; ++i)
            sums[0] += std::uint64_t(a[i]) * b[i];
        for (std::uint64_t sum : sums)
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

    // Only pairs whose cells are usable in different rows need the tie groups' starts.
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
            SortScratch scratch;
            for (std::size_t k = first + begin; k < first + end; ++k) {
                ranked[k] = rankColumn(columns[k], anyMismatched, scratch);
                checkpoint(progress);
            }
        });
    }

    PackedReals rho(pairs);
    parallelFor(pairs, rows, [&](std::size_t begin, std::size_t end) {
        RestrictedScratch scratch;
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
            const std::size_t words = columns[x].presence().size();
            const std::uint64_t* px = columns[x].presence().data();
            const std::uint64_t* py = columns[y].presence().data();
            const auto nx = std::size_t(counts[x]);
            const auto ny = std::size_t(counts[y]);
            // Small counts of dropped rows keep the tables small enough for the cache.
            const RankSums sums =
                std::max(nx, ny) - std::size_t(n) < 0xffff
                    ? restrictedSums(ranked[x], ranked[y], px, py, words, nx, ny, centre, scratch.shortX,
                                     scratch.shortY)
                    : restrictedSums(ranked[x], ranked[y], px, py, words, nx, ny, centre, scratch.longX,
                                     scratch.longY);
            rho.set(pair, coefficient(sums.xy, sums.xx, sums.yy));
            if ((pair & 0xff) == 0)
                checkpoint(progress);
        }
    });
    return rho;
}

} // namespace rilo
