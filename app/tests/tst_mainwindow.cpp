/*
 * Drives the main window as a user would and compares the tables, tabs, status texts, dialogs and
 * saved files that result. Each test row starts with a new window and an empty clipboard. A
 * command is triggered through its action, a ModalDriver scripted beforehand answers the dialogs
 * it opens, and waitForWork lets the workbook finish before results are read; that order matters,
 * as dialogs block and work outlasts the trigger. The helper run packs this sequence into named
 * steps such as "paste/ok", which data rows string together. The temporary directory and the
 * clipboard are shared by the whole run.
 */
#include "analysis/GridText.h"
#include "app/GridView.h"
#include "app/OkCancel.h"
#include "app/PairListView.h"
#include "app/PlotArea.h"
#include "app/UChart.h"
#include "app/UMain.h"
#include "app/tests/ModalDriver.h"
#include "app/tests/WindowTesting.h"
#include "core/Workbook.h"
#include "plots/ChartDrawing.h"
#include "plots/Heatmap.h"
#include "plots/MatrixCanvas.h"
#include "table/GridSource.h"
#include "table/TableModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include <sys/resource.h>

using rilo::TextGrid;
using rilo::TF_Main;
using rilo::testing::action;
using rilo::testing::ModalDriver;
using rilo::testing::part;
using rilo::testing::waitForWork;

namespace {

// Three variables with values whose statistics, covariances and correlations are all exact.
const QString kSample = QStringLiteral("x\ty\tz\n0\t0\t4\n2\t4\t0");
// A Data cell that passes validation (one line break may end a number) but does not parse.
const QString kUnparsable = QStringLiteral("x\n12\u2028");
// The x in the last line is no number and imports as an #ERROR# marker, so a successful open shows
// in the table and in the marker count.
const QByteArray kCsv = "a,b\n1,2\n3,x\n";

// The scratch string stays alive until the text has been converted, because the text handed back
// may point into it.
QString cellText(const rilo::GridSource& grid, int col, int row)
{
    std::string scratch;
    return rilo::fromGridText(grid.cellText(col, row, scratch));
}

// A table as one line: cells joined by '|', rows by " / ".
QString dump(const rilo::GridSource& grid)
{
    // Heading row and label column are included, so a 2 × 2 grid of empty texts gives "| / |". A
    // grid with a single empty cell gives the empty string, just as a grid without rows would;
    // compare the counts as well in that case.
    QStringList rows;
    for (int r = 0; r < grid.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid.colCount(); ++c)
            cells << cellText(grid, c, r);
        rows << cells.join(u'|');
    }
    return rows.join(QStringLiteral(" / "));
}

// Dereferences without a check, so the workbook must hold a table. It does from the start: startUp
// finds a 2 × 2 grid of empty texts before anything was imported.
const TextGrid& dataOf(const TF_Main& window)
{
    return *window.workbook().table();
}

// This and the two helpers below dereference the result without a check; the tests call them after
// an analysis has been run, be it a successful or a failed one.
const rilo::GridSource& statisticsOf(const TF_Main& window)
{
    return *window.workbook().results().statistics;
}

const rilo::GridSource& covarianceOf(const TF_Main& window)
{
    return *window.workbook().results().covariance;
}

const rilo::GridSource& correlationOf(const TF_Main& window)
{
    return *window.workbook().results().correlation;
}

// Which tabs show (one digit a tab), which is selected, and whether Analyze is enabled.
// Which of the five tabs of the rules show (one digit a tab), which is selected, and whether Analyze is
// enabled; the result views added after them follow the result tabs (see resultViewsFollowTheResultTabs).
QString viewState(const TF_Main& window)
{
    // Example: "11111 3 on" means that all five tabs show, the fourth one (index 3, the
    // covariances) is selected and Analyze is enabled.
    QString tabs;
    for (int i = 0; i < 5; ++i)
        tabs += part<QTabWidget>(window, "pc")->isTabVisible(i) ? u'1' : u'0';
    return QStringLiteral("%1 %2 %3")
        .arg(tabs)
        .arg(part<QTabWidget>(window, "pc")->currentIndex())
        .arg(action(window, "A_Analyze")->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
}

// User actions in order, written as one line: "paste/ok analyze".
QStringList steps(const char* line)
{
    // Empty parts are dropped, as run would reject an empty step name as unknown.
    return QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts);
}

// A null string stands for a clipboard without any text, which differs from one holding a text;
// the tests pass QString() for it.
void setClipboard(const QString& text)
{
    if (text.isNull())
        QGuiApplication::clipboard()->clear();
    else
        QGuiApplication::clipboard()->setText(text);
}

// Hands a drag-and-drop event to the window itself: without a drag in progress, the application would
// route it to the drag's current target, which there is none of.
void deliver(TF_Main& window, QEvent& event)
{
    // The cast is needed because event() is public in QObject but protected in QWidget. The call
    // is virtual, so the window's own handling still runs.
    static_cast<QObject&>(window).event(&event);
}

// A step for the options dialog: the file disappears after it was chosen and before it is read.
// The path is captured by value because the step runs after this function has returned.
ModalDriver::Step removeThenAccept(const QString& path)
{
    return [path](QWidget* modal) {
        QFile::remove(path);
        qobject_cast<QDialog*>(modal)->accept();
    };
}

} // namespace

// Qt Test runs the slots in the order of their declaration and calls init before every data row,
// so rows do not see each other's window. A _data slot runs before init and must not count on a
// new window.
class TestMainWindow final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void startUp();
    void controls_data();
    void controls();
    void menus();
    void resultToolBars_data();
    void resultToolBars();
    void gridLook_data();
    void gridLook();
    void openDialog();
    void viewStates_data();
    void viewStates();
    void openThroughTheDialogs();
    void openCancelledKeepsTheTable_data();
    void openCancelledKeepsTheTable();
    void optionsLastBetweenImports();
    void paste_data();
    void paste();
    void analyzeTheEmptyTable();
    void errors_data();
    void errors();
    void failedOpenKeepsEverything();
    void failedAnalyzeKeepsWhatWasWritten();
    void copyCommands_data();
    void copyCommands();
    void chartClick_data();
    void chartClick();
    void clickOnAMatrixChart();
    void importSummary_data();
    void importSummary();
    void summaryOfAGridShownInPart_data();
    void summaryOfAGridShownInPart();
    void dragEnter_data();
    void dragEnter();
    void dropWaitsForWork();
    void fileNamedInWindowsEncodingOpens();
    void dropOpensTheFile();
    void menuKeys_data();
    void menuKeys();
    void copyKeys_data();
    void copyKeys();
    void sourceInStatusLine_data();
    void sourceInStatusLine();
    void emptyClipboardSaysSo_data();
    void emptyClipboardSaysSo();
    void pasteTakesTheClipboardAfterTheOptions_data();
    void pasteTakesTheClipboardAfterTheOptions();
    void failedOpenNamesTheFile();
    void tabKeysFromInsideAGrid_data();
    void tabKeysFromInsideAGrid();
    void mainToolBar();
    void helpMenu_data();
    void helpMenu();
    void tsvSplitsAtTabs_data();
    void tsvSplitsAtTabs();
    void remembersBetweenRuns();
    void rememberedSizeFitsTheScreen();
    void twoWindowsKeepEachOthersRecentFiles();
    void recentMenuStaysSmall();
    void coefficientToggle();
    void fitCommandFitsTheGridInFront();
    void errorCellToolTip_data();
    void errorCellToolTip();
    void resultViewsFollowTheResultTabs_data();
    void resultViewsFollowTheResultTabs();
    void saveCsv_data();
    void saveCsv();
    void closingWhileSavingWaitsForTheFile();
    void recentFilesWaitForWork();
    void clusterToggleWaitsForWork();
    void savePictures_data();
    void savePictures();
    void saveHeatmap_data();
    void saveHeatmap();
    void heatmapOfOneVariableIsNotSaved();
    void saveDetailChart();
    void pairListOpensItsPair();
    void saveFailureLeavesNothing();
    void typedNameWithoutSuffixAsksBeforeReplacing();
    void fullDiskLeavesNothing_data();
    void fullDiskLeavesNothing();
    void saveCommandsFollowTheResults();

private:
    QString file(const QString& name, const QByteArray& bytes);
    void run(TF_Main& window, const QString& step, QStringList* seen = nullptr);

    // Removed with everything in it when the test object is destroyed. Files written by one test
    // stay there for later ones, which is why tests that save a file remove the old one first.
    QTemporaryDir m_dir;
    // Declared after m_dir and therefore destroyed before it, so the last window is gone when the
    // directory is deleted.
    std::unique_ptr<TF_Main> m_window;
};

void TestMainWindow::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip the other tests, which could not write their
    // files without the directory.
    QVERIFY(m_dir.isValid());
}

void TestMainWindow::init()
{
    // The new window is complete before the assignment destroys the previous one, so two exist for
    // a moment. It gets no settings object; tests about remembered state make a window with
    // settings of their own.
    m_window = std::make_unique<TF_Main>();
    // The system clipboard outlives the window, so text from the row before would otherwise still
    // be there to paste.
    setClipboard(QString());
}

// Writes the bytes under the shared directory, replacing a file of the same name, and returns its
// path. The file is closed when the function ends, so the caller gets a complete one.
QString TestMainWindow::file(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(m_dir.path()).filePath(name);
    QFile out(path);
    // The function returns a value, so the QFAIL macro with its plain return does not fit here;
    // qFatal ends the program instead.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        qFatal("cannot write the test file");
    return path;
}

// One user action, with the answers to the windows it opens; every scripted window must appear and
// no other.
void TestMainWindow::run(TF_Main& window, const QString& step, QStringList* seen)
{
    // A driver for each step: no answer left over from an earlier step can be used up by this one,
    // and the counts below belong to this step alone.
    ModalDriver driver;
    if (step == u"open/cancel-file") {
        // Every answer is queued before the trigger, because a modal dialog holds the trigger
        // until it is answered.
        driver.then(ModalDriver::reject());
        action(window, "A_Open")->trigger();
    } else if (step == u"open/cancel-options") {
        driver.then(ModalDriver::chooseFile(file(QStringLiteral("good.csv"), kCsv)))
            .then(ModalDriver::reject());
        action(window, "A_Open")->trigger();
    } else if (step == u"open/ok") {
        driver.then(ModalDriver::chooseFile(file(QStringLiteral("good.csv"), kCsv)))
            .then(ModalDriver::accept());
        action(window, "A_Open")->trigger();
    } else if (step == u"open/missing") {
        // The file is there when chosen and gone when it is read.
        const QString path = file(QStringLiteral("gone.csv"), kCsv);
        // Three answers for three windows: the file dialog, the options dialog, during which the
        // file is deleted, and the error box.
        driver.then(ModalDriver::chooseFile(path)).then(removeThenAccept(path)).then(ModalDriver::accept());
        action(window, "A_Open")->trigger();
    } else if (step == u"open/encoding") {
        // EF BB BF marks the file as UTF-8, and the byte FF occurs nowhere in valid UTF-8, so
        // decoding fails on the second line. The answers go to the file dialog, the options dialog
        // and the error box.
        driver.then(ModalDriver::chooseFile(file(QStringLiteral("bad.csv"), "\xEF\xBB\xBFx,y\n1,\xFF\n")))
            .then(ModalDriver::accept())
            .then(ModalDriver::accept());
        action(window, "A_Open")->trigger();
    } else if (step == u"paste/ok") {
        setClipboard(kSample);
        driver.then(ModalDriver::accept());
        action(window, "A_Paste")->trigger();
    } else if (step == u"paste/cancel") {
        setClipboard(kSample);
        driver.then(ModalDriver::reject());
        action(window, "A_Paste")->trigger();
    } else if (step == u"paste/empty") {
        setClipboard(QString());
        // No answer is scripted: pasting nothing has to end without a dialog, and one that opened
        // would count as unexpected.
        action(window, "A_Paste")->trigger();
    } else if (step == u"paste/unparsable") {
        setClipboard(kUnparsable);
        // One answer, for the options dialog, since the import itself succeeds; the cell causes
        // its error only in the "analyze/error" step.
        driver.then(ModalDriver::accept());
        action(window, "A_Paste")->trigger();
    } else if (step == u"paste/long-unparsable") {
        // 300 digits and a line break: numeric to validation, not to the number reader.
        setClipboard(QStringLiteral("x\n") + QString(300, u'7') + QChar(0x2028));
        driver.then(ModalDriver::accept());
        action(window, "A_Paste")->trigger();
    } else if (step == u"open/too-large") {
        // Larger than any table can be: refused before anything is read (the file takes no room).
        const QString path = QDir(m_dir.path()).filePath(QStringLiteral("huge.csv"));
        QFile huge(path);
        // 3 << 30 is 3,221,225,472 bytes. The shift is done in 64 bits because the result does not
        // fit a 32-bit int. resize sets the length without writing any content.
        if (!huge.open(QIODevice::WriteOnly | QIODevice::Truncate) || !huge.resize(qint64{3} << 30))
            QFAIL("cannot make the large file");
        huge.close();
        // The options are asked for before the size is refused, hence one answer for the options
        // dialog and one for the error box.
        driver.then(ModalDriver::accept()).then(ModalDriver::accept());
        window.openDroppedFile(path);
    } else if (step == u"analyze") {
        // Nothing is scripted, so an error box would fail the step. On a disabled action trigger
        // does nothing, which the row "analyze while disabled" relies on.
        action(window, "A_Analyze")->trigger();
    } else if (step == u"analyze/error") {
        driver.then(ModalDriver::accept());
        action(window, "A_Analyze")->trigger();
    } else if (step.startsWith(u"select/")) {
        // "select/" has seven characters, so "select/3" yields index 3.
        part<QTabWidget>(window, "pc")->setCurrentIndex(step.mid(7).toInt());
    } else if (step == u"drop/ok") {
        driver.then(ModalDriver::accept());
        // openDroppedFile starts where the file is already known, so the options dialog is the
        // only window to answer.
        window.openDroppedFile(file(QStringLiteral("dropped.csv"), kCsv));
    } else if (step == u"drop/cancel") {
        driver.then(ModalDriver::reject());
        window.openDroppedFile(file(QStringLiteral("dropped.csv"), kCsv));
    } else if (step == u"drop/directory") {
        // A directory whose name ends in .csv: it passes for a table by its name and fails when it
        // is read. mkpath also succeeds if it is there from an earlier step.
        QDir(m_dir.path()).mkpath(QStringLiteral("folder.csv"));
        driver.then(ModalDriver::accept()).then(ModalDriver::accept());
        window.openDroppedFile(QDir(m_dir.path()).filePath(QStringLiteral("folder.csv")));
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
    // Waiting comes first, as an error found by the work opens its box only while the wait runs;
    // counting windows earlier would miss it.
    QVERIFY2(waitForWork(window), qPrintable(step));
    // Catches a scripted window that never came, while the next check catches a window that nobody
    // scripted. Both print the windows seen.
    QVERIFY2(driver.finished(), qPrintable(step + QStringLiteral(": ") + driver.seen().join(u';')));
    QVERIFY2(driver.unexpected() == 0, qPrintable(step + QStringLiteral(": ") + driver.seen().join(u';')));
    if (seen)
        *seen += driver.seen();
}

// Describes the window before any command: an empty table, the data tab alone, and Analyze
// disabled.
void TestMainWindow::startUp()
{
    TF_Main& w = *m_window;
    QCOMPARE(w.objectName(), QStringLiteral("F_Main"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Rilo相関分析"));
    QCOMPARE(w.size(), QSize(784, 581));
    QCOMPARE(w.font().families().front(), QStringLiteral("ＭＳ ゴシック"));
    QCOMPARE(w.font().pixelSize(), 13);
    QCOMPARE(viewState(w), QStringLiteral("10000 0 off"));
    // The grid counts its heading row and label column, the view's model does not: 2 × 2 in the
    // workbook is 1 × 1 on the screen.
    QCOMPARE(dump(dataOf(w)), QStringLiteral("| / |"));
    QCOMPARE(part<rilo::GridView>(w, "sgrid")->model()->rowCount(), 1);
    QCOMPARE(part<rilo::GridView>(w, "sgrid")->model()->columnCount(), 1);

    // The tabs of the rules first; the views added after them are checked in resultViewsFollowTheResultTabs.
    QStringList tabs;
    for (int i = 0; i < 5; ++i)
        tabs << part<QTabWidget>(w, "pc")->widget(i)->objectName() + u'=' +
                    part<QTabWidget>(w, "pc")->tabText(i);
    QCOMPARE(tabs, (QStringList{QStringLiteral("ts1=データ"), QStringLiteral("ts2=散布図"),
                                QStringLiteral("ts3=統計値"), QStringLiteral("ts4=共分散"),
                                QStringLiteral("ts5=相関係数")}));

    // The options dialog and then the detail chart window exist from the start, owned by the window.
    QCOMPARE(part<rilo::TOkDlg>(w, "OkDlg")->parent(), &w);
    QCOMPARE(part<rilo::TF_Chart>(w, "F_Chart")->parent(), &w);
    // children() lists objects in the order they were added, so the lower index shows which of the
    // two was made first.
    QVERIFY(w.children().indexOf(part<rilo::TOkDlg>(w, "OkDlg")) <
            w.children().indexOf(part<rilo::TF_Chart>(w, "F_Chart")));
}

// An empty page means that the control lies on no tab page; its parent is then not checked.
void TestMainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("page");

    QTest::newRow("pc") << QStringLiteral("pc") << QStringLiteral("QTabWidget") << QString();
    QTest::newRow("sgrid") << QStringLiteral("sgrid") << QStringLiteral("rilo::GridView")
                           << QStringLiteral("ts1");
    QTest::newRow("sbox") << QStringLiteral("sbox") << QStringLiteral("rilo::PlotArea")
                          << QStringLiteral("ts2");
    QTest::newRow("ActionToolBar1") << QStringLiteral("ActionToolBar1") << QStringLiteral("QToolBar")
                                    << QStringLiteral("ts3");
    QTest::newRow("sg_std") << QStringLiteral("sg_std") << QStringLiteral("rilo::GridView")
                            << QStringLiteral("ts3");
    QTest::newRow("ActionToolBar2") << QStringLiteral("ActionToolBar2") << QStringLiteral("QToolBar")
                                    << QStringLiteral("ts4");
    QTest::newRow("sg_kyo") << QStringLiteral("sg_kyo") << QStringLiteral("rilo::GridView")
                            << QStringLiteral("ts4");
    QTest::newRow("ActionToolBar3") << QStringLiteral("ActionToolBar3") << QStringLiteral("QToolBar")
                                    << QStringLiteral("ts5");
    QTest::newRow("sg_sou") << QStringLiteral("sg_sou") << QStringLiteral("rilo::GridView")
                            << QStringLiteral("ts5");
    QTest::newRow("ActionMainMenuBar1")
        << QStringLiteral("ActionMainMenuBar1") << QStringLiteral("QMenuBar") << QString();
    QTest::newRow("ODialog") << QStringLiteral("ODialog") << QStringLiteral("QFileDialog") << QString();
    QTest::newRow("OkDlg") << QStringLiteral("OkDlg") << QStringLiteral("rilo::TOkDlg") << QString();
    QTest::newRow("A_Open") << QStringLiteral("A_Open") << QStringLiteral("QAction") << QString();
    QTest::newRow("A_Paste") << QStringLiteral("A_Paste") << QStringLiteral("QAction") << QString();
    QTest::newRow("A_Analyze") << QStringLiteral("A_Analyze") << QStringLiteral("QAction") << QString();
    QTest::newRow("A_CopyStd") << QStringLiteral("A_CopyStd") << QStringLiteral("QAction") << QString();
    QTest::newRow("A_CopyKyo") << QStringLiteral("A_CopyKyo") << QStringLiteral("QAction") << QString();
    QTest::newRow("A_CopySou") << QStringLiteral("A_CopySou") << QStringLiteral("QAction") << QString();
    QTest::newRow("ApplicationEvents1")
        << QStringLiteral("ApplicationEvents1") << QStringLiteral("rilo::ApplicationEvents") << QString();
}

void TestMainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, page);

    QObject* control = m_window->findChild<QObject*>(name);
    QVERIFY(control);
    // The meta-object gives the exact class, so a plain Qt widget put in place of one of the
    // program's own would be noticed.
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), className);
    if (!page.isEmpty()) {
        auto* widget = qobject_cast<QWidget*>(control);
        // Only the direct parent is compared, so a control moved into a container inside its page
        // would fail here.
        QCOMPARE(widget->parentWidget()->objectName(), page);
    }
}

void TestMainWindow::menus()
{
    QStringList menus;
    for (QAction* item : part<QMenuBar>(*m_window, "ActionMainMenuBar1")->actions()) {
        QStringList entry{item->text()};
        // A separator has neither name nor text and shows up as a bare "=".
        for (QAction* command : item->menu()->actions())
            entry << command->objectName() + u'=' + command->text();
        menus << entry.join(u' ');
    }
    // Compared as whole menus, so the order of the commands and the places of the separators count
    // too. A new command has to be entered here.
    QCOMPARE(
        menus,
        (QStringList{
            QStringLiteral("ファイル(&F) A_Open=開く(&O) A_RecentFiles=最近使ったファイル(&R) = "
                           "A_SaveData=データを CSV で保存(&D)… "
                           "A_SaveStatistics=統計値を CSV で保存(&T)… "
                           "A_SaveCovariance=共分散を CSV で保存(&K)… "
                           "A_SaveCorrelation=相関係数を CSV で保存(&C)… "
                           "A_SavePairs=ペアを CSV で保存(&P)… = "
                           "A_SaveMatrix=散布図行列を画像で保存(&M)… "
                           "A_SaveHeatmap=ヒートマップを画像で保存(&H)…"),
            QStringLiteral("編集(&E) A_Paste=貼り付け(&P)"),
            QStringLiteral("分析(&A) A_Analyze=相関係数の計算(&G)"),
            QStringLiteral(
                "表示(&V) A_FitColumns=列幅を自動調整(&W) = A_ShowCoefficient=散布図に相関係数を表示(&R)"),
            QStringLiteral("ヘルプ(&H) A_Usage=使い方(&U) A_About=Rilo について(&A)")}));
    QCOMPARE(part<QMenuBar>(*m_window, "ActionMainMenuBar1")->height(), 25);
    QCOMPARE(part<QMenuBar>(*m_window, "ActionMainMenuBar1")->font().families().front(),
             QStringLiteral("Meiryo UI"));
    QCOMPARE(part<QMenuBar>(*m_window, "ActionMainMenuBar1")->font().pixelSize(), 12);
    // These three commands are also the ones on the main tool bar, where mainToolBar asks for
    // their icons again.
    for (QAction* command :
         {action(*m_window, "A_Open"), action(*m_window, "A_Paste"), action(*m_window, "A_Analyze")})
        QVERIFY(!command->icon().isNull());
}

void TestMainWindow::resultToolBars_data()
{
    QTest::addColumn<QString>("toolBar");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("caption");

    QTest::newRow("statistics") << QStringLiteral("ActionToolBar1") << QStringLiteral("A_CopyStd")
                                << QStringLiteral("コピー(&T)");
    QTest::newRow("covariance") << QStringLiteral("ActionToolBar2") << QStringLiteral("A_CopyKyo")
                                << QStringLiteral("コピー(&K)");
    QTest::newRow("correlation") << QStringLiteral("ActionToolBar3") << QStringLiteral("A_CopySou")
                                 << QStringLiteral("コピー(&S)");
}

void TestMainWindow::resultToolBars()
{
    QFETCH(QString, toolBar);
    QFETCH(QString, action);
    QFETCH(QString, caption);

    // The local name action hides the helper function of that name, and the tool bar's name is a
    // variable, so findChild is called directly.
    auto* bar = m_window->findChild<QToolBar*>(toolBar);
    QVERIFY(bar);
    QCOMPARE(bar->height(), 26);
    QCOMPARE(bar->font().families().front(), QStringLiteral("Tahoma"));
    QCOMPARE(bar->font().pixelSize(), 11);
    QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QCOMPARE(bar->actions().size(), 1);
    QAction* copy = bar->actions().front();
    QCOMPARE(copy->objectName(), action);
    QCOMPARE(copy->text(), caption);
    // The tool bar makes a button for the action it is given; looking at that button shows what
    // the user sees, not just what the action holds.
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(copy));
    QVERIFY(button);
    QCOMPARE(button->text(), caption);
    QVERIFY(!button->icon().isNull());
}

void TestMainWindow::gridLook_data()
{
    QTest::addColumn<QString>("grid");
    QTest::newRow("sgrid") << QStringLiteral("sgrid");
    QTest::newRow("sg_std") << QStringLiteral("sg_std");
    QTest::newRow("sg_kyo") << QStringLiteral("sg_kyo");
    QTest::newRow("sg_sou") << QStringLiteral("sg_sou");
}

void TestMainWindow::gridLook()
{
    QFETCH(QString, grid);
    auto* view = m_window->findChild<rilo::GridView*>(grid);
    QVERIFY(view);
    // The four grids share one kind of model, which is what takes the heading row and label column
    // out of the grid and serves them as headers.
    QVERIFY(qobject_cast<rilo::TableModel*>(view->model()));
    QCOMPARE(view->horizontalHeader()->defaultSectionSize(), 80);
    QCOMPARE(view->verticalHeader()->defaultSectionSize(), 24);
    // Asking for the mode of section 0 requires that the section exists, so every grid needs a row
    // and a column even before the first import.
    QCOMPARE(view->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QCOMPARE(view->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(view->selectionMode(), QAbstractItemView::ContiguousSelection);
    QVERIFY(view->showGrid());
}

void TestMainWindow::openDialog()
{
    // One dialog object serves every open; its settings are checked without showing it.
    QFileDialog* dialog = part<QFileDialog>(*m_window, "ODialog");
    QCOMPARE(dialog->windowTitle(), QStringLiteral("相関分析を行うCSVファイルを選択"));
    QCOMPARE(dialog->nameFilters(),
             (QStringList{QStringLiteral("CSV (*.csv)"), QStringLiteral("テキスト (*.txt *.tsv)"),
                          QStringLiteral("すべてのファイル (*)")}));
    // The filter's pattern is hidden in the dialog, so it is chosen by its name.
    QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("CSV"));
    QVERIFY(dialog->testOption(QFileDialog::HideNameFilterDetails));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
}

// Each row lists steps and the state they lead to, in the form viewState writes. The rows fix
// which commands hide the result tabs, which keep them, and when Analyze becomes enabled.
void TestMainWindow::viewStates_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("state");

    QTest::newRow("start") << QStringList{} << QStringLiteral("10000 0 off");
    // Cancelling Open still enables Analyze, which a cancelled paste does not; other tests use
    // this step to enable Analyze with the empty table.
    QTest::newRow("open, file dialog cancelled") << steps("open/cancel-file") << QStringLiteral("10000 0 on");
    QTest::newRow("open, options cancelled") << steps("open/cancel-options") << QStringLiteral("10000 0 on");
    QTest::newRow("open accepted") << steps("open/ok") << QStringLiteral("10000 0 on");
    // Accepting both dialogs is not enough: when reading fails, the view stays as it was, here
    // with Analyze disabled.
    QTest::newRow("open failing at start") << steps("open/missing") << QStringLiteral("10000 0 off");
    QTest::newRow("paste accepted") << steps("paste/ok") << QStringLiteral("10000 0 on");
    QTest::newRow("paste cancelled at start") << steps("paste/cancel") << QStringLiteral("10000 0 off");
    QTest::newRow("paste of nothing at start") << steps("paste/empty") << QStringLiteral("10000 0 off");
    QTest::newRow("analyze while disabled") << steps("analyze") << QStringLiteral("10000 0 off");
    // A cancelled Open first, because Analyze is disabled at the start. The analysis then selects
    // tab 1, the scatter plots.
    QTest::newRow("analyze the empty table")
        << steps("open/cancel-file analyze") << QStringLiteral("11111 1 on");
    QTest::newRow("analyze twice") << steps("paste/ok analyze analyze") << QStringLiteral("11111 1 on");
    QTest::newRow("open after analyze") << steps("paste/ok analyze open/ok") << QStringLiteral("10000 0 on");
    // Cancelling Open also hides the results of an earlier analysis and goes back to the data tab,
    // whereas a cancelled paste leaves both alone.
    QTest::newRow("open cancelled after analyze")
        << steps("paste/ok analyze open/cancel-file") << QStringLiteral("10000 0 on");
    QTest::newRow("options cancelled after analyze")
        << steps("paste/ok analyze open/cancel-options") << QStringLiteral("10000 0 on");
    QTest::newRow("analyze again after open")
        << steps("paste/ok analyze open/ok analyze") << QStringLiteral("11111 1 on");
    QTest::newRow("paste after analyze")
        << steps("paste/ok analyze paste/ok") << QStringLiteral("10000 0 on");
    // Tab 3 is chosen by hand because the analysis selects tab 1: a view that was reset or
    // analyzed anew would not end on 3.
    QTest::newRow("paste cancelled keeps the chosen tab")
        << steps("paste/ok analyze select/3 paste/cancel") << QStringLiteral("11111 3 on");
    QTest::newRow("paste of nothing keeps the chosen tab")
        << steps("paste/ok analyze select/4 paste/empty") << QStringLiteral("11111 4 on");
    // Compare with the cancelled Open above: an Open that gets past both dialogs and then fails
    // keeps the results and the chosen tab.
    QTest::newRow("failed open keeps the chosen tab")
        << steps("paste/ok analyze select/2 open/missing") << QStringLiteral("11111 2 on");
    QTest::newRow("undecodable file after analyze")
        << steps("paste/ok analyze open/encoding") << QStringLiteral("11111 1 on");
    QTest::newRow("failed analyze") << steps("paste/unparsable analyze/error")
                                    << QStringLiteral("10000 0 on");
    // The paste already hides the results; the failed analysis must not bring the old ones back.
    QTest::newRow("failed analyze after analyze")
        << steps("paste/ok analyze select/2 paste/unparsable analyze/error") << QStringLiteral("10000 0 on");
    QTest::newRow("drop accepted after analyze")
        << steps("paste/ok analyze drop/ok") << QStringLiteral("10000 0 on");
    // Cancelling the options of a dropped file enables Analyze just as cancelling those of an
    // opened one does.
    QTest::newRow("drop cancelled at start") << steps("drop/cancel") << QStringLiteral("10000 0 on");
}

void TestMainWindow::viewStates()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, state);
    for (const QString& step : steps) {
        // A failed check inside run returns from run only, so the loop has to ask for the failure
        // itself; otherwise later steps would go on from a wrong state.
        run(*m_window, step);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(viewState(*m_window), state);
}

void TestMainWindow::openThroughTheDialogs()
{
    QStringList seen;
    run(*m_window, QStringLiteral("open/ok"), &seen);
    // The order counts: first the file is chosen, then the options are asked for.
    QCOMPARE(seen, (QStringList{QStringLiteral("QFileDialog|相関分析を行うCSVファイルを選択"),
                                QStringLiteral("rilo::TOkDlg|確認ダイアログ")}));
    // With the default options the first line gives the names, while the row labels are made up.
    // The x of the last line has become a marker.
    QCOMPARE(dump(dataOf(*m_window)), QStringLiteral("|a|b / 行1|1|2 / 行2|3|#ERROR#"));
    QCOMPARE(part<rilo::GridView>(*m_window, "sgrid")->model()->rowCount(), 2);
    QCOMPARE(part<rilo::GridView>(*m_window, "sgrid")->model()->columnCount(), 2);
    // Section 1 of the header is column 2 of the grid, as the label column is left out of the
    // model.
    QCOMPARE(part<rilo::GridView>(*m_window, "sgrid")->model()->headerData(1, Qt::Horizontal).toString(),
             QStringLiteral("b"));
    QCOMPARE(part<rilo::GridView>(*m_window, "sgrid")->model()->headerData(1, Qt::Vertical).toString(),
             QStringLiteral("行2"));
    // Counts data only: the file's three lines are one heading and two rows.
    QCOMPARE(m_window->statusText(), QStringLiteral("2 列 × 2 行、#ERROR# 1 個"));
}

void TestMainWindow::openCancelledKeepsTheTable_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("file dialog") << QStringLiteral("open/cancel-file");
    QTest::newRow("options dialog") << QStringLiteral("open/cancel-options");
}

void TestMainWindow::openCancelledKeepsTheTable()
{
    // Either cancelled dialog may change which tabs show (see viewStates), but neither the table
    // nor its summary.
    QFETCH(QString, step);
    run(*m_window, QStringLiteral("paste/ok"));
    const QString status = m_window->statusText();
    run(*m_window, step);
    QCOMPARE(dump(dataOf(*m_window)), QStringLiteral("|x|y|z / 行1|0|0|4 / 行2|2|4|0"));
    QCOMPARE(m_window->statusText(), status);
}

void TestMainWindow::optionsLastBetweenImports()
{
    TF_Main& w = *m_window;
    QStringList shown;
    // Makes a step that first notes the boxes as it finds them, as "10" for row checked and column
    // not, and then sets them for this import. What it notes is therefore what the import before
    // left behind. row and col are captured by value because the step outlives this call.
    const auto record = [&](bool row, bool col) {
        return [&shown, row, col](QWidget* modal) {
            auto* dialog = qobject_cast<rilo::TOkDlg*>(modal);
            shown << QStringLiteral("%1%2")
                         .arg(int(dialog->cb_row->isChecked()))
                         .arg(int(dialog->cb_col->isChecked()));
            dialog->cb_row->setChecked(row);
            dialog->cb_col->setChecked(col);
            dialog->accept();
        };
    };
    {
        ModalDriver driver;
        driver.then(record(false, true));
        setClipboard(QStringLiteral("r1\t5"));
        action(w, "A_Paste")->trigger();
        QVERIFY(waitForWork(w));
        QVERIFY(driver.finished());
    }
    // Only the column option is set: r1 becomes the row's label and the column's name is made up.
    QCOMPARE(dump(dataOf(w)), QStringLiteral("|列1 / r1|5"));
    {
        ModalDriver driver;
        driver.then(ModalDriver::chooseFile(file(QStringLiteral("both.csv"), "name,h\na,1\n")))
            .then(record(true, true));
        action(w, "A_Open")->trigger();
        QVERIFY(waitForWork(w));
        QVERIFY(driver.finished());
    }
    // With both options the first cell belongs to names and labels alike and stays in the corner.
    QCOMPARE(dump(dataOf(w)), QStringLiteral("name|h / a|1"));
    {
        // Cancelled: what the user changed before cancelling is not taken back either.
        ModalDriver driver;
        driver.then([&](QWidget* modal) {
            auto* dialog = qobject_cast<rilo::TOkDlg*>(modal);
            shown << QStringLiteral("%1%2")
                         .arg(int(dialog->cb_row->isChecked()))
                         .arg(int(dialog->cb_col->isChecked()));
            dialog->cb_row->setChecked(false);
            dialog->reject();
        });
        // The text only has to make the paste open its dialog; this import is cancelled, and the
        // next one finds the text still on the clipboard.
        setClipboard(QStringLiteral("1"));
        action(w, "A_Paste")->trigger();
        QVERIFY(waitForWork(w));
        QVERIFY(driver.finished());
    }
    {
        ModalDriver driver;
        driver.then(record(false, false));
        action(w, "A_Paste")->trigger();
        QVERIFY(waitForWork(w));
        QVERIFY(driver.finished());
    }
    // Traced: "10" is the default; "01" was left by the first import and "11" by the second; the
    // cancelled dialog unchecked the row box, so the last one finds "01".
    QCOMPARE(shown, (QStringList{QStringLiteral("10"), QStringLiteral("01"), QStringLiteral("11"),
                                 QStringLiteral("01")}));
}

// Each row gives the clipboard text, the two options, and the table and summary expected from
// them.
void TestMainWindow::paste_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("row");
    QTest::addColumn<bool>("col");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("status");

    // Lines may end in CR LF, and a final line without an end still counts. "#N/A" is no number
    // and becomes a marker.
    QTest::newRow("names in the first line")
        << QStringLiteral("a\tb\r\n1\t2\r\n3\t#N/A") << true << false
        << QStringLiteral("|a|b / 行1|1|2 / 行2|3|#ERROR#") << QStringLiteral("2 列 × 2 行、#ERROR# 1 個");
    // The line end after the last row adds no empty row, and the empty first field stays as an
    // empty corner.
    QTest::newRow("names and labels")
        << QStringLiteral("\tA\tB\nr1\t1\tx\nr2\t-2.5\t3\n") << true << true
        << QStringLiteral("|A|B / r1|1|#ERROR# / r2|-2.5|3") << QStringLiteral("2 列 × 2 行、#ERROR# 1 個");
    QTest::newRow("automatic names") << QStringLiteral("1\t2\n3\t4") << false << false
                                     << QStringLiteral("|列1|列2 / 行1|1|2 / 行2|3|4")
                                     << QStringLiteral("2 列 × 2 行、#ERROR# 0 個");
    // A quoted field may contain the separator, so the first name is a, tab, b. Spaces around a
    // field go, and the quoted 2 is still read as a number.
    QTest::newRow("quoted and trimmed fields")
        << QStringLiteral("\"a\tb\"\t c \n 1 \t\"2\"") << true << false << QStringLiteral("|a\tb|c / 行1|1|2")
        << QStringLiteral("2 列 × 1 行、#ERROR# 0 個");
    // Fields missing at the end of a line become markers: the line "1" lacks two and "2, 3" lacks
    // one, which makes the three in the summary.
    QTest::newRow("ragged lines") << QStringLiteral("a\tb\tc\n1\n2\t3") << true << false
                                  << QStringLiteral("|a|b|c / 行1|1|#ERROR#|#ERROR# / 行2|2|3|#ERROR#")
                                  << QStringLiteral("3 列 × 2 行、#ERROR# 3 個");
}

void TestMainWindow::paste()
{
    QFETCH(QString, clipboard);
    QFETCH(bool, row);
    QFETCH(bool, col);
    QFETCH(QString, table);
    QFETCH(QString, status);

    ModalDriver driver;
    // Sets both boxes explicitly, so the row does not depend on the dialog's defaults.
    driver.then(ModalDriver::acceptOptions(row, col));
    setClipboard(clipboard);
    action(*m_window, "A_Paste")->trigger();
    QVERIFY(waitForWork(*m_window));
    QVERIFY(driver.finished());
    QCOMPARE(driver.seen(), QStringList{QStringLiteral("rilo::TOkDlg|確認ダイアログ")});
    QCOMPARE(dump(dataOf(*m_window)), table);
    // The view is compared with the table as well, since a correct table could still leave the
    // view with its old size.
    QCOMPARE(part<rilo::GridView>(*m_window, "sgrid")->model()->columnCount(),
             dataOf(*m_window).colCount() - 1);
    QCOMPARE(part<rilo::GridView>(*m_window, "sgrid")->model()->rowCount(), dataOf(*m_window).rowCount() - 1);
    QCOMPARE(m_window->statusText(), status);
}

void TestMainWindow::analyzeTheEmptyTable()
{
    TF_Main& w = *m_window;
    // Serves only to enable Analyze; the table is still the empty one from the start.
    run(w, QStringLiteral("open/cancel-file"));
    run(w, QStringLiteral("analyze"));
    // The analysis itself turns the empty data cell into a marker, as the table held empty text
    // before; the check that follows shows that the grid on the screen was told of it.
    QCOMPARE(dump(dataOf(w)), QStringLiteral("| / |#ERROR#"));
    QCOMPARE(part<rilo::GridView>(w, "sgrid")
                 ->model()
                 ->data(part<rilo::GridView>(w, "sgrid")->model()->index(0, 0))
                 .toString(),
             QStringLiteral("#ERROR#"));
    // No value counts, so the number of values is 0, and the mean and the standard deviation are
    // given as 0 too.
    QCOMPARE(rilo::gridText(statisticsOf(w)),
             QStringLiteral("\t\r\n合計\t0\r\n個数\t0\r\n平均\t0\r\n標準偏差\t0"));
    QCOMPARE(part<rilo::GridView>(w, "sg_std")->model()->rowCount(), 4);
    QCOMPARE(part<rilo::GridView>(w, "sg_std")->model()->columnCount(), 1);
    QCOMPARE(dump(covarianceOf(w)), QString());
    // One variable has no partner, so the grid is a single empty cell. dump writes that as the
    // empty string, which a grid without cells would give as well, hence the two counts.
    QCOMPARE(covarianceOf(w).colCount(), 1);
    QCOMPARE(covarianceOf(w).rowCount(), 1);
    QCOMPARE(dump(correlationOf(w)), QString());
    QCOMPARE(correlationOf(w).colCount(), 1);
    QCOMPARE(correlationOf(w).rowCount(), 1);
    QCOMPARE(viewState(w), QStringLiteral("11111 1 on"));
    QCOMPARE(part<QTabWidget>(w, "pc")->currentWidget(), part<QWidget>(w, "ts2"));
    QCOMPARE(part<QTabWidget>(w, "pc")->tabText(part<QTabWidget>(w, "pc")->currentIndex()),
             QStringLiteral("散布図"));
}

// Each row ends in an error box, and its whole entry is compared: class, title and text.
void TestMainWindow::errors_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("box");

    // This slot runs before init, but m_dir was made together with the test object, so its path is
    // known here.
    const QString dir = QDir(m_dir.path()).absolutePath();
    // The text between the spaces at the end is the system's reason; the space after it keeps a
    // full stop from being added.
    QTest::newRow("file gone before reading")
        << steps("open/missing")
        << QStringLiteral(
               "QMessageBox|tst_mainwindow|ファイル %1/gone.csv は開けません。 No such file or directory ")
               .arg(dir);
    QTest::newRow("invalid UTF-8 after a UTF-8 mark")
        << steps("open/encoding")
        << QStringLiteral("QMessageBox|tst_mainwindow|Unicode 文字のマッピングがターゲットのマルチバイト "
                          "コード ページに存在しません.");
    QTest::newRow("dropped folder")
        << steps("drop/directory")
        << QStringLiteral("QMessageBox|tst_mainwindow|ファイル %1/folder.csv は開けません。 Is a directory ")
               .arg(dir);
    // The cell is quoted in the message with its line separator, exactly as the table holds it.
    QTest::newRow("cell that does not parse")
        << steps("paste/unparsable analyze/error")
        << QStringLiteral("QMessageBox|tst_mainwindow|'12\u2028' は浮動小数点数ではありません.");
    // The cell has 301 characters, 300 digits and the separator; the message quotes the first 100
    // and an ellipsis.
    QTest::newRow("long cell that does not parse")
        << steps("paste/long-unparsable analyze/error")
        << QStringLiteral("QMessageBox|tst_mainwindow|'%1…' は浮動小数点数ではありません.")
               .arg(QString(100, u'7'));
    QTest::newRow("file too large to read")
        << steps("open/too-large")
        << QStringLiteral("QMessageBox|tst_mainwindow|表が大きすぎて読み込めません.");
}

void TestMainWindow::errors()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, box);
    QStringList seen;
    for (const QString& step : steps)
        run(*m_window, step, &seen);
    // Checked before back(), which must not be called on an empty list.
    QVERIFY(!seen.isEmpty());
    // The error box comes last; the entries before it are the dialogs that led there.
    QCOMPARE(seen.back(), box);
}

void TestMainWindow::failedOpenKeepsEverything()
{
    TF_Main& w = *m_window;
    run(w, QStringLiteral("paste/ok"));
    run(w, QStringLiteral("analyze"));
    // The analysis leaves tab 1 selected, so tab 3 makes a reset of the selection visible.
    run(w, QStringLiteral("select/3"));
    const QString status = w.statusText();
    const QString statistics = rilo::gridText(statisticsOf(w));
    run(w, QStringLiteral("open/missing"));
    // Table, view, summary, results and tabs are each compared, since a failed open must not have
    // replaced any of them halfway.
    QCOMPARE(dump(dataOf(w)), QStringLiteral("|x|y|z / 行1|0|0|4 / 行2|2|4|0"));
    QCOMPARE(part<rilo::GridView>(w, "sgrid")->model()->rowCount(), 2);
    QCOMPARE(w.statusText(), status);
    QCOMPARE(rilo::gridText(statisticsOf(w)), statistics);
    QCOMPARE(viewState(w), QStringLiteral("11111 3 on"));
}

void TestMainWindow::failedAnalyzeKeepsWhatWasWritten()
{
    TF_Main& w = *m_window;
    run(w, QStringLiteral("paste/unparsable"));
    run(w, QStringLiteral("analyze/error"));
    // The cell that failed keeps its text and is not turned into a marker, unlike the empty cell
    // in analyzeTheEmptyTable.
    QCOMPARE(dump(dataOf(w)), QStringLiteral("|x / 行1|12\u2028"));
    // The statistics headings were written before the cell was parsed, and the grid shows them.
    QCOMPARE(cellText(statisticsOf(w), 1, 0), QStringLiteral("x"));
    // Row 4 is the last heading of the label column, so the headings were complete when the
    // analysis stopped.
    QCOMPARE(cellText(statisticsOf(w), 0, 4), QStringLiteral("標準偏差"));
    QCOMPARE(part<rilo::GridView>(w, "sg_std")->model()->headerData(0, Qt::Horizontal).toString(),
             QStringLiteral("x"));
    // The view was told of the new size too; without that it would go on showing the grid from
    // before.
    QCOMPARE(part<rilo::GridView>(w, "sg_std")->model()->rowCount(), statisticsOf(w).rowCount() - 1);
    QCOMPARE(viewState(w), QStringLiteral("10000 0 on"));
}

void TestMainWindow::copyCommands_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("analyses");
    QTest::addColumn<QString>("text");

    // Worked for x = 0 and 2: the total is 2, the mean 1, and the deviations -1 and 1 give the
    // root of (1 + 1) / 2 = 1. The division is by n and not by n - 1.
    const QString statistics =
        QStringLiteral("\tx\ty\tz\r\n合計\t2\t4\t4\r\n個数\t2\t2\t2\r\n平均\t1\t2\t2\r\n標準偏差\t1\t2\t2");
    QTest::newRow("statistics") << QStringLiteral("A_CopyStd") << 1 << statistics;
    // Worked for x and z: the products of the deviations are -1 · 2 and 1 · -2, so the covariance
    // is -4 / 2 = -2. The last variable takes the first column, and each pair appears once, which
    // leaves the cell for x against x empty.
    QTest::newRow("covariance") << QStringLiteral("A_CopyKyo") << 1
                                << QStringLiteral("\tz\tx\r\nx\t-2\t\r\ny\t-4\t2");
    // Covariance over the product of the standard deviations: for x and z this is -2 / (1 · 2) =
    // -1.
    QTest::newRow("correlation") << QStringLiteral("A_CopySou") << 1
                                 << QStringLiteral("\tz\tx\r\nx\t-1\t\r\ny\t-1\t1");
    // A second analysis has to give the same text; results added to the old ones would show here.
    QTest::newRow("statistics after two analyses") << QStringLiteral("A_CopyStd") << 2 << statistics;
    QTest::newRow("correlation after two analyses")
        << QStringLiteral("A_CopySou") << 2 << QStringLiteral("\tz\tx\r\nx\t-1\t\r\ny\t-1\t1");
}

void TestMainWindow::copyCommands()
{
    QFETCH(QString, action);
    QFETCH(int, analyses);
    QFETCH(QString, text);

    run(*m_window, QStringLiteral("paste/ok"));
    for (int i = 0; i < analyses; ++i)
        run(*m_window, QStringLiteral("analyze"));
    // A known text first, so a command that copied nothing is caught.
    setClipboard(QStringLiteral("before"));
    // The local variable action hides the helper of that name, hence the direct search.
    auto* copy = m_window->findChild<QAction*>(action);
    QVERIFY(copy);
    copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
}

void TestMainWindow::chartClick_data()
{
    QTest::addColumn<int>("xColumn");
    QTest::addColumn<int>("yColumn");
    QTest::addColumn<QString>("window");

    // The numbers are columns of the grid, where 0 is the label column: 3 is z and 1 is x.
    QTest::newRow("pair of the table") << 3 << 1 << QStringLiteral("rilo::TF_Chart|散布図");
    // A chart left from a wider table names a column that reads as the empty text.
    QTest::newRow("column the table no longer has")
        << 7 << 1 << QStringLiteral("QMessageBox|tst_mainwindow|'' は浮動小数点数ではありません.");
}

void TestMainWindow::chartClick()
{
    QFETCH(int, xColumn);
    QFETCH(int, yColumn);
    QFETCH(QString, window);

    run(*m_window, QStringLiteral("paste/ok"));
    ModalDriver driver;
    // One answer fits both rows, whether the chart window or the error box appears; the entry
    // recorded tells which it was.
    driver.then(ModalDriver::accept());
    m_window->ChartClick(xColumn, yColumn);
    QVERIFY(waitForWork(*m_window));
    QCOMPARE(driver.seen(), QStringList{window});
    QCOMPARE(driver.unexpected(), 0);
}

void TestMainWindow::clickOnAMatrixChart()
{
    run(*m_window, QStringLiteral("paste/ok"));
    run(*m_window, QStringLiteral("analyze"));
    rilo::MatrixCanvas& matrix = part<rilo::PlotArea>(*m_window, "sbox")->matrix();
    // Three variables make 3 · 2 / 2 = 3 pairs, with one chart for each.
    QCOMPARE(matrix.chartCount(), 3);
    ModalDriver driver;
    driver.then(ModalDriver::accept());
    matrix.activateChart(0);
    QVERIFY(waitForWork(*m_window));
    QCOMPARE(driver.seen(), QStringList{QStringLiteral("rilo::TF_Chart|散布図")});

    // Each chart's tool tip quotes the Correlation grid's own text for its pair.
    const rilo::GridSource& sou = correlationOf(*m_window);
    const int C = dataOf(*m_window).colCount();
    for (int chart = 0; chart < matrix.chartCount(); ++chart) {
        const int xColumn = matrix.place(chart).xColumn;
        // The correlation grid puts the last variable first. With C = 4, column 3 (z) has slot 0
        // and thus grid column 1, while column 1 (x) has slot 1 and grid column 2. Rows need no
        // such step: yColumn is the row.
        const int slot = xColumn == C - 1 ? 0 : xColumn;
        const QString coefficient = cellText(sou, slot + 1, matrix.place(chart).yColumn);
        // Without this check an empty cell would let the comparison below pass on a tool tip that
        // quotes no coefficient.
        QVERIFY(!coefficient.isEmpty());
        QVERIFY2(matrix.toolTipText(chart).endsWith(QStringLiteral("\n相関係数: ") + coefficient),
                 qPrintable(matrix.toolTipText(chart)));
    }
}

void TestMainWindow::importSummary_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("markers");
    QTest::addColumn<QString>("summary");

    // The sizes here include the heading row and label column, so 2 × 2 is reported as one column
    // and one row.
    QTest::newRow("empty table") << 2 << 2 << 0 << QStringLiteral("1 列 × 1 行、#ERROR# 0 個");
    // From a thousand on, numbers are written with separators, the marker count included.
    QTest::newRow("thousands") << 4 << 1001 << 12 << QStringLiteral("3 列 × 1,000 行、#ERROR# 12 個");
    QTest::newRow("a million") << 2 << 1000001 << 1000
                               << QStringLiteral("1 列 × 1,000,000 行、#ERROR# 1,000 個");
}

void TestMainWindow::importSummary()
{
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(int, markers);
    QFETCH(QString, summary);

    TextGrid grid(cols, rows);
    // Markers in the heading row and label column are not data and do not count.
    grid.setErrorMarker(0, 1);
    grid.setErrorMarker(1, 0);
    // Fills the data cells from left to right, then downwards. With four columns, i = 3 gives
    // column 1 + 0 and row 1 + 1 = 2.
    for (int i = 0; i < markers; ++i)
        grid.setErrorMarker(1 + i % (cols - 1), 1 + i / (cols - 1));
    QCOMPARE(TF_Main::importSummary(grid), summary);
}

void TestMainWindow::summaryOfAGridShownInPart_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("summary");

    // Exactly at the limit nothing is hidden, so the note is left out; the next row goes past it.
    QTest::newRow("all rows shown") << 1 << 80000000 << QStringLiteral("1 列 × 80,000,000 行、#ERROR# 7 個");
    QTest::newRow("rows past those shown")
        << 2 << 90000000
        << QStringLiteral("2 列 × 90,000,000 行、#ERROR# 7 個(表示は先頭の 80,000,000 行まで)");
    QTest::newRow("columns past those shown")
        << 30000000 << 1
        << QStringLiteral("30,000,000 列 × 1 行、#ERROR# 7 個(表示は先頭の 20,000,000 列まで)");
    // When both limits are passed, one note names the rows first and then the columns.
    QTest::newRow("both past")
        << 25000000 << 85000000
        << QStringLiteral(
               "25,000,000 列 × 85,000,000 行、#ERROR# 7 個(表示は先頭の 80,000,000 行・20,000,000 列まで)");
}

void TestMainWindow::summaryOfAGridShownInPart()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QString, summary);

    // This overload takes the counts of data columns and rows as they are, without the extra one,
    // so a summary of such a size needs no grid in memory.
    QCOMPARE(TF_Main::importSummary(columns, rows, 7), summary);
}

void TestMainWindow::dragEnter_data()
{
    // A drag is welcome if at least one of its files is local and ends in .csv in either case; the
    // files need not exist.
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("csv file") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a.csv"))} << true;
    QTest::newRow("upper-case suffix")
        << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/A.CSV"))} << true;
    QTest::newRow("csv among others") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")),
                                                     QUrl::fromLocalFile(QStringLiteral("/tmp/b.csv"))}
                                      << true;
    QTest::newRow("text file") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))} << false;
    QTest::newRow("remote csv") << QList<QUrl>{QUrl(QStringLiteral("https://example.org/a.csv"))} << false;
    QTest::newRow("no files") << QList<QUrl>{} << false;
}

void TestMainWindow::dragEnter()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, accepted);

    QVERIFY(m_window->acceptDrops());
    QMimeData mime;
    // Without files the mime data gets no list at all, which differs from an empty one.
    if (!urls.isEmpty())
        mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Ignored beforehand, so an accepted event can only have been accepted by the window.
    enter.ignore();
    deliver(*m_window, enter);
    QCOMPARE(enter.isAccepted(), accepted);
}

void TestMainWindow::dropWaitsForWork()
{
    const QString path = file(QStringLiteral("dropped.csv"), "p,q\n1,2\n");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    setClipboard(kSample);
    ModalDriver driver;
    driver.then(ModalDriver::accept());
    action(*m_window, "A_Paste")->trigger();
    // Makes sure that the paste is still going on; otherwise the refusals below would prove
    // nothing.
    QVERIFY(m_window->workbook().isBusy());
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    // Enter and drop are both handed over, because each must be refused by itself: the work may
    // begin between the two.
    deliver(*m_window, enter);
    QVERIFY(!enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    deliver(*m_window, drop);
    QVERIFY(!drop.isAccepted());
    QVERIFY(waitForWork(*m_window));
    // A dropped file opens its dialog only after the drop has returned, so one that was taken by
    // mistake needs this time to show itself.
    QTest::qWait(50);
    QCOMPARE(driver.seen().size(), 1);
    QCOMPARE(driver.unexpected(), 0);
    // The source names the paste, so the dropped file did not replace the table afterwards.
    QCOMPARE(m_window->sourceText(), QStringLiteral("貼り付け"));
}

void TestMainWindow::fileNamedInWindowsEncodingOpens()
{
    // "表.csv" in Windows-31J: not UTF-8, so a QString of the name holds U+FFFD and names no file.
    const QByteArray native = QFile::encodeName(m_dir.path()) + "/\x95\x5c.csv";
    {
        QFile out;
        // Created through the POSIX call with the raw bytes, since QFile takes its name as a
        // QString, which cannot carry them.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        // With AutoCloseHandle the descriptor is closed together with the QFile at the end of the
        // block, so the content is written before the window reads it.
        QVERIFY(out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        out.write("p,q\n1,2\n");
    }
    const QString shown = QFile::decodeName(native);
    // Shows that the decoded name leads to no file: if the open succeeds, it went by the native
    // bytes.
    QVERIFY(!QFileInfo::exists(shown));
    ModalDriver driver;
    driver.then(ModalDriver::accept());
    m_window->openNamedFile(shown, native);
    QVERIFY(waitForWork(*m_window));
    QVERIFY(driver.finished());
    QCOMPARE(driver.unexpected(), 0);
    QCOMPARE(dump(dataOf(*m_window)), QStringLiteral("|p|q / 行1|1|2"));
    ::unlink(native.constData());
}

void TestMainWindow::dropOpensTheFile()
{
    const QString path = file(QStringLiteral("dropped.csv"), "p,q\n1,2\n");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    ModalDriver driver;
    driver.then(ModalDriver::accept());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    deliver(*m_window, drop);
    QVERIFY(drop.isAccepted());
    // The dialog comes after the drop itself has returned.
    QVERIFY(driver.seen().isEmpty());
    // QTRY_VERIFY lets the event loop run, which the postponed dialog needs. The table is waited
    // for in the same way, as reading goes on after the dialog.
    QTRY_VERIFY(driver.finished());
    QTRY_COMPARE(dump(dataOf(*m_window)), QStringLiteral("|p|q / 行1|1|2"));
    QCOMPARE(driver.seen(), QStringList{QStringLiteral("rilo::TOkDlg|確認ダイアログ")});
    QCOMPARE(viewState(*m_window), QStringLiteral("10000 0 on"));
}

void TestMainWindow::menuKeys_data()
{
    QTest::addColumn<int>("menuKey");
    QTest::addColumn<int>("itemKey");
    QTest::addColumn<QString>("action");

    // Menu letter and item letter are the mnemonics from the captions that the test menus lists.
    QTest::newRow("Alt+F O") << int(Qt::Key_F) << int(Qt::Key_O) << QStringLiteral("A_Open");
    QTest::newRow("Alt+E P") << int(Qt::Key_E) << int(Qt::Key_P) << QStringLiteral("A_Paste");
    QTest::newRow("Alt+A G") << int(Qt::Key_A) << int(Qt::Key_G) << QStringLiteral("A_Analyze");
}

void TestMainWindow::menuKeys()
{
    QFETCH(int, menuKey);
    QFETCH(int, itemKey);
    QFETCH(QString, action);

    TF_Main& w = *m_window;
    // Enables Analyze, which the last row needs; the table stays empty.
    run(w, QStringLiteral("open/cancel-file"));
    w.show();
    // Mnemonics work as shortcuts, which Qt matches for the active window only.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_COMPARE(QApplication::activeWindow(), &w);
    auto* command = w.findChild<QAction*>(action);
    QSignalSpy triggered(command, &QAction::triggered);

    ModalDriver driver;
    // Only Open shows a window. The clipboard is empty, so Paste ends without a dialog, and
    // analyzing the empty table opens none.
    if (action == u"A_Open")
        driver.then(ModalDriver::reject());
    QTest::keyClick(&w, Qt::Key(menuKey), Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    // While a menu is open, keys belong to the popup, so the second key goes there and not to the
    // window.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key(itemKey));
    QTRY_COMPARE(triggered.count(), 1);
    QVERIFY(driver.finished());
}

// The texts are only the beginning of what is copied, enough to tell the three grids apart.
void TestMainWindow::copyKeys_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");

    QTest::newRow("Alt+T on the statistics")
        << 2 << int(Qt::Key_T) << QStringLiteral("\tx\ty\tz\r\n合計\t2\t4\t4");
    QTest::newRow("Alt+K on the covariances") << 3 << int(Qt::Key_K) << QStringLiteral("\tz\tx\r\nx\t-2\t");
    QTest::newRow("Alt+S on the correlations") << 4 << int(Qt::Key_S) << QStringLiteral("\tz\tx\r\nx\t-1\t");
    // The other tabs' buttons are hidden with their tabs and do not answer.
    QTest::newRow("Alt+T on the correlations") << 4 << int(Qt::Key_T) << QStringLiteral("before");
}

void TestMainWindow::copyKeys()
{
    QFETCH(int, tab);
    QFETCH(int, key);
    QFETCH(QString, text);

    TF_Main& w = *m_window;
    run(w, QStringLiteral("paste/ok"));
    run(w, QStringLiteral("analyze"));
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_COMPARE(QApplication::activeWindow(), &w);
    // Each copy button lies on its own tab page, so the tab has to be in front for its key to
    // work.
    part<QTabWidget>(w, "pc")->setCurrentIndex(tab);
    // Set after the steps, because "paste/ok" puts the sample on the clipboard.
    setClipboard(QStringLiteral("before"));
    QTest::keyClick(&w, Qt::Key(key), Qt::AltModifier);
    // A mnemonic presses its button visibly, so the click comes a moment later.
    QTest::qWait(250);
    QVERIFY2(QGuiApplication::clipboard()->text().startsWith(text),
             qPrintable(QGuiApplication::clipboard()->text()));
}

QTEST_MAIN(TestMainWindow)
void TestMainWindow::sourceInStatusLine_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("pathInToolTip");

    QTest::newRow("open") << steps("open/ok") << QStringLiteral("good.csv") << true;
    QTest::newRow("paste") << steps("paste/ok") << QStringLiteral("貼り付け") << false;
    // The paste replaces the file as source, and the path in the tool tip has to go with it.
    QTest::newRow("paste after open") << steps("open/ok paste/ok") << QStringLiteral("貼り付け") << false;
    QTest::newRow("drop") << steps("drop/ok") << QStringLiteral("dropped.csv") << true;
}

void TestMainWindow::sourceInStatusLine()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, source);
    QFETCH(bool, pathInToolTip);

    for (const QString& step : steps)
        run(*m_window, step);
    QCOMPARE(m_window->sourceText(), source);
    auto* label = part<QLabel>(*m_window, "source");
    QCOMPARE(label->text(), source);
    // A table from a file shows its full path in the tool tip, while a pasted one has an empty
    // tool tip.
    QCOMPARE(label->toolTip(), pathInToolTip ? QDir(m_dir.path()).absoluteFilePath(source) : QString());
    // The table summary stays beside it; the window's caption does not change.
    QVERIFY(m_window->statusText().endsWith(QStringLiteral("個")));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Rilo相関分析"));
}

void TestMainWindow::emptyClipboardSaysSo_data()
{
    QTest::addColumn<QString>("clipboard");

    QTest::newRow("no text") << QString();
    // The clipboard's text ends at its first NUL.
    QTest::newRow("a table after a NUL") << QString(QChar(0)) + QStringLiteral("a\tb\n1\t2\n");
}

void TestMainWindow::emptyClipboardSaysSo()
{
    QFETCH(QString, clipboard);

    // A table is pasted first, so the test can see that the one in place is kept.
    run(*m_window, QStringLiteral("paste/ok"));
    const QString table = dump(dataOf(*m_window));
    ModalDriver driver;
    setClipboard(clipboard);
    action(*m_window, "A_Paste")->trigger();
    // Not even the options dialog may open: with nothing to paste there is nothing to ask.
    QCOMPARE(driver.seen(), QStringList());
    QCOMPARE(m_window->statusBar()->currentMessage(),
             QStringLiteral("クリップボードに表のデータがありません"));
    QCOMPARE(dump(dataOf(*m_window)), table);
}

void TestMainWindow::pasteTakesTheClipboardAfterTheOptions_data()
{
    QTest::addColumn<QString>("changedTo");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("message");

    // Both options are set in this test, so p is the corner, q and r are names, and 1 is the row's
    // label.
    QTest::newRow("another table") << QStringLiteral("p\tq\tr\n1\t2\t3\n") << QStringLiteral("p|q|r / 1|2|3")
                                   << QString();
    // An empty table stands for "unchanged": the test then expects what was there before the
    // paste.
    QTest::newRow("emptied") << QString() << QString()
                             << QStringLiteral("クリップボードに表のデータがありません");
}

// The user may copy something else while the options dialog is open; the table then comes from what
// the clipboard holds when OK is pressed.
void TestMainWindow::pasteTakesTheClipboardAfterTheOptions()
{
    QFETCH(QString, changedTo);
    QFETCH(QString, table);
    QFETCH(QString, message);

    run(*m_window, QStringLiteral("paste/ok"));
    const QString before = dump(dataOf(*m_window));
    ModalDriver driver;
    driver.then([&](QWidget* modal) {
        // The clipboard changes while the dialog is open and before it is accepted; the other
        // order could come too late to be read.
        setClipboard(changedTo);
        ModalDriver::acceptOptions(true, true)(modal);
    });
    // This text only gets the paste as far as its dialog; it must not turn up in the table.
    setClipboard(QStringLiteral("a\tb\n1\t2\n"));
    action(*m_window, "A_Paste")->trigger();
    QVERIFY(waitForWork(*m_window));
    QVERIFY(driver.finished());
    QCOMPARE(dump(dataOf(*m_window)), table.isEmpty() ? before : table);
    QCOMPARE(m_window->statusBar()->currentMessage(), message);
}

void TestMainWindow::failedOpenNamesTheFile()
{
    const QString path = file(QStringLiteral("bad.csv"), "\xEF\xBB\xBFx,y\n1,\xFF\n");
    QString text;
    QString detail;
    ModalDriver driver;
    // The third window is the error box. Its texts are read inside the step, since the box is
    // closed when the step is done.
    driver.then(ModalDriver::chooseFile(path)).then(ModalDriver::accept()).then([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        text = box->text();
        detail = box->informativeText();
        box->accept();
    });
    action(*m_window, "A_Open")->trigger();
    QVERIFY(waitForWork(*m_window));
    QVERIFY(driver.finished());
    // The message stays exactly as it is; the file is named under it.
    QCOMPARE(text, QStringLiteral(
                       "Unicode 文字のマッピングがターゲットのマルチバイト コード ページに存在しません."));
    QCOMPARE(detail, QStringLiteral("ファイル: %1").arg(QFileInfo(path).absoluteFilePath()));
}

void TestMainWindow::tabKeysFromInsideAGrid_data()
{
    QTest::addColumn<bool>("analysed");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("start");
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<int>("selected");

    // Builds a key combination with Ctrl and, if wanted, further modifiers.
    const auto ctrl = [](Qt::Key key, Qt::KeyboardModifiers more = {}) {
        return QKeyCombination(Qt::ControlModifier | more, key);
    };
    QTest::newRow("Ctrl+Tab in the data") << true << QStringLiteral("sgrid") << 0 << ctrl(Qt::Key_Tab) << 1;
    QTest::newRow("Ctrl+PgDn in the statistics")
        << true << QStringLiteral("sg_std") << 2 << ctrl(Qt::Key_PageDown) << 3;
    // With Shift held, Qt reports the Tab key as Key_Backtab, so that key is sent.
    QTest::newRow("Ctrl+Shift+Tab in the covariance")
        << true << QStringLiteral("sg_kyo") << 3 << ctrl(Qt::Key_Backtab, Qt::ShiftModifier) << 2;
    QTest::newRow("Ctrl+PgUp in the correlation")
        << true << QStringLiteral("sg_sou") << 4 << ctrl(Qt::Key_PageUp) << 3;
    // The correlations are the last of the first five tabs, at index 4; the next one is the first
    // added view.
    QTest::newRow("Ctrl+Tab on to the added views")
        << true << QStringLiteral("sg_sou") << 4 << ctrl(Qt::Key_Tab) << 5;
    // -1 is the last tab; an empty grid name is the tab bar itself.
    QTest::newRow("Ctrl+Tab wraps round") << true << QString() << -1 << ctrl(Qt::Key_Tab) << 0;
    QTest::newRow("Ctrl+PgUp wraps round")
        << true << QStringLiteral("sgrid") << 0 << ctrl(Qt::Key_PageUp) << -1;
    // Without an analysis the data tab is the only one visible, so moving on ends where it began.
    QTest::newRow("hidden tabs are skipped")
        << false << QStringLiteral("sgrid") << 0 << ctrl(Qt::Key_Tab) << 0;
}

void TestMainWindow::tabKeysFromInsideAGrid()
{
    QFETCH(bool, analysed);
    QFETCH(QString, grid);
    QFETCH(int, start);
    QFETCH(QKeyCombination, key);
    QFETCH(int, selected);

    run(*m_window, QStringLiteral("paste/ok"));
    if (analysed)
        run(*m_window, QStringLiteral("analyze"));
    m_window->show();
    // A widget has the keyboard focus only in the active window, so the window is activated before
    // setFocus.
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto* tabs = part<QTabWidget>(*m_window, "pc");
    // Negative numbers count from the end: with seven tabs, -1 is index 6. The expected index
    // below is resolved the same way.
    tabs->setCurrentIndex(start < 0 ? tabs->count() + start : start);
    // The two branches have different widget types; the cast gives the expression a common one.
    QWidget* view = grid.isEmpty() ? static_cast<QWidget*>(tabs->tabBar())
                                   : part<rilo::GridView>(*m_window, grid.toLatin1().constData());
    view->setFocus();
    QVERIFY(view->hasFocus());
    // Sent to the grid and not to the window: the view must not keep these keys for moving its own
    // cells.
    QTest::keyClick(view, key.key(), key.keyboardModifiers());
    QCOMPARE(tabs->currentIndex(), selected < 0 ? tabs->count() + selected : selected);
}

void TestMainWindow::mainToolBar()
{
    auto* bar = part<QToolBar>(*m_window, "MainToolBar");
    QStringList commands;
    for (QAction* command : bar->actions()) {
        commands << command->objectName();
        QVERIFY(!command->icon().isNull());
    }
    QCOMPARE(commands,
             (QStringList{QStringLiteral("A_Open"), QStringLiteral("A_Paste"), QStringLiteral("A_Analyze")}));
    // The bar's Analyze is the menu's: disabled until the first import.
    QVERIFY(!bar->widgetForAction(action(*m_window, "A_Analyze"))->isEnabled());
}

void TestMainWindow::helpMenu_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("mentions");

    QTest::newRow("usage") << QStringLiteral("A_Usage") << QStringLiteral("使い方")
                           << QStringLiteral("相関係数の計算");
    QTest::newRow("about") << QStringLiteral("A_About") << QStringLiteral("Rilo について")
                           << QStringLiteral("ライセンス");
}

void TestMainWindow::helpMenu()
{
    QFETCH(QString, command);
    QFETCH(QString, title);
    QFETCH(QString, mentions);

    QString text;
    ModalDriver driver;
    driver.then([&](QWidget* modal) {
        // Read before the box is accepted. The text found goes into the expected entry below, so
        // that comparison really checks the class and the title, while the last check looks at the
        // text.
        text = qobject_cast<QMessageBox*>(modal)->text();
        qobject_cast<QMessageBox*>(modal)->accept();
    });
    part<QAction>(*m_window, command.toLatin1().constData())->trigger();
    QVERIFY(driver.finished());
    QCOMPARE(driver.seen(), QStringList{QStringLiteral("QMessageBox|%1|%2").arg(title, text)});
    QVERIFY2(text.contains(mentions), qPrintable(text));
}

void TestMainWindow::tsvSplitsAtTabs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("table");

    // The file has a tab and a comma in its first line. Split at the tab, the names are a and
    // "b,c" and the second line gives 1 and 2.
    QTest::newRow(".tsv at tabs") << QStringLiteral("t.tsv") << QStringLiteral("|a|b,c / 行1|1|2");
    QTest::newRow(".TSV at tabs") << QStringLiteral("T.TSV") << QStringLiteral("|a|b,c / 行1|1|2");
    // Split at the comma, the second line is the one field "1, tab, 2", which is no number, and
    // its second field is missing; both become markers.
    QTest::newRow(".txt at commas") << QStringLiteral("t.txt")
                                    << QStringLiteral("|a\tb|c / 行1|#ERROR#|#ERROR#");
    QTest::newRow(".csv at commas") << QStringLiteral("t.csv")
                                    << QStringLiteral("|a\tb|c / 行1|#ERROR#|#ERROR#");
}

void TestMainWindow::tsvSplitsAtTabs()
{
    QFETCH(QString, name);
    QFETCH(QString, table);

    const QString path = file(name, "a\tb,c\n1\t2\n");
    ModalDriver driver;
    driver.then(ModalDriver::chooseFile(path)).then(ModalDriver::accept());
    action(*m_window, "A_Open")->trigger();
    QVERIFY(waitForWork(*m_window));
    QVERIFY(driver.finished());
    QCOMPARE(dump(dataOf(*m_window)), table);
}

void TestMainWindow::rememberedSizeFitsTheScreen()
{
    QTemporaryDir home;
    // Declared after the directory and so destroyed before it: the settings can still be written
    // while their folder exists.
    QSettings settings(QDir(home.path()).filePath(QStringLiteral("rilo.ini")), QSettings::IniFormat);
    {
        TF_Main large(nullptr, &settings);
        // Starts above the screen's top edge and is larger than an ordinary test screen, so both
        // place and size have to be corrected.
        large.setGeometry(1300, -50, 3000, 2000);
        // Stored by hand in the form that saveGeometry gives, under the key the next window reads,
        // without having to show and close this one.
        settings.setValue(QStringLiteral("geometry"), large.saveGeometry());
    }
    TF_Main window(nullptr, &settings);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Contained as a whole, which covers size and position in one check; on failure the actual
    // geometry is printed.
    QVERIFY2(available.contains(window.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                   .arg(window.x())
                                                                   .arg(window.y())
                                                                   .arg(window.width())
                                                                   .arg(window.height())));
}

void TestMainWindow::twoWindowsKeepEachOthersRecentFiles()
{
    QTemporaryDir home;
    const QString settingsFile = QDir(home.path()).filePath(QStringLiteral("rilo.ini"));
    const QString two = file(QStringLiteral("two.csv"), "a,b\n3,4\n");
    QSettings settings(settingsFile, QSettings::IniFormat);
    // The window is made before the other program writes, so it has seen an empty list.
    TF_Main window(nullptr, &settings);
    QVERIFY(window.recentFiles().isEmpty());
    // Another program, started at the same time, remembers a file of its own meanwhile.
    QFile other(settingsFile);
    // Written past the settings object, which therefore knows nothing of the change. Opening for
    // writing also discards what the file held.
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("[General]\nrecentFiles=/elsewhere/one.csv\n");
    other.close();
    // Dropped, as a file manager opens it: no folder or other setting is written before the list.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(two)});
    ModalDriver driver;
    driver.then(ModalDriver::accept());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    deliver(window, drop);
    QTRY_VERIFY(driver.finished());
    QVERIFY(waitForWork(window));
    // Forces pending changes into the file before it is read again.
    settings.sync();
    // Read through a new object, so the file counts and not what the window holds. The window's
    // own file comes first, and the other program's entry has survived.
    QCOMPARE(
        QSettings(settingsFile, QSettings::IniFormat).value(QStringLiteral("recentFiles")).toStringList(),
        QStringList({two, QStringLiteral("/elsewhere/one.csv")}));
}

void TestMainWindow::recentMenuStaysSmall()
{
    QTemporaryDir home;
    QSettings settings(QDir(home.path()).filePath(QStringLiteral("rilo.ini")), QSettings::IniFormat);
    QStringList files;
    // The first path gets a name with 240 letters to make its entry too wide; the others have
    // three and differ by their number.
    for (int i = 0; i < 30; ++i)
        files << QStringLiteral("/tmp/%1%2.csv").arg(QString(i == 0 ? 240 : 3, u'L')).arg(i);
    settings.setValue(QStringLiteral("recentFiles"), files);
    TF_Main window(nullptr, &settings);
    const auto* menu = part<QMenu>(window, "MenuRecent");
    // Thirty files are remembered, but the menu offers eight.
    QCOMPARE(menu->actions().size(), 8);
    // The entry's text is shortened, so the full path has to be found in the tool tip.
    QCOMPARE(menu->actions().front()->toolTip(), files.front());
    QVERIFY(QFontMetrics(menu->font()).horizontalAdvance(menu->actions().front()->text()) < 480);
    QVERIFY(menu->actions().front()->text().contains(QStringLiteral("…")));
}

void TestMainWindow::remembersBetweenRuns()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString settingsFile = QDir(home.path()).filePath(QStringLiteral("rilo.ini"));
    const QString first = file(QStringLiteral("first.csv"), "a,b\n1,2\n");
    const QString second = file(QStringLiteral("second & more.csv"), "x,y\n3,4\n5,6\n");
    {
        // Settings and window live in this block, so both are gone, with everything written,
        // before the second pair reads the same file.
        QSettings settings(settingsFile, QSettings::IniFormat);
        TF_Main window(nullptr, &settings);
        QVERIFY(window.recentFiles().isEmpty());
        // With nothing remembered the submenu is disabled; recentFilesWaitForWork depends on this
        // when it opens a file first.
        QVERIFY(!part<QMenu>(window, "MenuRecent")->isEnabled());
        // The first through the Open dialog, the second dropped, then the first again from the list.
        {
            ModalDriver driver;
            driver.then(ModalDriver::chooseFile(first)).then(ModalDriver::accept());
            action(window, "A_Open")->trigger();
            QVERIFY(waitForWork(window));
            QVERIFY(driver.finished());
        }
        {
            ModalDriver driver;
            driver.then(ModalDriver::accept());
            window.openDroppedFile(second);
            QVERIFY(waitForWork(window));
            QVERIFY(driver.finished());
        }
        {
            ModalDriver driver;
            driver.then(ModalDriver::accept());
            // The dropped file is the newest by now, so the first file is entry 2. Opening it
            // moves it back to the front without a second entry.
            action(window, "A_Recent2")->trigger();
            QVERIFY(waitForWork(window));
            QVERIFY(driver.finished());
            QCOMPARE(driver.unexpected(), 0);
        }
        window.show();
        // Set after show, and different from the size in startUp, so the size found later cannot
        // be the default.
        window.resize(700, 500);
        window.move(40, 30);
        window.close();
    }
    QSettings settings(settingsFile, QSettings::IniFormat);
    TF_Main window(nullptr, &settings);
    // Newest first, each file once.
    QCOMPARE(window.recentFiles(),
             (QStringList{QFileInfo(first).absoluteFilePath(), QFileInfo(second).absoluteFilePath()}));
    QStringList items;
    for (QAction* item : part<QMenu>(window, "MenuRecent")->actions())
        items << item->text() + u'|' + item->toolTip();
    // The digit is the entry's mnemonic. An ampersand in a file name is doubled, as a single one
    // would mark a mnemonic and vanish.
    QCOMPARE(items,
             (QStringList{QStringLiteral("&1 first.csv|") + QFileInfo(first).absoluteFilePath(),
                          QStringLiteral("&2 second && more.csv|") + QFileInfo(second).absoluteFilePath()}));
    QCOMPARE(part<QFileDialog>(window, "ODialog")->directory().absolutePath(),
             QDir(m_dir.path()).absolutePath());
    QCOMPARE(window.size(), QSize(700, 500));

    // A recent file opens as the Open command does, from the options dialog on.
    ModalDriver driver;
    driver.then(ModalDriver::accept());
    // After the reordering, entry 2 is the second file, which the table below confirms.
    action(window, "A_Recent2")->trigger();
    QVERIFY(waitForWork(window));
    QCOMPARE(driver.seen(), QStringList{QStringLiteral("rilo::TOkDlg|確認ダイアログ")});
    QCOMPARE(dump(dataOf(window)), QStringLiteral("|x|y / 行1|3|4 / 行2|5|6"));
}

void TestMainWindow::coefficientToggle()
{
    auto* toggle = action(*m_window, "A_ShowCoefficient");
    auto& matrix = part<rilo::PlotArea>(*m_window, "sbox")->matrix();
    QVERIFY(toggle->isCheckable());
    // Shown by default; the action and the matrix are compared separately because they could
    // disagree.
    QVERIFY(toggle->isChecked());
    QVERIFY(matrix.coefficientShown());
    toggle->trigger();
    QVERIFY(!matrix.coefficientShown());
    toggle->trigger();
    QVERIFY(matrix.coefficientShown());
}

void TestMainWindow::saveCsv_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QByteArray>("bytes");

    // The file begins with the UTF-8 mark and ends every line, the last one too, with CR LF. A
    // field with a comma is quoted, and a quote inside a field is doubled.
    QTest::newRow("data, quoted where needed")
        << QStringLiteral("A_SaveData") << QStringLiteral("a,b\tx\"y\n1\t2")
        << QByteArray("\xEF\xBB\xBF,\"a,b\",\"x\"\"y\"\r\n行1,1,2\r\n");
    QTest::newRow("statistics") << QStringLiteral("A_SaveStatistics") << kSample
                                << QByteArray(
                                       "\xEF\xBB\xBF,x,y,z\r\n合計,2,4,4\r\n個数,2,2,2\r\n平均,1,2,2\r\n"
                                       "標準偏差,1,2,2\r\n");
    // The empty cell is written as an empty field, so every line has the same number of fields.
    QTest::newRow("covariance") << QStringLiteral("A_SaveCovariance") << kSample
                                << QByteArray("\xEF\xBB\xBF,z,x\r\nx,-2,\r\ny,-4,2\r\n");
    QTest::newRow("correlation") << QStringLiteral("A_SaveCorrelation") << kSample
                                 << QByteArray("\xEF\xBB\xBF,z,x\r\nx,-1,\r\ny,-1,1\r\n");
    // Each pair of the three variables has a line, strongest first by size without regard to sign.
    // With two values a pair, both p fields stay empty.
    QTest::newRow("pairs") << QStringLiteral("A_SavePairs") << kSample
                           << QByteArray("\xEF\xBB\xBF変数1,変数2,n,相関係数,p値,補正p値,順位相関\r\n"
                                         "x,z,2,-1,,,-1\r\ny,z,2,-1,,,-1\r\ny,x,2,1,,,1\r\n");
}

void TestMainWindow::saveCsv()
{
    QFETCH(QString, command);
    QFETCH(QString, clipboard);
    QFETCH(QByteArray, bytes);

    setClipboard(clipboard);
    {
        // This driver ends with the block, so the paste and the save below do not share one
        // script.
        ModalDriver driver;
        driver.then(ModalDriver::accept());
        action(*m_window, "A_Paste")->trigger();
        QVERIFY(waitForWork(*m_window));
    }
    run(*m_window, QStringLiteral("analyze"));
    const QString path = QDir(m_dir.path()).filePath(QStringLiteral("saved-%1.csv").arg(command));
    // A file left by an earlier run of the row would bring up the question about replacing it, and
    // its old bytes could pass for a fresh save.
    QFile::remove(path);
    ModalDriver driver;
    driver.then(ModalDriver::chooseFile(path));
    action(*m_window, command.toLatin1().constData())->trigger();
    QVERIFY(waitForWork(*m_window));
    QVERIFY(driver.finished());
    QCOMPARE(driver.unexpected(), 0);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), bytes);
    // The message is the sign of success; fullDiskLeavesNothing checks that it does not appear
    // after a failed save.
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("%1 に保存しました").arg(path));
}

void TestMainWindow::closingWhileSavingWaitsForTheFile()
{
    setClipboard(kSample);
    {
        ModalDriver driver;
        driver.then(ModalDriver::accept());
        action(*m_window, "A_Paste")->trigger();
        QVERIFY(waitForWork(*m_window));
    }
    // Shown, because the test is about a visible window that stays until the save is done.
    m_window->show();
    const QString path = QDir(m_dir.path()).filePath(QStringLiteral("closing.csv"));
    ModalDriver driver;
    driver.then(ModalDriver::chooseFile(path));
    action(*m_window, "A_SaveData")->trigger();
    // The save runs (its result is taken on this thread, which has not run since): closing waits for it.
    QVERIFY(m_window->workbook().isBusy());
    // close() returns false when the window turns the request down.
    QVERIFY(!m_window->close());
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("保存が終わると閉じます"));
    QVERIFY(waitForWork(*m_window));
    // Nobody calls close again: the window remembers the request and closes by itself once the
    // save has ended.
    QTRY_VERIFY(!m_window->isVisible());
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The complete table is in the file, so closing cut nothing off.
    QCOMPARE(saved.readAll(), QByteArray("\xEF\xBB\xBF,x,y,z\r\n行1,0,0,4\r\n行2,2,4,0\r\n"));
}

void TestMainWindow::recentFilesWaitForWork()
{
    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.filePath(QStringLiteral("rilo.ini")), QSettings::IniFormat);
    m_window = std::make_unique<TF_Main>(nullptr, &settings);
    // Puts an entry into the list; with an empty one the menu would be disabled anyway.
    run(*m_window, QStringLiteral("open/ok"));
    const QMenu* recent = part<QMenu>(*m_window, "MenuRecent");
    QVERIFY(recent->isEnabled());
    setClipboard(kSample);
    ModalDriver driver;
    driver.then(ModalDriver::accept());
    action(*m_window, "A_Paste")->trigger();
    QVERIFY(m_window->workbook().isBusy());
    // Opening another file during the paste would start work on top of work, so the whole menu is
    // off until it ends.
    QVERIFY(!recent->isEnabled());
    QVERIFY(waitForWork(*m_window));
    QVERIFY(recent->isEnabled());
}

void TestMainWindow::clusterToggleWaitsForWork()
{
    run(*m_window, QStringLiteral("paste/ok"));
    run(*m_window, QStringLiteral("analyze"));
    const auto* toggle = part<QCheckBox>(*m_window, "HeatmapClusterOrder");
    // Checked before the save, so that the disabled state below can be put down to the work.
    QVERIFY(toggle->isEnabled());
    ModalDriver driver;
    driver.then(ModalDriver::chooseFile(QDir(m_dir.path()).filePath(QStringLiteral("while.csv"))));
    // A save counts as work like an import, though it does not change the table.
    action(*m_window, "A_SaveData")->trigger();
    QVERIFY(m_window->workbook().isBusy());
    QVERIFY(!toggle->isEnabled());
    QVERIFY(waitForWork(*m_window));
    QVERIFY(toggle->isEnabled());
}

void TestMainWindow::savePictures_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("svg");

    const QString png = QStringLiteral("PNG 画像 (*.png)");
    const QString svg = QStringLiteral("SVG 画像 (*.svg)");
    QTest::newRow("PNG") << png << QStringLiteral("matrix.png") << QStringLiteral("matrix.png") << false;
    QTest::newRow("SVG") << svg << QStringLiteral("matrix.svg") << QStringLiteral("matrix.svg") << true;
    // The kind chosen in the dialog supplies the missing suffix.
    QTest::newRow("SVG chosen, no suffix typed")
        << svg << QStringLiteral("matrix") << QStringLiteral("matrix.svg") << true;
    // Any suffix typed is kept, even one that names no picture format; the chosen kind then
    // decides what is written.
    QTest::newRow("SVG chosen, another suffix typed")
        << svg << QStringLiteral("matrix.v2") << QStringLiteral("matrix.v2") << true;
    // A typed suffix that does name a format outranks the chosen kind.
    QTest::newRow("PNG chosen, .svg typed")
        << png << QStringLiteral("matrix.svg") << QStringLiteral("matrix.svg") << true;
}

void TestMainWindow::savePictures()
{
    QFETCH(QString, filter);
    QFETCH(QString, typed);
    QFETCH(QString, name);
    QFETCH(bool, svg);

    run(*m_window, QStringLiteral("paste/ok"));
    run(*m_window, QStringLiteral("analyze"));
    const QString path = QDir(m_dir.path()).filePath(name);
    QFile::remove(path);
    ModalDriver driver;
    driver.then([&](QWidget* modal) {
        // Chosen in the kinds' list as a user does, which tells the window as well as the dialog.
        if (auto* kinds = modal->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            const int at = kinds->findText(filter);
            // Setting the index from code does not emit the signals of a user's choice, so they
            // are sent by hand afterwards.
            kinds->setCurrentIndex(at);
            emit kinds->activated(at);
            emit kinds->textActivated(filter);
        }
        // The name comes last, as it closes the dialog; a kind chosen after that would have no
        // effect.
        ModalDriver::chooseFile(QDir(m_dir.path()).filePath(typed))(modal);
    });
    action(*m_window, "A_SaveMatrix")->trigger();
    QVERIFY(waitForWork(*m_window));
    QVERIFY(driver.finished());
    QCOMPARE(driver.unexpected(), 0);
    // Three variables: two matrix rows of 200-pixel charts beside 100 pixels of names, 20 under them.
    const QSize whole(500, 420);
    // The size is 100 + 2 · 200 = 500 wide and 2 · 200 + 20 = 420 high. An SVG has no pixels to
    // count, so only its validity and its view box are compared.
    if (svg) {
        QSvgRenderer drawing(path);
        QVERIFY(drawing.isValid());
        QCOMPARE(drawing.viewBox(), QRect(QPoint(0, 0), whole));
    } else {
        const QImage picture(path);
        QCOMPARE(picture.size(), whole);
        // Each chart's frame, ticks and points are drawn, and the names beside them.
        const auto inked = [&](const QRect& box) {
            // Counts the clearly dark pixels in a box; pale shades from smoothed edges stay out.
            int dark = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    dark += qGray(picture.pixel(x, y)) < 160 ? 1 : 0;
            return dark;
        };
        // The charts form a triangle: one in the upper row, starting at x = 100 beside the names,
        // and two in the lower row, starting at y = 200.
        QVERIFY(inked(QRect(100, 0, 200, 200)) > 100);
        QVERIFY(inked(QRect(100, 200, 200, 200)) > 100);
        QVERIFY(inked(QRect(300, 200, 200, 200)) > 100);
        // The lower row runs from 200 to 399, so its name is looked for around its middle, at 300.
        QVERIFY(inked(QRect(0, 290, 100, 20)) > 10);
        // Above the diagonal nothing is drawn.
        QCOMPARE(inked(QRect(300, 0, 200, 200)), 0);
        // In the colours of the screen: the ground white, the points in their own colour.
        QCOMPARE(picture.pixel(0, 0), qRgb(255, 255, 255));
        int points = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 100; x < 300; ++x)
                points += picture.pixel(x, y) == rilo::pointColour().rgb() ? 1 : 0;
        QVERIFY(points > 0);
    }
}

void TestMainWindow::typedNameWithoutSuffixAsksBeforeReplacing()
{
    run(*m_window, QStringLiteral("paste/ok"));
    run(*m_window, QStringLiteral("analyze"));
    const QString kept = QDir(m_dir.path()).filePath(QStringLiteral("keep.csv"));
    {
        // The block closes the file, so its content is on the disk before the dialog looks for it.
        QFile old(kept);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("precious");
    }
    QString question;
    ModalDriver driver;
    driver.then([&](QWidget* modal) {
        // The dialog asks inside its own accept, where the driver's timer does not run: answered "No"
        // from a timer of its own, then the dialog is left.
        QTimer::singleShot(100, modal, [&question, modal] {
            // By then the question lies over the file dialog and is the active modal widget. If it
            // did not come, its text stays empty and the check on the question fails.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                question = box->text();
                box->button(QMessageBox::No)->click();
            }
            // After "No" the file dialog stays open. It is left in a later turn of the event loop,
            // when the question's own loop has ended.
            QTimer::singleShot(0, modal, [modal] { static_cast<QDialog*>(modal)->reject(); });
        });
        // Typed without a suffix: the dialog adds .csv, and only with it does the name meet the
        // existing file.
        ModalDriver::chooseFile(QDir(m_dir.path()).filePath(QStringLiteral("keep")))(modal);
    });
    action(*m_window, "A_SaveStatistics")->trigger();
    QVERIFY(waitForWork(*m_window));
    // The answers come from timers outside the driver, so the test waits until no modal window is
    // left before it looks at the result.
    QVERIFY(QTest::qWaitFor([&] { return !QApplication::activeModalWidget(); }, 5000));
    QVERIFY(driver.finished());
    QVERIFY2(question.contains(u"keep.csv"), qPrintable(question));
    QFile after(kept);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // The old content shows that the file was neither replaced nor emptied.
    QCOMPARE(after.readAll(), QByteArray("precious"));
}

void TestMainWindow::fullDiskLeavesNothing_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("rows");

    // The last part of a file is written only when it is closed: a small file is all last part. A
    // larger one goes to the disk in writes of its own, of which the one that meets the limit is
    // taken in part only.
    QTest::newRow("CSV") << QStringLiteral("A_SaveData") << QStringLiteral("data.csv") << 20 << 0;
    QTest::newRow("PNG") << QStringLiteral("A_SaveMatrix") << QStringLiteral("matrix.png") << 2000 << 0;
    QTest::newRow("SVG") << QStringLiteral("A_SaveMatrix") << QStringLiteral("matrix.svg") << 2000 << 0;
    QTest::newRow("large CSV") << QStringLiteral("A_SaveData") << QStringLiteral("data.csv") << 20000 << 2000;
    QTest::newRow("large PNG") << QStringLiteral("A_SaveMatrix") << QStringLiteral("matrix.png") << 20000
                               << 200;
    QTest::newRow("large SVG") << QStringLiteral("A_SaveMatrix") << QStringLiteral("matrix.svg") << 20000
                               << 200;
}

void TestMainWindow::fullDiskLeavesNothing()
{
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(int, limit);
    QFETCH(int, rows);

    if (rows == 0) {
        run(*m_window, QStringLiteral("paste/ok"));
    } else {
        QString table = QStringLiteral("a\tb\tc\td\te\tf\n");
        // Remainders give columns that vary but are the same in each run; row 3 is 3, 8, 9, 3, 9,
        // 10.
        for (int r = 0; r < rows; ++r)
            table += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                         .arg(r)
                         .arg(r * 7 % 13)
                         .arg(r * r % 31)
                         .arg(r % 5)
                         .arg(r * 3 % 17)
                         .arg(r * 11 % 23);
        setClipboard(table);
        // Pasted here and not through run, whose paste step always uses the sample.
        ModalDriver paste;
        paste.then(ModalDriver::accept());
        action(*m_window, "A_Paste")->trigger();
        QVERIFY(waitForWork(*m_window));
    }
    run(*m_window, QStringLiteral("analyze"));
    const QString path = QDir(m_dir.path()).filePath(name);
    QFile::remove(path);
    QString text;
    ModalDriver driver;
    driver.then(ModalDriver::chooseFile(path)).then([&](QWidget* modal) {
        // Closes whatever window comes, but takes a text only from a message box; with another
        // window the checks below fail instead of the test hanging.
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            text = box->text();
        modal->close();
    });
    // A file size limit fails the write as a full disk does (EFBIG instead of ENOSPC), for this process
    // only; the signal it sends would end the test.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = rlim_t(limit);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    action(*m_window, command.toLatin1().constData())->trigger();
    // Kept in a variable and checked later: a failing check returns at once and would leave the
    // limit in force for the rest of the run.
    const bool ended = waitForWork(*m_window);
    // Limit and signal are put back before any check, as the tests that follow write files too.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    QVERIFY(ended);
    QVERIFY(driver.finished());
    QVERIFY2(text.startsWith(QStringLiteral("ファイル %1 に保存できません。").arg(path)), qPrintable(text));
    // With the system's reason, as the disk gave it.
    QVERIFY2(text.trimmed().endsWith(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(text));
    QVERIFY(!QFileInfo::exists(path));
    // The pattern also finds files whose names merely begin with the target's, hidden ones
    // included, so a temporary file left beside it is noticed.
    QCOMPARE(QDir(m_dir.path()).entryList({name + u'*'}, QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(!m_window->statusBar()->currentMessage().contains(QStringLiteral("保存しました")));
}

void TestMainWindow::saveFailureLeavesNothing()
{
    run(*m_window, QStringLiteral("paste/ok"));
    // A missing folder makes the save fail before a byte is written, unlike the full disk, which
    // fails during writing.
    const QString folder = QDir(m_dir.path()).filePath(QStringLiteral("no-such-folder"));
    const QString path = QDir(folder).filePath(QStringLiteral("data.csv"));
    QString text;
    ModalDriver driver;
    driver.then(ModalDriver::chooseFile(path)).then([&](QWidget* modal) {
        text = qobject_cast<QMessageBox*>(modal)->text();
        qobject_cast<QMessageBox*>(modal)->accept();
    });
    action(*m_window, "A_SaveData")->trigger();
    QVERIFY(waitForWork(*m_window));
    QVERIFY(driver.finished());
    // Only the beginning is compared, since the system's reason follows it.
    QVERIFY2(text.startsWith(QStringLiteral("ファイル %1 に保存できません。").arg(path)), qPrintable(text));
    // The save must not create the folder for itself either.
    QVERIFY(!QFileInfo::exists(folder));
}

void TestMainWindow::saveCommandsFollowTheResults()
{
    // One digit for each command in the order listed, so "1000000" means that the data alone can
    // be saved.
    const auto enabled = [this] {
        QString states;
        for (const char* name : {"A_SaveData", "A_SaveStatistics", "A_SaveCovariance", "A_SaveCorrelation",
                                 "A_SavePairs", "A_SaveMatrix", "A_SaveHeatmap"})
            states += action(*m_window, name)->isEnabled() ? u'1' : u'0';
        return states;
    };
    // The data can be saved from the start, even though the table is still empty.
    QCOMPARE(enabled(), QStringLiteral("1000000"));
    run(*m_window, QStringLiteral("paste/ok"));
    QCOMPARE(enabled(), QStringLiteral("1000000"));
    run(*m_window, QStringLiteral("analyze"));
    QCOMPARE(enabled(), QStringLiteral("1111111"));
    run(*m_window, QStringLiteral("paste/ok"));
    // A new table makes the old results obsolete, so the six commands that save results are
    // disabled again.
    QCOMPARE(enabled(), QStringLiteral("1000000"));
}

void TestMainWindow::resultViewsFollowTheResultTabs_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("shown");

    QTest::newRow("start") << QStringList{} << false;
    QTest::newRow("analysed") << steps("paste/ok analyze") << true;
    QTest::newRow("analysed, then pasted") << steps("paste/ok analyze paste/ok") << false;
    // A failed analysis leaves the added views hidden like the other result tabs, although some
    // results were already written.
    QTest::newRow("analysis failed") << steps("paste/unparsable analyze/error") << false;
}

void TestMainWindow::resultViewsFollowTheResultTabs()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, shown);

    for (const QString& step : steps)
        run(*m_window, step);
    auto* tabs = part<QTabWidget>(*m_window, "pc");
    // After the five tabs of the rules, in this order.
    QStringList added;
    // The first five tabs are covered by startUp and viewState, so the loop begins at index 5.
    for (int i = 5; i < tabs->count(); ++i) {
        added << tabs->widget(i)->objectName() + u'=' + tabs->tabText(i);
        QCOMPARE(tabs->isTabVisible(i), shown);
    }
    QCOMPARE(added, (QStringList{QStringLiteral("tsPairs=ペア"), QStringLiteral("tsHeatmap=ヒートマップ")}));
    // Index 4 is the correlation tab; it must share the state of the added ones in every row.
    QCOMPARE(tabs->isTabVisible(4), shown);
}

void TestMainWindow::saveHeatmap_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("PNG") << QStringLiteral("heatmap.png");
    QTest::newRow("SVG") << QStringLiteral("heatmap.svg");
}

void TestMainWindow::saveHeatmap()
{
    QFETCH(QString, name);

    run(*m_window, QStringLiteral("paste/ok"));
    run(*m_window, QStringLiteral("analyze"));
    // Read after the analysis, when the heatmap has variables to draw; the saved picture must have
    // this full size, not that of the widget on the screen.
    const QSize whole = part<rilo::Heatmap>(*m_window, "heatmap")->pictureSize();
    QVERIFY(!whole.isEmpty());
    const QString path = QDir(m_dir.path()).filePath(name);
    QFile::remove(path);
    ModalDriver driver;
    driver.then(ModalDriver::chooseFile(path));
    action(*m_window, "A_SaveHeatmap")->trigger();
    QVERIFY(waitForWork(*m_window));
    QVERIFY(driver.finished());
    QCOMPARE(driver.unexpected(), 0);
    // The suffix of the name alone decides the format here, as no kind is chosen in the dialog.
    if (name.endsWith(u".svg")) {
        QSvgRenderer drawing(path);
        QVERIFY(drawing.isValid());
        QCOMPARE(drawing.viewBox(), QRect(QPoint(0, 0), whole));
    } else {
        QCOMPARE(QImage(path).size(), whole);
    }
}

void TestMainWindow::heatmapOfOneVariableIsNotSaved()
{
    setClipboard(QStringLiteral("x\n1\n2\n3\n"));
    {
        ModalDriver driver;
        driver.then(ModalDriver::accept());
        action(*m_window, "A_Paste")->trigger();
        QVERIFY(waitForWork(*m_window));
    }
    run(*m_window, QStringLiteral("analyze"));
    ModalDriver driver;
    // The one window to answer is the message: no file name is asked for when there is nothing to
    // save.
    driver.then(ModalDriver::accept());
    action(*m_window, "A_SaveHeatmap")->trigger();
    // Compared without waiting for work, since the message comes up during the trigger itself.
    QCOMPARE(driver.seen(),
             QStringList{QStringLiteral("QMessageBox|tst_mainwindow|保存するヒートマップがありません.")});
}

// The View menu's command fits the grid of the tab in front; a tab without a grid has none to fit.
void TestMainWindow::fitCommandFitsTheGridInFront()
{
    run(*m_window, QStringLiteral("paste/ok"));
    run(*m_window, QStringLiteral("analyze"));
    QAction* fit = action(*m_window, "A_FitColumns");
    auto* tabs = part<QTabWidget>(*m_window, "pc");
    for (const char* name : {"sgrid", "sg_std", "sg_kyo", "sg_sou", "sg_pair"}) {
        auto* grid = part<rilo::GridView>(*m_window, name);
        QWidget* page = grid;
        // indexOf gives -1 for a widget that is not itself a page, so the loop climbs from the
        // grid until it reaches the page that holds it.
        while (tabs->indexOf(page) < 0)
            page = page->parentWidget();
        tabs->setCurrentWidget(page);
        QVERIFY2(fit->isEnabled(), name);
        // The first fit is called directly to learn the right width. Widening by 40 pixels then
        // makes sure that the command has something to change.
        grid->fitColumnsToContents();
        const int fitted = grid->columnWidth(0);
        grid->setColumnWidth(0, fitted + 40);
        fit->trigger();
        QCOMPARE(grid->columnWidth(0), fitted);
    }
    // The scatter plots and the heatmap have no grid, so the command is disabled there instead of
    // fitting a hidden one.
    for (const char* page : {"ts2", "tsHeatmap"}) {
        tabs->setCurrentWidget(part<QWidget>(*m_window, page));
        QVERIFY2(!fit->isEnabled(), page);
    }
}

void TestMainWindow::errorCellToolTip_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("tip");

    // The tool tip repeats the text that could not be read as a number, which the marker in the
    // cell no longer shows.
    QTest::newRow("thousands separator") << QStringLiteral("1,234") << QStringLiteral("1,234");
    QTest::newRow("not available") << QStringLiteral("N/A") << QStringLiteral("N/A");
    QTest::newRow("spreadsheet error") << QStringLiteral("#DIV/0!") << QStringLiteral("#DIV/0!");
    QTest::newRow("full-width digit") << QStringLiteral("12３4") << QStringLiteral("12３4");
    // An empty cell has no text to repeat, so the tool tip says that it was empty.
    QTest::newRow("empty") << QString() << QStringLiteral("(空)");
}

void TestMainWindow::errorCellToolTip()
{
    QFETCH(QString, cell);
    QFETCH(QString, tip);

    // The cell under test is the first data cell; the other three are numbers, so the table has
    // exactly one marker.
    setClipboard(QStringLiteral("x\ty\n%1\t2\n3\t4").arg(cell));
    {
        ModalDriver driver;
        driver.then(ModalDriver::accept());
        action(*m_window, "A_Paste")->trigger();
        QVERIFY(waitForWork(*m_window));
    }
    auto* grid = part<rilo::GridView>(*m_window, "sgrid");
    // The grid has to be laid out and visible for the cell's rectangle and for a tool tip to mean
    // anything.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The cell itself and the copies say what the rules say; the tool tip tells what was there.
    QCOMPARE(grid->model()->data(grid->model()->index(0, 0)).toString(), QStringLiteral("#ERROR#"));
    const QRect box = grid->visualRect(grid->model()->index(0, 0));
    // The event needs the place twice, in the viewport's coordinates and in the screen's. It goes
    // to the viewport, where a Qt view receives its mouse and help events.
    QHelpEvent help(QEvent::ToolTip, box.center(), grid->viewport()->mapToGlobal(box.center()));
    QApplication::sendEvent(grid->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), tip);
    QVERIFY(m_window->statusText().endsWith(QStringLiteral("#ERROR# 1 個")));
    // A number beside it has no tool tip of its own.
    const QRect number = grid->visualRect(grid->model()->index(0, 1));
    QHelpEvent other(QEvent::ToolTip, number.center(), grid->viewport()->mapToGlobal(number.center()));
    QApplication::sendEvent(grid->viewport(), &other);
    // Waits, because a tool tip does not vanish at once when it is told to hide.
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestMainWindow::saveDetailChart()
{
    run(*m_window, QStringLiteral("paste/ok"));
    auto* chart = part<rilo::TF_Chart>(*m_window, "F_Chart");
    // Loaded and shown directly, without the modal call a click on a chart makes, so the save
    // dialog is the only window the driver has to answer. The pair is column 3 (z) against column
    // 1 (x).
    chart->loadPair(m_window->workbook().table(), 3, 1);
    chart->show();
    QVERIFY(QTest::qWaitForWindowExposed(chart));
    const QString path = QDir(m_dir.path()).filePath(QStringLiteral("chart.svg"));
    QFile::remove(path);
    ModalDriver driver;
    driver.then(ModalDriver::chooseFile(path));
    chart->saveAction()->trigger();
    // No wait for work here: the chart window's save is complete when the trigger returns.
    QVERIFY(driver.finished());
    QCOMPARE(driver.unexpected(), 0);
    QSvgRenderer drawing(path);
    QVERIFY(drawing.isValid());
    // The picture has the size of the chart, not that of the window around it.
    QCOMPARE(drawing.viewBox(), QRect(QPoint(0, 0), chart->chartSize()));
    chart->hide();
}

void TestMainWindow::pairListOpensItsPair()
{
    run(*m_window, QStringLiteral("paste/ok"));
    run(*m_window, QStringLiteral("analyze"));
    auto* page = part<rilo::PairListPage>(*m_window, "tsPairs");
    QCOMPARE(page->shownCount(), 3);
    // The strongest pairs first; the third is y against x.
    QCOMPARE(page->shownText().section(QStringLiteral("\r\n"), 3, 3), QStringLiteral("y\tx\t2\t1\t\t\t1"));
    QString headings;
    ModalDriver driver;
    // The headings are read while the chart window is open, since they tell which pair it was
    // opened for.
    driver.then([&](QWidget* modal) {
        auto* chart = qobject_cast<rilo::TF_Chart*>(modal);
        headings = chart->yHeading() + u'|' + chart->xHeading();
        chart->accept();
    });
    auto* tabs = part<QTabWidget>(*m_window, "pc");
    // The page must be in front before its grid can take the focus, and the key press goes by the
    // focus and the current row.
    tabs->setCurrentWidget(page);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    page->grid()->setFocus();
    page->grid()->setCurrentIndex(page->grid()->model()->index(2, 0));
    QTest::keyClick(page->grid(), Qt::Key_Return);
    QVERIFY(waitForWork(*m_window));
    QVERIFY(driver.finished());
    QCOMPARE(headings, QStringLiteral("y|x"));
}

#include "tst_mainwindow.moc"
