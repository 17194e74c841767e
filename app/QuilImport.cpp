#include "QuilImport.h"

#include "ProjectPageRules.h"
#include "model/QuillonUnit.h"
#include "treefile/TreeFiler.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace {

constexpr qint64 kReadSize = qint64(1) << 20;

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

// The reason of a piece that does not read, its line ("... on line N", the reader's form) counted in the file:
// Lines more than in the piece.
QString ReasonInFile(const QString& Reason, qint64 Lines) {
  static const QRegularExpression line(QStringLiteral(" on line (\\d+)$"));
  const QRegularExpressionMatch match = line.match(Reason);
  if (!match.hasMatch())
    return Reason;
  return Reason.left(match.capturedStart(1)) + QString::number(match.captured(1).toLongLong() + Lines);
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
  fPieceLines = fFirst ? 0 : fLines - fHead.count('\n');
  if (!fFirst)
    Piece += fHead;
  fFirst = false;
  if (fCut >= fPieceSize) {
    Piece.append(fBuffer.data(), fCut);
    Piece += fRootEnd;
    fLines += std::count(fBuffer.begin(), fBuffer.begin() + fCut, '\n');
    fBuffer.erase(fBuffer.begin(), fBuffer.begin() + fCut);
    fBase += fCut;
    fScan -= fCut;
    fCut = 0;
    return true;
  }
  Piece.append(fBuffer.data(), static_cast<qsizetype>(fBuffer.size()));
  fBase += static_cast<qint64>(fBuffer.size());
  fLines += std::count(fBuffer.begin(), fBuffer.end(), '\n');
  fBuffer.clear();
  fScan = 0;
  fCut = 0;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The import

const QString TQuilImport::NoActivities = QStringLiteral(
    "It holds no node named as Quillon names the activities it exports (\"Activity[0]\", \"Activity[1]\" and so on).");

TQuilImport::TQuilImport(const QString& FileName, TQuillonProject& Selected, qsizetype PieceSize)
    : fFileName(FileName), fSelected(Selected), fPieceSize(PieceSize) {}

TQuilImport::~TQuilImport() = default;

qint64 TQuilImport::FileSize() const {
  return QFileInfo(fFileName).size();
}

TQuilRead TQuilImport::ForEachPiece(const TQuilStep& Step, const std::function<void(TTreeFilerNode&)>& Piece) {
  fReason.clear();
  QFile file(fFileName);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    fReason = file.errorString();
    return TQuilRead::qrUnreadable;
  }
  TTreeXMLPieces pieces(file, fPieceSize);
  // One buffer serves every piece.
  QByteArray bytes;
  while (pieces.Next(bytes)) {
    {
      TTreeFilerNode tree;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::ReadOnly);
      QString reason;
      if (!tree.LoadFromXML(buffer, false, &reason)) {
        fReason = ReasonInFile(reason, pieces.PieceLines());
        return TQuilRead::qrUnreadable;
      }
      Piece(tree);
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
  });
  if (read != TQuilRead::qrRead || found)
    return read;
  fReason = NoActivities;
  return TQuilRead::qrUnreadable;
}

TQuilRead TQuilImport::Read(bool NewProject, const TQuilStep& Step) {
  fRead.clear();
  fNewID.clear();
  fNewProject.reset();
  const std::unordered_set<int64_t> held = HeldIdentifiers(NewProject ? nullptr : &fSelected);
  if (NewProject)
    fNewProject = std::make_unique<TQuillonProject>(GetQuillon());
  TQuillonActivityReader reader(NewProject ? *fNewProject : fSelected);
  const TQuilRead result = ForEachPiece(Step, [&](TTreeFilerNode& Tree) {
    for (int i = 0; i < Tree.NodeCount(); ++i) {
      TTreeFilerNode& child = *Tree.GetNodeByIndex(i);
      fNewID.push_back(PrepareImportChild(child, held));
      fRead.push_back(reader.Read(child));
    }
  });
  if (result != TQuilRead::qrRead) {
    fRead.clear();
    fNewID.clear();
    fNewProject.reset();
  }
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
