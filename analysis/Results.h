#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace rilo {

class GridSource;
class Progress;
class TextGrid;

// What one Analyze leaves behind, shared read-only by the views, the copy commands and the command line:
// the statistics grid, the two triangular pair grids and the pair list (see PairListGrid in
// analysis/ResultGrids.h: a heading row and no heading column).
struct AnalysisResults
{
    std::shared_ptr<const GridSource> statistics;
    std::shared_ptr<const GridSource> covariance;
    std::shared_ptr<const GridSource> correlation;
    std::shared_ptr<const GridSource> pairs;
};

// The results of a start-up: three grids of 2 by 2 empty cells and a pair list of its heading row alone.
AnalysisResults emptyResults();

// How an analysis ended: the new results, or, when a cell did not parse or a value overflowed, the previous
// results with exactly the cells written before that point replaced, and the message. A table too wide to
// analyse leaves the previous results as they are, with its message.
struct AnalysisOutcome
{
    AnalysisResults results;
    std::optional<QString> failure;
};

// Runs the statistics and the pair matrices over the validated data table (see CalcAAA), and the pair list
// unless withPairList is false (the list then has its heading row alone). The grids hold numbers and format
// a cell when it is asked for, with the texts CalcAAA writes. Safe to run on any thread; throws Cancelled
// when progress is cancelled, with nothing of previous changed.
AnalysisOutcome analyzeTable(const TextGrid& data, const AnalysisResults& previous, Progress* progress = nullptr,
                             bool withPairList = true);

} // namespace rilo
