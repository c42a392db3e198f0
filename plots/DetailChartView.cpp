#include "plots/DetailChartView.h"

#include "analysis/NumberText.h"
#include "core/Failure.h"
#include "plots/ChartDrawing.h"
#include "plots/DetailChartLayers.h"
#include "table/TextGrid.h"

#include <QChart>
#include <QLineSeries>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScatterSeries>
#include <QStringList>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace rilo {

namespace {

constexpr qreal kMarkerSize = 5.0;
// Share of the data's span added on each side, so that points on the edge are drawn whole.
constexpr double kRangePadding = 0.03;
// Share of the vertical range one wheel notch scrolls.
constexpr double kWheelShare = 0.03;
// Drags shorter than this are clicks, not zooms.
constexpr int kMinDrag = 4;
// How far from a point's centre the mouse still finds it, beyond the marker's own radius.
constexpr double kHoverReach = 2.0;
// Labels a tool tip lists for points on top of each other before it only counts the rest.
constexpr int kMaxToolTipLabels = 10;
// Significant digits of the numbers of the fitted line's equation.
constexpr int kShortDigits = 3;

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

// Values that differ by a few units in the last place (0.3 beside 0.30000000000000004, 17-digit
// numbers) span less than a tick interval can step through: adding it leaves the value as it is, and
// Qt Charts then lays out ticks for ever (and cannot place them much above that either). Such values
// are shown as equal values are, on a range a tenth of their size either side.
AxisRange steppableRange(double low, double high)
{
    constexpr double kLeastUnits = 8192;
    const double largest = std::max(std::fabs(low), std::fabs(high));
    if (!(high - low < kLeastUnits * (largest - std::nextafter(largest, 0.0))))
        return {low, high};
    // Among subnormals a unit is large beside the values, and the tenth may not reach them.
    const AxisRange equal = autoRange(low / 2 + high / 2, low / 2 + high / 2);
    return {std::min(low, std::isfinite(equal.low) ? equal.low : -std::numeric_limits<double>::max()),
            std::max(high, std::isfinite(equal.high) ? equal.high : std::numeric_limits<double>::max())};
}

// Qt Charts makes an item per tick as soon as the range or the interval changes, so the interval is
// changed on the side that never asks for more than a handful of ticks in between.
void setAxisRange(QValueAxis* axis, double low, double high)
{
    const AxisRange steppable = steppableRange(low, high);
    low = steppable.low;
    high = steppable.high;
    // A span past the largest double is stepped by its halves: an interval of 1 would ask for 10^308 ticks.
    const double interval =
        std::isfinite(high - low) ? niceStep(high - low, 8) : 2 * niceStep(high / 2 - low / 2, 8);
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
    double pad = (range.high - range.low) * kRangePadding;
    // A span wider than the largest double (-1E308 to 1E308) is padded by each end's share instead; an
    // end that would still pass the largest double stays where it is.
    if (!std::isfinite(pad))
        pad = range.high * kRangePadding - range.low * kRangePadding;
    const double low = range.low - pad;
    const double high = range.high + pad;
    return {std::isfinite(low) ? low : range.low, std::isfinite(high) ? high : range.high};
}

// The magnitude of a term with the sign written before it: " + 0.5x", " − 2.9x".
QString signedTerm(long double value, const QString& suffix)
{
    return (value < 0 ? QStringLiteral(" − ") : QStringLiteral(" + ")) + shortNumberText(std::fabs(value)) +
           suffix;
}

} // namespace

QString shortNumberText(long double value)
{
    if (value == 0 || !std::isfinite(value))
        return QString::fromStdString(formatNumber(value));
    const long double magnitude = std::fabs(value);
    const int exponent = static_cast<int>(std::floor(std::log10(magnitude))) - (kShortDigits - 1);
    const long double unit = std::pow(10.0L, static_cast<long double>(exponent));
    // The fifteen-digit number text rounds away what the scaling leaves in the last bits.
    const long double rounded = std::round(magnitude / unit) * unit;
    return QString::fromStdString(formatNumber(value < 0 ? -rounded : rounded));
}

QString fitEquationText(const LinearFit& fit)
{
    const QString intercept = fit.intercept < 0 ? QStringLiteral("−") + shortNumberText(-fit.intercept)
                                                : shortNumberText(fit.intercept);
    QString text = QStringLiteral("y = ") + intercept + signedTerm(fit.slope, QStringLiteral("x"));
    if (fit.rSquared)
        text += QStringLiteral("　R² = ") + shortNumberText(*fit.rSquared);
    return text;
}

DetailChartView::DetailChartView(QWidget* parent) : QChartView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setRubberBand(QChartView::NoRubberBand);
    setRenderHint(QPainter::Antialiasing);
    setRenderHint(QPainter::SmoothPixmapTransform);
    viewport()->setMouseTracking(true);
    m_band = new QRubberBand(QRubberBand::Rectangle, this);
    buildChart();
}

DetailChartView::~DetailChartView()
{
    // The chart outlives this part of the object; its last signals must not reach it.
    for (QObject* sender : {static_cast<QObject*>(m_chart), static_cast<QObject*>(m_axisX),
                            static_cast<QObject*>(m_axisY)})
        disconnect(sender, nullptr, this, nullptr);
}

void DetailChartView::buildChart()
{
    m_chart = new QChart;
    m_chart->setObjectName(QStringLiteral("Chart"));
    m_chart->setTitle(QStringLiteral("散布図"));
    m_chart->legend()->hide();
    m_chart->setBackgroundBrush(Qt::white);

    m_series = new QScatterSeries;
    m_series->setObjectName(QStringLiteral("Series1"));
    m_series->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    m_series->setMarkerSize(kMarkerSize);
    m_series->setColor(pointColour());
    m_chart->addSeries(m_series);

    m_fitLine = new QLineSeries;
    m_fitLine->setObjectName(QStringLiteral("FitLine"));
    m_fitLine->setName(QStringLiteral("回帰直線"));
    m_fitLine->setPen(QPen(QColor(0xc0, 0x30, 0x30), 1.5));
    m_fitLine->setVisible(false);
    m_chart->addSeries(m_fitLine);

    m_axisX = new QValueAxis;
    m_axisY = new QValueAxis;
    for (QValueAxis* axis : {m_axisX, m_axisY}) {
        axis->setLabelFormat(QStringLiteral("%.10g"));
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(0);
        setAxisRange(axis, 0, 1);
    }
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    m_chart->addAxis(m_axisY, Qt::AlignLeft);
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(m_series), static_cast<QAbstractSeries*>(m_fitLine)}) {
        s->attachAxis(m_axisX);
        s->attachAxis(m_axisY);
    }
    setChart(m_chart);

    m_pointLayer = new DetailPointLayer(m_chart, *this);
    m_labelLayer = new DetailLabelLayer(m_chart, *this);
    connect(m_chart, &QChart::plotAreaChanged, this, &DetailChartView::viewChanged);
    connect(m_axisX, &QValueAxis::rangeChanged, this, &DetailChartView::viewChanged);
    connect(m_axisY, &QValueAxis::rangeChanged, this, &DetailChartView::viewChanged);
    setChartFont(font());
}

void DetailChartView::setChartFont(const QFont& font)
{
    QFont title = font;
    title.setPixelSize(14);
    title.setBold(true);
    m_chart->setTitleFont(title);
    for (QValueAxis* axis : {m_axisX, m_axisY}) {
        axis->setLabelsFont(font);
        axis->setTitleFont(font);
    }
    m_labelLayer->setFont(font);
}

void DetailChartView::viewChanged()
{
    m_pointLayer->invalidate();
    m_labelLayer->invalidate();
}

void DetailChartView::setPoints(DetailPoints points, std::shared_ptr<const TextGrid> labels)
{
    m_points = std::move(points);
    m_labels = std::move(labels);
    // Axis titles are drawn as rich text; a heading is shown as it is written, up to the length a
    // title can show (Qt Charts fits a long rich-text title in time that grows with its square).
    m_axisX->setTitleText(shortenedText(m_points.xHeading, kShownCharacters).toHtmlEscaped());
    m_axisY->setTitleText(shortenedText(m_points.yHeading, kShownCharacters).toHtmlEscaped());
    if (m_points.size() == 0) {
        m_homeXLow = m_homeYLow = 0;
        m_homeXHigh = m_homeYHigh = 1;
    } else {
        const AxisRange x = paddedRange(m_points.xs.front(), m_points.xs.back());
        const AxisRange y = paddedRange(m_points.minY, m_points.maxY);
        m_homeXLow = x.low;
        m_homeXHigh = x.high;
        m_homeYLow = y.low;
        m_homeYHigh = y.high;
    }
    m_fit = linearFit(m_points.moments);
    updateFitLine();
    m_labelLayer->pointsChanged();
    m_pointLayer->invalidate();
    resetZoom();
}

void DetailChartView::clear()
{
    m_points = DetailPoints();
    m_labels.reset();
    m_fit.reset();
    m_fitLine->clear();
    m_axisX->setTitleText(QString());
    m_axisY->setTitleText(QString());
    m_pointLayer->release();
    m_labelLayer->release();
    QToolTip::hideText();
#if defined(__GLIBC__)
    // The arrays of a large pair come back to the allocator in pieces it would otherwise keep.
    malloc_trim(0);
#endif
}

std::string_view DetailChartView::labelCell(std::size_t i) const
{
    if (!m_labels || i >= m_points.rows.size())
        return {};
    const int row = m_points.rows[i];
    if (m_labels->colCount() < 1 || row >= m_labels->rowCount())
        return {};
    return m_labels->cellUtf8(0, row);
}

QString DetailChartView::label(std::size_t i) const
{
    return fromGridText(labelCell(i));
}

QString DetailChartView::shownLabel(std::size_t i) const
{
    return shortenedGridText(labelCell(i), kShownCharacters);
}

void DetailChartView::updateFitLine()
{
    m_fitLine->clear();
    if (!m_fit || m_points.size() == 0)
        return;
    const double x0 = m_points.xs.front();
    const double x1 = m_points.xs.back();
    m_fitLine->append(x0, static_cast<double>(m_fit->intercept + m_fit->slope * x0));
    m_fitLine->append(x1, static_cast<double>(m_fit->intercept + m_fit->slope * x1));
}

void DetailChartView::resetZoom()
{
    setAxisRange(m_axisX, m_homeXLow, m_homeXHigh);
    setAxisRange(m_axisY, m_homeYLow, m_homeYHigh);
}

void DetailChartView::setFitLineVisible(bool visible)
{
    m_fitLine->setVisible(visible);
    m_labelLayer->invalidate();
}

bool DetailChartView::isFitLineVisible() const
{
    return m_fitLine->isVisible();
}

QString DetailChartView::fitEquation() const
{
    if (!m_fitLine->isVisible() || !m_fit)
        return {};
    return fitEquationText(*m_fit);
}

QString DetailChartView::pointToolTip(double x, double y) const
{
    const auto [first, last] = PlotWindow::stretch(m_points, x, x);
    QStringList labels;
    int found = 0;
    for (std::size_t i = first; i < last; ++i) {
        if (m_points.ys[i] != y)
            continue;
        if (++found <= kMaxToolTipLabels) {
            const QString text = shownLabel(i);
            labels.append(text.isEmpty() ? QStringLiteral("（ラベルなし）") : text);
        }
    }
    if (found == 0)
        return {};
    QString names = labels.join(QStringLiteral("、"));
    if (found > kMaxToolTipLabels)
        names += QStringLiteral(" ほか %1 件").arg(found - kMaxToolTipLabels);
    return QStringLiteral("%1\n%2: %3\n%4: %5")
        .arg(names, shortenedText(m_points.xHeading, kShownCharacters), valueText(x),
             shortenedText(m_points.yHeading, kShownCharacters), valueText(y));
}

PlotWindow DetailChartView::plotWindow() const
{
    PlotWindow window;
    window.plot = m_chart->plotArea();
    window.minX = m_axisX->min();
    window.maxX = m_axisX->max();
    window.minY = m_axisY->min();
    window.maxY = m_axisY->max();
    return window;
}

QString DetailChartView::toolTipAt(const QPoint& viewportPos) const
{
    const PlotWindow window = plotWindow();
    if (!window.isValid() || m_points.size() == 0)
        return {};
    const QPointF at = m_chart->mapFromScene(mapToScene(viewportPos));
    const double reach = m_series->markerSize() / 2 + kHoverReach;
    // By halves, for a span past the largest double.
    const double halfPerPixelX = (window.maxX / 2 - window.minX / 2) / window.plot.width();
    const double perPixelX = 2 * halfPerPixelX;
    const double x = 2 * (window.minX / 2 + (at.x() - window.plot.left()) * halfPerPixelX);
    const auto [first, last] = PlotWindow::stretch(m_points, x - reach * perPixelX, x + reach * perPixelX);
    std::size_t best = last;
    double bestDistance = reach * reach;
    for (std::size_t i = first; i < last; ++i) {
        if (!window.contains(m_points.xs[i], m_points.ys[i]))
            continue;
        const QPointF d = window.position(m_points.xs[i], m_points.ys[i]) - at;
        const double distance = d.x() * d.x() + d.y() * d.y();
        if (distance <= bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    if (best == last)
        return {};
    return pointToolTip(m_points.xs[best], m_points.ys[best]);
}

std::size_t DetailChartView::pointsInView() const
{
    const PlotWindow window = plotWindow();
    const auto [first, last] = PlotWindow::stretch(m_points, window.minX, window.maxX);
    std::size_t n = 0;
    for (std::size_t i = first; i < last; ++i)
        n += window.contains(m_points.xs[i], m_points.ys[i]) ? 1 : 0;
    return n;
}

std::vector<QRectF> DetailChartView::drawnLabelRects() const
{
    return m_labelLayer->placedRects();
}

void DetailChartView::paintChart(QPainter& painter)
{
    const QRectF target(QPointF(0, 0), QSizeF(viewport()->size()));
    // The ground the screen shows around the chart, which rendering the scene leaves out.
    painter.fillRect(target, viewport()->palette().brush(viewport()->backgroundRole()));
    painter.setRenderHints(renderHints());
    render(&painter, target, viewport()->rect());
}

QImage DetailChartView::chartImage()
{
    const qreal dpr = devicePixelRatioF();
    QImage image(viewport()->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);
    paintChart(painter);
    return image;
}

std::size_t DetailChartView::memoryBytes() const
{
    return m_points.memoryBytes() + m_pointLayer->cacheBytes() + m_labelLayer->cacheBytes() +
           static_cast<std::size_t>(m_fitLine->count()) * sizeof(QPointF);
}

QPointF DetailChartView::toValue(const QPoint& viewportPos) const
{
    const QPointF inChart = m_chart->mapFromScene(mapToScene(viewportPos));
    return m_chart->mapToValue(inChart, m_series);
}

void DetailChartView::mousePressEvent(QMouseEvent* event)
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

void DetailChartView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_zooming)
        m_band->setGeometry(QRect(m_origin, pos).normalized());
    if (m_panning) {
        pan(pos - m_last);
        m_last = pos;
    }
    QChartView::mouseMoveEvent(event);
}

void DetailChartView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && m_zooming) {
        m_zooming = false;
        m_band->hide();
        if (pos.x() - m_origin.x() >= kMinDrag && std::abs(pos.y() - m_origin.y()) >= kMinDrag)
            zoomInto(QRect(m_origin, pos).normalized());
        else if (m_origin.x() - pos.x() >= kMinDrag)
            resetZoom();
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

void DetailChartView::wheelEvent(QWheelEvent* event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0) {
        const double shift = (m_axisY->max() - m_axisY->min()) * kWheelShare * notches;
        setAxisRange(m_axisY, m_axisY->min() + shift, m_axisY->max() + shift);
    }
    event->accept();
}

bool DetailChartView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = m_zooming || m_panning ? QString() : toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), asRichText(tip), viewport());
        return true;
    }
    return QChartView::viewportEvent(event);
}

void DetailChartView::zoomInto(const QRect& rect)
{
    const QRectF plot = m_chart->mapRectToScene(m_chart->plotArea());
    const QRect visible = rect.intersected(mapFromScene(plot).boundingRect());
    if (visible.width() < kMinDrag || visible.height() < kMinDrag)
        return;
    const QPointF a = toValue(visible.topLeft());
    const QPointF b = toValue(visible.bottomRight());
    setAxisRange(m_axisX, std::min(a.x(), b.x()), std::max(a.x(), b.x()));
    setAxisRange(m_axisY, std::min(a.y(), b.y()), std::max(a.y(), b.y()));
}

void DetailChartView::pan(const QPoint& delta)
{
    const QRectF plot = m_chart->plotArea();
    if (plot.isEmpty())
        return;
    const double dx = -delta.x() / plot.width() * (m_axisX->max() - m_axisX->min());
    const double dy = delta.y() / plot.height() * (m_axisY->max() - m_axisY->min());
    setAxisRange(m_axisX, m_axisX->min() + dx, m_axisX->max() + dx);
    setAxisRange(m_axisY, m_axisY->min() + dy, m_axisY->max() + dy);
}

} // namespace rilo
