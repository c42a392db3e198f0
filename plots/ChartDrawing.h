#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QString>

#include <string_view>
#include <vector>

class QFont;
class QPainter;
class QRect;

namespace rilo {

class PairPoints;

// An axis's value range.
struct AxisRange
{
    double low = 0;
    double high = 1;
};

// The automatic range of an axis over values from min to max: exactly those when they differ, widened
// around a single value otherwise, so that the scale never collapses.
AxisRange autoRange(double min, double max);

// The distance of round numbers (1, 2 or 5 times a power of ten) that cuts span into at most maxTicks
// steps.
double niceStep(double span, int maxTicks);

// The round values from low to high that many steps of niceStep apart.
std::vector<double> niceTicks(double low, double high, int maxTicks);

// A tick value as its label: at most as many decimals as the step needs, exponent notation for the very
// large and very small.
QString tickText(double value, double step);

// The colour of every scatter point.
QColor pointColour();

// An image of the given size whose pixels may be written at once: QImage gives a null image when it
// cannot have the memory, and writing through its lines would crash, so that throws std::bad_alloc.
QImage allocatedImage(int width, int height, QImage::Format format);

// A small chart as its widget paints it: white background, a frame with a few tick labels on automatic
// axis ranges, and each point as a dot reaching one pixel to each side. Drawn straight into the
// image's pixels, so a million points take milliseconds.
QImage renderSmallChart(const PairPoints& points, int width, int height, qreal devicePixelRatio,
                        const QFont& font);

// A coefficient's text as the corner of a small chart shows it: rounded (half away from zero, on the
// decimal digits as written) to 3 significant digits, in the style of the result texts ("0.987",
// "-0.25", "1", "1.23E-5"). A text that is not a decimal number comes back as it is.
QString shortCoefficientText(std::string_view text);

// Draws "r=…" with that short text in the top right corner of a small chart whose box is chartRect,
// on a light plate so that it stays readable over the points; nothing for an empty text.
void drawCoefficientCorner(QPainter& painter, const QRect& chartRect, const QString& shortText,
                           const QFont& font);

// The pixel a pointer position lies in. Rounding to the nearest would give the last screen pixel of
// a cell to the next one at a scale of 2, where that pixel lies half a pixel into the cell's last one.
QPoint pixelAt(QPointF position);

} // namespace rilo
