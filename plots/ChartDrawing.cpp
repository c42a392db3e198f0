#include "plots/ChartDrawing.h"

#include "plots/ScatterMatrix.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace rilo {

namespace {

constexpr int kTickLength = 3;
constexpr int kLabelGap = 2;
constexpr int kTickFontPixels = 10;
// Dots are kept this far inside the frame so that a point on the range's edge is drawn whole.
constexpr int kDotInset = 3;

// Linear value-to-pixel map of one axis: low goes to pixel from, high to pixel to.
struct AxisMap
{
    AxisMap(double low, double high, double from, double to)
        : m_low(low), m_from(from), m_scale((to - from) / (high - low))
    {}

    double operator()(double v) const { return m_from + (v - m_low) * m_scale; }

private:
    double m_low;
    double m_from;
    double m_scale;
};

// Weights (0 … 256) of a filled circle of the given radius in device pixels, edges smoothed.
std::vector<int> dotStamp(int radius)
{
    const int side = 2 * radius + 1;
    std::vector<int> weights(static_cast<std::size_t>(side * side));
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const double cover = std::clamp(radius + 1.0 - std::hypot(dx, dy), 0.0, 1.0);
            weights[static_cast<std::size_t>((dy + radius) * side + dx + radius)] =
                static_cast<int>(std::lround(cover * 256));
        }
    }
    return weights;
}

void drawDots(QImage& image, const PairPoints& points, const AxisMap& mapX, const AxisMap& mapY, qreal dpr)
{
    const int radius = std::max(1, static_cast<int>(std::lround(dpr)));
    const int side = 2 * radius + 1;
    const std::vector<int> stamp = dotStamp(radius);
    const QRgb colour = pointColour().rgb();
    const int cr = qRed(colour);
    const int cg = qGreen(colour);
    const int cb = qBlue(colour);
    const int width = image.width();
    const int height = image.height();
    const qsizetype stride = image.bytesPerLine() / 4;
    auto* bits = reinterpret_cast<QRgb*>(image.bits());

    // Dense charts put many points on one pixel: each pixel hit is stamped once, so a million points
    // cost one pass over the arrays and a few thousand stamps.
    std::vector<unsigned char> hit(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const auto xs = points.xs();
    const auto ys = points.ys();
    for (std::size_t r = 0; r < xs.size(); ++r) {
        if (!std::isfinite(xs[r]) || !std::isfinite(ys[r]))
            continue;
        const double fx = std::floor(mapX(xs[r]) * dpr);
        const double fy = std::floor(mapY(ys[r]) * dpr);
        if (!(fx >= 0 && fx < width && fy >= 0 && fy < height))
            continue;
        hit[static_cast<std::size_t>(fy) * static_cast<std::size_t>(width) + static_cast<std::size_t>(fx)] =
            1;
    }

    for (int cy = 0; cy < height; ++cy) {
        for (int cx = 0; cx < width; ++cx) {
            if (!hit[static_cast<std::size_t>(cy) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(cx)])
                continue;
            for (int dy = 0; dy < side; ++dy) {
                const int py = cy - radius + dy;
                if (py < 0 || py >= height)
                    continue;
                QRgb* line = bits + stride * py;
                for (int dx = 0; dx < side; ++dx) {
                    const int px = cx - radius + dx;
                    const int w = stamp[static_cast<std::size_t>(dy * side + dx)];
                    if (px < 0 || px >= width || w == 0)
                        continue;
                    const QRgb old = line[px];
                    line[px] =
                        qRgb((cr * w + qRed(old) * (256 - w)) >> 8, (cg * w + qGreen(old) * (256 - w)) >> 8,
                             (cb * w + qBlue(old) * (256 - w)) >> 8);
                }
            }
        }
    }
}

} // namespace

AxisRange autoRange(double min, double max)
{
    if (min < max)
        return {min, max};
    const double spread = min == 0 ? 1.0 : std::abs(min) * 0.1;
    return {min - spread, min + spread};
}

double niceStep(double span, int maxTicks)
{
    if (!(span > 0) || !std::isfinite(span))
        return 1;
    const double raw = span / std::max(1, maxTicks);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / magnitude;
    const double factor = norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 5 ? 5 : 10;
    return factor * magnitude;
}

std::vector<double> niceTicks(double low, double high, int maxTicks)
{
    std::vector<double> ticks;
    const double step = niceStep(high - low, maxTicks);
    const double first = std::ceil(low / step - 1e-9);
    const double last = std::floor(high / step + 1e-9);
    if (!std::isfinite(first) || !std::isfinite(last))
        return ticks;
    for (double k = first; k <= last && ticks.size() <= static_cast<std::size_t>(maxTicks) + 1; ++k)
        ticks.push_back(k == 0 ? 0.0 : k * step);
    return ticks;
}

QString tickText(double value, double step)
{
    if (std::abs(value) < step * 1e-9)
        value = 0;
    const double magnitude = std::max(std::abs(value), step);
    if (magnitude >= 1e7 || step < 1e-4)
        return QString::number(value, 'g', 3);
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

QColor pointColour()
{
    return QColor(0x1f, 0x5f, 0xbf);
}

QImage renderSmallChart(const PairPoints& points, int width, int height, qreal devicePixelRatio,
                        const QFont& font)
{
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    QImage image(static_cast<int>(std::ceil(width * dpr)), static_cast<int>(std::ceil(height * dpr)),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);

    const PairPoints::Bounds bounds = points.bounds();
    const AxisRange rangeX = bounds.valid ? autoRange(bounds.minX, bounds.maxX) : AxisRange{};
    const AxisRange rangeY = bounds.valid ? autoRange(bounds.minY, bounds.maxY) : AxisRange{};

    QFont tickFont = font;
    tickFont.setPixelSize(kTickFontPixels);
    const QFontMetrics metrics(tickFont);

    const int maxTicksY = 5;
    const std::vector<double> ticksY = niceTicks(rangeY.low, rangeY.high, maxTicksY);
    const double stepY = niceStep(rangeY.high - rangeY.low, maxTicksY);
    std::vector<QString> textsY;
    int widestY = 0;
    for (double t : ticksY) {
        textsY.push_back(tickText(t, stepY));
        widestY = std::max(widestY, metrics.horizontalAdvance(textsY.back()));
    }

    const int left = std::clamp(widestY + kTickLength + kLabelGap + 2, 16, width / 3);
    const int top = 6;
    const int right = width - 8;
    const int bottom = height - (metrics.height() + kTickLength + kLabelGap + 1);
    const QRect frame(QPoint(left, top), QPoint(right, bottom));

    // Fewer ticks along x until their labels fit side by side.
    std::vector<double> ticksX;
    std::vector<QString> textsX;
    double stepX = 1;
    for (int maxTicksX = 4; maxTicksX >= 1; --maxTicksX) {
        ticksX = niceTicks(rangeX.low, rangeX.high, maxTicksX);
        stepX = niceStep(rangeX.high - rangeX.low, maxTicksX);
        textsX.clear();
        int total = 0;
        for (double t : ticksX) {
            textsX.push_back(tickText(t, stepX));
            total += metrics.horizontalAdvance(textsX.back()) + 6;
        }
        if (total <= frame.width())
            break;
    }

    const AxisMap mapX{rangeX.low, rangeX.high, double(frame.left() + kDotInset),
                       double(frame.right() - kDotInset)};
    const AxisMap mapY{rangeY.low, rangeY.high, double(frame.bottom() - kDotInset),
                       double(frame.top() + kDotInset)};

    {
        QPainter painter(&image);
        painter.setFont(tickFont);
        const QColor gridColour(0xe4, 0xe4, 0xe4);
        const QColor frameColour(0x80, 0x80, 0x80);
        const QColor textColour(0x40, 0x40, 0x40);
        for (std::size_t i = 0; i < ticksX.size(); ++i) {
            const int x = static_cast<int>(std::lround(mapX(ticksX[i])));
            painter.setPen(gridColour);
            painter.drawLine(x, frame.top() + 1, x, frame.bottom() - 1);
            painter.setPen(frameColour);
            painter.drawLine(x, frame.bottom(), x, frame.bottom() + kTickLength);
            painter.setPen(textColour);
            const int w = metrics.horizontalAdvance(textsX[i]);
            painter.drawText(x - w / 2, frame.bottom() + kTickLength + kLabelGap + metrics.ascent(),
                             textsX[i]);
        }
        for (std::size_t i = 0; i < ticksY.size(); ++i) {
            const int y = static_cast<int>(std::lround(mapY(ticksY[i])));
            painter.setPen(gridColour);
            painter.drawLine(frame.left() + 1, y, frame.right() - 1, y);
            painter.setPen(frameColour);
            painter.drawLine(frame.left() - kTickLength, y, frame.left(), y);
            painter.setPen(textColour);
            const int w = metrics.horizontalAdvance(textsY[i]);
            painter.drawText(frame.left() - kTickLength - kLabelGap - w,
                             y + (metrics.ascent() - metrics.descent()) / 2, textsY[i]);
        }
        painter.setPen(frameColour);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
    }
    drawDots(image, points, mapX, mapY, dpr);
    return image;
}

} // namespace rilo
