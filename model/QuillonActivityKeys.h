#pragma once

// Activities kept across the program's events by their identifiers, not their addresses: a synchronisation may
// free the activities themselves meanwhile, and every activity freed counts in QuillonFreedObjects. GUI thread only.

#include "QuillonUnit.h"

#include <vector>

// What a dialog says where a synchronisation deleted activities of its selection while it was open; Outcome says what
// becomes of them ("the invoice leaves them out").
inline QString SelectionGoneText(const QString& Outcome) {
  return QStringLiteral("A synchronization deleted activities of your selection meanwhile: %1.").arg(Outcome);
}

class TQuillonActivityKeys {
public:
  TQuillonActivityKeys() = default;
  explicit TQuillonActivityKeys(const TQuillonActivityList& List);

  // Where an activity was freed since the keys were taken or last looked up: List (a list that owns nothing) := the
  // activities of the keys that the model holds now, in the keys' order. Returns how many of the keys it no longer
  // holds (none where nothing was freed).
  qsizetype LookUp(TQuillonActivityList& List);

private:
  std::vector<int64_t> fIDs;
  uint64_t fFreed = 0;
};
