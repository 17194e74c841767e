#include "TreeFiler.h"

#include "TreeFilerNodeAccess.h"
#include "base/Base64.h"
#include "base/Format.h"
#include "base/SysUtils.h"

#include <QHash>
#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace {

bool gUTF8Mode = false;

const QString WideMarker = QStringLiteral("@Wide:");
constexpr char16_t StoredLineBreak = u'\u00FF';

// Children lists up to this size are searched linearly; larger ones get a name index on their first lookup.
constexpr size_t kIndexThreshold = 32;

char16_t AsciiLower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool SameAsciiText(QStringView a, QStringView b) {
  if (a.size() != b.size())
    return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i].unicode()) != AsciiLower(b[i].unicode()))
      return false;
  return true;
}

struct ExactHash {
  size_t operator()(QStringView s) const noexcept { return qHash(s); }
};

struct AsciiCaseHash {
  size_t operator()(QStringView s) const noexcept {
    size_t h = 1469598103934665603ull;
    for (QChar c : s)
      h = (h ^ AsciiLower(c.unicode())) * 1099511628211ull;
    return h;
  }
};

struct AsciiCaseEqual {
  bool operator()(QStringView a, QStringView b) const noexcept { return SameAsciiText(a, b); }
};

QString DisplayText(const QString& stored) {
  if (!stored.contains(StoredLineBreak))
    return stored;
  QString out;
  out.reserve(stored.size() + 8);
  for (QChar c : stored) {
    if (c.unicode() == StoredLineBreak)
      out += QLatin1String("\r\n");
    else
      out += c;
  }
  return out;
}

[[noreturn]] void RaiseWideInUTF8Mode() {
  throw ETreeFilerNodeError(QStringLiteral("Cannot use Wide functions in UTF8 modus (use normal string functions)"));
}

QString IndexedName(const QString& name, int index) {
  return Format(QStringLiteral("%s[%d]"), {name, index});
}

int CheckedIndex(int64_t index) {
  if (index < std::numeric_limits<int32_t>::min() || index > std::numeric_limits<int32_t>::max())
    throw ERangeError(QStringLiteral("Range check error"));
  return static_cast<int>(index);
}

QString WideItemText(const QString& value) {
  QByteArray bytes(value.size() * 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < value.size(); ++i) {
    const char16_t c = value[i].unicode();
    bytes[2 * i] = static_cast<char>(c & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(c >> 8);
  }
  return WideMarker + Base64Encode(bytes);
}

bool IsLatin1(const QString& s) {
  return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

}  // namespace

void CheckTreeFilerName(QStringView name) {
  for (QChar c : name)
    if (c.unicode() == u'\r' || c.unicode() == u'\n' || c.unicode() == 0)
      throw ETreeFilerNodeError(QStringLiteral("Name contains invalid charactes"));
}

QString TreeFilerStoredText(QString text) {
  const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n && p[i] != u'\r' && p[i] != u'\n' && p[i] != 0)
    ++i;
  if (i == n)
    return text;
  QString out;
  out.reserve(n);
  out.append(text.constData(), i);
  for (; i < n; ++i) {
    if (p[i] == u'\n' || p[i] == 0)
      continue;
    out += p[i] == u'\r' ? QChar(StoredLineBreak) : QChar(p[i]);
  }
  return out;
}

void InitializeTreeFiler(bool utf8Mode) {
  gUTF8Mode = utf8Mode;
}

bool TreeFilerUTF8Mode() {
  return gUTF8Mode;
}

// The name index of a large child list. Keys view the children's own names, so the index is dropped whenever
// a child is renamed or leaves the list; appending keeps it up to date. Each half is built on first use.
struct TTreeFilerNode::Index {
  bool exactBuilt = false;
  bool caseBuilt = false;
  std::unordered_map<QStringView, TTreeFilerNode*, ExactHash> exact;  // the last child of each name
  std::unordered_set<QStringView, AsciiCaseHash, AsciiCaseEqual> anyCase;
};

// ---------------------------------------------------------------------------------------------------------
// TTreeFilerItems

TTreeFilerItems::TTreeFilerItems(const TTreeFilerItems& other) {
  reserve(other.fSize);
  for (const TTreeFilerItem& item : other)
    push_back(item);
}

TTreeFilerItems& TTreeFilerItems::operator=(const TTreeFilerItems& other) {
  if (this != &other) {
    TTreeFilerItems copy(other);
    *this = std::move(copy);
  }
  return *this;
}

TTreeFilerItems& TTreeFilerItems::operator=(TTreeFilerItems&& other) noexcept {
  if (this != &other) {
    Release();
    Take(other);
  }
  return *this;
}

void TTreeFilerItems::Release() noexcept {
  std::destroy_n(Data(), fSize);
  if (fHeap)
    ::operator delete(fHeap);
  fHeap = nullptr;
  fSize = 0;
  fCapacity = 1;
}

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

void TTreeFilerItems::push_back(TTreeFilerItem item) {
  if (fSize == fCapacity)
    reserve(size_t(fCapacity) * 2);
  new (Data() + fSize) TTreeFilerItem(std::move(item));
  ++fSize;
}

// ---------------------------------------------------------------------------------------------------------
// TTreeFilerNode

TTreeFilerNode::Extra::Extra() = default;
TTreeFilerNode::Extra::~Extra() = default;

TTreeFilerNode::TTreeFilerNode() = default;
TTreeFilerNode::~TTreeFilerNode() = default;

TTreeFilerNode::Extra& TTreeFilerNode::Extras() const {
  if (!fExtra)
    fExtra = std::make_unique<Extra>();
  return *fExtra;
}

const QString& TTreeFilerNode::Comment() const {
  static const QString none;
  return fExtra ? fExtra->fComment : none;
}

TStringList& TTreeFilerNode::Attributes() {
  return Extras().fAttributes;
}

const TStringList& TTreeFilerNode::Attributes() const {
  static const TStringList none;
  return fExtra ? fExtra->fAttributes : none;
}

void TTreeFilerNode::DropIndex() const {
  if (fExtra)
    fExtra->fIndex.reset();
}

TTreeFilerNode* TTreeFilerNode::AppendNode(std::unique_ptr<TTreeFilerNode> child) {
  TTreeFilerNode* node = child.get();
  node->fParent = this;
  fNodes.push_back(std::move(child));
  if (fExtra && fExtra->fIndex) {
    Index& index = *fExtra->fIndex;
    if (index.exactBuilt)
      index.exact.insert_or_assign(QStringView(node->fName), node);
    if (index.caseBuilt)
      index.anyCase.insert(QStringView(node->fName));
  }
  return node;
}

void TTreeFilerNode::AppendChildrenOf(TTreeFilerNode& node) {
  if (fNodes.empty() && !(fExtra && fExtra->fIndex)) {
    fNodes = std::move(node.fNodes);
    for (auto& child : fNodes)
      child->fParent = this;
  } else {
    fNodes.reserve(fNodes.size() + node.fNodes.size());
    for (auto& child : node.fNodes)
      AppendNode(std::move(child));
  }
  node.fNodes.clear();
  node.DropIndex();
}

void TTreeFilerNode::NameChanged() {
  if (fParent)
    fParent->DropIndex();
}

TTreeFilerNode* TTreeFilerNode::FindNode(QStringView name) const {
  if (fNodes.size() < kIndexThreshold) {
    for (auto it = fNodes.rbegin(); it != fNodes.rend(); ++it)
      if ((*it)->fName == name)
        return it->get();
    return nullptr;
  }
  std::unique_ptr<Index>& index = Extras().fIndex;
  if (!index)
    index = std::make_unique<Index>();
  if (!index->exactBuilt) {
    index->exact.reserve(fNodes.size());
    for (const auto& child : fNodes)
      index->exact.insert_or_assign(QStringView(child->fName), child.get());
    index->exactBuilt = true;
  }
  const auto found = index->exact.find(name);
  return found == index->exact.end() ? nullptr : found->second;
}

bool TTreeFilerNode::GetNodeExists(const QString& name) const {
  if (fNodes.size() < kIndexThreshold)
    return std::any_of(fNodes.begin(), fNodes.end(), [&](const auto& c) { return SameAsciiText(c->fName, name); });
  std::unique_ptr<Index>& index = Extras().fIndex;
  if (!index)
    index = std::make_unique<Index>();
  if (!index->caseBuilt) {
    index->anyCase.reserve(fNodes.size());
    for (const auto& child : fNodes)
      index->anyCase.insert(QStringView(child->fName));
    index->caseBuilt = true;
  }
  return index->anyCase.contains(QStringView(name));
}

bool TTreeFilerNode::GetNodesExists(const QString& name, int index) const {
  return GetNodeExists(IndexedName(name, index));
}

TTreeFilerNode* TTreeFilerNode::GetNodeByIndex(int index) const {
  CheckListIndex(index, NodeCount());
  return fNodes[static_cast<size_t>(index)].get();
}

TTreeFilerNode* TTreeFilerNode::GetNodeByName(const QString& name) {
  if (TTreeFilerNode* found = FindNode(name))
    return found;
  return AddUnChecked(name);
}

TTreeFilerNode* TTreeFilerNode::GetNodes(const QString& name, int index) {
  return GetNodeByName(IndexedName(name, index));
}

int TTreeFilerNode::GetNodesMax(const QString& name) const {
  int result = -1;
  const qsizetype prefix = name.size() + 1;
  for (const auto& child : fNodes) {
    const QString& n = child->fName;
    if (n.size() <= prefix || !n.startsWith(name) || n[name.size()] != u'[')
      continue;
    int32_t value;
    if (TryStrToInt(QStringView(n).mid(prefix, n.size() - prefix - 1), value))
      result = std::max(result, value);
  }
  return result;
}

std::vector<TTreeFilerNode*> TTreeFilerNode::GetIndexedNodes(const QString& name) const {
  std::vector<std::pair<int32_t, TTreeFilerNode*>> found;
  const qsizetype prefix = name.size() + 1;
  for (const auto& child : fNodes) {
    const QString& n = child->fName;
    if (n.size() <= prefix + 1 || !n.startsWith(name) || n[name.size()] != u'[' || !n.endsWith(u']'))
      continue;
    int32_t value;
    // Only the name GetNodes makes for that number ("Task[7]", not "Task[07]" or "Task[$7]").
    if (TryStrToInt(QStringView(n).mid(prefix, n.size() - prefix - 1), value) && value >= 0 &&
        n == IndexedName(name, value))
      found.emplace_back(value, child.get());
  }
  // Stable, so that of two children with one name the last stays last; GetNodes finds that one.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TTreeFilerNode*> result;
  result.reserve(found.size());
  for (size_t i = 0; i < found.size(); ++i)
    if (i + 1 == found.size() || found[i + 1].first != found[i].first)
      result.push_back(found[i].second);
  return result;
}

TTreeFilerNode* TTreeFilerNode::AddUnChecked(const QString& name) {
  CheckTreeFilerName(name);
  return TTreeFilerNodeAccess::AddChild(*this, name);
}

TTreeFilerNode* TTreeFilerNode::AddUnChecked(const QString& name, int index) {
  return AddUnChecked(IndexedName(name, index));
}

void TTreeFilerNode::ReserveNodes(int count) {
  if (count > 0)
    fNodes.reserve(static_cast<size_t>(count));
}

void TTreeFilerNode::RemoveChilds() {
  DropIndex();
  fNodes.clear();
}

void TTreeFilerNode::RemoveEmptyChilds() {
  bool removed = false;
  for (size_t i = fNodes.size(); i-- > 0;) {
    TTreeFilerNode& child = *fNodes[i];
    if (child.IsEmpty()) {
      fNodes.erase(fNodes.begin() + static_cast<std::ptrdiff_t>(i));
      removed = true;
    } else {
      child.RemoveEmptyChilds();
    }
  }
  if (removed)
    DropIndex();
}

bool TTreeFilerNode::DeleteNode(const QString& name) {
  for (size_t i = fNodes.size(); i-- > 0;)
    if (fNodes[i]->fName == name)
      return DeleteNode(static_cast<int>(i));
  return false;
}

bool TTreeFilerNode::DeleteNode(int index) {
  if (index < 0 || index >= NodeCount())
    return false;
  DropIndex();
  fNodes.erase(fNodes.begin() + index);
  return true;
}

void TTreeFilerNode::Remove() {
  std::unique_ptr<TTreeFilerNode> self = Extract();  // frees this node on return
}

std::unique_ptr<TTreeFilerNode> TTreeFilerNode::Extract() {
  if (!fParent)
    return nullptr;
  auto& siblings = fParent->fNodes;
  const auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
  std::unique_ptr<TTreeFilerNode> self = std::move(*it);
  siblings.erase(it);
  fParent->DropIndex();
  fParent = nullptr;
  return self;
}

void TTreeFilerNode::TakeOver(TTreeFilerNode& node) {
  fNodes = std::move(node.fNodes);
  node.fNodes.clear();
  for (auto& child : fNodes)
    child->fParent = this;
  fData = std::move(node.fData);
  fExtra = std::move(node.fExtra);  // attributes and comment
  DropIndex();
  fName = std::move(node.fName);
  node.fName.clear();
  NameChanged();
  fStoreDefaults = node.fStoreDefaults;
}

void TTreeFilerNode::Replace(TTreeFilerNode*& node) {
  if (!node)
    return;
  for (const TTreeFilerNode* p = this; p; p = p->fParent)
    if (p == node)
      return;
  std::unique_ptr<TTreeFilerNode> owned = node->Extract();
  TakeOver(*node);
  node = nullptr;
}

void TTreeFilerNode::Replace(std::unique_ptr<TTreeFilerNode>& node) {
  TTreeFilerNode* raw = node.get();
  if (!raw)
    return;
  for (const TTreeFilerNode* p = this; p; p = p->fParent)
    if (p == raw)
      return;
  TakeOver(*raw);
  node.reset();
}

void TTreeFilerNode::SetName(const QString& name) {
  CheckTreeFilerName(name);
  if (name == fName)
    return;
  fName = name;
  NameChanged();
}

void TTreeFilerNode::SetComment(const QString& comment) {
  if (comment.isEmpty() && !fExtra)
    return;
  Extras().fComment = TreeFilerStoredText(comment);
}

bool TTreeFilerNode::HasValue() const {
  return std::any_of(fData.begin(), fData.end(), [](const TTreeFilerItem& item) { return item.hasValue; });
}

bool TTreeFilerNode::ItemExists(int index) const {
  return index >= 0 && index < ValueCount() && fData[static_cast<size_t>(index)].hasValue;
}

QString TTreeFilerNode::GetAsStringItem(int index) const {
  if (!ItemExists(index))
    throw ETreeFilerNodeError(Format(QStringLiteral("Node %s item %d has no value"), {fName, index}));
  return DisplayText(fData[static_cast<size_t>(index)].text);
}

void TTreeFilerNode::SetAsStringItem(int index, const QString& value) {
  CheckListIndex(index, std::numeric_limits<int>::max());
  if (static_cast<size_t>(index) >= fData.size())
    fData.resize(static_cast<size_t>(index) + 1);
  TTreeFilerItem& item = fData[static_cast<size_t>(index)];
  item.text = TreeFilerStoredText(value);
  item.hasValue = true;
}

int32_t TTreeFilerNode::GetAsIntegerItem(int index) const {
  int32_t value;
  return TryStrToInt(GetAsStringItem(index), value) ? value : 0;
}

void TTreeFilerNode::SetAsIntegerItem(int index, int32_t value) {
  SetAsStringItem(index, QString::number(value));
}

int64_t TTreeFilerNode::GetAsInt64Item(int index) const {
  int64_t value;
  return TryStrToInt64(GetAsStringItem(index), value) ? value : 0;
}

void TTreeFilerNode::SetAsInt64Item(int index, int64_t value) {
  SetAsStringItem(index, QString::number(value));
}

double TTreeFilerNode::GetAsDoubleItem(int index) const {
  return StrToFloatPrefix(GetAsStringItem(index));
}

void TTreeFilerNode::SetAsDoubleItem(int index, double value) {
  SetAsStringItem(index, FloatToStrDot(value));
}

bool TTreeFilerNode::GetAsBooleanItem(int index) const {
  const QString text = GetAsStringItem(index);
  if (text.isEmpty() || text == u"0")
    return false;
  const QString lower = LowerCase(text);
  return lower != u"no" && lower != u"false";
}

void TTreeFilerNode::SetAsBooleanItem(int index, bool value) {
  SetAsStringItem(index, value ? QStringLiteral("True") : QStringLiteral("False"));
}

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
  return QString::fromUtf8(GetAsStringItem(index).toLatin1());
}

void TTreeFilerNode::SetAsUTF8StringItem(int index, const QString& value) {
  if (gUTF8Mode)
    RaiseWideInUTF8Mode();
  SetAsStringItem(index, QString::fromLatin1(value.toUtf8().left(255)));
}

TTreeFilerNode* TTreeFilerNode::ReadTarget(const QString& ident) {
  if (ident.isEmpty())
    return this;
  return GetNodeExists(ident) ? GetNodeByName(ident) : nullptr;
}

TTreeFilerNode* TTreeFilerNode::WriteTarget(const QString& ident, const QString& comment) {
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
  if (fStoreDefaults)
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
  const int i = CheckedIndex(index);
  TTreeFilerNode* target = ReadTarget(ident);
  if (target && target->ItemExists(i))
    return target->GetAsInt64Item(i);
  if (fStoreDefaults)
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

void TTreeFilerNode::WriteStrings(const QString& ident, const QStringList& strings) {
  for (qsizetype i = 0; i < strings.size(); ++i)
    WriteString(ident, strings[i], {}, static_cast<int>(i));
}

void TTreeFilerNode::ReadStrings(const QString& ident, QStringList& strings) {
  strings.clear();
  const TTreeFilerNode* target = ident.isEmpty() ? this : GetNodeByName(ident);
  for (int i = 0; i < target->ValueCount(); ++i)
    strings.append(ReadString(ident, QString(), i));
}

std::unique_ptr<TTreeFilerNode> TTreeFilerNode::Clone(bool storeDefaults) const {
  auto copy = std::make_unique<TTreeFilerNode>();
  copy->fName = fName;
  copy->fData = fData;
  if (fExtra && (!fExtra->fComment.isEmpty() || !fExtra->fAttributes.IsEmpty())) {
    copy->Extras().fComment = fExtra->fComment;
    copy->Extras().fAttributes = fExtra->fAttributes;
  }
  copy->fStoreDefaults = storeDefaults;
  copy->fNodes.reserve(fNodes.size());
  for (const auto& child : fNodes)
    copy->AppendNode(child->Clone(storeDefaults));
  return copy;
}

std::vector<std::unique_ptr<TTreeFilerNode>> TTreeFilerNode::CloneChildren(bool storeDefaults) const {
  std::vector<std::unique_ptr<TTreeFilerNode>> copies;
  copies.reserve(fNodes.size());
  for (const auto& child : fNodes)
    copies.push_back(child->Clone(storeDefaults));
  return copies;
}

void TTreeFilerNode::AssignTo(TTreeFilerNode& dest) const {
  if (&dest == this)
    return;
  // Copied before dest is changed: dest may lie inside this node.
  std::vector<std::unique_ptr<TTreeFilerNode>> copies = CloneChildren(dest.fStoreDefaults);
  TTreeFilerItems data = fData;
  TStringList attributes = Attributes();
  QString name = fName;
  QString comment = Comment();
  dest.RemoveChilds();
  dest.fData = std::move(data);
  if (dest.fExtra || !attributes.IsEmpty() || !comment.isEmpty()) {
    dest.Extras().fAttributes = std::move(attributes);
    dest.Extras().fComment = std::move(comment);
  }
  dest.fName = std::move(name);
  dest.NameChanged();
  for (auto& copy : copies)
    dest.AppendNode(std::move(copy));
}

void TTreeFilerNode::AssignTo(QStringList& lines) const {
  SaveToXML(lines);
}

void TTreeFilerNode::CopyTo(TTreeFilerNode& dest) const {
  if (&dest == this)
    return;
  std::vector<std::unique_ptr<TTreeFilerNode>> copies = CloneChildren(dest.fStoreDefaults);
  dest.RemoveChilds();
  for (auto& copy : copies)
    dest.AppendNode(std::move(copy));
}
