/*
 * Tests a scatter chart view on small tables built in memory: the fitted line, number rounding,
 * labels, tool tips, axis ranges, drawing into pictures and SVG, and the release of memory. A
 * table goes through readDetailPoints into setPoints, is mostly shown in a window of fixed size,
 * and is then judged by what the view reports and by the pixels it paints. Values become pixel
 * positions through the chart's own mapping, except for spans where that overflows. Pixels are
 * told apart by colour alone: bluish means a point, dark and not bluish means text. The window
 * must be exposed before pixels are read.
 */
#include "analysis/PairPoints.h"
#include "analysis/Regression.h"
#include "plots/ChartDrawing.h"
#include "plots/DetailChartView.h"
#include "plots/tests/TableText.h"
#include "table/TextGrid.h"

#include <QApplication>
#include <QBuffer>
#include <QHelpEvent>
#include <QChart>
#include <QPainter>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <QTest>
#include <QToolTip>
#include <QValueAxis>

#include <cmath>
#include <memory>
#include <string>

using namespace rilo;
using rilo::testing::tableFromText;

namespace {

// A table of labelled points: label "<prefix><i>", x and y as given.
template <typename X, typename Y>
std::shared_ptr<const TextGrid> pointTable(int count, const QString& prefix, X xOf, Y yOf)
{
    // Column 0 holds the labels and row 0 the headings, so point i sits in row i + 1 and the table
    // needs count + 1 rows.
    auto grid = std::make_shared<TextGrid>(3, count + 1);
    grid->setCell(1, 0, QStringLiteral("X"));
    grid->setCell(2, 0, QStringLiteral("Y"));
    for (int i = 0; i < count; ++i) {
        grid->setCell(0, i + 1, prefix + QString::number(i));
        // Seventeen significant digits let a double survive the trip through text, so a test can
        // ask for a point at exactly the value its function gave.
        grid->setCell(1, i + 1, QString::number(xOf(i), 'g', 17));
        grid->setCell(2, i + 1, QString::number(yOf(i), 'g', 17));
    }
    return grid;
}

// A chart view of its own at a fixed size, shown, with the pair of columns 1 and 2 of the table.
struct ShownChart
{
    explicit ShownChart(const std::shared_ptr<const TextGrid>& table, QSize size = QSize(600, 400))
    {
        view.resize(size);
        // The table goes in twice: read into points, and as the shared grid, of which the view
        // keeps a share until clear().
        view.setPoints(readDetailPoints(*table, 1, 2, nullptr), table);
        view.show();
        // A failed check in a constructor could not end the test that builds the object, so the
        // outcome is stored and the test checks it.
        ok = QTest::qWaitForWindowExposed(&view);
    }

    // Where a value is drawn, in viewport coordinates.
    QPoint at(QPointF value) const
    {
        // Goes from value to chart, from chart to scene and from scene to viewport. The last step
        // rounds to whole pixels, so the result can be one off the pixel the point falls in.
        const QPointF inChart = view.detailChart()->mapToPosition(value, view.series());
        return view.mapFromScene(view.detailChart()->mapToScene(inChart));
    }

    // In the chart's own coordinates, as are the label rectangles and mapToPosition(). Pixels of a
    // grabbed picture need plotInViewport() instead.
    QRectF plot() const { return view.detailChart()->plotArea(); }

    QRect plotInViewport() const
    {
        return view.mapFromScene(view.detailChart()->mapRectToScene(plot())).boundingRect();
    }

    DetailChartView view;
    bool ok = false;
};

// Black, white and greys have equal channels and fail this, so the grey edges of text are not
// taken for a point. Blue 141 beside red 100 passes, blue 140 does not.
bool isBluish(QRgb c)
{
    return qBlue(c) > qRed(c) + 40;
}

// Whether a point is drawn at a pixel or next to it (a label drawn over it may hide its centre).
bool bluishNear(const QImage& image, QPoint at)
{
    // The 3 × 3 block also takes up the rounding in ShownChart::at(). The position has to lie at
    // least one pixel inside the picture.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (isBluish(image.pixel(at + QPoint(dx, dy))))
                return true;
    return false;
}

// Pixels dark enough to be text, inside a rectangle of a picture.
int darkPixels(const QImage& image, const QRect& rect)
{
    int n = 0;
    // Clipping keeps pixel() inside the picture; a rectangle wholly outside becomes empty and
    // gives 0. A QRect's right() and bottom() are the last column and row within it, hence the <=
    // in the loops.
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += qGray(image.pixel(x, y)) < 110 && !isBluish(image.pixel(x, y)) ? 1 : 0;
    return n;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the rows
// for the slot of the same name, which then runs once per row. The class keeps no state of its
// own, so a test can also be run alone.
class TestDetailChart final : public QObject
{
    Q_OBJECT

private slots:
    void equation_data();
    void equation();
    void shortNumber_data();
    void shortNumber();
    void markerReachesTwoPixels();
    void labelsStayInsideAndApart();
    void labelsOffWhileTooManyPointsAreInView();
    void toolTipOfStackedPoints();
    void hoverShowsTheToolTip();
    void longNamesAreShortened();
    void valuesNearTheLargestDoubleAreShown();
    void theHighestAndTheEdgesAreNamed();
    void nearlyEqualValuesOpen_data();
    void nearlyEqualValuesOpen();
    void extremeSpansAreDrawn_data();
    void extremeSpansAreDrawn();
    void paintedAsShown();
    void drawingAsSvg_data();
    void drawingAsSvg();
    void clearGivesEverythingBack();
};

void TestDetailChart::equation_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("expected");

    // The expected texts have a full-width space before R² and the sign U+2212, not a hyphen, for
    // minus; both must match to the character.
    QTest::newRow("exact line") << "-,X,Y;a,1,3;b,2,5;c,3,7" << QStringLiteral("y = 1 + 2x　R² = 1");
    // The means are 1 and 1, the products of the deviations sum to 1 and the squares across to 2:
    // slope 1 / 2 = 0.5, intercept 1 - 0.5 × 1 = 0.5, R² = 1² / (2 × 2) = 0.25.
    QTest::newRow("least squares") << "-,X,Y;a,0,0;b,1,2;c,2,1" << QStringLiteral("y = 0.5 + 0.5x　R² = 0.25");
    QTest::newRow("falling line: the minus sign")
        << "-,X,Y;a,0,10;b,1,7;c,2,5;d,3,1" << QStringLiteral("y = 10.1 − 2.9x　R² = 0.984");
    QTest::newRow("negative intercept") << "-,X,Y;a,0,-2;b,1,1" << QStringLiteral("y = −2 + 3x　R² = 1");
    QTest::newRow("three digits, small and large")
        << "-,X,Y;a,0,0.00002;b,100000,1.23452;c,200000,2.46902" << QStringLiteral("y = 2E-5 + 1.23E-5x　R² = 1");
    QTest::newRow("large slope rounded") << "-,X,Y;a,0,5;b,1,123461;c,2,246917"
                                         << QStringLiteral("y = 5 + 123000x　R² = 1");
    // With equal y values the spread that R² divides by is 0, so the equation stands alone. With
    // equal x values, or one point, the slope itself would divide by 0 and the text stays empty.
    QTest::newRow("flat: no R²") << "-,X,Y;a,0,5;b,1,5;c,4,5" << QStringLiteral("y = 5 + 0x");
    QTest::newRow("no spread across: no line") << "-,X,Y;a,1,1;b,1,2" << QString();
    QTest::newRow("one point: no line") << "-,X,Y;a,1,1" << QString();
}

void TestDetailChart::equation()
{
    QFETCH(QString, table);
    QFETCH(QString, expected);
    DetailChartView view;
    const auto data = std::make_shared<const TextGrid>(tableFromText(table));
    view.setPoints(readDetailPoints(*data, 1, 2, nullptr), data);
    // No window is shown: the equation depends on the points and on the line being switched on,
    // not on painting.
    QCOMPARE(view.fitEquation(), QString());
    view.setFitLineVisible(true);
    QCOMPARE(view.fitEquation(), expected);
}

void TestDetailChart::shortNumber_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("short already") << 0.456 << "0.456";
    QTest::newRow("rounded down") << 1.23449 << "1.23";
    // Rounding to three digits carries into a fourth place here, and the result is still written
    // out in full, as is 1230000 below. The exponent form is left to much larger or smaller
    // values.
    QTest::newRow("rounded up, carried") << 999.7 << "1000";
    // A plain hyphen, unlike the minus sign in the line's equation.
    QTest::newRow("negative") << -2.3456 << "-2.35";
    QTest::newRow("large") << 1234567.0 << "1230000";
    QTest::newRow("small") << 0.000012345 << "1.23E-5";
    QTest::newRow("very large") << 6.02214e23 << "6.02E23";
}

void TestDetailChart::shortNumber()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(shortNumberText(value), expected);
}

// A point is a circle reaching two pixels to each side of it, in the colour of the points.
void TestDetailChart::markerReachesTwoPixels()
{
    // The middle one of three points is examined, since a circle at the border of the plot area
    // could be cut off.
    ShownChart chart(pointTable(3, QString(), [](int i) { return i * 10.0; }, [](int i) { return i * 10.0; }));
    QVERIFY(chart.ok);
    const QImage image = chart.view.chartImage();
    // The pixel the point falls in.
    const QPointF exact = chart.view.mapFromScene(QPointF()) +
                          chart.view.detailChart()->mapToScene(
                              chart.view.detailChart()->mapToPosition({10, 10}, chart.view.series()));
    // Rounded down, not to the nearest: a point at 100.6 falls in pixel 100, while
    // ShownChart::at() would give 101. That is why the position above keeps its fraction and is
    // only moved by the whole-pixel offset of the scene's origin.
    const QPoint centre(static_cast<int>(std::floor(exact.x())), static_cast<int>(std::floor(exact.y())));
    // The search reaches six pixels out, past the two expected, so that a circle too large is
    // caught as well as one too small.
    QRect box;
    for (int y = centre.y() - 6; y <= centre.y() + 6; ++y)
        for (int x = centre.x() - 6; x <= centre.x() + 6; ++x)
            if (isBluish(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    QCOMPARE(box, QRect(centre - QPoint(2, 2), QSize(5, 5)));
    QCOMPARE(QColor(image.pixel(centre)), pointColour());
}

// Labels are drawn only inside the plot area, none over another, in the points' x order; a point whose
// label is left out still shows it in its tool tip.
void TestDetailChart::labelsStayInsideAndApart()
{
    // A 20 × 20 grid of points with long labels: neighbours' labels collide, the top row's would stick
    // out above the plot area.
    ShownChart chart(pointTable(400, QStringLiteral("観測点"), [](int i) { return i % 20; },
                                [](int i) { return i / 20; }));
    QVERIFY(chart.ok);
    const QImage image = chart.view.grab().toImage();
    const std::vector<QRectF> rects = chart.view.drawnLabelRects();
    // Some labels must be dropped and a fair number kept, or the checks below would prove little.
    QVERIFY2(rects.size() > 20 && rects.size() < 400, qPrintable(QString::number(rects.size())));
    const QRectF plot = chart.plot();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        QVERIFY(plot.contains(rects[i]));
        // Starting at i + 1 compares each pair once. Rectangles that merely touch do not count as
        // intersecting.
        for (std::size_t j = i + 1; j < rects.size(); ++j)
            QVERIFY(!rects[i].intersects(rects[j]));
    }
    // The first point is at the left edge: its label is moved in along it, and drawn.
    const QPoint first = chart.at({0, 0});
    // The rectangle starts at the point's x and covers the rows from 20 to 7 pixels above it,
    // where a centred label would be cut by the left edge.
    QVERIFY(darkPixels(image, QRect(first.x(), first.y() - 20, 30, 14)) > 10);
    // Nothing is written in the strip above the plot area.
    const QRect area = chart.plotInViewport();
    QCOMPARE(darkPixels(image, QRect(area.left(), area.top() - 12, area.width(), 12)), 0);
    // A point whose label has no room keeps its tool tip.
    QCOMPARE(chart.view.toolTipAt(chart.at({7, 19})), QStringLiteral("観測点387\nX: 7\nY: 19"));
}

void TestDetailChart::theHighestAndTheEdgesAreNamed()
{
    // Above the highest point there is no room inside the plot, and the widest label at the right edge
    // reaches past it when centred: they go below the point and along the edge.
    auto grid = std::make_shared<TextGrid>(3, 4);
    // Cells are in column order: label, X, Y. The point at (4, 2) is both the highest and the
    // rightmost.
    const QStringList rows[] = {{QString(), QStringLiteral("X"), QStringLiteral("Y")},
                                {QStringLiteral("東京"), QStringLiteral("3"), QStringLiteral("1")},
                                {QStringLiteral("大阪府大阪市"), QStringLiteral("4"), QStringLiteral("2")},
                                {QStringLiteral("名古屋"), QStringLiteral("3.5"), QStringLiteral("1.2")}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            grid->setCell(c, r, rows[r][c]);
    ShownChart chart(grid);
    QVERIFY(chart.ok);
    const std::vector<QRectF> rects = chart.view.drawnLabelRects();
    QCOMPARE(rects.size(), std::size_t(3));
    const QRectF plot = chart.plot();
    const QPointF highest = chart.view.detailChart()->mapToPosition({4, 2}, chart.view.series());
    bool below = false;
    for (const QRectF& r : rects) {
        QVERIFY(plot.contains(r));
        // Chart coordinates grow downwards, so a larger top means below the point. The label must
        // also span the point's x: moving it along the edge may not part the two.
        below = below || (r.top() > highest.y() && r.left() <= highest.x() && r.right() >= highest.x());
    }
    QVERIFY(below);
}

void TestDetailChart::nearlyEqualValuesOpen_data()
{
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");

    // Values a few units in the last place apart: a tick interval below that unit laid ticks for ever.
    QTest::newRow("x: 0.3 beside 0.30000000000000004")
        << QStringLiteral("0.3,0.30000000000000004,0.3") << QStringLiteral("1,2,3");
    QTest::newRow("y: 100 beside 100.00000000000001")
        << QStringLiteral("1,2,3") << QStringLiteral("100.00000000000001,100,100");
    // Between 2^53 and 2^54 doubles lie 2 apart, so these three are neighbours too.
    QTest::newRow("x: 17-digit numbers")
        << QStringLiteral("10000000000000000,10000000000000002,10000000000000004") << QStringLiteral("1,2,3");
    // The first value is the largest finite double: a margin added beyond it could become
    // infinity, which the check for finite axis ends would catch.
    QTest::newRow("x: next to the largest double")
        << QStringLiteral("1.7976931348623157e308,1.7976931348623155e308,1.7976931348623157e308")
        << QStringLiteral("1,2,3");
}

void TestDetailChart::nearlyEqualValuesOpen()
{
    QFETCH(QString, x);
    QFETCH(QString, y);

    const QStringList xs = x.split(u',');
    const QStringList ys = y.split(u',');
    auto grid = std::make_shared<TextGrid>(3, 4);
    grid->setCell(1, 0, QStringLiteral("X"));
    grid->setCell(2, 0, QStringLiteral("Y"));
    for (int r = 0; r < 3; ++r) {
        grid->setCell(0, r + 1, QStringLiteral("p%1").arg(r));
        // The cells take the texts as they are, so the exact digits reach readDetailPoints.
        grid->setCell(1, r + 1, xs[r]);
        grid->setCell(2, r + 1, ys[r]);
    }
    ShownChart chart(grid);
    QVERIFY(chart.ok);
    for (const QValueAxis* axis : {chart.view.axisX(), chart.view.axisY()}) {
        QVERIFY(std::isfinite(axis->min()) && std::isfinite(axis->max()) && axis->min() < axis->max());
        QVERIFY(axis->tickInterval() > 0);
        // Guards against endless ticks: the range may hold fewer than 50 intervals, however narrow
        // it is.
        QVERIFY((axis->max() - axis->min()) / axis->tickInterval() < 50);
    }
    QCOMPARE(chart.view.pointsInView(), std::size_t(3));
}

void TestDetailChart::extremeSpansAreDrawn_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");

    // The plain difference is 2e308, past the largest double of about 1.8e308, and so becomes
    // infinity.
    QTest::newRow("a span past the largest double") << -1e308 << 1e308;
    // The span is 2e-320, and dividing 1 by it overflows, so a scale worked out as pixels per unit
    // would be infinite.
    QTest::newRow("a span of subnormals") << 1e-320 << 3e-320;
}

void TestDetailChart::extremeSpansAreDrawn()
{
    QFETCH(double, low);
    QFETCH(double, high);

    // The third value is the middle, added up by halves so that the sum cannot overflow: 0 in the
    // first row, about 2e-320 in the second.
    const double xs[] = {low, high, low / 2 + high / 2};
    ShownChart chart(pointTable(
        3, QStringLiteral("e"), [&](int i) { return xs[i]; }, [](int i) { return i + 1.0; }));
    QVERIFY(chart.ok);
    const QImage image = chart.view.viewport()->grab().toImage();
    // Qt Charts' own mapping overflows for these spans; the place is worked out here by halves.
    const auto share = [](double v, const QValueAxis* axis) {
        // On an axis from -1e308 to 1e308 the value 0 gives 0.5e308 / 1e308 = 0.5, where undivided
        // ends would give an infinite span.
        return (v / 2 - axis->min() / 2) / (axis->max() / 2 - axis->min() / 2);
    };
    const QRectF plot = chart.plot();
    for (int i = 0; i < 3; ++i) {
        // Values grow upwards but chart coordinates downwards, so the share of y is taken off the
        // bottom edge.
        const QPointF inChart(plot.left() + share(xs[i], chart.view.axisX()) * plot.width(),
                              plot.bottom() - share(i + 1.0, chart.view.axisY()) * plot.height());
        const QPoint at = chart.view.mapFromScene(chart.view.detailChart()->mapToScene(inChart));
        QVERIFY2(bluishNear(image, at), qPrintable(QString::number(i)));
        QVERIFY(chart.view.toolTipAt(at).startsWith(QStringLiteral("e%1\n").arg(i)));
    }
}

void TestDetailChart::labelsOffWhileTooManyPointsAreInView()
{
    // One point past the limit, with the whole table in view, is enough to switch the labels off.
    const int count = static_cast<int>(DetailChartView::kMaxLabelledPoints) + 1;
    ShownChart chart(pointTable(count, QStringLiteral("p"), [](int i) { return i; }, [](int i) { return i % 50; }));
    QVERIFY(chart.ok);
    QCOMPARE(chart.view.pointsInView(), std::size_t(count));
    QCOMPARE(chart.view.drawnLabelRects().size(), std::size_t{0});
    const QImage image = chart.view.grab().toImage();
    // Two pixels come off each side, so that a line along the border of the plot area is not
    // counted as text.
    QCOMPARE(darkPixels(image, chart.plotInViewport().adjusted(2, 2, -2, -2)), 0);
    QCOMPARE(chart.view.toolTipAt(chart.at({1000, 0})), QStringLiteral("p1000\nX: 1000\nY: 0"));

    // Zoomed in to a few hundred points, they are labelled again.
    chart.view.axisX()->setRange(990, 1300);
    // At most 311 whole numbers lie from 990 to 1300.
    QVERIFY(chart.view.pointsInView() < DetailChartView::kMaxLabelledPoints);
    // grab() paints at once, without waiting for the event loop, so the rectangles read next
    // belong to the new range.
    chart.view.grab();
    QVERIFY(!chart.view.drawnLabelRects().empty());
}

void TestDetailChart::toolTipOfStackedPoints()
{
    ShownChart chart(pointTable(13, QStringLiteral("s"), [](int) { return 1.0; }, [](int) { return 2.5; }));
    QVERIFY(chart.ok);
    // Thirteen points share one place: ten labels are listed and the other 3 are counted. Two
    // pixels off in both directions, about 2.8 in all, still finds them; six to the side does not.
    QCOMPARE(chart.view.toolTipAt(chart.at({1, 2.5}) + QPoint(2, 2)),
             QStringLiteral("s0、s1、s2、s3、s4、s5、s6、s7、s8、s9 ほか 3 件\nX: 1\nY: 2.5"));
    QCOMPARE(chart.view.toolTipAt(chart.at({1, 2.5}) + QPoint(6, 0)), QString());
}

void TestDetailChart::hoverShowsTheToolTip()
{
    ShownChart chart(pointTable(3, QStringLiteral("h"), [](int i) { return i; }, [](int i) { return i; }));
    QVERIFY(chart.ok);
    QWidget* viewport = chart.view.viewport();
    // Sends the event that Qt sends when the pointer rests on a widget, so no real mouse or delay
    // is involved. It goes to the viewport, in whose coordinates the position is given.
    const auto restAt = [viewport](QPoint pos) {
        QHelpEvent help(QEvent::ToolTip, pos, viewport->mapToGlobal(pos));
        QApplication::sendEvent(viewport, &help);
    };
    restAt(chart.at({1, 1}) + QPoint(1, 0));
    // Tool tips may appear and vanish with a delay, so both states are polled.
    QTRY_VERIFY(QToolTip::isVisible());
    // Line breaks arrive as tags because the tip is rich text; the pre style keeps runs of spaces
    // and stops long lines from wrapping.
    QCOMPARE(QToolTip::text(), QStringLiteral("<p style='white-space:pre'>h1<br>X: 1<br>Y: 1</p>"));
    restAt(chart.at({1, 1}) + QPoint(30, 0));
    QTRY_VERIFY(!QToolTip::isVisible());
}

// A heading or row label of megabytes would take Qt's text layout seconds to minutes: the chart shows
// 40 characters of it, then "…".
void TestDetailChart::longNamesAreShortened()
{
    auto table = std::make_shared<TextGrid>(3, 3);
    table->setCell(1, 0, QString(5000, u'H'));
    table->setCell(2, 0, QStringLiteral("Y"));
    table->setCell(0, 1, QString(200000, u'L'));
    table->setCell(1, 1, QStringLiteral("1"));
    table->setCell(2, 1, QStringLiteral("2"));
    table->setCell(0, 2, QStringLiteral("b"));
    table->setCell(1, 2, QStringLiteral("3"));
    table->setCell(2, 2, QStringLiteral("4"));
    ShownChart chart(table);
    QVERIFY(chart.ok);
    const QString forty = QString(40, u'H') + u'\u2026';
    QCOMPARE(chart.view.axisX()->titleText(), forty);
    // The stored label keeps its full length; only the shown text is cut.
    QCOMPARE(chart.view.label(0).size(), 200000);
    QCOMPARE(chart.view.shownLabel(0), QString(40, u'L') + u'\u2026');
    QCOMPARE(chart.view.toolTipAt(chart.at({1, 2}) + QPoint(1, 0)),
             QString(40, u'L') + QStringLiteral("\u2026\n") + forty + QStringLiteral(": 1\nY: 2"));
}

// A span wider than the largest double still gets finite axes, with both points on them.
void TestDetailChart::valuesNearTheLargestDoubleAreShown()
{
    ShownChart chart(pointTable(
        2, QStringLiteral("e"), [](int i) { return i == 0 ? -1e308 : 1e308; },
        [](int i) { return i + 1.0; }));
    QVERIFY(chart.ok);
    const QValueAxis* x = chart.view.axisX();
    QVERIFY(std::isfinite(x->min()) && std::isfinite(x->max()));
    // The ends are compared with the data directly, since max() - min() would be infinity here.
    QVERIFY2(x->min() <= -1e308 && x->max() >= 1e308,
             qPrintable(QStringLiteral("%1 … %2").arg(x->min()).arg(x->max())));
    QVERIFY(chart.plot().contains(chart.view.detailChart()->mapToPosition({-1e308, 1}, chart.view.series())));
}

// The picture made for copies and files is the chart as the screen shows it, zoom included.
void TestDetailChart::paintedAsShown()
{
    // Multiplying and taking remainders scatters the points without random numbers, so the picture
    // is the same in each run.
    ShownChart chart(pointTable(500, QStringLiteral("r"), [](int i) { return (i * 37) % 101; },
                                [](int i) { return (i * 53) % 89; }));
    QVERIFY(chart.ok);
    chart.view.setFitLineVisible(true);
    chart.view.axisX()->setRange(20, 60);
    // The viewport is grabbed, not the view, which leaves out a frame around it. One common format
    // makes equal colours compare as equal numbers.
    const QImage screen = chart.view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture = chart.view.chartImage().convertToFormat(QImage::Format_RGB32);
    // The sizes must agree first, as the loop reads both pictures by the screen's width and
    // height.
    QCOMPARE(picture.size(), screen.size());
    int differ = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            differ += screen.pixel(x, y) != picture.pixel(x, y) ? 1 : 0;
    QCOMPARE(differ, 0);
}

void TestDetailChart::drawingAsSvg_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("shapes");
    // No two of the 300 points share a place: x and y repeat together only after 173 × 131 = 22663
    // points. With 30000 some places are taken twice.
    QTest::newRow("few points: one shape each") << 300 << true;
    QTest::newRow("dense: one picture") << 30000 << false;
}

// A drawing shows what the screen shows: its points where the screen has them, as shapes while they
// are few.
void TestDetailChart::drawingAsSvg()
{
    QFETCH(int, count);
    QFETCH(bool, shapes);
    ShownChart chart(pointTable(count, QStringLiteral("d"), [](int i) { return i % 173; },
                                [](int i) { return (i * 7) % 131; }));
    QVERIFY(chart.ok);
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setSize(chart.view.viewport()->size());
    // With a view box of the viewport's size one unit of the drawing is one pixel, so positions
    // from ShownChart::at() hold for it.
    svg.setViewBox(QRect(QPoint(0, 0), chart.view.viewport()->size()));
    {
        // The generator completes the document when the painter ends, so this block has to close
        // before the buffer is read.
        QPainter painter(&svg);
        chart.view.paintChart(painter);
    }
    const QString text = QString::fromUtf8(file.data());
    QVERIFY(text.contains(QStringLiteral(">散布図<")));
    // A round marker can be written as either element, so both are counted.
    const auto ellipses = text.count(QStringLiteral("<circle")) + text.count(QStringLiteral("<ellipse"));
    if (shapes) {
        QCOMPARE(ellipses, count);
        QVERIFY(!text.contains(QStringLiteral("<image")));
    } else {
        QVERIFY(ellipses < 10);
        QVERIFY(text.contains(QStringLiteral("<image")));
    }

    // Rendering the drawing again at the same size tests where the points land, which counting
    // elements cannot.
    QSvgRenderer renderer(file.data());
    QVERIFY(renderer.isValid());
    QImage back(chart.view.viewport()->size(), QImage::Format_RGB32);
    back.fill(Qt::white);
    {
        QPainter painter(&back);
        renderer.render(&painter);
    }
    // These are points 0, 172 and 50: 172 × 7 = 1204 leaves 25 when divided by 131, and 50 × 7 =
    // 350 leaves 88.
    for (const QPointF value : {QPointF(0, 0), QPointF(172 % 173, (172 * 7) % 131), QPointF(50, 350 % 131)})
        QVERIFY(bluishNear(back, chart.at(value)));
}

void TestDetailChart::clearGivesEverythingBack()
{
    const auto table = pointTable(5000, QStringLiteral("c"), [](int i) { return i; }, [](int i) { return i % 7; });
    ShownChart chart(table);
    QVERIFY(chart.ok);
    chart.view.setFitLineVisible(true);
    chart.view.axisX()->setRange(0, 100);
    chart.view.grab();
    // Two doubles and an int per point are the least to be accounted for: 5000 × 20 = 100000 bytes
    // with 8-byte doubles and a 4-byte int.
    QVERIFY(chart.view.memoryBytes() > 5000 * (2 * sizeof(double) + sizeof(int)));
    // One share is the variable here, the other the view's. clear() has to let go of it, or a
    // large table would stay in memory with nothing left to show.
    QCOMPARE(table.use_count(), 2);
    chart.view.clear();
    QCOMPARE(chart.view.memoryBytes(), std::size_t{0});
    QCOMPARE(table.use_count(), 1);
    QCOMPARE(chart.view.fitEquation(), QString());
    // Point 50 stood at (50, 1), as 50 % 7 is 1, and inside the zoomed range, so the empty text
    // comes from clearing and not from missing the point.
    QCOMPARE(chart.view.toolTipAt(chart.at({50, 1})), QString());
}

// The test class is defined in a .cpp file, so the code moc makes for its Q_OBJECT is included
// after it.
QTEST_MAIN(TestDetailChart)
#include "tst_detailchart.moc"
