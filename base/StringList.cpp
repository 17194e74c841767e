/*
 * Implements a list of texts, each paired with a pointer the list only stores, held in a vector of
 * Item. In sorted mode each Add goes through Find's binary search, so items stay in CompareStrings
 * order, and operations that would set a text or place it by index are refused. The case setting
 * and the duplicate rule both act on that search. Name=Value access scans the items for the first
 * separator and does not depend on sorting. Text and SetText convert to and from one string with a
 * CR LF after each line.
 */
#include "StringList.h"

#include "Exception.h"

#include <algorithm>

namespace {

class EStringListError : public EListError {
public:
  using EListError::EListError;
};

}  // namespace

TStringList::TStringList(const QStringList& lines) {
  AddStrings(lines);
}

const QString& TStringList::Strings(qsizetype index) const {
  CheckListIndex(index, Count());
  return fItems[static_cast<size_t>(index)].text;
}

void TStringList::SetStrings(qsizetype index, const QString& s) {
  // Rewriting a text in place could break the sorted order, so it is refused while Sorted.
  if (fSorted)
    throw EStringListError(QStringLiteral("Operation not allowed on sorted list"));
  CheckListIndex(index, Count());
  fItems[static_cast<size_t>(index)].text = s;
}

void* TStringList::Objects(qsizetype index) const {
  CheckListIndex(index, Count());
  return fItems[static_cast<size_t>(index)].object;
}

void TStringList::SetObjects(qsizetype index, void* object) {
  CheckListIndex(index, Count());
  fItems[static_cast<size_t>(index)].object = object;
}

qsizetype TStringList::AddObject(const QString& s, void* object) {
  // An unsorted list appends at Count(); on a sorted list Find moves index to the place that keeps
  // the order.
  qsizetype index = Count();
  if (fSorted && Find(s, index)) {
    // dupAccept falls through and inserts at the place Find gave.
    if (fDuplicates == TDuplicates::dupIgnore)
      return index;
    if (fDuplicates == TDuplicates::dupError)
      throw EStringListError(QStringLiteral("String list does not allow duplicates"));
  }
  fItems.insert(fItems.begin() + index, Item{s, object});
  return index;
}

void TStringList::AddStrings(const QStringList& lines) {
  for (const QString& s : lines)
    Add(s);
}

void TStringList::InsertObject(qsizetype index, const QString& s, void* object) {
  if (fSorted)
    throw EStringListError(QStringLiteral("Operation not allowed on sorted list"));
  if (index < 0 || index > Count())
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
  fItems.insert(fItems.begin() + index, Item{s, object});
}

void TStringList::Delete(qsizetype index) {
  CheckListIndex(index, Count());
  fItems.erase(fItems.begin() + index);
}

void TStringList::Exchange(qsizetype a, qsizetype b) {
  CheckListIndex(a, Count());
  CheckListIndex(b, Count());
  std::swap(fItems[static_cast<size_t>(a)], fItems[static_cast<size_t>(b)]);
}

void TStringList::Move(qsizetype from, qsizetype to) {
  CheckListIndex(from, Count());
  CheckListIndex(to, Count());
  // The item is taken out before the erase, and to is then read against the shortened list, so the
  // item ends at index to: moving 0 to 2 in [a, b, c] gives [b, c, a].
  Item item = std::move(fItems[static_cast<size_t>(from)]);
  fItems.erase(fItems.begin() + from);
  fItems.insert(fItems.begin() + to, std::move(item));
}

int TStringList::CompareStrings(const QString& a, const QString& b) const {
  return a.compare(b, fCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

bool TStringList::Find(const QString& s, qsizetype& index) const {
  qsizetype lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const qsizetype mid = (lo + hi) / 2;
    const int c = CompareStrings(fItems[static_cast<size_t>(mid)].text, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // With dupAccept the search goes on leftwards and ends with lo on the first equal text;
        // otherwise lo = mid puts lo past hi, ending at the match just found.
        if (fDuplicates != TDuplicates::dupAccept)
          lo = mid;
      }
    }
  }
  // Without a match lo is the first item greater than s, the place where an insertion keeps the
  // order: 'b' in [a, c] gives 1.
  index = lo;
  return found;
}

qsizetype TStringList::IndexOf(const QString& s) const {
  if (fSorted) {
    qsizetype index;
    // A sorted list uses the binary search; an unsorted one is scanned in order and its first
    // equal text wins.
    return Find(s, index) ? index : -1;
  }
  for (qsizetype i = 0; i < Count(); ++i)
    if (CompareStrings(fItems[static_cast<size_t>(i)].text, s) == 0)
      return i;
  return -1;
}

qsizetype TStringList::IndexOfObject(const void* object) const {
  for (qsizetype i = 0; i < Count(); ++i)
    if (fItems[static_cast<size_t>(i)].object == object)
      return i;
  return -1;
}

QString TStringList::Names(qsizetype index) const {
  const QString& s = Strings(index);
  const qsizetype at = s.indexOf(fNameValueSeparator);
  // A line without the separator has no name, and ValueFromIndex gives it no value either.
  return at < 0 ? QString() : s.left(at);
}

QString TStringList::ValueFromIndex(qsizetype index) const {
  const QString& s = Strings(index);
  const qsizetype at = s.indexOf(fNameValueSeparator);
  return at < 0 ? QString() : s.mid(at + 1);
}

qsizetype TStringList::IndexOfName(const QString& name) const {
  for (qsizetype i = 0; i < Count(); ++i) {
    const QString& s = fItems[static_cast<size_t>(i)].text;
    const qsizetype at = s.indexOf(fNameValueSeparator);
    // Compares the name part in place under the list's own case rule, and only on lines that have
    // a separator.
    if (at >= 0 &&
        QStringView(s).left(at).compare(name, fCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

QString TStringList::Values(const QString& name) const {
  const qsizetype i = IndexOfName(name);
  return i < 0 ? QString() : ValueFromIndex(i);
}

void TStringList::SetValues(const QString& name, const QString& value) {
  const qsizetype i = IndexOfName(name);
  // An empty value removes the line found, or does nothing when there is none.
  if (value.isEmpty()) {
    if (i >= 0)
      Delete(i);
    return;
  }
  const QString line = name + fNameValueSeparator + value;
  // A new name goes through Add, so it lands at the sorted place and obeys the duplicate rule.
  if (i < 0)
    Add(line);
  else
    fItems[static_cast<size_t>(i)].text = line;
}

QString TStringList::Text() const {
  QString out;
  qsizetype size = 0;
  // Each line plus two units for CR LF, reserved up front so the appends below fit in one buffer.
  for (const Item& item : fItems)
    size += item.text.size() + 2;
  out.reserve(size);
  for (const Item& item : fItems) {
    out += item.text;
    out += QLatin1StringView("\r\n");
  }
  return out;
}

void TStringList::SetText(const QString& text) {
  fItems.clear();
  const qsizetype n = text.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c == u'\r' || c == u'\n') {
      Add(text.mid(start, i - start));
      // CR LF is one break, and a lone CR or LF is one too, so 'a\r\nb\rc' gives three lines.
      if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
        ++i;
      start = i + 1;
    }
  }
  // A last line without a break is added, while a text ending in a break adds no empty line, so on
  // an unsorted list SetText(Text()) gives the same lines back.
  if (start < n)
    Add(text.mid(start));
}

QStringList TStringList::ToStringList() const {
  QStringList out;
  out.reserve(Count());
  for (const Item& item : fItems)
    out << item.text;
  return out;
}

void TStringList::SetSorted(bool value) {
  // Turning sorting on sorts first; turning it off keeps the current order.
  if (value == fSorted)
    return;
  if (value)
    Sort();
  fSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == fCaseSensitive)
    return;
  fCaseSensitive = value;
  // The order depends on the case rule, so a sorted list is sorted again under the new one.
  if (fSorted)
    Sort();
}

void TStringList::Sort() {
  // stable_sort keeps texts that compare equal in their former order.
  std::stable_sort(fItems.begin(), fItems.end(),
                   [this](const Item& a, const Item& b) { return CompareStrings(a.text, b.text) < 0; });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, qsizetype, qsizetype)>& compare) {
  // Sort an index permutation so the compare function sees the list as it was.
  std::vector<qsizetype> order(fItems.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = static_cast<qsizetype>(i);
  std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return compare(*this, a, b) < 0; });
  std::vector<Item> sorted;
  sorted.reserve(fItems.size());
  for (qsizetype i : order)
    sorted.push_back(std::move(fItems[static_cast<size_t>(i)]));
  fItems = std::move(sorted);
}

bool TStringList::operator==(const TStringList& other) const {
  // Only texts are compared, and with case, whatever the objects, the settings or the list's case
  // rule.
  if (Count() != other.Count())
    return false;
  for (qsizetype i = 0; i < Count(); ++i)
    if (fItems[static_cast<size_t>(i)].text != other.fItems[static_cast<size_t>(i)].text)
      return false;
  return true;
}
