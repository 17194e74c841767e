/*
 * Gathers, without blocking, the names of files in one folder whose attributes changed, as inotify
 * reports them. Watch opens a new inotify handle unless that folder is already watched and not
 * lost. Changed reads every pending event, each name once. After an overflow, or after the folder
 * is removed or moved, Changed returns false until Watch is called again.
 */
#include "AttributeWatch.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

TAttributeWatch::~TAttributeWatch() {
  Close();
}

void TAttributeWatch::Close() {
  if (fHandle >= 0)
    ::close(fHandle);
  fHandle = -1;
  fFolder.clear();
}

bool TAttributeWatch::Watch(const QString& folder) {
  const QString clean = QDir::cleanPath(folder);
  // Watching the same folder again keeps the handle and its unread events; a lost watch is made
  // anew.
  if (fHandle >= 0 && !fLost && clean == fFolder)
    return true;
  Close();
  fLost = false;
  fHandle = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fHandle < 0)
    return false;
  if (::inotify_add_watch(fHandle, QFile::encodeName(clean).constData(),
                          IN_ATTRIB | IN_ONLYDIR | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
    Close();
    return false;
  }
  fFolder = clean;
  return true;
}

bool TAttributeWatch::Changed(QStringList& names) {
  names.clear();
  if (fHandle < 0)
    return false;
  alignas(inotify_event) char buffer[16 * 1024];
  // Starts false once an earlier call saw the watch lost, so every later call also reports an
  // incomplete answer.
  bool complete = !fLost;
  QSet<QString> told;
  for (;;) {
    const ssize_t read = ::read(fHandle, buffer, sizeof buffer);
    // The handle is nonblocking, so an empty queue ends the loop rather than waiting.
    if (read <= 0)
      break;
    for (ssize_t at = 0; at < read;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))
        complete = false;
      if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))
        fLost = true;
      if ((event->mask & IN_ATTRIB) && event->len > 0)
        told.insert(QFile::decodeName(event->name));
      // Events vary in length: len name bytes follow each fixed header.
      at += ssize_t(sizeof(inotify_event)) + event->len;
    }
  }
  names = told.values();
  return complete;
}
