// rilo-bench-host: how much of each processor this machine gives the process right now.
//
//   rilo-bench-host
//
// Runs the same short extended-precision loop (the kind the analysis spends its time in, with every value
// in registers) on one thread, then on one thread pinned to each processor the process may use, all at
// once, and prints one line:
//   one_ns=<ns an iteration alone> all_median_ns=<median over the threads> all_slowest_ns=<slowest>
//   threads=<count>
// On a machine of its own, the three figures are close. On a shared host whose other guests are busy,
// the threads run at a fraction of the single one's speed, and every figure taken on many cores then is
// slower by about as much: the benchmark scripts print this line beside their results.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace {

constexpr int kIterations = 4'000'000;

// Nanoseconds an iteration of three dependent extended-precision sums of products.
double timeLoop()
{
    volatile long double seed = 0.1L;
    long double a = seed;
    long double b = seed * 2;
    long double xy = 0;
    long double xx = 0;
    long double yy = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kIterations; ++i) {
        const long double dx = a - 0.05L;
        const long double dy = b - 0.15L;
        xy += dx * dy;
        xx += dx * dx;
        yy += dy * dy;
        a += 1e-9L;
        b -= 1e-9L;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    volatile long double sink = xy + xx + yy;
    (void)sink;
    return seconds * 1e9 / kIterations;
}

} // namespace

int main()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        std::perror("sched_getaffinity");
        return 1;
    }
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);

    timeLoop();
    const double one = timeLoop();

    std::vector<double> each(cpus.size());
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < cpus.size(); ++k) {
        threads.emplace_back([&, k] {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpus[k], &set);
            pthread_setaffinity_np(pthread_self(), sizeof set, &set);
            each[k] = timeLoop();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::vector<double> sorted = each;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    const double slowest = sorted.empty() ? 0 : sorted.back();
    std::printf("one_ns=%.2f all_median_ns=%.2f all_slowest_ns=%.2f threads=%zu\n", one, median, slowest,
                cpus.size());
    return 0;
}
