/*
 * Joins the cells of a grid into one UTF-8 text, which the clipboard form converts to a QString in
 * a single step at the end.
 */
#include "analysis/GridText.h"

#include "table/TextGrid.h"

namespace rilo {

void appendGridText(const GridSource& grid, std::string_view rowBreak, bool afterLastRow, std::string& out)
{
    std::string scratch;
    for (int r = 0; r < grid.rowCount(); ++r) {
        // The break goes before each later row, which leaves the end of the last one to
        // afterLastRow.
        if (r > 0)
            out.append(rowBreak);
        for (int c = 0; c < grid.colCount(); ++c) {
            if (c > 0)
                out.push_back('\t');
            out.append(grid.cellText(c, r, scratch));
        }
    }
    if (afterLastRow && grid.rowCount() > 0)
        out.append(rowBreak);
}

QString gridText(const GridSource& grid)
{
    std::string text;
    appendGridText(grid, "\r\n", false, text);
    return fromGridText(text);
}

} // namespace rilo
