/*
 * BuildRichModel fills one root object through the model's public setters. The order of its steps
 * follows what later steps name. The statuses, tasks and invoice come first because activities
 * refer to them by text. The client comes before the project that stores its number, and the
 * project comes before the invoice line that points at it. Activating the local project must
 * precede the two calls on ActiveActivity. The desktop alert must be the fixture's
 * FakeDesktopAlert, whose form and time window receive the last values.
 */
#pragma once

// A model with a value of its own in every element of the data file, for the data file tests.

#include "ModelFixture.h"
#include "model/QuillonClients.h"
#include "model/QuillonInvoices.h"
#include "treefile/TreeFiler.h"

// Fills the root object: two global tasks, a third status, a local project with its own tasks, a running
// activity, a shared project with a deleted and a remote activity, an archived project, a client, an invoice
// with a line of the local project, two report configurations and every setting away from its default. The clock stands at 2026-03-10 09:00.
inline void BuildRichModel(TQuillon& q, TDateTime now) {
  q.SetUserHash(0x8A5C3E21);
  q.SetLastID(41);
  TQuillonTask* work = q.Tasks().Add("Work");
  work->SetPrice(59.5);
  work->SetIsDefault(true);
  work->SetVAT(0.21);
  work->SetdbID(17);
  TQuillonTask* fixed = q.Tasks().Add("Setup");
  fixed->SetPrice(250);
  fixed->SetTaskType(TQuillonTaskType::ttFixPrice);
  // The activity below carries this number as text. The invoice gets its line only at the end,
  // once the local project it points at exists.
  TQuillonInvoice* invoice = q.Invoices().AddNew("2026-00007");
  invoice->SetDescription("March");
  // The finished activity names this status as "Waiting", so it has to exist first.
  TQuillonStatus* waiting = q.Statuses().Add("Waiting");
  waiting->SetStatusType(TQuillonStatusType::qlsClosed);

  TQuillonProject* local = q.Projects().Add();
  local->SetName(QString::fromUtf8("Kitchen \u00e9 <&> \u03a9"));
  local->SetColor(0x3366CC);
  local->SetAttributes("red;blue");
  local->SetDescription("!red;coffee;Break\r\nSecond line");
  local->SetCategory("Home");
  TQuillonClient* client = q.Clients().AddNew();
  client->SetName("Acme");
  client->SetContact("Ann Smith");
  // The project stores only the client's Number, so the client is added and numbered before this
  // call.
  local->SetClientNumber(client->Number());
  local->SetImageHash("abc123");
  TQuillonCloudSettings settings;
  settings.SetCloudSettings("PriceOption=0;Invoicer=1");
  local->SetCloudSettings(settings);
  local->SetLastSyncTime(1767225600);
  local->SetSyncCode(-1);
  // The activity and the invoice line name this project-level task as "Design", not the global
  // "Work" task.
  TQuillonTask* own = local->ProjectTasks().Add("Design");
  own->SetPrice(80);
  own->SetTaskType(TQuillonTaskType::ttBudget);
  own->SetVAT(0.09);
  own->SetIsDefault(true);
  TQuillonActivity* done = local->Activities().Add(true);
  done->SetStartTime(now - 2);
  done->SetEndTime(now - 2 + 1.5 * OneHour);
  done->SetTaskName("Design");
  done->SetPrice(82.25);
  // The description holds a character outside the basic plane, a "|", a ";" and an umlaut, so a
  // save that split or re-encoded text would change it.
  done->SetDescription(QString::fromUtf8("Sketches \U0001F600 | first; über"));
  done->SetKey("carried");
  done->SetStatus("Waiting");
  done->SetUserName("ann");
  done->SetInvoiceNumber("2026-00007");
  done->SetdbID(0);
  done->SetModifiedState(TQuillonActivityModified::msModified);
  // The next two lines dereference ActiveActivity() without a check, so they rely on this
  // activation having given the root a running activity.
  local->SetActive(true);
  q.ActiveActivity()->SetDescription("Running now");
  q.ActiveActivity()->SetStartTime(now - 0.5 * OneHour);

  TQuillonProject* shared = q.Projects().Add();
  shared->SetName("Shared");
  shared->SetdbID(3001);
  shared->SetCloudOptions(2);
  shared->SetArchived(false);
  TQuillonActivity* deleted = shared->Activities().Add(true);
  deleted->SetStartTime(now - 10);
  deleted->SetEndTime(now - 10 + OneHour);
  deleted->SetTaskName("Setup");
  // The deleted activity keeps its database ID and a pending state, so a save must carry
  // activities marked deleted as well as live ones.
  deleted->SetdbID(55501);
  deleted->SetDeleted(true);
  deleted->SetModifiedState(TQuillonActivityModified::msPending);
  TQuillonActivity* remote = shared->Activities().Add(true);
  remote->SetStartTime(now - 1 * OneHour);
  remote->SetdbID(55502);
  remote->SetTaskName("Work");
  remote->SetUserName("bob");
  // 55502 is the dbID given to remote just above, so the project's list of running remote
  // activities points at that activity.
  shared->ActiveRemoteActivities().Add(55502);

  TQuillonProject* archived = q.Projects().Add();
  archived->SetName("Old");
  archived->SetArchived(true);

  // The line refers to the project object and to the task by name, with the same price as the
  // finished activity.
  TQuillonInvoiceItem* line = invoice->Items().Add();
  line->SetProject(local);
  line->SetTask("Design");
  line->SetAmount(1.5);
  line->SetPrice(82.25);

  TQuillonReportConfig* config = q.ReportConfigs().Add();
  config->SetName("Monthly");
  config->Data().WriteString("Period", "3");
  // Columns is a sub-node reached through GetNodeByName, so the configuration's data holds a
  // nested value as well as a flat one. The second configuration has only a name.
  config->Data().GetNodeByName("Columns")->WriteInteger("Width", 120);
  q.ReportConfigs().Add()->SetName("Empty");

  q.SetShowPrices(true);
  q.SetShowProjectPrices(true);
  q.SetPopupPosition(TJvDesktopAlertPosition::dapCustom);
  q.SetDefaultDuration(45);
  q.SetMinimumDuration(30);
  q.SetMinimumSyncInterval(5);
  q.SetReminderInterval(15);
  q.SetIdleReminderTimeOut(10);
  q.SetInactiveTimerColor(0x102030);
  q.SetResetInactiveTimerColor(false);
  q.SetCurrency(QString::fromUtf8("\u20ac"));
  q.SetKeepDuration(true);
  q.SetReportPeriod(TQuillonPeriodType::qlMonth);
  q.SetDecimalResolution(3);
  q.SetInformProjectUsers(false);
  q.SetStartDefaultTask(true);
  q.SetGridFontSize(11);
  q.SetGridFontName("DejaVu Sans");
  q.SetSortMode(TQuillonSortMode::smTime);
  q.SetBackupInterval(TQuillonBackupInterval::qbiWeek);
  q.SetCloudEmail("ann@example.com");
  // The leading and trailing spaces and the non-ASCII letter show up if a round trip trims or
  // re-encodes the password.
  q.SetCloudPassword(QString::fromUtf8(" p\u00e4ss word "));
  q.SetCloudUserID(812);
  q.SetCloudConnectionMode(TQuillonConnectionMode::cmDisconnected);
  // The static_cast is valid only when the fixture installed a FakeDesktopAlert as q.DA().
  auto& panel = *static_cast<FakeDesktopAlert*>(q.DA());
  panel.form.left = 300;
  panel.form.top = 200;
  panel.GetProjects().SetTimeWindowPosition(QPoint(640, 120));
}
