#include "bench/BenchSupport.h"

#include "core/Workbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QWidget>
#include <QWindow>

namespace rilo::bench {

double msSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double statusMiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').front().toDouble() / 1024.0;
    return -1;
}

void showAndSettle(QWidget& window)
{
    window.show();
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 2000 && !(window.windowHandle() && window.windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}

void waitForWork(const Workbook& book)
{
    // A local event loop that sleeps until something happens, as the window's own does: processEvents
    // with a time limit ignores WaitForMoreEvents and would spin on a core the work needs.
    if (book.isBusy()) {
        QEventLoop loop;
        QObject::connect(&book, &Workbook::busyChanged, &loop, [&loop](bool busy) {
            if (!busy)
                loop.quit();
        });
        loop.exec();
    }
    QCoreApplication::processEvents();
}

} // namespace rilo::bench
