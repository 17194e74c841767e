/*
 * Tests TTreeFilerNode from the outside: how texts, numbers, booleans and binary data are stored
 * in its items, and how children are named, found, created, removed, replaced and copied. It also
 * tests how a child source adds children to both saved forms. Most tests use the TreeFilerNode
 * fixture, which sets UTF-8 mode through InitializeTreeFiler before and after each test, because
 * the mode outlives a test and one test switches it off. NodeError turns an expected
 * ETreeFilerNodeError into its message so that tests can compare the exact text. ItemSource and
 * Saved feed a counted child source into SaveToXML and SaveToBinary, and the result is compared
 * byte for byte with a tree that holds the same children itself.
 */
#include "treefile/TreeFiler.h"

#include "base/FormatSettings.h"

#include <QBuffer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

class TreeFilerNode : public ::testing::Test {
protected:
  // SetUp and TearDown both choose UTF-8 mode (true), the mode in which the Wide and UTF8
  // accessors refuse. TearDown undoes a test that switches to false, so that setting does not
  // carry into the next fixture test.
  void SetUp() override { InitializeTreeFiler(true); }
  void TearDown() override { InitializeTreeFiler(true); }
};

// Runs action and returns the message of the ETreeFilerNodeError it throws, or "(no error)" when
// it returns normally, so a missing throw shows as a mismatched text. Exceptions of any other type
// are not caught here and fail the test.
QString NodeError(const std::function<void()>& action) {
  try {
    action();
  } catch (const ETreeFilerNodeError& e) {
    return e.Message();
  }
  return QStringLiteral("(no error)");
}

}  // namespace

// Each case gives the text set, the stored form in item 0 and the form AsString returns. Stored,
// CRLF, a lone LF and a lone CR each become one CR, and NUL is dropped; reading turns each CR into
// CRLF. Only a CR directly followed by LF merges: in "a\r\0\nb" the NUL sits between them, so two
// CRs remain and the read form has two CRLFs. "\n\r" likewise gives two.
TEST_F(TreeFilerNode, StoredFormOfTexts) {
  struct Case {
    QString value, stored, read;
  } cases[] = {
      {u"a\r\nb"_qs, u"a\rb"_qs, u"a\r\nb"_qs},
      {u"a\nb"_qs, u"a\rb"_qs, u"a\r\nb"_qs},
      {u"a\n\nb\r\n\nc\r\rd\n"_qs, u"a\r\rb\r\rc\r\rd\r"_qs, u"a\r\n\r\nb\r\n\r\nc\r\n\r\nd\r\n"_qs},
      {u"\n\u00E9\r\n\n"_qs, u"\r\u00E9\r\r"_qs, u"\r\n\u00E9\r\n\r\n"_qs},
      {u"a\rb"_qs, u"a\rb"_qs, u"a\r\nb"_qs},
      {QString::fromUtf16(u"a\0b", 3), u"ab"_qs, u"ab"_qs},
      {u"\r\n\r\n"_qs, u"\r\r"_qs, u"\r\n\r\n"_qs},
      {u"plain"_qs, u"plain"_qs, u"plain"_qs},
      {u"C1 \u0085\u009F \u007F and \u0080"_qs, u"C1 \u0085\u009F \u007F and \u0080"_qs, u"C1 \u0085\u009F \u007F and \u0080"_qs},
      {QString::fromUtf16(u"a\r\0\nb", 5), u"a\r\rb"_qs, u"a\r\n\r\nb"_qs},
      {u"\n\r"_qs, u"\r\r"_qs, u"\r\n\r\n"_qs},
      {u"\u03A9\r\n\U0001F600"_qs, u"\u03A9\r\U0001F600"_qs, u"\u03A9\r\n\U0001F600"_qs},
      // The letter y with diaeresis (U+00FF) is a letter like any other: alone, among ASCII, beside line breaks.
      {u"\u00FF"_qs, u"\u00FF"_qs, u"\u00FF"_qs},
      {u"L'Ha\u00FF-les-Roses"_qs, u"L'Ha\u00FF-les-Roses"_qs, u"L'Ha\u00FF-les-Roses"_qs},
      {u"A\u00FF\r\n\u00FF\n\u03A9\r"_qs, u"A\u00FF\r\u00FF\r\u03A9\r"_qs, u"A\u00FF\r\n\u00FF\r\n\u03A9\r\n"_qs},
  };
  for (const Case& c : cases) {
    TTreeFilerNode node;
    node.SetAsString(c.value);
    EXPECT_EQ(node.AsStrings()[0].text, c.stored) << c.value.toStdString();
    EXPECT_EQ(node.AsString(), c.read) << c.value.toStdString();
    // The same text without a node; a text in that form already is handed back without a copy.
    EXPECT_EQ(TTreeFilerNode::ItemText(c.value), c.read) << c.value.toStdString();
    // c.read already has every break as CRLF, so it is the input for which ItemText must change
    // nothing.
    const QString again = TTreeFilerNode::ItemText(c.read);
    EXPECT_EQ(again, c.read) << c.value.toStdString();
    EXPECT_EQ(again.constData(), c.read.constData()) << c.value.toStdString();
  }
  TTreeFilerNode node;
  // Comments follow another rule than items: CRLF becomes CR and a lone CR stays, but a lone LF is
  // dropped, so "one\r\ntwo\nthree" reads back as "one\rtwothree" with no break between two and
  // three.
  node.SetComment(u"one\r\ntwo\nthree"_qs);
  EXPECT_EQ(node.Comment(), u"one\rtwothree"_qs);
  node.SetComment(u"A\u00FF\r"_qs);
  EXPECT_EQ(node.Comment(), u"A\u00FF\r"_qs);
}

TEST_F(TreeFilerNode, ItemListCopiesAndMovesInPlaceAndOnTheHeap) {
  // Sizes 0, 1, 2 and 5 run every copy, move, resize and clear over an empty list, small lists and
  // a longer one. Even indexes have a value and odd ones do not, so a lost flag shows.
  for (const size_t size : {size_t(0), size_t(1), size_t(2), size_t(5)}) {
    TTreeFilerItems items;
    for (size_t i = 0; i < size; ++i)
      items.push_back({QStringLiteral("item %1").arg(i), i % 2 == 0});
    const auto expectItems = [&](const TTreeFilerItems& list) {
      ASSERT_EQ(list.size(), size);
      for (size_t i = 0; i < size; ++i) {
        EXPECT_EQ(list[i].text, QStringLiteral("item %1").arg(i));
        EXPECT_EQ(list[i].hasValue, i % 2 == 0);
      }
    };
    const TTreeFilerItems copy(items);
    expectItems(copy);
    TTreeFilerItems assigned;
    assigned.push_back({u"old"_qs, true});
    // Assigning over a list that already holds an item must replace it, not append; expectItems
    // first checks the size.
    assigned = copy;
    expectItems(assigned);
    TTreeFilerItems moved(std::move(assigned));
    expectItems(moved);
    // The test relies on a moved-from list being left empty, not merely valid.
    EXPECT_TRUE(assigned.empty());
    TTreeFilerItems target;
    target.resize(3);
    // target holds three default items before the move, which must discard them.
    target = std::move(moved);
    expectItems(target);
    // Growing by resize appends items without value; shrinking and clear then drop items. At the
    // end items is checked again to show no copy or move changed the source list.
    target.resize(size + 2);
    EXPECT_FALSE(target[size + 1].hasValue);
    target.resize(1);
    EXPECT_EQ(target.size(), 1u);
    target.clear();
    EXPECT_TRUE(target.empty());
    expectItems(items);
  }
}

TEST_F(TreeFilerNode, ItemsBelowAHigherIndexHaveNoValue) {
  TTreeFilerNode node;
  node.SetName(u"Rates"_qs);
  // A node with only a name has no items and counts as empty.
  EXPECT_TRUE(node.IsEmpty());
  // Setting item 2 on an item-less node grows the list to three. Items 0 and 1 are in the list but
  // have no value, so ItemExists reports false for them, as for 3 and -1, which are out of range.
  node.SetAsStringItem(2, u"x"_qs);
  EXPECT_EQ(node.ValueCount(), 3);
  EXPECT_FALSE(node.ItemExists(0));
  EXPECT_FALSE(node.ItemExists(1));
  EXPECT_TRUE(node.ItemExists(2));
  EXPECT_FALSE(node.ItemExists(3));
  EXPECT_FALSE(node.ItemExists(-1));
  EXPECT_TRUE(node.HasValue());
  EXPECT_FALSE(node.IsEmpty());
  // Reading an item without value, whether inside the list (0) or past its end (7), throws
  // ETreeFilerNodeError naming the node and index. A negative index on a setter throws EListError
  // instead.
  EXPECT_EQ(NodeError([&] { node.GetAsStringItem(0); }), u"Node Rates item 0 has no value"_qs);
  EXPECT_EQ(NodeError([&] { node.GetAsIntegerItem(7); }), u"Node Rates item 7 has no value"_qs);
  EXPECT_THROW(node.SetAsStringItem(-1, u"x"_qs), EListError);
}

TEST_F(TreeFilerNode, TypedGetters) {
  struct IntCase {
    const char16_t* text;
    int32_t asInteger;
    int64_t asInt64;
  } ints[] = {
      {u"-5", -5, -5},
      {u"$FF", 255, 255},
      {u"0x1f", 31, 31},
      {u"4294967296", 0, 4294967296LL},
      {u"$FFFFFFFF", -1, 4294967295LL},  // hexadecimal wraps into the 32-bit type
      {u"9223372036854775807", 0, INT64_MAX},
      {u"12abc", 0, 0},
      {u"", 0, 0},
  };
  // Decimal texts and hexadecimal texts with a $ or 0x prefix are read. A decimal value past 32
  // bits, such as 4294967296, gives 0 from AsInteger while AsInt64 reads it. A text with trailing
  // characters or an empty text gives 0 from both.
  for (const IntCase& c : ints) {
    TTreeFilerNode node;
    node.SetAsString(QString::fromUtf16(c.text));
    EXPECT_EQ(node.AsInteger(), c.asInteger) << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(node.AsInt64(), c.asInt64) << QString::fromUtf16(c.text).toStdString();
  }
  struct DoubleCase {
    const char16_t* text;
    double value;
  } doubles[] = {{u"12abc", 12}, {u"abc", 0}, {u"1,5", 1}, {u"  -2.5E3x", -2500}, {u"+0.25", 0.25}, {u"inf", 0}};
  for (const DoubleCase& c : doubles) {
    TTreeFilerNode node;
    node.SetAsString(QString::fromUtf16(c.text));
    EXPECT_DOUBLE_EQ(node.AsDouble(), c.value) << QString::fromUtf16(c.text).toStdString();
  }
  struct BoolCase {
    const char16_t* text;
    bool value;
  } bools[] = {{u"No", false}, {u"FALSE", false}, {u"0", false}, {u"", false}, {u"yes", true},
               {u"1", true},   {u"2", true},      {u" false", true}, {u"True", true}};
  for (const BoolCase& c : bools) {
    TTreeFilerNode node;
    node.SetAsString(QString::fromUtf16(c.text));
    EXPECT_EQ(node.AsBoolean(), c.value) << QString::fromUtf16(c.text).toStdString();
  }
}

TEST_F(TreeFilerNode, TypedSettersWriteFileTexts) {
  // The decimal separator is set to a comma to show that SetAsDouble writes a point regardless.
  // The settings are copied first and restored before the later setters, because FormatSettings()
  // returns state that outlives this test.
  const TFormatSettings saved = FormatSettings();
  FormatSettings().DecimalSeparator = u',';
  TTreeFilerNode node;
  node.SetAsDouble(0.1);
  EXPECT_EQ(node.AsString(), u"0.1"_qs);
  // 1e20 and a value with many digits must come back within the small tolerance of
  // EXPECT_DOUBLE_EQ, so the written text keeps enough digits.
  node.SetAsDouble(1e20);
  EXPECT_DOUBLE_EQ(node.AsDouble(), 1e20);
  node.SetAsDouble(45123.5123456789);
  EXPECT_DOUBLE_EQ(node.AsDouble(), 45123.5123456789);
  FormatSettings() = saved;
  node.SetAsBoolean(true);
  EXPECT_EQ(node.AsString(), u"True"_qs);
  node.SetAsBoolean(false);
  EXPECT_EQ(node.AsString(), u"False"_qs);
  node.SetAsInteger(-7);
  EXPECT_EQ(node.AsString(), u"-7"_qs);
  node.SetAsInt64(-9000000000LL);
  EXPECT_EQ(node.AsString(), u"-9000000000"_qs);
}

TEST_F(TreeFilerNode, BinaryItems) {
  // All 256 byte values, so that every byte value passes through the encoding.
  QByteArray bytes;
  for (int i = 0; i < 256; ++i)
    bytes += static_cast<char>(i);
  TTreeFilerNode node;
  // Written to item 1. Its text carries no "=", so the encoding adds no padding characters.
  node.SetBinary(bytes.constData(), static_cast<int>(bytes.size()), 1);
  EXPECT_FALSE(node.AsStrings()[1].text.contains(u'='));
  // With a null buffer GetBinary only returns the byte count, 256 here, so a caller can size the
  // buffer before a second call fills it.
  EXPECT_EQ(node.GetBinary(nullptr, 1), 256);
  QByteArray back(256, '\0');
  EXPECT_EQ(node.GetBinary(back.data(), 1), 256);
  EXPECT_EQ(back, bytes);
  node.SetAsBinary(QByteArray("ab"));
  // The two bytes of "ab" give three characters, again without padding.
  EXPECT_EQ(node.AsString(), u"YWI"_qs);
  EXPECT_EQ(node.AsBinary(), QByteArray("ab"));
  node.SetAsString(u"YWI*garbage"_qs);  // decoding stops at the first character outside the alphabet
  EXPECT_EQ(node.AsBinary(), QByteArray("ab"));
}

TEST_F(TreeFilerNode, WideAndUTF8AccessorsRefuseUTF8Mode) {
  const QString message = u"Cannot use Wide functions in UTF8 modus (use normal string functions)"_qs;
  TTreeFilerNode node;
  // In UTF-8 mode the three calls below throw with the same message, while AsWideString still
  // works and returns the plain text.
  node.SetAsString(u"x"_qs);
  EXPECT_EQ(NodeError([&] { node.SetAsWideString(u"x"_qs); }), message);
  EXPECT_EQ(NodeError([&] { node.AsUTF8String(); }), message);
  EXPECT_EQ(NodeError([&] { node.SetAsUTF8String(u"x"_qs); }), message);
  EXPECT_EQ(node.AsWideString(), u"x"_qs);

  // From here on the filer is in non-UTF-8 mode; TearDown switches it back.
  InitializeTreeFiler(false);
  const QString greek = u"\u03A9mega \u00E9"_qs;
  // SetAsWideString stores its text behind an "@Wide:" prefix, which AsWideString recognises and
  // decodes back to the Greek text.
  node.SetAsWideString(greek);
  EXPECT_TRUE(node.AsString().startsWith(u"@Wide:"_qs));
  EXPECT_EQ(node.AsWideString(), greek);
  // SetAsUTF8String stores the UTF-8 bytes one per character. é, two bytes, reads back from
  // AsString as the two characters Ã and ©, and AsUTF8String joins them again.
  node.SetAsUTF8String(u"\u00E9"_qs);
  EXPECT_EQ(node.AsString(), u"\u00C3\u00A9"_qs);
  EXPECT_EQ(node.AsUTF8String(), u"\u00E9"_qs);
  // The stored text is cut to 255 characters: 300 a's come back as 255.
  node.SetAsUTF8String(QString(300, u'a'));
  EXPECT_EQ(node.AsString().size(), 255);
}

TEST_F(TreeFilerNode, WriteWideStringChoosesItsForm) {
  TTreeFilerNode node;  // UTF-8 mode: WriteWideString does not test it
  // A text whose characters fit, like café, is stored as it is, while Ω gets the "@Wide:" form;
  // ReadWideString returns both unchanged.
  node.WriteWideString(u"Latin"_qs, u"caf\u00E9"_qs);
  node.WriteWideString(u"Greek"_qs, u"\u03A9"_qs);
  EXPECT_EQ(node.GetNodeByName(u"Latin"_qs)->AsString(), u"caf\u00E9"_qs);
  EXPECT_TRUE(node.GetNodeByName(u"Greek"_qs)->AsString().startsWith(u"@Wide:"_qs));
  EXPECT_EQ(node.ReadWideString(u"Greek"_qs, {}), u"\u03A9"_qs);
  EXPECT_EQ(node.ReadWideString(u"Latin"_qs, {}), u"caf\u00E9"_qs);
}

TEST_F(TreeFilerNode, NamesRefuseLineBreaksAndNul) {
  const QString message = u"Name contains invalid charactes"_qs;
  TTreeFilerNode node;
  // CR, LF and NUL are each refused by every call that sets or looks up a name. None of the failed
  // calls leaves a child behind, though GetNodeByName otherwise appends a missing name.
  for (const QString& bad : {u"a\rb"_qs, u"a\nb"_qs, QString::fromUtf16(u"a\0b", 3)}) {
    EXPECT_EQ(NodeError([&] { node.SetName(bad); }), message);
    EXPECT_EQ(NodeError([&] { node.AddUnChecked(bad); }), message);
    EXPECT_EQ(NodeError([&] { node.GetNodeByName(bad); }), message);
  }
  EXPECT_EQ(node.NodeCount(), 0);
  // Brackets, blanks and non-ASCII letters are allowed in a name.
  node.SetName(u"Any [name] \u00E9 \u03A9"_qs);
  EXPECT_EQ(node.Name(), u"Any [name] \u00E9 \u03A9"_qs);
}

TEST_F(TreeFilerNode, NodesMaxReadsIndexedNames) {
  TTreeFilerNode node;
  // -1 stands for no indexed child of that name.
  EXPECT_EQ(node.GetNodesMax(u"Task"_qs), -1);
  // Only names of the exact form Task[number] count. TaskX, the lower-case task[9], Task[x], the
  // empty Task[] and Tasks[7] are ignored, so the maximum is 4.
  for (const char16_t* name : {u"Task[0]", u"Task[4]", u"TaskX", u"task[9]", u"Task[x]", u"Task[]", u"Tasks[7]"})
    node.AddUnChecked(QString::fromUtf16(name));
  EXPECT_EQ(node.GetNodesMax(u"Task"_qs), 4);
  // A hexadecimal index with $ is read too: $A raises the maximum to 10.
  node.AddUnChecked(u"Task[$A]"_qs);
  EXPECT_EQ(node.GetNodesMax(u"Task"_qs), 10);
  // AddUnChecked with an index appends that index in brackets to the name.
  EXPECT_EQ(node.AddUnChecked(u"Item"_qs, 3)->Name(), u"Item[3]"_qs);
  // GetNodesExists finds Item[3] although it is asked for in lower case, while GetNodesMax above
  // matched case exactly.
  EXPECT_TRUE(node.GetNodesExists(u"item"_qs, 3));
  EXPECT_EQ(node.GetNodes(u"Item"_qs, 3), node.GetNodeByIndex(node.NodeCount() - 1));
  // Indexes outside 0 to NodeCount()-1 throw EListError.
  EXPECT_THROW(node.GetNodeByIndex(node.NodeCount()), EListError);
  EXPECT_THROW(node.GetNodeByIndex(-1), EListError);
}

TEST_F(TreeFilerNode, IndexedNodesAreTheOnesGetNodesFinds) {
  TTreeFilerNode node;
  // Of these, only Task[4], both Task[0] and Task[2000000000] are taken. Unlike $A in GetNodesMax,
  // the hexadecimal Task[$8] is skipped here, as are Task[07] with its leading zero and Task[-1].
  for (const char16_t* name : {u"Task[4]", u"Task[0]", u"TaskX", u"task[9]", u"Task[x]", u"Task[07]", u"Task[$8]",
                               u"Task[-1]", u"Task[2000000000]", u"Task[0]"})
    node.AddUnChecked(QString::fromUtf16(name));
  const int count = node.NodeCount();
  const std::vector<TTreeFilerNode*> nodes = node.GetIndexedNodes(u"Task"_qs);
  // The result is ordered by index (0, 4, 2000000000), not by position among the children, and has
  // one entry per index although Task[0] occurs twice.
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0], node.GetNodes(u"Task"_qs, 0)) << "of two children of one name the last, as GetNodes";
  EXPECT_EQ(nodes[1], node.GetNodes(u"Task"_qs, 4));
  EXPECT_EQ(nodes[2]->Name(), u"Task[2000000000]"_qs);
  EXPECT_EQ(node.NodeCount(), count) << "nothing is created for the gaps";
  EXPECT_TRUE(node.GetIndexedNodes(u"Other"_qs).empty());
}

// The same lookups on a short child list (searched in place) and on a long one (searched through its index).
class TreeFilerLookup : public ::testing::TestWithParam<int> {};

TEST_P(TreeFilerLookup, LastOfExactNameWinsAndExistenceIgnoresAsciiCase) {
  // filler children Fill[0], Fill[1] and so on come before the names under test, so the values 0,
  // 5 and 200 run the lookups on child lists of different lengths.
  const int filler = GetParam();
  TTreeFilerNode node;
  for (int i = 0; i < filler; ++i)
    node.AddUnChecked(u"Fill"_qs, i);
  TTreeFilerNode* first = node.AddUnChecked(u"Start"_qs);
  EXPECT_EQ(node.GetNodeByName(u"Start"_qs), first);
  // A second child of the same exact name takes over GetNodeByName: the last one added wins.
  TTreeFilerNode* second = node.AddUnChecked(u"Start"_qs);
  EXPECT_EQ(node.GetNodeByName(u"Start"_qs), second);
  EXPECT_TRUE(node.GetNodeExists(u"START"_qs));
  EXPECT_FALSE(node.GetNodeExists(u"Stop"_qs));

  // Renaming and removing children keep the lookups right.
  second->SetName(u"Stop"_qs);
  EXPECT_EQ(node.GetNodeByName(u"Start"_qs), first);
  EXPECT_TRUE(node.GetNodeExists(u"stop"_qs));
  // DeleteNode by name removes the remaining Start and returns true; a second call finds none and
  // returns false.
  EXPECT_TRUE(node.DeleteNode(u"Start"_qs));
  EXPECT_FALSE(node.GetNodeExists(u"start"_qs));
  EXPECT_FALSE(node.DeleteNode(u"Start"_qs));
  // Extract detaches the child and hands over ownership in a unique_ptr. Its Parent is cleared,
  // and the parent's count falls back to the filler children.
  std::unique_ptr<TTreeFilerNode> stop = second->Extract();
  EXPECT_EQ(stop->Parent(), nullptr);
  EXPECT_FALSE(node.GetNodeExists(u"Stop"_qs));
  EXPECT_EQ(node.NodeCount(), filler);

  // Fetching a missing name appends it; appended children are found at once.
  const int before = node.NodeCount();
  TTreeFilerNode* created = node.GetNodeByName(u"Created"_qs);
  EXPECT_EQ(node.NodeCount(), before + 1);
  EXPECT_EQ(created->Parent(), &node);
  EXPECT_EQ(node.GetNodeByName(u"Created"_qs), created);
  EXPECT_TRUE(node.GetNodeExists(u"cREATED"_qs));

  // Lower-casing is ASCII only.
  node.AddUnChecked(u"\u00C4rger"_qs);
  EXPECT_TRUE(node.GetNodeExists(u"\u00C4RGER"_qs));
  EXPECT_FALSE(node.GetNodeExists(u"\u00E4rger"_qs));
  // The last filler child is still found by GetNodes and still sets GetNodesMax after the renames
  // and deletions above.
  if (filler > 0) {
    EXPECT_EQ(node.GetNodes(u"Fill"_qs, filler - 1)->Name(), QStringLiteral("Fill[%1]").arg(filler - 1));
    EXPECT_EQ(node.GetNodesMax(u"Fill"_qs), filler - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TreeFilerLookup, ::testing::Values(0, 5, 200));

TEST_F(TreeFilerNode, ReadOfOtherCaseReturnsDefaultAndAddsEmptyChild) {
  TTreeFilerNode node;
  node.WriteInteger(u"a"_qs, 5);
  EXPECT_TRUE(node.GetNodeExists(u"A"_qs));
  // Reading "A" when only "a" exists returns the default and appends an empty child named "A".
  // GetNodeExists matched regardless of case, but the value lookup wants the exact name, and the
  // later read of "a" still finds 5.
  EXPECT_EQ(node.ReadInteger(u"A"_qs, 7), 7);
  EXPECT_EQ(node.NodeCount(), 2);
  EXPECT_EQ(node.GetNodeByIndex(1)->Name(), u"A"_qs);
  EXPECT_TRUE(node.GetNodeByIndex(1)->IsEmpty());
  EXPECT_TRUE(node.GetNodeExists(u"A"_qs));
  EXPECT_EQ(node.ReadInteger(u"a"_qs, 7), 5);
  // Without any child of that name in any case, nothing is added.
  EXPECT_EQ(node.ReadString(u"Missing"_qs, u"d"_qs), u"d"_qs);
  EXPECT_EQ(node.NodeCount(), 2);
}

TEST_F(TreeFilerNode, ReadsAndWrites) {
  TTreeFilerNode node;
  // The third argument of WriteString is a comment that ReadComment returns. An empty name writes
  // the node's own value, and the last argument selects the item index.
  node.WriteString(u"Name"_qs, u"Alpha"_qs, u"the name"_qs);
  node.WriteInteger(u"Count"_qs, 3);
  node.WriteInt64(u"Big"_qs, 1LL << 40);
  node.WriteBool(u"Flag"_qs, true);
  node.WriteDouble(u"Start"_qs, 45000.25);
  node.WriteString({}, u"own"_qs);
  node.WriteString(u"List"_qs, u"second"_qs, {}, 1);
  EXPECT_EQ(node.ReadString(u"Name"_qs, {}), u"Alpha"_qs);
  EXPECT_EQ(node.ReadComment(u"Name"_qs), u"the name"_qs);
  EXPECT_EQ(node.ReadComment(u"Nothing"_qs), QString());
  EXPECT_EQ(node.ReadInteger(u"Count"_qs, 0), 3);
  EXPECT_EQ(node.ReadInt64(u"Big"_qs, 0), 1LL << 40);
  EXPECT_EQ(node.ReadInt64(u"NoBig"_qs, 1LL << 50), 1LL << 50);
  EXPECT_TRUE(node.ReadBool(u"Flag"_qs, false));
  EXPECT_DOUBLE_EQ(node.ReadDouble(u"Start"_qs, 0), 45000.25);
  EXPECT_EQ(node.ReadString({}, {}), u"own"_qs);
  // Item 0 of List has no value, because the write went to item 1, so the default comes back for
  // index 0.
  EXPECT_EQ(node.ReadString(u"List"_qs, u"none"_qs), u"none"_qs);
  EXPECT_EQ(node.ReadString(u"List"_qs, u"none"_qs, 1), u"second"_qs);
  // An index of 2^32 does not fit, and the read throws ERangeError; so does a write with a
  // negative index.
  EXPECT_THROW(node.ReadInt64(u"Big"_qs, 0, 1LL << 32), ERangeError);
  EXPECT_THROW(node.WriteInt64(u"Big"_qs, 0, {}, -(1LL << 32)), ERangeError);

  node.WriteString(u"Name"_qs, u"Beta"_qs);  // an empty comment clears the comment
  EXPECT_EQ(node.ReadComment(u"Name"_qs), QString());
}

TEST_F(TreeFilerNode, StoreDefaultsWritesTheDefaultAtItsIndex) {
  TTreeFilerNode node;
  // With StoreDefaults on, each read of a missing value writes the default into the tree in the
  // form its setter writes (640, False, 1.5), and the new child carries the flag too.
  node.SetStoreDefaults(true);
  EXPECT_EQ(node.ReadInteger(u"Width"_qs, 640), 640);
  EXPECT_EQ(node.GetNodeByName(u"Width"_qs)->AsString(), u"640"_qs);
  EXPECT_TRUE(node.GetNodeByName(u"Width"_qs)->StoreDefaults());
  EXPECT_FALSE(node.ReadBool(u"Debug"_qs, false));
  EXPECT_EQ(node.GetNodeByName(u"Debug"_qs)->AsString(), u"False"_qs);
  EXPECT_DOUBLE_EQ(node.ReadDouble(u"Scale"_qs, 1.5), 1.5);
  EXPECT_EQ(node.GetNodeByName(u"Scale"_qs)->AsString(), u"1.5"_qs);

  // A missing later item does not overwrite item 0.
  node.WriteString(u"Rates"_qs, u"first"_qs);
  // Reading item 2 stores the default at item 2 only; item 0 keeps "first".
  EXPECT_EQ(node.ReadString(u"Rates"_qs, u"def"_qs, 2), u"def"_qs);
  TTreeFilerNode* rates = node.GetNodeByName(u"Rates"_qs);
  EXPECT_EQ(rates->GetAsStringItem(0), u"first"_qs);
  EXPECT_EQ(rates->GetAsStringItem(2), u"def"_qs);

  // Without the flag, a read of a missing name adds nothing.
  TTreeFilerNode plain;
  EXPECT_EQ(plain.ReadInteger(u"Width"_qs, 640), 640);
  EXPECT_EQ(plain.NodeCount(), 0);
}

TEST_F(TreeFilerNode, WriteStringsLeavesLaterItems) {
  TTreeFilerNode node;
  // WriteStrings writes from item 0 and keeps the items past the new list's end, so {x} written
  // over {a, b, c} reads as x, b, c.
  node.WriteStrings(u"Lines"_qs, {u"a"_qs, u"b"_qs, u"c"_qs});
  node.WriteStrings(u"Lines"_qs, {u"x"_qs});
  QStringList read;
  node.ReadStrings(u"Lines"_qs, read);
  EXPECT_EQ(read, QStringList({u"x"_qs, u"b"_qs, u"c"_qs}));
  // ReadStrings empties the list when the name has no items, and creates the child.
  node.ReadStrings(u"Other"_qs, read);
  EXPECT_TRUE(read.isEmpty());
  EXPECT_TRUE(node.GetNodeExists(u"Other"_qs));  // created by the read
}

TEST_F(TreeFilerNode, RemoveEmptyChildsKeepsChildWhoseChildrenWentAway) {
  // Empty has no value or children and goes. Holder stays, though its only child is empty and
  // removed. Kept has a value. Deep stays through Mid, whose empty child Gone goes while Leaf
  // stays.
  TTreeFilerNode root;
  root.GetNodeByName(u"Empty"_qs);
  root.GetNodeByName(u"Holder"_qs)->GetNodeByName(u"EmptyGrandchild"_qs);
  root.WriteString(u"Kept"_qs, u"v"_qs);
  TTreeFilerNode* deep = root.GetNodeByName(u"Deep"_qs)->GetNodeByName(u"Mid"_qs);
  deep->WriteString(u"Leaf"_qs, u"v"_qs);
  deep->GetNodeByName(u"Gone"_qs);
  root.RemoveEmptyChilds();
  // Three children remain, in their order: Holder, Kept and Deep, with Empty gone from the front.
  ASSERT_EQ(root.NodeCount(), 3);
  EXPECT_EQ(root.GetNodeByIndex(0)->Name(), u"Holder"_qs);
  EXPECT_EQ(root.GetNodeByIndex(0)->NodeCount(), 0);
  EXPECT_EQ(root.GetNodeByIndex(1)->Name(), u"Kept"_qs);
  EXPECT_EQ(deep->NodeCount(), 1);
}

TEST_F(TreeFilerNode, DeleteRemoveAndExtract) {
  TTreeFilerNode root;
  root.AddUnChecked(u"A"_qs);
  root.AddUnChecked(u"B"_qs);
  TTreeFilerNode* a2 = root.AddUnChecked(u"A"_qs);
  // Deleting by name removes the last child of that exact name, a2, leaving A and B.
  EXPECT_TRUE(root.DeleteNode(u"A"_qs));  // the last A
  EXPECT_EQ(root.NodeCount(), 2);
  EXPECT_NE(root.GetNodeByIndex(1), a2);
  // Names are matched case-sensitively here, and indexes out of range return false rather than
  // throwing, unlike GetNodeByIndex.
  EXPECT_FALSE(root.DeleteNode(u"a"_qs));
  EXPECT_FALSE(root.DeleteNode(2));
  EXPECT_FALSE(root.DeleteNode(-1));
  EXPECT_TRUE(root.DeleteNode(0));
  // Remove called on a child takes it out of its parent.
  root.GetNodeByIndex(0)->Remove();
  EXPECT_EQ(root.NodeCount(), 0);
  root.Remove();  // no parent: nothing happens
  // Extract of a node without a parent yields nullptr.
  EXPECT_EQ(root.Extract(), nullptr);
  TTreeFilerNode* child = root.AddUnChecked(u"C"_qs);
  // RemoveChilds deletes the child, so child dangles afterwards; it appears only in the cast that
  // keeps it from counting as unused.
  root.RemoveChilds();
  EXPECT_EQ(root.NodeCount(), 0);
  (void)child;
}

TEST_F(TreeFilerNode, ReplaceTakesOverAndFreesTheOtherNode) {
  TTreeFilerNode root;
  TTreeFilerNode* target = root.AddUnChecked(u"Target"_qs);
  target->AddUnChecked(u"OldChild"_qs);
  TTreeFilerNode* source = root.AddUnChecked(u"Source"_qs);
  source->SetAsString(u"v"_qs);
  source->SetComment(u"c"_qs);
  source->Attributes().Add(u"k=v"_qs);
  source->SetStoreDefaults(true);
  source->AddUnChecked(u"NewChild"_qs)->AddUnChecked(u"Grand"_qs);
  // Replace gives target the source's name, value, comment, attributes, StoreDefaults flag and
  // children, and drops target's own OldChild. It deletes the source node from root and sets the
  // caller's pointer to null, while target keeps its place in root.
  target->Replace(source);
  EXPECT_EQ(source, nullptr);
  ASSERT_EQ(root.NodeCount(), 1);
  EXPECT_EQ(root.GetNodeByIndex(0), target);
  EXPECT_EQ(target->Name(), u"Source"_qs);
  EXPECT_EQ(target->AsString(), u"v"_qs);
  EXPECT_EQ(target->Comment(), u"c"_qs);
  EXPECT_EQ(target->Attributes().Count(), 1);
  EXPECT_TRUE(target->StoreDefaults());
  ASSERT_EQ(target->NodeCount(), 1);
  EXPECT_EQ(target->GetNodeByIndex(0)->Parent(), target);
  // The name lookup of root now finds target under its new name.
  EXPECT_EQ(root.GetNodeByName(u"Source"_qs), target);

  // A child taken over by its own parent, a free node by its owner, and no change for an ancestor.
  TTreeFilerNode* child = target->GetNodeByIndex(0);
  // Replaced by its own child, target takes NewChild's name and its child Grand.
  target->Replace(child);
  EXPECT_EQ(target->Name(), u"NewChild"_qs);
  EXPECT_EQ(target->GetNodeByIndex(0)->Name(), u"Grand"_qs);
  auto free = std::make_unique<TTreeFilerNode>();
  free->SetName(u"Free"_qs);
  // A node outside any tree is passed as a unique_ptr, which Replace empties.
  target->Replace(free);
  EXPECT_EQ(free, nullptr);
  EXPECT_EQ(target->Name(), u"Free"_qs);
  TTreeFilerNode* ancestor = &root;
  // Replacing a node with its ancestor changes nothing: the pointer is left as it was, and root
  // keeps one child.
  target->Replace(ancestor);
  EXPECT_EQ(ancestor, &root);
  EXPECT_EQ(root.NodeCount(), 1);
}

TEST_F(TreeFilerNode, AssignToCopiesEverythingAndCopyToOnlyChildren) {
  TTreeFilerNode source;
  source.SetName(u"Src"_qs);
  source.SetComment(u"note"_qs);
  source.SetAsStringItem(1, u"b"_qs);
  source.Attributes().Add(u"k=v"_qs);
  source.WriteString(u"Child"_qs, u"c"_qs, u"cc"_qs);
  source.GetNodeByName(u"Child"_qs)->WriteString(u"Grand"_qs, u"g"_qs);

  TTreeFilerNode dest;
  // dest has StoreDefaults on and a child Old beforehand.
  dest.SetStoreDefaults(true);
  dest.AddUnChecked(u"Old"_qs);
  // AssignTo copies name, comment, items, attributes and children deeply and drops Old; item 0
  // stays without value, as in the source. The copied children and grandchildren carry dest's
  // StoreDefaults flag.
  source.AssignTo(dest);
  EXPECT_EQ(dest.Name(), u"Src"_qs);
  EXPECT_EQ(dest.Comment(), u"note"_qs);
  EXPECT_EQ(dest.ValueCount(), 2);
  EXPECT_FALSE(dest.ItemExists(0));
  EXPECT_EQ(dest.Attributes().Text(), u"k=v\r\n"_qs);
  ASSERT_EQ(dest.NodeCount(), 1);
  TTreeFilerNode* child = dest.GetNodeByIndex(0);
  EXPECT_EQ(child->ReadComment({}), u"cc"_qs);
  EXPECT_TRUE(child->StoreDefaults());
  EXPECT_TRUE(child->GetNodeByIndex(0)->StoreDefaults());
  EXPECT_EQ(child->ReadString(u"Grand"_qs, {}), u"g"_qs);
  EXPECT_EQ(source.GetNodeByName(u"Child"_qs)->NodeCount(), 1);  // a copy, not a move

  TTreeFilerNode other;
  other.SetName(u"Keep"_qs);
  other.SetAsString(u"own"_qs);
  other.AddUnChecked(u"Old"_qs);
  // CopyTo replaces only the children: other keeps its name and value but loses Old.
  source.CopyTo(other);
  EXPECT_EQ(other.Name(), u"Keep"_qs);
  EXPECT_EQ(other.AsString(), u"own"_qs);
  ASSERT_EQ(other.NodeCount(), 1);
  EXPECT_EQ(other.GetNodeByIndex(0)->Name(), u"Child"_qs);
  TTreeFilerNode viaFiler;
  // ReadFromFiler and WriteToFiler copy the children in the two directions, each giving one child
  // here.
  viaFiler.ReadFromFiler(source);
  EXPECT_EQ(viaFiler.NodeCount(), 1);
  TTreeFilerNode written;
  source.WriteToFiler(written);
  EXPECT_EQ(written.NodeCount(), 1);

  // Copying into its own child copies the children as they were.
  source.CopyTo(*source.GetNodeByName(u"Child"_qs));
  EXPECT_EQ(source.GetNodeByName(u"Child"_qs)->NodeCount(), 1);
  // AssignTo into the child renames it Src, so it is found under that name, and its first child is
  // a copy of Child.
  source.AssignTo(*source.GetNodeByName(u"Child"_qs));
  EXPECT_EQ(source.GetNodeByName(u"Src"_qs)->GetNodeByIndex(0)->Name(), u"Child"_qs);

  QStringList lines;
  // AssignTo into a QStringList gives the same lines as SaveToXML.
  source.AssignTo(lines);
  QStringList saved;
  source.SaveToXML(saved);
  EXPECT_EQ(lines, saved);
}

TEST(TreeFilerNames, AddChildFillsANewElementAsWritesByNameDo) {
  // AddChild(list, i) adds a child named by entry i of the list.
  static const TTreeFilerNames names{u"ID", u"Description", u"Price"};
  static const TTreeFilerNames other{u"Price", u"Note"};
  TTreeFilerNode byName, byList, second;
  for (TTreeFilerNode* root : {&byName, &byList, &second})
    root->SetName(u"Root"_qs);
  // byName builds the tree by name and byList builds the same tree through the two lists; the
  // saved XML of both must match line for line.
  byName.WriteString(u"ID"_qs, u"$1"_qs);
  byName.WriteString(u"Description"_qs, u"a <b>"_qs);
  byName.WriteDouble(u"Price"_qs, 12.5);
  byName.WriteString(u"Note"_qs, u"n"_qs);
  // Two trees and two lists in turn: each tree keeps the names of the list it was last asked for.
  byList.AddChild(names, 0)->SetAsStringItem(0, u"$1"_qs);
  // second uses other between calls on byList, to show that each tree keeps its own record of the
  // last list. Note, entry 1 of other, gets x.
  second.AddChild(other, 1)->SetAsStringItem(0, u"x"_qs);
  byList.AddChild(names, 1)->SetAsStringItem(0, u"a <b>"_qs);
  byList.AddChild(names, 2)->SetAsDoubleItem(0, 12.5);
  byList.AddChild(other, 1)->SetAsStringItem(0, u"n"_qs);
  QStringList a, b;
  byName.SaveToXML(a);
  byList.SaveToXML(b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(second.ReadString(u"Note"_qs, {}), u"x"_qs);
  // AddChild appends even when ID exists: there are five children now, and a read by name returns
  // the newest.
  byList.AddChild(names, 0)->SetAsStringItem(0, u"$2"_qs);
  EXPECT_EQ(byList.NodeCount(), 5) << "added, as AddUnChecked adds";
  EXPECT_EQ(byList.ReadString(u"ID"_qs, {}), u"$2"_qs) << "the last of a name is the one read";
}

TEST(TreeFilerItems, BooleanTexts) {
  struct Case {
    const char16_t* text;
    bool value;
  };
  // Only "", "0" and ASCII "no" or "false" in any case count as false. "nö" and "FALſE" (with the
  // long s U+017F) are true, so no Unicode case folding applies, and "false " with a trailing
  // blank is true as well.
  const Case cases[] = {{u"", false},     {u"0", false},     {u"no", false},   {u"NO", false},
                        {u"False", false}, {u"fAlSe", false}, {u"1", true},     {u"True", true},
                        {u"yes", true},   {u"nö", true},      {u"FAL\u017FE", true}, {u"false ", true}};
  for (const Case& c : cases) {
    TTreeFilerNode node;
    node.SetAsString(QString::fromUtf16(c.text));
    EXPECT_EQ(node.GetAsBooleanItem(0), c.value) << QString::fromUtf16(c.text).toStdString();
  }
}

namespace {

// Adds `count` children "Item[i]" with a value each after the own children of the nodes it was given, made in
// batches of three; made - count of them are really made (a source that miscounts).
class ItemSource : public TTreeFilerChildSource {
public:
  // One entry per node the source adds to. node is matched by address, count is what Count
  // reports, and made is how many children Make really produces.
  struct Added {
    const TTreeFilerNode* node;
    int count, made;
  };
  std::vector<Added> added;

  // Returns the count of the first entry for node, or 0 for a node without an entry.
  int Count(const TTreeFilerNode& node) const override {
    for (const Added& a : added)
      if (a.node == &node)
        return a.count;
    return 0;
  }
  // Calls write once per batch of up to three children named Item[i]; for made 7 the batches hold
  // indexes 0-2, 3-5 and 6. Each batch is a fresh local node, destroyed after its write call.
  void Make(const TTreeFilerNode& node, const std::function<void(const TTreeFilerNode& batch)>& write) const override {
    for (const Added& a : added)
      if (a.node == &node)
        for (int start = 0; start < a.made; start += 3) {
          TTreeFilerNode batch;
          for (int i = start; i < std::min(a.made, start + 3); ++i)
            Fill(*batch.AddUnChecked(QStringLiteral("Item"), i), i);
          write(batch);
        }
  }
  // Even indexes get an empty value, and odd ones a text with blanks at both ends and a line
  // break. Each item also gets a child Name holding the index in angle brackets, so the compared
  // saves cover empty values, edge blanks, line breaks and markup characters.
  static void Fill(TTreeFilerNode& item, int i) {
    item.SetAsString(i % 2 ? QStringLiteral(" line\r\nbreak ") : QString());
    item.WriteString(QStringLiteral("Name"), QStringLiteral("<%1>").arg(i));
  }
};

// Both forms of a tree.
std::pair<QByteArray, QByteArray> Saved(const TTreeFilerNode& root, const TTreeFilerChildSource* source,
                                        bool& xmlSaved, bool& binarySaved) {
  // Writes both forms into memory buffers. The success of each save is reported through xmlSaved
  // and binarySaved, so callers can check it apart from the bytes.
  QBuffer xml, binary;
  xml.open(QIODevice::WriteOnly);
  binary.open(QIODevice::WriteOnly);
  xmlSaved = root.SaveToXML(xml, source);
  binarySaved = root.SaveToBinary(binary, nullptr, source);
  return {xml.data(), binary.data()};
}

}  // namespace

// The children of a source follow a node's own children in both forms, as if the tree held them; a node with
// none of its own and added ones is written as a node with children. A source that makes more or fewer children
// than it counts fails the save.
TEST_F(TreeFilerNode, ChildrenOfASourceAreWrittenAsTheTreeThatHoldsThem) {
  // build gives whole and partial the same own content in the same order: Own has a child First
  // and Empty has none before any items are added.
  const auto build = [](TTreeFilerNode& root, TTreeFilerNode*& own, TTreeFilerNode*& empty) {
    root.WriteString(QStringLiteral("Before"), QStringLiteral("1"));
    own = root.GetNodeByName(QStringLiteral("Own"));
    own->WriteString(QStringLiteral("First"), QStringLiteral("x"));
    empty = root.GetNodeByName(QStringLiteral("Empty"));
    root.WriteString(QStringLiteral("After"), QStringLiteral("2"));
  };
  TTreeFilerNode whole, partial;
  TTreeFilerNode *wholeOwn, *wholeEmpty, *own, *empty;
  build(whole, wholeOwn, wholeEmpty);
  build(partial, own, empty);
  // whole holds the items itself, seven under Own after First and two under Empty, filled exactly
  // as the source fills them.
  for (int i = 0; i < 7; ++i)
    ItemSource::Fill(*wholeOwn->AddUnChecked(QStringLiteral("Item"), i), i);
  for (int i = 0; i < 2; ++i)
    ItemSource::Fill(*wholeEmpty->AddUnChecked(QStringLiteral("Item"), i), i);

  bool xmlSaved = false, binarySaved = false;
  const auto expected = Saved(whole, nullptr, xmlSaved, binarySaved);
  ASSERT_TRUE(xmlSaved && binarySaved);
  ItemSource source;
  source.added = {{own, 7, 7}, {empty, 2, 2}};
  // partial with the source must save to the same bytes in both forms, and both saves must
  // succeed.
  EXPECT_EQ(Saved(partial, &source, xmlSaved, binarySaved), expected);
  EXPECT_TRUE(xmlSaved && binarySaved);

  // made 1 and made 8 against a count of 7: producing fewer or more children than counted fails
  // both saves.
  for (const int made : {1, 8}) {
    source.added = {{own, 7, made}};
    Saved(partial, &source, xmlSaved, binarySaved);
    EXPECT_FALSE(xmlSaved) << made;
    EXPECT_FALSE(binarySaved) << made;
  }
}
