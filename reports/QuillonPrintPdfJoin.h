#pragma once

// Joins PDF files that Qt's PDF writer wrote, each a run of consecutive pages of one document, into one PDF: the
// objects of every part under one numbering (their references rewritten, stream data copied untouched), one page
// tree with every part's pages in order, one catalog with the first part's XMP metadata, one document information
// dictionary, and a fresh cross-reference table and trailer.

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

class QIODevice;

enum class TPdfJoin {
  Joined,
  Refused,  // a part is not what the join expects: nothing was written
  Failed,   // the target could not be written
  Stopped   // Going said stop
};

// Writes the parts (files, in page order) as one PDF to Target; Information holds the entries of the document
// information dictionary ("/Author (...)\n..."). Every part is read and checked before anything is written: a
// part that is not a PDF as Qt's writer writes it (one cross-reference section, a catalog with a flat page tree,
// no encryption, no update appended) refuses the join, with the reason in Why. Going is asked between parts.
TPdfJoin JoinPdfParts(const std::vector<QString>& Parts, QIODevice& Target, const QByteArray& Information,
                      QString& Why, const std::function<bool()>& Going = {});
