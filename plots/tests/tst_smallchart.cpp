/*
 * Checks the small scatter charts from single pixels up to the picture cache. The drawing tests
 * turn a short text table into points, render them without a window and reduce the image to a
 * summary of its dots. The canvas tests fill a matrix with CreateChart(), which has to come before
 * anything asks for chart 0, and hold what the canvas paints against a plain render of the same
 * points. Tooltip, shortened coefficient, failing allocation and the cache's byte budget have
 * tests of their own.
 */
#include "plots/ChartDrawing.h"
#include "plots/ChartImageCache.h"
#include "plots/CreateChart.h"
#include "plots/MatrixCanvas.h"
#include "plots/ScatterMatrix.h"
#include "plots/tests/MatrixHost.h"
#include "plots/tests/TableText.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <limits>
#include <memory>
#include <new>

using namespace rilo;
using rilo::testing::MatrixHost;
using rilo::testing::numberTable;
using rilo::testing::tableFromText;

namespace {

// Semicolons part the rows and commas the cells; the first row and first column hold names.
// "-,X,Y;a,5,5" thus gives a single point at (5, 5).
PairPoints pairOf(const QString& table)
{
    const TextGrid data = tableFromText(table);
    const PlotColumns columns(data);
    return PairPoints(columns.column(1), columns.column(2), data.rowCount());
}

// Grey, black and white have equal red and blue and so never count. A dot's paler edge pixels do
// while blue leads by more than 20: (200, 200, 255) is bluish, (240, 240, 255) is not.
bool isBluish(QRgb c)
{
    return qBlue(c) > qRed(c) + 20;
}

// The box around the bluish pixels and the number of pixels in exactly the point colour.
QString dotsText(const QImage& image)
{
    // A null rectangle united with a pixel becomes that pixel, so the box needs no special start
    // and stays 0x0 when nothing is bluish. It spans all dots together and gives a dot's size only
    // for a single point.
    QRect box;
    int full = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (isBluish(c))
                box |= QRect(x, y, 1, 1);
            // The mask leaves the alpha byte out, so only red, green and blue have to match.
            // Blended edge pixels can widen the box but do not count here.
            full += (c & 0xffffff) == (pointColour().rgb() & 0xffffff) ? 1 : 0;
        }
    }
    return QStringLiteral("%1x%2 full %3").arg(box.width()).arg(box.height()).arg(full);
}

// A correlation grid of a two-variable table: the one pair's cell is (1, 1).
std::shared_ptr<const GridSource> gridWithCoefficient(const QString& text)
{
    auto grid = std::make_shared<TextGrid>(2, 2);
    grid->setCell(1, 1, text);
    return grid;
}

// The one chart of a two-variable table as the canvas paints it, at 1:1.
QImage paintedChart(MatrixHost& sbox)
{
    sbox.resize(400, 300);
    sbox.show();
    // A null image has no pixels, so the callers' comparisons with a plain render cannot pass when
    // the window never appears.
    if (!QTest::qWaitForWindowExposed(&sbox))
        return {};
    // Without the keyboard focus frame, which the window's activation may have put on the chart.
    sbox.canvas().clearFocus();
    return sbox.canvas().grab(sbox.canvas().place(0).rect).toImage().convertToFormat(QImage::Format_RGB32);
}

// Renders chart 0's points directly, past the canvas's cache and the coefficient laid over the
// chart. This is the reference for what paintedChart() returns.
QImage plainChart(MatrixCanvas& canvas)
{
    return renderSmallChart(canvas.pointsOf(0), 200, 200, 1, canvas.font());
}

} // namespace

// Qt Test runs a slot ending in _data first and then the slot of the same name once per row. Each
// QFETCH must repeat the name and type of an addColumn() there.
class TestSmallChart final : public QObject
{
    Q_OBJECT

private slots:
    void dotSize_data();
    void dotSize();
    void edgePointsAreWhole();
    void whiteBackgroundWithoutPoints();
    void drawnAtFirstPaintOnly();
    void toolTip_data();
    void toolTip();
    void wheelIsNotItsOwn();
    void imageWithoutMemoryThrows();
    void shortCoefficient_data();
    void shortCoefficient();
    void coefficientCorner_data();
    void coefficientCorner();
    void cacheKeepsTheLatestWithinItsBudget();
    void cacheBoundWhileScrolling();
};

void TestSmallChart::dotSize_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<QString>("expected");

    // At ratio 1, 5 of the 9 pixels in the box have the exact point colour; at ratio 2, 13 of 25.
    // The others are blended or untouched.
    QTest::newRow("one pixel to each side") << qreal(1) << QStringLiteral("3x3 full 5");
    QTest::newRow("doubled on a dense screen") << qreal(2) << QStringLiteral("5x5 full 13");
}

void TestSmallChart::dotSize()
{
    QFETCH(qreal, dpr);
    QFETCH(QString, expected);
    const QImage image = renderSmallChart(pairOf(QStringLiteral("-,X,Y;a,5,5")), 200, 200, dpr, QFont());
    QCOMPARE(image.size(), QSize(200, 200) * dpr);
    QCOMPARE(dotsText(image), expected);
}

// The automatic ranges end at the extreme points; the dots there are still drawn in full.
void TestSmallChart::edgePointsAreWhole()
{
    const QImage image =
        renderSmallChart(pairOf(QStringLiteral("-,X,Y;a,0,0;b,10,10;c,0,10;d,10,0")), 200, 200, 1, QFont());
    // section() drops the box size, which here spans all four points, and keeps "full 20": four
    // dots with the 5 full pixels that dotSize() expects of one. A dot cut off at the border would
    // lower the count.
    QCOMPARE(dotsText(image).section(QLatin1Char(' '), 1), QStringLiteral("full 20"));
}

void TestSmallChart::whiteBackgroundWithoutPoints()
{
    const QImage image = renderSmallChart(pairOf(QStringLiteral("-,X,Y;a,#ERROR#,1")), 200, 200, 1, QFont());
    QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(199, 199), qRgb(255, 255, 255));
    QCOMPARE(dotsText(image), QStringLiteral("0x0 full 0"));
}

// A chart's picture is made when the chart is first painted, kept, and dropped with its matrix.
void TestSmallChart::drawnAtFirstPaintOnly()
{
    MatrixHost sbox;
    CreateChart(tableFromText(QStringLiteral("-,X,Y;a,1,2;b,3,4")), sbox.canvas());
    // Filling the matrix must not draw anything yet; the entry appears only once paintedChart()
    // has made the canvas paint.
    QVERIFY(!sbox.canvas().imageCache().contains(0));
    const QImage painted = paintedChart(sbox);
    QVERIFY(sbox.canvas().imageCache().contains(0));
    QCOMPARE(dotsText(painted), dotsText(plainChart(sbox.canvas())));
    // The new matrix has a chart 0 as well, so a picture kept from the old one would show the
    // wrong points under the same index.
    CreateChart(tableFromText(QStringLiteral("-,X,Y;a,1,2")), sbox.canvas());
    QVERIFY(!sbox.canvas().imageCache().contains(0));
}

void TestSmallChart::toolTip_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("coefficient");
    QTest::addColumn<QString>("expected");

    QTest::newRow("rising line") << QStringLiteral("-,X,Y;a,1,2;b,2,4;c,3,6") << QString()
                                 << QStringLiteral("Y × X\n点の数: 3\n相関係数（この図の点から）: 1");
    // Row b has no number for its second value and drops out. The others, (1, 3), (3, 1) and (2,
    // 2), lie on y = 4 - x, hence 3 points and -1.
    QTest::newRow("marker rows are not points")
        << QStringLiteral("-,X,Y;a,1,3;b,2,#ERROR#;c,3,1;d,2,2") << QString()
        << QStringLiteral("Y × X\n点の数: 3\n相関係数（この図の点から）: -1");
    QTest::newRow("no points") << QStringLiteral("-,X,Y;a,#ERROR#,2;b,3,#ERROR#") << QString()
                               << QStringLiteral(
                                      "Y × X\n点の数: 0\n相関係数（この図の点から）: 計算できません");
    // These points alone would give 1, so the expected text shows that the grid's value wins and
    // is not shortened. The label then also drops its note that the value comes from the chart's
    // points.
    QTest::newRow("the grid's own text")
        << QStringLiteral("-,X,Y;a,1,2;b,2,4;c,3,6") << QStringLiteral("0.999999999999999")
        << QStringLiteral("Y × X\n点の数: 3\n相関係数: 0.999999999999999");
}

void TestSmallChart::toolTip()
{
    QFETCH(QString, table);
    QFETCH(QString, coefficient);
    QFETCH(QString, expected);
    MatrixHost sbox;
    // The chart of the pair (x = 1, y = 2): variable 1 is named X across, 2 is Y up.
    TextGrid data = tableFromText(table);
    data.setCell(1, 0, QStringLiteral("Y"));
    data.setCell(2, 0, QStringLiteral("X"));
    // A null text in the row means no grid at all, which makes the tooltip compute the coefficient
    // from the points.
    CreateChart(data, sbox.canvas(), coefficient.isNull() ? nullptr : gridWithCoefficient(coefficient));
    QCOMPARE(sbox.canvas().toolTipText(0), expected);
}

// The canvas never takes the wheel: it goes on to the plot area, which scrolls.
void TestSmallChart::wheelIsNotItsOwn()
{
    MatrixHost sbox;
    CreateChart(numberTable(4, 4), sbox.canvas());
    QWheelEvent event(QPointF(150, 50), QPointF(150, 50), QPoint(), QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    // sendEvent() marks the event as not spontaneous, and QApplication does not hand such wheel
    // events on to parents. The accepted flag is therefore the canvas's own answer.
    QApplication::sendEvent(&sbox.canvas(), &event);
    QVERIFY(!event.isAccepted());
}

void TestSmallChart::imageWithoutMemoryThrows()
{
    // Pixels beyond any address space: QImage gives a null image, whose lines must never be written.
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc,
                             allocatedImage(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
                                            QImage::Format_RGB32));
    const QImage image = allocatedImage(3, 2, QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(3, 2));
}

void TestSmallChart::shortCoefficient_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Three significant digits are kept, and leading zeros are not among them: 0.000123456789
    // below becomes 0.000123.
    QTest::newRow("15 digits") << QStringLiteral("0.986543210987654") << QStringLiteral("0.987");
    QTest::newRow("short stays") << QStringLiteral("-0.25") << QStringLiteral("-0.25");
    QTest::newRow("one") << QStringLiteral("1") << QStringLiteral("1");
    QTest::newRow("minus one") << QStringLiteral("-1") << QStringLiteral("-1");
    QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("0");
    // The digits 999|5 round up to 1000, which is 1.00, and the trailing zeros go. With 999|49999
    // two rows below, the first dropped digit is 4, so 0.999 stays.
    QTest::newRow("rounds up to one") << QStringLiteral("0.9995") << QStringLiteral("1");
    QTest::newRow("half away from zero") << QStringLiteral("-0.1235") << QStringLiteral("-0.124");
    QTest::newRow("just below half") << QStringLiteral("0.99949999") << QStringLiteral("0.999");
    QTest::newRow("trailing zeros go") << QStringLiteral("0.500000000000001") << QStringLiteral("0.5");
    QTest::newRow("small, fixed") << QStringLiteral("0.000123456789") << QStringLiteral("0.000123");
    QTest::newRow("exponent kept") << QStringLiteral("5E-5") << QStringLiteral("5E-5");
    QTest::newRow("exponent rounded") << QStringLiteral("-1.23456789012345E-5") << QStringLiteral("-1.23E-5");
    // 9.996 rounds to 10.0, which moves the value from E-5 to E-4, and that is written without an
    // exponent.
    QTest::newRow("rounding leaves the exponent") << QStringLiteral("9.996E-5") << QStringLiteral("0.0001");
    QTest::newRow("not a number stays") << QStringLiteral("n/a") << QStringLiteral("n/a");
    // A null QString becomes an empty std::string, and QCOMPARE treats null and empty QStrings as
    // equal.
    QTest::newRow("empty stays empty") << QString() << QString();
}

void TestSmallChart::shortCoefficient()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(shortCoefficientText(text.toStdString()), expected);
}

void TestSmallChart::coefficientCorner_data()
{
    QTest::addColumn<QString>("coefficient");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("drawn");

    QTest::newRow("grid text, shown") << QStringLiteral("0.986543210987654") << true << true;
    QTest::newRow("switched off") << QStringLiteral("0.986543210987654") << false << false;
    // Here the grid exists but its cell is empty. Since the null text is taken for that, the next
    // row needs a marker text to ask for no grid.
    QTest::newRow("no text for the pair") << QString() << true << false;
    QTest::newRow("no grid") << QStringLiteral("<none>") << true << false;
}

// The coefficient sits in the top right corner, over the chart; nothing else of the chart changes.
void TestSmallChart::coefficientCorner()
{
    QFETCH(QString, coefficient);
    QFETCH(bool, shown);
    QFETCH(bool, drawn);

    MatrixHost sbox;
    const bool noGrid = coefficient == QStringLiteral("<none>");
    CreateChart(tableFromText(QStringLiteral("-,X,Y;a,1,2;b,2,4;c,3,5")), sbox.canvas(),
                noGrid ? nullptr : gridWithCoefficient(coefficient));
    QVERIFY(sbox.canvas().coefficientShown());
    sbox.canvas().setCoefficientShown(shown);
    const QImage painted = paintedChart(sbox);
    const QImage plain = plainChart(sbox.canvas());
    // The loop reads both images at the same positions, so their sizes have to agree first.
    QCOMPARE(painted.size(), plain.size());

    // Covers x from 100 to 199 and y from 0 to 29 of the 200 pixel wide chart.
    const QRect corner(100, 0, 100, 30);
    int changedInCorner = 0;
    int changedElsewhere = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (painted.pixel(x, y) != plain.pixel(x, y))
                ++(corner.contains(x, y) ? changedInCorner : changedElsewhere);
    QCOMPARE(changedElsewhere, 0);
    // When no coefficient is due, even the corner must equal the plain chart pixel for pixel.
    QCOMPARE(changedInCorner > 0, drawn);
}

void TestSmallChart::cacheKeepsTheLatestWithinItsBudget()
{
    const auto image = [] {
        QImage picture(10, 10, QImage::Format_RGB32); // 400 bytes
        picture.fill(Qt::white);
        return picture;
    };
    ChartImageCache cache(1000);
    cache.insert(1, image());
    cache.insert(2, image());
    QVERIFY(!cache.find(1).isNull()); // 1 is now the most recent
    // The third picture would bring the total to 1200 bytes, over the budget of 1000. Number 2 is
    // now the least recently used and goes, which leaves 800.
    cache.insert(3, image());
    QCOMPARE(cache.bytes(), qsizetype(800));
    QVERIFY(cache.contains(1));
    QVERIFY(!cache.contains(2));
    QVERIFY(cache.contains(3));

    // A picture larger than the whole budget still stays, alone.
    QImage large(40, 40, QImage::Format_RGB32);
    // 40 x 40 x 4 = 6400 bytes push out 1 and 3. The pixels stay unset because only the size
    // matters.
    cache.insert(4, large);
    QCOMPARE(cache.size(), std::size_t(1));
    QVERIFY(cache.contains(4));
    cache.setBudget(100000);
    cache.clear();
    QCOMPARE(cache.bytes(), qsizetype(0));
}

// However far the user scrolls, the pictures kept stay within the plot area's budget.
void TestSmallChart::cacheBoundWhileScrolling()
{
    MatrixHost sbox;
    sbox.resize(800, 600);
    CreateChart(numberTable(41, 4), sbox.canvas());
    sbox.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sbox));
    const qsizetype perChart = 200 * 200 * 4;
    // One picture takes 160000 bytes, so the budget is 4800000 bytes, or exactly 30 pictures.
    sbox.canvas().imageCache().setBudget(30 * perChart);
    int seen = 0;
    for (int v = 0; v <= sbox.verticalScrollBar()->maximum(); v += 400) {
        sbox.verticalScrollBar()->setValue(v);
        sbox.grab();
        seen += 1;
        QVERIFY(sbox.canvas().imageCache().bytes() <= 30 * perChart);
    }
    QVERIFY(seen > 10);
    // Exactly 30 means the budget was used up: fewer would show pictures being dropped too early
    // or not kept at all.
    QCOMPARE(sbox.canvas().imageCache().size(), std::size_t(30));
}

QTEST_MAIN(TestSmallChart)
#include "tst_smallchart.moc"
