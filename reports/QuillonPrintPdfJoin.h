#pragma once

// Joins PDF files, each a run of consecutive pages of one document, into one PDF through libqpdf: the first part
// with the later parts' pages appended to its page tree (their objects copied, stream data as it is), the first
// part's catalog and XMP metadata, and a document information dictionary of its own.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class QIODevice;

enum class TPdfJoin {
  Joined,
  Refused,  // a part could not be read without a fault: what was written is to be dropped
  Failed,   // the target could not be written
  Stopped   // Going said stop
};

// How far a join is, set by the thread that joins and read by any: the parts of all of them read, then the bytes
// of the joined file written.
struct TPdfJoinProgress {
  std::atomic<int> Parts{0};
  std::atomic<int> PartsRead{0};
  std::atomic<int64_t> Written{0};
};

// Writes the parts (files, in page order) as one PDF to Target; Information holds the entries of the document
// information dictionary ("/Author (...)\n..."). A part that is no PDF, or one that libqpdf reads only with a
// warning (a damaged file it would repair), refuses the join, with the reason in Why. Going is asked between parts
// and while the file is written; Progress, when given, follows the join.
TPdfJoin JoinPdfParts(const std::vector<QString>& Parts, QIODevice& Target, const QByteArray& Information,
                      QString& Why, const std::function<bool()>& Going = {}, TPdfJoinProgress* Progress = nullptr);
