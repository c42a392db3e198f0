#include "table/TextGrid.h"

#include "core/Failure.h"
#include "table/TextReading.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace rilo {

namespace {

// The written buffer starts with the error marker, so that validation can point every bad cell at one copy.
constexpr TextGrid::Slice kErrorSlice{TextGrid::kWrittenBit,
                                      static_cast<std::uint32_t>(TextGrid::kErrorMarker.size())};
// 2^28 cells: 2 GiB of slices, beyond what a desktop table of this kind needs.
constexpr std::size_t kMaxCells = std::size_t{1} << 28;

constexpr std::string_view kRowLabelPrefix = "\xE8\xA1\x8C"; // 行

void checkCellCount(int cols, int rows)
{
    if (cols < 0 || rows < 0 || static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows) > kMaxCells)
        throw Failure(messages::tableTooLarge());
}

int decimalDigits(int n)
{
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

// Where the label of row r starts in the text of all labels from row 1 on: every label is the prefix
// and the decimal digits, so the rows of each digit count take a known share.
std::size_t labelOffset(int row)
{
    std::size_t offset = 0;
    long long first = 1;
    for (int digits = 1;; ++digits) {
        const long long next = first * 10;
        const std::size_t width = kRowLabelPrefix.size() + static_cast<std::size_t>(digits);
        if (row < next)
            return offset + static_cast<std::size_t>(row - first) * width;
        offset += static_cast<std::size_t>(next - first) * width;
        first = next;
    }
}

} // namespace

std::string_view automaticRowLabel(int row, std::string& out)
{
    out.assign(kRowLabelPrefix);
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, row);
    out.append(digits, result.ptr);
    return out;
}

AutomaticLabelText& AutomaticLabelText::operator=(const AutomaticLabelText&)
{
    clear();
    return *this;
}

std::string_view AutomaticLabelText::label(int row, int rows) const
{
    const char* text = m_text.load(std::memory_order_acquire);
    if (!text) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        text = m_text.load(std::memory_order_relaxed);
        if (!text) {
            m_storage.reserve(labelOffset(rows));
            std::string scratch;
            for (int r = 1; r < rows; ++r)
                m_storage.append(automaticRowLabel(r, scratch));
            text = m_storage.data();
            m_text.store(text, std::memory_order_release);
        }
    }
    return std::string_view(text + labelOffset(row),
                            kRowLabelPrefix.size() + static_cast<std::size_t>(decimalDigits(row)));
}

void AutomaticLabelText::clear()
{
    m_text.store(nullptr, std::memory_order_relaxed);
    std::string().swap(m_storage);
}

std::size_t AutomaticLabelText::memoryBytes() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_storage.capacity();
}

TextGrid::TextGrid() : TextGrid(1, 1) {}

TextGrid::TextGrid(int colCount, int rowCount) : m_written(kErrorMarker)
{
    relayout(colCount, rowCount);
}

TextGrid TextGrid::fromPool(std::string pool, int cols, int rows)
{
    TextGrid grid(0, 0);
    if (pool.size() > kMaxPoolBytes)
        throw Failure(messages::tableTooLarge());
    grid.m_pool = std::move(pool);
    grid.relayout(cols, rows);
    return grid;
}

void TextGrid::setColCount(int cols)
{
    relayout(cols, m_rows);
}

void TextGrid::setRowCount(int rows)
{
    relayout(m_cols, rows);
}

void TextGrid::resize(int cols, int rows)
{
    relayout(cols, rows);
}

void TextGrid::relayout(int cols, int rows)
{
    checkCellCount(cols, rows);
    if ((cols > m_cols || rows > m_rows) && cols > 1 && rows > 1)
        m_validated = false;
    m_autoLabelRows = cols > 0 ? std::min(m_autoLabelRows, rows) : 0;
    m_autoLabels.clear();

    const std::size_t ucols = static_cast<std::size_t>(cols);
    if (cols == m_cols) {
        // Rows that stay keep their form; new rows are general rows of empty cells.
        const int keepRows = std::min(rows, m_rows);
        m_rowBase.resize(static_cast<std::size_t>(rows));
        const std::size_t firstNew = ucols == 0 ? 0 : m_general.size() / ucols;
        for (int r = keepRows; r < rows; ++r)
            m_rowBase[static_cast<std::size_t>(r)] =
                kGeneralRow | static_cast<std::uint32_t>(firstNew + static_cast<std::size_t>(r - keepRows));
        if (rows > keepRows)
            m_general.resize(m_general.size() + ucols * static_cast<std::size_t>(rows - keepRows));
        m_rows = rows;
        return;
    }
    BigArray<std::uint32_t> rowBase(static_cast<std::size_t>(rows));
    // Another width: every row becomes general.
    std::vector<Slice> general(ucols * static_cast<std::size_t>(rows));
    const int keepCols = std::min(cols, m_cols);
    const int keepRows = std::min(rows, m_rows);
    for (int r = 0; r < rows; ++r) {
        rowBase[static_cast<std::size_t>(r)] = kGeneralRow | static_cast<std::uint32_t>(r);
        if (r < keepRows)
            for (int c = 0; c < keepCols; ++c)
                general[static_cast<std::size_t>(r) * ucols + static_cast<std::size_t>(c)] = slice(c, r);
    }
    m_general = std::move(general);
    m_rowBase = std::move(rowBase);
    m_ends = BigArray<std::uint16_t>();
    m_cols = cols;
    m_rows = rows;
}

TextGrid::Slice TextGrid::slice(int col, int row) const
{
    const std::uint32_t base = m_rowBase[static_cast<std::size_t>(row)];
    if (base & kGeneralRow)
        return m_general[generalIndex(base, col)];
    const std::size_t i = index(col, row);
    const std::uint32_t end = m_ends[i] & kEndMask;
    const std::uint32_t begin = col == 0 ? 0 : (m_ends[i - 1] & kEndMask) + 1u;
    // A marked cell of a compact row still ends where its text did.
    const std::uint32_t marked = (m_ends[i] & kErrorBit) ? kMarkedBit : 0u;
    if (end == begin)
        return Slice{kWrittenBit, marked};
    return Slice{base + begin, (end - begin) | marked};
}

std::optional<std::string_view> TextGrid::originalText(int col, int row, std::string&) const
{
    if (!isErrorMarker(col, row))
        return std::nullopt;
    const Slice s = slice(col, row);
    if (!(s.length & kMarkedBit))
        return std::nullopt;
    return std::string_view(data(s), s.length & ~kMarkedBit);
}

void TextGrid::makeRowGeneral(int row)
{
    std::uint32_t& base = m_rowBase[static_cast<std::size_t>(row)];
    if (base & kGeneralRow)
        return;
    const std::size_t first = m_general.size();
    m_general.resize(first + static_cast<std::size_t>(m_cols));
    for (int c = 0; c < m_cols; ++c)
        m_general[first + static_cast<std::size_t>(c)] = slice(c, row);
    base = kGeneralRow | static_cast<std::uint32_t>(first / static_cast<std::size_t>(m_cols));
}

void TextGrid::writeOutAutomaticLabels()
{
    const int rows = m_autoLabelRows;
    m_autoLabelRows = 0;
    m_autoLabels.clear();
    std::string scratch;
    for (int r = 1; r < rows; ++r)
        setCell(0, r, automaticRowLabel(r, scratch));
}

void TextGrid::noteWrite(int col, int row)
{
    if (isAutomaticLabel(col, row))
        writeOutAutomaticLabels();
    if (col > 0 && row > 0)
        m_validated = false;
    makeRowGeneral(row);
}

void TextGrid::setAutomaticRowLabels()
{
    m_autoLabels.clear();
    m_autoLabelRows = m_cols > 0 ? m_rows : 0;
}

std::string_view TextGrid::cellText(int col, int row, std::string& scratch) const
{
    if (isAutomaticLabel(col, row))
        return automaticRowLabel(row, scratch);
    return cellUtf8(col, row);
}

QString TextGrid::cell(int col, int row) const
{
    std::string scratch;
    return fromGridText(cellText(col, row, scratch));
}

TextGrid::Slice TextGrid::append(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    if (utf8.size() >= kWrittenBit - m_written.size())
        throw Failure(messages::tableTooLarge());
    const Slice s{static_cast<std::uint32_t>(m_written.size()) | kWrittenBit,
                  static_cast<std::uint32_t>(utf8.size())};
    m_written.append(utf8);
    return s;
}

void TextGrid::setSlice(int col, int row, Slice slice)
{
    noteWrite(col, row);
    m_general[generalIndex(m_rowBase[static_cast<std::size_t>(row)], col)] = slice;
}

void TextGrid::setCell(int col, int row, std::string_view utf8)
{
    if (utf8 == kErrorMarker) {
        setErrorMarker(col, row);
        return;
    }
    // Appended before anything else changes: the text may be a view of this grid's own buffers.
    const Slice s = append(utf8);
    noteWrite(col, row);
    m_general[generalIndex(m_rowBase[static_cast<std::size_t>(row)], col)] = s;
}

void TextGrid::setCell(int col, int row, const QString& text)
{
    setCell(col, row, toGridText(text));
}

void TextGrid::setErrorMarker(int col, int row)
{
    if (isAutomaticLabel(col, row))
        writeOutAutomaticLabels();
    const std::uint32_t base = m_rowBase[static_cast<std::size_t>(row)];
    if (base & kGeneralRow) {
        // The text the marker replaces is kept beneath it.
        Slice& s = m_general[generalIndex(base, col)];
        s.length |= kMarkedBit;
    } else {
        m_ends[index(col, row)] |= kErrorBit;
    }
}

void TextGrid::compact()
{
    std::string written(kErrorMarker);
    std::vector<Slice> general;
    const std::size_t ucols = static_cast<std::size_t>(m_cols);
    for (int r = 0; r < m_rows; ++r) {
        std::uint32_t& base = m_rowBase[static_cast<std::size_t>(r)];
        if (!(base & kGeneralRow))
            continue;
        const std::size_t from = generalIndex(base, 0);
        base = kGeneralRow | static_cast<std::uint32_t>(ucols == 0 ? 0 : general.size() / ucols);
        for (std::size_t c = 0; c < ucols; ++c) {
            Slice s = m_general[from + c];
            if ((s.offset & kWrittenBit) && (s.length & ~kMarkedBit) != 0 && s.offset != kErrorSlice.offset) {
                const char* text = data(s);
                s.offset = static_cast<std::uint32_t>(written.size()) | kWrittenBit;
                written.append(text, s.length & ~kMarkedBit);
            }
            general.push_back(s);
        }
    }
    m_written = std::move(written);
    m_general = std::move(general);
}

std::size_t TextGrid::memoryBytes() const
{
    return m_pool.capacity() + m_written.capacity() + m_general.capacity() * sizeof(Slice) +
           m_rowBase.memoryBytes() + m_ends.memoryBytes() + m_autoLabels.memoryBytes();
}

std::string toGridText(QStringView text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    const char16_t* p = text.utf16();
    const char16_t* end = p + text.size();
    while (p < end) {
        char32_t u = *p++;
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        if (u >= 0xD800 && u < 0xDC00 && p < end && *p >= 0xDC00 && *p < 0xE000)
            u = 0x10000 + ((u - 0xD800) << 10) + (*p++ - 0xDC00);
        if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        } else if (u < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (u >> 18)));
            out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        }
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
    return out;
}

QString shortenedGridText(std::string_view utf8, qsizetype maxCharacters)
{
    // A character takes at most four bytes, so this many are enough to tell whether there are more.
    const std::size_t enough = 4 * static_cast<std::size_t>(std::max<qsizetype>(0, maxCharacters)) + 4;
    if (utf8.size() <= enough)
        return shortenedText(fromGridText(utf8), maxCharacters);
    // Cut at a character's start: at least enough - 3 bytes of whole characters are left, which is
    // more than maxCharacters of them, so the text is shortened.
    std::size_t cut = enough;
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    return shortenedText(fromGridText(utf8.substr(0, cut)), maxCharacters);
}

QString fromGridText(std::string_view utf8)
{
    // Never more UTF-16 units than bytes: written in place, then cut to length (a copy of ten million
    // cells went from 0.66 s to a fraction of that against appending unit by unit).
    QString out(static_cast<qsizetype>(utf8.size()), Qt::Uninitialized);
    char16_t* q = reinterpret_cast<char16_t*>(out.data());
    char16_t* const start = q;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    // The grid only ever holds text produced by toGridText or a validated decoder, so the
    // lead byte says how many continuation bytes follow; a cut sequence is read as far as it goes.
    while (p < end) {
        const unsigned char b = *p++;
        if (b < 0x80) {
            *q++ = char16_t(b);
            continue;
        }
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        char32_t u = b & (0x3F >> extra);
        while (extra-- > 0 && p < end)
            u = (u << 6) | (*p++ & 0x3F);
        if (u >= 0x10000) {
            *q++ = static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10));
            *q++ = static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF));
        } else {
            *q++ = static_cast<char16_t>(u);
        }
    }
    out.resize(q - start);
    return out;
}

std::string toValidUtf8(std::string text)
{
    if (isValidUtf8(text))
        return text;
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        // The longest valid sequence from here, if any: found by asking the checker about growing
        // prefixes of at most four bytes.
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(text[i++]);
            continue;
        }
        const std::size_t width = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (width > 1 && i + width <= n && isValidUtf8(std::string_view(text).substr(i, width))) {
            out.append(text, i, width);
            i += width;
            continue;
        }
        // One U+FFFD for the lead byte and the continuation bytes that follow it, so that an encoded
        // surrogate (three bytes) becomes one replacement character.
        out.append(kReplacement);
        ++i;
        std::size_t k = 1;
        while (i < n && k < width && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
            ++i;
            ++k;
        }
    }
    return out;
}

} // namespace rilo
