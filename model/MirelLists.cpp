/*
 * Keeps a vector of 32-bit integers that stays ascending under Add while FSorted is set, so that
 * IndexOf can binary-search it. SetSorted sorts once, at the moment sorting is switched on. Insert
 * and SetItem put a value exactly where they are asked to. Every out-of-range index goes to
 * CheckListIndex.
 */
#include "MirelLists.h"

#include "base/Exception.h"
#include "base/SysUtils.h"

#include <algorithm>

int32_t TIntegerList::GetItem(int index) const {
  CheckListIndex(index, Count());
  return fItems[static_cast<size_t>(index)];
}

void TIntegerList::SetItem(int index, int32_t value) {
  CheckListIndex(index, Count());
  fItems[static_cast<size_t>(index)] = value;
}

void TIntegerList::Add(int32_t value) {
  // upper_bound places a duplicate after its equals, so equal values keep the order they were
  // added in; e.g. adding 5 to [3,5,8] inserts at index 2, giving [3,5,5,8].
  if (FSorted)
    fItems.insert(std::upper_bound(fItems.begin(), fItems.end(), value), value);
  else
    fItems.push_back(value);
}

void TIntegerList::Insert(int index, int32_t value) {
  // Count itself is a valid position here (the value is appended), so CheckListIndex is reached
  // only for an index outside 0..Count.
  if (index < 0 || index > Count())
    CheckListIndex(index, Count());
  fItems.insert(fItems.begin() + index, value);
}

void TIntegerList::Delete(int index) {
  CheckListIndex(index, Count());
  fItems.erase(fItems.begin() + index);
}

int TIntegerList::IndexOf(int32_t value) const {
  if (FSorted) {
    const auto it = std::lower_bound(fItems.begin(), fItems.end(), value);
    return it != fItems.end() && *it == value ? static_cast<int>(it - fItems.begin()) : -1;
  }
  for (int i = Count() - 1; i >= 0; --i)
    if (fItems[static_cast<size_t>(i)] == value)
      return i;
  return -1;
}

void TIntegerList::SetSorted(bool value) {
  if (value == FSorted)
    return;
  if (value)
    std::sort(fItems.begin(), fItems.end());
  FSorted = value;
}

void TIntegerList::AddIntegers(const TIntegerList& list, bool clearList) {
  const std::vector<int32_t> values = list.fItems;  // list may be this list
  if (clearList)
    Clear();
  for (int32_t v : values)
    Add(v);
}

void TIntegerList::AddIntegers(std::initializer_list<int32_t> values, bool clearList) {
  if (clearList)
    Clear();
  for (int32_t v : values)
    Add(v);
}

void TIntegerList::AddIntegers(const QString& list, bool clearList) {
  if (clearList)
    Clear();
  for (const QString& part : list.split(u',')) {
    int32_t v;
    if (TryStrToInt(Trim(part), v))
      Add(v);
  }
}
