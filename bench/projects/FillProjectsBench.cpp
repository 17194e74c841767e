// The project list's fill: the main window's FillProjects under four filters (a plain find text, "task:",
// "status:", and an option that reads every activity) at 10 projects with 10,000 activities and at 100 with
// 100,000; and a find-box keystroke with its debounce driven by hand (four ticks of the refresh timer), against
// one std::count_if pass of the same filter test over the same projects.
//
// The window loads a data file of the benchmarks' model from a temporary folder, as the program does at start.
// The clock is pinned after the model's last activity, so that the recent-activity facts are never found and
// the option scan reads every activity. Times are medians of the iterations (the machine's other work only
// lengthens runs).
//
// Summary lines: FillProjects/<filter>/<size>_us and FillProjects/<filter>/ratio (the larger size over the
// smaller; target <= 12; options_cold: the option filter with the caches written over before each fill, so that
// both sizes read the model from main memory); Keystroke/<filter>/<size>_us, _countif_us and _ratio (the keystroke over one count_if
// pass of its filter test; target <= 2 for a test that reads activities); Keystroke/ten_in_debounce/fills and
// filter_tests (ten keystrokes within one debounce: one fill, one test per project).

#include "FillProjectsBench.h"

#include "app/QuillonListBox.h"
#include "app/quillonMainFormUnit.h"
#include "bench/support/BenchModel.h"
#include "bench/support/Median.h"
#include "controls/CheckedComboBox.h"
#include "platform/Folders.h"
#include "treefile/TreeFiler.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct TFilterCase {
  const char* name;
  const char* findText;  // typed into the find box; the keystroke case types its last character
  bool options;          // "Projects with open hours" checked
};

const TFilterCase FilterCases[] = {
    {"plain", "project 1", false},
    {"task", "task:design", false},
    {"status", "status:closed", false},
    {"options", "project", true},
};

struct TSize {
  int projects;
  int activities;
};
const TSize Sizes[] = {{10, 10000}, {100, 100000}};

std::string SizeName(const TSize& size) {
  return std::to_string(size.projects) + "x" + std::to_string(size.activities);
}

// Microseconds per operation by name, for the summary.
std::map<std::string, double>& Results() {
  static std::map<std::string, double> results;
  return results;
}

// The main window of one model size, kept while the benchmarks of that size run.
class TBenchWindow {
public:
  explicit TBenchWindow(const TSize& size) : fSize(size) {
    const QString home = fDir.path();
    for (const char* folder : {"/config", "/share", "/home", "/program/Data"})
      QDir().mkpath(home + folder);
    qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/share").toUtf8());
    qputenv("HOME", (home + "/home").toUtf8());
    SetExecutablePath(home + "/program/quillon");
    ResetFolderCache();

    BuildModel(size.activities, size.projects);
    TTreeFilerNode tree;
    GetQuillon()->WriteToFiler(tree);
    tree.SaveToXML(home + "/program/Data/QuillonData.xml", false);
    FinalizeQuillonUnit();
    ResetFolderCache();
    SetNowFunction([] { return EncodeDateTime(2030, 6, 1, 12, 0, 0, 0); });
    fForm = std::make_unique<TQuillonMainForm>();
  }
  ~TBenchWindow() {
    fForm.reset();
    FinalizeQuillonUnit();
    SetNowFunction({});
    SetExecutablePath({});
    ResetFolderCache();
  }

  const TSize& Size() const { return fSize; }
  TQuillonMainForm& Form() { return *fForm; }

  // The filter of a case: the find text (nothing pending) and the options.
  void SetFilter(const TFilterCase& filter, const QString& findText) {
    fForm->edFindProjects->setText(findText);
    fForm->cbFilterOptions->SetChecked(0, filter.options);
    fForm->tmUpdateProjects->stop();
    fForm->FillProjects(nullptr);
  }

private:
  TSize fSize;
  QTemporaryDir fDir;
  std::unique_ptr<TQuillonMainForm> fForm;
};

// The window of the size benchmarked last; closed by the summary, while the application still exists.
std::unique_ptr<TBenchWindow>& OpenWindow() {
  static std::unique_ptr<TBenchWindow> window;
  return window;
}

TBenchWindow& Window(const TSize& size) {
  std::unique_ptr<TBenchWindow>& window = OpenWindow();
  if (!window || window->Size().projects != size.projects || window->Size().activities != size.activities) {
    window.reset();
    window = std::make_unique<TBenchWindow>(size);
  }
  return *window;
}

// One character typed into the find box, as the window system delivers it.
void Type(QLineEdit* edit, QChar c) {
  const int key = c.toUpper().unicode();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
  QCoreApplication::sendEvent(edit, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
  QCoreApplication::sendEvent(edit, &release);
}

// The refresh timer's four ticks, by hand.
void Ticks(TQuillonMainForm& form, int ticks) {
  for (int i = 0; i < ticks; ++i)
    form.tmUpdateProjectsTimer();
}

double MedianMicroseconds(std::vector<double> seconds) {
  return Median(std::move(seconds)) * 1e6;
}

// Runs op once per iteration and times it; the median goes to the summary under name.
template <class Op>
void TimeEach(benchmark::State& state, const std::string& name, Op op) {
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = Clock::now();
    op();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    samples.push_back(seconds);
  }
  Results()[name] = MedianMicroseconds(std::move(samples));
}

// Memory larger than the processor's caches, written over between cold fills so that they read the model from
// main memory, as a fill does after the program has done other work.
std::vector<char>& EvictionBuffer() {
  static std::vector<char> buffer(size_t(256) << 20);
  return buffer;
}

void Evict() {
  std::vector<char>& buffer = EvictionBuffer();
  for (size_t i = 0; i < buffer.size(); i += 64)
    buffer[i] = static_cast<char>(buffer[i] + 1);
  benchmark::ClobberMemory();
}

void BM_FillProjects(benchmark::State& state, const TFilterCase& filter, const TSize& size, bool cold) {
  TBenchWindow& window = Window(size);
  window.SetFilter(filter, QString::fromLatin1(filter.findText));
  TQuillonMainForm& form = window.Form();
  std::vector<double> samples;
  for (auto _ : state) {
    if (cold)
      Evict();
    const auto start = Clock::now();
    form.FillProjects(nullptr);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    samples.push_back(seconds);
  }
  Results()[std::string("FillProjects/") + filter.name + (cold ? "_cold/" : "/") + SizeName(size) + "_us"] =
      MedianMicroseconds(std::move(samples));
  state.counters["listed"] = form.lbProjects->GetVisibleCount();
}

// The keystroke that completes the find text, and the four ticks of the debounce that fill once.
void BM_Keystroke(benchmark::State& state, const TFilterCase& filter, const TSize& size) {
  TBenchWindow& window = Window(size);
  TQuillonMainForm& form = window.Form();
  const QString text = QString::fromLatin1(filter.findText);
  window.SetFilter(filter, text);
  const int64_t fills = form.lbProjects->Items().FillCount();
  const int64_t tests = form.lbProjects->Items().MatchCount();
  std::vector<double> samples;
  for (auto _ : state) {
    form.edFindProjects->setText(text.chopped(1));
    form.tmUpdateProjects->stop();
    const auto start = Clock::now();
    Type(form.edFindProjects, text.back());
    Ticks(form, 4);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    samples.push_back(seconds);
  }
  const auto iterations = static_cast<int64_t>(state.iterations());
  const int64_t fillsEach = (form.lbProjects->Items().FillCount() - fills) / iterations;
  const int64_t testsEach = (form.lbProjects->Items().MatchCount() - tests) / iterations;
  if (fillsEach != 1 || testsEach != size.projects || form.lbProjects->SearchStringEx() != text) {
    state.SkipWithError("a keystroke did not fill once with one test per project");
    return;
  }
  const std::string name = std::string("Keystroke/") + filter.name + "/" + SizeName(size);
  Results()[name + "_us"] = MedianMicroseconds(std::move(samples));
  state.counters["fills"] = static_cast<double>(fillsEach);
  state.counters["tests"] = static_cast<double>(testsEach);
}

// One std::count_if pass of the filter test the keystroke's fill runs, over the same projects.
void BM_CountIf(benchmark::State& state, const TFilterCase& filter, const TSize& size) {
  TBenchWindow& window = Window(size);
  window.SetFilter(filter, QString::fromLatin1(filter.findText));
  const TQuillonListBox& list = *window.Form().lbProjects;
  const TQuillonListBoxMatcher matcher(list.Items().Filter(), list.SearchStringEx(), Now());
  std::vector<const TQuillonProject*> projects;
  for (qsizetype i = 0; i < GetQuillon()->Projects().Count(); ++i)
    projects.push_back(GetQuillon()->Projects().GetProject(i));
  int64_t matching = 0;
  TimeEach(state, std::string("Keystroke/") + filter.name + "/" + SizeName(size) + "_countif_us", [&] {
    matching = std::count_if(projects.begin(), projects.end(),
                             [&](const TQuillonProject* p) { return matcher.MatchesFilter(*p); });
    benchmark::DoNotOptimize(matching);
  });
  state.counters["matching"] = static_cast<double>(matching);
}

// Ten keystrokes, each followed by three ticks (the debounce never reaches its fourth), then four ticks: the
// fills and filter tests they cost.
std::pair<int64_t, int64_t> TenKeystrokes(const TSize& size) {
  TBenchWindow& window = Window(size);
  TQuillonMainForm& form = window.Form();
  window.SetFilter(FilterCases[2], QString());
  const int64_t fills = form.lbProjects->Items().FillCount();
  const int64_t tests = form.lbProjects->Items().MatchCount();
  for (const QChar c : QStringLiteral("status:clo")) {
    Type(form.edFindProjects, c);
    Ticks(form, 3);
  }
  Ticks(form, 4);
  return {form.lbProjects->Items().FillCount() - fills, form.lbProjects->Items().MatchCount() - tests};
}

}  // namespace

void RegisterFillProjectsBenchmarks() {
  for (const TSize& size : Sizes) {
    for (const TFilterCase& filter : FilterCases) {
      const std::string suffix = std::string(filter.name) + "/" + SizeName(size);
      benchmark::RegisterBenchmark(("FillProjects/" + suffix).c_str(), BM_FillProjects, filter, size, false)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark(("FillProjects/options_cold/" + SizeName(size)).c_str(), BM_FillProjects,
                                 FilterCases[3], size, true)
        ->UseManualTime()
        ->Iterations(200)
        ->Unit(benchmark::kMicrosecond);
  }
  const TSize& large = Sizes[1];
  for (const TFilterCase& filter : FilterCases) {
    const std::string suffix = std::string(filter.name) + "/" + SizeName(large);
    benchmark::RegisterBenchmark(("Keystroke/" + suffix).c_str(), BM_Keystroke, filter, large)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("CountIf/" + suffix).c_str(), BM_CountIf, filter, large)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
}

void PrintFillProjectsSummary() {
  std::map<std::string, double>& r = Results();
  for (const char* filter : {"plain", "task", "status", "options", "options_cold"}) {
    const std::string base = std::string("FillProjects/") + filter + "/";
    const std::string small = base + SizeName(Sizes[0]) + "_us";
    const std::string large = base + SizeName(Sizes[1]) + "_us";
    if (r.count(small) && r.count(large))
      r[base + "ratio"] = r[large] / r[small];
  }
  for (const TFilterCase& filter : FilterCases) {
    const std::string base = std::string("Keystroke/") + filter.name + "/" + SizeName(Sizes[1]);
    if (r.count(base + "_us") && r.count(base + "_countif_us"))
      r[base + "_ratio"] = r[base + "_us"] / r[base + "_countif_us"];
  }
  const auto [fills, tests] = TenKeystrokes(Sizes[1]);
  r["Keystroke/ten_in_debounce/fills"] = static_cast<double>(fills);
  r["Keystroke/ten_in_debounce/filter_tests"] = static_cast<double>(tests);
  OpenWindow().reset();
  std::printf("\n");
  for (const auto& [name, value] : r)
    std::printf("%s %.3g\n", name.c_str(), value);
  std::fflush(stdout);
}
