#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rilo {

class Progress;

// The most bytes of input a table can be made of (the pool limit of TextGrid). Reading stops one byte
// after it, so that a device or a growing file never costs more than that.
inline constexpr std::size_t kMaxInputBytes = 0x7FFFFFFF;

// Reads the whole file, at most maxBytes of it: a longer one (a regular file whose size says so at once,
// a device, a file that grows while read) throws Failure with the too-large message. Throws Failure with
// the file-open error when it cannot be opened or read, and Cancelled when progress is cancelled
// meanwhile. A FIFO or a device is waited on in short slices, so the wait can be cancelled; a FIFO
// without a writer yet is waited on until one writes and closes it, not read as an empty file.
std::string readFileBytes(const QString& path, Progress* progress = nullptr,
                          std::size_t maxBytes = kMaxInputBytes);
// The same for a name as the system spells it: one that is not valid UTF-8 (a file named in Windows-31J)
// would not survive the way through a QString. Messages show the name as far as it can be shown.
std::string readFileBytes(const QByteArray& nativePath, Progress* progress = nullptr,
                          std::size_t maxBytes = kMaxInputBytes);

// The same for an open descriptor (standard input), read from where it stands to its end; its flags are
// left as they are. Errors name the input "-".
std::string readStreamBytes(int fd, Progress* progress = nullptr, std::size_t maxBytes = kMaxInputBytes);

// Decodes file bytes into grid text (UTF-8): a UTF-8 mark (strict: invalid bytes throw the encoding
// error), a UTF-16 LE or BE mark (pairs of bytes, an odd last byte ignored; a single byte after the
// mark throws), otherwise UTF-8 when the bytes are valid UTF-8 and Windows-31J when they are not.
// The bytes are taken over, so that a valid UTF-8 file costs no copy.
std::string decodeFileBytes(std::string bytes);

// Windows-31J bytes into grid text, in pieces of about pieceBytes (each decoder call is bounded; the
// result is the same whatever the size).
constexpr std::size_t kWindows31JPiece = std::size_t(16) << 20;
std::string decodeWindows31J(std::string_view bytes, std::size_t pieceBytes = kWindows31JPiece);

// The field delimiter a file's name asks for: a tab for a name ending in ".tsv" (in any case, ".tsv"
// itself too), else a comma.
char delimiterForFileName(std::string_view path);

// readFileBytes then decodeFileBytes.
std::string readTextFile(const QString& path, Progress* progress = nullptr);

bool isValidUtf8(std::string_view bytes);

// The text up to its first NUL, which ends the whole text.
std::string_view untilNul(std::string_view text);

// Lines end at CR, LF or CR LF; a break at the very end starts no further line; NUL ends the text.
std::vector<std::string_view> splitLines(std::string_view text);

// One field as the splitter finds it: a slice of the line, and whether it was quoted with doubled
// quotation marks inside, which then still have to be collapsed (see unquoteField).
struct FieldSpan
{
    std::size_t begin = 0;
    std::size_t end = 0;
    bool hasDoubledQuotes = false;
};

// Calls onField for each field of the line, in order; an empty line has no fields.
void scanFields(std::string_view line, char delimiter, const std::function<void(const FieldSpan&)>& onField);
std::vector<std::string> splitFields(std::string_view line, char delimiter);
std::string unquoteField(std::string_view quotedInside);

// Removes every leading and trailing character whose code is U+0020 or below.
std::string_view trimField(std::string_view field);

} // namespace rilo
