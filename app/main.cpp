#include "app/Application.h"
#include "app/Look.h"
#include "app/UMain.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTranslator>

int main(int argc, char* argv[])
{
    rilo::Application app(argc, argv);

    // Qt's own dialog texts (the file dialog's buttons and labels) in Japanese, when Qt ships them.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    rilo::initResources();
    const QString style = QStringLiteral("Sky");
    if (!rilo::applyStyle(style))
        rilo::createStyleMissingBox(nullptr, style)->exec();

    // Under the application's style sheet Qt does not hand a parent's font down to every descendant, so
    // the main window's font is the program's default font; the menu bar, the tool bars and the dialogs
    // that look different set their own.
    QApplication::setFont(rilo::mainWindowFont());

    // What the window remembers between runs: its size and place, the Open dialog's folder, the recent files.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Rilo"),
                       QStringLiteral("rilo"));
    rilo::TF_Main F_Main(nullptr, &settings);
    F_Main.show();
    return app.exec();
}
