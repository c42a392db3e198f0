#pragma once

#include <QString>
#include <QStringList>

namespace rilo {

// What the window program's command line asks for: the window, with or without a file to open
// first, or only one of the texts below.
struct StartRequest
{
    enum class Kind { Window, Help, Version, BadUsage };

    Kind kind = Kind::Window;
    // Empty unless a file is to be opened.
    QString file;
};

// Reads the arguments after the program's name. "--help" or "--version" anywhere before "--" wins
// over everything else, so they can be answered before the window system is reached; every other
// argument starting with '-' is bad usage, and so is a second file.
StartRequest parseCommandLine(const QStringList& arguments);

// The texts printed for "--help" (and, on standard error, for bad usage) and for "--version".
QString usageText();
QString versionText();

// The release number alone, as the About box shows it.
QString versionNumber();

} // namespace rilo
