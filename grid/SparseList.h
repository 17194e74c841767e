#pragma once

#include "GridStrings.h"

#include <functional>
#include <memory>
#include <vector>

// Entries per section of a sparse array: 16 or 256.
enum class TSPAQuantum { SPASmall, SPALarge };

// A sparse array of pointers: index i lives in section i >> secShift, entry i & indexMask; sections are
// created on the first write into them. It never frees what the pointers point to.
class TSparsePointerArray {
public:
  explicit TSparsePointerArray(TSPAQuantum Quantum);
  ~TSparsePointerArray();
  TSparsePointerArray(const TSparsePointerArray&) = delete;
  TSparsePointerArray& operator=(const TSparsePointerArray&) = delete;

  // The entry, nullptr where nothing was written; repeated reads of one index are served from a cache.
  void* GetAt(int32_t Index) const;
  void PutAt(int32_t Index, void* Item);
  // Calls ApplyFunction for every non-null entry in ascending order; stops at and returns the first non-zero.
  int32_t ForAll(const std::function<int32_t(int32_t Index, void* Item)>& ApplyFunction) const;
  // HighBound := the highest index of a non-null entry not above the old HighBound, or -1.
  void ResetHighBound();

  int32_t HighBound() const { return FHighBound; }
  int32_t SectionSize() const { return FSectionSize; }

private:
  std::vector<std::unique_ptr<void*[]>> secDir;
  uint16_t indexMask;
  uint16_t secShift;
  int32_t FHighBound = -1;
  uint16_t FSectionSize;
  mutable int32_t cachedIndex = -1;
  mutable void* cachedValue = nullptr;
};

// A list over a sparse pointer array with a logical length. Entries at or beyond Count read as nullptr; null
// entries inside the length are allowed. The list does not own its items.
class TSparseList {
public:
  explicit TSparseList(TSPAQuantum Quantum);

  int32_t Count() const { return FCount; }
  // A negative index raises EListError "List index out of bounds (%d)".
  void* Get(int32_t Index) const;
  // Stores the item; Count becomes the highest non-null index + 1 (writing nullptr at the end shortens).
  void Put(int32_t Index, void* Item);
  // Moves the entries from Index up by one and puts Item at Index; Count becomes at least Index, then grows by 1.
  void Insert(int32_t Index, void* Item);
  // Nothing outside 0..Count-1; otherwise the entries above move down and Count drops by one.
  void Delete(int32_t Index);
  void Exchange(int32_t Index1, int32_t Index2);
  void Move(int32_t CurIndex, int32_t NewIndex);
  // Entry i takes the old entry Order[i] for i below Order's size.
  void Permute(const std::vector<int32_t>& Order);
  void Clear();
  int32_t ForAll(const std::function<int32_t(int32_t Index, void* Item)>& ApplyFunction) const {
    return FList->ForAll(ApplyFunction);
  }

private:
  std::unique_ptr<TSparsePointerArray> FList;
  int32_t FCount = 0;
  TSPAQuantum FQuantum;
};

// A sparse list that owns its items: they are deleted with the list.
template <class T>
class TSparseOwner {
public:
  explicit TSparseOwner(TSPAQuantum Quantum) : List(Quantum) {}
  ~TSparseOwner() {
    List.ForAll([](int32_t, void* item) {
      delete static_cast<T*>(item);
      return 0;
    });
  }
  TSparseOwner(const TSparseOwner&) = delete;
  TSparseOwner& operator=(const TSparseOwner&) = delete;

  T* Get(int32_t Index) const { return static_cast<T*>(List.Get(Index)); }
  // Takes ownership of Item (Index must hold nothing yet).
  T* Put(int32_t Index, std::unique_ptr<T> Item) {
    T* item = Item.release();
    List.Put(Index, item);
    return item;
  }

  TSparseList List;
};

// The cells of one grid row as a string list: entry i is the text and object of column i. Only cells that hold
// something (or were inserted) have an entry, and the entries of a row are packed into one block (their
// indexes, then their texts back to back), so that a short text costs little more than its characters.
class TStringSparseList : public TStrings {
public:
  TStringSparseList() = default;
  ~TStringSparseList() override;
  TStringSparseList(const TStringSparseList&) = delete;
  TStringSparseList& operator=(const TStringSparseList&) = delete;

  // A negative index raises EListError "List index out of bounds (%d)" in every operation below.
  int32_t Count() const override { return fCount; }
  QString Strings(int32_t Index) const override;
  // The entry keeps its object; an empty text with no object removes the entry. Count becomes the highest
  // entry + 1.
  void SetStrings(int32_t Index, const QString& S) override;
  void* Objects(int32_t Index) const override;
  // An existing entry takes the object; without an entry one is made only for a non-null object.
  void SetObjects(int32_t Index, void* AObject) override;
  // Makes an entry (even for an empty text) after moving the entries from Index up by one.
  void Insert(int32_t Index, const QString& S) override;
  // Removes the entry and moves the later ones down (nothing beyond Count).
  void Delete(int32_t Index) override;
  // Swaps two entries without OnChange.
  void Exchange(int32_t Index1, int32_t Index2) override;
  void Clear() override;
  using TStrings::Assign;

  // Calls Apply for every entry in ascending order; stops at and returns the first non-zero result.
  int32_t ForAll(const std::function<int32_t(int32_t Index, const QString& Text, void* Object)>& Apply) const;

  // Raised after every change but Exchange.
  std::function<void(TStringSparseList* Sender)> OnChange;

private:
  struct Header;
  struct Entry;
  struct ObjectEntry {
    int32_t Index;
    void* Object;
  };

  // A row block for `entries` entries and `chars` characters, its header filled in.
  static std::unique_ptr<char[]> NewBlock(int32_t entries, int32_t chars);
  int32_t EntryCount() const;
  const Entry* Entries() const;
  const char16_t* Chars() const;
  // Position of the entry of Index, or where it would go; Found tells which.
  int32_t Find(int32_t Index, bool& Found) const;
  QString EntryText(int32_t Pos) const;
  int32_t HighestIndex() const;
  void SetEntryText(int32_t Pos, bool Found, int32_t Index, QStringView Text);
  void RemoveEntry(int32_t Pos);
  void ShiftIndexes(int32_t From, int32_t Delta);
  void SetObjectEntry(int32_t Index, void* Object);
  void Changed();

  std::unique_ptr<char[]> fBlock;  // Header, Entry[EntryCount], then the characters
  std::unique_ptr<std::vector<ObjectEntry>> fObjects;  // sorted by index; only while some entry has an object
  int32_t fCount = 0;
};
