#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace rilo {

class GridSource;
class MatrixCanvas;
class PlotColumns;
class Progress;
class TextGrid;

// Everything the scatter-plot matrix shows of one table, made off the window's thread: the table's
// variables parsed once, their names, and how many charts the build lays out. Nothing in it grows with
// the number of pairs, so a table of thousands of variables costs what its columns cost.
struct MatrixData
{
    // The snapshot the columns were read from; kept alive with them.
    std::shared_ptr<const TextGrid> table;
    std::shared_ptr<const PlotColumns> columns;
    // Index = column of the data table; each name on one line, as the labels show it.
    QStringList headings;
    int colCount = 0;
    int rowCount = 0;
    // Charts laid out in pair order: all of them, or up to and including the one whose pair meets a
    // cell that does not parse. That last one shows the points of the rows before lastChartEndRow.
    int chartsLaidOut = 0;
    int lastChartEndRow = 0;
    // The parse failure that stopped the build, as the error box shows it.
    std::optional<QString> failure;

    // Whether the matrix is built at all (a table under 3 × 3 leaves the plot area empty).
    bool isEmpty() const { return chartsLaidOut == 0; }
    // Whether the build went through to the end, bottom labels included.
    bool isComplete() const;
};

// Reads the matrix of the (validated) table: the pure part of the build, safe on any thread. A table
// under 3 rows or 3 columns gives an empty matrix; a table wider than the matrix can address throws
// Failure before anything large is made; Cancelled when progress is cancelled.
MatrixData prepareMatrix(std::shared_ptr<const TextGrid> table, Progress* progress = nullptr);

// The whole build at once, for the command-free callers (tests, benchmarks): prepares the matrix of the
// table and installs it into the canvas, replacing what it showed, then throws the Failure of a cell
// that does not parse (the charts laid out before it, and that chart, stay). correlationGrid, when
// given, is the grid whose text each chart quotes for its pair.
void CreateChart(std::shared_ptr<const TextGrid> data, MatrixCanvas& canvas,
                 std::shared_ptr<const GridSource> correlationGrid = {});
// The same on a copy of the table.
void CreateChart(const TextGrid& data, MatrixCanvas& canvas,
                 std::shared_ptr<const GridSource> correlationGrid = {});

} // namespace rilo
