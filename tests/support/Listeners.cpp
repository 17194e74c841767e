#include "Listeners.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <unistd.h>

namespace {

// The inodes of the sockets that the process has open: its descriptors' links read "socket:[<inode>]".
QSet<QByteArray> SocketInodes(qint64 pid) {
  QSet<QByteArray> inodes;
  const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
  for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    char target[64] = {};
    const ssize_t size = ::readlink(QFile::encodeName(fds + u'/' + fd).constData(), target, sizeof target - 1);
    const QByteArray link(target, size > 0 ? size : 0);
    if (link.startsWith("socket:[") && link.endsWith(']'))
      inodes << link.mid(8, link.size() - 9);
  }
  return inodes;
}

// An address of /proc/net/tcp or tcp6: words of 32 bits in the machine's order, in hexadecimal, then ":" and the
// port; given back as an IPv4 address in dotted decimal or an IPv6 one in eight groups, in brackets.
QString Address(const QByteArray& field) {
  const QList<QByteArray> parts = field.split(':');
  if (parts.size() != 2)
    return QString::fromLatin1(field);
  const QByteArray raw = QByteArray::fromHex(parts[0]);
  QByteArray bytes;
  for (qsizetype word = 0; word + 4 <= raw.size(); word += 4)
    for (qsizetype i = 3; i >= 0; --i)
      bytes.append(raw[word + i]);
  const QString port = QString::number(parts[1].toUInt(nullptr, 16));
  QStringList groups;
  if (bytes.size() == 4) {
    for (const char byte : bytes)
      groups << QString::number(quint8(byte));
    return groups.join(u'.') + u':' + port;
  }
  for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
    groups << QString::number((quint8(bytes[i]) << 8) | quint8(bytes[i + 1]), 16);
  return u'[' + groups.join(u':') + QStringLiteral("]:") + port;
}

}  // namespace

QStringList TcpListenersOf(qint64 pid) {
  const QSet<QByteArray> inodes = SocketInodes(pid);
  QStringList listeners;
  for (const char* table : {"tcp", "tcp6"}) {
    QFile file(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(QLatin1String(table)));
    if (!file.open(QIODevice::ReadOnly))
      continue;
    file.readLine();  // the heading
    while (!file.atEnd()) {
      const QList<QByteArray> fields = file.readLine().simplified().split(' ');
      // sl, local address, remote address, state (0A: listening), ..., the inode tenth.
      if (fields.size() > 9 && fields[3] == "0A" && inodes.contains(fields[9]))
        listeners << Address(fields[1]);
    }
  }
  listeners.sort();
  return listeners;
}
