#include "plots/DetailChartLayers.h"

#include "analysis/PairPoints.h"
#include "core/Parallel.h"
#include "plots/ChartDrawing.h"
#include "plots/DetailChartView.h"

#include <QChart>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace rilo {

namespace {

// Drawings (SVG) get one shape per point up to this many points in view, a picture beyond.
constexpr std::size_t kMaxVectorPoints = 20000;
// Pixel density of that picture in drawings, so that it stays sharp when the drawing is enlarged.
constexpr double kDrawingPictureScale = 2.0;
// Gap between a point's marker and the bottom of its label.
constexpr double kLabelGap = 2.0;
// Space kept free beside and between labels, so that two neighbours never read as one text.
constexpr double kLabelSpacingX = 3.0;
constexpr double kLabelSpacingY = 1.0;
// Prepared texts kept across views before they are forgotten.
constexpr qsizetype kMaxPreparedTexts = 4 * static_cast<qsizetype>(DetailChartView::kMaxLabelledPoints);
// Cells of the grid that finds the labels a new one could overlap.
constexpr double kGridCellWidth = 64.0;
constexpr double kGridCellHeight = 16.0;
// Where the equation sits inside the plot area, and its padding.
constexpr double kEquationInset = 6.0;
constexpr double kEquationPadding = 3.0;

const QColor kLabelColour(0x20, 0x20, 0x20);
const QColor kEquationColour(0xa0, 0x20, 0x20);

QColor outlineColour()
{
    return pointColour().darker(140);
}

// The outline's share of a marker's diameter.
constexpr double kOutlineShare = 0.15;

// A marker of the given diameter in device pixels, centred in an odd square so that it can be placed
// on any pixel.
QImage markerStamp(double diameter)
{
    const int half = static_cast<int>(std::ceil(diameter / 2));
    const int side = 2 * half + 1;
    QImage stamp(side, side, QImage::Format_ARGB32_Premultiplied);
    stamp.fill(Qt::transparent);
    QPainter p(&stamp);
    p.setRenderHint(QPainter::Antialiasing);
    const double outline = diameter * kOutlineShare;
    p.setPen(QPen(outlineColour(), outline));
    p.setBrush(pointColour());
    const double radius = (diameter - outline) / 2;
    p.drawEllipse(QPointF(side / 2.0, side / 2.0), radius, radius);
    return stamp;
}

// A premultiplied picture as plain pixels, so that several threads can draw into its rows (QImage's
// own row access counts every call in the image, shared by all threads).
struct Pixels
{
    explicit Pixels(QImage& image)
        : bits(reinterpret_cast<QRgb*>(image.bits())), stride(image.bytesPerLine() / 4), width(image.width()),
          height(image.height())
    {}
    QRgb* row(int y) const { return bits + static_cast<qsizetype>(y) * stride; }

    QRgb* bits;
    qsizetype stride;
    int width;
    int height;
};

// Draws the premultiplied stamp (side × side pixels) centred on pixel (cx, cy), clipped to the picture's
// rows [rowLow, rowHigh).
void blendStamp(const Pixels& image, const std::vector<QRgb>& stamp, int side, int cx, int cy, int rowLow,
                int rowHigh)
{
    const int half = side / 2;
    const int x0 = std::max(0, cx - half);
    const int y0 = std::max(rowLow, cy - half);
    const int x1 = std::min(image.width, cx + half + 1);
    const int y1 = std::min(rowHigh, cy + half + 1);
    for (int y = y0; y < y1; ++y) {
        QRgb* dst = image.row(y);
        const QRgb* src = stamp.data() + static_cast<std::size_t>((y - cy + half) * side);
        for (int x = x0; x < x1; ++x) {
            const QRgb s = src[x - cx + half];
            const int a = qAlpha(s);
            if (a == 0)
                continue;
            if (a == 255) {
                dst[x] = s;
                continue;
            }
            const QRgb d = dst[x];
            const int keep = 255 - a;
            const auto mix = [keep](int sc, int dc) { return sc + (dc * keep + 127) / 255; };
            dst[x] = qRgba(mix(qRed(s), qRed(d)), mix(qGreen(s), qGreen(d)), mix(qBlue(s), qBlue(d)),
                           mix(a, qAlpha(d)));
        }
    }
}

double markerDiameter(const DetailChartView& view)
{
    return view.series()->markerSize();
}

} // namespace

bool PlotWindow::isValid() const
{
    return !plot.isEmpty() && maxX > minX && maxY > minY;
}

bool PlotWindow::contains(double x, double y) const
{
    return x >= minX && x <= maxX && y >= minY && y <= maxY;
}

namespace {

// The share of the way from low to high that value lies at. A span past the largest double is taken
// by halves, and the share rather than a scale per unit keeps a span of subnormals from overflowing.
double shareOf(double value, double low, double high)
{
    if (std::isfinite(high - low))
        return (value - low) / (high - low);
    return (value / 2 - low / 2) / (high / 2 - low / 2);
}

} // namespace

QPointF PlotWindow::position(double x, double y) const
{
    return {plot.left() + shareOf(x, minX, maxX) * plot.width(),
            plot.bottom() - shareOf(y, minY, maxY) * plot.height()};
}

std::pair<std::size_t, std::size_t> PlotWindow::stretch(const DetailPoints& points, double low, double high)
{
    const auto first = std::lower_bound(points.xs.begin(), points.xs.end(), low);
    const auto last = std::upper_bound(first, points.xs.end(), high);
    return {static_cast<std::size_t>(first - points.xs.begin()), static_cast<std::size_t>(last - points.xs.begin())};
}

DetailPointLayer::DetailPointLayer(QChart* chart, const DetailChartView& view)
    : QGraphicsItem(chart), m_chart(chart), m_view(view)
{
    // Above the grid, below the fitted line.
    setZValue(3.5);
    setAcceptedMouseButtons(Qt::NoButton);
}

void DetailPointLayer::invalidate()
{
    m_cacheScale = 0;
    prepareGeometryChange();
    update();
}

void DetailPointLayer::release()
{
    m_cache = QImage();
    m_cacheScale = 0;
}

std::size_t DetailPointLayer::cacheBytes() const
{
    return static_cast<std::size_t>(m_cache.sizeInBytes());
}

QRectF DetailPointLayer::boundingRect() const
{
    return m_chart->plotArea();
}

QImage DetailPointLayer::render(const PlotWindow& window, const QRect& deviceRect, QPointF deviceOrigin,
                                double scale) const
{
    QImage image =
        allocatedImage(deviceRect.width(), deviceRect.height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const DetailPoints& points = m_view.points();
    const QImage stampImage = markerStamp(markerDiameter(m_view) * scale);
    const int side = stampImage.width();
    std::vector<QRgb> stamp(static_cast<std::size_t>(side * side));
    for (int y = 0; y < side; ++y)
        std::copy_n(reinterpret_cast<const QRgb*>(stampImage.constScanLine(y)), side,
                    stamp.begin() + static_cast<std::ptrdiff_t>(y * side));
    const double left = deviceOrigin.x() - deviceRect.left();
    const double top = deviceOrigin.y() - deviceRect.top();
    const double plotWidth = window.plot.width() * scale;
    const double plotHeight = window.plot.height() * scale;
    const int width = image.width();
    const int height = image.height();
    // Dense charts put many points on one pixel: the pixels hit are marked first and each is stamped
    // once, so a million points cost one pass over the arrays and at most a stamp per pixel. The stamps
    // go in the order of the pixels, by bands of rows on all cores; each band draws every stamp that
    // reaches into it, clipped to it, so the picture is the same however it is cut.
    const auto w = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> hit(w * static_cast<std::size_t>(height));
    const auto [first, last] = PlotWindow::stretch(points, window.minX, window.maxX);
    for (std::size_t i = first; i < last; ++i) {
        const double y = points.ys[i];
        if (y < window.minY || y > window.maxY)
            continue;
        const double fx = left + shareOf(points.xs[i], window.minX, window.maxX) * plotWidth;
        const double fy = top + (1 - shareOf(y, window.minY, window.maxY)) * plotHeight;
        // Inside the picture the coordinates are not negative, so cutting off the fraction rounds down.
        if (fx >= 0 && fx < width && fy >= 0 && fy < height)
            hit[static_cast<std::size_t>(fy) * w + static_cast<std::size_t>(fx)] = 1;
    }
    const int half = side / 2;
    const Pixels pixels(image);
    const auto rows = static_cast<std::size_t>(height);
    parallelFor(rows, w * 8, [&](std::size_t begin, std::size_t end) {
        const int rowLow = static_cast<int>(begin);
        const int rowHigh = static_cast<int>(end);
        for (int cy = std::max(0, rowLow - half); cy < std::min(height, rowHigh + half); ++cy) {
            const std::uint8_t* line = hit.data() + static_cast<std::size_t>(cy) * w;
            for (int cx = 0; cx < width; ++cx)
                if (line[cx])
                    blendStamp(pixels, stamp, side, cx, cy, rowLow, rowHigh);
        }
    });
    image.setDevicePixelRatio(scale);
    return image;
}

void DetailPointLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const PlotWindow window = m_view.plotWindow();
    if (!window.isValid() || m_view.points().size() == 0)
        return;
    const QTransform device = painter->deviceTransform();
    const bool raster = painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster;
    if (!raster && m_view.pointsInView() <= kMaxVectorPoints) {
        const DetailPoints& points = m_view.points();
        const double radius = markerDiameter(m_view) / 2;
        painter->save();
        painter->setClipRect(window.plot);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(outlineColour(), radius * 2 * kOutlineShare));
        painter->setBrush(pointColour());
        const auto [first, last] = PlotWindow::stretch(points, window.minX, window.maxX);
        for (std::size_t i = first; i < last; ++i)
            if (window.contains(points.xs[i], points.ys[i]))
                painter->drawEllipse(window.position(points.xs[i], points.ys[i]),
                                     radius * (1 - kOutlineShare), radius * (1 - kOutlineShare));
        painter->restore();
        return;
    }

    // Pixel for pixel on the device: the plot area in device pixels, widened to whole pixels.
    const double scale = raster ? std::hypot(device.m11(), device.m12()) : kDrawingPictureScale;
    const QTransform toDevice = raster ? device : QTransform::fromScale(scale, scale);
    const QRectF exact = toDevice.mapRect(window.plot);
    const QRect whole(QPoint(static_cast<int>(std::floor(exact.left())), static_cast<int>(std::floor(exact.top()))),
                      QPoint(static_cast<int>(std::ceil(exact.right())) - 1,
                             static_cast<int>(std::ceil(exact.bottom())) - 1));
    if (whole.isEmpty())
        return;
    QImage fresh;
    const QImage* image = &m_cache;
    if (!raster) {
        fresh = render(window, whole, exact.topLeft(), scale);
        image = &fresh;
    } else if (m_cacheScale != scale || !(m_cacheWindow == window) || m_cacheDevice != exact) {
        m_cache = render(window, whole, exact.topLeft(), scale);
        m_cacheWindow = window;
        m_cacheDevice = exact;
        m_cacheScale = scale;
    }
    const QRectF target = toDevice.inverted().mapRect(QRectF(whole));
    painter->drawImage(target, *image);
}

DetailLabelLayer::DetailLabelLayer(QChart* chart, const DetailChartView& view)
    : QGraphicsItem(chart), m_chart(chart), m_view(view)
{
    setZValue(10);
    setAcceptedMouseButtons(Qt::NoButton);
}

void DetailLabelLayer::setFont(const QFont& font)
{
    m_font = font;
    m_equationFont = font;
    m_equationFont.setPixelSize(std::max(12, font.pixelSize() + 1));
    m_texts.clear();
    invalidate();
}

void DetailLabelLayer::invalidate()
{
    m_placed = false;
    prepareGeometryChange();
    update();
}

void DetailLabelLayer::pointsChanged()
{
    m_texts.clear();
    invalidate();
}

void DetailLabelLayer::release()
{
    m_labels = std::vector<Placed>();
    m_texts = QHash<int, QStaticText>();
    m_placed = false;
}

std::size_t DetailLabelLayer::cacheBytes() const
{
    std::size_t bytes = m_labels.capacity() * sizeof(Placed);
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it)
        bytes += sizeof(QStaticText) + static_cast<std::size_t>(it.value().text().size()) * sizeof(QChar);
    return bytes;
}

QRectF DetailLabelLayer::boundingRect() const
{
    return m_chart->plotArea();
}

const QStaticText& DetailLabelLayer::text(std::size_t point)
{
    const int row = m_view.points().rows[point];
    auto it = m_texts.find(row);
    if (it == m_texts.end()) {
        if (m_texts.size() >= kMaxPreparedTexts)
            m_texts.clear();
        QStaticText prepared(m_view.shownLabel(point));
        prepared.setTextFormat(Qt::PlainText);
        prepared.setPerformanceHint(QStaticText::AggressiveCaching);
        prepared.prepare(QTransform(), m_font);
        it = m_texts.insert(row, prepared);
    }
    return it.value();
}

QRectF DetailLabelLayer::equationRect(const QRectF& plot, const QString& equation) const
{
    const QFontMetricsF metrics(m_equationFont);
    const QSizeF size(metrics.horizontalAdvance(equation) + 2 * kEquationPadding,
                      metrics.height() + 2 * kEquationPadding);
    return QRectF(plot.topLeft() + QPointF(kEquationInset, kEquationInset), size);
}

void DetailLabelLayer::place()
{
    m_placed = true;
    m_labels.clear();
    const PlotWindow window = m_view.plotWindow();
    if (!window.isValid() || m_view.pointsInView() > DetailChartView::kMaxLabelledPoints)
        return;

    const DetailPoints& points = m_view.points();
    const QRectF& plot = window.plot;
    const int gridColumns = std::max(1, static_cast<int>(std::ceil(plot.width() / kGridCellWidth)));
    const int gridRows = std::max(1, static_cast<int>(std::ceil(plot.height() / kGridCellHeight)));
    // Per cell of the plot area, the rectangles already taken that reach into it.
    std::vector<std::vector<QRectF>> taken(static_cast<std::size_t>(gridColumns * gridRows));
    const auto cellsOf = [&](const QRectF& r, auto&& visit) {
        const int c0 = std::clamp(static_cast<int>((r.left() - plot.left()) / kGridCellWidth), 0, gridColumns - 1);
        const int c1 = std::clamp(static_cast<int>((r.right() - plot.left()) / kGridCellWidth), 0, gridColumns - 1);
        const int r0 = std::clamp(static_cast<int>((r.top() - plot.top()) / kGridCellHeight), 0, gridRows - 1);
        const int r1 = std::clamp(static_cast<int>((r.bottom() - plot.top()) / kGridCellHeight), 0, gridRows - 1);
        for (int gr = r0; gr <= r1; ++gr)
            for (int gc = c0; gc <= c1; ++gc)
                if (!visit(taken[static_cast<std::size_t>(gr * gridColumns + gc)]))
                    return false;
        return true;
    };
    const auto isFree = [&](const QRectF& r) {
        return cellsOf(r, [&r](const std::vector<QRectF>& cell) {
            return std::none_of(cell.begin(), cell.end(), [&r](const QRectF& t) { return t.intersects(r); });
        });
    };
    const auto take = [&](const QRectF& r) {
        cellsOf(r, [&r](std::vector<QRectF>& cell) {
            cell.push_back(r);
            return true;
        });
    };

    const QString equation = m_view.fitEquation();
    if (!equation.isEmpty())
        take(equationRect(plot, equation));

    const double lift = markerDiameter(m_view) / 2 + kLabelGap;
    const auto [first, last] = PlotWindow::stretch(points, window.minX, window.maxX);
    for (std::size_t i = first; i < last; ++i) {
        if (!window.contains(points.xs[i], points.ys[i]))
            continue;
        const QStaticText& label = text(i);
        if (label.text().isEmpty())
            continue;
        const QSizeF size = label.size();
        const QPointF at = window.position(points.xs[i], points.ys[i]);
        // Above the point, else below it; at a side of the plot the label is moved in along it, so that
        // the highest point and the points at the edges, often the ones looked for, are named too.
        const double left =
            std::max(plot.left(), std::min(at.x() - size.width() / 2, plot.right() - size.width()));
        for (const double top : {at.y() - lift - size.height(), at.y() + lift}) {
            const QRectF rect(left, top, size.width(), size.height());
            const QRectF spaced =
                rect.adjusted(-kLabelSpacingX, -kLabelSpacingY, kLabelSpacingX, kLabelSpacingY);
            if (!plot.contains(rect) || !isFree(spaced))
                continue;
            take(spaced);
            m_labels.push_back({rect, i});
            break;
        }
    }
}

std::vector<QRectF> DetailLabelLayer::placedRects()
{
    if (!m_placed)
        place();
    std::vector<QRectF> rects;
    rects.reserve(m_labels.size());
    for (const Placed& p : m_labels)
        rects.push_back(p.rect);
    return rects;
}

void DetailLabelLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!m_placed)
        place();
    const QRectF plot = m_chart->plotArea();
    painter->save();
    painter->setClipRect(plot);
    painter->setFont(m_font);
    painter->setPen(kLabelColour);
    for (const Placed& p : m_labels)
        painter->drawStaticText(p.rect.topLeft(), text(p.point));

    const QString equation = m_view.fitEquation();
    if (!equation.isEmpty()) {
        const QRectF box = equationRect(plot, equation);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 1));
        painter->setBrush(QColor(255, 255, 255, 230));
        painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter->setFont(m_equationFont);
        painter->setPen(kEquationColour);
        painter->drawText(box, Qt::AlignCenter, equation);
    }
    painter->restore();
}

} // namespace rilo
