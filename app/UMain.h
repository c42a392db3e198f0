#pragma once

#include "core/Workbook.h"
#include "table/Import.h"

#include <QMainWindow>

class QAction;
class QFileDialog;
class QFrame;
class QMenu;
class QPainter;
class QSettings;
class QLabel;
class QMenuBar;
class QProgressBar;
class QShortcut;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;

namespace rilo {

class ApplicationEvents;
class GridSource;
class GridView;
class HeatmapPage;
class PairListPage;
class PlotArea;
struct PictureTask;
class TF_Chart;
class TOkDlg;
class TableModel;

// The main window: it shows the workbook's data table and results in five tabs and carries the commands
// Open, Paste, Analyze and the three Copy commands. Which result tabs show and whether Analyze is enabled
// follow from the commands that ran. Long work runs on the workbook's worker thread while the window
// keeps painting; the status bar then says what is being done, with a progress bar and a cancel button.
class TF_Main final : public QMainWindow
{
    Q_OBJECT

public:
    // Builds the window with only the Data tab showing and Analyze disabled, then the options dialog
    // and the detail chart window, which live as long as this window. With settings, the window
    // remembers its size and place, the Open dialog's folder and the recent files there; without, it
    // remembers nothing between runs.
    explicit TF_Main(QWidget* parent = nullptr, QSettings* settings = nullptr);
    ~TF_Main() override;

    Workbook& workbook() { return m_book; }
    const Workbook& workbook() const { return m_book; }

    // The Open command from the options dialog on, for a file dropped on the window or named on the
    // command line.
    void openDroppedFile(const QString& path);
    // The same for a name given as the system spells it (from the command line), which may not be UTF-8;
    // path is that name as far as it can be shown.
    void openNamedFile(const QString& path, const QByteArray& nativePath);

    // The file choosing of the Open command, then the import on the worker thread.
    void openfile();

    // Puts the text of a grid on the clipboard.
    void CopyClipBoard(const GridSource& grid);

    // A click on a small chart (or Enter on the focused one): the detail chart of its pair, shown
    // modally once its points are read.
    void ChartClick(int xColumn, int yColumn);

    // The size and error-marker count of the data table, as the status bar shows it after an import,
    // with the rows and columns the grid shows when it cannot show them all.
    static QString importSummary(const TextGrid& data);
    static QString importSummary(const TextGrid& data, qint64 errorMarkers);
    static QString importSummary(int dataColumns, int dataRows, qint64 errorMarkers);
    QString statusText() const;
    // Where the table came from, as the status bar names it: the file's name, or "貼り付け".
    QString sourceText() const;

    // The files opened last, newest first.
    QStringList recentFiles() const;
    // How a file is split into fields: at tabs for a .tsv file, at commas for every other.
    static char delimiterFor(const QString& path);

public slots:
    void A_OpenExecute();
    void A_PasteExecute();
    void A_AnalyzeExecute();
    void A_CopyStdExecute();
    void A_CopyKyoExecute();
    void A_CopySouExecute();
    // Stops the running work; it leaves no trace.
    void cancelWork();
    // The next or previous visible tab, from anywhere in the window.
    void nextTab();
    void previousTab();
    void showUsage();
    void showAbout();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate();
    void buildMenus();
    void buildMainToolBar();
    void buildStatusBar();
    void buildTabKeys();
    void rememberFile(const QString& path);
    // Keeps a remembered size and place inside the screen's free area.
    void fitIntoScreen();
    void updateRecentMenu();
    void showSource();
    void stepTab(int direction);
    QWidget* buildResultTab(const QString& name, QToolBar*& toolBar, const QString& toolBarName,
                            QAction* copy, GridView*& grid, const QString& gridName, WorkbookGrid which);
    void ApplicationEvents1Message(QObject* target, QEvent* event);
    // Data tab selected, result tabs hidden, Analyze enabled: the view after every import command.
    void showDataView();
    // Starts the import of a chosen file with the options of the options dialog.
    void startFileImport(const QString& path, const QByteArray& nativePath = {});
    // Reports how work ended: the error box when it failed (naming the file, when it read one), nothing
    // when it was cancelled; onDone runs when it succeeded.
    Workbook::Finished whenFinished(std::function<void()> onDone, const QString& file = QString());
    Workbook::ChartStep chartStep();
    // The save dialog, answered; the path with the suffix of the chosen kind when none was typed, empty
    // when cancelled. chosenSuffix receives the suffix of the kind chosen in the dialog.
    QString chooseSaveFile(const QString& suggestedName, const QStringList& filters,
                           QString* chosenSuffix = nullptr);
    void saveGrid(WorkbookGrid which, const QString& name);
    void saveMatrixPicture();
    void saveHeatmapPicture();
    // The heatmap's clustered order of many variables, made on the worker; a failure to start it is
    // shown as any command's is, and the toggle taken back.
    void clusterHeatmap();
    bool startClustering();
    // The detail chart's picture, painted here: its chart lives on the window's thread.
    void savePictureOf(const QString& suggestedName, const std::function<QSize()>& size,
                       const std::function<void(QPainter&)>& paint);
    // A picture taken from a view and painted and written on the worker, with progress and cancel.
    void savePictureInBackground(const QString& suggestedName, const std::function<PictureTask()>& take);
    // A large copy of a grid's cells, made on the worker with progress and cancel; on the clipboard once
    // it is made.
    void copyOnTheWorker(std::function<QString(Progress*)> make);
    // How a save on the worker ends: its message, and the closing of the window it held up.
    Workbook::Finished whenSaved(const QString& path);
    // The views made from the results that no table model follows: the heatmap and the pair list.
    void showResultViews();
    static QStringList pictureFilters();
    void saved(const QString& path);
    void updateCommands();
    void workStarted();
    void workEnded();
    void showProgress();

    Workbook m_book;
    QSettings* m_settings;

    // Commands.
    QAction* A_Open = nullptr;
    QAction* A_Paste = nullptr;
    QAction* A_Analyze = nullptr;
    QAction* A_CopyStd = nullptr;
    QAction* A_CopyKyo = nullptr;
    QAction* A_CopySou = nullptr;

    // Controls.
    QMenuBar* ActionMainMenuBar1 = nullptr;
    QTabWidget* pc = nullptr;
    QWidget* ts1 = nullptr;
    QWidget* ts2 = nullptr;
    QWidget* ts3 = nullptr;
    QWidget* ts4 = nullptr;
    QWidget* ts5 = nullptr;
    GridView* sgrid = nullptr;
    PlotArea* sbox = nullptr;
    QToolBar* ActionToolBar1 = nullptr;
    QToolBar* ActionToolBar2 = nullptr;
    QToolBar* ActionToolBar3 = nullptr;
    GridView* sg_std = nullptr;
    GridView* sg_kyo = nullptr;
    GridView* sg_sou = nullptr;
    QFileDialog* ODialog = nullptr;
    ApplicationEvents* ApplicationEvents1 = nullptr;

    // The secondary windows.
    TOkDlg* OkDlg = nullptr;
    TF_Chart* F_Chart = nullptr;

    QToolBar* m_mainToolBar = nullptr;
    QMenu* m_recentMenu = nullptr;
    QAction* m_showCoefficient = nullptr;
    QAction* m_fitColumns = nullptr;
    QMenu* m_viewMenu = nullptr;
    QList<QAction*> m_saveCommands;
    QFileDialog* m_saveDialog = nullptr;
    PairListPage* m_pairsPage = nullptr;
    HeatmapPage* m_heatmapPage = nullptr;
    QLabel* m_source = nullptr;
    QFrame* m_sourceDivider = nullptr;
    QLabel* m_summary = nullptr;
    // What the running work does, how far it got, and the way out.
    QLabel* m_workLabel = nullptr;
    QProgressBar* m_workBar = nullptr;
    QToolButton* m_cancelButton = nullptr;
    QShortcut* m_cancelKey = nullptr;
    QTimer* m_progressDelay = nullptr;
    QTimer* m_progressTick = nullptr;
    // Analyze is enabled by the first import and never disabled again, but for the time work runs.
    bool m_analyzeAllowed = false;
    // A file being written, and whether the window was asked to close meanwhile: it closes once the
    // file is written (or the writing failed or was cancelled), so that closing right after a save
    // does not throw the save away.
    bool m_saving = false;
    bool m_closeAfterSave = false;
};

} // namespace rilo
