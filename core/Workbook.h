#pragma once

#include "analysis/Results.h"
#include "table/Import.h"

#include <QObject>
#include <QString>

#include "core/Releaser.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace rilo {

class GridSource;
class Progress;
class TableModel;
class TextGrid;

// How a piece of work started on the worker thread ended.
enum class WorkEnd {
    Done,
    Failed,
    Cancelled,
};

// Which of the workbook's grids a table model shows.
enum class WorkbookGrid {
    Data,
    Statistics,
    Covariance,
    Correlation,
    Pairs,
};

// The one owner of the user's data table, the import options last used and the results of the last
// analysis, and the one place where the steps of the commands are written: read + decode + import,
// validation and the analysis. The window, the command line, the benchmarks and the fuzz target all
// drive it; it tells its observers what changed through signals, and the table models it makes follow
// those signals by themselves.
//
// Every step is done in two halves: the long half reads an immutable snapshot and builds new objects,
// and the short half swaps them in and signals. The blocking operations run both halves at once; the
// start… operations run the long half on a worker thread while the window keeps painting, then the short
// half on the thread that started them, so a cancelled step changes nothing at all.
class Workbook final : public QObject
{
    Q_OBJECT

public:
    // What the charts of an analysis need, prepared with the long half after validation and before the
    // statistics: how to show them, and the message when a cell did not parse (the analysis then ends
    // there, since the charts are built first).
    struct ChartOutcome
    {
        std::function<void()> install;
        std::optional<QString> failure;
    };
    using ChartStep =
        std::function<ChartOutcome(const std::shared_ptr<const TextGrid>& table, Progress* progress)>;

    // The long half of any other work on the current table: it gets the snapshot and returns the short
    // half, which runs on the starting thread.
    using Work = std::function<std::function<void()>(const std::shared_ptr<const TextGrid>& table,
                                                     Progress& progress)>;
    // Told how started work ended; message is the error box's text when it failed.
    using Finished = std::function<void(WorkEnd end, const QString& message)>;

    explicit Workbook(QObject* parent = nullptr);
    // Cancels running work and waits for the worker.
    ~Workbook() override;

    std::shared_ptr<const TextGrid> table() const { return m_table; }
    const ImportOptions& importOptions() const { return m_options; }
    const AnalysisResults& results() const { return m_results; }
    // Whether the results were computed from the table now held.
    bool resultsCurrent() const { return m_resultsCurrent; }
    // How many data cells of the table hold the error marker, counted when the table came in.
    qint64 errorMarkers() const { return m_errorMarkers; }
    // The full path of the file the table was read from; empty after a paste and at start.
    const QString& sourcePath() const { return m_sourcePath; }

    // The charts' part of every later analysis (the window's scatter-plot matrix); none by default.
    void setChartStep(ChartStep step);
    // Whether later analyses make the pair list (on by default); a front end that never shows it spares
    // the work, and the list then holds its heading row alone.
    void setPairListWanted(bool wanted) { m_pairListWanted = wanted; }

    // One of the grids as it stands now.
    std::shared_ptr<const GridSource> grid(WorkbookGrid which) const { return gridOf(which); }
    // A model of one grid that follows the workbook from now on.
    TableModel* createModel(WorkbookGrid grid, QObject* parent);
    // One grid as it stands whenever it is read, for readers that keep a grid at hand (the small charts
    // quote the correlation grid's text in their tool tips); it lives as long as the workbook.
    const GridSource& currentGrid(WorkbookGrid grid) const;

    // The blocking operations. Each throws Failure when the rules say the command fails; the table and the
    // results are then exactly as the rules leave them (a failed read keeps the table).
    void openFile(const QString& path, const ImportOptions& options, char delimiter = ',',
                  Progress* progress = nullptr);
    // Decodes and imports bytes read elsewhere (standard input, a fuzzer's input) as a file's.
    void openBytes(std::string bytes, char delimiter, const ImportOptions& options,
                   Progress* progress = nullptr);
    // Imports pasted text with the tab delimiter.
    void pasteText(const QString& text, const ImportOptions& options, Progress* progress = nullptr);
    // Marks every data cell that is not numeric; nothing to do for a table that was validated already.
    void validate(Progress* progress = nullptr);
    // Validation, the charts' step, then the statistics and pair matrices.
    void analyze(Progress* progress = nullptr);

    // The same on the worker thread, one piece of work at a time; false (and nothing started) while other
    // work runs. finished is called on this thread once the work has ended and, when it succeeded, its
    // result has been swapped in.
    bool startOpen(const QString& path, const ImportOptions& options, char delimiter, Finished finished);
    // The same for a file whose name, as the system spells it (nativePath), is not valid UTF-8 and so
    // does not survive a QString; path is that name as far as it can be shown, for the status line.
    bool startOpen(const QString& path, const QByteArray& nativePath, const ImportOptions& options,
                   char delimiter, Finished finished);
    bool startPaste(const QString& text, const ImportOptions& options, Finished finished);
    bool startAnalyze(Finished finished);
    bool startWork(Work work, Finished finished);

    bool isBusy() const { return m_busy; }
    // The progress of the running work; null when idle.
    const Progress* progress() const { return m_progress.get(); }
    // Asks running work to stop; it then ends as Cancelled, leaving everything as it was.
    void cancel();

signals:
    void busyChanged(bool busy);
    // A new table, of any size.
    void tableReplaced();
    // Validation rewrote cells of the table; its size is unchanged.
    void cellsRewritten();
    void resultsReplaced();

private:
    using Commit = std::function<void()>;
    using Prepare = std::function<Commit(Progress* progress)>;

    struct Outcome;
    class Current;

    Prepare prepareOpen(const QString& path, const QByteArray& nativePath, const ImportOptions& options,
                        char delimiter);
    Prepare prepareBytes(std::string bytes, char delimiter, const ImportOptions& options);
    Prepare preparePaste(const QString& text, const ImportOptions& options);
    Prepare prepareValidation();
    Prepare prepareAnalysis();
    // The short half of every import; the table's error markers are counted in the long half.
    Commit replaceTable(std::shared_ptr<const TextGrid> table, const ImportOptions& options,
                        const QString& sourcePath);
    // Takes the checked table in place of the one held, when checking rewrote cells.
    void takeCheckedTable(std::shared_ptr<const TextGrid> checked, qint64 errorMarkers);
    void replaceResults(AnalysisResults results, bool current);
    std::shared_ptr<const GridSource> gridOf(WorkbookGrid grid) const;

    void runNow(const Prepare& prepare, Progress* progress);
    bool start(Prepare prepare, Finished finished);
    void finish(Outcome outcome, const Finished& finished);

    // Declared first so that it goes last: replaced tables and results are given back on its thread.
    Releaser m_releaser;
    std::shared_ptr<const TextGrid> m_table;
    ImportOptions m_options;
    QString m_sourcePath;
    AnalysisResults m_results;
    bool m_resultsCurrent = false;
    qint64 m_errorMarkers = 0;
    ChartStep m_chartStep;
    bool m_pairListWanted = true;
    std::vector<std::unique_ptr<Current>> m_current;

    bool m_busy = false;
    std::shared_ptr<Progress> m_progress;
    std::thread m_worker;
};

} // namespace rilo
