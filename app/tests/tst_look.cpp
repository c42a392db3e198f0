/*
 * Checks the application's look and the way failed commands are reported: style sheet and palette,
 * the two message boxes, fonts and icons. Tests whose name has a _data partner run once for each
 * row that partner adds. Where a box has to open by itself, a ModalDriver is scripted beforehand
 * and answers it; the other tests inspect a box or icon without showing it. Style sheet and
 * palette belong to qApp, so what one test sets lasts into the next unless it is put back.
 */
#include "app/ErrorBox.h"
#include "app/Look.h"
#include "app/tests/ModalDriver.h"
#include "core/Failure.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStyle>
#include <QTest>

#include <new>

namespace {

// Kind 0 throws the program's own failure with a finished message; any other kind throws a
// standard exception that brings no text for the user, so runCommand has to supply one.
void throwFor(int kind)
{
    if (kind == 0)
        throw rilo::Failure(rilo::messages::conversionError(QStringLiteral("x")));
    throw std::bad_alloc();
}

} // namespace

class TestLook final : public QObject
{
    Q_OBJECT

private slots:
    void skyIsCarried();
    void missingStyleChangesNothing();
    void missingStyleBox();
    void errorBox_data();
    void errorBox();
    void commandFailuresEndInTheBox_data();
    void commandFailuresEndInTheBox();
    void commandWithoutFailureShowsNothing();
    void fonts_data();
    void fonts();
    void icons_data();
    void icons();
    void applicationIcon_data();
    void applicationIcon();
};

void TestLook::skyIsCarried()
{
    QVERIFY(rilo::applyStyle(QStringLiteral("Sky")));
    QVERIFY(qApp->styleSheet().contains(QStringLiteral("QMenuBar")));
    QCOMPARE(QApplication::palette().color(QPalette::Active, QPalette::Window), QColor(0xe4, 0xf0, 0xfb));
    QCOMPARE(QApplication::palette().color(QPalette::Active, QPalette::Highlight), QColor(0x3f, 0x8f, 0xdc));
}

void TestLook::missingStyleChangesNothing()
{
    // A recognisable sheet is set first: with an empty one, a failed applyStyle that cleared the
    // sheet could not be told from one that left it alone.
    qApp->setStyleSheet(QStringLiteral("QWidget { color: black; }"));
    const QString styleBefore = QApplication::style()->name();
    QVERIFY(!rilo::applyStyle(QStringLiteral("Storm")));
    QCOMPARE(qApp->styleSheet(), QStringLiteral("QWidget { color: black; }"));
    QCOMPARE(QApplication::style()->name(), styleBefore);
    // Put back because qApp keeps the sheet for the tests that follow.
    qApp->setStyleSheet(QString());
}

void TestLook::missingStyleBox()
{
    const auto box = rilo::createStyleMissingBox(nullptr, QStringLiteral("Sky"));
    QCOMPARE(box->text(), QStringLiteral("スタイル 'Sky' が見つかりません"));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Close));
    // Also counts buttons added outside the standard set, which standardButtons() does not report.
    QCOMPARE(box->buttons().size(), 1);
    // No application name is set here, so Qt uses the name of the executable, which the box shows
    // as its title.
    QCOMPARE(box->windowTitle(), QStringLiteral("tst_look"));
}

void TestLook::errorBox_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    // The rows fix when a full stop is added: "a/" gains one, while text ending in a full stop, a
    // space or a closing parenthesis stays as it is.
    QTest::newRow("full stop added") << QStringLiteral("浮動小数点数のオーバーフロー")
                                     << QStringLiteral("浮動小数点数のオーバーフロー.");
    QTest::newRow("ends in a full stop") << QStringLiteral("abc.") << QStringLiteral("abc.");
    QTest::newRow("ends in a space") << QStringLiteral("開けません。 x ")
                                     << QStringLiteral("開けません。 x ");
    QTest::newRow("ends in a parenthesis") << QStringLiteral("(x)") << QStringLiteral("(x)");
    QTest::newRow("ends in a slash") << QStringLiteral("a/") << QStringLiteral("a/.");
    QTest::newRow("markup stays text") << QStringLiteral("<b>x</b>") << QStringLiteral("<b>x</b>.");
}

void TestLook::errorBox()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    const auto box = rilo::createErrorBox(nullptr, message);
    QCOMPARE(box->text(), shown);
    // With Qt's default automatic format, "<b>x</b>" would be taken for markup and shown as a bold
    // x.
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->windowTitle(), QStringLiteral("tst_look"));
}

void TestLook::commandFailuresEndInTheBox_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("entry");

    // An entry reads class, title and text joined by '|'; the text already has the full stop that
    // createErrorBox adds.
    QTest::newRow("failure") << 0 << QStringLiteral("QMessageBox|tst_look|'x' は浮動小数点数ではありません.");
    QTest::newRow("out of memory") << 1
                                   << QStringLiteral(
                                          "QMessageBox|tst_look|メモリが足りないため、処理を続けられません.");
}

void TestLook::commandFailuresEndInTheBox()
{
    QFETCH(int, kind);
    QFETCH(QString, entry);

    rilo::testing::ModalDriver driver;
    // Scripted before the command starts, since the box appears and must be answered while
    // runCommand is still running.
    driver.then(rilo::testing::ModalDriver::accept());
    bool after = false;
    rilo::runCommand(nullptr, [&] {
        throwFor(kind);
        // Reached only if throwFor returns, so a false value afterwards shows that the exception
        // ended the command.
        after = true;
    });
    QVERIFY(!after);
    QCOMPARE(driver.seen(), QStringList{entry});
    QCOMPARE(driver.unexpected(), 0);
}

void TestLook::commandWithoutFailureShowsNothing()
{
    rilo::testing::ModalDriver driver;
    int runs = 0;
    rilo::runCommand(nullptr, [&] { ++runs; });
    // Leaves time for a box that would open late, after runCommand has returned.
    QTest::qWait(20);
    QCOMPARE(runs, 1);
    QVERIFY(driver.seen().isEmpty());
}

void TestLook::fonts_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<int>("pixels");

    QTest::newRow("main window") << rilo::mainWindowFont() << QStringLiteral("ＭＳ ゴシック") << 13;
    QTest::newRow("menu bar") << rilo::menuBarFont() << QStringLiteral("Meiryo UI") << 12;
    QTest::newRow("tool bars") << rilo::toolBarFont() << QStringLiteral("Tahoma") << 11;
}

// Each font asks for its own family first and falls back to one that Debian ships and that draws Japanese.
void TestLook::fonts()
{
    QFETCH(QFont, font);
    QFETCH(QString, asked);
    QFETCH(int, pixels);
    // Order matters for the first family only; the fallback may stand anywhere in the list.
    QCOMPARE(font.families().front(), asked);
    QCOMPARE(font.pixelSize(), pixels);
    QVERIFY(font.families().contains(QStringLiteral("Noto Sans CJK JP")));
}

void TestLook::icons_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("open") << 0;
    QTest::newRow("paste") << 1;
    QTest::newRow("analyze") << 2;
    QTest::newRow("copy") << 3;
}

void TestLook::icons()
{
    QFETCH(int, index);
    const QIcon icon = rilo::actionIcon(static_cast<rilo::IconIndex>(index));
    QVERIFY(!icon.isNull());
    // Exactly one size, so the pixmap taken below is the picture itself and not a scaled one.
    QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
    const QImage picture = icon.pixmap(16, 16).toImage();
    QCOMPARE(picture.size(), QSize(16, 16));
    // Each picture is drawn on a transparent ground, but is not empty.
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            opaque += qAlpha(picture.pixel(x, y)) == 255 ? 1 : 0;
    // Of 16 × 16 = 256 pixels, between 31 and 255 must be fully opaque; half-transparent ones do
    // not count.
    QVERIFY(opaque > 30);
    QVERIFY(opaque < 256);
}

void TestLook::applicationIcon_data()
{
    QTest::addColumn<int>("side");
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%d pixels", side) << side;
}

void TestLook::applicationIcon()
{
    QFETCH(int, side);
    const QIcon icon = rilo::applicationIcon();
    // Eight sizes here and eight rows that each find their own size: together they allow no size
    // besides those listed.
    QCOMPARE(icon.availableSizes().size(), 8);
    QVERIFY(icon.availableSizes().contains(QSize(side, side)));
    const QImage picture = icon.pixmap(side, side).toImage();
    QCOMPARE(picture.size(), QSize(side, side));
    // The drawing, not an empty pixmap: round corners left transparent, the plot's ground opaque.
    QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(picture.pixel(side - 1, side - 1)), 0);
    QCOMPARE(qAlpha(picture.pixel(side / 2, side / 2)), 255);
}

QTEST_MAIN(TestLook)
#include "tst_look.moc"
