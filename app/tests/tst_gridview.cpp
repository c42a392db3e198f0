#include "app/ApplicationEvents.h"
#include "app/GridView.h"
#include "app/PlotArea.h"
#include "table/TableModel.h"
#include "table/TextGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using rilo::GridView;
using rilo::TableModel;
using rilo::TextGrid;

namespace {

// A grid whose every cell names itself: "c,r", the headings included.
TextGrid namedCells(int cols, int rows)
{
    TextGrid grid(cols, rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            grid.setCell(c, r, QStringLiteral("%1,%2").arg(c).arg(r));
    return grid;
}

QWheelEvent wheelDown(QWidget* target)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    return QWheelEvent(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

// Counts the pixels of a cell that are clearly of a hue, on a view's picture.
int pixelsLike(const QImage& picture, const QRect& cell, const std::function<bool(QColor)>& like)
{
    int count = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            count += like(picture.pixelColor(x, y)) ? 1 : 0;
    return count;
}

class WheelCounter final : public QWidget
{
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        ++wheels;
        event->accept();
    }
};

} // namespace

class TestGridView final : public QObject
{
    Q_OBJECT

private slots:
    void look();
    void selectedText_data();
    void selectedText();
    void ctrlCCopiesTheSelection();
    void errorMarkersAreRed();
    void correlationTint_data();
    void correlationTint();
    void correlationCellsAreTinted();
    void plotAreaLeavesTheWheelAlone();
    void applicationEventsSeeAndPassOn();
};

void TestGridView::look()
{
    TextGrid grid(3, 3);
    TableModel model(&grid);
    GridView view(QStringLiteral("sgrid"));
    view.setModel(&model);
    QCOMPARE(view.objectName(), QStringLiteral("sgrid"));
    QCOMPARE(view.horizontalHeader()->defaultSectionSize(), 80);
    QCOMPARE(view.columnWidth(0), 80);
    QCOMPARE(view.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    QCOMPARE(view.verticalHeader()->defaultSectionSize(), 24);
    QCOMPARE(view.rowHeight(0), 24);
    QCOMPARE(view.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QVERIFY(view.showGrid());
    QCOMPARE(view.editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(view.selectionMode(), QAbstractItemView::ContiguousSelection);
}

void TestGridView::selectedText_data()
{
    QTest::addColumn<QRect>("selection"); // model cells; an empty rect selects nothing
    QTest::addColumn<QString>("text");

    QTest::newRow("nothing") << QRect() << QString();
    QTest::newRow("one cell") << QRect(0, 0, 1, 1) << QStringLiteral("1,1");
    QTest::newRow("a row of cells") << QRect(1, 2, 2, 1) << QStringLiteral("2,3\t3,3");
    QTest::newRow("a column of cells") << QRect(2, 0, 1, 3) << QStringLiteral("3,1\r\n3,2\r\n3,3");
    QTest::newRow("a block") << QRect(0, 1, 2, 2) << QStringLiteral("1,2\t2,2\r\n1,3\t2,3");
}

void TestGridView::selectedText()
{
    QFETCH(QRect, selection);
    QFETCH(QString, text);

    TextGrid grid = namedCells(4, 4);
    TableModel model(&grid);
    GridView view(QStringLiteral("g"));
    view.setModel(&model);
    if (!selection.isEmpty())
        view.selectionModel()->select(QItemSelection(model.index(selection.top(), selection.left()),
                                                     model.index(selection.bottom(), selection.right())),
                                      QItemSelectionModel::ClearAndSelect);
    QCOMPARE(view.selectedText(), text);
}

void TestGridView::ctrlCCopiesTheSelection()
{
    TextGrid grid = namedCells(3, 5);
    TableModel model(&grid);
    GridView view(QStringLiteral("g"));
    view.setModel(&model);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    view.selectColumn(1);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("2,1\r\n2,2\r\n2,3\r\n2,4"));

    view.clearSelection();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("2,1\r\n2,2\r\n2,3\r\n2,4"));
}

void TestGridView::errorMarkersAreRed()
{
    TextGrid grid(3, 2);
    grid.setErrorMarker(1, 1);
    grid.setCell(2, 1, QStringLiteral("#ERROR"));
    TableModel model(&grid);
    GridView view(QStringLiteral("sgrid"));
    view.setModel(&model);
    view.setItemDelegate(new rilo::ErrorMarkDelegate(&view));
    view.resize(300, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const QImage picture = view.viewport()->grab().toImage();
    const auto reddish = [](QColor c) { return c.red() > c.green() + 50 && c.red() > c.blue() + 50; };
    QVERIFY(pixelsLike(picture, view.visualRect(model.index(0, 0)), reddish) > 10);
    QCOMPARE(pixelsLike(picture, view.visualRect(model.index(0, 1)), reddish), 0);
}

void TestGridView::correlationTint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tinted");
    QTest::addColumn<bool>("blue");
    QTest::addColumn<double>("alpha");

    QTest::newRow("empty cell") << QString() << false << false << 0.0;
    QTest::newRow("zero") << QStringLiteral("0") << false << false << 0.0;
    QTest::newRow("heading text") << QStringLiteral("x") << false << false << 0.0;
    QTest::newRow("perfect positive") << QStringLiteral("1") << true << false << 0.55;
    QTest::newRow("half negative") << QStringLiteral("-0.5") << true << true << 0.275;
    QTest::newRow("beyond one") << QStringLiteral("1.38675049056307") << true << false << 0.55;
    QTest::newRow("tiny exponent") << QStringLiteral("-1E-20") << true << true << 0.0;
}

void TestGridView::correlationTint()
{
    QFETCH(QString, text);
    QFETCH(bool, tinted);
    QFETCH(bool, blue);
    QFETCH(double, alpha);

    const QColor tint = rilo::CorrelationDelegate::tintFor(text);
    QCOMPARE(tint.isValid(), tinted);
    if (!tinted)
        return;
    QCOMPARE(tint.blue() > tint.red(), blue);
    QVERIFY(qAbs(tint.alphaF() - alpha) < 0.01);
}

void TestGridView::correlationCellsAreTinted()
{
    TextGrid grid(3, 3);
    grid.setCell(1, 1, QStringLiteral("0.9"));
    grid.setCell(1, 2, QStringLiteral("-0.9"));
    TableModel model(&grid);
    GridView view(QStringLiteral("sg_sou"));
    view.setModel(&model);
    view.setItemDelegate(new rilo::CorrelationDelegate(&view));
    view.resize(300, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const QImage picture = view.viewport()->grab().toImage();
    const auto corner = [&](int row, int col) {
        return picture.pixelColor(view.visualRect(model.index(row, col)).topLeft() + QPoint(2, 2));
    };
    QVERIFY(corner(0, 0).red() > corner(0, 0).blue() + 30);
    QVERIFY(corner(1, 0).blue() > corner(1, 0).red() + 30);
    QCOMPARE(corner(0, 1), view.palette().color(QPalette::Base));
}

void TestGridView::plotAreaLeavesTheWheelAlone()
{
    QWidget window;
    WheelCounter* parent = new WheelCounter;
    parent->setParent(&window);
    rilo::PlotArea area(parent);
    QCOMPARE(area.objectName(), QStringLiteral("sbox"));
    QVERIFY(!area.widgetResizable());
    auto* content = new QWidget;
    content->resize(2000, 2000);
    area.setWidget(content);
    area.resize(300, 300);
    parent->resize(300, 300);
    window.resize(300, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(area.verticalScrollBar()->maximum() > 0);

    for (QWidget* target : {static_cast<QWidget*>(content), area.viewport()}) {
        QWheelEvent wheel = wheelDown(target);
        QApplication::sendEvent(target, &wheel);
        QCOMPARE(area.verticalScrollBar()->value(), 0);
        QCOMPARE(area.horizontalScrollBar()->value(), 0);
    }
    // Accepted by the plot area: nothing above it scrolls either.
    QCOMPARE(parent->wheels, 0);
}

void TestGridView::applicationEventsSeeAndPassOn()
{
    WheelCounter target;
    QList<QObject*> seen;
    rilo::ApplicationEvents events([&](QObject* watched, QEvent* event) {
        if (event->type() == QEvent::Wheel)
            seen.append(watched);
    });
    QCOMPARE(events.objectName(), QStringLiteral("ApplicationEvents1"));
    events.install();
    QWheelEvent wheel = wheelDown(&target);
    QApplication::sendEvent(&target, &wheel);
    QCOMPARE(seen, QList<QObject*>{&target});
    QCOMPARE(target.wheels, 1);

    events.uninstall();
    QWheelEvent again = wheelDown(&target);
    QApplication::sendEvent(&target, &again);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(target.wheels, 2);
}

QTEST_MAIN(TestGridView)
#include "tst_gridview.moc"
