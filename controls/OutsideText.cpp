#include "OutsideText.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImageReader>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QAbstractScrollArea>
#include <QImage>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <pthread.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// How often the GUI thread looks at a build.
constexpr int PollMs = 10;

const QString LayoutRefusal =
    QStringLiteral("The text takes too long to lay out to go in here. Paste less of it, or break its lines.");

std::atomic<int> AbandonedBuilds{0};

// The threads of outside work, and the holds of the tests on builds. Made once and never destroyed: a thread may
// look at it until the process ends.
struct TOutsideWork {
  std::mutex Lock;
  std::condition_variable Released;  // a hold went, or the end began
  std::vector<QThread*> Threads;     // started and not joined
  std::atomic<int> Running{0};       // threads whose work runs
  bool Ending = false;               // the application's end has begun
  bool EndRegistered = false;        // the end's post routine is registered for the application
  int Holds = 0;
  int Waiting = 0;  // builds at a hold
  std::atomic<int> Waivers{0};  // the tests' waivers of the budget
};
TOutsideWork& Work() {
  static auto* work = new TOutsideWork;
  return *work;
}

// The start of the application's end (a post routine, which QApplication's destructor calls first): no outside work
// starts, those that run stop at their next step and are waited for, while the palette and fonts they use are there.
void EndOutsideWork() {
  TOutsideWork& work = Work();
  std::vector<QThread*> threads;
  {
    std::lock_guard lock(work.Lock);
    work.Ending = true;
    work.EndRegistered = false;
    threads.swap(work.Threads);
  }
  work.Released.notify_all();
  for (QThread* thread : threads) {
    thread->wait();
    delete thread;
  }
  // A later application starts outside work anew.
  QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] {
    std::lock_guard lock(Work().Lock);
    Work().Ending = false;
  });
}

// Joins a thread of outside work that has ended, unless the end has joined it.
void Reap(QThread* Thread) {
  TOutsideWork& work = Work();
  {
    std::lock_guard lock(work.Lock);
    const auto it = std::find(work.Threads.begin(), work.Threads.end(), Thread);
    if (it == work.Threads.end())
      return;
    work.Threads.erase(it);
  }
  Thread->wait();
  delete Thread;
}

// Waits while a test holds builds; false once the application's end has begun.
bool WaitWhileHeld() {
  TOutsideWork& work = Work();
  std::unique_lock lock(work.Lock);
  ++work.Waiting;
  work.Released.wait(lock, [&work] { return work.Holds == 0 || work.Ending; });
  --work.Waiting;
  return !work.Ending;
}

bool BudgetWaived() {
  return Work().Waivers > 0;
}

TClipboardFetch& ClipboardFetch() {
  static TClipboardFetch fetch;
  return fetch;
}

qint64 Nanoseconds(clockid_t Clock) {
  timespec time{};
  clock_gettime(Clock, &time);
  return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

constexpr qint64 MsToNs(int Ms) {
  return qint64(Ms) * 1000000;
}

// Whether rich text may go in with its formatting, as far as is known before it is read: HTML within the bounds of
// its reading, Markdown within its bounds.
bool RichMayBeBuilt(const TOutsideText& Text, const TTextBounds& Bounds) {
  switch (Text.Form) {
    case TOutsideText::Html:
      return HtmlMayBeRead(Text.Text, Bounds);
    case TOutsideText::Markdown:
      return MarkdownWithinBounds(Text.Text);
    case TOutsideText::Plain:
      break;
  }
  return false;
}

// The text a browser shows of HTML: within the bounds of its reading, the text of the document Qt's reader makes of
// it as a browser reads it, without its images; past them, or once the application's end has begun, its plain text
// (PlainTextOfHtml), read no further than a text longer than the bounds.
QString TextOfHtml(QStringView Html, const TTextBounds& Bounds) {
  const THtmlForQt html = HtmlForQt(Html, Bounds);
  if (!html.Within || OutsideWorkEnding())
    return PlainTextOfHtml(Html, Bounds.TextLength);
  TOutsideDocument document(TOutsideImages::None);
  document.setHtml(html.Html);
  document.RemoveImages();
  return document.toPlainText();
}

// The text's plain form: the data's own plain text where there is one, else that of its HTML (with ReadTree, the text
// a browser shows of it), else the text itself; within the bounds of plain text, or refused.
TBoundedText PlainForm(const TOutsideText& Text, const TTextBounds& Bounds, bool ReadTree) {
  if (Text.Missing)
    return {TBoundedText::Refused, {}, NoTextCame};
  if (!Text.OwnPlain.isEmpty())
    return BoundedPlainText(Text.OwnPlain, Bounds);
  if (Text.Form == TOutsideText::Html)
    return BoundedPlainText(ReadTree ? TextOfHtml(Text.Text, Bounds) : PlainTextOfHtml(Text.Text, Bounds.TextLength),
                            Bounds);
  return BoundedPlainText(Text.Text, Bounds);
}

}  // namespace

QVariant UnreadResource(int Type) {
  // Empty, not invalid: for an invalid answer the document would read a local file of that name itself.
  if (Type != QTextDocument::ImageResource)
    return QByteArray();
  QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
  blank.fill(Qt::transparent);
  return blank;
}

QImage DataUrlImage(const QUrl& Name) {
  if (Name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
    return {};
  // data:[<media type>][;base64],<data>
  const QByteArray rest = Name.toEncoded(QUrl::RemoveScheme);
  const qsizetype comma = rest.indexOf(',');
  if (comma < 0)
    return {};
  QByteArray data = QByteArray::fromPercentEncoding(rest.mid(comma + 1));
  if (rest.left(comma).toLower().endsWith(";base64"))
    data = QByteArray::fromBase64(data);
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(MaxDataImageMegabytes);
  return reader.read();
}

QVariant TOutsideDocument::loadResource(int Type, const QUrl& Name) {
  if (fImages == TOutsideImages::Carried && Type == QTextDocument::ImageResource)
    if (QImage image = DataUrlImage(Name); !image.isNull()) {
      fCarried.insert(Name);
      return image;
    }
  return UnreadResource(Type);
}

void TOutsideDocument::RemoveImages() {
  if (fImages == TOutsideImages::Blank)
    return;
  std::vector<std::pair<int, int>> spans;
  for (QTextBlock block = begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      if (!format.isImageFormat())
        continue;
      if (fImages == TOutsideImages::Carried) {
        // Loaded, a carried image has been noted; the document keeps what it loaded.
        const QUrl name(format.toImageFormat().name());
        resource(QTextDocument::ImageResource, name);
        if (fCarried.contains(name))
          continue;
      }
      spans.emplace_back(fragment.position(), fragment.position() + fragment.length());
    }
  QTextCursor cursor(this);
  for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
    cursor.setPosition(span->first);
    cursor.setPosition(span->second, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
}

void TDeleteLater::operator()(QObject* Object) const {
  Object->deleteLater();
}

TOutsideBuild::TOutsideBuild(const TTextBounds& Bounds, TOutsideLayout Layout, TOutsideBudget Budget)
    : fBounds(Bounds), fLayout(std::move(Layout)), fBudget(Budget), fGui(QCoreApplication::instance()->thread()) {}

void TOutsideBuild::Run(const TOutsideText& Text) {
  TBuiltText built;
  built.DecidedOn = QThread::currentThread();
  // While an abandoned build still runs, or once the application's end has begun, the text takes its plain form at
  // once, unbuilt.
  const bool quick = AbandonedBuilds > 0 || OutsideWorkEnding();
  TBoundedText plain = PlainForm(Text, fBounds, fLayout.PlainOnly && !quick);
  const bool rich = !quick && !fLayout.PlainOnly && !Text.Missing && Text.Form != TOutsideText::Plain &&
                    RichMayBeBuilt(Text, fBounds);
  if (!rich && (quick || plain.Form != TBoundedText::Plain || plain.Text.isEmpty())) {
    built.Bounded = std::move(plain);
    Finish(std::move(built));
    return;
  }
  {
    std::lock_guard lock(fLock);
    fFallback = rich ? plain : TBoundedText{TBoundedText::Refused, {}, LayoutRefusal};
    pthread_getcpuclockid(pthread_self(), &fClock);
    fStartCpuNs = Nanoseconds(fClock);
    fStartWallNs = Nanoseconds(CLOCK_MONOTONIC);
    fResult.DecidedOn = built.DecidedOn;
    fState = Building;
  }
  std::unique_ptr<TOutsideDocument> document;
  if (WaitWhileHeld())
    document = Document(rich ? Text : TOutsideText{TOutsideText::Plain, plain.Text, {}}, rich);
  TLaidOut laidOut;
  if (document && !OutsideWorkEnding())
    laidOut = LayOut(*document, rich);
  const bool inBudget =
      laidOut.CpuNs > 0 && (BudgetWaived() || (Nanoseconds(fClock) - fStartCpuNs <= MsToNs(fBudget.CpuMs) &&
                                               (!rich || laidOut.CpuNs <= MsToNs(fBudget.LayoutCpuMs))));
  std::lock_guard lock(fLock);
  if (fState == Abandoned) {
    --AbandonedBuilds;
    return;
  }
  built.Tall = inBudget && laidOut.Tall;
  if (inBudget && rich) {
    built.Bounded.Form = TBoundedText::Rich;
    document->moveToThread(fGui);
    built.Document.reset(document.release());
  } else if (inBudget || (rich && !document && !OutsideWorkEnding())) {
    // A plain text laid out within the budget, or rich text whose tree is past the bounds: the plain form.
    built.Bounded = std::move(plain);
  } else {
    built.Bounded = std::move(fFallback);
  }
  fResult = std::move(built);
  fState = Done;
}

void TOutsideBuild::Finish(TBuiltText Built) {
  std::lock_guard lock(fLock);
  fResult = std::move(Built);
  fState = Done;
}

std::unique_ptr<TOutsideDocument> TOutsideBuild::Document(const TOutsideText& Text, bool Rich) const {
  auto document = std::make_unique<TOutsideDocument>(fLayout.Images);
  document->setDefaultFont(fLayout.Font);
  if (!Rich) {
    document->setPlainText(Text.Text);
    return document;
  }
  if (Text.Form == TOutsideText::Markdown) {
    document->setMarkdown(Text.Text);
  } else {
    const THtmlForQt html = HtmlForQt(Text.Text, fBounds);
    if (!html.Within || OutsideWorkEnding())
      return nullptr;
    document->setHtml(html.Html);
  }
  document->RemoveImages();
  // Without a page size the document is not laid out until its view gives it its width: one that had none (as a new
  // document has) would be laid out first at no width at all as it is shown, which takes nested tables far longer.
  document->setPageSize(QSizeF(0, 0));
  return document;
}

TOutsideBuild::TLaidOut TOutsideBuild::LayOut(TOutsideDocument& Document, bool Copy) const {
  // A layout keeps the font engines of the thread that made it, which go when that thread ends: rich text's document
  // handed over stays without one, and its copy is laid out here as the GUI thread will lay out the document, copied
  // into the editor or shown in the pane. The layout measures text with fonts, which Qt lets any thread do here
  // (fonts through fontconfig).
  const qint64 start = Nanoseconds(fClock);
  TOutsideDocument copy(fLayout.Images);
  TOutsideDocument* laidOut = &Document;
  if (Copy) {
    for (const QUrl& name : Document.CarriedImages())
      copy.addResource(QTextDocument::ImageResource, name, Document.resource(QTextDocument::ImageResource, name));
    copy.setDefaultFont(fLayout.Font);
    QTextCursor(&copy).insertFragment(QTextDocumentFragment(&Document));
    laidOut = &copy;
  }
  const qint64 copied = Nanoseconds(fClock);
  laidOut->setTextWidth(fLayout.Width);
  const qreal height = laidOut->documentLayout()->documentSize().height();  // lays out the whole document
  const bool tall = fLayout.Height > 0 && height > fLayout.Height;
  if (!tall || fLayout.ScrollBarShown)
    return {tall, Nanoseconds(fClock) - start};
  // Its view shows the scroll bar first, and lays it out at the width that leaves only.
  const qint64 again = Nanoseconds(fClock);
  laidOut->setTextWidth(fLayout.Width - fLayout.ScrollBar);
  laidOut->documentLayout()->documentSize();
  return {true, copied - start + Nanoseconds(fClock) - again};
}

TOutsideLayout OutsideLayoutOf(const QAbstractScrollArea& View, const QFont& Font, TOutsideImages Images) {
  const QScrollBar& bar = *View.verticalScrollBar();
  return {qreal(View.viewport()->width()), Font, Images, qreal(View.viewport()->height()),
          qreal(bar.sizeHint().width()), bar.isVisible()};
}

bool TOutsideBuild::PastBudget() const {
  return !BudgetWaived() && (Nanoseconds(fClock) - fStartCpuNs > MsToNs(fBudget.CpuMs) ||
                             Nanoseconds(CLOCK_MONOTONIC) - fStartWallNs > MsToNs(fBudget.WallMs));
}

std::optional<TBuiltText> TOutsideBuild::Poll() {
  std::lock_guard lock(fLock);
  if (fState == Done)
    return std::move(fResult);
  if (fState != Building || !PastBudget())
    return std::nullopt;
  fState = Abandoned;
  ++AbandonedBuilds;
  TBuiltText fallback;
  fallback.Bounded = std::move(fFallback);
  fallback.DecidedOn = fResult.DecidedOn;
  return fallback;
}

void TOutsideBuild::Watch(const std::shared_ptr<TOutsideBuild>& Build, QObject* Context,
                          std::function<void(TBuiltText)> Done) {
  auto* timer = new QTimer(Context);
  timer->setInterval(PollMs);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, Build, Done = std::move(Done)] {
    std::optional<TBuiltText> built = Build->Poll();
    if (!built)
      return;
    // Done may delete the context and with it the timer.
    const std::function<void(TBuiltText)> done = Done;
    timer->stop();
    timer->deleteLater();
    done(std::move(*built));
  });
  timer->start();
}

void BuildOutsideText(TOutsideRead Read, const TTextBounds& Bounds, TOutsideLayout Layout, QObject* Context,
                      std::function<void(TBuiltText)> Done, TOutsideBudget Budget) {
  auto build = std::make_shared<TOutsideBuild>(Bounds, std::move(Layout), Budget);
  StartOutsideWork([build, Read = std::move(Read)] { build->Run(Read()); });
  TOutsideBuild::Watch(build, Context, std::move(Done));
}

void BuildOutsideText(TOutsideText Text, const TTextBounds& Bounds, TOutsideLayout Layout, QObject* Context,
                      std::function<void(TBuiltText)> Done, TOutsideBudget Budget) {
  BuildOutsideText([Text = std::move(Text)] { return Text; }, Bounds, std::move(Layout), Context, std::move(Done),
                   Budget);
}

void DecideOutsideText(TOutsideRead Read, const TTextBounds& Bounds, QObject* Context,
                       std::function<void(TBoundedText)> Done) {
  const QPointer<QObject> context(Context);
  StartOutsideWork([Read = std::move(Read), Bounds, context, Done = std::move(Done)] {
    WaitWhileHeld();
    TBoundedText bounded = PlainForm(Read(), Bounds, !OutsideWorkEnding());
    // The application outlives the work (its end waits for it).
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [context, Done, bounded = std::move(bounded)] {
          if (context)
            Done(bounded);
        },
        Qt::QueuedConnection);
  });
}

void SetClipboardFetch(TClipboardFetch Fetch) {
  ClipboardFetch() = std::move(Fetch);
}

TOutsideText PlainTextOfData(const QMimeData& Data) {
  TOutsideText text;
  text.OwnPlain = Data.text();
  if (text.OwnPlain.isEmpty() && Data.hasHtml())
    text = {TOutsideText::Html, Data.html(), {}};
  return text;
}

TOutsideRead OutsideTextOf(const QMimeData& Source, TReadOutsideText Read) {
  // Whether Source says it holds text, which the GUI thread learns from its formats alone.
  const bool announced = Source.hasText() || Source.hasHtml() || Source.hasFormat(QStringLiteral("text/markdown")) ||
                         Source.hasFormat(QStringLiteral("application/x-qrichtext"));
  const auto missing = [announced](TOutsideText Text) {
    Text.Missing = announced && Text.Text.isEmpty() && Text.OwnPlain.isEmpty();
    return Text;
  };
  QClipboard* clipboard = QGuiApplication::clipboard();
  for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
    const bool owned = mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection();
    if (!ClipboardFetch() || owned || clipboard->mimeData(mode) != &Source)
      continue;
    return [fetch = ClipboardFetch(), mode, Read = std::move(Read), missing] {
      const std::unique_ptr<QMimeData> data = fetch(mode, [] { return OutsideWorkEnding(); });
      return missing(data ? Read(*data) : TOutsideText{});
    };
  }
  return [text = missing(Read(Source))] { return text; };
}

void StartOutsideWork(std::function<void()> Work_) {
  TOutsideWork& work = Work();
  std::lock_guard lock(work.Lock);
  if (work.Ending || !QCoreApplication::instance())
    return;
  if (!work.EndRegistered) {
    qAddPostRoutine(EndOutsideWork);
    work.EndRegistered = true;
  }
  ++work.Running;
  // The work and what it holds (a page, a paste) go as soon as it has run.
  QThread* thread = QThread::create([run = std::move(Work_)]() mutable {
    std::function<void()>(std::move(run))();
    --Work().Running;
  });
  QObject::connect(thread, &QThread::finished, QCoreApplication::instance(), [thread] { Reap(thread); },
                   Qt::QueuedConnection);
  work.Threads.push_back(thread);
  thread->start();
}

bool OutsideWorkEnding() {
  std::lock_guard lock(Work().Lock);
  return Work().Ending;
}

int OutsideWorkRunning() {
  return Work().Running;
}

int AbandonedBuildsRunning() {
  return AbandonedBuilds;
}

void EndWithoutWaitingForOutsideWork(int Result) {
  if (OutsideWorkRunning() == 0)
    return;
  std::fflush(nullptr);
  ::_exit(Result);
}

TOutsideBuildHold::TOutsideBuildHold() {
  std::lock_guard lock(Work().Lock);
  ++Work().Holds;
}

TOutsideBuildHold::~TOutsideBuildHold() {
  {
    std::lock_guard lock(Work().Lock);
    --Work().Holds;
  }
  Work().Released.notify_all();
}

int TOutsideBuildHold::Waiting() {
  std::lock_guard lock(Work().Lock);
  return Work().Waiting;
}

TOutsideBudgetWaiver::TOutsideBudgetWaiver() {
  ++Work().Waivers;
}

TOutsideBudgetWaiver::~TOutsideBudgetWaiver() {
  --Work().Waivers;
}
