/*
 * Builds the start-time order in two phases: SortRun appends the next RunSize activities to fKeyed
 * with their start times and stable-sorts just that slice, then Next finishes any runs left
 * unsorted and merges all runs through a heap holding one head per run.
 */
#include "StartTimeOrder.h"

#include <algorithm>

TStartTimeOrder::TStartTimeOrder(const TQuillonActivityList& Activities) : fActivities(Activities) {
  fKeyed.reserve(static_cast<size_t>(Activities.Count()));
}

bool TStartTimeOrder::SortRun() {
  const size_t count = static_cast<size_t>(fActivities.Count());
  if (fSorted >= count)
    return false;
  // With 40000 activities the runs are [0,16384), [16384,32768) and [32768,40000), so the last run
  // is shorter.
  const size_t end = std::min(count, fSorted + RunSize);
  for (size_t i = fSorted; i < end; ++i) {
    TQuillonActivity* activity = fActivities.GetActivity(static_cast<qsizetype>(i));
    fKeyed.emplace_back(activity->StartTime(), activity);
  }
  std::stable_sort(fKeyed.begin() + static_cast<std::ptrdiff_t>(fSorted),
                   fKeyed.begin() + static_cast<std::ptrdiff_t>(end),
                   [](const TKeyed& a, const TKeyed& b) { return a.first < b.first; });
  fSorted = end;
  return fSorted < count;
}

bool TStartTimeOrder::Later(const THead& A, const THead& B) const {
  const TDateTime a = fKeyed[A.Position].first, b = fKeyed[B.Position].first;
  // At equal times the earlier run wins, which keeps the list's order across runs; the stable sort
  // already keeps it within a run.
  return a > b || (a == b && A.Run > B.Run);
}

TQuillonActivity* TStartTimeOrder::Next() {
  const auto later = [this](const THead& a, const THead& b) { return Later(a, b); };
  if (!fMerging) {
    while (SortRun()) {
    }
    fMerging = true;
    for (size_t run = 0; run * RunSize < fKeyed.size(); ++run)
      fHeads.push_back({run, run * RunSize});
    std::make_heap(fHeads.begin(), fHeads.end(), later);
  }
  if (fHeads.empty())
    return nullptr;
  std::pop_heap(fHeads.begin(), fHeads.end(), later);
  // pop_heap moved the earliest head to the back, where it is advanced and pushed back, or dropped
  // once its run is used up.
  THead& head = fHeads.back();
  TQuillonActivity* activity = fKeyed[head.Position].second;
  const size_t runEnd = std::min(fKeyed.size(), (head.Run + 1) * RunSize);
  if (++head.Position < runEnd)
    std::push_heap(fHeads.begin(), fHeads.end(), later);
  else
    fHeads.pop_back();
  return activity;
}
