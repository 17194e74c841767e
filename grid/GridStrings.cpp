/*
 * Implements the shared behaviour of TStrings on top of the access, insertion and deletion that
 * derived lists supply. Add, AddObject and InsertObject build on Insert and SetObjects, while
 * Exchange, Move and the Assign overloads wrap several calls in one TStringsBatch. fUpdateCount
 * nests batches so that SetUpdateState fires only on the outermost begin and end.
 */
#include "GridStrings.h"

#include "base/StringList.h"

int32_t TStrings::Add(const QString& S) {
  // Inserting at Count appends, so the returned index is the new item's position.
  const int32_t index = Count();
  Insert(index, S);
  return index;
}

int32_t TStrings::AddObject(const QString& S, void* AObject) {
  const int32_t index = Add(S);
  // The object is set after the text because the item must exist at index before SetObjects can
  // reach it.
  SetObjects(index, AObject);
  return index;
}

void TStrings::InsertObject(int32_t Index, const QString& S, void* AObject) {
  Insert(Index, S);
  SetObjects(Index, AObject);
}

void TStrings::Exchange(int32_t Index1, int32_t Index2) {
  TStringsBatch batch(*this);
  // Item 1 is copied out before it is overwritten, or both items would end up with item 2's
  // content.
  const QString text = Strings(Index1);
  void* object = Objects(Index1);
  SetStrings(Index1, Strings(Index2));
  SetObjects(Index1, Objects(Index2));
  SetStrings(Index2, text);
  SetObjects(Index2, object);
}

void TStrings::Move(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex)
    return;
  TStringsBatch batch(*this);
  const QString text = Strings(CurIndex);
  void* object = Objects(CurIndex);
  // After the delete the later items shift down, so NewIndex counts positions in the shortened
  // list: for a, b, c, Move(0, 2) gives b, c, a.
  Delete(CurIndex);
  InsertObject(NewIndex, text, object);
}

void TStrings::Assign(const TStrings& Source) {
  TStringsBatch batch(*this);
  Clear();
  for (int32_t i = 0; i < Source.Count(); ++i)
    AddObject(Source.Strings(i), Source.Objects(i));
}

void TStrings::Assign(const TStringList& Source) {
  TStringsBatch batch(*this);
  Clear();
  for (qsizetype i = 0; i < Source.Count(); ++i)
    AddObject(Source.Strings(i), Source.Objects(i));
}

void TStrings::BeginUpdate() {
  // Only the outermost BeginUpdate and the matching outermost EndUpdate reach SetUpdateState;
  // inner pairs just count.
  if (fUpdateCount++ == 0)
    SetUpdateState(true);
}

void TStrings::EndUpdate() {
  if (--fUpdateCount == 0)
    SetUpdateState(false);
}

QStringList TStrings::ToStringList() const {
  QStringList result;
  for (int32_t i = 0; i < Count(); ++i)
    result.append(Strings(i));
  return result;
}

// The base list does nothing when a batch starts or ends.
void TStrings::SetUpdateState(bool) {}
