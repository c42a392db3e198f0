#include "app/UMain.h"

#include "app/ApplicationEvents.h"
#include "analysis/Calc.h"
#include "plots/CreateChart.h"
#include "app/ErrorBox.h"
#include "analysis/GridText.h"
#include "app/GridView.h"
#include "app/Look.h"
#include "table/NumericCheck.h"
#include "app/OkCancel.h"
#include "app/PlotArea.h"
#include "plots/SmallChart.h"
#include "table/TableModel.h"
#include "table/TextReading.h"
#include "app/UChart.h"
#include "plots/WheelScroll.h"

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
#include <QScopeGuard>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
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

TF_Main::TF_Main(QWidget* parent) : QMainWindow(parent), m_data(2, 2), m_std(2, 2), m_kyo(2, 2), m_sou(2, 2)
{
    setObjectName(QStringLiteral("F_Main"));
    setWindowTitle(QStringLiteral("Rilo相関分析"));
    // Under the application's style sheet Qt does not hand a parent's font down to every descendant, so
    // the main window's font is made the program's default font; the menu bar, the tool bars and the
    // dialogs that look different set their own.
    QApplication::setFont(mainWindowFont());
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
    m_dataModel = new TableModel(&m_data, this);
    sgrid->setModel(m_dataModel);
    sgrid->setItemDelegate(new ErrorMarkDelegate(sgrid));
    ts1->layout()->addWidget(sgrid);
    pc->addTab(ts1, QStringLiteral("データ"));

    ts2 = makePage(QStringLiteral("ts2"));
    sbox = new PlotArea(ts2);
    ts2->layout()->addWidget(sbox);
    pc->addTab(ts2, QStringLiteral("散布図"));

    ts3 = buildResultTab(QStringLiteral("ts3"), ActionToolBar1, QStringLiteral("ActionToolBar1"), A_CopyStd,
                         sg_std, QStringLiteral("sg_std"), m_stdModel, m_std);
    pc->addTab(ts3, QStringLiteral("統計値"));
    ts4 = buildResultTab(QStringLiteral("ts4"), ActionToolBar2, QStringLiteral("ActionToolBar2"), A_CopyKyo,
                         sg_kyo, QStringLiteral("sg_kyo"), m_kyoModel, m_kyo);
    pc->addTab(ts4, QStringLiteral("共分散"));
    ts5 = buildResultTab(QStringLiteral("ts5"), ActionToolBar3, QStringLiteral("ActionToolBar3"), A_CopySou,
                         sg_sou, QStringLiteral("sg_sou"), m_souModel, m_sou);
    sg_sou->setItemDelegate(new CorrelationDelegate(sg_sou));
    pc->addTab(ts5, QStringLiteral("相関係数"));

    m_summary = new QLabel(statusBar());
    m_summary->setObjectName(QStringLiteral("summary"));
    statusBar()->addWidget(m_summary, 1);
    statusBar()->setSizeGripEnabled(true);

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
}

TF_Main::~TF_Main()
{
    ApplicationEvents1->uninstall();
    // The views go before the tables they show, which are members and end before the widgets do.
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
                                 QAction* copy, GridView*& grid, const QString& gridName, TableModel*& model,
                                 TextGrid& table)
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
    model = new TableModel(&table, this);
    grid->setModel(model);
    page->layout()->addWidget(grid);
    return page;
}

void TF_Main::FormCreate()
{
    pc->setCurrentIndex(0);
    for (int tab = 1; tab < pc->count(); ++tab)
        pc->setTabVisible(tab, false);
    A_Analyze->setEnabled(false);
}

void TF_Main::showDataView()
{
    // Selecting first keeps the tab widget from wandering to another tab while the others hide.
    pc->setCurrentIndex(0);
    for (int tab = 1; tab < pc->count(); ++tab)
        pc->setTabVisible(tab, false);
    A_Analyze->setEnabled(true);
}

void TF_Main::assignData(TextGrid&& grid)
{
    m_data = std::move(grid);
    m_dataModel->reset();
    m_summary->setText(importSummary(m_data));
}

void TF_Main::importFile(const QString& path, const ImportOptions& options)
{
    // Read and decode before anything changes: a file that fails leaves the table as it was.
    assignData(importText(readTextFile(path), ',', options));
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
    importFile(chosen.front(), OkDlg->options());
}

void TF_Main::openDroppedFile(const QString& path)
{
    runCommand(this, [this, &path] {
        if (OkDlg->exec() == QDialog::Accepted)
            importFile(path, OkDlg->options());
        showDataView();
    });
}

void TF_Main::A_OpenExecute()
{
    runCommand(this, [this] {
        openfile();
        showDataView();
    });
}

void TF_Main::A_PasteExecute()
{
    runCommand(this, [this] {
        const QString text = QGuiApplication::clipboard()->text();
        if (text.isEmpty())
            return;
        if (OkDlg->exec() != QDialog::Accepted)
            return;
        assignData(importText(toGridText(text), '\t', OkDlg->options()));
        showDataView();
    });
}

void TF_Main::A_AnalyzeExecute()
{
    runCommand(this, [this] {
        CellNumericCheck(m_data);
        m_dataModel->cellsChanged();
        // Whatever was written before a failure stays and is shown.
        const auto showResults = qScopeGuard([this] {
            m_stdModel->reset();
            m_kyoModel->reset();
            m_souModel->reset();
        });
        CreateChart(m_data, *sbox, [this](SmallChart* chart) { ChartClick(chart); }, &m_sou);
        CalcAAA(m_data, m_std, m_kyo, m_sou);
        for (int tab = 1; tab < pc->count(); ++tab)
            pc->setTabVisible(tab, true);
        pc->setCurrentWidget(ts2);
    });
}

void TF_Main::CopyClipBoard(const TextGrid& grid)
{
    QGuiApplication::clipboard()->setText(gridText(grid));
}

void TF_Main::A_CopyStdExecute()
{
    runCommand(this, [this] { CopyClipBoard(m_std); });
}

void TF_Main::A_CopyKyoExecute()
{
    runCommand(this, [this] { CopyClipBoard(m_kyo); });
}

void TF_Main::A_CopySouExecute()
{
    runCommand(this, [this] { CopyClipBoard(m_sou); });
}

void TF_Main::ChartClick(SmallChart* sender)
{
    if (!sender)
        return;
    runCommand(this, [this, sender] {
        F_Chart->loadPair(m_data, sender->xColumn(), sender->yColumn());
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
