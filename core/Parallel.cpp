#include "core/Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>

namespace rilo {

namespace {

constexpr std::size_t kMinWorkPerThread = 1 << 16;
constexpr unsigned kMostWorkers = 16;

// One call of parallelFor: its ranges are claimed one at a time, by the calling thread and by the
// pool's threads alike, so that a call made inside a range never waits for threads that are all busy
// waiting themselves: whatever is unclaimed, the caller runs.
struct Job
{
    const std::function<void(std::size_t, std::size_t)>* body = nullptr;
    std::size_t count = 0;
    std::size_t ranges = 0;
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> errors;
    std::mutex mutex;
    std::condition_variable allDone;
    std::size_t done = 0;

    // Runs ranges until none is left to claim. The body is touched only through a claimed range, and
    // the caller waits for every claimed range, so a late helper never reaches a body that is gone.
    void runRanges()
    {
        while (true) {
            const std::size_t t = next.fetch_add(1);
            if (t >= ranges)
                return;
            try {
                (*body)(count * t / ranges, count * (t + 1) / ranges);
            } catch (...) {
                errors[t] = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(mutex);
            if (++done == ranges)
                allDone.notify_all();
        }
    }
};

// Threads kept from call to call: starting one for every range cost a clone each time, and every exit
// a madvise of the thread's stack, which interrupts each core the process runs on. Never destroyed:
// its threads sleep until the process ends, and no static destructor can pull it from under a call.
class WorkerPool final
{
public:
    static WorkerPool& instance()
    {
        static WorkerPool* const pool = new WorkerPool;
        return *pool;
    }

    // Offers the job to `helpers` more threads, starting threads as needed (as many as the system lets).
    void offer(const std::shared_ptr<Job>& job, std::size_t helpers)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            while (m_threads.size() < std::min<std::size_t>(helpers, kMostWorkers - 1)) {
                try {
                    m_threads.emplace_back([this] { work(); });
                } catch (const std::system_error&) {
                    // The caller runs whatever no thread takes.
                    break;
                }
            }
            for (std::size_t k = 0; k < helpers; ++k)
                m_queue.push_back(job);
        }
        // One thread an offer: waking all of them for each call would only have most go back to sleep.
        for (std::size_t k = 0; k < helpers; ++k)
            m_wake.notify_one();
    }

    // Drops the offers of a finished job that no thread has taken.
    void withdraw(const std::shared_ptr<Job>& job)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), job), m_queue.end());
    }

private:
    WorkerPool() = default;

    void work()
    {
        while (true) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_queue.empty(); });
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            job->runRanges();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_queue;
    std::vector<std::thread> m_threads;
};

} // namespace

unsigned workerCount()
{
    // The processors this process may run on (taskset, cgroup cpusets), not all the machine has:
    // more threads than that only take turns on the same cores.
    unsigned available = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        available = static_cast<unsigned>(CPU_COUNT(&set));
    if (available == 0)
        available = std::thread::hardware_concurrency();
    return std::max(1u, std::min(kMostWorkers, available));
}

namespace {

std::size_t threadsFor(std::size_t count, std::size_t weightPerItem)
{
    const std::size_t work = count * std::max<std::size_t>(1, weightPerItem);
    return std::min<std::size_t>({workerCount(), count, std::max<std::size_t>(1, work / kMinWorkPerThread)});
}

} // namespace

void parallelFor(std::size_t count, std::size_t weightPerItem,
                 const std::function<void(std::size_t begin, std::size_t end)>& body)
{
    if (count == 0)
        return;
    const std::size_t threads = threadsFor(count, weightPerItem);
    if (threads <= 1) {
        body(0, count);
        return;
    }
    auto job = std::make_shared<Job>();
    job->body = &body;
    job->count = count;
    job->ranges = threads;
    job->errors.resize(threads);
    WorkerPool& pool = WorkerPool::instance();
    try {
        pool.offer(job, threads - 1);
    } catch (...) {
        // Out of memory for the offers: whatever was offered may still be taken, the rest runs here.
    }
    job->runRanges();
    {
        std::unique_lock<std::mutex> lock(job->mutex);
        job->allDone.wait(lock, [&] { return job->done == job->ranges; });
    }
    pool.withdraw(job);
    for (auto& e : job->errors)
        if (e)
            std::rethrow_exception(e);
}

PieceClaim::PieceClaim(std::atomic<std::size_t>& next, std::size_t count, std::size_t piece)
    : m_next(next), m_count(count), m_piece(std::max<std::size_t>(1, piece))
{}

bool PieceClaim::operator()(std::size_t& begin, std::size_t& end) const
{
    // A worker stops at its first claim past the end, so the counter passes count by at most a piece
    // a worker and cannot wrap.
    const std::size_t first = m_next.fetch_add(m_piece);
    if (first >= m_count)
        return false;
    begin = first;
    end = std::min(m_count, first + m_piece);
    return true;
}

void parallelClaim(std::size_t count, std::size_t piece, std::size_t weightPerItem,
                   const std::function<void(const PieceClaim& claim)>& worker)
{
    if (count == 0)
        return;
    std::atomic<std::size_t> next{0};
    const PieceClaim claim(next, count, piece);
    // One range a worker; a range that starts after the others took every piece finds none.
    parallelFor(threadsFor(count, weightPerItem), kMinWorkPerThread, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
            worker(claim);
    });
}

} // namespace rilo
