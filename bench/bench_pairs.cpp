// rilo-bench-pairs: what the pair list adds to an analysis, on a real file.
//
//   rilo-bench-pairs FILE list|no-list [RUNS]
//
// Reads and imports FILE as rilo-analyze does with its default options (timed once), then runs the
// analysis RUNS times (default 5) with or without the pair list and prints one line:
//   mode=… import_ms=… analysis_ms=<median> cpu_s=<median CPU seconds of one analysis> list_rows=…
//   peak_mib=<peak resident memory of the process up to the end of the first analysis>
// One mode per process, so that the peak memory is that of the mode alone.

#include "analysis/Results.h"
#include "table/Import.h"
#include "table/TextGrid.h"
#include "table/TextReading.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The peak resident memory of this process so far (VmHWM), in MiB.
double peakMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (std::strcmp(argv[2], "list") != 0 && std::strcmp(argv[2], "no-list") != 0)) {
        std::fprintf(stderr, "usage: rilo-bench-pairs FILE list|no-list [RUNS]\n");
        return 2;
    }
    const bool withList = std::strcmp(argv[2], "list") == 0;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    using Clock = std::chrono::steady_clock;

    const auto start = Clock::now();
    const rilo::TextGrid data = rilo::importText(rilo::readTextFile(QString::fromLocal8Bit(argv[1])), ',',
                                                 rilo::ImportOptions());
    const double importMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    std::vector<double> wall;
    std::vector<double> cpu;
    std::size_t rows = 0;
    double peak = 0;
    for (int run = 0; run < runs; ++run) {
        const double cpuStart = processCpuSeconds();
        const auto t0 = Clock::now();
        const rilo::AnalysisOutcome outcome = rilo::analyzeTable(data, rilo::emptyResults(), nullptr, withList);
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        cpu.push_back(processCpuSeconds() - cpuStart);
        if (outcome.failure) {
            std::fprintf(stderr, "%s\n", outcome.failure->toUtf8().constData());
            return 1;
        }
        rows = std::size_t(outcome.results.pairs->rowCount());
        // The peak of one analysis, as rilo-analyze makes it: later runs start from a heap the earlier
        // ones left fragmented.
        if (run == 0)
            peak = peakMiB();
    }
    std::printf("mode=%s import_ms=%.1f analysis_ms=%.1f cpu_s=%.3f list_rows=%zu peak_mib=%.1f\n", argv[2],
                importMs, median(wall), median(cpu), rows, peak);
    return 0;
}
