#pragma once

#include <QString>

#include <string_view>

namespace rilo {

class Progress;
class TextGrid;

// True exactly when the text matches ^[-]?[0-9]+(\.[0-9]+)?$ in UTF-8 mode with every Unicode line
// break a newline (so one line break may end the text). Answered by PCRE2 itself.
bool IsNumeric(std::string_view utf8);
bool IsNumeric(const QString& text);

// The same answer, taken from a byte scan for the plain ASCII cases and from PCRE2 for the rest;
// this is what validation runs per cell.
bool isNumericFast(std::string_view utf8);

// Replaces every data cell (column and row 1 on) that is not numeric by the error marker; the heading
// row and label column are never touched and numeric cells keep their exact text. Throws Cancelled when
// progress is cancelled meanwhile (the cells checked so far are rewritten already).
void CellNumericCheck(TextGrid& grid, Progress* progress = nullptr);

// How many data cells (column and row 1 on) hold the error marker.
long long countErrorMarkers(const TextGrid& grid);

} // namespace rilo
