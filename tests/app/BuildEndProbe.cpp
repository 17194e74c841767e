// A program that ends as the program does while a build of outside text runs on, abandoned past its budget (it takes
// minutes of a core): a termination signal ends its message loop (TSessionEvents), and the end goes through
// EndWithoutWaitingForOutsideBuilds. Writes "abandoned" once the build is abandoned. Exits 0 through that end; 3 when
// the build no longer ran at the end, 4 when it ran and the end returned.
#include "controls/OutsideText.h"
#include "platform/SessionEvents.h"

#include <QApplication>
#include <cstdio>
#include <limits>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TSessionEvents session;
  if (!session.InstallSignalHandlers())
    return 2;
  QObject::connect(&session, &TSessionEvents::ShutdownRequested, &app, &QCoreApplication::quit);
  // Rules of 40 steps, matched by walking up the ancestors of spans 62 deep.
  QString html = QStringLiteral("<style>");
  for (int i = 0; i < 400; ++i)
    html += "div.z" + QStringLiteral(" span").repeated(39) + " { color: red }\n";
  html += "</style>" + (QStringLiteral("<span>x").repeated(62) + QStringLiteral("</span>").repeated(62)).repeated(40);
  TTextBounds unbounded;
  unbounded.StyleWork = std::numeric_limits<qint64>::max();
  BuildOutsideText({TOutsideText::Html, html, {}}, unbounded, {}, &app,
                   [](TBuiltText) {
                     std::printf("abandoned\n");
                     std::fflush(stdout);
                   },
                   {.CpuMs = 20});
  const int result = QApplication::exec();
  const bool running = OutsideBuildsRunning() > 0;
  EndWithoutWaitingForOutsideBuilds(result);
  return running ? 4 : 3;
}
