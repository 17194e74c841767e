// Ctrl+S as a user meets it: the program (a fresh process per size, on a real display: Xvfb, started by the
// benchmark without a DISPLAY) loads a data file of 100 projects (10,000 to 1,000,000 activities) and shows its
// main window; Ctrl+S saves, and 300 ms later a key arrives through the display server, as a keyboard's key does
// (a key event sent to the window). Measured: from the key's sending until it reaches its widget,
// ctrl-s-input-ms-<size>k, beside the anchor, the longest pause of an idle window (a process of its own on the same
// display) over the same time, ctrl-s-idle-pause-ms-<size>k; also the longest pause of the program's GUI thread
// (the longest gap between the ticks of a 1 ms timer), ctrl-s-pause-ms-<size>k, and the save's time from Ctrl+S
// to its end, ctrl-s-save-seconds-<size>k. Medians of a few saves of one start. A row of its own saves 100,000
// activities whose first project, the one the window shows, holds notes of 1,000,000 lines (19 MB, as a data file
// written before the notes were bounded may hold them): the same figures, named ...-<size>k-notes-1000000-lines.

#include "bench/start/StartProgram.h"
#include "bench/support/BenchMain.h"
#include "bench/support/ChildApplication.h"
#include "bench/support/ChildRun.h"
#include "bench/support/IdleWindow.h"
#include "bench/support/Median.h"
#include "bench/support/Xvfb.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr auto KeyDelay = std::chrono::milliseconds(300);  // after Ctrl+S, as a user's next key or click
constexpr int Saves = 3;
// The key sent; it is known by this code when it arrives, whatever the keymap makes of it.
constexpr xcb_keycode_t KeyCode = 38;

struct Run {
  double inputMs = -1;  // negative: the run failed
  double idlePauseMs = -1;
  double pauseMs = -1;
  double saveSeconds = -1;
  int keysDuringSave = 0;  // keys that reached their widget before the save ended
};

// Sends a key press and release to a window through the display server, on a connection of its own.
class TKeySender {
public:
  TKeySender() : fConnection(xcb_connect(nullptr, nullptr)) {}
  ~TKeySender() { xcb_disconnect(fConnection); }
  TKeySender(const TKeySender&) = delete;
  TKeySender& operator=(const TKeySender&) = delete;

  bool Send(xcb_window_t window) {
    if (xcb_connection_has_error(fConnection))
      return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data;
    for (const uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
      xcb_key_press_event_t event{};
      event.response_type = type;
      event.detail = KeyCode;
      event.time = XCB_CURRENT_TIME;
      event.root = screen->root;
      event.event = window;
      event.child = XCB_NONE;
      event.event_x = event.event_y = 10;
      event.same_screen = 1;
      xcb_send_event(fConnection, 0, window,
                     type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                     reinterpret_cast<const char*>(&event));
    }
    return xcb_flush(fConnection) > 0;
  }

private:
  xcb_connection_t* fConnection;
};

// Notes when the sent key reaches a widget, and keeps it from the program.
class TKeyWatch : public QObject {
public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        static_cast<QKeyEvent*>(event)->nativeScanCode() == KeyCode) {
      if (event->type() == QEvent::KeyPress && !arrived)
        arrived = Clock::now();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
  std::optional<Clock::time_point> arrived;
};

struct Save {
  double inputMs = -1, pauseMs = -1, idlePauseMs = -1, seconds = -1;
  bool duringSave = false;
};

// One Ctrl+S with the key after it; fails (negative input time) when the key never arrives or the save fails.
Save SaveWithKey(TQuillonMainForm& form, TIdleWindow& idle, TKeySender& sender, const SilentDialogs& answers) {
  TKeyWatch watch;
  qApp->installEventFilter(&watch);
  const auto window = static_cast<xcb_window_t>(form.winId());
  const int archiveNr = form.ArchiveNr();
  enum TKey { kWaiting, kSent, kNotSent };
  std::atomic<TKey> key = kWaiting;
  Clock::time_point sentAt, ctrlS;
  std::optional<Clock::time_point> savedAt;
  std::thread keys;
  bool returned = false;
  Save save;
  idle.Start();
  save.pauseMs = LongestPause(
      [&] {
        ctrlS = Clock::now();
        keys = std::thread([&, ctrlS] {
          std::this_thread::sleep_until(ctrlS + KeyDelay);
          sentAt = Clock::now();
          key = sender.Send(window) ? kSent : kNotSent;
        });
        QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
        returned = true;
      },
      [&] {
        if (!savedAt && returned && !form.SavingInBackground())
          savedAt = Clock::now();
        // A key that has not arrived a minute after it was sent never will.
        return savedAt && (watch.arrived || key == kNotSent || (key == kSent && Seconds(sentAt) > 60));
      });
  save.idlePauseMs = idle.Stop();
  keys.join();
  qApp->removeEventFilter(&watch);
  if (key != kSent || !watch.arrived || !savedAt || form.ArchiveNr() == archiveNr || answers.Failed())
    return save;
  save.inputMs = std::chrono::duration<double, std::milli>(*watch.arrived - sentAt).count();
  save.seconds = std::chrono::duration<double>(*savedAt - ctrlS).count();
  save.duringSave = *watch.arrived < *savedAt;
  return save;
}

// The child's side: the program in this process on the display, a few Ctrl+S with a key after each.
Run RunHere(const std::string& /*kind*/, const std::string& folder, size_t /*prefault*/) {
  const TChildApplication app("bench_ctrl_s", false);
  // Started before the program's memory grows (see IdleWindow.h).
  const auto idle = std::make_unique<TIdleWindow>();
  SetUpProgram(QString::fromStdString(folder));
  auto dialogs = std::make_unique<SilentDialogs>();
  const SilentDialogs* answers = dialogs.get();
  auto form = std::make_unique<TQuillonMainForm>(std::move(dialogs));
  Run run;
  if (answers->Failed())
    return run;
  form->show();
  form->activateWindow();
  if (!QTest::qWaitForWindowActive(form.get(), 60000))
    return run;
  TKeySender sender;
  std::vector<double> inputs, pauses, idlePauses, seconds;
  for (int i = 0; i < Saves; ++i) {
    const Save save = SaveWithKey(*form, *idle, sender, *answers);
    if (save.inputMs < 0)
      return run;
    inputs.push_back(save.inputMs);
    pauses.push_back(save.pauseMs);
    idlePauses.push_back(save.idlePauseMs);
    seconds.push_back(save.seconds);
    run.keysDuringSave += save.duringSave ? 1 : 0;
  }
  run.inputMs = Median(inputs);
  run.pauseMs = Median(pauses);
  run.idlePauseMs = Median(idlePauses);
  run.saveSeconds = Median(seconds);
  return run;
}

// The notes of the long-notes row, in lines.
constexpr int LongNotesLines = 1000000;

// The figures of each size, and (its key's second) of each size with the long notes.
std::map<std::pair<int, int>, Run>& Results() {
  static std::map<std::pair<int, int>, Run> results;
  return results;
}

void CtrlS(benchmark::State& state, int notesLines) {
  const int n = static_cast<int>(state.range(0));
  EnsureDataFile(n, notesLines);
  for (auto _ : state) {
    const Run run = RunInChild<Run>("bench_ctrl_s", "--ctrl-s-child", "xml",
                                    ProgramFolder(n, notesLines).toStdString(), 0);
    if (run.inputMs < 0) {
      state.SkipWithError("the save failed or the key did not arrive");
      return;
    }
    state.SetIterationTime(run.saveSeconds);
    state.counters["input_ms"] = run.inputMs;
    state.counters["idle_pause_ms"] = run.idlePauseMs;
    state.counters["pause_ms"] = run.pauseMs;
    Results()[{n, notesLines}] = run;
  }
}

void BM_CtrlS(benchmark::State& state) {
  CtrlS(state, 0);
}

void BM_CtrlSLongNotes(benchmark::State& state) {
  CtrlS(state, LongNotesLines);
}

void PrintSummary() {
  std::printf("\nSummary at each size: Ctrl+S, a key sent %d ms later (medians of %d saves)\n",
              static_cast<int>(KeyDelay.count()), Saves);
  for (const auto& [size, r] : Results())
    std::printf("  %7d activities%s: save %.3f s; the key reached its widget after %.0f ms (%d of %d before the "
                "save ended); longest pause %.0f ms (idle window %.0f ms)\n",
                size.first, size.second > 0 ? ", notes of 1,000,000 lines" : "", r.saveSeconds, r.inputMs,
                r.keysDuringSave, Saves, r.pauseMs, r.idlePauseMs);
  for (const auto& [size, r] : Results()) {
    const std::string name =
        std::to_string(size.first / 1000) + "k" +
        (size.second > 0 ? "-notes-" + std::to_string(size.second) + "-lines" : std::string());
    std::printf("ctrl-s-input-ms-%s %.0f\n", name.c_str(), r.inputMs);
    std::printf("ctrl-s-idle-pause-ms-%s %.0f\n", name.c_str(), r.idlePauseMs);
    std::printf("ctrl-s-pause-ms-%s %.0f\n", name.c_str(), r.pauseMs);
    std::printf("ctrl-s-save-seconds-%s %.3f\n", name.c_str(), r.saveSeconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], IdleWindowFlag) == 0) {
    const TChildApplication app("bench_ctrl_s", false);
    ServeIdleWindow(argc, argv);
  }
  ServeChildRun(argc, argv, "--ctrl-s-child", RunHere);
  const pid_t xvfb = StartXvfb();
  {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The sizes to run (10k, 100k and 1M unless given as arguments).
    std::vector<int> sizes{10000, 100000, 1000000};
    if (argc > 1) {
      sizes.clear();
      for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    }
    for (const int activities : sizes)
      benchmark::RegisterBenchmark("CtrlS", BM_CtrlS)
          ->Arg(activities)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    if (std::find(sizes.begin(), sizes.end(), 100000) != sizes.end())
      benchmark::RegisterBenchmark("CtrlSLongNotes", BM_CtrlSLongNotes)
          ->Arg(100000)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    FinalizeQuillonUnit();
  }
  StopXvfb(xvfb);
  return 0;
}
