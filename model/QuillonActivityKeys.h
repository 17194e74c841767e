#pragma once

// Activities kept across the program's events by their identifiers, not their addresses: a synchronisation may
// free the activities themselves meanwhile, and every activity freed counts in QuillonFreedObjects. GUI thread only.

#include "QuillonUnit.h"

#include <vector>

class TQuillonActivityKeys {
public:
  TQuillonActivityKeys() = default;
  explicit TQuillonActivityKeys(const TQuillonActivityList& List);

  // True when an activity was freed since the keys were taken or last looked up.
  bool Stale() const { return QuillonFreedObjects() != fFreed; }
  // List (a list that owns nothing) := the activities of the keys that the model holds now, in the keys' order;
  // returns how many of the keys it no longer holds.
  qsizetype LookUp(TQuillonActivityList& List);

private:
  std::vector<int64_t> fIDs;
  uint64_t fFreed = 0;
};
