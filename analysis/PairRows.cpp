/*
 * Turns a list of variable pairs into what a view shows, copies, filters and sorts, passing around
 * row numbers of the list instead of moved cells. A search or a sort yields list rows counted from
 * 1, and a shown view maps its own rows through such a vector back to the cells. The row index
 * fills its name tables and its last order on demand and without a lock, so calls on one index
 * must not overlap. Both rest on the list staying unchanged, since nothing here resets them. The
 * lookup goes the other way, from two variables to their list row.
 */
#include "analysis/PairRows.h"

#include "analysis/Clustering.h"
#include "analysis/GridText.h"
#include "analysis/NumberKey.h"
#include "analysis/NumberText.h"
#include "core/Parallel.h"
#include "table/TextGrid.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace rilo {

namespace {

int listRowCount(const GridSource& pairs)
{
    // A source without even a heading row would give −1, which callers would turn into a huge
    // size_t.
    return std::max(0, pairs.rowCount() - 1);
}

// Lets the name map be searched with a string_view without building a string first. The standard
// gives a string and a view of the same text the same hash, so both find the same entry.
struct TextHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// A row's sort key: its number made into an unsigned integer that orders the same way, or the largest
// integer for an empty cell, which goes last.
struct Keyed
{
    std::uint64_t key;
    int row;
};

// No number reaches this key: even +infinity becomes 0xFFF0000000000000, so equality with it is a
// sure test for an empty cell.
constexpr std::uint64_t kEmptyKey = std::numeric_limits<std::uint64_t>::max();

std::uint64_t orderedKey(double value)
{
    if (std::isnan(value))
        return kEmptyKey;
    // −0.0 and 0.0 compare equal but differ in the sign bit, and would otherwise get different
    // keys and be sorted apart.
    if (value == 0)
        value = 0; // one zero, whatever its sign
    const auto bits = std::bit_cast<std::uint64_t>(value);
    // Non-negative numbers get the top bit set, which puts them above the negative ones. Negative
    // ones have all bits inverted, since their raw bits grow with magnitude. So −2 (0xC000…)
    // becomes 0x3FFF…, −1 (0xBFF0…) becomes 0x400F… and 1 (0x3FF0…) becomes 0xBFF0…, in ascending
    // order.
    return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
}

// A stable sort by key, eight bits at a time from the lowest, skipping the digits all keys share (most
// of them, for numbers of one sign and size): a few linear passes instead of the comparisons of a
// comparison sort, which on two million rows is the difference between a pause and none.
void radixSort(std::vector<Keyed>& items)
{
    constexpr int kDigitBits = 8;
    constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
    std::vector<Keyed> other(items.size());
    std::vector<std::size_t> start(kBuckets);
    for (int shift = 0; shift < 64; shift += kDigitBits) {
        std::fill(start.begin(), start.end(), 0);
        for (const Keyed& item : items)
            ++start[(item.key >> shift) & (kBuckets - 1)];
        // If the first item's bucket holds every item, this digit decides nothing and the pass
        // would only copy.
        if (!items.empty() && start[(items.front().key >> shift) & (kBuckets - 1)] == items.size())
            continue;
        std::size_t at = 0;
        // Turns the counts into the position where each bucket begins: counts 3, 0, 2 become 0, 3,
        // 3.
        for (std::size_t& bucket : start)
            at += std::exchange(bucket, at);
        // Items are placed front to back, so those with the same digit keep the order of the
        // earlier passes. Each pass relies on that, as does the promise that equal cells keep list
        // order.
        for (const Keyed& item : items)
            other[start[(item.key >> shift) & (kBuckets - 1)]++] = item;
        // The latest order is in items after every pass, whether or not later passes are skipped.
        items.swap(other);
    }
}

} // namespace

ShownPairs::ShownPairs(std::shared_ptr<const GridSource> pairs, std::shared_ptr<const std::vector<int>> rows,
                       bool rankColumn)
    : m_pairs(std::move(pairs)), m_rows(std::move(rows)), m_rank(rankColumn)
{}

int ShownPairs::colCount() const
{
    return m_pairs->colCount() + (m_rank ? 1 : 0);
}

int ShownPairs::rowCount() const
{
    // The heading row is counted even when the list has no rows at all, so the result is at least
    // 1 and callers may subtract it.
    return 1 + (m_rows ? static_cast<int>(m_rows->size()) : listRowCount(*m_pairs));
}

int ShownPairs::listRow(int shownRow) const
{
    return m_rows ? (*m_rows)[static_cast<std::size_t>(shownRow - 1)] : shownRow;
}

std::string_view ShownPairs::cellText(int col, int row, std::string& scratch) const
{
    if (m_rank && col == 0) {
        if (row == 0)
            return "順位";
        // The rank is the list row itself, so it stays with its pair however the view is filtered
        // or sorted. The returned view points into scratch and lasts only until scratch is next
        // changed.
        scratch = formatCount(listRow(row));
        return scratch;
    }
    const int listCol = col - (m_rank ? 1 : 0);
    if (row == 0)
        return m_pairs->rowCount() > 0 ? m_pairs->cellText(listCol, 0, scratch) : std::string_view();
    return m_pairs->cellText(listCol, listRow(row), scratch);
}

QString shownPairsText(const std::shared_ptr<const GridSource>& pairs,
                       const std::shared_ptr<const std::vector<int>>& rows)
{
    const ShownPairs all(pairs, rows, false);
    const auto count = static_cast<std::size_t>(all.rowCount() - 1);
    constexpr std::size_t kSlices = 64;
    // Above this limit each slice has at least 16 rows, so none is empty when its heading is cut
    // off below.
    if (count < 16 * kSlices)
        return gridText(all);
    // Each slice is written as a grid of its own, its heading line dropped again, and the slices are joined
    // with the row break between them.
    std::string heading;
    // An empty vector, not null, is passed here: null would mean every row.
    appendGridText(ShownPairs(pairs, std::make_shared<const std::vector<int>>(), false), "\r\n", false, heading);
    std::vector<QString> parts(kSlices);
    parallelFor(kSlices, 1 << 16, [&](std::size_t begin, std::size_t end) {
        for (std::size_t slice = begin; slice < end; ++slice) {
            auto sliceRows = std::make_shared<std::vector<int>>();
            sliceRows->reserve(count / kSlices + 1);
            // Each slice ends where the next begins, so rounding loses no row. With 1030 rows,
            // slice 0 takes 0 … 15, slice 1 takes 16 … 31 and slice 63 takes 1013 … 1029, which is
            // 17 rows and just fits the reserve.
            for (std::size_t at = count * slice / kSlices; at < count * (slice + 1) / kSlices; ++at)
                sliceRows->push_back(all.listRow(static_cast<int>(at) + 1));
            std::string text;
            appendGridText(ShownPairs(pairs, std::move(sliceRows), false), "\r\n", false, text);
            // The 2 is the row break after the heading.
            parts[slice] = fromGridText(std::string_view(text).substr(heading.size() + 2));
        }
    });
    qsizetype size = static_cast<qsizetype>(heading.size());
    for (const QString& part : parts)
        size += part.size() + 2;
    QString text;
    text.reserve(size);
    text += fromGridText(heading);
    for (const QString& part : parts) {
        text += QStringLiteral("\r\n");
        text += part;
    }
    return text;
}

PairRowIndex::PairRowIndex(std::shared_ptr<const GridSource> pairs) : m_pairs(std::move(pairs)) {}

int PairRowIndex::pairCount() const
{
    return listRowCount(*m_pairs);
}

void PairRowIndex::readNames()
{
    if (m_namesRead)
        return;
    m_namesRead = true;
    const int count = pairCount();
    // With fewer than two columns the name tables stay empty, and the flag set above keeps later
    // calls from trying again.
    if (m_pairs->colCount() < kNameColumns)
        return;
    m_nameIds.resize(static_cast<std::size_t>(count) * kNameColumns);
    std::unordered_map<std::string, int, TextHash, std::equal_to<>> ids;
    std::string scratch;
    for (int row = 1; row <= count; ++row)
        for (int col = 0; col < kNameColumns; ++col) {
            const std::string_view name = m_pairs->cellText(col, row, scratch);
            // The view may point into scratch, which the next cell overwrites, so a new name is
            // copied into the map. A known one costs no allocation.
            auto found = ids.find(name);
            if (found == ids.end()) {
                found = ids.emplace(std::string(name), static_cast<int>(m_names.size())).first;
                m_names.push_back(fromGridText(name));
                m_searchNames.push_back(m_names.back().normalized(QString::NormalizationForm_KC));
            }
            // Names lie two to a row: row 3, column 1 is at (3 − 1) · 2 + 1 = 5.
            m_nameIds[static_cast<std::size_t>(row - 1) * kNameColumns + static_cast<std::size_t>(col)] =
                found->second;
        }
}

std::vector<int> PairRowIndex::matching(const QString& text)
{
    const int count = pairCount();
    std::vector<int> rows;
    if (text.isEmpty()) {
        rows.resize(static_cast<std::size_t>(count));
        std::iota(rows.begin(), rows.end(), 1);
        return rows;
    }
    readNames();
    // The search text must take the same form as the stored names, or full-width input would miss
    // them.
    const QString wanted = text.normalized(QString::NormalizationForm_KC);
    // Each distinct name is compared once, and the rows then only look up two flags.
    std::vector<char> matches(m_searchNames.size());
    for (std::size_t id = 0; id < m_searchNames.size(); ++id)
        matches[id] = m_searchNames[id].contains(wanted, Qt::CaseInsensitive) ? 1 : 0;
    if (m_nameIds.empty())
        return rows;
    for (int row = 1; row <= count; ++row) {
        const std::size_t at = static_cast<std::size_t>(row - 1) * kNameColumns;
        if (matches[static_cast<std::size_t>(m_nameIds[at])] || matches[static_cast<std::size_t>(m_nameIds[at + 1])])
            rows.push_back(row);
    }
    return rows;
}

void PairRowIndex::orderBy(int column)
{
    if (column == m_orderColumn)
        return;
    const auto count = static_cast<std::size_t>(pairCount());
    std::vector<Keyed> keyed(count);
    if (column < kNameColumns) {
        readNames();
        // The names are few (one per variable) however long the list, so they are ordered once and
        // each row is then sorted by the place of its name.
        std::vector<int> byName(m_names.size());
        std::iota(byName.begin(), byName.end(), 0);
        QCollator collator{QLocale(QLocale::Japanese, QLocale::Japan)};
        collator.setNumericMode(true);
        std::stable_sort(byName.begin(), byName.end(), [&](int a, int b) {
            return collator.compare(m_names[static_cast<std::size_t>(a)], m_names[static_cast<std::size_t>(b)]) < 0;
        });
        // Names the collator cannot tell apart share a place, so their rows keep list order.
        std::vector<double> place(m_names.size());
        for (std::size_t at = 0; at < byName.size(); ++at) {
            const auto name = static_cast<std::size_t>(byName[at]);
            const bool same =
                at > 0 && collator.compare(m_names[static_cast<std::size_t>(byName[at - 1])], m_names[name]) == 0;
            // Ties leave a gap, which is harmless because only the order counts: for A, B, B′, C
            // with B and B′ equal to the collator, the places are 0, 1, 1, 3.
            place[name] = same ? place[static_cast<std::size_t>(byName[at - 1])] : static_cast<double>(at);
        }
        for (std::size_t at = 0; at < count; ++at)
            keyed[at] = {orderedKey(place[static_cast<std::size_t>(m_nameIds[at * kNameColumns + static_cast<std::size_t>(column)])]),
                         static_cast<int>(at) + 1};
    } else {
        std::atomic<bool> tiny{false};
        parallelFor(count, 200, [&](std::size_t begin, std::size_t end) {
            std::string scratch;
            for (std::size_t at = begin; at < end; ++at) {
                const std::string_view text = m_pairs->cellText(column, static_cast<int>(at) + 1, scratch);
                const double key = numberKey(text);
                // The cheap comparison comes first, so the text is examined again only for keys of
                // zero or nearly zero. It is false for NaN, so empty cells never set the flag.
                if (std::fabs(key) < std::numeric_limits<double>::min() && isBelowDoubles(text))
                    tiny.store(true, std::memory_order_relaxed);
                keyed[at] = {orderedKey(key), static_cast<int>(at) + 1};
            }
        });
        // A coefficient below the doubles' normal range (1E-4000, say) has no double of its own: such
        // a column is ordered on the extended values, and each row keyed by the place of its value.
        if (tiny.load()) {
            std::vector<long double> values(count);
            parallelFor(count, 200, [&](std::size_t begin, std::size_t end) {
                std::string scratch;
                for (std::size_t at = begin; at < end; ++at)
                    values[at] =
                        extendedNumberKey(m_pairs->cellText(column, static_cast<int>(at) + 1, scratch));
            });
            std::vector<std::size_t> byValue(count);
            std::iota(byValue.begin(), byValue.end(), std::size_t{0});
            // NaN goes after every number and ties with other NaNs. A plain < would make it tie
            // with everything, which is no valid order for a sort.
            std::stable_sort(byValue.begin(), byValue.end(), [&values](std::size_t a, std::size_t b) {
                return !std::isnan(values[a]) && (std::isnan(values[b]) || values[a] < values[b]);
            });
            double place = 0;
            for (std::size_t at = 0; at < count; ++at) {
                const std::size_t row = byValue[at];
                // The place rises only when the value changes, so 0, 1E-4000, 1E-4000, 0.5 get 0,
                // 1, 1, 2. It also rises between NaNs, but they take the empty key instead.
                if (at > 0 && values[row] != values[byValue[at - 1]])
                    ++place;
                keyed[row].key = std::isnan(values[row]) ? kEmptyKey : orderedKey(place);
            }
        }
    }
    // The items go in by list row, and the sort is stable, so equal keys come out in list order.
    radixSort(keyed);
    m_orderColumn = column;
    m_ascending.resize(count);
    m_keys.resize(count);
    m_filled = count;
    for (std::size_t at = 0; at < count; ++at) {
        m_ascending[at] = keyed[at].row;
        m_keys[at] = keyed[at].key;
        // Empty keys are the largest, so the first one met marks where the filled cells end.
        // Without any, m_filled stays at count.
        if (keyed[at].key == kEmptyKey && m_filled == count)
            m_filled = at;
    }
}

void PairRowIndex::sort(std::vector<int>& rows, int column, bool descending)
{
    // An unknown column leaves the rows in the order they came.
    if (column < 0 || column >= m_pairs->colCount())
        return;
    orderBy(column);
    const std::size_t count = m_ascending.size();
    std::vector<char> present;
    // The given rows count as a set of distinct list rows, and their incoming order is dropped. As
    // many rows as the list has are taken to be the whole list, which needs no marks. The marks
    // have one extra element because rows start at 1.
    if (rows.size() < count) {
        present.assign(count + 1, 0);
        for (int row : rows)
            present[static_cast<std::size_t>(row)] = 1;
    }
    const auto shown = [&](int row) { return present.empty() || present[static_cast<std::size_t>(row)]; };
    rows.clear();
    if (!descending) {
        for (int row : m_ascending)
            if (shown(row))
                rows.push_back(row);
        return;
    }
    // Runs of equal cells from the last to the first, each run itself kept in list order; then the empty
    // cells, which stay last.
    for (std::size_t end = m_filled; end > 0;) {
        std::size_t begin = end - 1;
        // Simply reversing the order would turn ties round too. If rows 4, 1, 3 ascend with keys
        // 1, 2, 2 and row 2 is empty, the runs give 1, 3, 4 and then 2.
        while (begin > 0 && m_keys[begin - 1] == m_keys[end - 1])
            --begin;
        for (std::size_t at = begin; at < end; ++at)
            if (shown(m_ascending[at]))
                rows.push_back(m_ascending[at]);
        end = begin;
    }
    for (std::size_t at = m_filled; at < count; ++at)
        if (shown(m_ascending[at]))
            rows.push_back(m_ascending[at]);
}

PairLookup::PairLookup(const GridSource& pairs, const PairColumns& columns, const std::vector<QString>& names)
    : m_count(static_cast<int>(names.size()))
{
    if (m_count < 2)
        return;
    // One entry for each unordered pair, 6 for 4 variables. It starts at 0, which no list row
    // uses, to mean that the pair is not listed.
    m_rows.assign(static_cast<std::size_t>(m_count) * static_cast<std::size_t>(m_count - 1) / 2, 0);
    const auto place = [this](int listRow, int a, int b) {
        // Rows naming an unknown variable, or one variable twice, are passed over.
        if (a < 0 || b < 0 || a >= m_count || b >= m_count || a == b)
            return;
        // The smaller variable goes first, as in listRow, so both ways round share one entry. If a
        // pair is listed twice, the later row stays.
        m_rows[a < b ? condensedIndex(a, b, m_count) : condensedIndex(b, a, m_count)] = listRow;
    };
    const int count = listRowCount(pairs);
    if (columns) {
        for (int row = 1; row <= count; ++row) {
            const auto [x, y] = columns(row);
            place(row, x - 1, y - 1);
        }
        return;
    }
    if (pairs.colCount() < PairRowIndex::kNameColumns)
        return;
    QHash<QString, int> variableOf;
    // A repeated name is set to −1 and stays so at further repeats, since its rows could mean
    // either variable. The right side is evaluated before operator[] inserts the name, so a first
    // occurrence is not mistaken for a repeat.
    for (int v = 0; v < m_count; ++v)
        variableOf[names[static_cast<std::size_t>(v)]] = variableOf.contains(names[static_cast<std::size_t>(v)]) ? -1 : v;
    std::string scratch;
    for (int row = 1; row <= count; ++row) {
        // The first name becomes a QString of its own before the next read reuses scratch.
        const int a = variableOf.value(fromGridText(pairs.cellText(0, row, scratch)), -1);
        const int b = variableOf.value(fromGridText(pairs.cellText(1, row, scratch)), -1);
        place(row, a, b);
    }
}

int PairLookup::listRow(int a, int b) const
{
    if (a == b || a < 0 || b < 0 || a >= m_count || b >= m_count)
        return 0;
    return m_rows[a < b ? condensedIndex(a, b, m_count) : condensedIndex(b, a, m_count)];
}

} // namespace rilo
