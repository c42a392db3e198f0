// rilo-analyze: the analysis of the main window for batch use, from a file or standard input.

#include "analysis/GridText.h"
#include "core/Failure.h"
#include "core/Version.h"
#include "core/Workbook.h"
#include "table/TextGrid.h"
#include "table/TextReading.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include <langinfo.h>
#include <unistd.h>

namespace {

constexpr std::string_view kUsage = "usage: rilo-analyze [--tab] [--no-header] [--row-labels] "
                                    "[--table=all|stats|cov|corr|pairs|data] [FILE|-]\n"
                                    "       rilo-analyze --help | --version\n";

enum class Table { All, Stats, Cov, Corr, Pairs, Data };

// What the command line asks for.
struct Arguments
{
    bool tab = false;
    rilo::ImportOptions options;
    Table table = Table::All;
    std::string file = "-";
};

enum class Parsed { Run, Help, Version, BadUsage };

Parsed parseArguments(int argc, char** argv, Arguments& args)
{
    bool haveFile = false;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const bool option = !onlyFiles && a.size() > 1 && a[0] == '-';
        if (!option) {
            if (haveFile)
                return Parsed::BadUsage;
            args.file = std::string(a);
            haveFile = true;
        } else if (a == "--") {
            onlyFiles = true;
        } else if (a == "--help") {
            return Parsed::Help;
        } else if (a == "--version") {
            return Parsed::Version;
        } else if (a == "--tab") {
            args.tab = true;
        } else if (a == "--no-header") {
            args.options.firstLineHoldsLabels = false;
        } else if (a == "--row-labels") {
            args.options.firstFieldHoldsLabels = true;
        } else if (a.starts_with("--table=")) {
            const std::string_view t = a.substr(std::string_view("--table=").size());
            if (t == "all")
                args.table = Table::All;
            else if (t == "stats")
                args.table = Table::Stats;
            else if (t == "cov")
                args.table = Table::Cov;
            else if (t == "corr")
                args.table = Table::Corr;
            else if (t == "pairs")
                args.table = Table::Pairs;
            else if (t == "data")
                args.table = Table::Data;
            else
                return Parsed::BadUsage;
        } else {
            return Parsed::BadUsage;
        }
    }
    return Parsed::Run;
}

QString systemErrorText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// False when the text could not be written whole (a full disk, a closed pipe with SIGPIPE ignored).
bool writeAll(int fd, std::string_view text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void reportError(const QString& message)
{
    writeAll(STDERR_FILENO,
             rilo::toValidUtf8("rilo-analyze: " + rilo::toGridText(rilo::errorBoxText(message)) + '\n'));
}

// The grids as the window's copy command gives them, but every row ending in a line feed, and one empty
// line between grids.
std::string outputText(const rilo::Workbook& book, Table table)
{
    std::string out;
    const rilo::AnalysisResults& results = book.results();
    switch (table) {
    case Table::Data:
        rilo::appendGridText(*book.table(), "\n", true, out);
        break;
    case Table::Stats:
        rilo::appendGridText(*results.statistics, "\n", true, out);
        break;
    case Table::Cov:
        rilo::appendGridText(*results.covariance, "\n", true, out);
        break;
    case Table::Corr:
        rilo::appendGridText(*results.correlation, "\n", true, out);
        break;
    case Table::Pairs:
        rilo::appendGridText(*results.pairs, "\n", true, out);
        break;
    case Table::All:
        rilo::appendGridText(*results.statistics, "\n", true, out);
        out.push_back('\n');
        rilo::appendGridText(*results.covariance, "\n", true, out);
        out.push_back('\n');
        rilo::appendGridText(*results.correlation, "\n", true, out);
        break;
    }
    return out;
}

int run(const Arguments& args)
{
    rilo::Workbook book;
    // The list of pairs is made only when it is printed.
    book.setPairListWanted(args.table == Table::Pairs);
    // As the window's Open command splits a file.
    const char delimiter = args.tab ? '\t' : rilo::delimiterForFileName(args.file);
    if (args.file == "-")
        book.openBytes(rilo::readStreamBytes(STDIN_FILENO), delimiter, args.options);
    else
        // Read by the name's own bytes: a name in Windows-31J does not survive being made a QString.
        book.openBytes(rilo::readFileBytes(QByteArray(args.file.c_str())), delimiter, args.options);
    // The data table is printed as the Analyze command would leave it: validated.
    if (args.table == Table::Data)
        book.validate();
    else
        book.analyze();

    const std::string out = rilo::toValidUtf8(outputText(book, args.table));
    if (!writeAll(STDOUT_FILENO, out)) {
        reportError(systemErrorText(errno));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The system's own words in messages (why a file cannot be opened) in the user's language, as the
    // window gives them; nothing the program prints of its own depends on the locale.
    std::setlocale(LC_ALL, "");
    // The texts are read as UTF-8; in a locale of another character set they stay in English.
    if (std::string_view(nl_langinfo(CODESET)) != "UTF-8")
        std::setlocale(LC_MESSAGES, "C");
    Arguments args;
    switch (parseArguments(argc, argv, args)) {
    case Parsed::Help:
        return writeAll(STDOUT_FILENO, kUsage) ? 0 : 1;
    case Parsed::Version:
        return writeAll(STDOUT_FILENO, "rilo-analyze " + std::string(rilo::kVersion) + '\n') ? 0 : 1;
    case Parsed::BadUsage:
        writeAll(STDERR_FILENO, kUsage);
        return 2;
    case Parsed::Run:
        break;
    }
    try {
        return run(args);
    } catch (const rilo::Failure& failure) {
        reportError(failure.message());
    } catch (const std::bad_alloc&) {
        reportError(rilo::messages::outOfMemory());
    }
    return 1;
}
