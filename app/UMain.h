#pragma once

#include "table/Import.h"
#include "table/TextGrid.h"

#include <QMainWindow>

class QAction;
class QFileDialog;
class QLabel;
class QMenuBar;
class QTabWidget;
class QToolBar;

namespace rilo {

class ApplicationEvents;
class GridView;
class PlotArea;
class SmallChart;
class TF_Chart;
class TOkDlg;
class TableModel;

// The main window: it owns the data table and the three result tables, shows them in five tabs,
// and carries the commands Open, Paste, Analyze and the three Copy commands. Which result tabs show
// and whether Analyze is enabled follow from the commands that ran.
class TF_Main final : public QMainWindow
{
    Q_OBJECT

public:
    // Builds the window with only the Data tab showing and Analyze disabled, then the options dialog
    // and the detail chart window, which live as long as this window.
    explicit TF_Main(QWidget* parent = nullptr);
    ~TF_Main() override;

    // Reads, decodes and imports the file with the delimiter ',' and replaces the data table with the
    // result; no dialog is shown and the tabs are left as they are. Throws Failure, the data table
    // left as it was, when the file cannot be read or decoded.
    void importFile(const QString& path, const ImportOptions& options);

    // The Open command from the options dialog on, for a file dropped on the window.
    void openDroppedFile(const QString& path);

    // The file choosing and importing of the Open command; throws Failure.
    void openfile();

    // Puts the text of a result grid on the clipboard.
    void CopyClipBoard(const TextGrid& grid);

    // A click on a small chart: the detail chart of its pair, shown modally.
    void ChartClick(SmallChart* sender);

    const TextGrid& data() const { return m_data; }
    const TextGrid& statistics() const { return m_std; }
    const TextGrid& covariance() const { return m_kyo; }
    const TextGrid& correlation() const { return m_sou; }

    // The size and error-marker count of the data table, as the status bar shows it after an import.
    static QString importSummary(const TextGrid& data);
    QString statusText() const;

    // Commands.
    QAction* A_Open;
    QAction* A_Paste;
    QAction* A_Analyze;
    QAction* A_CopyStd;
    QAction* A_CopyKyo;
    QAction* A_CopySou;

    // Controls.
    QMenuBar* ActionMainMenuBar1;
    QTabWidget* pc;
    QWidget* ts1;
    QWidget* ts2;
    QWidget* ts3;
    QWidget* ts4;
    QWidget* ts5;
    GridView* sgrid;
    PlotArea* sbox;
    QToolBar* ActionToolBar1;
    QToolBar* ActionToolBar2;
    QToolBar* ActionToolBar3;
    GridView* sg_std;
    GridView* sg_kyo;
    GridView* sg_sou;
    QFileDialog* ODialog;
    ApplicationEvents* ApplicationEvents1;

    // The secondary windows.
    TOkDlg* OkDlg;
    TF_Chart* F_Chart;

public slots:
    void A_OpenExecute();
    void A_PasteExecute();
    void A_AnalyzeExecute();
    void A_CopyStdExecute();
    void A_CopyKyoExecute();
    void A_CopySouExecute();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate();
    void buildMenus();
    QWidget* buildResultTab(const QString& name, QToolBar*& toolBar, const QString& toolBarName,
                            QAction* copy, GridView*& grid, const QString& gridName, TableModel*& model,
                            TextGrid& table);
    void ApplicationEvents1Message(QObject* target, QEvent* event);
    // Data tab selected, result tabs hidden, Analyze enabled: the view after every import command.
    void showDataView();
    void assignData(TextGrid&& grid);

    TextGrid m_data;
    TextGrid m_std;
    TextGrid m_kyo;
    TextGrid m_sou;
    TableModel* m_dataModel = nullptr;
    TableModel* m_stdModel = nullptr;
    TableModel* m_kyoModel = nullptr;
    TableModel* m_souModel = nullptr;
    QLabel* m_summary = nullptr;
};

} // namespace rilo
