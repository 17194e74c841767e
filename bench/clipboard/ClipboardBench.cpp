// Pastes from another program's clipboard on a real display (Xvfb, started by the benchmark when there is no DISPLAY),
// side by side with Qt's own read of the same clipboard: another process (quillon_clipboard_owner) holds a log of
// 1,000,000 lines (19 MB), then the HTML of 1,000,000 line breaks between two headings (4 MB) with its plain text
// beside it, as a browser copies it. On each, Qt's read as a bare Qt program makes it (the clipboard's text of the log,
// its HTML of the HTML: what QPlainTextEdit and QTextEdit read), and Ctrl+V into each place of the program that takes
// a paste: a rich text box (a client's information), a plain text box (a project's notes), a line edit and a cell of a
// typed grid (the activity table), each decided until it went in or was refused. For each, the GUI thread's CPU time
// from the key (or the read) until it is done and its longest pause; the median of three runs.
//
// The summary ends the output, one "<name> <measured>" line each: clipboard-qt-read-cpu-ms-<clipboard> and
// clipboard-qt-read-pause-ms-<clipboard>, Qt's read; clipboard-paste-cpu-ms-<place>-<clipboard> and
// clipboard-paste-pause-ms-<place>-<clipboard>, the paste; and clipboard-paste-cpu-ratio-<place>-<clipboard>, the
// paste's CPU time over the read's (target at most 1.3: what the program adds to Qt's read).

#include "bench/support/BenchMain.h"
#include "bench/support/Median.h"
#include "bench/support/PauseMeter.h"
#include "bench/support/Xvfb.h"
#include "controls/Dialogs.h"
#include "controls/LinePaste.h"
#include "controls/OutsideText.h"
#include "controls/PlainTextEdit.h"
#include "controls/RichTextEdit.h"
#include "grid/FloatGrid.h"
#include "platform/X11Selection.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <time.h>
#include <vector>

namespace {

// A clipboard another program holds: its name, and what quillon_clipboard_owner is given.
struct TClipboard {
  std::string Name;
  QString Mode;
  QString Text;   // the text, or the HTML
  QString Plain;  // the HTML's own plain text
};
std::vector<TClipboard> gClipboards;

QTemporaryDir* gFolder = nullptr;
QProcess* gOwner = nullptr;
const TClipboard* gHeld = nullptr;

// Another program holds Clipboard (started anew where it held another).
void Hold(const TClipboard& Clipboard) {
  if (gHeld == &Clipboard)
    return;
  if (gOwner) {
    gOwner->kill();
    gOwner->waitForFinished();
    delete gOwner;
  }
  QStringList arguments{Clipboard.Mode};
  for (const QString& text : {Clipboard.Text, Clipboard.Plain}) {
    if (text.isEmpty())
      continue;
    QFile file(gFolder->filePath(QStringLiteral("text%1").arg(arguments.size())));
    if (!file.open(QIODevice::WriteOnly))
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
    file.write(text.toUtf8());
    arguments << file.fileName();
  }
  gOwner = new QProcess;
  gOwner->start(QStringLiteral(QUILLON_CLIPBOARD_OWNER), arguments);
  gOwner->waitForStarted();
  while (!gOwner->canReadLine() && gOwner->state() == QProcess::Running)
    gOwner->waitForReadyRead(100);
  if (gOwner->readLine() != "ready\n")
    std::fprintf(stderr, "the clipboard's owner did not start: %s\n", gOwner->readAllStandardError().constData());
  gHeld = &Clipboard;
}

// The places of the program that take a paste, in one window on the display.
struct TPlaces {
  TPlaces() {
    window.resize(1000, 700);
    auto* layout = new QVBoxLayout(&window);
    rich = new TRichTextEdit(&window);
    plain = new TPlainTextEdit(&window);
    plain->setFixedHeight(117);
    line = new QLineEdit(&window);
    grid = new TFloatGrid(&window);
    grid->SetColCount(3);
    grid->SetRowCount(4);
    for (QWidget* place : std::initializer_list<QWidget*>{rich, plain, line, grid})
      layout->addWidget(place);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
      std::fprintf(stderr, "the window was not shown\n");
  }
  QWidget window;
  TRichTextEdit* rich;
  TPlainTextEdit* plain;
  QLineEdit* line;
  TFloatGrid* grid;
};
std::unique_ptr<TPlaces> gPlaces;

// A place: its name, the widget that takes the key, and whether its paste is still decided.
struct TPlace {
  std::string Name;
  std::function<QWidget*()> Widget;
  std::function<bool()> Pending;
};
std::vector<TPlace> Places() {
  return {
      {"richbox", [] { return gPlaces->rich; }, [] { return gPlaces->rich->PastePending(); }},
      {"plainbox", [] { return gPlaces->plain; }, [] { return gPlaces->plain->PastePending(); }},
      {"lineedit", [] { return gPlaces->line; }, [] { return LinePastePending(*gPlaces->line); }},
      {"grid", [] { return gPlaces->grid; }, [] { return gPlaces->grid->PastePending(); }},
  };
}

double CpuMs() {
  timespec time{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

struct TResult {
  double CpuMs = 0, PauseMs = 0;
};
std::map<std::string, TResult> gResults;

// The GUI thread's CPU time and longest pause from Start until Pending no longer holds and the events it left are
// handled.
TResult Measure(const std::function<void()>& Start, const std::function<bool()>& Pending) {
  QCoreApplication::processEvents();
  TPauseMeter meter;
  const double cpu = CpuMs();
  Start();
  while (Pending())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents();
  return {CpuMs() - cpu, meter.LongestMs()};
}

void Record(benchmark::State& State, const std::string& Name, const std::vector<TResult>& Runs) {
  std::vector<double> cpu, pause;
  for (const TResult& run : Runs) {
    cpu.push_back(run.CpuMs);
    pause.push_back(run.PauseMs);
  }
  gResults[Name] = {Median(cpu), Median(pause)};
  State.counters["gui_cpu_ms"] = gResults[Name].CpuMs;
  State.counters["pause_ms"] = gResults[Name].PauseMs;
}

// Qt's read of the clipboard, as a bare Qt program's text box makes it.
void BM_QtRead(benchmark::State& State, const TClipboard* Clipboard) {
  Hold(*Clipboard);
  std::vector<TResult> runs;
  qsizetype read = 0;
  for (auto _ : State)
    runs.push_back(Measure(
        [Clipboard, &read] {
          const QMimeData* data = QGuiApplication::clipboard()->mimeData();
          read = (Clipboard->Mode == QLatin1String("html") ? data->html() : data->text()).size();
        },
        [] { return false; }));
  if (read != Clipboard->Text.size()) {
    State.SkipWithError("Qt read otherwise than was copied");
    return;
  }
  Record(State, "qt-read-" + Clipboard->Name, runs);
}

void BM_Paste(benchmark::State& State, const TClipboard* Clipboard, const TPlace* Place) {
  Hold(*Clipboard);
  std::vector<TResult> runs;
  for (auto _ : State) {
    QWidget* widget = Place->Widget();
    widget->setFocus();
    runs.push_back(Measure([widget] { QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier); }, Place->Pending));
    while (OutsideWorkRunning() > 0)
      QTest::qWait(10);
  }
  Record(State, "paste-" + Place->Name + "-" + Clipboard->Name, runs);
}

void PrintSummary() {
  std::printf("\nSummary\n");
  for (const TClipboard& clipboard : gClipboards) {
    const TResult& read = gResults["qt-read-" + clipboard.Name];
    std::printf("clipboard-qt-read-cpu-ms-%s %.1f\n", clipboard.Name.c_str(), read.CpuMs);
    std::printf("clipboard-qt-read-pause-ms-%s %.1f\n", clipboard.Name.c_str(), read.PauseMs);
    for (const TPlace& place : Places()) {
      const std::string name = place.Name + "-" + clipboard.Name;
      const TResult& paste = gResults["paste-" + name];
      std::printf("clipboard-paste-cpu-ms-%s %.1f\n", name.c_str(), paste.CpuMs);
      std::printf("clipboard-paste-pause-ms-%s %.1f\n", name.c_str(), paste.PauseMs);
      std::printf("clipboard-paste-cpu-ratio-%s %.2f\n", name.c_str(), read.CpuMs > 0 ? paste.CpuMs / read.CpuMs : 0);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const pid_t xvfb = StartXvfb();
  {
    QApplication app(argc, argv);
    const TLinePastes linePastes;
    const QByteArray display = qgetenv("DISPLAY");
    SetClipboardFetch([display](QClipboard::Mode Mode, const std::function<bool()>& Stop) {
      return FetchX11Selection(display, Mode, Stop);
    });
    // The refusals of the line edit and the grid, told in a box, are taken here.
    SetMessageDlgFunction([](const QString&, TMsgDlgType, TMsgDlgButtons) { return TModalResult::mrOk; });
    QTemporaryDir folder;
    gFolder = &folder;
    gClipboards = {
        {"log-1000000-lines-19MB", QStringLiteral("text"), QStringLiteral("06:00 INFO 0000001\n").repeated(1000000),
         {}},
        {"html-br-1000000-4MB", QStringLiteral("html"),
         "<h1>First</h1>" + QStringLiteral("<br>").repeated(1000000) + "<h1>Second</h1>",
         "First\n" + QString(1000000, u'\n') + "Second"},
    };
    gPlaces = std::make_unique<TPlaces>();
    static const std::vector<TPlace> places = Places();
    for (const TClipboard& clipboard : gClipboards) {
      benchmark::RegisterBenchmark(("Clipboard/qt-read/" + clipboard.Name).c_str(), BM_QtRead, &clipboard)
          ->Iterations(3)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
      for (const TPlace& place : places)
        benchmark::RegisterBenchmark(("Clipboard/paste-" + place.Name + "/" + clipboard.Name).c_str(), BM_Paste,
                                     &clipboard, &place)
            ->Iterations(3)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    RunBenchmarks(argc, argv);
    gPlaces.reset();
    if (gOwner) {
      gOwner->kill();
      gOwner->waitForFinished();
      delete gOwner;
    }
    SetMessageDlgFunction({});
    SetClipboardFetch({});
    PrintSummary();
  }
  StopXvfb(xvfb);
  return 0;
}
