#include "analysis/Results.h"

#include "analysis/AnalysisNumbers.h"
#include "analysis/ResultGrids.h"
#include "core/Failure.h"
#include "table/TextGrid.h"

#include <algorithm>
#include <string>

namespace rilo {

namespace {

// A result grid as texts, starting from what the grid showed before: the analysis writes over it cell by
// cell, so that a failure leaves the cells not yet written as they were.
std::shared_ptr<TextGrid> writableCopy(const std::shared_ptr<const GridSource>& grid)
{
    if (!grid)
        return std::make_shared<TextGrid>(2, 2);
    if (const auto* text = dynamic_cast<const TextGrid*>(grid.get()))
        return std::make_shared<TextGrid>(*text);
    auto copy = std::make_shared<TextGrid>(grid->colCount(), grid->rowCount());
    std::string scratch;
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->colCount(); ++c)
            copy->setCell(c, r, grid->cellText(c, r, scratch));
    return copy;
}

// Whether a new grid of cols by rows, whose cells matter(col, row) are written by the analysis, shows
// only empty cells elsewhere when it starts from previous (the cells inside both sizes carry over).
template <typename Written>
bool restIsEmpty(const std::shared_ptr<const GridSource>& previous, int cols, int rows, Written&& written)
{
    if (!previous || dynamic_cast<const StatisticsGrid*>(previous.get()) ||
        dynamic_cast<const PairMatrixGrid*>(previous.get()))
        return true;
    std::string scratch;
    const int r1 = std::min(rows, previous->rowCount());
    const int c1 = std::min(cols, previous->colCount());
    for (int r = 0; r < r1; ++r)
        for (int c = 0; c < c1; ++c)
            if (!written(c, r) && !previous->cellText(c, r, scratch).empty())
                return false;
    return true;
}

} // namespace

AnalysisResults emptyResults()
{
    return {std::make_shared<TextGrid>(2, 2), std::make_shared<TextGrid>(2, 2), std::make_shared<TextGrid>(2, 2),
            std::make_shared<PairListGrid>()};
}

AnalysisOutcome analyzeTable(const TextGrid& data, const AnalysisResults& previous, Progress* progress,
                             bool withPairList)
{
    AnalysisOutcome outcome;
    AnalysisNumbers numbers;
    try {
        numbers = computeAnalysis(data, progress, withPairList);
    } catch (const Failure& failure) {
        outcome.results = previous;
        outcome.failure = failure.message();
        return outcome;
    }

    const int C = data.colCount();
    const int size = std::max(1, C - 1);
    const bool complete = numbers.stoppedAt == AnalysisStage::Complete;
    // Cells no analysis writes (the corner, above the diagonal) show what the previous grids showed there;
    // after an analysis that is nothing, and then the grids can be compact.
    const bool compact =
        complete && restIsEmpty(previous.statistics, C, 5, [](int c, int r) { return c > 0 || r > 0; }) &&
        restIsEmpty(previous.covariance, size, size, [](int c, int r) { return c == 0 ? r > 0 : c - 1 < r || r == 0; }) &&
        restIsEmpty(previous.correlation, size, size, [](int c, int r) { return c == 0 ? r > 0 : c - 1 < r || r == 0; });
    const auto headings = std::make_shared<const VariableHeadings>(data);
    if (!compact) {
        const auto statistics = writableCopy(previous.statistics);
        const auto covariance = writableCopy(previous.covariance);
        const auto correlation = writableCopy(previous.correlation);
        try {
            writeResultTexts(data, numbers, *statistics, *covariance, *correlation);
        } catch (const Failure& failure) {
            outcome.failure = failure.message();
        }
        outcome.results = {statistics, covariance, correlation, previous.pairs};
        if (!complete)
            return outcome;
    } else {
        outcome.results.statistics = std::make_shared<StatisticsGrid>(headings, numbers);
        outcome.results.covariance = std::make_shared<PairMatrixGrid>(headings, C, numbers.covariances);
        outcome.results.correlation = std::make_shared<PairMatrixGrid>(headings, C, numbers.correlations);
    }
    if (numbers.pairList) {
        outcome.results.pairs = std::make_shared<PairListGrid>(headings, C, numbers.pairList);
    } else {
        outcome.results.pairs = std::make_shared<PairListGrid>();
    }
    return outcome;
}

} // namespace rilo
