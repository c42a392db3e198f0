#include "analysis/PairPoints.h"

#include "analysis/NumberText.h"
#include "core/Failure.h"
#include "core/Parallel.h"
#include "core/Progress.h"
#include "table/TextGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

namespace rilo {

namespace {

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

} // namespace

PlotColumns::PlotColumns(const TextGrid& data)
    : m_data(data), m_columns(static_cast<std::size_t>(std::max(0, data.colCount()))),
      m_failedRows(m_columns.size())
{
    const int cols = data.colCount();
    const int rows = data.rowCount();
    std::vector<std::shared_ptr<std::vector<double>>> arrays;
    for (int c = 1; c < cols; ++c)
        arrays.push_back(std::make_shared<std::vector<double>>(static_cast<std::size_t>(rows), kMissing));

    std::mutex failuresLock;
    std::vector<std::pair<int, int>> failures; // (column, row)
    parallelFor(static_cast<std::size_t>(std::max(0, rows - 1)), static_cast<std::size_t>(cols),
                [&](std::size_t begin, std::size_t end) {
                    std::vector<std::pair<int, int>> found;
                    for (std::size_t i = begin; i < end; ++i) {
                        const int r = static_cast<int>(i) + 1;
                        for (int c = 1; c < cols; ++c) {
                            if (data.isErrorMarker(c, r))
                                continue;
                            try {
                                (*arrays[static_cast<std::size_t>(c - 1)])[static_cast<std::size_t>(r)] =
                                    static_cast<double>(parseNumber(data.cellUtf8(c, r)));
                            } catch (const Failure&) {
                                found.emplace_back(c, r);
                            }
                        }
                    }
                    const std::lock_guard<std::mutex> hold(failuresLock);
                    failures.insert(failures.end(), found.begin(), found.end());
                });
    std::sort(failures.begin(), failures.end());
    for (const auto& [c, r] : failures)
        m_failedRows[static_cast<std::size_t>(c)].push_back(r);
    for (int c = 1; c < cols; ++c)
        m_columns[static_cast<std::size_t>(c)] = std::move(arrays[static_cast<std::size_t>(c - 1)]);
}

PlotColumns::Column PlotColumns::column(int col) const
{
    return m_columns.at(static_cast<std::size_t>(col));
}

int PlotColumns::firstFailureRow(int xColumn, int yColumn) const
{
    const auto& xFailed = m_failedRows.at(static_cast<std::size_t>(xColumn));
    const auto& yFailed = m_failedRows.at(static_cast<std::size_t>(yColumn));
    // Both lists are short (validation leaves almost nothing that fails), so a merge walk is enough.
    auto xi = xFailed.begin();
    auto yi = yFailed.begin();
    while (xi != xFailed.end() || yi != yFailed.end()) {
        const int row = (yi == yFailed.end() || (xi != xFailed.end() && *xi <= *yi)) ? *xi : *yi;
        const bool xFails = xi != xFailed.end() && *xi == row;
        const bool yFails = yi != yFailed.end() && *yi == row;
        if (xFails)
            ++xi;
        if (yFails)
            ++yi;
        // A failing cell beside an error marker is never read.
        if ((xFails && !m_data.isErrorMarker(yColumn, row)) ||
            (yFails && !m_data.isErrorMarker(xColumn, row)))
            return row;
    }
    return m_data.rowCount();
}

void PlotColumns::throwFailure(int xColumn, int yColumn, int row) const
{
    const auto& xFailed = m_failedRows.at(static_cast<std::size_t>(xColumn));
    const bool xFails = std::binary_search(xFailed.begin(), xFailed.end(), row);
    parseNumber(m_data.cellUtf8(xFails ? xColumn : yColumn, row));
    // Only reached when the row does not fail after all, which firstFailureRow never answers.
    throw Failure(messages::conversionError(m_data.cell(xFails ? xColumn : yColumn, row)));
}

PairPoints::PairPoints(PlotColumns::Column x, PlotColumns::Column y, int endRow)
    : m_x(std::move(x)), m_y(std::move(y)), m_endRow(endRow)
{
    const int available = static_cast<int>(std::min(m_x ? m_x->size() : 0, m_y ? m_y->size() : 0));
    m_endRow = std::clamp(m_endRow, 0, available);
}

std::span<const double> PairPoints::xs() const
{
    if (!m_x)
        return {};
    return {m_x->data(), static_cast<std::size_t>(m_endRow)};
}

std::span<const double> PairPoints::ys() const
{
    if (!m_y)
        return {};
    return {m_y->data(), static_cast<std::size_t>(m_endRow)};
}

bool PairPoints::isPoint(double x, double y)
{
    return !std::isnan(x) && !std::isnan(y);
}

std::size_t PairPoints::count() const
{
    const auto x = xs();
    const auto y = ys();
    std::size_t n = 0;
    for (std::size_t r = 0; r < x.size(); ++r)
        n += isPoint(x[r], y[r]) ? 1 : 0;
    return n;
}

std::vector<QPointF> PairPoints::points() const
{
    const auto x = xs();
    const auto y = ys();
    std::vector<QPointF> out;
    for (std::size_t r = 0; r < x.size(); ++r)
        if (isPoint(x[r], y[r]))
            out.emplace_back(x[r], y[r]);
    return out;
}

PairPoints::Bounds PairPoints::bounds() const
{
    const auto x = xs();
    const auto y = ys();
    Bounds b;
    for (std::size_t r = 0; r < x.size(); ++r) {
        if (!std::isfinite(x[r]) || !std::isfinite(y[r]))
            continue;
        if (!b.valid) {
            b = {x[r], x[r], y[r], y[r], true};
            continue;
        }
        b.minX = std::min(b.minX, x[r]);
        b.maxX = std::max(b.maxX, x[r]);
        b.minY = std::min(b.minY, y[r]);
        b.maxY = std::max(b.maxY, y[r]);
    }
    return b;
}

std::optional<long double> PairPoints::correlation() const
{
    return pearson(pairMoments(xs(), ys()));
}

std::size_t DetailPoints::memoryBytes() const
{
    return xs.capacity() * sizeof(double) + ys.capacity() * sizeof(double) + rows.capacity() * sizeof(int) +
           static_cast<std::size_t>(xHeading.capacity() + yHeading.capacity()) * sizeof(QChar);
}

namespace {

// Rows read between two checkpoints: a few hundred microseconds of parsing.
constexpr std::size_t kRowBatch = 4096;
// Points sorted as one piece before the pieces are merged; a few milliseconds each.
constexpr std::size_t kSortPiece = std::size_t{1} << 16;

// A point while it is read and sorted. Its row breaks ties of x, so that equal x values keep the order
// of their rows whatever the sort does.
struct PointRecord
{
    double x;
    double y;
    int row;
};

// A function object rather than a function, so that the sort inlines it.
struct RecordLess
{
    bool operator()(const PointRecord& a, const PointRecord& b) const
    {
        return a.x < b.x || (a.x == b.x && a.row < b.row);
    }
};

// Sorts the records by pieces on all cores and merges the pieces pairwise, with a checkpoint after each
// piece and each merge, so that cancelling a large sort takes effect within milliseconds. Returns where
// the sorted records are: records or buffer (of the same size).
PointRecord* sortRecords(PointRecord* records, PointRecord* buffer, std::size_t n, Progress* progress)
{
    const std::size_t pieces = (n + kSortPiece - 1) / kSortPiece;
    parallelFor(pieces, kSortPiece * 32, [&](std::size_t begin, std::size_t end) {
        for (std::size_t p = begin; p < end; ++p) {
            PointRecord* first = records + p * kSortPiece;
            PointRecord* last = records + std::min(n, (p + 1) * kSortPiece);
            std::sort(first, last, RecordLess());
            advance(progress, static_cast<std::uint64_t>(last - first));
        }
    });
    for (std::size_t width = kSortPiece; width < n; width *= 2) {
        const std::size_t merges = (n + 2 * width - 1) / (2 * width);
        parallelFor(merges, 2 * width * 8, [&](std::size_t begin, std::size_t end) {
            for (std::size_t m = begin; m < end; ++m) {
                const std::size_t lo = m * 2 * width;
                const std::size_t mid = std::min(n, lo + width);
                const std::size_t hi = std::min(n, lo + 2 * width);
                std::merge(records + lo, records + mid, records + mid, records + hi, buffer + lo, RecordLess());
                checkpoint(progress);
            }
        });
        std::swap(records, buffer);
    }
    return records;
}

} // namespace

DetailPoints readDetailPoints(const TextGrid& data, int xColumn, int yColumn, Progress* progress)
{
    const int cols = data.colCount();
    const int rowCount = data.rowCount();
    const bool xInTable = xColumn >= 0 && xColumn < cols;
    const bool yInTable = yColumn >= 0 && yColumn < cols;
    const auto cell = [&data](bool inTable, int col, int row) {
        return inTable ? data.cellUtf8(col, row) : std::string_view();
    };
    const auto isMarker = [&data](bool inTable, int col, int row) {
        return inTable && data.isErrorMarker(col, row);
    };

    DetailPoints out;
    out.xColumn = xColumn;
    out.yColumn = yColumn;
    if (rowCount > 0) {
        out.xHeading = fromGridText(cell(xInTable, xColumn, 0));
        out.yHeading = fromGridText(cell(yInTable, yColumn, 0));
    }
    const std::size_t dataRows = static_cast<std::size_t>(std::max(0, rowCount - 1));
    beginStage(progress, WorkStage::Drawing, 2 * static_cast<std::uint64_t>(dataRows));

    // Every array is made here rather than on the workers, so that it goes back to the allocator it came
    // from (memory freed into a worker thread's arena stays with it); left uninitialised, so that the
    // workers fault its pages in, in parallel.
    const auto records = std::make_unique_for_overwrite<PointRecord[]>(dataRows);
    // Each stretch of rows writes its points from its first row's place on and stops at its first cell
    // that does not parse; parallelFor hands on the failure of the earliest stretch, which is the first
    // failure in row order.
    const std::size_t stretches =
        std::max<std::size_t>(1, std::min<std::size_t>(workerCount(), dataRows / kRowBatch));
    std::vector<std::size_t> counts(stretches);
    parallelFor(stretches, dataRows / stretches * 64 + 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t s = begin; s < end; ++s) {
            const std::size_t first = dataRows * s / stretches;
            const std::size_t last = dataRows * (s + 1) / stretches;
            std::size_t k = first;
            for (std::size_t i = first; i < last; ++i) {
                if ((i - first) % kRowBatch == kRowBatch - 1)
                    advance(progress, kRowBatch);
                const int r = static_cast<int>(i) + 1;
                if (isMarker(xInTable, xColumn, r) || isMarker(yInTable, yColumn, r))
                    continue;
                const auto x = static_cast<double>(parseNumber(cell(xInTable, xColumn, r)));
                const auto y = static_cast<double>(parseNumber(cell(yInTable, yColumn, r)));
                // A value beyond the range of double has no place on the chart.
                if (!std::isfinite(x) || !std::isfinite(y))
                    continue;
                records[k++] = {x, y, r};
            }
            counts[s] = k - first;
            advance(progress, (last - first) % kRowBatch);
        }
    });

    // The stretches closed up, in row order.
    std::size_t n = counts[0];
    for (std::size_t s = 1; s < stretches; ++s) {
        const std::size_t first = dataRows * s / stretches;
        if (first != n)
            std::copy(records.get() + first, records.get() + first + counts[s], records.get() + n);
        n += counts[s];
    }
    // The sort counts the points it places; the rows that gave none are done.
    advance(progress, dataRows - n);

    // Data in x order already (a time axis, an index) needs no sort.
    const PointRecord* sorted = records.get();
    std::unique_ptr<PointRecord[]> buffer;
    if (!std::is_sorted(records.get(), records.get() + n,
                        [](const PointRecord& a, const PointRecord& b) { return a.x < b.x; })) {
        buffer = std::make_unique_for_overwrite<PointRecord[]>(n);
        sorted = sortRecords(records.get(), buffer.get(), n, progress);
    } else {
        advance(progress, n);
    }

    out.xs.resize(n);
    out.ys.resize(n);
    out.rows.resize(n);
    parallelFor(n, 4, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            out.xs[i] = sorted[i].x;
            out.ys[i] = sorted[i].y;
            out.rows[i] = sorted[i].row;
        }
    });
    if (n > 0) {
        const auto [lowest, highest] = std::minmax_element(out.ys.begin(), out.ys.end());
        out.minY = *lowest;
        out.maxY = *highest;
    }
    checkpoint(progress);
    out.moments = pairMoments(out.xs, out.ys);
    return out;
}

std::shared_ptr<const TextGrid> rowLabels(const TextGrid& data)
{
    auto labels = std::make_shared<TextGrid>(1, data.rowCount());
    if (data.colCount() > 0)
        for (int r = 1; r < data.rowCount(); ++r)
            labels->setCell(0, r, data.cellUtf8(0, r));
    return labels;
}

} // namespace rilo
