#pragma once

#include "core/Releaser.h"
#include "plots/ChartImageCache.h"
#include "plots/CreateChart.h"
#include "plots/PictureTask.h"
#include "plots/ScatterMatrix.h"

#include <QThreadPool>
#include <QWidget>

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

class QScrollArea;

namespace rilo {

class GridSource;
class PairPoints;

// One part of the matrix as painted: a row label, a chart or a bottom label, with its box.
struct MatrixItem
{
    enum class Kind { RowLabel, Chart, BottomLabel };
    Kind kind = Kind::Chart;
    // Charts: the index in pair order; -1 for labels.
    int chart = -1;
    // Charts and bottom labels: the variable across; charts and row labels: the variable up.
    int xColumn = 0;
    int yColumn = 0;
    QRect rect;
    // Labels: the heading they show.
    QString text;
};

// The scatter-plot matrix as one widget over the whole viewport of its scroll box: it paints only the
// charts and labels in view, reading each chart's points when it paints it and keeping the pictures of
// the charts painted last within a budget of bytes, so nothing of it grows with the number of pairs.
// The row names stay along the left edge and the column names along the bottom edge while the charts
// scroll under them. A left click or Enter on a chart asks for that pair's detail chart; Tab moves a
// focus frame from chart to chart; the arrow, page and Home/End keys scroll.
class MatrixCanvas final : public QWidget
{
    Q_OBJECT

public:
    // Lays itself over the viewport of host and drives host's scroll bars; host must not hold a widget
    // of its own and must outlive this canvas (it is its parent's parent).
    explicit MatrixCanvas(QScrollArea& host);
    ~MatrixCanvas() override;

    // Shows the prepared matrix, replacing the previous one, scrolled to its start; quick whatever the
    // number of pairs.
    void install(MatrixData data);
    // Empties the plot area.
    void clear();
    const MatrixData& data() const { return m_data; }
    const MatrixLayout& layout() const { return m_layout; }
    int chartCount() const { return m_data.chartsLaidOut; }

    // The grid whose text each chart's tool tip and corner quote for its pair (the cell of slot + 1 and
    // row pos), read when shown; none for the charts' own coefficient.
    void setCorrelation(std::shared_ptr<const GridSource> correlationGrid);
    // Whether each chart shows its coefficient in a corner; on from the start.
    void setCoefficientShown(bool shown);
    bool coefficientShown() const { return m_coefficientShown; }

    // The part of the matrix the viewport starts at.
    QPoint scrollOffset() const;
    // The items meeting an area of the matrix, in build order, at their places in the matrix.
    std::vector<MatrixItem> itemsIn(const QRect& matrixArea) const;
    // The items in view as they are painted, in this widget's coordinates: the labels held along the
    // left and bottom edges, the charts under them where they are not covered.
    std::vector<MatrixItem> visibleItems() const;

    // The chart under a point of this widget (not under a label band); -1 when none.
    int chartAt(QPoint point) const;
    MatrixLayout::ChartPlace place(int chart) const { return m_layout.place(chart); }
    // The points a chart shows, read from the columns now.
    PairPoints pointsOf(int chart) const;
    // The pair ("Y × X"), the number of points and the coefficient: the correlation grid's text when it
    // holds one, else the coefficient of the chart's own points.
    QString toolTipText(int chart) const;
    // What the tool tip shows at a point: a chart's text, a label's full heading, or nothing.
    QString toolTipAt(QPoint point) const;

    // The chart with the keyboard focus frame; -1 when none. Setting it scrolls it into view.
    int focusedChart() const { return m_focused; }
    void setFocusedChart(int chart);
    // Asks for the chart's detail chart, as a click does.
    void activateChart(int chart);

    // The whole matrix as one picture, at 1:1: its size, and the painting of it into any device (an
    // image, an SVG generator) from the device's origin. Both throw Failure when there is no matrix or
    // it is too large for one picture.
    static constexpr int kMaxPictureSide = 16384;
    QSize pictureSize() const;
    void paintPicture(QPainter& painter) const;
    // The same, to be painted on another thread while this canvas goes on (and throwing as they do).
    PictureTask picture() const;

    ChartImageCache& imageCache() { return m_cache; }
    const ChartImageCache& imageCache() const { return m_cache; }

    // Charts of more rows than this are drawn on other threads, so that the window keeps answering while
    // a matrix of a million rows comes into view; until a picture is ready its place shows an empty chart.
    static constexpr int kBackgroundRows = 50000;
    // Whether the chart's picture is being drawn on another thread.
    bool isDrawing(int chart) const { return m_drawing.count(chart) != 0; }

signals:
    void chartActivated(int xColumn, int yColumn);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Where the frozen bands are in this widget: the row names' band is always the left strip; the
    // column names' band top is -1 when it is not shown.
    int bottomBandTop() const;
    bool leftBandFrozen() const;
    QRect chartArea() const;
    void updateScrollRanges();
    void scrollIntoView(const QRect& matrixRect);
    int firstChartIn(const QRect& matrixArea, bool last) const;
    int endRowOf(int chart) const;
    QString coefficientText(int chart) const;
    QImage chartImage(int chart, qreal dpr) const;
    // Starts drawing the picture on another thread unless that is under way already.
    void drawInBackground(int chart, qreal dpr) const;
    void pictureDrawn(int generation, int chart, const QImage& image);
    // Forgets the drawing that has not started yet: the charts it was for may be out of view by now.
    void dropWaitingDrawings();
    void paintChart(QPainter& painter, const MatrixItem& item, const QRect& target, qreal dpr) const;
    // The coefficient a chart's corner shows, shortened; empty when the corners are hidden.
    QString cornerText(int chart) const;

    // Declared first so that it goes last, after everything it may still hold was handed to it.
    Releaser m_releaser;
    QScrollArea& m_host;
    QWidget* m_viewport;
    MatrixData m_data;
    MatrixLayout m_layout{0};
    std::shared_ptr<const GridSource> m_correlation;
    bool m_coefficientShown = true;
    int m_focused = -1;
    int m_pressed = -1;
    // Filled while painting, which is logically const.
    mutable ChartImageCache m_cache;
    // The pictures being drawn on other threads, with whether their drawing has started; drawings made
    // for an earlier matrix (an earlier generation) are thrown away when they arrive.
    mutable QThreadPool m_drawers;
    mutable std::unordered_map<int, std::shared_ptr<std::atomic<bool>>> m_drawing;
    int m_generation = 0;
};

} // namespace rilo
