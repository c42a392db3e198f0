/*
 * Runs the commands on the data table in two halves: a Prepare that reads a snapshot and builds
 * new objects, and the Commit it returns, which swaps them into the members and emits the signals.
 * runNow calls both in turn on the caller's thread; start runs the Prepare on m_worker and queues
 * finish, which joins the worker, settles the Progress and then runs the Commit. No lock guards
 * the members, so the public methods belong on the workbook's own thread. Replaced tables and
 * results go to m_releaser after the signal, once the models have been given the new ones.
 */
#include "core/Workbook.h"

#include "analysis/AnalysisNumbers.h"
#include "core/Failure.h"
#include "core/Progress.h"
#include "table/NumericCheck.h"
#include "table/TableModel.h"
#include "table/TextGrid.h"
#include "table/TextReading.h"

#include <QFileInfo>
#include <QMetaObject>

#include <new>
#include <stdexcept>
#include <utility>

namespace rilo {

// What the long half of started work left for the short half.
struct Workbook::Outcome
{
    // Stays empty when the long half threw; finish calls it only when there is neither a failure
    // nor a cancel.
    Commit commit;
    std::optional<QString> failure;
    bool cancelled = false;
};

// Reads through to whichever grid of its kind the workbook holds at the moment.
class Workbook::Current final : public GridSource
{
public:
    Current(const Workbook& book, WorkbookGrid grid) : m_book(book), m_grid(grid) {}

    int colCount() const override { return m_book.gridOf(m_grid)->colCount(); }
    int rowCount() const override { return m_book.gridOf(m_grid)->rowCount(); }
    std::string_view cellText(int col, int row, std::string& scratch) const override
    {
        const std::shared_ptr<const GridSource> grid = m_book.gridOf(m_grid);
        // The text may live in the grid itself, which another command could replace: keep a copy.
        const std::string_view text = grid->cellText(col, row, scratch);
        // A grid that built the text in scratch has already left it where the caller expects it,
        // so only text from elsewhere is copied.
        if (text.data() != scratch.data())
            scratch.assign(text);
        return scratch;
    }
    bool isErrorMarker(int col, int row) const override
    {
        return m_book.gridOf(m_grid)->isErrorMarker(col, row);
    }

private:
    const Workbook& m_book;
    WorkbookGrid m_grid;
};

namespace {

// The message of whatever a step threw, as the error box shows it; Cancelled is not caught here.
template <typename Body> std::optional<QString> failureOf(Body&& body)
{
    // Other exceptions pass through: start and finish catch the rest of std::exception themselves
    // and show its what().
    try {
        body();
        return std::nullopt;
    } catch (const Failure& failure) {
        return failure.message();
    } catch (const std::bad_alloc&) {
        return messages::outOfMemory();
    } catch (const std::length_error&) {
        // A container asked for more than it may hold: for the user that is the same shortage.
        return messages::outOfMemory();
    }
}

// The table with every data cell checked: the table itself when it was checked already (an import
// checks what it builds, and nothing edits a table afterwards), else a checked copy.
std::shared_ptr<const TextGrid> checkedTable(const std::shared_ptr<const TextGrid>& table, Progress* progress)
{
    // Callers compare the returned pointer with the one they passed in: the same pointer means
    // that no cell was rewritten and there is nothing to swap.
    if (table->isValidated())
        return table;
    auto copy = std::make_shared<TextGrid>(*table);
    CellNumericCheck(*copy, progress);
    return copy;
}

} // namespace

Workbook::Workbook(QObject* parent)
    : QObject(parent), m_table(std::make_shared<const TextGrid>(2, 2)), m_results(emptyResults())
{
    // The order must match the enumerators of WorkbookGrid, because currentGrid uses the
    // enumerator's value as the index: Covariance is 2 and finds the third entry.
    for (WorkbookGrid grid : {WorkbookGrid::Data, WorkbookGrid::Statistics, WorkbookGrid::Covariance,
                              WorkbookGrid::Correlation, WorkbookGrid::Pairs})
        m_current.push_back(std::make_unique<Current>(*this, grid));
}

const GridSource& Workbook::currentGrid(WorkbookGrid grid) const
{
    return *m_current[static_cast<std::size_t>(grid)];
}

// The worker's code holds a bare pointer to this object, so it must have ended before the members
// go. A finish still waiting in the event queue is discarded with the QObject, and its finished
// callback is then not called.
Workbook::~Workbook()
{
    cancel();
    if (m_worker.joinable())
        m_worker.join();
}

void Workbook::setChartStep(ChartStep step)
{
    m_chartStep = std::move(step);
}

std::shared_ptr<const GridSource> Workbook::gridOf(WorkbookGrid grid) const
{
    switch (grid) {
    case WorkbookGrid::Data:
        return m_table;
    case WorkbookGrid::Statistics:
        return m_results.statistics;
    case WorkbookGrid::Covariance:
        return m_results.covariance;
    case WorkbookGrid::Correlation:
        return m_results.correlation;
    case WorkbookGrid::Pairs:
        return m_results.pairs;
    }
    return nullptr;
}

TableModel* Workbook::createModel(WorkbookGrid grid, QObject* parent)
{
    auto* model = new TableModel(gridOf(grid), parent);
    // The model is the context object of each connection, so deleting it ends them. Models of
    // results do not listen to tableReplaced, since a new table leaves the old results in place.
    if (grid == WorkbookGrid::Data) {
        connect(this, &Workbook::tableReplaced, model, [this, model] { model->setGrid(m_table); });
        connect(this, &Workbook::cellsRewritten, model, [this, model] { model->replaceCells(m_table); });
    } else {
        connect(this, &Workbook::resultsReplaced, model,
                [this, model, grid] { model->setGrid(gridOf(grid)); });
    }
    return model;
}

Workbook::Commit Workbook::replaceTable(std::shared_ptr<const TextGrid> table, const ImportOptions& options,
                                        const QString& sourcePath)
{
    // Counted here, before the short half exists, so that started work walks through the cells on
    // the worker and not on the window's thread.
    const qint64 markers = countErrorMarkers(*table);
    return [this, table = std::move(table), markers, options, sourcePath] {
        std::shared_ptr<const TextGrid> old = std::exchange(m_table, table);
        m_errorMarkers = markers;
        m_options = options;
        m_sourcePath = sourcePath;
        // The old results stay readable and are only marked as belonging to another table. The
        // members are all set before the signal, so that slots asking the workbook see the new
        // state.
        m_resultsCurrent = false;
        emit tableReplaced();
        // Whoever showed the old table has let go of it by now; its memory goes back elsewhere.
        m_releaser.release(std::move(old));
    };
}

void Workbook::takeCheckedTable(std::shared_ptr<const TextGrid> checked, qint64 errorMarkers)
{
    // Options, source path and m_resultsCurrent are left alone: this is the same table with its
    // cells checked, not a new one.
    std::shared_ptr<const TextGrid> old = std::exchange(m_table, std::move(checked));
    m_errorMarkers = errorMarkers;
    emit cellsRewritten();
    m_releaser.release(std::move(old));
}

void Workbook::replaceResults(AnalysisResults results, bool current)
{
    AnalysisResults old = std::exchange(m_results, std::move(results));
    m_resultsCurrent = current;
    emit resultsReplaced();
    for (std::shared_ptr<const GridSource>* grid :
         {&old.statistics, &old.covariance, &old.correlation, &old.pairs})
        m_releaser.release(std::move(*grid));
}

Workbook::Prepare Workbook::prepareOpen(const QString& path, const QByteArray& nativePath,
                                        const ImportOptions& options, char delimiter)
{
    return [this, path, nativePath, options, delimiter](Progress* progress) {
        // Read and decode before anything changes: a file that fails leaves the table as it was.
        std::string text = nativePath.isEmpty() ? readTextFile(path, progress)
                                                : decodeFileBytes(readFileBytes(nativePath, progress));
        auto table =
            std::make_shared<const TextGrid>(importText(std::move(text), delimiter, options, progress));
        // Even when the bytes were read through nativePath, the source path is made from path, the
        // spelling that can be shown.
        return replaceTable(std::move(table), options, QFileInfo(path).absoluteFilePath());
    };
}

Workbook::Prepare Workbook::prepareBytes(std::string bytes, char delimiter, const ImportOptions& options)
{
    // A std::function must be copyable; the shared pointer lets copies of the Prepare share one
    // buffer instead of duplicating the bytes. The buffer is moved out when the Prepare runs, so
    // it can run only once.
    auto shared = std::make_shared<std::string>(std::move(bytes));
    return [this, shared, options, delimiter](Progress* progress) {
        // decodeFileBytes takes no progress, so this is the last chance to stop before the
        // decoding.
        checkpoint(progress);
        auto table = std::make_shared<const TextGrid>(
            importText(decodeFileBytes(std::move(*shared)), delimiter, options, progress));
        return replaceTable(std::move(table), options, QString());
    };
}

Workbook::Prepare Workbook::preparePaste(const QString& text, const ImportOptions& options)
{
    return [this, text, options](Progress* progress) {
        auto table = std::make_shared<const TextGrid>(importText(toGridText(text), '\t', options, progress));
        return replaceTable(std::move(table), options, QString());
    };
}

Workbook::Prepare Workbook::prepareValidation()
{
    // The table is captured when the step is prepared, on the calling thread; the worker reads
    // this snapshot and not m_table.
    return [this, table = m_table](Progress* progress) -> Commit {
        auto checked = checkedTable(table, progress);
        const bool rewritten = checked != table;
        const qint64 markers = rewritten ? countErrorMarkers(*checked) : 0;
        return [this, checked, rewritten, markers] {
            if (rewritten)
                takeCheckedTable(checked, markers);
        };
    };
}

Workbook::Prepare Workbook::prepareAnalysis()
{
    // All inputs are copied on the calling thread, so setChartStep or setPairListWanted called
    // during a run affects only later analyses.
    return [this, table = m_table, previous = m_results, chartStep = m_chartStep,
            pairList = m_pairListWanted](Progress* progress) -> Commit {
        auto checked = checkedTable(table, progress);
        const bool rewritten = checked != table;
        const qint64 markers = rewritten ? countErrorMarkers(*checked) : 0;
        ChartOutcome charts;
        // A table too wide to analyse is refused for that alone, before any chart is built for it.
        const bool analysable = checked->colCount() - 1 <= kMaxAnalysisVariables;
        if (chartStep && analysable)
            charts = chartStep(checked, progress);
        // Stays empty after a chart failure; the short half throws for that failure before it
        // would read the analysis.
        std::optional<AnalysisOutcome> analysis;
        if (!charts.failure)
            analysis = analyzeTable(*checked, previous, progress, pairList);
        // The order matters: the checked table goes in first, so its error markers remain visible
        // even when a failure is thrown below. A chart failure leaves m_results untouched, while a
        // failed analysis still installs its results, marked as not current.
        return [this, checked, rewritten, markers, charts, analysis] {
            if (rewritten)
                takeCheckedTable(checked, markers);
            // What was built before a failure stays and is shown, as when the steps write cell by cell.
            if (charts.install)
                charts.install();
            if (charts.failure)
                throw Failure(*charts.failure);
            replaceResults(analysis->results, !analysis->failure);
            if (analysis->failure)
                throw Failure(*analysis->failure);
        };
    };
}

void Workbook::runNow(const Prepare& prepare, Progress* progress)
{
    if (m_busy)
        throw std::logic_error("the workbook is busy with other work");
    // The first call is the long half, the second the short half it returned. If the long half
    // throws, nothing has been swapped in; exceptions, Cancelled included, reach the caller as
    // they are.
    prepare(progress)();
}

void Workbook::openFile(const QString& path, const ImportOptions& options, char delimiter, Progress* progress)
{
    runNow(prepareOpen(path, {}, options, delimiter), progress);
}

void Workbook::openBytes(std::string bytes, char delimiter, const ImportOptions& options, Progress* progress)
{
    runNow(prepareBytes(std::move(bytes), delimiter, options), progress);
}

void Workbook::pasteText(const QString& text, const ImportOptions& options, Progress* progress)
{
    runNow(preparePaste(text, options), progress);
}

void Workbook::validate(Progress* progress)
{
    runNow(prepareValidation(), progress);
}

void Workbook::analyze(Progress* progress)
{
    runNow(prepareAnalysis(), progress);
}

bool Workbook::startOpen(const QString& path, const ImportOptions& options, char delimiter, Finished finished)
{
    return start(prepareOpen(path, {}, options, delimiter), std::move(finished));
}

bool Workbook::startOpen(const QString& path, const QByteArray& nativePath, const ImportOptions& options,
                         char delimiter, Finished finished)
{
    return start(prepareOpen(path, nativePath, options, delimiter), std::move(finished));
}

bool Workbook::startPaste(const QString& text, const ImportOptions& options, Finished finished)
{
    return start(preparePaste(text, options), std::move(finished));
}

bool Workbook::startAnalyze(Finished finished)
{
    return start(prepareAnalysis(), std::move(finished));
}

bool Workbook::startWork(Work work, Finished finished)
{
    // The snapshot is taken now, before the thread starts. The progress can be dereferenced
    // because start always passes one.
    return start(
        [table = m_table, work = std::move(work)](Progress* progress) { return work(table, *progress); },
        std::move(finished));
}

void Workbook::cancel()
{
    // There is a progress only while started work runs, so a cancel at any other time does
    // nothing. This only sets a flag; the work stops at its next checkpoint.
    if (m_progress)
        m_progress->cancel();
}

bool Workbook::start(Prepare prepare, Finished finished)
{
    if (m_busy)
        return false;
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (m_worker.joinable())
        m_worker.join();
    // Shared by the worker and m_progress, so it outlives whichever lets go first.
    auto progress = std::make_shared<Progress>();
    m_worker = std::thread([this, progress, prepare = std::move(prepare), finished]() {
        Outcome outcome;
        try {
            outcome.failure = failureOf([&] { outcome.commit = prepare(progress.get()); });
        } catch (const Cancelled&) {
            outcome.cancelled = true;
        } catch (const std::exception& other) {
            outcome.failure = QString::fromLocal8Bit(other.what());
        }
        // Work cancelled at its very end still counts as cancelled: the user asked for nothing to change.
        outcome.cancelled = outcome.cancelled || progress->isCancelled();
        // Queued to the workbook's thread, whose event loop must run for the work to end: until
        // finish is called the workbook stays busy.
        QMetaObject::invokeMethod(
            this,
            [this, outcome = std::move(outcome), finished]() mutable {
                finish(std::move(outcome), finished);
            },
            Qt::QueuedConnection);
    });
    // Set only after the thread exists: if starting it throws, the workbook stays idle. finish
    // cannot come first, since it waits for this thread to return to its event loop.
    m_progress = std::move(progress);
    m_busy = true;
    emit busyChanged(true);
    return true;
}

void Workbook::finish(Outcome outcome, const Finished& finished)
{
    // Queuing this call was the worker's last act, so the join hardly waits.
    if (m_worker.joinable())
        m_worker.join();
    // A cancel asked while the result waited for this thread still counts: nothing has changed yet.
    const bool cancelled = outcome.cancelled || (m_progress && !m_progress->settle());
    // The workbook is idle again before finished is called, so the callback may start the next
    // piece of work.
    m_progress.reset();
    m_busy = false;
    emit busyChanged(false);
    if (cancelled) {
        // The short half is dropped without having run, which is why a cancelled step leaves the
        // table and results as they were.
        finished(WorkEnd::Cancelled, QString());
        return;
    }
    std::optional<QString> failure = outcome.failure;
    if (!failure) {
        try {
            // A Failure thrown by the short half, as prepareAnalysis does, becomes the message
            // here; what was swapped in before the throw stays.
            failure = failureOf(outcome.commit);
        } catch (const std::exception& other) {
            // From the window's code, on the event loop's thread: shown as any failure, never let through.
            failure = QString::fromLocal8Bit(other.what());
        }
    }
    // The short half's captures still hold the new objects; they are let go before the callback
    // runs.
    outcome.commit = nullptr;
    if (failure)
        finished(WorkEnd::Failed, *failure);
    else
        finished(WorkEnd::Done, QString());
}

} // namespace rilo
