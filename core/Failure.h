#pragma once

#include <QString>

#include <exception>

namespace rilo {

// The one exception type of the program: it carries the message the user sees in the error box.
class Failure final : public std::exception
{
public:
    explicit Failure(QString message);
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override;

private:
    QString m_message;
    QByteArray m_utf8;
};

// The error box adds a full stop unless the message already ends in '.' or a character below it
// (',', '-', ')', a space): this is the text the box and the command line show.
QString errorBoxText(const QString& message);

// The title of the error box: the program file's name without its folder, cut at its first '.',
// every character after the first in lower case ("RILO.bin" gives "Rilo").
QString applicationTitleFromPath(const QString& programPath);

// Message texts shared by more than one subsystem.
namespace messages {
QString encodingError();
QString fileOpenError(const QString& fullPath, const QString& systemText);
QString conversionError(const QString& text);
QString overflowError();
QString tableTooLarge();
QString outOfMemory();
} // namespace messages

} // namespace rilo
