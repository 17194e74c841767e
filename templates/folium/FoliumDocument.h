#pragma once

// The document Folium lays out, kept as its text came (compressed, in blocks) with where its items and their rows
// lie in it; an item and a few of its rows at a time are read back into small trees as the pages need them. A
// report of millions of rows so costs about its compressed text, and the text may come in pieces.

#include "treefile/TreeFiler.h"

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <memory>
#include <vector>

class TFoliumDocument {
public:
  // The next piece of the text: one byte per UTF-16 unit (the low byte), up to the terminating zero.
  void Add(const char16_t* Text);
  void Add(QByteArrayView Bytes);
  // No further piece comes.
  void Finish();

  // The highest index of the children "Items[i]" of the root + 1.
  int ItemCount() const { return static_cast<int>(fItemAt.size()); }
  // The item "Items[Index]" without its "Row[k]" children (nullptr for a gap in the numbering); it stays valid
  // until another item is asked for.
  TTreeFilerNode* Item(int Index);
  // Of the item asked for last: the highest index of its rows + 1, and row "Row[Index]" (nullptr for a gap), valid
  // until the next call of Row or Item.
  int RowCount() const { return static_cast<int>(fRowAt.size()); }
  TTreeFilerNode* Row(int Index);

private:
  struct TBlock {
    int64_t Start = 0;
    QByteArray Compressed;
  };
  struct TItemPlace {
    int64_t Start = 0;
    int64_t End = 0;
    uint32_t FirstRow = 0;
    uint32_t Rows = 0;
    bool BlankBetweenRows = true;  // only blanks stand between its rows: its element without them is read fast
  };
  struct TRowPlace {
    int64_t Start = 0;
    int32_t Length = 0;
    int32_t Index = 0;
  };

  void Scan();
  void Tag(qsizetype Begin, qsizetype End);
  void CloseBlock(qsizetype Size);
  // The text from Begin to End (offsets in the whole text) appended to Out.
  void Read(int64_t Begin, int64_t End, QByteArray& Out);
  const QByteArray& Block(size_t Index);
  // The elements in Text as the children of a root, read as the tree file reads its XML form.
  std::unique_ptr<TTreeFilerNode> Parse(const QByteArray& Elements) const;

  // The text not yet compressed, from the offset OpenStart of the whole text; Scanned of its bytes are scanned.
  QByteArray fOpen;
  int64_t fOpenStart = 0;
  qsizetype fScanned = 0;
  int fDepth = 0;
  int fItem = -1;  // the item whose element is open
  int fRow = -1;   // the row whose element is open
  bool fBlankSinceRow = true;  // only blanks stood in the open item since its last row ended
  bool fFinished = false;
  QByteArray fDeclaration;
  std::vector<TBlock> fBlocks;
  std::vector<TItemPlace> fItems;
  std::vector<TRowPlace> fRows;
  std::vector<int32_t> fItemAt;  // by item index: its place in fItems, -1 for none

  // The block read last, the item asked for last, its rows by index and the batch of rows read last.
  size_t fBlockIndex = SIZE_MAX;
  QByteArray fBlockText;
  int fCurrentItem = -1;
  std::unique_ptr<TTreeFilerNode> fItemTree;
  TTreeFilerNode* fItemNode = nullptr;
  std::vector<int32_t> fRowAt;  // by row index: its place among the item's rows, -1 for none
  int fBatch = -1;
  std::unique_ptr<TTreeFilerNode> fBatchTree;
};
