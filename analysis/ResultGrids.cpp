/*
 * Serves finished analysis numbers as grid cells, turning a number into text at the moment its
 * cell is asked for. The headings sit in one shared object, and the matrix and list grids also
 * share their numbers, while the statistics grid copies its own. A pair's position in the shared
 * numbers is worked out from its row and slot, and the same mapping run backwards names the two
 * variables of a list row.
 */
#include "analysis/ResultGrids.h"

#include "analysis/AnalysisNumbers.h"
#include "analysis/Calc.h"
#include "analysis/NumberText.h"
#include "analysis/PairList.h"
#include "table/TextGrid.h"

#include <array>
#include <cmath>

namespace rilo {

namespace {

// The view points into scratch, so it holds until the caller next changes or reuses that string.
std::string_view formatted(long double value, std::string& scratch)
{
    scratch = formatNumber(value);
    return scratch;
}

// Empty where the list has no number.
std::string_view formattedOrEmpty(long double value, std::string& scratch)
{
    if (std::isnan(value))
        return {};
    return formatted(value, scratch);
}

// A u8 literal has its own character type in C++20; the cast gives the same bytes as char, up to
// the terminating zero.
std::string_view literal(const char8_t* utf8)
{
    return std::string_view(reinterpret_cast<const char*>(utf8));
}

} // namespace

VariableHeadings::VariableHeadings(const TextGrid& data)
{
    m_ends.reserve(std::size_t(std::max(0, data.colCount())));
    for (int c = 0; c < data.colCount(); ++c) {
        m_text.append(data.cellUtf8(c, 0));
        // Each entry is where a heading ends and the next begins: headings "ab", "" and "c" give
        // 2, 2 and 3, so heading 1 spans 2 to 2 and is empty.
        m_ends.push_back(m_text.size());
    }
}

std::string_view VariableHeadings::heading(int col) const
{
    const std::size_t begin = col > 0 ? m_ends[std::size_t(col - 1)] : 0;
    return std::string_view(m_text).substr(begin, m_ends[std::size_t(col)] - begin);
}

StatisticsGrid::StatisticsGrid(std::shared_ptr<const VariableHeadings> headings, const AnalysisNumbers& numbers)
    : m_headings(std::move(headings)), m_colCount(numbers.colCount), m_sums(numbers.sums), m_counts(numbers.counts),
      m_means(numbers.means), m_deviations(numbers.deviations)
{
}

std::string_view StatisticsGrid::cellText(int col, int row, std::string& scratch) const
{
    if (row == 0)
        return col > 0 ? m_headings->heading(col) : std::string_view();
    if (col == 0) {
        static const std::array<std::string_view, 4> labels = {literal(u8"合計"), literal(u8"個数"),
                                                               literal(u8"平均"), literal(u8"標準偏差")};
        return labels[std::size_t(row - 1)];
    }
    // The numbers have no entry for the label column, so grid column 1 reads index 0.
    const std::size_t k = std::size_t(col - 1);
    switch (row) {
    case 1:
        return formatted(m_sums[k], scratch);
    case 2:
        scratch = formatCount(m_counts[k]);
        return scratch;
    case 3:
        return formatted(m_means[k], scratch);
    default:
        return formatted(m_deviations[k], scratch);
    }
}

// The size stays at least 1: a table with one variable has two data columns and gets a single
// cell, the empty corner.
PairMatrixGrid::PairMatrixGrid(std::shared_ptr<const VariableHeadings> headings, int dataColCount,
                               std::shared_ptr<const PackedReals> values)
    : m_headings(std::move(headings)), m_dataColCount(dataColCount), m_size(std::max(1, dataColCount - 1)),
      m_values(std::move(values))
{
}

std::string_view PairMatrixGrid::cellText(int col, int row, std::string& scratch) const
{
    if (row == 0)
        return col > 0 ? m_headings->heading(pairPartner(col - 1, m_dataColCount)) : std::string_view();
    if (col == 0)
        return m_headings->heading(row);
    // Row 2 has slots 0 and 1, so its columns 1 and 2 hold numbers and column 3 is empty.
    const int slot = col - 1;
    if (slot >= row)
        return {};
    return formatted(m_values->get(pairIndex(row, slot)), scratch);
}

PairListGrid::PairListGrid(std::shared_ptr<const VariableHeadings> headings, int dataColCount,
                           std::shared_ptr<const PairListNumbers> numbers)
    : m_headings(std::move(headings)), m_dataColCount(dataColCount), m_numbers(std::move(numbers))
{
}

PairListGrid::PairListGrid() = default;

std::pair<int, int> PairListGrid::dataColumns(int listRow) const
{
    // List rows start at 1 below the heading row, so row 1 is entry 0; row 0 has no pair and must
    // not be passed.
    const MatrixCell cell = matrixCellOfPair(m_numbers->pair[std::size_t(listRow - 1)]);
    return {pairPartner(cell.slot, m_dataColCount), cell.pos};
}

int PairListGrid::rowCount() const
{
    // Without numbers the grid is its heading row, which keeps valid rows away from the null
    // pointers in cellText.
    return 1 + (m_numbers ? int(m_numbers->pair.size()) : 0);
}

std::string_view PairListGrid::cellText(int col, int row, std::string& scratch) const
{
    if (row == 0) {
        static const std::array<std::string_view, 7> names = {
            literal(u8"変数1"),    literal(u8"変数2"), literal(u8"n"),       literal(u8"相関係数"),
            literal(u8"p値"), literal(u8"補正p値"), literal(u8"順位相関")};
        return names[std::size_t(col)];
    }
    const auto i = std::size_t(row - 1);
    switch (col) {
    case 0:
        return m_headings->heading(matrixCellOfPair(m_numbers->pair[i]).pos);
    case 1:
        return m_headings->heading(pairPartner(matrixCellOfPair(m_numbers->pair[i]).slot, m_dataColCount));
    case 2:
        scratch = formatCount(m_numbers->shared[i]);
        return scratch;
    case 3:
        return formatted(m_numbers->correlation.get(i), scratch);
    case 4:
        return formattedOrEmpty(m_numbers->p[i], scratch);
    case 5:
        return formattedOrEmpty(m_numbers->adjusted[i], scratch);
    default:
        return formattedOrEmpty(m_numbers->rank.get(i), scratch);
    }
}

} // namespace rilo
