#pragma once

// Outside text (a paste, a drop, a fetched page) from its reading to what goes in, off the GUI thread: a worker
// decides by the bounds of RichTextEdit.h what the text becomes and, for rich text, builds its document and lays it
// out at the width it will be shown at, within a time budget of the worker's CPU time. The GUI thread is handed only
// a document whose build finished within the budget (not laid out: it lays the document out again, at the cost the
// worker measured); past it, the text's plain form. A build past its budget cannot be stopped (the import is one
// call): it is abandoned, its result dropped when it comes, and while an abandoned build still runs further rich text
// takes its plain form at once, so that at most one such thread burns a core.

#include "controls/RichTextEdit.h"

#include <QFont>
#include <QSet>
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <time.h>

class QAbstractScrollArea;
class QObject;
class QThread;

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
};

// Where outside text will be shown: it is laid out at Width pixels in Font, in a view of Height pixels whose vertical
// scroll bar (ScrollBar pixels wide) shows or not (ScrollBarShown). A view whose scroll bar comes or goes with the new
// text lays the text out again at the width that leaves, as the worker does too.
struct TOutsideLayout {
  qreal Width = 600;
  QFont Font;
  TOutsideImages Images = TOutsideImages::Blank;
  qreal Height = 0;  // 0: no scroll bar comes or goes
  qreal ScrollBar = 0;
  bool ScrollBarShown = false;
};
// The layout of outside text shown in View (a QTextEdit or QTextBrowser) as it is now.
TOutsideLayout OutsideLayoutOf(const QAbstractScrollArea& View, const QFont& Font,
                               TOutsideImages Images = TOutsideImages::Blank);

// The budget of a build, in the CPU time of the thread that builds (which a busy machine inflates less than wall
// time): the import, copy and layout together, and of them the copy and layout alone, which the GUI thread does
// again at the same width when it shows the document (a list of 2,000 entries takes about 0.08 s of a core there,
// one of 4,000 0.4 s). Wall is how long the GUI side waits at most, for a machine too busy to run the build.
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
};

// One build, shared by the thread that runs it and the GUI thread that watches it.
class TOutsideBuild {
public:
  TOutsideBuild(const TTextBounds& Bounds, TOutsideLayout Layout, TOutsideBudget Budget = {});
  // Decides what Text becomes and builds it on the calling thread (never the GUI thread); returns once done.
  void Run(const TOutsideText& Text);
  // On the GUI thread: what the text became once the build is done; past the budget, the build is abandoned and its
  // plain form comes; nothing while it runs within the budget.
  std::optional<TBuiltText> Poll();
  // On the GUI thread: calls Done once, from the event loop, with what the text became as Poll gives it; never once
  // Context is gone.
  static void Watch(const std::shared_ptr<TOutsideBuild>& Build, QObject* Context,
                    std::function<void(TBuiltText)> Done);

private:
  enum TState { Deciding, Building, Done, Abandoned };
  // Lays out a copy of Document at the width and in the font it will be shown in.
  void LayOutCopy(const TOutsideDocument& Document) const;
  bool PastBudget() const;

  const TTextBounds fBounds;
  const TOutsideLayout fLayout;
  const TOutsideBudget fBudget;
  QThread* const fGui;
  std::mutex fLock;
  TState fState = Deciding;
  clockid_t fClock{};  // the CPU clock of the thread that builds, while Building
  qint64 fStartCpuNs = 0;
  qint64 fStartWallNs = 0;
  TBoundedText fPlain;  // the plain form, while Building
  TBuiltText fResult;   // once Done
};

// Builds Text on a thread of its own and calls Done on the GUI thread with what it became (TOutsideBuild::Watch).
void BuildOutsideText(TOutsideText Text, const TTextBounds& Bounds, TOutsideLayout Layout, QObject* Context,
                      std::function<void(TBuiltText)> Done, TOutsideBudget Budget = {});

// The threads that decide or build outside text now, abandoned ones among them. The program ends without waiting
// for them.
int OutsideBuildsRunning();
// The abandoned builds whose threads still run.
int AbandonedBuildsRunning();
// At the end of a program whose work is saved: ends the process at once with Result while a thread still decides or
// builds outside text, which would meet the application's end and the static destructors (a build cannot be
// stopped); returns otherwise.
void EndWithoutWaitingForOutsideBuilds(int Result);
