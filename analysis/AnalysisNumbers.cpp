#include "analysis/AnalysisNumbers.h"

#include "analysis/Calc.h"
#include "analysis/ColumnValues.h"
#include "analysis/NumberText.h"
#include "analysis/PairList.h"
#include "core/Failure.h"
#include "core/Parallel.h"
#include "core/Progress.h"
#include "table/TextGrid.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace rilo {

namespace {

static_assert(std::numeric_limits<long double>::digits == 64, "80-bit extended precision expected");

// The share of the decoded values one thread sweeps before it moves on to the next rows, so that what it
// reads again stays in its cache.
constexpr std::size_t kTileBytes = std::size_t(512) << 10;
// Up to this many rows a pair is swept whole: its columns fit a cache as they are.
constexpr std::size_t kUntiledRows = 4096;
// Per-pair running sums kept between row blocks, at most.
constexpr std::size_t kStateBytesPerPair = 128;

// Pairs of one matrix row are swept four at a time: they share the variable of the row, so its
// deviation is loaded once for four products, and four independent sums keep the arithmetic busy.
constexpr int kGroupWidth = 4;

// Up to kGroupWidth consecutive slots of matrix row pos.
struct Group
{
    int pos = 0;
    int firstSlot = 0;
    int count = 0;
};

enum PairFlag : std::uint8_t {
    // Some row has only one of the pair's two cells usable: the coefficient is then taken over the
    // shared rows alone (their own means and deviations), which keeps it inside [-1, 1].
    kMismatched = 1,
    kCovarianceOverflow = 2,
    kSharedOverflow = 4,
};

// Running sums of one group: the covariance products, and the sums over the shared rows that the
// coefficient of a mismatched pair starts from.
struct GroupSums
{
    long double products[kGroupWidth] = {};
    long double sharedX[kGroupWidth] = {};
    long double sharedY[kGroupWidth] = {};
};

// The second sweep of a group's mismatched pairs: their shared means, and the sums over the shared
// rows of the products and squares of the deviations from them.
struct GroupMoments
{
    long double meanX[kGroupWidth] = {};
    long double meanY[kGroupWidth] = {};
    long double xy[kGroupWidth] = {};
    long double xx[kGroupWidth] = {};
    long double yy[kGroupWidth] = {};
};

// Read-only split values from row 0 of a range.
struct Split
{
    const double* high;
    const double* low;

    long double operator[](std::size_t i) const { return static_cast<long double>(high[i]) + low[i]; }
    Split from(std::size_t row) const { return Split{high + row, low + row}; }
};

// acc[j] += (x − mean x) × (y_j − mean y_j), row by row, the deviations given (0 for a missing cell, so
// the row adds nothing: a running sum that starts at +0 never becomes −0, and adding ±0 leaves it as
// it is).
template <int N> void sweepProducts(Split dx, const Split* dy, std::size_t n, long double* acc)
{
    long double a0 = acc[0];
    long double a1 = N > 1 ? acc[1] : 0.0L;
    long double a2 = N > 2 ? acc[2] : 0.0L;
    long double a3 = N > 3 ? acc[3] : 0.0L;
    const Split y0 = dy[0];
    const Split y1 = N > 1 ? dy[1] : dy[0];
    const Split y2 = N > 2 ? dy[2] : dy[0];
    const Split y3 = N > 3 ? dy[3] : dy[0];
    for (std::size_t i = 0; i < n; ++i) {
        const long double d = dx[i];
        a0 += d * y0[i];
        if constexpr (N > 1)
            a1 += d * y1[i];
        if constexpr (N > 2)
            a2 += d * y2[i];
        if constexpr (N > 3)
            a3 += d * y3[i];
    }
    acc[0] = a0;
    if constexpr (N > 1)
        acc[1] = a1;
    if constexpr (N > 2)
        acc[2] = a2;
    if constexpr (N > 3)
        acc[3] = a3;
}

// sx[j] += x where y_j's cell is usable and sy[j] += y_j where x's is, row by row over [0, n): the sums
// over the rows each pair shares, since a missing cell holds 0. A select rather than a skip keeps the
// four running sums independent of one another.
template <int N>
void sweepSharedSums(Split vx, std::array<Split, N> vy, const std::uint64_t* px,
                     std::array<const std::uint64_t*, N> py, std::size_t n, std::array<long double*, N> sx,
                     std::array<long double*, N> sy)
{
    long double x0 = *sx[0];
    long double y0 = *sy[0];
    long double x1 = N > 1 ? *sx[N - 1] : 0.0L;
    long double y1 = N > 1 ? *sy[N - 1] : 0.0L;
    for (std::size_t base = 0; base < n; base += 64) {
        const std::size_t count = std::min<std::size_t>(64, n - base);
        const std::uint64_t bx = px[base / 64];
        const std::uint64_t b0 = py[0][base / 64];
        const std::uint64_t b1 = py[N - 1][base / 64];
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t i = base + j;
            const bool hasX = (bx >> j) & 1;
            const long double x = vx[i];
            x0 += (b0 >> j) & 1 ? x : 0.0L;
            y0 += hasX ? vy[0][i] : 0.0L;
            if constexpr (N > 1) {
                x1 += (b1 >> j) & 1 ? x : 0.0L;
                y1 += hasX ? vy[N - 1][i] : 0.0L;
            }
        }
    }
    *sx[0] = x0;
    *sy[0] = y0;
    if constexpr (N > 1) {
        *sx[N - 1] = x1;
        *sy[N - 1] = y1;
    }
}

// Calls visit(i) for every row i in [0, n) whose bit is set in both presence maps, in row order.
template <typename Visit> void forSharedRows(const std::uint64_t* px, const std::uint64_t* py, std::size_t n, Visit&& visit)
{
    const std::size_t words = (n + 63) / 64;
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t bits = px[w] & py[w];
        const std::size_t base = w * 64;
        if (n - base < 64)
            bits &= (std::uint64_t(1) << (n - base)) - 1;
        if (bits == ~std::uint64_t(0)) {
            for (std::size_t i = base; i < base + 64; ++i)
                visit(i);
            continue;
        }
        while (bits != 0) {
            visit(base + std::size_t(std::countr_zero(bits)));
            bits &= bits - 1;
        }
    }
}

// The values of the data table's variables for a range of rows, as split values: the deviations from
// each variable's mean and, when some pair is mismatched, the values themselves.
class DecodedBlock final
{
public:
    DecodedBlock(std::size_t variables, std::size_t maxColumns, std::size_t rows, bool withValues)
        : m_rows(rows), m_slotOf(variables, -1), m_deviations(new double[2 * maxColumns * rows]),
          m_values(withValues ? new double[2 * maxColumns * rows] : nullptr)
    {
    }

    std::size_t rows() const { return m_rows; }
    bool hasValues() const { return m_values != nullptr; }
    void assign(std::size_t variable, int slot) { m_slotOf[variable] = slot; }
    void clear() { std::fill(m_slotOf.begin(), m_slotOf.end(), -1); }
    SplitValues deviations(std::size_t variable) { return split(m_deviations, variable); }
    SplitValues values(std::size_t variable) { return split(m_values, variable); }
    Split deviations(std::size_t variable) const { return split(m_deviations, variable); }
    Split values(std::size_t variable) const { return split(m_values, variable); }

private:
    SplitValues split(const std::unique_ptr<double[]>& store, std::size_t variable)
    {
        double* high = store.get() + 2 * std::size_t(m_slotOf[variable]) * m_rows;
        return SplitValues{high, high + m_rows};
    }
    Split split(const std::unique_ptr<double[]>& store, std::size_t variable) const
    {
        const double* high = store.get() + 2 * std::size_t(m_slotOf[variable]) * m_rows;
        return Split{high, high + m_rows};
    }

    std::size_t m_rows;
    std::vector<int> m_slotOf;
    // Not initialised: every value is decoded before a sweep reads it, and the decoding threads touch
    // the pages first rather than this one.
    std::unique_ptr<double[]> m_deviations;
    std::unique_ptr<double[]> m_values;
};

// Everything the sweeps over the pairs share.
struct PairSweep
{
    const std::vector<ColumnValues>& columns;
    const std::vector<long double>& means;
    int colCount;
    std::size_t rows;
    std::vector<std::uint8_t>& flags;
    AnalysisNumbers& out;
    Progress* progress;
    std::size_t decodeBudget;

    std::size_t variableOfSlot(int slot) const { return std::size_t(pairPartner(slot, colCount) - 1); }
    bool isMismatched(std::size_t pair) const { return (flags[pair] & kMismatched) != 0; }
    std::int32_t shared(std::size_t pair) const { return (*out.sharedRows)[pair]; }
};

// Both sums of one group over the decoded rows [begin, end) (relative to the block, which starts at
// data row blockStart + 1; both multiples of 64 but for the table's end).
void sweepGroupSums(const PairSweep& sweep, const Group& group, const DecodedBlock& block, std::size_t blockStart,
                    std::size_t begin, std::size_t end, GroupSums& sums)
{
    const std::size_t x = std::size_t(group.pos - 1);
    const std::size_t n = end - begin;
    const Split dx = block.deviations(x).from(begin);
    Split dy[kGroupWidth] = {};
    for (int j = 0; j < group.count; ++j)
        dy[j] = block.deviations(sweep.variableOfSlot(group.firstSlot + j)).from(begin);
    switch (group.count) {
    case 1:
        sweepProducts<1>(dx, dy, n, sums.products);
        break;
    case 2:
        sweepProducts<2>(dx, dy, n, sums.products);
        break;
    case 3:
        sweepProducts<3>(dx, dy, n, sums.products);
        break;
    default:
        sweepProducts<4>(dx, dy, n, sums.products);
        break;
    }
    // The sums over the shared rows of the mismatched pairs, two at a time: a sum adds x where the
    // partner's cell is usable (x itself is 0 where its own is not) and so leaves out exactly the rows
    // the pair does not share.
    const std::size_t word = (blockStart + begin) / 64;
    const std::size_t first = pairIndex(group.pos, group.firstSlot);
    const std::uint64_t* px = sweep.columns[x].presence().data() + word;
    // A block holds values only when some pair is mismatched; without them there is nothing to point at.
    const Split vx = block.hasValues() ? block.values(x).from(begin) : Split{nullptr, nullptr};
    int waiting = -1;
    for (int j = 0; j < group.count; ++j) {
        if (!sweep.isMismatched(first + std::size_t(j)))
            continue;
        if (waiting < 0) {
            waiting = j;
            continue;
        }
        const std::size_t y0 = sweep.variableOfSlot(group.firstSlot + waiting);
        const std::size_t y1 = sweep.variableOfSlot(group.firstSlot + j);
        sweepSharedSums<2>(vx, {block.values(y0).from(begin), block.values(y1).from(begin)}, px,
                           {sweep.columns[y0].presence().data() + word, sweep.columns[y1].presence().data() + word},
                           n, {&sums.sharedX[waiting], &sums.sharedX[j]}, {&sums.sharedY[waiting], &sums.sharedY[j]});
        waiting = -1;
    }
    if (waiting >= 0) {
        const std::size_t y = sweep.variableOfSlot(group.firstSlot + waiting);
        sweepSharedSums<1>(vx, {block.values(y).from(begin)}, px, {sweep.columns[y].presence().data() + word}, n,
                           {&sums.sharedX[waiting]}, {&sums.sharedY[waiting]});
    }
}

void sweepGroupMoments(const PairSweep& sweep, const Group& group, const DecodedBlock& block,
                       std::size_t blockStart, std::size_t begin, std::size_t end, GroupMoments& moments)
{
    const std::size_t x = std::size_t(group.pos - 1);
    const std::size_t word = (blockStart + begin) / 64;
    const std::size_t first = pairIndex(group.pos, group.firstSlot);
    for (int j = 0; j < group.count; ++j) {
        const std::size_t pair = first + std::size_t(j);
        if (!sweep.isMismatched(pair) || sweep.shared(pair) == 0)
            continue;
        const std::size_t y = sweep.variableOfSlot(group.firstSlot + j);
        const Split vx = block.values(x).from(begin);
        const Split vy = block.values(y).from(begin);
        const long double mx = moments.meanX[j];
        const long double my = moments.meanY[j];
        long double sxy = moments.xy[j];
        long double sxx = moments.xx[j];
        long double syy = moments.yy[j];
        forSharedRows(sweep.columns[x].presence().data() + word, sweep.columns[y].presence().data() + word,
                      end - begin, [&](std::size_t i) {
                          const long double dx = vx[i] - mx;
                          const long double dy = vy[i] - my;
                          sxy += dx * dy;
                          sxx += dx * dx;
                          syy += dy * dy;
                      });
        moments.xy[j] = sxy;
        moments.xx[j] = sxx;
        moments.yy[j] = syy;
    }
}

// After the first sweep: the covariance of every pair of the group, and the shared means the second
// sweep needs.
void finishSums(const PairSweep& sweep, const Group& group, const GroupSums& sums, GroupMoments& moments)
{
    const std::size_t first = pairIndex(group.pos, group.firstSlot);
    for (int j = 0; j < group.count; ++j) {
        const std::size_t pair = first + std::size_t(j);
        const std::int32_t n = sweep.shared(pair);
        sweep.out.covariances->set(pair, n != 0 ? sums.products[j] / n : 0.0L);
        if (sweep.isMismatched(pair) && n != 0) {
            moments.meanX[j] = sums.sharedX[j] / n;
            moments.meanY[j] = sums.sharedY[j] / n;
        }
        sweep.out.correlations->set(pair, 0.0L);
    }
}

void finishMoments(const PairSweep& sweep, const Group& group, const GroupMoments& moments)
{
    const std::size_t first = pairIndex(group.pos, group.firstSlot);
    for (int j = 0; j < group.count; ++j) {
        const std::size_t pair = first + std::size_t(j);
        if (!sweep.isMismatched(pair) || sweep.shared(pair) == 0 || moments.xx[j] == 0 || moments.yy[j] == 0)
            continue;
        // Rounding can take the quotient a hair past 1 in magnitude.
        const long double r = moments.xy[j] / std::sqrt(moments.xx[j]) / std::sqrt(moments.yy[j]);
        sweep.out.correlations->set(pair, std::clamp(r, -1.0L, 1.0L));
    }
}

// The groups of matrix rows pos whose variable lies in [xBegin, xEnd) paired with slots whose variable
// lies in [yBegin, yEnd) (variables counted from 0).
std::vector<Group> groupsOf(const PairSweep& sweep, std::size_t xBegin, std::size_t xEnd, std::size_t yBegin,
                            std::size_t yEnd)
{
    std::vector<Group> groups;
    const int lastPos = sweep.colCount - 2;
    for (std::size_t x = xBegin; x < xEnd && int(x) + 1 <= lastPos; ++x) {
        const int pos = int(x) + 1;
        Group run{pos, 0, 0};
        for (int slot = 0; slot < pos; ++slot) {
            const std::size_t y = sweep.variableOfSlot(slot);
            const bool inside = y >= yBegin && y < yEnd;
            if (inside && run.count > 0 && run.firstSlot + run.count == slot && run.count < kGroupWidth) {
                ++run.count;
                continue;
            }
            if (run.count > 0)
                groups.push_back(run);
            run = Group{pos, slot, inside ? 1 : 0};
        }
        if (run.count > 0)
            groups.push_back(run);
    }
    return groups;
}

// Decodes the given variables' rows [start, start + block.rows()) into the block; squares, when given,
// takes each variable's sum of squared deviations (the rows in order, block after block).
void decodeBlock(const PairSweep& sweep, const std::vector<std::size_t>& variables, std::size_t start,
                 std::size_t count, bool deviations, DecodedBlock& block, std::vector<long double>* squares)
{
    block.clear();
    for (std::size_t i = 0; i < variables.size(); ++i)
        block.assign(variables[i], int(i));
    parallelFor(variables.size(), count, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const std::size_t v = variables[i];
            const ColumnValues& column = sweep.columns[v];
            if (deviations) {
                long double ignored = 0;
                column.decodeDeviations(start, start + count, sweep.means[v], block.deviations(v),
                                        squares ? (*squares)[v] : ignored);
            }
            if (block.hasValues())
                column.decodeSplit(start, start + count, block.values(v));
            checkpoint(sweep.progress);
        }
    });
}

// Sweeps the groups over all rows of one decoded block that holds every row of the table; each pair is
// finished here.
void sweepWholeGroups(const PairSweep& sweep, const std::vector<Group>& groups, const DecodedBlock& block,
                      std::size_t tileRows)
{
    const std::size_t rows = sweep.rows;
    parallelFor(groups.size(), rows * kGroupWidth * 2, [&](std::size_t begin, std::size_t end) {
        if (tileRows >= rows) {
            for (std::size_t g = begin; g < end; ++g) {
                GroupSums sums;
                GroupMoments moments;
                sweepGroupSums(sweep, groups[g], block, 0, 0, rows, sums);
                finishSums(sweep, groups[g], sums, moments);
                sweepGroupMoments(sweep, groups[g], block, 0, 0, rows, moments);
                finishMoments(sweep, groups[g], moments);
                advance(sweep.progress, std::uint64_t(groups[g].count) * rows);
            }
            return;
        }
        // Row by row tile, so that the columns of these groups are read from the cache.
        std::vector<GroupSums> sums(end - begin);
        std::vector<GroupMoments> moments(end - begin);
        for (std::size_t t = 0; t < rows; t += tileRows) {
            const std::size_t tileEnd = std::min(rows, t + tileRows);
            for (std::size_t g = begin; g < end; ++g)
                sweepGroupSums(sweep, groups[g], block, 0, t, tileEnd, sums[g - begin]);
            checkpoint(sweep.progress);
        }
        for (std::size_t g = begin; g < end; ++g)
            finishSums(sweep, groups[g], sums[g - begin], moments[g - begin]);
        for (std::size_t t = 0; t < rows; t += tileRows) {
            const std::size_t tileEnd = std::min(rows, t + tileRows);
            for (std::size_t g = begin; g < end; ++g)
                sweepGroupMoments(sweep, groups[g], block, 0, t, tileEnd, moments[g - begin]);
            checkpoint(sweep.progress);
        }
        for (std::size_t g = begin; g < end; ++g) {
            finishMoments(sweep, groups[g], moments[g - begin]);
            advance(sweep.progress, std::uint64_t(groups[g].count) * rows);
        }
    });
}

std::size_t tileRowsFor(std::size_t rows, std::size_t columns, std::size_t bytesPerCell)
{
    if (rows <= kUntiledRows)
        return rows;
    const std::size_t fit = kTileBytes / std::max<std::size_t>(1, columns * bytesPerCell);
    return std::clamp<std::size_t>(fit / 64 * 64, 64, rows);
}

// The covariances and the coefficients of the mismatched pairs when every value is moderate (no sum
// can overflow, every value and deviation splits exactly), in one of three layouts: every row of every
// variable decoded at once; rows in blocks, the pairs' sums kept in between; or, for wide tables whose
// pairs' sums would not fit, every row of a panel of variables at once, panel pair by panel pair.
// Fills squares with each variable's sum of squared deviations unless secondPassDone.
void sweepModeratePairs(const PairSweep& sweep, std::vector<long double>& squares, bool& secondPassDone)
{
    const std::size_t variables = sweep.columns.size();
    const std::size_t rows = sweep.rows;
    const std::size_t pairs = sweep.out.pairCount();
    bool anyMismatched = false;
    for (std::uint8_t f : sweep.flags)
        anyMismatched = anyMismatched || (f & kMismatched) != 0;
    const std::size_t bytesPerCell = 2 * sizeof(double) * (anyMismatched ? 2 : 1);
    std::vector<std::size_t> all(variables);
    for (std::size_t v = 0; v < variables; ++v)
        all[v] = v;

    const std::size_t cellsAtOnce = sweep.decodeBudget / bytesPerCell;
    const std::size_t fullColumns = rows != 0 ? cellsAtOnce / rows : variables;
    if (fullColumns >= variables) {
        DecodedBlock block(variables, variables, rows, anyMismatched);
        decodeBlock(sweep, all, 0, rows, true, block, &squares);
        secondPassDone = true;
        sweepWholeGroups(sweep, groupsOf(sweep, 0, variables, 0, variables), block,
                         tileRowsFor(rows, variables, bytesPerCell));
        return;
    }

    if (pairs * kStateBytesPerPair > sweep.decodeBudget && fullColumns >= 2 * kGroupWidth) {
        // Panels: each pair lies in exactly one panel pair and is swept whole there.
        const std::size_t width = fullColumns / 2;
        DecodedBlock block(variables, 2 * width, rows, anyMismatched);
        for (std::size_t xb = 0; xb < variables; xb += width) {
            const std::size_t xe = std::min(variables, xb + width);
            for (std::size_t yb = 0; yb < variables; yb += width) {
                const std::size_t ye = std::min(variables, yb + width);
                const std::vector<Group> groups = groupsOf(sweep, xb, xe, yb, ye);
                if (groups.empty())
                    continue;
                std::vector<std::size_t> needed;
                for (std::size_t v = xb; v < xe; ++v)
                    needed.push_back(v);
                for (std::size_t v = yb; v < ye; ++v)
                    if (v < xb || v >= xe)
                        needed.push_back(v);
                decodeBlock(sweep, needed, 0, rows, true, block, nullptr);
                sweepWholeGroups(sweep, groups, block, tileRowsFor(rows, needed.size(), bytesPerCell));
            }
        }
        return;
    }

    // Row blocks: the sums of every pair carried from block to block.
    const std::size_t blockRows = std::max<std::size_t>(64, cellsAtOnce / variables / 64 * 64);
    const std::size_t tileRows = tileRowsFor(std::min(rows, blockRows), variables, bytesPerCell);
    const std::vector<Group> groups = groupsOf(sweep, 0, variables, 0, variables);
    std::vector<GroupSums> sums(groups.size());
    std::vector<GroupMoments> moments(anyMismatched ? groups.size() : 0);
    DecodedBlock block(variables, variables, std::min(rows, blockRows), anyMismatched);
    auto sweepBlocks = [&](bool firstSweep) {
        for (std::size_t start = 0; start < rows; start += blockRows) {
            const std::size_t count = std::min(blockRows, rows - start);
            decodeBlock(sweep, all, start, count, firstSweep, block, firstSweep ? &squares : nullptr);
            parallelFor(groups.size(), count * kGroupWidth, [&](std::size_t begin, std::size_t end) {
                for (std::size_t t = 0; t < count; t += tileRows) {
                    const std::size_t tileEnd = std::min(count, t + tileRows);
                    for (std::size_t g = begin; g < end; ++g) {
                        if (firstSweep)
                            sweepGroupSums(sweep, groups[g], block, start, t, tileEnd, sums[g]);
                        else
                            sweepGroupMoments(sweep, groups[g], block, start, t, tileEnd, moments[g]);
                    }
                    checkpoint(sweep.progress);
                }
                for (std::size_t g = begin; g < end; ++g)
                    advance(sweep.progress, std::uint64_t(groups[g].count) * count);
            });
        }
    };
    sweepBlocks(true);
    secondPassDone = true;
    GroupMoments unused;
    for (std::size_t g = 0; g < groups.size(); ++g)
        finishSums(sweep, groups[g], sums[g], anyMismatched ? moments[g] : unused);
    if (!anyMismatched)
        return;
    sweepBlocks(false);
    for (std::size_t g = 0; g < groups.size(); ++g)
        finishMoments(sweep, groups[g], moments[g]);
}

// The same results for tables with values near the ends of the range, where sums and products can
// overflow: every value kept in ten bytes and each pair swept on its own, as the rules describe it.
constexpr long double kMissing = std::numeric_limits<long double>::quiet_NaN();

// Returns the first variable whose second pass overflows, or variables when none does.
std::size_t exactSecondPass(const std::vector<PackedReals>& values, const std::vector<int>& counts,
                            const std::vector<long double>& means, std::size_t rows, std::vector<long double>& sds,
                            Progress* progress)
{
    const std::size_t variables = values.size();
    std::vector<std::uint8_t> overflow(variables, 0);
    parallelFor(variables, rows, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            long double ss = 0;
            for (std::size_t i = 0; i < rows; ++i) {
                const long double v = values[k].get(i);
                if (std::isnan(v))
                    continue;
                const long double d = v - means[k];
                ss += d * d;
            }
            // Once a difference, square or addition overflows the total stays infinite.
            if (!std::isfinite(ss))
                overflow[k] = 1;
            else
                sds[k] = counts[k] != 0 ? std::sqrt(ss / counts[k]) : 0;
            advance(progress, rows);
        }
    });
    for (std::size_t k = 0; k < variables; ++k)
        if (overflow[k])
            return k;
    return variables;
}

void exactPair(const PackedReals& xs, const PackedReals& ys, long double mx, long double my, std::size_t rows,
               std::size_t pair, std::vector<std::uint8_t>& flags, AnalysisNumbers& out)
{
    long double acc = 0;
    long double sharedSumX = 0;
    long double sharedSumY = 0;
    int n = 0;
    bool mismatched = false;
    for (std::size_t i = 0; i < rows; ++i) {
        const long double x = xs.get(i);
        const long double y = ys.get(i);
        const bool hasX = !std::isnan(x);
        const bool hasY = !std::isnan(y);
        if (!hasX || !hasY) {
            mismatched = mismatched || hasX != hasY;
            continue;
        }
        acc += (x - mx) * (y - my);
        sharedSumX += x;
        sharedSumY += y;
        ++n;
    }
    flags[pair] = mismatched ? kMismatched : 0;
    (*out.sharedRows)[pair] = n;
    out.correlations->set(pair, 0.0L);
    // An overflowing difference, product or addition leaves the total infinite or NaN for good.
    if (!std::isfinite(acc)) {
        flags[pair] |= kCovarianceOverflow;
        return;
    }
    out.covariances->set(pair, n != 0 ? acc / n : 0.0L);
    if (!mismatched || n == 0)
        return;

    const long double smx = sharedSumX / n;
    const long double smy = sharedSumY / n;
    long double sxy = 0;
    long double sxx = 0;
    long double syy = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        const long double x = xs.get(i);
        const long double y = ys.get(i);
        if (std::isnan(x) || std::isnan(y))
            continue;
        const long double dx = x - smx;
        const long double dy = y - smy;
        sxy += dx * dy;
        sxx += dx * dx;
        syy += dy * dy;
    }
    if (!std::isfinite(smx) || !std::isfinite(smy) || !std::isfinite(sxy) || !std::isfinite(sxx) ||
        !std::isfinite(syy)) {
        flags[pair] |= kSharedOverflow;
        return;
    }
    if (sxx == 0 || syy == 0)
        return;
    // Rounding can take the quotient a hair past 1 in magnitude.
    out.correlations->set(pair, std::clamp(sxy / std::sqrt(sxx) / std::sqrt(syy), -1.0L, 1.0L));
}

// Fills the standard deviations and the pair results the exact way; false when the second pass of a
// variable overflowed (noted in out).
bool exactAnalysis(const std::vector<ColumnValues>& columns, std::size_t rows, std::vector<std::uint8_t>& flags,
                   AnalysisNumbers& out, Progress* progress)
{
    const std::size_t variables = columns.size();
    std::vector<PackedReals> values(variables);
    parallelFor(variables, rows, [&](std::size_t begin, std::size_t end) {
        std::vector<long double> buffer(ColumnValues::kChunkRows);
        for (std::size_t k = begin; k < end; ++k) {
            values[k] = PackedReals(rows);
            for (std::size_t start = 0; start < rows; start += buffer.size()) {
                const std::size_t count = std::min(buffer.size(), rows - start);
                columns[k].decode(start, start + count, buffer.data());
                for (std::size_t i = 0; i < count; ++i)
                    values[k].set(start + i, columns[k].isPresent(start + i) ? buffer[i] : kMissing);
            }
            checkpoint(progress);
        }
    });
    const std::size_t failed = exactSecondPass(values, out.counts, out.means, rows, out.deviations, progress);
    if (failed < variables) {
        out.stoppedAt = AnalysisStage::SecondPass;
        out.stoppedIndex = failed;
        out.failure = messages::overflowError();
        return false;
    }
    const int C = out.colCount;
    parallelFor(out.pairCount(), rows, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const MatrixCell cell = matrixCellOfPair(k);
            const std::size_t x = std::size_t(cell.pos - 1);
            const std::size_t y = std::size_t(pairPartner(cell.slot, C) - 1);
            exactPair(values[x], values[y], out.means[x], out.means[y], rows, k, flags, out);
            advance(progress, 2 * rows);
        }
    });
    return true;
}

// The set bits of a word, counted in its registers (without a popcount instruction in the baseline
// instruction set, std::popcount is a library call).
int bitsSet(std::uint64_t word)
{
    word = word - ((word >> 1) & 0x5555555555555555ull);
    word = (word & 0x3333333333333333ull) + ((word >> 2) & 0x3333333333333333ull);
    word = (word + (word >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return int((word * 0x0101010101010101ull) >> 56);
}

// The rows both cells of every pair can use, and whether some row has only one of them.
void sharedRowsOfPairs(const std::vector<ColumnValues>& columns, int colCount, std::vector<std::uint8_t>& flags,
                       std::vector<std::int32_t>& shared, Progress* progress)
{
    const int lastPos = colCount - 2;
    parallelFor(std::size_t(std::max(0, lastPos)), columns.empty() ? 0 : columns[0].presence().size() * 8,
                [&](std::size_t begin, std::size_t end) {
                    for (std::size_t row = begin; row < end; ++row) {
                        const int pos = int(row) + 1;
                        const std::vector<std::uint64_t>& px = columns[std::size_t(pos - 1)].presence();
                        for (int slot = 0; slot < pos; ++slot) {
                            const std::vector<std::uint64_t>& py =
                                columns[std::size_t(pairPartner(slot, colCount) - 1)].presence();
                            std::int64_t n = 0;
                            std::uint64_t differ = 0;
                            for (std::size_t w = 0; w < px.size(); ++w) {
                                n += bitsSet(px[w] & py[w]);
                                differ |= px[w] ^ py[w];
                            }
                            const std::size_t pair = pairIndex(pos, slot);
                            shared[pair] = std::int32_t(n);
                            flags[pair] = differ != 0 ? kMismatched : 0;
                        }
                        checkpoint(progress);
                    }
                });
}

// The correlation of every pair that is not mismatched: the covariance as its cell shows it, divided by
// both standard deviations; "0" when one of them is 0. Notes the first pair whose covariance or
// coefficient overflowed.
void finishCorrelations(const std::vector<std::uint8_t>& flags, AnalysisNumbers& out, Progress* progress)
{
    const std::size_t pairs = out.pairCount();
    for (std::size_t k = 0; k < pairs; ++k) {
        if (flags[k] & kCovarianceOverflow) {
            out.stoppedAt = AnalysisStage::Covariance;
            out.stoppedIndex = k;
            out.failure = messages::overflowError();
            return;
        }
    }
    const int C = out.colCount;
    std::atomic<std::size_t> firstFailure{pairs};
    parallelFor(pairs, 64, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            if ((k & 0xffff) == 0)
                checkpoint(progress);
            if (flags[k] & kMismatched) {
                if (flags[k] & kSharedOverflow) {
                    std::size_t seen = firstFailure.load();
                    while (k < seen && !firstFailure.compare_exchange_weak(seen, k)) {
                    }
                    return;
                }
                continue;
            }
            const MatrixCell cell = matrixCellOfPair(k);
            const long double sdx = out.deviations[std::size_t(cell.pos - 1)];
            const long double sdy = out.deviations[std::size_t(pairPartner(cell.slot, C) - 1)];
            if (sdx == 0 || sdy == 0) {
                out.correlations->set(k, 0.0L);
                continue;
            }
            const long double r = valueOfNumberText(out.covariances->get(k)) / sdx / sdy;
            if (!std::isfinite(r)) {
                std::size_t seen = firstFailure.load();
                while (k < seen && !firstFailure.compare_exchange_weak(seen, k)) {
                }
                return;
            }
            out.correlations->set(k, r);
        }
    });
    if (firstFailure.load() < pairs) {
        out.stoppedAt = AnalysisStage::Correlation;
        out.stoppedIndex = firstFailure.load();
        out.failure = messages::overflowError();
    }
}

std::string zeroText()
{
    return std::string(1, '0');
}

} // namespace

std::size_t AnalysisNumbers::pairCount() const
{
    const std::size_t v = variableCount();
    return v > 1 ? v * (v - 1) / 2 : 0;
}

bool AnalysisNumbers::reached(AnalysisStage stage, std::size_t index) const
{
    return stoppedAt > stage || (stoppedAt == stage && index < stoppedIndex);
}

QString tableTooWideMessage()
{
    return messages::tableTooWide(kMaxAnalysisVariables);
}

std::size_t pairIndex(int pos, int slot)
{
    return std::size_t(pos - 1) * std::size_t(pos) / 2 + std::size_t(slot);
}

MatrixCell matrixCellOfPair(std::size_t pair)
{
    // Row pos starts at pair (pos − 1)·pos / 2; the square root gives pos to within one.
    auto pos = static_cast<std::size_t>((1.0 + std::sqrt(1.0 + 8.0 * static_cast<double>(pair))) / 2.0);
    while (pos > 1 && (pos - 1) * pos / 2 > pair)
        --pos;
    while (pos * (pos + 1) / 2 <= pair)
        ++pos;
    return MatrixCell{int(pos), int(pair - (pos - 1) * pos / 2)};
}

AnalysisNumbers computeAnalysis(const TextGrid& data, Progress* progress, bool withPairList, std::size_t decodeBudget)
{
    AnalysisNumbers out;
    out.colCount = data.colCount();
    const std::size_t variables = out.variableCount();
    if (variables > std::size_t(kMaxAnalysisVariables))
        throw Failure(tableTooWideMessage());
    const std::size_t rows = data.rowCount() > 1 ? std::size_t(data.rowCount() - 1) : 0;
    const std::size_t pairs = out.pairCount();
    // The work counted in cells read: two passes over every column, two over both columns of every pair.
    beginStage(progress, WorkStage::Computing, (2 * variables + 2 * pairs) * rows);

    std::vector<ColumnValues::FirstPass> first;
    std::vector<ColumnValues> columns = ColumnValues::readTable(data, first, progress);
    out.sums.assign(variables, 0);
    out.counts.assign(variables, 0);
    out.means.assign(variables, 0);
    out.deviations.assign(variables, 0);
    for (std::size_t k = 0; k < variables; ++k) {
        if (first[k].failure) {
            out.stoppedAt = AnalysisStage::FirstPass;
            out.stoppedIndex = k;
            out.failure = *first[k].failure;
            return out;
        }
        out.sums[k] = first[k].sum;
        out.counts[k] = first[k].count;
        out.means[k] = first[k].count != 0 ? first[k].sum / first[k].count : 0;
    }

    out.covariances = std::make_shared<PackedReals>(pairs);
    out.correlations = std::make_shared<PackedReals>(pairs);
    out.sharedRows = std::make_shared<std::vector<std::int32_t>>(pairs);
    std::vector<std::uint8_t> flags(pairs, 0);

    const bool moderate =
        std::all_of(columns.begin(), columns.end(), [](const ColumnValues& c) { return c.moderate(); });
    if (moderate) {
        sharedRowsOfPairs(columns, out.colCount, flags, *out.sharedRows, progress);
        std::vector<long double> squares(variables, 0);
        bool secondPassDone = false;
        const PairSweep sweep{columns, out.means, out.colCount, rows, flags, out, progress, decodeBudget};
        if (pairs > 0)
            sweepModeratePairs(sweep, squares, secondPassDone);
        if (!secondPassDone) {
            parallelFor(variables, rows, [&](std::size_t begin, std::size_t end) {
                std::vector<double> scratch(2 * ColumnValues::kChunkRows);
                for (std::size_t k = begin; k < end; ++k) {
                    for (std::size_t start = 0; start < rows; start += ColumnValues::kChunkRows) {
                        const std::size_t count = std::min(ColumnValues::kChunkRows, rows - start);
                        columns[k].decodeDeviations(start, start + count, out.means[k],
                                                    SplitValues{scratch.data(), scratch.data() + count}, squares[k]);
                    }
                    checkpoint(progress);
                }
            });
        }
        // Moderate values cannot overflow the sum of squares.
        for (std::size_t k = 0; k < variables; ++k)
            out.deviations[k] = out.counts[k] != 0 ? std::sqrt(squares[k] / out.counts[k]) : 0;
    } else if (!exactAnalysis(columns, rows, flags, out, progress)) {
        return out;
    }

    finishCorrelations(flags, out, progress);
    if (withPairList && out.stoppedAt == AnalysisStage::Complete)
        out.pairList = computePairList(columns, out, progress);
    return out;
}

namespace {

// Puts down one triangular matrix in the pair partner order: each row's heading as that row starts,
// the column headings after the last row, and stops at pair stopAt (when the stage stopped there).
template <typename CellText>
bool writeMatrix(const TextGrid& data, TextGrid& grid, std::size_t stopAt, CellText&& cellText)
{
    const int C = data.colCount();
    const int size = std::max(1, C - 1);
    grid.setRowCount(size);
    grid.setColCount(size);
    std::size_t k = 0;
    for (int pos = 1; pos <= C - 2; ++pos) {
        grid.setCell(0, pos, data.cellUtf8(pos, 0));
        for (int slot = 0; slot < pos; ++slot, ++k) {
            if (k == stopAt)
                return false;
            grid.setCell(slot + 1, pos, cellText(k));
        }
    }
    for (int slot = 0; slot <= C - 3; ++slot)
        grid.setCell(slot + 1, 0, data.cellUtf8(pairPartner(slot, C), 0));
    return true;
}

} // namespace

void writeResultTexts(const TextGrid& data, const AnalysisNumbers& numbers, TextGrid& statistics,
                      TextGrid& covariance, TextGrid& correlation)
{
    const int C = data.colCount();
    const std::size_t variables = numbers.variableCount();
    auto fail = [&]() { throw Failure(numbers.failure); };
    auto stopsAt = [&](AnalysisStage stage) {
        return numbers.stoppedAt == stage ? numbers.stoppedIndex : std::numeric_limits<std::size_t>::max();
    };

    statistics.compact();
    covariance.compact();
    correlation.compact();
    statistics.resize(C, 5);
    for (int c = 1; c < C; ++c)
        statistics.setCell(c, 0, data.cellUtf8(c, 0));
    statistics.setCell(0, 1, QStringLiteral("合計"));
    statistics.setCell(0, 2, QStringLiteral("個数"));
    statistics.setCell(0, 3, QStringLiteral("平均"));
    statistics.setCell(0, 4, QStringLiteral("標準偏差"));
    for (std::size_t k = 0; k < variables; ++k) {
        if (k == stopsAt(AnalysisStage::FirstPass))
            fail();
        const int c = int(k) + 1;
        statistics.setCell(c, 1, formatNumber(numbers.sums[k]));
        statistics.setCell(c, 2, formatCount(numbers.counts[k]));
        statistics.setCell(c, 3, formatNumber(numbers.means[k]));
    }
    for (std::size_t k = 0; k < variables; ++k) {
        if (k == stopsAt(AnalysisStage::SecondPass))
            fail();
        statistics.setCell(int(k) + 1, 4, formatNumber(numbers.deviations[k]));
    }
    const auto& shared = *numbers.sharedRows;
    if (!writeMatrix(data, covariance, stopsAt(AnalysisStage::Covariance), [&](std::size_t k) {
            return shared[k] != 0 ? formatNumber(numbers.covariances->get(k)) : zeroText();
        }))
        fail();
    if (!writeMatrix(data, correlation, stopsAt(AnalysisStage::Correlation),
                     [&](std::size_t k) { return formatNumber(numbers.correlations->get(k)); }))
        fail();
}

} // namespace rilo
