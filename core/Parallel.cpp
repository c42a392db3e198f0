#include "core/Parallel.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>

namespace rilo {

namespace {

constexpr std::size_t kMinWorkPerThread = 1 << 16;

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
    return std::max(1u, std::min(16u, available));
}

void parallelFor(std::size_t count, std::size_t weightPerItem,
                 const std::function<void(std::size_t begin, std::size_t end)>& body)
{
    if (count == 0)
        return;
    const std::size_t work = count * std::max<std::size_t>(1, weightPerItem);
    const std::size_t threads =
        std::min<std::size_t>({workerCount(), count, std::max<std::size_t>(1, work / kMinWorkPerThread)});
    if (threads <= 1) {
        body(0, count);
        return;
    }
    std::vector<std::exception_ptr> errors(threads);
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    auto run = [&](std::size_t t) {
        const std::size_t begin = count * t / threads;
        const std::size_t end = count * (t + 1) / threads;
        try {
            body(begin, end);
        } catch (...) {
            errors[t] = std::current_exception();
        }
    };
    // A thread that cannot be started must not leave the started ones joinable on the way out (that
    // would terminate the program): its range, and every later one, runs here instead.
    std::size_t started = 1;
    try {
        for (; started < threads; ++started)
            pool.emplace_back(run, started);
    } catch (const std::system_error&) {
    }
    run(0);
    for (std::size_t t = started; t < threads; ++t)
        run(t);
    for (auto& th : pool)
        th.join();
    for (auto& e : errors)
        if (e)
            std::rethrow_exception(e);
}

} // namespace rilo
