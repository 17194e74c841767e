/*
 * Tests activities and their lists inside a project. Each test builds projects with the fixture's
 * AddProject and AddActivity around the fixture's clock, changes one activity or list, and checks
 * what the model derives from it. Durations and times are TDateTime values in days, so hours are
 * compared as multiples of OneHour or after multiplying by 24. Shared projects, which are set up
 * with Share, track pending changes on the project through LastError and LastSyncInfo, and several
 * tests check that.
 */
#include "ModelFixture.h"

using ActivityTest = ModelTest;

TEST_F(ActivityTest, RequiresAProject) {
  try {
    TQuillonActivity orphan(nullptr);
    FAIL();
  } catch (const EQuillonError& e) {
    EXPECT_EQ(e.Message(), "A project is required for an activity");
  }
}

// Traced: a start 1.5 hours before an end at clock gives 1.5 hours, so a price of 40 yields 60. A
// fixed price yields the price itself, 40. A budget task yields hours times price while it has a
// duration, and the bare price once the duration is 0.
TEST_F(ActivityTest, DerivedValues) {
  TQuillonProject* p = AddProject("P");
  TQuillonActivity* a = p->Activities().Add(true);
  EXPECT_EQ(a->Duration(), 0);
  a->SetEndTime(clock);
  EXPECT_EQ(a->Duration(), 0);  // no start
  a->SetStartTime(clock + OneHour);
  EXPECT_EQ(a->Duration(), 0);  // negative
  a->SetStartTime(clock - 1.5 * OneHour);
  EXPECT_NEAR(a->DurationHours(), 1.5, 1e-6);
  a->SetPrice(40);
  EXPECT_NEAR(a->Euro(), 60, 1e-6);
  a->SetTaskType(TQuillonTaskType::ttFixPrice);
  EXPECT_DOUBLE_EQ(a->Euro(), 40);
  a->SetTaskType(TQuillonTaskType::ttBudget);
  EXPECT_NEAR(a->Euro(), 60, 1e-6);
  a->SetDuration(0);
  EXPECT_DOUBLE_EQ(a->Euro(), 40);
  a->SetDuration(2 * OneHour);
  EXPECT_EQ(a->StoredEndTime(), a->StartTime() + 2 * OneHour);

  // With the price option poNone the display getters give 0 and SetDisplayPrice leaves Price at
  // 40; with default cloud settings it sets the value.
  TQuillonCloudSettings hidden;
  hidden.SetPriceOption(TQuillonPriceOption::poNone);
  p->SetCloudSettings(hidden);
  EXPECT_EQ(a->DisplayPrice(), 0);
  EXPECT_EQ(a->DisplayEuro(), 0);
  a->SetDisplayPrice(99);
  EXPECT_EQ(a->Price(), 40);
  p->SetCloudSettings({});
  a->SetDisplayPrice(99);
  EXPECT_EQ(a->DisplayPrice(), 99);

  // The expected short text is cut at the first '|', otherwise at the first ';', otherwise after
  // 20 characters; "A description withou" is those 20.
  struct Case {
    const char* description;
    const char* shortText;
  } cases[] = {
      {"Meeting|with the whole team", "Meeting"},
      {"Call; then mail|x", "Call; then mail"},
      {"Call; then mail", "Call"},
      {"A description without separators", "A description withou"},
      {"", ""},
  };
  for (const Case& c : cases) {
    a->SetDescription(c.description);
    EXPECT_EQ(a->ShortDescription(), c.shortText) << c.description;
  }
}

TEST_F(ActivityTest, WeekCacheFollowsTheStart) {
  TQuillonProject* p = AddProject("P");
  // 2024-12-31 falls in ISO week 1 of 2025, so the week period is 202501 (year × 100 + week),
  // while 2024-12-23 gives week 52 and quarter 4 of 2024.
  TQuillonActivity* a = AddActivity(p, EncodeDate(2024, 12, 31), 1);
  EXPECT_EQ(a->Week(), 1);
  EXPECT_EQ(a->GetPeriod(TQuillonPeriodType::qlWeek), 202501);
  a->SetStartTime(EncodeDate(2024, 12, 23));
  EXPECT_EQ(a->Week(), 52);
  EXPECT_EQ(a->GetPeriod(TQuillonPeriodType::qlWeek), 202452);
  EXPECT_EQ(a->GetPeriod(TQuillonPeriodType::qlQuarter), 202404);
}

TEST_F(ActivityTest, StatusRules) {
  Q().Statuses().Add("Billed")->SetStatusType(TQuillonStatusType::qlsClosed);
  TQuillonProject* p = AddProject("P");
  TQuillonActivity* stopped = AddActivity(p, clock - 1, 1);
  EXPECT_TRUE(stopped->TrySetStatus("Billed"));
  EXPECT_EQ(stopped->Status(), "Billed");
  EXPECT_EQ(stopped->StatusType(), TQuillonStatusType::qlsClosed);
  // A status name that no status matches is still accepted and reads as an open status; setting
  // the type to closed names the status "Closed".
  EXPECT_TRUE(stopped->TrySetStatus("Unknown"));
  EXPECT_EQ(stopped->StatusType(), TQuillonStatusType::qlsOpen);
  stopped->SetStatusType(TQuillonStatusType::qlsClosed);
  EXPECT_EQ(stopped->Status(), "Closed");

  p->SetActive(true);
  // Activating the project gives a running activity, which refuses to close:
  // TrySetStatus("Closed") fails and SetStatusType is ignored.
  TQuillonActivity* running = Q().ActiveActivity();
  EXPECT_FALSE(running->TrySetStatus("Closed"));
  EXPECT_EQ(running->Status(), "Open");
  running->SetStatusType(TQuillonStatusType::qlsClosed);
  EXPECT_EQ(running->StatusType(), TQuillonStatusType::qlsOpen);
  EXPECT_TRUE(running->TrySetStatus("Unknown"));
}

TEST_F(ActivityTest, TaskNameSetterAdoptsTheTask) {
  Q().Tasks().Add("Work");
  TQuillonTask* fixed = Q().Tasks().Add("Fixed");
  fixed->SetTaskType(TQuillonTaskType::ttFixPrice);
  fixed->SetIsDefault(true);
  fixed->SetVAT(0.09);
  TQuillonProject* p = AddProject("P");
  TQuillonActivity* a = p->Activities().Add(true);
  // The lookup ignores case and takes over the task's own name and type; an empty name falls to
  // the default task; an unknown text is kept as given, and the type from the previous task stays.
  a->SetTaskName("work");
  EXPECT_EQ(a->TaskName(), "Work");
  EXPECT_EQ(a->TaskType(), TQuillonTaskType::ttStandard);
  a->SetTaskName("");
  EXPECT_EQ(a->TaskName(), "Fixed");
  EXPECT_EQ(a->TaskType(), TQuillonTaskType::ttFixPrice);
  a->SetTaskName("Free text");
  EXPECT_EQ(a->TaskName(), "Free text");
  EXPECT_EQ(a->TaskType(), TQuillonTaskType::ttFixPrice);
  EXPECT_EQ(a->GetVAT(), 0.09);  // unknown task: the default task's VAT
}

TEST_F(ActivityTest, DeleteInLocalAndSharedProjects) {
  TQuillonProject* local = AddProject("L");
  AddActivity(local, clock - 1, 1)->Delete();
  EXPECT_EQ(local->Activities().Count(), 0);

  TQuillonProject* shared = AddProject("S");
  Share(shared, 1, 1);
  shared->SetLastError(0);
  // In a shared project Delete only marks the entry deleted and modified, so the entry stays for
  // syncing; an entry that is already pending keeps its pending state.
  TQuillonActivity* a = AddActivity(shared, clock - 1, 1);
  a->Delete();
  EXPECT_TRUE(a->Deleted());
  EXPECT_EQ(a->Modified(), TQuillonActivityModified::msModified);
  EXPECT_EQ(shared->LastError(), 1);
  EXPECT_EQ(shared->LastSyncInfo(), "Changes are pending...");
  EXPECT_TRUE(shared->IsModified());
  a->SetModifiedState(TQuillonActivityModified::msPending);
  a->Delete();
  EXPECT_EQ(a->Modified(), TQuillonActivityModified::msPending);
  EXPECT_EQ(shared->Activities().Count(), 1);
}

TEST_F(ActivityTest, NewProjectState) {
  TQuillonProject* p = AddProject("P");
  EXPECT_EQ(p->LastError(), 1);
  EXPECT_EQ(p->LastSyncInfo(), "Not yet synchronized");
  p->SetLastError(0);
  EXPECT_EQ(p->LastSyncInfo(), "");
  AddActivity(p, clock - 1, 1)->SetModified();
  EXPECT_EQ(p->LastSyncInfo(), "Changes are pending...");
  // A project counts as cloud-empty once it has a dbID but a sync code of -1.
  EXPECT_FALSE(p->GetCloud());
  EXPECT_FALSE(p->GetCloudEmpty());
  p->SetdbID(3);
  p->SetSyncCode(-1);
  EXPECT_TRUE(p->GetCloudEmpty());
}

TEST_F(ActivityTest, LastActiveSkipsOtherUsersClosedDeletedAndNonStandard) {
  TQuillonProject* p = AddProject("P");
  TQuillonActivity* mine = AddActivity(p, clock - 5, 1);
  AddActivity(p, clock - 1, 1)->SetUserName("colleague");
  AddActivity(p, clock - 1, 1)->SetStatus("Closed");
  AddActivity(p, clock - 1, 1)->SetDeleted(true);
  AddActivity(p, clock - 1, 1)->SetTaskType(TQuillonTaskType::ttFixPrice);
  AddActivity(p, clock - 1, 1)->SetTaskType(TQuillonTaskType::ttBudget);
  EXPECT_EQ(p->Activities().LastActive(), mine);
  // Once a cloud user name is set, that user's entries qualify. Among the entries that qualify,
  // signedIn at clock - 2 beats mine at clock - 5.
  CloudUserName = "me";
  TQuillonActivity* signedIn = AddActivity(p, clock - 2, 1);
  signedIn->SetUserName("me");
  EXPECT_EQ(p->Activities().LastActive(), signedIn);
  // The latest start wins, not the last position.
  AddActivity(p, clock - 9, 1);
  EXPECT_EQ(p->Activities().LastActive(), signedIn);
}

TEST_F(ActivityTest, LastActiveLooksAtAWindowOfEntries) {
  TQuillonProject* p = AddProject("P");
  // Index 0 holds the newest start, clock - 1. The 40 entries after it start at clock - 100 + i,
  // so index 40 (clock - 61) is the latest of those and is found first from the end.
  TQuillonActivity* newestButFar = AddActivity(p, clock - 1, 1);
  for (int i = 0; i < 40; ++i)
    AddActivity(p, clock - 100 + i, 1);
  // Found among the last 31 entries, so the walk stops before the newest one further back.
  EXPECT_EQ(p->Activities().LastActive(), p->Activities().GetActivity(40));
  for (int i = 0; i < 40; ++i)
    p->Activities().Delete(1);
  for (int i = 0; i < 160; ++i)
    AddActivity(p, clock - 1, 1)->SetStatus("Closed");
  EXPECT_EQ(p->Activities().LastActive(), nullptr);  // more than 151 entries back
  for (int i = 0; i < 10; ++i)
    p->Activities().Delete(p->Activities().Count() - 1);
  EXPECT_EQ(p->Activities().LastActive(), newestButFar);
}

TEST_F(ActivityTest, ComputeTotals) {
  TQuillonProject* p = AddProject("P");
  AddActivity(p, clock - 1, 2, {}, 10);                                               // std open
  AddActivity(p, clock - 1, 1, {}, 10)->SetStatus("Closed");                           // std closed
  AddActivity(p, clock - 1, 3, {}, 50)->SetTaskType(TQuillonTaskType::ttFixPrice);     // amount only
  AddActivity(p, clock - 1, 4, {}, 10)->SetTaskType(TQuillonTaskType::ttBudget);
  AddActivity(p, clock - 1, 8, {}, 10)->SetDeleted(true);
  AddActivity(p, clock - 60, 1, {}, 10);

  // With empty filters the standard entries give 2 + 1 + 1 hours and 20 + 10 + 10 euro, and the
  // fixed price adds 50 without hours; the budget and deleted entries add nothing. Asking for open
  // budget entries gives 4 hours and 4 × 10 euro. The month of clock leaves out the entry 60 days
  // back, giving 3 hours and 80 euro.
  TDateTime hours = -1;
  double euro = -1;
  p->Activities().Compute(hours, euro, {}, {});
  EXPECT_NEAR(hours * 24, 4, 1e-6);
  EXPECT_NEAR(euro, 20 + 10 + 50 + 10, 1e-6);
  p->Activities().Compute(hours, euro, {TQuillonStatusType::qlsOpen}, {TQuillonTaskType::ttBudget});
  EXPECT_NEAR(hours * 24, 4, 1e-6);
  EXPECT_NEAR(euro, 40, 1e-6);
  p->Activities().Compute(hours, euro, TQuillonPeriodType::qlMonth, DateToPeriod(TQuillonPeriodType::qlMonth, clock, 0),
                          {}, {});
  EXPECT_NEAR(hours * 24, 3, 1e-6);
  EXPECT_NEAR(euro, 80, 1e-6);
}

TEST_F(ActivityTest, InsertedActivities) {
  Q().Tasks().Add("Work")->SetPrice(59);
  TQuillonProject* p = AddProject("P");
  // Passing -1 for start and duration gives an hour ending at clock, from the default duration of
  // 60 minutes; the only task, Work, supplies the name and price 59.
  TQuillonActivity* byDefault = p->Activities().InsertActivity("Typed in", -1, -1);
  EXPECT_EQ(byDefault->StartTime(), clock - OneHour);
  EXPECT_EQ(byDefault->StoredEndTime(), clock);
  EXPECT_EQ(byDefault->Description(), "Typed in");
  EXPECT_EQ(byDefault->TaskName(), "Work");
  EXPECT_EQ(byDefault->Price(), 59);
  EXPECT_EQ(byDefault->Status(), "Open");
  EXPECT_EQ(byDefault->Modified(), TQuillonActivityModified::msModified);
  Q().SetDefaultDuration(30);
  TQuillonActivity* at = p->Activities().InsertActivity("At", clock - 1, -1);
  EXPECT_EQ(at->StoredEndTime(), clock - 1 + 30 * OneMinute);
  // The third insert is expected at index 2, after the other two, with a new ID.
  TQuillonActivity* both = p->Activities().InsertActivity("Both", clock - 2, 2 * OneHour);
  EXPECT_EQ(both->StoredEndTime(), clock - 2 + 2 * OneHour);
  EXPECT_EQ(p->Activities().GetActivity(2), both);
  EXPECT_NE(at->ID(), both->ID());
}

TEST_F(ActivityTest, PurgeAndClearUnmodified) {
  TQuillonProject* p = AddProject("P");
  TQuillonActivity* modified = AddActivity(p, clock - 1, 1);
  modified->SetModified();
  AddActivity(p, clock - 1, 1)->SetModifiedState(TQuillonActivityModified::msPending);
  TQuillonActivity* deleted = AddActivity(p, clock - 1, 1);
  deleted->SetDeleted(true);
  deleted->SetModified();
  TQuillonActivityList view;
  view.Add(modified);
  view.Add(deleted);
  // Purge drops the deleted and modified entry from both the view and the project. ClearUnmodified
  // then also removes the pending entry, leaving only the modified one.
  p->Activities().Purge(view);
  EXPECT_EQ(view.Count(), 1);
  EXPECT_EQ(p->Activities().Count(), 2);
  p->Activities().ClearUnmodified();
  ASSERT_EQ(p->Activities().Count(), 1);
  EXPECT_EQ(p->Activities().GetActivity(0), modified);
}

TEST_F(ActivityTest, CopyEqualSortAndReportKeys) {
  TQuillonProject* p = AddProject("P");
  AddProject("second");
  TQuillonProject* third = AddProject("third");
  TQuillonActivity* a = AddActivity(third, EncodeDate(2026, 2, 3) + 0.5, 1, "Work", 12.5);
  a->SetDescription("d");
  a->SetInvoiceNumber("INV-9");
  a->SetUserName("ann");
  a->SetKey("k");
  a->SetdbID(4);
  TQuillonActivity* b = AddActivity(p, 0, 0);
  // With false, CopyActivity leaves out the invoice number and dbID but copies key and user, and a
  // new ID is given; Assign also brings the invoice number.
  b->CopyActivity(*a, false);
  EXPECT_TRUE(b->Equal(*a));
  EXPECT_EQ(b->InvoiceNumber(), "");
  EXPECT_EQ(b->Key(), "k");
  EXPECT_EQ(b->UserName(), "ann");
  EXPECT_EQ(b->dbID(), 0);
  EXPECT_NE(b->ID(), a->ID());
  b->Assign(*a);
  EXPECT_EQ(b->InvoiceNumber(), "INV-9");
  // Equal tolerates a price difference of 1e-10 but not a difference in the deleted flag.
  b->SetPrice(12.5 + 1e-10);
  EXPECT_TRUE(b->Equal(*a));
  b->SetDeleted(true);
  EXPECT_FALSE(b->Equal(*a));

  // The leading part follows the period type: 202602 for the month, 0 without a period, and 2026
  // for the year. The price appears with three decimals as 12.500.
  EXPECT_EQ(a->ReportKey(TQuillonPeriodType::qlMonth, {}), "202602.002.Work.Open.12.500.0");
  EXPECT_EQ(a->ReportKey(TQuillonPeriodType::qlpNone, MakeKeyOptions(false, true)), "0.002.Work.Open.12.500.0.ann");
  EXPECT_EQ(a->ReportKey(TQuillonPeriodType::qlYear, MakeKeyOptions(true, true)),
            "INV-9.2026.002.Work.Open.12.500.0");

  TQuillonActivityList list;
  list.Add(a);
  list.Add(AddActivity(p, clock - 100, 1));
  list.Add(AddActivity(p, clock - 50, 1));
  // The entry starting at clock - 100 is expected first and a last.
  list.Sort();
  EXPECT_EQ(list.GetActivity(0)->StartTime(), clock - 100);
  EXPECT_EQ(list.GetActivity(2), a);
}
