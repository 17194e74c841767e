#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

class TStringList;

// The string-list interface the grid's row lists and row and column views share: texts with an object
// pointer each (not owned), and batch updates. Derived lists supply access, insertion and deletion.
class TStrings {
public:
  virtual ~TStrings() = default;

  virtual int32_t Count() const = 0;
  virtual QString Strings(int32_t Index) const = 0;
  virtual void SetStrings(int32_t Index, const QString& S) = 0;
  virtual void* Objects(int32_t Index) const = 0;
  virtual void SetObjects(int32_t Index, void* AObject) = 0;

  // Inserts at the end and returns the index.
  virtual int32_t Add(const QString& S);
  int32_t AddObject(const QString& S, void* AObject);
  virtual void Insert(int32_t Index, const QString& S) = 0;
  void InsertObject(int32_t Index, const QString& S, void* AObject);
  virtual void Delete(int32_t Index) = 0;
  virtual void Clear() = 0;
  // Swaps text and object of two items.
  virtual void Exchange(int32_t Index1, int32_t Index2);
  // Reads text and object of CurIndex, deletes it and inserts them at NewIndex, in one batch.
  virtual void Move(int32_t CurIndex, int32_t NewIndex);
  // Replaces the content by the source's texts and objects, in one batch.
  virtual void Assign(const TStrings& Source);
  virtual void Assign(const TStringList& Source);

  // Nested batches: SetUpdateState(true) at the first BeginUpdate, SetUpdateState(false) at the last EndUpdate.
  void BeginUpdate();
  void EndUpdate();

  QStringList ToStringList() const;

protected:
  virtual void SetUpdateState(bool Updating);

private:
  int32_t fUpdateCount = 0;
};

// BeginUpdate for its lifetime, so that a failing operation still ends the batch.
class TStringsBatch {
public:
  explicit TStringsBatch(TStrings& strings) : fStrings(strings) { fStrings.BeginUpdate(); }
  ~TStringsBatch() { fStrings.EndUpdate(); }
  TStringsBatch(const TStringsBatch&) = delete;
  TStringsBatch& operator=(const TStringsBatch&) = delete;

private:
  TStrings& fStrings;
};
