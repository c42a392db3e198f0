#pragma once

#include "analysis/PairPoints.h"

#include <QChartView>
#include <QString>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QLineSeries;
class QRubberBand;
class QScatterSeries;
class QValueAxis;

namespace rilo {

class DetailLabelLayer;
class DetailPointLayer;
class TextGrid;
struct PlotWindow;

// The equation of a fitted line as the chart writes it: "y = 1.23 + 0.456x　R² = 0.789", each number
// in three significant digits, a negative term with the minus sign "−", the R² part left out when y has
// no spread.
QString fitEquationText(const LinearFit& fit);

// A number to three significant digits in the program's number text ("0.456", "1.23E-5", "12300").
QString shortNumberText(long double value);

// The large scatter chart of one pair: Qt Charts draws the frame, the axes, the title and the fitted
// line; the points and their labels are painted by layers of its own, so that a million points cost
// one pass over two arrays instead of a graphics item each. Mouse gestures: left-drag to the right
// zooms into the rectangle, left-drag to the left undoes the zoom, right-drag pans, the wheel scrolls
// the vertical axis, and hovering over a point shows its label and values.
class DetailChartView final : public QChartView
{
    Q_OBJECT

public:
    // Labels are drawn only while at most this many points are in view: more could not be read.
    static constexpr std::size_t kMaxLabelledPoints = 2000;

    explicit DetailChartView(QWidget* parent = nullptr);
    ~DetailChartView() override;

    // Installs a pair read by readDetailPoints; labels holds the row labels in column 0 (the table the
    // points were read from, or rowLabels of it). Cheap: the arrays are taken over, nothing is copied.
    void setPoints(DetailPoints points, std::shared_ptr<const TextGrid> labels);
    // Frees the points, the label table and every cache; the chart is empty afterwards.
    void clear();

    // The fonts of the title, the axes and the labels, from the window's font.
    void setChartFont(const QFont& font);

    const DetailPoints& points() const { return m_points; }
    // The label of point i (in x order) as the table holds it.
    QString label(std::size_t i) const;
    // The same as the chart shows it: at most kShownCharacters characters, then "…" (a cell may hold
    // megabytes). Forty wide characters still fit a tool tip on the screen, whose lines do not wrap.
    QString shownLabel(std::size_t i) const;
    static constexpr qsizetype kShownCharacters = 40;

    QChart* detailChart() const { return m_chart; }
    // The series that carries the look of the points and the axes they are drawn on.
    QScatterSeries* series() const { return m_series; }
    QLineSeries* fitLine() const { return m_fitLine; }
    QValueAxis* axisX() const { return m_axisX; }
    QValueAxis* axisY() const { return m_axisY; }

    // Back to the ranges of the whole pair, undoing every zoom, pan and wheel scroll.
    void resetZoom();

    void setFitLineVisible(bool visible);
    bool isFitLineVisible() const;
    // The least-squares line of the points; none for fewer than two points or no spread across.
    const std::optional<LinearFit>& fit() const { return m_fit; }
    // The equation shown in the plot: empty while the line is off or there is none.
    QString fitEquation() const;

    // The tool tip of the points at a value position: their labels and both values; empty when none.
    QString pointToolTip(double x, double y) const;
    // The tool tip of the point drawn nearest to a position of the viewport, within reach of the mouse.
    QString toolTipAt(const QPoint& viewportPos) const;

    // The plot area and the ranges shown now.
    PlotWindow plotWindow() const;
    // How many points lie inside the visible ranges.
    std::size_t pointsInView() const;
    // The rectangles (chart coordinates) of the labels the last paint drew.
    std::vector<QRectF> drawnLabelRects() const;

    // Paints the chart as it is shown (current size, current zoom) into any device, at the painter's
    // origin: a QImage for a picture, a QSvgGenerator for a drawing.
    void paintChart(QPainter& painter);
    // The chart as shown, as a picture at the screen's pixel density.
    QImage chartImage();

    // Bytes held for the points, their pictures and their labels.
    std::size_t memoryBytes() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // A mouse resting on a point shows its tool tip.
    bool viewportEvent(QEvent* event) override;

private:
    // Point i's cell in the label table, empty when it has none.
    std::string_view labelCell(std::size_t i) const;
    void buildChart();
    void updateFitLine();
    QPointF toValue(const QPoint& viewportPos) const;
    void zoomInto(const QRect& rect);
    void pan(const QPoint& delta);
    void viewChanged();

    QChart* m_chart = nullptr;
    QScatterSeries* m_series = nullptr;
    QLineSeries* m_fitLine = nullptr;
    QValueAxis* m_axisX = nullptr;
    QValueAxis* m_axisY = nullptr;
    DetailPointLayer* m_pointLayer = nullptr;
    DetailLabelLayer* m_labelLayer = nullptr;
    QRubberBand* m_band = nullptr;

    DetailPoints m_points;
    std::shared_ptr<const TextGrid> m_labels;
    std::optional<LinearFit> m_fit;
    double m_homeXLow = 0;
    double m_homeXHigh = 1;
    double m_homeYLow = 0;
    double m_homeYHigh = 1;

    QPoint m_origin;
    QPoint m_last;
    bool m_zooming = false;
    bool m_panning = false;
};

} // namespace rilo
