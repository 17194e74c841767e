/*
 * Passes writes to the buffer until fLimit bytes are stored in all, cutting short a write that
 * crosses the limit; every later write returns -1.
 */
#include "FailingDevice.h"

qint64 FailingDevice::writeData(const char* data, qint64 len) {
  const qint64 room = fLimit - fWritten;
  if (room <= 0)
    return -1;
  const qint64 n = std::min(room, len);
  const qint64 written = QBuffer::writeData(data, n);
  if (written > 0)
    fWritten += written;
  return written;
}
