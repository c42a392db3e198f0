// rilo-bench-stages: where the time of one analysis goes, stage by stage, on a real file.
//
// Runs the same calls as rilo-analyze with the default options and times each with a steady clock.
// Import validates each cell as it places it; a full validation is timed apart on a copy. Parsing is
// timed alone in CalcAAA's order, so that the arithmetic is the rest. Last, the table's own memory per
// cell beside its text.

#include "analysis/Calc.h"
#include "analysis/GridText.h"
#include "analysis/NumberText.h"
#include "core/Failure.h"
#include "core/Parallel.h"
#include "table/Import.h"
#include "table/NumericCheck.h"
#include "table/TextGrid.h"
#include "table/TextReading.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Keeps a result alive in the eyes of the optimiser.
volatile long double g_sink = 0;

struct Stage
{
    std::string name;
    std::vector<double> seconds;
};

class Report final
{
public:
    void add(const std::string& name, double seconds)
    {
        auto it =
            std::find_if(m_stages.begin(), m_stages.end(), [&](const Stage& s) { return s.name == name; });
        if (it == m_stages.end()) {
            m_stages.push_back(Stage{name, {}});
            it = m_stages.end() - 1;
        }
        it->seconds.push_back(seconds);
    }

    void print() const
    {
        std::printf("%-44s %10s %10s\n", "stage", "median_ms", "min_ms");
        for (const Stage& s : m_stages) {
            std::vector<double> v = s.seconds;
            std::sort(v.begin(), v.end());
            const double median =
                v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
            std::printf("%-44s %10.1f %10.1f\n", s.name.c_str(), median * 1e3, v.front() * 1e3);
        }
    }

    void setBytesPerCell(double bytes) { m_bytesPerCell = bytes; }
    double bytesPerCell() const { return m_bytesPerCell; }

private:
    std::vector<Stage> m_stages;
    double m_bytesPerCell = 0;
};

void runOnce(const QString& path, Report& report)
{
    const Clock::time_point total = Clock::now();

    Clock::time_point t = Clock::now();
    std::string bytes = rilo::readFileBytes(path);
    report.add("read file", secondsSince(t));

    t = Clock::now();
    std::string text = rilo::decodeFileBytes(std::move(bytes));
    report.add("decode (UTF-8 validation)", secondsSince(t));

    t = Clock::now();
    rilo::TextGrid data = rilo::importText(std::move(text), ',', rilo::ImportOptions{});
    report.add("import (both sweeps, validation inside)", secondsSince(t));

    t = Clock::now();
    rilo::CellNumericCheck(data);
    report.add("  validate again (nothing written since)", secondsSince(t));

    // A full validation, as after a write into a data cell: on a copy whose first data cell was rewritten.
    {
        rilo::TextGrid copy = data;
        copy.setCell(1, 1, std::string(copy.cellUtf8(1, 1)));
        t = Clock::now();
        rilo::CellNumericCheck(copy);
        report.add("  [full validation, parallel]", secondsSince(t));
    }

    // Parsing alone on all workers, rows in order across the variables as CalcAAA reads them (a column
    // read straight down would wait on memory for every cell of a wide table).
    const int cols = data.colCount();
    const int rows = data.rowCount();
    t = Clock::now();
    std::vector<long double> sums(static_cast<std::size_t>(rows));
    rilo::parallelFor(static_cast<std::size_t>(rows > 1 ? rows - 1 : 0), static_cast<std::size_t>(cols),
                      [&](std::size_t b, std::size_t e) {
                          for (std::size_t k = b; k < e; ++k) {
                              const int r = static_cast<int>(k) + 1;
                              long double s = 0;
                              for (int c = 1; c < cols; ++c)
                                  if (!data.isErrorMarker(c, r))
                                      s += rilo::parseNumber(data.cellUtf8(c, r));
                              sums[k + 1] = s;
                          }
                      });
    const double parse = secondsSince(t);
    report.add("  [parse alone, parallel]", parse);
    for (long double s : sums)
        g_sink = g_sink + s;

    t = Clock::now();
    long double single = 0;
    for (int r = 1; r < rows; ++r)
        for (int c = 1; c < cols; ++c)
            if (!data.isErrorMarker(c, r))
                single += rilo::parseNumber(data.cellUtf8(c, r));
    report.add("  [parse alone, 1 thread]", secondsSince(t));
    g_sink = g_sink + single;

    rilo::TextGrid stats;
    rilo::TextGrid cov;
    rilo::TextGrid corr;
    t = Clock::now();
    rilo::CalcAAA(data, stats, cov, corr);
    const double calc = secondsSince(t);
    report.add("CalcAAA", calc);
    report.add("  arithmetic = CalcAAA - parse", calc - parse);

    t = Clock::now();
    std::string out;
    rilo::appendGridText(stats, "\n", true, out);
    out.push_back('\n');
    rilo::appendGridText(cov, "\n", true, out);
    out.push_back('\n');
    rilo::appendGridText(corr, "\n", true, out);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull >= 0) {
        const ssize_t written = ::write(devNull, out.data(), out.size());
        g_sink = g_sink + static_cast<long double>(written);
        ::close(devNull);
    }
    report.add("output", secondsSince(t));

    t = Clock::now();
    std::string table;
    rilo::appendGridText(data, "\n", true, table);
    report.add("  [the data table as text, row labels made]", secondsSince(t));
    g_sink = g_sink + static_cast<long double>(table.size());
    std::string().swap(table);

    report.setBytesPerCell(static_cast<double>(data.memoryBytes() - data.pool().capacity()) /
                           (static_cast<double>(cols) * static_cast<double>(rows)));

    t = Clock::now();
    data = rilo::TextGrid();
    report.add("free the data table", secondsSince(t));

    report.add("total of this run", secondsSince(total));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: rilo-bench-stages FILE [RUNS]\n");
        return 2;
    }
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 3;
    try {
        Report report;
        for (int i = 0; i < runs; ++i)
            runOnce(QString::fromLocal8Bit(argv[1]), report);
        std::printf("%s: %d runs, %u worker threads\n", argv[1], runs, rilo::workerCount());
        report.print();
        std::printf("the table beside its text: %.2f bytes a cell\n", report.bytesPerCell());
    } catch (const rilo::Failure& failure) {
        std::fprintf(stderr, "rilo-bench-stages: %s\n",
                     rilo::errorBoxText(failure.message()).toUtf8().constData());
        return 1;
    }
    return 0;
}
