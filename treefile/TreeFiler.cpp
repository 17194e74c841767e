/*
 * Implements a tree of named nodes backed by an arena. Each node carries a list of text items, an
 * optional comment and attributes, and offers typed read and write helpers addressed by child
 * name. A node reaches its arena through its interned name. Rarely used data (comment, attributes,
 * cached indexed name, lookup index, string list) lives in the arena's Extras map, keyed by node
 * pointer and flagged by kHasExtra. Child lookups scan small lists and build a hash index on first
 * use for large ones; removals and renames drop that index. Texts are stored once in the arena,
 * with CR for line breaks, and get LF added back for display. Roots and extracted nodes hold a
 * share of the arena, which ReleaseTree gives back.
 */
#include "TreeFiler.h"

#include "TreeFilerArena.h"
#include "TreeFilerNodeAccess.h"
#include "base/Base64.h"
#include "base/Format.h"
#include "base/SysUtils.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

// Set by InitializeTreeFiler; when true, SetAsWideStringItem and both UTF8 item accessors raise
// instead of converting.
bool gUTF8Mode = false;

// Prefix of an item whose text is base64 of UTF-16 units, low byte first; GetAsWideStringItem
// strips it and decodes the rest.
const QString WideMarker = QStringLiteral("@Wide:");

// Children lists up to this size are searched linearly; larger ones get a name index on their first lookup.
constexpr uint32_t kIndexThreshold = 32;
// Typed getters convert texts up to this length without making a QString.
constexpr size_t kShortText = 64;

// A shared empty string, so Name and Comment can return a const reference even for a node without
// a name or extra.
const QString& NoText() {
  static const QString none;
  return none;
}

[[noreturn]] void RaiseWideInUTF8Mode() {
  throw ETreeFilerNodeError(QStringLiteral("Cannot use Wide functions in UTF8 modus (use normal string functions)"));
}

// Narrows the 64-bit index of ReadInt64 and WriteInt64 to int, raising ERangeError outside the
// int32 range instead of wrapping.
int CheckedIndex(int64_t index) {
  if (index < std::numeric_limits<int32_t>::min() || index > std::numeric_limits<int32_t>::max())
    throw ERangeError(QStringLiteral("Range check error"));
  return static_cast<int>(index);
}

// Each unit becomes two bytes, low byte first: U+20AC gives 0xAC then 0x20. The bytes are base64
// encoded behind WideMarker, and GetAsWideStringItem reverses this.
QString WideItemText(const QString& value) {
  QByteArray bytes(value.size() * 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < value.size(); ++i) {
    const char16_t c = value[i].unicode();
    bytes[2 * i] = static_cast<char>(c & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(c >> 8);
  }
  return WideMarker + Base64Encode(bytes);
}

// WriteWideString stores such a value as plain text and wraps only values with a unit above 0xFF.
bool IsLatin1(const QString& s) {
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

// Each TTreeFilerNames takes the next serial, so a match result cached on an interned name can
// tell which list produced it.
std::atomic<uint64_t> gNameListSerial{0};

// Key of the exact index: interned name pointer plus index. A name without index uses 2^40, which
// no int32 index equals, so "a" and "a[0]" never share a key.
TTreeFilerIndex::Key ExactKey(const TTreeFilerName* base, bool indexed, int32_t index) {
  return {base, indexed ? int64_t(index) : int64_t(1) << 40};
}

// The same key shape with the fold class in place of the pointer; adding 1 keeps fold class 0 from
// giving a null pointer value.
TTreeFilerIndex::Key FoldKey(uint32_t fold, bool indexed, int32_t index) {
  return {reinterpret_cast<const void*>(uintptr_t(fold) + 1), indexed ? int64_t(index) : int64_t(1) << 40};
}

}  // namespace

// Rejects any CR, LF or NUL in a name; an empty name passes.
void CheckTreeFilerName(QStringView name) {
  for (QChar c : name)
    if (c.unicode() == u'\r' || c.unicode() == u'\n' || c.unicode() == 0)
      throw ETreeFilerNodeError(QStringLiteral("Name contains invalid charactes"));
}

// Drops every LF and NUL and keeps CR, so "a\r\nb" becomes "a\rb". The first scan returns the
// input unchanged when neither occurs, so the common case allocates nothing.
QString TreeFilerStoredText(QString text) {
  const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n && p[i] != u'\n' && p[i] != 0)
    ++i;
  if (i == n)
    return text;
  QString out;
  out.reserve(n);
  out.append(text.constData(), i);
  for (; i < n; ++i)
    if (p[i] != u'\n' && p[i] != 0)
      out += QChar(p[i]);
  return out;
}

// The 13 extra units cover both brackets and the 11 characters of "-2147483648"; ("Item", -5)
// gives "Item[-5]".
QString TreeFilerIndexedName(QStringView base, int32_t index) {
  QString text;
  text.reserve(base.size() + 13);
  text.append(base);
  text.append(u'[');
  text.append(QString::number(index));
  text.append(u']');
  return text;
}

// Sets the mode that TreeFilerUTF8Mode reports and that the Wide and UTF8 item accessors check.
void InitializeTreeFiler(bool utf8Mode) {
  gUTF8Mode = utf8Mode;
}

bool TreeFilerUTF8Mode() {
  return gUTF8Mode;
}

// ---------------------------------------------------------------------------------------------------------
// TTreeFilerItems

TTreeFilerItems::TTreeFilerItems(const TTreeFilerItems& other) {
  // Reserving the full size first means a copy makes at most one heap allocation.
  reserve(other.fSize);
  for (const TTreeFilerItem& item : other)
    push_back(item);
}

// The copy is built completely before this list is released, so an exception while copying leaves
// this list as it was.
TTreeFilerItems& TTreeFilerItems::operator=(const TTreeFilerItems& other) {
  if (this != &other) {
    TTreeFilerItems copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// Release must come before Take, because Take expects the empty inline state and overwrites the
// fields.
TTreeFilerItems& TTreeFilerItems::operator=(TTreeFilerItems&& other) noexcept {
  if (this != &other) {
    Release();
    Take(other);
  }
  return *this;
}

// Returns to the empty inline state (no heap, capacity 1), which Take and reserve both assume.
void TTreeFilerItems::Release() noexcept {
  std::destroy_n(Data(), fSize);
  if (fHeap)
    ::operator delete(fHeap);
  fHeap = nullptr;
  fSize = 0;
  fCapacity = 1;
}

// A heap block is handed over whole; an inline item is moved into this list's inline slot and
// destroyed in other. Either way other ends empty with capacity 1.
void TTreeFilerItems::Take(TTreeFilerItems& other) noexcept {
  if (other.fHeap) {
    fHeap = std::exchange(other.fHeap, nullptr);
    fSize = std::exchange(other.fSize, 0);
    fCapacity = std::exchange(other.fCapacity, 1);
  } else if (other.fSize == 1) {
    TTreeFilerItem* item = other.Data();
    new (fInline) TTreeFilerItem(std::move(*item));
    std::destroy_at(item);
    fSize = 1;
    other.fSize = 0;
  }
}

// Only grows. Items are moved into the new block and the old ones destroyed before the old heap
// block is freed. A capacity above INT32_MAX raises bad_alloc, which keeps it within the 32-bit
// fCapacity.
void TTreeFilerItems::reserve(size_t capacity) {
  if (capacity <= fCapacity)
    return;
  if (capacity > std::numeric_limits<int32_t>::max())
    throw std::bad_alloc();
  auto* heap = static_cast<TTreeFilerItem*>(::operator new(capacity * sizeof(TTreeFilerItem)));
  TTreeFilerItem* old = Data();
  std::uninitialized_move_n(old, fSize, heap);
  std::destroy_n(old, fSize);
  if (fHeap)
    ::operator delete(fHeap);
  fHeap = heap;
  fCapacity = static_cast<uint32_t>(capacity);
}

// Shrinking destroys the tail but keeps the memory; growing value-constructs the new items.
void TTreeFilerItems::resize(size_t size) {
  if (size < fSize) {
    std::destroy(Data() + size, Data() + fSize);
    fSize = static_cast<uint32_t>(size);
    return;
  }
  reserve(size);
  std::uninitialized_value_construct(Data() + fSize, Data() + size);
  fSize = static_cast<uint32_t>(size);
}

// Capacity doubles when full (1, 2, 4, …). The item is taken by value, so pushing an element of
// this same list stays valid when reserve moves the storage.
void TTreeFilerItems::push_back(TTreeFilerItem item) {
  if (fSize == fCapacity)
    reserve(size_t(fCapacity) * 2);
  new (Data() + fSize) TTreeFilerItem(std::move(item));
  ++fSize;
}

// ---------------------------------------------------------------------------------------------------------
// TTreeFilerNames

TTreeFilerNames::TTreeFilerNames(std::initializer_list<QStringView> names) {
  for (const QStringView name : names)
    fNames.push_back(name.toString());
  Prepare();
}

TTreeFilerNames::TTreeFilerNames(const QStringList& names) : fNames(names.begin(), names.end()) {
  Prepare();
}

// Match reports fold matches as bits of a uint64_t, so a list is limited to 64 names. A fresh
// serial makes every cached match from earlier lists stale. fHasIndexed lets FindChildren skip
// indexed children when no name has the "%s[%d]" form.
void TTreeFilerNames::Prepare() {
  if (fNames.size() > 64)
    throw ETreeFilerNodeError(QStringLiteral("Too many names in one list"));
  fSerial = ++gNameListSerial;
  fHasIndexed = std::any_of(fNames.begin(), fNames.end(), [](const QString& name) {
    QStringView base;
    int32_t index;
    return SplitTreeFilerName(name, base, index);
  });
}

// exactSlot gets the last position equal to name, so a later duplicate wins; foldMask gets one bit
// per position equal up to ASCII case. For the list {"Size", "SIZE"} and the name "size",
// exactSlot is -1 and foldMask is 0b11.
void TTreeFilerNames::Match(QStringView name, int32_t& exactSlot, uint64_t& foldMask) const {
  exactSlot = -1;
  foldMask = 0;
  for (size_t i = 0; i < fNames.size(); ++i) {
    if (fNames[i].size() != name.size())
      continue;
    if (fNames[i] == name)
      exactSlot = static_cast<int32_t>(i);
    if (TreeFilerSameAsciiText(fNames[i], name))
      foldMask |= uint64_t(1) << i;
  }
}

// ---------------------------------------------------------------------------------------------------------
// TTreeFilerNode: memory

TTreeFilerNode::TTreeFilerNode() noexcept = default;

namespace {
// The extracted node whose deletion is under way: its memory belongs to the arena, not to the heap.
thread_local const void* gArenaNodeDeleted = nullptr;
}  // namespace

// An extracted node lives in arena memory, so its address is recorded before ReleaseTree for
// operator delete to skip.
TTreeFilerNode::~TTreeFilerNode() {
  if (fFlags & kExtracted)
    gArenaNodeDeleted = this;
  ReleaseTree();
}

// Heap allocation for nodes made with new; arena nodes are placement-constructed by NewNode
// instead.
void* TTreeFilerNode::operator new(std::size_t size) {
  return ::operator new(size);
}

// Skips exactly the block the destructor recorded and clears the mark; every other block goes back
// to the heap. This relies on the destructor running just before, on the same thread.
void TTreeFilerNode::operator delete(void* block) noexcept {
  if (block == gArenaNodeDeleted) {
    gArenaNodeDeleted = nullptr;
    return;
  }
  ::operator delete(block);
}

// The arena is reached through the interned name, so a node that never got a name has no arena.
TTreeFilerArena* TTreeFilerNode::ArenaIfAny() const {
  return fName ? fName->arena : nullptr;
}

// The first call gives a node without a name a new arena and that arena's empty name, so any node
// can allocate.
TTreeFilerArena& TTreeFilerNode::Arena() const {
  if (!fName)
    const_cast<TTreeFilerNode*>(this)->fName = (new TTreeFilerArena())->Empty();
  return *fName->arena;
}

// A root or an extracted node gives up its share of the arena; while another owner keeps the arena, the
// node's own memory goes back to it first.
void TTreeFilerNode::ReleaseTree() noexcept {
  TTreeFilerArena* arena = ArenaIfAny();
  if (!arena || !(fFlags & (kRoot | kExtracted)))
    return;
  // Only while another owner keeps the arena are children, items and the extra entry returned one
  // by one.
  if (arena->Shared()) {
    FreeChildren();
    ClearItems();
    if (fFlags & kHasExtra)
      arena->Extras().erase(this);
  }
  // The name is cleared before Release, so the node no longer points into the arena.
  fName = nullptr;
  fFlags &= ~kHasExtra;
  arena->Release();
}

// kHasExtra guarantees that an entry keyed by this node exists in the arena's Extras map.
TTreeFilerExtra* TTreeFilerNode::FindExtra() const {
  if (!(fFlags & kHasExtra))
    return nullptr;
  return &fName->arena->Extras().find(this)->second;
}

// Creates the entry on first use and sets kHasExtra; it is const because the lazily filled caches
// go through it.
TTreeFilerExtra& TTreeFilerNode::Extras() const {
  if (TTreeFilerExtra* extra = FindExtra())
    return *extra;
  TTreeFilerExtra& extra = Arena().Extras()[this];
  const_cast<TTreeFilerNode*>(this)->fFlags |= kHasExtra;
  return extra;
}

// The index maps keys to child pointers, so every removal or rename discards it; the next large
// lookup rebuilds it.
void TTreeFilerNode::DropIndex() const {
  if (TTreeFilerExtra* extra = FindExtra())
    extra->index.reset();
}

// Works with an explicit stack, so a deep tree does not deepen the call stack. For each node it
// frees the child list, the many-item array, the extra entry and the node itself, all to the
// arena.
void TTreeFilerNode::FreeSubtree(TTreeFilerNode* node) {
  TTreeFilerArena& arena = *node->fName->arena;
  std::vector<TTreeFilerNode*> pending;
  for (;;) {
    if (node->fNodeCount > 0) {
      pending.insert(pending.end(), node->fNodes, node->fNodes + node->fNodeCount);
    }
    if (node->fNodes)
      arena.Free(node->fNodes - 1, (node->ChildCapacity() + 1) * sizeof(void*));
    if (node->fFlags & kManyItems)
      arena.Free(const_cast<void*>(node->fText), node->fTextBits * sizeof(Text));
    if (node->fFlags & kHasExtra)
      arena.Extras().erase(node);
    arena.Free(node, sizeof(TTreeFilerNode));
    if (pending.empty())
      return;
    node = pending.back();
    pending.pop_back();
  }
}

// ---------------------------------------------------------------------------------------------------------
// Children

// The child list holds its capacity in the place before the first child.
size_t TTreeFilerNode::ChildCapacity() const {
  return fNodes ? static_cast<size_t>(reinterpret_cast<uintptr_t>(fNodes[-1])) : 0;
}

// Allocates capacity + 1 slots, writes the capacity into slot -1, copies the current children and
// frees the old block. Callers pass a capacity of at least fNodeCount, and the index is not
// touched.
void TTreeFilerNodeAccess::SetChildList(TTreeFilerNode& node, size_t capacity) {
  TTreeFilerArena& arena = node.Arena();
  auto** list = static_cast<TTreeFilerNode**>(arena.Allocate((capacity + 1) * sizeof(void*))) + 1;
  list[-1] = reinterpret_cast<TTreeFilerNode*>(static_cast<uintptr_t>(capacity));
  if (node.fNodeCount > 0)
    std::memcpy(list, node.fNodes, node.fNodeCount * sizeof(void*));
  if (node.fNodes)
    arena.Free(node.fNodes - 1, (node.ChildCapacity() + 1) * sizeof(void*));
  node.fNodes = list;
}

// Capacity grows 0, 4, 8, 16 and so on. An existing index is updated in place rather than dropped;
// insert_or_assign lets the newest child with a key win, as the backward scan of FindExact does.
void TTreeFilerNode::AppendChild(TTreeFilerNode* child) {
  const size_t capacity = ChildCapacity();
  if (fNodeCount == capacity) {
    if (capacity >= std::numeric_limits<int32_t>::max())
      throw std::bad_alloc();
    TTreeFilerNodeAccess::SetChildList(*this, std::max<size_t>(4, capacity * 2));
  }
  child->fParent = this;
  fNodes[fNodeCount++] = child;
  if (TTreeFilerExtra* extra = FindExtra(); extra && extra->index) {
    TTreeFilerIndex& index = *extra->index;
    const bool indexed = child->fFlags & kIndexed;
    if (index.exactBuilt)
      index.exact.insert_or_assign(ExactKey(child->fName, indexed, child->fIndex), child);
    if (index.foldBuilt)
      ++index.folds[FoldKey(child->fName->fold, indexed, child->fIndex)];
  }
}

TTreeFilerNode* TTreeFilerNodeAccess::NewNode(TTreeFilerArena& arena, const TTreeFilerNode& parent) {
  // The new node inherits only kStoreDefaults from parent and is not linked to it; it has the
  // arena's empty name until the caller sets one.
  auto* node = ::new (arena.Allocate(sizeof(TTreeFilerNode))) TTreeFilerNode(parent.fFlags & TTreeFilerNode::kStoreDefaults);
  node->fName = arena.Empty();
  return node;
}

void TTreeFilerNodeAccess::AdoptedChildren(TTreeFilerNode& node) {
  using Node = TTreeFilerNode;
  // One mark per fold class: a name without index whose class this pass has marked already collides.
  TTreeFilerArena& arena = node.Arena();
  // Each call takes a new pass number, so marks left by earlier passes no longer count and the
  // marks array never needs clearing.
  const uint32_t pass = arena.NextFoldMark();
  uint32_t* marks = arena.FoldMarks();
  TTreeFilerNode* const* children = node.fNodes;
  const uint32_t count = node.fNodeCount;
  uint32_t below = 0;
  bool collide = false;
  // With the children "a", "A" and "b[1]", where "a" and "A" share a fold class, "a" sets the mark
  // and "A" finds it, so kCollidingChildren is set; indexed names take no part.
  for (uint32_t i = 0; i < count; ++i) {
    TTreeFilerNode* child = children[i];
    child->fParent = &node;
    const uint32_t flags = child->fFlags;
    below |= flags;
    if (!(flags & Node::kIndexed)) {
      uint32_t& mark = marks[child->fName->fold];
      collide |= mark == pass;
      mark = pass;
    }
  }
  if (collide)
    node.fFlags |= Node::kCollidingChildren;
  // kCollidingBelow is set when any child carries either colliding flag, so the flag rises one
  // level per call.
  if (below & (Node::kCollidingChildren | Node::kCollidingBelow))
    node.fFlags |= Node::kCollidingBelow;
}

// Appends without searching for an existing child of that name; callers do any lookup first.
TTreeFilerNode* TTreeFilerNode::NewChild(const TTreeFilerName* name, int32_t index, bool indexed) {
  TTreeFilerNode* child = TTreeFilerNodeAccess::NewNode(*this);
  child->fName = name;
  child->fIndex = index;
  if (indexed)
    child->fFlags |= kIndexed;
  AppendChild(child);
  return child;
}

// Shifts the later children down; the list keeps its capacity, and the child is not freed here.
// The index is dropped because membership changed.
void TTreeFilerNode::RemoveAt(size_t position) {
  std::memmove(fNodes + position, fNodes + position + 1, (fNodeCount - position - 1) * sizeof(void*));
  --fNodeCount;
  DropIndex();
}

// Frees every subtree and the list block, leaving the node with no list at all.
void TTreeFilerNode::FreeChildren() {
  if (!fNodes)
    return;
  TTreeFilerArena& arena = *fName->arena;
  for (uint32_t i = 0; i < fNodeCount; ++i)
    FreeSubtree(fNodes[i]);
  arena.Free(fNodes - 1, (ChildCapacity() + 1) * sizeof(void*));
  fNodes = nullptr;
  fNodeCount = 0;
  DropIndex();
}

// Below 32 children the list is scanned from the back, so the last match wins. From 32 children
// the exact map is built once on the first lookup and kept until DropIndex. Names compare by
// pointer to the arena's entry.
TTreeFilerNode* TTreeFilerNode::FindExact(const TTreeFilerName* base, int32_t index, bool indexed) const {
  if (fNodeCount < kIndexThreshold) {
    for (uint32_t i = fNodeCount; i-- > 0;) {
      const TTreeFilerNode* child = fNodes[i];
      if (child->fName == base && ((child->fFlags & kIndexed) != 0) == indexed && (!indexed || child->fIndex == index))
        return fNodes[i];
    }
    return nullptr;
  }
  std::unique_ptr<TTreeFilerIndex>& slot = Extras().index;
  if (!slot)
    slot = std::make_unique<TTreeFilerIndex>();
  TTreeFilerIndex& idx = *slot;
  if (!idx.exactBuilt) {
    idx.exact.reserve(fNodeCount);
    for (uint32_t i = 0; i < fNodeCount; ++i) {
      const TTreeFilerNode* child = fNodes[i];
      idx.exact.insert_or_assign(ExactKey(child->fName, child->fFlags & kIndexed, child->fIndex), fNodes[i]);
    }
    idx.exactBuilt = true;
  }
  const auto found = idx.exact.find(ExactKey(base, indexed, index));
  return found == idx.exact.end() ? nullptr : found->second;
}

// Splits "name[3]" into base and index. A base the arena cannot find can name no child, so the
// lookup stops without building an index.
TTreeFilerNode* TTreeFilerNode::FindNode(QStringView name) const {
  const TTreeFilerArena* arena = ArenaIfAny();
  if (!arena || fNodeCount == 0)
    return nullptr;
  QStringView base = name;
  int32_t index = 0;
  const bool indexed = SplitTreeFilerName(name, base, index);
  const TTreeFilerName* entry = arena->Find(base);
  return entry ? FindExact(entry, index, indexed) : nullptr;
}

// Compares by fold class rather than exact name, unlike FindNode. The fold map counts children per
// key, so duplicates are kept track of, but only presence is asked here.
bool TTreeFilerNode::GetNodeExists(const QString& name) const {
  const TTreeFilerArena* arena = ArenaIfAny();
  if (!arena || fNodeCount == 0)
    return false;
  QStringView base = name;
  int32_t index = 0;
  const bool indexed = SplitTreeFilerName(name, base, index);
  uint32_t fold;
  if (!arena->FoldOf(base, fold))
    return false;
  if (fNodeCount < kIndexThreshold) {
    for (uint32_t i = 0; i < fNodeCount; ++i) {
      const TTreeFilerNode* child = fNodes[i];
      if (child->fName->fold == fold && ((child->fFlags & kIndexed) != 0) == indexed &&
          (!indexed || child->fIndex == index))
        return true;
    }
    return false;
  }
  std::unique_ptr<TTreeFilerIndex>& slot = Extras().index;
  if (!slot)
    slot = std::make_unique<TTreeFilerIndex>();
  TTreeFilerIndex& idx = *slot;
  if (!idx.foldBuilt) {
    for (uint32_t i = 0; i < fNodeCount; ++i) {
      const TTreeFilerNode* child = fNodes[i];
      ++idx.folds[FoldKey(child->fName->fold, child->fFlags & kIndexed, child->fIndex)];
    }
    idx.foldBuilt = true;
  }
  return idx.folds.contains(FoldKey(fold, indexed, index));
}

// The same as GetNodeExists on "name[index]".
bool TTreeFilerNode::GetNodesExists(const QString& name, int index) const {
  return GetNodeExists(TreeFilerIndexedName(name, index));
}

TTreeFilerNode* TTreeFilerNode::GetNodeByIndex(int index) const {
  CheckListIndex(index, NodeCount());
  return fNodes[static_cast<size_t>(index)];
}

// Gives child positions from the root down, with an empty result for a root. Each step searches
// the parent's list linearly.
std::vector<int> TTreeFilerNode::Path() const {
  std::vector<int> path;
  for (const TTreeFilerNode* node = this; node->fParent; node = node->fParent) {
    const TTreeFilerNode& parent = *node->fParent;
    path.push_back(static_cast<int>(std::find(parent.fNodes, parent.fNodes + parent.fNodeCount, node) - parent.fNodes));
  }
  std::reverse(path.begin(), path.end());
  return path;
}

// Find or create. The base is validated only on the creating path, and a created child is appended
// last.
TTreeFilerNode* TTreeFilerNode::GetNodeByName(const QString& name) {
  QStringView base = name;
  int32_t index = 0;
  const bool indexed = SplitTreeFilerName(name, base, index);
  TTreeFilerArena& arena = Arena();
  if (fNodeCount > 0)
    if (const TTreeFilerName* entry = arena.Find(base))
      if (TTreeFilerNode* found = FindExact(entry, index, indexed))
        return found;
  CheckTreeFilerName(base);
  return NewChild(arena.Intern(base), index, indexed);
}

// Like GetNodeByName with the index given apart; the found or created child is always indexed.
TTreeFilerNode* TTreeFilerNode::GetNodes(const QString& name, int index) {
  // "%s[%d]" of any name splits back into that name and index.
  TTreeFilerArena& arena = Arena();
  if (fNodeCount > 0)
    if (const TTreeFilerName* entry = arena.Find(name))
      if (TTreeFilerNode* found = FindExact(entry, index, true))
        return found;
  CheckTreeFilerName(name);
  return NewChild(arena.Intern(name), index, true);
}

// Returns the highest index among children called name[…], or -1. An indexed child whose base is
// name counts directly: base "p" with index 7 gives 7. Any other child counts when its full name
// text begins with name followed by "[".
int TTreeFilerNode::GetNodesMax(const QString& name) const {
  int result = -1;
  const TTreeFilerArena* arena = ArenaIfAny();
  if (!arena)
    return result;
  const TTreeFilerName* entry = arena->Find(name);
  const qsizetype prefix = name.size() + 1;
  for (uint32_t i = 0; i < fNodeCount; ++i) {
    const TTreeFilerNode* child = fNodes[i];
    const bool indexed = child->fFlags & kIndexed;
    if (indexed && child->fName == entry) {
      result = std::max(result, child->fIndex);
      continue;
    }
    // Any other name counts when it begins with the name and "[" and the rest, less its last character, reads
    // as an integer.
    const QString& baseText = child->fName->text;
    // A base at least as long as name must begin with it. A shorter one can only count when
    // indexed and a prefix of name, with the rest coming from its "[index]".
    if (baseText.size() >= name.size() ? !baseText.startsWith(name) : !indexed || !name.startsWith(baseText))
      continue;
    const QString n = indexed ? TreeFilerIndexedName(baseText, child->fIndex) : baseText;
    if (n.size() <= prefix || !n.startsWith(name) || n[name.size()] != u'[')
      continue;
    int32_t value;
    if (TryStrToInt(QStringView(n).mid(prefix, n.size() - prefix - 1), value))
      result = std::max(result, value);
  }
  return result;
}

// Collects children whose base is exactly name, with an index of 0 or more, ordered by index. For
// indices 2, 0, 2 in child order, the stable sort gives 0, 2, 2, and only the later of the two 2s
// is kept.
std::vector<TTreeFilerNode*> TTreeFilerNode::GetIndexedNodes(const QString& name) const {
  std::vector<TTreeFilerNode*> result;
  const TTreeFilerArena* arena = ArenaIfAny();
  const TTreeFilerName* entry = arena ? arena->Find(name) : nullptr;
  if (!entry)
    return result;
  std::vector<std::pair<int32_t, TTreeFilerNode*>> found;
  bool ordered = true;
  for (uint32_t i = 0; i < fNodeCount; ++i) {
    TTreeFilerNode* child = fNodes[i];
    if (child->fName != entry || !(child->fFlags & kIndexed) || child->fIndex < 0)
      continue;
    // The sort is skipped while the indices rise strictly in child order.
    if (!found.empty() && found.back().first >= child->fIndex)
      ordered = false;
    found.emplace_back(child->fIndex, child);
  }
  // Stable, so that of two children with one name the last stays last; GetNodes finds that one.
  if (!ordered)
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  result.reserve(found.size());
  for (size_t i = 0; i < found.size(); ++i)
    if (i + 1 == found.size() || found[i + 1].first != found[i].first)
      result.push_back(found[i].second);
  return result;
}

// found[slot] ends as the last child exactly equal to names[slot], or null. exists gets a bit for
// each list name that some child matches up to case. found must hold names.Count() pointers.
void TTreeFilerNode::FindChildren(const TTreeFilerNames& names, TTreeFilerNode** found, uint64_t* exists) const {
  std::fill(found, found + names.Count(), nullptr);
  uint64_t mask = 0;
  for (uint32_t i = 0; i < fNodeCount; ++i) {
    TTreeFilerNode* child = fNodes[i];
    const TTreeFilerName* name = child->fName;
    if (child->fFlags & kIndexed) {
      // Only a name of the list that has the form "%s[%d]" itself can equal such a name, even up to case.
      if (!names.fHasIndexed)
        continue;
      const QString full = TreeFilerIndexedName(name->text, child->fIndex);
      int32_t slot;
      uint64_t fold;
      names.Match(full, slot, fold);
      if (slot >= 0)
        found[slot] = child;
      mask |= fold;
      continue;
    }
    // The match result is cached on the interned name (fields the const method may write), so each
    // distinct name is matched once per list however many children share it.
    if (name->listSerial != names.fSerial) {
      names.Match(name->text, name->exactSlot, name->foldMask);
      name->listSerial = names.fSerial;
    }
    if (name->exactSlot >= 0)
      found[name->exactSlot] = child;
    mask |= name->foldMask;
  }
  if (exists)
    *exists = mask;
}

// Reports a child that repeats an exact match, passing the earlier child with twice true. A child
// that matches only up to case is reported with its lowest such slot. With names {"Size"} and
// children "size", "Size", "Size", the first is reported (0, false) and then the second (0, true).
void TTreeFilerNode::MissedChildren(const TTreeFilerNames& names,
                                    const std::function<void(const TTreeFilerNode& child, int slot, bool twice)>& missed)
    const {
  std::array<const TTreeFilerNode*, 64> last{};
  for (uint32_t i = 0; i < fNodeCount; ++i) {
    const TTreeFilerNode* child = fNodes[i];
    const TTreeFilerName* name = child->fName;
    int32_t slot;
    uint64_t fold;
    if (child->fFlags & kIndexed) {
      if (!names.fHasIndexed)
        continue;
      names.Match(TreeFilerIndexedName(name->text, child->fIndex), slot, fold);
    } else {
      if (name->listSerial != names.fSerial) {
        names.Match(name->text, name->exactSlot, name->foldMask);
        name->listSerial = names.fSerial;
      }
      slot = name->exactSlot;
      fold = name->foldMask;
    }
    if (slot >= 0) {
      if (const TTreeFilerNode* earlier = last[static_cast<size_t>(slot)])
        missed(*earlier, slot, true);
      last[static_cast<size_t>(slot)] = child;
    } else if (fold != 0) {
      missed(*child, std::countr_zero(fold), false);
    }
  }
}

// False when the node has no arena; otherwise the arena decides.
bool TTreeFilerNode::NameInOtherCase(QStringView name) const {
  const TTreeFilerArena* arena = ArenaIfAny();
  return arena && arena->HasOtherCase(name);
}

// Appends without checking for an existing child. With an indexed name in the list, the name goes
// through AddUnChecked to be split; otherwise the arena hands back the entry for that list slot
// directly.
TTreeFilerNode* TTreeFilerNode::AddChild(const TTreeFilerNames& names, int slot) {
  if (names.fHasIndexed)
    return AddUnChecked(names.Name(slot));
  return NewChild(Arena().ListName(names.fSerial, names.Name(slot), slot), 0, false);
}

// Unchecked means no search for an existing child; the name is still validated and split into base
// and index.
TTreeFilerNode* TTreeFilerNode::AddUnChecked(const QString& name) {
  CheckTreeFilerName(name);
  QStringView base = name;
  int32_t index = 0;
  const bool indexed = SplitTreeFilerName(name, base, index);
  return NewChild(Arena().Intern(base), index, indexed);
}

TTreeFilerNode* TTreeFilerNode::AddUnChecked(const QString& name, int index) {
  CheckTreeFilerName(name);
  return NewChild(Arena().Intern(name), index, true);
}

// Grows the list to count slots only when larger than now; a count of 0 or less is ignored.
void TTreeFilerNode::ReserveNodes(int count) {
  if (count > 0 && static_cast<size_t>(count) > ChildCapacity())
    TTreeFilerNodeAccess::SetChildList(*this, static_cast<size_t>(count));
}

void TTreeFilerNode::RemoveChilds() {
  FreeChildren();
}

// Walks from the back so a removal never shifts a position still to be visited. An empty child is
// freed with its subtree; a non-empty one is cleaned recursively.
void TTreeFilerNode::RemoveEmptyChilds() {
  bool removed = false;
  for (size_t i = fNodeCount; i-- > 0;) {
    TTreeFilerNode* child = fNodes[i];
    if (child->IsEmpty()) {
      RemoveAt(i);
      FreeSubtree(child);
      removed = true;
    } else {
      child->RemoveEmptyChilds();
    }
  }
  if (removed)
    DropIndex();
}

// Matches the exact name with HasName and deletes only the last matching child.
bool TTreeFilerNode::DeleteNode(const QString& name) {
  for (size_t i = fNodeCount; i-- > 0;)
    if (fNodes[i]->HasName(name))
      return DeleteNode(static_cast<int>(i));
  return false;
}

// An index outside the list returns false instead of raising.
bool TTreeFilerNode::DeleteNode(int index) {
  if (index < 0 || index >= NodeCount())
    return false;
  TTreeFilerNode* child = fNodes[index];
  RemoveAt(static_cast<size_t>(index));
  FreeSubtree(child);
  return true;
}

void TTreeFilerNode::Remove() {
  // Does nothing for a node without a parent, since Extract then returns null.
  std::unique_ptr<TTreeFilerNode> self = Extract();  // frees this node on return
}

// Detaches the node, marks it kExtracted and takes a share of the arena, so the node and its
// subtree stay valid after the old tree is freed. Deleting the returned pointer runs ReleaseTree,
// and operator delete skips the arena memory.
std::unique_ptr<TTreeFilerNode> TTreeFilerNode::Extract() {
  if (!fParent)
    return nullptr;
  TTreeFilerNode* parent = fParent;
  const auto position = std::find(parent->fNodes, parent->fNodes + parent->fNodeCount, this) - parent->fNodes;
  parent->RemoveAt(static_cast<size_t>(position));
  fParent = nullptr;
  fFlags |= kExtracted;
  fName->arena->AddRef();
  return std::unique_ptr<TTreeFilerNode>(this);
}

// ---------------------------------------------------------------------------------------------------------
// Names, comment, attributes

void TTreeFilerNode::SetNameParts(const TTreeFilerName* base, int32_t index, bool indexed) {
  // Does nothing when nothing changes; otherwise it clears the cached full name and drops the
  // parent's index, whose keys refer to the old name.
  if (base == fName && indexed == ((fFlags & kIndexed) != 0) && (!indexed || index == fIndex))
    return;
  fName = base;
  // A name without index always stores index 0, which ExactKey and FoldKey do not look at.
  fIndex = indexed ? index : 0;
  indexed ? fFlags |= kIndexed : fFlags &= ~kIndexed;
  if (TTreeFilerExtra* extra = FindExtra())
    extra->name.clear();
  if (fParent)
    fParent->DropIndex();
}

void TTreeFilerNode::SetNameUnchecked(QStringView name) {
  // Attributes are expanded first because the packed Name attribute is built from Name();
  // afterwards it would record the new name instead.
  MaterializeAttributes();
  QStringView base = name;
  int32_t index = 0;
  const bool indexed = SplitTreeFilerName(name, base, index);
  SetNameParts(Arena().Intern(base), index, indexed);
}

// An indexed name is built once and cached in the extra; the returned reference stays valid until
// SetNameParts clears the cache.
const QString& TTreeFilerNode::Name() const {
  if (!fName)
    return NoText();
  if (!(fFlags & kIndexed))
    return fName->text;
  TTreeFilerExtra& extra = Extras();
  if (extra.name.isNull())
    extra.name = TreeFilerIndexedName(fName->text, fIndex);
  return extra.name;
}

// Exact, case-sensitive comparison of index and base text; a node without a name equals only "".
bool TTreeFilerNode::HasName(QStringView name) const {
  QStringView base = name;
  int32_t index = 0;
  const bool indexed = SplitTreeFilerName(name, base, index);
  if (indexed != ((fFlags & kIndexed) != 0) || (indexed && index != fIndex))
    return false;
  return fName ? fName->text == base : base.isEmpty();
}

void TTreeFilerNode::SetName(const QString& name) {
  CheckTreeFilerName(name);
  if (HasName(name))
    return;
  SetNameUnchecked(name);
}

const QString& TTreeFilerNode::Comment() const {
  const TTreeFilerExtra* extra = FindExtra();
  return extra ? extra->comment : NoText();
}

// An empty comment on a node without an extra creates nothing; any other comment is stored with LF
// and NUL removed.
void TTreeFilerNode::SetComment(const QString& comment) {
  if (comment.isEmpty() && !(fFlags & kHasExtra))
    return;
  Extras().comment = TreeFilerStoredText(comment);
}

// Up to three common attributes are kept as flag bits instead of a list. The first access builds a
// TStringList from them in the order Name, xml:space, EmptyLine, stores it in the extra and clears
// the bits.
void TTreeFilerNode::MaterializeAttributes() const {
  if (!(fFlags & kAttrFlags))
    return;
  auto list = std::make_unique<TStringList>();
  if (fFlags & kAttrName)
    list->Add(QStringLiteral("Name=") + Name());
  if (fFlags & kAttrPreserve)
    list->Add(QStringLiteral("xml:space=preserve"));
  if (fFlags & kAttrEmptyLine)
    list->Add(QStringLiteral("EmptyLine=1"));
  Extras().attributes = std::move(list);
  const_cast<TTreeFilerNode*>(this)->fFlags &= ~kAttrFlags;
}

TStringList& TTreeFilerNode::Attributes() {
  MaterializeAttributes();
  std::unique_ptr<TStringList>& list = Extras().attributes;
  if (!list)
    list = std::make_unique<TStringList>();
  return *list;
}

// Returns a static empty list when the node has none, so const readers never create an extra.
const TStringList& TTreeFilerNode::Attributes() const {
  static const TStringList none;
  MaterializeAttributes();
  const TTreeFilerExtra* extra = FindExtra();
  return extra && extra->attributes ? *extra->attributes : none;
}

// ---------------------------------------------------------------------------------------------------------
// Items

int TTreeFilerNode::ValueCount() const {
  if (fFlags & kManyItems)
    return static_cast<int>(fTextBits);
  return (fFlags & kOneItem) ? 1 : 0;
}

// No bounds check here, since callers check first. With a single item the inline fields are
// returned whatever the index.
TTreeFilerNode::Text TTreeFilerNode::ItemAt(size_t index) const {
  if (fFlags & kManyItems)
    return static_cast<const Text*>(fText)[index];
  return {fText, fTextBits, 0};
}

// The kHasValue bit tells a stored empty value apart from a gap left by SetItem.
bool TTreeFilerNode::HasValue() const {
  if (fFlags & kOneItem)
    return (fTextBits & kHasValue) != 0;
  if (!(fFlags & kManyItems))
    return false;
  const Text* texts = static_cast<const Text*>(fText);
  return std::any_of(texts, texts + fTextBits, [](const Text& t) { return (t.bits & kHasValue) != 0; });
}

bool TTreeFilerNode::ItemExists(int index) const {
  return index >= 0 && index < ValueCount() && (ItemAt(static_cast<size_t>(index)).bits & kHasValue);
}

// Frees only the many-item array; the texts stay, as copies in the same arena may share them.
void TTreeFilerNode::ClearItems() {
  if ((fFlags & kManyItems) && fName)
    fName->arena->Free(const_cast<void*>(fText), fTextBits * sizeof(Text));
  fFlags &= ~(kOneItem | kManyItems);
  fText = nullptr;
  fTextBits = 0;
}

// Copies the Text descriptors, not the text bytes; a single item needs no array.
void TTreeFilerNode::SetItems(const Text* texts, size_t count) {
  ClearItems();
  if (count == 0)
    return;
  if (count == 1) {
    fText = texts[0].data;
    fTextBits = texts[0].bits;
    fFlags |= kOneItem;
    return;
  }
  if (count > std::numeric_limits<int32_t>::max())
    throw std::bad_alloc();
  auto* list = static_cast<Text*>(Arena().Allocate(count * sizeof(Text)));
  std::copy(texts, texts + count, list);
  fText = list;
  fTextBits = static_cast<uint32_t>(count);
  fFlags |= kManyItems;
}

// Index 0 with at most one item overwrites the inline fields, and an index inside an array
// overwrites in place. Anything else rebuilds with value-initialized gaps: one item and SetItem(3)
// gives four items, with 1 and 2 as gaps.
void TTreeFilerNode::SetItem(size_t index, Text text) {
  const size_t count = static_cast<size_t>(ValueCount());
  if (index == 0 && count <= 1) {
    fText = text.data;
    fTextBits = text.bits;
    fFlags |= kOneItem;
    return;
  }
  if (index < count && (fFlags & kManyItems)) {
    static_cast<Text*>(const_cast<void*>(fText))[index] = text;
    return;
  }
  std::vector<Text> texts(std::max(count, index + 1));
  for (size_t i = 0; i < count; ++i)
    texts[i] = ItemAt(i);
  texts[index] = text;
  SetItems(texts.data(), texts.size());
}

// With lineFeeds, an LF that does not end a CR LF pair is a line break of its own (the text editors' line end);
// without, every LF is left out, as the file readers have always read it.
namespace {
bool IsLoneLineFeed(const char16_t* p, size_t i, bool lineFeeds) {
  return lineFeeds && (i == 0 || p[i - 1] != u'\r');
}

// Whether the unit at i is left out of the stored text: U+0000, and an LF that is no line break of its own.
bool IsLeftOut(const char16_t* p, size_t i, bool lineFeeds) {
  return p[i] == 0 || (p[i] == u'\n' && !IsLoneLineFeed(p, i, lineFeeds));
}

bool IsLineBreak(char16_t c) {
  return c == u'\r' || c == u'\n';
}
}  // namespace

// An empty value still carries kHasValue, with null data and length 0; a value longer than
// kLengthMask raises. For "a\r\nb" and for a lone "a\nb" with lineFeeds, the stored bytes are
// "a\rb", length 3; without lineFeeds, "a\nb" gives "ab".
TTreeFilerNodeAccess::Text TreeFilerStoreUnits(TTreeFilerArena& arena, const char16_t* p, size_t n, bool lineFeeds,
                                               bool* nul) {
  using Access = TTreeFilerNodeAccess;
  if (n == 0)
    return {nullptr, Access::kHasValue, 0};
  if (n > Access::kLengthMask)
    throw Exception(QStringLiteral("Text too long"));
  // Most texts are ASCII without control characters (no unit from 0x80, and every unit plus 0x60 reaches
  // 0x80): one byte per unit as they are, narrowed in the same pass that tests them.
  auto* narrowed = static_cast<char*>(arena.AllocateText(n));
  uint64_t all = ~uint64_t(0);
  uint64_t any = 0;
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Four units at a time (a unit that carries into the next one has failed the test already).
    for (; i + 4 <= n; i += 4) {
      uint64_t units;
      std::memcpy(&units, p + i, 8);
      // 'A' is 0x41, and plus 0x60 gives 0xA1, whose 0x80 bit passes. CR is 0x0D, giving 0x6D,
      // which fails, so any text with a line break leaves the fast path.
      all &= units + 0x0060006000600060ull;
      any |= units;
      const uint32_t packed = static_cast<uint32_t>((units & 0xFF) | ((units >> 8) & 0xFF00) |
                                                    ((units >> 16) & 0xFF0000) | ((units >> 24) & 0xFF000000));
      std::memcpy(narrowed + i, &packed, 4);
    }
  }
  for (; i < n; ++i) {
    // A tail unit is tested in the lowest lane only; the other lanes keep the results of the
    // four-unit loop.
    all &= 0xFFFFFFFFFFFF0000ull | static_cast<uint16_t>(p[i] + 0x60);
    any |= p[i];
    narrowed[i] = static_cast<char>(p[i]);
  }
  // On success narrowed already holds the bytes, filled in the same pass, so nothing more is
  // copied.
  if ((all & 0x0080008000800080ull) == 0x0080008000800080ull && !(any & 0xFF80FF80FF80FF80ull))
    return {narrowed, Access::kHasValue | static_cast<uint32_t>(n), 0};
  // Only a text that the test above refused can hold a U+0000.
  if (nul)
    *nul = std::find(p, p + n, u'\0') != p + n;
  bool narrow = true;
  for (size_t i = 0; i < n && narrow; ++i)
    narrow = p[i] < 0x80;
  if (narrow) {
    // ASCII: one byte per unit, CR (and a lone LF of a setter) as the byte CR, NUL and other LFs left out.
    size_t size = 0;
    // Rebuilds narrowed from p, leaving units out, so size never exceeds n and the buffer is large
    // enough.
    for (size_t i = 0; i < n; ++i) {
      if (!IsLeftOut(p, i, lineFeeds))
        narrowed[size++] = IsLineBreak(p[i]) ? '\r' : static_cast<char>(p[i]);
    }
    return {narrowed, Access::kHasValue | static_cast<uint32_t>(size), 0};
  }
  // A text with a unit from 0x80 is stored as UTF-16 with the same rules and the kWide flag.
  auto* out = static_cast<char16_t*>(arena.AllocateText(n * 2));
  size_t size = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!IsLeftOut(p, i, lineFeeds))
      out[size++] = IsLineBreak(p[i]) ? u'\r' : p[i];
  }
  return {out, Access::kHasValue | Access::kWide | static_cast<uint32_t>(size), 0};
}

TTreeFilerNode::Text TTreeFilerNode::StoreText(QStringView value) {
  // Setters pass lineFeeds true, so a lone LF counts as a line break.
  return TreeFilerStoreUnits(Arena(), value, true);
}

// Gives the form a value takes once stored and read for display: every line break as CR LF, NUL
// removed. "a\nb" and "a\rb" both give "a\r\nb"; a value already in that form is returned as is.
QString TTreeFilerNode::ItemText(const QString& value) {
  const auto* p = reinterpret_cast<const char16_t*>(value.utf16());
  const size_t n = static_cast<size_t>(value.size());
  // The units that come back as they are: a CR that an LF follows, that LF, and anything but U+0000.
  const auto kept = [&](size_t i) {
    if (p[i] == u'\r')
      return i + 1 < n && p[i + 1] == u'\n';
    if (p[i] == u'\n')
      return !IsLoneLineFeed(p, i, true);
    return p[i] != 0;
  };
  size_t i = 0;
  while (i < n && kept(i))
    ++i;
  if (i == n)
    return value;
  QString out;
  out.reserve(static_cast<qsizetype>(n) + 8);
  out.append(value.constData(), static_cast<qsizetype>(i));
  for (; i < n; ++i) {
    if (IsLeftOut(p, i, true))
      continue;
    if (IsLineBreak(p[i]))
      out += QLatin1String("\r\n");
    else
      out += QChar(p[i]);
  }
  return out;
}

namespace {

// Text with a line feed after each carriage return, in one pass: QString::replace moves the rest of the text again
// for each thousand line breaks, which a text of millions of lines (a log kept in a project's notes) pays seconds for.
QString WithLineFeeds(const QString& Text) {
  const qsizetype breaks = Text.count(u'\r');
  if (breaks == 0)
    return Text;
  QString out(Text.size() + breaks, Qt::Uninitialized);
  QChar* to = out.data();
  for (const QChar c : Text) {
    *to++ = c;
    if (c == u'\r')
      *to++ = u'\n';
  }
  return out;
}

}  // namespace

// Narrow bytes are read as UTF-8. For display an LF goes after each CR: the bytes "a\rb" give
// "a\r\nb" for display and "a\rb" otherwise.
QString TreeFilerTextToString(const void* data, uint32_t bits, bool display) {
  const size_t size = bits & TTreeFilerNodeAccess::kLengthMask;
  if (bits & TTreeFilerNodeAccess::kWide) {
    QString text(reinterpret_cast<const QChar*>(data), static_cast<qsizetype>(size));
    return display ? WithLineFeeds(text) : text;
  }
  const char* bytes = static_cast<const char*>(data);
  const char* const end = bytes + size;
  const char* cr = display && size > 0 ? static_cast<const char*>(std::memchr(bytes, '\r', size)) : nullptr;
  if (!cr)
    return QString::fromUtf8(bytes, static_cast<qsizetype>(size));
  // The line feeds go in among the bytes, whose UTF-8 is then read once.
  size_t breaks = 0;
  // Counts the CRs first, so the expanded buffer is allocated once at its final size.
  for (const char* at = cr; at; at = static_cast<const char*>(std::memchr(at + 1, '\r', size_t(end - at - 1))))
    ++breaks;
  QByteArray expanded(static_cast<qsizetype>(size + breaks), Qt::Uninitialized);
  char* to = expanded.data();
  // Copies each run up to and including its CR, then adds an LF; the last run ends at end without
  // one.
  for (const char* from = bytes; from < end;) {
    const char* stop = cr ? cr + 1 : end;
    std::memcpy(to, from, size_t(stop - from));
    to += stop - from;
    if (cr)
      *to++ = '\n';
    from = stop;
    cr = from < end ? static_cast<const char*>(std::memchr(from, '\r', size_t(end - from))) : nullptr;
  }
  return QString::fromUtf8(expanded);
}

// No bounds check; callers test ItemExists first.
QString TTreeFilerNode::DisplayItem(int index) const {
  const Text text = ItemAt(static_cast<size_t>(index));
  return TreeFilerTextToString(text.data, text.bits, true);
}

// Rebuilt on every call into a list cached in the extra, whose reference stays valid until the
// next call. Texts here lack the display LFs, and gaps become default items.
const TTreeFilerItems& TTreeFilerNode::AsStrings() const {
  std::unique_ptr<TTreeFilerItems>& items = Extras().items;
  if (!items)
    items = std::make_unique<TTreeFilerItems>();
  items->clear();
  const int count = ValueCount();
  items->reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Text text = ItemAt(static_cast<size_t>(i));
    if (text.bits & kHasValue)
      items->push_back({TreeFilerTextToString(text.data, text.bits, false), true});
    else
      items->push_back({});
  }
  return *items;
}

// A gap or an index out of range raises; otherwise it returns the display form.
QString TTreeFilerNode::GetAsStringItem(int index) const {
  if (!ItemExists(index))
    throw ETreeFilerNodeError(Format(QStringLiteral("Node %s item %d has no value"), {Name(), index}));
  return DisplayItem(index);
}

// Compares against what the display form would be, without building a QString, and an item holding
// a line break never compares equal. Fewer bytes than units cannot match, as every unit needs at
// least one UTF-8 byte.
bool TTreeFilerNode::ItemEquals(int index, QStringView text) const {
  if (!ItemExists(index))
    return false;
  const Text item = ItemAt(static_cast<size_t>(index));
  const size_t size = item.bits & TTreeFilerNodeAccess::kLengthMask;
  if (item.bits & TTreeFilerNodeAccess::kWide) {
    const QStringView units(static_cast<const char16_t*>(item.data), static_cast<qsizetype>(size));
    return units == text && !units.contains(u'\r');
  }
  // Valid UTF-8 with the byte CR for a line break: as many bytes as units only when all are ASCII.
  const auto* bytes = static_cast<const unsigned char*>(item.data);
  const size_t units = static_cast<size_t>(text.size());
  if (size < units)
    return false;
  if (size == units) {
    for (size_t i = 0; i < size; ++i)
      if (bytes[i] >= 0x80 || bytes[i] == '\r' || bytes[i] != text[static_cast<qsizetype>(i)].unicode())
        return false;
    return true;
  }
  // More bytes than units means some are multibyte, so the whole text is compared as UTF-8.
  return !std::memchr(bytes, '\r', size) &&
         QAnyStringView::equal(QUtf8StringView(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size)), text);
}

void TTreeFilerNode::SetAsStringItem(int index, const QString& value) {
  // Any index from 0 upward; missing items below it become gaps.
  CheckListIndex(index, std::numeric_limits<int>::max());
  SetItem(static_cast<size_t>(index), StoreText(value));
}

namespace {

// The display text of a short ASCII item as UTF-16 in a buffer, for the typed getters; false for any other.
bool ShortAsciiText(const void* data, uint32_t bits, char16_t (&buffer)[kShortText], size_t& size) {
  size = bits & TTreeFilerNodeAccess::kLengthMask;
  if ((bits & TTreeFilerNodeAccess::kWide) || size > kShortText)
    return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] >= 0x80 || bytes[i] == '\r')
      return false;
    buffer[i] = bytes[i];
  }
  return true;
}

}  // namespace

// Reads item index as a text: a short ASCII text from a buffer on the stack, any other converted (for display, or
// as GetAsStringItem gives it). A missing item raises as GetAsStringItem does.
template <class Read>
auto TTreeFilerNode::ReadItemText(int index, bool display, Read read) const {
  if (!ItemExists(index))
    GetAsStringItem(index);  // raises
  const Text text = ItemAt(static_cast<size_t>(index));
  char16_t buffer[kShortText];
  size_t size;
  if (ShortAsciiText(text.data, text.bits, buffer, size))
    return read(QStringView(buffer, static_cast<qsizetype>(size)));
  return read(display ? DisplayItem(index) : GetAsStringItem(index));
}

int32_t TTreeFilerNode::GetAsIntegerItem(int index) const {
  // Text that does not parse as an int32 yields 0, not an error.
  return ReadItemText(index, true, [](QStringView text) {
    int32_t value;
    return TryStrToInt(text, value) ? value : 0;
  });
}

void TTreeFilerNode::SetAsIntegerItem(int index, int32_t value) {
  SetAsStringItem(index, QString::number(value));
}

int64_t TTreeFilerNode::GetAsInt64Item(int index) const {
  return ReadItemText(index, true, [](QStringView text) {
    int64_t value;
    return TryStrToInt64(text, value) ? value : int64_t{0};
  });
}

void TTreeFilerNode::SetAsInt64Item(int index, int64_t value) {
  SetAsStringItem(index, QString::number(value));
}

double TTreeFilerNode::GetAsDoubleItem(int index) const {
  // StrToFloatPrefix reads the number at the start of the text.
  return ReadItemText(index, true, [](QStringView text) { return StrToFloatPrefix(text); });
}

void TTreeFilerNode::SetAsDoubleItem(int index, double value) {
  SetAsStringItem(index, FloatToStrDot(value));
}

namespace {

// Equal up to the case of ASCII letters (lower is in lower case).
bool SameAsciiLower(QStringView text, QStringView lower) {
  if (text.size() != lower.size())
    return false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char16_t c = text[i].unicode();
    if (c >= u'A' && c <= u'Z')
      c += 32;
    if (c != lower[i].unicode())
      return false;
  }
  return true;
}

// "", "0", "no" and "false" (ASCII letters in any case) are false, every other text is true.
bool BooleanText(QStringView text) {
  if (text.isEmpty() || text == u"0")
    return false;
  return !SameAsciiLower(text, u"no") && !SameAsciiLower(text, u"false");
}

}  // namespace

bool TTreeFilerNode::GetAsBooleanItem(int index) const {
  // "No" and "FALSE" read as false, while "yes" and "2" read as true.
  return ReadItemText(index, false, [](QStringView text) { return BooleanText(text); });
}

void TTreeFilerNode::SetAsBooleanItem(int index, bool value) {
  // "True" and "False" both read back correctly through BooleanText.
  SetAsStringItem(index, value ? QStringLiteral("True") : QStringLiteral("False"));
}

// With a null buffer only the decoded size is returned, so a caller can ask for the size first and
// then pass a buffer at least that large.
int TTreeFilerNode::GetBinary(void* buffer, int index) const {
  const QByteArray bytes = Base64Decode(GetAsStringItem(index));
  if (buffer)
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(buffer));
  return static_cast<int>(bytes.size());
}

void TTreeFilerNode::SetBinary(const void* buffer, int size, int index) {
  SetAsStringItem(index, Base64Encode(static_cast<const char*>(buffer), size));
}

QByteArray TTreeFilerNode::GetAsBinaryItem(int index) const {
  return Base64Decode(GetAsStringItem(index));
}

void TTreeFilerNode::SetAsBinaryItem(int index, const QByteArray& value) {
  SetAsStringItem(index, Base64Encode(value));
}

// Text without the marker is returned unchanged; an odd trailing byte after decoding is dropped by
// the division by 2.
QString TTreeFilerNode::GetAsWideStringItem(int index) const {
  const QString text = GetAsStringItem(index);
  if (!text.startsWith(WideMarker))
    return text;
  const QByteArray bytes = Base64Decode(QStringView(text).mid(WideMarker.size()));
  QString out(bytes.size() / 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < out.size(); ++i)
    out[i] = QChar(static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                         (static_cast<uint8_t>(bytes[2 * i + 1]) << 8)));
  return out;
}

void TTreeFilerNode::SetAsWideStringItem(int index, const QString& value) {
  if (gUTF8Mode)
    RaiseWideInUTF8Mode();
  SetAsStringItem(index, WideItemText(value));
}

QString TTreeFilerNode::GetAsUTF8StringItem(int index) const {
  if (gUTF8Mode)
    RaiseWideInUTF8Mode();
  // Each stored unit is taken as a byte and the bytes are read as UTF-8, undoing
  // SetAsUTF8StringItem: "é" is stored as the two units "Ã©" and read back as "é".
  return QString::fromUtf8(GetAsStringItem(index).toLatin1());
}

void TTreeFilerNode::SetAsUTF8StringItem(int index, const QString& value) {
  if (gUTF8Mode)
    RaiseWideInUTF8Mode();
  // Keeps at most the first 255 UTF-8 bytes, each stored as one Latin-1 unit.
  SetAsStringItem(index, QString::fromLatin1(value.toUtf8().left(255)));
}

// ---------------------------------------------------------------------------------------------------------
// Reads and writes

TTreeFilerNode* TTreeFilerNode::ReadTarget(const QString& ident) {
  // An empty ident means this node; otherwise null when GetNodeExists finds no child.
  if (ident.isEmpty())
    return this;
  return GetNodeExists(ident) ? GetNodeByName(ident) : nullptr;
}

TTreeFilerNode* TTreeFilerNode::WriteTarget(const QString& ident, const QString& comment) {
  // Creates a missing child. An empty comment clears an existing one but creates no extra.
  TTreeFilerNode* target = ident.isEmpty() ? this : GetNodeByName(ident);
  target->SetComment(comment);
  return target;
}

// The typed reads: the value of item index of the target when it has one, else the default (written into the
// tree when StoreDefaults is set).
template <class T, class Get, class Write>
T TTreeFilerNode::ReadItem(const QString& ident, const T& def, int index, Get get, Write write) {
  TTreeFilerNode* target = ReadTarget(ident);
  if (target && target->ItemExists(index))
    return (target->*get)(index);
  if (fFlags & kStoreDefaults)
    (this->*write)(ident, def, QString(), index);
  return def;
}

QString TTreeFilerNode::ReadString(const QString& ident, const QString& def, int index) {
  return ReadItem(ident, def, index, &TTreeFilerNode::GetAsStringItem, &TTreeFilerNode::WriteString);
}

int32_t TTreeFilerNode::ReadInteger(const QString& ident, int32_t def, int index) {
  return ReadItem(ident, def, index, &TTreeFilerNode::GetAsIntegerItem, &TTreeFilerNode::WriteInteger);
}

int64_t TTreeFilerNode::ReadInt64(const QString& ident, int64_t def, int64_t index) {
  // Kept apart from ReadItem because its index is 64-bit and must pass CheckedIndex first.
  const int i = CheckedIndex(index);
  TTreeFilerNode* target = ReadTarget(ident);
  if (target && target->ItemExists(i))
    return target->GetAsInt64Item(i);
  if (fFlags & kStoreDefaults)
    WriteInt64(ident, def, {}, i);
  return def;
}

bool TTreeFilerNode::ReadBool(const QString& ident, bool def, int index) {
  return ReadItem(ident, def, index, &TTreeFilerNode::GetAsBooleanItem, &TTreeFilerNode::WriteBool);
}

double TTreeFilerNode::ReadDouble(const QString& ident, double def, int index) {
  return ReadItem(ident, def, index, &TTreeFilerNode::GetAsDoubleItem, &TTreeFilerNode::WriteDouble);
}

QString TTreeFilerNode::ReadWideString(const QString& ident, const QString& def, int index) {
  return ReadItem(ident, def, index, &TTreeFilerNode::GetAsWideStringItem, &TTreeFilerNode::WriteWideString);
}

QString TTreeFilerNode::ReadComment(const QString& ident) {
  TTreeFilerNode* target = ReadTarget(ident);
  return target ? target->Comment() : QString();
}

void TTreeFilerNode::WriteString(const QString& ident, const QString& value, const QString& comment, int index) {
  WriteTarget(ident, comment)->SetAsStringItem(index, value);
}

void TTreeFilerNode::WriteInteger(const QString& ident, int32_t value, const QString& comment, int index) {
  WriteTarget(ident, comment)->SetAsIntegerItem(index, value);
}

void TTreeFilerNode::WriteInt64(const QString& ident, int64_t value, const QString& comment, int64_t index) {
  const int i = CheckedIndex(index);
  WriteTarget(ident, comment)->SetAsInt64Item(i, value);
}

void TTreeFilerNode::WriteBool(const QString& ident, bool value, const QString& comment, int index) {
  WriteTarget(ident, comment)->SetAsBooleanItem(index, value);
}

void TTreeFilerNode::WriteDouble(const QString& ident, double value, const QString& comment, int index) {
  WriteTarget(ident, comment)->SetAsDoubleItem(index, value);
}

void TTreeFilerNode::WriteWideString(const QString& ident, const QString& value, const QString& comment,
                                     int index) {
  TTreeFilerNode* target = WriteTarget(ident, comment);
  target->SetAsStringItem(index, IsLatin1(value) ? value : WideItemText(value));
}

// Writes items 0 to n-1; items past n from a longer earlier list stay.
void TTreeFilerNode::WriteStrings(const QString& ident, const QStringList& strings) {
  for (qsizetype i = 0; i < strings.size(); ++i)
    WriteString(ident, strings[i], {}, static_cast<int>(i));
}

void TTreeFilerNode::ReadStrings(const QString& ident, QStringList& strings) {
  strings.clear();
  // GetNodeByName creates the child when it is missing, so reading can add an empty node; with no
  // items the list stays empty.
  const TTreeFilerNode* target = ident.isEmpty() ? this : GetNodeByName(ident);
  for (int i = 0; i < target->ValueCount(); ++i)
    strings.append(ReadString(ident, QString(), i));
}

// ---------------------------------------------------------------------------------------------------------
// Copying and moving

// This node's name, items, comment and attributes, as dest's own (dest's arena may be another one).
void TTreeFilerNode::CopyOwnInto(TTreeFilerNode& dest) const {
  TTreeFilerArena& arena = dest.Arena();
  const bool sameArena = ArenaIfAny() == &arena;
  // A name is interned again when dest's arena differs, because an entry pointer is only
  // meaningful in its own arena.
  const TTreeFilerName* base = !fName ? arena.Empty() : sameArena ? fName : arena.Intern(fName->text);
  // Texts of the same arena are shared: they never change once stored.
  const int count = ValueCount();
  std::vector<Text> texts(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Text text = ItemAt(static_cast<size_t>(i));
    const size_t bytes = (text.bits & kLengthMask) * ((text.bits & kWide) ? 2 : 1);
    // Texts are copied only across arenas; an empty text keeps its null data.
    if (!sameArena && bytes > 0) {
      void* copy = arena.AllocateText(bytes);
      std::memcpy(copy, text.data, bytes);
      text.data = copy;
    }
    texts[static_cast<size_t>(i)] = text;
  }
  const TTreeFilerExtra* extra = FindExtra();
  // Comment and attributes are read out before dest is written.
  QString comment = extra ? extra->comment : QString();
  std::unique_ptr<TStringList> attributes =
      extra && extra->attributes ? std::make_unique<TStringList>(*extra->attributes) : nullptr;
  const uint32_t attributeFlags = fFlags & kAttrFlags;

  dest.SetItems(texts.data(), texts.size());
  dest.fFlags &= ~kAttrFlags;
  dest.SetNameParts(base, fIndex, (fFlags & kIndexed) != 0);
  dest.fFlags |= attributeFlags;
  // An extra is created only when there is something to hold, or when dest already has one whose
  // old comment and attributes must be replaced.
  if (!comment.isEmpty() || attributes || dest.FindExtra()) {
    TTreeFilerExtra& destExtra = dest.Extras();
    destExtra.comment = std::move(comment);
    destExtra.attributes = std::move(attributes);
  }
}

// A copy of this node and its subtree, made in parent's arena and appended to parent's children.
TTreeFilerNode* TTreeFilerNode::CloneInto(TTreeFilerNode& parent) const {
  // Allocates the copy's child list at exact size, then recurses once per level of the subtree;
  // appending to parent keeps parent's index current.
  TTreeFilerNode* copy = TTreeFilerNodeAccess::NewNode(parent);
  CopyOwnInto(*copy);
  if (fNodeCount > 0)
    TTreeFilerNodeAccess::SetChildList(*copy, fNodeCount);
  for (uint32_t i = 0; i < fNodeCount; ++i)
    fNodes[i]->CloneInto(*copy);
  parent.AppendChild(copy);
  return copy;
}

void TTreeFilerNode::AssignTo(TTreeFilerNode& dest) const {
  if (&dest == this)
    return;
  // Copied before dest is changed: dest may lie inside this node.
  if (dest.ArenaIfAny() == ArenaIfAny() && ArenaIfAny()) {
    // A copy in the same arena, held by a detached node of it.
    TTreeFilerNode* holder = TTreeFilerNodeAccess::NewNode(dest);
    holder->fFlags = (holder->fFlags & ~kStoreDefaults) | (dest.fFlags & kStoreDefaults);
    CopyOwnInto(*holder);
    for (uint32_t i = 0; i < fNodeCount; ++i)
      fNodes[i]->CloneInto(*holder);
    dest.FreeChildren();
    holder->CopyOwnInto(dest);
    dest.TakeChildrenOf(*holder);
    FreeSubtree(holder);
    return;
  }
  // Across arenas dest cannot lie inside this node, so it is cleared and filled directly.
  dest.FreeChildren();
  CopyOwnInto(dest);
  if (fNodeCount > 0)
    TTreeFilerNodeAccess::SetChildList(dest, fNodeCount);
  for (uint32_t i = 0; i < fNodeCount; ++i)
    fNodes[i]->CloneInto(dest);
}

void TTreeFilerNode::AssignTo(QStringList& lines) const {
  SaveToXML(lines);
}

// Copies children only; dest keeps its own name, items, comment and attributes.
void TTreeFilerNode::CopyTo(TTreeFilerNode& dest) const {
  if (&dest == this)
    return;
  if (dest.ArenaIfAny() == ArenaIfAny() && ArenaIfAny()) {
    TTreeFilerNode* holder = TTreeFilerNodeAccess::NewNode(dest);
    holder->fFlags = (holder->fFlags & ~kStoreDefaults) | (dest.fFlags & kStoreDefaults);
    for (uint32_t i = 0; i < fNodeCount; ++i)
      fNodes[i]->CloneInto(*holder);
    dest.FreeChildren();
    dest.TakeChildrenOf(*holder);
    FreeSubtree(holder);
    return;
  }
  dest.FreeChildren();
  if (fNodeCount > 0)
    TTreeFilerNodeAccess::SetChildList(dest, fNodeCount);
  for (uint32_t i = 0; i < fNodeCount; ++i)
    fNodes[i]->CloneInto(dest);
}

// Appends node's children to this node's: moved within one arena, copied from another (node keeps them then).
void TTreeFilerNode::TakeChildrenOf(TTreeFilerNode& node) {
  if (node.fNodeCount == 0)
    return;
  if (node.ArenaIfAny() != ArenaIfAny() || !ArenaIfAny()) {
    for (uint32_t i = 0; i < node.fNodeCount; ++i)
      node.fNodes[i]->CloneInto(*this);
    return;
  }
  // When this node has no children and no index, node's whole list block is handed over; otherwise
  // the children are appended one by one so an existing index stays current.
  if (fNodeCount == 0 && !(FindExtra() && FindExtra()->index)) {
    if (fNodes)
      fName->arena->Free(fNodes - 1, (ChildCapacity() + 1) * sizeof(void*));
    fNodes = std::exchange(node.fNodes, nullptr);
    fNodeCount = std::exchange(node.fNodeCount, 0);
    for (uint32_t i = 0; i < fNodeCount; ++i)
      fNodes[i]->fParent = this;
  } else {
    if (fNodeCount + node.fNodeCount > ChildCapacity())
      TTreeFilerNodeAccess::SetChildList(*this, fNodeCount + node.fNodeCount);
    for (uint32_t i = 0; i < node.fNodeCount; ++i)
      AppendChild(node.fNodes[i]);
    node.fName->arena->Free(node.fNodes - 1, (node.ChildCapacity() + 1) * sizeof(void*));
    node.fNodes = nullptr;
    node.fNodeCount = 0;
  }
  node.DropIndex();
}

// Replace: this node becomes node (its own children freed); node is left without children, items, name,
// comment and attributes.
void TTreeFilerNode::TakeOver(TTreeFilerNode& node) {
  FreeChildren();
  node.CopyOwnInto(*this);
  TakeChildrenOf(node);
  // kStoreDefaults follows node as well; the other flags come from CopyOwnInto.
  fFlags = (fFlags & ~kStoreDefaults) | (node.fFlags & kStoreDefaults);
  node.FreeChildren();
  node.ClearItems();
  node.fFlags &= ~kAttrFlags;
  if (node.fFlags & kHasExtra) {
    node.fName->arena->Extras().erase(&node);
    node.fFlags &= ~kHasExtra;
  }
  // The name is reset to the arena's empty one, dropping node's parent index through SetNameParts.
  if (node.fName)
    node.SetNameParts(node.fName->arena->Empty(), 0, false);
}

void TTreeFilerNode::Replace(TTreeFilerNode*& node) {
  if (!node)
    return;
  // Refuses when node is this node or one of its ancestors, since taking it over would free this
  // node.
  for (const TTreeFilerNode* p = this; p; p = p->fParent)
    if (p == node)
      return;
  // owned deletes the extracted node at return, after TakeOver has emptied it, so the caller's
  // pointer is set to null.
  std::unique_ptr<TTreeFilerNode> owned = node->Extract();
  TakeOver(*node);
  node = nullptr;
}

void TTreeFilerNode::Replace(std::unique_ptr<TTreeFilerNode>& node) {
  TTreeFilerNode* raw = node.get();
  if (!raw)
    return;
  // The node is taken as already detached and owned by the caller, so it is not extracted; reset
  // deletes it once emptied.
  for (const TTreeFilerNode* p = this; p; p = p->fParent)
    if (p == raw)
      return;
  TakeOver(*raw);
  node.reset();
}

// After a successful load into fresh (a root of its own arena): this node takes fresh's name, items, comment
// and attributes and appends fresh's children to its own. A root whose arena is its own takes fresh's arena
// as it is (its own few children are copied over); any other node copies what fresh holds.
void TTreeFilerNode::AdoptArenaOf(TTreeFilerNode& fresh) {
  TTreeFilerArena* mine = ArenaIfAny();
  if ((fFlags & kRoot) && (!mine || !mine->Shared())) {
    TTreeFilerArena& theirs = fresh.Arena();
    // Own children first, copied into fresh's arena.
    if (fNodeCount > 0) {
      // The holder, in fresh's arena, first gets copies of this node's children and then fresh's
      // own children appended after them; all of them move back to fresh, so this node's children
      // come first.
      TTreeFilerNode* holder = TTreeFilerNodeAccess::NewNode(fresh);
      for (uint32_t i = 0; i < fNodeCount; ++i)
        fNodes[i]->CloneInto(*holder);
      holder->TakeChildrenOf(fresh);
      fresh.TakeChildrenOf(*holder);
      FreeSubtree(holder);
    }
    const uint32_t keep = fFlags & (kStoreDefaults | kRoot);
    if (mine) {
      if (fFlags & kHasExtra)
        mine->Extras().erase(this);
      // This node's share of its old arena is given back; the share in fresh's arena passes to it
      // below.
      mine->Release();
    }
    // Take fresh's fields and its share of the arena.
    fName = fresh.fName;
    fIndex = fresh.fIndex;
    fNodes = fresh.fNodes;
    fNodeCount = fresh.fNodeCount;
    fText = fresh.fText;
    fTextBits = fresh.fTextBits;
    // Lifecycle and extra bits stay this node's own; every other flag comes from fresh.
    fFlags = keep | (fresh.fFlags & ~(kStoreDefaults | kRoot | kExtracted | kHasExtra));
    for (uint32_t i = 0; i < fNodeCount; ++i)
      fNodes[i]->fParent = this;
    // fresh's extra entry is re-keyed to this node without copying comment or attributes, and its
    // caches are cleared so they are rebuilt for this node.
    if (fresh.fFlags & kHasExtra) {
      auto& extras = theirs.Extras();
      auto node = extras.extract(&fresh);
      node.key() = this;
      node.mapped().index.reset();
      node.mapped().name.clear();
      node.mapped().items.reset();
      extras.insert(std::move(node));
      fFlags |= kHasExtra;
    }
    // fresh is left as a root without name or arena, so its destructor finds no arena and releases
    // nothing.
    fresh.fName = nullptr;
    fresh.fNodes = nullptr;
    fresh.fNodeCount = 0;
    fresh.fFlags = kRoot;
    fresh.fText = nullptr;
    fresh.fTextBits = 0;
    return;
  }
  // Any other node copies fresh's own data and children, leaving fresh's arena with fresh.
  fresh.CopyOwnInto(*this);
  TakeChildrenOf(fresh);
}
