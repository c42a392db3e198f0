// Long work in the main window: it runs while the window stays responsive, shows what it does after a
// moment, and a cancel at any point leaves no trace.

#include "analysis/Clustering.h"
#include "analysis/GridText.h"
#include "app/GridView.h"
#include "app/HeatmapPage.h"
#include "app/PlotArea.h"
#include "app/UMain.h"
#include "app/tests/ModalDriver.h"
#include "app/tests/WindowTesting.h"
#include "core/Progress.h"
#include "core/Workbook.h"
#include "plots/Heatmap.h"
#include "plots/MatrixCanvas.h"
#include "table/TextGrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <random>
#include <string>

#include <sched.h>

using rilo::TF_Main;
using rilo::testing::ModalDriver;
using rilo::testing::part;
using rilo::testing::waitForWork;

namespace {

// A table large enough that reading, importing and analysing it take a good while on any machine.
constexpr int kRows = 1000000;
constexpr int kCols = 6;

std::string bigTable(char delimiter)
{
    std::string text = "a";
    for (int c = 1; c < kCols; ++c)
        text += std::string(1, delimiter) + char('a' + c);
    text += '\n';
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(0, 99999);
    char cell[16];
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            const int v = value(random);
            const int n = std::snprintf(cell, sizeof cell, "%s%d.%02d",
                                        c ? (delimiter == ',' ? "," : "\t") : "", v / 100, v % 100);
            text.append(cell, static_cast<std::size_t>(n));
        }
        text += '\n';
    }
    return text;
}

// Everything a cancelled command must leave as it was: the table and results held (the very objects),
// the grids' shapes, the tabs, what the plot area shows, and the status line.
QString stateOf(const TF_Main& window)
{
    const rilo::Workbook& book = window.workbook();
    auto* tabs = part<QTabWidget>(window, "pc");
    QString visible;
    for (int i = 0; i < tabs->count(); ++i)
        visible += tabs->isTabVisible(i) ? u'1' : u'0';
    const QAbstractItemModel* data = part<rilo::GridView>(window, "sgrid")->model();
    const QAbstractItemModel* statistics = part<rilo::GridView>(window, "sg_std")->model();
    // The matrix shown: its columns (the very object) and how many charts it lays out.
    const rilo::MatrixCanvas& plots = part<rilo::PlotArea>(window, "sbox")->matrix();
    return QStringLiteral(
               "table=%1 stats=%2 corr=%3 current=%4 grid=%5x%6 statsGrid=%7x%8 tabs=%9 selected=%10 "
               "plots=%11:%12 status=%13 analyze=%14")
        .arg(quintptr(book.table().get()))
        .arg(quintptr(book.results().statistics.get()))
        .arg(quintptr(book.results().correlation.get()))
        .arg(book.resultsCurrent())
        .arg(data->columnCount())
        .arg(data->rowCount())
        .arg(statistics->columnCount())
        .arg(statistics->rowCount())
        .arg(visible)
        .arg(tabs->currentIndex())
        .arg(quintptr(plots.data().columns.get()))
        .arg(plots.chartCount())
        .arg(window.statusText())
        .arg(part<QAction>(window, "A_Analyze")->isEnabled());
}

// Waits until the running work has done a little of the given step, so that the cancel comes midway;
// false when the work ended first.
bool waitUntilUnderway(const TF_Main& window, rilo::WorkStage stage)
{
    while (window.workbook().isBusy()) {
        const rilo::Progress* progress = window.workbook().progress();
        if (progress && progress->stage() == stage && progress->fraction() > 0.01)
            return true;
        QCoreApplication::processEvents();
    }
    return false;
}

} // namespace

class TestLongWork final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void progressShowsAfterAMoment();
    void quickWorkShowsNothing();
    void commandsWaitWhileWorkRuns();
    void cancel_data();
    void cancel();
    void wideTable();
    void largeCopiesAreMadeOnTheWorker();
    void heatmapClusteredOnTheWorker_data();
    void heatmapClusteredOnTheWorker();

private:
    // Brings the window to a state with a table and results: a small paste, analysed.
    void analysedSmallTable();

    QTemporaryDir m_dir;
    QString m_bigCsv;
    QString m_bigTsv;
    std::unique_ptr<TF_Main> m_window;
};

void TestLongWork::initTestCase()
{
    // On one processor every step takes long enough to be caught midway, however many the machine has.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
    QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);
    QVERIFY(m_dir.isValid());
    m_bigCsv = QDir(m_dir.path()).filePath(QStringLiteral("big.csv"));
    QFile out(m_bigCsv);
    QVERIFY(out.open(QIODevice::WriteOnly));
    const std::string csv = bigTable(',');
    QCOMPARE(out.write(csv.data(), static_cast<qint64>(csv.size())), static_cast<qint64>(csv.size()));
    out.close();
    m_bigTsv = QString::fromStdString(bigTable('\t'));
}

void TestLongWork::init()
{
    m_window = std::make_unique<TF_Main>();
    m_window->show();
    // Esc is a shortcut of the window, which reaches only the active window.
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestLongWork::cleanup()
{
    m_window.reset();
    QGuiApplication::clipboard()->clear();
}

void TestLongWork::analysedSmallTable()
{
    ModalDriver driver;
    driver.then(ModalDriver::accept());
    QGuiApplication::clipboard()->setText(QStringLiteral("x\ty\tz\n0\t0\t4\n2\t4\t0\n1\t1\t1"));
    part<QAction>(*m_window, "A_Paste")->trigger();
    QVERIFY(waitForWork(*m_window));
    part<QAction>(*m_window, "A_Analyze")->trigger();
    QVERIFY(waitForWork(*m_window));
    QVERIFY(driver.finished());
    QCOMPARE(driver.unexpected(), 0);
    QCOMPARE(part<QTabWidget>(*m_window, "pc")->currentIndex(), 1);
}

void TestLongWork::progressShowsAfterAMoment()
{
    // A machine fast enough to import the table in a blink would show nothing; the test does not wait
    // for the usual moment.
    auto* delay = part<QTimer>(*m_window, "progressDelay");
    QCOMPARE(delay->interval(), 300);
    delay->setInterval(0);
    // Nor for the next look at the progress: the import may be over within one ordinary tick.
    part<QTimer>(*m_window, "progressTick")->setInterval(1);
    ModalDriver driver;
    driver.then(ModalDriver::accept());
    m_window->openDroppedFile(m_bigCsv);
    QVERIFY(m_window->workbook().isBusy());
    auto* label = part<QLabel>(*m_window, "workLabel");
    auto* bar = part<QProgressBar>(*m_window, "workProgress");
    auto* cancel = part<QToolButton>(*m_window, "workCancel");
    // An import reads, then checks the cells it placed.
    const auto importing = [&] {
        return label->isVisible() &&
               (label->text() == QStringLiteral("読み込み中…") || label->text() == QStringLiteral("検査中…"));
    };
    QVERIFY(QTest::qWaitFor([&] { return importing() || !m_window->workbook().isBusy(); }, 120000));
    QVERIFY2(importing(), qPrintable(label->text()));
    QVERIFY(bar->isVisible());
    QVERIFY(cancel->isVisible());
    QCOMPARE(cancel->text(), QStringLiteral("キャンセル"));
    QVERIFY(waitForWork(*m_window));
    QVERIFY(!label->isVisible());
    QVERIFY(!cancel->isVisible());
    QCOMPARE(m_window->workbook().table()->rowCount(), kRows + 1);
    QCOMPARE(driver.unexpected(), 0);
}

void TestLongWork::quickWorkShowsNothing()
{
    analysedSmallTable();
    QVERIFY(!part<QLabel>(*m_window, "workLabel")->isVisible());
    QVERIFY(!part<QToolButton>(*m_window, "workCancel")->isVisible());
}

void TestLongWork::commandsWaitWhileWorkRuns()
{
    ModalDriver driver;
    driver.then(ModalDriver::accept());
    m_window->openDroppedFile(m_bigCsv);
    QVERIFY(m_window->workbook().isBusy());
    for (const char* name : {"A_Open", "A_Paste", "A_Analyze"})
        QVERIFY2(!part<QAction>(*m_window, name)->isEnabled(), name);
    QVERIFY(waitForWork(*m_window));
    for (const char* name : {"A_Open", "A_Paste", "A_Analyze"})
        QVERIFY2(part<QAction>(*m_window, name)->isEnabled(), name);
}

void TestLongWork::cancel_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("how");

    QTest::newRow("open, Esc") << QStringLiteral("open") << int(rilo::WorkStage::Reading)
                               << QStringLiteral("key");
    QTest::newRow("open, button") << QStringLiteral("open") << int(rilo::WorkStage::Reading)
                                  << QStringLiteral("button");
    QTest::newRow("paste, Esc") << QStringLiteral("paste") << int(rilo::WorkStage::Reading)
                                << QStringLiteral("key");
    QTest::newRow("analyze, Esc") << QStringLiteral("analyze") << int(rilo::WorkStage::Computing)
                                  << QStringLiteral("key");
    QTest::newRow("analyze, button") << QStringLiteral("analyze") << int(rilo::WorkStage::Computing)
                                     << QStringLiteral("button");
    QTest::newRow("detail chart, Esc")
        << QStringLiteral("chart") << int(rilo::WorkStage::Drawing) << QStringLiteral("key");
    QTest::newRow("detail chart, button")
        << QStringLiteral("chart") << int(rilo::WorkStage::Drawing) << QStringLiteral("button");
    QTest::newRow("copy, Esc") << QStringLiteral("copy") << int(rilo::WorkStage::Copying) << QStringLiteral("key");
    QTest::newRow("matrix picture, Esc")
        << QStringLiteral("picture") << int(rilo::WorkStage::Drawing) << QStringLiteral("key");
    QTest::newRow("matrix picture, button")
        << QStringLiteral("picture") << int(rilo::WorkStage::Drawing) << QStringLiteral("button");
}

void TestLongWork::cancel()
{
    QFETCH(QString, command);
    QFETCH(int, stage);
    QFETCH(QString, how);

    analysedSmallTable();
    if (command == u"analyze" || command == u"chart" || command == u"picture" || command == u"copy") {
        // The big table comes in first, as the table the analysis or the chart is cancelled on.
        ModalDriver driver;
        driver.then(ModalDriver::accept());
        m_window->openDroppedFile(m_bigCsv);
        QVERIFY(waitForWork(*m_window));
        QVERIFY(driver.finished());
    }
    if (command == u"picture") {
        // And its matrix, the picture of which is drawn from its million rows a chart at a time.
        part<QAction>(*m_window, "A_Analyze")->trigger();
        QVERIFY(waitForWork(*m_window));
    }
    const QString picture = QDir(m_dir.path()).filePath(QStringLiteral("matrix.png"));
    const QString before = stateOf(*m_window);
    // The button shows once the progress does; the test does not wait for the usual moment.
    if (how == u"button")
        part<QTimer>(*m_window, "progressDelay")->setInterval(0);

    auto driver = std::make_unique<ModalDriver>();
    if (command == u"open") {
        driver->then(ModalDriver::accept());
        m_window->openDroppedFile(m_bigCsv);
    } else if (command == u"paste") {
        driver->then(ModalDriver::accept());
        QGuiApplication::clipboard()->setText(m_bigTsv);
        part<QAction>(*m_window, "A_Paste")->trigger();
    } else if (command == u"chart") {
        m_window->ChartClick(1, 2);
    } else if (command == u"picture") {
        driver->then(ModalDriver::chooseFile(picture));
        part<QAction>(*m_window, "A_SaveMatrix")->trigger();
    } else if (command == u"copy") {
        QGuiApplication::clipboard()->setText(QStringLiteral("before the copy"));
        auto* grid = part<rilo::GridView>(*m_window, "sgrid");
        grid->selectAll();
        grid->copySelection();
    } else {
        part<QAction>(*m_window, "A_Analyze")->trigger();
    }

    QVERIFY(waitUntilUnderway(*m_window, static_cast<rilo::WorkStage>(stage)));
    if (how == u"key") {
        // The options dialog had the focus; the user is back in the main window.
        QApplication::setActiveWindow(m_window.get());
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
    } else {
        auto* button = part<QToolButton>(*m_window, "workCancel");
        QVERIFY(QTest::qWaitFor([&] { return button->isVisible(); }, 120000));
        button->click();
    }
    QVERIFY(waitForWork(*m_window));
    // No trace: the same objects, views and tabs, no file begun, and no message box.
    QCOMPARE(stateOf(*m_window), before);
    QVERIFY(!QFileInfo::exists(picture));
    if (command == u"copy")
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before the copy"));
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("matrix*")}, QDir::Files), QStringList());
    QVERIFY(driver->finished());
    QCOMPARE(driver->unexpected(), 0);
    driver.reset();
    QVERIFY(!part<QToolButton>(*m_window, "workCancel")->isVisible());

    // The next command works normally.
    ModalDriver next;
    next.then(ModalDriver::accept());
    QGuiApplication::clipboard()->setText(QStringLiteral("p\tq\n1\t2\n3\t5"));
    part<QAction>(*m_window, "A_Paste")->trigger();
    QVERIFY(waitForWork(*m_window));
    QCOMPARE(rilo::gridText(*m_window->workbook().table()),
             QStringLiteral("\tp\tq\r\n行1\t1\t2\r\n行2\t3\t5"));
    part<QAction>(*m_window, "A_Analyze")->trigger();
    QVERIFY(waitForWork(*m_window));
    QCOMPARE(rilo::gridText(*m_window->workbook().results().correlation), QStringLiteral("\tq\r\np\t1"));
    QCOMPARE(next.unexpected(), 0);
}

void TestLongWork::largeCopiesAreMadeOnTheWorker()
{
    ModalDriver driver;
    driver.then(ModalDriver::accept());
    m_window->openDroppedFile(m_bigCsv);
    QVERIFY(waitForWork(*m_window));
    auto* grid = part<rilo::GridView>(*m_window, "sgrid");
    grid->selectAll();
    grid->copySelection();
    // The window goes on while the text is made; the clipboard gets it whole once it is.
    QVERIFY(m_window->workbook().isBusy());
    QVERIFY(waitForWork(*m_window));
    const QString copied = QGuiApplication::clipboard()->text();
    QCOMPARE(copied.size(), grid->selectedText().size());
    QCOMPARE(copied, grid->selectedText());
    // Every data row, each of every column.
    QCOMPARE(copied.count(u'\n'), kRows - 1);
    QCOMPARE(copied.left(copied.indexOf(u'\r')).count(u'\t'), kCols - 1);

    // A small selection is copied at once, with nothing to wait for.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    grid->copySelection();
    QVERIFY(!m_window->workbook().isBusy());
    QCOMPARE(QGuiApplication::clipboard()->text().count(u'\t'), 0);

    // While a large copy is made, the user copies one cell: that is what the clipboard keeps.
    grid->selectAll();
    grid->copySelection();
    QVERIFY(m_window->workbook().isBusy());
    grid->setCurrentIndex(grid->model()->index(4, 2));
    const QString cell = grid->selectedText();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), cell);
    QVERIFY(waitForWork(*m_window));
    QCOMPARE(QGuiApplication::clipboard()->text(), cell);

    // Two corners of the grid selected are its whole box: copied on the worker too.
    grid->clearSelection();
    grid->selectionModel()->select(grid->model()->index(0, 0), QItemSelectionModel::Select);
    grid->selectionModel()->select(grid->model()->index(kRows - 1, kCols - 1), QItemSelectionModel::Select);
    grid->copySelection();
    QVERIFY(m_window->workbook().isBusy());
    QVERIFY(waitForWork(*m_window));
    QCOMPARE(QGuiApplication::clipboard()->text().count(u'\n'), kRows - 1);
    QCOMPARE(driver.unexpected(), 0);
}

void TestLongWork::wideTable()
{
    // Two thousand variables: about two million pairs, each a chart of the matrix and a cell of both grids.
    constexpr int kVariables = 2000;
    QString text;
    for (int c = 1; c <= kVariables; ++c)
        text += (c > 1 ? QStringLiteral("\tv") : QStringLiteral("v")) + QString::number(c);
    for (int r = 1; r <= 4; ++r) {
        text += u'\n';
        for (int c = 1; c <= kVariables; ++c)
            text += (c > 1 ? QStringLiteral("\t") : QString()) + QString::number((c * 7 + r * r * 3) % 11);
    }
    ModalDriver driver;
    driver.then(ModalDriver::accept());
    QGuiApplication::clipboard()->setText(text);
    part<QAction>(*m_window, "A_Paste")->trigger();
    QVERIFY(waitForWork(*m_window));
    const auto table = m_window->workbook().table();
    QCOMPARE(table->colCount(), kVariables + 1);

    part<QAction>(*m_window, "A_Analyze")->trigger();
    QVERIFY(waitForWork(*m_window));
    QVERIFY(driver.finished());
    QCOMPARE(driver.unexpected(), 0);
    QCOMPARE(m_window->workbook().table(), table);
    const auto& results = m_window->workbook().results();
    QCOMPARE(results.correlation->colCount(), kVariables);
    QCOMPARE(results.correlation->rowCount(), kVariables);
    QCOMPARE(part<rilo::PlotArea>(*m_window, "sbox")->matrix().chartCount(),
             kVariables * (kVariables - 1) / 2);
    QCOMPARE(part<QTabWidget>(*m_window, "pc")->currentIndex(), 1);
    // The matrix scrolls to its far corner and paints there.
    QScrollArea* sbox = part<rilo::PlotArea>(*m_window, "sbox");
    sbox->verticalScrollBar()->setValue(sbox->verticalScrollBar()->maximum());
    sbox->horizontalScrollBar()->setValue(sbox->horizontalScrollBar()->maximum());
    m_window->repaint();
    QVERIFY(!part<rilo::PlotArea>(*m_window, "sbox")->matrix().visibleItems().empty());
}

void TestLongWork::heatmapClusteredOnTheWorker_data()
{
    QTest::addColumn<bool>("cancelled");

    QTest::newRow("runs to its end") << false;
    QTest::newRow("cancelled midway") << true;
}

void TestLongWork::heatmapClusteredOnTheWorker()
{
    QFETCH(bool, cancelled);
    // Enough variables that their clustering is long work: made on the worker, with progress and cancel.
    constexpr int kVariables = 1500;
    QString text;
    for (int c = 1; c <= kVariables; ++c)
        text += (c > 1 ? QStringLiteral("\tv") : QStringLiteral("v")) + QString::number(c);
    std::mt19937 random(11);
    for (int r = 1; r <= 6; ++r) {
        text += u'\n';
        for (int c = 1; c <= kVariables; ++c)
            text += (c > 1 ? QStringLiteral("\t") : QString()) + QString::number(random() % 1000);
    }
    ModalDriver driver;
    driver.then(ModalDriver::accept());
    QGuiApplication::clipboard()->setText(text);
    part<QAction>(*m_window, "A_Paste")->trigger();
    QVERIFY(waitForWork(*m_window));
    part<QAction>(*m_window, "A_Analyze")->trigger();
    QVERIFY(waitForWork(*m_window));
    QVERIFY(driver.finished());

    auto* page = part<rilo::HeatmapPage>(*m_window, "tsHeatmap");
    part<QTabWidget>(*m_window, "pc")->setCurrentWidget(page);
    rilo::Heatmap* heatmap = page->heatmap();
    const std::vector<int> tableOrder = heatmap->shownColumns();
    const QString before = stateOf(*m_window);
    page->clusterToggle()->setChecked(true);
    QVERIFY(m_window->workbook().isBusy());
    QVERIFY(!part<QAction>(*m_window, "A_Analyze")->isEnabled());
    if (cancelled) {
        QVERIFY(waitUntilUnderway(*m_window, rilo::WorkStage::Computing));
        QApplication::setActiveWindow(m_window.get());
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QVERIFY(waitForWork(*m_window));
        QVERIFY(!page->clusterToggle()->isChecked());
        QVERIFY(!heatmap->clusterOrder());
        QVERIFY(!heatmap->hasClusteredOrder());
        QCOMPARE(heatmap->shownColumns(), tableOrder);
        QCOMPARE(stateOf(*m_window), before);
        return;
    }
    QVERIFY(waitForWork(*m_window));
    QVERIFY(page->clusterToggle()->isChecked());
    QVERIFY(heatmap->clusterOrder());
    std::vector<int> expected;
    for (int variable : rilo::correlationClusterOrder(heatmap->square()))
        expected.push_back(variable + 1);
    QCOMPARE(heatmap->shownColumns(), expected);
    QVERIFY(heatmap->shownColumns() != tableOrder);
    QCOMPARE(stateOf(*m_window), before);

    // New coefficients while the order is asked for: table order at first, then their own clustering,
    // again made on the worker once the analysis has ended.
    part<QAction>(*m_window, "A_Analyze")->trigger();
    QVERIFY(waitForWork(*m_window));
    QTRY_VERIFY_WITH_TIMEOUT(heatmap->hasClusteredOrder() && !m_window->workbook().isBusy(), 60000);
    QVERIFY(page->clusterToggle()->isChecked());
    QVERIFY(heatmap->clusterOrder());
    QCOMPARE(heatmap->shownColumns(), expected);
}

QTEST_MAIN(TestLongWork)
#include "tst_longwork.moc"
