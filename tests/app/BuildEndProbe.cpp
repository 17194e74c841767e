// A program that ends while a build of outside text runs on, abandoned past its budget (it cannot be stopped). Writes
// "abandoned" once the build is abandoned.
//
// Without arguments it ends as the program does: a termination signal ends its message loop (TSessionEvents), and the
// end goes through EndWithoutWaitingForOutsideWork; exits 0 through that end, 3 when the build no longer ran at the
// end, 4 when it ran and the end returned. The build takes minutes of a core: rules of 40 steps matched by walking up
// the ancestors of spans 62 deep.
//
// With "--return" it ends as a test or benchmark program does, returning from main with its application object once
// the build is abandoned: exit code 0 when the build has ended at the application object's end; 5 when it still ran
// there. The build waits at a hold until that end begins.
#include "controls/OutsideText.h"
#include "platform/SessionEvents.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

void TellAbandoned() {
  std::printf("abandoned\n");
  std::fflush(stdout);
}

int EndAsTheProgramDoes(QApplication& App) {
  TSessionEvents session;
  if (!session.InstallSignalHandlers())
    return 2;
  QObject::connect(&session, &TSessionEvents::ShutdownRequested, &App, &QCoreApplication::quit);
  QString html = QStringLiteral("<style>");
  for (int i = 0; i < 400; ++i)
    html += "div.z" + QStringLiteral(" span").repeated(39) + " { color: red }\n";
  html += "</style>" + (QStringLiteral("<span>x").repeated(62) + QStringLiteral("</span>").repeated(62)).repeated(40);
  TTextBounds unbounded;
  unbounded.StyleWork = std::numeric_limits<qint64>::max();
  BuildOutsideText({TOutsideText::Html, html, {}}, unbounded, {}, &App, [](TBuiltText) { TellAbandoned(); },
                   {.CpuMs = 20});
  const int result = QApplication::exec();
  const bool running = OutsideWorkRunning() > 0;
  EndWithoutWaitingForOutsideWork(result);
  return running ? 4 : 3;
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
  // The build waits at a hold, abandoned at its first look, until the application's end begins.
  static TOutsideBuildHold hold;
  BuildOutsideText({TOutsideText::Html, QStringLiteral("<a href=\"/next\">link</a> ").repeated(5000), {}}, {}, {},
                   &app,
                   [](TBuiltText) {
                     TellAbandoned();
                     QCoreApplication::quit();
                   },
                   {.WallMs = 0});
  return QApplication::exec();
}
