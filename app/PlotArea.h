#pragma once

#include "plots/PictureTask.h"
#include "plots/WheelScroll.h"

#include <QScrollArea>

#include <memory>

namespace rilo {

class GridSource;
class MatrixCanvas;
struct MatrixData;

// The scroll box of the scatter-plot matrix: the matrix canvas over its viewport, and the wheel rule
// of the plot area with its state. The wheel is handled once, application-wide, through
// ApplicationEvents1Message; this box itself never scrolls on the wheel, so one wheel step moves the
// matrix exactly once.
class PlotArea final : public QScrollArea
{
    Q_OBJECT

public:
    explicit PlotArea(QWidget* parent = nullptr);
    ~PlotArea() override;

    MatrixCanvas& matrix() const { return *m_matrix; }

    // Shows a matrix made by prepareMatrix (on any thread), replacing the one shown; quick whatever the
    // number of pairs. An empty one empties the plot area.
    void installMatrix(MatrixData data);
    // The grid whose text the charts quote for their pairs (tool tips, the coefficient corner).
    void setCorrelation(std::shared_ptr<const GridSource> correlationGrid);
    // Whether each chart shows its coefficient in a corner (on from the start).
    void setCoefficientShown(bool shown);

    // The whole matrix as one picture at 1:1, to be painted on another thread (throws Failure when there
    // is no matrix or it is too large for one picture).
    PictureTask picture() const;

    // The wheel rule, for every event the application filter sees (see WheelScroll).
    bool ApplicationEvents1Message(const QWidget* mainWindow, QObject* target, QEvent* event);

signals:
    // A click on a chart, or Enter on the focused one: the pair whose detail chart is asked for.
    void chartActivated(int xColumn, int yColumn);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    MatrixCanvas* m_matrix = nullptr;
    WheelScroll m_wheel;
};

} // namespace rilo
