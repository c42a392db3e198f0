#include "analysis/ColumnValues.h"

#include "analysis/NumberText.h"
#include "core/Failure.h"
#include "core/Parallel.h"
#include "core/Progress.h"
#include "table/TextGrid.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <bit>
#include <memory>
#include <mutex>

namespace rilo {

namespace {

constexpr std::size_t kChunkRows = ColumnValues::kChunkRows;
constexpr std::size_t kExtendedWidth = 10;
static_assert(kChunkRows % 64 == 0, "chunks hold whole presence words");
// Sort keys up to 2^62 in magnitude lie at least two units in the last place apart as values, so
// distinct keys never round to the same value.
constexpr std::int64_t kLargestKey = std::int64_t(1) << 62;

bool isModerate(long double value)
{
    const long double magnitude = std::fabs(value);
    return magnitude == 0 || (magnitude >= 0x1p-900L && magnitude <= 0x1p900L);
}

constexpr std::array<std::uint64_t, 20> makeIntegerPowers()
{
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}

constexpr std::array<std::uint64_t, 20> kIntegerPowers = makeIntegerPowers();

template <typename T> void storeIntegers(const std::int64_t* scaled, std::size_t n, unsigned char* slot)
{
    T* out = reinterpret_cast<T*>(slot);
    for (std::size_t j = 0; j < n; ++j)
        out[j] = static_cast<T>(scaled[j]);
}

template <typename T, typename Sink>
void forEachInteger(const unsigned char* bytes, std::size_t first, std::size_t count, int scale, std::size_t row,
                    Sink& sink)
{
    const T* in = reinterpret_cast<const T*>(bytes) + first;
    if (scale == 0) {
        for (std::size_t j = 0; j < count; ++j)
            sink(row + j, static_cast<long double>(in[j]));
    } else {
        const long double divisor = exactPowerOfTen(scale);
        for (std::size_t j = 0; j < count; ++j)
            sink(row + j, static_cast<long double>(in[j]) / divisor);
    }
}

} // namespace

// The cells of one chunk of one variable as parsed, before they are stored: a short decimal as its
// digits, places and sign, any other number as its value.
struct ColumnValues::ChunkCells
{
    static constexpr std::uint8_t kNegative = 0x80;
    static constexpr std::uint8_t kGeneral = 0x40;
    static constexpr std::uint8_t kPlaces = 0x3f;

    // Not initialised: every cell is written before it is read, and the threads that fill them, not
    // the one that makes them, should be the first to touch the pages.
    explicit ChunkCells(std::size_t capacity)
        : digits(new std::uint64_t[capacity]), form(new std::uint8_t[capacity]),
          scaled(new std::int64_t[capacity])
    {}

    std::unique_ptr<std::uint64_t[]> digits;
    std::unique_ptr<std::uint8_t[]> form;
    std::unique_ptr<std::int64_t[]> scaled;
    std::vector<long double> general;
    bool anyGeneral = false;
    int scale = 0;

    long double value(std::size_t j) const
    {
        if (form[j] & kGeneral)
            return general[j];
        ShortDecimal decimal;
        decimal.digits = digits[j];
        decimal.decimals = form[j] & kPlaces;
        decimal.negative = (form[j] & kNegative) != 0;
        return decimal.value();
    }
};

ColumnValues::Chunk ColumnValues::encode(ChunkCells& cells, std::size_t n, unsigned char* slot, bool& moderate)
{
    Chunk chunk;
    if (!cells.anyGeneral) {
        // Integers over one power of ten, when the scaled digits fit 63 bits.
        std::uint64_t largest = 0;
        bool fits = true;
        for (std::size_t j = 0; j < n && fits; ++j) {
            std::uint64_t magnitude = 0;
            const int places = cells.form[j] & ChunkCells::kPlaces;
            fits = !__builtin_mul_overflow(cells.digits[j], kIntegerPowers[std::size_t(cells.scale - places)],
                                           &magnitude) &&
                   magnitude <= std::uint64_t(std::numeric_limits<std::int64_t>::max());
            largest = std::max(largest, magnitude);
            cells.scaled[j] = (cells.form[j] & ChunkCells::kNegative) ? -std::int64_t(magnitude) : std::int64_t(magnitude);
        }
        if (fits) {
            chunk.scale = static_cast<std::uint8_t>(cells.scale);
            chunk.bytes = slot;
            if (largest <= 0x7f) {
                chunk.kind = Kind::Int8;
                storeIntegers<std::int8_t>(cells.scaled.get(), n, slot);
            } else if (largest <= 0x7fff) {
                chunk.kind = Kind::Int16;
                storeIntegers<std::int16_t>(cells.scaled.get(), n, slot);
            } else if (largest <= 0x7fffffff) {
                chunk.kind = Kind::Int32;
                storeIntegers<std::int32_t>(cells.scaled.get(), n, slot);
            } else {
                chunk.kind = Kind::Int64;
                storeIntegers<std::int64_t>(cells.scaled.get(), n, slot);
            }
            return chunk;
        }
    }
    chunk.kind = Kind::Extended;
    // Six spare bytes, so that the last value can be loaded as a whole long double.
    chunk.extended.resize(n * kExtendedWidth + sizeof(long double) - kExtendedWidth);
    chunk.bytes = chunk.extended.data();
    for (std::size_t j = 0; j < n; ++j) {
        const long double v = cells.value(j);
        std::memcpy(chunk.extended.data() + j * kExtendedWidth, &v, kExtendedWidth);
        moderate = moderate && isModerate(v);
    }
    return chunk;
}

std::vector<ColumnValues> ColumnValues::readTable(const TextGrid& data, std::vector<FirstPass>& passes,
                                                  Progress* progress)
{
    const std::size_t variables = data.colCount() > 1 ? std::size_t(data.colCount() - 1) : 0;
    const std::size_t rows = data.rowCount() > 1 ? static_cast<std::size_t>(data.rowCount() - 1) : 0;
    const std::size_t chunks = (rows + kChunkRows - 1) / kChunkRows;
    std::vector<ColumnValues> columns(variables);
    passes.assign(variables, FirstPass());
    for (ColumnValues& column : columns) {
        column.m_rows = rows;
        column.m_presence.assign((rows + 63) / 64, 0);
        column.m_chunks.resize(chunks);
        // Not initialised: a page takes memory only once an integer is written to it.
        column.m_slots.reset(new unsigned char[chunks * kChunkRows * sizeof(std::int64_t)]);
    }
    // The first row of each variable (and its message) whose cell does not parse; rows otherwise.
    std::vector<std::size_t> failedRow(variables, rows);
    std::vector<QString> failedMessage(variables);
    std::mutex failures;
    std::vector<std::uint8_t> moderate(variables * chunks, 1);

    // Chunks of rows across a band of variables: the text of a row lies together, so the cells are read
    // from the cache rather than one row at a time from memory for every variable. The band is as wide
    // as the cells of one chunk of it fit a few megabytes.
    constexpr std::size_t kScratchBytes = std::size_t(4) << 20;
    constexpr std::size_t kRowsTogether = 64;
    const std::size_t capacity = std::min(rows, kChunkRows);
    const std::size_t width =
        std::clamp<std::size_t>(kScratchBytes / std::max<std::size_t>(1, capacity * 17), 1, std::max<std::size_t>(1, variables));
    const std::size_t bands = (variables + width - 1) / width;
    // The scratch of every range, made here: made by the workers, it grew each one's own heap a few
    // pages at a time, and every such step takes the lock that all their page faults wait on.
    using Scratch = std::vector<std::unique_ptr<ChunkCells>>;
    auto makeScratch = [&] {
        Scratch cells(width);
        for (auto& c : cells)
            c = std::make_unique<ChunkCells>(capacity);
        return cells;
    };
    std::vector<Scratch> scratch(std::min<std::size_t>(workerCount(), chunks * bands));
    for (Scratch& cells : scratch)
        cells = makeScratch();
    std::atomic<std::size_t> nextScratch{0};
    parallelFor(chunks * bands, width * kChunkRows, [&](std::size_t begin, std::size_t end) {
        const std::size_t mine = nextScratch.fetch_add(1);
        Scratch extra;
        if (mine >= scratch.size())
            extra = makeScratch();
        Scratch& cells = mine < scratch.size() ? scratch[mine] : extra;
        for (std::size_t unit = begin; unit < end; ++unit) {
            const std::size_t chunk = unit / bands;
            const std::size_t firstVariable = (unit % bands) * width;
            const std::size_t lastVariable = std::min(variables, firstVariable + width);
            const std::size_t first = chunk * kChunkRows;
            const std::size_t n = std::min(rows - first, kChunkRows);
            for (auto& c : cells) {
                c->anyGeneral = false;
                c->scale = 0;
            }
            for (std::size_t together = 0; together < n; together += kRowsTogether) {
                const std::size_t togetherEnd = std::min(n, together + kRowsTogether);
                for (std::size_t k = firstVariable; k < lastVariable; ++k) {
                    ChunkCells& c = *cells[k - firstVariable];
                    std::uint64_t* presence = columns[k].m_presence.data();
                    // Reads one cell; false for the error marker.
                    auto readCell = [&](std::size_t j, std::size_t i) {
                        const std::string_view text = data.cellUtf8(int(k) + 1, int(i) + 1);
                        c.digits[j] = 0;
                        c.form[j] = 0;
                        // The first byte first: a number never starts with '#', while comparing
                        // lengths first would branch on every cell's length, which varies at random.
                        if (!text.empty() && text.front() == '#' && text == TextGrid::kErrorMarker)
                            return false;
                        ShortDecimal decimal;
                        if (parseShortDecimal(text, decimal)) {
                            c.digits[j] = decimal.digits;
                            c.form[j] = std::uint8_t(decimal.decimals | (decimal.negative ? ChunkCells::kNegative : 0));
                            c.scale = std::max(c.scale, decimal.decimals);
                            return true;
                        }
                        if (c.general.empty())
                            c.general.resize(capacity);
                        c.anyGeneral = true;
                        c.form[j] = ChunkCells::kGeneral;
                        try {
                            c.general[j] = parseNumberGeneral(text);
                        } catch (const Failure& failure) {
                            c.general[j] = 0;
                            const std::lock_guard<std::mutex> lock(failures);
                            if (i < failedRow[k]) {
                                failedRow[k] = i;
                                failedMessage[k] = failure.message();
                            }
                        }
                        return true;
                    };
                    // Bands start on whole words of the presence map; each word is written once, here.
                    std::uint64_t word = 0;
                    for (std::size_t j = together; j < togetherEnd; ++j) {
                        const std::size_t i = first + j;
                        word |= std::uint64_t(readCell(j, i)) << (i % 64);
                        if (i % 64 == 63 || j + 1 == togetherEnd) {
                            presence[i / 64] = word;
                            word = 0;
                        }
                    }
                }
            }
            for (std::size_t k = firstVariable; k < lastVariable; ++k) {
                bool chunkModerate = true;
                unsigned char* slot = columns[k].m_slots.get() + chunk * kChunkRows * sizeof(std::int64_t);
                columns[k].m_chunks[chunk] = encode(*cells[k - firstVariable], n, slot, chunkModerate);
                moderate[k * chunks + chunk] = chunkModerate;
            }
            advance(progress, n * (lastVariable - firstVariable));
        }
    });

    // The sums in row order, up to the first cell that does not parse: an overflow on the way comes first.
    parallelFor(variables, rows, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            ColumnValues& column = columns[k];
            FirstPass& pass = passes[k];
            for (std::size_t chunk = 0; chunk < chunks; ++chunk)
                column.m_moderate = column.m_moderate && moderate[k * chunks + chunk] != 0;
            column.m_keyScale = 0;
            for (const Chunk& chunk : column.m_chunks)
                column.m_keyScale = chunk.kind == Kind::Extended || column.m_keyScale < 0
                                        ? -1
                                        : std::max(column.m_keyScale, int(chunk.scale));
            pass.sum = column.sumOfRows(failedRow[k]);
            // Values are finite, so only an overflowing addition leaves the sum infinite.
            if (!std::isfinite(pass.sum))
                pass.failure = messages::overflowError();
            else if (failedRow[k] < rows)
                pass.failure = failedMessage[k];
            for (std::uint64_t word : column.m_presence)
                pass.count += std::popcount(word);
            checkpoint(progress);
        }
    });
    return columns;
}

long double ColumnValues::sumOfRows(std::size_t end) const
{
    // An unusable cell decodes as 0: adding +0 or −0 leaves a sum that started at +0 as it is.
    long double sum = 0;
    forEachValue(0, end, [&sum](std::size_t, long double v) { sum += v; });
    return sum;
}

template <typename Sink> void ColumnValues::forEachValue(std::size_t begin, std::size_t end, Sink&& sink) const
{
    while (begin < end) {
        const Chunk& chunk = m_chunks[begin / kChunkRows];
        const std::size_t first = begin % kChunkRows;
        const std::size_t count = std::min(end - begin, kChunkRows - first);
        const unsigned char* bytes = chunk.bytes;
        switch (chunk.kind) {
        case Kind::Int8:
            forEachInteger<std::int8_t>(bytes, first, count, chunk.scale, begin, sink);
            break;
        case Kind::Int16:
            forEachInteger<std::int16_t>(bytes, first, count, chunk.scale, begin, sink);
            break;
        case Kind::Int32:
            forEachInteger<std::int32_t>(bytes, first, count, chunk.scale, begin, sink);
            break;
        case Kind::Int64:
            forEachInteger<std::int64_t>(bytes, first, count, chunk.scale, begin, sink);
            break;
        case Kind::Extended: {
            typedef long double Packed __attribute__((aligned(2), may_alias));
            for (std::size_t j = 0; j < count; ++j)
                sink(begin + j, *reinterpret_cast<const Packed*>(bytes + (first + j) * kExtendedWidth));
            break;
        }
        }
        begin += count;
    }
}

void ColumnValues::decode(std::size_t begin, std::size_t end, long double* out) const
{
    forEachValue(begin, end, [out, begin](std::size_t i, long double v) { out[i - begin] = v; });
}

void ColumnValues::decodeSplit(std::size_t begin, std::size_t end, SplitValues out) const
{
    forEachValue(begin, end, [out, begin](std::size_t i, long double v) {
        const double high = static_cast<double>(v);
        out.high[i - begin] = high;
        out.low[i - begin] = static_cast<double>(v - high);
    });
}

void ColumnValues::decodeDeviations(std::size_t begin, std::size_t end, long double mean, SplitValues out,
                                    long double& squares) const
{
    long double total = squares;
    const std::uint64_t* presence = m_presence.data();
    forEachValue(begin, end, [&](std::size_t i, long double v) {
        const bool present = (presence[i / 64] >> (i % 64)) & 1;
        const long double d = present ? v - mean : 0.0L;
        total += d * d;
        const double high = static_cast<double>(d);
        out.high[i - begin] = high;
        out.low[i - begin] = static_cast<double>(d - high);
    });
    squares = total;
}

bool ColumnValues::integerKeys(std::size_t begin, std::size_t end, std::int64_t* keys) const
{
    const int scale = m_keyScale;
    if (scale < 0)
        return false;
    while (begin < end) {
        const Chunk& chunk = m_chunks[begin / kChunkRows];
        const std::size_t first = begin % kChunkRows;
        const std::size_t count = std::min(end - begin, kChunkRows - first);
        const std::int64_t factor = std::int64_t(kIntegerPowers[std::size_t(scale - chunk.scale)]);
        auto scaleAll = [&](const auto* in) {
            // Four-byte integers times at most 2^30 stay below 2^62, so the common chunks need no
            // checks, and the loop is left to the vector unit.
            if (sizeof(*in) <= 4 && factor <= (std::int64_t(1) << 30)) {
                if (factor == 1)
                    std::copy(in + first, in + first + count, keys);
                else
                    for (std::size_t j = 0; j < count; ++j)
                        keys[j] = std::int64_t(in[first + j]) * factor;
                return true;
            }
            for (std::size_t j = 0; j < count; ++j) {
                std::int64_t key = 0;
                if (__builtin_mul_overflow(std::int64_t(in[first + j]), factor, &key) || key > kLargestKey ||
                    key < -kLargestKey)
                    return false;
                keys[j] = key;
            }
            return true;
        };
        bool ok = false;
        switch (chunk.kind) {
        case Kind::Int8:
            ok = scaleAll(reinterpret_cast<const std::int8_t*>(chunk.bytes));
            break;
        case Kind::Int16:
            ok = scaleAll(reinterpret_cast<const std::int16_t*>(chunk.bytes));
            break;
        case Kind::Int32:
            ok = scaleAll(reinterpret_cast<const std::int32_t*>(chunk.bytes));
            break;
        case Kind::Int64:
            ok = scaleAll(reinterpret_cast<const std::int64_t*>(chunk.bytes));
            break;
        case Kind::Extended:
            break;
        }
        if (!ok)
            return false;
        keys += count;
        begin += count;
    }
    return true;
}

namespace {

// Widens lowest … highest to the stored integers of a chunk's first count rows whose bit is set in the
// presence words (the chunk's rows start on a word).
template <typename Int>
void usableRange(const unsigned char* bytes, std::size_t count, const std::uint64_t* presence,
                 std::int64_t& lowest, std::int64_t& highest)
{
    const Int* values = reinterpret_cast<const Int*>(bytes);
    Int low = std::numeric_limits<Int>::max();
    Int high = std::numeric_limits<Int>::min();
    for (std::size_t base = 0; base < count; base += 64) {
        const std::uint64_t word = presence[base / 64];
        const std::size_t n = std::min<std::size_t>(64, count - base);
        if (word == ~std::uint64_t(0) && n == 64) {
            for (std::size_t j = base; j < base + 64; ++j) {
                low = std::min(low, values[j]);
                high = std::max(high, values[j]);
            }
            continue;
        }
        for (std::uint64_t bits = word; bits != 0; bits &= bits - 1) {
            const std::size_t j = base + std::size_t(std::countr_zero(bits));
            low = std::min(low, values[j]);
            high = std::max(high, values[j]);
        }
    }
    if (low <= high) {
        lowest = std::min<std::int64_t>(lowest, low);
        highest = std::max<std::int64_t>(highest, high);
    }
}

} // namespace

bool ColumnValues::integerKeyRange(std::int64_t& lowest, std::int64_t& highest) const
{
    lowest = std::numeric_limits<std::int64_t>::max();
    highest = std::numeric_limits<std::int64_t>::min();
    const int scale = m_keyScale;
    if (scale < 0)
        return false;
    // Keys scale in order, so when the ends of a chunk's range fit the bound, every key between them does.
    for (std::size_t c = 0; c < m_chunks.size(); ++c) {
        const Chunk& chunk = m_chunks[c];
        const std::size_t count = std::min(kChunkRows, m_rows - c * kChunkRows);
        const std::uint64_t* presence = m_presence.data() + c * kChunkRows / 64;
        std::int64_t chunkLowest = std::numeric_limits<std::int64_t>::max();
        std::int64_t chunkHighest = std::numeric_limits<std::int64_t>::min();
        switch (chunk.kind) {
        case Kind::Int8:
            usableRange<std::int8_t>(chunk.bytes, count, presence, chunkLowest, chunkHighest);
            break;
        case Kind::Int16:
            usableRange<std::int16_t>(chunk.bytes, count, presence, chunkLowest, chunkHighest);
            break;
        case Kind::Int32:
            usableRange<std::int32_t>(chunk.bytes, count, presence, chunkLowest, chunkHighest);
            break;
        case Kind::Int64:
            usableRange<std::int64_t>(chunk.bytes, count, presence, chunkLowest, chunkHighest);
            break;
        case Kind::Extended:
            return false;
        }
        if (chunkLowest > chunkHighest)
            continue;
        const std::int64_t factor = std::int64_t(kIntegerPowers[std::size_t(scale - chunk.scale)]);
        std::int64_t low = 0;
        std::int64_t high = 0;
        if (__builtin_mul_overflow(chunkLowest, factor, &low) ||
            __builtin_mul_overflow(chunkHighest, factor, &high) || low < -kLargestKey || high > kLargestKey)
            return false;
        lowest = std::min(lowest, low);
        highest = std::max(highest, high);
    }
    return true;
}

void ColumnValues::releaseValues()
{
    m_chunks = {};
    m_slots.reset();
}

std::size_t ColumnValues::memoryBytes() const
{
    std::size_t bytes = m_presence.capacity() * sizeof(std::uint64_t) + m_chunks.capacity() * sizeof(Chunk);
    for (const Chunk& chunk : m_chunks) {
        bytes += chunk.extended.capacity();
        if (chunk.kind != Kind::Extended)
            bytes += kChunkRows * (chunk.kind == Kind::Int8 ? 1 : chunk.kind == Kind::Int16 ? 2 : chunk.kind == Kind::Int32 ? 4 : 8);
    }
    return bytes;
}

} // namespace rilo
