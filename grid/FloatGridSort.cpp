// Sorting the data rows of the typed grid. The keys are read once, the row order is found with a stable sort
// and the rows then move in one step (PermuteRows), so a sort costs O(n log n) whatever the table's size.
#include "FloatGridCells.h"

#include "base/SysUtils.h"

#include <QCollator>
#include <algorithm>
#include <numeric>

namespace {

double NumberKey(const QString& text) {
  double value = 0;
  return TryStrToFloat(text, value) ? value : 0;
}

}  // namespace

// Order holds the sorted data rows only. Every position starts as its own row, so the fixed rows,
// and any rows past the end of Order, keep their place. The data rows are then laid over the
// positions after the fixed ones, and all rows move in one call.
void TFloatGridCells::ApplySortOrder(std::vector<int32_t>& Order) {
  const int32_t fixed = FixedRows();
  std::vector<int32_t> full(static_cast<size_t>(BaseRowCount()));
  std::iota(full.begin(), full.end(), 0);
  std::copy(Order.begin(), Order.end(), full.begin() + fixed);
  PermuteRows(full);
}

void TFloatGridCells::SortRows(int32_t SortOnCol, bool AsString, bool Descending) {
  const int32_t fixed = FixedRows();
  const int32_t rows = RowCount();
  // With fewer than two data rows there is nothing to order, and the rows are not moved.
  if (rows - fixed < 2)
    return;
  std::vector<int32_t> order(static_cast<size_t>(rows - fixed));
  // order starts as fixed..rows-1, so keys[i] belongs to row fixed+i. The comparators look a key
  // up by row number, not by position, because positions change while the sort runs.
  std::iota(order.begin(), order.end(), fixed);
  if (AsString) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(order.size());
    // Each text is collated once, case-insensitively. For example, "apple" and "Apple" get keys
    // that compare equal, so the stable sort keeps their earlier order.
    for (int32_t r : order)
      keys.push_back(collator.sortKey(GetCells(SortOnCol, r)));
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
      return keys[static_cast<size_t>(a - fixed)].compare(keys[static_cast<size_t>(b - fixed)]) < 0;
    });
    if (Descending)
      std::reverse(order.begin(), order.end());
  } else {
    std::vector<double> keys;
    keys.reserve(order.size());
    for (int32_t r : order)
      keys.push_back(NumberKey(GetCells(SortOnCol, r)));
    auto key = [&](int32_t r) { return keys[static_cast<size_t>(r - fixed)]; };
    if (Descending)
      std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return key(a) > key(b); });
    else
      std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return key(a) < key(b); });
  }
  ApplySortOrder(order);
}

void TFloatGridCells::SortRowsMultiple(const std::vector<int32_t>& Cols, const std::vector<bool>& AsString,
                                       const std::vector<bool>& Descending) {
  const int32_t fixed = FixedRows();
  const int32_t rows = RowCount();
  if (rows - fixed < 2 || Cols.empty())
    return;
  struct TKey {
    bool Text = false;
    bool Descending = false;
    std::vector<QString> Texts;
    std::vector<double> Numbers;
  };
  std::vector<TKey> keys(Cols.size());
  for (size_t k = 0; k < Cols.size(); ++k) {
    TKey& key = keys[k];
    // A column with no entry in AsString or Descending sorts as a number, ascending. For example,
    // Cols {2, 0} with AsString {true} sorts column 2 as text and column 0 as numbers.
    key.Text = k < AsString.size() && AsString[k];
    key.Descending = k < Descending.size() && Descending[k];
    for (int32_t r = fixed; r < rows; ++r) {
      const QString text = GetCells(Cols[k], r);
      if (key.Text)
        key.Texts.push_back(text);
      else
        key.Numbers.push_back(NumberKey(text));
    }
  }
  std::vector<int32_t> order(static_cast<size_t>(rows - fixed));
  std::iota(order.begin(), order.end(), fixed);
  // Columns are compared in the order of Cols, and the first unequal one decides. Texts compare
  // case-sensitively by code unit, not with a collator. Rows equal in every column return false,
  // so the stable sort keeps their order.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const size_t ia = static_cast<size_t>(a - fixed), ib = static_cast<size_t>(b - fixed);
    for (const TKey& key : keys) {
      int c;
      if (key.Text)
        c = key.Texts[ia].compare(key.Texts[ib], Qt::CaseSensitive);
      else
        c = key.Numbers[ia] < key.Numbers[ib] ? -1 : key.Numbers[ia] > key.Numbers[ib] ? 1 : 0;
      if (c != 0)
        return key.Descending ? c > 0 : c < 0;
    }
    return false;
  });
  ApplySortOrder(order);
}
