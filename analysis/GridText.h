#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace rilo {

class GridSource;

// The clipboard text of a grid: every row, heading row and column included, cells joined by tabs,
// rows by CR LF, no break after the last row, texts unquoted.
QString gridText(const GridSource& grid);

// The same in UTF-8 with a chosen row break, appended to out; afterLastRow says whether the last
// row ends in the break too (the command line ends every row).
void appendGridText(const GridSource& grid, std::string_view rowBreak, bool afterLastRow, std::string& out);

} // namespace rilo
