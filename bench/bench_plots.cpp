// Times the scatter plots in the real main window, offscreen:
//
//   rilo-bench-plots FILE [--scroll H,V] [--png OUT]
//       loads FILE as the Open command does with the default options, runs the Analyze command and
//       paints the window once with the Scatter plot tab showing; prints
//       charts=N painted=K load_ms=… analyze_ms=… paint_ms=… scroll_paint_ms=… scroll_steps=S
//       scroll_mean_ms=… scroll_max_ms=… build_ms=… total_ms=… rss_loaded_mb=… peak_rss_mb=…
//       (total = load + analyze + paint; scroll_paint is one more paint after moving the matrix to its
//       middle; the scroll figures are S steps of 32 pixels down and right along the diagonal, each
//       painted; build is the matrix part alone, run once more afterwards into the emptied plot area:
//       prepareMatrix plus install, install_ms the window's part of it, matrix_heap_kb the heap the
//       installed matrix holds; the memory figures are the resident set after loading and its peak at
//       the end, from /proc/self/status).
//   rilo-bench-plots --detail FILE [X Y] [--png OUT]
//       opens the detail chart of columns X and Y (default 1 and 2) and prints
//       points=N load_ms=… first_paint_ms=… zoom_paint_ms=… wheel_paint_ms=… pan_paint_ms=…
//       reset_paint_ms=… read_ms=… install_ms=… open_ms=… rss_before_mb=… rss_after_close_mb=…
//       (load = read the points on the workbook's worker + install them in the window, handing over
//       included; read and install are its two halves; first_paint: showing the window until its
//       first paint is done; open = load + first paint; zoom: into the middle quarter of both ranges;
//       wheel: one notch; pan: one right-drag; reset: back to the whole pair; rss_before with the table
//       read and the window made, rss_after_close once the chart was shown and closed again).
//
// --png saves the painted window for a look at what was measured.

#include "bench/BenchSupport.h"
#include "core/Progress.h"
#include "core/Workbook.h"
#include "plots/CreateChart.h"
#include "table/Import.h"
#include "app/Look.h"
#include "app/PlotArea.h"
#include "plots/MatrixCanvas.h"
#include "app/UChart.h"
#include "app/UMain.h"
#include "plots/DetailChartView.h"

#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QValueAxis>
#include <QWheelEvent>
#include <QWindow>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>

namespace {

using rilo::bench::msSince;
using rilo::bench::part;
using rilo::bench::showAndSettle;
using rilo::bench::statusMiB;

// Bytes the heap has handed out and not had back (small blocks and mapped ones).
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// One full paint of the window as the screen would get it, pending layout included.
double paintOnce(QWidget& window)
{
    QElapsedTimer timer;
    timer.start();
    QCoreApplication::processEvents();
    window.repaint();
    return msSince(timer);
}

// What the command line asks for.
struct Options
{
    bool detail = false;
    QString file;
    int xColumn = 1;
    int yColumn = 2;
    QPoint scroll{-1, -1};
    QString png;
};

bool parse(const QStringList& args, Options& options)
{
    QStringList positional;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--detail")) {
            options.detail = true;
        } else if (args[i] == QStringLiteral("--png") && i + 1 < args.size()) {
            options.png = args[++i];
        } else if (args[i] == QStringLiteral("--scroll") && i + 1 < args.size()) {
            const QStringList hv = args[++i].split(QLatin1Char(','));
            if (hv.size() != 2)
                return false;
            options.scroll = QPoint(hv[0].toInt(), hv[1].toInt());
        } else {
            positional << args[i];
        }
    }
    if (positional.isEmpty())
        return false;
    options.file = positional[0];
    if (positional.size() >= 3) {
        options.xColumn = positional[1].toInt();
        options.yColumn = positional[2].toInt();
    }
    return true;
}

int runMatrix(rilo::TF_Main& window, const Options& options)
{
    QElapsedTimer timer;
    timer.start();
    window.workbook().openFile(options.file, rilo::ImportOptions{});
    const double loadMs = msSince(timer);
    const double rssLoaded = statusMiB("VmRSS");

    timer.restart();
    window.A_AnalyzeExecute();
    rilo::bench::waitForWork(window.workbook());
    const double analyzeMs = msSince(timer);
    auto& sbox = part<rilo::PlotArea>(window, "sbox");
    rilo::MatrixCanvas& matrix = sbox.matrix();

    if (options.scroll.x() >= 0) {
        sbox.horizontalScrollBar()->setValue(options.scroll.x());
        sbox.verticalScrollBar()->setValue(options.scroll.y());
    }
    const double paintMs = paintOnce(window);
    const auto painted = static_cast<long long>(matrix.imageCache().size());
    if (!options.png.isEmpty())
        window.grab().save(options.png);

    QScrollBar* h = sbox.horizontalScrollBar();
    QScrollBar* v = sbox.verticalScrollBar();
    v->setValue(v->maximum() / 2);
    h->setValue(h->maximum() / 2);
    const double scrollPaintMs = paintOnce(window);

    // Scrolling as the wheel does, each step painted: new charts come into view at every step.
    const int steps = 200;
    double scrollTotal = 0;
    double scrollMax = 0;
    for (int i = 0; i < steps; ++i) {
        v->setValue(v->value() + 32);
        h->setValue(h->value() + 32);
        const double ms = paintOnce(window);
        scrollTotal += ms;
        scrollMax = std::max(scrollMax, ms);
    }

    // The matrix part of Analyze on its own, into the emptied plot area: the reading (a worker's part)
    // and the installing (the window's part), and the heap the shown matrix holds.
    const std::shared_ptr<const rilo::TextGrid> table = window.workbook().table();
    matrix.clear();
    const std::size_t heapBefore = heapInUse();
    timer.restart();
    rilo::MatrixData prepared = rilo::prepareMatrix(table);
    const double prepareMs = msSince(timer);
    timer.restart();
    matrix.install(std::move(prepared));
    const double installMs = msSince(timer);
    const double buildMs = prepareMs + installMs;
    const double matrixKb = (static_cast<double>(heapInUse()) - static_cast<double>(heapBefore)) / 1024.0;

    std::printf("charts=%d painted=%lld load_ms=%.1f analyze_ms=%.1f paint_ms=%.1f scroll_paint_ms=%.1f "
                "scroll_steps=%d scroll_mean_ms=%.2f scroll_max_ms=%.1f build_ms=%.1f install_ms=%.2f "
                "matrix_heap_kb=%.0f total_ms=%.1f rss_loaded_mb=%.1f peak_rss_mb=%.1f\n",
                matrix.chartCount(), painted, loadMs, analyzeMs, paintMs, scrollPaintMs, steps,
                scrollTotal / steps, scrollMax, buildMs, installMs, matrixKb, loadMs + analyzeMs + paintMs,
                rssLoaded, statusMiB("VmHWM"));
    return painted > 0 || matrix.chartCount() == 0 ? 0 : 1;
}

// The detail chart window as the main window keeps it, on a table opened as Open opens it: the points
// read on the workbook's worker and installed on this thread, then painted, zoomed, scrolled, panned,
// and the window closed again.
int runDetail(const Options& options)
{
    rilo::Workbook book;
    book.openFile(options.file, rilo::ImportOptions{});
    rilo::TF_Chart chart;
    QCoreApplication::processEvents();
    const double rssBefore = rilo::bench::statusMiB("VmRSS");

    QElapsedTimer timer;
    timer.start();
    double readMs = 0;
    double installMs = 0;
    QString failure;
    const int xColumn = options.xColumn;
    const int yColumn = options.yColumn;
    book.startWork(
        [&](const std::shared_ptr<const rilo::TextGrid>& table, rilo::Progress& progress) {
            QElapsedTimer read;
            read.start();
            auto points = std::make_shared<rilo::DetailPoints>(
                rilo::readDetailPoints(*table, xColumn, yColumn, &progress));
            readMs = msSince(read);
            return std::function<void()>([&chart, &installMs, points, table] {
                QElapsedTimer install;
                install.start();
                chart.setPoints(std::move(*points), table);
                installMs = msSince(install);
            });
        },
        [&failure](rilo::WorkEnd end, const QString& message) {
            if (end != rilo::WorkEnd::Done)
                failure = end == rilo::WorkEnd::Failed ? message : QStringLiteral("cancelled");
        });
    rilo::bench::waitForWork(book);
    const double loadMs = msSince(timer);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", failure.toLocal8Bit().constData());
        return 1;
    }
    const std::size_t count = chart.points().size();

    timer.restart();
    showAndSettle(chart);
    paintOnce(chart);
    const double firstPaintMs = msSince(timer);
    if (!options.png.isEmpty())
        chart.grab().save(options.png);

    QValueAxis* x = chart.axisX();
    QValueAxis* y = chart.axisY();
    const double spanX = x->max() - x->min();
    const double spanY = y->max() - y->min();
    x->setRange(x->min() + spanX * 0.375, x->max() - spanX * 0.375);
    y->setRange(y->min() + spanY * 0.375, y->max() - spanY * 0.375);
    const double zoomPaintMs = paintOnce(chart);

    QWidget* viewport = chart.chartView()->viewport();
    QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    const double wheelPaintMs = paintOnce(chart);

    const QPointF from(200, 150);
    const QPointF to(240, 170);
    QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), Qt::RightButton,
                      Qt::RightButton, {});
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::RightButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), Qt::RightButton,
                        Qt::NoButton, {});
    QApplication::sendEvent(viewport, &press);
    QApplication::sendEvent(viewport, &move);
    QApplication::sendEvent(viewport, &release);
    const double panPaintMs = paintOnce(chart);

    chart.resetZoom();
    const double resetPaintMs = paintOnce(chart);

    chart.close();
    QCoreApplication::processEvents();
    const double rssAfterClose = rilo::bench::statusMiB("VmRSS");

    std::printf("points=%zu load_ms=%.1f first_paint_ms=%.1f zoom_paint_ms=%.1f wheel_paint_ms=%.1f "
                "pan_paint_ms=%.1f reset_paint_ms=%.1f read_ms=%.1f install_ms=%.1f open_ms=%.1f "
                "rss_before_mb=%.1f rss_after_close_mb=%.1f\n",
                count, loadMs, firstPaintMs, zoomPaintMs, wheelPaintMs, panPaintMs, resetPaintMs, readMs, installMs,
                loadMs + firstPaintMs, rssBefore, rssAfterClose);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Offscreen unless told otherwise (QT_QPA_PLATFORM=xcb under Xvfb, for a look at a real screen).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);

    Options options;
    if (!parse(QCoreApplication::arguments(), options)) {
        std::fprintf(stderr, "usage: rilo-bench-plots [--detail] FILE [X Y] [--scroll H,V] [--png OUT]\n");
        return 2;
    }

    rilo::initResources();
    rilo::applyStyle(QStringLiteral("Sky"));
    try {
        if (options.detail)
            return runDetail(options);
        rilo::TF_Main window;
        showAndSettle(window);
        const int status = runMatrix(window, options);
        // Hidden while the window is whole: hiding it from its base destructor lets the grids ask a
        // table that is already gone.
        window.hide();
        return status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
