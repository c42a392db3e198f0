/*
 * Checks the rule that turns wheel events into scroll steps of the plot area. Fixture puts a
 * scrollable matrix beside a table view and maps the names in the test rows to widgets and cursor
 * positions. The table-driven test hands one event straight to WheelScroll and reads both scroll
 * bars. The delivery tests go through the application with a filter installed, so the rule also
 * meets the copies that Qt passes on to parent widgets, and has to recognise them by what it
 * remembers of the last event.
 */
#include "plots/CreateChart.h"
#include "plots/MatrixCanvas.h"
#include "plots/WheelScroll.h"
#include "plots/tests/MatrixHost.h"
#include "plots/tests/TableText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

using namespace rilo;

namespace {

// A main window with the plot area (a matrix far larger than its viewport) beside a table view.
struct Fixture
{
    Fixture()
    {
        window.resize(900, 500);
        auto* layout = new QHBoxLayout(&window);
        // The window is the parent of both widgets and deletes them; the raw pointers only refer
        // to them.
        sbox = new testing::MatrixHost(&window);
        CreateChart(testing::numberTable(17, 3), sbox->canvas());
        table = new QTableView(&window);
        model.setRowCount(200);
        model.setColumnCount(3);
        table->setModel(&model);
        layout->addWidget(sbox);
        layout->addWidget(table);
        // Showing the window lays out its children and so gives the scroll bars their ranges.
        // Without a range, the start positions the tests set would be clamped.
        window.show();
    }

    // The widget under the cursor: the canvas paints the charts and the labels alike.
    QWidget* target(const QString& name)
    {
        if (name == QStringLiteral("chart") || name == QStringLiteral("label") ||
            name == QStringLiteral("content"))
            return &sbox->canvas();
        if (name == QStringLiteral("viewport"))
            return sbox->viewport();
        if (name == QStringLiteral("sbox"))
            return sbox;
        if (name == QStringLiteral("scroll bar"))
            return sbox->verticalScrollBar();
        if (name == QStringLiteral("horizontal bar"))
            return sbox->horizontalScrollBar();
        // Item views receive wheel events on their viewport, not on the view itself.
        if (name == QStringLiteral("table"))
            return table->viewport();
        // Any other name ends up here; the rows use "main".
        return &window;
    }

    // Where on the canvas the cursor is: over a chart, over a row label, over empty space.
    static QPointF position(const QString& name)
    {
        if (name == QStringLiteral("label"))
            return {20, 95};
        if (name == QStringLiteral("content"))
            return {250, 20};
        // Also the answer for targets other than the canvas, such as the scroll bars.
        return {150, 250};
    }

    QWidget window;
    testing::MatrixHost* sbox = nullptr;
    QTableView* table = nullptr;
    QStandardItemModel model;
};

// The same point serves as local and global position, and the pixel delta stays empty, so only the
// angle carries a distance.
QWheelEvent wheel(QPoint angle, Qt::KeyboardModifiers modifiers = {}, QPointF at = QPointF(20, 20))
{
    return QWheelEvent(at, at, QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
}

// Calls the rule for every event the application delivers, as the main window's filter does.
class ApplicationFilter final : public QObject
{
public:
    ApplicationFilter(QScrollArea& sbox, QWidget& mainWindow) : m_sbox(sbox), m_mainWindow(mainWindow)
    {
        // A filter on the application object sees every delivery to every widget, including the
        // repeated ones to parents. Events sent before this line are not counted.
        qApp->installEventFilter(this);
    }
    ~ApplicationFilter() override { qApp->removeEventFilter(this); }

    int scrolled = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        scrolled += m_rule.ApplicationEvents1Message(m_sbox, &m_mainWindow, watched, event) ? 1 : 0;
        // The event is never held back, so the widgets still get it and Qt's handing on to parents
        // goes its normal way.
        return false;
    }

private:
    QScrollArea& m_sbox;
    QWidget& m_mainWindow;
    // One rule lives as long as the filter, since it has to remember an event from one delivery to
    // the next.
    WheelScroll m_rule;
};

} // namespace

class TestWheelScroll final : public QObject
{
    Q_OBJECT

private slots:
    void wheel_data();
    void wheel();
    void otherEventsAreIgnored();
    void handedOnCopiesScrollOnce_data();
    void handedOnCopiesScrollOnce();
    void eachRuleKeepsItsOwnState();
};

void TestWheelScroll::wheel_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QPoint>("start");    // horizontal, vertical position before
    QTest::addColumn<QPoint>("expected"); // … and after
    QTest::addColumn<bool>("scrolled");

    const QPoint away(0, 120);
    const QPoint toward(0, -120);
    // Away from both ends and equal on both axes, so a step of 32 in either direction is not
    // clamped and a step on the wrong axis shows up.
    const QPoint mid(100, 100);
    QTest::newRow("chart, away: up") << "chart" << away << false << mid << QPoint(100, 68) << true;
    QTest::newRow("chart, toward: down") << "chart" << toward << false << mid << QPoint(100, 132) << true;
    // Only an angle above zero scrolls up, so zero counts as down: 100 + 32 = 132.
    QTest::newRow("zero distance: down")
        << "chart" << QPoint(0, 0) << false << mid << QPoint(100, 132) << true;
    // An angle of 960 is eight times the usual 120 and still moves by a single step, 100 - 32 =
    // 68.
    QTest::newRow("step whatever the distance")
        << "chart" << QPoint(0, 960) << false << mid << QPoint(100, 68) << true;
    QTest::newRow("shift, away: left") << "chart" << away << true << mid << QPoint(68, 100) << true;
    QTest::newRow("shift, toward: right") << "chart" << toward << true << mid << QPoint(132, 100) << true;
    // With Shift held, the distance may arrive in the horizontal part of the angle; it then has to
    // work like the vertical one.
    QTest::newRow("shift reported sideways")
        << "chart" << QPoint(120, 0) << true << mid << QPoint(68, 100) << true;
    QTest::newRow("tilt wheel left alone") << "chart" << QPoint(120, 0) << false << mid << mid << false;
    // The bar is already at its end, so nothing moves and the rule reports false.
    QTest::newRow("clamped at the top") << "chart" << away << false << QPoint(0, 0) << QPoint(0, 0) << false;
    QTest::newRow("clamped at the left")
        << "chart" << away << true << QPoint(0, 10) << QPoint(0, 10) << false;
    QTest::newRow("label") << "label" << toward << false << mid << QPoint(100, 132) << true;
    QTest::newRow("content widget") << "content" << toward << false << mid << QPoint(100, 132) << true;
    QTest::newRow("viewport") << "viewport" << toward << false << mid << QPoint(100, 132) << true;
    QTest::newRow("sbox itself") << "sbox" << toward << false << mid << QPoint(100, 132) << true;
    QTest::newRow("its scroll bar") << "scroll bar" << toward << false << mid << QPoint(100, 132) << true;
    // The bar under the cursor does not choose the direction; Shift alone does.
    QTest::newRow("its horizontal bar, no shift: down")
        << "horizontal bar" << toward << false << mid << QPoint(100, 132) << true;
    QTest::newRow("its horizontal bar, shift: right")
        << "horizontal bar" << toward << true << mid << QPoint(132, 100) << true;
    QTest::newRow("table view left alone") << "table" << toward << false << mid << mid << false;
    QTest::newRow("main window ignored") << "main" << toward << false << mid << mid << false;
}

void TestWheelScroll::wheel()
{
    QFETCH(QString, target);
    QFETCH(QPoint, angle);
    QFETCH(bool, shift);
    QFETCH(QPoint, start);
    QFETCH(QPoint, expected);
    QFETCH(bool, scrolled);

    Fixture f;
    f.sbox->horizontalScrollBar()->setValue(start.x());
    f.sbox->verticalScrollBar()->setValue(start.y());
    // The leading :: reaches the helper function, which this test slot of the same name hides.
    QWheelEvent event = ::wheel(angle, shift ? Qt::ShiftModifier : Qt::NoModifier, Fixture::position(target));
    WheelScroll rule;
    QCOMPARE(rule.ApplicationEvents1Message(*f.sbox, &f.window, f.target(target), &event), scrolled);
    QCOMPARE(QPoint(f.sbox->horizontalScrollBar()->value(), f.sbox->verticalScrollBar()->value()), expected);
}

void TestWheelScroll::otherEventsAreIgnored()
{
    Fixture f;
    f.sbox->verticalScrollBar()->setValue(100);
    // An event that is not a wheel event must neither move the bar nor be reported as a scroll.
    QEvent paint(QEvent::UpdateRequest);
    WheelScroll rule;
    QCOMPARE(rule.ApplicationEvents1Message(*f.sbox, &f.window, &f.sbox->canvas(), &paint), false);
    QCOMPARE(f.sbox->verticalScrollBar()->value(), 100);
}

void TestWheelScroll::handedOnCopiesScrollOnce_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("expected");

    QTest::newRow("chart") << "chart" << 132;
    QTest::newRow("label") << "label" << 132;
    QTest::newRow("vertical scroll bar") << "scroll bar" << 132;
    QTest::newRow("horizontal scroll bar") << "horizontal bar" << 132;
    // Over the table the matrix stays at its start value of 100; the other targets add one step of
    // 32.
    QTest::newRow("table view") << "table" << 100;
}

// Qt hands a wheel event the widget under the cursor ignores on to its parents, and the application
// filter sees each of those deliveries; the matrix still moves by one step. Over a scroll bar, the bar
// itself does not move it further.
void TestWheelScroll::handedOnCopiesScrollOnce()
{
    QFETCH(QString, target);
    QFETCH(int, expected);

    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.sbox->verticalScrollBar()->setValue(100);
    const ApplicationFilter filter(*f.sbox, f.window);
    QWheelEvent event = ::wheel(QPoint(0, -120), {}, Fixture::position(target));
    // QApplication hands only spontaneous wheel events on to parents. Without this mark there
    // would be a single delivery and nothing to tell apart.
    QSpontaneKeyEvent::setSpontaneous(&event);
    // notify() is called directly because sendEvent() would clear the spontaneous mark again.
    qApp->notify(f.target(target), &event);
    QCOMPARE(f.sbox->verticalScrollBar()->value(), expected);
    QCOMPARE(f.sbox->horizontalScrollBar()->value(), 0);
    // An expected position of 100 means no step at all; otherwise exactly one of the deliveries
    // may count as a scroll.
    QCOMPARE(filter.scrolled, expected == 100 ? 0 : 1);
}

// The rule's memory of the last wheel event belongs to its object: two plot areas' rules fed the same
// deliveries each scroll once.
void TestWheelScroll::eachRuleKeepsItsOwnState()
{
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.sbox->verticalScrollBar()->setValue(100);
    const ApplicationFilter first(*f.sbox, f.window);
    const ApplicationFilter second(*f.sbox, f.window);
    QWheelEvent event = ::wheel(QPoint(0, -120), {}, Fixture::position(QStringLiteral("chart")));
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(f.target(QStringLiteral("chart")), &event);
    QCOMPARE(first.scrolled, 1);
    QCOMPARE(second.scrolled, 1);
    // Two rules with one step each: 100 + 2 x 32 = 164. If they shared their memory, the second
    // would take the event for a copy and the bar would stop at 132.
    QCOMPARE(f.sbox->verticalScrollBar()->value(), 164);
}

QTEST_MAIN(TestWheelScroll)
#include "tst_wheelscroll.moc"
