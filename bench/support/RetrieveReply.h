/*
 * Builds the whole reply by appending raw-string pieces to one std::string, then copies it into a
 * QByteArray. The order is fixed: user header, four tasks, then the projects, each holding its
 * activities, then an empty message list.
 */
#pragma once

// The text of a cloud synchronisation reply as the service sends it: 100 shared projects (server ids 1001 ...)
// sharing `activities` activities, each with every member of the activity object.

#include <QByteArray>
#include <cstdint>
#include <string>

inline QByteArray RetrieveReplyText(int activities) {
  constexpr int projects = 100;
  // Integer division drops the remainder: 250 activities give 2 per project, 200 in all; under 100
  // give none.
  const int perProject = activities / projects;
  const char* tasks[] = {"Design", "Development", "Meeting", "Travel"};
  std::string out;
  // About 360 bytes per activity plus 4096 for the rest, so appends seldom reallocate.
  out.reserve(static_cast<size_t>(activities) * 360 + 4096);
  out += R"({"Response": 0,"time": 1700000000,"user": {"name": "Bench User","role": 10,"status": 1,"userID": 7},)";
  out += R"("globattr": "billable;internal","tasks": [)";
  for (int t = 0; t < 4; ++t) {
    // Every element but the first is preceded by a comma.
    out += t ? "," : "";
    out += R"({"id": )" + std::to_string(t + 1) + R"(,"name": ")" + tasks[t] +
           R"(","price": 85.5,"tasktype": 0,"isdefault": )" + (t == 0 ? "true" : "false") + R"(,"vat": 0.21})";
  }
  out += R"(],"projects": [)";
  // Never reset between projects and pre-incremented, so the first activity gets id 100001 and uid
  // 0x1A2B3C4D00000001.
  int64_t uid = 0x1A2B3C4D00000000LL;
  int64_t start = 1600000000;
  int id = 100000;
  for (int p = 0; p < projects; ++p) {
    out += p ? "," : "";
    out += R"({"id": )" + std::to_string(1001 + p) + R"(,"options": 1,"synccode": 3,"color": 255,)" +
           R"("cloudsettings": "PriceOption=0;PriceUsage=0;Invoicer=1","info": "Notes of the project",)" +
           R"("name": "Project )" + std::to_string(p) + R"(","attr": "billable","activities": [)";
    for (int k = 0; k < perProject; ++k) {
      out += k ? "," : "";
      out += R"({"id": )" + std::to_string(++id) + R"(,"username": "Bench User","uid": )" + std::to_string(++uid) +
             R"(,"project": )" + std::to_string(1001 + p) + R"(,"starttime": )" + std::to_string(start) +
             R"(,"endtime": )" + std::to_string(start + 3600) + R"(,"description": "Worked on item )" +
             std::to_string(k) + (k % 7 == 0 ? R"( \"draft\" & review)" : "") + R"( of the planning","taskname": ")" +
             tasks[k % 4] + R"(","price": 85.5,"exprice": 0,"status": "Open","statustype": 0,"invoice": ")" +
             (k % 4 == 0 ? "INV-" + std::to_string(k) : std::string()) +
             R"(","tasktype": 0,"deleted": false,"active": false,"synccode": null})";
      // Activities last 3600 seconds but start 1067 apart, so they overlap.
      start += 1067;
    }
    out += "]}";
  }
  out += R"(],"messages": []})";
  return QByteArray::fromStdString(out);
}
