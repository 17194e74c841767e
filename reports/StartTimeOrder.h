#pragma once

// Activities in the order of their start times, made a part at a time so that a report over a million of them
// keeps the page answering: the list is cut into runs, each run sorted in a step of its own, and the runs are merged
// as the activities are taken. Equal start times keep the list's order (a stable sort of the whole list).

#include "model/QuillonUnit.h"

#include <cstddef>
#include <utility>
#include <vector>

class TStartTimeOrder {
public:
  // Activities in a run: one run's sort is one step.
  static constexpr size_t RunSize = 16384;

  explicit TStartTimeOrder(const TQuillonActivityList& Activities);
  // Sorts the next run: true while runs are left to sort.
  bool SortRun();
  // The next activity in order once every run is sorted; nullptr after the last.
  TQuillonActivity* Next();

private:
  using TKeyed = std::pair<TDateTime, TQuillonActivity*>;
  struct THead {
    size_t Run = 0;
    size_t Position = 0;
  };
  // The head that comes later: the later start time, or the later run at equal times.
  bool Later(const THead& A, const THead& B) const;

  const TQuillonActivityList& fActivities;
  std::vector<TKeyed> fKeyed;
  size_t fSorted = 0;         // the activities in sorted runs
  std::vector<THead> fHeads;  // a min-heap of the runs' first activities not taken yet
  bool fMerging = false;
};
