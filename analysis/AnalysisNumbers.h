#pragma once

#include "analysis/PackedReals.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace rilo {

class Progress;
class TextGrid;
struct PairListNumbers;

// How far an analysis got, in the order its result cells are written: the first pass of every
// variable (sum, count, mean), the second (standard deviation), the covariance of every pair, then
// its correlation.
enum class AnalysisStage { FirstPass, SecondPass, Covariance, Correlation, Complete };

// The numbers of one analysis of a validated data table, computed once for both ways of showing them:
// text grids written cell by cell, and compact grids that format a cell only when it is shown.
struct AnalysisNumbers
{
    int colCount = 0;
    // Per variable k, the data column k + 1.
    std::vector<long double> sums;
    std::vector<int> counts;
    std::vector<long double> means;
    std::vector<long double> deviations;
    // Per pair k in writing order (matrix row pos = 1 … C − 2, slots 0 … pos − 1): the covariance and
    // the correlation as their cells show them (a cell written "0" holds 0), and the number of rows
    // where both cells are usable.
    std::shared_ptr<PackedReals> covariances;
    std::shared_ptr<PackedReals> correlations;
    std::shared_ptr<std::vector<std::int32_t>> sharedRows;
    // The pair list's own numbers, when asked for and the analysis completed.
    std::shared_ptr<const PairListNumbers> pairList;

    // Where a failure stopped the analysis: the values before stoppedIndex (a variable or a pair) of
    // the stage stoppedAt are valid, as are all of the earlier stages; failure is the message.
    AnalysisStage stoppedAt = AnalysisStage::Complete;
    std::size_t stoppedIndex = 0;
    QString failure;

    std::size_t variableCount() const { return colCount > 1 ? static_cast<std::size_t>(colCount - 1) : 0; }
    std::size_t pairCount() const;
    bool reached(AnalysisStage stage, std::size_t index) const;
};

// The largest number of variables an analysis takes; a wider table is refused before anything is
// computed, since its pairs (their results, matrices and charts) would not fit in memory.
constexpr int kMaxAnalysisVariables = 5000;

// The message for a table wider than that.
QString tableTooWideMessage();

// Pair k of the writing order: matrix row pos and slot.
struct MatrixCell
{
    int pos;
    int slot;
};
std::size_t pairIndex(int pos, int slot);
MatrixCell matrixCellOfPair(std::size_t pair);

// Bytes of decoded values the pair sweeps hold at once; wider or taller tables are swept in row blocks
// or in panels of variables.
constexpr std::size_t kDecodeBudget = std::size_t(32) << 20;

// Computes the statistics and both pair matrices (and the pair list when withPairList) of the validated
// data table. A cell that does not parse or an overflow ends the computation there, noted in the result;
// throws Failure (before computing anything) for a table too wide, Cancelled when progress is cancelled.
AnalysisNumbers computeAnalysis(const TextGrid& data, Progress* progress, bool withPairList,
                                std::size_t decodeBudget = kDecodeBudget);

// Writes the three grids cell by cell in the order of the rules, from the grids as they are, and throws
// the analysis' Failure at the cell where it stopped, so that exactly the cells before it are new.
void writeResultTexts(const TextGrid& data, const AnalysisNumbers& numbers, TextGrid& statistics,
                      TextGrid& covariance, TextGrid& correlation);

} // namespace rilo
