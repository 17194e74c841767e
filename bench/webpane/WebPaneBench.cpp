// The web pane showing a fetched page, and a rich and a plain text box taking a paste, on a real display (Xvfb, started by the
// benchmark when there is no DISPLAY): pages at each bound of rich text from outside (elements nested, tables nested,
// the weight of tables, elements, style work with rules of one step and of 40 steps, HTML length, the work of breaking
// a paragraph into lines: one run as long as it may be, the longest paragraph with the shortest runs the bound lets it
// have, runs joined by no-break spaces, runs of CJK commas) and of plain text (length, the work of its lines, the same
// corners and runs, its lines: as many as it may have, short or empty), each as large as the bound lets it be and
// shown with its formatting, and each one past the bound, shown as its plain text or as the line that it is too large
// to show here; and the pages users found the pane stuck on (3,000 nested tables, 20,000 nested lists, 7.9 MB of bold
// and italic words, one word of 8 MB, 1,000,000 line breaks between two headings). The same shapes, at the editor's
// bounds, go into a rich text box (a TRichTextEdit in a window) as pastes ("paste-<shape>"), and the shapes of plain
// text into a plain text box as high as a project's notes (a TPlainTextEdit, "plainbox-<shape>"), with the pastes
// found to hold the window for seconds: a log of 1,000,000 lines (19 MB) and HTML of 1,000,000 line breaks (4 MB).
//
// Each page goes as a user meets it: from the click on its link until it is painted (the fetch answers at once on
// the fetch's thread, which then decides and builds the page), then Ctrl+End to its end, the pane made narrow and
// wide again, each painted. Each paste goes through the clipboard as a user's Ctrl+V, from the key until the text is
// in and painted (its rich text is built on a worker meanwhile), then Ctrl+End, painted. The GUI thread's longest
// pause over all of it (a timer that ticks every millisecond records the longest gap between its ticks) beside the
// longest pause of an idle window, a process of its own on the same display, over the same time. The median of three
// runs of each.
//
// The summary ends the output, one "<name> <measured>" line each: webpane-pause-ms-<page> (target < 200 at the
// bounds and past them; pastes as webpane-pause-ms-paste-<shape> and webpane-pause-ms-plainbox-<shape>),
// webpane-idle-pause-ms (the idle window's longest over all), webpane-pause-cpu-ms-<page>, the GUI thread's CPU time in its longest pause (target < 200 at the bounds: a busy
// machine inflates it less than the pause's wall time), webpane-decide-ms-<page>, the time the decision what a page
// becomes takes (the bounds' scan, the plain text of HTML past them), and for each page within the rich bounds
// webpane-build-ms-<page> and webpane-layout-ms-<page>, the CPU time a worker takes to build its document and, of
// that, to lay it out at the pane's width, beside webpane-shown-cpu-ms-<page>, the GUI thread's CPU time from the
// click or the key until the text is painted: the GUI thread lays the document out again when it shows it. A build
// still running (one abandoned past its budget) is waited for before the next page.

#include "app/QuillonWebViews.h"
#include "bench/support/BenchMain.h"
#include "bench/support/IdleWindow.h"
#include "bench/support/Median.h"
#include "bench/support/PauseMeter.h"
#include "bench/support/Xvfb.h"
#include "controls/OutsideText.h"
#include "controls/PlainTextEdit.h"
#include "controls/RichTextEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <time.h>
#include <vector>

namespace {

// The project page the pane covers, wide as the main window opens and narrow as it may be made.
constexpr int PageWidth = 1000, NarrowWidth = 420, PageHeight = 640;

// Words of Length characters: "word " repeated and cut.
QString Words(qsizetype Length) {
  return QStringLiteral("word ").repeated(int(Length / 5) + 1).left(Length);
}

// Where a text goes: a page shown in the pane, or a paste into the rich or the plain text box.
enum class TInto { Pane, RichBox, PlainBox };

// The start of the names of the texts that go there.
std::string NamePrefix(TInto Into) {
  switch (Into) {
    case TInto::Pane:
      break;
    case TInto::RichBox:
      return "paste-";
    case TInto::PlainBox:
      return "plainbox-";
  }
  return {};
}

// The bounds a paste into a text box meets (the editor's), or a page in the pane.
const TTextBounds& BoundsOf(TInto Into) {
  static const TTextBounds editor;
  return Into == TInto::Pane ? PageTextBounds : editor;
}

// What the text becomes. HTML into the plain text box goes in as its text where it would go in as it is elsewhere.
TBoundedText Bounded(const QString& Text, bool Html, TInto Into) {
  return Html ? BoundedHtml(Text, BoundsOf(Into)) : BoundedPlainText(Text, BoundsOf(Into));
}

bool Within(const QString& Text, bool Html, TInto Into) {
  return Bounded(Text, Html, Into).Form == (Html ? TBoundedText::Rich : TBoundedText::Plain);
}

// The largest Count in [1, Most] whose page is within the bounds (the page of 1 is, and the pages grow with Count).
int Largest(const std::function<QString(int)>& Page, int Most, bool Html, TInto Into) {
  int low = 1, high = Most;
  while (low < high) {
    const int middle = low + (high - low + 1) / 2;
    if (Within(Page(middle), Html, Into))
      low = middle;
    else
      high = middle - 1;
  }
  return low;
}

struct TPage {
  std::string Name;
  QByteArray Type;
  QByteArray Body;
  bool Html = true;
  bool AtBound = true;  // as large as the bound lets it be, shown as it is; else past it
  TInto Into = TInto::Pane;
};
std::vector<TPage> gPages;

// A family of pages that grow with their count: the largest within the bounds and the next one past them.
void AddBound(const std::string& Name, bool Html, const std::function<QString(int)>& Page, int Most, TInto Into) {
  const int count = Largest(Page, Most, Html, Into);
  const QByteArray type = Html ? "text/html; charset=utf-8" : "text/plain; charset=utf-8";
  const std::string name = NamePrefix(Into) + Name;
  gPages.push_back({name, type, Page(count).toUtf8(), Html, true, Into});
  gPages.push_back({name + "-past", type, Page(count + 1).toUtf8(), Html, false, Into});
}

// Length characters in runs joined by Joiner, which is no place to break: "abcd" and the joiner, repeated and cut.
QString Joined(QChar Joiner, int Length) {
  return (QStringLiteral("abcd") + Joiner).repeated(Length / 5 + 1).left(Length);
}

// Each family at the bounds of the pane's pages, or of the editors' pastes: the families of plain text only into the
// plain text box.
void AddBounds(TInto Into) {
  const QString item = QStringLiteral("<ul><li>item ");
  const TTextBounds& bounds = BoundsOf(Into);
  const auto add = [Into](const std::string& Name, bool Html, const std::function<QString(int)>& Page, int Most) {
    if (!Html || Into != TInto::PlainBox)
      AddBound(Name, Html, Page, Most, Into);
  };
  // Lists 32 deep (a list and its entry are two elements, 64 deep), as many as the elements allow; past them, one
  // deeper.
  const int listDepth = bounds.Nesting / 2;
  const int lists = bounds.Elements / (2 * listDepth);
  add("nesting-lists", true, [&](int Blocks) {
    const int depth = Blocks > lists ? listDepth + 1 : listDepth;
    return (item.repeated(depth) + QStringLiteral("</li></ul>").repeated(depth)).repeated(std::min(Blocks, lists));
  }, lists + 1);
  // Inline elements 63 deep in a paragraph, as many as the elements allow; past them, one deeper.
  const int spans = bounds.Elements / bounds.Nesting;
  add("nesting-inline", true, [&](int Blocks) {
    const int depth = Blocks > spans ? bounds.Nesting : bounds.Nesting - 1;
    const QString nested =
        QStringLiteral("<span>nested words ").repeated(depth) + QStringLiteral("</span>").repeated(depth);
    return "<p>" + nested.repeated(std::min(Blocks, spans)) + "</p>";
  }, spans + 1);
  add("table-depth", true, [&](int Length) {
    // Tables 12 deep, left open as HTML lets them be (end tags weigh too), the innermost with as many words as the
    // weight allows. Past that, 13 deep.
    const int depth = Length > 4096 ? bounds.TableNesting + 1 : bounds.TableNesting;
    return QStringLiteral("<table><tr><td>").repeated(depth) + Words(std::min(Length, 4096));
  }, 4097);
  add("table-weight", true, [&](int Rows) {
    return QStringLiteral("<table border=\"1\"><tr><td>").repeated(3) +
           ("<tr><td>" + Words(100) + "</td><td>" + Words(100) + "</td></tr>").repeated(Rows) +
           QStringLiteral("</td></tr></table>").repeated(3);
  }, 5000);
  add("elements", true, [&](int Paragraphs) {
    return QStringLiteral("<p><b>bold</b> and <i>italic</i> words</p>").repeated(Paragraphs);
  }, 5000);
  QString rules;
  for (int i = 0; i < 1000; ++i)
    rules += QStringLiteral(".c%1 p span { color: red }\n").arg(i);
  add("style-work", true, [&](int Paragraphs) {
    return "<style>" + rules + "</style>" + QStringLiteral("<p><span>styled words</span></p>").repeated(Paragraphs);
  }, 5000);
  // Rules of 40 steps, which Qt matches by walking up every span's ancestors, over runs of spans 62 deep.
  QString longSelectors;
  for (int i = 0; i < 10; ++i)
    longSelectors += "div.z" + QStringLiteral(" span").repeated(39) + " { color: red }\n";
  const QString deepSpans = QStringLiteral("<span>x").repeated(62) + QStringLiteral("</span>").repeated(62);
  add("long-selectors", true,
      [&](int Runs) { return "<style>" + longSelectors + "</style><div>" + deepSpans.repeated(Runs) + "</div>"; }, 40);
  add("html-length", true, [&](int Length) { return "<p><b>" + Words(Length) + "</b></p>"; },
      int(bounds.HtmlLength));
  add("html-paragraphs", true, [&](int Paragraphs) {
    return ("<p>" + Words(2000) + "</p>").repeated(Paragraphs);
  }, 1000);
  add("run", true, [&](int Length) { return "<p>" + QString(Length, u'w') + "</p>"; }, 100000);
  add("runs", true, [&](int Runs) {
    return "<p>" + (QString(2000, u'w') + u' ').repeated(Runs) + "</p>";
  }, 1000);
  // The longest paragraph with the shortest runs the work of its lines lets it have.
  const int shortRun = int(bounds.ParagraphWork / bounds.TextLength);
  add("paragraph-longest", true, [&](int Runs) {
    return "<p>" + (QString(shortRun - 1, u'w') + u' ').repeated(Runs) + "</p>";
  }, int(bounds.TextLength / shortRun) + 1);
  add("nbsp-run", true, [&](int Length) { return "<p>" + Joined(QChar(0x00A0), Length) + "</p>"; }, 100000);
  add("cjk-commas", true, [&](int Length) { return "<p>" + QString(Length, QChar(0x3001)) + "</p>"; }, 100000);
  const QString line = QStringLiteral("A line of plain text of fifty characters, it is.\n");
  add("plain-length", false, [&](int Length) { return line.repeated(int(Length / line.size()) + 1).left(Length); },
      int(bounds.TextLength) + 1);
  // As many lines as the bound of lines lets it have, each as long as the bound of length then lets it be; as many
  // empty lines; and as many lines of one paragraph, apart at line separators.
  const QString shortLine = Words(bounds.TextLength / bounds.TextLines - 1);
  add("plain-lines", false, [&](int Lines) { return (shortLine + u'\n').repeated(Lines); }, int(bounds.TextLines));
  add("plain-empty-lines", false, [&](int Lines) { return QString(Lines - 1, u'\n'); }, int(bounds.TextLines) + 1);
  add("plain-line-separators", false,
      [&](int Lines) { return (shortLine + QChar::LineSeparator).repeated(Lines - 1) + shortLine; },
      int(bounds.TextLines) + 1);
  add("plain-run", false, [&](int Length) { return QString(Length, u'w'); }, 100000);
  add("plain-runs", false, [&](int Runs) { return (QString(2000, u'w') + u' ').repeated(Runs); }, 1000);
  add("plain-paragraph-longest", false,
      [&](int Runs) { return (QString(shortRun - 1, u'w') + u' ').repeated(Runs); },
      int(bounds.TextLength / shortRun) + 1);
  add("plain-nbsp-run", false, [&](int Length) { return Joined(QChar(0x00A0), Length); }, 100000);
  add("plain-cjk-commas", false, [&](int Length) { return QString(Length, QChar(0x3001)); }, 100000);
}

void MakePages() {
  AddBounds(TInto::Pane);
  const auto found = [](const std::string& Name, const QString& Page, bool Html = true, TInto Into = TInto::Pane) {
    gPages.push_back({NamePrefix(Into) + Name, Html ? "text/html" : "text/plain", Page.toUtf8(), Html, false, Into});
  };
  found("found-tables-3000", QStringLiteral("<table border=\"1\"><tr><td>").repeated(3000) + "deep" +
                                 QStringLiteral("</td></tr></table>").repeated(3000));
  found("found-lists-20000", QStringLiteral("<ul><li>").repeated(20000) + "deep" +
                                 QStringLiteral("</li></ul>").repeated(20000));
  found("found-bold-italic-7.9MB", QStringLiteral("<b>bold</b> <i>italic</i> ").repeated(303000));
  found("found-word-8MB", "<html><body><p>" + QString(8 * 1024 * 1024 - 100, u'w') + "</p></body>");
  // Within every bound as they were once counted, and found to hold the pane or the box for seconds or minutes: 400
  // rules of 40 steps over 40 runs of spans 62 deep (121 KB), 52,000 words joined by no-break spaces, and a paragraph
  // of 260,000 CJK commas; each shown in the pane and pasted.
  QString fortySteps;
  for (int i = 0; i < 400; ++i)
    fortySteps += "div.z" + QStringLiteral(" span").repeated(39) + " { color: red }\n";
  const QString longSelectors =
      "<style>" + fortySteps + "</style>" +
      (QStringLiteral("<span>x").repeated(62) + QStringLiteral("</span>").repeated(62)).repeated(40);
  const QString nbspWords = QStringLiteral("abcd\u00A0").repeated(52000);
  const QString commas = "<p>" + QString(260000, QChar(0x3001)) + "</p>";
  for (const TInto into : {TInto::Pane, TInto::RichBox}) {
    found("found-long-selectors-121KB", longSelectors, true, into);
    found("found-nbsp-words-52000", nbspWords, false, into);
    found("found-cjk-commas-260000", commas, true, into);
  }
  // Found to hold the window for seconds: 1,000,000 line breaks between two headings (4 MB), shown as the first
  // heading alone, or pasted, taken in or cut as that; and a log of 1,000,000 lines (19 MB) pasted into the plain text
  // box.
  const QString breaks = "<h1>First</h1>" + QStringLiteral("<br>").repeated(1000000) + "<h1>Second</h1>";
  const QString log = QStringLiteral("12:00:00 INFO line\n").repeated(1000000);
  for (const TInto into : {TInto::Pane, TInto::RichBox, TInto::PlainBox})
    found("found-br-1000000", breaks, true, into);
  for (const TInto into : {TInto::RichBox, TInto::PlainBox})
    found("found-log-1000000-lines", log, false, into);
  AddBounds(TInto::RichBox);
  AddBounds(TInto::PlainBox);
}

// The pane as the main window holds it: over the project page, shown on the display.
struct TPane {
  TPane() {
    page.resize(PageWidth, PageHeight);
    page.show();
    frame = new TWebViewFrame(&page);
    frame->show();
    if (!QTest::qWaitForWindowExposed(&page))
      std::fprintf(stderr, "the pane was not shown\n");
  }
  QWidget page;
  TWebViewFrame* frame;
};
std::unique_ptr<TPane> gPane;

// A text box as a page holds it, shown on the display, with the focus: the rich text box (a client's information) a
// TRichTextEdit filling a window; the plain text box (a project's notes) a TPlainTextEdit as wide and as high as the
// notes are.
template <class TEditor>
struct TEditorWindow {
  explicit TEditorWindow(int Height) {
    window.resize(PageWidth, Height);
    auto* layout = new QVBoxLayout(&window);
    editor = new TEditor(&window);
    layout->addWidget(editor);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
      std::fprintf(stderr, "the text box was not shown\n");
    editor->setFocus();
  }
  QWidget window;
  TEditor* editor;
};
std::unique_ptr<TEditorWindow<TRichTextEdit>> gEditor;
std::unique_ptr<TEditorWindow<TPlainTextEdit>> gPlainEditor;
// The height of a project's notes.
constexpr int NotesHeight = 117;
TIdleWindow* gIdle = nullptr;

struct TResult {
  double PauseMs = 0, IdlePauseMs = 0, DecideMs = 0;
  double PauseCpuMs = 0;
  double BuildMs = -1, LayoutMs = -1;  // for rich text: a worker's CPU time to build it and to lay it out
  double ShownCpuMs = 0;               // the GUI thread's CPU time until it was shown
};
std::map<std::string, TResult> gResults;

void Settle() {
  QCoreApplication::processEvents();
}

// The CPU time of the calling thread.
double CpuMs() {
  timespec time{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

// Until the builds of the text before have ended: one abandoned past its budget runs on, and sends the rich text
// after it the plain way.
void WaitForBuilds() {
  while (OutsideWorkRunning() > 0)
    QTest::qWait(10);
}

// The longest pauses of one showing of the page the fetcher gives, or of one paste, as the user meets it: until it
// is painted, and over all of it.
struct TShowing {
  double ShownMs = 0, PauseMs = 0, IdlePauseMs = 0;
  double PauseCpuMs = 0;    // the GUI thread's CPU time in its longest pause
  double ShownAfterMs = 0;  // from the click or the key until painted
  double ShownCpuMs = 0;    // the GUI thread's CPU time over that
  bool TooLarge = false;    // the pane showed the line that the page is too large, or the paste was refused
};

// One showing in View as the user meets it, its pauses against the idle window's: Start (the click or the key), the
// events until Pending no longer holds, painted; then to its end, painted, and what ReadOn does further, painted
// each time by the function it is given.
template <class TView>
TShowing Measure(TView& View, const std::function<void()>& Start, const std::function<bool()>& Pending,
                 const std::function<void(const std::function<void()>& Paint)>& ReadOn = {}) {
  const std::function<void()> paint = [&View] {
    View.viewport()->repaint();
    Settle();
  };
  TShowing showing;
  gIdle->Start();
  {
    TPauseMeter meter;
    QElapsedTimer clock;
    clock.start();
    const double cpu = CpuMs();
    Start();
    while (Pending())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    paint();
    showing.ShownMs = meter.LongestMs();
    showing.ShownAfterMs = double(clock.nsecsElapsed()) / 1e6;
    showing.ShownCpuMs = CpuMs() - cpu;
    View.moveCursor(QTextCursor::End);
    View.ensureCursorVisible();
    paint();
    if (ReadOn)
      ReadOn(paint);
    showing.PauseMs = meter.LongestMs();
    showing.PauseCpuMs = meter.LongestCpuMs();
  }
  showing.IdlePauseMs = gIdle->Stop();
  return showing;
}

TShowing Show() {
  TPane& pane = *gPane;
  QTextBrowser& browser = *pane.frame->wb;
  browser.clear();
  pane.page.resize(PageWidth, PageHeight);
  WaitForBuilds();
  Settle();
  TShowing showing = Measure(
      browser, [&pane] { pane.frame->Browse(QStringLiteral("https://pages.example/page.html"), false); },
      [&pane] { return pane.frame->Loading(); },
      [&pane, &browser](const std::function<void()>& Paint) {
        for (const int width : {NarrowWidth, PageWidth}) {
          pane.page.resize(width, PageHeight);
          Settle();
          browser.ensureCursorVisible();
          Paint();
        }
        browser.moveCursor(QTextCursor::Start);
        Paint();
      });
  showing.TooLarge = browser.toPlainText().contains(QLatin1String("too large to show here"));
  return showing;
}

// Page pasted into Editor (the rich or the plain text box) with Ctrl+V.
template <class TEditor>
TShowing PasteIn(const TPage& Page, TEditor& editor) {
  editor.clear();
  Settle();
  auto* data = new QMimeData;
  const QString text = QString::fromUtf8(Page.Body);
  if (Page.Html)
    data->setHtml(text);
  else
    data->setText(text);
  QApplication::clipboard()->setMimeData(data);
  WaitForBuilds();
  Settle();
  bool refused = false;
  const QMetaObject::Connection refusal =
      QObject::connect(&editor, &TEditor::PasteRefused, [&refused] { refused = true; });
  TShowing showing = Measure(
      editor, [&editor] { QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier); },
      [&editor] { return editor.PastePending(); });
  QObject::disconnect(refusal);
  showing.TooLarge = refused;
  return showing;
}

// A worker's CPU time to build the HTML's document and, of that, to lay it out at the width the pane or the box
// shows it at.
std::pair<double, double> BuildCost(const QString& Html, const QFont& Font) {
  std::pair<double, double> cost;
  QThread* thread = QThread::create([&] {
    const double start = CpuMs();
    TOutsideDocument document;
    document.setDefaultFont(Font);
    document.setHtml(Html);
    const double imported = CpuMs();
    document.setTextWidth(PageWidth);
    document.documentLayout()->documentSize();
    cost = {CpuMs() - start, CpuMs() - imported};
  });
  thread->start();
  thread->wait();
  delete thread;
  return cost;
}

void BM_Page(benchmark::State& State, const TPage* Page) {
  const QString text = QString::fromUtf8(Page->Body);
  QElapsedTimer clock;
  clock.start();
  const TBoundedText bounded = Bounded(text, Page->Html, Page->Into);
  const double decideMs = double(clock.nsecsElapsed()) / 1e6;
  const TBoundedText::TForm within = Page->Html ? TBoundedText::Rich : TBoundedText::Plain;
  if ((bounded.Form == within) != Page->AtBound) {
    State.SkipWithError("the page is not where its bound is");
    return;
  }
  TWebViewFrame::SetPageFetcher([Page](const TPageRequest& Request) {
    TPageReply reply;
    reply.Ok = true;
    reply.ContentType = QString::fromLatin1(Page->Type);
    reply.Body = Page->Body;
    reply.FinalUrl = Request.Url;
    return reply;
  });
  std::vector<double> shown, shownAfter, shownCpu, pauses, pausesCpu, idlePauses;
  for (auto _ : State) {
    const TShowing showing = Page->Into == TInto::RichBox    ? PasteIn(*Page, *gEditor->editor)
                             : Page->Into == TInto::PlainBox ? PasteIn(*Page, *gPlainEditor->editor)
                                                             : Show();
    if (showing.TooLarge != (bounded.Form == TBoundedText::Refused)) {
      State.SkipWithError("the text shows otherwise than its bounds decide");
      return;
    }
    shown.push_back(showing.ShownMs);
    shownAfter.push_back(showing.ShownAfterMs);
    shownCpu.push_back(showing.ShownCpuMs);
    pauses.push_back(showing.PauseMs);
    pausesCpu.push_back(showing.PauseCpuMs);
    idlePauses.push_back(showing.IdlePauseMs);
  }
  TResult& result = gResults[Page->Name];
  result = {Median(pauses), Median(idlePauses), decideMs};
  result.ShownCpuMs = Median(shownCpu);
  result.PauseCpuMs = Median(pausesCpu);
  if (bounded.Form == TBoundedText::Rich && Page->Into != TInto::PlainBox) {
    const QFont font = Page->Into == TInto::RichBox ? gEditor->editor->document()->defaultFont()
                                                    : gPane->frame->wb->document()->defaultFont();
    std::tie(result.BuildMs, result.LayoutMs) = BuildCost(text, font);
    State.counters["build_ms"] = result.BuildMs;
    State.counters["layout_ms"] = result.LayoutMs;
  }
  State.counters["shown_pause_ms"] = Median(shown);
  State.counters["shown_after_ms"] = Median(shownAfter);
  State.counters["shown_cpu_ms"] = result.ShownCpuMs;
  State.counters["pause_ms"] = result.PauseMs;
  State.counters["pause_cpu_ms"] = result.PauseCpuMs;
  State.counters["idle_pause_ms"] = result.IdlePauseMs;
  State.counters["decide_ms"] = decideMs;
  State.counters["KB"] = double(Page->Body.size()) / 1024;
  const char* const forms[] = {"rich", "plain", "too large"};
  State.SetLabel(forms[bounded.Form]);
}

void PrintSummary() {
  std::printf("\nSummary\n");
  double idle = 0;
  for (const TPage& page : gPages)
    if (const auto it = gResults.find(page.Name); it != gResults.end()) {
      std::printf("webpane-pause-ms-%s %.0f\n", page.Name.c_str(), it->second.PauseMs);
      idle = std::max(idle, it->second.IdlePauseMs);
    }
  std::printf("webpane-idle-pause-ms %.0f\n", idle);
  for (const TPage& page : gPages)
    if (const auto it = gResults.find(page.Name); it != gResults.end())
      std::printf("webpane-pause-cpu-ms-%s %.0f\n", page.Name.c_str(), it->second.PauseCpuMs);
  for (const TPage& page : gPages)
    if (const auto it = gResults.find(page.Name); it != gResults.end())
      std::printf("webpane-decide-ms-%s %.1f\n", page.Name.c_str(), it->second.DecideMs);
  for (const TPage& page : gPages)
    if (const auto it = gResults.find(page.Name); it != gResults.end() && it->second.BuildMs >= 0)
      std::printf("webpane-build-ms-%s %.0f\nwebpane-layout-ms-%s %.0f\nwebpane-shown-cpu-ms-%s %.0f\n",
                  page.Name.c_str(), it->second.BuildMs, page.Name.c_str(), it->second.LayoutMs, page.Name.c_str(),
                  it->second.ShownCpuMs);
}

}  // namespace

int main(int argc, char** argv) {
  const pid_t xvfb = StartXvfb();
  {
    QApplication app(argc, argv);
    ServeIdleWindow(argc, argv);
    TIdleWindow idle;
    gIdle = &idle;
    MakePages();
    gPane = std::make_unique<TPane>();
    gEditor = std::make_unique<TEditorWindow<TRichTextEdit>>(PageHeight);
    gPlainEditor = std::make_unique<TEditorWindow<TPlainTextEdit>>(NotesHeight);
    for (const TPage& page : gPages)
      benchmark::RegisterBenchmark(("WebPane/" + page.Name).c_str(), BM_Page, &page)
          ->Iterations(3)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    RunBenchmarks(argc, argv);
    WaitForBuilds();
    gPlainEditor.reset();
    gEditor.reset();
    gPane.reset();
    TWebViewFrame::SetPageFetcher({});
    PrintSummary();
  }
  StopXvfb(xvfb);
  return 0;
}
