#pragma once

#include "model/TreeFiler.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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
  static void SetNameUnchecked(TTreeFilerNode& node, QString name) {
    node.fName = std::move(name);
    node.NameChanged();
  }
  static std::vector<TTreeFilerItem>& Items(TTreeFilerNode& node) { return node.fData; }
  static void SetCommentStored(TTreeFilerNode& node, QString comment) { node.fComment = std::move(comment); }

  // Moves the children of from behind the children of to.
  static void AppendChildren(TTreeFilerNode& to, TTreeFilerNode& from) { to.AppendChildrenOf(from); }
};

// "Name contains invalid charactes" unless the name is free of CR, LF and U+0000.
void CheckTreeFilerName(QStringView name);
// The stored item form: LF and U+0000 removed, CR turned into U+00FF.
QString TreeFilerStoredText(const QString& text);

// Hands out one shared QString per distinct short name read from a file, so that the many children of the
// same name share one text instead of allocating their own.
template <class Char>
class TTreeFilerNameCache {
public:
  template <class Make>
  QString Get(std::basic_string_view<Char> key, Make make) {
    if (key.size() > kMaxKey)
      return make();
    const auto found = fNames.find(key);
    if (found != fNames.end())
      return found->second;
    QString name = make();
    if (fNames.size() < kMaxNames)
      fNames.emplace(std::basic_string<Char>(key), name);
    return name;
  }

private:
  static constexpr size_t kMaxKey = 64;
  static constexpr size_t kMaxNames = 4096;
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::basic_string_view<Char> v) const noexcept {
      return std::hash<std::basic_string_view<Char>>{}(v);
    }
  };
  std::unordered_map<std::basic_string<Char>, QString, Hash, std::equal_to<>> fNames;
};
