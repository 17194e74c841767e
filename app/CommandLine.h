#pragma once

#include <QString>
#include <QStringList>

// The program's command line, read before anything else starts (no display is needed): --help and --version are
// answered on standard output; Qt's own options (qt6options(7)) pass on to the application object; anything else
// is an error, told on standard error with exit code 2.
struct TCommandLineAnswer {
  bool Run = true;   // the start goes on; otherwise it ends at once with ExitCode
  int ExitCode = 0;
  QString Output;    // for standard output
  QString Error;     // for standard error
};

// arguments: the command line without the program's name.
TCommandLineAnswer ReadCommandLine(const QStringList& arguments);
