#pragma once

#include "table/GridSource.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rilo {

// The data columns a row of the pair list (1 …) stands for: x the column variable and y the row variable
// of the pair's cell in the correlation grid.
using PairColumns = std::function<std::pair<int, int>(int listRow)>;

// The pair list as a view shows it: its heading row, then some of its rows in some order. With the rank
// column, column 0 holds each row's place in the list itself (1 for the strongest pair) and the list's
// columns follow; without it, the rows are exactly the list's own cells, as they are copied.
class ShownPairs final : public GridSource
{
public:
    // rows: list rows (1 …) in the order shown; null shows every row in list order.
    ShownPairs(std::shared_ptr<const GridSource> pairs, std::shared_ptr<const std::vector<int>> rows,
               bool rankColumn);

    int colCount() const override;
    int rowCount() const override;
    std::string_view cellText(int col, int row, std::string& scratch) const override;

    // The list row behind a shown row (1 …).
    int listRow(int shownRow) const;

private:
    std::shared_ptr<const GridSource> m_pairs;
    std::shared_ptr<const std::vector<int>> m_rows;
    bool m_rank;
};

// The clipboard text of the pairs shown (gridText of ShownPairs without the rank column), made in slices
// on all cores when the rows are many.
QString shownPairsText(const std::shared_ptr<const GridSource>& pairs,
                       const std::shared_ptr<const std::vector<int>>& rows);

// Finds and orders the rows of a pair list: columns 0 and 1 hold the two variable names, the others
// numbers. The names are read once, at the first search or sort by name, and kept as one small number
// per name, so that a list of millions of pairs is searched in a few milliseconds.
class PairRowIndex final
{
public:
    static constexpr int kNameColumns = 2;

    explicit PairRowIndex(std::shared_ptr<const GridSource> pairs);

    const std::shared_ptr<const GridSource>& pairs() const { return m_pairs; }
    // The list's rows, not counting its heading row.
    int pairCount() const;

    // The list rows (1 …) where either name contains text, ignoring case, in list order; every row when
    // text is empty.
    std::vector<int> matching(const QString& text);

    // Sorts list rows by one column: names as text in the reading order of Japanese (digits by their
    // value, so "x2" before "x10"), the other columns by their numbers. Empty cells (and cells that hold
    // no number) come last either way, and equal cells keep list order. The whole list's order by the
    // column sorted last is kept, so that turning it round or sorting a filtered part reads no cell and
    // compares nothing: it only picks the rows out of that order.
    void sort(std::vector<int>& rows, int column, bool descending);

private:
    void readNames();
    void orderBy(int column);

    std::shared_ptr<const GridSource> m_pairs;
    // Per list row (index row − 1) the number of each of its two names, and the distinct names.
    std::vector<int> m_nameIds;
    std::vector<QString> m_names;
    // The names as the filter compares them: full-width letters and digits and half-width kana in
    // their usual forms (NFKC), so that "beta" finds "ｂｅｔａ" and "カナ" finds "ｶﾅ", as a spreadsheet's
    // search does unless told otherwise.
    std::vector<QString> m_searchNames;
    bool m_namesRead = false;
    // Every list row in ascending order of the column last sorted by, empty cells last, and each one's
    // sort key (equal keys, equal cells).
    int m_orderColumn = -1;
    std::vector<int> m_ascending;
    std::vector<std::uint64_t> m_keys;
    std::size_t m_filled = 0;
};

// The list row of every pair of variables, found once so that a view of the square can quote the list.
class PairLookup final
{
public:
    // Variables are counted from 0 (data column 1). Without columns, a row is matched by its two names,
    // as long as each heads one variable only among names.
    PairLookup(const GridSource& pairs, const PairColumns& columns, const std::vector<QString>& names);

    // The list row (1 …) of the pair of two different variables, either way round; 0 when there is none.
    int listRow(int a, int b) const;

private:
    int m_count;
    std::vector<int> m_rows;
};

} // namespace rilo
