// A second start of the program in miniature: runs the single-instance guard on the folder given as the first
// argument and exits 0 when another instance was told, 1 when this one would run, 2 when undecided.
#include "platform/SingleInstance.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  TSingleInstance guard(QStringLiteral("QUILMapping"), args.value(1));
  switch (guard.CheckOtherInstance(args.mid(2))) {
  case TInstanceCheck::icOther:
    return 0;
  case TInstanceCheck::icFirst:
    return 1;
  case TInstanceCheck::icUndecided:
    return 2;
  }
  return 3;
}
