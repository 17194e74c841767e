#pragma once

#include "treefile/TreeFiler.h"
#include "treefile/TreeFilerArena.h"
#include "base/Exception.h"
#include "base/StartLook.h"

#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Nesting limit of both file readers: deeper input is refused, so that freeing, copying and writing a loaded
// tree never recurse deeper than this.
constexpr int kTreeFilerMaxDepth = 1000;

// A read from which the start does not go on fails, the tree as it was (StartGoesOn). The readers of both file forms
// look at each part of the file they take in, and at every StartPieceItems-th node or token (LookAtStart).
inline void StopUnlessStartGoesOn() {
  if (!StartGoesOn())
    throw Exception(QStringLiteral("The read was stopped: the program ends"));
}
inline void LookAtStart(size_t& items) {
  if (++items % StartPieceItems == 0)
    StopUnlessStartGoesOn();
}

class TTreeFilerNodeAccess {
public:
  using Text = TTreeFilerNode::Text;
  static constexpr uint32_t kHasValue = TTreeFilerNode::kHasValue;
  static constexpr uint32_t kWide = TTreeFilerNode::kWide;
  static constexpr uint32_t kLengthMask = TTreeFilerNode::kLengthMask;
  static constexpr uint32_t kAttrName = TTreeFilerNode::kAttrName;
  static constexpr uint32_t kAttrPreserve = TTreeFilerNode::kAttrPreserve;
  static constexpr uint32_t kAttrEmptyLine = TTreeFilerNode::kAttrEmptyLine;
  static constexpr uint32_t kAttrFlags = TTreeFilerNode::kAttrFlags;

  static TTreeFilerArena& Arena(const TTreeFilerNode& node) { return node.Arena(); }

  // A node in parent's arena that is nobody's child yet; it takes parent's StoreDefaults and has no name.
  static TTreeFilerNode* NewNode(TTreeFilerNode& parent) { return NewNode(parent.Arena(), parent); }
  static TTreeFilerNode* NewNode(TTreeFilerArena& arena, const TTreeFilerNode& parent);
  // Gives the node a child list with room for capacity children (keeping the children it has).
  static void SetChildList(TTreeFilerNode& node, size_t capacity);
  // Appends children made with NewNode in the node's arena: the readers' way to give a node read its children, all
  // at once, after the children's own (which sets what ChildNamesCollide and ChildNamesCollideBelow tell).
  static void AdoptChildren(TTreeFilerNode& node, TTreeFilerNode* const* children, size_t count) {
    if (count == 0)
      return;
    if (node.fNodeCount == 0 && !(node.fFlags & TTreeFilerNode::kHasExtra)) {
      // A node just read: its list in one piece.
      SetChildList(node, count);
      std::memcpy(node.fNodes, children, count * sizeof(TTreeFilerNode*));
      node.fNodeCount = static_cast<uint32_t>(count);
    } else {
      if (node.fNodeCount + count > node.ChildCapacity())
        SetChildList(node, node.fNodeCount + count);
      for (size_t i = 0; i < count; ++i)
        node.AppendChild(children[i]);
    }
    AdoptedChildren(node);
  }
  // Sets the children's parent, and the flags of what their names tell.
  static void AdoptedChildren(TTreeFilerNode& node);
  static TTreeFilerNode* const* Children(const TTreeFilerNode& node) { return node.fNodes; }

  // Names.
  static const TTreeFilerName* Base(const TTreeFilerNode& node) { return node.fName; }
  static bool Indexed(const TTreeFilerNode& node) { return (node.fFlags & TTreeFilerNode::kIndexed) != 0; }
  static int32_t Index(const TTreeFilerNode& node) { return node.fIndex; }
  static void SetName(TTreeFilerNode& node, const TTreeFilerName* base, int32_t index, bool indexed) {
    node.SetNameParts(base, index, indexed);
  }
  static void SetNameUnchecked(TTreeFilerNode& node, QStringView name) { node.SetNameUnchecked(name); }

  // Items.
  static int ItemCount(const TTreeFilerNode& node) { return node.ValueCount(); }
  static Text Item(const TTreeFilerNode& node, int index) { return node.ItemAt(static_cast<size_t>(index)); }
  static void SetItems(TTreeFilerNode& node, const Text* texts, size_t count) { node.SetItems(texts, count); }
  static void SetItem(TTreeFilerNode& node, size_t index, Text text) { node.SetItem(index, text); }

  // Comment and attributes: the attribute flags stand for the lines "Name=<name>", "xml:space=preserve" and
  // "EmptyLine=1", in this order; explicit attributes are a list of their own.
  static void SetCommentStored(TTreeFilerNode& node, QString comment) {
    if (!comment.isEmpty() || (node.fFlags & TTreeFilerNode::kHasExtra))
      node.Extras().comment = std::move(comment);
  }
  static bool HasComment(const TTreeFilerNode& node) {
    return (node.fFlags & TTreeFilerNode::kHasExtra) && !node.Comment().isEmpty();
  }
  static uint32_t AttributeFlags(const TTreeFilerNode& node) { return node.fFlags & kAttrFlags; }
  static void SetAttributeFlags(TTreeFilerNode& node, uint32_t flags) {
    node.fFlags = (node.fFlags & ~kAttrFlags) | (flags & kAttrFlags);
  }
  static const TStringList* ExplicitAttributes(const TTreeFilerNode& node) {
    const TTreeFilerExtra* extra = node.FindExtra();
    return extra ? extra->attributes.get() : nullptr;
  }
  static TStringList& SetExplicitAttributes(TTreeFilerNode& node) {
    node.fFlags &= ~kAttrFlags;
    std::unique_ptr<TStringList>& list = node.Extras().attributes;
    list = std::make_unique<TStringList>();
    return *list;
  }

  // After a successful load into fresh: node takes what fresh holds (see TTreeFilerNode::AdoptArenaOf).
  static void TakeLoaded(TTreeFilerNode& node, TTreeFilerNode& fresh) { node.AdoptArenaOf(fresh); }
};

// "Name contains invalid charactes" unless the name is free of CR, LF and U+0000.
void CheckTreeFilerName(QStringView name);
// The stored form of a comment (and of a text whose line breaks are CR already): LF and U+0000 removed.
QString TreeFilerStoredText(QString text);
// Whether a name has the form "%s[%d]" exactly as that format writes it (no leading zero, no "-0", within
// 32 bits), and if so the size of its base and its index.
template <class Char>
bool SplitTreeFilerName(const Char* name, size_t size, size_t& baseSize, int32_t& index) {
  if (size < 3 || name[size - 1] != ']')
    return false;
  size_t digits = size - 1;
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
    --digits;
  const size_t count = size - 1 - digits;
  if (count == 0 || count > 10 || digits == 0)
    return false;
  size_t open = digits - 1;
  const bool negative = name[open] == '-';
  if (negative) {
    if (open == 0)
      return false;
    --open;
  }
  if (name[open] != '[' || (name[digits] == '0' && (count > 1 || negative)))
    return false;
  int64_t value = 0;
  for (size_t i = digits; i < size - 1; ++i)
    value = value * 10 + (name[i] - '0');
  if (negative)
    value = -value;
  if (value < INT32_MIN || value > INT32_MAX)
    return false;
  baseSize = open;
  index = static_cast<int32_t>(value);
  return true;
}

inline bool SplitTreeFilerName(QStringView name, QStringView& base, int32_t& index) {
  size_t baseSize;
  if (!SplitTreeFilerName(name.utf16(), static_cast<size_t>(name.size()), baseSize, index))
    return false;
  base = name.first(static_cast<qsizetype>(baseSize));
  return true;
}

// A text in the stored item form (each line break one CR, no LF or NUL), kept in the arena: narrow when it is ASCII.
// CR LF and CR are one line break each; with lineFeeds (the item setters) so is an LF that does not follow a CR,
// without (the file readers) every LF is left out. nul: where it is given, set when the text held a U+0000.
TTreeFilerNodeAccess::Text TreeFilerStoreUnits(TTreeFilerArena& arena, const char16_t* units, size_t count,
                                               bool lineFeeds = false, bool* nul = nullptr);
inline TTreeFilerNodeAccess::Text TreeFilerStoreUnits(TTreeFilerArena& arena, QStringView text,
                                                      bool lineFeeds = false) {
  return TreeFilerStoreUnits(arena, text.utf16(), static_cast<size_t>(text.size()), lineFeeds);
}
QString TreeFilerIndexedName(QStringView base, int32_t index);
// An item's text as a QString: in its display form (line breaks as CR LF) or in the stored form.
QString TreeFilerTextToString(const void* data, uint32_t bits, bool display);

inline bool TreeFilerSameAsciiText(QStringView a, QStringView b) {
  if (a.size() != b.size())
    return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a[i].unicode();
    char16_t y = b[i].unicode();
    if (x >= u'A' && x <= u'Z')
      x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z')
      y = static_cast<char16_t>(y + 32);
    if (x != y)
      return false;
  }
  return true;
}

// Hands the children that source adds to node to write one by one; raises when they are not count, the number
// the writer has put down for them.
template <class Write>
void WriteAddedChildren(const TTreeFilerChildSource& source, const TTreeFilerNode& node, int count, Write write) {
  const auto wrongCount = [] { return Exception(QStringLiteral("The children made are not the ones counted")); };
  int made = 0;
  source.Make(node, [&](const TTreeFilerNode& batch) {
    TTreeFilerNode* const* children = TTreeFilerNodeAccess::Children(batch);
    for (int i = 0; i < batch.NodeCount(); ++i, ++made) {
      if (made == count)
        throw wrongCount();
      write(*children[i]);
    }
  });
  if (made != count)
    throw wrongCount();
}
