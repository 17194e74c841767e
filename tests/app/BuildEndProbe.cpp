// A program that ends while a build of outside text still runs: the build, abandoned past its budget at its first
// look (a build cannot be stopped), waits at a hold until the application's end begins. Writes "abandoned" once the
// build is abandoned.
//
// Without arguments it ends as the program does: a termination signal ends its message loop (TSessionEvents), and the
// end goes through EndWithoutWaitingForOutsideWork; exits 0 through that end, 4 when the end returned.
//
// With "--return" it ends as a test or benchmark program does, returning from main with its application object once
// the build is abandoned: exit code 0 when the build has ended at the application object's end; 5 when it still ran
// there.
#include "controls/OutsideText.h"
#include "platform/SessionEvents.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// Builds a page of 5,000 links, abandoned at the first look and held, and calls Abandoned once it is abandoned.
void StartHeldBuild(QApplication& App, const std::function<void()>& Abandoned) {
  static TOutsideBuildHold hold;
  BuildOutsideText({TOutsideText::Html, QStringLiteral("<a href=\"/next\">link</a> ").repeated(5000), {}}, {}, {},
                   &App,
                   [Abandoned](TBuiltText) {
                     std::printf("abandoned\n");
                     std::fflush(stdout);
                     Abandoned();
                   },
                   {.WallMs = 0});
}

int EndAsTheProgramDoes(QApplication& App) {
  TSessionEvents session;
  if (!session.InstallSignalHandlers())
    return 2;
  QObject::connect(&session, &TSessionEvents::ShutdownRequested, &App, &QCoreApplication::quit);
  StartHeldBuild(App, [] {});
  const int result = QApplication::exec();
  EndWithoutWaitingForOutsideWork(result);
  return 4;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2 || std::strcmp(argv[1], "--return") != 0)
    return EndAsTheProgramDoes(app);
  // Checked as the application object goes, after the end of outside work (post routines run the latest first).
  qAddPostRoutine([] {
    if (OutsideWorkRunning() > 0)
      std::_Exit(5);
  });
  StartHeldBuild(app, [] { QCoreApplication::quit(); });
  return QApplication::exec();
}
