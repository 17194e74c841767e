#pragma once

// A small model for the report tests and pictures, with the clock at 2026-03-10 09:00:
// - "Website" (client 000001 "Acme Corp", contact "Jane Roe", tags "web;!urgent"): work in January (one of it
//   closed), a fixed-price trip and a budget of 10 hours in February; a description with markup characters.
// - "Internal": shared (the user may write, not invoice), prices hidden; work in January and February, one
//   activity of the user "Bob".
// - "Support": closed work on 9 March, and a running activity since 08:00 on 10 March with a euro sign and
//   accented letters in its description.
// - "Old": archived, one activity in December 2025.

#include "base/DateTime.h"
#include "model/QuillonClients.h"
#include "model/QuillonUnit.h"

#include <QString>

inline TDateTime ReportFixtureNow() {
  return EncodeDateTime(2026, 3, 10, 9, 0, 0, 0);
}

struct TReportFixture {
  TQuillonProject* Website = nullptr;
  TQuillonProject* Internal = nullptr;
  TQuillonProject* Support = nullptr;
  TQuillonProject* Old = nullptr;
  TQuillonActivity* Running = nullptr;
};

inline TQuillonActivity* AddReportActivity(TQuillonProject* Project, TDateTime Start, double Hours,
                                           const QString& Task, double Price, const QString& Description,
                                           bool Closed = false) {
  TQuillonActivity* a = Project->Activities().Add(true);
  a->SetStartTime(Start);
  a->SetEndTime(Start + Hours / 24);
  a->SetTaskName(Task);
  a->SetPrice(Price);
  a->SetDescription(Description);
  if (Closed)
    a->SetStatus(QStringLiteral("Closed"));
  return a;
}

inline TReportFixture BuildReportFixture() {
  TQuillon& q = *GetQuillon();
  q.Tasks().Add(QStringLiteral("Work"))->SetPrice(59.0);
  TQuillonTask* travel = q.Tasks().Add(QStringLiteral("Travel"));
  travel->SetPrice(39.0);
  travel->SetTaskType(TQuillonTaskType::ttFixPrice);
  q.Tasks().Add(QStringLiteral("Budget"))->SetTaskType(TQuillonTaskType::ttBudget);
  TQuillonClient* acme = q.Clients().AddNew();
  acme->SetName(QStringLiteral("Acme Corp"));
  acme->SetContact(QStringLiteral("Jane Roe"));

  TReportFixture f;
  f.Website = q.Projects().Add();
  f.Website->SetName(QStringLiteral("Website"));
  f.Website->SetClientNumber(acme->Number());
  f.Website->SetAttributes(QStringLiteral("web;!urgent"));
  AddReportActivity(f.Website, EncodeDateTime(2026, 1, 12, 9, 0, 0, 0), 4, QStringLiteral("Work"), 59,
                    QStringLiteral("Design <b>\"home\"</b> & menu"));
  AddReportActivity(f.Website, EncodeDateTime(2026, 1, 20, 13, 0, 0, 0), 2.5, QStringLiteral("Work"), 59,
                    QStringLiteral("Build pages"), true);
  AddReportActivity(f.Website, EncodeDateTime(2026, 2, 3, 10, 0, 0, 0), 1, QStringLiteral("Travel"), 39,
                    QStringLiteral("Visit client"));
  AddReportActivity(f.Website, EncodeDateTime(2026, 2, 5, 8, 0, 0, 0), 10, QStringLiteral("Budget"), 0,
                    QStringLiteral("Budget Q1"));

  f.Internal = q.Projects().Add();
  f.Internal->SetName(QStringLiteral("Internal"));
  f.Internal->SetdbID(501);
  f.Internal->SetCloudOptions(2);
  TQuillonCloudSettings hidden;
  hidden.SetPriceOption(TQuillonPriceOption::poNone);
  f.Internal->SetCloudSettings(hidden);
  AddReportActivity(f.Internal, EncodeDateTime(2026, 1, 15, 10, 0, 0, 0), 3, QStringLiteral("Work"), 59,
                    QStringLiteral("Team meeting"));
  AddReportActivity(f.Internal, EncodeDateTime(2026, 2, 10, 14, 0, 0, 0), 1.5, QStringLiteral("Work"), 59,
                    QStringLiteral("Review"))
      ->SetUserName(QStringLiteral("Bob"));

  f.Support = q.Projects().Add();
  f.Support->SetName(QStringLiteral("Support"));
  AddReportActivity(f.Support, EncodeDateTime(2026, 3, 9, 15, 0, 0, 0), 2, QStringLiteral("Work"), 59,
                    QStringLiteral("Ticket 17"), true);
  f.Running = AddReportActivity(f.Support, EncodeDateTime(2026, 3, 10, 8, 0, 0, 0), 0, QStringLiteral("Work"), 59,
                                QStringLiteral("Hotline caf\u00e9 \u20ac 5"));
  q.SetActiveActivity(f.Running);

  f.Old = q.Projects().Add();
  f.Old->SetName(QStringLiteral("Old"));
  f.Old->SetArchived(true);
  AddReportActivity(f.Old, EncodeDateTime(2025, 12, 1, 9, 0, 0, 0), 1, QStringLiteral("Work"), 59,
                    QStringLiteral("Archive"));
  return f;
}
