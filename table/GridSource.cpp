#include "table/GridSource.h"

namespace rilo {

GridSource::~GridSource() = default;

bool GridSource::isErrorMarker(int, int) const
{
    return false;
}

} // namespace rilo
