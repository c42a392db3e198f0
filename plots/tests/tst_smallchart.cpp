#include "plots/ChartDrawing.h"
#include "plots/ScatterMatrix.h"
#include "plots/SmallChart.h"
#include "plots/tests/TableText.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

using namespace rilo;
using rilo::testing::tableFromText;

namespace {

PairPoints pairOf(const QString& table)
{
    const TextGrid data = tableFromText(table);
    const PlotColumns columns(data);
    return PairPoints(columns.column(1), columns.column(2), data.rowCount());
}

bool isBluish(QRgb c)
{
    return qBlue(c) > qRed(c) + 20;
}

// The box around the bluish pixels and the number of pixels in exactly the point colour.
QString dotsText(const QImage& image)
{
    QRect box;
    int full = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (isBluish(c))
                box |= QRect(x, y, 1, 1);
            full += (c & 0xffffff) == (pointColour().rgb() & 0xffffff) ? 1 : 0;
        }
    }
    return QStringLiteral("%1x%2 full %3").arg(box.width()).arg(box.height()).arg(full);
}

} // namespace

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
};

void TestSmallChart::dotSize_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<QString>("expected");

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
    QCOMPARE(dotsText(image).section(QLatin1Char(' '), 1), QStringLiteral("full 20"));
}

void TestSmallChart::whiteBackgroundWithoutPoints()
{
    const QImage image = renderSmallChart(pairOf(QStringLiteral("-,X,Y;a,#ERROR#,1")), 200, 200, 1, QFont());
    QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(199, 199), qRgb(255, 255, 255));
    QCOMPARE(dotsText(image), QStringLiteral("0x0 full 0"));
}

void TestSmallChart::drawnAtFirstPaintOnly()
{
    SmallChart chart(2, 1);
    chart.resize(200, 200);
    chart.setPoints(pairOf(QStringLiteral("-,X,Y;a,1,2;b,3,4")));
    QVERIFY(!chart.hasCachedImage());
    const QImage painted = chart.grab().toImage();
    QVERIFY(chart.hasCachedImage());
    QCOMPARE(dotsText(painted), dotsText(renderSmallChart(chart.points(), 200, 200, 1, chart.font())));
    chart.setPoints(pairOf(QStringLiteral("-,X,Y;a,1,2")));
    QVERIFY(!chart.hasCachedImage());
}

void TestSmallChart::toolTip_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("expected");

    QTest::newRow("rising line") << QStringLiteral("-,X,Y;a,1,2;b,2,4;c,3,6")
                                 << QStringLiteral("Y × X\n点の数: 3\n相関係数（この図の点から）: 1");
    QTest::newRow("marker rows are not points")
        << QStringLiteral("-,X,Y;a,1,3;b,2,#ERROR#;c,3,1;d,2,2")
        << QStringLiteral("Y × X\n点の数: 3\n相関係数（この図の点から）: -1");
    QTest::newRow("no points") << QStringLiteral("-,X,Y;a,#ERROR#,2")
                               << QStringLiteral(
                                      "Y × X\n点の数: 0\n相関係数（この図の点から）: 計算できません");
}

void TestSmallChart::toolTip()
{
    QFETCH(QString, table);
    QFETCH(QString, expected);
    SmallChart chart(1, 2);
    chart.setHeadings(QStringLiteral("X"), QStringLiteral("Y"));
    chart.setPoints(pairOf(table));
    QCOMPARE(chart.toolTipText(), expected);
}

// The chart never takes the wheel: it goes on to the plot area, which scrolls.
void TestSmallChart::wheelIsNotItsOwn()
{
    SmallChart chart(2, 1);
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart, &event);
    QVERIFY(!event.isAccepted());
}

QTEST_MAIN(TestSmallChart)
#include "tst_smallchart.moc"
