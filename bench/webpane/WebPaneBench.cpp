// The web pane showing a fetched page, on a real display (Xvfb, started by the benchmark when there is no DISPLAY):
// pages at each bound of rich text from outside (elements nested, tables nested, the weight of tables, elements,
// style work, HTML length, the work of breaking a paragraph into lines) and of plain text (length, the work of its
// lines), each as large as the bound lets it be and shown with its formatting, and each one past the bound, shown as
// its plain text or as the line that it is too large to show here; and the pages users found the pane stuck on (3,000
// nested tables, 20,000 nested lists, 7.9 MB of bold and italic words, one word of 8 MB).
//
// Each page goes as a user meets it: from the click on its link until it is painted (the fetch answers at once on
// the fetch's thread), then Ctrl+End to its end, the pane made narrow and wide again, each painted. The GUI thread's
// longest pause over all of it (a timer that ticks every millisecond records the longest gap between its ticks)
// beside the longest pause of an idle window, a process of its own on the same display, over the same time. The
// median of three runs of each page.
//
// The summary ends the output, one "<name> <measured>" line each: webpane-pause-ms-<page> (target < 200 at the
// bounds), webpane-idle-pause-ms (the idle window's longest over all pages), and webpane-decide-ms-<page>, the time
// the decision what a page becomes takes on the fetch's thread (the bounds' scan, the plain text of HTML past them).

#include "app/QuillonWebViews.h"
#include "bench/support/BenchMain.h"
#include "bench/support/IdleWindow.h"
#include "bench/support/Median.h"
#include "bench/support/PauseMeter.h"
#include "bench/support/Xvfb.h"
#include "controls/RichTextEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The project page the pane covers, wide as the main window opens and narrow as it may be made.
constexpr int PageWidth = 1000, NarrowWidth = 420, PageHeight = 640;

// Words of Length characters: "word " repeated and cut.
QString Words(qsizetype Length) {
  return QStringLiteral("word ").repeated(int(Length / 5) + 1).left(Length);
}

bool WithinHtml(const QString& Page) {
  return BoundedHtml(Page, PageTextBounds).Form == TBoundedText::Rich;
}
bool WithinPlain(const QString& Page) {
  return BoundedPlainText(Page, PageTextBounds).Form == TBoundedText::Plain;
}

// The largest Count in [1, Most] whose page is within the bounds (the page of 1 is, and the pages grow with Count).
int Largest(const std::function<QString(int)>& Page, int Most, bool (*Within)(const QString&)) {
  int low = 1, high = Most;
  while (low < high) {
    const int middle = low + (high - low + 1) / 2;
    if (Within(Page(middle)))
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
};
std::vector<TPage> gPages;

// A family of pages that grow with their count: the largest within the bounds and the next one past them.
void AddBound(const std::string& Name, bool Html, const std::function<QString(int)>& Page, int Most) {
  const int count = Largest(Page, Most, Html ? WithinHtml : WithinPlain);
  const QByteArray type = Html ? "text/html; charset=utf-8" : "text/plain; charset=utf-8";
  gPages.push_back({Name, type, Page(count).toUtf8(), Html, true});
  gPages.push_back({Name + "-past", type, Page(count + 1).toUtf8(), Html, false});
}

void MakePages() {
  const QString item = QStringLiteral("<ul><li>item ");
  const TTextBounds& bounds = PageTextBounds;
  // Lists 64 deep (a list and its entry are two elements), as many as the elements allow; past them, one deeper.
  const int lists = bounds.Elements / (2 * bounds.Nesting);
  AddBound("nesting-lists", true, [&](int Blocks) {
    const int depth = Blocks > lists ? bounds.Nesting + 1 : bounds.Nesting;
    return (item.repeated(depth) + QStringLiteral("</li></ul>").repeated(depth)).repeated(std::min(Blocks, lists));
  }, lists + 1);
  // Inline elements 64 deep, as many as the elements allow; past them, one deeper.
  const int spans = bounds.Elements / bounds.Nesting;
  AddBound("nesting-inline", true, [&](int Blocks) {
    const int depth = Blocks > spans ? bounds.Nesting + 1 : bounds.Nesting;
    const QString nested =
        QStringLiteral("<span>nested words ").repeated(depth) + QStringLiteral("</span>").repeated(depth);
    return "<p>" + nested.repeated(std::min(Blocks, spans)) + "</p>";
  }, spans + 1);
  AddBound("table-depth", true, [&](int Length) {
    // Tables 12 deep, left open as HTML lets them be (end tags weigh too), the innermost with as many words as the
    // weight allows. Past that, 13 deep.
    const int depth = Length > 4096 ? bounds.TableNesting + 1 : bounds.TableNesting;
    return QStringLiteral("<table><tr><td>").repeated(depth) + Words(std::min(Length, 4096));
  }, 4097);
  AddBound("table-weight", true, [&](int Rows) {
    return QStringLiteral("<table border=\"1\"><tr><td>").repeated(3) +
           ("<tr><td>" + Words(100) + "</td><td>" + Words(100) + "</td></tr>").repeated(Rows) +
           QStringLiteral("</td></tr></table>").repeated(3);
  }, 5000);
  AddBound("elements", true, [&](int Paragraphs) {
    return QStringLiteral("<p><b>bold</b> and <i>italic</i> words</p>").repeated(Paragraphs);
  }, 5000);
  QString rules;
  for (int i = 0; i < 1000; ++i)
    rules += QStringLiteral(".c%1 p span { color: red }\n").arg(i);
  AddBound("style-work", true, [&](int Paragraphs) {
    return "<style>" + rules + "</style>" + QStringLiteral("<p><span>styled words</span></p>").repeated(Paragraphs);
  }, 5000);
  AddBound("html-length", true, [&](int Length) { return "<p><b>" + Words(Length) + "</b></p>"; },
           int(bounds.HtmlLength));
  AddBound("html-paragraphs", true, [&](int Paragraphs) {
    return ("<p>" + Words(2000) + "</p>").repeated(Paragraphs);
  }, 1000);
  AddBound("run", true, [&](int Length) { return "<p>" + QString(Length, u'w') + "</p>"; }, 100000);
  AddBound("runs", true, [&](int Runs) {
    return "<p>" + (QString(2000, u'w') + u' ').repeated(Runs) + "</p>";
  }, 1000);
  const QString line = QStringLiteral("A line of plain text of fifty characters, it is.\n");
  AddBound("plain-length", false,
           [&](int Length) { return line.repeated(int(Length / line.size()) + 1).left(Length); },
           int(bounds.TextLength) + 1);
  AddBound("plain-run", false, [&](int Length) { return QString(Length, u'w'); }, 100000);
  AddBound("plain-runs", false, [&](int Runs) { return (QString(2000, u'w') + u' ').repeated(Runs); }, 1000);
  const auto found = [](const std::string& Name, const QString& Page) {
    gPages.push_back({Name, "text/html", Page.toUtf8(), true, false});
  };
  found("found-tables-3000", QStringLiteral("<table border=\"1\"><tr><td>").repeated(3000) + "deep" +
                                 QStringLiteral("</td></tr></table>").repeated(3000));
  found("found-lists-20000", QStringLiteral("<ul><li>").repeated(20000) + "deep" +
                                 QStringLiteral("</li></ul>").repeated(20000));
  found("found-bold-italic-7.9MB", QStringLiteral("<b>bold</b> <i>italic</i> ").repeated(303000));
  found("found-word-8MB", "<html><body><p>" + QString(8 * 1024 * 1024 - 100, u'w') + "</p></body>");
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
TIdleWindow* gIdle = nullptr;

struct TResult {
  double PauseMs = 0, IdlePauseMs = 0, DecideMs = 0;
};
std::map<std::string, TResult> gResults;

void Settle() {
  QCoreApplication::processEvents();
}

// The longest pauses of one showing of the page the fetcher gives, as the user meets it: until it is painted, and
// over all of it.
struct TShowing {
  double ShownMs = 0, PauseMs = 0, IdlePauseMs = 0;
  bool TooLarge = false;  // the pane showed the line that the page is too large
};

TShowing Show() {
  TPane& pane = *gPane;
  QTextBrowser& browser = *pane.frame->wb;
  const auto paint = [&browser] {
    browser.viewport()->repaint();
    Settle();
  };
  browser.clear();
  pane.page.resize(PageWidth, PageHeight);
  Settle();
  TShowing showing;
  gIdle->Start();
  {
    TPauseMeter meter;
    pane.frame->Browse(QStringLiteral("https://pages.example/page.html"), false);
    while (pane.frame->Loading())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    paint();
    showing.ShownMs = meter.LongestMs();
    browser.moveCursor(QTextCursor::End);
    paint();
    for (const int width : {NarrowWidth, PageWidth}) {
      pane.page.resize(width, PageHeight);
      Settle();
      browser.ensureCursorVisible();
      paint();
    }
    browser.moveCursor(QTextCursor::Start);
    paint();
    showing.PauseMs = meter.LongestMs();
  }
  showing.IdlePauseMs = gIdle->Stop();
  showing.TooLarge = browser.toPlainText().contains(QLatin1String("too large to show here"));
  return showing;
}

void BM_Page(benchmark::State& State, const TPage* Page) {
  const QString text = QString::fromUtf8(Page->Body);
  QElapsedTimer clock;
  clock.start();
  const TBoundedText bounded =
      Page->Html ? BoundedHtml(text, PageTextBounds) : BoundedPlainText(text, PageTextBounds);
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
  std::vector<double> shown, pauses, idlePauses;
  for (auto _ : State) {
    const TShowing showing = Show();
    if (showing.TooLarge != (bounded.Form == TBoundedText::Refused)) {
      State.SkipWithError("the pane shows the page otherwise than its bounds decide");
      return;
    }
    shown.push_back(showing.ShownMs);
    pauses.push_back(showing.PauseMs);
    idlePauses.push_back(showing.IdlePauseMs);
  }
  TResult& result = gResults[Page->Name];
  result = {Median(pauses), Median(idlePauses), decideMs};
  State.counters["shown_pause_ms"] = Median(shown);
  State.counters["pause_ms"] = result.PauseMs;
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
      std::printf("webpane-decide-ms-%s %.1f\n", page.Name.c_str(), it->second.DecideMs);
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
    for (const TPage& page : gPages)
      benchmark::RegisterBenchmark(("WebPane/" + page.Name).c_str(), BM_Page, &page)
          ->Iterations(3)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    RunBenchmarks(argc, argv);
    gPane.reset();
    TWebViewFrame::SetPageFetcher({});
    PrintSummary();
  }
  StopXvfb(xvfb);
  return 0;
}
