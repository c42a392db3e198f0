#pragma once

#include <functional>

class QScrollArea;

namespace rilo {

class SmallChart;
class GridSource;
class TextGrid;

// Rebuilds the scatter-plot matrix inside sbox from the data table: the old labels and charts are
// freed, one small chart per pair is laid out in the pair partner order, and every chart's click is
// handed to onChartClick. A table of fewer than 3 rows or 3 columns leaves the plot area empty.
// Throws Failure when a cell does not parse (the charts built so far stay). onChartClick runs inside
// the chart's mouse handler, so it must not let an exception out.
// correlationGrid, when given, is the grid whose text each chart's tool tip quotes for its pair.
void CreateChart(const TextGrid& data, QScrollArea& sbox,
                 const std::function<void(SmallChart*)>& onChartClick,
                 const GridSource* correlationGrid = nullptr);

} // namespace rilo
