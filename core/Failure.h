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

// The first maxCharacters characters of text and then "…" when it has more; a character is a code point,
// so a surrogate pair is never cut (an unpaired surrogate counts as one). Messages and views show a
// cell this way, since a cell may hold megabytes.
QString shortenedText(const QString& text, qsizetype maxCharacters);

// Message texts shared by more than one subsystem.
namespace messages {
QString encodingError();
QString fileOpenError(const QString& fullPath, const QString& systemText);
// Quotes at most the first 100 characters of the cell.
QString conversionError(const QString& text);
QString overflowError();
// The input is larger than a table can hold (read, decoded or laid out).
QString tableTooLarge();
// The table was read but has more variables than the analysis can take.
QString tableTooWide(int maxColumns);
// Any other shortage of memory.
QString outOfMemory();
} // namespace messages

} // namespace rilo
