/*
 * Checks the in-memory lists for tasks, statuses, cloud settings, project users and project infos:
 * name and identifier lookups, default fallbacks, unique names, Assign copies, and the cloud calls
 * a task list makes. The fixture's cloud object records each call as text in calls and answers
 * with result and newTaskID, so the tests steer success and failure through those fields.
 */
#include "ModelFixture.h"

using ListsTest = ModelTest;

TEST_F(ListsTest, TaskLookupsAndDefaults) {
  TQuillonTaskList tasks(&Q());
  EXPECT_EQ(tasks.DefaultTask(), nullptr);
  EXPECT_EQ(tasks.GetVAT("x"), 0);
  TQuillonTask* work = tasks.Add("Work");
  work->SetPrice(59);
  work->SetVAT(0.21);
  TQuillonTask* travel = tasks.Add("Travel");
  travel->SetTaskType(TQuillonTaskType::ttFixPrice);
  EXPECT_EQ(travel->Index(), 1);
  // No task carries the default flag yet, so DefaultTask falls back to the first task, Work.
  EXPECT_EQ(tasks.DefaultTask(), work);
  // Task names are matched without regard to case.
  EXPECT_EQ(tasks.GetByName("WORK"), work);
  EXPECT_TRUE(tasks.HasItemByName("travel"));
  // An unknown name gives price 0, but its VAT comes from the default task, 0.21 here.
  EXPECT_EQ(tasks.GetPrice("nothing"), 0);
  EXPECT_EQ(tasks.GetVAT("nothing"), 0.21);
  EXPECT_EQ(tasks.GetTaskType("travel"), TQuillonTaskType::ttFixPrice);
  EXPECT_EQ(tasks.GetTaskType("nothing"), TQuillonTaskType::ttStandard);
  // ObtainByName never answers null while a default exists; an unknown name gives the default
  // task.
  EXPECT_EQ(tasks.ObtainByName("nothing"), work);
  // An explicit default flag wins over the first-task fallback.
  travel->SetIsDefault(true);
  EXPECT_EQ(tasks.DefaultTask(), travel);

  EXPECT_NE(work->UID(), travel->UID());
  EXPECT_EQ(tasks.GetByUID(travel->UID()), travel);
  EXPECT_EQ(tasks.GetByUID(-5), nullptr);

  // Delete by name also ignores case; the surviving task is still found by its UID, so UID lookup
  // does not depend on position.
  tasks.Delete("TRAVEL");
  EXPECT_EQ(tasks.Count(), 1);
  EXPECT_EQ(tasks.GetByName("Travel"), nullptr);
  EXPECT_EQ(tasks.GetByUID(work->UID()), work);
}

TEST_F(ListsTest, UniqueNamesIgnoreCase) {
  TQuillonTaskList tasks;
  EXPECT_EQ(tasks.GetUniqueName("N"), "N");
  tasks.Add("n");
  tasks.Add("N (1)");
  // "n" takes "N" because the check ignores case, and "N (1)" is taken, so the first free suffix
  // is (2).
  EXPECT_EQ(tasks.GetUniqueName("N"), "N (2)");
  EXPECT_EQ(tasks.GetUniqueName("Other"), "Other");
}

TEST_F(ListsTest, TaskAssignCopiesEverythingButIdentifiers) {
  TQuillonTaskList tasks;
  TQuillonTask* source = tasks.Add("Source");
  source->SetPrice(12);
  source->SetTaskType(TQuillonTaskType::ttBudget);
  source->SetIsDefault(true);
  source->SetVAT(0.06);
  source->SetdbID(8);
  TQuillonTask* target = tasks.Add("Target");
  target->Assign(*source);
  EXPECT_EQ(target->Name(), "Source");
  EXPECT_EQ(target->Price(), 12);
  EXPECT_EQ(target->TaskType(), TQuillonTaskType::ttBudget);
  EXPECT_TRUE(target->IsDefault());
  EXPECT_EQ(target->VAT(), 0.06);
  // The server identifier and the UID stay with the target; everything else is overwritten, the
  // name included.
  EXPECT_EQ(target->dbID(), 0);
  EXPECT_NE(target->UID(), source->UID());
}

TEST_F(ListsTest, CloudTaskOperations) {
  TQuillonTaskList tasks(&Q());
  // The new task gets the fake server's newTaskID, 77, as its dbID.
  TQuillonTask* added = tasks.AddNewToCloud("Design");
  EXPECT_EQ(added->dbID(), 77);
  EXPECT_EQ(cloud.calls, QStringList{"addTask Design"});
  // AddToCloud refuses a task that already has a dbID.
  try {
    tasks.AddToCloud(*added);
    FAIL();
  } catch (const EQuillonError& e) {
    EXPECT_EQ(e.Message(), "Add to cloud id must be zero");
  }
  EXPECT_TRUE(tasks.UpdateCloud(*added));
  EXPECT_EQ(cloud.calls.last(), "updateTask 0 77");
  // A negative result makes both update and delete report failure.
  cloud.result = -4;
  EXPECT_FALSE(tasks.UpdateCloud(*added));
  EXPECT_FALSE(tasks.DeleteFromCloud(*added));
  EXPECT_EQ(cloud.calls.last(), "deleteTask 77");
  // The dbID is cleared even though the server reported failure.
  EXPECT_EQ(added->dbID(), 0);

  // A task with dbID 0 cannot be updated or deleted on the server; both calls throw instead of
  // returning false.
  TQuillonTask* unlinked = tasks.Add("Local");
  for (const auto& [call, message] :
       {std::pair<std::function<void()>, QString>{[&] { tasks.UpdateCloud(*unlinked); },
                                                  "Update cloud id must be available"},
        {[&] { tasks.DeleteFromCloud(*unlinked); }, "Delete task from  cloud id must be available"}}) {
    try {
      call();
      FAIL() << message.toStdString();
    } catch (const EQuillonError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  // A call that brings no server identifier is no success.
  cloud.result = 0;
  cloud.newTaskID = 0;
  EXPECT_FALSE(tasks.AddToCloud(*unlinked));
  // With no cloud factory set, AddToCloud returns false rather than throwing.
  SetQuillonCloudFactory({});
  EXPECT_FALSE(tasks.AddToCloud(*unlinked));
}

TEST_F(ListsTest, StatusLookupsAndFix) {
  TQuillonStatusList statuses(&Q());
  // Fix on an empty list adds a default Open status and a closed status after it.
  statuses.Fix();
  ASSERT_EQ(statuses.Count(), 2);
  EXPECT_EQ(statuses.GetStatus(0)->Name(), "Open");
  EXPECT_TRUE(statuses.GetStatus(0)->IsDefault());
  EXPECT_EQ(statuses.GetStatus(1)->StatusType(), TQuillonStatusType::qlsClosed);

  TQuillonStatusList onlyClosed;
  TQuillonStatus* billed = onlyClosed.Add("Billed");
  billed->SetStatusType(TQuillonStatusType::qlsClosed);
  // A list holding only a closed status gets an open "Open" appended; both end up default, one per
  // status type.
  onlyClosed.Fix();
  EXPECT_TRUE(billed->IsDefault());
  ASSERT_EQ(onlyClosed.Count(), 2);
  EXPECT_EQ(onlyClosed.GetStatus(1)->Name(), "Open");
  EXPECT_TRUE(onlyClosed.GetStatus(1)->IsDefault());
  EXPECT_EQ(onlyClosed.GetDefaultStatusName(TQuillonStatusType::qlsOpen), "Open");

  TQuillonStatusList twice;
  twice.Add("Same");
  TQuillonStatus* later = twice.Add("Same");
  later->SetStatusType(TQuillonStatusType::qlsClosed);
  twice.Add("Later default")->SetStatusType(TQuillonStatusType::qlsClosed);
  twice.GetStatus(2)->SetIsDefault(true);
  // Status names may repeat; GetByName returns the later of equal names and compares with case,
  // unlike the task list.
  EXPECT_EQ(twice.GetByName("Same"), later);
  EXPECT_EQ(twice.GetByName("same"), nullptr);
  EXPECT_EQ(twice.GetStatusType("Same"), TQuillonStatusType::qlsClosed);
  EXPECT_EQ(twice.GetStatusType("none"), TQuillonStatusType::qlsOpen);
  EXPECT_EQ(twice.GetDefaultStatus(TQuillonStatusType::qlsClosed)->Name(), "Later default");
  // No open status is flagged, so the first open one, index 0, is the default.
  EXPECT_EQ(twice.GetDefaultStatus(TQuillonStatusType::qlsOpen), twice.GetStatus(0));
  // One of the two "Same" entries goes and the indexes are renumbered.
  twice.Delete("Same");
  ASSERT_EQ(twice.Count(), 2);
  EXPECT_EQ(twice.GetStatus(1)->Index(), 1);
  EXPECT_EQ(twice.GetStatus(1)->Name(), "Later default");

  TQuillonStatus copy("x");
  copy.Assign(*twice.GetStatus(1));
  EXPECT_EQ(copy.Name(), "Later default");
  EXPECT_EQ(copy.StatusType(), TQuillonStatusType::qlsClosed);
  EXPECT_TRUE(copy.IsDefault());
}

TEST_F(ListsTest, CloudSettingsText) {
  struct Case {
    const char* text;
    QStringList lines;
  } cases[] = {
      {"PriceOption=1;Invoicer=1", {"PriceOption=1", "Invoicer=1"}},
      {"", {""}},
      {"A=1;", {"A=1", ""}},
      {";;", {"", "", ""}},
  };
  // The text is split on every ';' with empty pieces kept, so ";;" gives three empty lines, and
  // CloudSettings joins them back to the exact text.
  for (const Case& c : cases) {
    const TQuillonCloudSettings settings = TQuillonCloudSettings::CreateAs(c.text);
    EXPECT_EQ(settings.ToStringList(), c.lines) << c.text;
    EXPECT_EQ(settings.CloudSettings(), c.text);
  }

  TQuillonCloudSettings s = TQuillonCloudSettings::CreateAs("PriceOption=1;Invoicer=1");
  EXPECT_TRUE(s.UseTaskPrice());
  EXPECT_TRUE(s.Invoicer());
  EXPECT_EQ(s.PriceOption(), TQuillonPriceOption::poNone);
  EXPECT_EQ(s.PriceUsage(), TQuillonPriceUsage::puDefault);
  s.SetInvoicer(false);
  s.SetPriceOption(TQuillonPriceOption::poPrice);
  // Reading a key ignores case, so PriceUsage finds "priceusage"; a key not present is appended
  // after the existing ones.
  s.SetValueAsInteger("priceusage", 1);
  EXPECT_EQ(s.CloudSettings(), "PriceOption=0;Invoicer=0;priceusage=1");
  EXPECT_EQ(s.PriceUsage(), TQuillonPriceUsage::puReadonly);
  EXPECT_TRUE(s.UseTaskPrice());

  // Values from outside are range-checked.
  const TQuillonCloudSettings odd = TQuillonCloudSettings::CreateAs("PriceOption=7;PriceUsage=-2;Invoicer=x");
  // PriceOption 7 reads as poPrice, PriceUsage -2 as puDefault, and a non-number for Invoicer as
  // false.
  EXPECT_EQ(odd.PriceOption(), TQuillonPriceOption::poPrice);
  EXPECT_EQ(odd.PriceUsage(), TQuillonPriceUsage::puDefault);
  EXPECT_FALSE(odd.Invoicer());
  EXPECT_EQ(odd.GetValueAsInteger("Missing"), 0);
}

TEST_F(ListsTest, ProjectUsersAndInfos) {
  TQuillonProjectUserList users;
  TQuillonProjectUser* u = users.Add();
  u->SetName("Ann");
  u->SetEmail("ann@example.org");
  u->SetOptions(2);
  u->SetCloudSettings("Invoicer=1");
  EXPECT_EQ(users.GetUser(0)->Email(), "ann@example.org");
  EXPECT_TRUE(users.GetUser(0)->Invoicer());
  // Asking past Count throws EListError rather than returning null.
  EXPECT_THROW(users.GetUser(1), EListError);

  TQuillonProjectInfoList infos;
  TQuillonProjectInfo* first = infos.Add();
  first->Name = "Alpha";
  first->dbID = 10;
  TQuillonProjectInfo* second = infos.Add();
  second->Name = "Beta";
  second->dbID = 10;
  // With equal dbIDs the first index wins; IndexOfName compares with case and gives -1 on a miss.
  EXPECT_EQ(infos.IndexOfID(10), 0);
  EXPECT_EQ(infos.IndexOfID(11), -1);
  EXPECT_EQ(infos.IndexOfName("Beta"), 1);
  EXPECT_EQ(infos.IndexOfName("beta"), -1);
}
