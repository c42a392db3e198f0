/*
 * Drives a Workbook through opening, pasting, analysing and background work, and checks its grids,
 * its signals and the way each piece of work ends. The direct calls throw Failure; the start calls
 * return at once, work on another thread and report to a Finished callback when the starting
 * thread runs its events, which is why those tests go through Ending and waitFor. Contents are
 * compared as text, but "unchanged" is checked by comparing shared pointers, so the very same grid
 * object must still be in place. Tests that need a certain moment hold the work with an atomic
 * flag or a chart step.
 */
#include "analysis/AnalysisNumbers.h"
#include "analysis/GridText.h"
#include "core/Failure.h"
#include "core/Progress.h"
#include "core/Workbook.h"
#include "table/TableModel.h"
#include "table/TextGrid.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace rilo;

namespace {

// A grid as one line: cells joined by '|', rows by " / ".
QString dump(const GridSource& grid)
{
    QStringList rows;
    // Lent to each cellText call; the result is turned into a QString before the next call reuses
    // the buffer.
    std::string scratch;
    // Row 0 and column 0 are included, so the headings and row labels of an imported table show up
    // in the line.
    for (int r = 0; r < grid.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid.colCount(); ++c)
            cells << fromGridText(grid.cellText(c, r, scratch));
        rows << cells.join(u'|');
    }
    return rows.join(QStringLiteral(" / "));
}

// What a Finished callback was told, for checks after the work ended.
struct Ending
{
    // Needed besides `end`, which starts out as Done and so cannot show whether the callback has
    // run.
    bool called = false;
    WorkEnd end = WorkEnd::Done;
    QString message;

    Workbook::Finished callback()
    {
        // The callback writes through `this`, so the Ending must stay where it is and outlive the
        // work it was given to.
        return [this](WorkEnd e, const QString& m) {
            called = true;
            end = e;
            message = m;
        };
    }
};

bool waitFor(const Ending& ending)
{
    // Runs the event loop while waiting, without which the callback would not be delivered.
    // Returns false after 20 seconds, so callers wrap it in QVERIFY.
    return QTest::qWaitFor([&] { return ending.called; }, 20000);
}

// A chart step that holds the analysis until it is cancelled, so that a cancel surely comes midway.
Workbook::ChartStep holdUntilCancelled(std::atomic<bool>& entered)
{
    // The return type is spelled out because the body has no return statement. The loop is left
    // only by the exception that checkpoint() throws once the work is cancelled.
    return [&entered](const std::shared_ptr<const TextGrid>&, Progress* progress) -> Workbook::ChartOutcome {
        entered = true;
        while (true) {
            progress->checkpoint();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
}

} // namespace

class TestWorkbook final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void startsEmpty();
    void open_data();
    void open();
    void failedOpenKeepsTheTable_data();
    void failedOpenKeepsTheTable();
    void analyze();
    void analyzeValidatesAnUncheckedTable();
    void failedAnalyzeKeepsWhatWasWritten();
    void chartStepComesBeforeTheStatistics();
    void tooWideForTheAnalysisBuildsNoCharts();
    void modelsFollowTheWorkbook();
    void currentGridReadsThrough();
    void startedWorkEndsOnTheStartingThread();
    void onlyOneWorkAtATime();
    void startedFailureKeepsTheTable();
    void cancelLeavesEverything();
    void progressOfStartedWork();
    void cancelWhileTheShortHalfWaits_data();
    void cancelWhileTheShortHalfWaits();
    void throwingShortHalfFails();

private:
    QString file(const QString& name, const QByteArray& bytes);
    QTemporaryDir m_dir;
};

void TestWorkbook::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// Writes the bytes under the shared temporary directory and returns the path. An existing file of
// that name is truncated, so data rows can reuse a name. A failure is fatal because the QTest
// macros return without a value, which a function returning QString cannot do.
QString TestWorkbook::file(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(m_dir.path()).filePath(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        qFatal("cannot write the test file");
    return path;
}

void TestWorkbook::startsEmpty()
{
    Workbook book;
    // An empty grid of two rows by two columns: each row joins two empty cells into a single bar.
    QCOMPARE(dump(*book.table()), QStringLiteral("| / |"));
    QCOMPARE(dump(*book.results().statistics), QStringLiteral("| / |"));
    QVERIFY(!book.resultsCurrent());
    QVERIFY(book.sourcePath().isEmpty());
    QVERIFY(!book.isBusy());
    QVERIFY(!book.progress());
}

void TestWorkbook::open_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<char>("delimiter");
    QTest::addColumn<bool>("firstLine");
    QTest::addColumn<bool>("firstField");
    QTest::addColumn<QString>("table");

    // Without labels in the first field, the rows get generated ones (行1, 行2) and the corner stays
    // empty. The cell "a" is no number, so the import replaces it with the error mark.
    QTest::newRow("defaults") << QByteArray("x,y\n1,2\n3,a\n") << ',' << true << false
                              << QStringLiteral("|x|y / 行1|1|2 / 行2|3|#ERROR#");
    QTest::newRow("no heading line") << QByteArray("1,2\n") << ',' << false << false
                                     << QStringLiteral("|列1|列2 / 行1|1|2");
    QTest::newRow("tabs, both labels")
        << QByteArray("n\th\na\t1\n") << '\t' << true << true << QStringLiteral("n|h / a|1");
}

void TestWorkbook::open()
{
    QFETCH(QByteArray, bytes);
    QFETCH(char, delimiter);
    QFETCH(bool, firstLine);
    QFETCH(bool, firstField);
    QFETCH(QString, table);

    Workbook book;
    // Makes the results current first, so that the check after the open shows that a new table
    // makes them stale.
    book.analyze();
    QVERIFY(book.resultsCurrent());
    QSignalSpy replaced(&book, &Workbook::tableReplaced);
    const QString path = file(QStringLiteral("in.csv"), bytes);
    const ImportOptions options{firstLine, firstField};
    book.openFile(path, options, delimiter);
    QCOMPARE(dump(*book.table()), table);
    QCOMPARE(replaced.count(), 1);
    QCOMPARE(book.sourcePath(), QFileInfo(path).absoluteFilePath());
    QCOMPARE(book.importOptions().firstLineHoldsLabels, firstLine);
    QCOMPARE(book.importOptions().firstFieldHoldsLabels, firstField);
    QVERIFY(!book.resultsCurrent());

    // The same bytes from elsewhere, and the same text pasted, make the same table.
    Workbook fromBytes;
    fromBytes.openBytes(bytes.toStdString(), delimiter, options);
    QCOMPARE(dump(*fromBytes.table()), table);
    QVERIFY(fromBytes.sourcePath().isEmpty());
    // The pasted texts in these tests separate their cells with tabs, so only the row with a tab
    // delimiter can be pasted and give the same table.
    if (delimiter == '\t') {
        Workbook pasted;
        pasted.pasteText(QString::fromUtf8(bytes), options);
        QCOMPARE(dump(*pasted.table()), table);
    }
}

void TestWorkbook::failedOpenKeepsTheTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing file") << QStringLiteral("missing.csv") << QByteArray()
                                  << QStringLiteral("ファイル %1 は開けません。 No such file or directory ");
    // The byte 0xFF cannot occur in UTF-8. The literal is split after the mark because a hex
    // escape swallows every hex digit that follows it, and the "a" would become part of "\xBF".
    QTest::newRow("bad UTF-8 after a mark")
        << QStringLiteral("bad.csv")
        << QByteArray("\xEF\xBB\xBF"
                      "a\n\xFF\n")
        << QStringLiteral("Unicode 文字のマッピングがターゲットのマルチバイト コード ページに存在しません");
}

void TestWorkbook::failedOpenKeepsTheTable()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    Workbook book;
    book.pasteText(QStringLiteral("x\ty\n1\t2"), ImportOptions{});
    book.analyze();
    // Holding the pointers keeps the old grids alive, so a new grid cannot turn up at the same
    // address and pass for the old one.
    const auto table = book.table();
    const auto statistics = book.results().statistics;
    QSignalSpy replaced(&book, &Workbook::tableReplaced);

    // Empty bytes stand for a file that is not created, so the open meets a missing path.
    const QString path = bytes.isEmpty() ? QDir(m_dir.path()).filePath(name) : file(name, bytes);
    try {
        book.openFile(path, ImportOptions{});
        QFAIL("the open did not fail");
    } catch (const Failure& failure) {
        QCOMPARE(failure.message(),
                 message.contains(u'%') ? message.arg(QFileInfo(path).absoluteFilePath()) : message);
    }
    QCOMPARE(book.table(), table);
    QCOMPARE(book.results().statistics, statistics);
    QVERIFY(book.resultsCurrent());
    QCOMPARE(replaced.count(), 0);
}

void TestWorkbook::analyze()
{
    Workbook book;
    book.pasteText(QStringLiteral("x\ty\tz\n0\t0\t4\n2\t4\t0"), ImportOptions{});
    QSignalSpy results(&book, &Workbook::resultsReplaced);
    QSignalSpy rewritten(&book, &Workbook::cellsRewritten);
    book.analyze();
    QCOMPARE(results.count(), 1);
    // An imported table was checked by the import; Analyze finds nothing to rewrite.
    QCOMPARE(rewritten.count(), 0);
    QVERIFY(book.resultsCurrent());
    // The deviation divides by the number of values: x holds 0 and 2, the mean is 1, and the root
    // of (1 + 1) / 2 is 1.
    QCOMPARE(
        gridText(*book.results().statistics),
        QStringLiteral("\tx\ty\tz\r\n合計\t2\t4\t4\r\n個数\t2\t2\t2\r\n平均\t1\t2\t2\r\n標準偏差\t1\t2\t2"));
    // Each pair of variables appears once and the unused corner stays blank. For x and z the
    // products of the deviations are -1 * 2 and 1 * -2, and their sum divided by 2 is -2.
    QCOMPARE(gridText(*book.results().covariance), QStringLiteral("\tz\tx\r\nx\t-2\t\r\ny\t-4\t2"));
    // Covariance divided by both deviations: for y and z, -4 / (2 * 2) = -1.
    QCOMPARE(gridText(*book.results().correlation), QStringLiteral("\tz\tx\r\nx\t-1\t\r\ny\t-1\t1"));
}

void TestWorkbook::analyzeValidatesAnUncheckedTable()
{
    Workbook book;
    const auto before = book.table();
    QSignalSpy rewritten(&book, &Workbook::cellsRewritten);
    book.analyze();
    // The table of a new workbook has not been checked yet, so Analyze validates it first and its
    // one empty body cell becomes the error mark.
    QCOMPARE(rewritten.count(), 1);
    QCOMPARE(dump(*book.table()), QStringLiteral("| / |#ERROR#"));
    // The table held before is a snapshot others may still read: it is not changed in place.
    QCOMPARE(dump(*before), QStringLiteral("| / |"));
    // The error cell adds nothing to the sum or the count, and with a count of 0 the mean and the
    // deviation are given as 0.
    QCOMPARE(gridText(*book.results().statistics),
             QStringLiteral("\t\r\n合計\t0\r\n個数\t0\r\n平均\t0\r\n標準偏差\t0"));
    // The table is now known to be checked, so a second run rewrites nothing and the signal count
    // stays at 1.
    book.analyze();
    QCOMPARE(rewritten.count(), 1);
}

void TestWorkbook::failedAnalyzeKeepsWhatWasWritten()
{
    Workbook book;
    // The line separator after 12 gets past the check made by the import, which leaves the cell as
    // it is, but the statistics cannot convert it. This makes an analysis fail midway.
    book.pasteText(QStringLiteral("x\n12\u2028"), ImportOptions{});
    QSignalSpy results(&book, &Workbook::resultsReplaced);
    try {
        book.analyze();
        QFAIL("the analysis did not fail");
    } catch (const Failure& failure) {
        QCOMPARE(failure.message(), QStringLiteral("'12\u2028' は浮動小数点数ではありません"));
    }
    // The headings and labels were written before the cell was read; the rest kept the old texts.
    QCOMPARE(results.count(), 1);
    QCOMPARE(dump(*book.results().statistics), QStringLiteral("|x / 合計| / 個数| / 平均| / 標準偏差|"));
    QVERIFY(!book.resultsCurrent());
}

void TestWorkbook::chartStepComesBeforeTheStatistics()
{
    Workbook book;
    book.pasteText(QStringLiteral("x\ty\n1\t2\n3\t5"), ImportOptions{});
    const auto statistics = book.results().statistics;
    std::shared_ptr<const TextGrid> seen;
    bool installed = false;
    book.setChartStep([&](const std::shared_ptr<const TextGrid>& table, Progress*) {
        seen = table;
        Workbook::ChartOutcome outcome;
        // An outcome can carry both a part to install and a failure: analyze() runs `install` and
        // then throws the failure's text.
        outcome.install = [&installed] { installed = true; };
        outcome.failure = QStringLiteral("'z' は浮動小数点数ではありません");
        return outcome;
    });
    QSignalSpy results(&book, &Workbook::resultsReplaced);
    try {
        book.analyze();
        QFAIL("the analysis did not fail");
    } catch (const Failure& failure) {
        QCOMPARE(failure.message(), QStringLiteral("'z' は浮動小数点数ではありません"));
    }
    // The step is given the workbook's own table object, not a copy.
    QCOMPARE(seen, book.table());
    // What the charts built before their failure is shown; the statistics never ran.
    QVERIFY(installed);
    QCOMPARE(results.count(), 0);
    QCOMPARE(book.results().statistics, statistics);
}

// Too many variables to analyse: that is the message, whatever the charts' own limit is.
void TestWorkbook::tooWideForTheAnalysisBuildsNoCharts()
{
    Workbook book;
    QString heading;
    QString row;
    // Builds one column more than the limit, with a tab before every cell but the first. The first
    // line holds the headings, so the table has a single row of ones.
    for (int c = 1; c <= rilo::kMaxAnalysisVariables + 1; ++c) {
        heading += (c > 1 ? QStringLiteral("\t") : QString()) + QString::number(c);
        row += (c > 1 ? QStringLiteral("\t") : QString()) + QStringLiteral("1");
    }
    book.pasteText(heading + u'\n' + row, ImportOptions{});
    bool charted = false;
    book.setChartStep([&](const std::shared_ptr<const TextGrid>&, Progress*) {
        charted = true;
        Workbook::ChartOutcome outcome;
        // A different message from the expected one, so a chart step that ran before the width
        // check would show in the failure as well as in the flag.
        outcome.failure = QStringLiteral("変数が多すぎて散布図行列を作れません");
        return outcome;
    });
    try {
        book.analyze();
        QFAIL("the analysis did not fail");
    } catch (const Failure& failure) {
        QCOMPARE(failure.message(), rilo::tableTooWideMessage());
    }
    QVERIFY(!charted);
}

void TestWorkbook::modelsFollowTheWorkbook()
{
    Workbook book;
    TableModel* data = book.createModel(WorkbookGrid::Data, &book);
    TableModel* correlation = book.createModel(WorkbookGrid::Correlation, &book);
    // The model leaves out the heading row and the label column, so the empty two by two grid has
    // one row.
    QCOMPARE(data->rowCount(), 1);
    book.pasteText(QStringLiteral("x\ty\tz\n0\t0\t4\n2\t4\t0"), ImportOptions{});
    QCOMPARE(data->rowCount(), 2);
    QCOMPARE(data->columnCount(), 3);
    QCOMPARE(data->headerData(2, Qt::Horizontal).toString(), QStringLiteral("z"));
    // A paste replaces the table only; the correlation model keeps its old shape until the
    // analysis has run.
    QCOMPARE(correlation->rowCount(), 1);
    book.analyze();
    // Three variables give two rows, x and y, and the two columns z and x. Index (1, 1) below is
    // therefore y against x.
    QCOMPARE(correlation->rowCount(), 2);
    QCOMPARE(correlation->data(correlation->index(1, 1)).toString(), QStringLiteral("1"));

    // Validation that rewrites cells keeps the shape and tells the view which cells changed.
    Workbook fresh;
    TableModel* freshData = fresh.createModel(WorkbookGrid::Data, &fresh);
    QSignalSpy changed(freshData, &TableModel::dataChanged);
    QSignalSpy reset(freshData, &TableModel::modelReset);
    fresh.validate();
    QCOMPARE(changed.count(), 1);
    // A reset would make an attached view drop its selection, so a change of texts alone must
    // arrive as dataChanged.
    QCOMPARE(reset.count(), 0);
    QCOMPARE(freshData->data(freshData->index(0, 0)).toString(), QStringLiteral("#ERROR#"));
}

void TestWorkbook::currentGridReadsThrough()
{
    Workbook book;
    // Taken before the paste and used after the analysis: the reference must lead to whatever grid
    // the workbook holds at the time of the call.
    const GridSource& correlation = book.currentGrid(WorkbookGrid::Correlation);
    QCOMPARE(correlation.colCount(), 2);
    book.pasteText(QStringLiteral("x\ty\tz\n0\t0\t4\n2\t4\t0"), ImportOptions{});
    book.analyze();
    std::string scratch;
    // Here the label column counts: labels, z and x. The column comes first in cellText, so (1, 2)
    // is y against z.
    QCOMPARE(correlation.colCount(), 3);
    QCOMPARE(std::string(correlation.cellText(1, 2, scratch)), std::string("-1"));
}

void TestWorkbook::startedWorkEndsOnTheStartingThread()
{
    Workbook book;
    QSignalSpy busy(&book, &Workbook::busyChanged);
    Ending ending;
    QVERIFY(book.startPaste(QStringLiteral("x\ty\n1\t2\n2\t4"), ImportOptions{}, ending.callback()));
    QVERIFY(book.isBusy());
    // Nothing is swapped in before the window's thread takes the result.
    QCOMPARE(dump(*book.table()), QStringLiteral("| / |"));
    QVERIFY(waitFor(ending));
    QCOMPARE(ending.end, WorkEnd::Done);
    QCOMPARE(dump(*book.table()), QStringLiteral("|x|y / 行1|1|2 / 行2|2|4"));
    QVERIFY(!book.isBusy());
    // One signal when the work began and one when it ended.
    QCOMPARE(busy.count(), 2);

    Ending analysis;
    QVERIFY(book.startAnalyze(analysis.callback()));
    QVERIFY(waitFor(analysis));
    QCOMPARE(analysis.end, WorkEnd::Done);
    QCOMPARE(gridText(*book.results().correlation), QStringLiteral("\ty\r\nx\t1"));

    // Other work gets the snapshot held when it started, and its short half runs here.
    Ending other;
    Qt::HANDLE ranOn = nullptr;
    int rows = 0;
    // Work comes in two halves: this function runs on the worker and returns the short half, which
    // the starting thread runs later. The count is captured by value because the locals of the
    // long half are gone by then. `rows` and `ranOn` are written only in the short half, so they
    // need no lock.
    QVERIFY(book.startWork(
        [&rows, &ranOn](const std::shared_ptr<const TextGrid>& table, Progress&) -> std::function<void()> {
            const int counted = table->rowCount();
            return [&rows, &ranOn, counted] {
                rows = counted;
                ranOn = QThread::currentThreadId();
            };
        },
        other.callback()));
    QVERIFY(waitFor(other));
    // The heading row and two data rows.
    QCOMPARE(rows, 3);
    QCOMPARE(ranOn, QThread::currentThreadId());
}

void TestWorkbook::onlyOneWorkAtATime()
{
    Workbook book;
    std::atomic<bool> entered{false};
    book.setChartStep(holdUntilCancelled(entered));
    Ending first;
    QVERIFY(book.startAnalyze(first.callback()));
    Ending second;
    // A refused start returns false and drops its callback, which the check on `second` below
    // confirms. A direct call has no such return value and throws std::logic_error.
    QVERIFY(!book.startPaste(QStringLiteral("a"), ImportOptions{}, second.callback()));
    QVERIFY(!book.startAnalyze(second.callback()));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, book.pasteText(QStringLiteral("a"), ImportOptions{}));
    book.cancel();
    QVERIFY(waitFor(first));
    QVERIFY(!second.called);
    // The next work starts normally.
    Ending third;
    QVERIFY(book.startPaste(QStringLiteral("a\n1"), ImportOptions{}, third.callback()));
    QVERIFY(waitFor(third));
    QCOMPARE(third.end, WorkEnd::Done);
}

void TestWorkbook::startedFailureKeepsTheTable()
{
    Workbook book;
    book.pasteText(QStringLiteral("x\ty\n1\t2"), ImportOptions{});
    const auto table = book.table();
    Ending ending;
    const QString path = QDir(m_dir.path()).filePath(QStringLiteral("nowhere.csv"));
    // The start succeeds although the file is missing; the error is met on the worker and arrives
    // through the callback.
    QVERIFY(book.startOpen(path, ImportOptions{}, ',', ending.callback()));
    QVERIFY(waitFor(ending));
    QCOMPARE(ending.end, WorkEnd::Failed);
    QCOMPARE(ending.message, QStringLiteral("ファイル %1 は開けません。 No such file or directory ")
                                 .arg(QFileInfo(path).absoluteFilePath()));
    QCOMPARE(book.table(), table);
}

void TestWorkbook::cancelLeavesEverything()
{
    Workbook book;
    book.pasteText(QStringLiteral("x\ty\n1\t2\n2\t5"), ImportOptions{});
    book.analyze();
    const auto table = book.table();
    // A copy of the set of results, whose pointers still name the old grids after the cancelled
    // run.
    const auto results = book.results();
    std::atomic<bool> entered{false};
    book.setChartStep(holdUntilCancelled(entered));
    QSignalSpy replaced(&book, &Workbook::tableReplaced);
    QSignalSpy resultsReplaced(&book, &Workbook::resultsReplaced);
    QSignalSpy rewritten(&book, &Workbook::cellsRewritten);

    Ending ending;
    QVERIFY(book.startAnalyze(ending.callback()));
    // Waits until the analysis is inside the chart step, so the cancel meets work that is truly
    // under way.
    QVERIFY(QTest::qWaitFor([&] { return entered.load(); }, 20000));
    book.cancel();
    QVERIFY(waitFor(ending));
    QCOMPARE(ending.end, WorkEnd::Cancelled);
    QVERIFY(ending.message.isEmpty());
    QCOMPARE(book.table(), table);
    QCOMPARE(book.results().statistics, results.statistics);
    QCOMPARE(book.results().correlation, results.correlation);
    QVERIFY(book.resultsCurrent());
    // Counts cannot be negative, so a sum of 0 means that none of the three signals was sent.
    QCOMPARE(replaced.count() + resultsReplaced.count() + rewritten.count(), 0);
}

void TestWorkbook::progressOfStartedWork()
{
    Workbook book;
    std::atomic<bool> release{false};
    Ending ending;
    QVERIFY(book.startWork(
        [&release](const std::shared_ptr<const TextGrid>&, Progress& progress) -> std::function<void()> {
            // One step of four gives the fraction 0.25 checked below. The work then stays in its
            // loop until `release` is set, so the value cannot move on before it is read.
            progress.begin(WorkStage::Drawing, 4);
            progress.advance(1);
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return [] {};
        },
        ending.callback()));
    // The pointer is tested first because progress() is null while no work runs. A fraction above
    // 0 shows that the worker has got past advance().
    QVERIFY(QTest::qWaitFor([&] { return book.progress() && book.progress()->fraction() > 0; }, 20000));
    QCOMPARE(book.progress()->stage(), WorkStage::Drawing);
    QCOMPARE(book.progress()->fraction(), 0.25);
    release = true;
    QVERIFY(waitFor(ending));
    QVERIFY(!book.progress());
}

void TestWorkbook::cancelWhileTheShortHalfWaits_data()
{
    QTest::addColumn<bool>("settled");

    // The result waits for the window's thread: nothing has changed yet, so the cancel still holds.
    QTest::newRow("not settled: cancelled") << false;
    // A file already renamed into place, say: too late to cancel, and the work ends as done.
    QTest::newRow("settled: done") << true;
}

void TestWorkbook::cancelWhileTheShortHalfWaits()
{
    QFETCH(bool, settled);
    Workbook book;
    std::atomic<bool> returned{false};
    bool committed = false;
    Ending ending;
    QVERIFY(book.startWork(
        [&returned, settled, &committed](const std::shared_ptr<const TextGrid>&,
                                         Progress& progress) -> std::function<void()> {
            // Settling marks the point after which a cancel no longer counts, so the short half
            // must still run.
            if (settled)
                progress.settle();
            returned = true;
            return [&committed] { committed = true; };
        },
        ending.callback()));
    // No events run meanwhile, so the short half cannot have run yet.
    while (!returned)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The workbook stays busy until the short half has been dealt with, even though the worker's
    // part has returned.
    QVERIFY(book.isBusy());
    book.cancel();
    QVERIFY(waitFor(ending));
    QCOMPARE(ending.end, settled ? WorkEnd::Done : WorkEnd::Cancelled);
    // The short half runs exactly when the work was settled; after a cancel that still holds, it
    // is dropped without being called.
    QCOMPARE(committed, settled);
}

void TestWorkbook::throwingShortHalfFails()
{
    Workbook book;
    Ending ending;
    QVERIFY(book.startWork(
        [](const std::shared_ptr<const TextGrid>&, Progress&) -> std::function<void()> {
            // Not a Failure but a plain standard exception, thrown on the starting thread. It must
            // not escape into the event loop: the work ends as Failed with the text of what().
            return [] { throw std::runtime_error("not handled here"); };
        },
        ending.callback()));
    QVERIFY(waitFor(ending));
    QCOMPARE(ending.end, WorkEnd::Failed);
    QCOMPARE(ending.message, QStringLiteral("not handled here"));
    QVERIFY(!book.isBusy());
}

// Provides a QCoreApplication without a GUI, whose event loop the waits for started work depend
// on.
QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
