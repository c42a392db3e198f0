// rilo-bench-responsive [LARGE.csv WIDE.csv]: how long the main window's event loop is blocked while it
// works, measured as the worst lateness of a 10 ms timer, in the real window (offscreen):
//
//   case=open_analyze_large   Open (options dialog answered at once) and Analyze of LARGE
//   case=analyze_wide         Open and Analyze of WIDE
//   case=detail_chart_large   a click on the pair (2 up, 1 across) of LARGE until its detail chart shows
//   case=save_matrix_large    the scatter-plot matrix of LARGE saved as PNG (file dialog answered at once)
//   case=copy_data_large      the whole data grid of LARGE selected and copied to the clipboard
//
// Each prints `case=NAME max_stall_ms=N` plus the whole time the case took. Without files it writes its
// own: 1,000,000 rows × 10 columns and 1,000 rows × 1,000 columns of 4-decimal numbers. With --why, every
// event that kept the loop busy for more than 30 ms is listed on standard error with its receiver.

#include "bench/BenchSupport.h"
#include "core/Workbook.h"

#include "app/Look.h"
#include "app/GridView.h"
#include "app/UMain.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <random>
#include <string>

namespace {

using rilo::bench::msSince;

// Writes rows × cols numbers with a heading line, the same bytes on every run.
QString writeTable(const QString& path, int rows, int cols)
{
    std::FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        qFatal("cannot write %s", qPrintable(path));
    std::string line;
    for (int c = 0; c < cols; ++c)
        line += (c ? ",v" : "v") + std::to_string(c + 1);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out);
    std::mt19937_64 random(20261220);
    std::normal_distribution<double> normal;
    char cell[32];
    for (int r = 0; r < rows; ++r) {
        line.clear();
        const double common = normal(random);
        for (int c = 0; c < cols; ++c) {
            const int n = std::snprintf(cell, sizeof cell, "%s%.4f", c ? "," : "",
                                        50 + 10 * (0.6 * common + 0.8 * normal(random)));
            line.append(cell, static_cast<std::size_t>(n));
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), out);
    }
    std::fclose(out);
    return path;
}

// The worst lateness of a 10 ms timer while it runs: the longest the event loop did not get round to it.
class StallMeter final
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = msSince(m_clock);
            m_worst = std::max(m_worst, now - m_last - kTickMs);
            m_last = now;
        });
    }

    void start()
    {
        m_worst = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }

    double stop()
    {
        m_timer.stop();
        // The stretch since the last tick counts too: the loop may be blocked right now.
        m_worst = std::max(m_worst, msSince(m_clock) - m_last - kTickMs);
        return std::max(0.0, m_worst);
    }

private:
    static constexpr int kTickMs = 10;
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_worst = 0;
};

// Answers the window's modal dialogs: the options dialog with OK, the detail chart by closing it once
// it has been shown and painted, a file dialog with the file to save.
class DialogAnswerer final
{
public:
    explicit DialogAnswerer(QString saveAs) : m_saveAs(std::move(saveAs))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            ++m_seen;
            if (qobject_cast<QFileDialog*>(dialog)) {
                if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(m_saveAs);
            }
            dialog->accept();
        });
        m_timer.start();
    }
    int seen() const { return m_seen; }

private:
    QString m_saveAs;
    QTimer m_timer;
    int m_seen = 0;
};

// Delivers events as usual, timing the outermost ones, so that --why can say what blocked the loop.
class TimedApplication final : public QApplication
{
public:
    using QApplication::QApplication;
    bool why = false;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!why || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const QByteArray what = QByteArray(receiver->metaObject()->className()) + ' ' +
                                receiver->objectName().toLatin1() + " event " +
                                QByteArray::number(event->type());
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        if (timer.elapsed() > 30)
            std::fprintf(stderr, "slow: %lld ms %s\n", static_cast<long long>(timer.elapsed()),
                         what.constData());
        return handled;
    }

private:
    int m_depth = 0;
};

void report(const char* name, double stall, double totalMs)
{
    std::printf("case=%s max_stall_ms=%.0f total_ms=%.0f\n", name, stall, totalMs);
    std::fflush(stdout);
}

void openThenAnalyze(rilo::TF_Main& window, const QString& path, const char* name)
{
    StallMeter meter;
    QElapsedTimer total;
    total.start();
    meter.start();
    window.openDroppedFile(path);
    rilo::bench::waitForWork(window.workbook());
    rilo::bench::part<QAction>(window, "A_Analyze").trigger();
    rilo::bench::waitForWork(window.workbook());
    QCoreApplication::processEvents();
    window.repaint();
    report(name, meter.stop(), msSince(total));
}

void openDetailChart(rilo::TF_Main& window)
{
    StallMeter meter;
    QElapsedTimer total;
    total.start();
    meter.start();
    window.ChartClick(1, 2);
    rilo::bench::waitForWork(window.workbook());
    report("detail_chart_large", meter.stop(), msSince(total));
}

void saveMatrixPicture(rilo::TF_Main& window, const QString& path)
{
    StallMeter meter;
    QElapsedTimer total;
    total.start();
    meter.start();
    rilo::bench::part<QAction>(window, "A_SaveMatrix").trigger();
    rilo::bench::waitForWork(window.workbook());
    report("save_matrix_large", meter.stop(), msSince(total));
    if (QFileInfo(path).size() == 0)
        qFatal("the matrix picture was not saved");
}

void copyData(rilo::TF_Main& window)
{
    auto& grid = rilo::bench::part<rilo::GridView>(window, "sgrid");
    grid.selectAll();
    StallMeter meter;
    QElapsedTimer total;
    total.start();
    meter.start();
    grid.copySelection();
    rilo::bench::waitForWork(window.workbook());
    report("copy_data_large", meter.stop(), msSince(total));
    if (QGuiApplication::clipboard()->text().isEmpty())
        qFatal("nothing was copied");
}

} // namespace

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    TimedApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    app.why = args.removeAll(QStringLiteral("--why")) > 0;
    if (args.size() != 1 && args.size() != 3) {
        std::fprintf(stderr, "usage: rilo-bench-responsive [--why] [LARGE.csv WIDE.csv]\n");
        return 2;
    }
    QTemporaryDir dir;
    QString large;
    QString wide;
    if (args.size() == 3) {
        large = args[1];
        wide = args[2];
    } else {
        large = writeTable(QDir(dir.path()).filePath(QStringLiteral("large.csv")), 1000000, 10);
        wide = writeTable(QDir(dir.path()).filePath(QStringLiteral("wide.csv")), 1000, 1000);
    }

    rilo::initResources();
    rilo::applyStyle(QStringLiteral("Sky"));
    const QString picture = QDir(dir.path()).filePath(QStringLiteral("matrix.png"));
    DialogAnswerer answerer(picture);
    {
        rilo::TF_Main window;
        rilo::bench::showAndSettle(window);
        openThenAnalyze(window, large, "open_analyze_large");
        openDetailChart(window);
        saveMatrixPicture(window, picture);
        copyData(window);
        openThenAnalyze(window, wide, "analyze_wide");
        window.hide();
    }
    return 0;
}
