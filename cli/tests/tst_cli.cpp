/*
 * Starts the built rilo-analyze as a child process and compares its standard error, standard
 * output and exit code with what is expected, byte for byte. One table of cases holds the expected
 * text as literals; a second works it out in this process with the library's own import, check and
 * analysis functions. So the first catches wrong numbers, the second wrong handling of options or
 * layout. The remaining tests prepare what a plain run cannot show: a memory limit, a file name
 * that is not UTF-8, names ending in .tsv and a Japanese locale.
 */
#include "analysis/Calc.h"
#include "analysis/GridText.h"
#include "analysis/Results.h"
#include "table/Import.h"
#include "table/NumericCheck.h"
#include "table/TextGrid.h"
#include "table/TextReading.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace rilo;

namespace {

// The path is absolute, so it holds whatever working directory the child gets, and it is also the
// form in which the error messages print a file name.
QString fixture(const QString& name)
{
    return QDir(QStringLiteral(RILO_CLI_FIXTURES)).absoluteFilePath(name);
}

// Written out again, not shared with the program: a change to the usage text there has to be made
// here too.
const QByteArray kUsage =
    "usage: rilo-analyze [--tab] [--no-header] [--row-labels] [--table=all|stats|cov|corr|pairs|data] [FILE|-]\n"
    "       rilo-analyze --help | --version\n";
// RILO_PROJECT_VERSION has to be a string literal, because it is joined to its neighbours when
// compiled.
const QByteArray kVersionLine = "rilo-analyze " RILO_PROJECT_VERSION "\n";

// How one run of the program ended.
struct Outcome
{
    // Stays -1 when the program does not start, does not finish in time or crashes. No case
    // expects -1, so such a run fails even where both texts should be empty.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// An empty workingDirectory leaves the child in the test's own directory. The environment is
// inherited, locale included.
Outcome runAnalyze(const QStringList& arguments, const QByteArray& input, const QString& workingDirectory)
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(RILO_ANALYZE_PATH), arguments);
    Outcome outcome;
    if (!process.waitForStarted(30000))
        return outcome;
    process.write(input);
    // Marks the end of the input; a run that reads standard input would otherwise wait for more
    // until the time limit. Bytes still queued by write() are sent first.
    process.closeWriteChannel();
    // After a timeout the destructor of process kills the child, so no run outlives its case.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.exitCode = process.exitCode();
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

// What the window's copy command would put on the clipboard for a grid, with every CR LF a line feed
// and one more after the last row.
QByteArray copyText(const GridSource& grid)
{
    // An empty grid therefore still gives one line feed, the same empty row the program prints for
    // it.
    return rilo::gridText(grid).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8() + '\n';
}

// Reads up to the first zero character, so a text with an embedded zero cannot be built with it.
QByteArray utf8(const char16_t* text)
{
    return QString::fromUtf16(text).toUtf8();
}

} // namespace

// Runs rilo-analyze as a separate process and checks what it prints and how it exits.
class TestCli final : public QObject
{
    Q_OBJECT

private slots:
    void run_data();
    void run();
    void printsTheWindowsCopyText_data();
    void printsTheWindowsCopyText();
    void outOfMemoryMessage();
    void fileNamedInWindowsEncoding();
    void systemTextsInTheUsersLanguage();
    void tsvNamesSplitAtTabs();
};

// Each row must supply its values in the order of these columns, and run() fetches them by the
// same names and types.
void TestCli::run_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("workingDirectory");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    const QByteArray japanese =
        utf8(u"\t身長\t体重\n合計\t350\t140\n個数\t2\t2\n平均\t175\t70\n標準偏差\t5\t10\n"
             u"\n\t体重\n身長\t50\n"
             u"\n\t体重\n身長\t1\n");
    // Spread is divided by the number of rows, not by one less. For x = 1, 3 the mean is 2 and the
    // deviation sqrt((1 + 1) / 2) = 1. For y = 2, 5 it is 1.5, and the covariance is (1 × 1.5 + 1
    // × 1.5) / 2 = 1.5.
    const QByteArray smallStats = utf8(u"\tx\ty\n合計\t4\t7\n個数\t2\t2\n平均\t2\t3.5\n標準偏差\t1\t1.5\n");
    const QByteArray smallInput = "x,y\n1,2\n3,5\n";

    QTest::newRow("UTF-8 with mark, Japanese headings")
        << QStringList{fixture(QStringLiteral("utf8_bom_japanese.csv"))} << QByteArray() << QString() << 0
        << japanese << QByteArray();
    QTest::newRow("code page 932 without mark, Japanese headings")
        << QStringList{fixture(QStringLiteral("cp932_japanese.csv"))} << QByteArray() << QString() << 0
        << japanese << QByteArray();
    QTest::newRow("UTF-16 LE with mark, statistics")
        << QStringList{QStringLiteral("--table=stats"), fixture(QStringLiteral("utf16le_bom.csv"))}
        << QByteArray() << QString() << 0
        << utf8(u"\ta\tb\n合計\t4\t7\n個数\t2\t2\n平均\t2\t3.5\n標準偏差\t1\t1.5\n") << QByteArray();
    // A matrix leaves out the diagonal and its mirror half, so two variables give a single cell:
    // the first names the row, the second the column.
    QTest::newRow("UTF-16 LE with mark, covariance")
        << QStringList{QStringLiteral("--table=cov"), fixture(QStringLiteral("utf16le_bom.csv"))}
        << QByteArray() << QString() << 0 << QByteArray("\tb\na\t1.5\n") << QByteArray();
    QTest::newRow("UTF-16 LE with mark, correlation")
        << QStringList{QStringLiteral("--table=corr"), fixture(QStringLiteral("utf16le_bom.csv"))}
        << QByteArray() << QString() << 0 << QByteArray("\tb\na\t1\n") << QByteArray();
    // '1,5' is one field when tabs separate, and not a number.
    QTest::newRow("tabs with row labels")
        << QStringList{QStringLiteral("--tab"), QStringLiteral("--row-labels"),
                       fixture(QStringLiteral("row_labels.tsv"))}
        << QByteArray() << QString() << 0
        << utf8(u"\tx\ty\n合計\t8\t15\n個数\t2\t3\n平均\t4\t5\n標準偏差\t1\t2.94392028877595\n"
                u"\n\ty\nx\t2.5\n"
                u"\n\ty\nx\t1\n")
        << QByteArray();
    // This is the table behind the case above. 行A has no number for x, so x counts 2 rows and y
    // counts 3, but the correlation uses only 行B and 行C. There y is 4 and 9 with deviation 2.5,
    // and 2.5 / (1 × 2.5) = 1; the deviation 2.94 of all three rows would give about 0.85.
    QTest::newRow("tabs with row labels, data table")
        << QStringList{QStringLiteral("--table=data"), QStringLiteral("--tab"),
                       QStringLiteral("--row-labels"), fixture(QStringLiteral("row_labels.tsv"))}
        << QByteArray() << QString() << 0 << utf8(u"名前\tx\ty\n行A\t#ERROR#\t2\n行B\t3\t4\n行C\t5\t9\n")
        << QByteArray();
    QTest::newRow("data table validated")
        << QStringList{QStringLiteral("--table=data"), fixture(QStringLiteral("not_numeric.csv"))}
        << QByteArray() << QString() << 0 << utf8(u"\tx\ty\n行1\t1\t#ERROR#\n行2\t2\t3\n") << QByteArray();
    // Without a mark a bad byte only changes how the file is decoded, and the run succeeds. After
    // a UTF-8 mark it ends the run, as a later case checks.
    QTest::newRow("invalid UTF-8 without mark read in the code page")
        << QStringList{QStringLiteral("--table=data"), fixture(QStringLiteral("invalid_byte_no_bom.csv"))}
        << QByteArray() << QString() << 0 << utf8(u"\tx\ty\n行1\t1\t#ERROR#\n") << QByteArray();
    // The data table is printed without running the analysis, so a cell that only fails to parse shows.
    QTest::newRow("data table of an unparsable cell")
        << QStringList{QStringLiteral("--table=data"), fixture(QStringLiteral("line_separator.csv"))}
        << QByteArray() << QString() << 0 << utf8(u"\tx\ty\n行1\t12\u2028\t1\n行2\t3\t4\n") << QByteArray();
    QTest::newRow("standard input without FILE") << QStringList{QStringLiteral("--table=stats")} << smallInput
                                                 << QString() << 0 << smallStats << QByteArray();
    QTest::newRow("standard input as -")
        << QStringList{QStringLiteral("--table=cov"), QStringLiteral("-")} << smallInput << QString() << 0
        << QByteArray("\ty\nx\t1.5\n") << QByteArray();
    // The input is smallInput without its heading line. Equal figures show that the first line is
    // counted as data, and the headings are made up by number.
    QTest::newRow("no header") << QStringList{QStringLiteral("--no-header"), QStringLiteral("--table=stats")}
                               << QByteArray("1,2\n3,5\n") << QString() << 0
                               << utf8(
                                      u"\t列1\t列2\n合計\t4\t7\n個数\t2\t2\n平均\t2\t3.5\n標準偏差\t1\t1.5\n")
                               << QByteArray();
    QTest::newRow("no header, row labels")
        << QStringList{QStringLiteral("--no-header"), QStringLiteral("--row-labels"),
                       QStringLiteral("--table=data")}
        << QByteArray("a,1\nb,x\n") << QString() << 0 << utf8(u"\t列1\na\t1\nb\t#ERROR#\n") << QByteArray();
    // UTF-16 LE with mark: an unpaired high surrogate after "x" in the first heading (the table keeps it,
    // the output shows U+FFFD), and a quoted unpaired low surrogate in a data cell (not a number).
    const QByteArray loneSurrogates("\xFF\xFEx\0\x00\xD8,\0y\0\n\0\"\0\x00\xDC\"\0,\0"
                                    "1\0\n\0",
                                    24);
    // The input is built with its length, 24 bytes, because its zero bytes would otherwise end it
    // early. Its literal is split before the digit 1 so that \0 and 1 are not read as one octal
    // escape.
    QTest::newRow("unpaired surrogates written as U+FFFD")
        << QStringList{QStringLiteral("--table=data"), QStringLiteral("-")} << loneSurrogates << QString()
        << 0 << utf8(u"\tx\uFFFD\ty\n行1\t#ERROR#\t1\n") << QByteArray();
    // Of the five line feeds at the end, the first closes the last row of the statistics. The
    // other four are a separator, the empty covariance grid, a separator and the empty correlation
    // grid.
    QTest::newRow("empty input") << QStringList{} << QByteArray() << QString() << 0
                                 << utf8(u"\t\n合計\t0\n個数\t0\n平均\t0\n標準偏差\t0\n\n\n\n\n")
                                 << QByteArray();

    // The message ends in a space, to which errorBoxText adds no full stop. The reason is the
    // system's own text in the inherited locale, so these cases need one whose messages are
    // English.
    QTest::newRow("missing file") << QStringList{fixture(QStringLiteral("missing.csv"))} << QByteArray()
                                  << QString() << 1 << QByteArray()
                                  << (QStringLiteral("rilo-analyze: ファイル ") +
                                      fixture(QStringLiteral("missing.csv")) +
                                      QStringLiteral(" は開けません。 No such file or directory \n"))
                                         .toUtf8();
    // The name is given relative, but the message must show the full path.
    QTest::newRow("missing file named relative to the working directory")
        << QStringList{QStringLiteral("missing.csv")} << QByteArray() << QStringLiteral(RILO_CLI_FIXTURES)
        << 1 << QByteArray()
        << (QStringLiteral("rilo-analyze: ファイル ") + fixture(QStringLiteral("missing.csv")) +
            QStringLiteral(" は開けません。 No such file or directory \n"))
               .toUtf8();
    QTest::newRow("invalid byte after a UTF-8 mark")
        << QStringList{fixture(QStringLiteral("utf8_bom_invalid_byte.csv"))} << QByteArray() << QString() << 1
        << QByteArray()
        << utf8(u"rilo-analyze: Unicode 文字のマッピングがターゲットのマルチバイト コード "
                u"ページに存在しません.\n");
    // The cell passes validation and fails only when the analysis converts it. Output is written
    // after the analysis has finished, so standard output stays empty.
    QTest::newRow("cell that does not parse")
        << QStringList{fixture(QStringLiteral("line_separator.csv"))} << QByteArray() << QString() << 1
        << QByteArray() << utf8(u"rilo-analyze: '12\u2028' は浮動小数点数ではありません.\n");
    // This is 10^4932. An 80-bit long double ends near 1.19 × 10^4932, so there each value fits
    // alone while the sum, 2 × 10^4932, does not.
    const QByteArray huge = '1' + QByteArray(4932, '0');
    QTest::newRow("overflowing sum") << QStringList{QStringLiteral("--table=stats")}
                                     << QByteArray("x\n" + huge + '\n' + huge + '\n') << QString() << 1
                                     << QByteArray()
                                     << utf8(u"rilo-analyze: 浮動小数点数のオーバーフロー.\n");

    // The pair list: its heading line, then the pairs by the size of their coefficient.
    QTest::newRow("pair list") << QStringList{QStringLiteral("--table=pairs")}
                               << QByteArray("a,b,c\n1,2,3\n2,4,1\n3,5,2\n4,4,9\n") << QString() << 0
                               << utf8(u"変数1\t変数2\tn\t相関係数\tp値\t補正p値\t順位相関\n"
                                       u"b\ta\t4\t0.718184846459608\t0.281815153540392\t0.845445460621176\t"
                                       u"0.632455532033676\n"
                                       u"a\tc\t4\t0.682500147701745\t0.317499852298255\t0.845445460621176\t0.4\n"
                                       u"b\tc\t4\t-0.0184271151799187\t0.981572884820081\t0.981572884820081\t"
                                       u"-0.316227766016838\n")
                               << QByteArray();
    // In the list above, the p values are corrected in steps from the smallest: 0.2818 × 3 =
    // 0.8454, then 0.3175 × 2 = 0.6350, raised to 0.8454 so that the column never falls, then
    // 0.9816 × 1. With 4 rows p is simply 1 - |r|, which makes the figures easy to check. A single
    // variable has no partner, so only the heading line is left, and that is a success.
    QTest::newRow("pair list of one variable") << QStringList{QStringLiteral("--table=pairs")}
                                               << QByteArray("a\n1\n") << QString() << 0
                                               << utf8(u"変数1\t変数2\tn\t相関係数\tp値\t補正p値\t順位相関\n")
                                               << QByteArray();
    // The pair list comes out of the same analysis as the other tables, so a cell that cannot be
    // converted stops it too.
    QTest::newRow("pair list of a cell that does not parse")
        << QStringList{QStringLiteral("--table=pairs"), fixture(QStringLiteral("line_separator.csv"))}
        << QByteArray() << QString() << 1 << QByteArray()
        << utf8(u"rilo-analyze: '12\u2028' は浮動小数点数ではありません.\n");

    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << QByteArray() << QString() << 0 << kUsage
                          << QByteArray();
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << QByteArray() << QString() << 0
                             << kVersionLine << QByteArray();
    // Parsing stops at --version, so the missing file named after it is never opened.
    QTest::newRow("version after other options")
        << QStringList{QStringLiteral("--tab"), QStringLiteral("--version"), fixture(QStringLiteral("missing.csv"))}
        << QByteArray() << QString() << 0 << kVersionLine << QByteArray();
    // After -- an argument is a file name even if it begins with a dash, so the run fails on
    // opening it instead of printing the version.
    QTest::newRow("version as a file name after --")
        << QStringList{QStringLiteral("--"), QStringLiteral("--version")} << QByteArray()
        << QStringLiteral(RILO_CLI_FIXTURES) << 1 << QByteArray()
        << (QStringLiteral("rilo-analyze: ファイル ") + fixture(QStringLiteral("--version")) +
            QStringLiteral(" は開けません。 No such file or directory \n"))
               .toUtf8();
    // Misuse exits with 2 and prints the usage on standard error; a run that fails later exits
    // with 1.
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << QByteArray() << QString()
                                    << 2 << QByteArray() << kUsage;
    QTest::newRow("unknown table") << QStringList{QStringLiteral("--table=matrix")} << QByteArray()
                                   << QString() << 2 << QByteArray() << kUsage;
    // Only the form with an equals sign is known, so a bare --table is refused like any other
    // unknown option.
    QTest::newRow("table without value")
        << QStringList{QStringLiteral("--table")} << QByteArray() << QString() << 2 << QByteArray() << kUsage;
    // The second name is refused while the arguments are parsed, before either file is read.
    QTest::newRow("two files") << QStringList{fixture(QStringLiteral("not_numeric.csv")),
                                              fixture(QStringLiteral("utf16le_bom.csv"))}
                               << QByteArray() << QString() << 2 << QByteArray() << kUsage;
}

void TestCli::run()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, workingDirectory);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    const Outcome outcome = runAnalyze(arguments, input, workingDirectory);
    // Standard error comes first because QCOMPARE leaves the function at the first difference:
    // when a run fails unexpectedly, the report then shows the program's own message.
    QCOMPARE(outcome.err, err);
    QCOMPARE(outcome.out, out);
    QCOMPARE(outcome.exitCode, exitCode);
}

void TestCli::printsTheWindowsCopyText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("tab");
    QTest::addColumn<bool>("rowLabels");
    QTest::addColumn<QString>("table");

    const QStringList tables{QStringLiteral("all"), QStringLiteral("stats"), QStringLiteral("cov"),
                             QStringLiteral("corr"), QStringLiteral("pairs"), QStringLiteral("data")};
    // A fixture and the options it is read with.
    struct Input
    {
        const char* file;
        bool tab;
        bool rowLabels;
    };
    // row_labels.tsv appears with and without --tab, since its name alone must select tabs. Six
    // inputs with six tables make 36 cases.
    const Input inputs[] = {{"utf8_bom_japanese.csv", false, false}, {"cp932_japanese.csv", false, true},
                            {"utf16le_bom.csv", false, false},       {"row_labels.tsv", true, true},
                            {"row_labels.tsv", false, false},        {"not_numeric.csv", false, false}};
    for (const Input& input : inputs) {
        for (const QString& table : tables) {
            QTest::addRow("%s%s%s --table=%s", input.file, input.tab ? " --tab" : "",
                          input.rowLabels ? " --row-labels" : "", qPrintable(table))
                << QString::fromLatin1(input.file) << input.tab << input.rowLabels << table;
        }
    }
}

void TestCli::printsTheWindowsCopyText()
{
    QFETCH(QString, file);
    QFETCH(bool, tab);
    QFETCH(bool, rowLabels);
    QFETCH(QString, table);

    ImportOptions options;
    options.firstFieldHoldsLabels = rowLabels;
    // A .tsv file is split at tabs with or without --tab, as the window's Open command splits it.
    TextGrid data =
        importText(readTextFile(fixture(file)), tab || file.endsWith(u".tsv") ? '\t' : ',', options);
    // Has to run before the analysis and before data is copied: the program too validates first,
    // and its data table shows the marked cells.
    CellNumericCheck(data);
    TextGrid stats;
    // kyo is what --table=cov must print, and sou what --table=corr must print.
    TextGrid kyo;
    TextGrid sou;
    CalcAAA(data, stats, kyo, sou);
    QByteArray expected;
    if (table == QStringLiteral("all"))
        expected = copyText(stats) + '\n' + copyText(kyo) + '\n' + copyText(sou);
    else if (table == QStringLiteral("stats"))
        expected = copyText(stats);
    else if (table == QStringLiteral("cov"))
        expected = copyText(kyo);
    else if (table == QStringLiteral("corr"))
        expected = copyText(sou);
    else if (table == QStringLiteral("pairs"))
        expected = copyText(*analyzeTable(data, emptyResults()).results.pairs);
    else
        expected = copyText(data);

    QStringList arguments{QStringLiteral("--table=") + table};
    if (tab)
        arguments << QStringLiteral("--tab");
    if (rowLabels)
        arguments << QStringLiteral("--row-labels");
    // The order of the arguments does not matter to the program, as long as no -- stands before an
    // option.
    arguments << fixture(file);
    const Outcome outcome = runAnalyze(arguments, QByteArray(), QString());
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.out, expected);
    QCOMPARE(outcome.exitCode, 0);
}

// With its address space capped at 128 MiB the program cannot hold a 40 MB table and its values; it must
// say so plainly, not call the table too large to read.
void TestCli::outOfMemoryMessage()
{
#if defined(__SANITIZE_ADDRESS__)
    // Skipped rather than failed, since under the sanitizer the cap would stop the program for
    // reasons of its own.
    QSKIP("the address sanitizer needs far more address space than the cap leaves");
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("big.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray rows;
    // One block is 100000 × 9 = 900000 bytes; written 44 times it gives 39.6 million bytes without
    // holding them all here.
    for (int i = 0; i < 100000; ++i)
        rows += "1.5,2.25\n";
    QVERIFY(file.write("x,y\n") == 4);
    for (int k = 0; k < 44; ++k)
        QCOMPARE(file.write(rows), rows.size());
    // Flushes what QFile still buffers; the child would otherwise read a shortened file.
    file.close();

    QProcess process;
    // Runs in the child between fork and exec, so the cap of 128 × 2^20 bytes holds for the
    // program and not for the test. Only calls that are allowed after a fork may be made here,
    // which rules out allocating memory.
    process.setChildProcessModifier([] {
        const rlimit limit{rlim_t{128} << 20, rlim_t{128} << 20};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    process.start(QStringLiteral(RILO_ANALYZE_PATH), {path});
    QVERIFY(process.waitForFinished(60000));
    // Tells a reported failure from a death by signal, such as the abort that an uncaught
    // std::bad_alloc would cause.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.readAllStandardError(),
             utf8(u"rilo-analyze: メモリが足りないため、処理を続けられません.\n"));
    QCOMPARE(process.exitCode(), 1);
}

void TestCli::fileNamedInWindowsEncoding()
{
    // "データ.csv" in Windows-31J: not UTF-8, so it reaches the program only as bytes, through a shell.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The directory part is encoded as Qt encodes file names, and the last part is added as raw
    // bytes. The file is then made with open(), because QFile would need the name as a QString.
    const QByteArray name = QFile::encodeName(dir.path()) + "/\x83\x66\x81\x5b\x83\x5e.csv";
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    const QByteArray table = "x,y\n1,2\n3,5\n";
    // The result is kept and checked after close(), because a failing QVERIFY returns at once and
    // would leave the descriptor open.
    const bool written = ::write(fd, table.constData(), std::size_t(table.size())) == ssize_t(table.size());
    ::close(fd);
    QVERIFY(written);
    QProcess process;
    process.setWorkingDirectory(dir.path());
    // The shell gets the name in printf's octal form: \203 is 0x83, f is 0x66, \201 is 0x81, [ is
    // 0x5B and ^ is 0x5E. $0 is the argument after the script, the program's path. The quotes keep
    // [ from being taken as a pattern, and exec puts the program in the shell's place, so the exit
    // code is its own.
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"),
                   QStringLiteral("exec \"$0\" --table=corr \"$(printf '\\203f\\201[\\203^.csv')\""),
                   QStringLiteral(RILO_ANALYZE_PATH)});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(process.readAllStandardOutput(), QByteArray("\ty\nx\t1\n"));
    QCOMPARE(process.exitCode(), 0);
}

// A file whose name ends in .tsv is split at tabs, as the window's Open command splits it.
void TestCli::tsvNamesSplitAtTabs()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray text = "a\tb\n1\t2\n3\t5\n";
    const QByteArray expected =
        runAnalyze({QStringLiteral("--tab"), QStringLiteral("--table=stats")}, text, {}).out;
    // Guards the comparisons below: if the run with --tab failed, expected would be empty, and
    // further failing runs would match it.
    QVERIFY(expected.startsWith("\ta\tb\n"));
    // A name that is nothing but the ending, one in capitals, and one where only the last of two
    // endings counts.
    for (const QString& name :
         {QStringLiteral(".tsv"), QStringLiteral("x.TSV"), QStringLiteral("x.csv.tsv")}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        QCOMPARE(runAnalyze({QStringLiteral("--table=stats"), name}, {}, dir.path()).out, expected);
    }
}

// On a Japanese system the system's reason for a failure is Japanese too; the numbers stay as they are.
void TestCli::systemTextsInTheUsersLanguage()
{
    QTemporaryDir locales;
    QVERIFY(locales.isValid());
    QProcess make;
    // With a path as its target, localedef writes the locale there and not into the system's
    // directories, so no special rights are needed.
    make.start(QStringLiteral("localedef"),
               {QStringLiteral("-i"), QStringLiteral("ja_JP"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                locales.filePath(QStringLiteral("ja_JP.UTF-8"))});
    // A localedef that is not installed never starts, and waitForFinished then returns false, so
    // that case is skipped too.
    if (!make.waitForFinished(60000) || make.exitStatus() != QProcess::NormalExit || make.exitCode() != 0)
        QSKIP("no Japanese locale can be made here (localedef or its sources missing)");

    // Like runAnalyze, but with a chosen locale. It reports no exit code; a run that fails shows
    // in the texts.
    const auto runIn = [&](const QString& language, const QStringList& arguments, const QByteArray& input,
                           const QString& characters = QString()) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LC_ALL would override both LANG and LC_CTYPE, and LANGUAGE would override the language
        // of messages, so neither may be inherited.
        environment.remove(QStringLiteral("LC_ALL"));
        environment.remove(QStringLiteral("LANGUAGE"));
        environment.insert(QStringLiteral("LOCPATH"), locales.path());
        environment.insert(QStringLiteral("LANG"), language);
        // Sets the character set apart from the language, which is how the program meets Japanese
        // messages in a locale that is not UTF-8.
        if (!characters.isEmpty())
            environment.insert(QStringLiteral("LC_CTYPE"), characters);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(RILO_ANALYZE_PATH), arguments);
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(60000);
        return std::pair{process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
    };
    // The Japanese letters in the name must come through unchanged in both locales, whatever
    // language the reason is in.
    const QString missing = QDir(locales.path()).filePath(QStringLiteral("ない.csv"));
    const auto [noOut, japanese] = runIn(QStringLiteral("ja_JP.UTF-8"), {missing}, {});
    QVERIFY(noOut.isEmpty());
    // The Japanese reason comes from the C library's own message catalogue, which localedef does
    // not make, so it has to be installed on the system.
    QCOMPARE(japanese,
             QStringLiteral(
                 "rilo-analyze: ファイル %1 は開けません。 そのようなファイルやディレクトリはありません \n")
                 .arg(missing));
    // Japanese texts in a locale whose characters are not UTF-8 would come out garbled: English then.
    QCOMPARE(
        runIn(QStringLiteral("ja_JP.UTF-8"), {missing}, {}, QStringLiteral("C")).second,
        QStringLiteral("rilo-analyze: ファイル %1 は開けません。 No such file or directory \n").arg(missing));
    const QByteArray table = "x,y\n1.5,2\n2.25,3.5\n4,1\n";
    QCOMPARE(runIn(QStringLiteral("ja_JP.UTF-8"), {}, table).first,
             runIn(QStringLiteral("C"), {}, table).first);
}

// Runs without a graphical application object, so no display is needed. The include below brings
// in moc's code for TestCli, needed because a class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
