#pragma once

// The print preview's PDF files: how their writer is set up, their document information, and the drawing of a
// long document's recorded pages on several threads at once, in parts that are joined into one file.

#include "QuillonPrintPdfJoin.h"
#include "QuillonPrintTemplates.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QIODevice;
class QPdfWriter;

// A4 without margins, "Quillon" as the creator, XMP metadata naming the author and the creating program.
void SetUpPdfWriter(QPdfWriter& Writer);
// The page and its printable part within margins of 5% of the page's width, in the writer's device units.
void PdfPageRects(const QPdfWriter& Writer, QRect& PageRect, QRect& PrintRect);
// The entries of the document information dictionary: author, creator, producer and creation date.
QByteArray PdfDocumentInformation();

// When a PDF is drawn on several threads: with at least two threads (Threads; 0: the machine's cores, at most 8),
// for documents of at least MinPages pages, in parts of PagesPerPart pages (0: chosen by the page count and the
// threads), while the recorded pages that wait for a thread hold at most MaxWaitingBytes. Tests change them.
struct TParallelPdf {
  int MinPages = 200;
  int Threads = 0;
  int PagesPerPart = 0;
  qint64 MaxWaitingBytes = 32 << 20;
};
TParallelPdf& ParallelPdf();
// The threads a PDF is drawn on, and the pages of each part for a document of about Pages pages.
int ParallelPdfThreads();
int ParallelPdfPagesPerPart(int Pages, int Threads);

// Removes the parts folders that processes which no longer run left in Folder (empty: the temporary folder): the
// folders of this user named "quillon-pdf-<pid>-XXXXXX" whose process is gone.
void RemoveStalePdfPartsFolders(const QString& Folder = {});

// Draws recorded pages as PDF on worker threads (named "quillon-pdf"). Each part, a run of PagesPerPart
// consecutive pages, is drawn into a file of its own in a folder "quillon-pdf-<pid>-XXXXXX" of the temporary folder
// by the first thread free; the threads take the pages as they come in. Without such a folder Error says why from
// the start and no page is kept.
class TPdfPartsWriter {
public:
  // Pages are drawn at Scale with fonts that fall back to FallBackFont.
  TPdfPartsWriter(int Threads, int PagesPerPart, double Scale, const QString& FallBackFont);
  // Stops the drawing; the parts and their folder are removed.
  ~TPdfPartsWriter();
  TPdfPartsWriter(const TPdfPartsWriter&) = delete;
  TPdfPartsWriter& operator=(const TPdfPartsWriter&) = delete;

  // The next page of the document (the pages come in order, from one thread). Waits while the pages that have
  // come and are not drawn yet hold more than ParallelPdf().MaxWaitingBytes, asking Going, when given, every few
  // milliseconds meanwhile (the caller's windows answer in it). False, with the page dropped, when Going said stop
  // or the drawing failed.
  bool AddPage(TTemplateCommands Page, const std::function<bool()>& Going = {});
  // No further page comes.
  void Finish();
  int DrawnPages() const { return fDrawn.load(); }
  // The parts whose file is complete.
  int DrawnParts() const { return fDrawnParts.load(); }
  // Waits at most Ms milliseconds for the drawing to end (every page drawn after Finish, or a part failed).
  bool Wait(int Ms);
  // Why a part could not be drawn ("" when none failed).
  QString Error() const;
  // The parts in page order as one PDF (once Wait said the drawing ended; Going is asked between parts; Progress,
  // when given, follows the join).
  TPdfJoin Join(QIODevice& Target, QString& Why, const std::function<bool()>& Going = {},
                TPdfJoinProgress* Progress = nullptr);

private:
  void Work();
  // Waits for the threads to end (once the drawing ended or stops).
  void EndThreads();
  // Draws part Part (its pages from First on); false when it stopped or failed.
  bool DrawPart(int Part, int First);
  // The page when it has come (false when it will not come or the drawing stops).
  bool TakePage(int Index, TTemplateCommands& Page);
  void Fail(const QString& Why);

  QString fError;
  std::unique_ptr<QTemporaryDir> fFolder;
  const int fPagesPerPart;
  const qint64 fMaxWaitingBytes = ParallelPdf().MaxWaitingBytes;
  const double fScale;
  const QString fFallBackFont;
  mutable std::mutex fMutex;
  std::condition_variable fArrived;  // a page came, the pages ended, or the drawing stops
  std::condition_variable fTaken;    // a waiting page was taken, or the drawing stops
  std::condition_variable fEnded;    // a thread ended
  std::vector<TTemplateCommands> fPages;  // every page come so far (emptied once taken)
  qint64 fWaitingBytes = 0;               // of the pages not taken yet
  std::vector<QString> fParts;        // the file of each drawn part
  bool fFinished = false;
  bool fStop = false;
  int fNextPart = 0;
  int fWorking = 0;
  std::atomic<int> fDrawn{0};
  std::atomic<int> fDrawnParts{0};
  std::vector<std::thread> fThreads;
};
