#include "table/TextReading.h"

#include "core/Failure.h"
#include "core/Progress.h"
#include "table/FieldScan.h"
#include "table/TextGrid.h"

#include <QChar>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rilo {

namespace {

QString systemErrorText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Appends code unit or code point u in the grid's form (a lone surrogate keeps its three-byte form).
void appendCodePoint(std::string& out, char32_t u)
{
    if (u < 0x80) {
        out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (u >> 12)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (u >> 18)));
        out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
}

std::string decodeUtf16(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [&](std::size_t i) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[2 * i]);
        const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (std::size_t i = 0; i < units; ++i) {
        char32_t u = unitAt(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            const char16_t lo = unitAt(i + 1);
            if (lo >= 0xDC00 && lo < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        appendCodePoint(out, u);
    }
    return out;
}

std::string decodeWindows31J(std::string_view bytes)
{
    QStringDecoder decoder("windows-31j");
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Latin1);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return toGridText(text);
}

} // namespace

std::string readFileBytes(const QString& path, Progress* progress)
{
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Failure(messages::fileOpenError(fullPath, systemErrorText(errno)));
    std::string bytes;
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw Failure(messages::fileOpenError(fullPath, systemErrorText(EISDIR)));
    }
    if (st.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    beginStage(progress, WorkStage::Reading, S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0);
    char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            throw Failure(messages::fileOpenError(fullPath, systemErrorText(err)));
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        try {
            advance(progress, static_cast<std::uint64_t>(n));
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    ::close(fd);
    return bytes;
}

bool isValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        // Most input is ASCII: test eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p >= end)
            break;
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int extra;
        char32_t min;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            min = 0x10000;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        char32_t u = b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const unsigned char c = p[k];
            if ((c & 0xC0) != 0x80)
                return false;
            u = (u << 6) | (c & 0x3F);
        }
        if (u < min || u > 0x10FFFF || (u >= 0xD800 && u < 0xE000))
            return false;
        p += extra + 1;
    }
    return true;
}

std::string decodeFileBytes(std::string bytes)
{
    const std::string_view v(bytes);
    if (v.starts_with("\xEF\xBB\xBF")) {
        if (!isValidUtf8(v.substr(3)))
            throw Failure(messages::encodingError());
        bytes.erase(0, 3);
        return bytes;
    }
    if (v.starts_with("\xFF\xFE") || v.starts_with("\xFE\xFF")) {
        if (v.size() == 3)
            throw Failure(messages::encodingError());
        return decodeUtf16(v.substr(2), v[0] == '\xFE');
    }
    if (isValidUtf8(v))
        return bytes;
    return decodeWindows31J(v);
}

std::string readTextFile(const QString& path, Progress* progress)
{
    std::string bytes = readFileBytes(path, progress);
    checkpoint(progress);
    return decodeFileBytes(std::move(bytes));
}

std::string_view untilNul(std::string_view text)
{
    const std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    detail::scanLines(untilNul(text), [&](std::string_view line) { lines.push_back(line); });
    return lines;
}

void scanFields(std::string_view line, char delimiter, const std::function<void(const FieldSpan&)>& onField)
{
    detail::scanLineFields(line, delimiter, onField);
}

std::vector<std::string> splitFields(std::string_view line, char delimiter)
{
    std::vector<std::string> fields;
    detail::scanLineFields(line, delimiter, [&](const FieldSpan& f) {
        const std::string_view text = line.substr(f.begin, f.end - f.begin);
        fields.push_back(f.hasDoubledQuotes ? unquoteField(text) : std::string(text));
    });
    return fields;
}

std::string unquoteField(std::string_view quotedInside)
{
    std::string out;
    out.reserve(quotedInside.size());
    for (std::size_t i = 0; i < quotedInside.size(); ++i) {
        out.push_back(quotedInside[i]);
        if (quotedInside[i] == '"' && i + 1 < quotedInside.size() && quotedInside[i + 1] == '"')
            ++i;
    }
    return out;
}

std::string_view trimField(std::string_view field)
{
    std::size_t b = 0;
    std::size_t e = field.size();
    while (b < e && static_cast<unsigned char>(field[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(field[e - 1]) <= 0x20)
        --e;
    return field.substr(b, e - b);
}

namespace detail {

std::size_t skippedAfterDelimiter(std::string_view rest)
{
    const auto* p = reinterpret_cast<const unsigned char*>(rest.data());
    const std::size_t n = rest.size();
    std::size_t pos = 0;
    // An unpaired low surrogate, as the grid keeps it: ED B0..BF xx.
    if (n >= 3 && p[0] == 0xED && p[1] >= 0xB0 && p[1] <= 0xBF)
        pos = 3;
    while (pos < n && p[pos] >= 0x80) {
        char32_t u;
        std::size_t len;
        if (p[pos] >= 0xC0 && p[pos] < 0xE0 && pos + 1 < n) {
            u = ((p[pos] & 0x1Fu) << 6) | (p[pos + 1] & 0x3Fu);
            len = 2;
        } else if (p[pos] >= 0xE0 && p[pos] < 0xF0 && pos + 2 < n) {
            u = ((p[pos] & 0x0Fu) << 12) | ((p[pos + 1] & 0x3Fu) << 6) | (p[pos + 2] & 0x3Fu);
            len = 3;
        } else {
            break;
        }
        if (QChar::category(u) != QChar::Mark_NonSpacing)
            break;
        pos += len;
    }
    return pos;
}

} // namespace detail

} // namespace rilo
