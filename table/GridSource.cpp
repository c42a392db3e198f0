/*
 * Supplies the fallback answers for grids that override neither query: no marker, no earlier text.
 */
#include "table/GridSource.h"

namespace rilo {

GridSource::~GridSource() = default;

bool GridSource::isErrorMarker(int, int) const
{
    return false;
}

std::optional<std::string_view> GridSource::originalText(int, int, std::string&) const
{
    return std::nullopt;
}

} // namespace rilo
