#pragma once

// Notes of the program's calls of malloc_trim, fsync and rmdir, and of the thread they came from: this test
// program defines these functions itself (the program's calls reach them before the C library's), notes each call
// while a TCallNotes lives and passes it on to the C library. Meanwhile a thread that takes the name of the PDF's
// drawing threads ("quillon-pdf") takes 300 ms longer to end, as one that frees much would: what waits for the
// threads to end finds none, what does not finds them.

#include <QString>
#include <vector>

struct TCallNote {
  QString Function;    // "malloc_trim", "fsync" or "rmdir"
  bool GuiThread;      // made on the thread that made the TCallNotes
  int DrawingThreads;  // threads of the PDF's drawing ("quillon-pdf") there were at the call
  QString File;        // the file synced (fsync), the folder removed (rmdir)
};

class TCallNotes {
public:
  TCallNotes();
  ~TCallNotes();
  TCallNotes(const TCallNotes&) = delete;
  TCallNotes& operator=(const TCallNotes&) = delete;
  std::vector<TCallNote> Notes() const;
};

// The threads of this process named Name.
int ThreadsNamed(const QByteArray& Name);
