#include "analysis/PairPoints.h"

#include "analysis/NumberText.h"
#include "core/Failure.h"
#include "core/Parallel.h"
#include "table/TextGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>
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
    const auto x = xs();
    const auto y = ys();
    long double sumX = 0;
    long double sumY = 0;
    std::size_t n = 0;
    for (std::size_t r = 0; r < x.size(); ++r) {
        if (!isPoint(x[r], y[r]))
            continue;
        if (!std::isfinite(x[r]) || !std::isfinite(y[r]))
            return std::nullopt;
        sumX += x[r];
        sumY += y[r];
        ++n;
    }
    if (n < 2)
        return std::nullopt;
    const long double meanX = sumX / static_cast<long double>(n);
    const long double meanY = sumY / static_cast<long double>(n);
    long double sxx = 0;
    long double syy = 0;
    long double sxy = 0;
    for (std::size_t r = 0; r < x.size(); ++r) {
        if (!isPoint(x[r], y[r]))
            continue;
        const long double dx = x[r] - meanX;
        const long double dy = y[r] - meanY;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    if (sxx == 0 || syy == 0)
        return std::nullopt;
    return sxy / std::sqrt(sxx * syy);
}

} // namespace rilo
