/*
 * Carries the state between long work and its watcher in atomics, without a lock: begin and
 * advance publish stage and counts, while cancel and settle compete for one change away from
 * Running that decides whether the work still takes effect.
 */
#include "core/Progress.h"

#include <algorithm>

namespace rilo {

const char* Cancelled::what() const noexcept
{
    return "cancelled";
}

void Progress::begin(WorkStage stage, std::uint64_t total)
{
    // The stage is stored last, with release: a watcher that reads the new stage through stage()
    // then finds this step's total, not the one before.
    m_total.store(total, std::memory_order_relaxed);
    m_done.store(0, std::memory_order_relaxed);
    m_stage.store(static_cast<int>(stage), std::memory_order_release);
    checkpoint();
}

void Progress::advance(std::uint64_t amount)
{
    m_done.fetch_add(amount, std::memory_order_relaxed);
    checkpoint();
}

void Progress::checkpoint() const
{
    if (isCancelled())
        throw Cancelled();
}

void Progress::cancel()
{
    int running = Running;
    m_state.compare_exchange_strong(running, CancelAsked, std::memory_order_relaxed);
}

bool Progress::isCancelled() const
{
    return m_state.load(std::memory_order_relaxed) == CancelAsked;
}

bool Progress::settle()
{
    // A failed exchange writes the state it found into running, so Settled gives true again and
    // CancelAsked gives false.
    int running = Running;
    return m_state.compare_exchange_strong(running, Settled, std::memory_order_relaxed) || running == Settled;
}

WorkStage Progress::stage() const
{
    return static_cast<WorkStage>(m_stage.load(std::memory_order_acquire));
}

double Progress::fraction() const
{
    const std::uint64_t total = m_total.load(std::memory_order_relaxed);
    if (total == 0)
        return -1;
    const std::uint64_t done = m_done.load(std::memory_order_relaxed);
    // The clamp holds when more is counted than was announced: 150 of 100 gives 1.0.
    return std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
}

void advance(Progress* progress, std::uint64_t amount)
{
    if (progress)
        progress->advance(amount);
}

void checkpoint(const Progress* progress)
{
    if (progress)
        progress->checkpoint();
}

void beginStage(Progress* progress, WorkStage stage, std::uint64_t total)
{
    if (progress)
        progress->begin(stage, total);
}

} // namespace rilo
