/*
 * Sets up A4 PDF writers with author metadata and builds the document information entries. Long
 * documents are drawn on several threads into part files inside a per-process temporary folder,
 * and JoinPdfParts later joins those parts. One thread feeds pages in order through AddPage and
 * then calls Finish. The workers share fPages, fParts and the flags under one mutex, and use three
 * condition variables to wait for pages to arrive, be taken, or for threads to end. Callers then
 * use Wait until the workers end, then Join; the destructor stops everything and removes the
 * folder.
 */
#include "QuillonPrintPdf.h"

#include "base/MathUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <malloc.h>
#include <memory>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

const QString SAuthor = QStringLiteral("Quillon");

// XMP metadata naming the author and the creating program.
QByteArray AuthorXmp(const QString& Author) {
  const QString now = QDateTime::currentDateTime().toString(Qt::ISODate);
  // The author is HTML-escaped because it goes inside XML elements, and %2 is the local time in
  // ISO form.
  return QStringLiteral(
             "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
             " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
             "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
             "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
             "   <dc:creator><rdf:Seq><rdf:li>%1</rdf:li></rdf:Seq></dc:creator>\n"
             "   <xmp:CreatorTool>%1</xmp:CreatorTool>\n"
             "   <xmp:CreateDate>%2</xmp:CreateDate>\n"
             "   <pdf:Producer>%1</pdf:Producer>\n"
             "  </rdf:Description>\n"
             " </rdf:RDF>\n"
             "</x:xmpmeta>\n"
             "<?xpacket end=\"w\"?>")
      .arg(Author.toHtmlEscaped(), now)
      .toUtf8();
}

// Makes a PDF literal string. Backslashes are escaped first so that the backslashes added before
// parentheses are not doubled: a(b becomes (a\(b).
QString PdfText(const QString& Text) {
  QString escaped = Text;
  escaped.replace(u'\\', QStringLiteral("\\\\"))
      .replace(u'(', QStringLiteral("\\("))
      .replace(u')', QStringLiteral("\\)"));
  return u'(' + escaped + u')';
}

}  // namespace

void SetUpPdfWriter(QPdfWriter& Writer) {
  Writer.setPageSize(QPageSize(QPageSize::A4));
  Writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  Writer.setCreator(SAuthor);
  Writer.setDocumentXmpMetadata(AuthorXmp(SAuthor));
}

void PdfPageRects(const QPdfWriter& Writer, QRect& PageRect, QRect& PrintRect) {
  const int w = Writer.width();
  const int h = Writer.height();
  // The margin is 5% of the width on every side: a width of 10000 gives m = 500 and a print rect
  // of 500, 500, 9000, h - 1000.
  const int m = static_cast<int>(Round(w * 0.05));
  PageRect = QRect(0, 0, w, h);
  PrintRect = QRect(m, m, w - 2 * m, h - 2 * m);
}

QByteArray PdfDocumentInformation() {
  // This is the PDF date form, in UTC with a Z suffix, e.g. D:20240101120000Z.
  const QString created = QDateTime::currentDateTimeUtc().toString(QStringLiteral("'D:'yyyyMMddHHmmss'Z'"));
  return QStringLiteral("/Author %1\n/Creator %1\n/Producer %2\n/CreationDate (%3)\n")
      .arg(PdfText(SAuthor), PdfText(QStringLiteral("Qt " QT_VERSION_STR)), created)
      .toLatin1();
}

// ---------------------------------------------------------------------------------------------------------------
// Drawing on several threads

TParallelPdf& ParallelPdf() {
  // A single function-static instance is shared by every caller, so a change made by a test holds
  // until it is changed back.
  static TParallelPdf settings;
  return settings;
}

int ParallelPdfThreads() {
  const int wanted = ParallelPdf().Threads;
  // A value of zero or below chooses the machine's ideal thread count, clamped to 1..8.
  return wanted > 0 ? wanted : std::clamp(QThread::idealThreadCount(), 1, 8);
}

int ParallelPdfPagesPerPart(int Pages, int Threads) {
  if (ParallelPdf().PagesPerPart > 0)
    return ParallelPdf().PagesPerPart;
  // About three parts per thread: a thread that ends early takes another part, while every part's fonts (each
  // part has its own) add little to the file.
  return std::clamp(Pages / std::max(1, 3 * Threads), 16, 128);
}

namespace {

const QString SPartsFolderPrefix = QStringLiteral("quillon-pdf-");
// How often a page that waits for room asks whether to go on.
constexpr int AskEveryMs = 20;

// A folder of its own in the temporary folder, named by this process (none when there is no temporary folder).
std::unique_ptr<QTemporaryDir> PartsFolder(QString& Error) {
  const QString temporary = QDir::tempPath();
  // An empty temp path means there is nowhere to make the folder, so the caller gets the error and
  // no folder.
  if (temporary.isEmpty()) {
    Error = QStringLiteral("there is no temporary folder");
    return nullptr;
  }
  // QTemporaryDir replaces XXXXXX with random characters. The pid in the name lets
  // RemoveStalePdfPartsFolders tell whether the owner still runs.
  auto folder = std::make_unique<QTemporaryDir>(temporary + u'/' + SPartsFolderPrefix +
                                                QString::number(QCoreApplication::applicationPid()) +
                                                QStringLiteral("-XXXXXX"));
  if (!folder->isValid()) {
    Error = QStringLiteral("no folder can be made in %1: %2").arg(temporary, folder->errorString());
    return nullptr;
  }
  return folder;
}

// Whether the process Pid is gone (a process of another user, which may not be signalled, counts as running).
bool ProcessGone(qint64 Pid) {
  // Signal 0 only checks whether the process exists. Only ESRCH counts as gone, so EPERM for
  // another user's process means running. The range check keeps a long pid from being truncated by
  // the cast.
  return Pid > 0 && Pid <= std::numeric_limits<pid_t>::max() && ::kill(static_cast<pid_t>(Pid), 0) != 0 &&
         errno == ESRCH;
}

}  // namespace

void RemoveStalePdfPartsFolders(const QString& Folder) {
  // "quillon-pdf-<pid>-<six characters>", as PartsFolder names them.
  static const QRegularExpression name(QStringLiteral("^quillon-pdf-([0-9]{1,10})-[A-Za-z0-9]{6}$"));
  // An empty Folder means the system temporary folder.
  const QDir temporary(Folder.isEmpty() ? QDir::tempPath() : Folder);
  const QFileInfoList entries =
      temporary.entryInfoList({SPartsFolderPrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    const QRegularExpressionMatch match = name.match(entry.fileName());
    // A folder is skipped unless its full name matches, it is a real folder rather than a link, it
    // belongs to this user, and its process is gone.
    if (!match.hasMatch() || entry.isSymLink() || entry.ownerId() != ::getuid() ||
        !ProcessGone(match.captured(1).toLongLong()))
      continue;
    if (!QDir(entry.filePath()).removeRecursively())
      qWarning("The PDF parts folder %s cannot be removed", qPrintable(entry.filePath()));
  }
}

// fError is declared before fFolder, so it already exists when PartsFolder writes into it during
// initialisation.
TPdfPartsWriter::TPdfPartsWriter(int Threads, int PagesPerPart, double Scale, const QString& FallBackFont)
    : fFolder(PartsFolder(fError)), fPagesPerPart(std::max(1, PagesPerPart)), fScale(Scale),
      fFallBackFont(FallBackFont) {
  // Without a folder no thread draws: no page may wait for one.
  if (!fFolder) {
    fStop = true;
    return;
  }
  // fWorking is set before any thread starts, so Wait cannot see zero before the workers have even
  // run.
  fWorking = std::max(1, Threads);
  for (int i = 0; i < fWorking; ++i)
    fThreads.emplace_back([this] { Work(); });
}

TPdfPartsWriter::~TPdfPartsWriter() {
  {
    const std::lock_guard lock(fMutex);
    // Both waits check fStop, so the notifications below release any AddPage, TakePage or Work
    // that is blocked. The threads are then joined before the folder is removed.
    fStop = true;
  }
  fArrived.notify_all();
  fTaken.notify_all();
  EndThreads();
}

void TPdfPartsWriter::EndThreads() {
  for (std::thread& thread : fThreads)
    if (thread.joinable())
      thread.join();
}

bool TPdfPartsWriter::AddPage(TTemplateCommands Page, const std::function<bool()>& Going) {
  {
    // The threads take the pages in parts of consecutive pages, each thread the next part when it is free: while
    // pages wait, a thread is drawing and takes them, so this wait ends.
    std::unique_lock lock(fMutex);
    const auto room = [this] { return fStop || fWaitingBytes <= fMaxWaitingBytes; };
    // wait_for returns false only when the wait times out with still no room. Going is then asked
    // with the lock released, so drawing threads can take pages while the caller handles its
    // windows.
    while (!fTaken.wait_for(lock, std::chrono::milliseconds(AskEveryMs), room)) {
      if (!Going)
        continue;
      lock.unlock();
      const bool going = Going();
      lock.lock();
      if (!going)
        return false;
    }
    if (fStop)
      return false;
    // These bytes count as waiting until TakePage subtracts them.
    fWaitingBytes += Page.size();
    fPages.push_back(std::move(Page));
  }
  // Notifying after the lock is released wakes both the worker waiting in Work for its part's
  // first page and the one waiting in TakePage.
  fArrived.notify_all();
  return true;
}

void TPdfPartsWriter::Finish() {
  {
    const std::lock_guard lock(fMutex);
    fFinished = true;
  }
  fArrived.notify_all();
}

bool TPdfPartsWriter::Wait(int Ms) {
  std::unique_lock lock(fMutex);
  // Returns true only if every worker has ended within Ms milliseconds.
  return fEnded.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return fWorking == 0; });
}

QString TPdfPartsWriter::Error() const {
  const std::lock_guard lock(fMutex);
  return fError;
}

void TPdfPartsWriter::Fail(const QString& Why) {
  {
    const std::lock_guard lock(fMutex);
    // Only the first failure is kept, since later ones usually follow from the stop.
    if (fError.isEmpty())
      fError = Why;
    fStop = true;
  }
  fArrived.notify_all();
  fTaken.notify_all();
}

void TPdfPartsWriter::Work() {
  // Named for the tools that list a process's threads.
  pthread_setname_np(pthread_self(), "quillon-pdf");
  for (;;) {
    int part = 0;
    {
      std::unique_lock lock(fMutex);
      // Each thread claims the next part number under the lock, so every part is drawn by exactly
      // one thread. With 32 pages per part, part 2 begins at page 64.
      part = fNextPart++;
      const size_t first = static_cast<size_t>(part) * static_cast<size_t>(fPagesPerPart);
      fArrived.wait(lock, [&] { return fStop || fFinished || fPages.size() > first; });
      // When the document finished before this part's first page arrived, there are no more parts,
      // so the thread ends.
      if (fStop || fPages.size() <= first)
        break;
    }
    if (!DrawPart(part, part * fPagesPerPart))
      break;
  }
  {
    const std::lock_guard lock(fMutex);
    // When the last thread decrements this, fWorking reaches zero and Wait returns true.
    --fWorking;
  }
  fEnded.notify_all();
}

bool TPdfPartsWriter::TakePage(int Index, TTemplateCommands& Page) {
  {
    std::unique_lock lock(fMutex);
    const size_t index = static_cast<size_t>(Index);
    fArrived.wait(lock, [&] { return fStop || fFinished || fPages.size() > index; });
    if (fStop || fPages.size() <= index)
      return false;
    Page = std::move(fPages[index]);
    // The slot is left empty instead of erased, so later page indices stay valid while memory is
    // given back.
    fPages[index] = TTemplateCommands();
    fWaitingBytes -= Page.size();
  }
  // notify_one suffices because only the single thread that adds pages waits on fTaken.
  fTaken.notify_one();
  return true;
}

bool TPdfPartsWriter::DrawPart(int Part, int First) {
  const QString name = fFolder->filePath(QStringLiteral("part-%1.pdf").arg(Part));
  QFile file(name);
  if (!file.open(QIODevice::WriteOnly)) {
    Fail(QStringLiteral("%1: %2").arg(name, file.errorString()));
    return false;
  }
  {
    QPdfWriter writer(&file);
    SetUpPdfWriter(writer);
    QPainter painter;
    TTemplateCommands page;
    // The loop ends at the part's last page, or earlier when TakePage reports that the document
    // ended or stopped.
    for (int index = First; index < First + fPagesPerPart && TakePage(index, page); ++index) {
      // The painter begins only once a page is in hand, so a part that receives no page produces
      // no file.
      if (index == First && !painter.begin(&writer)) {
        Fail(QStringLiteral("%1: the PDF writer cannot start").arg(name));
        return false;
      }
      if (index > First && !writer.newPage()) {
        Fail(QStringLiteral("%1: the PDF writer cannot start a page").arg(name));
        return false;
      }
      DrawTemplateCommands(page, painter, fScale, fFallBackFont);
      ++fDrawn;
    }
    // The painter is inactive when no page was taken, and the part is then not recorded.
    if (!painter.isActive())
      return false;
    // Ending the painter writes the PDF out; the closing brace destroys the writer before the file
    // is checked.
    painter.end();
  }
  const std::lock_guard lock(fMutex);
  if (fStop)
    return false;
  if (file.error() != QFileDevice::NoError || !file.flush()) {
    fError = QStringLiteral("%1: %2").arg(name, file.errorString());
    fStop = true;
    fArrived.notify_all();
    fTaken.notify_all();
    return false;
  }
  // Parts can finish out of order, so the list grows to fit. Slots of unfinished parts stay empty,
  // and Join refuses when it finds one.
  if (fParts.size() <= static_cast<size_t>(Part))
    fParts.resize(static_cast<size_t>(Part) + 1);
  fParts[static_cast<size_t>(Part)] = name;
  ++fDrawnParts;
  return true;
}

TPdfJoin TPdfPartsWriter::Join(QIODevice& Target, QString& Why, const std::function<bool()>& Going,
                               TPdfJoinProgress* Progress) {
  // The list is copied under the lock, so the checks and the join below work on a stable list.
  std::vector<QString> parts;
  {
    const std::lock_guard lock(fMutex);
    parts = fParts;
  }
  for (const QString& part : parts)
    if (part.isEmpty()) {
      Why = QStringLiteral("a part of the pages is missing");
      return TPdfJoin::Refused;
    }
  if (Progress)
    Progress->Parts = static_cast<int>(parts.size());
  // The threads have drawn every part: with them go their fonts and laid-out texts, and the memory they drew in
  // goes back to the system before the join takes its own.
  EndThreads();
  malloc_trim(0);
  // The information is built here, so its creation date is the time of the join.
  return JoinPdfParts(parts, Target, PdfDocumentInformation(), Why, Going, Progress);
}
