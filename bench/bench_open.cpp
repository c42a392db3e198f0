// rilo-bench-open FILE: opens FILE in the main window as Open does with the default options, shows
// the Data tab, paints it once, scrolls to the end and paints again, and prints the times and the
// memory the process holds with the table loaded.

#include "app/GridView.h"
#include "app/UMain.h"
#include "bench/BenchSupport.h"
#include "core/Failure.h"
#include "core/Workbook.h"
#include "table/Import.h"
#include "table/TextGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>

#include <cstdio>

using rilo::bench::part;
using rilo::bench::statusMiB;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: rilo-bench-open FILE\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    rilo::TF_Main window;
    window.show();
    QApplication::processEvents();
    const double baseline = statusMiB("VmRSS");

    QElapsedTimer timer;
    timer.start();
    try {
        window.workbook().openFile(QString::fromLocal8Bit(argv[1]), rilo::ImportOptions{});
    } catch (const rilo::Failure& failure) {
        std::fprintf(stderr, "rilo-bench-open: %s\n",
                     rilo::errorBoxText(failure.message()).toUtf8().constData());
        return 1;
    }
    const qint64 importMs = timer.elapsed();
    part<QTabWidget>(window, "pc").setCurrentIndex(0);
    window.grab();
    const qint64 shownMs = timer.elapsed();

    QElapsedTimer scroll;
    scroll.start();
    QScrollBar* rows = part<rilo::GridView>(window, "sgrid").verticalScrollBar();
    rows->setValue(rows->maximum());
    window.grab();
    const qint64 scrollMs = scroll.elapsed();

    std::printf("rows=%d cols=%d import_ms=%lld shown_ms=%lld scroll_to_end_ms=%lld rss_mib=%.0f "
                "table_mib=%.0f peak_mib=%.0f\n",
                window.workbook().table()->rowCount(), window.workbook().table()->colCount(),
                static_cast<long long>(importMs), static_cast<long long>(shownMs),
                static_cast<long long>(scrollMs), statusMiB("VmRSS"), statusMiB("VmRSS") - baseline,
                statusMiB("VmHWM"));
    return 0;
}
