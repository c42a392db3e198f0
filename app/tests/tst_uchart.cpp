/*
 * Checks the scatter chart window TF_Chart: which points it takes from a table, and how it paints,
 * zooms, copies and closes. Tables are written as short text and turned into a TextGrid, and
 * loadPair() installs two of the columns. The tests then read the result from the window's points,
 * series and axes, or from the pixels of a grabbed chart view. Those that use pixels or mouse
 * positions first show the window and wait for it, because viewPos() depends on a finished layout.
 * Each test builds its own window, so only application-wide state such as the clipboard and style
 * sheet outlives it.
 */
#include "app/Look.h"
#include "app/UChart.h"
#include "core/Failure.h"
#include "plots/DetailChartView.h"
#include "table/TextGrid.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QImage>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>

using namespace rilo;

namespace {

// A data table written as text: rows separated by ';', cells by ',', row 0 the headings and column 0
// the labels.
TextGrid tableFromText(const QString& text)
{
    // The first row fixes the number of columns: cells beyond it are dropped, and a shorter row
    // leaves its last cells as the new grid has them. Nothing is trimmed, so a row written ",1,2"
    // has an empty label.
    const QStringList lines = text.split(QLatin1Char(';'));
    const auto cols = static_cast<int>(lines.front().split(QLatin1Char(',')).size());
    TextGrid grid(cols, static_cast<int>(lines.size()));
    for (int r = 0; r < lines.size(); ++r) {
        const QStringList cells = lines[r].split(QLatin1Char(','));
        for (int c = 0; c < cells.size() && c < cols; ++c)
            grid.setCell(c, r, cells[c]);
    }
    return grid;
}

QString pointsText(const TF_Chart& window)
{
    QStringList parts;
    const DetailPoints& points = window.points();
    for (std::size_t i = 0; i < points.size(); ++i)
        parts << QStringLiteral("(%1,%2,'%3')").arg(points.xs[i]).arg(points.ys[i]).arg(window.pointLabel(i));
    return parts.join(QLatin1Char(' '));
}

QString seriesText(const QXYSeries& series)
{
    QStringList parts;
    for (const QPointF& p : series.points())
        parts << QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
    return parts.join(QLatin1Char(' '));
}

// Six significant digits hide the rounding left by axis arithmetic, so a range can be compared as
// text, such as "-3..103".
QString rangeText(const QValueAxis* axis)
{
    return QStringLiteral("%1..%2").arg(axis->min(), 0, 'g', 6).arg(axis->max(), 0, 'g', 6);
}

// Where a value is drawn, in the coordinates of the chart view's viewport.
QPoint viewPos(const TF_Chart& window, QPointF value)
{
    // The value passes through chart item and scene to the viewport; without the scene step it
    // would be off by the chart's own place in the scene. The result is a whole pixel, which is
    // why the tests that drag between such points allow a tolerance.
    const QPointF inChart = window.chart()->mapToPosition(value, window.series());
    return window.chartView()->mapFromScene(window.chart()->mapToScene(inChart));
}

// Whether a pixel has the blue of the points (not the white ground, the grey grid, the dark text or the
// red line).
bool isPointPixel(QRgb pixel)
{
    return qBlue(pixel) > 150 && qRed(pixel) < 110 && qGreen(pixel) < 160;
}

// The points as the chart paints them: "(x,y)" for every position given whose pixel shows a point, and
// the number of point pixels anywhere in the plot area.
QString paintedText(const TF_Chart& window, const QString& values)
{
    const QImage image = window.chartView()->grab().toImage();
    QStringList parts;
    // Takes the two numbers after each opening bracket, so "(1,10)" gives 1 and 10. They are
    // written back in the form they came in, and the result equals the input when every position
    // shows a point.
    static const QRegularExpression pair(QStringLiteral("\\(([^,]+),([^,)]+)"));
    for (auto it = pair.globalMatch(values); it.hasNext();) {
        const auto m = it.next();
        const QPointF value(m.captured(1).toDouble(), m.captured(2).toDouble());
        if (isPointPixel(image.pixel(viewPos(window, value))))
            parts << QStringLiteral("(%1,%2)").arg(value.x()).arg(value.y());
    }
    return parts.join(QLatin1Char(' '));
}

// Searches the whole plot area, and so finds points painted where none belong. paintedText()
// cannot see those, as it looks only at the positions it is given.
int pointPixels(const TF_Chart& window)
{
    const QImage image = window.chartView()->grab().toImage();
    const QRect plot = window.chartView()
                           ->mapFromScene(window.chart()->mapRectToScene(window.chart()->plotArea()))
                           .boundingRect();
    int n = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y)
        for (int x = plot.left(); x <= plot.right(); ++x)
            n += isPointPixel(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// Dark pixels, as text draws them, inside a rectangle of a picture.
int darkPixels(const QImage& image, const QRect& rect)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}

const QString kTable = QStringLiteral("-,X,Y;a,0,0;b,100,100;c,50,25");

} // namespace

class TestUChart final : public QObject
{
    Q_OBJECT

private slots:
    void window();
    void toolBar();
    void chartSettings();
    void loadPair_data();
    void loadPair();
    void loadPairReplacesThePreviousPair();
    void parseFailure_data();
    void parseFailure();
    void copyPutsTheChartAsShown();
    void closeCommands_data();
    void closeCommands();
    void zoomAndUndo();
    void rightDragPans();
    void wheelScrollsTheVerticalAxis();
    void nextPairStartsUnzoomed();
    void ticksAreRoundAndFew();
    void fitLine_data();
    void fitLine();
    void pointToolTip_data();
    void pointToolTip();
    void labelsAreDrawnAbovePoints();
    void equationShowsWithTheLine();
    void keepsItsPlaceAndSize();
    void closingGivesTheMemoryBack();
    void pointsFromAWorkerThread();
    void lineButtonShowsWhenChecked();
};

void TestUChart::window()
{
    TF_Chart window;
    QCOMPARE(window.windowTitle(), QStringLiteral("散布図"));
    QCOMPARE(window.size(), QSize(624, 441));
    QCOMPARE(window.font().pixelSize(), 11);
    QCOMPARE(window.font().family(), QStringLiteral("Tahoma"));
    QVERIFY(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(window.minimumSize().width() < 624);
}

void TestUChart::toolBar()
{
    TF_Chart window;
    QToolBar* bar = window.toolBar();
    QCOMPARE(bar->objectName(), QStringLiteral("ActionToolBar1"));
    QCOMPARE(bar->height(), 26);
    QStringList actions;
    for (QAction* a : bar->actions())
        if (!a->isSeparator())
            actions << QStringLiteral("%1 %2%3").arg(
                a->objectName(), a->text(), a->isCheckable() ? QStringLiteral(" [checkable]") : QString());
    QCOMPARE(actions.join(QStringLiteral(" | ")),
             QStringLiteral("A_Copy コピー(&C) | Action2 閉じる(&X) | A_Line 回帰直線(&L) [checkable] | "
                            "A_Save 保存(&S)…"));
    QVERIFY(!window.lineAction()->isChecked());
    // A missing icon gives an empty pixmap, and pixmap() may return less than the size asked for,
    // so comparing the size shows that a full 16 by 16 picture is there.
    for (QAction* a : {window.copyAction(), window.closeAction(), window.lineAction(), window.saveAction()})
        QCOMPARE(a->icon().pixmap(16, 16).size(), QSize(16, 16));
}

void TestUChart::chartSettings()
{
    TF_Chart window;
    QCOMPARE(window.chart()->objectName(), QStringLiteral("Chart"));
    QCOMPARE(window.chart()->title(), QStringLiteral("散布図"));
    QVERIFY(!window.chart()->legend()->isVisible());
    QCOMPARE(window.series()->objectName(), QStringLiteral("Series1"));
    QCOMPARE(window.series()->markerShape(), QScatterSeries::MarkerShapeCircle);
    QCOMPARE(window.series()->markerSize(), 5.0);
    QCOMPARE(window.chart()->axes(Qt::Horizontal).size(), 1);
    QCOMPARE(window.chart()->axes(Qt::Vertical).size(), 1);
}

void TestUChart::loadPair_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("titles");
    QTest::addColumn<QString>("expected");

    // The sort must keep table order among equal x values: b and d both have x 1, and b comes
    // first because its row does. Labels have to move along with their points.
    QTest::newRow("sorted by x, a later equal x after the earlier")
        << QStringLiteral("-,X,Y;a,3,30;b,1,10;c,2,20;d,1,11") << 1 << 2 << QStringLiteral("X|Y")
        << QStringLiteral("(1,10,'b') (1,11,'d') (2,20,'c') (3,30,'a')");
    QTest::newRow("equal points all kept")
        << QStringLiteral("-,X,Y;a,1,1;b,1,1;c,0,1") << 1 << 2 << QStringLiteral("X|Y")
        << QStringLiteral("(0,1,'c') (1,1,'a') (1,1,'b')");
    QTest::newRow("x and y swapped") << QStringLiteral("-,X,Y;a,1,5;b,2,4") << 2 << 1 << QStringLiteral("Y|X")
                                     << QStringLiteral("(4,2,'b') (5,1,'a')");
    // A marker counts only in the two columns plotted. Rows a and b have one there and are left
    // out, while row c has its marker in column 3 and stays.
    QTest::newRow("rows with a marker left out")
        << QStringLiteral("-,X,Y,Z;a,1,#ERROR#,7;b,#ERROR#,2,8;c,3,4,#ERROR#") << 1 << 2
        << QStringLiteral("X|Y") << QStringLiteral("(3,4,'c')");
    // With no usable row, loading still succeeds and sets both axis titles: a marker skips its row
    // and raises no failure.
    QTest::newRow("no usable row: empty chart, both titles")
        << QStringLiteral("-,重さ,長さ;a,#ERROR#,1;b,2,#ERROR#") << 1 << 2 << QStringLiteral("重さ|長さ")
        << QString();
    QTest::newRow("empty label kept") << QStringLiteral("-,X,Y;,1,2;b,3,4") << 1 << 2 << QStringLiteral("X|Y")
                                      << QStringLiteral("(1,2,'') (3,4,'b')");
}

void TestUChart::loadPair()
{
    QFETCH(QString, table);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QString, titles);
    QFETCH(QString, expected);

    TF_Chart window;
    window.loadPair(tableFromText(table), x, y);
    QCOMPARE(pointsText(window), expected);
    QCOMPARE(QStringLiteral("%1|%2").arg(window.axisX()->titleText(), window.axisY()->titleText()), titles);

    // What is painted: a point at each position, and nothing when there is none.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QString drawn = expected;
    // Cuts the labels, turning "(1,10,'b')" into "(1,10)", the form paintedText() writes. Equal
    // points are then asked for twice and found twice at the same pixel, so the texts still match.
    drawn.replace(QRegularExpression(QStringLiteral(",'[^']*'")), QString());
    QCOMPARE(paintedText(window, drawn), drawn);
    if (expected.isEmpty())
        QCOMPARE(pointPixels(window), 0);
}

void TestUChart::loadPairReplacesThePreviousPair()
{
    TF_Chart window;
    const TextGrid data = tableFromText(QStringLiteral("-,X,Y,Z;a,1,2,3;b,4,5,6"));
    window.loadPair(data, 1, 2);
    window.loadPair(data, 3, 1);
    QCOMPARE(pointsText(window), QStringLiteral("(3,1,'a') (6,4,'b')"));
    QCOMPARE(QStringLiteral("%1|%2").arg(window.axisX()->titleText(), window.axisY()->titleText()),
             QStringLiteral("Z|X"));
}

void TestUChart::parseFailure_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("message");

    // Row a is readable, so the failure comes from row b, where the x cell is the one named
    // although y is unreadable too. Unlike the #ERROR# marker, such text stops the whole loading.
    QTest::newRow("both fail: the x cell is named") << QStringLiteral("-,X,Y;a,1,2;b,x?,y?") << 1 << 2
                                                    << QStringLiteral("'x?' は浮動小数点数ではありません");
    QTest::newRow("y cell") << QStringLiteral("-,X,Y;a,1,y?") << 1 << 2
                            << QStringLiteral("'y?' は浮動小数点数ではありません");
    // Column 7 lies outside this table of three columns. Its cell counts as empty text, which is
    // not a number, so the case ends in the same failure, with nothing between the quotes.
    QTest::newRow("a column the table no longer has")
        << QStringLiteral("-,X,Y;a,1,2") << 7 << 1 << QStringLiteral("'' は浮動小数点数ではありません");
}

void TestUChart::parseFailure()
{
    QFETCH(QString, table);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QString, message);

    TF_Chart window;
    try {
        window.loadPair(tableFromText(table), x, y);
        QFAIL("no failure thrown");
    } catch (const Failure& failure) {
        QCOMPARE(failure.message(), message);
    }
    QVERIFY(!window.isVisible());
}

void TestUChart::copyPutsTheChartAsShown()
{
    TF_Chart window;
    window.loadPair(tableFromText(kTable), 1, 2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    window.copyAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->image().size(), window.chartView()->size());

    window.resize(800, 300);
    QTRY_COMPARE(window.chartView()->width(), 800);
    window.copyAction()->trigger();
    const QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.size(), window.chartView()->size());
    QCOMPARE(copied.size(), QSize(800, 300 - window.toolBar()->height()));
    QCOMPARE(window.chartSize(), copied.size());

    // A picture painted for a file is the copy's picture.
    QImage painted(window.chartSize(), QImage::Format_ARGB32_Premultiplied);
    {
        // The painter has to be gone before the image is read, hence the inner block. The image is
        // not filled beforehand, so it can be relied on to equal the copy only if paintChart()
        // covers every pixel.
        QPainter painter(&painted);
        window.paintChart(painter);
    }
    // Images of different formats compare as unequal, so both are brought to RGB32, which also
    // keeps alpha out of the comparison.
    QCOMPARE(painted.convertToFormat(QImage::Format_RGB32), copied.convertToFormat(QImage::Format_RGB32));
}

void TestUChart::closeCommands_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close command") << "Action2";
    QTest::newRow("frame's close button") << "frame";
}

void TestUChart::closeCommands()
{
    QFETCH(QString, how);
    TF_Chart window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (how == QStringLiteral("Action2"))
        window.closeAction()->trigger();
    else
        window.close();
    QVERIFY(!window.isVisible());
    // A plain QDialog reports Rejected when its frame closes it. Here both ways have to leave
    // Accepted, so the result does not tell a caller which one was used.
    QCOMPARE(window.result(), int(QDialog::Accepted));
}

void TestUChart::zoomAndUndo()
{
    TF_Chart window;
    window.loadPair(tableFromText(kTable), 1, 2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString home = rangeText(window.axisX()) + QLatin1Char(' ') + rangeText(window.axisY());
    // The data runs from 0 to 100, and each side gets a margin of 3 percent of that span, giving
    // -3 and 103.
    QCOMPARE(home, QStringLiteral("-3..103 -3..103"));

    QWidget* viewport = window.chartView()->viewport();
    const QPoint from = viewPos(window, {20, 80});
    const QPoint to = viewPos(window, {60, 40});
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    // The rectangle dragged from (20,80) to (60,40) becomes the new range, so the lower end of y
    // comes from where the drag ended. Half a unit of tolerance covers the rounding of its corners
    // to whole pixels.
    QVERIFY(qAbs(window.axisX()->min() - 20) < 0.5);
    QVERIFY(qAbs(window.axisX()->max() - 60) < 0.5);
    QVERIFY(qAbs(window.axisY()->min() - 40) < 0.5);
    QVERIFY(qAbs(window.axisY()->max() - 80) < 0.5);

    // Dragging to the left undoes the zoom.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(300, 200));
    QTest::mouseMove(viewport, QPoint(200, 150));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(200, 150));
    QCOMPARE(rangeText(window.axisX()) + QLatin1Char(' ') + rangeText(window.axisY()), home);
}

void TestUChart::rightDragPans()
{
    TF_Chart window;
    window.loadPair(tableFromText(kTable), 1, 2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget* viewport = window.chartView()->viewport();
    const QPoint from = viewPos(window, {50, 50});
    const QPoint to = viewPos(window, {30, 60});
    QTest::mousePress(viewport, Qt::RightButton, {}, from);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, to);
    // The point under the cursor moved with it: the ranges shifted by +20 across and -10 up.
    QVERIFY(qAbs(window.axisX()->min() - 17) < 0.5);
    QVERIFY(qAbs(window.axisY()->min() - -13) < 0.5);
    // A pan moves both ends of an axis by the same amount, so the span stays at 103 + 3 = 106.
    // Pixel rounding affects the shift but not the span, hence the much tighter tolerance.
    QVERIFY(qAbs(window.axisX()->max() - window.axisX()->min() - 106) < 1e-9);
}

void TestUChart::wheelScrollsTheVerticalAxis()
{
    TF_Chart window;
    window.loadPair(tableFromText(kTable), 1, 2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWheelEvent away(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120), Qt::NoButton, {},
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.chartView()->viewport(), &away);
    // One wheel notch, an angle of 120, moves the range by 3 percent of its span: 106 * 0.03 =
    // 3.18. The two notches back then move it by -6.36, from 0.18 to -6.18, and the horizontal
    // axis stays put.
    QCOMPARE(rangeText(window.axisY()), QStringLiteral("0.18..106.18"));
    QWheelEvent towardTwice(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -240), Qt::NoButton, {},
                            Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.chartView()->viewport(), &towardTwice);
    QCOMPARE(rangeText(window.axisY()), QStringLiteral("-6.18..99.82"));
    QCOMPARE(rangeText(window.axisX()), QStringLiteral("-3..103"));
}

void TestUChart::nextPairStartsUnzoomed()
{
    TF_Chart window;
    window.loadPair(tableFromText(kTable), 1, 2);
    window.axisX()->setRange(10, 20);
    window.loadPair(tableFromText(QStringLiteral("-,X,Y;a,0,0;b,10,10")), 1, 2);
    QCOMPARE(rangeText(window.axisX()), QStringLiteral("-0.3..10.3"));
}

// Ticks fall on round values a few apart, whatever the size of the values and after every zoom.
void TestUChart::ticksAreRoundAndFew()
{
    TF_Chart window;
    window.loadPair(tableFromText(QStringLiteral("-,X,Y;a,0,-700;b,1,700;c,0.5,0")), 1, 2);
    const auto intervals = [&] {
        return QStringLiteral("%1 %2")
            .arg(window.axisX()->tickInterval())
            .arg(window.axisY()->tickInterval());
    };
    // With their margins the axes run over -0.03..1.03 and -742..742, so an interval of 0.2 gives
    // about five steps and 200 about seven.
    QCOMPARE(intervals(), QStringLiteral("0.2 200"));
    QCOMPARE(window.axisX()->tickType(), QValueAxis::TicksDynamic);
    // Dynamic ticks stand at whole multiples of the interval from the anchor, so an anchor of 0
    // keeps them on round values even when a zoomed range starts at an odd one.
    QCOMPARE(window.axisX()->tickAnchor(), 0.0);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget* viewport = window.chartView()->viewport();
    const QPoint from = viewPos(window, {0.4, 10});
    const QPoint to = viewPos(window, {0.6, -10});
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    // The ranges are now about 0.4..0.6 and -10..10, four steps each. Their ends are not exact,
    // being taken from pixels, but the intervals still have to come out round.
    QCOMPARE(intervals(), QStringLiteral("0.05 5"));
    window.resetZoom();
    QCOMPARE(intervals(), QStringLiteral("0.2 200"));
}

void TestUChart::fitLine_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("expected");

    QTest::newRow("exact line") << QStringLiteral("-,X,Y;a,3,7;b,1,3;c,2,5") << QStringLiteral("(1,3) (3,7)");
    // Both means are 1, the products of the deviations add up to 1 and the squares of the x
    // deviations to 2. Slope and intercept are therefore both 0.5, and the line runs from 0.5 at
    // the smallest x, 0, to 1.5 at the largest, 2.
    QTest::newRow("least squares") << QStringLiteral("-,X,Y;a,0,0;b,1,2;c,2,1")
                                   << QStringLiteral("(0,0.5) (2,1.5)");
    QTest::newRow("one point: no line") << QStringLiteral("-,X,Y;a,1,1") << QString();
    QTest::newRow("no spread across: no line") << QStringLiteral("-,X,Y;a,1,1;b,1,2") << QString();
}

void TestUChart::fitLine()
{
    QFETCH(QString, table);
    QFETCH(QString, expected);

    TF_Chart window;
    window.loadPair(tableFromText(table), 1, 2);
    QVERIFY(!window.fitLine()->isVisible());
    window.lineAction()->trigger();
    // Visibility follows the command alone: where no line can be fitted, the series is switched on
    // but holds no points, so nothing is drawn.
    QVERIFY(window.fitLine()->isVisible());
    QCOMPARE(seriesText(*window.fitLine()), expected);
    window.lineAction()->trigger();
    QVERIFY(!window.fitLine()->isVisible());
}

void TestUChart::pointToolTip_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QString>("expected");

    // The coordinates are data values, not pixels, and the names before them are the table's
    // headings. Points on the same spot share one text with their labels joined, and a spot
    // without a point gives an empty text.
    QTest::newRow("one point") << 2.0 << 0.5 << QStringLiteral("c\n重さ: 2\n長さ: 0.5");
    QTest::newRow("points on top of each other") << 1.0 << 1.0 << QStringLiteral("a、b\n重さ: 1\n長さ: 1");
    QTest::newRow("no label") << 1.0 << 3.0 << QStringLiteral("（ラベルなし）\n重さ: 1\n長さ: 3");
    QTest::newRow("nothing there") << 5.0 << 5.0 << QString();
}

void TestUChart::pointToolTip()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QString, expected);

    TF_Chart window;
    window.loadPair(tableFromText(QStringLiteral("-,重さ,長さ;a,1,1;b,1,1;,1,3;c,2,0.5")), 1, 2);
    QCOMPARE(window.pointToolTip(x, y), expected);
}

// Each label is drawn just above its point; a point without a label shows no text.
void TestUChart::labelsAreDrawnAbovePoints()
{
    TF_Chart window;
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const auto aboveCentre = [&](const QString& label) {
        window.loadPair(tableFromText(QStringLiteral("-,X,Y;a,0,0;b,10,10;%1,5,5").arg(label)), 1, 2);
        const QImage image = window.chartView()->grab().toImage();
        const QPoint centre = viewPos(window, {5, 5});
        // The rectangle runs from 25 to 6 pixels above the centre, so it leaves out the marker
        // itself, whose size is 5.
        return darkPixels(image, QRect(centre.x() - 30, centre.y() - 25, 60, 20));
    };
    QVERIFY(aboveCentre(QStringLiteral("WMW")) > 20);
    // Without a label the same spot must be free of dark pixels, which shows that the count above
    // came from text and not from grid lines.
    QCOMPARE(aboveCentre(QString()), 0);
}

// With the line on, its equation and R² are written in the plot, in the line's red.
void TestUChart::equationShowsWithTheLine()
{
    TF_Chart window;
    window.resize(600, 400);
    window.loadPair(tableFromText(QStringLiteral("-,X,Y;a,3,7;b,1,3;c,2,5")), 1, 2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect plot = window.chartView()
                           ->mapFromScene(window.chart()->mapRectToScene(window.chart()->plotArea()))
                           .boundingRect();
    // The fitted line rises from lower left to upper right and stays out of this top left corner,
    // so red pixels found here come from the equation.
    const QRect corner(plot.topLeft(), QSize(160, 30));
    const auto redPixels = [&] {
        const QImage image = window.chartView()->grab().toImage();
        int n = 0;
        for (int y = corner.top(); y <= corner.bottom(); ++y)
            for (int x = corner.left(); x <= corner.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                n += qRed(p) > 120 && qGreen(p) < 100 && qBlue(p) < 100 ? 1 : 0;
            }
        return n;
    };
    QCOMPARE(window.chartView()->fitEquation(), QString());
    QCOMPARE(redPixels(), 0);
    window.lineAction()->trigger();
    QCOMPARE(window.chartView()->fitEquation(), QStringLiteral("y = 1 + 2x　R² = 1"));
    QVERIFY(redPixels() > 30);
    window.lineAction()->trigger();
    QCOMPARE(window.chartView()->fitEquation(), QString());
}

// Closing the window lets go of the points, the table they name and every picture made of them.
// Moved and resized by the user, the window opens there again for the next pair.
void TestUChart::keepsItsPlaceAndSize()
{
    QWidget mainWindow;
    mainWindow.setGeometry(300, 200, 784, 581);
    mainWindow.show();
    TF_Chart window(&mainWindow);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.move(40, 30);
    window.resize(700, 500);
    // As when the user drags the frame: the place is not one that code has chosen.
    window.setAttribute(Qt::WA_Moved, false);
    window.closeAction()->trigger();
    QVERIFY(!window.isVisible());

    // QDialog places itself by its parent when shown without WA_Moved, which here would be far
    // from (40, 30). Only a place the window has remembered itself brings it back there.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.pos(), QPoint(40, 30));
    QCOMPARE(window.size(), QSize(700, 500));

    // A place on no screen any more (its monitor gone) is not taken again.
    window.move(5000, 4000);
    window.setAttribute(Qt::WA_Moved, false);
    window.closeAction()->trigger();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // screenAt() returns null where there is no screen. The point tested lies just inside the
    // frame's top left corner, so the user can still get hold of the window there.
    QVERIFY(QGuiApplication::screenAt(window.pos() + QPoint(40, 10)) != nullptr);
}

void TestUChart::closingGivesTheMemoryBack()
{
    const auto table = std::make_shared<const TextGrid>(tableFromText(kTable));
    TF_Chart window;
    window.loadPair(table, 1, 2);
    window.lineAction()->setChecked(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Painted once, so that whatever painting builds up exists before the window closes and its
    // release is tested too.
    window.chartView()->grab();
    // One owner is this test, the other the window, which needs the table for as long as it looks
    // up labels for its points.
    QCOMPARE(table.use_count(), 2);
    const std::size_t shown = window.chartView()->memoryBytes();
    QVERIFY(shown > 3 * 2 * sizeof(double));

    window.closeAction()->trigger();
    QVERIFY(!window.isVisible());
    QCOMPARE(table.use_count(), 1);
    QCOMPARE(window.points().size(), std::size_t{0});
    // Clearing a vector normally keeps its capacity, so this sum is 0 only when the storage itself
    // has been given up.
    QCOMPARE(window.points().xs.capacity() + window.points().rows.capacity(), std::size_t{0});
    QCOMPARE(window.fitLine()->count(), 0);
    QCOMPARE(window.chartView()->memoryBytes(), std::size_t{0});

    // The next opening installs its pair as before.
    window.loadPair(table, 2, 1);
    QCOMPARE(pointsText(window), QStringLiteral("(0,0,'a') (25,50,'c') (100,100,'b')"));
}

// The points are read where the window is not, from a snapshot of the table, and installed afterwards.
void TestUChart::pointsFromAWorkerThread()
{
    const auto table = std::make_shared<const TextGrid>(tableFromText(QStringLiteral("-,X,Y;a,3,30;b,1,10")));
    DetailPoints points;
    // The worker writes to a local variable of this thread without a lock. This works because
    // nothing reads points until wait() has returned.
    QThread* worker = QThread::create([&] { points = readDetailPoints(*table, 1, 2, nullptr); });
    worker->start();
    QVERIFY(worker->wait(10000));
    delete worker;
    TF_Chart window;
    // setPoints() is given no column numbers, so the headings compared below have to come from
    // what the points and the table carry.
    window.setPoints(std::move(points), table);
    QCOMPARE(pointsText(window), QStringLiteral("(1,10,'b') (3,30,'a')"));
    QCOMPARE(QStringLiteral("%1|%2").arg(window.xHeading(), window.yHeading()), QStringLiteral("X|Y"));
}

// Under the Sky look the line's button shows whether the line is on.
void TestUChart::lineButtonShowsWhenChecked()
{
    initResources();
    QVERIFY(applyStyle(QStringLiteral("Sky")));
    {
        TF_Chart window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* button = qobject_cast<QToolButton*>(window.toolBar()->widgetForAction(window.lineAction()));
        QVERIFY(button);
        const auto ground = [button] {
            const QImage image = button->grab().toImage();
            return QColor(image.pixel(3, image.height() / 2)).name();
        };
        const QString off = ground();
        window.lineAction()->trigger();
        QVERIFY(button->isChecked());
        QCOMPARE(ground(), QStringLiteral("#9cc5ec"));
        QVERIFY(off != QStringLiteral("#9cc5ec"));
        window.lineAction()->trigger();
        QCOMPARE(ground(), off);
    }
    // The style sheet applies to the whole application and would colour any later window, so it is
    // taken off again once this one is gone.
    qApp->setStyleSheet(QString());
}

// The class with Q_OBJECT stands in this source file, so the moc output has to be included after
// it for the program to link.
QTEST_MAIN(TestUChart)
#include "tst_uchart.moc"
