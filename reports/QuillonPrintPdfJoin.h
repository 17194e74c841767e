#pragma once

// Joins PDF files, each a run of consecutive pages of one document, into one PDF through libqpdf: the first part
// with the later parts' pages appended to its page tree (their objects copied, stream data as it is), the first
// part's catalog and XMP metadata, and a document information dictionary of its own.

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

class QIODevice;

enum class TPdfJoin {
  Joined,
  Refused,  // a part could not be read without a fault: what was written is to be dropped
  Failed,   // the target could not be written
  Stopped   // Going said stop
};

// Writes the parts (files, in page order) as one PDF to Target; Information holds the entries of the document
// information dictionary ("/Author (...)\n..."). A part that is no PDF, or one that libqpdf reads only with a
// warning (a damaged file it would repair), refuses the join, with the reason in Why. Going is asked between parts
// and while the file is written.
TPdfJoin JoinPdfParts(const std::vector<QString>& Parts, QIODevice& Target, const QByteArray& Information,
                      QString& Why, const std::function<bool()>& Going = {});
