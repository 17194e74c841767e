#pragma once

// Outside text (a paste, a drop, a fetched page) from its reading to what goes in, off the GUI thread: a worker
// decides by the bounds of outside text (TextBounds.h) what the text becomes and builds it: rich text's document (HTML
// read as a browser reads it), or a plain text's, laid out at the width it will be shown at, within a time budget of
// the worker's CPU time. The GUI thread is handed only rich text whose build finished within the budget (a
// document, not laid out: it lays the document out again, at the cost the worker measured) and plain text whose
// layout did; past it, rich text's plain form, and a plain text is refused. A build past its budget cannot be stopped
// (the import and the layout are one call each): it is abandoned, its result dropped when it comes, and while an
// abandoned build still runs further text goes its plain way at once, unbuilt, so that at most one such thread burns
// a core.
//
// The threads of outside work (a page's fetch and build, a paste's build) end before the application object goes:
// at the start of its end (a post routine of QCoreApplication) each stops at its next step and the end waits for
// them, as a build uses the application's palette and fonts. The program's own end does not wait (_exit once the
// session's work is saved, EndWithoutWaitingForOutsideWork).

#include "controls/TextBounds.h"

#include <QClipboard>
#include <QFont>
#include <QImage>
#include <QSet>
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <time.h>

class QAbstractScrollArea;
class QMimeData;
class QObject;
class QThread;

// Rich text from outside names images, style sheets and backgrounds by a file or an address. Qt reads a local file of
// that name while it reads the text or lays it out: a document reads any local file its resources name, and the image
// handler reads an image's file itself when the document gives it no image. A FIFO or a device there keeps the window
// waiting for good. The documents of outside text read none of them.
//
// What a document gets for a resource, read from nothing: a blank image of one pixel for an image (given no image,
// Qt's image handler would read the file itself), an empty text for anything else.
QVariant UnreadResource(int Type);

// The image a data: URL carries; a null image for another URL, for data that is no image, or for an image that
// needs more than MaxDataImageMegabytes to hold (a screen of 3840 x 2160 pixels needs 32).
QImage DataUrlImage(const QUrl& Name);
inline constexpr int MaxDataImageMegabytes = 32;

// What becomes of the images of outside text.
enum class TOutsideImages {
  Blank,    // each a blank image of one pixel where it stands (the web pane)
  Carried,  // those the text carries as data: URLs stay, the others are taken out
  None      // all are taken out
};

// A document of outside text: reads no file or address a resource names (UnreadResource); the images of data: URLs
// are its own with TOutsideImages::Carried.
class TOutsideDocument : public QTextDocument {
public:
  explicit TOutsideDocument(TOutsideImages Images = TOutsideImages::Blank) : fImages(Images) {}
  QVariant loadResource(int Type, const QUrl& Name) override;
  // Takes out the images that do not stay: with Carried those the text does not carry, with None all.
  void RemoveImages();
  // The images loaded from the data their names carry.
  const QSet<QUrl>& CarriedImages() const { return fCarried; }

private:
  TOutsideImages fImages;
  QSet<QUrl> fCarried;
};

// Outside text as it was read.
struct TOutsideText {
  enum TForm { Html, Markdown, Plain };
  TForm Form = Plain;
  QString Text;
  QString OwnPlain;  // the data's own plain text: past the bounds it comes before the plain text of Text
  // The data said it holds text and none came (the program it comes from did not hand it over, or not in time): it
  // is refused with the words of NoTextCame.
  bool Missing = false;
};
inline const QString NoTextCame =
    QStringLiteral("No text came: the program it comes from did not hand it over. Nothing went in.");

// Reads outside text off the GUI thread, on the thread of outside work that decides what it becomes.
using TOutsideRead = std::function<TOutsideText()>;
// The text that an editor or a line edit takes of data pasted or dropped (on the thread where the data is read).
using TReadOutsideText = std::function<TOutsideText(const QMimeData& Data)>;
// The text a place that takes plain text takes of Data: its own plain text; without one, its HTML, of which the place
// takes the text a browser shows.
TOutsideText PlainTextOfData(const QMimeData& Data);
// How the text of Source (a paste's or a drop's data) is read: where it is the data of the clipboard or the primary
// selection, owned by another program, and a fetch of the clipboard is set (SetClipboardFetch), Read reads the data
// fetched on the thread of outside work, and the GUI thread reads none of it; else Read reads Source now, on the GUI
// thread (a drop's data, there only while it is dropped, as Qt reads it; the program's own clipboard, which it holds).
// Either way a text that Source said it holds and that did not come is Missing.
TOutsideRead OutsideTextOf(const QMimeData& Source, TReadOutsideText Read);
// Reads the clipboard (or the primary selection) of another program on the calling thread, off the GUI thread: the
// data, living in the calling thread, read from its owner as it is asked for, Stop looked at between the waits;
// nothing where it cannot be read there.
using TClipboardFetch =
    std::function<std::unique_ptr<QMimeData>(QClipboard::Mode Mode, const std::function<bool()>& Stop)>;
// The fetch of the clipboard (an empty one: Qt's reading on the GUI thread). GUI thread only, before any paste.
void SetClipboardFetch(TClipboardFetch Fetch);

// Where outside text will be shown: it is laid out at Width pixels in Font, in a view of Height pixels whose vertical
// scroll bar (ScrollBar pixels wide) shows or not (ScrollBarShown). Text taller than a view without its scroll bar is
// laid out at the width the bar leaves, and the view shows its bar before the text goes in (TBuiltText::Tall), so that
// the text is laid out there once, at that width, as on the worker. A view of PlainOnly (a plain text editor) shows
// plain text alone: rich text becomes its plain form, HTML the text a browser shows of it (within the bounds of its
// reading, the text of the document Qt's reader makes of it as a browser reads it; past them, PlainTextOfHtml's).
struct TOutsideLayout {
  qreal Width = 600;
  QFont Font;
  TOutsideImages Images = TOutsideImages::Blank;
  qreal Height = 0;  // 0: no scroll bar comes or goes
  qreal ScrollBar = 0;
  bool ScrollBarShown = false;
  bool PlainOnly = false;
};
// The layout of outside text shown in View (a QTextEdit or QTextBrowser) as it is now.
TOutsideLayout OutsideLayoutOf(const QAbstractScrollArea& View, const QFont& Font,
                               TOutsideImages Images = TOutsideImages::Blank);

// The budget of a build, in the CPU time of the thread that builds (which a busy machine inflates less than wall
// time): the reading, import, copy and layout together, and of rich text the copy and layout alone, which the GUI
// thread does again at the same width when it shows the document (a list of 2,000 entries takes about 0.08 s of a
// core there, one of 4,000 0.4 s). A plain text, whose bounds price its layout (the longest under 0.1 s) and which
// past the budget can only be refused, has the whole budget. Wall is how long the GUI side waits at most, for a
// machine too busy to run the build.
struct TOutsideBudget {
  int CpuMs = 500;
  int LayoutCpuMs = 150;
  int WallMs = 10000;
};

// Deletes a QObject in its own thread's event loop.
struct TDeleteLater {
  void operator()(QObject* Object) const;
};

// What outside text became: Bounded.Form Rich with Document (built, not laid out, living in the GUI thread), Plain
// with Bounded.Text, or Refused with Bounded.Refusal.
struct TBuiltText {
  TBoundedText Bounded;
  std::unique_ptr<TOutsideDocument, TDeleteLater> Document;
  QThread* DecidedOn = nullptr;  // the thread that decided and built it
  bool Tall = false;             // laid out taller than its view: the view's scroll bar comes with it
};

// One build, shared by the thread that runs it and the GUI thread that watches it.
class TOutsideBuild {
public:
  TOutsideBuild(const TTextBounds& Bounds, TOutsideLayout Layout, TOutsideBudget Budget = {});
  // Decides what Text becomes and builds it on the calling thread (never the GUI thread); returns once done.
  void Run(const TOutsideText& Text);
  // On the GUI thread: what the text became once the build is done; past the budget, the build is abandoned and its
  // fallback comes (rich text's plain form, a plain text's refusal); nothing while it runs within the budget.
  std::optional<TBuiltText> Poll();
  // On the GUI thread: calls Done once, from the event loop, with what the text became as Poll gives it; never once
  // Context is gone.
  static void Watch(const std::shared_ptr<TOutsideBuild>& Build, QObject* Context,
                    std::function<void(TBuiltText)> Done);

private:
  enum TState { Deciding, Building, Done, Abandoned };
  // The document of the text: rich text's (none where the HTML read is past the bounds), or the plain text's.
  std::unique_ptr<TOutsideDocument> Document(const TOutsideText& Text, bool Rich) const;
  // Lays Document out at the width and in the font it will be shown in (a copy of it, as the GUI thread lays out a
  // copy of rich text's document): whether it is Tall, and the CPU time of the copy and the layout at the width it
  // is shown at.
  struct TLaidOut {
    bool Tall = false;
    qint64 CpuNs = 0;
  };
  TLaidOut LayOut(TOutsideDocument& Document, bool Copy) const;
  bool PastBudget() const;
  void Finish(TBuiltText Built);

  const TTextBounds fBounds;
  const TOutsideLayout fLayout;
  const TOutsideBudget fBudget;
  QThread* const fGui;
  std::mutex fLock;
  TState fState = Deciding;
  clockid_t fClock{};  // the CPU clock of the thread that builds, while Building
  qint64 fStartCpuNs = 0;
  qint64 fStartWallNs = 0;
  TBoundedText fFallback;  // while Building: what the text becomes past the budget
  TBuiltText fResult;      // once Done
};

// Reads the text (Read) and builds it on a thread of outside work, and calls Done on the GUI thread with what it
// became (TOutsideBuild::Watch).
void BuildOutsideText(TOutsideRead Read, const TTextBounds& Bounds, TOutsideLayout Layout, QObject* Context,
                      std::function<void(TBuiltText)> Done, TOutsideBudget Budget = {});
void BuildOutsideText(TOutsideText Text, const TTextBounds& Bounds, TOutsideLayout Layout, QObject* Context,
                      std::function<void(TBuiltText)> Done, TOutsideBudget Budget = {});
// Reads the text (Read) on a thread of outside work and decides what it becomes as plain text within Bounds (its plain
// form, as a plain text editor takes it: Plain or Refused), and calls Done on the GUI thread with it, unless Context
// is gone by then. For a place that takes text without laying it out as a document (a line edit, a table's cells).
void DecideOutsideText(TOutsideRead Read, const TTextBounds& Bounds, QObject* Context,
                       std::function<void(TBoundedText)> Done);

// Runs Work on a thread of outside work of its own, unless the application's end has begun (then never).
void StartOutsideWork(std::function<void()> Work);
// Whether the application's end has begun: outside work stops at its next step (a fetch ends, no build starts).
bool OutsideWorkEnding();
// The threads of outside work whose work still runs, abandoned builds among them.
int OutsideWorkRunning();
// The abandoned builds whose threads still run.
int AbandonedBuildsRunning();
// At the end of a program whose work is saved: ends the process at once with Result while outside work still runs,
// which the application's end would wait for (a build cannot be stopped); returns otherwise.
void EndWithoutWaitingForOutsideWork(int Result);

// While one is made (a test's), each build waits as it begins to build (its state Building, its budget running), and
// each decision of DecideOutsideText before it reads its text, until the last one goes or the application's end
// begins: a test looks at a build or a decision that still runs.
class TOutsideBuildHold {
public:
  TOutsideBuildHold();
  ~TOutsideBuildHold();
  TOutsideBuildHold(const TOutsideBuildHold&) = delete;
  TOutsideBuildHold& operator=(const TOutsideBuildHold&) = delete;
  // The builds waiting at it.
  static int Waiting();
};

// While one is made (a test's), builds have no budget: what outside text becomes depends on its bounds alone, never on
// the machine's speed.
class TOutsideBudgetWaiver {
public:
  TOutsideBudgetWaiver();
  ~TOutsideBudgetWaiver();
  TOutsideBudgetWaiver(const TOutsideBudgetWaiver&) = delete;
  TOutsideBudgetWaiver& operator=(const TOutsideBudgetWaiver&) = delete;
};
