#pragma once

#include <QBuffer>

// An in-memory device that accepts the first `limit` bytes written and then fails every write, as a full disk
// would (file permissions cannot simulate that when tests run as root).
class FailingDevice : public QBuffer {
public:
  explicit FailingDevice(qint64 limit) : fLimit(limit) {}
  qint64 Written() const { return fWritten; }

protected:
  qint64 writeData(const char* data, qint64 len) override;

private:
  qint64 fLimit;
  qint64 fWritten = 0;
};
