/*
 * Stores the IDs of a list's activities together with the freed-object count at that moment.
 * LookUp rebuilds a list from those IDs only when that count has moved, searching every project's
 * activities once.
 */
#include "QuillonActivityKeys.h"

#include <unordered_map>

TQuillonActivityKeys::TQuillonActivityKeys(const TQuillonActivityList& List) : fFreed(QuillonFreedObjects()) {
  fIDs.reserve(static_cast<size_t>(List.Count()));
  for (qsizetype i = 0; i < List.Count(); ++i)
    fIDs.push_back(List.GetActivity(i)->ID());
}

qsizetype TQuillonActivityKeys::LookUp(TQuillonActivityList& List) {
  // Nothing has been freed since the keys were taken or last looked up, so List is left untouched.
  if (QuillonFreedObjects() == fFreed)
    return 0;
  // An activity's identifier is unique among all projects: one pass over them finds every key.
  std::unordered_map<int64_t, TQuillonActivity*> found;
  found.reserve(fIDs.size());
  for (int64_t id : fIDs)
    found.emplace(id, nullptr);
  const TQuillonProjectList& projects = GetQuillon()->Projects();
  for (qsizetype p = 0; p < projects.Count(); ++p) {
    const TQuillonActivityListOwner& activities = projects.GetProject(p)->Activities();
    for (qsizetype i = 0; i < activities.Count(); ++i)
      if (const auto it = found.find(activities.GetActivity(i)->ID()); it != found.end() && !it->second)
        it->second = activities.GetActivity(i);
  }
  List.Clear();
  qsizetype gone = 0;
  // Keys are resolved in their own order; e.g. keys 7, 9 and 12 with 9 freed give List 7, 12 and a
  // return of 1.
  for (int64_t id : fIDs) {
    if (TQuillonActivity* activity = found[id])
      List.Add(activity);
    else
      ++gone;
  }
  // Later calls return 0 until another object is freed.
  fFreed = QuillonFreedObjects();
  return gone;
}
