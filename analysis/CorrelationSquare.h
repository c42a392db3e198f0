#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace rilo {

class GridSource;

// The full square of correlation coefficients behind a triangular correlation grid, so that a view can
// show every pair both ways round and reorder the variables freely. Variables are counted from 0 (data
// column 1) in table order; the coefficients are parsed once, when one is first asked for (a view that
// is never shown reads none of a wide grid's million texts), and the grid's own texts stay the truth.
class CorrelationSquare final
{
public:
    // The place of one pair in the triangular grid.
    struct Cell
    {
        int col = 0;
        int row = 0;
    };

    // No variables.
    CorrelationSquare();
    // Reads the grid (C − 1 columns by C − 1 rows for C − 1 variables); a null grid has no variables.
    explicit CorrelationSquare(std::shared_ptr<const GridSource> correlation);

    int variableCount() const { return m_count; }
    const std::shared_ptr<const GridSource>& grid() const { return m_grid; }

    // The variable's heading as the grid carries it: the row heading, or for the last variable, which has
    // no row, the heading of slot 0.
    QString name(int variable) const;
    // The grid cell that holds the pair of two different variables, whichever way round they are given.
    static Cell cellOf(int a, int b, int variableCount);
    // The grid's text for the pair; "1" on the diagonal.
    QString text(int a, int b) const;
    // The coefficient; 1 on the diagonal, NaN where the grid holds no number. Any thread may ask.
    double value(int a, int b) const;

private:
    // The pairs a < b row by row: (0, 1), (0, 2), …, (1, 2), …, parsed by the first value() of any copy.
    struct Values
    {
        std::once_flag parsed;
        std::vector<double> values;
    };

    std::size_t slotOf(int a, int b) const;
    const std::vector<double>& values() const;

    std::shared_ptr<const GridSource> m_grid;
    int m_count = 0;
    std::shared_ptr<Values> m_values;
};

} // namespace rilo
