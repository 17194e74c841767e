#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// A list of texts, each with an object pointer it does not own, with Name=Value access and an optional
// sorted mode. Comparison ignores case unless CaseSensitive is set.
class TStringList {
public:
  TStringList() = default;
  explicit TStringList(const QStringList& lines);

  qsizetype Count() const { return static_cast<qsizetype>(fItems.size()); }
  bool IsEmpty() const { return fItems.empty(); }
  const QString& Strings(qsizetype index) const;
  void SetStrings(qsizetype index, const QString& s);
  const QString& operator[](qsizetype index) const { return Strings(index); }
  void* Objects(qsizetype index) const;
  void SetObjects(qsizetype index, void* object);

  // Appends (or, when sorted, inserts at the sorted place) and returns the index; with dupIgnore an existing
  // equal text is not added again and its index is returned; dupError raises EStringListError.
  qsizetype Add(const QString& s) { return AddObject(s, nullptr); }
  qsizetype AddObject(const QString& s, void* object);
  void AddStrings(const QStringList& lines);
  void Insert(qsizetype index, const QString& s) { InsertObject(index, s, nullptr); }
  void InsertObject(qsizetype index, const QString& s, void* object);  // refused on a sorted list
  void Delete(qsizetype index);
  void Clear() { fItems.clear(); }
  void Exchange(qsizetype a, qsizetype b);
  void Move(qsizetype from, qsizetype to);

  qsizetype IndexOf(const QString& s) const;
  qsizetype IndexOfObject(const void* object) const;
  // Binary search of a sorted list: true when found; index is the match or the insertion point.
  bool Find(const QString& s, qsizetype& index) const;

  // Name=Value lines: the name is the text before the first NameValueSeparator.
  QString Names(qsizetype index) const;
  QString ValueFromIndex(qsizetype index) const;
  qsizetype IndexOfName(const QString& name) const;
  QString Values(const QString& name) const;
  void SetValues(const QString& name, const QString& value);  // an empty value deletes the line

  // Every line followed by CR LF; setting splits at CR LF, LF and CR.
  QString Text() const;
  void SetText(const QString& text);
  QStringList ToStringList() const;

  bool Sorted() const { return fSorted; }
  void SetSorted(bool value);
  TDuplicates Duplicates() const { return fDuplicates; }
  void SetDuplicates(TDuplicates value) { fDuplicates = value; }
  bool CaseSensitive() const { return fCaseSensitive; }
  void SetCaseSensitive(bool value);
  QChar NameValueSeparator() const { return fNameValueSeparator; }
  void SetNameValueSeparator(QChar c) { fNameValueSeparator = c; }

  void Sort();
  void CustomSort(const std::function<int(const TStringList&, qsizetype, qsizetype)>& compare);
  int CompareStrings(const QString& a, const QString& b) const;

  bool operator==(const TStringList& other) const;

private:
  struct Item {
    QString text;
    void* object = nullptr;
  };
  std::vector<Item> fItems;
  bool fSorted = false;
  bool fCaseSensitive = false;
  TDuplicates fDuplicates = TDuplicates::dupIgnore;
  QChar fNameValueSeparator = u'=';
};
