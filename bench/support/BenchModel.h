#pragma once

// The model the benchmarks share: the root object filled like a data file of some years.

#include "model/QuillonUnit.h"

#include <QString>

inline constexpr int kProjects = 100;

// The root object filled like a data file of some years: tasks, statuses, settings, and `projects` projects
// sharing `activities` activities, each with its own description and the values a timed activity carries.
inline void BuildModel(int activities, int projects = kProjects) {
  FinalizeQuillonUnit();
  TQuillon& q = *GetQuillon();
  q.SetUserHash(0x1A2B3C4D);
  const char* taskNames[] = {"Design", "Development", "Meeting", "Travel"};
  for (const char* name : taskNames)
    q.Tasks().Add(QString::fromLatin1(name))->SetPrice(85.5);
  q.Tasks().GetTask(3)->SetTaskType(TQuillonTaskType::ttFixPrice);
  q.SetCloudEmail(QStringLiteral("user@example.com"));
  q.SetCloudPassword(QStringLiteral("secret"));
  const int perProject = activities / projects;
  TDateTime start = 44000;
  for (int p = 0; p < projects; ++p) {
    TQuillonProject* project = q.Projects().Add();
    project->SetName(QStringLiteral("Project %1 \u00E9").arg(p));
    project->SetDescription(QStringLiteral("First line of the notes\r\nhttps://example.com/p"));
    project->SetCategory(QStringLiteral("Client %1").arg(p % 7));
    for (int k = 0; k < perProject; ++k) {
      TQuillonActivity* a = project->Activities().Add(true);
      a->SetStartTime(start);
      a->SetEndTime(start + 0.0416666666666667);
      start += 0.0123456789;
      a->SetTaskName(QString::fromLatin1(taskNames[k % 4]));
      QString description = QStringLiteral("Worked on item %1 of the planning").arg(k);
      if (k % 7 == 0)
        description += QStringLiteral(" <draft> & review");
      if (k % 10 == 0)
        description += QStringLiteral("\r\nSecond line of the description");
      a->SetDescription(description);
      a->SetPrice(85.5);
      a->SetdbID(100000 + k);
      a->SetModifiedState(static_cast<TQuillonActivityModified>(k % 3));
      if (k % 4 == 0)
        a->SetInvoiceNumber(QStringLiteral("INV-%1").arg(k));
      if (k % 5 == 0)
        a->SetStatus(QStringLiteral("Closed"));
    }
  }
}
