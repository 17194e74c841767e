/*
 * Stores pointers and cell texts sparsely. TSparsePointerArray maps an index to a section of 16 or
 * 256 slots and allocates a section on its first non-null write. TSparseList adds a logical Count
 * and list operations on top of it, and TSparseOwner deletes its items through ForAll.
 * TStringSparseList packs one row's entries into a single block: a header, sorted (Index, TextEnd)
 * records, then UTF-16 text. It keeps objects in a separate sorted vector. Every change to the
 * block builds a new block and replaces the old one.
 */
#include "SparseList.h"

#include "base/Exception.h"

#include <algorithm>
#include <cstring>

namespace {

void CheckNotNegative(int32_t Index) {
  if (Index < 0)
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

}  // namespace

// TSparsePointerArray

TSparsePointerArray::TSparsePointerArray(TSPAQuantum Quantum)
    : indexMask(Quantum == TSPAQuantum::SPASmall ? 15 : 255),
      secShift(Quantum == TSPAQuantum::SPASmall ? 4 : 8),
      FSectionSize(Quantum == TSPAQuantum::SPASmall ? 16 : 256) {}

TSparsePointerArray::~TSparsePointerArray() = default;

void* TSparsePointerArray::GetAt(int32_t Index) const {
  // Unlike the list classes, a negative index here reads as nullptr instead of raising.
  if (Index < 0)
    return nullptr;
  if (Index == cachedIndex)
    return cachedValue;
  // With SPASmall, index 37 lies in section 37 >> 4 = 2, at slot 37 & 15 = 5.
  const auto section = static_cast<size_t>(Index) >> secShift;
  void* value = nullptr;
  if (section < secDir.size() && secDir[section])
    value = secDir[section][static_cast<size_t>(Index) & indexMask];
  // Misses are cached as well, so a repeated read of an empty index also skips the lookup.
  cachedIndex = Index;
  cachedValue = value;
  return value;
}

void TSparsePointerArray::PutAt(int32_t Index, void* Item) {
  CheckNotNegative(Index);
  const auto section = static_cast<size_t>(Index) >> secShift;
  const bool exists = section < secDir.size() && secDir[section];
  // Writing nullptr where nothing is stored allocates no section.
  if (!Item && (!exists || !secDir[section][static_cast<size_t>(Index) & indexMask]))
    return;
  // Growing the directory fills the new sections with null; each one is allocated only when
  // written.
  if (section >= secDir.size())
    secDir.resize(section + 1);
  if (!secDir[section])
    secDir[section] = std::make_unique<void*[]>(FSectionSize);
  if (FHighBound < Index)
    FHighBound = Index;
  // The cache is dropped before the write, so GetAt cannot return the old value.
  cachedIndex = -1;
  secDir[section][static_cast<size_t>(Index) & indexMask] = Item;
  // Clearing an entry may have cleared the highest one, so the bound is searched again downwards.
  if (!Item)
    ResetHighBound();
}

int32_t TSparsePointerArray::ForAll(const std::function<int32_t(int32_t Index, void* Item)>& ApplyFunction) const {
  for (size_t section = 0; section < secDir.size(); ++section) {
    if (!secDir[section])
      continue;
    for (size_t entry = 0; entry < FSectionSize; ++entry) {
      void* item = secDir[section][entry];
      if (!item)
        continue;
      // The original index is rebuilt from the section and slot: with shift 4, section 2 and slot
      // 5 give 37.
      const int32_t result = ApplyFunction(static_cast<int32_t>((section << secShift) + entry), item);
      if (result != 0)
        return result;
    }
  }
  return 0;
}

void TSparsePointerArray::ResetHighBound() {
  for (int32_t i = FHighBound; i >= 0; --i) {
    const auto section = static_cast<size_t>(i) >> secShift;
    if (section >= secDir.size() || !secDir[section]) {
      // Jumps to the first index of a missing section; the loop's --i then continues at the last
      // slot of the section below.
      i = static_cast<int32_t>(section << secShift);  // skip the missing section
      continue;
    }
    if (secDir[section][static_cast<size_t>(i) & indexMask]) {
      FHighBound = i;
      return;
    }
  }
  FHighBound = -1;
}

// TSparseList

TSparseList::TSparseList(TSPAQuantum Quantum)
    : FList(std::make_unique<TSparsePointerArray>(Quantum)), FQuantum(Quantum) {}

void* TSparseList::Get(int32_t Index) const {
  CheckNotNegative(Index);
  return FList->GetAt(Index);
}

void TSparseList::Put(int32_t Index, void* Item) {
  CheckNotNegative(Index);
  FList->PutAt(Index, Item);
  // Count follows the highest non-null entry, so writing nullptr at the top shortens the list.
  FCount = FList->HighBound() + 1;
}

void TSparseList::Insert(int32_t Index, void* Item) {
  CheckNotNegative(Index);
  // Entries are copied from the top down, so each one moves before its slot is overwritten.
  for (int32_t i = FCount - 1; i >= Index; --i)
    FList->PutAt(i + 1, FList->GetAt(i));
  FList->PutAt(Index, Item);
  // Inserting beyond Count extends it: with Count 3, Insert(5, x) gives Count 6.
  if (FCount < Index)
    FCount = Index;
  ++FCount;
}

void TSparseList::Delete(int32_t Index) {
  if (Index < 0 || Index >= FCount)
    return;
  for (int32_t i = Index; i < FCount - 1; ++i)
    FList->PutAt(i, FList->GetAt(i + 1));
  // The vacated top slot is cleared, which also lowers the array's high bound.
  FList->PutAt(FCount - 1, nullptr);
  --FCount;
}

void TSparseList::Exchange(int32_t Index1, int32_t Index2) {
  void* item = Get(Index1);
  Put(Index1, Get(Index2));
  Put(Index2, item);
}

void TSparseList::Move(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex)
    return;
  void* item = Get(CurIndex);
  Delete(CurIndex);
  Insert(NewIndex, item);
}

void TSparseList::Permute(const std::vector<int32_t>& Order) {
  // All items are read before any write, since Order may name slots already overwritten; Order {2,
  // 0, 1} puts old 2 at 0.
  std::vector<void*> items(Order.size());
  for (size_t i = 0; i < Order.size(); ++i)
    items[i] = Get(Order[i]);
  for (size_t i = 0; i < items.size(); ++i)
    Put(static_cast<int32_t>(i), items[i]);
}

void TSparseList::Clear() {
  // Replacing the array frees every section at once; the items themselves are not freed.
  FList = std::make_unique<TSparsePointerArray>(FQuantum);
  FCount = 0;
}

// TStringSparseList

struct TStringSparseList::Header {
  // Number of Entry records that follow the header.
  int32_t Entries;
  // Total UTF-16 units in the text area.
  int32_t Chars;
};

// TextEnd is where the entry's text ends in the character area; it starts where the previous one ends.
struct TStringSparseList::Entry {
  // Column index; the records are sorted by it ascending.
  int32_t Index;
  int32_t TextEnd;
};

TStringSparseList::~TStringSparseList() = default;

std::unique_ptr<char[]> TStringSparseList::NewBlock(int32_t entries, int32_t chars) {
  // The memory is left uninitialised, and callers fill every entry and character. The layout is
  // the header, then entries entry records, then chars UTF-16 units.
  auto block = std::make_unique_for_overwrite<char[]>(sizeof(Header) + sizeof(Entry) * static_cast<size_t>(entries) +
                                                      sizeof(char16_t) * static_cast<size_t>(chars));
  auto* header = reinterpret_cast<Header*>(block.get());
  header->Entries = entries;
  header->Chars = chars;
  return block;
}

int32_t TStringSparseList::EntryCount() const {
  // With no block there are no entries.
  return fBlock ? reinterpret_cast<const Header*>(fBlock.get())->Entries : 0;
}

const TStringSparseList::Entry* TStringSparseList::Entries() const {
  return reinterpret_cast<const Entry*>(fBlock.get() + sizeof(Header));
}

const char16_t* TStringSparseList::Chars() const {
  // The text area begins after the entry records, so its address depends on the current entry
  // count.
  return reinterpret_cast<const char16_t*>(fBlock.get() + sizeof(Header) +
                                           sizeof(Entry) * static_cast<size_t>(EntryCount()));
}

int32_t TStringSparseList::Find(int32_t Index, bool& Found) const {
  const Entry* first = fBlock ? Entries() : nullptr;
  const Entry* last = first + EntryCount();
  // This is a binary search over the sorted records. With no block, first and last are both null
  // and the result is 0.
  const Entry* it = std::lower_bound(first, last, Index, [](const Entry& e, int32_t i) { return e.Index < i; });
  Found = it != last && it->Index == Index;
  return static_cast<int32_t>(it - first);
}

QString TStringSparseList::EntryText(int32_t Pos) const {
  const Entry* entries = Entries();
  // An entry's text runs from the previous entry's TextEnd to its own, and the first one starts at
  // 0.
  const int32_t start = Pos == 0 ? 0 : entries[Pos - 1].TextEnd;
  return QString(reinterpret_cast<const QChar*>(Chars() + start), entries[Pos].TextEnd - start);
}

int32_t TStringSparseList::HighestIndex() const {
  const int32_t n = EntryCount();
  // Because the records are sorted, the last one has the highest index.
  return n == 0 ? -1 : Entries()[n - 1].Index;
}

void TStringSparseList::SetEntryText(int32_t Pos, bool Found, int32_t Index, QStringView Text) {
  const int32_t oldEntries = EntryCount();
  const int32_t oldChars = fBlock ? reinterpret_cast<const Header*>(fBlock.get())->Chars : 0;
  const Entry* oldEntry = fBlock ? Entries() : nullptr;
  const char16_t* oldText = fBlock ? Chars() : nullptr;
  const int32_t start = Pos == 0 ? 0 : oldEntry[Pos - 1].TextEnd;
  const int32_t oldEnd = Found ? oldEntry[Pos].TextEnd : start;
  const auto textLength = static_cast<int32_t>(Text.size());
  // Example: entries {2, 3} and {5, 7} over "abcdefg", inserting 4 with "xy". Here Pos is 1, start
  // and oldEnd are 3, and delta is 2. The result is {2, 3}, {4, 5}, {5, 9} over "abcxydefg".
  const int32_t delta = textLength - (oldEnd - start);
  const int32_t newEntries = oldEntries + (Found ? 0 : 1);
  const int32_t newChars = oldChars + delta;

  auto block = NewBlock(newEntries, newChars);
  auto* entry = reinterpret_cast<Entry*>(block.get() + sizeof(Header));
  std::copy(oldEntry, oldEntry + Pos, entry);
  entry[Pos] = {Index, start + textLength};
  // When Found, the records after Pos keep their slots. Otherwise they move up by one to make
  // room, and in both cases their TextEnd shifts by delta.
  for (int32_t i = Found ? Pos + 1 : Pos; i < oldEntries; ++i) {
    const int32_t to = Found ? i : i + 1;
    entry[to] = {oldEntry[i].Index, oldEntry[i].TextEnd + delta};
  }
  auto* text = reinterpret_cast<char16_t*>(entry + newEntries);
  std::copy(oldText, oldText + start, text);
  std::copy(Text.utf16(), Text.utf16() + textLength, text + start);
  // The text after the replaced span is appended after the new text.
  std::copy(oldText + oldEnd, oldText + oldChars, text + start + textLength);
  fBlock = std::move(block);
}

void TStringSparseList::RemoveEntry(int32_t Pos) {
  const int32_t oldEntries = EntryCount();
  // Removing the only entry drops the whole block, so an empty row holds no allocation.
  if (oldEntries == 1) {
    fBlock.reset();
    return;
  }
  const int32_t oldChars = reinterpret_cast<const Header*>(fBlock.get())->Chars;
  const Entry* oldEntry = Entries();
  const char16_t* oldText = Chars();
  const int32_t start = Pos == 0 ? 0 : oldEntry[Pos - 1].TextEnd;
  const int32_t length = oldEntry[Pos].TextEnd - start;
  const int32_t newEntries = oldEntries - 1;
  const int32_t newChars = oldChars - length;

  auto block = NewBlock(newEntries, newChars);
  auto* entry = reinterpret_cast<Entry*>(block.get() + sizeof(Header));
  std::copy(oldEntry, oldEntry + Pos, entry);
  // Later records move down one slot, and their text ends move back by the removed length.
  for (int32_t i = Pos + 1; i < oldEntries; ++i)
    entry[i - 1] = {oldEntry[i].Index, oldEntry[i].TextEnd - length};
  auto* text = reinterpret_cast<char16_t*>(entry + newEntries);
  std::copy(oldText, oldText + start, text);
  std::copy(oldText + start + length, oldText + oldChars, text + start);
  fBlock = std::move(block);
}

// Indexes shift by the same Delta without reordering, which keeps both sorted orders. Callers
// shift up before filling Index and shift down only after removing Index.
void TStringSparseList::ShiftIndexes(int32_t From, int32_t Delta) {
  if (fBlock) {
    auto* entry = reinterpret_cast<Entry*>(fBlock.get() + sizeof(Header));
    for (int32_t i = 0; i < EntryCount(); ++i)
      if (entry[i].Index >= From)
        entry[i].Index += Delta;
  }
  if (fObjects)
    for (ObjectEntry& object : *fObjects)
      if (object.Index >= From)
        object.Index += Delta;
}

void TStringSparseList::SetObjectEntry(int32_t Index, void* Object) {
  if (!fObjects && !Object)
    return;
  if (!fObjects)
    fObjects = std::make_unique<std::vector<ObjectEntry>>();
  auto it = std::lower_bound(fObjects->begin(), fObjects->end(), Index,
                             [](const ObjectEntry& e, int32_t i) { return e.Index < i; });
  const bool found = it != fObjects->end() && it->Index == Index;
  if (found && Object)
    it->Object = Object;
  else if (found)
    fObjects->erase(it);
  else if (Object)
    fObjects->insert(it, {Index, Object});
  // The vector is freed when it becomes empty, so a null fObjects means no entry has an object.
  if (fObjects->empty())
    fObjects.reset();
}

void TStringSparseList::Changed() {
  if (OnChange)
    OnChange(this);
}

QString TStringSparseList::Strings(int32_t Index) const {
  CheckNotNegative(Index);
  bool found;
  const int32_t pos = Find(Index, found);
  // A column with no entry reads as an empty string.
  return found ? EntryText(pos) : QString();
}

void* TStringSparseList::Objects(int32_t Index) const {
  CheckNotNegative(Index);
  if (!fObjects)
    return nullptr;
  auto it = std::lower_bound(fObjects->begin(), fObjects->end(), Index,
                             [](const ObjectEntry& e, int32_t i) { return e.Index < i; });
  return it != fObjects->end() && it->Index == Index ? it->Object : nullptr;
}

void TStringSparseList::SetStrings(int32_t Index, const QString& S) {
  CheckNotNegative(Index);
  bool found;
  const int32_t pos = Find(Index, found);
  // An entry that carries an object is kept even when its text becomes empty.
  if (S.isEmpty() && !Objects(Index)) {
    if (found)
      RemoveEntry(pos);
  } else {
    SetEntryText(pos, found, Index, S);
  }
  // Removing the highest entry shortens Count to the next highest entry + 1, or to 0.
  fCount = HighestIndex() + 1;
  Changed();
}

void TStringSparseList::SetObjects(int32_t Index, void* AObject) {
  CheckNotNegative(Index);
  bool found;
  const int32_t pos = Find(Index, found);
  if (found) {
    SetObjectEntry(Index, AObject);
  } else if (AObject) {
    // An entry with empty text is made first, so every object has an entry, which Delete and
    // Exchange rely on.
    SetEntryText(pos, false, Index, QStringView());
    SetObjectEntry(Index, AObject);
    fCount = HighestIndex() + 1;
  }
  Changed();
}

void TStringSparseList::Insert(int32_t Index, const QString& S) {
  CheckNotNegative(Index);
  // Shifting first frees Index, so Find then reports the slot where the new entry goes.
  ShiftIndexes(Index, 1);
  bool found;
  const int32_t pos = Find(Index, found);
  SetEntryText(pos, false, Index, S);
  // With fCount 3, Insert(5, "x") gives fCount 6, and columns 3 and 4 have no entry.
  if (fCount < Index)
    fCount = Index;
  ++fCount;
  Changed();
}

void TStringSparseList::Delete(int32_t Index) {
  CheckNotNegative(Index);
  // For an index at or beyond Count only OnChange is raised.
  if (Index < fCount) {
    bool found;
    const int32_t pos = Find(Index, found);
    if (found) {
      RemoveEntry(pos);
      SetObjectEntry(Index, nullptr);
    }
    // The shift starts at Index + 1 because the entry at Index is already gone.
    ShiftIndexes(Index + 1, -1);
    --fCount;
  }
  Changed();
}

void TStringSparseList::Exchange(int32_t Index1, int32_t Index2) {
  CheckNotNegative(Index1);
  CheckNotNegative(Index2);
  if (Index1 == Index2)
    return;
  struct Item {
    bool exists;
    QString text;
    void* object;
  };
  // Both entries are taken out before either is put back, so the positions Find returns stay
  // valid.
  auto take = [this](int32_t index) {
    bool found;
    const int32_t pos = Find(index, found);
    Item item{found, found ? EntryText(pos) : QString(), Objects(index)};
    if (found) {
      RemoveEntry(pos);
      SetObjectEntry(index, nullptr);
    }
    return item;
  };
  auto put = [this](int32_t index, const Item& item) {
    // A column with no entry stays empty, so exchanging with an empty column moves the entry.
    if (!item.exists)
      return;
    bool found;
    const int32_t pos = Find(index, found);
    SetEntryText(pos, false, index, item.text);
    SetObjectEntry(index, item.object);
  };
  const Item first = take(Index1);
  const Item second = take(Index2);
  put(Index1, second);
  put(Index2, first);
  // An entry may have moved above or below the old highest index, so Count is recomputed.
  fCount = HighestIndex() + 1;
}

void TStringSparseList::Clear() {
  fBlock.reset();
  fObjects.reset();
  fCount = 0;
  Changed();
}

int32_t TStringSparseList::ForAll(
    const std::function<int32_t(int32_t Index, const QString& Text, void* Object)>& Apply) const {
  for (int32_t pos = 0; pos < EntryCount(); ++pos) {
    // Entries() is read on every pass because it is computed from the current block.
    const int32_t index = Entries()[pos].Index;
    const int32_t result = Apply(index, EntryText(pos), Objects(index));
    if (result != 0)
      return result;
  }
  return 0;
}
