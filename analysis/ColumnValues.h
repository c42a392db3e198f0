#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace rilo {

class Progress;
class TextGrid;

// Values held as two doubles each, in two arrays, whose sum formed in extended precision is the value
// exactly: loading the two and adding them is cheaper than loading the ten-byte form.
struct SplitValues
{
    double* high;
    double* low;
};

// One variable's parsed cells, held compactly: a bit per row says whether the cell is usable, and the
// values of each run of rows are stored as integers over a common power of ten (one to eight bytes a
// cell) whenever every cell of the run is a short decimal, else as ten-byte values. Decoding divides
// the integer by the power of ten once, which gives exactly the value parsing gave, since both are
// the nearest value to the same decimal number.
class ColumnValues final
{
public:
    static constexpr std::size_t kChunkRows = 4096;

    // The first pass over a variable: sum and count in row order, and the message of the first cell
    // that does not parse or of the addition that overflows (the pass stops there).
    struct FirstPass
    {
        long double sum = 0;
        int count = 0;
        std::optional<QString> failure;
    };

    ColumnValues() = default;

    // Reads every variable of the data table (column k + 1 into element k), rows 1 … rowCount − 1, in
    // chunks of rows on several threads; cells holding the error marker are not usable. passes gets each
    // variable's first pass. Counts the cells read as progress; throws Cancelled when it is cancelled.
    static std::vector<ColumnValues> readTable(const TextGrid& data, std::vector<FirstPass>& passes,
                                               Progress* progress);

    std::size_t rows() const { return m_rows; }
    // Bit i % 64 of word i / 64 is set when row i (data row i + 1) is usable; bits past the end are 0.
    const std::vector<std::uint64_t>& presence() const { return m_presence; }
    bool isPresent(std::size_t i) const { return (m_presence[i / 64] >> (i % 64)) & 1; }
    // Whether every value is zero or has a magnitude within 2^-900 … 2^900: such values, their
    // deviations from a mean of them, and their products split exactly and cannot overflow.
    bool moderate() const { return m_moderate; }

    // The values of rows [begin, end), an unusable cell giving 0.
    void decode(std::size_t begin, std::size_t end, long double* out) const;
    void decodeSplit(std::size_t begin, std::size_t end, SplitValues out) const;
    // The deviations value − mean of rows [begin, end) (0 for an unusable cell), and the sum of their
    // squares added to squares in row order.
    void decodeDeviations(std::size_t begin, std::size_t end, long double mean, SplitValues out,
                          long double& squares) const;

    // Integer sort keys of rows [begin, end), ordered and tied exactly as the values are (0 for an
    // unusable cell); false when the column has no such keys (ten-byte runs, or scales too far apart).
    // The keys of all rows share one scale, whatever range they are asked for in.
    bool integerKeys(std::size_t begin, std::size_t end, std::int64_t* keys) const;
    // The smallest and largest integer key of the usable rows (lowest above highest when no row is
    // usable), read from the stored integers without making every key; false exactly when integerKeys
    // is false for the column.
    bool integerKeyRange(std::int64_t& lowest, std::int64_t& highest) const;

    std::size_t memoryBytes() const;

    // Frees the values, keeping the map of usable rows (when the values are no longer needed).
    void releaseValues();

private:
    enum class Kind : std::uint8_t { Int8, Int16, Int32, Int64, Extended };
    // A run of kChunkRows rows: integers in the column's own slot of eight bytes a row, or ten-byte
    // values in a buffer of their own.
    struct Chunk
    {
        Kind kind = Kind::Int8;
        std::uint8_t scale = 0;
        const unsigned char* bytes = nullptr;
        std::vector<unsigned char> extended;
    };

    template <typename Sink> void forEachValue(std::size_t begin, std::size_t end, Sink&& sink) const;
    struct ChunkCells;
    static Chunk encode(ChunkCells& cells, std::size_t n, unsigned char* slot, bool& moderate);
    long double sumOfRows(std::size_t end) const;

    std::size_t m_rows = 0;
    bool m_moderate = true;
    // The power of ten all integer keys share, the largest chunk scale; −1 when a chunk holds ten-byte
    // values.
    int m_keyScale = -1;
    std::vector<Chunk> m_chunks;
    // Eight bytes a row, of which only the pages the integers are written to take memory; one block, so
    // that releasing the values gives the memory back at once.
    std::unique_ptr<unsigned char[]> m_slots;
    std::vector<std::uint64_t> m_presence;
};

} // namespace rilo
