#pragma once

#include "treefile/TreeFiler.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// Nesting limit of both file readers: deeper input is refused, so that freeing, copying and writing a loaded
// tree never recurse deeper than this.
constexpr int kTreeFilerMaxDepth = 1000;

// Direct access to a node's fields for the readers of the two file forms (inside the tree file module only).
class TTreeFilerNodeAccess {
public:
  // A new child that takes the parent's StoreDefaults; the name is not validated.
  static TTreeFilerNode* AddChild(TTreeFilerNode& parent, QString name) {
    auto child = std::make_unique<TTreeFilerNode>();
    child->fName = std::move(name);
    child->fStoreDefaults = parent.fStoreDefaults;
    return parent.AppendNode(std::move(child));
  }
  // A child that is not in the parent's list yet (AdoptChildren puts it there).
  static std::unique_ptr<TTreeFilerNode> NewChild(TTreeFilerNode& parent) {
    auto child = std::make_unique<TTreeFilerNode>();
    child->fParent = &parent;
    child->fStoreDefaults = parent.fStoreDefaults;
    return child;
  }
  static void SetNameUnchecked(TTreeFilerNode& node, QString name) {
    node.fName = std::move(name);
    node.NameChanged();
  }
  static TTreeFilerItems& Items(TTreeFilerNode& node) { return node.fData; }
  static void SetCommentStored(TTreeFilerNode& node, QString comment) {
    if (!comment.isEmpty() || node.fExtra)
      node.Extras().fComment = std::move(comment);
  }
  // Takes the children read for a node that has none yet, in one exactly sized list.
  static void AdoptChildren(TTreeFilerNode& node, std::vector<std::unique_ptr<TTreeFilerNode>>& children) {
    node.fNodes.reserve(node.fNodes.size() + children.size());
    for (auto& child : children)
      node.AppendNode(std::move(child));
    children.clear();
  }

  static void ReserveChildren(TTreeFilerNode& node, size_t count) { node.fNodes.reserve(count); }
};

// "Name contains invalid charactes" unless the name is free of CR, LF and U+0000.
void CheckTreeFilerName(QStringView name);
// The stored item form: LF and U+0000 removed, CR turned into U+00FF.
QString TreeFilerStoredText(QString text);

// Hands out one shared QString per short text read from a file: names and most values repeat thousands of
// times in a data file, and equal texts then share one allocation (QString copies on write). A small
// direct-mapped table of kSlots (a power of two) slots: a text whose slot holds another text takes it over.
template <class Char, size_t kSlots>
class TTreeFilerTextCache {
public:
  static constexpr size_t kMaxKey = 12;  // longer texts are mostly unique (times, identifiers)

  template <class Make>
  QString Get(const Char* data, size_t size, Make make) {
    if (size > kMaxKey)
      return make();
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
      hash = (hash ^ static_cast<uint32_t>(data[i])) * 16777619u;
    Slot& slot = fSlots[hash & (kSlots - 1)];
    if (slot.size == size && std::equal(data, data + size, slot.key))
      return slot.text;
    QString text = make();
    slot.size = size;
    std::copy(data, data + size, slot.key);
    slot.text = text;
    return text;
  }

private:
  struct Slot {
    size_t size = kMaxKey + 1;  // matches no text
    Char key[kMaxKey];
    QString text;
  };
  std::vector<Slot> fSlots = std::vector<Slot>(kSlots);
};
