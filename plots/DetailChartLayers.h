#pragma once

#include <QGraphicsItem>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QStaticText>

#include <cstddef>
#include <utility>
#include <vector>

class QChart;

namespace rilo {

class DetailChartView;
struct DetailPoints;

// The part of the chart the points are drawn in and the value ranges it shows.
struct PlotWindow
{
    QRectF plot;
    double minX = 0;
    double maxX = 1;
    double minY = 0;
    double maxY = 1;

    bool isValid() const;
    bool contains(double x, double y) const;
    // Chart coordinates of a value position.
    QPointF position(double x, double y) const;
    // The stretch [first, last) of the x-sorted points whose x lies in [low, high].
    static std::pair<std::size_t, std::size_t> stretch(const DetailPoints& points, double low, double high);

    bool operator==(const PlotWindow&) const = default;
};

// The points of the detail chart, painted from the view's arrays: into a picture of the plot area at
// the device's pixel density (kept until the view or the points change, so that a repaint without a
// change costs one image copy), or as shapes into drawings (SVG) while there are few enough to stay small.
class DetailPointLayer final : public QGraphicsItem
{
public:
    DetailPointLayer(QChart* chart, const DetailChartView& view);

    // The points, the ranges or the plot area changed: the picture is made again at the next paint.
    void invalidate();
    // Drops the picture.
    void release();
    std::size_t cacheBytes() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QImage render(const PlotWindow& window, const QRect& deviceRect, QPointF deviceOrigin, double scale) const;

    QChart* m_chart;
    const DetailChartView& m_view;
    QImage m_cache;
    // What the picture shows: the window, where it sits in device pixels, and their scale.
    PlotWindow m_cacheWindow;
    QRectF m_cacheDevice;
    double m_cacheScale = 0;
};

// The labels beside the points and the equation of the fitted line, over everything else of the plot.
// Labels are placed greedily in the points' x order: a label is drawn only when it lies wholly inside the
// plot area and overlaps no label drawn before it (nor the equation), and none while more points than the
// view's limit are in view.
class DetailLabelLayer final : public QGraphicsItem
{
public:
    DetailLabelLayer(QChart* chart, const DetailChartView& view);

    void setFont(const QFont& font);
    // The labels are placed again at the next paint; pointsChanged also forgets the prepared texts.
    void invalidate();
    void pointsChanged();
    void release();
    std::size_t cacheBytes() const;

    // The rectangles of the labels placed for the current view, placing them first when needed.
    std::vector<QRectF> placedRects();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    struct Placed
    {
        QRectF rect;
        std::size_t point;
    };
    void place();
    QRectF equationRect(const QRectF& plot, const QString& equation) const;
    const QStaticText& text(std::size_t point);

    QChart* m_chart;
    const DetailChartView& m_view;
    QFont m_font;
    QFont m_equationFont;
    bool m_placed = false;
    std::vector<Placed> m_labels;
    // Prepared texts by data row, for the labels in view; forgotten when it grows past a few views' worth.
    QHash<int, QStaticText> m_texts;
};

} // namespace rilo
