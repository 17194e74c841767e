/*
 * Tests the sparse pointer array, the index-checked sparse list built on it and the row list that
 * keeps a text and an object per index. Each test drives one object through writes, inserts,
 * deletes, moves and exchanges and checks Count, reads and ForAll after each step. Count follows
 * the highest stored entry plus one, and storing nil removes an entry. Inserts and deletes shift
 * the later indexes, and ForAll walks stored entries in index order. A seeded random run checks a
 * row list against a std::map model at every step.
 */
#include "grid/SparseList.h"

#include "base/Exception.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <map>
#include <vector>

namespace {

// Turns an integer into a distinct pointer value, so entries can be stored and compared without
// allocating anything.
void* Ptr(intptr_t value) {
  return reinterpret_cast<void*>(value);
}

}  // namespace

TEST(SparsePointerArray, SectionsHighBoundAndCache) {
  for (TSPAQuantum quantum : {TSPAQuantum::SPASmall, TSPAQuantum::SPALarge}) {
    TSparsePointerArray array(quantum);
    // Index 3 and index 1000 lie in different sections for both sizes: 1000/16 is 62 and 1000/256
    // is 3.
    EXPECT_EQ(array.SectionSize(), quantum == TSPAQuantum::SPASmall ? 16 : 256);
    EXPECT_EQ(array.HighBound(), -1);
    EXPECT_EQ(array.GetAt(1000), nullptr);
    array.PutAt(1000, Ptr(1));
    array.PutAt(3, Ptr(2));
    EXPECT_EQ(array.HighBound(), 1000);
    EXPECT_EQ(array.GetAt(1000), Ptr(1));
    EXPECT_EQ(array.GetAt(1000), Ptr(1));  // from the cache
    array.PutAt(1000, Ptr(5));
    EXPECT_EQ(array.GetAt(1000), Ptr(5));  // a write drops the cache
    // Clearing the highest entry drops HighBound to the next stored index below it, 3.
    array.PutAt(1000, nullptr);
    EXPECT_EQ(array.HighBound(), 3);
    EXPECT_EQ(array.GetAt(1000), nullptr);
    array.PutAt(5000, nullptr);  // nil over nil: nothing
    EXPECT_EQ(array.HighBound(), 3);
    array.PutAt(3, nullptr);
    EXPECT_EQ(array.HighBound(), -1);
  }
}

TEST(SparsePointerArray, ForAllVisitsInOrderAndStops) {
  TSparsePointerArray array(TSPAQuantum::SPASmall);
  // The indexes are stored out of order, so the order check below shows ForAll sorts by index.
  for (int i : {40, 2, 17, 300})
    array.PutAt(i, Ptr(i));
  std::vector<int> seen;
  EXPECT_EQ(array.ForAll([&](int32_t index, void* item) {
    EXPECT_EQ(item, Ptr(index));
    seen.push_back(index);
    return 0;
  }),
            0);
  EXPECT_EQ(seen, (std::vector<int>{2, 17, 40, 300}));
  // The first nonzero callback result ends the walk and is returned, here 7 at index 40.
  EXPECT_EQ(array.ForAll([](int32_t index, void*) { return index == 40 ? 7 : 0; }), 7);
}

TEST(SparseList, CountFollowsWritesInsertsAndDeletes) {
  TSparseList list(TSPAQuantum::SPASmall);
  try {
    list.Get(-1);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (-1)");
  }
  EXPECT_THROW(list.Put(-2, Ptr(1)), EListError);
  EXPECT_THROW(list.Insert(-1, Ptr(1)), EListError);

  // An empty list written at index 5 gets Count 6, the index plus one.
  list.Put(5, Ptr(5));
  EXPECT_EQ(list.Count(), 6);
  list.Put(2, Ptr(2));
  list.Put(5, nullptr);  // writing nil at the end shortens to the last entry
  EXPECT_EQ(list.Count(), 3);
  list.Insert(0, Ptr(9));  // 9 . . 2
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Get(3), Ptr(2));
  // Count is 4 here, so the insert first sets Count to 10 and then adds one.
  list.Insert(10, Ptr(10));  // beyond the end: Count becomes Index, then grows
  EXPECT_EQ(list.Count(), 11);
  list.Delete(20);  // outside: nothing
  EXPECT_EQ(list.Count(), 11);
  // The later entries shift down by one: 2 moves from 3 to 2, and 10 moves from 10 to 9.
  list.Delete(0);  // . . 2 ... 10 at 9
  EXPECT_EQ(list.Count(), 10);
  EXPECT_EQ(list.Get(2), Ptr(2));
  EXPECT_EQ(list.Get(9), Ptr(10));
  EXPECT_EQ(list.Get(10), nullptr);

  list.Move(2, 5);
  EXPECT_EQ(list.Get(2), nullptr);
  EXPECT_EQ(list.Get(5), Ptr(2));
  // Entries 0 to 7 shift up by one, so the 2 at 5 lands at 6, while the 10 at 9 stays.
  list.Move(8, 0);  // an empty entry moved to the front shifts the rest
  EXPECT_EQ(list.Get(6), Ptr(2));
  list.Exchange(6, 9);
  EXPECT_EQ(list.Get(6), Ptr(10));
  EXPECT_EQ(list.Get(9), Ptr(2));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Get(9), nullptr);
}

TEST(StringSparseList, EntriesTextsAndObjects) {
  TStringSparseList row;
  int changes = 0;
  row.OnChange = [&changes](TStringSparseList*) { ++changes; };
  EXPECT_THROW(row.Strings(-1), EListError);
  EXPECT_THROW(row.SetStrings(-1, "x"), EListError);

  row.SetStrings(3, "c");
  row.SetStrings(1, "a");
  EXPECT_EQ(row.Count(), 4);
  EXPECT_EQ(row.Strings(3), "c");
  EXPECT_EQ(row.Strings(2), "");
  EXPECT_EQ(row.Strings(40), "");
  row.SetObjects(3, Ptr(7));
  row.SetStrings(3, "");  // the object keeps the entry
  EXPECT_EQ(row.Count(), 4);
  EXPECT_EQ(row.Objects(3), Ptr(7));
  row.SetObjects(3, nullptr);  // still an entry, with empty text
  EXPECT_EQ(row.Count(), 4);
  row.SetStrings(3, "");  // now it goes
  EXPECT_EQ(row.Count(), 2);
  row.SetObjects(8, nullptr);  // no entry is made for a nil object
  EXPECT_EQ(row.Count(), 2);
  row.SetObjects(8, Ptr(1));
  EXPECT_EQ(row.Count(), 9);
  // Each of the eight SetStrings and SetObjects calls raised OnChange once, even the nil object at
  // 8 that made no entry.
  EXPECT_EQ(changes, 8);

  // The insert shifts the entry at 1 to 2 and the one at 8 to 9.
  row.Insert(0, "");  // an inserted entry exists even when empty
  EXPECT_EQ(row.Count(), 10);
  EXPECT_EQ(row.Strings(2), "a");
  EXPECT_EQ(row.Objects(9), Ptr(1));
  row.Delete(0);
  EXPECT_EQ(row.Count(), 9);
  EXPECT_EQ(row.Strings(1), "a");
  changes = 0;
  row.Exchange(1, 8);
  EXPECT_EQ(changes, 0);  // no OnChange
  EXPECT_EQ(row.Strings(8), "a");
  EXPECT_EQ(row.Objects(1), Ptr(1));
  EXPECT_EQ(row.Objects(8), nullptr);

  std::vector<std::pair<int, QString>> entries;
  row.ForAll([&entries](int32_t index, const QString& text, void*) {
    entries.emplace_back(index, text);
    return 0;
  });
  // ForAll also reports index 1, which is kept only by its object and has empty text.
  EXPECT_EQ(entries, (std::vector<std::pair<int, QString>>{{1, ""}, {8, "a"}}));
  row.Clear();
  EXPECT_EQ(row.Count(), 0);
  EXPECT_EQ(row.Strings(8), "");
  EXPECT_EQ(changes, 1);
}

// Random operations on a row list and on a plain model of it must agree at every step.
TEST(StringSparseList, AgreesWithAPlainModel) {
  // Mirrors the row: a map from index to text and object, with count following Count.
  struct Model {
    std::map<int, std::pair<QString, void*>> entries;
    int count = 0;
    int Highest() const { return entries.empty() ? -1 : entries.rbegin()->first; }
    // Builds a fresh map so that a moved key cannot overwrite another key that has not moved yet.
    void Shift(int from, int delta) {
      std::map<int, std::pair<QString, void*>> shifted;
      for (auto& [index, value] : entries)
        shifted[index >= from ? index + delta : index] = value;
      entries = shifted;
    }
  } model;
  TStringSparseList row;
  // The fixed seed repeats the same sequence on every run, so a failing step number can be
  // reproduced.
  QRandomGenerator random(1234);
  for (int step = 0; step < 3000; ++step) {
    const int index = random.bounded(40);
    const int other = random.bounded(40);
    // One text in four is empty, so writes that remove entries are exercised too.
    const QString text = random.bounded(4) == 0 ? QString() : QStringLiteral("t%1").arg(random.bounded(1000));
    switch (random.bounded(6)) {
    case 0: {
      row.SetStrings(index, text);
      void* object = model.entries.count(index) ? model.entries[index].second : nullptr;
      if (text.isEmpty() && !object)
        model.entries.erase(index);
      else
        model.entries[index] = {text, object};
      model.count = model.Highest() + 1;
      break;
    }
    case 1: {
      void* object = random.bounded(2) ? Ptr(index + 1) : nullptr;
      row.SetObjects(index, object);
      if (model.entries.count(index)) {
        model.entries[index].second = object;
      } else if (object) {
        model.entries[index] = {QString(), object};
        model.count = model.Highest() + 1;
      }
      break;
    }
    case 2:
      row.Insert(index, text);
      model.Shift(index, 1);
      model.entries[index] = {text, nullptr};
      // Past the end, count first becomes the index and then grows by one.
      model.count = std::max(model.count, index) + 1;
      break;
    case 3:
      row.Delete(index);
      // Deleting at or beyond count changes nothing.
      if (index < model.count) {
        model.entries.erase(index);
        model.Shift(index + 1, -1);
        --model.count;
      }
      break;
    case 4: {
      row.Exchange(index, other);
      if (index != other) {
        // Both nodes are taken out before their keys change, so the swap cannot collide; a missing
        // side leaves a hole.
        auto a = model.entries.extract(index);
        auto b = model.entries.extract(other);
        if (a) {
          a.key() = other;
          model.entries.insert(std::move(a));
        }
        if (b) {
          b.key() = index;
          model.entries.insert(std::move(b));
        }
        model.count = model.Highest() + 1;
      }
      break;
    }
    default:
      // Clear runs in only one in twenty of these steps, so the lists usually keep growing.
      if (random.bounded(20) == 0) {
        row.Clear();
        model.entries.clear();
        model.count = 0;
      }
      break;
    }
    ASSERT_EQ(row.Count(), model.count) << "step " << step;
    // Indexes up to 44 are read, past the 0 to 39 the operations name, so empty reads are checked
    // as well.
    for (int i = 0; i < 45; ++i) {
      const auto it = model.entries.find(i);
      ASSERT_EQ(row.Strings(i), it == model.entries.end() ? QString() : it->second.first) << step << " " << i;
      ASSERT_EQ(row.Objects(i), it == model.entries.end() ? nullptr : it->second.second) << step << " " << i;
    }
  }
}

TEST(StringSparseList, MoveShiftsTheCellsBetween) {
  TStringSparseList row;
  for (int i = 0; i < 3; ++i)
    row.SetStrings(i, QStringLiteral("c%1").arg(i));
  // Cells 2 to 5 shift down by one as c1 moves to 5, and Count grows to 6.
  row.Move(1, 5);  // c0 c2 . . . c1
  EXPECT_EQ(row.ToStringList(), (QStringList{"c0", "c2", "", "", "", "c1"}));
  row.Move(4, 0);  // an empty cell moved to the front
  EXPECT_EQ(row.ToStringList(), (QStringList{"", "c0", "c2", "", "", "c1"}));
}
