// The project page's ".quil" import as a user meets it: a fresh process with the main window and a selected
// project imports a file of 30 or 300 MiB (the activities a project gathers over years, with every value an
// activity carries), into a new project ("Yes"; "copy": the file was exported from another project of the model,
// whose activities keep their identifiers, so that the imported ones get new ones) or into the selected project
// ("No", which holds every tenth of the file's activities already). The anchor is the same file loaded as one tree in a fresh process. Each run is
// a fresh process (offscreen platform), so that the memory of one run cannot serve the next.
//
// Summary lines "<name> <measured>": <case>/<MiB>_s (seconds of the import, from the file chosen to the page
// showing the project), <case>/<MiB>_peak/file (the process's peak memory growth against the file's size; the
// import keeps within 3), <case>/ratio (300 MiB over 30 MiB: linear is 10) and <case>/vs_tree_<MiB>.

#include "app/quillonMainFormUnit.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchTime.h"
#include "bench/support/BenchModel.h"
#include "bench/support/ChildApplication.h"
#include "bench/support/ChildRun.h"
#include "controls/Dialogs.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "graphics/IconLibrary.h"
#include "graphics/MirelDPI.h"
#include "grid/FloatGridFormat.h"
#include "model/QuillonUnit.h"
#include "platform/Folders.h"
#include "treefile/TreeFiler.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

QString QuilFile(int mib) {
  return WorkDir().filePath(QStringLiteral("import-%1.quil").arg(mib));
}

// The activities of one project, as the export writes them.
void WriteActivities(TQuillonProject& Project, const QString& FileName) {
  TTreeFilerNode tree;
  Project.Activities().WriteToFiler(tree);
  tree.SaveToXML(FileName, false);
}

// The file of about `mib` MiB, made once.
void EnsureFile(int mib) {
  if (QFile::exists(QuilFile(mib)))
    return;
  // About 560 bytes per activity.
  BuildModel(mib * 1872, 1);
  WriteActivities(*GetQuillon()->Projects().GetProject(0), QuilFile(mib));
  FinalizeQuillonUnit();
}

struct Run {
  double seconds = -1;  // negative: the run failed
  long baselineKB = 0;
  long peakKB = 0;
  long activities = 0;
};

void PointFoldersAt(const QString& program) {
  QDir().mkpath(program);
  qputenv("XDG_CONFIG_HOME", (program + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_DATA_HOME", (program + QStringLiteral("/share")).toUtf8());
  qputenv("HOME", (program + QStringLiteral("/home")).toUtf8());
  SetExecutablePath(program + QStringLiteral("/quillon"));
  ResetFolderCache();
}

// The child's side: kind "tree" loads the file as a tree; "new" and "merge" import it through the project page.
Run RunHere(const std::string& kind, const std::string& file, size_t /*prefault*/) {
  const TChildApplication app("bench_quil_import");
  const QString path = QString::fromStdString(file);
  Run run;
  if (kind == "tree") {
    ResetPeakRSS();
    run.baselineKB = StatusKB("VmRSS");
    const auto start = Clock::now();
    TTreeFilerNode tree;
    if (!tree.LoadFromXML(path, false))
      return run;
    run.seconds = Seconds(start);
    run.peakKB = StatusKB("VmHWM");
    run.activities = tree.NodeCount();
    return run;
  }
  QTemporaryDir program;
  PointFoldersAt(program.path() + QStringLiteral("/program"));
  InitDpiScaling();
  InitGridFormatSettings();
  GetIconListLibrary();
  InitializeQuillonUnit();
  InitializeQuillonMainFormUnit();
  TQuillonMainForm form;
  TQuillonProject* project = GetQuillon()->Projects().Add();
  project->SetName(QStringLiteral("Web"));
  if (kind == "merge" || kind == "copy") {
    // "merge": every tenth activity of the file is the project's already; "copy": the file was exported from
    // another project, which holds all of them.
    TTreeFilerNode tree;
    tree.LoadFromXML(path, false);
    TQuillonProject* holder = project;
    if (kind == "copy") {
      holder = GetQuillon()->Projects().Add();
      holder->SetName(QStringLiteral("Source"));
    }
    for (int i = 0; i < tree.NodeCount(); i += kind == "copy" ? 1 : 10)
      holder->Activities().Add(false)->ReadFromFiler(*tree.GetNodeByIndex(i));
  }
  form.UpdateButtons(project, true);
  QCoreApplication::processEvents();
  SetFileDialogFunction([&](const TFileDialogRequest&, QString& FileName, int&) {
    FileName = path;
    return true;
  });
  const TModalResult answer = kind == "merge" ? TModalResult::mrNo : TModalResult::mrYes;
  SetMessageDlgFunction([answer](const QString&, TMsgDlgType, TMsgDlgButtons) { return answer; });
  ResetPeakRSS();
  run.baselineKB = StatusKB("VmRSS");
  const auto start = Clock::now();
  form.btnImportyClick();
  QCoreApplication::processEvents();
  run.seconds = Seconds(start);
  run.peakKB = StatusKB("VmHWM");
  TQuillonProject* shown = form.GetSelectedProject();
  run.activities = shown ? static_cast<long>(shown->Activities().Count()) : 0;
  return run;
}

struct Figures {
  double seconds = 0;
  double peak = 0;  // against the file's size
};

std::map<std::string, std::map<int, Figures>>& Results() {
  static std::map<std::string, std::map<int, Figures>> results;
  return results;
}

void BM_Import(benchmark::State& state, const std::string& kind) {
  const int mib = static_cast<int>(state.range(0));
  EnsureFile(mib);
  const double fileKB = static_cast<double>(QFileInfo(QuilFile(mib)).size()) / 1024.0;
  Run run;
  for (auto _ : state) {
    run = RunInChild<Run>("bench_quil_import", "--quil-child", kind, QuilFile(mib).toStdString(), 0);
    if (run.seconds < 0) {
      state.SkipWithError("the run failed");
      return;
    }
    state.SetIterationTime(run.seconds);
  }
  const Figures f{run.seconds, static_cast<double>(run.peakKB - run.baselineKB) / fileKB};
  state.counters["activities"] = static_cast<double>(run.activities);
  state.counters["fileMB"] = fileKB / 1024.0;
  state.counters["peak/file"] = f.peak;
  Results()[kind][mib] = f;
}

void PrintSummary() {
  std::printf("\nSummary\n");
  const auto& tree = Results()["tree"];
  for (const auto& [kind, sizes] : Results()) {
    for (const auto& [mib, f] : sizes) {
      std::printf("%s/%d_s %.2f\n", kind.c_str(), mib, f.seconds);
      std::printf("%s/%d_peak/file %.2f\n", kind.c_str(), mib, f.peak);
      if (kind != "tree" && tree.count(mib))
        std::printf("%s/vs_tree_%d %.2f\n", kind.c_str(), mib, f.seconds / tree.at(mib).seconds);
    }
    if (sizes.count(30) && sizes.count(300))
      std::printf("%s/ratio %.2f\n", kind.c_str(), sizes.at(300).seconds / sizes.at(30).seconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ServeChildRun(argc, argv, "--quil-child", RunHere);
  {
    QCoreApplication app(argc, argv);
    for (const int mib : {30, 300})
      for (const char* kind : {"tree", "new", "merge", "copy"})
        benchmark::RegisterBenchmark((std::string(kind) + "/" + std::to_string(mib)).c_str(),
                                     [kind = std::string(kind)](benchmark::State& state) { BM_Import(state, kind); })
            ->Arg(mib)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    RunBenchmarks(argc, argv);
    PrintSummary();
  }
  return 0;
}
