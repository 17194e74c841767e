#pragma once

// The import of a ".quil" file (a project's activities in the tree file's XML form) a part at a time: the file is
// cut into pieces of whole elements, each loaded as a tree of its own, so that the memory an import takes follows
// the activities it reads, not the tree of the whole file. Nothing in the model changes until the file has been
// read through and the activities are applied in one step.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TQuillonActivity;
class TQuillonProject;
class TTreeFilerNode;

// The XML text of a tree file in pieces. Each piece is a document of its own: the file's declaration and root
// element around a run of the root's children, cut only between two children, so that the pieces' children in
// their order are the file's children. The first piece starts with the file's own first bytes and the last ends
// with its last; a file without a root element is one piece.
class TTreeXMLPieces {
public:
  explicit TTreeXMLPieces(QIODevice& Device, qsizetype PieceSize = 4 << 20);
  // The next piece; false after the last one (or when the device cannot be read further).
  bool Next(QByteArray& Piece);
  // The bytes of the device taken into pieces so far.
  qint64 Done() const { return fBase + fCut; }
  // The lines of the device before those of the last piece, less the lines its head adds: a line of the piece is
  // that many lines later in the device.
  qint64 PieceLines() const { return fPieceLines; }

private:
  // Reads on; false at the end of the device.
  bool ReadMore();
  // Scans the tags from fScan on; stops when a piece is ready or the buffer ends inside a tag.
  void Scan();

  QIODevice& fDevice;
  qsizetype fPieceSize;
  std::vector<char> fBuffer;  // the device's bytes from fBase on
  qint64 fBase = 0;
  qsizetype fScan = 0;    // the first byte not scanned yet
  qsizetype fCut = 0;     // the end of the last complete child of the root seen (0: none since fBase)
  QByteArray fHead;       // the declaration and the root's start tag, which begin every piece after the first
  QByteArray fRootEnd;    // the root's end tag
  int fDepth = 0;         // elements open at fScan
  qint64 fLines = 0;      // line breaks of the device's bytes taken into pieces
  qint64 fPieceLines = 0;
  bool fRootStarted = false;
  bool fEnd = false;      // the device has no more bytes
  bool fFirst = true;
};

// Asked with the bytes of the file read so far; false stops the reading.
using TQuilStep = std::function<bool(qint64 Done)>;

enum class TQuilRead { qrRead, qrUnreadable, qrStopped };

class TQuilImport {
public:
  // The import of FileName for the page's selected project, read in pieces of about PieceSize bytes.
  TQuilImport(const QString& FileName, TQuillonProject& Selected, qsizetype PieceSize = 4 << 20);
  ~TQuilImport();
  TQuilImport(const TQuilImport&) = delete;
  TQuilImport& operator=(const TQuilImport&) = delete;

  qint64 FileSize() const;
  // Whether the whole file loads and is an export of activities: it holds a child named as the export names them
  // ("Activity[i]"). Reads and keeps nothing.
  TQuilRead Check(const TQuilStep& Step);
  // Reads the activities, for a new project (NewProject, made outside the project list) or for the selected one
  // alike: every child of the file, whatever its name, in file order, as the data file's activities are read. An
  // activity whose identifier another project holds gets a new one (when applied), and none starts a timer.
  TQuilRead Read(bool NewProject, const TQuilStep& Step);
  // Why the last Check or Read found the file unreadable: the system's or the reader's reason (with its line in the
  // file), or NoActivities.
  const QString& Reason() const { return fReason; }
  static const QString NoActivities;
  // Puts what Read read into the model: the new project joins the list with its activities, named like the
  // selected project with " (imported)" and taking its colour, picture and archive state; or the activities merge
  // into the selected project by identifier (known ones take the read values, the others are added). Returns the
  // project that received them.
  TQuillonProject* Apply();

private:
  // Loads the file a piece at a time and hands each piece's tree to Piece.
  TQuilRead ForEachPiece(const TQuilStep& Step, const std::function<void(TTreeFilerNode&)>& Piece);

  QString fFileName;
  TQuillonProject& fSelected;
  qsizetype fPieceSize;
  std::unique_ptr<TQuillonProject> fNewProject;
  // The activities read, in the order they are applied, with whether each needs a new identifier.
  std::vector<std::unique_ptr<TQuillonActivity>> fRead;
  std::vector<bool> fNewID;
  QString fReason;
};
