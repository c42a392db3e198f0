#include "plots/CreateChart.h"

#include "analysis/PairPoints.h"
#include "core/Failure.h"
#include "core/Progress.h"
#include "plots/MatrixCanvas.h"
#include "plots/ScatterMatrix.h"
#include "table/TextGrid.h"

#include <utility>
#include <vector>

namespace rilo {

namespace {

// Labels show their text in one line, so a line or paragraph separator inside a heading becomes a space.
QString oneLine(QString text)
{
    for (QChar& ch : text)
        if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QChar::LineSeparator ||
            ch == QChar::ParagraphSeparator || ch == QChar(0x85))
            ch = QLatin1Char(' ');
    return text;
}

// Finds the first chart in pair order whose pair meets a cell that does not parse, and notes it in
// data. Only the pairs that have a failing column are looked at, so a clean table costs a look per
// column, not per pair.
void findFirstFailure(const PlotColumns& columns, const MatrixLayout& layout, MatrixData& data,
                      Progress* progress)
{
    const int cols = data.colCount;
    const int rows = data.rowCount;
    std::vector<char> failing(static_cast<std::size_t>(cols), 0);
    std::vector<int> failingSlots; // slots from 1 on whose variable has a failing cell, ascending
    bool any = false;
    for (int c = 1; c < cols; ++c) {
        // A pair of a column with itself meets exactly that column's failing cells.
        failing[static_cast<std::size_t>(c)] = columns.firstFailureRow(c, c) < rows ? 1 : 0;
        any = any || failing[static_cast<std::size_t>(c)];
        if (failing[static_cast<std::size_t>(c)] && c >= 1 && c <= cols - 3)
            failingSlots.push_back(c);
    }
    if (!any)
        return;
    const bool lastFails = failing[static_cast<std::size_t>(cols - 1)] != 0;
    const auto tryPair = [&](int pos, int slot) {
        const int x = layout.slotColumn(slot);
        const int row = columns.firstFailureRow(x, pos);
        if (row >= rows)
            return false;
        data.chartsLaidOut = MatrixLayout::chartIndex(pos, slot) + 1;
        data.lastChartEndRow = row;
        try {
            columns.throwFailure(x, pos, row);
        } catch (const Failure& failure) {
            data.failure = failure.message();
        }
        return true;
    };
    for (int pos = 1; pos <= layout.matrixRows(); ++pos) {
        if ((pos & 0xff) == 0)
            checkpoint(progress);
        if (failing[static_cast<std::size_t>(pos)]) {
            for (int slot = 0; slot < pos; ++slot)
                if (tryPair(pos, slot))
                    return;
            continue;
        }
        if (lastFails && tryPair(pos, 0))
            return;
        for (const int slot : failingSlots) {
            if (slot >= pos)
                break;
            if (tryPair(pos, slot))
                return;
        }
    }
}

} // namespace

bool MatrixData::isComplete() const
{
    return !isEmpty() && !failure && chartsLaidOut == MatrixLayout(colCount).chartCount();
}

MatrixData prepareMatrix(std::shared_ptr<const TextGrid> table, Progress* progress)
{
    checkpoint(progress);
    MatrixData data;
    if (!table || !matrixBuildable(table->colCount(), table->rowCount()))
        return data;
    if (table->colCount() > MatrixLayout::kMaxColumns)
        throw Failure(QStringLiteral("変数が多すぎて散布図行列を作れません (上限 %1 個)")
                          .arg(MatrixLayout::kMaxColumns - 1));
    beginStage(progress, WorkStage::Drawing, 0);

    data.colCount = table->colCount();
    data.rowCount = table->rowCount();
    data.headings.reserve(data.colCount);
    for (int c = 0; c < data.colCount; ++c)
        data.headings.push_back(oneLine(table->cell(c, 0)));
    checkpoint(progress);
    auto columns = std::make_shared<const PlotColumns>(*table);
    checkpoint(progress);

    const MatrixLayout layout(data.colCount);
    data.chartsLaidOut = layout.chartCount();
    data.lastChartEndRow = data.rowCount;
    findFirstFailure(*columns, layout, data, progress);
    data.columns = std::move(columns);
    data.table = std::move(table);
    return data;
}

void CreateChart(std::shared_ptr<const TextGrid> data, MatrixCanvas& canvas,
                 std::shared_ptr<const GridSource> correlationGrid)
{
    MatrixData matrix = prepareMatrix(std::move(data));
    const std::optional<QString> failure = matrix.failure;
    canvas.install(std::move(matrix));
    canvas.setCorrelation(std::move(correlationGrid));
    if (failure)
        throw Failure(*failure);
}

void CreateChart(const TextGrid& data, MatrixCanvas& canvas, std::shared_ptr<const GridSource> correlationGrid)
{
    CreateChart(std::make_shared<const TextGrid>(data), canvas, std::move(correlationGrid));
}

} // namespace rilo
