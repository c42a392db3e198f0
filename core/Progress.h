#pragma once

#include <atomic>
#include <cstdint>
#include <exception>

namespace rilo {

// Raised inside long work that noticed it was cancelled; whoever started the work drops it silently.
class Cancelled final : public std::exception
{
public:
    const char* what() const noexcept override;
};

// The steps of long work, as the window names them.
enum class WorkStage : int {
    Idle,
    Reading,   // reading, decoding and importing a file or pasted text
    Checking,  // validating the cells
    Computing, // statistics and pair matrices
    Drawing,   // points of the charts
    Saving,    // writing a file
    Copying,   // making the text of a large copy
};

// Shared by a piece of long work and whoever watches it, on any threads: the work says which step it is
// in and how far it got, and learns at its checkpoints whether it should stop.
class Progress final
{
public:
    // Starts a step of the given size (0 when its size is not known); nothing of it is done yet.
    void begin(WorkStage stage, std::uint64_t total);
    // Counts work done in the current step; throws Cancelled once cancellation was asked for.
    void advance(std::uint64_t amount);
    // Throws Cancelled once cancellation was asked for.
    void checkpoint() const;

    // Asks the work to stop, unless it has settled already.
    void cancel();
    bool isCancelled() const;
    // Marks the point from which the work's effect can no longer be taken back (a file renamed into
    // place, a result handed over): a cancel asked afterwards changes nothing. False when a cancel came
    // first; true again for work settled before.
    bool settle();

    WorkStage stage() const;
    // How much of the current step is done, 0 … 1; negative when the step's size is not known.
    double fraction() const;

private:
    std::atomic<int> m_stage{static_cast<int>(WorkStage::Idle)};
    std::atomic<std::uint64_t> m_total{0};
    std::atomic<std::uint64_t> m_done{0};
    enum State : int { Running, CancelAsked, Settled };
    std::atomic<int> m_state{Running};
};

// The checkpoints for work that may run without anyone watching it.
void advance(Progress* progress, std::uint64_t amount);
void checkpoint(const Progress* progress);
void beginStage(Progress* progress, WorkStage stage, std::uint64_t total);

} // namespace rilo
