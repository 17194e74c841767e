#include "QuilImport.h"

#include "ProjectPageRules.h"
#include "model/QuillonUnit.h"
#include "treefile/TreeFiler.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_set>

namespace {

constexpr qint64 kReadSize = qint64(1) << 20;

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

// The number of a child named "name[i]"; -1 for another name.
int IndexOfChild(const TTreeFilerNode& Child) {
  const QString& name = Child.Name();
  const qsizetype open = name.lastIndexOf(u'[');
  if (open < 0 || !name.endsWith(u']'))
    return -1;
  bool ok = false;
  const int index = QStringView(name).mid(open + 1, name.size() - open - 2).toInt(&ok);
  return ok ? index : -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Pieces

TTreeXMLPieces::TTreeXMLPieces(QIODevice& Device, qsizetype PieceSize) : fDevice(Device), fPieceSize(PieceSize) {}

bool TTreeXMLPieces::ReadMore() {
  if (fEnd)
    return false;
  // The buffer keeps its room from piece to piece: no new block per read.
  const size_t size = fBuffer.size();
  fBuffer.resize(size + kReadSize);
  const qint64 read = fDevice.read(fBuffer.data() + size, kReadSize);
  fBuffer.resize(size + static_cast<size_t>(std::max<qint64>(read, 0)));
  if (read <= 0)
    fEnd = true;
  return read > 0;
}

// The tags as the tree file's reader takes them: a tag runs from "<" to the first ">"; "<?xml" and "<!--" tags
// open nothing, "</..." closes an element, a tag ending in "/>" is a whole element, any other opens one (the
// first the root). Text runs up to the next "<".
void TTreeXMLPieces::Scan() {
  const char* const data = fBuffer.data();
  const char* const end = data + fBuffer.size();
  const char* p = data + fScan;
  // An empty buffer has no data pointer, which memchr must not be given even for no bytes.
  while (fCut < fPieceSize && p < end) {
    const auto* open = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
    if (!open) {
      p = end;
      break;
    }
    const auto* close = static_cast<const char*>(std::memchr(open + 1, '>', static_cast<size_t>(end - open - 1)));
    if (!close) {
      p = open;
      break;
    }
    p = close + 1;
    const QByteArrayView tag(open, p - open);
    const char second = tag.size() > 1 ? tag[1] : '\0';
    if (second == '?' && tag.startsWith("<?xml")) {
      if (!fRootStarted && fHead.isEmpty())
        fHead = tag.toByteArray();
      continue;
    }
    if (second == '!' && tag.startsWith("<!--"))
      continue;
    const bool whole = tag.size() >= 3 && close[-1] == '/';
    if (whole || second == '/') {
      if (!whole && fDepth > 0)
        --fDepth;
      if (fDepth == 1)
        fCut = p - data;
      continue;
    }
    if (fRootStarted) {
      ++fDepth;
      continue;
    }
    // The root: its name runs up to the first blank, else up to the first "/", else up to the ">".
    fRootStarted = true;
    fDepth = 1;
    fHead += tag;
    qsizetype nameEnd = 1;
    while (nameEnd < tag.size() - 1 && !IsBlank(tag[nameEnd]))
      ++nameEnd;
    QByteArrayView name = tag.sliced(1, nameEnd - 1);
    if (nameEnd == tag.size() - 1 && name.contains('/'))
      name = name.first(name.indexOf('/'));
    fRootEnd = "</" + name.toByteArray() + ">";
  }
  fScan = p - data;
}

bool TTreeXMLPieces::Next(QByteArray& Piece) {
  if (fEnd && fBuffer.empty() && !fFirst)
    return false;
  Scan();
  while (fCut < fPieceSize && ReadMore())
    Scan();
  // The piece is written into Piece's own room, so that a caller that keeps it gets no new block per piece.
  Piece.resize(0);
  if (!fFirst)
    Piece += fHead;
  fFirst = false;
  if (fCut >= fPieceSize) {
    Piece.append(fBuffer.data(), fCut);
    Piece += fRootEnd;
    fBuffer.erase(fBuffer.begin(), fBuffer.begin() + fCut);
    fBase += fCut;
    fScan -= fCut;
    fCut = 0;
    return true;
  }
  Piece.append(fBuffer.data(), static_cast<qsizetype>(fBuffer.size()));
  fBase += static_cast<qint64>(fBuffer.size());
  fBuffer.clear();
  fScan = 0;
  fCut = 0;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The import

TQuilImport::TQuilImport(const QString& FileName, TQuillonProject& Selected, qsizetype PieceSize)
    : fFileName(FileName), fSelected(Selected), fPieceSize(PieceSize) {}

TQuilImport::~TQuilImport() = default;

qint64 TQuilImport::FileSize() const {
  return QFileInfo(fFileName).size();
}

TQuilRead TQuilImport::ForEachPiece(const TQuilStep& Step, const std::function<bool(TTreeFilerNode&)>& Piece) {
  QFile file(fFileName);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    return TQuilRead::qrUnreadable;
  TTreeXMLPieces pieces(file, fPieceSize);
  // One buffer serves every piece.
  QByteArray bytes;
  while (pieces.Next(bytes)) {
    {
      TTreeFilerNode tree;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::ReadOnly);
      if (!tree.LoadFromXML(buffer, false) || !Piece(tree))
        return TQuilRead::qrUnreadable;
    }
    if (Step && !Step(pieces.Done()))
      return TQuilRead::qrStopped;
  }
  return TQuilRead::qrRead;
}

TQuilRead TQuilImport::Check(const TQuilStep& Step) {
  bool found = false;
  const TQuilRead read = ForEachPiece(Step, [&](TTreeFilerNode& Tree) {
    found = found || !Tree.GetIndexedNodes(QStringLiteral("Activity")).empty();
    return true;
  });
  return read == TQuilRead::qrRead && !found ? TQuilRead::qrUnreadable : read;
}

TQuilRead TQuilImport::Read(bool NewProject, const TQuilStep& Step) {
  fRead.clear();
  fNewID.clear();
  fNewProject.reset();
  const std::unordered_set<int64_t> held = HeldIdentifiers(NewProject ? nullptr : &fSelected);
  if (NewProject)
    fNewProject = std::make_unique<TQuillonProject>(GetQuillon());
  TQuillonActivityReader reader(NewProject ? *fNewProject : fSelected);
  const auto read = [&](TTreeFilerNode& Child) {
    fNewID.push_back(PrepareImportChild(Child, held));
    fRead.push_back(reader.Read(Child));
  };
  std::vector<int> indexes;  // of the children "Activity[i]"
  bool ordered = true;
  const TQuilRead result = ForEachPiece(Step, [&](TTreeFilerNode& Tree) {
    if (NewProject) {
      for (int i = 0; i < Tree.NodeCount(); ++i)
        read(*Tree.GetNodeByIndex(i));
      return true;
    }
    for (TTreeFilerNode* child : Tree.GetIndexedNodes(QStringLiteral("Activity"))) {
      const int index = IndexOfChild(*child);
      ordered = ordered && (indexes.empty() || indexes.back() < index);
      indexes.push_back(index);
      read(*child);
    }
    return true;
  });
  if (result != TQuilRead::qrRead) {
    fRead.clear();
    fNewID.clear();
    fNewProject.reset();
    return result;
  }
  if (ordered)
    return result;
  // Children of one file are in the order of their numbers, and of two with one number the later one counts.
  std::vector<size_t> order(fRead.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return indexes[a] < indexes[b]; });
  std::vector<std::unique_ptr<TQuillonActivity>> kept;
  std::vector<bool> keptNewID;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k + 1 < order.size() && indexes[order[k + 1]] == indexes[order[k]])
      continue;
    kept.push_back(std::move(fRead[order[k]]));
    keptNewID.push_back(fNewID[order[k]]);
  }
  fRead = std::move(kept);
  fNewID = std::move(keptNewID);
  return result;
}

TQuillonProject* TQuilImport::Apply() {
  TQuillon* quillon = GetQuillon();
  for (size_t i = 0; i < fRead.size(); ++i)
    if (fNewID[i])
      fRead[i]->SetID(quillon->GenerateID());
  fNewID.clear();
  if (!fNewProject) {
    fSelected.Activities().Merge(std::move(fRead));
    fRead.clear();
    return &fSelected;
  }
  TQuillonProject* imported = quillon->Projects().Add(std::move(fNewProject));
  imported->SetUniqueName(fSelected.Name() + QStringLiteral(" (imported)"));
  imported->SetColor(fSelected.Color());
  imported->SetImageName(fSelected.ImageName());
  imported->SetArchived(fSelected.Archived());
  for (std::unique_ptr<TQuillonActivity>& activity : fRead)
    imported->Activities().Add(activity.release());
  fRead.clear();
  return imported;
}
