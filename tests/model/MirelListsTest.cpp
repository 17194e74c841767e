/*
 * These tests check TIntegerList: ordering and search in sorted and plain lists, reading integers
 * from text, and the errors on a bad index.
 */
#include "base/Exception.h"
#include "model/MirelLists.h"

#include <gtest/gtest.h>

namespace {

// Copies the items into a vector so that a whole list can be compared in one EXPECT_EQ.
std::vector<int32_t> Items(const TIntegerList& l) {
  std::vector<int32_t> v;
  for (int i = 0; i < l.Count(); ++i)
    v.push_back(l[i]);
  return v;
}

}  // namespace

TEST(IntegerList, SortedAndUnsortedSearch) {
  TIntegerList sorted(true);
  sorted.AddIntegers({5, 1, 3}, false);
  EXPECT_EQ(Items(sorted), (std::vector<int32_t>{1, 3, 5}));
  EXPECT_EQ(sorted.IndexOf(3), 1);
  EXPECT_FALSE(sorted.Contains(4));

  TIntegerList plain;
  plain.AddIntegers({7, 2, 7}, false);
  EXPECT_EQ(plain.IndexOf(7), 2);  // the last one
  plain.SetSorted(true);
  EXPECT_EQ(Items(plain), (std::vector<int32_t>{2, 7, 7}));
  EXPECT_EQ(plain.IndexOf(7), 1);  // the first one
  plain.Insert(0, 9);              // Insert does not re-sort
  EXPECT_EQ(plain[0], 9);
}

TEST(IntegerList, AddIntegersFromText) {
  TIntegerList l;
  l.Add(99);
  // With true, the list is emptied first, so the 99 added above is gone.
  l.AddIntegers(QString("4,8,15"), true);
  EXPECT_EQ(Items(l), (std::vector<int32_t>{4, 8, 15}));
  l.AddIntegers(QString(" -16, -5x,23,,$10"), false);  // bad parts are skipped, not read without their sign
  // " -16" is read with its space trimmed. "-5x" and the empty part are dropped. "$10" is read as
  // hexadecimal, which gives 16.
  EXPECT_EQ(Items(l), (std::vector<int32_t>{4, 8, 15, -16, 23, 16}));
  TIntegerList copy;
  copy.AddIntegers(l, true);
  // Appending the list to itself doubles it from 6 to 12 items.
  copy.AddIntegers(copy, false);
  EXPECT_EQ(copy.Count(), 12);
}

TEST(IntegerList, IndexErrors) {
  TIntegerList l;
  EXPECT_THROW(l.GetItem(0), EListError);
  EXPECT_THROW(l.Insert(1, 0), EListError);
  EXPECT_EQ(l.IndexOf(1), -1);
}
