#pragma once

#include "table/TextGrid.h"

#include <QString>

namespace rilo::testing {

// A data table written as text: rows separated by ';', cells by ',', row 0 the headings and column 0
// the labels, e.g. "-,X,Y;a,1,2;b,3,#ERROR#".
TextGrid tableFromText(const QString& text);

// A table of cols × rows whose data cells are (column × 10 + row), headings "V<column>".
TextGrid numberTable(int cols, int rows);

} // namespace rilo::testing
