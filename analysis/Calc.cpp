#include "analysis/Calc.h"

#include "analysis/AnalysisNumbers.h"

namespace rilo {

int pairPartner(int slot, int colCount)
{
    return slot == 0 ? colCount - 1 : slot;
}

void CalcAAA(const TextGrid& data, TextGrid& statistics, TextGrid& covariance, TextGrid& correlation,
             Progress* progress)
{
    // Everything is computed before the first cell is written, so a cancel leaves the grids as they were.
    const AnalysisNumbers numbers = computeAnalysis(data, progress, false);
    writeResultTexts(data, numbers, statistics, covariance, correlation);
}

} // namespace rilo
