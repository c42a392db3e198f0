#include "analysis/Results.h"

#include "analysis/Calc.h"
#include "core/Failure.h"
#include "table/TextGrid.h"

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

} // namespace

AnalysisResults emptyResults()
{
    return {std::make_shared<TextGrid>(2, 2), std::make_shared<TextGrid>(2, 2),
            std::make_shared<TextGrid>(2, 2)};
}

AnalysisOutcome analyzeTable(const TextGrid& data, const AnalysisResults& previous, Progress* progress)
{
    const auto statistics = writableCopy(previous.statistics);
    const auto covariance = writableCopy(previous.covariance);
    const auto correlation = writableCopy(previous.correlation);
    AnalysisOutcome outcome;
    try {
        CalcAAA(data, *statistics, *covariance, *correlation, progress);
    } catch (const Failure& failure) {
        outcome.failure = failure.message();
    }
    outcome.results = {statistics, covariance, correlation};
    return outcome;
}

} // namespace rilo
