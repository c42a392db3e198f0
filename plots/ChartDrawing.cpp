/*
 * Turns a set of value pairs into a small scatter chart image and formats the coefficient text
 * shown in its corner. The chart is built in a fixed order: value ranges, y ticks, the frame
 * (whose left edge depends on the y labels), x ticks, then the value-to-pixel maps. A painter
 * draws grid, labels and frame, and the dots are blended directly into the pixels afterwards.
 * Layout is in logical pixels, while the dots work in device pixels. Coefficients are rounded on
 * their decimal digits, without passing through a double.
 */
#include "plots/ChartDrawing.h"

#include "plots/ScatterMatrix.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <optional>
#include <string>

namespace rilo {

namespace {

// These lengths are logical pixels; the image's device pixel ratio scales them when the painter
// draws.
constexpr int kTickLength = 3;
constexpr int kLabelGap = 2;
constexpr int kTickFontPixels = 10;
// Dots are kept this far inside the frame so that a point on the range's edge is drawn whole.
constexpr int kDotInset = 3;

// Linear value-to-pixel map of one axis: low goes to pixel from, high to pixel to.
struct AxisMap
{
    // The two values must differ, or the scale divides by zero; autoRange provides that. The pixel
    // ends may run backwards: 0 to 10 mapped onto 100 to 20 gives a scale of -8, so 5 lands on 60.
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
            // Cover is full up to the radius and fades out over one more pixel. For radius 1 the
            // centre and its four direct neighbours get 256, while the corners, at distance 1.414,
            // get 0.586 * 256 = 150.
            const double cover = std::clamp(radius + 1.0 - std::hypot(dx, dy), 0.0, 1.0);
            weights[static_cast<std::size_t>((dy + radius) * side + dx + radius)] =
                static_cast<int>(std::lround(cover * 256));
        }
    }
    return weights;
}

// Works in two passes, first marking the pixels that hold a point, then stamping each marked
// pixel. The image must have 32-bit pixels, and the maps must give logical pixels.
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
    // Counted in pixels rather than bytes, because the row pointer below is a QRgb pointer.
    const qsizetype stride = image.bytesPerLine() / 4;
    auto* bits = reinterpret_cast<QRgb*>(image.bits());

    // Dense charts put many points on one pixel: each pixel hit is stamped once, so a million points
    // cost one pass over the arrays and a few thousand stamps.
    std::vector<unsigned char> hit(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const auto xs = points.xs();
    const auto ys = points.ys();
    for (std::size_t r = 0; r < xs.size(); ++r) {
        // A pair with a missing or infinite coordinate has no place on the chart and gets no dot.
        if (!std::isfinite(xs[r]) || !std::isfinite(ys[r]))
            continue;
        // The maps give logical pixels, so the ratio is applied here; the painter's own scaling
        // does not reach direct pixel writes.
        const double fx = std::floor(mapX(xs[r]) * dpr);
        const double fy = std::floor(mapY(ys[r]) * dpr);
        // Tested while still floating point, since converting an out-of-range double to an integer
        // is undefined. The negated form also turns away NaN.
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
                // A stamp centred near the border is clipped row by row and column by column, so
                // nothing is written outside the image.
                if (py < 0 || py >= height)
                    continue;
                QRgb* line = bits + stride * py;
                for (int dx = 0; dx < side; ++dx) {
                    const int px = cx - radius + dx;
                    const int w = stamp[static_cast<std::size_t>(dy * side + dx)];
                    if (px < 0 || px >= width || w == 0)
                        continue;
                    const QRgb old = line[px];
                    // Weight 256 replaces the old colour completely, and smaller weights mix. A
                    // red of 31 at weight 150 over white gives (31 * 150 + 255 * 106) >> 8 = 123.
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
    // A tenth of the value to each side: 5 becomes 4.5 to 5.5, and -20 becomes -22 to -18. Zero
    // has no size to take a tenth of, so it gets -1 to 1.
    const double spread = min == 0 ? 1.0 : std::abs(min) * 0.1;
    return {min - spread, min + spread};
}

double niceStep(double span, int maxTicks)
{
    // The negated comparison also catches NaN. Returning 1 keeps the step positive for callers
    // that divide by it.
    if (!(span > 0) || !std::isfinite(span))
        return 1;
    const double raw = span / std::max(1, maxTicks);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / magnitude;
    // Rounds up, so the step count stays within the limit. A span of 7 with 5 ticks gives raw 1.4
    // and step 2; a span of 0.37 with 4 gives raw 0.0925, norm 9.25 and step 0.1.
    const double factor = norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 5 ? 5 : 10;
    return factor * magnitude;
}

std::vector<double> niceTicks(double low, double high, int maxTicks)
{
    std::vector<double> ticks;
    const double step = niceStep(high - low, maxTicks);
    // The small tolerance keeps ticks that lie on the range's ends. In doubles 0.3 / 0.1 falls
    // just below 3, and a bare floor would lose the tick at 0.3.
    const double first = std::ceil(low / step - 1e-9);
    const double last = std::floor(high / step + 1e-9);
    if (!std::isfinite(first) || !std::isfinite(last))
        return ticks;
    // Multiplying a whole k by the step avoids the error that repeated adding would build up. The
    // size limit also ends the loop when k is so large that adding 1 no longer changes it. The
    // test for zero replaces the -0.0 that ceil can return.
    for (double k = first; k <= last && ticks.size() <= static_cast<std::size_t>(maxTicks) + 1; ++k)
        ticks.push_back(k == 0 ? 0.0 : k * step);
    return ticks;
}

QString tickText(double value, double step)
{
    // A remainder this far below the step is rounding noise and would otherwise be labelled as a
    // tiny number.
    if (std::abs(value) < step * 1e-9)
        value = 0;
    const double magnitude = std::max(std::abs(value), step);
    if (magnitude >= 1e7 || step < 1e-4)
        return QString::number(value, 'g', 3);
    // A step of 0.05 has log10 of about -1.3, floored to -2, hence 2 decimals; a step of 20 needs
    // none. The tolerance keeps an exact power of ten such as 0.1 from gaining a decimal through
    // rounding.
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    QString text = QString::number(value, 'f', decimals);
    // Zeros are cut only after a decimal point, so "0.50" becomes "0.5" while "100" stays whole.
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

QImage allocatedImage(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    // A null image is an error only when pixels were asked for; a zero or negative size returns
    // the null image without throwing.
    if (image.isNull() && width > 0 && height > 0)
        throw std::bad_alloc();
    return image;
}

QImage renderSmallChart(const PairPoints& points, int width, int height, qreal devicePixelRatio,
                        const QFont& font)
{
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Rounded up so that a fractional scale still covers the whole chart: 101 logical pixels at
    // 1.5 need 152.
    QImage image(static_cast<int>(std::ceil(width * dpr)), static_cast<int>(std::ceil(height * dpr)),
                 QImage::Format_RGB32);
    // Drawn on the chart workers too, where nothing may be thrown: without the memory for its pixels the
    // chart stays blank.
    if (image.isNull())
        return image;
    // From here the painter takes logical coordinates, although the image is sized in device
    // pixels.
    image.setDevicePixelRatio(dpr);
    // A new QImage has uninitialised pixels, and the dots blend with whatever is underneath.
    image.fill(Qt::white);

    const PairPoints::Bounds bounds = points.bounds();
    // Without valid bounds the default range 0 to 1 is used, so the ticks and maps below still
    // have a span to work with.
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

    // Room for the widest y label, at most a third of the chart: a label of 30 pixels in a width
    // of 150 gives 37. std::clamp requires its lower limit not to exceed the upper, so the width
    // must be at least 48.
    const int left = std::clamp(widestY + kTickLength + kLabelGap + 2, 16, width / 3);
    const int top = 6;
    const int right = width - 8;
    const int bottom = height - (metrics.height() + kTickLength + kLabelGap + 1);
    const QRect frame(QPoint(left, top), QPoint(right, bottom));

    // Fewer ticks along x until their labels fit side by side.
    std::vector<double> ticksX;
    std::vector<QString> textsX;
    double stepX = 1;
    // Each label counts 6 extra pixels as spacing. If even the last try is too wide its ticks are
    // kept, so the ticks and texts always come from the same round.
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
    // Runs from bottom to top because pixel rows count downwards while larger values belong higher
    // up.
    const AxisMap mapY{rangeY.low, rangeY.high, double(frame.bottom() - kDotInset),
                       double(frame.top() + kDotInset)};

    {
        // The painter's block ends before drawDots runs, so painting is finished when the pixels
        // are written directly.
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
            // Right-aligned against the tick. drawText expects the baseline, so half of ascent
            // minus descent is added to centre the text on the tick: 9 and 3 move it down by 3.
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

namespace rilo {

namespace {

// A decimal number text taken apart: value = sign · 0.digits × 10^exponent, digits without leading
// zeros (empty for zero).
struct DecimalText
{
    bool negative = false;
    std::string digits;
    // "12.5" is held as digits "125" with exponent 2, that is 0.125 × 10^2.
    long exponent = 0;
};

// Accepts an optional sign, digits with at most one point and an optional exponent, and nothing
// else, not even spaces. ".5" and "5." pass; an empty text, "-" and "1E" give nullopt.
std::optional<DecimalText> splitDecimal(std::string_view text)
{
    DecimalText out;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        out.negative = text[i++] == '-';
    bool anyDigit = false;
    bool pointSeen = false;
    long pointAt = 0; // digits (leading zeros included) before the full stop
    long leadingZeros = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !pointSeen) {
            pointSeen = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        anyDigit = true;
        if (!pointSeen)
            ++pointAt;
        // Leading zeros are counted instead of stored, on both sides of the point, and taken off
        // the exponent at the end.
        if (c == '0' && out.digits.empty())
            ++leadingZeros;
        else
            out.digits += c;
    }
    if (!anyDigit)
        return std::nullopt;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            negativeExponent = text[i++] == '-';
        if (i == text.size())
            return std::nullopt;
        for (; i < text.size(); ++i) {
            // The limit is checked before the next digit is added, so the exponent stays at or
            // below 1000009 and cannot overflow a long.
            if (text[i] < '0' || text[i] > '9' || exponent > 100000)
                return std::nullopt;
            exponent = exponent * 10 + (text[i] - '0');
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != text.size())
        return std::nullopt;
    // For "0.0125e2" there is 1 digit before the point, 2 leading zeros and exponent 2, giving 1 -
    // 2 + 2 = 1: digits "125" mean 0.125 × 10^1 = 1.25.
    out.exponent = pointAt - leadingZeros + exponent;
    return out;
}

} // namespace

QString shortCoefficientText(std::string_view text)
{
    std::optional<DecimalText> number = splitDecimal(text);
    if (!number)
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::string& digits = number->digits;
    constexpr std::size_t kSignificant = 3;
    if (digits.size() > kSignificant) {
        // The fourth digit alone decides, since halves go away from zero and the sign is kept
        // apart: -0.98765 becomes -0.988.
        const bool up = digits[kSignificant] >= '5';
        digits.resize(kSignificant);
        if (up) {
            std::size_t k = kSignificant;
            // Carries through nines. 0.9996 turns "999" into "000", then a leading 1 is put in,
            // the last zero is dropped and the exponent rises by one, which finally reads "1".
            while (k > 0 && digits[k - 1] == '9')
                digits[--k] = '0';
            if (k == 0) {
                digits.insert(digits.begin(), '1');
                digits.pop_back();
                ++number->exponent;
            } else {
                ++digits[k - 1];
            }
        }
    }
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    // Zero has no digits, so it returns before the sign is written and "-0.00" shows as "0".
    if (digits.empty())
        return QStringLiteral("0");

    const long exponent = number->exponent;
    const long count = static_cast<long>(digits.size());
    std::string out = number->negative ? "-" : "";
    // Plain notation reaches from 0.000123 (exponent -3) up to 15 digits before the point;
    // 0.0000123 has exponent -4 and becomes "1.23E-5".
    if (exponent >= -3 && exponent <= 15) {
        if (exponent > 0) {
            // Places beyond the kept digits are filled with zeros, so 12345 reads "12300".
            for (long k = 0; k < exponent; ++k)
                out += k < count ? digits[static_cast<std::size_t>(k)] : '0';
            if (count > exponent)
                out += '.' + digits.substr(static_cast<std::size_t>(exponent));
        } else {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent), '0');
            out += digits;
        }
    } else {
        out += digits[0];
        if (count > 1)
            out += '.' + digits.substr(1);
        // One less, because the point moves from before the first digit to after it.
        out += 'E' + std::to_string(exponent - 1);
    }
    return QString::fromStdString(out);
}

void drawCoefficientCorner(QPainter& painter, const QRect& chartRect, const QString& shortText,
                           const QFont& font)
{
    if (shortText.isEmpty())
        return;
    QFont cornerFont = font;
    cornerFont.setPixelSize(11);
    const QFontMetrics metrics(cornerFont);
    constexpr int kPad = 2;
    // Inside the frame that renderSmallChart draws (8 pixels from the right edge, 6 from the top).
    const int room = chartRect.width() - 20 - 2 * kPad;
    const QString text = metrics.elidedText(QStringLiteral("r=") + shortText, Qt::ElideRight, room);
    const int width = metrics.horizontalAdvance(text) + 2 * kPad + 1;
    // Sized from the elided text, so the plate fits what is really drawn. Its right edge stays
    // three pixels short of the frame line and its top lies one pixel below it.
    const QRect plate(chartRect.right() - 9 - width, chartRect.top() + 7, width, metrics.height());
    // The caller's pen, brush and font come back with restore.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 215));
    painter.drawRect(plate);
    painter.setFont(cornerFont);
    painter.setPen(QColor(0x20, 0x20, 0x20));
    painter.drawText(plate.adjusted(kPad, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.restore();
}

QPoint pixelAt(QPointF position)
{
    // floor and not a plain cast, which cuts towards zero and would put -0.5 in pixel 0 instead of
    // -1.
    return {int(std::floor(position.x())), int(std::floor(position.y()))};
}

} // namespace rilo
