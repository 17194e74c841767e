#pragma once

// A named pipe (FIFO) in a temporary folder that tells whether anything opened it to read. Opening a FIFO to read
// waits for a writer, so a window that reads a file its text names (the image of a rich text) would wait for good
// on one. The watch opens it to write whenever a reader waits, which ends that reader's wait with an empty file,
// and counts the openings: a test of such a window fails instead of hanging.

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

class TFifoWatch {
public:
  TFifoWatch();
  ~TFifoWatch();
  TFifoWatch(const TFifoWatch&) = delete;
  TFifoWatch& operator=(const TFifoWatch&) = delete;

  // False when the FIFO could not be made.
  bool Made() const { return fMade; }
  const QString& Path() const { return fPath; }
  // How often a reader opened the FIFO.
  int Opened() const { return fOpened; }

private:
  void Watch();

  QTemporaryDir fDir;
  QString fPath;
  bool fMade = false;
  std::atomic<int> fOpened{0};
  std::atomic<bool> fStop{false};
  std::thread fWatcher;
};
