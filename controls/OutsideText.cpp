#include "OutsideText.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QAbstractScrollArea>
#include <QImage>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <pthread.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// How often the GUI thread looks at a build.
constexpr int PollMs = 10;

std::atomic<int> RunningBuilds{0};
std::atomic<int> AbandonedBuilds{0};

// A thread that decides or builds, counted while it does.
struct TCountedRun {
  TCountedRun() { ++RunningBuilds; }
  ~TCountedRun() { --RunningBuilds; }
  TCountedRun(const TCountedRun&) = delete;
  TCountedRun& operator=(const TCountedRun&) = delete;
};

qint64 Nanoseconds(clockid_t Clock) {
  timespec time{};
  clock_gettime(Clock, &time);
  return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

constexpr qint64 MsToNs(int Ms) {
  return qint64(Ms) * 1000000;
}

// Whether the text goes in with its formatting by its bounds.
bool WithinRichBounds(const TOutsideText& Text, const TTextBounds& Bounds) {
  switch (Text.Form) {
    case TOutsideText::Html:
      return HtmlWithinBounds(Text.Text, Bounds);
    case TOutsideText::Markdown:
      return MarkdownWithinBounds(Text.Text);
    case TOutsideText::Plain:
      break;
  }
  return false;
}

// The text's plain form: the data's own plain text where there is one, else that of its HTML, else the text itself;
// within the bounds of plain text, or refused.
TBoundedText PlainForm(const TOutsideText& Text, const TTextBounds& Bounds) {
  if (!Text.OwnPlain.isEmpty())
    return BoundedPlainText(Text.OwnPlain, Bounds);
  if (Text.Form == TOutsideText::Html)
    return BoundedPlainText(PlainTextOfHtml(Text.Text, Bounds.TextLength), Bounds);
  return BoundedPlainText(Text.Text, Bounds);
}

}  // namespace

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
  const TCountedRun counted;
  TBuiltText built;
  built.DecidedOn = QThread::currentThread();
  // While an abandoned build still runs, or once the program ends, rich text takes its plain form at once.
  if (!WithinRichBounds(Text, fBounds) || AbandonedBuilds > 0 || QCoreApplication::closingDown()) {
    built.Bounded = PlainForm(Text, fBounds);
    std::lock_guard lock(fLock);
    fResult = std::move(built);
    fState = Done;
    return;
  }
  TBoundedText plain = PlainForm(Text, fBounds);
  {
    std::lock_guard lock(fLock);
    fPlain = std::move(plain);
    pthread_getcpuclockid(pthread_self(), &fClock);
    fStartCpuNs = Nanoseconds(fClock);
    fStartWallNs = Nanoseconds(CLOCK_MONOTONIC);
    fResult.DecidedOn = built.DecidedOn;
    fState = Building;
  }
  auto document = std::make_unique<TOutsideDocument>(fLayout.Images);
  document->setDefaultFont(fLayout.Font);
  if (Text.Form == TOutsideText::Markdown)
    document->setMarkdown(Text.Text);
  else
    document->setHtml(Text.Text);
  document->RemoveImages();
  const qint64 imported = Nanoseconds(fClock);
  LayOutCopy(*document);
  const qint64 laidOut = Nanoseconds(fClock);
  const bool inBudget =
      laidOut - fStartCpuNs <= MsToNs(fBudget.CpuMs) && laidOut - imported <= MsToNs(fBudget.LayoutCpuMs);
  std::lock_guard lock(fLock);
  if (fState == Abandoned) {
    --AbandonedBuilds;
    return;
  }
  if (inBudget) {
    built.Bounded.Form = TBoundedText::Rich;
    document->moveToThread(fGui);
    built.Document.reset(document.release());
  } else {
    built.Bounded = std::move(fPlain);
  }
  fResult = std::move(built);
  fState = Done;
}

void TOutsideBuild::LayOutCopy(const TOutsideDocument& Document) const {
  // A layout keeps the font engines of the thread that made it, which go when that thread ends: the document handed
  // over stays without one, and its copy is laid out here as the GUI thread will lay out the document, copied into
  // the editor or shown in the pane. The layout measures text with fonts, which Qt lets any thread do here (fonts
  // through fontconfig).
  TOutsideDocument copy(fLayout.Images);
  for (const QUrl& name : Document.CarriedImages())
    copy.addResource(QTextDocument::ImageResource, name, Document.resource(QTextDocument::ImageResource, name));
  copy.setDefaultFont(fLayout.Font);
  QTextCursor(&copy).insertFragment(QTextDocumentFragment(&Document));
  copy.setTextWidth(fLayout.Width);
  const QSizeF size = copy.documentLayout()->documentSize();  // lays out the whole document
  if (fLayout.Height <= 0 || (size.height() > fLayout.Height) == fLayout.ScrollBarShown)
    return;
  copy.setTextWidth(fLayout.ScrollBarShown ? fLayout.Width + fLayout.ScrollBar : fLayout.Width - fLayout.ScrollBar);
  copy.documentLayout()->documentSize();
}

TOutsideLayout OutsideLayoutOf(const QAbstractScrollArea& View, const QFont& Font, TOutsideImages Images) {
  const QScrollBar& bar = *View.verticalScrollBar();
  return {qreal(View.viewport()->width()), Font, Images, qreal(View.viewport()->height()),
          qreal(bar.sizeHint().width()), bar.isVisible()};
}

bool TOutsideBuild::PastBudget() const {
  return Nanoseconds(fClock) - fStartCpuNs > MsToNs(fBudget.CpuMs) ||
         Nanoseconds(CLOCK_MONOTONIC) - fStartWallNs > MsToNs(fBudget.WallMs);
}

std::optional<TBuiltText> TOutsideBuild::Poll() {
  std::lock_guard lock(fLock);
  if (fState == Done)
    return std::move(fResult);
  if (fState != Building || !PastBudget())
    return std::nullopt;
  fState = Abandoned;
  ++AbandonedBuilds;
  TBuiltText plain;
  plain.Bounded = std::move(fPlain);
  plain.DecidedOn = fResult.DecidedOn;
  return plain;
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

void BuildOutsideText(TOutsideText Text, const TTextBounds& Bounds, TOutsideLayout Layout, QObject* Context,
                      std::function<void(TBuiltText)> Done, TOutsideBudget Budget) {
  auto build = std::make_shared<TOutsideBuild>(Bounds, std::move(Layout), Budget);
  QThread* thread = QThread::create([build, Text = std::move(Text)] { build->Run(Text); });
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
  TOutsideBuild::Watch(build, Context, std::move(Done));
}

int OutsideBuildsRunning() {
  return RunningBuilds;
}

int AbandonedBuildsRunning() {
  return AbandonedBuilds;
}

void EndWithoutWaitingForOutsideBuilds(int Result) {
  if (RunningBuilds == 0)
    return;
  std::fflush(nullptr);
  ::_exit(Result);
}
