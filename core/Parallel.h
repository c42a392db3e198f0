#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

namespace rilo {

// Runs body(begin, end) over [0, count) split into contiguous ranges on the machine's cores.
// weightPerItem is a rough cost per item, so that small jobs stay on the calling thread.
// The first exception (by range order) is rethrown after every range has finished.
void parallelFor(std::size_t count, std::size_t weightPerItem,
                 const std::function<void(std::size_t begin, std::size_t end)>& body);

// Hands out the pieces of one parallelClaim call to whichever of its workers asks next.
class PieceClaim final
{
public:
    PieceClaim(std::atomic<std::size_t>& next, std::size_t count, std::size_t piece);
    // The next unclaimed piece [begin, end); false once every piece has been taken.
    bool operator()(std::size_t& begin, std::size_t& end) const;

private:
    std::atomic<std::size_t>& m_next;
    std::size_t m_count;
    std::size_t m_piece;
};

// Runs worker(claim) on as many threads as parallelFor would use for count items of weightPerItem; each
// takes pieces of at most `piece` items of [0, count) through claim until none is left, so it can keep
// its scratch from piece to piece. Unlike parallelFor's even split, a worker whose processor the host
// lends to others meanwhile takes fewer pieces rather than keeping the rest waiting for its share.
// The first exception (by worker) is rethrown after every worker has finished.
void parallelClaim(std::size_t count, std::size_t piece, std::size_t weightPerItem,
                   const std::function<void(const PieceClaim& claim)>& worker);

// Number of worker threads parallelFor uses: the processors the process may run on, at least 1 and
// at most 16.
unsigned workerCount();

} // namespace rilo
