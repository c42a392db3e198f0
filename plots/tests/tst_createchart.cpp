/*
 * Checks how a table becomes a scatter-plot matrix: which pairs are charted and where, which
 * points they hold, what is left after a bad cell, and what is painted. Many tests build a table,
 * hand it to CreateChart with a fresh host's canvas and compare the canvas, written out as text,
 * with an expected line. Others look at the result of prepareMatrix before it is installed, or
 * render the canvas by a grab or through paintPicture. Column 0 holds labels, so n columns give n
 * − 1 variables, and v variables give v × (v − 1) / 2 charts.
 */
#include "plots/CreateChart.h"
#include "core/Failure.h"
#include "core/Progress.h"
#include "plots/ChartDrawing.h"
#include "plots/MatrixCanvas.h"
#include "plots/tests/MatrixHost.h"
#include "plots/tests/TableText.h"

#include <QFuture>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

using namespace rilo;
using rilo::testing::darkPixels;
using rilo::testing::describeItems;
using rilo::testing::MatrixHost;
using rilo::testing::numberTable;
using rilo::testing::rectText;
using rilo::testing::tableFromText;

namespace {

// Everything the plot area holds, in the order it is laid out: labels with text, alignment and box;
// charts with their pair, tag and box in the matrix.
QString describe(const MatrixCanvas& canvas)
{
    if (canvas.chartCount() == 0)
        return QStringLiteral("empty");
    return describeItems(canvas.itemsIn(QRect(QPoint(0, 0), canvas.layout().extent())));
}

// Tries the indexes in turn. x and y are not interchangeable, since a pair is charted one way
// round: with three variables (3,1) is found and (1,3) gives -1.
int chartOf(const MatrixCanvas& canvas, int x, int y)
{
    for (int i = 0; i < canvas.chartCount(); ++i)
        if (canvas.place(i).xColumn == x && canvas.place(i).yColumn == y)
            return i;
    return -1;
}

QString pointsText(const MatrixCanvas& canvas, int chart)
{
    QStringList parts;
    for (const QPointF& p : canvas.pointsOf(chart).points())
        parts << QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
    return parts.join(QLatin1Char(' '));
}

// Where a chart is in the canvas now.
QRect shownAt(const MatrixCanvas& canvas, int chart)
{
    return canvas.place(chart).rect.translated(-canvas.scrollOffset());
}

} // namespace

class TestCreateChart final : public QObject
{
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void contentCoversTheMatrix();
    void pointsOfEachChart_data();
    void pointsOfEachChart();
    void secondBuildReplacesTheFirst();
    void smallTableEmptiesThePlotArea_data();
    void smallTableEmptiesThePlotArea();
    void failureKeepsWhatWasBuilt();
    void failureFoundInPairOrder_data();
    void failureFoundInPairOrder();
    void labelsShowTextAsWritten();
    void clickReportsTheChart();
    void onlyVisibleChartsArePainted();
    void preparedOnAnotherThread();
    void cancelledPreparation();
    void thousandsOfVariablesWithoutAWidgetEach_data();
    void thousandsOfVariablesWithoutAWidgetEach();
    void wholeMatrixPicture();
    void pictureRefused_data();
    void pictureRefused();
};

void TestCreateChart::placement_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("expected");

    // The single chart has the last variable across and the first up, tag 2 × 65536 + 1 = 131073;
    // the row label is centred beside it, (200 − 20) / 2 = 90 down.
    QTest::newRow("two variables X, Y")
        << QStringLiteral("-,X,Y;a,1,2;b,3,4")
        << QStringLiteral("L'X'<@0,90,100x20 C x2 y1 tag131073@100,0,200x200 L'Y'^@100,200,200x20");
    // Slot 0 has W across in both rows; slot 1 begins in row 2 with U across, at x 100 + 1 × 200 =
    // 300 and y 1 × 200 = 200, tag 1 × 65536 + 2 = 65538.
    QTest::newRow("three variables U, V, W")
        << QStringLiteral("-,U,V,W;a,1,2,3;b,4,5,6")
        << QStringLiteral(
               "L'U'<@0,90,100x20 C x3 y1 tag196609@100,0,200x200 "
               "L'V'<@0,290,100x20 C x3 y2 tag196610@100,200,200x200 C x1 y2 tag65538@300,200,200x200 "
               "L'W'^@100,400,200x20 L'U'^@300,400,200x20");
}

void TestCreateChart::placement()
{
    QFETCH(QString, table);
    QFETCH(QString, expected);

    MatrixHost sbox;
    CreateChart(tableFromText(table), sbox.canvas());
    QCOMPARE(describe(sbox.canvas()), expected);
    // One widget paints it all.
    QCOMPARE(sbox.canvas().findChildren<QWidget*>().size(), 0);
}

// The scroll range follows the matrix, so every chart can be scrolled into view.
void TestCreateChart::contentCoversTheMatrix()
{
    MatrixHost sbox;
    sbox.resize(400, 300);
    sbox.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sbox));
    CreateChart(numberTable(8, 4), sbox.canvas());
    // Eight columns are seven variables: six matrix rows, 1 + 2 + … + 6 = 21 charts, 1300 × 1220
    // pixels.
    const QSize extent(200 * 6 + 100, 200 * 6 + 20);
    QCOMPARE(sbox.canvas().layout().extent(), extent);
    QCOMPARE(sbox.canvas().chartCount(), 21);
    // The canvas stays as large as the viewport instead of growing with the matrix; the scroll
    // bars range over the part that does not fit.
    QCOMPARE(sbox.canvas().size(), sbox.viewport()->size());
    QCOMPARE(sbox.horizontalScrollBar()->maximum(), extent.width() - sbox.viewport()->width());
    QCOMPARE(sbox.verticalScrollBar()->maximum(), extent.height() - sbox.viewport()->height());
    for (int i = 0; i < sbox.canvas().chartCount(); ++i)
        QVERIFY(QRect(QPoint(0, 0), extent).contains(sbox.canvas().place(i).rect));
}

void TestCreateChart::pointsOfEachChart_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("expected");

    // U, V, W with an error marker in V of row 2 and in W of row 3.
    QTest::newRow("U up, W across") << 3 << 1 << QStringLiteral("(100,1) (200,2)");
    QTest::newRow("V up, W across") << 3 << 2 << QStringLiteral("(100,10)");
    // Row c counts here although its W is a marker: an observation is left out per pair, not for
    // the whole table.
    QTest::newRow("V up, U across") << 1 << 2 << QStringLiteral("(1,10) (3,30)");
}

void TestCreateChart::pointsOfEachChart()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QString, expected);

    MatrixHost sbox;
    CreateChart(tableFromText(QStringLiteral("-,U,V,W;a,1,10,100;b,2,#ERROR#,200;c,3,30,#ERROR#")),
                sbox.canvas());
    const int chart = chartOf(sbox.canvas(), x, y);
    QVERIFY(chart >= 0);
    QCOMPARE(pointsText(sbox.canvas(), chart), expected);
}

void TestCreateChart::secondBuildReplacesTheFirst()
{
    MatrixHost sbox;
    const TextGrid data = numberTable(5, 6);
    CreateChart(data, sbox.canvas());
    const QString first = describe(sbox.canvas());
    CreateChart(data, sbox.canvas());
    QCOMPARE(sbox.canvas().chartCount(), 6);
    QCOMPARE(first.count(QStringLiteral("L'")), 6);
    QCOMPARE(describe(sbox.canvas()), first);
}

void TestCreateChart::smallTableEmptiesThePlotArea_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");

    // Two columns are one variable and two rows one observation; either alone is enough to leave
    // nothing to plot.
    QTest::newRow("empty 2 by 2") << 2 << 2;
    QTest::newRow("one observation") << 6 << 2;
    QTest::newRow("one variable") << 2 << 9;
}

void TestCreateChart::smallTableEmptiesThePlotArea()
{
    QFETCH(int, cols);
    QFETCH(int, rows);

    MatrixHost sbox;
    // A matrix of 5 × 4 / 2 = 10 charts comes first, so the emptiness seen afterwards is the work
    // of the second build.
    CreateChart(numberTable(6, 6), sbox.canvas());
    QCOMPARE(sbox.canvas().chartCount(), 10);
    CreateChart(numberTable(cols, rows), sbox.canvas());
    QCOMPARE(describe(sbox.canvas()), QStringLiteral("empty"));
    // Asked directly with a fixed area, because describe answers from the chart count alone when
    // that is zero.
    QVERIFY(sbox.canvas().itemsIn(QRect(0, 0, 5000, 5000)).empty());
    QCOMPARE(sbox.canvas().layout().extent(), QSize(0, 0));
}

// A cell that does not parse stops the build at that chart: the chart itself and everything before it
// stay in the plot area, nothing after it is laid out.
void TestCreateChart::failureKeepsWhatWasBuilt()
{
    MatrixHost sbox;
    // The bad cell is V in row b. The chart of U and W comes first and does not involve V, the
    // chart of V and W meets it, and the chart of V and U is not laid out.
    const TextGrid data = tableFromText(QStringLiteral("-,U,V,W;a,1,10,100;b,2,2x,200;c,3,30,300"));
    try {
        CreateChart(data, sbox.canvas());
        QFAIL("no failure thrown");
    } catch (const Failure& failure) {
        QCOMPARE(failure.message(), QStringLiteral("'2x' は浮動小数点数ではありません"));
    }
    QCOMPARE(describe(sbox.canvas()), QStringLiteral("L'U'<@0,90,100x20 C x3 y1 tag196609@100,0,200x200 "
                                                     "L'V'<@0,290,100x20 C x3 y2 tag196610@100,200,200x200"));
    // Row a comes before the bad cell and keeps its point; row c, after it, adds none.
    QCOMPARE(pointsText(sbox.canvas(), sbox.canvas().chartCount() - 1), QStringLiteral("(100,10)"));
}

void TestCreateChart::failureFoundInPairOrder_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("charts");
    QTest::addColumn<QString>("message");

    // Pair order of four variables A…D: (A,D) (B,D) (B,A) (C,D) (C,A) (C,B).
    QTest::newRow("last variable fails: the first chart")
        << QStringLiteral("-,A,B,C,D;a,1,2,3,4;b,1,2,3,d?") << 1 << QStringLiteral("'d?' は浮動小数点数ではありません");
    QTest::newRow("first variable fails: beside the last one")
        << QStringLiteral("-,A,B,C,D;a,1,2,3,4;b,a?,2,3,4") << 1 << QStringLiteral("'a?' は浮動小数点数ではありません");
    // C first takes part in the fourth pair, (C,D), after (A,D), (B,D) and (B,A).
    QTest::newRow("third variable fails: its own row")
        << QStringLiteral("-,A,B,C,D;a,1,2,3,4;b,1,2,c?,4") << 4 << QStringLiteral("'c?' は浮動小数点数ではありません");
    // In row b the markers of D and A leave the row out of (B,D) and (B,A), so b? does not count
    // there. C has a number in that row, so the last pair, (C,B), is the first to fail.
    QTest::newRow("second variable, hidden beside markers up to its partner")
        << QStringLiteral("-,A,B,C,D;a,1,2,3,4;b,#ERROR#,b?,3,#ERROR#") << 6
        << QStringLiteral("'b?' は浮動小数点数ではありません");
    // c? stands in row a but first matters for (C,D), the fourth pair; b? in row b already fails
    // (B,D), the second. Pair order decides, not row order.
    QTest::newRow("an earlier row of a later pair is not earlier")
        << QStringLiteral("-,A,B,C,D;a,1,2,c?,4;b,1,b?,3,4") << 2 << QStringLiteral("'b?' は浮動小数点数ではありません");
}

// Only the charts up to the first failing one in pair order are laid out, whichever columns fail.
void TestCreateChart::failureFoundInPairOrder()
{
    QFETCH(QString, table);
    QFETCH(int, charts);
    QFETCH(QString, message);

    // A bad cell comes back as a message in the result instead of an exception; chartsLaidOut
    // includes the failing chart.
    const MatrixData data = prepareMatrix(std::make_shared<const TextGrid>(tableFromText(table)));
    QCOMPARE(data.chartsLaidOut, charts);
    QVERIFY(data.failure.has_value());
    QCOMPARE(*data.failure, message);
    QVERIFY(!data.isComplete());
}

void TestCreateChart::labelsShowTextAsWritten()
{
    MatrixHost sbox;
    TextGrid data = numberTable(3, 3);
    data.setCell(1, 0, QStringLiteral("<b>重さ</b> & 長さ"));
    // U+2028 is a line separator; the label is expected to show a space in its place.
    data.setCell(2, 0, QStringLiteral("前\u2028後"));
    CreateChart(data, sbox.canvas());
    QStringList labels;
    for (const MatrixItem& item : sbox.canvas().itemsIn(QRect(0, 0, 1000, 1000)))
        if (item.kind != MatrixItem::Kind::Chart)
            labels << item.text;
    QCOMPARE(labels, (QStringList{QStringLiteral("<b>重さ</b> & 長さ"), QStringLiteral("前 後")}));
}

void TestCreateChart::clickReportsTheChart()
{
    MatrixHost sbox;
    CreateChart(numberTable(4, 4), sbox.canvas());
    QSignalSpy clicked(&sbox.canvas(), &MatrixCanvas::chartActivated);
    sbox.resize(700, 500);
    sbox.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sbox));

    // Chart 2 has its box at (300, 200), so the point is (350, 250). The window is larger than the
    // 500 × 420 matrix, so nothing needs scrolling.
    const QPoint inside = shownAt(sbox.canvas(), 2).topLeft() + QPoint(50, 50);
    QTest::mouseClick(&sbox.canvas(), Qt::RightButton, {}, inside);
    QCOMPARE(clicked.size(), 0);
    QTest::mouseClick(&sbox.canvas(), Qt::LeftButton, {}, inside);
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(QStringLiteral("%1,%2").arg(clicked[0][0].toInt()).arg(clicked[0][1].toInt()),
             QStringLiteral("1,2"));
    // A press on one chart and a release on another is no click; neither is a label or empty space.
    QTest::mousePress(&sbox.canvas(), Qt::LeftButton, {}, inside);
    QTest::mouseRelease(&sbox.canvas(), Qt::LeftButton, {}, shownAt(sbox.canvas(), 1).center());
    QTest::mouseClick(&sbox.canvas(), Qt::LeftButton, {}, QPoint(20, 95));
    // Row 1 has one chart, which ends at x 299; this point is in the empty cell to its right.
    QTest::mouseClick(&sbox.canvas(), Qt::LeftButton, {}, QPoint(450, 50));
    QCOMPARE(clicked.size(), 1);
}

// Thousands of charts are cheap because only those in the viewport draw their picture.
void TestCreateChart::onlyVisibleChartsArePainted()
{
    MatrixHost sbox;
    sbox.resize(784, 540);
    CreateChart(numberTable(31, 5), sbox.canvas());
    QCOMPARE(sbox.canvas().imageCache().size(), std::size_t(0));

    sbox.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sbox));
    sbox.verticalScrollBar()->setValue(1000);
    sbox.horizontalScrollBar()->setValue(300);
    // Drops pictures painted before or during the scrolling, so that the cache shows what the grab
    // alone painted.
    sbox.canvas().imageCache().clear();
    sbox.grab();

    const QRect visible(sbox.canvas().scrollOffset(), sbox.viewport()->size());
    int painted = 0;
    for (int i = 0; i < sbox.canvas().chartCount(); ++i) {
        QCOMPARE(sbox.canvas().imageCache().contains(i), sbox.canvas().place(i).rect.intersects(visible));
        painted += sbox.canvas().imageCache().contains(i) ? 1 : 0;
    }
    QVERIFY(painted > 0);
    // At offset (300, 1000) the view meets matrix rows 6 to 8 and slots 1 to 4, about 12 of the
    // 435 charts.
    QVERIFY(painted < 30);
}

// The reading of the table runs on any thread; putting it in place is the window's only part.
void TestCreateChart::preparedOnAnotherThread()
{
    // The lambda copies the shared pointer, so the table lives as long as the worker needs it.
    const auto table = std::make_shared<const TextGrid>(numberTable(6, 5));
    QFuture<MatrixData> future = QtConcurrent::run([table] { return prepareMatrix(table); });
    MatrixData data = future.result();
    QCOMPARE(data.chartsLaidOut, 10);
    QVERIFY(data.isComplete());
    QVERIFY(!data.failure);

    MatrixHost sbox;
    sbox.canvas().install(std::move(data));
    MatrixHost direct;
    CreateChart(*table, direct.canvas());
    QCOMPARE(describe(sbox.canvas()), describe(direct.canvas()));
}

void TestCreateChart::cancelledPreparation()
{
    Progress progress;
    progress.cancel();
    QVERIFY_THROWS_EXCEPTION(Cancelled,
                             prepareMatrix(std::make_shared<const TextGrid>(numberTable(6, 5)), &progress));
}

void TestCreateChart::thousandsOfVariablesWithoutAWidgetEach_data()
{
    QTest::addColumn<int>("variables");
    QTest::addColumn<int>("charts");

    // 2000 × 1999 / 2 = 1999000, and in the next row 10000 × 9999 / 2 = 49995000.
    QTest::newRow("2,000 variables") << 2000 << 1999000;
    QTest::newRow("10,000 variables") << 10000 << 49995000;
}

// Thousands of variables make millions of pairs: no widget, no object and no picture each, and the
// far end of the matrix paints like its start.
void TestCreateChart::thousandsOfVariablesWithoutAWidgetEach()
{
    QFETCH(int, variables);
    QFETCH(int, charts);
    MatrixHost sbox;
    sbox.resize(1000, 700);
    sbox.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sbox));
    // One column more for the labels; four rows are a heading and three observations, the 3 points
    // the tool tip names.
    CreateChart(numberTable(variables + 1, 4), sbox.canvas());
    MatrixCanvas& canvas = sbox.canvas();
    QCOMPARE(canvas.chartCount(), charts);
    QCOMPARE(canvas.findChildren<QObject*>().size(), 0);

    sbox.verticalScrollBar()->setValue(sbox.verticalScrollBar()->maximum());
    sbox.horizontalScrollBar()->setValue(sbox.horizontalScrollBar()->maximum());
    sbox.grab();
    // The last chart in pair order sits in the bottom right corner and was painted.
    const int last = canvas.chartCount() - 1;
    QVERIFY(canvas.imageCache().contains(last));
    // 1000 pixels can touch at most 6 cells across and 700 at most 5 down.
    QVERIFY(canvas.imageCache().size() <= 6 * 5);
    // Row C − 2, its last slot: the two variables before the last one.
    QCOMPARE(canvas.place(last).xColumn, variables - 2);
    QCOMPARE(canvas.place(last).yColumn, variables - 1);
    // The coefficient comes from the chart's own points; the formula puts each column a constant
    // step above the one before, hence exactly 1.
    QCOMPARE(canvas.toolTipText(last), QStringLiteral("V%1 × V%2\n点の数: 3\n相関係数（この図の点から）: 1")
                                           .arg(variables - 1)
                                           .arg(variables - 2));
}

// The whole matrix, not only what is in view, as one picture at 1:1.
void TestCreateChart::wholeMatrixPicture()
{
    MatrixHost sbox;
    // Smaller than the matrix and then scrolled, so a picture of the view alone would not pass.
    sbox.resize(250, 150);
    const TextGrid table = tableFromText(QStringLiteral("-,U,V,W;a,1,10,100;b,2,20,300;c,4,30,200"));
    CreateChart(table, sbox.canvas());
    // renderSmallChart below is given no coefficient, so the canvas must not show one either if
    // the images are to match.
    sbox.canvas().setCoefficientShown(false);
    sbox.horizontalScrollBar()->setValue(100);

    const QSize size = sbox.canvas().pictureSize();
    QCOMPARE(size, QSize(500, 420));
    QImage picture(size, QImage::Format_RGB32);
    // Red stays visible wherever paintPicture leaves a pixel untouched.
    picture.fill(Qt::red);
    {
        // The inner block ends the painter before the picture is read.
        QPainter painter(&picture);
        sbox.canvas().paintPicture(painter);
    }
    // Each chart exactly as it draws on screen, at its place in the matrix.
    for (int i = 0; i < sbox.canvas().chartCount(); ++i) {
        const QRect box = sbox.canvas().place(i).rect;
        const QImage alone = renderSmallChart(sbox.canvas().pointsOf(i), 200, 200, 1, sbox.canvas().font());
        // Images of different formats do not compare equal, hence the conversion.
        QVERIFY2(picture.copy(box) == alone.convertToFormat(picture.format()), qPrintable(rectText(box)));
    }
    // White where nothing is, dark text in each label's box.
    QCOMPARE(picture.pixel(450, 50), qRgb(255, 255, 255));
    QCOMPARE(picture.pixel(499, 419), qRgb(255, 255, 255));
    QVERIFY(darkPixels(picture, QRect(0, 90, 100, 20)) > 0);
    QVERIFY(darkPixels(picture, QRect(0, 290, 100, 20)) > 0);
    QVERIFY(darkPixels(picture, QRect(100, 400, 200, 20)) > 0);
    QVERIFY(darkPixels(picture, QRect(300, 400, 200, 20)) > 0);
    // The row label's band starts at y 90. Leftover red would count as dark too, since qGray makes
    // it 255 × 11 / 32 = 87, so zero also means the area was painted over.
    QCOMPARE(darkPixels(picture, QRect(0, 0, 100, 80)), 0);
}

void TestCreateChart::pictureRefused_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<QString>("message");

    QTest::newRow("no matrix") << 2 << QStringLiteral("保存する散布図行列がありません");
    // 84 columns are 83 variables: 100 + 82 × 200 = 16500 wide and 82 × 200 + 20 = 16420 high,
    // both above 16384.
    QTest::newRow("wider than one picture")
        << 84
        << QStringLiteral("散布図行列が大きすぎて1枚の画像にできません (16500 × 16420 ピクセル、上限は縦横 16384 ピクセル)");
    // One variable fewer takes off 200 each way, giving 16300 × 16220, which fits; the empty
    // message means that no failure is expected.
    QTest::newRow("largest that fits") << 83 << QString();
}

void TestCreateChart::pictureRefused()
{
    QFETCH(int, cols);
    QFETCH(QString, message);

    MatrixHost sbox;
    CreateChart(numberTable(cols, 3), sbox.canvas());
    try {
        const QSize size = sbox.canvas().pictureSize();
        QVERIFY2(message.isEmpty(), "no failure thrown");
        QCOMPARE(size, QSize(16300, 16220));
    } catch (const Failure& failure) {
        QCOMPARE(failure.message(), message);
    }
    if (!message.isEmpty()) {
        QImage tiny(10, 10, QImage::Format_RGB32);
        QPainter painter(&tiny);
        // paintPicture must refuse by itself and not rely on the caller having heeded pictureSize.
        QVERIFY_THROWS_EXCEPTION(Failure, sbox.canvas().paintPicture(painter));
    }
}

QTEST_MAIN(TestCreateChart)
#include "tst_createchart.moc"
