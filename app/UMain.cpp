#include "app/UMain.h"

#include "analysis/GridText.h"
#include "app/ApplicationEvents.h"
#include "app/ErrorBox.h"
#include "app/GridView.h"
#include "app/Look.h"
#include "app/OkCancel.h"
#include "app/PlotArea.h"
#include "app/UChart.h"
#include "core/Progress.h"
#include "plots/CreateChart.h"
#include "plots/SmallChart.h"
#include "plots/WheelScroll.h"
#include "table/TableModel.h"
#include "table/TextGrid.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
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
        if (QFileInfo(path).suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0)
            return path;
    }
    return {};
}

} // namespace

TF_Main::TF_Main(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("F_Main"));
    setWindowTitle(QStringLiteral("Rilo相関分析"));
    setFont(mainWindowFont());
    setAcceptDrops(true);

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

    pc = new QTabWidget(this);
    pc->setObjectName(QStringLiteral("pc"));
    pc->setDocumentMode(false);
    pc->setUsesScrollButtons(true);
    setCentralWidget(pc);

    ts1 = makePage(QStringLiteral("ts1"));
    sgrid = new GridView(QStringLiteral("sgrid"), ts1);
    sgrid->setModel(m_book.createModel(WorkbookGrid::Data, this));
    sgrid->setItemDelegate(new ErrorMarkDelegate(sgrid));
    ts1->layout()->addWidget(sgrid);
    pc->addTab(ts1, QStringLiteral("データ"));

    ts2 = makePage(QStringLiteral("ts2"));
    sbox = new PlotArea(ts2);
    ts2->layout()->addWidget(sbox);
    pc->addTab(ts2, QStringLiteral("散布図"));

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

    buildStatusBar();

    ODialog = new QFileDialog(this, QStringLiteral("相関分析を行うCSVファイルを選択"));
    ODialog->setObjectName(QStringLiteral("ODialog"));
    ODialog->setAcceptMode(QFileDialog::AcceptOpen);
    ODialog->setFileMode(QFileDialog::ExistingFile);
    ODialog->setOption(QFileDialog::HideNameFilterDetails, true);
    // The Qt dialog everywhere: it wears the program's look and behaves the same on every desktop.
    ODialog->setOption(QFileDialog::DontUseNativeDialog, true);
    ODialog->setNameFilter(QStringLiteral("CSV (*.csv)"));

    ApplicationEvents1 = new ApplicationEvents(
        [this](QObject* target, QEvent* event) {
            if (event->type() == QEvent::Wheel)
                ApplicationEvents1Message(target, event);
        },
        this);
    ApplicationEvents1->install();

    resize(784, 581);
    FormCreate();

    OkDlg = new TOkDlg(this);
    F_Chart = new TF_Chart(this);

    m_book.setChartStep(chartStep());
    connect(&m_book, &Workbook::tableReplaced, this,
            [this] { m_summary->setText(importSummary(*m_book.table())); });
    connect(&m_book, &Workbook::cellsRewritten, this,
            [this] { m_summary->setText(importSummary(*m_book.table())); });
    connect(&m_book, &Workbook::busyChanged, this, [this](bool busy) { busy ? workStarted() : workEnded(); });
}

TF_Main::~TF_Main()
{
    ApplicationEvents1->uninstall();
    // Work still running is stopped before the views it would report to go.
    m_book.cancel();
    delete takeCentralWidget();
}

void TF_Main::buildMenus()
{
    ActionMainMenuBar1 = menuBar();
    ActionMainMenuBar1->setObjectName(QStringLiteral("ActionMainMenuBar1"));
    ActionMainMenuBar1->setFont(menuBarFont());
    ActionMainMenuBar1->setFixedHeight(25);
    const auto addMenu = [this](const QString& name, const QString& title, QAction* item) {
        QMenu* menu = ActionMainMenuBar1->addMenu(title);
        menu->setObjectName(name);
        // Pop-up menus are windows of their own and do not inherit the bar's font.
        menu->setFont(menuBarFont());
        menu->addAction(item);
    };
    addMenu(QStringLiteral("MenuFile"), QStringLiteral("ファイル(&F)"), A_Open);
    addMenu(QStringLiteral("MenuEdit"), QStringLiteral("編集(&E)"), A_Paste);
    addMenu(QStringLiteral("MenuAnalysis"), QStringLiteral("分析(&A)"), A_Analyze);
}

QWidget* TF_Main::buildResultTab(const QString& name, QToolBar*& toolBar, const QString& toolBarName,
                                 QAction* copy, GridView*& grid, const QString& gridName, WorkbookGrid which)
{
    QWidget* page = makePage(name);
    toolBar = new QToolBar(page);
    toolBar->setObjectName(toolBarName);
    toolBar->setFont(toolBarFont());
    toolBar->setFixedHeight(26);
    toolBar->setIconSize(QSize(16, 16));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->addAction(copy);
    toolBar->widgetForAction(copy)->setFont(toolBarFont());
    page->layout()->addWidget(toolBar);

    grid = new GridView(gridName, page);
    grid->setModel(m_book.createModel(which, this));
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
        statusBar()->addPermanentWidget(part);
        part->hide();
    }

    m_cancelKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_cancelKey->setObjectName(QStringLiteral("cancelKey"));
    m_cancelKey->setContext(Qt::WindowShortcut);
    m_cancelKey->setEnabled(false);
    connect(m_cancelKey, &QShortcut::activated, this, &TF_Main::cancelWork);

    // Work that ends within this time shows nothing, so quick commands do not flicker.
    m_progressDelay = new QTimer(this);
    m_progressDelay->setObjectName(QStringLiteral("progressDelay"));
    m_progressDelay->setSingleShot(true);
    m_progressDelay->setInterval(300);
    connect(m_progressDelay, &QTimer::timeout, this, &TF_Main::showProgress);
    m_progressTick = new QTimer(this);
    m_progressTick->setInterval(100);
    connect(m_progressTick, &QTimer::timeout, this, &TF_Main::showProgress);
}

void TF_Main::updateCommands()
{
    const bool idle = !m_book.isBusy();
    A_Open->setEnabled(idle);
    A_Paste->setEnabled(idle);
    A_Analyze->setEnabled(idle && m_analyzeAllowed);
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
    case WorkStage::Idle:
        break;
    }
    return QStringLiteral("準備中…");
}

} // namespace

void TF_Main::showProgress()
{
    const Progress* progress = m_book.progress();
    if (!progress)
        return;
    m_workLabel->setText(stageText(progress->stage()));
    const double fraction = progress->fraction();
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
    m_book.cancel();
}

Workbook::Finished TF_Main::whenFinished(std::function<void()> onDone)
{
    return [this, onDone = std::move(onDone)](WorkEnd end, const QString& message) {
        switch (end) {
        case WorkEnd::Done:
            runCommand(this, onDone);
            break;
        case WorkEnd::Failed:
            showErrorBox(this, message);
            break;
        case WorkEnd::Cancelled:
            break;
        }
    };
}

Workbook::ChartStep TF_Main::chartStep()
{
    return [this](const std::shared_ptr<const TextGrid>& table, Progress*) {
        Workbook::ChartOutcome outcome;
        outcome.install = [this, table] {
            CreateChart(
                *table, *sbox, [this](SmallChart* chart) { ChartClick(chart); },
                &m_book.currentGrid(WorkbookGrid::Correlation));
        };
        return outcome;
    };
}

void TF_Main::startFileImport(const QString& path)
{
    m_book.startOpen(path, OkDlg->options(), ',', whenFinished([this] { showDataView(); }));
}

void TF_Main::openfile()
{
    if (ODialog->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = ODialog->selectedFiles();
    if (chosen.isEmpty())
        return;
    if (OkDlg->exec() != QDialog::Accepted)
        return;
    startFileImport(chosen.front());
}

void TF_Main::openDroppedFile(const QString& path)
{
    if (m_book.isBusy())
        return;
    runCommand(this, [this, &path] {
        if (OkDlg->exec() == QDialog::Accepted) {
            startFileImport(path);
            return;
        }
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
        const QString text = QGuiApplication::clipboard()->text();
        if (text.isEmpty())
            return;
        if (OkDlg->exec() != QDialog::Accepted)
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
        }));
    });
}

void TF_Main::CopyClipBoard(const GridSource& grid)
{
    QGuiApplication::clipboard()->setText(gridText(grid));
}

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

void TF_Main::ChartClick(SmallChart* sender)
{
    if (sender)
        ChartClick(sender->xColumn(), sender->yColumn());
}

void TF_Main::ChartClick(int xColumn, int yColumn)
{
    if (m_book.isBusy())
        return;
    runCommand(this, [this, xColumn, yColumn] {
        F_Chart->loadPair(*m_book.table(), xColumn, yColumn);
        F_Chart->exec();
    });
}

void TF_Main::ApplicationEvents1Message(QObject* target, QEvent* event)
{
    runCommand(this, [this, target, event] { rilo::ApplicationEvents1Message(*sbox, this, target, event); });
}

QString TF_Main::importSummary(const TextGrid& data)
{
    qint64 errors = 0;
    for (int row = 1; row < data.rowCount(); ++row)
        for (int col = 1; col < data.colCount(); ++col)
            errors += data.isErrorMarker(col, row) ? 1 : 0;
    const QLocale digits(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("%1 列 × %2 行、#ERROR# %3 個")
        .arg(digits.toString(data.colCount() - 1), digits.toString(data.rowCount() - 1),
             digits.toString(errors));
}

QString TF_Main::statusText() const
{
    return m_summary->text();
}

void TF_Main::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedCsv(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TF_Main::dragMoveEvent(QDragMoveEvent* event)
{
    if (!droppedCsv(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TF_Main::dropEvent(QDropEvent* event)
{
    const QString path = droppedCsv(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // The dialogs run after the drop has finished, so the dragging program is not kept waiting.
    QTimer::singleShot(0, this, [this, path] { openDroppedFile(path); });
}

} // namespace rilo
