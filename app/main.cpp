#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Look.h"
#include "app/UMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

namespace {

// Whether the whole text was written.
bool print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    const auto size = static_cast<std::size_t>(bytes.size());
    return std::fwrite(bytes.constData(), 1, size, stream) == size && std::fflush(stream) == 0;
}

// Whether any argument before "--" could be one of Qt's own options, which only the application
// object can take out.
bool mayHoldOptionsOfQt(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument == u"--")
            return false;
        if (argument.startsWith(u'-'))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    // "--help" and "--version" are answered before the application object exists, so they work
    // where no window system can be reached.
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    const rilo::StartRequest early = rilo::parseCommandLine(given);
    if (early.kind == rilo::StartRequest::Kind::Help)
        return print(stdout, rilo::usageText()) ? 0 : 1;
    if (early.kind == rilo::StartRequest::Kind::Version)
        return print(stdout, rilo::versionText()) ? 0 : 1;
    // Bad usage with nothing for Qt to take (two files) is told without a window system too.
    if (early.kind == rilo::StartRequest::Kind::BadUsage && !mayHoldOptionsOfQt(given)) {
        print(stderr, rilo::usageText());
        return 2;
    }

    rilo::Application app(argc, argv);
    QCoreApplication::setApplicationVersion(rilo::versionNumber());
    // What is left once Qt has taken its own options (-platform, -style, …).
    const rilo::StartRequest request = rilo::parseCommandLine(QCoreApplication::arguments().mid(1));
    if (request.kind != rilo::StartRequest::Kind::Window) {
        print(stderr, rilo::usageText());
        return 2;
    }

    // Qt's own dialog texts (the file dialog's buttons and labels) in Japanese, when Qt ships them.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    rilo::initResources();
    QApplication::setWindowIcon(rilo::applicationIcon());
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
    // A file named on the command line (as the desktop passes one) goes the way of the Open command,
    // through the options dialog, once the window is up.
    if (!request.file.isEmpty()) {
        const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(request.file));
        // A name that is not UTF-8 (a file named in Windows-31J) turns into U+FFFD in a QString; such a
        // file is opened by the bytes of its name, which argv still holds once Qt has taken its own
        // options out of it (arguments() is made from what is left, one for one).
        QByteArray nativePath;
        const QStringList arguments = QCoreApplication::arguments();
        for (int i = 1; i < argc && i < arguments.size(); ++i) {
            if (arguments[i] != request.file || QFile::encodeName(request.file) == argv[i])
                continue;
            nativePath = argv[i];
            if (!nativePath.startsWith('/'))
                nativePath = QFile::encodeName(QDir::currentPath()) + '/' + nativePath;
            break;
        }
        QTimer::singleShot(0, &F_Main,
                           [&F_Main, path, nativePath] { F_Main.openNamedFile(path, nativePath); });
    }
    return app.exec();
}
