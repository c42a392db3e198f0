#pragma once

#include <QDialog>
#include <QString>

#include <vector>

class QAction;
class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QToolBar;
class QValueAxis;

namespace rilo {

class DetailChartView;
class PointLabels;
class TextGrid;

// The detail chart window: one pair of variables as a large scatter chart with every point labelled.
class TF_Chart final : public QDialog
{
    Q_OBJECT

public:
    explicit TF_Chart(QWidget* parent = nullptr);
    ~TF_Chart() override;

    // Replaces the points and axis titles with the pair (x column, y column) read from the data table
    // now; throws Failure when a cell does not parse, before anything is shown.
    void loadPair(const TextGrid& data, int xColumn, int yColumn);

    // One point as the chart holds it: sorted by x, equal x values in the order they were added.
    struct Point
    {
        double x = 0;
        double y = 0;
        QString label;
    };
    const std::vector<Point>& points() const { return m_points; }
    // The headings of the pair shown, as the axis titles name them.
    const QString& xHeading() const { return m_xHeading; }
    const QString& yHeading() const { return m_yHeading; }

    QChart* chart() const { return m_chart; }
    QChartView* chartView() const;
    QScatterSeries* series() const { return m_series; }
    QLineSeries* fitLine() const { return m_fitLine; }
    QValueAxis* axisX() const { return m_axisX; }
    QValueAxis* axisY() const { return m_axisY; }
    QToolBar* toolBar() const { return m_toolBar; }
    QAction* copyAction() const { return m_copy; }
    QAction* closeAction() const { return m_close; }
    QAction* lineAction() const { return m_line; }

    // The tool tip of the points at a value position: their labels and both values.
    QString pointToolTip(double x, double y) const;

    // Back to the ranges of the whole pair, undoing every zoom, pan and wheel scroll.
    void resetZoom();

public slots:
    void A_CopyExecute();
    void Action2Execute();
    void A_LineExecute(bool checked);

protected:
    // The frame's close button and Escape close the window as the close command does.
    void reject() override;

private:
    void buildToolBar();
    void buildChart();
    void updateFitLine();

    QToolBar* m_toolBar = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_close = nullptr;
    QAction* m_line = nullptr;
    QChart* m_chart = nullptr;
    QScatterSeries* m_series = nullptr;
    QLineSeries* m_fitLine = nullptr;
    QValueAxis* m_axisX = nullptr;
    QValueAxis* m_axisY = nullptr;
    DetailChartView* m_view = nullptr;
    PointLabels* m_labels = nullptr;
    std::vector<Point> m_points;
    QString m_xHeading;
    QString m_yHeading;
    double m_homeXLow = 0;
    double m_homeXHigh = 1;
    double m_homeYLow = 0;
    double m_homeYHigh = 1;
};

} // namespace rilo
