#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <vector>

// A list of 32-bit integers with an optional sorted mode: while Sorted, every Add keeps the list ascending
// (Insert and SetItem do not re-sort).
class TIntegerList {
public:
  explicit TIntegerList(bool sorted = false) : FSorted(sorted) {}

  int Count() const { return static_cast<int>(fItems.size()); }
  int32_t GetItem(int index) const;  // EListError outside 0..Count-1
  void SetItem(int index, int32_t value);
  int32_t operator[](int index) const { return GetItem(index); }

  void Add(int32_t value);
  void Insert(int index, int32_t value);
  void Delete(int index);
  void Clear() { fItems.clear(); }

  // Sorted: the first position of value (binary search); unsorted: the LAST position (full scan); -1 when absent.
  int IndexOf(int32_t value) const;
  bool Contains(int32_t value) const { return IndexOf(value) >= 0; }

  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);

  // Each form clears the list first when clearList is set, then adds every value in order.
  void AddIntegers(const TIntegerList& list, bool clearList);
  void AddIntegers(std::initializer_list<int32_t> values, bool clearList);
  // Comma-separated text; a part that is not a 32-bit integer is skipped.
  void AddIntegers(const QString& list, bool clearList);

private:
  std::vector<int32_t> fItems;
  bool FSorted;
};
