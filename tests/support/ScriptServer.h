#pragma once

// A server of the tests written in Python: started with its arguments, it reports "PORT <n>" on its first line.

#include <QProcess>
#include <QString>
#include <QStringList>

// Starts python3 with arguments in process and reads the port the server reports, waiting as long as a busy
// machine may need; 0 with error (naming what, the server's kind) when it does not start or report.
int StartScriptServer(QProcess& process, const QStringList& arguments, const QString& what, QString& error);
