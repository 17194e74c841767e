#include "DataFileModel.h"
#include "support/TableRows.h"
#include "support/TestData.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <thread>

namespace {
QByteArray ReadAll(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int CountNodes(const TTreeFilerNode& node) {
  int count = node.NodeCount();
  for (int i = 0; i < node.NodeCount(); ++i)
    count += CountNodes(*node.GetNodeByIndex(i));
  return count;
}

// Copies the first `count` nodes below from (in document order) into to; returns what is left of count.
int CopyPrefix(const TTreeFilerNode& from, TTreeFilerNode& to, int count) {
  for (int i = 0; i < from.NodeCount() && count > 0; ++i, --count) {
    const TTreeFilerNode& child = *from.GetNodeByIndex(i);
    TTreeFilerNode* copy = to.AddUnChecked(child.Name());
    for (int v = 0; v < child.ValueCount(); ++v)
      if (child.ItemExists(v))
        copy->SetAsStringItem(v, child.GetAsStringItem(v));
    count = CopyPrefix(child, *copy, count - 1) + 1;
  }
  return count;
}

// Where two texts part: nothing when they are equal, else their sizes and the first position that differs.
std::string Parting(const QString& a, const QString& b) {
  if (a == b)
    return {};
  qsizetype i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i])
    ++i;
  return QStringLiteral("sizes %1 and %2, first difference at %3").arg(a.size()).arg(b.size()).arg(i).toStdString();
}

// A tree from XML text.
std::unique_ptr<TTreeFilerNode> TreeOf(const QByteArray& xml) {
  auto tree = std::make_unique<TTreeFilerNode>();
  QBuffer buffer;
  buffer.setData("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + xml);
  buffer.open(QIODevice::ReadOnly);
  EXPECT_TRUE(tree->LoadFromXML(buffer, false)) << xml.constData();
  return tree;
}
}  // namespace

class DataFileTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    InitializeQuillonUnit();
  }

  // The XML text of the model as the data file holds it.
  QByteArray WrittenXML() {
    TTreeFilerNode root;
    Q().WriteToFiler(root);
    const QString file = dir.filePath("written.xml");
    EXPECT_TRUE(root.SaveToXML(file, false));
    return ReadAll(file);
  }

  // A new root object that has read the tree.
  void ReadIntoNewRoot(TTreeFilerNode& tree) {
    FinalizeQuillonUnit();
    Q().ReadFromFiler(tree);
  }

  // Saves the model to a file in one form and reads the file into a new root object; the file's bytes.
  QByteArray SaveAndReadBack(bool binary) {
    TTreeFilerNode written;
    Q().WriteToFiler(written);
    const QString file = dir.filePath(binary ? "saved.bin" : "saved.xml");
    EXPECT_TRUE(binary ? written.SaveToBinary(file) : written.SaveToXML(file, false));
    TTreeFilerNode tree;
    EXPECT_TRUE(binary ? tree.LoadFromBinary(file) : tree.LoadFromXML(file, false));
    ReadIntoNewRoot(tree);
    return ReadAll(file);
  }

  QTemporaryDir dir;
};

TEST_F(DataFileTest, WritesEveryElementInItsPlace) {
  BuildRichModel(Q(), clock);
  const QByteArray golden = ReadAll(TestDataPath("model/datafile.xml"));
  ASSERT_FALSE(golden.isEmpty());
  EXPECT_EQ(WrittenXML(), golden);
  // Writing leaves the model as it was: the running activity keeps running with no stored end.
  ASSERT_NE(Q().ActiveActivity(), nullptr);
  EXPECT_EQ(Q().ActiveActivity()->StoredEndTime(), 0);
  EXPECT_FALSE(golden.contains("CloudPassword"));
  EXPECT_FALSE(golden.contains(QString::fromUtf8(" p\u00e4ss word ").toUtf8()));
}

// A save copies the activities on the GUI thread and writes them on its own: what it writes is the model at the
// moment of the copy, whatever changes, moves or frees activities before the copy is written.
TEST_F(DataFileTest, ActivitiesCopiedForALaterWriteGiveTheFileOfTheMomentOfTheCopy) {
  BuildRichModel(Q(), clock);
  const QByteArray golden = WrittenXML();
  TTreeFilerNode root;
  TQuillonActivitySnapshot later;
  Q().WriteToFiler(root, &later);

  // Meanwhile the running activity stops, one description changes, one activity goes and another comes.
  AdvanceSeconds(600);
  TQuillonProject* local = Q().Projects().GetProject(0);
  local->SetActive(false);
  local->Activities().GetActivity(0)->SetDescription("Changed after the copy");
  TQuillonActivity* gone = local->Activities().GetActivity(local->Activities().Count() - 1);
  gone->Delete();
  AddActivity(local, clock - 1, 2)->SetDescription("Added after the copy");

  QBuffer written;
  written.open(QIODevice::WriteOnly);
  bool saved = false;
  std::thread([&] { saved = root.SaveToXML(written, &later); }).join();
  ASSERT_TRUE(saved);
  EXPECT_EQ(written.data(), golden);
  const QByteArray next = WrittenXML();
  EXPECT_TRUE(next.contains("Changed after the copy") && next.contains("Added after the copy"))
      << "the changes go into the next save";
}

// The activities written from their copy, a batch of elements at a time, make the bytes of the tree that holds
// them all, in both forms: texts with line breaks (also at the ends), blanks at the ends, characters that XML
// escapes, non-ASCII and surrogate pairs, empty values, lists longer than a batch, many projects and empty ones.
TEST_F(DataFileTest, ActivitiesWrittenFromTheirCopyMakeTheBytesOfTheWholeTree) {
  BuildRichModel(Q(), clock);
  const QString texts[] = {
      "",
      "plain",
      "first\r\nsecond\r\n\r\nfourth",
      "\r\nleading and trailing\r\n",
      " blank at both ends ",
      "\tтаб\t",
      QString::fromUtf8("<&>\"' \u00e9\u00ff \u20ac \U0001F600 \u65e5\u672c"),
      QString(300, u'x') + "\r\n" + QString(300, u'\u00fc'),
  };
  const int textCount = static_cast<int>(std::size(texts));
  for (int p = 0; p < 40; ++p) {
    TQuillonProject* project = AddProject(QString::fromUtf8("Projekt \u00fc %1").arg(p));
    const int activities = p == 0 ? 2600 : p % 7 == 0 ? 0 : p * 13;
    for (int i = 0; i < activities; ++i) {
      TQuillonActivity* a = AddActivity(project, clock - i * 0.01, 0.25 + (i % 5), texts[(i + p) % textCount],
                                        i % 3 == 0 ? 0 : 12.5 * i);
      a->SetDescription(texts[i % textCount]);
      a->SetKey(texts[(i + 3) % textCount]);
      a->SetStatus(texts[(i + 5) % textCount]);
      a->SetUserName(i % 4 == 0 ? QString() : QStringLiteral("user %1").arg(i % 9));
      a->SetInvoiceNumber(texts[(i * 7) % textCount]);
      a->SetdbID(i % 2 ? i : 0);
      a->SetDeleted(i % 11 == 0);
    }
  }
  TTreeFilerNode whole;
  Q().WriteToFiler(whole);
  TTreeFilerNode root;
  TQuillonActivitySnapshot later;
  Q().WriteToFiler(root, &later);
  ASSERT_LT(CountNodes(root), CountNodes(whole) / 10) << "the activities are not in the tree";

  QBuffer wholeXML, laterXML, wholeBinary, laterBinary;
  for (QBuffer* buffer : {&wholeXML, &laterXML, &wholeBinary, &laterBinary})
    buffer->open(QIODevice::WriteOnly);
  ASSERT_TRUE(whole.SaveToXML(wholeXML));
  ASSERT_TRUE(root.SaveToXML(laterXML, &later));
  ASSERT_TRUE(whole.SaveToBinary(wholeBinary));
  ASSERT_TRUE(root.SaveToBinary(laterBinary, nullptr, &later));
  EXPECT_TRUE(wholeXML.data() == laterXML.data()) << "the XML texts differ";
  EXPECT_TRUE(wholeBinary.data() == laterBinary.data()) << "the compressed bytes differ";
}

// The golden file read through each tree form, then written again.
class DataFileFormTest : public DataFileTest, public ::testing::WithParamInterface<const char*> {
protected:
  std::unique_ptr<TTreeFilerNode> LoadGolden() {
    auto tree = std::make_unique<TTreeFilerNode>();
    EXPECT_TRUE(tree->LoadFromXML(TestDataPath("model/datafile.xml"), false));
    if (QByteArray(GetParam()) == "binary") {
      const QString file = dir.filePath("datafile.bin");
      EXPECT_TRUE(tree->SaveToBinary(file));
      tree = std::make_unique<TTreeFilerNode>();
      EXPECT_TRUE(tree->LoadFromBinary(file));
    }
    return tree;
  }
};

TEST_P(DataFileFormTest, ReadsEveryValueBack) {
  auto tree = LoadGolden();
  ReadIntoNewRoot(*tree);
  TQuillon& q = Q();
  EXPECT_TRUE(q.LoadProblems().isEmpty()) << q.LoadProblems().toStdString();

  EXPECT_EQ(q.UserHash(), 0x8A5C3E21u);
  // The counter of the file, and one identifier for each of the 3 tasks and 2 configurations made while reading.
  EXPECT_EQ(q.LastID(), 0x33u + 5);
  ASSERT_EQ(q.Tasks().Count(), 2);
  const TQuillonTask* work = q.Tasks().GetTask(0);
  EXPECT_EQ(work->Name(), "Work");
  EXPECT_EQ(work->Price(), 59.5);
  EXPECT_TRUE(work->IsDefault());
  EXPECT_EQ(work->VAT(), 0.21);
  EXPECT_EQ(work->dbID(), 17);
  EXPECT_EQ(q.Tasks().GetTask(1)->TaskType(), TQuillonTaskType::ttFixPrice);
  EXPECT_EQ(q.Tasks().GetByName("setup"), q.Tasks().GetTask(1));
  ASSERT_EQ(q.Statuses().Count(), 3);
  EXPECT_EQ(q.Statuses().GetStatus(2)->Name(), "Waiting");
  EXPECT_EQ(q.Statuses().GetStatus(2)->StatusType(), TQuillonStatusType::qlsClosed);
  EXPECT_FALSE(q.Statuses().GetStatus(2)->IsDefault());

  ASSERT_EQ(q.Projects().Count(), 3);
  TQuillonProject* local = q.Projects().GetProject(0);
  EXPECT_EQ(local->Name(), QString::fromUtf8("Kitchen \u00e9 <&> \u03a9"));
  EXPECT_EQ(local->Color(), 0x3366CC);
  EXPECT_EQ(local->Attributes(), "red;blue");
  EXPECT_EQ(local->Description(), "!red;coffee;Break\r\nSecond line");
  EXPECT_FALSE(local->DescriptionChanged());
  EXPECT_EQ(local->GetFlags()->size(), 1u);
  EXPECT_EQ(local->Category(), "Home");
  EXPECT_EQ(local->GetClientName(), "Acme");
  EXPECT_EQ(local->ImageHash(), "abc123");
  EXPECT_EQ(local->CloudSettings().CloudSettings(), "PriceOption=0;Invoicer=1");
  EXPECT_EQ(local->LastSyncTime(), 1767225600);
  EXPECT_EQ(local->SyncCode(), -1);
  EXPECT_EQ(local->Index(), 0);
  ASSERT_EQ(local->ProjectTasks().Count(), 1);
  EXPECT_EQ(local->ProjectTasks().GetTask(0)->TaskType(), TQuillonTaskType::ttBudget);
  EXPECT_EQ(local->ProjectTasks().GetTask(0)->VAT(), 0.09);
  ASSERT_EQ(local->Activities().Count(), 2);
  const TQuillonActivity* done = local->Activities().GetActivity(0);
  EXPECT_EQ(done->ID(), static_cast<int64_t>(0x8A5C3E210000002EULL));
  EXPECT_NEAR(done->StartTime(), clock - 2, OneMillisecond);
  EXPECT_NEAR(done->Duration(), 1.5 * OneHour, OneMillisecond);
  EXPECT_EQ(done->Description(), QString::fromUtf8("Sketches \U0001F600 | first; \u00fcber"));
  EXPECT_EQ(done->TaskName(), "Design");
  EXPECT_EQ(done->TaskType(), TQuillonTaskType::ttBudget);
  EXPECT_EQ(done->Price(), 82.25);
  EXPECT_EQ(done->Key(), "carried");
  EXPECT_EQ(done->Status(), "Waiting");
  EXPECT_EQ(done->StatusType(), TQuillonStatusType::qlsClosed);
  EXPECT_EQ(done->UserName(), "ann");
  EXPECT_EQ(done->InvoiceNumber(), "2026-00007");
  EXPECT_EQ(done->Modified(), TQuillonActivityModified::msModified);

  // The timer of the local project waits for the start-up wake; the break was short, so it runs on.
  TQuillonActivity* running = local->Activities().GetActivity(1);
  EXPECT_EQ(q.SleepActivity(), running);
  EXPECT_EQ(q.ActiveActivity(), nullptr);
  q.WakeUp();
  EXPECT_EQ(q.ActiveActivity(), running);
  EXPECT_EQ(running->Description(), "Running now");

  TQuillonProject* shared = q.Projects().GetProject(1);
  EXPECT_EQ(shared->dbID(), 3001);
  EXPECT_EQ(shared->CloudOptions(), 2);
  ASSERT_EQ(shared->Activities().Count(), 2);
  EXPECT_TRUE(shared->Activities().GetActivity(0)->Deleted());
  EXPECT_EQ(shared->Activities().GetActivity(0)->dbID(), 55501);
  EXPECT_EQ(shared->Activities().GetActivity(0)->Modified(), TQuillonActivityModified::msPending);
  EXPECT_EQ(shared->Activities().GetActivity(1)->UserName(), "bob");
  EXPECT_TRUE(q.Projects().GetProject(2)->Archived());

  ASSERT_EQ(q.Clients().Count(), 1);
  EXPECT_EQ(q.Clients().GetClient(0)->Contact(), "Ann Smith");
  ASSERT_EQ(q.Invoices().Count(), 1);
  TQuillonInvoice* invoice = q.Invoices().GetInvoice(0);
  EXPECT_EQ(invoice->Number(), "2026-00007");
  ASSERT_EQ(invoice->Items().Count(), 1);
  EXPECT_EQ(invoice->Items().GetInvoiceItem(0)->Project(), local);  // linked again by the project's name

  ASSERT_EQ(q.ReportConfigs().Count(), 2);
  TQuillonReportConfig* config = q.ReportConfigs().GetByName("monthly");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->Data().ReadString("Period", ""), "3");
  EXPECT_EQ(config->Data().GetNodeByName("Columns")->ReadInteger("Width", 0), 120);
  EXPECT_EQ(q.ReportConfigs().GetItem(1)->Name(), "Empty");
  EXPECT_EQ(q.ReportConfigs().GetItem(1)->Data().NodeCount(), 0);

  EXPECT_TRUE(q.ShowPrices());
  EXPECT_TRUE(q.ShowProjectPrices());
  EXPECT_EQ(q.PopupPosition(), TJvDesktopAlertPosition::dapCustom);
  EXPECT_EQ(q.DefaultDuration(), 45);
  EXPECT_EQ(q.MinimumDuration(), 30);
  EXPECT_EQ(q.MinimumSyncInterval(), 5);
  EXPECT_EQ(q.ReminderInterval(), 15);
  EXPECT_EQ(q.IdleReminderTimeOut(), 10);
  EXPECT_EQ(q.InactiveTimerColor(), 0x102030);
  EXPECT_FALSE(q.ResetInactiveTimerColor());
  EXPECT_EQ(q.Currency(), QString::fromUtf8("\u20ac"));
  EXPECT_TRUE(q.KeepDuration());
  EXPECT_EQ(q.ReportPeriod(), TQuillonPeriodType::qlMonth);
  EXPECT_EQ(q.DecimalResolution(), 3);
  EXPECT_FALSE(q.InformProjectUsers());
  EXPECT_TRUE(q.StartDefaultTask());
  EXPECT_EQ(q.GridFontSize(), 11);
  EXPECT_EQ(q.GridFontName(), "DejaVu Sans");
  EXPECT_EQ(q.SortMode(), TQuillonSortMode::smTime);
  EXPECT_EQ(q.BackupInterval(), TQuillonBackupInterval::qbiWeek);
  EXPECT_EQ(q.CloudEmail(), "ann@example.com");
  EXPECT_EQ(q.CloudPassword(), QString::fromUtf8(" p\u00e4ss word "));
  EXPECT_EQ(q.CloudUserID(), 812);
  EXPECT_EQ(q.CloudConnectionMode(), TQuillonConnectionMode::cmDisconnected);

  FakeDesktopAlert& panel = Panel();
  EXPECT_EQ(panel.location.position, TJvDesktopAlertPosition::dapCustom);
  EXPECT_EQ(panel.location.left, 300);
  EXPECT_EQ(panel.location.top, 200);
  EXPECT_TRUE(panel.options.Contains(TJvDesktopAlertOption::daoCanMove));
  EXPECT_EQ(Buttons().timeWindow, QPoint(640, 120));

  // Written again (the panel window stands where the file put it), the file is the same.
  panel.form.left = 300;
  panel.form.top = 200;
  q.SetLastID(0x33);
  EXPECT_EQ(WrittenXML(), ReadAll(TestDataPath("model/datafile.xml")));
}

INSTANTIATE_TEST_SUITE_P(Forms, DataFileFormTest, ::testing::Values("xml", "binary"));

// A file the model wrote, saved and loaded in either form, and the older files it reads, are read whole: no node of
// their lists, no value or holder read by its name is left out.
TEST_P(DataFileFormTest, TheModelReadsEveryNodeOfTheListsOfAFileItWrote) {
  EXPECT_TRUE(TQuillon::UnreadNodes(*LoadGolden()).empty());
  BuildRichModel(Q(), clock);
  TTreeFilerNode written;
  Q().WriteToFiler(written);
  const bool binary = QByteArray(GetParam()) == "binary";
  const QString file = dir.filePath(binary ? "rich.bin" : "rich.xml");
  ASSERT_TRUE(binary ? written.SaveToBinary(file) : written.SaveToXML(file, false));
  TTreeFilerNode read;
  ASSERT_TRUE(binary ? read.LoadFromBinary(file) : read.LoadFromXML(file, false));
  EXPECT_TRUE(TQuillon::UnreadNodes(read).empty());
  for (const char* older : {"model/invoices-legacy.xml", "model/legacy-budget.xml", "model/legacy-disconnected.xml",
                            "model/legacy-settings.xml", "model/legacy-tasks.xml"}) {
    TTreeFilerNode tree;
    ASSERT_TRUE(tree.LoadFromXML(TestDataPath(older), false)) << older;
    EXPECT_TRUE(TQuillon::UnreadNodes(tree).empty()) << older;
  }
}

namespace {

// The places (TTreeFilerNode::Path) of the nodes below node that the model reads by their names: all but a list's
// entries ("Task[0]", ...) and what a report configuration's "Data" holds, which is taken as it is.
void AddNamedPlaces(const TTreeFilerNode& node, std::vector<std::vector<int>>& places) {
  static const QRegularExpression entry(QStringLiteral("\\[\\d+\\]$"));
  const bool data = node.HasName(u"Data") && node.Parent() && node.Parent()->Name().startsWith(u"Config[");
  for (int i = 0; i < node.NodeCount() && !data; ++i) {
    const TTreeFilerNode& child = *node.GetNodeByIndex(i);
    if (!entry.match(child.Name()).hasMatch())
      places.push_back(child.Path());
    AddNamedPlaces(child, places);
  }
}

TTreeFilerNode& NodeAt(TTreeFilerNode& root, const std::vector<int>& place) {
  TTreeFilerNode* node = &root;
  for (const int i : place)
    node = node->GetNodeByIndex(i);
  return *node;
}

}  // namespace

// Each node that the model writes by its name (a value, a holder of nodes) is one it reads by that name, in both
// forms: standing twice, the first is told as left out; in another case (its first letter's case turned), it is told,
// wherever it stands. So is each of a file it read, and each older key it converts.
TEST_P(DataFileFormTest, EachNodeTheModelWritesIsToldWhenItStandsTwiceOrInAnotherCase) {
  BuildRichModel(Q(), clock);
  TTreeFilerNode rich;
  Q().WriteToFiler(rich);
  std::vector<std::unique_ptr<TTreeFilerNode>> files;
  files.push_back(LoadGolden());
  for (const char* older : {"model/invoices-legacy.xml", "model/legacy-budget.xml", "model/legacy-disconnected.xml",
                            "model/legacy-settings.xml", "model/legacy-tasks.xml"}) {
    files.push_back(std::make_unique<TTreeFilerNode>());
    ASSERT_TRUE(files.back()->LoadFromXML(TestDataPath(older), false)) << older;
  }
  const bool binary = QByteArray(GetParam()) == "binary";
  const QString file = dir.filePath(binary ? "named.bin" : "named.xml");
  std::vector<const TTreeFilerNode*> trees = {&rich};
  for (const auto& tree : files)
    trees.push_back(tree.get());
  for (const TTreeFilerNode* tree : trees) {
    std::vector<std::vector<int>> places;
    AddNamedPlaces(*tree, places);
    ASSERT_FALSE(places.empty());
    for (const std::vector<int>& place : places) {
      for (const bool twice : {true, false}) {
        TTreeFilerNode changed;
        tree->CopyTo(changed);
        TTreeFilerNode& node = NodeAt(changed, place);
        const QString name = node.Name();
        const std::string what = name.toStdString() + (twice ? ", twice" : ", in another case");
        if (twice) {
          node.Parent()->AddUnChecked(name);
        } else {
          const QChar first = name[0];
          node.SetName((first.isUpper() ? first.toLower() : first.toUpper()) + name.mid(1));
        }
        ASSERT_TRUE(binary ? changed.SaveToBinary(file) : changed.SaveToXML(file, false)) << what;
        TTreeFilerNode read;
        ASSERT_TRUE(binary ? read.LoadFromBinary(file) : read.LoadFromXML(file, false)) << what;
        const std::vector<TQuillonUnreadNode> unread = TQuillon::UnreadNodes(read);
        ASSERT_EQ(unread.size(), 1u) << what;
        EXPECT_EQ(unread[0].node, &NodeAt(read, place)) << what;
        EXPECT_TRUE(unread[0].named) << what;
        EXPECT_EQ(unread[0].twice, twice) << what;
        EXPECT_EQ(unread[0].entry, name) << what;
      }
    }
  }
}

namespace {

// A tree with one entry in each list of the model (the root's lists, a project's own tasks), nodes added to one of
// them where "@<its name>" stands.
const QByteArray ListsTree = R"(<NODE>
  <Tasks><NODE Name="Task[0]"><Name>Work</Name></NODE>@Tasks</Tasks>
  <Status><NODE Name="Status[0]"><Name>Open</Name></NODE><NODE Name="Status[1]"><Name>Done</Name>
    <StatusType>1</StatusType></NODE>@Status</Status>
  <Clients><DisplayMode>1</DisplayMode>
    <NODE Name="Client[0]"><Number>1</Number><Name>Acme</Name></NODE>@Clients</Clients>
  <Projects>
    <NODE Name="Project[0]"><Name>A</Name>
      <ProjectTasks><NODE Name="Task[0]"><Name>Design</Name></NODE>@ProjectTasks</ProjectTasks>@Project</NODE>
    <NODE Name="Project[1]"><Name>B</Name></NODE>@Projects</Projects>
  <Invoices><Company>Firm</Company><NODE Name="Invoice[0]"><Number>1</Number></NODE>@Invoices</Invoices>
  <Report><NODE Name="Config[0]"><Name>X</Name></NODE>@Report</Report>
</NODE>)";

// A node added to a list (where) and what UnreadNodes tells of it: the list, its entries' name, the node's name and
// whether its number is another's too; no list where the model reads the node, or leaves it out by the form's rule.
struct TUnreadListRow {
  std::string what;
  const char* where;
  const char* nodes;
  const char* list;
  const char* entry = nullptr;
  const char* name = nullptr;
  bool twice = false;
};

const TUnreadListRow UnreadListRows[] = {
    {"a task named with a blank at its end", "Tasks", R"(<NODE Name="Task[1] "><Name>Build</Name></NODE>)", "Tasks",
     "Task", "Task[1] ", false},
    {"a status named in lower case", "Status", R"(<NODE Name="status[2]"><Name>Wait</Name></NODE>)", "Status", "Status",
     "status[2]", false},
    {"a client without a name", "Clients", "<NODE><Number>2</Number><Name>Bolt</Name></NODE>", "Clients", "Client", "",
     false},
    {"an empty node without a name among the clients", "Clients", "<NODE/>", "Clients", "Client", "", false},
    {"a project numbered with a leading zero", "Projects", R"(<NODE Name="Project[02]"><Name>C</Name></NODE>)",
     "Projects", "Project", "Project[02]", false},
    {"a project named with a tab at its end", "Projects", R"(<NODE Name="Project[2]&#9;"><Name>C</Name></NODE>)",
     "Projects", "Project", "Project[2]\t", false},
    {"a project numbered below zero", "Projects", R"(<NODE Name="Project[-1]"><Name>C</Name></NODE>)", "Projects",
     "Project", "Project[-1]", false},
    {"a project whose number a later one has too", "Projects", R"(<NODE Name="Project[1]"><Name>C</Name></NODE>)",
     "Projects", "Project", "Project[1]", true},
    {"a value among the projects", "Projects", "<Count>3</Count>", "Projects", "Project", "Count", false},
    {"a project's task named in lower case", "ProjectTasks", R"(<NODE Name="task[1]"><Name>Draw</Name></NODE>)",
     "Projects/Project[0]/ProjectTasks", "Task", "task[1]", false},
    {"an invoice numbered with a leading zero", "Invoices", R"(<NODE Name="Invoice[01]"><Number>2</Number></NODE>)",
     "Invoices", "Invoice", "Invoice[01]", false},
    {"a report configuration named with a blank at its end", "Report",
     R"(<NODE Name="Config[1] "><Name>Y</Name></NODE>)", "Report", "Config", "Config[1] ", false},
    {"a gap in the numbering", "Projects", R"(<NODE Name="Project[5]"><Name>F</Name></NODE>)", nullptr},
    {"an element the model does not know inside a project", "Project", "<Surplus>1</Surplus>", nullptr},
    {"a setting the model does not know among the invoices", "Invoices", "<Retired>1</Retired>", nullptr},
    {"a setting the model does not know among the clients", "Clients", "<Retired>1</Retired>", nullptr},
};

class DataFileUnreadNodes : public DataFileTest, public ::testing::WithParamInterface<TUnreadListRow> {
protected:
  // The lists as the model holds them once it has read the tree: the count of each.
  std::vector<qsizetype> ReadCounts(TTreeFilerNode& tree) {
    ReadIntoNewRoot(tree);
    const TQuillon& q = Q();
    return {q.Tasks().Count(),    q.Statuses().Count(), q.Clients().Count(),
            q.Projects().Count(), q.Invoices().Count(), q.ReportConfigs().Count(),
            q.Projects().GetProject(0)->ProjectTasks().Count()};
  }
};

}  // namespace

// A node of a list that the model's read leaves out is told, with the list and its entries' name; the model's read
// leaves exactly it out, as none of the list's entries.
TEST_P(DataFileUnreadNodes, AreTheNodesTheReadLeavesOut) {
  const TUnreadListRow& row = GetParam();
  static const QRegularExpression places("@[A-Za-z]+");
  const auto tree = [&](const char* nodes) {
    const QByteArray text = QByteArray(ListsTree).replace(QByteArray("@") + row.where + '<', QByteArray(nodes) + '<');
    return TreeOf(QString::fromUtf8(text).remove(places).toUtf8());
  };
  const auto with = tree(row.nodes);
  const std::vector<TQuillonUnreadNode> unread = TQuillon::UnreadNodes(*with);
  if (!row.list) {
    EXPECT_TRUE(unread.empty()) << unread.front().node->Name().toStdString();
    return;
  }
  ASSERT_EQ(unread.size(), 1u);
  EXPECT_EQ(unread[0].list, row.list);
  EXPECT_EQ(unread[0].entry, row.entry);
  EXPECT_EQ(unread[0].node->Name(), QString::fromUtf8(row.name));
  EXPECT_EQ(unread[0].twice, row.twice);
  const std::vector<qsizetype> without = ReadCounts(*tree(""));
  EXPECT_EQ(ReadCounts(*with), without);
}

INSTANTIATE_TEST_SUITE_P(EachShape, DataFileUnreadNodes, ::testing::ValuesIn(UnreadListRows), TRowNames());

// Each multi-line text of the model keeps every line break it was given (LF as a text editor separates lines, CR
// LF, CR, an empty line, breaks at both ends) through a save in each form and a read into a fresh root object,
// and comes back with CR LF for each break.
TEST_F(DataFileTest, LineBreaksOfEveryMultiLineTextSurviveASaveInEachForm) {
  const QString typed = "\nfirst line\nsecond line\n\nfourth line\r\nfifth\rsixth \u00e9\r\n\n";
  const QString read = "\r\nfirst line\r\nsecond line\r\n\r\nfourth line\r\nfifth\r\nsixth \u00e9\r\n\r\n";
  using Set = std::function<void(TQuillon&, const QString&)>;
  using Get = std::function<QString(TQuillon&)>;
  const struct Field {
    const char* name;
    Set set;
    Get get;
  } fields[] = {
      {"project notes", [](TQuillon& q, const QString& t) { q.Projects().GetProject(2)->SetDescription(t); },
       [](TQuillon& q) { return q.Projects().GetProject(2)->Description(); }},
      {"project notes from the cloud",
       [](TQuillon& q, const QString& t) { q.Projects().GetProject(1)->StoreDescription(t); },
       [](TQuillon& q) { return q.Projects().GetProject(1)->Description(); }},
      {"payment information", [](TQuillon& q, const QString& t) { q.Invoices().SetPaymentInformation(t); },
       [](TQuillon& q) { return q.Invoices().PaymentInformation(); }},
      {"invoice extra text", [](TQuillon& q, const QString& t) { q.Invoices().GetInvoice(0)->SetMemo(t); },
       [](TQuillon& q) { return q.Invoices().GetInvoice(0)->Memo(); }},
      {"client information", [](TQuillon& q, const QString& t) { q.Clients().GetClient(0)->SetInformation(t); },
       [](TQuillon& q) { return q.Clients().GetClient(0)->Information(); }},
      {"activity description",
       [](TQuillon& q, const QString& t) {
         q.Projects().GetProject(1)->Activities().GetActivity(1)->SetDescription(t);
       },
       [](TQuillon& q) { return q.Projects().GetProject(1)->Activities().GetActivity(1)->Description(); }},
  };
  for (const bool binary : {false, true}) {
    const char* form = binary ? "binary" : "xml";
    FinalizeQuillonUnit();
    BuildRichModel(Q(), clock);
    for (const Field& field : fields)
      field.set(Q(), typed);
    SaveAndReadBack(binary);
    for (const Field& field : fields)
      EXPECT_EQ(field.get(Q()), read) << field.name << " in the " << form << " form";
  }
}

TEST_F(DataFileTest, SingleProjectAndActivityLayouts) {
  BuildRichModel(Q(), clock);
  TQuillonProject* source = Q().Projects().GetProject(0);
  TTreeFilerNode exported;
  source->WriteToFiler(*exported.GetNodeByName("Project"));
  Q().Projects().GetProject(0)->Activities().WriteToFiler(*exported.GetNodeByName("Activities"));
  const QString file = dir.filePath("export.xml");
  ASSERT_TRUE(exported.SaveToXML(file, false));

  TTreeFilerNode imported;
  ASSERT_TRUE(imported.LoadFromXML(file, false));
  TQuillonProject* copy = Q().Projects().Add();
  copy->ReadFromFiler(*imported.GetNodeByName("Project"));
  EXPECT_EQ(copy->Name(), source->Name());
  EXPECT_EQ(copy->ProjectTasks().Count(), 1);
  ASSERT_EQ(copy->Activities().Count(), 2);
  EXPECT_TRUE(copy->Activities().GetActivity(0)->Equal(*source->Activities().GetActivity(0)));
  TQuillonProject* target = Q().Projects().GetProject(2);
  target->Activities().ReadFromFiler(*imported.GetNodeByName("Activities"));
  EXPECT_EQ(target->Activities().Count(), 2);
  EXPECT_EQ(target->Activities().GetActivity(0)->ID(), source->Activities().GetActivity(0)->ID());
}

// A description enters the model as the data file gives it back (each line break as CR LF), cut at the limit
// once, never inside a surrogate pair or between the CR and LF of a break, whether a setter or a file brings it: a
// save in either form and a read into a new root object give back the model's text, and a second save and read
// change nothing.
TEST_F(DataFileTest, DescriptionsAroundTheLimitComeBackAsTheModelHoldsThem) {
  ASSERT_EQ(TQuillonActivity::MaxDescriptionLength, 4096);
  const QString grin = QString::fromUtf8("\U0001F600");
  const QString x4093(4093, u'x'), x4094(4094, u'x'), x4095(4095, u'x'), x4096(4096, u'x');
  // 682 lines of six characters with CR LF and "line" make 4,096; with lone breaks 819 lines and "x" do.
  const QString brokenAtTheLimit = QString("line\r\n").repeated(682) + "line";
  const struct Case {
    const char* name;
    QString description, held;
  } cases[] = {
      {"plain, far over", QString(5000, u'x'), x4096},
      {"plain, one over", QString(4097, u'x'), x4096},
      {"plain, at the limit", x4096, x4096},
      {"plain, one under", x4095, x4095},
      {"a pair across the limit", x4095 + grin + "tail", x4095},
      {"a pair ending at the limit", x4094 + grin + "tail", x4094 + grin},
      {"lone LFs, 4,096 given", QString("line\n").repeated(819) + "x", brokenAtTheLimit},
      {"lone CRs, 4,096 given", QString("line\r").repeated(819) + "x", brokenAtTheLimit},
      {"CR LF, at the limit", brokenAtTheLimit, brokenAtTheLimit},
      {"CR LF across the limit", QString("line\r\n").repeated(682) + "lin\r\n",
       QString("line\r\n").repeated(682) + "lin"},
      {"a lone LF last, 4,096 given", x4095 + "\n", x4095},
      {"a lone CR last, 4,096 given", x4095 + "\r", x4095},
      {"a lone LF last, at the limit with its CR", x4094 + "\n", x4094 + "\r\n"},
      {"a break that moves a pair across the limit", "\n" + x4093 + grin, "\r\n" + x4093},
      {"lone breaks under the limit", "\nfirst\nsecond\rthird\r\n\n", "\r\nfirst\r\nsecond\r\nthird\r\n\r\n"},
  };
  const qsizetype count = static_cast<qsizetype>(std::size(cases));
  const auto expectHeld = [&](const TQuillonProject& p, const std::string& context) {
    ASSERT_EQ(p.Activities().Count(), count) << context;
    for (qsizetype i = 0; i < count; ++i)
      EXPECT_EQ(Parting(p.Activities().GetActivity(i)->Description(), cases[i].held), "")
          << cases[i].name << ", " << context;
  };
  for (const bool binary : {false, true}) {
    const std::string form = binary ? "binary form" : "XML form";
    FinalizeQuillonUnit();
    Q().SetUserHash(0x8A5C3E21);  // else the first read makes one, and the second file differs there
    TQuillonProject* typed = AddProject("typed");
    for (qsizetype i = 0; i < count; ++i)
      AddActivity(typed, clock - 1 + i * OneMinute, 0.5)->SetDescription(cases[i].description);
    expectHeld(*typed, "in the model");
    // A file (an import, or one another program wrote) may hold any text.
    TTreeFilerNode file;
    for (qsizetype i = 0; i < count; ++i)
      file.GetNodes("Activity", static_cast<int>(i))->WriteString("Description", cases[i].description);
    TQuillonProject* read = AddProject("read");
    read->Activities().ReadFromFiler(file);
    expectHeld(*read, "read from a file");

    const QByteArray first = SaveAndReadBack(binary);
    expectHeld(*Q().Projects().GetProject(0), "after a save in the " + form);
    expectHeld(*Q().Projects().GetProject(1), "read from a file, after a save in the " + form);
    EXPECT_TRUE(SaveAndReadBack(binary) == first) << "a second save in the " << form << " writes another file";
    expectHeld(*Q().Projects().GetProject(0), "after a second save in the " + form);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Older files

TEST_F(DataFileTest, OlderKeysAreConverted) {
  struct Case {
    const char* file;
    std::function<void(TQuillon&)> check;
  } cases[] = {
      {"model/legacy-settings.xml",
       [](TQuillon& q) {
         EXPECT_TRUE(q.KeepDuration());  // KeepOutTime False
         EXPECT_EQ(q.CloudPassword(), "secret");
         EXPECT_EQ(q.CloudConnectionMode(), TQuillonConnectionMode::cmConnected);
         EXPECT_EQ(q.UserHash(), 0x1A2B3C4Du);
         EXPECT_EQ(q.LastID(), 16u);
       }},
      {"model/legacy-disconnected.xml",
       [](TQuillon& q) {
         EXPECT_FALSE(q.KeepDuration());  // neither KeepOutTime nor KeepDuration
         EXPECT_EQ(q.CloudConnectionMode(), TQuillonConnectionMode::cmDisconnectedByError);
         EXPECT_NE(q.UserHash(), 0xFFFFFu);  // below $100000: a new one
       }},
      {"model/legacy-tasks.xml",
       [](TQuillon& q) {
         EXPECT_EQ(q.Tasks().GetTask(0)->TaskType(), TQuillonTaskType::ttFixPrice);
         EXPECT_EQ(q.Tasks().GetTask(1)->TaskType(), TQuillonTaskType::ttStandard);
         const TQuillonActivityListOwner& a = q.Projects().GetProject(0)->Activities();
         ASSERT_EQ(a.Count(), 3);
         EXPECT_EQ(a.GetActivity(0)->ID(), 1234);
         EXPECT_EQ(a.GetActivity(0)->Modified(), TQuillonActivityModified::msModified);
         EXPECT_EQ(a.GetActivity(0)->TaskType(), TQuillonTaskType::ttFixPrice);
         EXPECT_EQ(a.GetActivity(0)->Price(), 45);  // no price: the task's list price
         EXPECT_EQ(a.GetActivity(0)->Status(), "Closed");
         EXPECT_EQ(a.GetActivity(0)->StatusType(), TQuillonStatusType::qlsClosed);
         EXPECT_EQ(a.GetActivity(1)->Price(), 12.5);  // a price of 0 takes ExPrice
         EXPECT_EQ(a.GetActivity(1)->Status(), "Open");
         EXPECT_EQ(a.GetActivity(2)->Price(), 0);  // 0 without ExPrice stays 0
       }},
      {"model/legacy-budget.xml",
       [](TQuillon& q) {
         const TQuillonActivityListOwner& a = q.Projects().GetProject(0)->Activities();
         ASSERT_EQ(a.Count(), 2);
         const TQuillonActivity* budget = a.GetActivity(1);
         EXPECT_EQ(budget->Description(), "Project budget (auto created)");
         EXPECT_EQ(budget->TaskName(), "Budget");
         EXPECT_EQ(budget->TaskType(), TQuillonTaskType::ttBudget);
         EXPECT_EQ(budget->StartTime(), EncodeDate(2026, 1, 1));
         EXPECT_NEAR(budget->DurationHours(), 10, 1e-9);
         EXPECT_EQ(budget->Price(), 50);
         EXPECT_EQ(budget->Modified(), TQuillonActivityModified::msModified);
         EXPECT_EQ(budget->ID() >> 32, 0x1A2B3C4D);
         const TQuillonActivity* lump = q.Projects().GetProject(1)->Activities().GetActivity(0);
         EXPECT_EQ(lump->Price(), 300);
         EXPECT_EQ(lump->Duration(), 0);
         EXPECT_EQ(lump->Euro(), 300);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TTreeFilerNode tree;
    ASSERT_TRUE(tree.LoadFromXML(TestDataPath(c.file), false));
    ReadIntoNewRoot(tree);
    c.check(Q());
    EXPECT_TRUE(Q().LoadProblems().isEmpty());
    // Written again, only the present keys remain: the conversion happens once.
    const QByteArray again = WrittenXML();
    for (const char* old : {"KeepOutTime", "CloudPassword", "CloudConnectionAllowed", "FixPrice", "IsModified",
                            "ExPrice", "BudgetPrice", "BudgetHours"})
      EXPECT_FALSE(again.contains(old)) << old;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Damaged and hand-edited files

TEST_F(DataFileTest, ValuesOutsideTheirRangeTakeTheDefaults) {
  auto tree = TreeOf(R"(<NODE>
  <User>$12345678</User><Last>$0010</Last>
  <Tasks><NODE Name="Task[0]"><Name>T</Name><TaskType>9</TaskType></NODE></Tasks>
  <Status><NODE Name="Status[0]"><Name>S</Name><StatusType>4</StatusType></NODE></Status>
  <Projects><NODE Name="Project[0]"><Name>P</Name><Activities><NODE Name="Activity[0]">
    <ID>$1</ID><TaskType>-1</TaskType><StatusType>2</StatusType><Modified>3</Modified>
    <StartTime>1e300</StartTime><EndTime>-1e300</EndTime>
  </NODE></Activities></NODE></Projects>
  <PopupPosition>17</PopupPosition><ReportPeriod>99</ReportPeriod><SortMode>-1</SortMode>
  <BackupInterval>7</BackupInterval><CloudConnectionMode>5</CloudConnectionMode>
  <DecimalResolution>12</DecimalResolution><MinimumSyncInterval>0</MinimumSyncInterval>
  <IdleReminderTimeOut>-3</IdleReminderTimeOut><DefaultDuration>-60</DefaultDuration>
</NODE>)");
  ReadIntoNewRoot(*tree);
  TQuillon& q = Q();
  EXPECT_EQ(q.Tasks().GetTask(0)->TaskType(), TQuillonTaskType::ttStandard);
  EXPECT_EQ(q.Statuses().GetByName("S")->StatusType(), TQuillonStatusType::qlsOpen);
  const TQuillonActivity* a = q.Projects().GetProject(0)->Activities().GetActivity(0);
  EXPECT_EQ(a->TaskType(), TQuillonTaskType::ttStandard);
  EXPECT_EQ(a->StatusType(), TQuillonStatusType::qlsOpen);
  EXPECT_EQ(a->Modified(), TQuillonActivityModified::msUnchanged);
  EXPECT_EQ(YearOf(a->StartTime()), 9999);
  EXPECT_EQ(YearOf(a->EndTime()), 1);
  EXPECT_GT(a->Week(), 0);
  EXPECT_EQ(q.PopupPosition(), TJvDesktopAlertPosition::dapBottomRight);
  EXPECT_EQ(q.ReportPeriod(), TQuillonPeriodType::qlpNone);
  EXPECT_EQ(q.SortMode(), TQuillonSortMode::smNone);
  EXPECT_EQ(q.BackupInterval(), TQuillonBackupInterval::qbiDay);
  EXPECT_EQ(q.CloudConnectionMode(), TQuillonConnectionMode::cmNoCloud);
  EXPECT_EQ(q.DecimalResolution(), 4);
  EXPECT_EQ(q.MinimumSyncInterval(), 1);
  EXPECT_EQ(q.IdleReminderTimeOut(), 0);
  EXPECT_EQ(q.DefaultDuration(), 0);
  // The totals of the panel work with what was read.
  EXPECT_FALSE(q.GetTotalStr(TQUilLayout::qllDefault).isEmpty());
}

TEST_F(DataFileTest, UnreadableIdentifiersDoNotStopTheLoad) {
  auto tree = TreeOf(R"(<NODE>
  <User>not a number</User><Last>$0005</Last>
  <Projects><NODE Name="Project[0]"><Name>P</Name><Activities>
    <NODE Name="Activity[0]"><ID>$12x</ID><Description>first</Description></NODE>
    <NODE Name="Activity[1]"><ID>$7</ID><Description>second</Description></NODE>
  </Activities></NODE></Projects>
  <ShowPrices>True</ShowPrices>
</NODE>)");
  ReadIntoNewRoot(*tree);
  TQuillon& q = Q();
  EXPECT_GE(q.UserHash(), 0x100000u);  // a new user hash
  const TQuillonActivityListOwner& a = q.Projects().GetProject(0)->Activities();
  ASSERT_EQ(a.Count(), 2);
  EXPECT_EQ(a.GetActivity(0)->ID(), (int64_t(q.UserHash()) << 32) | 6);
  EXPECT_EQ(a.GetActivity(0)->Description(), "first");
  EXPECT_EQ(a.GetActivity(1)->ID(), 7);
  EXPECT_TRUE(q.ShowPrices());  // read on after the damage
  const QStringList problems = q.LoadProblems().split(u'\n');
  EXPECT_EQ(problems.size(), 2) << q.LoadProblems().toStdString();
  q.ClearLoadProblems();
  EXPECT_TRUE(q.LoadProblems().isEmpty());
}

TEST_F(DataFileTest, AnUnreadableCounterContinuesAfterTheHighestIdentifier) {
  auto tree = TreeOf(R"(<NODE>
  <User>$ABCDEF12</User><Last>oops</Last>
  <Projects>
    <NODE Name="Project[0]"><Activities>
      <NODE Name="Activity[0]"><ID>$ABCDEF1200000064</ID></NODE>
      <NODE Name="Activity[1]"><Description>older file: no identifier</Description></NODE>
    </Activities></NODE>
    <NODE Name="Project[1]"><Activities>
      <NODE Name="Activity[0]"><ID>$ABCDEF1200000009</ID></NODE>
      <NODE Name="Activity[1]"><ID>$1111111100009999</ID></NODE>
    </Activities></NODE>
  </Projects>
</NODE>)");
  ReadIntoNewRoot(*tree);
  EXPECT_EQ(Q().UserHash(), 0xABCDEF12u);
  EXPECT_EQ(Q().Projects().GetProject(0)->Activities().GetActivity(1)->ID(), static_cast<int64_t>(0xABCDEF1200000065ULL));
  EXPECT_EQ(Q().GenerateID(), static_cast<int64_t>(0xABCDEF1200000066ULL));
  EXPECT_FALSE(Q().LoadProblems().isEmpty());
}

TEST_F(DataFileTest, GapsInTheNumberingCreateNothing) {
  auto tree = TreeOf(R"(<NODE>
  <Tasks><NODE Name="Task[1]"><Name>Only</Name></NODE></Tasks>
  <Status><NODE Name="Status[0]"><Name>Open</Name></NODE><NODE Name="Status[3]"><Name>Done</Name>
    <StatusType>1</StatusType></NODE></Status>
  <Projects><NODE Name="Project[0]"><Name>A</Name></NODE><NODE Name="Project[2]"><Name>C</Name></NODE></Projects>
  <Report><NODE Name="Config[0]"><Name>X</Name></NODE><NODE Name="Config[2]"><Name>Z</Name></NODE></Report>
  <Clients><NODE Name="Client[2000000000]"><Number>7</Number><Name>Far</Name></NODE></Clients>
  <Invoices><NODE Name="Invoice[1999999999]"><Number>INV-1</Number></NODE></Invoices>
</NODE>)");
  ReadIntoNewRoot(*tree);
  TQuillon& q = Q();
  ASSERT_EQ(q.Tasks().Count(), 1);
  EXPECT_EQ(q.Tasks().GetTask(0)->Name(), "Only");
  ASSERT_EQ(q.Statuses().Count(), 2);
  EXPECT_EQ(q.Statuses().GetDefaultStatusName(TQuillonStatusType::qlsClosed), "Done");  // made default by Fix
  ASSERT_EQ(q.Projects().Count(), 2);
  EXPECT_EQ(q.Projects().GetProject(1)->Name(), "C");
  EXPECT_EQ(q.Projects().GetProject(1)->Index(), 1);
  ASSERT_EQ(q.ReportConfigs().Count(), 2);
  EXPECT_EQ(q.ReportConfigs().GetItem(1)->Name(), "Z");
  ASSERT_EQ(q.Clients().Count(), 1) << "a huge number in a damaged file is one client, read at once";
  EXPECT_EQ(q.Clients().GetClient(0)->Name(), "Far");
  ASSERT_EQ(q.Invoices().Count(), 1);
  EXPECT_EQ(q.Invoices().GetInvoice(0)->Number(), "INV-1");
}

TEST_F(DataFileTest, TruncatedFilesNeverBreakTheRead) {
  // A file cut anywhere does not load (the tree file reports it)...
  const QByteArray golden = ReadAll(TestDataPath("model/datafile.xml"));
  for (qsizetype cut = 40; cut < golden.size() - 2; cut += 97) {
    QBuffer buffer;
    buffer.setData(golden.left(cut));
    buffer.open(QIODevice::ReadOnly);
    TTreeFilerNode tree;
    EXPECT_FALSE(tree.LoadFromXML(buffer, false)) << cut;
  }
  // ...and a tree holding only the elements before some point (every element a file cut after it keeps)
  // reads with the defaults for the rest.
  TTreeFilerNode full;
  ASSERT_TRUE(full.LoadFromXML(TestDataPath("model/datafile.xml"), false));
  const int total = CountNodes(full);
  for (int kept = 0; kept <= total; kept += 3) {
    SCOPED_TRACE(kept);
    TTreeFilerNode tree;
    CopyPrefix(full, tree, kept);
    EXPECT_NO_THROW(ReadIntoNewRoot(tree));
    EXPECT_NO_THROW(Q().GetTotalStr(TQUilLayout::qllDefault));
    EXPECT_NO_THROW(Q().WakeUp());
  }
}

TEST_F(DataFileTest, ReadingAgainReplacesTheModelAndThePanelButtons) {
  BuildRichModel(Q(), clock);
  Q().ReSyncButtons();
  ASSERT_EQ(Buttons().Count(), 3);
  auto tree = TreeOf("<NODE><Projects><NODE Name=\"Project[0]\"><Name>Only</Name></NODE></Projects></NODE>");
  Q().ReadFromFiler(*tree);
  EXPECT_EQ(Buttons().Count(), 0);  // no button refers to a freed project
  EXPECT_EQ(Q().Projects().Count(), 1);
  EXPECT_EQ(Q().ActiveActivity(), nullptr);
  EXPECT_EQ(Q().LastActiveProject(), nullptr);
  EXPECT_EQ(Q().ReportConfigs().Count(), 0);
  EXPECT_EQ(Q().Tasks().Count(), 0);
  EXPECT_EQ(Q().Statuses().Count(), 2);  // Open and Closed again
}
