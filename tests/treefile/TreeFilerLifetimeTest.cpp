// Names interned per tree, and values read after nodes moved between trees, after merges of loaded trees and
// after the tree they came from is gone. The trees are large enough that their memory is mapped apart and
// unmapped when released, so that a value left pointing into a released tree fails loudly.

#include "treefile/TreeFiler.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

class TreeFilerLifetime : public ::testing::Test {
protected:
  void SetUp() override { InitializeTreeFiler(true); }
};

constexpr int kItems = 3000;

QString ValueText(int i) {
  return QStringLiteral("value %1 \u00E9\u03A9 <&> line\r\nnext").arg(i);
}

// A list of kItems entries of three values each, under a node named name.
void Fill(TTreeFilerNode& node, const QString& name) {
  TTreeFilerNode* list = node.GetNodeByName(name);
  for (int i = 0; i < kItems; ++i) {
    TTreeFilerNode* item = list->AddUnChecked(u"Item"_qs, i);
    item->WriteString(u"Text"_qs, ValueText(i));
    item->WriteInteger(u"Number"_qs, i * 7);
    item->WriteDouble(u"Start"_qs, 45000.25 + i);
  }
}

void ExpectFilled(TTreeFilerNode& list, const char* where) {
  ASSERT_EQ(list.NodeCount(), kItems) << where;
  for (int i = 0; i < kItems; i += 97) {
    TTreeFilerNode* item = list.GetNodes(u"Item"_qs, i);
    ASSERT_EQ(item->ReadString(u"Text"_qs, {}), ValueText(i)) << where << " item " << i;
    ASSERT_EQ(item->ReadInteger(u"Number"_qs, -1), i * 7) << where;
    ASSERT_DOUBLE_EQ(item->ReadDouble(u"Start"_qs, 0), 45000.25 + i) << where;
    ASSERT_EQ(item->Name(), QStringLiteral("Item[%1]").arg(i)) << where;
  }
}

QByteArray Saved(const TTreeFilerNode& node, bool xml) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(xml ? node.SaveToXML(buffer) : node.SaveToBinary(buffer));
  return buffer.data();
}

bool Load(TTreeFilerNode& node, QByteArray bytes, bool xml) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return xml ? node.LoadFromXML(buffer, false) : node.LoadFromBinary(buffer);
}

}  // namespace

// Names that differ only in case are distinct names: exact lookups keep them apart, existence tests and the
// Read operations' test join them, in a tree built here and in the trees both forms read back.
TEST_F(TreeFilerLifetime, NamesThatDifferOnlyInCase) {
  TTreeFilerNode built;
  built.AddUnChecked(u"Start"_qs)->SetAsInteger(1);
  built.AddUnChecked(u"start"_qs)->SetAsInteger(2);
  built.AddUnChecked(u"START"_qs)->SetAsInteger(3);
  built.AddUnChecked(u"Task"_qs, 1)->SetAsInteger(4);
  built.AddUnChecked(u"task"_qs, 1)->SetAsInteger(5);
  built.AddUnChecked(u"Start"_qs)->SetAsInteger(6);  // a second "Start": the last one counts

  TTreeFilerNode fromXml;
  ASSERT_TRUE(Load(fromXml, Saved(built, true), true));
  TTreeFilerNode fromBinary;
  ASSERT_TRUE(Load(fromBinary, Saved(built, false), false));
  static const TTreeFilerNames names{u"Start", u"start", u"Stop", u"TASK[1]"};
  for (TTreeFilerNode* tree : {&built, &fromXml, &fromBinary}) {
    const std::string where = tree == &built ? "built" : tree == &fromXml ? "XML" : "binary";
    EXPECT_EQ(tree->GetNodeByName(u"Start"_qs)->AsInteger(), 6) << where;
    EXPECT_EQ(tree->GetNodeByName(u"start"_qs)->AsInteger(), 2) << where;
    EXPECT_EQ(tree->GetNodeByName(u"START"_qs)->AsInteger(), 3) << where;
    EXPECT_EQ(tree->GetNodes(u"Task"_qs, 1)->AsInteger(), 4) << where;
    EXPECT_EQ(tree->GetNodes(u"task"_qs, 1)->AsInteger(), 5) << where;
    EXPECT_TRUE(tree->GetNodeExists(u"sTaRt"_qs)) << where;
    EXPECT_TRUE(tree->GetNodesExists(u"TASK"_qs, 1)) << where;
    EXPECT_FALSE(tree->GetNodesExists(u"Task"_qs, 2)) << where;
    ASSERT_EQ(tree->GetIndexedNodes(u"Task"_qs).size(), 1u) << where;
    EXPECT_EQ(tree->GetIndexedNodes(u"Task"_qs)[0]->AsInteger(), 4) << where;
    EXPECT_TRUE(tree->GetNodeByIndex(0)->HasName(u"Start")) << where;
    EXPECT_FALSE(tree->GetNodeByIndex(0)->HasName(u"start")) << where;
    EXPECT_EQ(tree->NodeCount(), 6) << where;

    TTreeFilerNode* found[4];
    uint64_t exists = 0;
    tree->FindChildren(names, found, &exists);
    ASSERT_NE(found[0], nullptr) << where;
    EXPECT_EQ(found[0]->AsInteger(), 6) << where;
    ASSERT_NE(found[1], nullptr) << where;
    EXPECT_EQ(found[1]->AsInteger(), 2) << where;
    EXPECT_EQ(found[2], nullptr) << where;
    EXPECT_EQ(found[3], nullptr) << where;  // only "Task[1]" and "task[1]" are there
    EXPECT_EQ(exists, 0b1011u) << where;

    // A read of a name in another case gives the default and leaves a child of that name.
    EXPECT_EQ(tree->ReadInteger(u"StArT"_qs, 7), 7) << where;
    EXPECT_EQ(tree->NodeCount(), 7) << where;
    EXPECT_TRUE(tree->GetNodeByIndex(6)->HasName(u"StArT")) << where;
    EXPECT_EQ(tree->ReadInteger(u"start"_qs, 7), 2) << where;
  }
}

// Both forms' loads tell which nodes hold two children whose names are equal up to case (a list's numbered
// entries apart) and which nodes have such a node below them; the children that reads of a list of names leave
// out are the earlier of two of a name and those named so in another case only; the tree tells which names it
// holds in another case.
TEST_F(TreeFilerLifetime, NamesThatCollideAreToldByTheLoads) {
  const struct {
    const char* what;
    std::vector<QString> children;
    bool collide;
  } cases[] = {
      {"distinct names", {u"Start"_qs, u"Stop"_qs, u"Task[1]"_qs, u"Task"_qs}, false},
      {"one name twice", {u"Start"_qs, u"Stop"_qs, u"Start"_qs}, true},
      {"one name in two cases", {u"Start"_qs, u"stART"_qs}, true},
      {"an entry's number twice, in two cases", {u"Task[1]"_qs, u"Task[1]"_qs, u"task[1]"_qs}, false},
  };
  for (const auto& c : cases) {
    TTreeFilerNode built;
    TTreeFilerNode* holder = built.GetNodeByName(u"Outer"_qs)->GetNodeByName(u"Holder"_qs);
    for (const QString& name : c.children)
      holder->AddUnChecked(name);
    for (const bool xml : {true, false}) {
      const std::string where = std::string(c.what) + (xml ? ", XML" : ", binary");
      TTreeFilerNode read;
      ASSERT_TRUE(Load(read, Saved(built, xml), xml)) << where;
      const TTreeFilerNode& outer = *read.GetNodeByIndex(0);
      EXPECT_EQ(outer.GetNodeByIndex(0)->ChildNamesCollide(), c.collide) << where;
      EXPECT_FALSE(outer.ChildNamesCollide()) << where;
      EXPECT_EQ(outer.ChildNamesCollideBelow(), c.collide) << where;
      EXPECT_EQ(read.ChildNamesCollideBelow(), c.collide) << where;
    }
  }

  TTreeFilerNode tree;
  for (const QString& name : {u"Start"_qs, u"start"_qs, u"Stop"_qs, u"Start"_qs, u"STOP"_qs, u"Other"_qs, u"other"_qs})
    tree.AddUnChecked(name);
  static const TTreeFilerNames names{u"Start", u"Stop", u"Gone"};
  std::vector<std::tuple<int, int, bool>> missed;  // position, slot, twice
  tree.MissedChildren(names, [&](const TTreeFilerNode& child, int slot, bool twice) {
    for (int i = 0; i < tree.NodeCount(); ++i)
      if (tree.GetNodeByIndex(i) == &child)
        missed.emplace_back(i, slot, twice);
  });
  const std::vector<std::tuple<int, int, bool>> expected = {{1, 0, false}, {0, 0, true}, {4, 1, false}};
  EXPECT_EQ(missed, expected);
  EXPECT_TRUE(tree.NameInOtherCase(u"START"));
  EXPECT_TRUE(tree.NameInOtherCase(u"Stop"));
  EXPECT_FALSE(tree.NameInOtherCase(u"Gone"));
  TTreeFilerNode single;
  single.AddUnChecked(u"stop"_qs);
  EXPECT_TRUE(single.NameInOtherCase(u"Stop"));
  EXPECT_FALSE(single.NameInOtherCase(u"stop"));
}

// Every way a node or its values move between trees leaves values that read back after the tree they came
// from has gone.
TEST_F(TreeFilerLifetime, ValuesSurviveTheTreeTheyCameFrom) {
  struct Case {
    const char* what;
    std::function<void(TTreeFilerNode& target)> move;  // fills target's child "List" from another tree
  } cases[] = {
      {"XML load into a root that has children",
       [](TTreeFilerNode& target) {
         TTreeFilerNode source;
         Fill(source, u"List"_qs);
         target.WriteString(u"Own"_qs, u"kept"_qs);
         ASSERT_TRUE(Load(target, Saved(source, true), true));
       }},
      {"binary load into a root that has children",
       [](TTreeFilerNode& target) {
         TTreeFilerNode source;
         Fill(source, u"List"_qs);
         target.WriteString(u"Own"_qs, u"kept"_qs);
         ASSERT_TRUE(Load(target, Saved(source, false), false));
       }},
      {"XML load into a node of a tree",
       [](TTreeFilerNode& target) {
         TTreeFilerNode source;
         Fill(source, u"List"_qs);
         TTreeFilerNode* holder = target.GetNodeByName(u"Holder"_qs);
         ASSERT_TRUE(Load(*holder, Saved(source, true), true));
         target.GetNodeByName(u"List"_qs)->ReadFromFiler(*holder->GetNodeByName(u"List"_qs));
       }},
      {"binary load into a node of a tree",
       [](TTreeFilerNode& target) {
         TTreeFilerNode source;
         Fill(source, u"List"_qs);
         TTreeFilerNode* holder = target.GetNodeByName(u"Holder"_qs);
         ASSERT_TRUE(Load(*holder, Saved(source, false), false));
         holder->GetNodeByName(u"List"_qs)->AssignTo(*target.GetNodeByName(u"List"_qs));
       }},
      {"extracted, its tree freed, then taken over by a node of another tree",
       [](TTreeFilerNode& target) {
         std::unique_ptr<TTreeFilerNode> extracted;
         {
           auto source = std::make_unique<TTreeFilerNode>();
           Fill(*source, u"List"_qs);
           extracted = source->GetNodeByName(u"List"_qs)->Extract();
         }
         // The extracted node keeps what it holds and takes new children.
         ExpectFilled(*extracted, "extracted");
         extracted->AddUnChecked(u"Extra"_qs)->SetAsString(u"added"_qs);
         target.GetNodeByName(u"List"_qs)->Replace(extracted);
         EXPECT_EQ(extracted, nullptr);
         target.GetNodeByName(u"List"_qs)->DeleteNode(u"Extra"_qs);
       }},
      {"taken over within its own tree",
       [](TTreeFilerNode& target) {
         Fill(target, u"Other"_qs);
         TTreeFilerNode* other = target.GetNodeByName(u"Other"_qs);
         target.GetNodeByName(u"List"_qs)->Replace(other);
         target.GetNodeByName(u"Other"_qs)->SetName(u"List"_qs);  // Replace took the name "Other" too
       }},
      {"copied with CopyTo, and the source's list reused",
       [](TTreeFilerNode& target) {
         TTreeFilerNode source;
         Fill(source, u"List"_qs);
         source.GetNodeByName(u"List"_qs)->CopyTo(*target.GetNodeByName(u"List"_qs));
         source.GetNodeByName(u"List"_qs)->RemoveChilds();
         Fill(source, u"Again"_qs);  // reuses the removed nodes' memory
       }},
  };
  for (const Case& c : cases) {
    TTreeFilerNode target;
    c.move(target);
    // Nodes removed and added again in the target reuse memory without touching the values.
    TTreeFilerNode* scratch = target.GetNodeByName(u"Scratch"_qs);
    for (int i = 0; i < 200; ++i)
      scratch->AddUnChecked(u"S"_qs, i)->SetAsString(u"s"_qs);
    target.DeleteNode(u"Scratch"_qs);
    ExpectFilled(*target.GetNodeByName(u"List"_qs), c.what);
    if (target.GetNodeExists(u"Own"_qs)) {
      EXPECT_EQ(target.ReadString(u"Own"_qs, {}), u"kept"_qs) << c.what;
      EXPECT_EQ(target.GetNodeByIndex(0)->Name(), u"Own"_qs) << c.what;  // own children first
    }
    // A copy of the target in a tree of its own outlives it.
    auto copy = std::make_unique<TTreeFilerNode>();
    target.AssignTo(*copy);
    target.RemoveChilds();
    ExpectFilled(*copy->GetNodeByName(u"List"_qs), c.what);
  }
}

// A failed load leaves the node and everything it holds as it was, loaded earlier or built.
TEST_F(TreeFilerLifetime, FailedLoadKeepsEarlierValues) {
  TTreeFilerNode source;
  Fill(source, u"List"_qs);
  for (const bool xml : {true, false}) {
    TTreeFilerNode target;
    ASSERT_TRUE(Load(target, Saved(source, xml), xml));
    QByteArray damaged = Saved(source, xml);
    damaged.truncate(damaged.size() / 2);
    EXPECT_FALSE(Load(target, damaged, xml));
    ExpectFilled(*target.GetNodeByName(u"List"_qs), xml ? "XML" : "binary");
  }
}
