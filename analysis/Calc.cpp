#include "analysis/Calc.h"

#include "core/Failure.h"
#include "analysis/NumberText.h"
#include "core/Parallel.h"
#include "core/Progress.h"
#include "table/TextGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace rilo {

namespace {

static_assert(std::numeric_limits<long double>::digits == 64, "80-bit extended precision expected");

// One variable's parsed cells in row order, ten bytes each (the 80-bit value without its padding),
// a NaN standing for a missing cell: a million rows of ten variables then take 100 MB, not 160.
// Parsing never yields a NaN, so the marker cannot be mistaken for a value.
class ValueColumn final
{
public:
    ValueColumn() = default;
    // Six spare bytes at the end, so that the last value can be loaded as a whole 16-byte long double.
    explicit ValueColumn(std::size_t rows) : m_bytes(rows * kWidth + kSpare) {}
    // A direct load: copying the ten bytes through a local first stalls every read of the pair loop.
    long double get(std::size_t i) const { return *reinterpret_cast<const Packed*>(m_bytes.data() + i * kWidth); }
    void set(std::size_t i, long double v) { std::memcpy(m_bytes.data() + i * kWidth, &v, kWidth); }

private:
    typedef long double Packed __attribute__((aligned(2), may_alias));
    static constexpr std::size_t kWidth = 10;
    static constexpr std::size_t kSpare = sizeof(long double) - kWidth;
    std::vector<unsigned char> m_bytes;
};

// What one unit of work (a column's pass, a pair) ended with: nothing, or the message of the error it
// raised. Units run out of order on several threads; their errors are raised later, in writing order.
using Outcome = std::optional<QString>;

// The working values of one variable, and what each of its two passes ended with.
struct ColumnStats
{
    long double sum = 0;
    int count = 0;
    long double mean = 0;
    long double sd = 0;
    Outcome firstPass;
    Outcome secondPass;
};

// What the covariance pass found for one pair of variables.
struct PairResult
{
    bool anyShared = false;
    long double covariance = 0;
    Outcome covarianceError;
    // Some row has only one of the two cells usable, so the means and deviations of the two variables
    // do not belong to the rows the covariance is taken over; the coefficient is then taken over the
    // shared rows alone, which keeps it inside [-1, 1].
    bool mismatched = false;
    long double sharedCorrelation = 0;
    Outcome sharedError;
};

// A matrix cell: row pos pairs variable pos with the variable of slot.
struct Pair
{
    int pos;
    int slot;
};

constexpr long double kMissing = std::numeric_limits<long double>::quiet_NaN();

// Sum and count in row order, so that the first failing cell (a parse error, or the addition that
// overflows) is the one that would have stopped a cell-by-cell pass.
void firstPass(const TextGrid& data, int c, std::size_t rows, ColumnStats& s, ValueColumn& column)
{
    column = ValueColumn(rows);
    try {
        for (std::size_t i = 0; i < rows; ++i) {
            const int r = static_cast<int>(i) + 1;
            if (data.isErrorMarker(c, r)) {
                column.set(i, kMissing);
                continue;
            }
            ++s.count;
            const long double v = parseNumber(data.cellUtf8(c, r));
            column.set(i, v);
            s.sum += v;
            // Values are finite, so only an overflowing addition leaves the sum infinite.
            if (!std::isfinite(s.sum))
                throw Failure(messages::overflowError());
        }
    } catch (const Failure& failure) {
        s.firstPass = failure.message();
        return;
    }
    s.mean = s.count != 0 ? s.sum / s.count : 0;
}

void secondPass(const ValueColumn& column, std::size_t rows, ColumnStats& s)
{
    long double ss = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        const long double v = column.get(i);
        if (std::isnan(v))
            continue;
        const long double d = v - s.mean;
        ss += d * d;
    }
    // Once a difference, square or addition overflows the total stays infinite.
    if (!std::isfinite(ss)) {
        s.secondPass = messages::overflowError();
        return;
    }
    s.sd = s.count != 0 ? std::sqrt(ss / s.count) : 0;
}

PairResult pairPass(const ValueColumn& xs, const ValueColumn& ys, long double mx, long double my,
                    std::size_t rows)
{
    PairResult result;
    long double acc = 0;
    long double sharedSumX = 0;
    long double sharedSumY = 0;
    int n = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        const long double x = xs.get(i);
        const long double y = ys.get(i);
        const bool hasX = !std::isnan(x);
        const bool hasY = !std::isnan(y);
        if (!hasX || !hasY) {
            result.mismatched = result.mismatched || hasX != hasY;
            continue;
        }
        acc += (x - mx) * (y - my);
        sharedSumX += x;
        sharedSumY += y;
        ++n;
    }
    // An overflowing difference, product or addition leaves the total infinite or NaN for good.
    if (!std::isfinite(acc)) {
        result.covarianceError = messages::overflowError();
        return result;
    }
    result.anyShared = n != 0;
    result.covariance = n != 0 ? acc / n : 0;
    if (!result.mismatched || n == 0)
        return result;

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
        result.sharedError = messages::overflowError();
        return result;
    }
    if (sxx == 0 || syy == 0)
        return result;
    // Rounding can take the quotient a hair past 1 in magnitude.
    const long double r = sxy / std::sqrt(sxx) / std::sqrt(syy);
    result.sharedCorrelation = std::clamp(r, -1.0L, 1.0L);
    return result;
}

// Puts down one triangular matrix in the pair partner order: each row's heading as that row starts,
// the column headings after the last row. cellText(k) gives the text of the k-th pair or throws, and
// what was written before that point stays.
template <typename CellText> void fillMatrix(const TextGrid& data, TextGrid& grid, CellText&& cellText)
{
    const int C = data.colCount();
    const int size = std::max(1, C - 1);
    grid.setRowCount(size);
    grid.setColCount(size);
    std::size_t k = 0;
    for (int pos = 1; pos <= C - 2; ++pos) {
        grid.setCell(0, pos, data.cellUtf8(pos, 0));
        for (int slot = 0; slot < pos; ++slot, ++k)
            grid.setCell(slot + 1, pos, cellText(k));
    }
    for (int slot = 0; slot <= C - 3; ++slot)
        grid.setCell(slot + 1, 0, data.cellUtf8(pairPartner(slot, C), 0));
}

std::string zeroText()
{
    return std::string(1, '0');
}

} // namespace

int pairPartner(int slot, int colCount)
{
    return slot == 0 ? colCount - 1 : slot;
}

void CalcAAA(const TextGrid& data, TextGrid& statistics, TextGrid& covariance, TextGrid& correlation,
             Progress* progress)
{
    const int C = data.colCount();
    const int R = data.rowCount();
    const std::size_t rows = R > 1 ? static_cast<std::size_t>(R - 1) : 0;
    const std::size_t variables = C > 1 ? static_cast<std::size_t>(C - 1) : 0;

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

    // Element k stands for variable k + 1. Every cell is parsed once, in the first pass; the later
    // passes read the values kept here.
    std::vector<ColumnStats> stats(variables);
    std::vector<ValueColumn> values(variables);
    // The work counted in cells read: two passes over every column, one over both columns of every pair.
    const std::uint64_t pairCount = variables > 1 ? variables * (variables - 1) / 2 : 0;
    beginStage(progress, WorkStage::Computing, (2 * variables + 2 * pairCount) * rows);

    parallelFor(variables, rows, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            firstPass(data, static_cast<int>(k) + 1, rows, stats[k], values[k]);
            advance(progress, rows);
        }
    });
    for (std::size_t k = 0; k < variables; ++k) {
        const ColumnStats& s = stats[k];
        if (s.firstPass)
            throw Failure(*s.firstPass);
        const int c = static_cast<int>(k) + 1;
        statistics.setCell(c, 1, formatNumber(s.sum));
        statistics.setCell(c, 2, formatCount(s.count));
        statistics.setCell(c, 3, formatNumber(s.mean));
    }

    parallelFor(variables, rows, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            secondPass(values[k], rows, stats[k]);
            advance(progress, rows);
        }
    });
    for (std::size_t k = 0; k < variables; ++k) {
        const ColumnStats& s = stats[k];
        if (s.secondPass)
            throw Failure(*s.secondPass);
        statistics.setCell(static_cast<int>(k) + 1, 4, formatNumber(s.sd));
    }

    // The covariance grid takes its size first, as it does before its first cell is written, so that a
    // table too wide for the matrices stops here rather than after the pair working arrays were made.
    covariance.setRowCount(std::max(1, C - 1));
    covariance.setColCount(std::max(1, C - 1));

    // Pairs in writing order: rows pos = 1 … C − 2, each with slots 0 … pos − 1.
    std::vector<Pair> pairs;
    if (C > 2)
        pairs.reserve(static_cast<std::size_t>(C - 2) * static_cast<std::size_t>(C - 1) / 2);
    for (int pos = 1; pos <= C - 2; ++pos)
        for (int slot = 0; slot < pos; ++slot)
            pairs.push_back(Pair{pos, slot});
    auto variableOf = [](int variable) { return static_cast<std::size_t>(variable - 1); };
    std::vector<PairResult> results(pairs.size());
    parallelFor(pairs.size(), rows, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const std::size_t x = variableOf(pairs[k].pos);
            const std::size_t y = variableOf(pairPartner(pairs[k].slot, C));
            results[k] = pairPass(values[x], values[y], stats[x].mean, stats[y].mean, rows);
            advance(progress, 2 * rows);
        }
    });
    values.clear();

    fillMatrix(data, covariance, [&](std::size_t k) {
        const PairResult& result = results[k];
        if (result.covarianceError)
            throw Failure(*result.covarianceError);
        return result.anyShared ? formatNumber(result.covariance) : zeroText();
    });

    // Apart from the mismatched pairs, the coefficient divides the covariance as written (15 digits),
    // so it is read back from the text just put down.
    fillMatrix(data, correlation, [&](std::size_t k) {
        const PairResult& result = results[k];
        if (result.mismatched) {
            if (result.sharedError)
                throw Failure(*result.sharedError);
            return formatNumber(result.sharedCorrelation);
        }
        const long double sdx = stats[variableOf(pairs[k].pos)].sd;
        const long double sdy = stats[variableOf(pairPartner(pairs[k].slot, C))].sd;
        if (sdx == 0 || sdy == 0)
            return zeroText();
        const long double r = parseNumber(covariance.cellUtf8(pairs[k].slot + 1, pairs[k].pos)) / sdx / sdy;
        if (!std::isfinite(r))
            throw Failure(messages::overflowError());
        return formatNumber(r);
    });
}

} // namespace rilo
