/*
 * Drives the pair list page and the heatmap page with clicks, keys and committed text, and
 * compares what they then show with text written out by hand. Most list tests start from a
 * ShownPage, which loads the six pairs, and call arranged() to set the sorting and filter and to
 * wait for the window, since clicks and grabs need a finished layout. Helpers such as shownRows()
 * then turn the page's state into one string, so a failed comparison prints the whole order. The
 * numbers in it are positions in the unsorted list, counted from 1.
 */
#include "analysis/tests/TestGrids.h"
#include "app/GridView.h"
#include "app/HeatmapPage.h"
#include "app/PairListView.h"
#include "plots/Heatmap.h"
#include "table/TableModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace rilo;
using namespace Qt::StringLiterals;
using rilo::testing::smallPairList;

namespace {

// The data columns of the six pairs of smallPairList, x first.
std::pair<int, int> smallListColumns(int row)
{
    // Rows count from 1: row 4 reads columns[3], the pair {4, 1}. The row must lie between 1 and
    // 6, as nothing here checks it.
    static const std::pair<int, int> columns[] = {{2, 1}, {3, 1}, {3, 2}, {4, 1}, {4, 2}, {4, 3}};
    return columns[row - 1];
}

QString shownRows(const PairListPage& page)
{
    QStringList rows;
    for (int row = 0; row < page.shownCount(); ++row)
        rows << QString::number(page.listRowAt(row));
    return rows.join(u' ');
}

QString rankHeadings(const PairListPage& page)
{
    QStringList ranks;
    for (int row = 0; row < page.shownCount(); ++row)
        ranks << page.grid()->model()->headerData(row, Qt::Vertical).toString();
    return ranks.join(u' ');
}

void clickHeading(PairListPage& page, int column)
{
    // The middle of the section is clicked because near its edges a header takes the press as the
    // start of a resize. Section positions are in viewport coordinates, so the click goes to the
    // viewport.
    QHeaderView* headings = page.grid()->horizontalHeader();
    const QPoint at(headings->sectionViewportPosition(column) + headings->sectionSize(column) / 2,
                    headings->height() / 2);
    QTest::mouseClick(headings->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Types text as a user would: letters by key, Japanese as an input method commits it.
void typeInto(QLineEdit* field, const QString& text)
{
    field->setFocus();
    // keyClicks() turns each character into a Latin-1 key, so a single character from 0x80 upwards
    // sends the whole text, ASCII letters included, through one commit event. Empty text counts as
    // Latin and types nothing.
    bool latin = true;
    for (QChar c : text)
        latin = latin && c.unicode() < 0x80;
    if (latin) {
        QTest::keyClicks(field, text);
        return;
    }
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(field, &commit);
}

// The page with the small list on screen, sorted and filtered as asked.
struct ShownPage
{
    PairListPage page;
    explicit ShownPage(bool withColumns = true)
    {
        page.setPairs(smallPairList(), withColumns ? PairColumns(smallListColumns) : PairColumns());
        page.resize(1000, 400);
        page.show();
    }
    // Sort column -1 stands for the list's own order. The result is meant for the caller's
    // QVERIFY: a check made in here would leave only this function and let the test run on with a
    // window that never appeared.
    bool arranged(int sortColumn = -1, Qt::SortOrder order = Qt::AscendingOrder, const QString& filter = QString())
    {
        page.sortByColumn(sortColumn, order);
        page.setFilterText(filter);
        return QTest::qWaitForWindowExposed(&page);
    }
};

// How far the dark pixels of a cell's text reach into it: the leftmost and rightmost column, relative to
// the cell's left edge.
std::pair<int, int> inkSpan(const QImage& picture, const QRect& cell)
{
    // The span starts out empty, as {width, -1}, and each dark pixel widens it. A cell without
    // dark pixels returns that start value, so callers can tell it by the right end of -1.
    int left = cell.width();
    int right = -1;
    for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
        for (int x = cell.left() + 1; x < cell.right(); ++x)
            if (picture.pixelColor(x, y).lightness() < 110) {
                left = std::min(left, x - cell.left());
                right = std::max(right, x - cell.left());
            }
    return {left, right};
}

} // namespace

// Checks the pair list page (headings, sorting, filter, copy, opening a pair) and the heatmap page.
class TestResultViews final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order given. One ending in _data fills a table, and its
    // namesake then runs once per row, reading the values by column name.
    void pairListLook();
    void headingClicksSort_data();
    void headingClicksSort();
    void typingFilters_data();
    void typingFilters();
    void copyTakesTheListAsShown_data();
    void copyTakesTheListAsShown();
    void enterAndDoubleClickOpenThePair_data();
    void enterAndDoubleClickOpenThePair();
    void withoutColumnsOnlyTheRowIsTold();
    void ctrlFGoesToTheFilter();
    void numbersAreRightAligned();
    void aNewListStartsInItsOwnOrder();
    void heatmapPageTogglesTheOrder();
};

void TestResultViews::pairListLook()
{
    ShownPage shown;
    PairListPage& page = shown.page;
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QAbstractItemModel* model = page.grid()->model();
    QStringList headings;
    for (int col = 0; col < model->columnCount(); ++col)
        headings << model->headerData(col, Qt::Horizontal).toString();
    QCOMPARE(headings.join(u' '), u"変数1 変数2 n 相関係数 p値 補正p値 順位相関"_s);
    QCOMPARE(page.grid()->cornerText(), u"順位"_s);
    QCOMPARE(rankHeadings(page), u"1 2 3 4 5 6"_s);
    QCOMPARE(model->index(0, 0).data().toString(), u"x10"_s);
    QCOMPARE(model->index(3, 4).data().toString(), QString());
    QCOMPARE(page.copyAction()->text(), u"コピー(&R)"_s);
    QCOMPARE(page.copyAction()->objectName(), u"A_CopyPair"_s);
    QCOMPARE(page.filterField()->placeholderText(), u"変数名で絞り込み"_s);
    QCOMPARE(page.findChild<QLabel*>(u"PairCount"_s)->text(), u"6 / 6 組"_s);
    QCOMPARE(page.grid()->verticalHeader()->defaultSectionSize(), 24);
    QVERIFY(page.grid()->horizontalHeader()->isSortIndicatorShown());
}

void TestResultViews::headingClicksSort_data()
{
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("indicator");
    QTest::addColumn<int>("order");

    // Column 3 holds -0.9, 0.8, 0.8, -0.6, 0.5 and 0.1 for pairs 1 to 6. Pairs 2 and 3 tie at 0.8
    // and stay in list order in both directions, so the downward order is not the upward one
    // reversed.
    QTest::newRow("r once: up") << QList<int>{3} << u"1 4 6 5 2 3"_s << 3 << int(Qt::AscendingOrder);
    QTest::newRow("r twice: down") << QList<int>{3, 3} << u"2 3 5 6 4 1"_s << 3 << int(Qt::DescendingOrder);
    QTest::newRow("r three times: up again") << QList<int>{3, 3, 3} << u"1 4 6 5 2 3"_s << 3 << int(Qt::AscendingOrder);
    // Pair 4, without a p value, goes last upwards and downwards alike: a missing value counts
    // neither as smallest nor as largest.
    QTest::newRow("p, empty last") << QList<int>{4} << u"1 3 2 5 6 4"_s << 4 << int(Qt::AscendingOrder);
    QTest::newRow("p down, empty still last") << QList<int>{4, 4} << u"6 5 2 3 1 4"_s << 4 << int(Qt::DescendingOrder);
    // Here x2 comes before x10, so digits within names are compared as numbers; character by
    // character, x10 would come first.
    QTest::newRow("second name as text") << QList<int>{1} << u"2 3 4 6 1 5"_s << 1 << int(Qt::AscendingOrder);
    QTest::newRow("another heading starts up") << QList<int>{3, 3, 2} << u"4 5 2 1 3 6"_s << 2 << int(Qt::AscendingOrder);
}

void TestResultViews::headingClicksSort()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QString, rows);
    QFETCH(int, indicator);
    QFETCH(int, order);
    ShownPage shown;
    QVERIFY(shown.arranged());
    for (int column : clicks)
        clickHeading(shown.page, column);
    QCOMPARE(shownRows(shown.page), rows);
    // The row headings keep each pair's rank in the list.
    QCOMPARE(rankHeadings(shown.page), rows);
    QCOMPARE(shown.page.sortColumn(), indicator);
    QCOMPARE(int(shown.page.sortOrder()), order);
    QCOMPARE(shown.page.grid()->horizontalHeader()->sortIndicatorSection(), indicator);
    QCOMPARE(int(shown.page.grid()->horizontalHeader()->sortIndicatorOrder()), order);
}

void TestResultViews::typingFilters_data()
{
    QTest::addColumn<int>("sortColumn"); // -1: list order
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("count");

    QTest::newRow("either name") << -1 << u"x"_s << u"1 2 3 4 6"_s << u"5 / 6 組"_s;
    QTest::newRow("ignoring case") << -1 << u"PRICE"_s << u"2 4"_s << u"2 / 6 組"_s;
    QTest::newRow("nothing matches") << -1 << u"価格"_s << QString() << u"0 / 6 組"_s;
    QTest::newRow("sorted, then filtered") << 3 << u"x1"_s << u"1 4 6"_s << u"3 / 6 組"_s;
    QTest::newRow("the order stays") << 0 << u"y"_s << u"1 3 5"_s << u"3 / 6 組"_s;
}

void TestResultViews::typingFilters()
{
    QFETCH(int, sortColumn);
    QFETCH(QString, typed);
    QFETCH(QString, rows);
    QFETCH(QString, count);
    ShownPage shown;
    QVERIFY(shown.arranged(sortColumn));
    typeInto(shown.page.filterField(), typed);
    QCOMPARE(shown.page.filterText(), typed);
    QCOMPARE(shownRows(shown.page), rows);
    QCOMPARE(shown.page.findChild<QLabel*>(u"PairCount"_s)->text(), count);
    shown.page.filterField()->clear();
    QCOMPARE(shown.page.shownCount(), 6);
}

void TestResultViews::copyTakesTheListAsShown_data()
{
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("text");

    const QString heading = u"変数1\t変数2\tn\t相関係数\tp値\t補正p値\t順位相関"_s;
    // Cells are joined by tabs and lines by CR LF, with no line break at the end. A missing value
    // keeps its place: pair 3 ends in one tab for its empty last column, pair 4 in three.
    QTest::newRow("the whole list in its order")
        << -1 << int(Qt::AscendingOrder) << QString()
        << heading + u"\r\nx10\ty\t12\t-0.9\t0.0001\t0.0006\t-0.85\r\nPrice\tx2\t10\t0.8\t0.005\t0.025\t0.7"
                     u"\r\ny\tx2\t12\t0.8\t0.003\t0.012\t\r\nprice\tx10\t2\t-0.6\t\t\t\r\nY\tz\t8\t0.5\t0.2\t0.4\t0.5"
                     u"\r\nz\tx10\t12\t0.1\t0.7\t0.7\t0.2"_s;
    QTest::newRow("filtered and sorted by p down")
        << 4 << int(Qt::DescendingOrder) << u"price"_s
        << heading + u"\r\nPrice\tx2\t10\t0.8\t0.005\t0.025\t0.7\r\nprice\tx10\t2\t-0.6\t\t\t"_s;
    QTest::newRow("nothing shown: the heading line")
        << -1 << int(Qt::AscendingOrder) << u"#"_s << heading;
}

void TestResultViews::copyTakesTheListAsShown()
{
    QFETCH(int, sortColumn);
    QFETCH(int, order);
    QFETCH(QString, filter);
    QFETCH(QString, text);
    ShownPage shown;
    QVERIFY(shown.arranged(sortColumn, Qt::SortOrder(order), filter));
    // Known text goes on the clipboard first, so a copy that does nothing cannot pass because of
    // what an earlier run left there.
    QGuiApplication::clipboard()->setText(u"before"_s);
    shown.page.copyAction()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    QCOMPARE(shown.page.shownText(), text);
}

void TestResultViews::enterAndDoubleClickOpenThePair_data()
{
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("shownRow");
    QTest::addColumn<int>("listRow");
    QTest::addColumn<QString>("columns");

    QTest::newRow("Enter on the first row") << false << -1 << QString() << 0 << 1 << u"2 1"_s;
    // Shown rows count from 0, list rows from 1. Sorted by r the order is 1 4 6 5 2 3, so shown
    // row 1 is list row 4, with data columns 4 and 1.
    QTest::newRow("Enter, sorted by r") << false << 3 << QString() << 1 << 4 << u"4 1"_s;
    QTest::newRow("double click, filtered") << true << -1 << u"z"_s << 1 << 6 << u"4 3"_s;
    // Pair 4, price, comes ahead of pair 2, Price, although it is later in the list: names that
    // differ only in case go lower case first.
    QTest::newRow("double click, sorted by name") << true << 0 << QString() << 0 << 4 << u"4 1"_s;
}

void TestResultViews::enterAndDoubleClickOpenThePair()
{
    QFETCH(bool, doubleClick);
    QFETCH(int, sortColumn);
    QFETCH(QString, filter);
    QFETCH(int, shownRow);
    QFETCH(int, listRow);
    QFETCH(QString, columns);
    ShownPage shown;
    QVERIFY(shown.arranged(sortColumn, Qt::AscendingOrder, filter));
    QSignalSpy pairs(&shown.page, &PairListPage::pairActivated);
    QSignalSpy rows(&shown.page, &PairListPage::rowActivated);
    GridView* grid = shown.page.grid();
    const QModelIndex cell = grid->model()->index(shownRow, 3);
    if (doubleClick) {
        const QPoint at = grid->visualRect(cell).center();
        // An item view acts on a double click only if the same cell was pressed before, so a
        // single click goes first. The one signal expected below also shows that the single click
        // alone opens nothing.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    } else {
        grid->setFocus();
        grid->setCurrentIndex(cell);
        QTest::keyClick(grid, Qt::Key_Return);
    }
    QCOMPARE(pairs.count(), 1);
    QCOMPARE(u"%1 %2"_s.arg(pairs[0][0].toInt()).arg(pairs[0][1].toInt()), columns);
    QCOMPARE(rows.count(), 1);
    QCOMPARE(rows[0][0].toInt(), listRow);
}

void TestResultViews::withoutColumnsOnlyTheRowIsTold()
{
    ShownPage shown(false);
    QVERIFY(shown.arranged());
    QSignalSpy pairs(&shown.page, &PairListPage::pairActivated);
    QSignalSpy rows(&shown.page, &PairListPage::rowActivated);
    GridView* grid = shown.page.grid();
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(2, 0));
    QTest::keyClick(grid, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(pairs.count(), 0);
    QCOMPARE(rows.count(), 1);
    QCOMPARE(rows[0][0].toInt(), 3);
}

void TestResultViews::ctrlFGoesToTheFilter()
{
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* page = new PairListPage(&window);
    page->move(0, 30);
    page->resize(800, 300);
    page->setPairs(smallPairList(), smallListColumns);
    window.resize(800, 340);
    window.show();
    // Keyboard focus and shortcuts work only in the active window, so waiting for exposure would
    // not do here.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    QTest::keyClick(other, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(page->filterField()->hasFocus());
    QTest::keyClicks(page->filterField(), u"z"_s);
    QCOMPARE(shownRows(*page), u"5 6"_s);
    // Hidden, the page leaves Ctrl+F to the rest of the window.
    page->hide();
    other->setFocus();
    QTest::keyClick(other, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(other->hasFocus());
}

void TestResultViews::numbersAreRightAligned()
{
    ShownPage shown;
    QVERIFY(shown.arranged());
    GridView* grid = shown.page.grid();
    const QImage picture = grid->viewport()->grab().toImage();
    const QRect name = grid->visualRect(grid->model()->index(0, 0));
    const QRect n = grid->visualRect(grid->model()->index(0, 2));
    const QRect r = grid->visualRect(grid->model()->index(0, 3));
    // Text stands nearer the side it is aligned to.
    const auto [nameLeft, nameRight] = inkSpan(picture, name);
    // A name drawn from 4 to 30 in a cell 100 wide gives 4 < 70. A cell without ink would give 100
    // < 101 and pass too, which is why the right end is tested as well.
    QVERIFY2(nameRight >= 0 && nameLeft < name.width() - nameRight, qPrintable(u"%1 %2"_s.arg(nameLeft).arg(nameRight)));
    for (const QRect& cell : {n, r}) {
        const auto [left, right] = inkSpan(picture, cell);
        QVERIFY2(right >= 0 && cell.width() - right < left,
                 qPrintable(u"%1 %2 of %3"_s.arg(left).arg(right).arg(cell.width())));
    }
}

void TestResultViews::aNewListStartsInItsOwnOrder()
{
    ShownPage shown;
    QVERIFY(shown.arranged());
    shown.page.sortByColumn(3, Qt::DescendingOrder);
    shown.page.setFilterText(u"x"_s);
    shown.page.setPairs(smallPairList(), smallListColumns);
    // The sorting goes with the old list, while the filter text stays in its field and applies to
    // the new one.
    QCOMPARE(shown.page.sortColumn(), -1);
    QCOMPARE(shown.page.grid()->horizontalHeader()->sortIndicatorSection(), -1);
    QCOMPARE(shown.page.filterText(), u"x"_s);
    QCOMPARE(shownRows(shown.page), u"1 2 3 4 6"_s);
    // No list at all gives empty text, unlike a filter that matches nothing, which still leaves
    // the heading line.
    shown.page.setPairs(nullptr);
    QCOMPARE(shown.page.shownCount(), 0);
    QCOMPARE(shown.page.shownText(), QString());
}

void TestResultViews::heatmapPageTogglesTheOrder()
{
    HeatmapPage page;
    page.setCorrelation(rilo::testing::twoGroupsCorrelation());
    page.resize(600, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCheckBox* toggle = page.clusterToggle();
    QCOMPARE(toggle->text(), u"クラスタ順に並べる(&C)"_s);
    QVERIFY(!toggle->isChecked());
    const auto order = [&page] { return rilo::testing::numbersText(page.heatmap()->shownColumns()); };
    QCOMPARE(order(), u"1 2 3 4"_s);
    // A check box reacts only to clicks on its box and text, so the click goes near the left edge;
    // the middle may be empty when the widget is stretched.
    QTest::mouseClick(toggle, Qt::LeftButton, Qt::NoModifier, QPoint(6, toggle->height() / 2));
    QVERIFY(page.heatmap()->clusterOrder());
    QCOMPARE(order(), u"1 3 2 4"_s);

    QSignalSpy clicked(&page, &HeatmapPage::pairClicked);
    Heatmap* map = page.heatmap();
    // cellRect() takes positions from 0 in the shown order 1 3 2 4: position 3 holds column 4 and
    // position 2 holds column 2. The signal must tell these data columns; in the unclustered order
    // they would be 4 and 3.
    QTest::mouseClick(map->viewport(), Qt::LeftButton, Qt::NoModifier, map->cellRect(3, 2).center());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked[0][0].toInt(), 2);
    QCOMPARE(clicked[0][1].toInt(), 4);
}

QTEST_MAIN(TestResultViews)
#include "tst_resultviews.moc"
