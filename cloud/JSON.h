#pragma once

// The one JSON value type of the program: a node that is a scalar (its value always kept as text) or an array or
// object owning its children, with a compact and an indented writer, a lenient recursive-descent parser and
// loading and saving as UTF-8. Member names are matched without regard to case everywhere.

#include "base/Exception.h"

#include <QIODevice>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

enum class TJSONValueKind : uint8_t { vkNull, vkString, vkInteger, vkFloat, vkBoolean, vkArray, vkObject };
static_assert(static_cast<int>(TJSONValueKind::vkObject) == 6);

// Every error of the JSON tree ("Parse failed", "JSON not object", ...).
class EJSONException : public Exception {
public:
  using Exception::Exception;
};

class TJSON {
public:
  // A null node.
  TJSON() = default;
  virtual ~TJSON();
  TJSON(const TJSON&) = delete;
  TJSON& operator=(const TJSON&) = delete;

  static std::unique_ptr<TJSON> Create();
  // Arrays and objects get an empty child list.
  static std::unique_ptr<TJSON> CreateAs(TJSONValueKind Kind);
  static std::unique_ptr<TJSON> CreateAsInteger(int32_t Value);
  static std::unique_ptr<TJSON> CreateAsString(const QString& Value);
  static std::unique_ptr<TJSON> CreateAsFloat(double Value);
  static std::unique_ptr<TJSON> CreateAsBool(bool Value);
  static std::unique_ptr<TJSON> CreateFromString(const QString& js);
  static std::unique_ptr<TJSON> CreateFromStream(QIODevice* Src);
  static std::unique_ptr<TJSON> CreateFromFile(const QString& FileName);

  // The compact text; a named node begins with its name. Setting it parses: an empty text changes nothing, a
  // text that does not start with a value raises "Parse failed" and leaves the node null.
  QString Text() const;
  void SetText(const QString& js);
  // Lines joined by CR LF, two blanks per level.
  QString PrettyText() const;
  // The compact text as UTF-8 (what the cloud client sends).
  QByteArray TextUtf8() const;
  // Parses UTF-8 bytes: each invalid or cut-off sequence reads as one U+FFFD, so bytes that hold only a
  // cut-off sequence fail as "Parse failed" like any other text that is no value.
  void SetTextUtf8(QByteArrayView bytes);

  TJSONValueKind Kind() const { return FKind; }
  // The kind of a node that may be missing: vkNull for none.
  static TJSONValueKind KindOf(const TJSON* Node) { return Node ? Node->FKind : TJSONValueKind::vkNull; }
  const QString& Name() const { return fName; }
  // Raises "JSON error duplicate name" when the parent already has a member of that name (the node itself
  // counts, so a change of case alone is refused).
  void SetName(const QString& Value);
  int32_t Index() const { return fIndex; }
  TJSON* Parent() const { return fParent; }
  qsizetype Count() const { return fList ? static_cast<qsizetype>(fList->size()) : 0; }

  bool IsNull() const { return FKind == TJSONValueKind::vkNull; }
  // True clears the node to null; false does nothing.
  void SetIsNull(bool Value);
  bool IsInteger() const { return FKind == TJSONValueKind::vkInteger; }

  // Scalar access. Reading converts the text ("1"/"0" for booleans; empty for null, arrays and objects; a text
  // that is not a number reads 0); writing stores the text and the kind and frees any children.
  const QString& AsString() const { return FValue; }
  void SetAsString(const QString& Value);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t Value);
  int64_t AsInt64() const;
  void SetAsInt64(int64_t Value);
  double AsDouble() const;
  void SetAsDouble(double Value);
  bool AsBoolean() const { return AsInteger() != 0; }
  void SetAsBoolean(bool Value);

  // The child of that name (without regard to case), or nullptr; builds the member index.
  TJSON* Find(const QString& Name) const;
  bool Find(const QString& Name, TJSON*& Node) const;
  bool HasValue() const { return !IsNull(); }
  bool HasValue(const QString& Name) const { return Find(Name) != nullptr; }
  bool HasValue(qsizetype Index) const;
  // The member of that name, appended as null when missing; a null node becomes an object first, any other
  // kind but object raises "JSON not object".
  TJSON* GetValue(const QString& aName);
  // Raises "JSON not object or array" or "Index out of bound".
  TJSON* GetItem(qsizetype idx) const;
  // Attaches a node as the last child and returns it (raises as the writer's rules say; the item is freed then).
  TJSON* Add(std::unique_ptr<TJSON> Item, bool Replace = false);
  // A new null, unnamed child (a null node becomes an array).
  TJSON* Add();
  void Delete(qsizetype Index);
  void Delete(int Index) { Delete(static_cast<qsizetype>(Index)); }
  void Delete(const QString& Name);
  void Delete(TJSON* js);
  void Assign(const TJSON& Source, bool IncludeName);
  // Null, without children; the name stays.
  void Clear();

  // Named reads: without a default a missing member raises "Object member %s not found in JSON node".
  QString ReadString(const QString& aName) const;
  int32_t ReadInteger(const QString& aName) const;
  int64_t ReadInt64(const QString& aName) const;
  double ReadDouble(const QString& aName) const;
  bool ReadBoolean(const QString& aName) const;
  QString ReadString(const QString& aName, const QString& Default) const;
  int32_t ReadInteger(const QString& aName, int32_t Default) const;
  int64_t ReadInt64(const QString& aName, int64_t Default) const;
  double ReadDouble(const QString& aName, double Default) const;
  bool ReadBoolean(const QString& aName, bool Default) const;
  // By position: the child's value, or Default outside 0 .. Count - 1.
  QString ReadString(qsizetype Index, const QString& Default) const;
  int32_t ReadInteger(qsizetype Index, int32_t Default) const;
  int64_t ReadInt64(qsizetype Index, int64_t Default) const;
  double ReadDouble(qsizetype Index, double Default) const;
  bool ReadBoolean(qsizetype Index, bool Default) const;

  // Named writes go through GetValue, positional ones through GetItem.
  void WriteString(const QString& aName, const QString& aValue);
  void WriteInteger(const QString& aName, int32_t aValue);
  void WriteInt64(const QString& aName, int64_t aValue);
  void WriteDouble(const QString& aName, double aValue);
  void WriteBoolean(const QString& aName, bool aValue);
  void WriteNull(const QString& aName);
  void WriteString(qsizetype Index, const QString& aValue);
  void WriteInteger(qsizetype Index, int32_t aValue);
  void WriteInt64(qsizetype Index, int64_t aValue);
  void WriteDouble(qsizetype Index, double aValue);
  void WriteBoolean(qsizetype Index, bool aValue);
  void WriteNull(qsizetype Index);
  // The member aName gets aObject's content: with MoveChildren its kind, text and children (aObject keeps kind
  // and text, without children), otherwise a deep copy.
  void WriteObject(const QString& aName, TJSON& aObject, bool MoveChildren);

  // The node becomes an array of one scalar per value (Count -1: all of them).
  void SetIntegerArray(std::span<const int32_t> Values, qsizetype Count = -1);
  void SetInt64Array(std::span<const int64_t> Values, qsizetype Count = -1);
  void SetDoubleArray(std::span<const double> Values, qsizetype Count = -1);
  void SetBooleanArray(std::span<const bool> Values, qsizetype Count = -1);
  void SetStringArray(std::span<const QString> Values, qsizetype Count = -1);
  void WriteIntegerArray(const QString& aName, std::span<const int32_t> Values, qsizetype Count = -1);
  void WriteInt64Array(const QString& aName, std::span<const int64_t> Values, qsizetype Count = -1);
  void WriteDoubleArray(const QString& aName, std::span<const double> Values, qsizetype Count = -1);
  void WriteBooleanArray(const QString& aName, std::span<const bool> Values, qsizetype Count = -1);
  void WriteStringArray(const QString& aName, std::span<const QString> Values, qsizetype Count = -1);

  // Streams: the whole stream from position 0 as UTF-8; writing at the current position without byte-order mark.
  void LoadFromStream(QIODevice* src);
  void SaveToStream(QIODevice* dst, bool Pretty) const;
  // A missing file loads nothing; file errors raise EInOutError.
  void LoadFromFile(const QString& srcname);
  void SaveToFile(const QString& dstname, bool Pretty) const;

  // Nesting deeper than this is a parse failure.
  static constexpr int MaxDepth = 512;

private:
  friend class TJSONParser;
  friend class TJSONWriter;

  using TList = std::vector<std::unique_ptr<TJSON>>;

  void SetScalar(TJSONValueKind Kind, QString Value);
  void DropChildren();
  void EnsureListIndex() const;
  void CreateListIndex() const;
  void IndexInsert(TJSON* Child) const;
  void IndexRemove(const TJSON* Child) const;
  // Takes over Source's kind, text, children and member index; Source keeps kind and text.
  void MoveContent(TJSON& Source);
  TJSON& Required(const QString& aName) const;
  template <class T, class Setter>
  void SetArray(std::span<const T> Values, qsizetype Count, Setter set);

  TJSON* fParent = nullptr;
  QString fName;
  QString FValue;
  std::unique_ptr<TList> fList;
  // The named children sorted by name without regard to case; built on the first lookup.
  mutable std::unique_ptr<std::vector<TJSON*>> fListIndex;
  int32_t fIndex = 0;
  TJSONValueKind FKind = TJSONValueKind::vkNull;
};

// Names compared without regard to case (the order of the member index).
int CompareJSONNames(QStringView a, QStringView b);
