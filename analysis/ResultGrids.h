#pragma once

#include "analysis/PackedReals.h"
#include "table/GridSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rilo {

class TextGrid;
struct AnalysisNumbers;
struct PairListNumbers;

// The headings of a data table's columns (its row 0), copied once and shared by the result grids.
class VariableHeadings final
{
public:
    explicit VariableHeadings(const TextGrid& data);
    std::string_view heading(int col) const;

private:
    std::string m_text;
    std::vector<std::size_t> m_ends;
};

// The statistics grid of a completed analysis, its numbers formatted when a cell is asked for: the
// variables' headings in row 0, "合計", "個数", "平均", "標準偏差" in column 0, cell (0, 0) empty.
class StatisticsGrid final : public GridSource
{
public:
    StatisticsGrid(std::shared_ptr<const VariableHeadings> headings, const AnalysisNumbers& numbers);

    int colCount() const override { return m_colCount; }
    int rowCount() const override { return 5; }
    std::string_view cellText(int col, int row, std::string& scratch) const override;

private:
    std::shared_ptr<const VariableHeadings> m_headings;
    int m_colCount;
    std::vector<long double> m_sums;
    std::vector<int> m_counts;
    std::vector<long double> m_means;
    std::vector<long double> m_deviations;
};

// A triangular pair matrix (covariance or correlation) of a completed analysis, one number per pair:
// C − 1 by C − 1 cells, row pos headed by variable pos, column slot + 1 by its pair partner, the cells
// above the diagonal and (0, 0) empty.
class PairMatrixGrid final : public GridSource
{
public:
    PairMatrixGrid(std::shared_ptr<const VariableHeadings> headings, int dataColCount,
                   std::shared_ptr<const PackedReals> values);

    int colCount() const override { return m_size; }
    int rowCount() const override { return m_size; }
    std::string_view cellText(int col, int row, std::string& scratch) const override;

private:
    std::shared_ptr<const VariableHeadings> m_headings;
    int m_dataColCount;
    int m_size;
    std::shared_ptr<const PackedReals> m_values;
};

// The pair list: unlike the other grids it has no heading column. Row 0 holds the seven column names
// "変数1", "変数2", "n", "相関係数", "p値", "補正p値", "順位相関"; each further row one pair, most
// correlated first, with cells (0 … 6, row) its two variables (the row and column headings of its
// correlation cell), the rows both cells can use, the correlation cell's text, p, Holm's p and
// Spearman's coefficient (empty where there is none).
class PairListGrid final : public GridSource
{
public:
    PairListGrid(std::shared_ptr<const VariableHeadings> headings, int dataColCount,
                 std::shared_ptr<const PairListNumbers> numbers);
    // The heading row alone, for a table with fewer than two variables.
    PairListGrid();

    int colCount() const override { return 7; }
    int rowCount() const override;
    std::string_view cellText(int col, int row, std::string& scratch) const override;

    // The data columns of the pair of a list row (1 …): first the column variable (変数2), then the row
    // variable (変数1) of its cell in the correlation grid.
    std::pair<int, int> dataColumns(int listRow) const;

private:
    std::shared_ptr<const VariableHeadings> m_headings;
    int m_dataColCount = 0;
    std::shared_ptr<const PairListNumbers> m_numbers;
};

} // namespace rilo
