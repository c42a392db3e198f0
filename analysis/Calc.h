#pragma once

namespace rilo {

class Progress;
class TextGrid;

// Fills the statistics grid (sum, count, mean and population standard deviation of every variable),
// then the triangular covariance and correlation grids in the pair partner order, from the validated
// data table. A pair with a row where only one of its two cells is usable gets the coefficient over
// the rows both share, so that no coefficient leaves [-1, 1]. Throws Failure on a cell that does not
// parse or an overflow; the result cells written before that point keep their new texts, exactly as
// if the grids were filled one cell at a time. Throws Cancelled when progress is cancelled meanwhile (the
// grids are then as they were), and Failure before anything is written for a table with more than
// kMaxAnalysisVariables variables (analysis/AnalysisNumbers.h).
void CalcAAA(const TextGrid& data, TextGrid& statistics, TextGrid& covariance, TextGrid& correlation,
             Progress* progress = nullptr);

// Pair partner rule: matrix slot i stands for the last variable when i = 0, for variable i otherwise.
int pairPartner(int slot, int colCount);

} // namespace rilo
