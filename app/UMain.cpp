/*
 * Runs the main window, where a table is opened, pasted or dropped, then analysed, and its results
 * are viewed, copied and saved. The workbook holds the table and the results and does one piece of
 * work at a time. A long command checks that it is idle, then passes startWork a function for the
 * worker, which returns a step that installs the outcome, and a finisher that reports the end. The
 * workbook's busy signal drives the progress display, the cancel key and which commands are
 * enabled. Result tabs stay hidden until an analysis succeeds, and their visibility also decides
 * whether results can be saved.
 */
#include "app/UMain.h"

#include "analysis/Clustering.h"
#include "analysis/GridText.h"
#include "analysis/PairPoints.h"
#include "analysis/ResultGrids.h"
#include "app/ApplicationEvents.h"
#include "app/ErrorBox.h"
#include "app/GridView.h"
#include "app/HeatmapPage.h"
#include "app/Look.h"
#include "app/OkCancel.h"
#include "app/PairListView.h"
#include "app/PlotArea.h"
#include "app/SaveFiles.h"
#include "app/UChart.h"
#include "core/Progress.h"
#include "plots/CreateChart.h"
#include "plots/Heatmap.h"
#include "table/NumericCheck.h"
#include "table/TableModel.h"
#include "table/TextGrid.h"
#include "table/TextReading.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace rilo {

namespace {

QAction* makeAction(QObject* parent, const QString& name, const QString& caption, IconIndex icon)
{
    auto* action = new QAction(actionIcon(icon), caption, parent);
    action->setObjectName(name);
    return action;
}

// The page has no parent yet and belongs to nobody until addTab takes it over.
QWidget* makePage(const QString& name)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return page;
}

// The first local .csv file among the dropped ones; empty when there is none.
QString droppedCsv(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    const QList<QUrl> urls = mime->urls();
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // Only the part after the last dot counts, in any case: of "notes.txt" and "Data.CSV"
        // dropped together, the second is returned. Text files that the open dialog offers are
        // passed over here.
        if (QFileInfo(path).suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0)
            return path;
    }
    return {};
}

} // namespace

namespace {

// Staying below ten also keeps the menu's number keys distinct, as the entries are marked &1 to
// &8; a tenth would share the key 1 with the first.
constexpr int kRecentFiles = 8;
// The widest a file's name is shown in the recent-files menu, in pixels.
constexpr int kRecentNameWidth = 400;
// These names are what is stored between runs. Renaming one makes the program forget the value
// kept under the old name.
const QString kRecentKey = QStringLiteral("recentFiles");
const QString kFolderKey = QStringLiteral("openFolder");
const QString kGeometryKey = QStringLiteral("geometry");
const QString kCoefficientKey = QStringLiteral("showCoefficient");
const QString kSaveFolderKey = QStringLiteral("saveFolder");

// "png" of "PNG 画像 (*.png)": the suffix a save filter stands for.
QString suffixOfFilter(const QString& filter)
{
    // In "PNG 画像 (*.png)" the star is at 8, so end starts at 10 and stops at the bracket at 13,
    // and the three characters from 10 are "png". With several patterns the space ends the first
    // one. A filter of "(*)" has no "*." and gives an empty suffix.
    const qsizetype star = filter.indexOf(QStringLiteral("*."));
    if (star < 0)
        return {};
    qsizetype end = star + 2;
    while (end < filter.size() && filter[end] != u')' && filter[end] != u' ')
        ++end;
    return filter.mid(star + 2, end - star - 2);
}

} // namespace

TF_Main::TF_Main(QWidget* parent, QSettings* settings) : QMainWindow(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("F_Main"));
    setWindowTitle(QStringLiteral("Rilo相関分析"));
    setFont(mainWindowFont());
    setAcceptDrops(true);

    // The actions are made before buildMenus and buildMainToolBar, which both show these same
    // objects. Enabling or disabling one therefore changes its menu entry and its button together.
    A_Open = makeAction(this, QStringLiteral("A_Open"), QStringLiteral("開く(&O)"), IconIndex::Open);
    A_Paste = makeAction(this, QStringLiteral("A_Paste"), QStringLiteral("貼り付け(&P)"), IconIndex::Paste);
    A_Analyze = makeAction(this, QStringLiteral("A_Analyze"), QStringLiteral("相関係数の計算(&G)"),
                           IconIndex::Analyze);
    A_CopyStd = makeAction(this, QStringLiteral("A_CopyStd"), QStringLiteral("コピー(&T)"), IconIndex::Copy);
    A_CopyKyo = makeAction(this, QStringLiteral("A_CopyKyo"), QStringLiteral("コピー(&K)"), IconIndex::Copy);
    A_CopySou = makeAction(this, QStringLiteral("A_CopySou"), QStringLiteral("コピー(&S)"), IconIndex::Copy);
    // Tool buttons take their text from the icon text; with the '&' kept there, Alt+T/K/S reach them.
    for (QAction* copy : {A_CopyStd, A_CopyKyo, A_CopySou})
        copy->setIconText(copy->text());
    connect(A_Open, &QAction::triggered, this, &TF_Main::A_OpenExecute);
    connect(A_Paste, &QAction::triggered, this, &TF_Main::A_PasteExecute);
    connect(A_Analyze, &QAction::triggered, this, &TF_Main::A_AnalyzeExecute);
    connect(A_CopyStd, &QAction::triggered, this, &TF_Main::A_CopyStdExecute);
    connect(A_CopyKyo, &QAction::triggered, this, &TF_Main::A_CopyKyoExecute);
    connect(A_CopySou, &QAction::triggered, this, &TF_Main::A_CopySouExecute);

    buildMenus();
    buildMainToolBar();

    pc = new QTabWidget(this);
    pc->setObjectName(QStringLiteral("pc"));
    pc->setDocumentMode(false);
    pc->setUsesScrollButtons(true);
    setCentralWidget(pc);

    ts1 = makePage(QStringLiteral("ts1"));
    sgrid = new GridView(QStringLiteral("sgrid"), ts1);
    // The grid does not fill the clipboard itself for copies it gives to this runner: it passes a
    // function that makes the text, and copyOnTheWorker decides on which thread that function
    // runs.
    sgrid->setCopyRunner([this](GridView::TextMaker make) { copyOnTheWorker(std::move(make)); });
    sgrid->setModel(m_book.createModel(WorkbookGrid::Data, this));
    sgrid->setItemDelegate(new ErrorMarkDelegate(sgrid));
    sgrid->setDefaultWidthsOnReset(true);
    // The menu's command fits the grid of the tab in front, as each grid's own context menu does.
    m_fitColumns = new QAction(sgrid->fitColumnsAction()->text(), this);
    m_fitColumns->setObjectName(QStringLiteral("A_FitColumns"));
    // Needs the view menu that buildMenus has made. Both insertions go in front of the coefficient
    // switch, so the menu reads fit columns, separator, coefficient.
    m_viewMenu->insertAction(m_showCoefficient, m_fitColumns);
    m_viewMenu->insertSeparator(m_showCoefficient);
    ts1->layout()->addWidget(sgrid);
    pc->addTab(ts1, QStringLiteral("データ"));

    ts2 = makePage(QStringLiteral("ts2"));
    sbox = new PlotArea(ts2);
    connect(sbox, &PlotArea::chartActivated, this, &TF_Main::ChartClick);
    // The grid lives as long as the workbook, which outlives the plot area.
    sbox->setCorrelation(std::shared_ptr<const GridSource>(std::shared_ptr<void>(),
                                                           &m_book.currentGrid(WorkbookGrid::Correlation)));
    ts2->layout()->addWidget(sbox);
    pc->addTab(ts2, QStringLiteral("散布図"));

    // The tool bar and grid members are filled in by the call itself, through reference
    // parameters, and are valid once it returns. updateCommands later uses ts3 to tell whether
    // results are on show.
    ts3 = buildResultTab(QStringLiteral("ts3"), ActionToolBar1, QStringLiteral("ActionToolBar1"), A_CopyStd,
                         sg_std, QStringLiteral("sg_std"), WorkbookGrid::Statistics);
    pc->addTab(ts3, QStringLiteral("統計値"));
    ts4 = buildResultTab(QStringLiteral("ts4"), ActionToolBar2, QStringLiteral("ActionToolBar2"), A_CopyKyo,
                         sg_kyo, QStringLiteral("sg_kyo"), WorkbookGrid::Covariance);
    pc->addTab(ts4, QStringLiteral("共分散"));
    ts5 = buildResultTab(QStringLiteral("ts5"), ActionToolBar3, QStringLiteral("ActionToolBar3"), A_CopySou,
                         sg_sou, QStringLiteral("sg_sou"), WorkbookGrid::Correlation);
    sg_sou->setItemDelegate(new CorrelationDelegate(sg_sou));
    pc->addTab(ts5, QStringLiteral("相関係数"));

    m_pairsPage = new PairListPage;
    m_pairsPage->setObjectName(QStringLiteral("tsPairs"));
    connect(m_pairsPage, &PairListPage::pairActivated, this, qOverload<int, int>(&TF_Main::ChartClick));
    pc->addTab(m_pairsPage, QStringLiteral("ペア"));

    m_heatmapPage = new HeatmapPage;
    m_heatmapPage->setObjectName(QStringLiteral("tsHeatmap"));
    connect(m_heatmapPage, &HeatmapPage::pairClicked, this, qOverload<int, int>(&TF_Main::ChartClick));
    connect(m_heatmapPage, &HeatmapPage::clusterOrderWanted, this, &TF_Main::clusterHeatmap);
    pc->addTab(m_heatmapPage, QStringLiteral("ヒートマップ"));
    connect(&m_book, &Workbook::resultsReplaced, this, &TF_Main::showResultViews);

    buildStatusBar();

    // Looks for a grid inside the page in front. A page without a GridView gives null, which
    // disables the fit command when the tab changes and makes the handler below do nothing.
    const auto frontGrid = [this] {
        QWidget* page = pc->currentWidget();
        return page ? page->findChild<GridView*>() : nullptr;
    };
    connect(m_fitColumns, &QAction::triggered, this, [frontGrid] {
        if (GridView* grid = frontGrid())
            grid->fitColumnsToContents();
    });
    connect(pc, &QTabWidget::currentChanged, this,
            [this, frontGrid] { m_fitColumns->setEnabled(frontGrid() != nullptr); });

    ODialog = new QFileDialog(this, QStringLiteral("相関分析を行うCSVファイルを選択"));
    ODialog->setObjectName(QStringLiteral("ODialog"));
    ODialog->setAcceptMode(QFileDialog::AcceptOpen);
    ODialog->setFileMode(QFileDialog::ExistingFile);
    ODialog->setOption(QFileDialog::HideNameFilterDetails, true);
    // The Qt dialog everywhere: it wears the program's look and behaves the same on every desktop.
    ODialog->setOption(QFileDialog::DontUseNativeDialog, true);
    // The program's own filter comes first and is the one chosen at start.
    m_saveDialog = new QFileDialog(this, QStringLiteral("保存するファイルを選択"));
    m_saveDialog->setObjectName(QStringLiteral("SaveDialog"));
    m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_saveDialog->setFileMode(QFileDialog::AnyFile);
    m_saveDialog->setOption(QFileDialog::DontUseNativeDialog, true);
    // Keeps the suffix added to a bare name in step with the kind the user picks: choosing "SVG 画像
    // (*.svg)" makes "plot" end in ".svg". The suffix for the first kind is set in chooseSaveFile.
    connect(m_saveDialog, &QFileDialog::filterSelected, this,
            [this](const QString& filter) { m_saveDialog->setDefaultSuffix(suffixOfFilter(filter)); });
    // The settings pointer may be null, in which case nothing is remembered and every use has to
    // check it. A remembered folder that no longer exists is ignored, and the dialog keeps its own
    // start folder.
    if (m_settings) {
        const QString folder = m_settings->value(kSaveFolderKey).toString();
        if (!folder.isEmpty() && QDir(folder).exists())
            m_saveDialog->setDirectory(folder);
    }
    ODialog->setNameFilters({QStringLiteral("CSV (*.csv)"), QStringLiteral("テキスト (*.txt *.tsv)"),
                             QStringLiteral("すべてのファイル (*)")});
    ODialog->selectNameFilter(QStringLiteral("CSV (*.csv)"));
    if (m_settings) {
        const QString folder = m_settings->value(kFolderKey).toString();
        if (!folder.isEmpty() && QDir(folder).exists())
            ODialog->setDirectory(folder);
    }

    // The filter is handed events for other objects as well, so everything except the wheel is
    // dropped here before any work is done. The destructor has to uninstall it again.
    ApplicationEvents1 = new ApplicationEvents(
        [this](QObject* target, QEvent* event) {
            if (event->type() == QEvent::Wheel)
                ApplicationEvents1Message(target, event);
        },
        this);
    ApplicationEvents1->install();

    // The default size comes first, so a first run or a run without settings has one; a remembered
    // geometry then replaces it and is cut down to the present screen.
    resize(784, 581);
    if (m_settings && m_settings->contains(kGeometryKey)) {
        restoreGeometry(m_settings->value(kGeometryKey).toByteArray());
        fitIntoScreen();
    }
    // Restored before the toggled signal is connected, so reading the setting does not write it
    // back. For the same reason the plot area is told the state by hand on the next line.
    if (m_settings)
        m_showCoefficient->setChecked(m_settings->value(kCoefficientKey, true).toBool());
    sbox->setCoefficientShown(m_showCoefficient->isChecked());
    connect(m_showCoefficient, &QAction::toggled, this, [this](bool shown) {
        sbox->setCoefficientShown(shown);
        if (m_settings)
            m_settings->setValue(kCoefficientKey, shown);
    });
    buildTabKeys();
    // Hides the result tabs and sets the commands, so it has to come after all tabs, menus and the
    // heatmap page exist.
    FormCreate();
    updateRecentMenu();

    OkDlg = new TOkDlg(this);
    F_Chart = new TF_Chart(this);
    // Size and painting are passed as functions, not values, so that savePictureOf asks for them
    // inside its own runCommand, where a failure is handled like that of the rest of the save.
    connect(F_Chart, &TF_Chart::saveRequested, this, [this] {
        savePictureOf(
            QStringLiteral("散布図.png"), [this] { return F_Chart->chartSize(); },
            [this](QPainter& painter) { F_Chart->paintChart(painter); });
    });

    m_book.setChartStep(chartStep());
    connect(&m_book, &Workbook::tableReplaced, this, [this] {
        m_summary->setText(importSummary(*m_book.table(), m_book.errorMarkers()));
        showSource();
    });
    // Rewritten cells can change the number of error markers but not where the table came from, so
    // the source label is left alone, unlike after a replaced table.
    connect(&m_book, &Workbook::cellsRewritten, this,
            [this] { m_summary->setText(importSummary(*m_book.table(), m_book.errorMarkers())); });
    connect(&m_book, &Workbook::busyChanged, this, [this](bool busy) { busy ? workStarted() : workEnded(); });
}

TF_Main::~TF_Main()
{
    // First of all, so that a wheel event arriving during the teardown no longer reaches the plot
    // area.
    ApplicationEvents1->uninstall();
    // Work still running is stopped before the views it would report to go.
    m_book.cancel();
    // Deletes the tabs now, while the workbook member still exists. Left to the base class, they
    // would go after the members, and the plot area would hold a pointer to a grid of a workbook
    // already destroyed.
    delete takeCentralWidget();
}

void TF_Main::buildMenus()
{
    ActionMainMenuBar1 = menuBar();
    ActionMainMenuBar1->setObjectName(QStringLiteral("ActionMainMenuBar1"));
    ActionMainMenuBar1->setFont(menuBarFont());
    ActionMainMenuBar1->setFixedHeight(25);
    const auto addMenu = [this](const QString& name, const QString& title) {
        QMenu* menu = ActionMainMenuBar1->addMenu(title);
        menu->setObjectName(name);
        // Pop-up menus are windows of their own and do not inherit the bar's font.
        menu->setFont(menuBarFont());
        return menu;
    };
    QMenu* file = addMenu(QStringLiteral("MenuFile"), QStringLiteral("ファイル(&F)"));
    file->addAction(A_Open);
    m_recentMenu = file->addMenu(QStringLiteral("最近使ったファイル(&R)"));
    m_recentMenu->setObjectName(QStringLiteral("MenuRecent"));
    m_recentMenu->menuAction()->setObjectName(QStringLiteral("A_RecentFiles"));
    m_recentMenu->setFont(menuBarFont());
    file->addSeparator();
    // Each command made here also joins m_saveCommands, the list updateCommands walks through. A
    // save command added to the menu in another way would stay enabled while work runs.
    const auto addSave = [this, file](const char* name, const QString& text, auto handler) {
        QAction* save = file->addAction(text, this, handler);
        save->setObjectName(QString::fromLatin1(name));
        m_saveCommands.append(save);
        return save;
    };
    // updateCommands recognises this command by its object name, because the data can be saved
    // without an analysis. Renaming it would tie it to the results like the others.
    addSave("A_SaveData", QStringLiteral("データを CSV で保存(&D)…"),
            [this] { saveGrid(WorkbookGrid::Data, QStringLiteral("データ")); });
    addSave("A_SaveStatistics", QStringLiteral("統計値を CSV で保存(&T)…"),
            [this] { saveGrid(WorkbookGrid::Statistics, QStringLiteral("統計値")); });
    addSave("A_SaveCovariance", QStringLiteral("共分散を CSV で保存(&K)…"),
            [this] { saveGrid(WorkbookGrid::Covariance, QStringLiteral("共分散")); });
    addSave("A_SaveCorrelation", QStringLiteral("相関係数を CSV で保存(&C)…"),
            [this] { saveGrid(WorkbookGrid::Correlation, QStringLiteral("相関係数")); });
    addSave("A_SavePairs", QStringLiteral("ペアを CSV で保存(&P)…"),
            [this] { saveGrid(WorkbookGrid::Pairs, QStringLiteral("ペア")); });
    file->addSeparator();
    addSave("A_SaveMatrix", QStringLiteral("散布図行列を画像で保存(&M)…"), [this] { saveMatrixPicture(); });
    addSave("A_SaveHeatmap", QStringLiteral("ヒートマップを画像で保存(&H)…"),
            [this] { saveHeatmapPicture(); });
    addMenu(QStringLiteral("MenuEdit"), QStringLiteral("編集(&E)"))->addAction(A_Paste);
    addMenu(QStringLiteral("MenuAnalysis"), QStringLiteral("分析(&A)"))->addAction(A_Analyze);
    QMenu* view = addMenu(QStringLiteral("MenuView"), QStringLiteral("表示(&V)"));
    m_viewMenu = view;
    m_showCoefficient = view->addAction(QStringLiteral("散布図に相関係数を表示(&R)"));
    m_showCoefficient->setObjectName(QStringLiteral("A_ShowCoefficient"));
    m_showCoefficient->setCheckable(true);
    // The same default as the one used when the setting has never been stored.
    m_showCoefficient->setChecked(true);
    QMenu* help = addMenu(QStringLiteral("MenuHelp"), QStringLiteral("ヘルプ(&H)"));
    QAction* usage = help->addAction(QStringLiteral("使い方(&U)"), this, &TF_Main::showUsage);
    usage->setObjectName(QStringLiteral("A_Usage"));
    usage->setShortcut(QKeySequence::HelpContents);
    QAction* about = help->addAction(QStringLiteral("Rilo について(&A)"), this, &TF_Main::showAbout);
    about->setObjectName(QStringLiteral("A_About"));
}

void TF_Main::buildMainToolBar()
{
    // Shaped as the result tabs' tool bars, over the whole window.
    m_mainToolBar = createResultToolBar(this, QStringLiteral("MainToolBar"));
    m_mainToolBar->setWindowTitle(QStringLiteral("メイン"));
    addToolBar(m_mainToolBar);
    for (QAction* command : {A_Open, A_Paste, A_Analyze}) {
        m_mainToolBar->addAction(command);
        // The button exists only once the action has been added, so the font can be set no
        // earlier.
        m_mainToolBar->widgetForAction(command)->setFont(toolBarFont());
    }
}

void TF_Main::buildTabKeys()
{
    // Window-wide, so that they work from inside a grid as well, which would take the keys otherwise.
    auto* next = new QAction(this);
    next->setObjectName(QStringLiteral("A_NextTab"));
    next->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
    next->setShortcutContext(Qt::WindowShortcut);
    connect(next, &QAction::triggered, this, &TF_Main::nextTab);
    auto* previous = new QAction(this);
    previous->setObjectName(QStringLiteral("A_PreviousTab"));
    // Shift with Tab is reported as Backtab on some systems and as Tab with Shift on others, so
    // both forms are bound.
    previous->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                            QKeySequence(Qt::CTRL | Qt::Key_PageUp)});
    previous->setShortcutContext(Qt::WindowShortcut);
    connect(previous, &QAction::triggered, this, &TF_Main::previousTab);
    // These two actions appear in no menu or tool bar; their shortcuts work only because the
    // window itself holds them.
    addAction(next);
    addAction(previous);
}

// Moves to the next visible tab in the given direction, 1 or -1, going round at the ends. The
// steps stop one short of a full round, so with a single visible tab nothing happens, and with no
// tabs the remainder is never taken.
void TF_Main::stepTab(int direction)
{
    const int count = pc->count();
    for (int step = 1; step < count; ++step) {
        // A remainder in C++ keeps the sign of the left side, so the count is added and the
        // remainder taken again. With seven tabs, going back from tab 0 gives -1, then 6, the last
        // tab.
        const int tab = ((pc->currentIndex() + direction * step) % count + count) % count;
        if (pc->isTabVisible(tab)) {
            pc->setCurrentIndex(tab);
            return;
        }
    }
}

void TF_Main::nextTab()
{
    stepTab(1);
}

void TF_Main::previousTab()
{
    stepTab(-1);
}

char TF_Main::delimiterFor(const QString& path)
{
    return delimiterForFileName(path.toStdString());
}

void TF_Main::fitIntoScreen()
{
    // Qt moves a window remembered off every screen back onto one, but keeps a size remembered from a
    // larger screen, which leaves the title bar, the menus or the status line out of reach.
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shown)
        return;
    const QRect available = shown->availableGeometry();
    // Room for the window manager's frame, which is not known before the window is shown.
    const QSize frame(16, 40);
    // On a screen with 1366 x 728 free pixels the room is 1350 x 688. It never falls below the
    // window's minimum, even when the screen is smaller than that.
    const QSize room = (available.size() - frame).expandedTo(minimumSizeHint());
    if (isMaximized() || isFullScreen() || (width() <= room.width() && height() <= room.height()))
        return;
    resize(size().boundedTo(room));
    // Uses the size just set. With 1366 pixels free from 0 and a width of 1350, the upper limit is
    // 1365 + 1 - 1350 - 16 = 0, so the window moves to the left edge. The inner max keeps the
    // upper limit from falling below the lower one, which std::clamp does not allow.
    move(std::clamp(x(), available.left(),
                    std::max(available.left(), available.right() + 1 - width() - frame.width())),
         std::clamp(y(), available.top(),
                    std::max(available.top(), available.bottom() + 1 - height() - frame.height())));
}

QStringList TF_Main::recentFiles() const
{
    // A list written by hand or by another program may be longer than the menu takes.
    return m_settings ? m_settings->value(kRecentKey).toStringList().mid(0, kRecentFiles) : QStringList();
}

void TF_Main::rememberFile(const QString& path)
{
    if (!m_settings)
        return;
    // Another window may have remembered a file since this one read the list.
    m_settings->sync();
    // The absolute form makes the same file equal to itself however it was named, so removeAll
    // finds an earlier entry. With A, B, C in the list, opening C again gives C, A, B.
    const QString full = QFileInfo(path).absoluteFilePath();
    QStringList files = recentFiles();
    files.removeAll(full);
    files.prepend(full);
    while (files.size() > kRecentFiles)
        files.removeLast();
    m_settings->setValue(kRecentKey, files);
    updateRecentMenu();
}

void TF_Main::updateRecentMenu()
{
    // Built anew each time, which also deletes the old entries together with their connections.
    m_recentMenu->clear();
    const QStringList files = recentFiles();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        // A long name is shortened in its middle, where names of one series differ least; the whole
        // path is in the tool tip.
        const QString name = QFontMetrics(m_recentMenu->font())
                                 .elidedText(QFileInfo(path).fileName(), Qt::ElideMiddle, kRecentNameWidth);
        // The name is shortened first and its ampersands doubled afterwards, so no pair can be cut
        // apart. "R&D.csv" as first entry becomes "&1 R&&D.csv" and shows as "1 R&D.csv". The name
        // goes in last, so a percent sign in it is not taken for a place marker.
        QAction* item = m_recentMenu->addAction(
            QStringLiteral("&%1 %2").arg(i + 1).arg(QString(name).replace(u'&', QStringLiteral("&&"))));
        item->setObjectName(QStringLiteral("A_Recent%1").arg(i + 1));
        item->setToolTip(path);
        item->setStatusTip(path);
        // The path is captured by value because the list it came from is gone when the entry is
        // chosen. The file then takes the same way as a dropped one, options dialog included.
        connect(item, &QAction::triggered, this, [this, path] { openDroppedFile(path); });
    }
    m_recentMenu->setEnabled(!files.isEmpty() && !m_book.isBusy());
}

void TF_Main::showSource()
{
    // An empty path means that the table was pasted.
    const QString path = m_book.sourcePath();
    m_source->setText(path.isEmpty() ? QStringLiteral("貼り付け") : QFileInfo(path).fileName());
    m_source->setToolTip(path);
    m_sourceDivider->show();
}

QString TF_Main::sourceText() const
{
    return m_source->text();
}

void TF_Main::closeEvent(QCloseEvent* event)
{
    // A save under way is not cut off: the close is refused, noted, and repeated by whenSaved.
    // Other work does not hold the window back, as the destructor cancels it.
    if (m_saving && m_book.isBusy()) {
        event->ignore();
        m_closeAfterSave = true;
        statusBar()->showMessage(QStringLiteral("保存が終わると閉じます"));
        return;
    }
    if (m_settings)
        m_settings->setValue(kGeometryKey, saveGeometry());
    QMainWindow::closeEvent(event);
}

void TF_Main::showUsage()
{
    QMessageBox box(
        QMessageBox::Information, QStringLiteral("使い方"),
        QStringLiteral(
            "<h3>Rilo相関分析の使い方</h3>"
            "<ol>"
            "<li><b>表を読み込む</b>: 「ファイル → 開く」で CSV ファイルを選ぶか、表計算ソフトで"
            "コピーしたセルを「編集 → 貼り付け」で取り込みます。取り込む前に、1 行目と 1 列目が"
            "見出しかどうかを確認ダイアログで選びます。数値でないセルは #ERROR# と表示され、"
            "計算から外されます。</li>"
            "<li><b>計算する</b>: 「分析 → 相関係数の計算」で、統計値・共分散・相関係数と散布図行列、"
            "相関の強い順のペアの一覧 (ペア) とヒートマップができます。</li>"
            "<li><b>散布図を見る</b>: 散布図行列で図をクリックする (または Tab で選んで Enter) と、"
            "そのペアの大きな散布図が開きます。ペアの行をダブルクリック (または Enter)、ヒートマップの"
            "マスをクリックしても開きます。</li>"
            "<li><b>保存する</b>: 「ファイル」メニューから、各表を CSV で、散布図行列とヒートマップを"
            "画像 (PNG / SVG) で保存できます。</li>"
            "</ol>"
            "<h4>大きな散布図の操作</h4>"
            "<ul>"
            "<li>左ボタンで右下へドラッグ: その範囲を拡大 / 左へドラッグ: 元に戻す</li>"
            "<li>右ボタンでドラッグ: 移動　マウスホイール: 縦に移動</li>"
            "<li>点にマウスを重ねると、その行のラベルと値が出ます。</li>"
            "<li>コピー (Alt+C / Ctrl+C): 図をクリップボードへ　閉じる (Alt+X / Esc)</li>"
            "</ul>"
            "<h4>キー操作</h4>"
            "<ul><li>Ctrl+Tab / Ctrl+Shift+Tab、Ctrl+PgDn / Ctrl+PgUp: タブの切り替え</li>"
            "<li>Esc: 実行中の処理を取り消す</li></ul>"),
        QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("UsageBox"));
    box.setTextFormat(Qt::RichText);
    box.exec();
}

void TF_Main::showAbout()
{
    // The version is escaped because the box shows rich text, where a "<" in it would start a tag.
    // Both values go in with one call, so neither is searched for place markers.
    QMessageBox box(
        QMessageBox::Information, QStringLiteral("Rilo について"),
        QStringLiteral("<h3>Rilo相関分析 %1</h3>"
                       "<p>表の列どうしの関係をすばやく見るための道具です。</p>"
                       "<p>ライセンス: MIT License</p>"
                       "<p>使っているライブラリ:<br>"
                       "Qt %2 (Widgets, SVG) — LGPL v3<br>"
                       "Qt Charts — GPL v3<br>"
                       "PCRE2 — BSD License<br>"
                       "Boost (Math, Multiprecision) — Boost Software License<br>"
                       "Noto Sans CJK — SIL Open Font License</p>")
            .arg(QCoreApplication::applicationVersion().toHtmlEscaped(), QString::fromLatin1(qVersion())),
        QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.setTextFormat(Qt::RichText);
    box.exec();
}

// Sets the caller's tool bar and grid members through the references and returns the page, which
// the caller must still add as a tab. The grid's model comes from the workbook and follows the
// grid named by which.
QWidget* TF_Main::buildResultTab(const QString& name, QToolBar*& toolBar, const QString& toolBarName,
                                 QAction* copy, GridView*& grid, const QString& gridName, WorkbookGrid which)
{
    QWidget* page = makePage(name);
    toolBar = createResultToolBar(page, toolBarName);
    toolBar->addAction(copy);
    toolBar->widgetForAction(copy)->setFont(toolBarFont());
    page->layout()->addWidget(toolBar);

    grid = new GridView(gridName, page);
    grid->setCopyRunner([this](GridView::TextMaker make) { copyOnTheWorker(std::move(make)); });
    grid->setModel(m_book.createModel(which, this));
    // Results are shown whole: each fill sizes the columns to their texts.
    grid->setFitColumnsOnReset(true);
    page->layout()->addWidget(grid);
    return page;
}

void TF_Main::FormCreate()
{
    pc->setCurrentIndex(0);
    for (int tab = 1; tab < pc->count(); ++tab)
        pc->setTabVisible(tab, false);
    m_analyzeAllowed = false;
    updateCommands();
}

// Used after a finished import and also when the user cancels a dialog of Open or of a named file.
// Hiding the tabs also takes the result save commands away, since updateCommands goes by the
// visibility of ts3.
void TF_Main::showDataView()
{
    // Selecting first keeps the tab widget from wandering to another tab while the others hide.
    pc->setCurrentIndex(0);
    for (int tab = 1; tab < pc->count(); ++tab)
        pc->setTabVisible(tab, false);
    m_analyzeAllowed = true;
    updateCommands();
}

void TF_Main::buildStatusBar()
{
    m_source = new QLabel(statusBar());
    m_source->setObjectName(QStringLiteral("source"));
    m_source->setContentsMargins(2, 0, 6, 0);
    statusBar()->addWidget(m_source);
    m_sourceDivider = new QFrame(statusBar());
    m_sourceDivider->setFrameShape(QFrame::VLine);
    m_sourceDivider->setFrameShadow(QFrame::Sunken);
    m_sourceDivider->hide();
    statusBar()->addWidget(m_sourceDivider);
    m_summary = new QLabel(statusBar());
    m_summary->setObjectName(QStringLiteral("summary"));
    statusBar()->addWidget(m_summary, 1);
    statusBar()->setSizeGripEnabled(true);

    m_workLabel = new QLabel(statusBar());
    m_workLabel->setObjectName(QStringLiteral("workLabel"));
    m_workBar = new QProgressBar(statusBar());
    m_workBar->setObjectName(QStringLiteral("workProgress"));
    m_workBar->setFixedWidth(160);
    m_workBar->setTextVisible(false);
    m_cancelButton = new QToolButton(statusBar());
    m_cancelButton->setObjectName(QStringLiteral("workCancel"));
    m_cancelButton->setText(QStringLiteral("キャンセル"));
    m_cancelButton->setToolTip(QStringLiteral("実行中の処理を取り消します (Esc)"));
    connect(m_cancelButton, &QToolButton::clicked, this, &TF_Main::cancelWork);
    for (QWidget* part : {static_cast<QWidget*>(m_workLabel), static_cast<QWidget*>(m_workBar),
                          static_cast<QWidget*>(m_cancelButton)}) {
        // Permanent widgets stay in view while showMessage covers the ordinary ones, so a message
        // does not hide the progress or the cancel button.
        statusBar()->addPermanentWidget(part);
        part->hide();
    }

    m_cancelKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_cancelKey->setObjectName(QStringLiteral("cancelKey"));
    m_cancelKey->setContext(Qt::WindowShortcut);
    // Enabled only while work runs, so that Escape keeps its usual meaning in the widgets the rest
    // of the time.
    m_cancelKey->setEnabled(false);
    connect(m_cancelKey, &QShortcut::activated, this, &TF_Main::cancelWork);

    // Work that ends within this time shows nothing, so quick commands do not flicker.
    m_progressDelay = new QTimer(this);
    m_progressDelay->setObjectName(QStringLiteral("progressDelay"));
    m_progressDelay->setSingleShot(true);
    m_progressDelay->setInterval(300);
    connect(m_progressDelay, &QTimer::timeout, this, &TF_Main::showProgress);
    // Not started here or in workStarted: showProgress starts it when the delay has run out. Work
    // of 200 ms therefore shows nothing, and longer work is shown after 300 ms and refreshed every
    // 100 ms.
    m_progressTick = new QTimer(this);
    m_progressTick->setObjectName(QStringLiteral("progressTick"));
    m_progressTick->setInterval(100);
    connect(m_progressTick, &QTimer::timeout, this, &TF_Main::showProgress);
}

// The one place that decides which commands can be used, from two things: whether the workbook is
// idle and how far the user has come. Call it after changing m_analyzeAllowed or the visibility of
// the tabs, as neither change updates the commands by itself.
void TF_Main::updateCommands()
{
    const bool idle = !m_book.isBusy();
    A_Open->setEnabled(idle);
    A_Paste->setEnabled(idle);
    A_Analyze->setEnabled(idle && m_analyzeAllowed);
    // The results are saved while they are shown, that is, from an Analyze until the next import.
    const bool results = pc->isTabVisible(pc->indexOf(ts3));
    for (QAction* save : std::as_const(m_saveCommands))
        save->setEnabled(idle && (save->objectName() == u"A_SaveData" || results));
    m_recentMenu->setEnabled(idle && !m_recentMenu->actions().isEmpty());
    // A clustered order of many variables is work of its own, which could not start now.
    m_heatmapPage->clusterToggle()->setEnabled(idle);
}

// Asks for a target and returns an empty path when the user cancels, which callers take as the end
// of the command. The filters must not be empty, since the first one is selected. chosenSuffix may
// be null; it is written only when a file was chosen.
QString TF_Main::chooseSaveFile(const QString& suggestedName, const QStringList& filters,
                                QString* chosenSuffix)
{
    m_saveDialog->setNameFilters(filters);
    m_saveDialog->selectNameFilter(filters.front());
    // Set by hand, because the filterSelected connection answers the user's choice in the dialog
    // and not a selection made by code.
    m_saveDialog->setDefaultSuffix(suffixOfFilter(filters.front()));
    m_saveDialog->selectFile(suggestedName);
    if (m_saveDialog->exec() != QDialog::Accepted || m_saveDialog->selectedFiles().isEmpty())
        return {};
    // A name typed without a suffix has the chosen kind's by now, given by the dialog before it asked
    // whether to replace a file of that name.
    const QString path = m_saveDialog->selectedFiles().front();
    if (chosenSuffix)
        *chosenSuffix = suffixOfFilter(m_saveDialog->selectedNameFilter());
    const QString folder = QFileInfo(path).absolutePath();
    m_saveDialog->setDirectory(folder);
    if (m_settings)
        m_settings->setValue(kSaveFolderKey, folder);
    return path;
}

void TF_Main::saveGrid(WorkbookGrid which, const QString& name)
{
    if (m_book.isBusy())
        return;
    runCommand(this, [this, which, name] {
        const QString path = chooseSaveFile(name + QStringLiteral(".csv"), {QStringLiteral("CSV (*.csv)")});
        if (path.isEmpty())
            return;
        // A grid is never changed once made, so it is written off the window's thread as it stands.
        const std::shared_ptr<const GridSource> grid = m_book.grid(which);
        // Takes the result of startWork, so a save that could not start does not make closeEvent
        // wait. Grid and path are captured by value: the work outlives this call, and its share
        // keeps the grid alive if the workbook moves on to another.
        m_saving = m_book.startWork(
            [grid, path](const std::shared_ptr<const TextGrid>&,
                         Progress& progress) -> std::function<void()> {
                saveCsv(path, *grid, &progress);
                // The file is the whole outcome, so there is nothing to install in the window.
                return [] {};
            },
            whenSaved(path));
    });
}

Workbook::Finished TF_Main::whenSaved(const QString& path)
{
    return [this, path, reported = whenFinished([this, path] { saved(path); })](WorkEnd end,
                                                                                const QString& message) {
        // Cleared before the end is reported, so a close requested from then on is no longer put
        // off.
        m_saving = false;
        reported(end, message);
        // The close put off by closeEvent happens now, whether the save was done, failed or was
        // cancelled. The timer lets this finisher return first, so the window is not closed from
        // within the workbook's own call.
        if (m_closeAfterSave)
            QTimer::singleShot(0, this, &QWidget::close);
    };
}

void TF_Main::clusterHeatmap()
{
    // The square is shared, never changed: its clustering is made on the worker as any long work is,
    // with its progress, its cancel, and the commands that conflict with it disabled.
    bool started = false;
    runCommand(this, [this, &started] { started = startClustering(); });
    // Other work is running, or the work could not start: the request is taken back.
    if (!started)
        m_heatmapPage->showClusteredOrder(std::nullopt);
}

// Returns whether the work was taken on; on false the caller resets the heatmap itself. Once
// started, every end is handled by the finisher below. It does not use whenFinished, because a
// failure or a cancel must also put the plain order back.
bool TF_Main::startClustering()
{
    const CorrelationSquare square = m_heatmapPage->heatmap()->square();
    // Shared between the two functions: the worker fills it, and the finisher reads it only when
    // the work is done.
    auto order = std::make_shared<std::vector<int>>();
    return m_book.startWork(
        [square, order](const std::shared_ptr<const TextGrid>&, Progress& progress) -> std::function<void()> {
            const int variables = square.variableCount();
            // Joining n variables into one tree takes n - 1 merges, so 5 variables count 4 steps.
            // The test keeps an empty square from turning -1 into a huge unsigned number.
            beginStage(&progress, WorkStage::Computing, variables > 1 ? std::uint64_t(variables - 1) : 0);
            *order = correlationClusterOrder(square, &progress);
            return [] {};
        },
        [this, order](WorkEnd end, const QString& message) {
            if (end == WorkEnd::Done) {
                m_heatmapPage->showClusteredOrder(std::move(*order));
                return;
            }
            m_heatmapPage->showClusteredOrder(std::nullopt);
            if (end == WorkEnd::Failed)
                showErrorBox(this, message);
        });
}

void TF_Main::saveMatrixPicture()
{
    savePictureInBackground(QStringLiteral("散布図行列.png"), [this] { return sbox->picture(); });
}

void TF_Main::saveHeatmapPicture()
{
    Heatmap* heatmap = m_heatmapPage->heatmap();
    savePictureInBackground(QStringLiteral("ヒートマップ.png"), [heatmap] { return heatmap->picture(); });
}

// Saves a view without holding up the window: take is called here, on the window's thread, and the
// picture it returns is painted and written by the worker.
void TF_Main::savePictureInBackground(const QString& suggestedName, const std::function<PictureTask()>& take)
{
    if (m_book.isBusy())
        return;
    // Capturing by reference works because runCommand calls this function before it returns. The
    // work started inside lives longer, so it gets the picture, path and format as its own values.
    runCommand(this, [&] {
        // Taken first: a view too large for one picture says so before the dialog opens. What the picture
        // shows is taken with it, so the window can go on while it is painted and written.
        PictureTask picture = take();
        QString chosen;
        const QString path = chooseSaveFile(suggestedName, pictureFilters(), &chosen);
        if (path.isEmpty())
            return;
        // The name's suffix wins over the filter: "a.svg" is written as SVG even with PNG chosen,
        // while "a.bak" follows the filter.
        const PictureFormat format =
            pictureFormatFor(path, chosen == u"svg" ? PictureFormat::Svg : PictureFormat::Png);
        m_saving = m_book.startWork(
            [picture = std::move(picture), path, format](const std::shared_ptr<const TextGrid>&,
                                                         Progress& progress) -> std::function<void()> {
                savePicture(path, format, picture, &progress);
                return [] {};
            },
            whenSaved(path));
    });
}

// The counterpart of savePictureInBackground for a picture painted straight from a live widget.
// Painting and writing both happen on the window's thread, so the window does not respond until
// the file is written.
void TF_Main::savePictureOf(const QString& suggestedName, const std::function<QSize()>& size,
                            const std::function<void(QPainter&)>& paint)
{
    if (m_book.isBusy())
        return;
    runCommand(this, [&] {
        // Asked first: a view too large for one picture says so before the dialog opens.
        const QSize pixels = size();
        QString chosen;
        const QString path = chooseSaveFile(suggestedName, pictureFilters(), &chosen);
        if (path.isEmpty())
            return;
        setCursor(Qt::BusyCursor);
        // Gives the cursor back on every way out, also when savePicture throws; the message after
        // it then does not appear.
        const auto done = qScopeGuard([this] { unsetCursor(); });
        savePicture(path, pictureFormatFor(path, chosen == u"svg" ? PictureFormat::Svg : PictureFormat::Png),
                    pixels, paint);
        saved(path);
    });
}

void TF_Main::showResultViews()
{
    const AnalysisResults& results = m_book.results();
    // The list knows the data columns of its pairs; a list written out as text after a failure does not.
    PairColumns columns;
    // The function shares ownership of the list, so the pages can ask for columns as long as they
    // keep it. If the cast fails, columns stays empty and the pages get a function that must not
    // be called.
    if (auto list = std::dynamic_pointer_cast<const PairListGrid>(results.pairs))
        columns = [list](int listRow) { return list->dataColumns(listRow); };
    m_pairsPage->setPairs(results.pairs, columns);
    m_heatmapPage->setCorrelation(results.correlation);
    m_heatmapPage->setPairList(results.pairs, columns);
}

QStringList TF_Main::pictureFilters()
{
    // The order matters, as chooseSaveFile preselects the first entry. Each text needs its "*."
    // pattern, from which suffixOfFilter takes the suffix.
    return {QStringLiteral("PNG 画像 (*.png)"), QStringLiteral("SVG 画像 (*.svg)")};
}

void TF_Main::saved(const QString& path)
{
    statusBar()->showMessage(QStringLiteral("%1 に保存しました").arg(QDir::toNativeSeparators(path)), 8000);
}

void TF_Main::workStarted()
{
    updateCommands();
    setCursor(Qt::BusyCursor);
    m_cancelKey->setEnabled(true);
    m_progressDelay->start();
}

void TF_Main::workEnded()
{
    // Short work ends while the delay is still running, longer work while the tick is. Stopping
    // both keeps showProgress from being called again for work that is over.
    m_progressDelay->stop();
    m_progressTick->stop();
    m_cancelKey->setEnabled(false);
    for (QWidget* part : {static_cast<QWidget*>(m_workLabel), static_cast<QWidget*>(m_workBar),
                          static_cast<QWidget*>(m_cancelButton)})
        part->hide();
    unsetCursor();
    updateCommands();
}

namespace {

QString stageText(WorkStage stage)
{
    switch (stage) {
    case WorkStage::Reading:
        return QStringLiteral("読み込み中…");
    case WorkStage::Checking:
        return QStringLiteral("検査中…");
    case WorkStage::Computing:
        return QStringLiteral("計算中…");
    case WorkStage::Drawing:
        return QStringLiteral("描画中…");
    case WorkStage::Saving:
        return QStringLiteral("保存中…");
    case WorkStage::Copying:
        return QStringLiteral("コピー中…");
    // Work that has not named a stage yet is shown as being prepared. With no default label, a
    // stage without a case here ends up with the same text.
    case WorkStage::Idle:
        break;
    }
    return QStringLiteral("準備中…");
}

} // namespace

void TF_Main::showProgress()
{
    const Progress* progress = m_book.progress();
    // There may be no progress to show when a timer fires, and the display then stays as it is.
    if (!progress)
        return;
    m_workLabel->setText(stageText(progress->stage()));
    const double fraction = progress->fraction();
    // A negative fraction means that the amount of work is not known. A range from 0 to 0 makes
    // the bar show movement without a value; otherwise 0.375 is shown as 375 of 1000.
    if (fraction < 0) {
        m_workBar->setRange(0, 0);
    } else {
        m_workBar->setRange(0, 1000);
        m_workBar->setValue(static_cast<int>(fraction * 1000));
    }
    for (QWidget* part : {static_cast<QWidget*>(m_workLabel), static_cast<QWidget*>(m_workBar),
                          static_cast<QWidget*>(m_cancelButton)})
        part->show();
    if (!m_progressTick->isActive())
        m_progressTick->start();
}

void TF_Main::cancelWork()
{
    // The display is not touched here. It is put back by workEnded when the workbook reports that
    // it is idle, the same way as after any other end.
    m_book.cancel();
}

// Builds the usual finisher: onDone runs only after success, a failure shows its message with the
// file's full path if one was given, and a cancel passes silently. Everything is captured by
// value, since the finisher is called long after this function has returned.
Workbook::Finished TF_Main::whenFinished(std::function<void()> onDone, const QString& file)
{
    return [this, onDone = std::move(onDone), file](WorkEnd end, const QString& message) {
        switch (end) {
        case WorkEnd::Done:
            runCommand(this, onDone);
            break;
        case WorkEnd::Failed:
            showErrorBox(this, message,
                         file.isEmpty()
                             ? QString()
                             : QStringLiteral("ファイル: %1").arg(QFileInfo(file).absoluteFilePath()));
            break;
        case WorkEnd::Cancelled:
            break;
        }
    };
}

// Supplies the part of an analysis that prepares the scatter plot matrix. The outer function runs
// on the worker and must not touch widgets; only install does, and it is run later on the window's
// thread.
Workbook::ChartStep TF_Main::chartStep()
{
    return [this](const std::shared_ptr<const TextGrid>& table, Progress* progress) {
        // Read on the worker; shown on the window's thread, quickly whatever the number of pairs.
        auto matrix = std::make_shared<MatrixData>(prepareMatrix(table, progress));
        Workbook::ChartOutcome outcome;
        // Copied out before install can run, because install moves the data away. For that reason
        // install gives the matrix only once. The data sits behind a shared pointer since a
        // std::function has to be copyable.
        outcome.failure = matrix->failure;
        outcome.install = [this, matrix] { sbox->installMatrix(std::move(*matrix)); };
        return outcome;
    };
}

void TF_Main::startFileImport(const QString& path, const QByteArray& nativePath)
{
    // The options are read from the dialog as it stands, so callers show it and get it accepted
    // first. The file enters the recent list only in the finisher, so one that failed to load or
    // was cancelled is not listed.
    m_book.startOpen(path, nativePath, OkDlg->options(), delimiterFor(path),
                     whenFinished(
                         [this, path, nativePath] {
                             // A name that is not UTF-8 could not be opened again from the list.
                             if (nativePath.isEmpty())
                                 rememberFile(path);
                             showDataView();
                         },
                         path));
}

void TF_Main::openfile()
{
    if (ODialog->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = ODialog->selectedFiles();
    if (chosen.isEmpty())
        return;
    // The next Open starts in the folder of this file, in this run and the next.
    const QString folder = QFileInfo(chosen.front()).absolutePath();
    // Remembered as soon as a file is chosen, even if the options dialog that follows is
    // cancelled.
    ODialog->setDirectory(folder);
    if (m_settings)
        m_settings->setValue(kFolderKey, folder);
    if (OkDlg->exec() != QDialog::Accepted)
        return;
    startFileImport(chosen.front());
}

void TF_Main::openDroppedFile(const QString& path)
{
    // The recent-files menu comes through here as well. The empty second argument says that the
    // path can be used as it is and may be remembered.
    openNamedFile(path, {});
}

void TF_Main::openNamedFile(const QString& path, const QByteArray& nativePath)
{
    if (m_book.isBusy())
        return;
    runCommand(this, [this, &path, &nativePath] {
        if (OkDlg->exec() == QDialog::Accepted) {
            startFileImport(path, nativePath);
            return;
        }
        // Cancelling the options leads back to the data tab, as it does for Open.
        showDataView();
    });
}

void TF_Main::A_OpenExecute()
{
    if (m_book.isBusy())
        return;
    runCommand(this, [this] {
        openfile();
        // The import's own end shows the data; a cancelled dialog shows it at once.
        if (!m_book.isBusy())
            showDataView();
    });
}

void TF_Main::A_PasteExecute()
{
    if (m_book.isBusy())
        return;
    runCommand(this, [this] {
        // The clipboard's text ends at its first NUL, as the reading does; text only after one is none.
        // When there is none, nothing changes, but the user learns why.
        const auto readClipboard = [this] {
            QString text = QGuiApplication::clipboard()->text();
            if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0)
                text.truncate(nul);
            if (text.isEmpty())
                statusBar()->showMessage(QStringLiteral("クリップボードに表のデータがありません"), 5000);
            return text;
        };
        // Checked before the dialog opens, so the user is not asked for options with nothing to
        // import. The clipboard can still be emptied or replaced while the dialog is up, hence the
        // second check.
        if (readClipboard().isEmpty())
            return;
        if (OkDlg->exec() != QDialog::Accepted)
            return;
        // Read again: what is imported is what the clipboard holds once the options are chosen.
        const QString text = readClipboard();
        if (text.isEmpty())
            return;
        m_book.startPaste(text, OkDlg->options(), whenFinished([this] { showDataView(); }));
    });
}

void TF_Main::A_AnalyzeExecute()
{
    if (m_book.isBusy())
        return;
    runCommand(this, [this] {
        m_book.startAnalyze(whenFinished([this] {
            for (int tab = 1; tab < pc->count(); ++tab)
                pc->setTabVisible(tab, true);
            pc->setCurrentWidget(ts2);
            // Must follow the loop above, because the result save commands are enabled by the
            // visibility of ts3, which was still hidden before.
            updateCommands();
        }));
    });
}

void TF_Main::copyOnTheWorker(std::function<QString(Progress*)> make)
{
    // While other work runs, the copy is made here as a small one is: the grids never change meanwhile.
    if (m_book.isBusy()) {
        // Runs to its end on the window's thread. The null progress means that it is neither
        // counted nor can be cancelled.
        QGuiApplication::clipboard()->setText(make(nullptr));
        return;
    }
    runCommand(this, [&] {
        // Written by the worker and read by the finisher, so both hold a share of it; this
        // function has returned long before.
        auto text = std::make_shared<QString>();
        // Whatever reaches the clipboard meanwhile (a smaller copy made at once, a copy in another
        // program) is newer than this copy, which then gives way.
        auto overtaken = std::make_shared<bool>(false);
        const QMetaObject::Connection watch = connect(QGuiApplication::clipboard(), &QClipboard::dataChanged,
                                                      this, [overtaken] { *overtaken = true; });
        bool started = false;
        // Unless the work took the watch over, it goes now, also when the work could not start at all.
        const auto keepOrDrop = qScopeGuard([&] {
            if (!started)
                disconnect(watch);
        });
        started = m_book.startWork(
            [make = std::move(make), text](const std::shared_ptr<const TextGrid>&,
                                           Progress& progress) -> std::function<void()> {
                *text = make(&progress);
                return [] {};
            },
            [watch, reported = whenFinished([text, overtaken] {
                 if (!*overtaken)
                     QGuiApplication::clipboard()->setText(*text);
             })](WorkEnd end, const QString& message) {
                // Every end drops the watch, a cancel and a failure included, and does so before
                // the text is set, so this copy's own change to the clipboard is not watched.
                QObject::disconnect(watch);
                reported(end, message);
            });
    });
}

void TF_Main::CopyClipBoard(const GridSource& grid)
{
    QGuiApplication::clipboard()->setText(gridText(grid));
}

// This and the two copy commands below do not check whether work is running: a grid stays as it is
// once made, so it can be read meanwhile.
void TF_Main::A_CopyStdExecute()
{
    runCommand(this, [this] { CopyClipBoard(*m_book.results().statistics); });
}

void TF_Main::A_CopyKyoExecute()
{
    runCommand(this, [this] { CopyClipBoard(*m_book.results().covariance); });
}

void TF_Main::A_CopySouExecute()
{
    runCommand(this, [this] { CopyClipBoard(*m_book.results().correlation); });
}

// The common end of a click in the plot matrix, the pair list and the heatmap. Points are read
// again at each click, because the chart window gives them up when it closes.
void TF_Main::ChartClick(int xColumn, int yColumn)
{
    if (m_book.isBusy())
        return;
    runCommand(this, [this, xColumn, yColumn] {
        // The points are read off the window's thread; the window shows once they are in place.
        m_book.startWork(
            [this, xColumn, yColumn](const std::shared_ptr<const TextGrid>& table,
                                     Progress& progress) -> std::function<void()> {
                auto points =
                    std::make_shared<DetailPoints>(readDetailPoints(*table, xColumn, yColumn, &progress));
                // The table goes along as the source of the labels, since the points refer to the
                // very snapshot they were read from. Taking the workbook's current table instead
                // could pair them with other rows.
                return [this, points, table] { F_Chart->setPoints(std::move(*points), table); };
            },
            whenFinished([this] { F_Chart->exec(); }));
    });
}

void TF_Main::ApplicationEvents1Message(QObject* target, QEvent* event)
{
    runCommand(this, [this, target, event] { sbox->ApplicationEvents1Message(this, target, event); });
}

QString TF_Main::importSummary(const TextGrid& data)
{
    // Goes through the table to count the markers. The handlers in the constructor pass the
    // workbook's count instead and avoid that pass.
    return importSummary(data, countErrorMarkers(data));
}

QString TF_Main::importSummary(const TextGrid& data, qint64 errorMarkers)
{
    // The heading column and the heading row are not counted: a grid of 5 columns and 101 rows is
    // reported as 4 columns and 100 rows.
    return importSummary(data.colCount() - 1, data.rowCount() - 1, errorMarkers);
}

QString TF_Main::importSummary(int dataColumns, int dataRows, qint64 errorMarkers)
{
    // A fixed locale groups digits the same way on every system, so 12345 reads "12,345".
    const QLocale digits(QLocale::English, QLocale::UnitedStates);
    QString summary =
        QStringLiteral("%1 列 × %2 行、#ERROR# %3 個")
            .arg(digits.toString(dataColumns), digits.toString(dataRows), digits.toString(errorMarkers));
    QStringList shown;
    // A table of exactly the limit is shown whole and gets no note. When both limits are passed,
    // rows and columns are named together, joined by "・"; when neither is, the note is left out.
    if (dataRows > TableModel::kMostShownRows)
        shown << QStringLiteral("%1 行").arg(digits.toString(TableModel::kMostShownRows));
    if (dataColumns > TableModel::kMostShownColumns)
        shown << QStringLiteral("%1 列").arg(digits.toString(TableModel::kMostShownColumns));
    if (!shown.isEmpty())
        summary += QStringLiteral("(表示は先頭の %1まで)").arg(shown.join(QStringLiteral("・")));
    return summary;
}

QString TF_Main::statusText() const
{
    return m_summary->text();
}

void TF_Main::dragEnterEvent(QDragEnterEvent* event)
{
    // While work runs a drop is refused where the user sees it, in the drag's cursor, as Open is
    // disabled then.
    if (!m_book.isBusy() && !droppedCsv(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TF_Main::dragMoveEvent(QDragMoveEvent* event)
{
    // Tested again at every move, as work can start or end while the drag is over the window.
    if (!m_book.isBusy() && !droppedCsv(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TF_Main::dropEvent(QDropEvent* event)
{
    const QString path = droppedCsv(event->mimeData());
    if (path.isEmpty() || m_book.isBusy())
        return;
    // Only the path is kept for later, as the mime data belongs to the drop event. If work starts
    // before the timer fires, openNamedFile finds the workbook busy and does nothing.
    event->acceptProposedAction();
    // The dialogs run after the drop has finished, so the dragging program is not kept waiting.
    QTimer::singleShot(0, this, [this, path] { openDroppedFile(path); });
}

} // namespace rilo
