#include "app/UChart.h"

#include "plots/ChartDrawing.h"
#include "app/Look.h"
#include "analysis/NumberText.h"
#include "table/TextGrid.h"

#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QCursor>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScatterSeries>
#include <QScopeGuard>
#include <QStaticText>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace rilo {

namespace {

constexpr qreal kMarkerSize = 5.0;
// Share of the data's span added on each side, so that points on the edge are drawn whole.
constexpr double kRangePadding = 0.03;
// Share of the vertical range one wheel notch scrolls.
constexpr double kWheelShare = 0.03;
// Drags shorter than this are clicks, not zooms.
constexpr int kMinDrag = 4;

std::string_view cellOrEmpty(const TextGrid& data, int col, int row)
{
    if (col < 0 || col >= data.colCount() || row < 0 || row >= data.rowCount())
        return {};
    return data.cellUtf8(col, row);
}

bool isMarker(const TextGrid& data, int col, int row)
{
    return cellOrEmpty(data, col, row) == TextGrid::kErrorMarker;
}

QString valueText(double v)
{
    return QString::fromStdString(formatNumber(static_cast<long double>(v)));
}

// Tool tips guess whether a text is markup; escaped, every label shows as it is written.
QString asRichText(const QString& plain)
{
    return QStringLiteral("<p style='white-space:pre'>%1</p>")
        .arg(plain.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
}

// Qt Charts makes an item per tick as soon as the range or the interval changes, so the interval is
// changed on the side that never asks for more than a handful of ticks in between.
void setAxisRange(QValueAxis* axis, double low, double high)
{
    const double interval = niceStep(high - low, 8);
    if (interval > axis->tickInterval()) {
        axis->setTickInterval(interval);
        axis->setRange(low, high);
    } else {
        axis->setRange(low, high);
        axis->setTickInterval(interval);
    }
}

AxisRange paddedRange(double min, double max)
{
    const AxisRange range = autoRange(min, max);
    const double pad = (range.high - range.low) * kRangePadding;
    return {range.low - pad, range.high + pad};
}

// The picture of a point: a circle reaching two pixels to each side of it, drawn at twice the size so that
// it stays round on dense screens.
QImage markerImage()
{
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pointColour().darker(140), 1.5));
    p.setBrush(pointColour());
    p.drawEllipse(QRectF(0.75, 0.75, 8.5, 8.5));
    return image;
}

// The three pictures of the tool bar, drawn here so that the window needs no files: copy, the fitted
// line, close.
QIcon toolIcon(int index)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x30, 0x40, 0x60);
    switch (index) {
    case 0: // two sheets, one over the other
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(0xe8, 0xee, 0xf8));
        p.drawRect(QRectF(1.5, 1.5, 8, 10));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.5, 4.5, 8, 10));
        p.drawLine(QPointF(7.5, 8), QPointF(11.5, 8));
        p.drawLine(QPointF(7.5, 11), QPointF(11.5, 11));
        break;
    case 1: // scattered dots and the line through them
        p.setPen(Qt::NoPen);
        p.setBrush(pointColour());
        for (const QPointF& dot :
             {QPointF(3, 12), QPointF(6, 9.5), QPointF(8, 10), QPointF(10, 6), QPointF(13, 4)})
            p.drawEllipse(dot, 1.5, 1.5);
        p.setPen(QPen(QColor(0xc0, 0x30, 0x30), 1.5));
        p.drawLine(QPointF(1.5, 14), QPointF(14.5, 2.5));
        break;
    default: // a cross in a frame
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(0xf8, 0xe8, 0xe8));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
        p.setPen(QPen(QColor(0xb0, 0x20, 0x20), 2));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
        break;
    }
    return QIcon(pixmap);
}

} // namespace

// The observation labels beside the points, drawn over the chart: Qt Charts has no text per point, so
// the labels of the points inside the visible ranges are painted here, each prepared once.
class PointLabels final : public QGraphicsItem
{
public:
    PointLabels(QChart* chart, QValueAxis* axisX, QValueAxis* axisY,
                const std::vector<TF_Chart::Point>& points)
        : QGraphicsItem(chart), m_chart(chart), m_axisX(axisX), m_axisY(axisY), m_points(points)
    {
        setZValue(100);
        setAcceptedMouseButtons(Qt::NoButton);
        setAcceptHoverEvents(false);
    }

    void pointsChanged()
    {
        m_texts.assign(m_points.size(), QStaticText());
        m_prepared.assign(m_points.size(), false);
        update();
    }

    void geometryChanged()
    {
        prepareGeometryChange();
        update();
    }

    void setFont(const QFont& font)
    {
        m_font = font;
        m_prepared.assign(m_points.size(), false);
        update();
    }

    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_chart->size()); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const QRectF plot = m_chart->plotArea();
        const double minX = m_axisX->min();
        const double maxX = m_axisX->max();
        const double minY = m_axisY->min();
        const double maxY = m_axisY->max();
        if (plot.isEmpty() || !(maxX > minX) || !(maxY > minY))
            return;
        painter->setClipRect(boundingRect());
        painter->setFont(m_font);
        painter->setPen(QColor(0x20, 0x20, 0x20));
        const double sx = plot.width() / (maxX - minX);
        const double sy = plot.height() / (maxY - minY);
        // The points are sorted by x, so the visible ones lie in one stretch.
        const auto first = std::lower_bound(m_points.begin(), m_points.end(), minX,
                                            [](const TF_Chart::Point& p, double x) { return p.x < x; });
        for (auto it = first; it != m_points.end() && it->x <= maxX; ++it) {
            if (it->y < minY || it->y > maxY || it->label.isEmpty())
                continue;
            const auto i = static_cast<std::size_t>(it - m_points.begin());
            if (!m_prepared[i]) {
                m_texts[i].setText(it->label);
                m_texts[i].setTextFormat(Qt::PlainText);
                m_texts[i].setPerformanceHint(QStaticText::AggressiveCaching);
                m_texts[i].prepare(QTransform(), m_font);
                m_prepared[i] = true;
            }
            const double px = plot.left() + (it->x - minX) * sx;
            const double py = plot.bottom() - (it->y - minY) * sy;
            const QSizeF size = m_texts[i].size();
            painter->drawStaticText(QPointF(px - size.width() / 2, py - kMarkerSize / 2 - 2 - size.height()),
                                    m_texts[i]);
        }
    }

private:
    QChart* m_chart;
    QValueAxis* m_axisX;
    QValueAxis* m_axisY;
    const std::vector<TF_Chart::Point>& m_points;
    QFont m_font;
    std::vector<QStaticText> m_texts;
    std::vector<bool> m_prepared;
};

// The chart view with the mouse gestures of the detail chart: left-drag to the right zooms into the
// rectangle, left-drag to the left undoes the zoom, right-drag pans, the wheel scrolls the vertical axis.
class DetailChartView final : public QChartView
{
public:
    DetailChartView(QChart* chart, TF_Chart* owner) : QChartView(chart, owner), m_owner(owner)
    {
        setRubberBand(QChartView::NoRubberBand);
        setRenderHint(QPainter::Antialiasing);
        setRenderHint(QPainter::SmoothPixmapTransform);
        m_band = new QRubberBand(QRubberBand::Rectangle, this);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        const QPoint pos = event->position().toPoint();
        if (event->button() == Qt::LeftButton && !m_panning) {
            m_zooming = true;
            m_origin = pos;
            m_band->setGeometry(QRect(pos, QSize()));
            m_band->show();
            event->accept();
            return;
        }
        if (event->button() == Qt::RightButton && !m_zooming) {
            m_panning = true;
            m_last = pos;
            setCursor(Qt::ClosedHandCursor);
            event->accept();
            return;
        }
        QChartView::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QPoint pos = event->position().toPoint();
        if (m_zooming)
            m_band->setGeometry(QRect(m_origin, pos).normalized());
        if (m_panning) {
            pan(pos - m_last);
            m_last = pos;
        }
        // The base class delivers the hover that shows a point's tool tip.
        QChartView::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const QPoint pos = event->position().toPoint();
        if (event->button() == Qt::LeftButton && m_zooming) {
            m_zooming = false;
            m_band->hide();
            if (pos.x() - m_origin.x() >= kMinDrag && std::abs(pos.y() - m_origin.y()) >= kMinDrag)
                zoomInto(QRect(m_origin, pos).normalized());
            else if (m_origin.x() - pos.x() >= kMinDrag)
                m_owner->resetZoom();
            event->accept();
            return;
        }
        if (event->button() == Qt::RightButton && m_panning) {
            m_panning = false;
            unsetCursor();
            event->accept();
            return;
        }
        QChartView::mouseReleaseEvent(event);
    }

    void wheelEvent(QWheelEvent* event) override
    {
        const double notches = event->angleDelta().y() / 120.0;
        if (notches != 0) {
            QValueAxis* axis = m_owner->axisY();
            const double shift = (axis->max() - axis->min()) * kWheelShare * notches;
            setAxisRange(axis, axis->min() + shift, axis->max() + shift);
        }
        event->accept();
    }

private:
    QPointF toValue(const QPoint& viewPos) const
    {
        const QPointF inChart = chart()->mapFromScene(mapToScene(viewPos));
        return chart()->mapToValue(inChart, m_owner->series());
    }

    void zoomInto(const QRect& rect)
    {
        const QRectF plot = chart()->mapRectToScene(chart()->plotArea());
        const QRect visible = rect.intersected(mapFromScene(plot).boundingRect());
        if (visible.width() < kMinDrag || visible.height() < kMinDrag)
            return;
        const QPointF a = toValue(visible.topLeft());
        const QPointF b = toValue(visible.bottomRight());
        setAxisRange(m_owner->axisX(), std::min(a.x(), b.x()), std::max(a.x(), b.x()));
        setAxisRange(m_owner->axisY(), std::min(a.y(), b.y()), std::max(a.y(), b.y()));
    }

    void pan(const QPoint& delta)
    {
        const QRectF plot = chart()->plotArea();
        if (plot.isEmpty())
            return;
        QValueAxis* x = m_owner->axisX();
        QValueAxis* y = m_owner->axisY();
        const double dx = -delta.x() / plot.width() * (x->max() - x->min());
        const double dy = delta.y() / plot.height() * (y->max() - y->min());
        setAxisRange(x, x->min() + dx, x->max() + dx);
        setAxisRange(y, y->min() + dy, y->max() + dy);
    }

    TF_Chart* m_owner;
    QRubberBand* m_band = nullptr;
    QPoint m_origin;
    QPoint m_last;
    bool m_zooming = false;
    bool m_panning = false;
};

TF_Chart::TF_Chart(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Chart"));
    setWindowTitle(QStringLiteral("散布図"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setFont(toolBarFont());
    resize(624, 441);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolBar();
    buildChart();
    layout->addWidget(m_toolBar);
    layout->addWidget(m_view, 1);
}

TF_Chart::~TF_Chart()
{
    // The labels item reads m_points, which goes before the children do: the chart goes first.
    delete m_view;
}

void TF_Chart::buildToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ActionToolBar1"));
    m_toolBar->setFixedHeight(26);
    m_toolBar->setFont(toolBarFont());
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->setMovable(false);

    const auto makeAction = [this](const QString& name, const QString& text, int icon) {
        auto* action = new QAction(toolIcon(icon), text, this);
        action->setObjectName(name);
        action->setShortcuts({QKeySequence::mnemonic(text)});
        action->setShortcutContext(Qt::WindowShortcut);
        QWidget::addAction(action);
        m_toolBar->addAction(action);
        return action;
    };
    m_copy = makeAction(QStringLiteral("A_Copy"), QStringLiteral("コピー(&C)"), 0);
    m_copy->setShortcuts({QKeySequence::mnemonic(m_copy->text()), QKeySequence(QKeySequence::Copy)});
    m_close = makeAction(QStringLiteral("Action2"), QStringLiteral("閉じる(&X)"), 2);
    m_toolBar->addSeparator();
    m_line = makeAction(QStringLiteral("A_Line"), QStringLiteral("回帰直線(&L)"), 1);
    m_line->setCheckable(true);
    m_line->setChecked(false);

    connect(m_copy, &QAction::triggered, this, &TF_Chart::A_CopyExecute);
    connect(m_close, &QAction::triggered, this, &TF_Chart::Action2Execute);
    connect(m_line, &QAction::toggled, this, &TF_Chart::A_LineExecute);
}

void TF_Chart::buildChart()
{
    m_chart = new QChart;
    m_chart->setObjectName(QStringLiteral("Chart"));
    m_chart->setTitle(QStringLiteral("散布図"));
    m_chart->legend()->hide();
    m_chart->setBackgroundBrush(Qt::white);
    QFont titleFont = font();
    titleFont.setPixelSize(14);
    titleFont.setBold(true);
    m_chart->setTitleFont(titleFont);

    m_series = new QScatterSeries;
    m_series->setObjectName(QStringLiteral("Series1"));
    m_series->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    m_series->setMarkerSize(kMarkerSize);
    m_series->setColor(pointColour());
    // Drawn as one picture per point by the series itself rather than by an item per point; without a
    // pen the hidden items Qt Charts still keeps per point measure themselves without stroking.
    m_series->setLightMarker(markerImage());
    m_series->setPen(Qt::NoPen);
    m_chart->addSeries(m_series);

    m_fitLine = new QLineSeries;
    m_fitLine->setObjectName(QStringLiteral("FitLine"));
    m_fitLine->setName(QStringLiteral("回帰直線"));
    m_fitLine->setPen(QPen(QColor(0xc0, 0x30, 0x30), 1.5));
    m_fitLine->setVisible(false);
    m_chart->addSeries(m_fitLine);

    QFont axisFont = font();
    m_axisX = new QValueAxis;
    m_axisY = new QValueAxis;
    for (QValueAxis* axis : {m_axisX, m_axisY}) {
        axis->setLabelFormat(QStringLiteral("%.10g"));
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(0);
        axis->setLabelsFont(axisFont);
        axis->setTitleFont(axisFont);
        setAxisRange(axis, 0, 1);
    }
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    m_chart->addAxis(m_axisY, Qt::AlignLeft);
    for (QAbstractSeries* s :
         {static_cast<QAbstractSeries*>(m_series), static_cast<QAbstractSeries*>(m_fitLine)}) {
        s->attachAxis(m_axisX);
        s->attachAxis(m_axisY);
    }

    m_view = new DetailChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("ChartView"));

    m_labels = new PointLabels(m_chart, m_axisX, m_axisY, m_points);
    m_labels->setFont(font());
    connect(m_chart, &QChart::plotAreaChanged, this, [this] { m_labels->geometryChanged(); });
    connect(m_axisX, &QValueAxis::rangeChanged, this, [this] { m_labels->update(); });
    connect(m_axisY, &QValueAxis::rangeChanged, this, [this] { m_labels->update(); });

    connect(m_series, &QScatterSeries::hovered, this, [this](const QPointF& point, bool state) {
        if (state)
            QToolTip::showText(QCursor::pos(), asRichText(pointToolTip(point.x(), point.y())), m_view);
        else
            QToolTip::hideText();
    });
}

QChartView* TF_Chart::chartView() const
{
    return m_view;
}

void TF_Chart::loadPair(const TextGrid& data, int xColumn, int yColumn)
{
    // Qt Charts keeps a graphics item per point, even with a light marker; made while the chart is out
    // of its scene they skip the scene's bookkeeping one by one, which makes 10,000 points several
    // times faster to load.
    QGraphicsScene* scene = m_chart->scene();
    if (scene)
        scene->removeItem(m_chart);
    const auto backInScene = qScopeGuard([this, scene] {
        if (scene)
            scene->addItem(m_chart);
    });

    m_series->clear();
    m_points.clear();
    m_labels->pointsChanged();
    m_xHeading = fromGridText(cellOrEmpty(data, xColumn, 0));
    m_yHeading = fromGridText(cellOrEmpty(data, yColumn, 0));
    // Axis titles are drawn as rich text; a heading is shown as it is written.
    m_axisX->setTitleText(m_xHeading.toHtmlEscaped());
    m_axisY->setTitleText(m_yHeading.toHtmlEscaped());

    std::vector<Point> points;
    for (int r = 1; r < data.rowCount(); ++r) {
        if (isMarker(data, xColumn, r) || isMarker(data, yColumn, r))
            continue;
        const auto x = static_cast<double>(parseNumber(cellOrEmpty(data, xColumn, r)));
        const auto y = static_cast<double>(parseNumber(cellOrEmpty(data, yColumn, r)));
        // A value beyond the range of double has no place on the chart.
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        points.push_back({x, y, data.cell(0, r)});
    }
    // Stable: a point goes after every point whose x is smaller or equal, as if inserted one by one.
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    m_points = std::move(points);

    QList<QPointF> values;
    values.reserve(static_cast<qsizetype>(m_points.size()));
    for (const Point& p : m_points)
        values.append(QPointF(p.x, p.y));
    m_series->replace(values);
    m_labels->pointsChanged();

    if (m_points.empty()) {
        m_homeXLow = m_homeYLow = 0;
        m_homeXHigh = m_homeYHigh = 1;
    } else {
        double minY = m_points.front().y;
        double maxY = minY;
        for (const Point& p : m_points) {
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        const AxisRange x = paddedRange(m_points.front().x, m_points.back().x);
        const AxisRange y = paddedRange(minY, maxY);
        m_homeXLow = x.low;
        m_homeXHigh = x.high;
        m_homeYLow = y.low;
        m_homeYHigh = y.high;
    }
    updateFitLine();
    resetZoom();
}

void TF_Chart::updateFitLine()
{
    m_fitLine->clear();
    if (m_points.size() < 2)
        return;
    long double sumX = 0;
    long double sumY = 0;
    for (const Point& p : m_points) {
        sumX += p.x;
        sumY += p.y;
    }
    const auto n = static_cast<long double>(m_points.size());
    const long double meanX = sumX / n;
    const long double meanY = sumY / n;
    long double sxx = 0;
    long double sxy = 0;
    for (const Point& p : m_points) {
        sxx += (p.x - meanX) * (p.x - meanX);
        sxy += (p.x - meanX) * (p.y - meanY);
    }
    if (sxx == 0)
        return;
    const long double slope = sxy / sxx;
    const long double intercept = meanY - slope * meanX;
    const double x0 = m_points.front().x;
    const double x1 = m_points.back().x;
    m_fitLine->append(x0, static_cast<double>(intercept + slope * x0));
    m_fitLine->append(x1, static_cast<double>(intercept + slope * x1));
}

QString TF_Chart::pointToolTip(double x, double y) const
{
    const auto range = std::equal_range(m_points.begin(), m_points.end(), Point{x, 0, {}},
                                        [](const Point& a, const Point& b) { return a.x < b.x; });
    QStringList labels;
    for (auto it = range.first; it != range.second; ++it)
        if (it->y == y)
            labels.append(it->label.isEmpty() ? QStringLiteral("（ラベルなし）") : it->label);
    if (labels.isEmpty())
        return {};
    return QStringLiteral("%1\n%2: %3\n%4: %5")
        .arg(labels.join(QStringLiteral("、")), m_xHeading, valueText(x), m_yHeading, valueText(y));
}

void TF_Chart::resetZoom()
{
    setAxisRange(m_axisX, m_homeXLow, m_homeXHigh);
    setAxisRange(m_axisY, m_homeYLow, m_homeYHigh);
}

void TF_Chart::A_CopyExecute()
{
    QGuiApplication::clipboard()->setImage(m_view->grab().toImage());
}

void TF_Chart::Action2Execute()
{
    accept();
}

void TF_Chart::A_LineExecute(bool checked)
{
    m_fitLine->setVisible(checked);
}

void TF_Chart::reject()
{
    accept();
}

} // namespace rilo
