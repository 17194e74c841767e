#include "ModelFixture.h"
#include "treefile/TreeFiler.h"
#include "base/Format.h"
#include "base/StartLook.h"

namespace {
// A list item that keeps its identifier in the data file.
class StoredItem : public TQuillonListItem {
public:
  bool StoresUID() const override { return true; }
  void SetUID(int64_t uid) { fUID = uid; }
};
}  // namespace

class FilerTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    Q().SetUserHash(0xABCD1234);
    Q().Tasks().Add("Work")->SetPrice(59);
  }

  // An activity element as an older or a foreign file may hold it.
  static TTreeFilerNode* Element(TTreeFilerNode& parent, int index) {
    return parent.AddUnChecked(QStringLiteral("Activity"), index);
  }

  int changes = 0;
};

TEST_F(FilerTest, ActivitiesRoundTrip) {
  TQuillonProject* p = AddProject("P");
  TQuillonActivity* a = AddActivity(p, clock - 1, 2.5, "Work", 61.25);
  a->SetdbID(321);
  a->SetDescription(QString::fromUtf8("Ünïcode; text|more"));
  a->SetKey("key");
  a->SetStatus("Closed");
  a->SetTaskType(TQuillonTaskType::ttBudget);
  a->SetDeleted(true);
  a->SetUserName("ann");
  a->SetInvoiceNumber("INV-4");
  a->SetModifiedState(TQuillonActivityModified::msPending);
  AddActivity(p, clock - 2, 1)->SetDescription(QString(5000, u'x'));

  TTreeFilerNode root;
  p->Activities().WriteToFiler(root);
  ASSERT_EQ(root.NodeCount(), 2);
  EXPECT_EQ(root.GetNodeByIndex(0)->Name(), "Activity[0]");
  EXPECT_EQ(root.GetNodeByIndex(0)->ReadString("ID", ""), Format("$%.8x", {static_cast<long long>(a->ID())}));
  EXPECT_TRUE(root.GetNodeByIndex(0)->ReadString("ID", "").startsWith("$ABCD1234"));
  EXPECT_FALSE(root.GetNodeByIndex(0)->GetNodeExists("Running"));
  EXPECT_EQ(p->Activities().GetActivity(1)->Description().size(), 4096);

  TQuillonProject* q = AddProject("Q");
  q->Activities().ReadFromFiler(root);
  ASSERT_EQ(q->Activities().Count(), 2);
  TQuillonActivity* b = q->Activities().GetActivity(0);
  EXPECT_EQ(b->ID(), a->ID());
  EXPECT_EQ(b->dbID(), 321);
  EXPECT_TRUE(b->Equal(*a));
  EXPECT_EQ(b->Key(), "key");
  EXPECT_EQ(b->Status(), "Closed");
  EXPECT_EQ(b->StatusType(), TQuillonStatusType::qlsClosed);
  EXPECT_EQ(b->TaskType(), TQuillonTaskType::ttBudget);
  EXPECT_EQ(b->UserName(), "ann");
  EXPECT_EQ(b->InvoiceNumber(), "INV-4");
  EXPECT_EQ(b->Modified(), TQuillonActivityModified::msPending);
  EXPECT_EQ(b->Project(), q);
  EXPECT_EQ(q->Activities().GetActivity(1)->Description().size(), 4096);
}

TEST_F(FilerTest, RepeatedNamesReadAsWrittenAndShareOneString) {
  // More distinct names than the reader keeps at hand, in a rotation, some only in case or accents apart.
  const QStringList tasks{"Work", "work", "W\u00F6rk", "Trip", "Meeting", "Call", "Mail", "Plan", "Review",
                          "Test", "Wo", ""};
  TQuillonProject* p = AddProject("P");
  for (int i = 0; i < 60; ++i) {
    TQuillonActivity* a = AddActivity(p, clock - 1 - i, 1, tasks[i % tasks.size()]);
    a->SetKey(i % 2 ? "key" : "Key");
    a->SetStatus(i % 3 ? "Closed" : "Open");
    a->SetUserName(i % 5 ? "ann" : "\u00E5sa");
    a->SetInvoiceNumber(QString("INV-%1").arg(i % 7));
  }
  TTreeFilerNode root;
  p->Activities().WriteToFiler(root);
  TQuillonProject* q = AddProject("Q");
  q->Activities().ReadFromFiler(root);
  ASSERT_EQ(q->Activities().Count(), 60);
  for (int i = 0; i < 60; ++i) {
    const TQuillonActivity* a = p->Activities().GetActivity(i);
    const TQuillonActivity* b = q->Activities().GetActivity(i);
    EXPECT_TRUE(b->Equal(*a)) << i;
    EXPECT_EQ(b->TaskName(), a->TaskName()) << i;
    EXPECT_EQ(b->Key(), a->Key()) << i;
    EXPECT_EQ(b->Status(), a->Status()) << i;
    EXPECT_EQ(b->UserName(), a->UserName()) << i;
    EXPECT_EQ(b->InvoiceNumber(), a->InvoiceNumber()) << i;
  }
  // Seven invoice numbers fit: each is one string for all its activities.
  const TQuillonActivity* first = q->Activities().GetActivity(3);
  const TQuillonActivity* again = q->Activities().GetActivity(3 + 7 * 8);
  EXPECT_EQ(first->InvoiceNumber().constData(), again->InvoiceNumber().constData());
  EXPECT_EQ(q->Activities().GetActivity(4)->Status().constData(), q->Activities().GetActivity(5)->Status().constData());
}

TEST_F(FilerTest, RunningActivityIsWrittenWithTheMomentOfWriting) {
  TQuillonProject* local = AddProject("L");
  local->SetActive(true);
  AdvanceSeconds(600);
  TTreeFilerNode root;
  local->Activities().WriteToFiler(root);
  TTreeFilerNode* element = root.GetNodeByIndex(0);
  EXPECT_TRUE(element->ReadBool("Running", false));
  EXPECT_NEAR(element->ReadDouble("EndTime", 0), clock, OneMillisecond);
  EXPECT_EQ(Q().ActiveActivity()->StoredEndTime(), 0);

  // Read back: a local project's running activity waits as the sleep activity, a shared one runs on.
  TQuillonProject* copy = AddProject("Copy");
  copy->Activities().ReadFromFiler(root);
  EXPECT_EQ(Q().SleepActivity(), copy->Activities().GetActivity(0));
  // Written again before it wakes (a save at start), it is still the running timer the file had.
  AdvanceSeconds(60);
  TTreeFilerNode again;
  copy->Activities().WriteToFiler(again);
  EXPECT_TRUE(again.GetNodeByIndex(0)->ReadBool("Running", false));
  EXPECT_NEAR(again.GetNodeByIndex(0)->ReadDouble("EndTime", 0), element->ReadDouble("EndTime", 0), OneMillisecond);
  TQuillonProject* shared = AddProject("Shared");
  Share(shared, 5, 2);
  shared->Activities().ReadFromFiler(root);
  EXPECT_EQ(Q().ActiveActivity(), shared->Activities().GetActivity(0));

  // Freeing either leaves the root without a reference to it.
  changes = 0;
  Q().OnChange = [this](TQuillon*) { ++changes; };
  copy->Activities().GetActivity(0)->Delete();
  EXPECT_EQ(Q().SleepActivity(), nullptr);
  EXPECT_EQ(changes, 0);
  shared->Activities().Clear();
  EXPECT_EQ(Q().ActiveActivity(), nullptr);
  EXPECT_EQ(changes, 1);
}

TEST_F(FilerTest, OlderKeysAndOutsideValues) {
  TTreeFilerNode root;
  TTreeFilerNode* old = Element(root, 0);
  old->WriteString("ID", "1234");
  old->WriteBool("IsModified", true);
  old->WriteString("TaskName", "Work");
  old->WriteBool("FixPrice", true);
  old->WriteInteger("Status", 1);
  TTreeFilerNode* ex = Element(root, 1);
  ex->WriteString("ID", "$FFFFFFFFFFFFFFFF");
  ex->WriteDouble("Price", 0);
  ex->WriteDouble("ExPrice", 42.5);
  ex->WriteInteger("StatusType", 0);
  ex->WriteString("Status", "");
  TTreeFilerNode* odd = Element(root, 2);
  odd->WriteInteger("TaskType", 9);
  odd->WriteInteger("StatusType", 5);
  odd->WriteInteger("Modified", 7);
  odd->WriteDouble("Price", 3);
  TTreeFilerNode* foreign = root.AddUnChecked("Anything");
  foreign->WriteString("Description", "read whatever its name");

  TQuillonProject* p = AddProject("P");
  const uint32_t lastID = Q().LastID();
  p->Activities().ReadFromFiler(root);
  ASSERT_EQ(p->Activities().Count(), 4);
  const TQuillonActivity* a = p->Activities().GetActivity(0);
  EXPECT_EQ(a->ID(), 1234);
  EXPECT_EQ(a->Modified(), TQuillonActivityModified::msModified);
  EXPECT_EQ(a->Price(), 59);  // missing: the task's list price
  EXPECT_EQ(a->TaskType(), TQuillonTaskType::ttFixPrice);
  EXPECT_EQ(a->StatusType(), TQuillonStatusType::qlsClosed);
  EXPECT_EQ(a->Status(), "Closed");
  const TQuillonActivity* b = p->Activities().GetActivity(1);
  EXPECT_EQ(b->ID(), -1);
  EXPECT_EQ(b->Price(), 42.5);
  EXPECT_EQ(b->Status(), "Open");
  const TQuillonActivity* c = p->Activities().GetActivity(2);
  EXPECT_EQ(c->TaskType(), TQuillonTaskType::ttStandard);
  EXPECT_EQ(c->StatusType(), TQuillonStatusType::qlsOpen);
  EXPECT_EQ(c->Modified(), TQuillonActivityModified::msUnchanged);
  EXPECT_EQ(c->ID(), (int64_t(0xABCD1234) << 32) | (lastID + 1));  // no "ID": a new identifier
  EXPECT_EQ(p->Activities().GetActivity(3)->Description(), "read whatever its name");

  // An identifier that does not convert: the activity gets a new one, and the load tells so once.
  TTreeFilerNode bad;
  Element(bad, 0)->WriteString("ID", "12x");
  Element(bad, 1)->WriteString("ID", "$");
  const uint32_t before = Q().LastID();
  p->Activities().ReadFromFiler(bad);
  ASSERT_EQ(p->Activities().Count(), 2);
  EXPECT_EQ(p->Activities().GetActivity(0)->ID(), (int64_t(0xABCD1234) << 32) | (before + 1));
  EXPECT_EQ(p->Activities().GetActivity(1)->ID(), (int64_t(0xABCD1234) << 32) | (before + 2));
  EXPECT_EQ(Q().LoadProblems().count(u'\n'), 0);
  EXPECT_FALSE(Q().LoadProblems().isEmpty());
}

TEST_F(FilerTest, SyncMergesByIdentifier) {
  TQuillonProject* p = AddProject("P");
  TQuillonActivity* stored = AddActivity(p, clock - 1, 1, "Work", 10);
  stored->SetdbID(700);
  TQuillonActivity* untouched = AddActivity(p, clock - 2, 1, "Work", 10);

  TTreeFilerNode file;
  TTreeFilerNode* known = Element(file, 0);
  known->WriteString("ID", Format("$%.8x", {static_cast<long long>(stored->ID())}));
  known->WriteDouble("StartTime", clock - 3);
  known->WriteDouble("EndTime", clock - 3 + OneHour);
  known->WriteString("Description", "merged");
  known->WriteInteger("dbID", 5);
  TTreeFilerNode* fresh = Element(file, 2);  // index 1 is a gap
  fresh->WriteString("ID", "$99");
  fresh->WriteString("Description", "new");

  p->Activities().SyncFromFiler(file);
  ASSERT_EQ(p->Activities().Count(), 3);
  EXPECT_EQ(p->Activities().GetActivity(0), stored);
  EXPECT_EQ(stored->Description(), "merged");
  EXPECT_EQ(stored->StartTime(), clock - 3);
  EXPECT_EQ(stored->dbID(), 700);  // identifiers stay
  EXPECT_EQ(p->Activities().GetActivity(1), untouched);
  EXPECT_EQ(p->Activities().GetActivity(2)->ID(), 0x99);
  EXPECT_EQ(p->Activities().GetActivity(2)->Description(), "new");
  EXPECT_FALSE(file.GetNodesExists("Activity", 1));

  // Merging the same file again adds nothing.
  p->Activities().SyncFromFiler(file);
  EXPECT_EQ(p->Activities().Count(), 3);
}

TEST_F(FilerTest, SyncOfARunningCopyPointsTheRootAtTheStoredActivity) {
  TQuillonProject* local = AddProject("L");
  TQuillonActivity* stored = AddActivity(local, clock - 1, 1);
  TTreeFilerNode file;
  TTreeFilerNode* element = Element(file, 0);
  element->WriteString("ID", Format("$%.8x", {static_cast<long long>(stored->ID())}));
  element->WriteBool("Running", true);
  local->Activities().SyncFromFiler(file);
  EXPECT_EQ(Q().SleepActivity(), stored);

  TQuillonProject* shared = AddProject("S");
  Share(shared, 3, 1);
  TQuillonActivity* running = AddActivity(shared, clock - 1, 1);
  element->WriteString("ID", Format("$%.8x", {static_cast<long long>(running->ID())}));
  shared->Activities().SyncFromFiler(file);
  EXPECT_EQ(Q().ActiveActivity(), running);
  EXPECT_EQ(shared->Activities().Count(), 1);
}

TEST_F(FilerTest, ListItemIdentifiers) {
  TTreeFilerNode node;
  StoredItem item;
  item.SetUID(0x1F);
  item.WriteToFiler(node);
  EXPECT_EQ(node.ReadString("UID", ""), "$0000001F");
  item.SetUID(-2);
  item.WriteToFiler(node);
  EXPECT_EQ(node.ReadString("UID", ""), "$FFFFFFFFFFFFFFFE");

  StoredItem read;
  read.ReadFromFiler(node);
  EXPECT_EQ(read.UID(), -2);
  TTreeFilerNode empty;
  const uint32_t lastID = Q().LastID();
  read.ReadFromFiler(empty);
  EXPECT_EQ(read.UID(), (int64_t(0xABCD1234) << 32) | (lastID + 1));
  EXPECT_TRUE(Q().LoadProblems().isEmpty());

  // A text that does not convert does not stop the read: a new identifier, and the load tells so.
  TTreeFilerNode damaged;
  damaged.WriteString("UID", "$12x");
  read.ReadFromFiler(damaged);
  EXPECT_EQ(read.UID(), (int64_t(0xABCD1234) << 32) | (lastID + 2));
  EXPECT_FALSE(Q().LoadProblems().isEmpty());

  TQuillonTask task;  // tasks do not keep their identifier
  TTreeFilerNode taskNode;
  task.WriteToFiler(taskNode);
  EXPECT_FALSE(taskNode.GetNodeExists("UID"));
}

TEST_F(FilerTest, ElementNamesMatchAsTheTreeReadsThem) {
  TTreeFilerNode root;
  TTreeFilerNode* element = Element(root, 0);
  element->WriteString("ID", "$5");
  element->AddUnChecked("Description")->SetAsString("first");
  element->AddUnChecked("Description")->SetAsString("last");  // the last child of a name counts
  element->WriteInteger("statustype", 1);                     // another case: present, but no value to read
  element->WriteString("Status", "Closed");
  element->WriteString("price", "12");
  element->AddUnChecked("TaskName");  // present without a value
  TQuillonProject* p = AddProject("P");
  p->Activities().ReadFromFiler(root);
  const TQuillonActivity* a = p->Activities().GetActivity(0);
  EXPECT_EQ(a->Description(), "last");
  EXPECT_EQ(a->StatusType(), TQuillonStatusType::qlsOpen);
  EXPECT_EQ(a->Status(), "Closed");  // read as a name, since a status type is there
  EXPECT_EQ(a->Price(), 0);          // missing under its exact name: the price of no task
  EXPECT_EQ(a->TaskName(), "");
}

// The model's read looks whether the start goes on (StartGoesOn) before each project, between pieces of
// StartPieceItems activities and once after the projects: from a look that says no on (the start ends), it stops,
// with what was read before that look in the model and nothing after it (the settings are read last). Without a no
// it reads everything, looking five times: a project of 2 * StartPieceItems + 1 activities is three pieces.
TEST_F(FilerTest, AReadThatTheStartDoesNotGoOnWithStopsAtTheLookThatSaysSo) {
  constexpr int pieces = 2 * StartPieceItems + 1;
  TTreeFilerNode root;
  root.WriteInteger(QStringLiteral("SortMode"), static_cast<int32_t>(TQuillonSortMode::smTime));
  TTreeFilerNode* projects = root.GetNodeByName(QStringLiteral("Projects"));
  for (const int count : {pieces, 1}) {
    TTreeFilerNode* project = projects->AddUnChecked(QStringLiteral("Project"), projects->NodeCount());
    project->WriteString(QStringLiteral("Name"), QStringLiteral("P%1").arg(projects->NodeCount()));
    TTreeFilerNode* activities = project->GetNodeByName(QStringLiteral("Activities"));
    for (int i = 0; i < count; ++i)
      Element(*activities, i)->WriteDouble(QStringLiteral("StartTime"), clock - i);
  }
  struct Case {
    int no;              // the first look that says no, counted from 1; 0: none
    QList<int> read;     // the activities of each project read
    bool settings;       // the settings after the projects read
  } const cases[] = {
      {1, {}, false},
      {2, {StartPieceItems}, false},
      {3, {2 * StartPieceItems}, false},
      {4, {pieces}, false},
      {5, {pieces, 1}, false},
      {0, {pieces, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.no);
    FinalizeQuillonUnit();
    int looks = 0;
    {
      const TStartLook look([&] { return ++looks < c.no || c.no == 0; });
      Q().ReadFromFiler(root);
    }
    if (c.no == 0) {
      EXPECT_EQ(looks, 5);
    }
    QList<int> read;
    for (qsizetype p = 0; p < Q().Projects().Count(); ++p)
      read << static_cast<int>(Q().Projects().GetProject(p)->Activities().Count());
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(Q().SortMode() == TQuillonSortMode::smTime, c.settings);
  }
}
