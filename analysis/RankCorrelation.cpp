#include "analysis/RankCorrelation.h"

#include "analysis/AnalysisNumbers.h"
#include "analysis/Calc.h"
#include "analysis/ColumnValues.h"
#include "core/Parallel.h"
#include "core/Progress.h"

#include <algorithm>
#include <immintrin.h>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace rilo {

namespace {

__extension__ typedef __int128 Int128;

// Ranking needs about this many bytes a row besides the ranks; columns are ranked side by side within
// kSortBudget (ten columns of a million rows at once: their counting is what takes the time).
constexpr std::size_t kBytesPerSortedRow = 8;
constexpr std::size_t kSortBudget = std::size_t(96) << 20;

// One variable's doubled average ranks by row (0 for an unusable cell), the sum of their squares
// centred over the usable rows, and (when some pair needs it) where each row's tie group starts in
// value order: the group of a row spans start … doubled − start − 2.
struct RankedColumn
{
    std::vector<std::uint32_t> doubled;
    std::vector<std::uint32_t> start;
    Int128 squares = 0;
};

// Buffers one thread ranks in, kept from column to column.
struct RankScratch
{
    std::vector<std::uint64_t> items;
    std::vector<std::uint32_t> buckets;
};

// Assigns the rank of a tie group: the group holds the count rows items[first …] (key above, row below),
// before of the usable rows lie before it.
void rankGroup(const std::uint64_t* items, std::size_t count, std::size_t before, std::int64_t centre,
               bool withStarts, RankedColumn& ranked, Int128& squares)
{
    const auto doubled = std::uint32_t(2 * before + count + 1);
    for (std::size_t j = 0; j < count; ++j) {
        const auto row = std::uint32_t(items[j]);
        ranked.doubled[row] = doubled;
        if (withStarts)
            ranked.start[row] = std::uint32_t(before);
    }
    const std::int64_t d = std::int64_t(doubled) - centre;
    squares += Int128(count) * Int128(d * d);
}

// Ranks a column whose keys span no more values than it has usable rows (twice as many without the tie
// groups' starts): every key's rows are counted in a table over the whole span, which then gives each key
// its rank, and every row reads its rank from there. Four bytes a key of the span, eight with the starts.
// The rows are counted in parts on as many workers when a table for each part fits the same room, else
// in one; they read their ranks in parts either way.
template <typename ForEachKey, typename EachPart>
void rankByCounting(bool withStarts, RankedColumn& ranked, std::size_t parts, std::int64_t lowest,
                    std::size_t span, std::size_t n, ForEachKey& forEachKey, EachPart& eachPart)
{
    const std::size_t tables = span * parts <= (withStarts ? n : 2 * n) ? parts : 1;
    std::vector<std::uint32_t> doubled(span * tables, 0);
    if (tables > 1) {
        eachPart([&](std::size_t p) {
            std::uint32_t* count = doubled.data() + p * span;
            forEachKey(p, [&](std::size_t, std::int64_t key) { ++count[std::size_t(key - lowest)]; });
        });
        for (std::size_t p = 1; p < tables; ++p)
            for (std::size_t k = 0; k < span; ++k)
                doubled[k] += doubled[p * span + k];
        doubled.resize(span);
    } else {
        for (std::size_t p = 0; p < parts; ++p)
            forEachKey(p, [&](std::size_t, std::int64_t key) { ++doubled[std::size_t(key - lowest)]; });
    }
    std::vector<std::uint32_t> starts(withStarts ? span : 0);
    const std::int64_t centre = std::int64_t(n) + 1;
    std::size_t before = 0;
    // Without a branch on empty keys, which would be mispredicted at random: an empty key gets a rank
    // that no row reads, and adds nothing to the squares.
    for (std::size_t k = 0; k < span; ++k) {
        const std::uint32_t count = doubled[k];
        const auto rank = std::uint32_t(2 * before + count + 1);
        doubled[k] = rank;
        if (withStarts)
            starts[k] = std::uint32_t(before);
        const std::int64_t d = std::int64_t(rank) - centre;
        ranked.squares += Int128(count) * Int128(d * d);
        before += count;
    }
    eachPart([&](std::size_t p) {
        forEachKey(p, [&](std::size_t i, std::int64_t key) {
            const auto k = std::size_t(key - lowest);
            ranked.doubled[i] = doubled[k];
            if (withStarts)
                ranked.start[i] = starts[k];
        });
    });
}

// Ranks a column with integer keys over a range below 2^32 without sorting it: the rows are spread into
// buckets by the upper bits of their keys (at most 2^12 of them, in key order, so that the rows are
// spread to few enough places for the cache), and within a bucket the rows of each key are counted (or,
// for a bucket much smaller than its range of keys, sorted). Eight bytes a row besides the ranks. The
// rows are read in parts (parts > 1 on as many workers), the buckets ranked on the workers too.
bool rankByBuckets(const ColumnValues& column, bool withStarts, RankScratch& scratch, RankedColumn& ranked,
                   std::size_t parts, Progress* progress)
{
    const std::size_t rows = column.rows();
    constexpr std::size_t kChunk = ColumnValues::kChunkRows;
    const std::size_t chunks = (rows + kChunk - 1) / kChunk;
    parts = std::max<std::size_t>(1, std::min(parts, chunks));
    // visit(i, key) for the usable rows of part p, once integerKeyRange has found that the column has
    // integer keys.
    auto forEachKey = [&](std::size_t p, auto&& visit) {
        std::int64_t keys[kChunk];
        for (std::size_t c = chunks * p / parts; c < chunks * (p + 1) / parts; ++c) {
            const std::size_t begin = c * kChunk;
            const std::size_t end = std::min(rows, begin + kChunk);
            column.integerKeys(begin, end, keys);
            // A chunk starts on a word of the map; bits past the table's end are 0, so a word of all
            // ones is 64 usable rows, and most words are.
            const std::uint64_t* presence = column.presence().data();
            for (std::size_t w = begin / 64; w * 64 < end; ++w) {
                const std::uint64_t word = presence[w];
                const std::size_t first = w * 64;
                if (word == ~std::uint64_t(0)) {
                    for (std::size_t i = first; i < first + 64; ++i)
                        visit(i, keys[i - begin]);
                } else {
                    for (std::uint64_t bits = word; bits != 0; bits &= bits - 1) {
                        const std::size_t i = first + std::size_t(std::countr_zero(bits));
                        visit(i, keys[i - begin]);
                    }
                }
            }
            checkpoint(progress);
        }
    };
    auto eachPart = [&](auto&& body) {
        parallelFor(parts, rows / parts, [&](std::size_t begin, std::size_t end) {
            for (std::size_t p = begin; p < end; ++p)
                body(p);
        });
    };

    // The range of the keys, read straight from the stored integers rather than through every key.
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
    if (!column.integerKeyRange(lowest, highest))
        return false;
    std::size_t n = 0;
    for (const std::uint64_t word : column.presence())
        n += std::size_t(std::popcount(word));
    if (n == 0)
        return true;
    const std::uint64_t span = std::uint64_t(highest) - std::uint64_t(lowest);
    if (span >> 32 != 0)
        return false;
    const std::int64_t centre = std::int64_t(n) + 1;
    if (span < (withStarts ? n : 2 * n)) {
        rankByCounting(withStarts, ranked, parts, lowest, std::size_t(span) + 1, n, forEachKey, eachPart);
        return true;
    }

    const int shift = std::max(0, int(std::bit_width(span)) - 12);
    const std::size_t bucketCount = std::size_t(span >> shift) + 1;

    // Each part's rows per bucket, then where each part's rows of each bucket go: buckets in key order,
    // within a bucket the parts in order.
    std::vector<std::uint32_t>& places = scratch.buckets;
    places.assign(parts * bucketCount, 0);
    eachPart([&](std::size_t p) {
        std::uint32_t* count = places.data() + p * bucketCount;
        forEachKey(p, [&](std::size_t, std::int64_t key) { ++count[std::uint64_t(key - lowest) >> shift]; });
    });
    std::vector<std::uint32_t> starts(bucketCount + 1);
    std::uint32_t total = 0;
    for (std::size_t b = 0; b < bucketCount; ++b) {
        starts[b] = total;
        for (std::size_t p = 0; p < parts; ++p) {
            const std::uint32_t count = places[p * bucketCount + b];
            places[p * bucketCount + b] = total;
            total += count;
        }
    }
    starts[bucketCount] = total;
    std::vector<std::uint64_t>& items = scratch.items;
    items.resize(n);
    eachPart([&](std::size_t p) {
        std::uint32_t* place = places.data() + p * bucketCount;
        forEachKey(p, [&](std::size_t i, std::int64_t key) {
            const std::uint64_t offset = std::uint64_t(key - lowest);
            items[place[offset >> shift]++] = (offset << 32) | i;
        });
    });

    const std::size_t width = std::size_t(1) << shift;
    std::vector<Int128> squares(parts, 0);
    const std::size_t bucketsPerPart = (bucketCount + parts - 1) / parts;
    eachPart([&](std::size_t p) {
        std::vector<std::uint32_t> local;
        std::vector<std::uint64_t> sorted;
        auto group = [&](const std::uint64_t* first, std::size_t count, std::size_t before) {
            rankGroup(first, count, before, centre, withStarts, ranked, squares[p]);
        };
        for (std::size_t b = p * bucketsPerPart; b < std::min(bucketCount, (p + 1) * bucketsPerPart); ++b) {
            std::uint64_t* first = items.data() + starts[b];
            const std::size_t size = starts[b + 1] - starts[b];
            if (size == 0)
                continue;
            if (shift == 0) {
                group(first, size, starts[b]);
                continue;
            }
            const std::uint64_t* inOrder = first;
            if (size * 8 < width) {
                std::sort(first, first + size);
            } else {
                // Counting sort of the bucket by the lower bits of its keys.
                local.assign(width + 1, 0);
                for (std::size_t j = 0; j < size; ++j)
                    ++local[((first[j] >> 32) & (width - 1)) + 1];
                for (std::size_t k = 0; k < width; ++k)
                    local[k + 1] += local[k];
                sorted.resize(size);
                for (std::size_t j = 0; j < size; ++j)
                    sorted[local[(first[j] >> 32) & (width - 1)]++] = first[j];
                inOrder = sorted.data();
            }
            for (std::size_t i = 0; i < size;) {
                std::size_t end = i + 1;
                while (end < size && inOrder[end] >> 32 == inOrder[i] >> 32)
                    ++end;
                group(inOrder + i, end - i, starts[b] + i);
                i = end;
            }
        }
    });
    for (const Int128& part : squares)
        ranked.squares += part;
    return true;
}

// Ranks any column by sorting its values (ten-byte values, or keys too far apart for buckets).
void rankBySorting(const ColumnValues& column, bool withStarts, RankedColumn& ranked)
{
    const std::size_t rows = column.rows();
    std::vector<long double> values(rows);
    column.decode(0, rows, values.data());
    std::vector<std::uint32_t> order;
    for (std::size_t i = 0; i < rows; ++i)
        if (column.isPresent(i))
            order.push_back(std::uint32_t(i));
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return values[a] < values[b] || (values[a] == values[b] && a < b);
    });
    const std::int64_t centre = std::int64_t(order.size()) + 1;
    std::vector<std::uint64_t> group;
    for (std::size_t i = 0; i < order.size();) {
        std::size_t end = i + 1;
        while (end < order.size() && values[order[end]] == values[order[i]])
            ++end;
        group.assign(order.begin() + std::ptrdiff_t(i), order.begin() + std::ptrdiff_t(end));
        rankGroup(group.data(), end - i, i, centre, withStarts, ranked, ranked.squares);
        i = end;
    }
}

RankedColumn rankColumn(const ColumnValues& column, bool withStarts, RankScratch& scratch, std::size_t parts,
                        Progress* progress)
{
    RankedColumn ranked;
    // Whole words of rows, so that eight rows can always be read at once.
    const std::size_t rows = (column.rows() + 63) / 64 * 64;
    ranked.doubled.assign(rows, 0);
    if (withStarts)
        ranked.start.assign(rows, 0);
    if (!rankByBuckets(column, withStarts, scratch, ranked, parts, progress)) {
        // Sorting has no checkpoints of its own: a cancel is seen before and after each column.
        checkpoint(progress);
        rankBySorting(column, withStarts, ranked);
        checkpoint(progress);
    }
    return ranked;
}

constexpr std::array<std::uint8_t, 256> makeByteCounts()
{
    std::array<std::uint8_t, 256> counts{};
    for (int b = 0; b < 256; ++b)
        counts[std::size_t(b)] = std::uint8_t(std::popcount(unsigned(b)));
    return counts;
}

constexpr std::array<std::uint8_t, 256> kBitsInByte = makeByteCounts();

// Puts the count of set bits in the words before each word (of eight bits) above its bits, from word
// `from` on, total bits lying before it.
void packCountsFrom(std::vector<std::uint32_t>& words, std::size_t from, std::uint32_t total)
{
    for (std::size_t w = from; w < words.size(); ++w) {
        const std::uint32_t bits = kBitsInByte[words[w]];
        words[w] |= total << 8;
        total += bits;
    }
}

// The same from the first word, sixteen words at a time: the counts of a block summed up lane by lane,
// and the running total carried in a register rather than through every word. (On the pragmas, see
// the sixteen-row sums below.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f,avx512vpopcntdq"))) void
countBeforeSixteenAtOnce(std::vector<std::uint32_t>& words)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i last = _mm512_set1_epi32(15);
    __m512i total = zero;
    std::size_t w = 0;
    for (; w + 16 <= words.size(); w += 16) {
        const __m512i bits = _mm512_loadu_si512(words.data() + w);
        const __m512i count = _mm512_popcnt_epi32(bits);
        __m512i upTo = _mm512_add_epi32(count, _mm512_alignr_epi32(count, zero, 15));
        upTo = _mm512_add_epi32(upTo, _mm512_alignr_epi32(upTo, zero, 14));
        upTo = _mm512_add_epi32(upTo, _mm512_alignr_epi32(upTo, zero, 12));
        upTo = _mm512_add_epi32(upTo, _mm512_alignr_epi32(upTo, zero, 8));
        const __m512i before = _mm512_add_epi32(total, _mm512_sub_epi32(upTo, count));
        _mm512_storeu_si512(words.data() + w, _mm512_or_si512(bits, _mm512_slli_epi32(before, 8)));
        total = _mm512_add_epi32(total, _mm512_permutexvar_epi32(last, upTo));
    }
    packCountsFrom(words, w, std::uint32_t(_mm_cvtsi128_si32(_mm512_castsi512_si128(total))));
}
#pragma GCC diagnostic pop

// Which positions of a variable's value order hold rows its partner lacks, and how many such positions
// lie before every eighth: one word per eight positions (the count above, the eight bits below), small
// enough to stay in the cache while every shared row asks it; a variable with too many rows for 24-bit
// counts keeps them in words of their own. Each dropped row takes a position of its own inside its tie
// group.
class DroppedPositions final
{
public:
    // Builds the table for the rows of own that partner lacks. With packed, the counts share the words
    // with the bits (so they must fit the upper 24 bits); else they are kept in words of their own, for
    // the one-at-a-time sums.
    void build(const RankedColumn& column, const std::uint64_t* own, const std::uint64_t* partner,
               std::size_t words, std::size_t n, bool packed, bool sixteenAtOnce)
    {
        m_words.assign(n / 8 + 1, 0);
        for (std::size_t w = 0; w < words; ++w) {
            for (std::uint64_t bits = own[w] & ~partner[w]; bits != 0; bits &= bits - 1) {
                const std::size_t row = w * 64 + std::size_t(std::countr_zero(bits));
                std::size_t p = column.start[row];
                while ((m_words[p / 8] >> (p % 8)) & 1)
                    ++p;
                m_words[p / 8] |= 1u << (p % 8);
            }
        }
        m_counts.clear();
        if (!packed) {
            m_counts.resize(m_words.size());
            std::uint32_t total = 0;
            for (std::size_t w = 0; w < m_words.size(); ++w) {
                m_counts[w] = total;
                total += kBitsInByte[m_words[w]];
            }
            return;
        }
        if (sixteenAtOnce)
            countBeforeSixteenAtOnce(m_words);
        else
            packCountsFrom(m_words, 0, 0);
    }

    const std::uint32_t* words() const { return m_words.data(); }

    // Dropped positions before position p.
    std::int64_t before(std::size_t p) const
    {
        const std::uint32_t word = m_words[p / 8];
        const std::int64_t below = kBitsInByte[word & 0xffu & ((1u << (p % 8)) - 1)];
        return (m_counts.empty() ? std::int64_t(word >> 8) : std::int64_t(m_counts[p / 8])) + below;
    }

    // The doubled rank of a shared row over the shared rows alone, centred: its group starts and ends as
    // many positions earlier as dropped rows lie before its start and its end (a group of one is the row
    // itself, with nothing dropped inside).
    std::int64_t restrictedRank(std::uint32_t doubled, std::uint32_t start, std::int64_t centre) const
    {
        const std::int64_t atStart = before(start);
        const std::int64_t dropped = doubled == 2 * start + 2 ? 2 * atStart : atStart + before(doubled - start - 1);
        return std::int64_t(doubled) - dropped - centre;
    }

private:
    std::vector<std::uint32_t> m_words;
    std::vector<std::uint32_t> m_counts;
};

struct RankSums
{
    Int128 xy = 0;
    Int128 xx = 0;
    Int128 yy = 0;
};

// The centred sums of the ranks over the rows both variables can use, for a pair whose variables are
// usable in different rows.
RankSums restrictedSums(const RankedColumn& rx, const RankedColumn& ry, const std::uint64_t* px,
                        const std::uint64_t* py, std::size_t words, std::int64_t centre,
                        const DroppedPositions& droppedX, const DroppedPositions& droppedY)
{
    const std::uint32_t* dx = rx.doubled.data();
    const std::uint32_t* sx = rx.start.data();
    const std::uint32_t* dy = ry.doubled.data();
    const std::uint32_t* sy = ry.start.data();
    RankSums sums;
    for (std::size_t w = 0; w < words; ++w) {
        // One word's rows at most: 64 products of at most n² each fit 64 bits.
        std::int64_t xy = 0;
        std::int64_t xx = 0;
        std::int64_t yy = 0;
        for (std::uint64_t bits = px[w] & py[w]; bits != 0; bits &= bits - 1) {
            const std::size_t row = w * 64 + std::size_t(std::countr_zero(bits));
            const std::int64_t a = droppedX.restrictedRank(dx[row], sx[row], centre);
            const std::int64_t b = droppedY.restrictedRank(dy[row], sy[row], centre);
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        sums.xy += xy;
        sums.xx += xx;
        sums.yy += yy;
    }
    return sums;
}

// The same, eight rows at a time in the 256-bit registers of processors that have them: the counts are
// gathered, the bits counted in the registers, the products summed in 64-bit lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i bitsIn8(__m256i bits)
{
    bits = _mm256_sub_epi32(bits, _mm256_and_si256(_mm256_srli_epi32(bits, 1), _mm256_set1_epi32(0x55)));
    bits = _mm256_add_epi32(_mm256_and_si256(bits, _mm256_set1_epi32(0x33)),
                            _mm256_and_si256(_mm256_srli_epi32(bits, 2), _mm256_set1_epi32(0x33)));
    return _mm256_and_si256(_mm256_add_epi32(bits, _mm256_srli_epi32(bits, 4)), _mm256_set1_epi32(0x0f));
}

// Dropped positions before position base + below of each lane, from the lane's word of positions
// base … base + 7 (below at most 8).
__attribute__((target("avx2"), always_inline)) inline __m256i droppedBelow8(__m256i word, __m256i below)
{
    const __m256i mask = _mm256_sub_epi32(_mm256_sllv_epi32(_mm256_set1_epi32(1), below), _mm256_set1_epi32(1));
    return _mm256_add_epi32(_mm256_srli_epi32(word, 8), bitsIn8(_mm256_and_si256(word, mask)));
}

__attribute__((target("avx2"), always_inline)) inline __m256i droppedBefore8(const std::uint32_t* words, __m256i positions)
{
    const __m256i word = _mm256_i32gather_epi32(reinterpret_cast<const int*>(words), _mm256_srli_epi32(positions, 3), 4);
    return droppedBelow8(word, _mm256_and_si256(positions, _mm256_set1_epi32(7)));
}

// A shared row's tie group holds dropped rows only when the group's first position is one of them (they
// take its lowest positions); when no lane of keep (the shared rows) has such a row, every rank moves
// down by twice the dropped positions before its group, which the word of its start gives. Otherwise a
// group that ends within the word of its start (most groups are short) finds the dropped rows before
// its end in the word already loaded; only a group reaching past it needs the word of its end.
__attribute__((target("avx2"), always_inline)) inline __m256i restrictedRank8(const std::uint32_t* doubled,
                                                                              const std::uint32_t* start,
                                                                              const DroppedPositions& dropped,
                                                                              __m256i centre, __m256i keep)
{
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(doubled));
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start));
    const __m256i seven = _mm256_set1_epi32(7);
    const __m256i word = _mm256_i32gather_epi32(reinterpret_cast<const int*>(dropped.words()), _mm256_srli_epi32(s, 3), 4);
    const __m256i low = _mm256_and_si256(s, seven);
    const __m256i atStart = droppedBelow8(word, low);
    const __m256i sharesGroup = _mm256_and_si256(_mm256_srlv_epi32(word, low), keep);
    if (_mm256_testz_si256(sharesGroup, _mm256_set1_epi32(1)))
        return _mm256_sub_epi32(_mm256_sub_epi32(d, _mm256_add_epi32(atStart, atStart)), centre);
    // Rows not shared (doubled and start 0) give no end; position 0 stands in, their sums are dropped.
    const __m256i end =
        _mm256_max_epi32(_mm256_sub_epi32(_mm256_sub_epi32(d, s), _mm256_set1_epi32(1)), _mm256_setzero_si256());
    const __m256i fromBase = _mm256_sub_epi32(end, _mm256_andnot_si256(seven, s));
    const __m256i inWord = _mm256_cmpgt_epi32(_mm256_set1_epi32(9), fromBase);
    __m256i atEnd = droppedBelow8(word, _mm256_min_epu32(fromBase, _mm256_set1_epi32(8)));
    if (_mm256_movemask_epi8(inWord) != -1)
        atEnd = _mm256_blendv_epi8(droppedBefore8(dropped.words(), end), atEnd, inWord);
    return _mm256_sub_epi32(_mm256_sub_epi32(d, _mm256_add_epi32(atStart, atEnd)), centre);
}

__attribute__((target("avx2"), always_inline)) inline std::int64_t sumOfLanes(__m256i v)
{
    alignas(32) std::int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

__attribute__((target("avx2"))) RankSums restrictedSumsEightAtOnce(const RankedColumn& rx, const RankedColumn& ry,
                                                                   const std::uint64_t* px, const std::uint64_t* py,
                                                                   std::size_t words, std::int64_t centre,
                                                                   const DroppedPositions& droppedX,
                                                                   const DroppedPositions& droppedY)
{
    const __m256i centre8 = _mm256_set1_epi32(std::int32_t(centre));
    const __m256i laneBits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    RankSums sums;
    for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t shared = px[w] & py[w];
        if (shared == 0)
            continue;
        __m256i xy = _mm256_setzero_si256();
        __m256i xx = _mm256_setzero_si256();
        __m256i yy = _mm256_setzero_si256();
        for (int group = 0; group < 8; ++group) {
            const auto lanes = std::uint32_t((shared >> (8 * group)) & 0xff);
            if (lanes == 0)
                continue;
            const std::size_t row = w * 64 + std::size_t(group) * 8;
            const __m256i keep =
                _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(std::int32_t(lanes)), laneBits), laneBits);
            const __m256i a = _mm256_and_si256(
                restrictedRank8(rx.doubled.data() + row, rx.start.data() + row, droppedX, centre8, keep),
                keep);
            const __m256i b = _mm256_and_si256(
                restrictedRank8(ry.doubled.data() + row, ry.start.data() + row, droppedY, centre8, keep),
                keep);
            // Even and odd lanes, each product of two 32-bit values in a 64-bit lane.
            const __m256i aOdd = _mm256_srli_epi64(a, 32);
            const __m256i bOdd = _mm256_srli_epi64(b, 32);
            xy = _mm256_add_epi64(xy, _mm256_add_epi64(_mm256_mul_epi32(a, b), _mm256_mul_epi32(aOdd, bOdd)));
            xx = _mm256_add_epi64(xx, _mm256_add_epi64(_mm256_mul_epi32(a, a), _mm256_mul_epi32(aOdd, aOdd)));
            yy = _mm256_add_epi64(yy, _mm256_add_epi64(_mm256_mul_epi32(b, b), _mm256_mul_epi32(bOdd, bOdd)));
        }
        sums.xy += sumOfLanes(xy);
        sums.xx += sumOfLanes(xx);
        sums.yy += sumOfLanes(yy);
    }
    return sums;
}

// The same, sixteen rows at a time in the 512-bit registers of processors that count bits there, the
// rows a pair does not share masked off. A shared row's tie group holds dropped rows only when the
// group's first position is one of them (they take its lowest positions); every other row's rank moves
// down by twice the dropped positions before its group, which the word of its start gives, and only
// sixteen rows with such a row among them need the dropped positions before their groups' ends.
// GCC 12's own 512-bit headers set off its uninitialised-value warnings inside functions of another
// target (their undefined starting vectors), hence the pragmas.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// Dropped positions before position base + below of each lane, from the lane's word of positions
// base … base + 7 (below at most 8).
__attribute__((target("avx512f,avx512vpopcntdq"))) __attribute__((always_inline)) inline __m512i
droppedBelow16(__m512i word, __m512i below)
{
    const __m512i mask =
        _mm512_sub_epi32(_mm512_sllv_epi32(_mm512_set1_epi32(1), below), _mm512_set1_epi32(1));
    return _mm512_add_epi32(_mm512_srli_epi32(word, 8), _mm512_popcnt_epi32(_mm512_and_si512(word, mask)));
}

__attribute__((target("avx512f,avx512vpopcntdq"))) __attribute__((always_inline)) inline __m512i
restrictedRank16(const std::uint32_t* doubled, const std::uint32_t* start, const DroppedPositions& dropped,
                 std::int64_t centre, __mmask16 shared)
{
    const __m512i d = _mm512_loadu_si512(doubled);
    const __m512i s = _mm512_loadu_si512(start);
    const __m512i word = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), shared, _mm512_srli_epi32(s, 3),
                                                     dropped.words(), 4);
    const __m512i low = _mm512_and_si512(s, _mm512_set1_epi32(7));
    const __m512i before = droppedBelow16(word, low);
    const __m512i centres = _mm512_set1_epi32(std::int32_t(centre));
    const __mmask16 sharesGroup =
        _mm512_mask_test_epi32_mask(shared, _mm512_srlv_epi32(word, low), _mm512_set1_epi32(1));
    if (sharesGroup == 0)
        return _mm512_maskz_sub_epi32(shared, _mm512_sub_epi32(d, _mm512_add_epi32(before, before)), centres);
    // The dropped rows before each group's end: in the word already loaded when the group ends within it
    // (most groups are short), else in the word of its end.
    const __m512i seven = _mm512_set1_epi32(7);
    const __m512i end = _mm512_max_epi32(_mm512_sub_epi32(_mm512_sub_epi32(d, s), _mm512_set1_epi32(1)),
                                         _mm512_setzero_si512());
    const __m512i fromBase = _mm512_sub_epi32(end, _mm512_andnot_si512(seven, s));
    __m512i atEnd = droppedBelow16(word, _mm512_min_epu32(fromBase, _mm512_set1_epi32(8)));
    const __mmask16 far = shared & _mm512_cmpgt_epi32_mask(fromBase, _mm512_set1_epi32(8));
    if (far != 0) {
        const __m512i endWord = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), far,
                                                            _mm512_srli_epi32(end, 3), dropped.words(), 4);
        atEnd = _mm512_mask_mov_epi32(atEnd, far, droppedBelow16(endWord, _mm512_and_si512(end, seven)));
    }
    return _mm512_maskz_sub_epi32(shared, _mm512_sub_epi32(d, _mm512_add_epi32(before, atEnd)), centres);
}

__attribute__((target("avx512f,avx512vpopcntdq"))) __attribute__((always_inline)) inline void
carryLanes(__m512i& xy, __m512i& xx, __m512i& yy, RankSums& sums)
{
    sums.xy += _mm512_reduce_add_epi64(xy);
    sums.xx += _mm512_reduce_add_epi64(xx);
    sums.yy += _mm512_reduce_add_epi64(yy);
    xy = _mm512_setzero_si512();
    xx = _mm512_setzero_si512();
    yy = _mm512_setzero_si512();
}

__attribute__((target("avx512f,avx512vpopcntdq"))) RankSums
restrictedSumsSixteenAtOnce(const RankedColumn& rx, const RankedColumn& ry, const std::uint64_t* px,
                            const std::uint64_t* py, std::size_t words, std::int64_t centre,
                            const DroppedPositions& droppedX, const DroppedPositions& droppedY)
{
    // Each 64-bit lane takes eight products of at most n² a word of rows; carried into the wide sums
    // before the eight lanes together could pass 2^62.
    const auto n = std::uint64_t(centre - 1);
    const std::size_t carryWords =
        std::size_t(std::max<std::uint64_t>(1, (std::uint64_t(1) << 56) / std::max<std::uint64_t>(1, n * n)));
    RankSums sums;
    __m512i xy = _mm512_setzero_si512();
    __m512i xx = _mm512_setzero_si512();
    __m512i yy = _mm512_setzero_si512();
    std::size_t sinceCarry = 0;
    for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t shared = px[w] & py[w];
        if (shared == 0)
            continue;
        for (int group = 0; group < 4; ++group) {
            const auto lanes = __mmask16((shared >> (16 * group)) & 0xffff);
            if (lanes == 0)
                continue;
            const std::size_t row = w * 64 + std::size_t(group) * 16;
            const __m512i a =
                restrictedRank16(rx.doubled.data() + row, rx.start.data() + row, droppedX, centre, lanes);
            const __m512i b =
                restrictedRank16(ry.doubled.data() + row, ry.start.data() + row, droppedY, centre, lanes);
            const __m512i aOdd = _mm512_srli_epi64(a, 32);
            const __m512i bOdd = _mm512_srli_epi64(b, 32);
            xy = _mm512_add_epi64(xy, _mm512_add_epi64(_mm512_mul_epi32(a, b), _mm512_mul_epi32(aOdd, bOdd)));
            xx = _mm512_add_epi64(xx, _mm512_add_epi64(_mm512_mul_epi32(a, a), _mm512_mul_epi32(aOdd, aOdd)));
            yy = _mm512_add_epi64(yy, _mm512_add_epi64(_mm512_mul_epi32(b, b), _mm512_mul_epi32(bOdd, bOdd)));
        }
        if (++sinceCarry == carryWords) {
            carryLanes(xy, xx, yy, sums);
            sinceCarry = 0;
        }
    }
    carryLanes(xy, xx, yy, sums);
    return sums;
}

#pragma GCC diagnostic pop

// Scratch of one thread for the pairs whose variables are usable in different rows.
struct RestrictedScratch
{
    DroppedPositions droppedX;
    DroppedPositions droppedY;
};

// Σ a_i · b_i over all rows (0 for the unusable ones), in 64-bit pieces short enough not to overflow.
Int128 dotOfRanks(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    const std::size_t rows = a.size();
    const int bits = std::bit_width(std::uint64_t(2) * rows + 2);
    const std::size_t piece = 2 * bits >= 61 ? 4 : std::size_t(1) << std::min(30, 62 - 2 * bits);
    Int128 total = 0;
    for (std::size_t start = 0; start < rows; start += piece) {
        const std::size_t end = std::min(rows, start + piece);
        std::uint64_t sums[4] = {};
        std::size_t i = start;
        for (; i + 4 <= end; i += 4)
            for (int j = 0; j < 4; ++j)
                sums[j] += std::uint64_t(a[i + j]) * b[i + j];
        for (; i < end; ++i)
            sums[0] += std::uint64_t(a[i]) * b[i];
        for (std::uint64_t sum : sums)
            total += sum;
    }
    return total;
}

long double coefficient(Int128 sxy, Int128 sxx, Int128 syy)
{
    if (sxx == 0 || syy == 0)
        return std::numeric_limits<long double>::quiet_NaN();
    return static_cast<long double>(sxy) /
           std::sqrt(static_cast<long double>(sxx) * static_cast<long double>(syy));
}

} // namespace

PackedReals rankCorrelations(std::vector<ColumnValues>& columns, int colCount,
                             const std::vector<std::int32_t>& sharedRows, const std::vector<int>& counts,
                             Progress* progress, RankLanes lanes, std::size_t tallRows,
                             std::size_t packedCounts)
{
    const std::size_t variables = columns.size();
    const std::size_t pairs = sharedRows.size();
    const std::size_t rows = variables != 0 ? columns[0].rows() : 0;
    auto partnerOf = [colCount](int slot) { return std::size_t(pairPartner(slot, colCount) - 1); };
    auto sameRows = [&](std::size_t pair, std::size_t x, std::size_t y) {
        return sharedRows[pair] == counts[x] && sharedRows[pair] == counts[y];
    };

    // Only pairs whose cells are usable in different rows need the tie groups' starts.
    bool anyMismatched = false;
    for (int pos = 1; pos <= colCount - 2 && !anyMismatched; ++pos)
        for (int slot = 0; slot < pos && !anyMismatched; ++slot)
            anyMismatched = !sameRows(pairIndex(pos, slot), std::size_t(pos - 1), partnerOf(slot));

    std::vector<RankedColumn> ranked(variables);
    // Tall columns one at a time, each on all workers (its buckets take eight bytes a row); short ones
    // side by side, as many as kSortBudget holds.
    if (rows >= tallRows) {
        RankScratch scratch;
        for (std::size_t k = 0; k < variables; ++k) {
            ranked[k] = rankColumn(columns[k], anyMismatched, scratch, workerCount(), progress);
            columns[k].releaseValues();
        }
    } else {
        // Rounds of equal size, and the workers a round leaves idle shared out among its columns:
        // ten columns of a million rows would otherwise keep four workers busy and the rest waiting.
        const std::size_t budget =
            std::max<std::size_t>(1, kSortBudget / std::max<std::size_t>(1, rows * kBytesPerSortedRow));
        const std::size_t rounds = (variables + budget - 1) / budget;
        const std::size_t together = rounds != 0 ? (variables + rounds - 1) / rounds : 1;
        for (std::size_t first = 0; first < variables; first += together) {
            const std::size_t last = std::min(variables, first + together);
            const std::size_t parts = std::max<std::size_t>(1, workerCount() / (last - first));
            // A column at a time, so that a worker the host holds up takes fewer of them.
            parallelClaim(last - first, 1, rows * 8, [&](const PieceClaim& claim) {
                RankScratch scratch;
                std::size_t begin = 0;
                std::size_t end = 0;
                while (claim(begin, end)) {
                    for (std::size_t k = first + begin; k < first + end; ++k) {
                        ranked[k] = rankColumn(columns[k], anyMismatched, scratch, parts, progress);
                        columns[k].releaseValues();
                    }
                }
            });
        }
    }

    const bool eightAtOnce = lanes != RankLanes::One && __builtin_cpu_supports("avx2");
    const bool sixteenAtOnce = lanes == RankLanes::Sixteen && __builtin_cpu_supports("avx512f") &&
                               __builtin_cpu_supports("avx512vpopcntdq");
    PackedReals rho(pairs);
    auto rankPiece = [&](std::size_t begin, std::size_t end, RestrictedScratch& scratch) {
        MatrixCell cell = matrixCellOfPair(begin);
        for (std::size_t pair = begin; pair < end; ++pair) {
            const std::size_t x = std::size_t(cell.pos - 1);
            const std::size_t y = partnerOf(cell.slot);
            if (++cell.slot == cell.pos) {
                ++cell.pos;
                cell.slot = 0;
            }
            checkpoint(progress);
            const std::int64_t n = sharedRows[pair];
            if (n < 2) {
                rho.set(pair, std::numeric_limits<long double>::quiet_NaN());
                continue;
            }
            const std::int64_t centre = n + 1;
            if (sameRows(pair, x, y)) {
                const Int128 sxy = dotOfRanks(ranked[x].doubled, ranked[y].doubled) - Int128(n) * centre * centre;
                rho.set(pair, coefficient(sxy, ranked[x].squares, ranked[y].squares));
                continue;
            }
            const std::size_t words = columns[x].presence().size();
            const std::uint64_t* px = columns[x].presence().data();
            const std::uint64_t* py = columns[y].presence().data();
            const auto nx = std::size_t(counts[x]);
            const auto ny = std::size_t(counts[y]);
            // The dropped rows of a variable are fewer than its usable rows.
            const bool fits = std::max(nx, ny) <= packedCounts;
            scratch.droppedX.build(ranked[x], px, py, words, nx, fits, sixteenAtOnce);
            scratch.droppedY.build(ranked[y], py, px, words, ny, fits, sixteenAtOnce);
            const RankSums sums =
                sixteenAtOnce && fits
                    ? restrictedSumsSixteenAtOnce(ranked[x], ranked[y], px, py, words, centre,
                                                  scratch.droppedX, scratch.droppedY)
                : eightAtOnce && fits ? restrictedSumsEightAtOnce(ranked[x], ranked[y], px, py, words, centre,
                                                                  scratch.droppedX, scratch.droppedY)
                                      : restrictedSums(ranked[x], ranked[y], px, py, words, centre,
                                                       scratch.droppedX, scratch.droppedY);
            rho.set(pair, coefficient(sums.xy, sums.xx, sums.yy));
        }
    };
    // A few pairs at a time, so that a worker the host holds up takes fewer of them.
    const std::size_t piece = std::clamp<std::size_t>(pairs / (8 * std::size_t(workerCount())), 1, 64);
    parallelClaim(pairs, piece, rows, [&](const PieceClaim& claim) {
        RestrictedScratch scratch;
        std::size_t begin = 0;
        std::size_t end = 0;
        while (claim(begin, end))
            rankPiece(begin, end, scratch);
    });
    return rho;
}

} // namespace rilo
