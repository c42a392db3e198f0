#pragma once

#include "analysis/PairPoints.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <memory>
#include <optional>

class QAction;
class QChart;
class QLineSeries;
class QPainter;
class QScatterSeries;
class QToolBar;
class QValueAxis;

namespace rilo {

class DetailChartView;
class TextGrid;

// The detail chart window: one pair of variables as a large scatter chart with its points labelled.
class TF_Chart final : public QDialog
{
    Q_OBJECT

public:
    explicit TF_Chart(QWidget* parent = nullptr);
    ~TF_Chart() override;

    // Shows a pair read by readDetailPoints (on any thread) from the table labels points into: the
    // snapshot the points were read from, or rowLabels of it. Fast enough for the window's thread.
    void setPoints(DetailPoints points, std::shared_ptr<const TextGrid> labels);

    // Both steps at once, on this thread: replaces the points and axis titles with the pair (x column,
    // y column) read from the data table now; throws Failure when a cell does not parse, before anything
    // changes.
    void loadPair(const TextGrid& data, int xColumn, int yColumn);
    void loadPair(std::shared_ptr<const TextGrid> data, int xColumn, int yColumn);

    // The points shown, sorted by x with equal x values in row order, and each one's label.
    const DetailPoints& points() const;
    QString pointLabel(std::size_t i) const;
    // The headings of the pair shown, as the axis titles name them.
    const QString& xHeading() const;
    const QString& yHeading() const;

    DetailChartView* chartView() const { return m_view; }
    QChart* chart() const;
    QScatterSeries* series() const;
    QLineSeries* fitLine() const;
    QValueAxis* axisX() const;
    QValueAxis* axisY() const;
    QToolBar* toolBar() const { return m_toolBar; }
    QAction* copyAction() const { return m_copy; }
    QAction* closeAction() const { return m_close; }
    QAction* lineAction() const { return m_line; }
    // Saving the chart as a picture: the window asks, whoever owns the files answers.
    QAction* saveAction() const { return m_save; }

    // The tool tip of the points at a value position: their labels and both values.
    QString pointToolTip(double x, double y) const;

    // Back to the ranges of the whole pair, undoing every zoom, pan and wheel scroll.
    void resetZoom();

    // The chart as shown (its current size and zoom) painted into any device at the painter's origin:
    // a QImage of chartSize() for a picture, a QSvgGenerator of that size for a drawing.
    QSize chartSize() const;
    void paintChart(QPainter& painter);

signals:
    void saveRequested();

public slots:
    void A_CopyExecute();
    void Action2Execute();
    void A_LineExecute(bool checked);

protected:
    // The frame's close button and Escape close the window as the close command does.
    void reject() override;
    // A closed window gives its points and pictures back; each opening installs a pair anew.
    void hideEvent(QHideEvent* event) override;
    // The first opening is centred on the main window, as dialogs are; every later one goes where the
    // window was last closed (its size stays by itself).
    void showEvent(QShowEvent* event) override;

private:
    void buildToolBar();

    QToolBar* m_toolBar = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_close = nullptr;
    QAction* m_line = nullptr;
    QAction* m_save = nullptr;
    DetailChartView* m_view = nullptr;
    std::optional<QPoint> m_place;
};

} // namespace rilo
