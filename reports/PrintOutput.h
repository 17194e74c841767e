#pragma once

// What the printouts leave: the files that PDF and Print to file write, through temporaries of the program's own,
// and the print system's answer to a job handed to a printer.

#include "platform/AtomicFile.h"

#include <QString>

// A file that a PDF or a printout writes: a temporary (nameless where the file system allows, else under the
// program's mark) that takes the file's name once complete, so that a file of that name stays as it was until
// then and a failed write leaves nothing. Made for a file, it first removes the temporaries that writes cut short
// (the program killed meanwhile) left for that file, and no other file.
class TOutputFile {
public:
  explicit TOutputFile(const QString& Target);

  const QString& Target() const { return fTarget; }
  // The system's reason when the temporary could not be made (a read-only folder), else empty.
  const QString& Error() const { return fError; }
  int Handle() const { return fFile.Handle(); }
  // A name under which another writer (the printer) opens the temporary.
  QString Path() const;
  // Flushes the file to the disk and gives it the target's name: the system's reason when that fails, else empty.
  QString Place();
  // The pages a printer wrote into the temporary: when Finished and the file ends as a complete PDF, it takes the
  // target's name. The system's reason when the file could not be written (a full disk, also when the run ended
  // early for its sake) or named, else empty.
  QString PlacePrintout(bool Finished);

private:
  bool EndsAsPdf() const;
  QString WriteFailure();

  QString fTarget;
  TTemporaryFile fFile;
  QString fError;
};

// After a job was handed to a printer: the reason the print system gave when it refused the job (a queue that
// takes no jobs), or empty when it took the job or no job went to the print system.
QString PrintSystemRefusal();
