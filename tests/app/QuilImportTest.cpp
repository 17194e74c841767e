// The ".quil" import a piece at a time: the pieces of a tree file's XML text, and what the import reads and
// applies, with pieces as small as one child each.

#include "app/QuilImport.h"
#include "model/ModelFixture.h"
#include "treefile/TreeFiler.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

namespace {

// The children of a loaded tree as "name=Description".
QStringList Children(const TTreeFilerNode& Tree) {
  QStringList children;
  // Children are listed by index, so the list follows the tree's own order. A missing Description
  // gives an empty text after "=".
  for (int i = 0; i < Tree.NodeCount(); ++i)
    children << Tree.GetNodeByIndex(i)->Name() + "=" + Tree.GetNodeByIndex(i)->ReadString("Description", "");
  return children;
}

// The children of every piece of Text, in order; "unreadable" for a piece that does not load.
QStringList PieceChildren(QByteArray Text, qsizetype PieceSize, int& Pieces) {
  // Text is taken by value because QBuffer needs a pointer to a QByteArray it may use, and the
  // caller's copy stays untouched.
  QBuffer device(&Text);
  device.open(QIODevice::ReadOnly);
  TTreeXMLPieces pieces(device, PieceSize);
  QStringList children;
  QByteArray piece;
  Pieces = 0;
  // Next fills piece with the following piece and returns false once the input is used up. Each
  // piece is loaded as a document of its own.
  while (pieces.Next(piece)) {
    ++Pieces;
    QBuffer buffer(&piece);
    buffer.open(QIODevice::ReadOnly);
    TTreeFilerNode tree;
    // A piece that fails to load adds a single "unreadable" entry in place of its children, so
    // callers can look for it with contains.
    if (!tree.LoadFromXML(buffer, false))
      children << "unreadable";
    else
      children << Children(tree);
  }
  // Done must reach the whole input size, so the pieces account for every byte, also for empty or
  // cut-short text.
  EXPECT_EQ(pieces.Done(), Text.size());
  return children;
}

TEST(TreeXMLPieces, EveryPieceIsADocumentAndTheirChildrenAreTheFilesChildren) {
  TTreeFilerNode written;
  // Forty children each carry a nested Extra node. Every third description (i % 3 == 0) is a CRLF
  // line pair, and the others hold markup characters and quotes, so each piece has to carry
  // escaped text and nesting whole.
  for (int i = 0; i < 40; ++i) {
    TTreeFilerNode* child = written.AddUnChecked("Activity", i);
    child->WriteString("ID", QString::number(1000 + i));
    child->WriteString("Description", i % 3 ? QString("item %1 <a> & \"b\"").arg(i) : QString("line 1\r\nline 2"));
    child->GetNodes("Extra", 0)->WriteString("Deep", "value");
  }
  QByteArray file;
  QBuffer out(&file);
  out.open(QIODevice::WriteOnly);
  ASSERT_TRUE(written.SaveToXML(out));
  const struct {
    const char* name;
    QByteArray text;
  } cases[] = {
      {"as the program writes it", file},
      {"written by hand",
       "<!-- exported -->\n<Root Name=\"x\"><NODE Name=\"Activity[0]\"><Description>a > b</Description></NODE>"
       "<!-- between --><NODE Name=\"Activity[1]\"/>text<NODE Name=\"Activity[2]\"><Description>c</Description>"
       "<NODE Name=\"Inner\"><NODE Name=\"Deeper\"/></NODE></NODE></Root>\n"},
      {"no root element", "not a tree"},
      {"empty", ""},
      {"cut short", file.left(file.size() - 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray text = c.text;
    QBuffer whole(&text);
    whole.open(QIODevice::ReadOnly);
    TTreeFilerNode tree;
    // The whole-text load is the reference. When it loads, the pieces' children must equal its
    // children in order; when it fails, at least one piece must be unreadable.
    const bool loads = tree.LoadFromXML(whole, false);
    // Pieces of 1 byte, 300 bytes and 1 MiB (1 << 20) are tried: the smallest makes as many pieces
    // as possible, and the largest exceeds every input here.
    for (const qsizetype size : {qsizetype(1), qsizetype(300), qsizetype(1) << 20}) {
      int pieces = 0;
      const QStringList children = PieceChildren(c.text, size, pieces);
      if (loads) {
        EXPECT_EQ(children, Children(tree)) << size;
      } else {
        EXPECT_TRUE(children.contains("unreadable")) << size;
      }
      // With pieces of one byte, a piece ends after every child, so the count of pieces is at
      // least the count of top-level children.
      if (size == 1 && loads) {
        EXPECT_GE(pieces, tree.NodeCount()) << "a piece ends after every child";
      }
    }
  }
}

// The fixture holds two projects: the selected "Web" with activity mine and "Other" with theirs.
// Both use task Work, priced 60, and the single status Open is fixed.
class QuilImportTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    Q().Tasks().Add("Work")->SetPrice(60);
    Q().Statuses().Add("Open");
    Q().Statuses().Fix();
    selected = AddProject("Web");
    selected->SetColor(0x3366CC);
    mine = AddActivity(selected, clock - 3, 1, "Work");
    mine->SetDescription("mine");
    other = AddProject("Other");
    theirs = AddActivity(other, clock - 2, 1, "Work");
    theirs->SetDescription("theirs");
  }

  // A file of children given as name, index (-1: none), identifier and description.
  struct Child {
    const char* name;
    int index;
    int64_t id;
    const char* description;
  };
  // Each call overwrites import.quil in the temporary directory and returns its path. An index of
  // -1 writes the name exactly as given. Every child is a running one-hour Work activity starting
  // at clock - 1.
  QString Write(const std::vector<Child>& Children) {
    TTreeFilerNode tree;
    for (const Child& c : Children) {
      TTreeFilerNode* node = c.index < 0 ? tree.AddUnChecked(c.name) : tree.AddUnChecked(c.name, c.index);
      node->WriteString("ID", IdentifierText(c.id));
      node->WriteString("Description", c.description);
      node->WriteDouble("StartTime", clock - 1);
      node->WriteDouble("EndTime", clock - 1 + OneHour);
      node->WriteString("TaskName", "Work");
      node->WriteBool("Running", true);
    }
    const QString file = dir.filePath("import.quil");
    EXPECT_TRUE(tree.SaveToXML(file, false));
    return file;
  }
  // The descriptions are listed in the project's own activity order.
  static QStringList Descriptions(const TQuillonProject& Project) {
    QStringList texts;
    for (qsizetype i = 0; i < Project.Activities().Count(); ++i)
      texts << Project.Activities().GetActivity(i)->Description();
    return texts;
  }

  QTemporaryDir dir;
  TQuillonProject* selected = nullptr;
  TQuillonProject* other = nullptr;
  TQuillonActivity* mine = nullptr;
  TQuillonActivity* theirs = nullptr;
};

TEST_F(QuilImportTest, ReadsAsTheWholeFileAndChangesTheModelOnlyWhenApplied) {
  const int64_t fresh = 0x7777777777;
  const struct {
    const char* name;
    std::vector<Child> children;
    bool newProject;
    QStringList expected;  // the descriptions of the receiving project afterwards
  } cases[] = {
      {"into the project: known identifiers update, others are added",
       {{"Activity", 0, mine->ID(), "mine changed"}, {"Activity", 1, fresh, "new"}, {"Activity", 2, theirs->ID(), "copy"}},
       false,
       {"mine changed", "new", "copy"}},
      {"into the project: every child in file order, whatever its name or number",
       {{"Activity", 2, fresh + 2, "two"}, {"Note", -1, fresh + 5, "note"}, {"Activity", 0, fresh, "zero"},
        {"Activity", 2, fresh + 3, "two again"}},
       false,
       {"mine", "two", "note", "zero", "two again"}},
      {"a new project: every child in file order",
       {{"Activity", 2, fresh + 2, "two"}, {"Note", -1, fresh + 5, "note"}, {"Activity", 0, mine->ID(), "zero"}},
       true,
       {"two", "note", "zero"}},
      // Names as a hand or a script writes them: a blank at the end, another case, a leading zero, none.
      {"into the project: names written by hand",
       {{"Activity[0]", -1, fresh, "0"}, {"Activity[1] ", -1, fresh + 1, "1"}, {"activity[2]", -1, fresh + 2, "2"},
        {"Activity[03]", -1, fresh + 3, "3"}, {"", -1, fresh + 4, "4"}, {"Activity[5]", -1, fresh + 5, "5"}},
       false,
       {"mine", "0", "1", "2", "3", "4", "5"}},
      {"a new project: names written by hand",
       {{"Activity[0]", -1, fresh, "0"}, {"Activity[1] ", -1, fresh + 1, "1"}, {"activity[2]", -1, fresh + 2, "2"},
        {"Activity[03]", -1, fresh + 3, "3"}, {"", -1, fresh + 4, "4"}, {"Activity[5]", -1, fresh + 5, "5"}},
       true,
       {"0", "1", "2", "3", "4", "5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = Write(c.children);
    // Counts and mine's identifier and text are taken before the import, so the checks below can
    // prove that Read alone changes nothing.
    const qsizetype projects = Q().Projects().Count();
    const qsizetype count = selected->Activities().Count();
    const int64_t mineID = mine->ID();
    const QString mineText = mine->Description();
    TQuilImport import(file, *selected, 1);
    ASSERT_EQ(import.Check({}), TQuilRead::qrRead);
    ASSERT_EQ(import.Read(c.newProject, {}), TQuilRead::qrRead);
    EXPECT_EQ(Q().Projects().Count(), projects) << "read, not applied";
    EXPECT_EQ(selected->Activities().Count(), count);
    EXPECT_EQ(mine->Description(), mineText);
    // nextID is taken after Read, so any identifier greater than it was generated by Apply.
    const int64_t nextID = Q().GenerateID();  // the identifiers handed out so far are untouched by the read

    TQuillonProject* target = import.Apply();
    EXPECT_EQ(Descriptions(*target), c.expected);
    EXPECT_EQ(target == selected, !c.newProject);
    if (c.newProject) {
      // A new project takes the selected one's name with " (imported)", keeps its colour and is
      // appended at the end of the project list.
      EXPECT_EQ(target->Name(), "Web (imported)");
      EXPECT_EQ(target->Color(), 0x3366CC);
      EXPECT_EQ(Q().Projects().IndexOf(target), projects);
    }
    // Identifiers: another project's (and, for a new project, the selected one's) are replaced by new ones.
    std::set<int64_t> ids;
    for (qsizetype i = 0; i < target->Activities().Count(); ++i) {
      const TQuillonActivity* a = target->Activities().GetActivity(i);
      EXPECT_NE(a->ID(), theirs->ID());
      EXPECT_TRUE(ids.insert(a->ID()).second);
      if (a->Description() == "copy" || (c.newProject && a->Description() == "zero")) {
        EXPECT_GT(a->ID(), nextID);
      }
    }
    // Every child was written with Running true, yet after the import no activity is active or
    // sleeping.
    EXPECT_EQ(Q().ActiveActivity(), nullptr) << "an import starts no timer";
    EXPECT_EQ(Q().SleepActivity(), nullptr);
    if (!c.newProject) {
      EXPECT_EQ(mine->ID(), mineID);
    }
    // The next case starts from the selected project's own activity alone.
    while (selected->Activities().Count() > 1)
      selected->Activities().Delete(1);
    mine->SetDescription("mine");
    if (c.newProject)
      Q().Projects().RemoveProject(target, false);
  }
}

// A file that does not load, or that is no export of activities, is refused with the reason: the reader's names the
// line in the file, whichever piece it is in.
TEST_F(QuilImportTest, AFileThatDoesNotLoadOrHoldsNoActivitiesIsUnreadableWithItsReason) {
  // Raw bytes are written so malformed files can be made. The QFile closes when the lambda
  // returns, which leaves the file complete on disk.
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  };
  const QString cut = write("cut.quil", "<?xml version=\"1.0\"?>\r\n<NODE>\r\n  <NODE Name=\"Activity[0]\">\r\n");
  const QString late = write("late.quil", "<?xml version=\"1.0\"?>\r\n<NODE>\r\n"
                                          "  <NODE Name=\"Activity[0]\"><Description>a</Description></NODE>\r\n"
                                          "  <NODE Name=\"Activity[1]\">\r\n    <Description>b</Description>\r\n"
                                          "  </NODE>\r\n"
                                          "  <NODE Name=\"Activity[2]\"><Description>c &bogus;</Description></NODE>\r\n"
                                          "</NODE>\r\n");
  const struct {
    QString file;
    QString reason;
  } cases[] = {
      {cut, "The end tag </NODE> expected on line 4"},
      {late, "The entity \"&bogus;\" cannot be expanded on line 7"},
      {Write({{"Note", 0, 1, "a note"}}), TQuilImport::NoActivities},
      {dir.filePath("missing.quil"), "No such file or directory"},
  };
  for (const auto& c : cases) {
    // Each file is read both whole and one byte at a time, and the reason must come out the same,
    // with the line counted in the whole file.
    for (const qsizetype pieceSize : {qsizetype(1), qsizetype(1) << 20}) {
      TQuilImport import(c.file, *selected, pieceSize);
      EXPECT_EQ(import.Check({}), TQuilRead::qrUnreadable) << c.file.toStdString();
      EXPECT_EQ(import.Reason(), c.reason) << c.file.toStdString() << ", pieces of " << pieceSize;
    }
  }
}

// Twenty children are read in 64-byte pieces, and the progress callback stops the read on its
// third call. No project is added and the selected project keeps only mine.
TEST_F(QuilImportTest, AStoppedReadKeepsNothing) {
  std::vector<Child> children;
  for (int i = 0; i < 20; ++i)
    children.push_back({"Activity", i, 0x7777777777 + i, "read"});
  const QString file = Write(children);
  for (const bool newProject : {true, false}) {
    TQuilImport import(file, *selected, 64);
    qint64 last = 0;
    int steps = 0;
    EXPECT_EQ(import.Read(newProject, [&](qint64 Done) {
      EXPECT_GT(Done, last);
      last = Done;
      // Steps 1 and 2 return true and step 3 returns false, which makes Read report qrStopped.
      return ++steps < 3;
    }),
              TQuilRead::qrStopped);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(Q().Projects().Count(), 2);
    EXPECT_EQ(Descriptions(*selected), QStringList{"mine"});
  }
}

}  // namespace
