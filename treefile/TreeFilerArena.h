#pragma once

// The memory of one tree: nodes, child lists, item lists, texts and interned names, released in one step.

#include "TreeFiler.h"
#include "base/StringList.h"

#include <QString>
#include <QStringView>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class TTreeFilerArena;
class TTreeFilerNode;

// An interned node name: one per distinct name in a tree, so that names compare by address.
struct TTreeFilerName {
  TTreeFilerArena* arena = nullptr;
  QString text;
  std::string ascii;  // the text as bytes when it is ASCII (empty otherwise)
  uint32_t hash = 0;  // of the exact text
  uint32_t fold = 0;  // shared by the names that differ only in ASCII case
  bool bare = false;  // written as the XML element name itself (letters, digits and "_", not empty)
  bool percent = false;  // holds "%", which the XML form escapes
  // The last name list that FindChildren matched against this name, and what it found.
  mutable uint64_t listSerial = 0;
  mutable int32_t exactSlot = -1;
  mutable uint64_t foldMask = 0;
};

// Hash of a name as UTF-16 units; ASCII bytes hash as the units they stand for.
template <class Char>
inline uint32_t TreeFilerNameHash(const Char* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i)
    hash = (hash ^ static_cast<uint16_t>(data[i])) * 16777619u;
  return hash;
}

// The name index of a long child list: the last child of each name, and the fold classes present. A key is the
// interned base name, whether the name is indexed, and the index.
struct TTreeFilerIndex {
  struct Key {
    const void* base;
    int64_t index;  // the name's index, or a value outside 32 bits for a name without one
    bool operator==(const Key& other) const { return base == other.base && index == other.index; }
  };
  struct KeyHash {
    size_t operator()(const Key& key) const noexcept {
      return std::hash<const void*>()(key.base) * 31 + std::hash<int64_t>()(key.index);
    }
  };
  bool exactBuilt = false;
  bool foldBuilt = false;
  std::unordered_map<Key, TTreeFilerNode*, KeyHash> exact;
  std::unordered_map<Key, int, KeyHash> folds;  // fold class (as base) to the number of children with it
};

// What few nodes have.
struct TTreeFilerExtra {
  QString comment;
  std::unique_ptr<TStringList> attributes;  // the explicit attributes (the node's attribute flags are clear)
  std::unique_ptr<TTreeFilerIndex> index;
  QString name;                          // Name() of a name with an index, made on demand
  std::unique_ptr<TTreeFilerItems> items;  // AsStrings(), made on demand
};

class TTreeFilerArena {
public:
  TTreeFilerArena();
  ~TTreeFilerArena();
  TTreeFilerArena(const TTreeFilerArena&) = delete;
  TTreeFilerArena& operator=(const TTreeFilerArena&) = delete;

  // The owners of a share: a root node and every extracted node. The last release frees the arena.
  void AddRef() { fRefs.fetch_add(1, std::memory_order_relaxed); }
  void Release();
  bool Shared() const { return fRefs.load(std::memory_order_acquire) > 1; }

  // Blocks for nodes and lists, 8-byte aligned; blocks handed back with Free are reused for the same size.
  void* Allocate(size_t size);
  void Free(void* block, size_t size);
  // Room for texts (2-byte aligned); texts are never handed back, since copies of a node in the tree share them.
  void* AllocateText(size_t size);
  // Sizes the next blocks of room for an expected total of node memory; with `prefault`, that room is made at once
  // and its pages are faulted in by a thread of the arena while it is filled.
  void Expect(size_t bytes, bool prefault = false);

  // A block of its own, mapped where that is possible, that can grow while it is filled (it may move then).
  char* MapBlock(size_t size);
  char* GrowBlock(char* block, size_t size, size_t newSize);

  // Names.
  const TTreeFilerName* Empty() { return fEmpty; }
  const TTreeFilerName* Intern(QStringView text);
  const TTreeFilerName* InternAscii(const char* data, size_t size, uint32_t hash);
  const TTreeFilerName* Find(QStringView text) const;
  // The fold class of a text; false when no name of the arena has it.
  bool FoldOf(QStringView text, uint32_t& fold) const;
  // Whether the arena holds a name that equals text up to ASCII case and is not text itself.
  bool HasOtherCase(QStringView text) const;
  // A mark per fold class for a pass over one child list: a new value for each pass (NextFoldMark), the marks
  // (FoldMarks, as many as fold classes) holding for each class the pass that last saw it.
  uint32_t NextFoldMark() { return ++fFoldMark; }
  uint32_t* FoldMarks() { return fFoldMarks.data(); }
  // The interned name of a name list's slot, remembered for the last list asked for (a new element is filled
  // from one list).
  const TTreeFilerName* ListName(uint64_t serial, QStringView text, int slot);

  // The extras of the arena's nodes (and of the root that owns it), by node.
  std::unordered_map<const TTreeFilerNode*, TTreeFilerExtra>& Extras() { return fExtras; }

private:
  struct Region {
    char* next = nullptr;
    char* end = nullptr;
  };
  struct Chunk {
    char* base;
    size_t size;
    bool mapped;
  };

  void* Grow(Region& region, size_t size, size_t alignment);
  Chunk NewChunk(size_t size, bool huge);
  static void ReleaseChunk(const Chunk& chunk);
  const TTreeFilerName* Add(QStringView text, uint32_t hash);
  void Rehash();

  std::atomic<int> fRefs{1};
  Region fObjects;
  Region fTexts;
  size_t fNextChunk = 16 * 1024;
  std::vector<Chunk> fChunks;
  static constexpr size_t kFreeClasses = 33;  // by size / 8, up to 256 bytes
  void* fFree[kFreeClasses] = {};
  std::vector<TTreeFilerName*> fSlots;  // open addressing, a power of two
  size_t fNameCount = 0;
  std::vector<std::unique_ptr<TTreeFilerName>> fNames;
  std::unordered_map<QString, uint32_t> fFolds;  // lower-cased text to fold class
  std::vector<uint32_t> fFoldSpellings;           // by fold class: how many names have it
  std::vector<uint32_t> fFoldMarks;               // by fold class: see FoldMarks
  uint32_t fFoldMark = 0;
  TTreeFilerName* fEmpty = nullptr;
  uint64_t fListSerial = 0;
  std::vector<const TTreeFilerName*> fListNames;  // by slot of that list, interned on first use
  std::unordered_map<const TTreeFilerNode*, TTreeFilerExtra> fExtras;
  // Faults in the room that Expect made while the reader fills it from the front.
  std::thread fPrefault;
  std::atomic<bool> fStopPrefault{false};
};
