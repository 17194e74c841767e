#pragma once

#include "base/Exception.h"
#include "base/StringList.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <vector>

// Misuse of a tree node: "Node %s item %d has no value", "Name contains invalid charactes",
// "Cannot use Wide functions in UTF8 modus (use normal string functions)".
class ETreeFilerNodeError : public Exception {
public:
  using Exception::Exception;
};

// One value item of a node: its text in the stored form (no LF or NUL, each line break one CR) and whether it
// has a value at all (items without value are placeholders below a higher index).
struct TTreeFilerItem {
  QString text;
  bool hasValue = false;
};

// A list of value items, in order, as AsStrings hands them out. The first item is held inside the list itself
// (most nodes have exactly one), so a list of a single value needs no block of its own.
class TTreeFilerItems {
public:
  TTreeFilerItems() noexcept = default;
  TTreeFilerItems(const TTreeFilerItems& other);
  TTreeFilerItems(TTreeFilerItems&& other) noexcept { Take(other); }
  TTreeFilerItems& operator=(const TTreeFilerItems& other);
  TTreeFilerItems& operator=(TTreeFilerItems&& other) noexcept;
  ~TTreeFilerItems() { Release(); }

  size_t size() const { return fSize; }
  bool empty() const { return fSize == 0; }
  TTreeFilerItem& operator[](size_t index) { return Data()[index]; }
  const TTreeFilerItem& operator[](size_t index) const { return Data()[index]; }
  TTreeFilerItem* begin() { return Data(); }
  TTreeFilerItem* end() { return Data() + fSize; }
  const TTreeFilerItem* begin() const { return Data(); }
  const TTreeFilerItem* end() const { return Data() + fSize; }

  void clear() { Release(); }
  void reserve(size_t capacity);
  void resize(size_t size);  // new items without value
  void push_back(TTreeFilerItem item);

private:
  TTreeFilerItem* Data() { return fHeap ? fHeap : reinterpret_cast<TTreeFilerItem*>(fInline); }
  const TTreeFilerItem* Data() const { return fHeap ? fHeap : reinterpret_cast<const TTreeFilerItem*>(fInline); }
  void Release() noexcept;
  void Take(TTreeFilerItems& other) noexcept;

  TTreeFilerItem* fHeap = nullptr;  // null while the items (at most one) are held in fInline
  uint32_t fSize = 0;
  uint32_t fCapacity = 1;
  alignas(TTreeFilerItem) unsigned char fInline[sizeof(TTreeFilerItem)];
};

class TTreeFilerArena;
class TTreeFilerNode;
struct TTreeFilerName;
struct TTreeFilerExtra;

// Children that a save writes after a node's own children without their being in the tree: it asks the source,
// for each node it writes, how many it adds there, and has it make them in batches, each batch the children of a
// fresh node that the save writes and then lets go. The file is the one of the tree that holds those children.
class TTreeFilerChildSource {
public:
  virtual ~TTreeFilerChildSource() = default;
  // How many children follow node's own; 0 for a node the source adds nothing to.
  virtual int Count(const TTreeFilerNode& node) const = 0;
  // Makes node's added children in order, batch by batch, handing each batch's node to write.
  virtual void Make(const TTreeFilerNode& node, const std::function<void(const TTreeFilerNode& batch)>& write) const = 0;
};

// A fixed list of child names (at most 64) that FindChildren looks for in one pass over a node's children.
// Prepare it once (a static of the reader that uses it): each tree remembers, per distinct name, which entries
// of the list it matches, so that a pass costs one comparison per child.
class TTreeFilerNames {
public:
  TTreeFilerNames(std::initializer_list<QStringView> names);
  explicit TTreeFilerNames(const QStringList& names);
  TTreeFilerNames(const TTreeFilerNames&) = delete;
  TTreeFilerNames& operator=(const TTreeFilerNames&) = delete;

  int Count() const { return static_cast<int>(fNames.size()); }
  const QString& Name(int slot) const { return fNames[static_cast<size_t>(slot)]; }

private:
  friend class TTreeFilerNode;
  void Prepare();
  // The slot of exactly this name (-1 when none) and the slots of the names that equal it up to ASCII case.
  void Match(QStringView name, int32_t& exactSlot, uint64_t& foldMask) const;

  std::vector<QString> fNames;
  uint64_t fSerial;
  bool fHasIndexed;  // a name of the form "%s[%d]" is in the list  // unique for the life of the process, so that no tree confuses two lists
};

// The storage tree: a named node with ordered value items, a comment, Name=Value attributes and owned
// children. Fetching children by name matches exact case and finds the LAST child of that name (creating one
// when none exists); existence tests ignore (ASCII) case. Loads and saves return false on any failure and then
// leave the node as it was (a failed stream save may have written part of its bytes).
//
// Memory: a node made with its constructor is the root of a tree. The tree's nodes, names and texts live in one
// arena that the tree releases in one step when its root goes; nodes removed earlier are reused for the tree's
// new nodes. Names are interned per tree. An extracted node keeps the arena of its tree alive until it is freed
// too; nodes that move into another tree (Replace, loads into a node of an existing tree) are copied into that
// tree's arena. A tree and the nodes extracted from it are used by one thread at a time.
class TTreeFilerNode {
public:
  TTreeFilerNode() noexcept;
  ~TTreeFilerNode();
  TTreeFilerNode(const TTreeFilerNode&) = delete;
  TTreeFilerNode& operator=(const TTreeFilerNode&) = delete;
  // Nodes handed out by Extract live in their tree's arena: deleting one leaves its memory to the arena.
  static void* operator new(std::size_t size);
  static void operator delete(void* block) noexcept;

  // Writes the XML form of an empty unnamed node.
  static bool CreateEmptyXML(const QString& fileName);

  // Structure.
  TTreeFilerNode* AddUnChecked(const QString& name);
  TTreeFilerNode* AddUnChecked(const QString& name, int index);  // named "%s[%d]"
  // Room for count children, for a writer that knows how many it adds.
  void ReserveNodes(int count);
  void RemoveChilds();
  void RemoveEmptyChilds();
  bool DeleteNode(const QString& name);  // the last child of exactly that name
  bool DeleteNode(int index);
  // Frees this node through its parent; the node must not be used afterwards. Nothing happens without parent.
  void Remove();
  // Detaches this node from its parent and hands over its ownership; nullptr for a node without parent (its
  // owner keeps it).
  std::unique_ptr<TTreeFilerNode> Extract();
  // Takes over node's children, items, attributes, name (unchecked), comment and StoreDefaults (this node's
  // own children are freed), detaches node from its parent and frees it, and sets the pointer to nullptr.
  // A node without parent belongs to the caller: pass its unique_ptr, which is reset; through the raw
  // pointer it is only emptied. Nothing happens when node is this node or one of its ancestors.
  void Replace(TTreeFilerNode*& node);
  void Replace(std::unique_ptr<TTreeFilerNode>& node);

  // Properties.
  const QString& Name() const;
  void SetName(const QString& name);  // refuses CR, LF and U+0000
  // Whether the name is exactly this text; unlike Name() it makes no text for a name of the form "%s[%d]".
  bool HasName(QStringView name) const;
  const QString& Comment() const;  // the stored form: LF and NUL left out, CR as it was set
  void SetComment(const QString& comment);
  int NodeCount() const { return static_cast<int>(fNodeCount); }
  int ValueCount() const;
  bool HasValue() const;
  bool IsEmpty() const { return !HasValue() && fNodeCount == 0; }
  TStringList& Attributes();
  const TStringList& Attributes() const;
  bool StoreDefaults() const { return (fFlags & kStoreDefaults) != 0; }
  void SetStoreDefaults(bool value) { value ? fFlags |= kStoreDefaults : fFlags &= ~kStoreDefaults; }
  TTreeFilerNode* Parent() const { return fParent; }
  // Where the node stands in its tree: the positions (GetNodeByIndex) of the nodes from a child of the root down to
  // this node; empty for a node without parent.
  std::vector<int> Path() const;
  // The value items in their stored form, made from the node's texts when asked for; the list stays valid
  // until the next call or a change of the node.
  const TTreeFilerItems& AsStrings() const;

  // Item access; the getters raise "Node %s item %d has no value" for a missing item or one without value.
  bool ItemExists(int index) const;
  QString GetAsStringItem(int index) const;
  // Whether item index has a value that GetAsStringItem gives as exactly text, found without making a string;
  // a text with a line break compares as unequal.
  bool ItemEquals(int index, QStringView text) const;
  void SetAsStringItem(int index, const QString& value);
  // What GetAsStringItem gives for an item set to value: each line break (CR LF, CR, an LF of its own) as CR LF,
  // U+0000 left out; value itself when it has that form already.
  static QString ItemText(const QString& value);
  int32_t GetAsIntegerItem(int index) const;
  void SetAsIntegerItem(int index, int32_t value);
  int64_t GetAsInt64Item(int index) const;
  void SetAsInt64Item(int index, int64_t value);
  double GetAsDoubleItem(int index) const;
  void SetAsDoubleItem(int index, double value);
  bool GetAsBooleanItem(int index) const;
  void SetAsBooleanItem(int index, bool value);
  // Decodes item index into buffer (when not null; it must hold the count returned for a null buffer) and
  // returns the byte count.
  int GetBinary(void* buffer, int index) const;
  void SetBinary(const void* buffer, int size, int index);
  QByteArray GetAsBinaryItem(int index) const;
  void SetAsBinaryItem(int index, const QByteArray& value);
  QString GetAsWideStringItem(int index) const;
  void SetAsWideStringItem(int index, const QString& value);
  QString GetAsUTF8StringItem(int index) const;
  void SetAsUTF8StringItem(int index, const QString& value);

  // The same on item 0.
  QString AsString() const { return GetAsStringItem(0); }
  void SetAsString(const QString& v) { SetAsStringItem(0, v); }
  int32_t AsInteger() const { return GetAsIntegerItem(0); }
  void SetAsInteger(int32_t v) { SetAsIntegerItem(0, v); }
  int64_t AsInt64() const { return GetAsInt64Item(0); }
  void SetAsInt64(int64_t v) { SetAsInt64Item(0, v); }
  double AsDouble() const { return GetAsDoubleItem(0); }
  void SetAsDouble(double v) { SetAsDoubleItem(0, v); }
  bool AsBoolean() const { return GetAsBooleanItem(0); }
  void SetAsBoolean(bool v) { SetAsBooleanItem(0, v); }
  QByteArray AsBinary() const { return GetAsBinaryItem(0); }
  void SetAsBinary(const QByteArray& v) { SetAsBinaryItem(0, v); }
  QString AsWideString() const { return GetAsWideStringItem(0); }
  void SetAsWideString(const QString& v) { SetAsWideStringItem(0, v); }
  QString AsUTF8String() const { return GetAsUTF8StringItem(0); }
  void SetAsUTF8String(const QString& v) { SetAsUTF8StringItem(0, v); }

  // Children.
  TTreeFilerNode* GetNodeByIndex(int index) const;  // EListError outside 0..NodeCount-1
  TTreeFilerNode* GetNodeByName(const QString& name);
  TTreeFilerNode* GetNodes(const QString& name, int index);  // GetNodeByName("%s[%d]")
  bool GetNodeExists(const QString& name) const;
  bool GetNodesExists(const QString& name, int index) const;
  int GetNodesMax(const QString& name) const;  // -1 when no child is named name[...]
  // The children that GetNodes(name, i) finds, for every i from 0 that has one, in the order of i: a list read
  // through this creates nothing for gaps in its numbering and costs nothing for a huge number in a damaged file.
  std::vector<TTreeFilerNode*> GetIndexedNodes(const QString& name) const;
  // One pass over the children for the names of a list: found[i] becomes the last child named exactly
  // names.Name(i) (nullptr when none), which is the child GetNodeByName finds; with exists, bit i of *exists
  // tells whether a child's name equals names.Name(i) up to ASCII case, as GetNodeExists and the Read
  // operations test it.
  void FindChildren(const TTreeFilerNames& names, TTreeFilerNode** found, uint64_t* exists = nullptr) const;
  // Adds a child named names.Name(slot) at the end without looking for one of that name, as AddUnChecked does:
  // the way to fill a new element.
  TTreeFilerNode* AddChild(const TTreeFilerNames& names, int slot);
  // The children that reads of the names of a list leave out (FindChildren, GetNodeByName and the typed reads find
  // the last child of exactly a name): each child named exactly as names.Name(slot) that a later child is named
  // too (twice), and each child named as names.Name(slot) in another case only; missed gets the child, the slot
  // and which of the two it is.
  void MissedChildren(const TTreeFilerNames& names,
                      const std::function<void(const TTreeFilerNode& child, int slot, bool twice)>& missed) const;
  // What the loads of both forms found of the children's names (a later change of the tree leaves it as it was):
  // whether two children of this node have names equal up to ASCII case, names of the form "%s[%d]" apart (a
  // list's entries, which their numbers tell apart); and whether two children of a node below this one have.
  // MissedChildren finds nothing in a node whose children's names do not collide so, for a list of names without
  // that form, unless one of them is in another case in the tree (NameInOtherCase).
  bool ChildNamesCollide() const { return (fFlags & kCollidingChildren) != 0; }
  bool ChildNamesCollideBelow() const { return (fFlags & kCollidingBelow) != 0; }
  // Whether a node of the tree may be named as name in another case: the tree knows a name equal to name up to
  // ASCII case that is not name itself (a name the tree has known stays known).
  bool NameInOtherCase(QStringView name) const;

  // Reads of a child (an empty ident means this node); the default is returned when the child or its item is
  // missing, and written into the tree (as item index) when StoreDefaults is set.
  QString ReadString(const QString& ident, const QString& def, int index = 0);
  int32_t ReadInteger(const QString& ident, int32_t def, int index = 0);
  int64_t ReadInt64(const QString& ident, int64_t def, int64_t index = 0);  // ERangeError outside 32 bits
  bool ReadBool(const QString& ident, bool def, int index = 0);
  double ReadDouble(const QString& ident, double def, int index = 0);
  QString ReadWideString(const QString& ident, const QString& def, int index = 0);
  QString ReadComment(const QString& ident);
  void WriteString(const QString& ident, const QString& value, const QString& comment = {}, int index = 0);
  void WriteInteger(const QString& ident, int32_t value, const QString& comment = {}, int index = 0);
  void WriteInt64(const QString& ident, int64_t value, const QString& comment = {}, int64_t index = 0);
  void WriteBool(const QString& ident, bool value, const QString& comment = {}, int index = 0);
  void WriteDouble(const QString& ident, double value, const QString& comment = {}, int index = 0);
  void WriteWideString(const QString& ident, const QString& value, const QString& comment = {}, int index = 0);
  // Items beyond the list's count stay as they were.
  void WriteStrings(const QString& ident, const QStringList& strings);
  void ReadStrings(const QString& ident, QStringList& strings);

  // Copying.
  void AssignTo(TTreeFilerNode& dest) const;
  void AssignTo(QStringList& lines) const;  // the XML text, as SaveToXML(lines)
  void CopyTo(TTreeFilerNode& dest) const;  // replaces dest's children with copies of this node's
  void ReadFromFiler(const TTreeFilerNode& node) { node.CopyTo(*this); }
  void WriteToFiler(TTreeFilerNode& node) const { CopyTo(node); }

  // XML form.
  bool SaveToXML(QStringList& lines) const;
  bool SaveToXML(const QString& fileName, bool createBackup) const;
  bool SaveToXML(QIODevice& stream, const TTreeFilerChildSource* source = nullptr) const;
  // The loads take a document in the encoding its byte order mark and declaration name; a document that is no
  // well-formed XML, or that holds what a tree cannot (a name with a line break), fails the load, with reason (when
  // given) telling what and on which line.
  bool LoadFromXML(const QStringList& lines, bool strictXML);
  bool LoadFromXML(QIODevice& stream, bool strictXML, QString* reason = nullptr);
  bool LoadFromXML(const QString& fileName, bool strictXML, QString* reason = nullptr);

  // Binary form. The reader refuses a stream that inflates to more than kTreeFilerBinaryInflatedFloor bytes
  // beyond 128 per compressed byte used, or holds more entries than its bytes allow, at any point (a damaged or
  // hostile file), and one with a U+0000 character in any string (which the XML form cannot hold); the writer
  // refuses a tree whose stream the reader would refuse (false, with the reason).
  bool SaveToBinary(const QString& fileName) const;
  bool SaveToBinary(QIODevice& stream, QString* reason = nullptr, const TTreeFilerChildSource* source = nullptr) const;
  bool LoadFromBinary(const QString& fileName);
  // reason: where it is given, why the stream does not read (what, and in which node).
  bool LoadFromBinary(QIODevice& stream, QString* reason = nullptr);

private:
  friend class TTreeFilerNodeAccess;  // readers and writers of the two file forms work on the fields
  friend class TTreeFilerArena;

  // A value item as the arena holds it: narrow texts are UTF-8 with the byte CR standing for a line break,
  // wide texts UTF-16 in the stored form; neither holds LF or NUL.
  struct Text {
    const void* data = nullptr;
    uint32_t bits = 0;  // kHasValue, kWide and the length in bytes (narrow) or units (wide)
    uint32_t unused = 0;
  };
  static constexpr uint32_t kHasValue = 1u << 31;
  static constexpr uint32_t kWide = 1u << 30;
  static constexpr uint32_t kLengthMask = kWide - 1;

  enum Flags : uint32_t {
    kRoot = 1u << 0,           // made by the constructor: not in an arena, owns a share of its arena
    kExtracted = 1u << 1,      // in an arena, handed out by Extract: owns a share of its arena
    kStoreDefaults = 1u << 2,
    kIndexed = 1u << 3,        // the name is fName followed by "[fIndex]"
    kOneItem = 1u << 4,        // fText/fTextBits are item 0
    kManyItems = 1u << 5,      // fText points to fTextBits Text records
    kExactChildren = 1u << 6,  // the child list holds exactly fNodeCount places
    kHasExtra = 1u << 7,
    kAttrName = 1u << 8,       // the attributes are the lines these flags name, in this order
    kAttrPreserve = 1u << 9,
    kAttrEmptyLine = 1u << 10,
    kAttrFlags = kAttrName | kAttrPreserve | kAttrEmptyLine,
    kCollidingChildren = 1u << 11,  // see ChildNamesCollide
    kCollidingBelow = 1u << 12,
  };

  explicit TTreeFilerNode(uint32_t flags) noexcept : fFlags(flags) {}

  TTreeFilerArena& Arena() const;  // made for a root on first use
  TTreeFilerArena* ArenaIfAny() const;
  TTreeFilerExtra* FindExtra() const;
  TTreeFilerExtra& Extras() const;
  void DropIndex() const;
  void MaterializeAttributes() const;

  // Children.
  size_t ChildCapacity() const;
  void AppendChild(TTreeFilerNode* child);
  TTreeFilerNode* NewChild(const TTreeFilerName* name, int32_t index, bool indexed);
  TTreeFilerNode* FindExact(const TTreeFilerName* base, int32_t index, bool indexed) const;
  TTreeFilerNode* FindNode(QStringView name) const;
  void RemoveAt(size_t position);
  void FreeChildren();
  static void FreeSubtree(TTreeFilerNode* node);
  void SetNameParts(const TTreeFilerName* base, int32_t index, bool indexed);
  void SetNameUnchecked(QStringView name);

  // Items.
  Text ItemAt(size_t index) const;
  Text* ItemSlot(size_t index);  // makes items up to index
  void SetItem(size_t index, Text text);
  void SetItems(const Text* texts, size_t count);
  void ClearItems();
  Text StoreText(QStringView value);
  QString DisplayItem(int index) const;
  template <class Read>
  auto ReadItemText(int index, bool display, Read read) const;

  // Moving and copying between nodes and arenas.
  TTreeFilerNode* CloneInto(TTreeFilerNode& parent) const;
  void CopyOwnInto(TTreeFilerNode& dest) const;
  void TakeChildrenOf(TTreeFilerNode& node);
  void TakeOver(TTreeFilerNode& node);
  void ReleaseTree() noexcept;
  void AdoptArenaOf(TTreeFilerNode& fresh);

  TTreeFilerNode* ReadTarget(const QString& ident);
  TTreeFilerNode* WriteTarget(const QString& ident, const QString& comment);
  template <class T, class Get, class Write>
  T ReadItem(const QString& ident, const T& def, int index, Get get, Write write);

  TTreeFilerNode* fParent = nullptr;
  const TTreeFilerName* fName = nullptr;  // null only in a root that has no arena yet
  TTreeFilerNode** fNodes = nullptr;
  const void* fText = nullptr;
  uint32_t fTextBits = 0;
  uint32_t fNodeCount = 0;
  int32_t fIndex = 0;
  uint32_t fFlags = kRoot;
};

// The XML form of a tree written node by node, for a text too large to be made from one tree at once: it starts
// with the declaration; Start writes the start tag of a node without value whose children follow, Node a whole
// node, End the end tag of a started node, each at its depth (0: the root). Written in the order of a tree, the
// text is the one SaveToXML(QIODevice&) writes for it.
class TTreeFilerXMLWriter {
public:
  TTreeFilerXMLWriter();
  ~TTreeFilerXMLWriter();
  TTreeFilerXMLWriter(const TTreeFilerXMLWriter&) = delete;
  TTreeFilerXMLWriter& operator=(const TTreeFilerXMLWriter&) = delete;

  void Start(const TTreeFilerNode& Node, int Level);
  void Node(const TTreeFilerNode& Node, int Level);
  void End(const TTreeFilerNode& Node, int Level);
  // The bytes written and not taken yet; TakeText appends them to Out.
  size_t Size() const;
  void TakeText(QByteArray& Out);

private:
  struct TOutput;
  std::unique_ptr<TOutput> fOutput;
  bool fUTF8;
};

// The lines of an XML document, read from the stream's position as LoadFromXML reads it, on which the elements of
// nodes begin: for each path (TTreeFilerNode::Path of a node of the tree the document loads to), the line of its
// start tag; 0 for a path at which the document holds no node, and where the document cannot be read so far.
std::vector<int> XMLNodeLines(QIODevice& stream, const std::vector<std::vector<int>>& paths);

// Called by an XML load from a file once the first part of the file has been read, before the rest (tests change
// the file there); empty for none.
void SetTreeFilerFileReadHook(std::function<void()> hook);

// What any binary tree stream may inflate to beyond 128 bytes per compressed byte: room for the texts that
// compress further (one character repeated, up to about 1,000 times), 32 million equal characters.
constexpr uint64_t kTreeFilerBinaryInflatedFloor = 64u << 20;

// Whether a file begins as an XML document: its first character (after blanks, in the encoding its byte order
// mark or the layout of its declaration tells) is "<". No binary tree file does: a zlib stream begins otherwise.
bool IsXMLFile(const QString& fileName);
// Whether a file's bytes begin so.
bool IsXMLData(const QByteArray& bytes);
// The first bytes of an XML document as text, decoded as its byte order mark and declaration tell (a character
// cut off at the end left out); empty for a layout that cannot be decoded.
QString XMLHeadText(const QByteArray& head);

// The first node of a tree file as the file's first bytes tell it, read no further than they reach: whether they
// begin a tree of either form, and that node's name (empty for an unnamed node). XML: the declaration, comments,
// processing instructions and a document type, then the first element; binary: a zlib stream whose first record
// begins. Other bytes (another kind of XML document, a zlib stream of other bytes, a picture) begin none, and so do
// bytes that end before the node's name.
struct TTreeHead {
  bool tree = false;
  QString name;
};
TTreeHead ReadTreeHead(const QByteArray& head);

// The module's UTF-8 mode: set once at start-up, it selects the XML declaration and disables the wide-string
// and UTF-8-string accessors.
void InitializeTreeFiler(bool utf8Mode = true);
bool TreeFilerUTF8Mode();
