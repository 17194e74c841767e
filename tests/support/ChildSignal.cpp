#include "ChildSignal.h"

#include <QByteArray>
#include <QFile>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The parent's pid and the state letter of the process pid, from /proc/<pid>/stat: after the command's closing ")"
// (the command may hold any character) come the state and the parent's pid.
bool ParentAndState(pid_t pid, pid_t& parent, char& state) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly))
    return false;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  if (close < 0)
    return false;
  const QList<QByteArray> fields = text.mid(close + 2).split(' ');
  if (fields.size() < 2 || fields[0].size() != 1)
    return false;
  bool ok = false;
  parent = pid_t(fields[1].toInt(&ok));
  state = fields[0][0];
  return ok;
}

}  // namespace

// The pidfd holds the process that the pid named when it was opened: once that process is seen to be this one's
// child and alive, the signal goes to it, even should it end meanwhile and its pid go to another.
bool SignalChild(const QProcess& process, int signal) {
  const pid_t pid = pid_t(process.processId());
  if (pid <= 0 || process.state() == QProcess::NotRunning)
    return false;
  // Called directly: this C library's header declares its wrappers without C linkage.
  const int handle = int(::syscall(SYS_pidfd_open, pid, 0));
  if (handle < 0)
    return false;
  pid_t parent = 0;
  char state = 0;
  const bool sent = ParentAndState(pid, parent, state) && parent == ::getpid() && state != 'Z' && state != 'X' &&
                    ::syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0) == 0;
  ::close(handle);
  return sent;
}
