/*
 * Tests the command line at two levels: parseCommandLine is called directly with argument lists,
 * and the built program is run as a child process whose exit code and two output streams are
 * compared. The _data functions fill tables, and the function of the same name without the suffix
 * runs once for each row. The child processes get an environment made here, without a display or
 * with Qt's offscreen platform, so that the answers given before and after the application object
 * exists can be told apart.
 */
#include "app/CommandLine.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

using rilo::StartRequest;

// Declares the enum to Qt's meta type system, by which addColumn and QFETCH identify the type of a
// column.
Q_DECLARE_METATYPE(StartRequest::Kind)

namespace {

// Compared byte for byte: expected on standard output with exit code 0 for help, and on standard
// error with exit code 2 for bad usage.
const QByteArray kUsage = "usage: rilo [FILE]\n"
                          "       rilo --help | --version\n";

// How one run of the window program ended.
struct Outcome
{
    // Stays -1 when the program did not start, ran too long or crashed, so such a run matches
    // neither 0 nor 2.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Outcome runRilo(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(RILO_PATH), arguments);
    Outcome outcome;
    // The order matters: the exit status means something only once the process has finished. On a
    // timeout the QProcess destructor kills the child on the way out.
    if (!process.waitForStarted(30000) || !process.waitForFinished(60000) ||
        process.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.exitCode = process.exitCode();
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

// The environment of a machine without any window system to reach. The runtime folder is set only
// so that Qt does not warn about its absence on standard error.
QProcessEnvironment withoutDisplay(const QString& runtimeDir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a value inherited from the test run, such as offscreen, would let
    // the application object start and hide that an answer came too late.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    return environment;
}

// For arguments that might be options of Qt: the program must build its application object before
// it can call them bad usage, and that takes a platform.
QProcessEnvironment offscreen(const QString& runtimeDir)
{
    QProcessEnvironment environment = withoutDisplay(runtimeDir);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

} // namespace

// The command line of the window program: what it asks for, and what the program answers without
// opening a window.
class TestCommandLine final : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void answersWithoutWindow_data();
    void answersWithoutWindow();
    void versionToAFullDiskFails();

private:
    QTemporaryDir m_runtimeDir;
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<StartRequest::Kind>("kind");
    QTest::addColumn<QString>("file");

    using Kind = StartRequest::Kind;
    QTest::newRow("nothing") << QStringList{} << Kind::Window << QString();
    QTest::newRow("one file") << QStringList{QStringLiteral("data.csv")} << Kind::Window
                              << QStringLiteral("data.csv");
    QTest::newRow("file with a Japanese name") << QStringList{QStringLiteral("/tmp/身長 と 体重.csv")}
                                               << Kind::Window << QStringLiteral("/tmp/身長 と 体重.csv");
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << Kind::Version << QString();
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << Kind::Help << QString();
    // Help and version are found wherever they stand before "--", and the file named earlier is
    // dropped from the request.
    QTest::newRow("version after a file") << QStringList{QStringLiteral("data.csv"), QStringLiteral("--version")}
                                          << Kind::Version << QString();
    // Before the application object exists, Qt's own options are still among the arguments.
    QTest::newRow("version after options of Qt")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--version")}
        << Kind::Version << QString();
    QTest::newRow("first of help and version")
        << QStringList{QStringLiteral("--help"), QStringLiteral("--version")} << Kind::Help << QString();
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << Kind::BadUsage << QString();
    QTest::newRow("lone dash") << QStringList{QStringLiteral("-")} << Kind::BadUsage << QString();
    QTest::newRow("two files") << QStringList{QStringLiteral("a.csv"), QStringLiteral("b.csv")}
                               << Kind::BadUsage << QString();
    QTest::newRow("version as a file name after --")
        << QStringList{QStringLiteral("--"), QStringLiteral("--version")} << Kind::Window
        << QStringLiteral("--version");
    // After "--" a leading dash has no meaning, so "-b.csv" counts as a second file.
    QTest::newRow("two files after --")
        << QStringList{QStringLiteral("--"), QStringLiteral("a.csv"), QStringLiteral("-b.csv")}
        << Kind::BadUsage << QString();
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(StartRequest::Kind, kind);
    QFETCH(QString, file);
    const StartRequest request = rilo::parseCommandLine(arguments);
    QCOMPARE(request.kind, kind);
    QCOMPARE(request.file, file);
}

void TestCommandLine::answersWithoutWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QProcessEnvironment>("environment");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    // A failure here leaves the function before any row is added, so no child runs with an empty
    // runtime folder.
    QVERIFY(m_runtimeDir.isValid());
    const QString runtime = m_runtimeDir.path();
    const QByteArray version = "rilo " RILO_PROJECT_VERSION "\n";
    QTest::newRow("version without a display")
        << QStringList{QStringLiteral("--version")} << withoutDisplay(runtime) << 0 << version << QByteArray();
    QTest::newRow("help without a display")
        << QStringList{QStringLiteral("--help")} << withoutDisplay(runtime) << 0 << kUsage << QByteArray();
    // The program parses the raw arguments first and finds "--version" behind the unknown option,
    // so no display is needed.
    QTest::newRow("version after an unknown option")
        << QStringList{QStringLiteral("--bogus"), QStringLiteral("--version")} << withoutDisplay(runtime) << 0
        << version << QByteArray();
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << offscreen(runtime) << 2
                                    << QByteArray() << kUsage;
    // Neither argument starts with a dash, so Qt has nothing to take and the program answers
    // before it needs a display.
    QTest::newRow("two files without a display")
        << QStringList{QStringLiteral("a.csv"), QStringLiteral("b.csv")} << withoutDisplay(runtime) << 2
        << QByteArray() << kUsage;
    QTest::newRow("two files after -- without a display")
        << QStringList{QStringLiteral("--"), QStringLiteral("a.csv"), QStringLiteral("-b.csv")}
        << withoutDisplay(runtime) << 2 << QByteArray() << kUsage;
    // The first parse cannot settle this one, as "-platform" may be Qt's. Qt then removes the
    // option with its value, two files are left, and the second parse reports bad usage.
    QTest::newRow("two files, platform chosen by an option of Qt")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("a.csv"),
                       QStringLiteral("b.csv")}
        << withoutDisplay(runtime) << 2 << QByteArray() << kUsage;
}

void TestCommandLine::answersWithoutWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QProcessEnvironment, environment);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    const Outcome outcome = runRilo(arguments, environment);
    // The first mismatch ends the test, so the stream that tells most about a failure is compared
    // first.
    QCOMPARE(outcome.err, err);
    QCOMPARE(outcome.out, out);
    QCOMPARE(outcome.exitCode, exitCode);
}

// An answer that cannot be written is not a success.
void TestCommandLine::versionToAFullDiskFails()
{
    QProcess process;
    process.setProcessEnvironment(withoutDisplay(m_runtimeDir.path()));
    // On Linux each write to /dev/full fails for lack of space. The short version text first lands
    // in the stdio buffer, so it is the flush that fails and turns the exit code from 0 into 1.
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(RILO_PATH), {QStringLiteral("--version")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
}

// Runs on a QCoreApplication, so the test program itself needs no display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
