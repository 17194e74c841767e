#include "FoliumDocument.h"

#include <QBuffer>
#include <algorithm>
#include <charconv>
#include <string>

namespace {

// Bytes of text compressed together; a block is read back whole when a part of it is needed.
constexpr qsizetype BlockBytes = 1 << 20;
// Rows read back into one tree at a time.
constexpr int RowsPerBatch = 256;

// Indexes beyond this are not taken: no document of the page limit's pages holds that many rows, and a damaged
// one must not make the lists by index huge.
constexpr int32_t MaxIndex = 1 << 24;

// The index of an element named Name[index] by its start tag (`<NODE Name="Row[12]"`), -1 for any other.
int32_t IndexedName(QByteArrayView Tag, QByteArrayView Name) {
  const qsizetype at = Tag.indexOf(QByteArrayView(" Name=\""));
  if (at < 0)
    return -1;
  QByteArrayView value = Tag.sliced(at + 7);
  const qsizetype quote = value.indexOf('"');
  if (quote < 0)
    return -1;
  value = value.first(quote);
  if (!value.startsWith(Name) || value.size() < Name.size() + 3 || value[Name.size()] != '[' || !value.endsWith(']'))
    return -1;
  const QByteArrayView digits = value.sliced(Name.size() + 1, value.size() - Name.size() - 2);
  int32_t index = -1;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (error != std::errc() || end != digits.data() + digits.size() || index < 0 || index > MaxIndex)
    return -1;
  return index;
}

// Whether Text holds only the blanks XML allows between elements.
bool Blank(QByteArrayView Text) {
  return std::all_of(Text.begin(), Text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace

void TFoliumDocument::Add(const char16_t* Text) {
  if (!Text)
    return;
  const size_t length = std::char_traits<char16_t>::length(Text);
  // In slices, so that a whole document given at once is never held twice.
  constexpr size_t Slice = 1 << 16;
  QByteArray bytes;
  for (size_t from = 0; from < length; from += Slice) {
    const size_t count = std::min(Slice, length - from);
    bytes.resize(static_cast<qsizetype>(count));
    for (size_t i = 0; i < count; ++i)
      bytes[static_cast<qsizetype>(i)] = static_cast<char>(Text[from + i] & 0xFF);
    Add(bytes);
  }
}

void TFoliumDocument::Add(QByteArrayView Bytes) {
  if (fFinished)
    return;
  fOpen.append(Bytes.data(), Bytes.size());
  Scan();
  if (fScanned >= BlockBytes)
    CloseBlock(fScanned);
}

void TFoliumDocument::Finish() {
  if (fFinished)
    return;
  fFinished = true;
  CloseBlock(fOpen.size());
  fOpen = QByteArray();
}

// Walks the tags of the text not scanned yet: the elements two levels down (the items) and three levels down in
// an item (its rows) are noted with their places. A tag not complete yet waits for the next piece.
void TFoliumDocument::Scan() {
  const char* text = fOpen.constData();
  const qsizetype size = fOpen.size();
  while (fScanned < size) {
    if (text[fScanned] != '<') {
      qsizetype next = fOpen.indexOf('<', fScanned);
      if (next < 0)
        next = size;
      if (fDepth == 2 && fItem >= 0 && !Blank(QByteArrayView(text + fScanned, next - fScanned)))
        fBlankSinceRow = false;
      fScanned = next;
      continue;
    }
    qsizetype end = -1;
    if (size - fScanned < 4) {
      // Too short to tell a comment from a tag.
      if (QByteArrayView("<!--").startsWith(QByteArrayView(text + fScanned, size - fScanned)))
        return;
    }
    if (QByteArrayView(text + fScanned, size - fScanned).startsWith("<!--")) {
      end = fOpen.indexOf("-->", fScanned + 4);
      if (end >= 0)
        end += 3;
    } else {
      end = fOpen.indexOf('>', fScanned + 1);
      if (end >= 0)
        end += 1;
    }
    if (end < 0)
      return;
    Tag(fScanned, end);
    fScanned = end;
  }
}

void TFoliumDocument::Tag(qsizetype Begin, qsizetype End) {
  const QByteArrayView tag(fOpen.constData() + Begin, End - Begin);
  const int64_t start = fOpenStart + Begin;
  const int64_t end = fOpenStart + End;
  // Anything but a row or a blank directly in an item is kept when the item is read.
  const bool inItem = fDepth == 2 && fItem >= 0;
  if (tag.startsWith("<?")) {
    if (fDepth == 0 && fDeclaration.isEmpty())
      fDeclaration = tag.toByteArray();
    fBlankSinceRow = fBlankSinceRow && !inItem;
    return;
  }
  if (tag.startsWith("<!")) {
    fBlankSinceRow = fBlankSinceRow && !inItem;
    return;
  }
  if (tag.startsWith("</")) {
    if (fDepth == 3 && fRow >= 0) {
      fRows[static_cast<size_t>(fRow)].Length = static_cast<int32_t>(end - fRows[static_cast<size_t>(fRow)].Start);
      fRow = -1;
      fBlankSinceRow = true;
    } else if (fDepth == 2 && fItem >= 0) {
      fItems[static_cast<size_t>(fItem)].End = end;
      fItem = -1;
    }
    fDepth = std::max(fDepth - 1, 0);
    return;
  }
  const bool empty = tag.endsWith("/>");
  const int level = fDepth + 1;
  if (!empty)
    fDepth = level;
  if (level == 2) {
    const int32_t index = IndexedName(tag, "Items");
    if (index < 0)
      return;
    if (static_cast<size_t>(index) >= fItemAt.size())
      fItemAt.resize(static_cast<size_t>(index) + 1, -1);
    fItemAt[static_cast<size_t>(index)] = static_cast<int32_t>(fItems.size());
    fItems.push_back({start, end, static_cast<uint32_t>(fRows.size()), 0});
    if (!empty)
      fItem = static_cast<int>(fItems.size()) - 1;
  } else if (level == 3 && fItem >= 0) {
    const int32_t index = IndexedName(tag, "Row");
    if (index < 0) {
      fBlankSinceRow = false;
      return;
    }
    TItemPlace& item = fItems[static_cast<size_t>(fItem)];
    if (item.Rows > 0 && !fBlankSinceRow)
      item.BlankBetweenRows = false;
    fRows.push_back({start, static_cast<int32_t>(end - start), index});
    ++item.Rows;
    if (!empty)
      fRow = static_cast<int>(fRows.size()) - 1;
    else
      fBlankSinceRow = true;
  }
}

void TFoliumDocument::CloseBlock(qsizetype Size) {
  if (Size <= 0)
    return;
  fBlocks.push_back({fOpenStart, qCompress(reinterpret_cast<const uchar*>(fOpen.constData()), Size, 1)});
  // Without the room the compression took.
  fBlocks.back().Compressed.squeeze();
  fOpen.remove(0, Size);
  fOpenStart += Size;
  fScanned = std::max<qsizetype>(fScanned - Size, 0);
}

const QByteArray& TFoliumDocument::Block(size_t Index) {
  if (fBlockIndex != Index) {
    fBlockText = qUncompress(fBlocks[Index].Compressed);
    fBlockIndex = Index;
  }
  return fBlockText;
}

void TFoliumDocument::Read(int64_t Begin, int64_t End, QByteArray& Out) {
  if (End <= Begin || fBlocks.empty())
    return;
  auto block = std::upper_bound(fBlocks.begin(), fBlocks.end(), Begin,
                                [](int64_t at, const TBlock& b) { return at < b.Start; });
  size_t index = static_cast<size_t>(std::max<std::ptrdiff_t>(block - fBlocks.begin() - 1, 0));
  for (int64_t at = Begin; at < End && index < fBlocks.size(); ++index) {
    const QByteArray& text = Block(index);
    const int64_t from = at - fBlocks[index].Start;
    const int64_t to = std::min<int64_t>(End - fBlocks[index].Start, text.size());
    if (from < to)
      Out.append(text.constData() + from, static_cast<qsizetype>(to - from));
    at = fBlocks[index].Start + to;
  }
}

std::unique_ptr<TTreeFilerNode> TFoliumDocument::Parse(const QByteArray& Elements) const {
  QByteArray text;
  text.reserve(fDeclaration.size() + Elements.size() + 20);
  text += fDeclaration;
  text += "\r\n<NODE>\r\n";
  text += Elements;
  text += "</NODE>\r\n";
  auto tree = std::make_unique<TTreeFilerNode>();
  QBuffer buffer(&text);
  buffer.open(QIODevice::ReadOnly);
  if (!tree->LoadFromXML(buffer, false))
    tree->RemoveChilds();
  return tree;
}

TTreeFilerNode* TFoliumDocument::Item(int Index) {
  Finish();
  if (Index == fCurrentItem)
    return fItemNode;
  fCurrentItem = Index;
  fItemTree.reset();
  fItemNode = nullptr;
  fRowAt.clear();
  fBatch = -1;
  fBatchTree.reset();
  if (Index < 0 || Index >= ItemCount() || fItemAt[static_cast<size_t>(Index)] < 0)
    return nullptr;
  const TItemPlace& item = fItems[static_cast<size_t>(fItemAt[static_cast<size_t>(Index)])];
  // The item's element without its rows; blanks between rows are not read (a long table's text would be read
  // whole for them).
  QByteArray head;
  int64_t at = item.Start;
  for (uint32_t r = 0; r < item.Rows; ++r) {
    const TRowPlace& row = fRows[item.FirstRow + r];
    if (r == 0 || !item.BlankBetweenRows)
      Read(at, row.Start, head);
    at = row.Start + row.Length;
    if (static_cast<size_t>(row.Index) >= fRowAt.size())
      fRowAt.resize(static_cast<size_t>(row.Index) + 1, -1);
    fRowAt[static_cast<size_t>(row.Index)] = static_cast<int32_t>(r);
  }
  Read(at, item.End, head);
  fItemTree = Parse(head);
  fItemNode = fItemTree->NodeCount() > 0 ? fItemTree->GetNodeByIndex(0) : nullptr;
  return fItemNode;
}

TTreeFilerNode* TFoliumDocument::Row(int Index) {
  if (fCurrentItem < 0 || Index < 0 || Index >= RowCount() || fRowAt[static_cast<size_t>(Index)] < 0)
    return nullptr;
  const TItemPlace& item = fItems[static_cast<size_t>(fItemAt[static_cast<size_t>(fCurrentItem)])];
  const int place = fRowAt[static_cast<size_t>(Index)];
  const int batch = place / RowsPerBatch;
  if (batch != fBatch) {
    fBatch = batch;
    QByteArray rows;
    const uint32_t first = static_cast<uint32_t>(batch * RowsPerBatch);
    const uint32_t last = std::min<uint32_t>(first + RowsPerBatch, item.Rows);
    for (uint32_t r = first; r < last; ++r) {
      const TRowPlace& row = fRows[item.FirstRow + r];
      Read(row.Start, row.Start + row.Length, rows);
    }
    fBatchTree = Parse(rows);
  }
  const int child = place - batch * RowsPerBatch;
  return child < fBatchTree->NodeCount() ? fBatchTree->GetNodeByIndex(child) : nullptr;
}
