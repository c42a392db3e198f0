#include "app/Look.h"
#include "app/UMain.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);

    // Qt's own dialog texts (the file dialog's buttons and labels) in Japanese, when Qt ships them.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    rilo::initResources();
    const QString style = QStringLiteral("Sky");
    if (!rilo::applyStyle(style))
        rilo::createStyleMissingBox(nullptr, style)->exec();

    rilo::TF_Main F_Main;
    F_Main.show();
    return app.exec();
}
