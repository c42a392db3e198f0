#pragma once

#include "table/TextGrid.h"

#include <string>

namespace rilo {

class Progress;

// The two import options of the options dialog.
struct ImportOptions
{
    bool firstLineHoldsLabels = true;   // the first line holds the variable names
    bool firstFieldHoldsLabels = false; // the first field of each line holds the observation label
};

// Builds the data table from decoded text (taken over as the table's pool): lines, fields split at the
// delimiter with quotation-mark quoting, trimmed fields placed by the options, automatic names, then
// validation. The caller's current table is untouched until it assigns the result, so a failed read
// never costs the user's table. Throws Cancelled when progress is cancelled meanwhile.
TextGrid importText(std::string text, char delimiter, const ImportOptions& options,
                    Progress* progress = nullptr);

// '列1', '列2', … into row 0 from column 1 on.
void set_auto_rowname(TextGrid& grid);
// '行1', '行2', … into column 0 from row 1 on.
void set_auto_colname(TextGrid& grid);

} // namespace rilo
