/*
 * Tests a heat map of correlation coefficients: its colours, the full square made from a stored
 * triangle, tool tips, click signals, shortened names, zooming, and a picture painted without a
 * window. A grid goes in through setCorrelation, a cluster order or a list of pairs may follow,
 * and the outcome is read back as pixels, texts or signals. Shown rows and columns count from 0,
 * while data columns count from 1, so the expected values translate between the two. Tests that
 * use the mouse or grab pixels show the view first, because cell rectangles depend on its size.
 */
#include "analysis/tests/TestGrids.h"
#include "table/tests/TestSupport.h"
#include "plots/Heatmap.h"
#include "table/TextGrid.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using namespace rilo;
using namespace Qt::StringLiterals;
using rilo::test::gridFromDescription;
using rilo::testing::numbersText;

namespace {

std::shared_ptr<const GridSource> namedPairs()
{
    return rilo::testing::namedPairsCorrelation();
}

// The same pairs as a list, strongest first, with their data columns (x the column variable of the
// correlation cell): W 1, X 2, Y 3, Z 4.
std::shared_ptr<const GridSource> namedList()
{
    return std::make_shared<TextGrid>(gridFromDescription(u"変数1,変数2,n,相関係数,p値,補正p値,順位相関"
                                                          u"|Y,Z,10,0.34,0.03,0.18,0.3"
                                                          u"|Y,X,9,0.32,0.04,0.2,0.3"
                                                          u"|Y,W,8,0.31,0.05,0.2,"
                                                          u"|X,Z,2,0.24,,,"
                                                          u"|X,W,7,0.21,0.1,0.3,0.2"
                                                          u"|W,Z,6,0.14,0.2,0.3,0.1"));
}

std::pair<int, int> namedListColumns(int row)
{
    // The column variable comes first, so the list's order is swapped: row 1 reads Y,Z and gives 4
    // for Z, then 3 for Y. Rows count from 1 because row 0 holds the headings, and the row must be
    // 1 to 6.
    static const std::pair<int, int> columns[] = {{4, 3}, {2, 3}, {1, 3}, {4, 2}, {1, 2}, {4, 1}};
    return columns[row - 1];
}

std::shared_ptr<const GridSource> twoGroups()
{
    return rilo::testing::twoGroupsCorrelation();
}

// The coefficient manyVariables writes into row pos, slot.
double madeUp(int pos, int slot)
{
    // The remainder runs from 0 to 20, so the result runs from -1 to 1 in steps of 0.1. Row 41,
    // slot 4 gives 287 + 12 = 299, remainder 5, and so -0.5.
    return ((pos * 7 + slot * 3) % 21 - 10) / 10.0;
}

// n variables named "v1" … with coefficients that differ from cell to cell.
std::shared_ptr<const GridSource> manyVariables(int n, const QString& firstName = QString())
{
    // Only a triangle is stored. Row pos stands for variable pos, slot 0 for the last variable,
    // and a slot from 1 up for the variable of that number. With n = 6, C is 7 and rows 1 to 5
    // hold 1 to 5 coefficients, 15 in all, which is 6 × 5 / 2. Row 1 holds just the pair of v1 and
    // v6.
    const int C = n + 1;
    auto grid = std::make_shared<TextGrid>(n, n);
    const auto name = [&](int column) { return column == 1 && !firstName.isEmpty() ? firstName : u"v%1"_s.arg(column); };
    for (int pos = 1; pos <= C - 2; ++pos) {
        grid->setCell(0, pos, name(pos));
        for (int slot = 0; slot < pos; ++slot)
            grid->setCell(slot + 1, pos, QString::number(madeUp(pos, slot)));
    }
    // The headings follow the same rule: slot 0 is headed by variable C - 1, which is n and has no
    // row of its own.
    for (int slot = 0; slot <= C - 3; ++slot)
        grid->setCell(slot + 1, 0, name(slot == 0 ? C - 1 : slot));
    return grid;
}

// Waits until the window is exposed, so that the layout has its final size before cells are looked
// up or pixels grabbed.
void showSized(QWidget& widget, int width, int height)
{
    widget.resize(width, height);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
}

void showHeatmap(Heatmap& view, std::shared_ptr<const GridSource> grid, bool clustered = false)
{
    // Grid and order are set before the window is shown, so the first painting already has both.
    view.setCorrelation(std::move(grid));
    view.setClusterOrder(clustered);
    showSized(view, 500, 400);
}

} // namespace

// Checks the colours, the square built from the triangle, tool tips, clicks, names and the picture.
class TestHeatmap final : public QObject
{
    Q_OBJECT

private slots:
    void colour_data();
    void colour();
    void cellsShowTheirPairs_data();
    void cellsShowTheirPairs();
    void toolTips_data();
    void toolTips();
    void clickOpensThePair_data();
    void clickOpensThePair();
    void theLastHalfPixelBelongsToItsCell();
    void aDragIsNoClick();
    void longNamesAreShortened();
    void smallCellsHideTheNames();
    void ctrlWheelZooms();
    void pictureHoldsEverything();
};

void TestHeatmap::colour_data()
{
    QTest::addColumn<double>("r");
    QTest::addColumn<QString>("colour");

    QTest::newRow("-1, dark blue") << -1.0 << u"#053061"_s;
    // Values between two steps test the blending of colours; 0.2 falls on a step and has to come
    // out unblended.
    QTest::newRow("-0.5, between two steps") << -0.5 << u"#6bacd1"_s;
    QTest::newRow("0, near white") << 0.0 << u"#f7f7f7"_s;
    QTest::newRow("0.5, between two steps") << 0.5 << u"#e58368"_s;
    QTest::newRow("1, dark red") << 1.0 << u"#67001f"_s;
    QTest::newRow("0.2, a step") << 0.2 << u"#fddbc7"_s;
    // Values outside -1 to 1 take the colour of the nearer end. NaN has no nearer end and gets a
    // darker grey, which cannot be mistaken for the near white of 0.
    QTest::newRow("below -1 as -1") << -1.4 << u"#053061"_s;
    QTest::newRow("above 1 as 1") << 1.39 << u"#67001f"_s;
    QTest::newRow("no number") << std::nan("") << u"#b4b4b4"_s;
}

void TestHeatmap::colour()
{
    QFETCH(double, r);
    QFETCH(QString, colour);
    QCOMPARE(heatmapColour(r).name(), colour);
}

void TestHeatmap::cellsShowTheirPairs_data()
{
    QTest::addColumn<bool>("clustered");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QStringList>("rows"); // per shown row, the coefficient of each shown column

    // Both rows lay out the same six coefficients, mirrored across a diagonal of ones. Clustering
    // puts 1 beside 3 (-0.9) and 2 beside 4 (0.8), so the strength of a link counts and not its
    // sign.
    QTest::newRow("table order") << false << u"1 2 3 4"_s
                                 << QStringList{u"1 0.05 -0.9 0.1"_s, u"0.05 1 0.1 0.8"_s, u"-0.9 0.1 1 0.2"_s,
                                                u"0.1 0.8 0.2 1"_s};
    QTest::newRow("clustered order") << true << u"1 3 2 4"_s
                                     << QStringList{u"1 -0.9 0.05 0.1"_s, u"-0.9 1 0.1 0.2"_s, u"0.05 0.1 1 0.8"_s,
                                                    u"0.1 0.2 0.8 1"_s};
}

void TestHeatmap::cellsShowTheirPairs()
{
    QFETCH(bool, clustered);
    QFETCH(QString, columns);
    QFETCH(QStringList, rows);
    Heatmap view;
    showHeatmap(view, twoGroups(), clustered);
    QCOMPARE(numbersText(view.shownColumns()), columns);
    const QImage picture = view.viewport()->grab().toImage();
    for (int row = 0; row < 4; ++row) {
        const QStringList values = rows[row].split(u' ');
        for (int col = 0; col < 4; ++col) {
            // The expected colour comes from heatmapColour() itself, so this tests which
            // coefficient lands in which cell; the colours are pinned down in colour().
            const QPoint centre = view.cellRect(row, col).center();
            QCOMPARE(picture.pixelColor(centre).name(), heatmapColour(values[col].toDouble()).name());
        }
    }
}

void TestHeatmap::toolTips_data()
{
    QTest::addColumn<bool>("withList");
    QTest::addColumn<bool>("byNames");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("text");

    // The row's variable is named first: row 2 is Y, column 0 is W. The mirrored cell swaps the
    // names and keeps the numbers.
    const QString yw = u"Y × W\n相関係数: 0.31\nn: 8\np値: 0.05\n補正p値: 0.2"_s;
    QTest::newRow("below the diagonal") << true << false << 2 << 0 << yw;
    QTest::newRow("above it, the other way round")
        << true << false << 0 << 2 << u"W × Y\n相関係数: 0.31\nn: 8\np値: 0.05\n補正p値: 0.2"_s;
    // Z is the last variable, so the grid holds its coefficients in slot 0, before those of the
    // variables that precede it.
    QTest::newRow("the last variable, from slot 0")
        << true << false << 3 << 2 << u"Z × Y\n相関係数: 0.34\nn: 10\np値: 0.03\n補正p値: 0.18"_s;
    // The list leaves this pair's p-values empty, and the tool tip says in words that they could
    // not be computed.
    QTest::newRow("no p-value")
        << true << false << 1 << 3 << u"X × Z\n相関係数: 0.24\nn: 2\np値: 計算できません\n補正p値: 計算できません"_s;
    QTest::newRow("the diagonal: the name alone") << true << false << 1 << 1 << u"X"_s;
    // The coefficient comes from the grid; n and the p-values are known from the list alone, so
    // their lines are left out.
    QTest::newRow("without the list: r alone") << false << false << 2 << 0 << u"Y × W\n相関係数: 0.31"_s;
    QTest::newRow("the list matched by names") << true << true << 2 << 0 << yw;
}

void TestHeatmap::toolTips()
{
    QFETCH(bool, withList);
    QFETCH(bool, byNames);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QString, text);
    Heatmap view;
    view.setCorrelation(namedPairs());
    // An empty PairColumns gives the view no column numbers, so it has to find the list's pairs by
    // the variables' names.
    if (withList)
        view.setPairList(namedList(), byNames ? PairColumns() : PairColumns(namedListColumns));
    showSized(view, 500, 400);
    // The text is asked for by cell and then by position, which also tests the way from a pixel
    // back to its cell.
    QCOMPARE(view.cellToolTip(row, col), text);
    QCOMPARE(view.toolTipAt(view.cellRect(row, col).center()), text);
}

void TestHeatmap::clickOpensThePair_data()
{
    QTest::addColumn<bool>("clustered");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("columns"); // "x y", empty for no signal

    // The signal carries data columns, x from the shown column and y from the shown row: column 0
    // is W (1) and row 2 is Y (3), hence 1 3. The mirrored cell gives 3 1.
    QTest::newRow("Y across W") << false << 2 << 0 << u"1 3"_s;
    QTest::newRow("W across Y") << false << 0 << 2 << u"3 1"_s;
    QTest::newRow("Z across X") << false << 3 << 1 << u"2 4"_s;
    QTest::newRow("the diagonal opens nothing") << false << 1 << 1 << QString();
    // The shown order is now 1 3 2 4, so row 1 stands for data column 3. The signal must carry
    // that number and not the shown position.
    QTest::newRow("clustered: Y across W") << true << 1 << 0 << u"1 3"_s;
    QTest::newRow("clustered: Z across X") << true << 3 << 2 << u"2 4"_s;
    QTest::newRow("clustered: W across Z") << true << 0 << 3 << u"4 1"_s;
}

void TestHeatmap::clickOpensThePair()
{
    QFETCH(bool, clustered);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QString, columns);
    Heatmap view;
    showHeatmap(view, twoGroups(), clustered);
    // The spy must exist before the click, as it records only what is sent while it listens.
    QSignalSpy clicked(&view, &Heatmap::pairClicked);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.cellRect(row, col).center());
    if (columns.isEmpty()) {
        QCOMPARE(clicked.count(), 0);
        return;
    }
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(u"%1 %2"_s.arg(clicked[0][0].toInt()).arg(clicked[0][1].toInt()), columns);
}

// At a scale of 2 a screen pixel is half a pixel here: the last one of a cell still belongs to it.
void TestHeatmap::theLastHalfPixelBelongsToItsCell()
{
    Heatmap view;
    showHeatmap(view, twoGroups(), false);
    const QRect cell = view.cellRect(1, 2);
    // A QRect's right() is its last pixel: a cell from 40 with width 20 has right() 59, and 59.5
    // is still inside it. Rounded to a whole pixel it would become 60, the next cell.
    const QPointF inside(cell.right() + 0.5, cell.bottom() + 0.5);
    QSignalSpy clicked(&view, &Heatmap::pairClicked);
    // Made by hand because QTest::mouseClick takes whole pixels only. The buttons given are those
    // held after the event: left for the press, none for the release.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, inside, view.viewport()->mapToGlobal(inside), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    }
    QCOMPARE(clicked.count(), 1);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QCOMPARE(clicked.count(), 2);
    // A click in the last half pixel and one in the middle must report the same pair.
    QCOMPARE(clicked[0], clicked[1]);
}

void TestHeatmap::aDragIsNoClick()
{
    Heatmap view;
    showHeatmap(view, twoGroups());
    QSignalSpy clicked(&view, &Heatmap::pairClicked);
    // Both ends lie on cells that would open a pair by themselves; it is the change of cell
    // between press and release that cancels the click.
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.cellRect(2, 0).center());
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.cellRect(3, 0).center());
    QCOMPARE(clicked.count(), 0);
}

void TestHeatmap::longNamesAreShortened()
{
    const QString longName = u"とても長い変数の名前：観測所ごとの月間平均湿度（百分率）"_s;
    Heatmap view;
    view.setCorrelation(manyVariables(6, longName));
    showSized(view, 700, 600);
    QVERIFY(view.namesShown());
    const QString shown = view.edgeName(0);
    QVERIFY2(shown.endsWith(u'…') && shown.size() < longName.size(), qPrintable(shown));
    // Without its ellipsis the shown name must be the beginning of the full one.
    QVERIFY(longName.startsWith(shown.chopped(1)));
    QCOMPARE(view.edgeName(1), u"v2"_s);
    // The full name over either edge.
    const QRect first = view.cellRect(0, 0);
    // Ten pixels outside the first cell lie the strips of names: rows on the left, columns above.
    QCOMPARE(view.toolTipAt(QPoint(first.left() - 10, first.center().y())), longName);
    QCOMPARE(view.toolTipAt(QPoint(first.center().x(), first.top() - 10)), longName);
    // Shown column 5 is the sixth and last variable, whose name appears in the grid only as the
    // heading of slot 0.
    QCOMPARE(view.toolTipAt(QPoint(view.cellRect(0, 5).center().x(), first.top() - 10)), u"v6"_s);
}

void TestHeatmap::smallCellsHideTheNames()
{
    Heatmap view;
    view.setCorrelation(manyVariables(150));
    showSized(view, 420, 380);
    // Fitting 150 cells into a height of 380 leaves at most 2 whole pixels for each, as 3 would
    // need 450.
    QVERIFY(view.cellSize() >= 1 && view.cellSize() < 10);
    QVERIFY(!view.namesShown());
    QCOMPARE(view.edgeName(0), QString());
    // The cells are drawn all the same, and their tool tips still name the pair.
    const QImage picture = view.viewport()->grab().toImage();
    const QRect cell = view.cellRect(40, 3);
    // Shown row 40, column 3: data columns 41 and 4, so row 41, slot 4 of the grid.
    QCOMPARE(picture.pixelColor(cell.topLeft()).name(), heatmapColour(madeUp(41, 4)).name());
    QVERIFY(view.toolTipAt(cell.topLeft()).startsWith(u"v41 × v4\n相関係数: "_s));
}

void TestHeatmap::ctrlWheelZooms()
{
    Heatmap view;
    view.setCorrelation(manyVariables(150));
    showSized(view, 420, 380);
    const int fitted = view.cellSize();
    const QPoint at = view.cellRect(5, 5).center();
    // A delta of 120 is one notch of an ordinary wheel.
    QWheelEvent up(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
    for (int turn = 0; turn < 8; ++turn)
        QApplication::sendEvent(view.viewport(), &up);
    // Eight notches must bring the cells to a size at which names are shown; the square then
    // outgrows the viewport, hence the scroll range.
    QVERIFY(view.cellSize() >= 10);
    QVERIFY(view.namesShown());
    QVERIFY(view.verticalScrollBar()->maximum() > 0);
    QTest::keyClick(&view, Qt::Key_0, Qt::ControlModifier);
    // Ctrl+0 has to lead back to the size that fitted the window.
    QCOMPARE(view.cellSize(), fitted);
}

void TestHeatmap::pictureHoldsEverything()
{
    Heatmap view;
    view.setCorrelation(twoGroups());
    view.setClusterOrder(true);
    // Not shown at all: the picture does not depend on the screen.
    const int cell = view.pictureCellSize();
    QCOMPARE(cell, 16);
    const QSize size = view.pictureSize(cell);
    const QPoint origin = view.pictureOrigin(cell);
    // The strips for names are as wide on the left as they are high at the top.
    QVERIFY(origin.x() > 0 && origin.x() == origin.y());
    // More than 30 pixels must remain to the right of the square, where the legend goes.
    QVERIFY(size.width() > origin.x() + 4 * cell + 30 && size.height() >= origin.y() + 4 * cell);
    QImage picture(size, QImage::Format_RGB32);
    // Black shows up whatever paintHeatmap leaves unpainted; the white corner checked below proves
    // that it lays its own ground.
    picture.fill(Qt::black);
    {
        QPainter painter(&picture);
        view.paintHeatmap(painter, cell);
    }
    // In the clustered order, data columns 1 3 2 4, as set on the view above.
    const double values[4][4] = {{1, -0.9, 0.05, 0.1}, {-0.9, 1, 0.1, 0.2}, {0.05, 0.1, 1, 0.8}, {0.1, 0.2, 0.8, 1}};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            QCOMPARE(picture.pixelColor(origin + QPoint(col * cell + cell / 2, row * cell + cell / 2)).name(),
                     heatmapColour(values[row][col]).name());
    // White ground, names drawn in the strips, the legend's darkest red right of the square.
    QCOMPARE(picture.pixelColor(1, 1).name(), u"#ffffff"_s);
    int dark = 0;
    // Counts the strip to the left of the four rows, where the ground is white and only the names
    // can be dark.
    for (int y = origin.y(); y < origin.y() + 4 * cell; ++y)
        for (int x = 0; x < origin.x(); ++x)
            dark += picture.pixelColor(x, y).lightness() < 128 ? 1 : 0;
    QVERIFY(dark > 20);
    // The legend: only the scale drawn line by line has this many colours.
    QSet<QRgb> colours;
    for (int x = origin.x() + 4 * cell; x < size.width(); ++x)
        for (int y = 0; y < size.height(); ++y)
            colours.insert(picture.pixel(x, y));
    QVERIFY(colours.size() > 100);
    // Painting must not change the size the view proposes.
    QCOMPARE(view.pictureCellSize(), 16);
    Heatmap wide;
    wide.setCorrelation(manyVariables(1000));
    // Cells shrink as variables are added: 1000 of them at 16 pixels would make a square 16000
    // pixels wide, at 5 it is 5000.
    QCOMPARE(wide.pictureCellSize(), 5);
}

// As the test class is defined here and not in a header, its moc code is included below it.
QTEST_MAIN(TestHeatmap)
#include "tst_heatmap.moc"
