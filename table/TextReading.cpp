#include "table/TextReading.h"

#include "core/Failure.h"
#include "core/Parallel.h"
#include "core/Progress.h"
#include "table/BigBuffer.h"
#include "table/FieldScan.h"
#include "table/TextGrid.h"

#include <QChar>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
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

QStringDecoder windows31JDecoder()
{
    QStringDecoder decoder("windows-31j");
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Latin1);
    return decoder;
}

} // namespace

// One decoder call must stay well below ICU's limit of 2^30 UTF-16 units for one conversion: past it
// Qt returns nothing and reports no error, and a file of 512 MiB or more read as an empty table. Pieces
// end after a byte below 0x40, which is a character of its own in Windows-31J (neither a lead byte nor
// a trail byte), so that each decodes alone; they are decoded a round at a time on the workers, and a
// round's texts are appended in order, so that little more than the result is held at once.
std::string decodeWindows31J(std::string_view bytes, std::size_t pieceBytes)
{
    pieceBytes = std::max<std::size_t>(1, pieceBytes);
    std::vector<std::size_t> ends;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = std::min(bytes.size(), at + pieceBytes);
        std::size_t cut = end;
        while (cut > at && static_cast<unsigned char>(bytes[cut - 1]) >= 0x40)
            --cut;
        if (cut > at) {
            end = end == bytes.size() ? end : cut;
        } else {
            // No such byte in the whole piece: it goes on to the next one (or to the end).
            while (end < bytes.size() && static_cast<unsigned char>(bytes[end - 1]) >= 0x40)
                ++end;
        }
        ends.push_back(end);
        at = end;
    }

    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    const std::size_t round = std::max<std::size_t>(1, workerCount());
    std::vector<std::string> texts(std::min(round, ends.size()));
    for (std::size_t first = 0; first < ends.size(); first += round) {
        const std::size_t count = std::min(round, ends.size() - first);
        parallelFor(count, pieceBytes, [&](std::size_t b, std::size_t e) {
            QStringDecoder decoder = windows31JDecoder();
            for (std::size_t k = b; k < e; ++k) {
                const std::size_t from = first + k == 0 ? 0 : ends[first + k - 1];
                const std::size_t to = ends[first + k];
                const QString text =
                    decoder.decode(QByteArrayView(bytes.data() + from, static_cast<qsizetype>(to - from)));
                texts[k] = toGridText(text);
            }
        });
        for (std::size_t k = 0; k < count; ++k) {
            out += texts[k];
            std::string().swap(texts[k]);
        }
    }
    return out;
}

namespace {

// How long one wait for input lasts before cancellation is looked at again.
constexpr int kWaitSliceMs = 20;

// Closes the descriptor on every way out.
class Descriptor final
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// The bytes read so far, in blocks that are never reallocated (growing one string by doubling would
// hold the old and the new copy at once); joined at the end, which costs nothing for a single block.
class ByteBlocks final
{
public:
    explicit ByteBlocks(std::size_t firstBlock) : m_nextBlock(std::max<std::size_t>(firstBlock, 1)) {}

    // For input whose size is known to fit the first block: has the kernel make the block's next pages
    // ready on every core (see populateInParallel) before the reads fill them, a stretch at a time so
    // that a cancel is seen in between. The first block is made here if need be.
    void prepareAhead(std::size_t upcoming)
    {
        constexpr std::size_t kStretch = std::size_t{64} << 20;
        if (m_blocks.empty())
            startBlock();
        if (m_blocks.size() != 1)
            return;
        std::string& block = m_blocks.front();
        if (block.size() + upcoming <= m_prepared || m_prepared >= block.capacity())
            return;
        const std::size_t until = std::min(block.capacity(), std::max(m_prepared, block.size()) + kStretch);
        populateInParallel(block.data() + m_prepared, until - m_prepared);
        m_prepared = until;
    }

    void append(const char* bytes, std::size_t n)
    {
        while (n > 0) {
            if (m_blocks.empty() || m_blocks.back().size() == m_blocks.back().capacity())
                startBlock();
            std::string& block = m_blocks.back();
            const std::size_t take = std::min(n, block.capacity() - block.size());
            block.append(bytes, take);
            bytes += take;
            n -= take;
            m_total += take;
        }
    }

    std::size_t total() const { return m_total; }

    std::string join()
    {
        if (m_blocks.empty())
            return {};
        if (m_blocks.size() == 1)
            return std::move(m_blocks.front());
        std::string out;
        out.reserve(m_total);
        for (std::string& block : m_blocks) {
            out.append(block);
            std::string().swap(block);
        }
        return out;
    }

private:
    void startBlock()
    {
        m_blocks.emplace_back();
        m_blocks.back().reserve(m_nextBlock);
        m_nextBlock = std::min<std::size_t>(m_nextBlock * 2, std::size_t{256} << 20);
    }

    std::vector<std::string> m_blocks;
    std::size_t m_nextBlock;
    std::size_t m_total = 0;
    // Bytes of the first block whose pages are made ready.
    std::size_t m_prepared = 0;
};

// Waits until fd has input or an end to report, looking at cancellation between short waits.
void waitForInput(int fd, const Progress* progress)
{
    while (true) {
        checkpoint(progress);
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, kWaitSliceMs);
        if (rc > 0)
            return;
        if (rc < 0 && errno != EINTR && errno != EAGAIN)
            return; // the read that follows reports the error
    }
}

// Reads fd to its end, at most maxBytes. A regular file is read straight on; anything else (a FIFO, a
// pipe, a device) is read only when poll says it has input, so no read ever blocks. For a FIFO opened
// without a writer, poll reports nothing until a writer comes (Linux reports the hang-up only once a
// writer has been there), which is what makes it wait for one rather than end at once.
std::string readAll(int fd, const QString& name, Progress* progress, std::size_t maxBytes)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        throw Failure(messages::fileOpenError(name, systemErrorText(errno)));
    if (S_ISDIR(st.st_mode))
        throw Failure(messages::fileOpenError(name, systemErrorText(EISDIR)));
    const bool regular = S_ISREG(st.st_mode);
    std::size_t expected = 0;
    if (regular) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        const off_t left = st.st_size - (at > 0 ? at : 0);
        if (left > 0 && static_cast<std::uint64_t>(left) > maxBytes)
            throw Failure(messages::tableTooLarge());
        expected = left > 0 ? static_cast<std::size_t>(left) : 0;
    }
    beginStage(progress, WorkStage::Reading, expected);
    // One byte more than the size, so that the end is seen without another block.
    ByteBlocks blocks(regular ? std::min(expected, maxBytes) + 1 : std::size_t{4} << 20);
    static constexpr std::size_t kBuffer = std::size_t{1} << 17;
    const std::unique_ptr<char[]> buffer(new char[kBuffer]);
    while (true) {
        if (!regular)
            waitForInput(fd, progress);
        const std::size_t want = std::min(kBuffer, maxBytes + 1 - blocks.total());
        if (regular)
            blocks.prepareAhead(want);
        const ssize_t n = ::read(fd, buffer.get(), want);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            throw Failure(messages::fileOpenError(name, systemErrorText(errno)));
        }
        if (n == 0)
            break;
        blocks.append(buffer.get(), static_cast<std::size_t>(n));
        if (blocks.total() > maxBytes)
            throw Failure(messages::tableTooLarge());
        advance(progress, static_cast<std::uint64_t>(n));
    }
    return blocks.join();
}

} // namespace

std::string readFileBytes(const QString& path, Progress* progress, std::size_t maxBytes)
{
    return readFileBytes(QFile::encodeName(path), progress, maxBytes);
}

std::string readFileBytes(const QByteArray& native, Progress* progress, std::size_t maxBytes)
{
    const QString fullPath = QFileInfo(QFile::decodeName(native)).absoluteFilePath();
    // Not blocking: opening a FIFO would otherwise wait for a writer without end.
    const Descriptor fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.fd() < 0)
        throw Failure(messages::fileOpenError(fullPath, systemErrorText(errno)));
    return readAll(fd.fd(), fullPath, progress, maxBytes);
}

std::string readStreamBytes(int fd, Progress* progress, std::size_t maxBytes)
{
    return readAll(fd, QStringLiteral("-"), progress, maxBytes);
}

namespace {

bool isValidUtf8Serial(std::string_view bytes)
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

} // namespace

bool isValidUtf8(std::string_view bytes)
{
    // Large inputs in pieces on several threads, each piece starting at a byte that begins a character
    // (a sequence that is cut, or too long, fails in the piece that holds its lead byte or its tail).
    constexpr std::size_t kPiece = std::size_t{8} << 20;
    if (bytes.size() < 2 * kPiece)
        return isValidUtf8Serial(bytes);
    const std::size_t pieces = bytes.size() / kPiece;
    std::vector<std::size_t> starts(pieces + 1, bytes.size());
    starts[0] = 0;
    for (std::size_t k = 1; k < pieces; ++k) {
        std::size_t at = bytes.size() * k / pieces;
        // Back over at most three continuation bytes to the start of their character.
        for (int back = 0; back < 3 && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80; ++back)
            --at;
        starts[k] = at;
    }
    std::atomic<bool> valid{true};
    parallelFor(pieces, kPiece, [&](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e && valid.load(std::memory_order_relaxed); ++k)
            if (!isValidUtf8Serial(bytes.substr(starts[k], starts[k + 1] - starts[k])))
                valid.store(false, std::memory_order_relaxed);
    });
    return valid.load();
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
    return decodeWindows31J(v, kWindows31JPiece);
}

char delimiterForFileName(std::string_view path)
{
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.size() - dot != 4)
        return ',';
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(name[dot + 1]) == 't' && lower(name[dot + 2]) == 's' && lower(name[dot + 3]) == 'v' ? '\t'
                                                                                                     : ',';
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
