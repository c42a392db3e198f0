/*
 * Turns the program's arguments into a StartRequest and supplies the usage and version texts.
 */
#include "app/CommandLine.h"

#include "core/Version.h"

namespace rilo {

StartRequest parseCommandLine(const QStringList& arguments)
{
    StartRequest request;
    bool onlyFiles = false;
    bool bad = false;
    for (const QString& a : arguments) {
        if (onlyFiles || !a.startsWith(u'-')) {
            // Bad usage is noted but the scan goes on, because a later --help or --version still
            // wins: 'a b --help' gives Help.
            bad = bad || !request.file.isEmpty();
            request.file = a;
        } else if (a == QStringLiteral("--")) {
            // From here on a leading '-' is part of a file name, so '-- -x' opens -x.
            onlyFiles = true;
        } else if (a == QStringLiteral("--help")) {
            return {StartRequest::Kind::Help, {}};
        } else if (a == QStringLiteral("--version")) {
            return {StartRequest::Kind::Version, {}};
        } else {
            bad = true;
        }
    }
    if (bad)
        return {StartRequest::Kind::BadUsage, {}};
    return request;
}

QString usageText()
{
    return QStringLiteral("usage: rilo [FILE]\n"
                          "       rilo --help | --version\n");
}

QString versionText()
{
    return QStringLiteral("rilo ") + versionNumber() + u'\n';
}

QString versionNumber()
{
    return QString::fromUtf8(kVersion.data(), static_cast<qsizetype>(kVersion.size()));
}

} // namespace rilo
