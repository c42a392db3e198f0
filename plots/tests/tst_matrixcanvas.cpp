/*
 * Shows a scrolling chart matrix in a real window and checks what a user meets there: names held
 * along the edges, tool tips, keys, the focus frame, opening charts and background drawing. A test
 * fills the canvas through CreateChart, waits for the window, scrolls if needed and then questions
 * the canvas in viewport coordinates. The expected numbers follow from one grid: 100 pixels of row
 * names, cells of 200 × 200 and 20 pixels of column names. Rectangles from place() are in matrix
 * coordinates, so the scroll offset is subtracted before they are compared with the viewport.
 */
#include "plots/ChartDrawing.h"
#include "plots/CreateChart.h"
#include "plots/MatrixCanvas.h"
#include "plots/tests/MatrixHost.h"
#include "plots/tests/TableText.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

using namespace rilo;
using rilo::testing::darkPixels;
using rilo::testing::describeItems;
using rilo::testing::MatrixHost;
using rilo::testing::numberTable;

namespace {

// A window with the plot area (9 variables: 8 matrix rows, 1,700 × 1,620 pixels) over a line edit that
// takes the focus after it.
struct Fixture
{
    // cols counts the label column too, so 10 gives the variables V1 to V9 and 5 gives four. Nine
    // variables make 8 rows: 100 + 8 × 200 = 1,700 pixels across and 8 × 200 + 20 = 1,620 down.
    explicit Fixture(int cols = 10)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        sbox = new MatrixHost(&window);
        sbox->setFixedSize(600, 400);
        // Hidden scroll bars leave the full 600 × 400 to the viewport, which the expected
        // rectangles depend on. Their ranges still exist, 1,700 − 600 = 1,100 and 1,620 − 400 =
        // 1,220.
        sbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        sbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Qt's default tab order is the order of creation, so the line edit has to be made after
        // the matrix.
        after = new QLineEdit(&window);
        layout->addWidget(sbox);
        layout->addWidget(after);
        CreateChart(numberTable(cols, 4), sbox->canvas());
        window.show();
    }

    // Keyboard focus needs an active window, so tests that send keys or check the focus call this.
    // Exposure alone is enough for painting and hit tests.
    bool ready()
    {
        window.activateWindow();
        return QTest::qWaitForWindowExposed(&window) && QTest::qWaitForWindowActive(&window);
    }

    MatrixCanvas& canvas() { return sbox->canvas(); }
    QPoint offset() { return canvas().scrollOffset(); }
    // A scroll bar clamps a value outside its range without notice, so a test that needs an exact
    // offset has to ask for one within the range.
    void scrollTo(QPoint to)
    {
        sbox->horizontalScrollBar()->setValue(to.x());
        sbox->verticalScrollBar()->setValue(to.y());
    }

    // Parent of the two widgets below, which are deleted with it; the pointers own nothing.
    QWidget window;
    MatrixHost* sbox = nullptr;
    QLineEdit* after = nullptr;
};

QString pointText(QPoint p)
{
    return QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
}

} // namespace

// Qt Test runs the slots in declared order and calls a test once for each row that its _data slot
// has added. Each test builds its own window, so no scroll offset or focused chart carries over.
class TestMatrixCanvas final : public QObject
{
    Q_OBJECT

private slots:
    void namesStayAlongTheEdges_data();
    void namesStayAlongTheEdges();
    void namesArePaintedWhereTheyStay();
    void pointsUnderTheNamesAreNotCharts();
    void toolTipByPosition_data();
    void toolTipByPosition();
    void keysScroll_data();
    void keysScroll();
    void tabMovesTheFocusFrame();
    void tabAfterScrollingStartsInView_data();
    void tabAfterScrollingStartsInView();
    void toolTipGoesWhenTheChartsScroll();
    void focusFrameIsVisible();
    void enterOpensTheFocusedChart();
    void clickMovesTheFocusFrame();
    void aNewMatrixKeepsAChartFocused();
    void theLastHalfPixelBelongsToItsChart();
    void bigChartsAreDrawnInTheBackground();
    void smallChartsAreDrawnAtOnce();
};

// Expected rectangles are cut to what the bands leave free. At (450, 1000) slot 2 begins at 500 −
// 450 = 50, the row names cover it up to 100, and 150 of its 200 pixels remain. Slot 0 shows the
// last variable, which is why V9 leads the bottom names at the start.
void TestMatrixCanvas::namesStayAlongTheEdges_data()
{
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<QString>("expected");

    // The viewport is 600 × 400: the column names' band is its last 20 pixels once the matrix's own
    // bottom is out of view.
    QTest::newRow("at the start")
        << QPoint(0, 0)
        << QStringLiteral("L'V1'<@0,90,100x20 L'V2'<@0,290,100x20 C x9 y1 tag589825@100,0,200x200 "
                          "C x9 y2 tag589826@100,200,200x180 C x1 y2 tag65538@300,200,200x180 "
                          "L'V9'^@100,380,200x20 L'V1'^@300,380,200x20 L'V2'^@500,380,100x20");
    QTest::newRow("scrolled right and down")
        << QPoint(450, 1000)
        << QStringLiteral("L'V6'<@0,90,100x20 L'V7'<@0,290,100x20 "
                          "C x2 y6 tag131078@100,0,150x200 C x3 y6 tag196614@250,0,200x200 "
                          "C x4 y6 tag262150@450,0,150x200 "
                          "C x2 y7 tag131079@100,200,150x180 C x3 y7 tag196615@250,200,200x180 "
                          "C x4 y7 tag262151@450,200,150x180 "
                          "L'V2'^@100,380,150x20 L'V3'^@250,380,200x20 L'V4'^@450,380,150x20");
    // The last row ends at 1,600, and 1,600 − 1,220 = 380, so here the names' own place and the
    // band coincide.
    QTest::newRow("at the end: the bottom names in their own place")
        << QPoint(1100, 1220)
        << QStringLiteral("L'V7'<@0,70,100x20 L'V8'<@0,270,100x20 "
                          "C x5 y7 tag327687@100,0,100x180 C x6 y7 tag393223@200,0,200x180 "
                          "C x5 y8 tag327688@100,180,100x200 C x6 y8 tag393224@200,180,200x200 "
                          "C x7 y8 tag458760@400,180,200x200 "
                          "L'V5'^@100,380,100x20 L'V6'^@200,380,200x20 L'V7'^@400,380,200x20");
}

// The row names along the left and the column names along the bottom stay put while the charts
// scroll under them.
void TestMatrixCanvas::namesStayAlongTheEdges()
{
    QFETCH(QPoint, scroll);
    QFETCH(QString, expected);
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QCOMPARE(f.canvas().size(), QSize(600, 400));
    f.scrollTo(scroll);
    QCOMPARE(pointText(f.offset()), pointText(scroll));
    QCOMPARE(describeItems(f.canvas().visibleItems()), expected);
}

// The names are painted in their bands over the charts, on the plot area's background.
void TestMatrixCanvas::namesArePaintedWhereTheyStay()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.scrollTo(QPoint(450, 1000));
    // A focused canvas draws a frame over a chart, which would spoil the comparison with the bare
    // chart below.
    f.canvas().clearFocus();
    const QImage shot = f.canvas().grab().toImage();
    // "V6" at the left edge, "V3" in the bottom band; the charts' white is gone from both bands.
    QVERIFY(darkPixels(shot, QRect(0, 90, 100, 20)) > 0);
    QVERIFY(darkPixels(shot, QRect(250, 380, 200, 20)) > 0);
    const QRgb background = f.canvas().palette().color(QPalette::Window).rgb();
    // Both points lie in a band but beside the text: (50, 40) is between two row names, (260, 398)
    // near the left end of V3's place. Another colour would mean a chart shows through.
    QCOMPARE(shot.pixel(50, 40), background);
    QCOMPARE(shot.pixel(260, 398), background);
    // Where no band is, a chart shows whole, as it draws alone.
    const int chart = f.canvas().chartAt(QPoint(300, 100));
    const QImage alone = renderSmallChart(f.canvas().pointsOf(chart), 200, 200, 1, f.canvas().font());
    // QImage's comparison takes the format into account, hence the conversion. (300, 100) is (750,
    // 1100) in the matrix, so the chart is row 6, slot 3, whose left edge shows at 700 − 450 =
    // 250.
    QCOMPARE(shot.copy(250, 0, 200, 200).convertToFormat(QImage::Format_RGB32), alone);
}

// Both points that must give −1 have a chart beneath them: (50, 100) is (500, 1100) in the matrix,
// in row 6, slot 2, and (300, 390) is (750, 1390), in row 7, slot 3. The name bands have to win
// over them.
void TestMatrixCanvas::pointsUnderTheNamesAreNotCharts()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.scrollTo(QPoint(450, 1000));
    QCOMPARE(f.canvas().chartAt(QPoint(50, 100)), -1);
    QCOMPARE(f.canvas().chartAt(QPoint(300, 390)), -1);
    const int chart = f.canvas().chartAt(QPoint(200, 100));
    QVERIFY(chart >= 0);
    QCOMPARE(
        QStringLiteral("%1,%2").arg(f.canvas().place(chart).xColumn).arg(f.canvas().place(chart).yColumn),
        QStringLiteral("2,6"));
}

void TestMatrixCanvas::toolTipByPosition_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("expected");

    // The vertical variable is named first. The table's 4 rows include the header, which leaves 3
    // points.
    QTest::newRow("a chart") << QPoint(200, 100)
                             << QStringLiteral("V6 × V2\n点の数: 3\n相関係数（この図の点から）: 1");
    QTest::newRow("a row name") << QPoint(30, 95) << QStringLiteral("V6");
    QTest::newRow("a column name") << QPoint(300, 390) << QStringLiteral("V3");
    QTest::newRow("the band between names") << QPoint(30, 150) << QString();
}

void TestMatrixCanvas::toolTipByPosition()
{
    QFETCH(QPoint, at);
    QFETCH(QString, expected);
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.scrollTo(QPoint(450, 1000));
    QCOMPARE(f.canvas().toolTipAt(at), expected);

    QHelpEvent help(QEvent::ToolTip, at, f.canvas().mapToGlobal(at));
    QApplication::sendEvent(&f.canvas(), &help);
    QCOMPARE(QToolTip::isVisible(), !expected.isEmpty());
    if (!expected.isEmpty())
        QVERIFY(QToolTip::text().contains(expected.section(QLatin1Char('\n'), 0, 0).toHtmlEscaped()));
    QToolTip::hideText();
}

// Arrows move by 32 pixels, a page by the viewport's size: 400 down, or 600 sideways with Shift.
// Page Up from 300 would reach −100 and stops at 0.
void TestMatrixCanvas::keysScroll_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPoint>("expected");

    // From (300, 300); the viewport is 600 × 400, the range 1,100 × 1,220.
    QTest::newRow("down") << int(Qt::Key_Down) << 0 << QPoint(300, 332);
    QTest::newRow("up") << int(Qt::Key_Up) << 0 << QPoint(300, 268);
    QTest::newRow("right") << int(Qt::Key_Right) << 0 << QPoint(332, 300);
    QTest::newRow("left") << int(Qt::Key_Left) << 0 << QPoint(268, 300);
    QTest::newRow("page down") << int(Qt::Key_PageDown) << 0 << QPoint(300, 700);
    QTest::newRow("page up: clamped") << int(Qt::Key_PageUp) << 0 << QPoint(300, 0);
    QTest::newRow("shift page down: sideways")
        << int(Qt::Key_PageDown) << int(Qt::ShiftModifier) << QPoint(900, 300);
    QTest::newRow("home: the first chart") << int(Qt::Key_Home) << 0 << QPoint(0, 0);
    QTest::newRow("end: the last chart") << int(Qt::Key_End) << 0 << QPoint(1100, 1220);
    QTest::newRow("ctrl page down left to the window")
        << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << QPoint(300, 300);
    QTest::newRow("letters left alone") << int(Qt::Key_A) << 0 << QPoint(300, 300);
}

void TestMatrixCanvas::keysScroll()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QPoint, expected);
    Fixture f;
    QVERIFY(f.ready());
    f.scrollTo(QPoint(300, 300));
    f.canvas().setFocus();
    QTest::keyClick(&f.canvas(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(pointText(f.offset()), pointText(expected));
}

// Tab walks the charts in pair order, each scrolled into view; past the last one the focus moves on.
void TestMatrixCanvas::tabMovesTheFocusFrame()
{
    Fixture f(5); // 4 variables: 6 charts, 700 × 620 pixels
    QVERIFY(f.ready());
    f.canvas().setFocus(Qt::TabFocusReason);
    QVERIFY(f.canvas().hasFocus());
    QCOMPARE(f.canvas().focusedChart(), 0);

    QStringList walk;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(&f.canvas(), Qt::Key_Tab);
        const int chart = f.canvas().focusedChart();
        const QRect shown = f.canvas().place(chart).rect.translated(-f.offset());
        walk << QStringLiteral("%1@%2").arg(chart).arg(pointText(f.offset()));
        QVERIFY2(QRect(100, 0, 500, 380).contains(shown), qPrintable(walk.last()));
    }
    // Each offset is the smallest move that brings the chart into the area free of names, 100 to
    // 600 across and 0 to 380 down. Chart 1 ends at 400 in height and needs 20; chart 3 ends at
    // 600 and needs 220; chart 5 ends at 700 across and needs 100 sideways too.
    QCOMPARE(walk.join(QLatin1Char(' ')), QStringLiteral("1@0,20 2@0,20 3@0,220 4@0,220 5@100,220"));
    QTest::keyClick(&f.canvas(), Qt::Key_Tab);
    QVERIFY(f.after->hasFocus());

    // Back again: Shift+Tab into the matrix finds the chart left, then walks backwards.
    QTest::keyClick(f.after, Qt::Key_Backtab);
    QVERIFY(f.canvas().hasFocus());
    QCOMPARE(f.canvas().focusedChart(), 5);
    QTest::keyClick(&f.canvas(), Qt::Key_Backtab);
    QCOMPARE(f.canvas().focusedChart(), 4);
}

void TestMatrixCanvas::tabAfterScrollingStartsInView_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");

    // In view at (450, 1000): rows 6 and 7, slots 2 … 4 (slot 1 lies under the row names), the first
    // and the last of them partly; the chart chosen is then scrolled into full view.
    QTest::newRow("tab: the first chart in view") << int(Qt::Key_Tab) << QStringLiteral("6.2 @400,1000");
    // Chart 7.4 ends at 1,100 across and 1,400 down; bringing those edges to 600 and 380 gives
    // (500, 1020). For Tab, chart 6.2 begins at 500 and has to come out to 100, giving 400.
    QTest::newRow("shift tab: the last chart in view")
        << int(Qt::Key_Backtab) << QStringLiteral("7.4 @500,1020");
}

// A focus frame scrolled out of sight is not dragged back: the walk goes on from what is in view.
void TestMatrixCanvas::tabAfterScrollingStartsInView()
{
    QFETCH(int, key);
    QFETCH(QString, expected);
    Fixture f;
    QVERIFY(f.ready());
    f.canvas().setFocus(Qt::TabFocusReason);
    QCOMPARE(f.canvas().focusedChart(), 0);
    f.scrollTo(QPoint(450, 1000));
    QTest::keyClick(&f.canvas(), Qt::Key(key));
    const auto at = f.canvas().place(f.canvas().focusedChart());
    QCOMPARE(QStringLiteral("%1.%2 @%3").arg(at.pos).arg(at.slot).arg(pointText(f.offset())), expected);
}

void TestMatrixCanvas::toolTipGoesWhenTheChartsScroll()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const QPoint at(200, 100);
    QHelpEvent help(QEvent::ToolTip, at, f.canvas().mapToGlobal(at));
    QApplication::sendEvent(&f.canvas(), &help);
    QVERIFY(QToolTip::isVisible());
    // The wait shows that the tip stays up by itself, so its going can be put down to the
    // scrolling. Qt hides a tip after a short delay, hence the polling below.
    QTest::qWait(400);
    QVERIFY(QToolTip::isVisible());
    f.scrollTo(QPoint(0, 32));
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 1000);
}

void TestMatrixCanvas::focusFrameIsVisible()
{
    Fixture f(5);
    QVERIFY(f.ready());
    f.canvas().setFocus(Qt::TabFocusReason);
    f.canvas().setFocusedChart(2);
    const QColor highlight = f.canvas().palette().color(QPalette::Highlight);
    // Takes a new picture on each call and probes one pixel inside the left and top edges, halfway
    // along. Subtracting the offset keeps the probes on chart 2 even if focusing it scrolled the
    // matrix.
    const auto framed = [&] {
        const QImage shot = f.canvas().grab().toImage();
        const QRect box = f.canvas().place(2).rect.translated(-f.offset());
        return shot.pixel(box.left() + 1, box.center().y()) == highlight.rgb() &&
               shot.pixel(box.center().x(), box.top() + 1) == highlight.rgb();
    };
    QVERIFY(framed());
    f.after->setFocus();
    QVERIFY(!framed());
}

void TestMatrixCanvas::enterOpensTheFocusedChart()
{
    Fixture f(5);
    QVERIFY(f.ready());
    QSignalSpy opened(&f.canvas(), &MatrixCanvas::chartActivated);
    f.canvas().setFocus(Qt::TabFocusReason);
    f.canvas().setFocusedChart(4);
    QTest::keyClick(&f.canvas(), Qt::Key_Return);
    // Keypad Enter has its own key code and brings a modifier along, so a handler that insisted on
    // no modifiers would miss it.
    QTest::keyClick(&f.canvas(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(opened.size(), 2);
    // Chart 4 is row 3, slot 1: variable 3 up, variable 1 across.
    for (const QList<QVariant>& pair : opened)
        QCOMPARE(QStringLiteral("%1,%2").arg(pair[0].toInt()).arg(pair[1].toInt()), QStringLiteral("1,3"));
}

void TestMatrixCanvas::aNewMatrixKeepsAChartFocused()
{
    // An Analyze from the tool bar leaves the focus in the matrix, which then holds new charts.
    Fixture f(5);
    QVERIFY(f.ready());
    f.canvas().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&f.canvas(), Qt::Key_Tab);
    QCOMPARE(f.canvas().focusedChart(), 1);
    // Three variables make 3 charts, so index 1 would still be valid; the frame is expected to
    // start over at 0 all the same. The keys that follow show that it works from there.
    CreateChart(numberTable(4, 4), f.canvas());
    QVERIFY(f.canvas().hasFocus());
    QCOMPARE(f.canvas().focusedChart(), 0);
    QSignalSpy opened(&f.canvas(), &MatrixCanvas::chartActivated);
    QTest::keyClick(&f.canvas(), Qt::Key_Return);
    QCOMPARE(opened.size(), 1);
    QTest::keyClick(&f.canvas(), Qt::Key_Tab);
    QCOMPARE(f.canvas().focusedChart(), 1);
}

void TestMatrixCanvas::clickMovesTheFocusFrame()
{
    Fixture f(5);
    QVERIFY(f.ready());
    QSignalSpy opened(&f.canvas(), &MatrixCanvas::chartActivated);
    // (350, 250) lies in row 2, slot 1; row 2 begins at index 1, hence chart 2. One click both
    // opens the chart and moves the frame, so Return then has to report the same pair.
    QTest::mouseClick(&f.canvas(), Qt::LeftButton, {}, QPoint(350, 250));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(f.canvas().focusedChart(), 2);
    QVERIFY(f.canvas().hasFocus());
    QTest::keyClick(&f.canvas(), Qt::Key_Return);
    QCOMPARE(opened.size(), 2);
    QCOMPARE(opened[1], opened[0]);
}

// At a scale of 2 a screen pixel is half a pixel here: the last one of a chart still belongs to it.
void TestMatrixCanvas::theLastHalfPixelBelongsToItsChart()
{
    Fixture f(5);
    QVERIFY(f.ready());
    const int chart = f.canvas().chartAt(QPoint(350, 250));
    QVERIFY(chart >= 0);
    QPoint last(350, 250);
    // The name band ends this diagonal walk at (479, 379), and the walk to the right stops at
    // (499, 379). Half a pixel further, (499.5, 379.5) would round to (500, 380), outside the
    // chart, so a click position has to be rounded down.
    while (f.canvas().chartAt(last + QPoint(1, 1)) == chart)
        last += QPoint(1, 1);
    while (f.canvas().chartAt(last + QPoint(1, 0)) == chart)
        last += QPoint(1, 0);
    const QPointF inside(last.x() + 0.5, last.y() + 0.5);
    QSignalSpy opened(&f.canvas(), &MatrixCanvas::chartActivated);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, inside, f.canvas().mapToGlobal(inside), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&f.canvas(), &event);
    }
    QCOMPARE(opened.size(), 1);
    QCOMPARE(f.canvas().focusedChart(), chart);
}

void TestMatrixCanvas::bigChartsAreDrawnInTheBackground()
{
    MatrixHost sbox;
    sbox.resize(600, 400);
    CreateChart(numberTable(4, MatrixCanvas::kBackgroundRows + 10), sbox.canvas());
    sbox.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sbox));
    MatrixCanvas& canvas = sbox.canvas();
    const QRect box = canvas.place(0).rect.translated(-canvas.scrollOffset()).adjusted(20, 10, -10, -30);
    // The paint asks for the picture and shows an empty chart meanwhile; the points come a moment later.
    canvas.repaint();
    // Either state is right, as showing the window paints too and the picture may be finished by
    // now.
    QVERIFY(canvas.isDrawing(0) || canvas.imageCache().contains(0));
    QTRY_VERIFY(canvas.imageCache().contains(0));
    QVERIFY(!canvas.isDrawing(0));
    QTRY_VERIFY(darkPixels(canvas.grab().toImage(), box) > 0);

    // A new matrix throws away what was drawn for the old one.
    CreateChart(numberTable(4, MatrixCanvas::kBackgroundRows + 10), canvas);
    // Checked before the test waits again, so an old picture left under the same index would be
    // caught.
    QVERIFY(!canvas.imageCache().contains(0));
    QTRY_VERIFY(canvas.imageCache().contains(0));
}

void TestMatrixCanvas::smallChartsAreDrawnAtOnce()
{
    MatrixHost sbox;
    sbox.resize(600, 400);
    CreateChart(numberTable(4, 100), sbox.canvas());
    sbox.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sbox));
    // repaint() paints before it returns, and the checks follow without the polling that big
    // charts need. The 100 rows have to stay below kBackgroundRows for this.
    sbox.canvas().repaint();
    QVERIFY(sbox.canvas().imageCache().contains(0));
    QVERIFY(!sbox.canvas().isDrawing(0));
}

// Supplies the application object that widgets need. The moc file is included because the Q_OBJECT
// class is defined in a source file.
QTEST_MAIN(TestMatrixCanvas)
#include "tst_matrixcanvas.moc"
