/*
 * Checks a fixed-size modal dialog that asks how a CSV file's first row and first column are to be
 * read. Slots ending in _data fill a table, and QTest runs the slot of the matching name once for
 * each row of it. The layout tests show the dialog without blocking, while the key, closing and
 * reopening tests run exec() and act through steps queued on a ModalDriver beforehand. Nearly
 * every test builds its own TOkDlg, so the state they share is the application's style sheet,
 * which the styled rows set and a scope guard clears.
 */
#include "app/Look.h"
#include "app/OkCancel.h"
#include "app/tests/ModalDriver.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using rilo::TOkDlg;
using namespace Qt::StringLiterals;

class TestOkDlg final : public QObject
{
    Q_OBJECT

private slots:
    void windowFrame();
    void controls_data();
    void controls();
    void textsFitTheirBoxes_data();
    void textsFitTheirBoxes();
    void startsWithRowLabelsOnly();
    void buttonRoles();
    void tabOrder();
    void keys_data();
    void keys();
    void closingByTheFrameIsCancel();
    void checkStatesLastBetweenShowings();
    void optionsFollowTheBoxes_data();
    void optionsFollowTheBoxes();
};

// Equal minimum and maximum sizes are what keep the user from resizing the dialog.
void TestOkDlg::windowFrame()
{
    TOkDlg dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("確認ダイアログ"));
    QCOMPARE(dialog.size(), QSize(384, 179));
    QCOMPARE(dialog.minimumSize(), QSize(384, 179));
    QCOMPARE(dialog.maximumSize(), QSize(384, 179));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinMaxButtonsHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
}

void TestOkDlg::controls_data()
{
    QTest::addColumn<bool>("styled");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    // The program runs with its style sheet, which must not move or resize anything.
    for (const bool styled : {false, true}) {
        // Tags stay distinct across the two passes, for example "cb_row" and "cb_row styled". The
        // helper fills the first two columns and returns the row, so each caller must stream the
        // geometry and then the text, in the order the columns were added.
        const auto row = [styled](const char* name) -> QTestData& {
            const QString tag = QString::fromLatin1(name) + (styled ? u" styled"_s : QString());
            return QTest::newRow(qPrintable(tag)) << styled << QString::fromLatin1(name);
        };
        // The frame carries no text; controls() checks just its type and geometry.
        row("Bevel1") << QRect(8, 8, 281, 161) << QString();
        row("Label1") << QRect(16, 20, 152, 13) << u"読み込みCSVファイルのオプション"_s;
        row("cb_row") << QRect(32, 64, 97, 17) << u"1行目は行ラベル"_s;
        row("cb_col") << QRect(32, 103, 97, 17) << u"1列目は列ラベル"_s;
        row("OKBtn") << QRect(300, 8, 75, 25) << u"OK"_s;
        row("CancelBtn") << QRect(300, 38, 75, 25) << u"キャンセル"_s;
    }
}

void TestOkDlg::controls()
{
    QFETCH(bool, styled);
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    if (styled)
        QVERIFY(rilo::applyStyle(QStringLiteral("Sky")));
    // A failing QVERIFY or QCOMPARE returns from the function, so the sheet is cleared by a guard
    // rather than by a last statement. Otherwise one failed styled row would leave its style on
    // the rows after it.
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    TOkDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* widget = dialog.findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), geometry);
    // QLabel derives from QFrame, so it has to be tried first; the last branch would accept a
    // label without comparing its text.
    if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QCOMPARE(button->text(), text);
    else
        QVERIFY(qobject_cast<QFrame*>(widget));
}

// The boxes have fixed sizes, so the dialog font has to be small enough for every text to show whole.
void TestOkDlg::textsFitTheirBoxes_data()
{
    QTest::addColumn<bool>("styled");
    QTest::addColumn<QString>("name");
    for (const bool styled : {false, true}) {
        for (const char* name : {"Label1", "cb_row", "cb_col", "OKBtn", "CancelBtn"}) {
            const QString tag = QString::fromLatin1(name) + (styled ? u" styled"_s : QString());
            QTest::newRow(qPrintable(tag)) << styled << QString::fromLatin1(name);
        }
    }
}

// Works on the shown dialog, so the fonts measured are those in force after any style sheet. The
// height check lets ascent plus descent exceed the box by up to 4 pixels: Label1, 13 high, passes
// with up to 17.
void TestOkDlg::textsFitTheirBoxes()
{
    QFETCH(bool, styled);
    QFETCH(QString, name);
    if (styled)
        QVERIFY(rilo::applyStyle(QStringLiteral("Sky")));
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    TOkDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* widget = dialog.findChild<QWidget*>(name);
    QVERIFY(widget);
    // Push buttons ask for a minimum width of their own, whatever their text; their text is what counts.
    auto* button = qobject_cast<QPushButton*>(widget);
    // A push button's text gets 8 pixels of margin, so in a 75-pixel button it may be at most 67
    // wide. For the label and the check boxes the size hint counts, which for a check box includes
    // the indicator.
    const int needed =
        button ? button->fontMetrics().horizontalAdvance(button->text()) + 8 : widget->sizeHint().width();
    QVERIFY2(needed <= widget->width(),
             qPrintable(QStringLiteral("needs %1 of %2").arg(needed).arg(widget->width())));
    // Glyphs stay inside the box even where the line spacing, which includes the leading, does not.
    QVERIFY(widget->fontMetrics().ascent() + widget->fontMetrics().descent() <= widget->height() + 4);
}

void TestOkDlg::startsWithRowLabelsOnly()
{
    TOkDlg dialog;
    QVERIFY(dialog.cb_row->isChecked());
    QVERIFY(!dialog.cb_col->isChecked());
}

// The default button is what Enter presses when focus is on a check box, a case keys() goes
// through.
void TestOkDlg::buttonRoles()
{
    TOkDlg dialog;
    QVERIFY(dialog.OKBtn->isDefault());
    QVERIFY(!dialog.CancelBtn->isDefault());
}

void TestOkDlg::tabOrder()
{
    TOkDlg dialog;
    QStringList order;
    QWidget* widget = dialog.OKBtn;
    // The focus chain is a ring, so the walk ends on returning to OKBtn, and the test comes last
    // because it also starts there. The chain holds widgets that Tab skips too, hence the policy
    // filter.
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != dialog.OKBtn);
    QCOMPARE(order, (QStringList{QStringLiteral("OKBtn"), QStringLiteral("CancelBtn"),
                                 QStringLiteral("cb_row"), QStringLiteral("cb_col")}));
}

void TestOkDlg::keys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");

    QTest::newRow("Enter on OK") << "OKBtn" << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("keypad Enter on OK") << "OKBtn" << int(Qt::Key_Enter) << int(QDialog::Accepted);
    QTest::newRow("Enter on a check box") << "cb_col" << int(Qt::Key_Return) << int(QDialog::Accepted);
    QTest::newRow("Escape on OK") << "OKBtn" << int(Qt::Key_Escape) << int(QDialog::Rejected);
    QTest::newRow("Escape on a check box") << "cb_row" << int(Qt::Key_Escape) << int(QDialog::Rejected);
    QTest::newRow("Space on Cancel") << "CancelBtn" << int(Qt::Key_Space) << int(QDialog::Rejected);
}

void TestOkDlg::keys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, result);

    TOkDlg dialog;
    rilo::testing::ModalDriver driver;
    // exec() blocks until the dialog closes, so the step has to be queued before it. It runs
    // inside that call, which keeps the locals captured by reference alive.
    driver.then([&](QWidget* modal) {
        QCOMPARE(modal, &dialog);
        // Starts on OK, the first control in tab order.
        QCOMPARE(QApplication::focusWidget(), dialog.OKBtn);
        auto* target = dialog.findChild<QWidget*>(focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key));
    });
    QCOMPARE(dialog.exec(), result);
    QVERIFY(driver.finished());
    QCOMPARE(driver.unexpected(), 0);
}

void TestOkDlg::closingByTheFrameIsCancel()
{
    TOkDlg dialog;
    rilo::testing::ModalDriver driver;
    // QDialog turns a close request into reject(), which gives exec() its Rejected result.
    driver.then([](QWidget* modal) { modal->close(); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(driver.unexpected(), 0);
}

void TestOkDlg::checkStatesLastBetweenShowings()
{
    TOkDlg dialog;
    rilo::testing::ModalDriver driver;
    // Unticks the row box and ticks the column box, the reverse of how a new dialog starts, so a
    // reset between showings would be noticed.
    driver.then(rilo::testing::ModalDriver::acceptOptions(false, true));
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // Both start as the opposite of what is expected below, so the comparisons fail if the second
    // step never runs.
    bool rowSeen = true;
    bool colSeen = false;
    driver.then([&](QWidget*) {
        rowSeen = dialog.cb_row->isChecked();
        colSeen = dialog.cb_col->isChecked();
        dialog.reject();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(rowSeen, false);
    QCOMPARE(colSeen, true);
    QVERIFY(driver.finished());
}

void TestOkDlg::optionsFollowTheBoxes_data()
{
    QTest::addColumn<bool>("row");
    QTest::addColumn<bool>("col");
    // The two rows with differing values would catch options() reading the boxes the wrong way
    // round; "both" and "neither" could not.
    QTest::newRow("names only") << true << false;
    QTest::newRow("labels only") << false << true;
    QTest::newRow("both") << true << true;
    QTest::newRow("neither") << false << false;
}

void TestOkDlg::optionsFollowTheBoxes()
{
    QFETCH(bool, row);
    QFETCH(bool, col);
    TOkDlg dialog;
    dialog.cb_row->setChecked(row);
    dialog.cb_col->setChecked(col);
    QCOMPARE(dialog.options().firstLineHoldsLabels, row);
    QCOMPARE(dialog.options().firstFieldHoldsLabels, col);
}

QTEST_MAIN(TestOkDlg)
#include "tst_okdlg.moc"
