#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <vector>

class QFont;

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

// A small chart as its widget paints it: white background, a frame with a few tick labels on automatic
// axis ranges, and each point as a dot reaching one pixel to each side. Drawn straight into the
// image's pixels, so a million points take milliseconds.
QImage renderSmallChart(const PairPoints& points, int width, int height, qreal devicePixelRatio,
                        const QFont& font);

} // namespace rilo
