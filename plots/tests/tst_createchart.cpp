#include "plots/CreateChart.h"
#include "core/Failure.h"
#include "plots/SmallChart.h"
#include "plots/tests/TableText.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTest>

using namespace rilo;
using rilo::testing::numberTable;
using rilo::testing::tableFromText;

namespace {

QString rectText(const QRect& r)
{
    return QStringLiteral("%1,%2,%3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Where a chart lies in the plot area's content widget.
QRect placeOf(const SmallChart& chart, const QScrollArea& sbox)
{
    return QRect(chart.mapTo(sbox.widget(), QPoint(0, 0)), chart.size());
}

// The controls in the plot area in the order they were made: labels with text, alignment and box;
// charts with their pair, tag and box in the content widget.
QString describe(const QScrollArea& sbox)
{
    if (!sbox.widget())
        return QStringLiteral("empty");
    QStringList parts;
    for (QObject* child : sbox.widget()->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(child)) {
            const bool centred = label->alignment() == (Qt::AlignHCenter | Qt::AlignTop);
            const bool left = label->alignment() == (Qt::AlignLeft | Qt::AlignTop);
            parts << QStringLiteral("L'%1'%2@%3")
                         .arg(label->text(),
                              centred ? QStringLiteral("^")
                              : left  ? QStringLiteral("<")
                                      : QStringLiteral("?"),
                              rectText(label->geometry()));
        } else if (auto* chart = qobject_cast<SmallChart*>(child)) {
            parts << QStringLiteral("C x%1 y%2 tag%3@%4")
                         .arg(chart->xColumn())
                         .arg(chart->yColumn())
                         .arg(chart->tag())
                         .arg(rectText(placeOf(*chart, sbox)));
        }
    }
    return parts.join(QLatin1Char(' '));
}

QList<SmallChart*> chartsIn(const QScrollArea& sbox)
{
    return sbox.findChildren<SmallChart*>();
}

QString pointsText(const SmallChart& chart)
{
    QStringList parts;
    for (const QPointF& p : chart.points().points())
        parts << QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
    return parts.join(QLatin1Char(' '));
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
    void labelsShowTextAsWritten();
    void clickReportsTheChart();
    void onlyVisibleChartsArePainted();
};

void TestCreateChart::placement_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("expected");

    QTest::newRow("two variables X, Y")
        << QStringLiteral("-,X,Y;a,1,2;b,3,4")
        << QStringLiteral("L'X'<@0,90,100x20 C x2 y1 tag131073@100,0,200x200 L'Y'^@100,200,200x20");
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

    QScrollArea sbox;
    CreateChart(tableFromText(table), sbox, {});
    QCOMPARE(describe(sbox), expected);
}

// The scroll range follows the matrix, so every chart can be scrolled into view.
void TestCreateChart::contentCoversTheMatrix()
{
    QScrollArea sbox;
    sbox.resize(400, 300);
    CreateChart(numberTable(8, 4), sbox, {});
    QCOMPARE(sbox.widget()->size(), QSize(200 * 6 + 100, 200 * 6 + 20));
    QCOMPARE(chartsIn(sbox).size(), 21);
    for (const SmallChart* chart : chartsIn(sbox))
        QVERIFY(sbox.widget()->rect().contains(placeOf(*chart, sbox)));
}

void TestCreateChart::pointsOfEachChart_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("expected");

    // U, V, W with an error marker in V of row 2 and in W of row 3.
    QTest::newRow("U up, W across") << 3 << 1 << QStringLiteral("(100,1) (200,2)");
    QTest::newRow("V up, W across") << 3 << 2 << QStringLiteral("(100,10)");
    QTest::newRow("V up, U across") << 1 << 2 << QStringLiteral("(1,10) (3,30)");
}

void TestCreateChart::pointsOfEachChart()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QString, expected);

    QScrollArea sbox;
    CreateChart(tableFromText(QStringLiteral("-,U,V,W;a,1,10,100;b,2,#ERROR#,200;c,3,30,#ERROR#")), sbox, {});
    const auto charts = chartsIn(sbox);
    const auto it = std::find_if(charts.begin(), charts.end(),
                                 [&](const SmallChart* c) { return c->xColumn() == x && c->yColumn() == y; });
    QVERIFY(it != charts.end());
    QCOMPARE(pointsText(**it), expected);
}

void TestCreateChart::secondBuildReplacesTheFirst()
{
    QScrollArea sbox;
    const TextGrid data = numberTable(5, 6);
    CreateChart(data, sbox, {});
    const QString first = describe(sbox);
    CreateChart(data, sbox, {});
    QCOMPARE(chartsIn(sbox).size(), 6);
    QCOMPARE(sbox.findChildren<QLabel*>().size(), 6);
    QCOMPARE(describe(sbox), first);
}

void TestCreateChart::smallTableEmptiesThePlotArea_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");

    QTest::newRow("empty 2 by 2") << 2 << 2;
    QTest::newRow("one observation") << 6 << 2;
    QTest::newRow("one variable") << 2 << 9;
}

void TestCreateChart::smallTableEmptiesThePlotArea()
{
    QFETCH(int, cols);
    QFETCH(int, rows);

    QScrollArea sbox;
    CreateChart(numberTable(6, 6), sbox, {});
    QCOMPARE(chartsIn(sbox).size(), 10);
    CreateChart(numberTable(cols, rows), sbox, {});
    QCOMPARE(describe(sbox), QStringLiteral("empty"));
    QVERIFY(chartsIn(sbox).isEmpty());
    QVERIFY(sbox.findChildren<QLabel*>().isEmpty());
}

// A cell that does not parse stops the build at that chart: the chart itself and everything before it
// stay in the plot area, nothing after it is made.
void TestCreateChart::failureKeepsWhatWasBuilt()
{
    QScrollArea sbox;
    const TextGrid data = tableFromText(QStringLiteral("-,U,V,W;a,1,10,100;b,2,2x,200;c,3,30,300"));
    try {
        CreateChart(data, sbox, {});
        QFAIL("no failure thrown");
    } catch (const Failure& failure) {
        QCOMPARE(failure.message(), QStringLiteral("'2x' は浮動小数点数ではありません"));
    }
    QCOMPARE(describe(sbox), QStringLiteral("L'U'<@0,90,100x20 C x3 y1 tag196609@100,0,200x200 "
                                            "L'V'<@0,290,100x20 C x3 y2 tag196610@100,200,200x200"));
    QCOMPARE(pointsText(*chartsIn(sbox).last()), QStringLiteral("(100,10)"));
}

void TestCreateChart::labelsShowTextAsWritten()
{
    QScrollArea sbox;
    TextGrid data = numberTable(3, 3);
    data.setCell(1, 0, QStringLiteral("<b>重さ</b> & 長さ"));
    data.setCell(2, 0, QStringLiteral("前\u2028後"));
    CreateChart(data, sbox, {});
    const auto labels = sbox.findChildren<QLabel*>();
    QCOMPARE(labels.size(), 2);
    for (const QLabel* label : labels) {
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(!label->wordWrap());
    }
    QCOMPARE(labels[0]->text(), QStringLiteral("<b>重さ</b> & 長さ"));
    QCOMPARE(labels[1]->text(), QStringLiteral("前 後"));
}

void TestCreateChart::clickReportsTheChart()
{
    QScrollArea sbox;
    QList<SmallChart*> clicked;
    CreateChart(numberTable(4, 4), sbox, [&](SmallChart* chart) { clicked.append(chart); });
    sbox.resize(700, 500);
    sbox.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sbox));

    SmallChart* target = chartsIn(sbox).at(2);
    QTest::mouseClick(target, Qt::RightButton, {}, QPoint(50, 50));
    QVERIFY(clicked.isEmpty());
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked[0], target);
    QCOMPARE(QStringLiteral("%1,%2").arg(clicked[0]->xColumn()).arg(clicked[0]->yColumn()),
             QStringLiteral("1,2"));
}

// Thousands of charts are cheap because only those Qt paints inside the viewport draw their picture.
void TestCreateChart::onlyVisibleChartsArePainted()
{
    QScrollArea sbox;
    sbox.resize(784, 540);
    CreateChart(numberTable(31, 5), sbox, {});
    for (const SmallChart* chart : chartsIn(sbox))
        QVERIFY(!chart->hasCachedImage());

    sbox.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sbox));
    sbox.verticalScrollBar()->setValue(1000);
    sbox.horizontalScrollBar()->setValue(300);
    for (SmallChart* chart : chartsIn(sbox))
        chart->releaseImage();
    sbox.grab();

    const QRect visible(-sbox.widget()->pos(), sbox.viewport()->size());
    int painted = 0;
    for (const SmallChart* chart : chartsIn(sbox)) {
        QCOMPARE(chart->hasCachedImage(), placeOf(*chart, sbox).intersects(visible));
        painted += chart->hasCachedImage() ? 1 : 0;
    }
    QVERIFY(painted > 0);
    QVERIFY(painted < 30);
}

QTEST_MAIN(TestCreateChart)
#include "tst_createchart.moc"
