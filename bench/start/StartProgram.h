#pragma once

// What the start benchmarks share: the program's folder for a size with its data file, made once, the program
// set up in this process as its main function sets it up, and dialogs that answer nothing.

#include "app/QuillonAlert.h"
#include "app/quillonMainFormUnit.h"
#include "bench/support/BenchModel.h"
#include "bench/support/BenchTime.h"
#include "bench/support/PauseMeter.h"
#include "grid/FloatGridFormat.h"
#include "graphics/IconLibrary.h"
#include "graphics/MirelDPI.h"
#include "model/QuillonUIServices.h"
#include "platform/Folders.h"
#include "treefile/TreeFiler.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

// The program's folder for a size (and the lines of the long notes of its first project, none for 0): its portable
// data folder holds the data file.
inline QString ProgramFolder(int activities, int notesLines = 0) {
  return WorkDir().filePath(notesLines > 0 ? QStringLiteral("program-%1-notes-%2").arg(activities).arg(notesLines)
                                           : QStringLiteral("program-%1").arg(activities));
}

inline QString DataFile(int activities, int notesLines = 0) {
  return ProgramFolder(activities, notesLines) + QStringLiteral("/Data/QuillonData.xml");
}

// The data file as the program writes it, made once per size; with notesLines, the first project's notes are a log of
// that many lines (as a data file written before the notes were bounded may hold them), the project the start shows.
inline void EnsureDataFile(int activities, int notesLines = 0) {
  if (QFile::exists(DataFile(activities, notesLines)))
    return;
  QDir().mkpath(ProgramFolder(activities, notesLines) + QStringLiteral("/Data"));
  BuildModel(activities);
  if (notesLines > 0)
    GetQuillon()->Projects().GetProject(0)->SetDescription(
        QStringLiteral("06:00 INFO 0000001\r\n").repeated(notesLines));
  TTreeFilerNode tree;
  tree.WriteString(QStringLiteral("QUILVersion"), ProgramVersionText());
  GetQuillon()->WriteToFiler(tree);
  tree.SaveToXML(DataFile(activities, notesLines), false);
  FinalizeQuillonUnit();
}

// The program of folder, set up as its main function sets it up, up to the main window's creation.
inline void SetUpProgram(const QString& folder) {
  qputenv("XDG_CONFIG_HOME", (folder + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_DATA_HOME", (folder + QStringLiteral("/share")).toUtf8());
  SetExecutablePath(folder + QStringLiteral("/quillon"));
  ResetFolderCache();
  InitDpiScaling();
  InitGridFormatSettings();
  GetIconListLibrary();
  InstallDesktopPanel();
  InitializeQuillonUnit();
  InitializeQuillonMainFormUnit();
  QCoreApplication::processEvents();
}

// Runs the event loop from `begin` (called from the loop) until `done` holds; the longest pause meanwhile.
template <class Begin, class Done>
inline double LongestPause(Begin begin, Done done) {
  TPauseMeter meter;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done())
      loop.quit();
  });
  poll.start(1);
  QTimer::singleShot(0, begin);
  loop.exec();
  return meter.LongestMs();
}

// Answers nothing: a question or an error during the run means the data file did not load or save.
class SilentDialogs : public TMainFormDialogs {
public:
  TDataFileHost::TRecoveryAnswer AskLoadRecovery(const QString&, TDataFileHost::TRecoveryAnswer) override {
    return failed(), TDataFileHost::TRecoveryAnswer::raClose;
  }
  TDataFileHost::TUnwritableAnswer AskUnwritableFile(const QString&, bool) override {
    return failed(), TDataFileHost::TUnwritableAnswer::uaClose;
  }
  TDataFileHost::TMissingAnswer AskMissingFile(const QString&, const QStringList&, int&) override { return failed(), TDataFileHost::TMissingAnswer::maClose; }
  QString LocateFile() override { return {}; }
  int ChooseCopy(const QString&, const QStringList&) override { return failed(), -1; }
  TDataFileHost::TExitSaveAnswer AskExitSaveFailed(const QString&) override {
    return failed(), TDataFileHost::TExitSaveAnswer::esQuit;
  }
  QString ChooseFolder() override { return {}; }
  void ShowError(const QString&) override { failed(); }
  void ShowWarning(const QString&) override {}
  void ShowInformation(const QString&) override {}
  bool Failed() const { return fFailed; }

private:
  void failed() { fFailed = true; }
  bool fFailed = false;
};
