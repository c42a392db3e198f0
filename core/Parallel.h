#pragma once

#include <cstddef>
#include <functional>

namespace rilo {

// Runs body(begin, end) over [0, count) split into contiguous ranges on the machine's cores.
// weightPerItem is a rough cost per item, so that small jobs stay on the calling thread.
// The first exception (by range order) is rethrown after every range has finished.
void parallelFor(std::size_t count, std::size_t weightPerItem,
                 const std::function<void(std::size_t begin, std::size_t end)>& body);

// Number of worker threads parallelFor uses: the processors the process may run on, at least 1 and
// at most 16.
unsigned workerCount();

} // namespace rilo
