/*
 * Tests the XML form of the tree filer: trees of TTreeFilerNode are built, saved with SaveToXML to
 * a buffer, a file or a string list, and loaded back with LoadFromXML. The results are compared
 * with fixed sample files, with the tree they came from, or, for documents that must fail, with an
 * expected reason and line. The filer keeps a global mode set by InitializeTreeFiler (true for
 * UTF-8, false for eight-bit output), which the fixtures reset around each test. Later tests drive
 * the lower layers directly: the piece writer, TXMLTokenizer, TXMLNode, name and comment escaping,
 * IsXMLFile and XMLNodeLines.
 */
#include "treefile/TreeFiler.h"
#include "treefile/TreeFilerXML.h"

#include "support/FailingDevice.h"
#include "support/TableRows.h"
#include "support/TestData.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Fixture for most tests; the temporary folder gives each test its own place for files.
class TreeFilerXML : public ::testing::Test {
protected:
  // Both hooks restore UTF-8 mode, because tests such as EightBitModeWritesLatin1 and the
  // piece-writer loop switch the global mode and it would otherwise carry into the next test.
  void SetUp() override { InitializeTreeFiler(true); }
  void TearDown() override { InitializeTreeFiler(true); }
  // QTemporaryDir removes its folder and its contents when destroyed, so files written by one test
  // do not reach another.
  QTemporaryDir fDir;
};

// An empty array stands both for a file that cannot be opened and for an empty file; callers that
// need content assert that it is not empty first.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE is allowed here only because the helper returns void; on failure it records a fatal
// failure and leaves this helper, not the calling test.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A stream that cannot be read again, as a pipe.
class Pipe : public QIODevice {
public:
  // Opens itself read-only on construction, so a test can hand it straight to a loader; the bytes
  // are moved in and consumed from fAt onward.
  explicit Pipe(QByteArray bytes) : fBytes(std::move(bytes)) { open(QIODevice::ReadOnly); }
  // A sequential device cannot seek, so a reader of it gets one forward pass; the tests check that
  // results match those from a QBuffer.
  bool isSequential() const override { return true; }

protected:
  // Hands out at most size bytes from the current offset: with 10 bytes and requests of 4 it
  // returns 4, 4, 2 and then 0, and the 0 tells the reader nothing more will come.
  qint64 readData(char* data, qint64 size) override {
    const qint64 count = std::min(size, fBytes.size() - fAt);
    std::memcpy(data, fBytes.constData() + fAt, static_cast<size_t>(count));
    fAt += count;
    return count;
  }
  // Writing is refused with -1, the QIODevice error result, since the device is opened read-only.
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QByteArray fBytes;
  // Offset of the next byte to hand out; it only grows, which is why the stream cannot be read a
  // second time.
  qint64 fAt = 0;
};

// EXPECT_TRUE rather than ASSERT lets the helper return a value; a failed save still yields
// whatever bytes reached the buffer, so the following comparison shows the difference.
QByteArray SaveXML(const TTreeFilerNode& node) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(node.SaveToXML(buffer));
  return buffer.data();
}

// The bytes come by value because QBuffer needs a pointer to a modifiable array; strict goes
// through to LoadFromXML, whose result is returned as it is.
bool LoadXML(TTreeFilerNode& node, QByteArray bytes, bool strict = false) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return node.LoadFromXML(buffer, strict);
}

// The tree of the sample file: every rule of the writer once.
void BuildSample(TTreeFilerNode& root) {
  // The version sits directly on the root, so the root ends up with two children, Version and
  // Project, as SampleReadsBack checks.
  root.WriteString(u"Version"_qs, u"1.2"_qs);
  // The index 0 shows in the file: read back, the node carries a Name attribute of "Project[0]"
  // and is found again with GetNodes("Project", 0).
  TTreeFilerNode* p = root.AddUnChecked(u"Project"_qs, 0);
  // The comment holds a CR LF pair and a non-ASCII letter; it reads back with the pair as a single
  // CR.
  p->SetComment(u"Main project \u00E9\r\nsecond line"_qs);
  p->WriteString(u"Name"_qs, u"Alpha"_qs);
  // Blanks after a line break, an empty line and a trailing blank; read back, this node carries
  // xml:space="preserve" and the blanks survive.
  p->WriteString(u"Notes"_qs, u"line1\r\n  indented\r\n\r\nlast "_qs);
  // Every character XML reserves, plus text that already looks like an entity and a tag, must come
  // back as typed instead of being interpreted.
  p->WriteString(u"Markup"_qs, u"a < b & c > \"d\" &lt; <br/>"_qs);
  // GetNodeByName adds the child when it is not there, which the final count of 13 children in
  // SampleReadsBack bears out.
  TTreeFilerNode* rates = p->GetNodeByName(u"Rates"_qs);
  // Items 0, 2 and 3 are set and item 1 is not, so the node has four value slots with a gap: after
  // reading, ValueCount is 4 and ItemExists(1) is false.
  rates->SetAsStringItem(0, QString());
  rates->SetAsStringItem(2, u"x"_qs);
  rates->SetAsStringItem(3, u" y"_qs);
  // An empty string still counts as a value: the read node has item 0 and an EmptyLine attribute
  // of "1".
  p->WriteString(u"Empty"_qs, QString());
  p->WriteString(u"Blank"_qs, u" "_qs);
  // A node with both a value and a child, which the writer must put into one element.
  TTreeFilerNode* mixed = p->GetNodeByName(u"Mixed"_qs);
  mixed->SetAsString(u"head "_qs);
  mixed->WriteInteger(u"Sub"_qs, 1);
  // VALUE and NODE are the element names the format itself uses, so these check that a child with
  // such a name is not taken for a value item or an unnamed node.
  p->WriteString(u"VALUE"_qs, u"not an item"_qs);
  p->WriteString(u"NODE"_qs, u"named NODE"_qs);
  // The name holds a blank, a percent sign and a letter outside Latin-1, none of which an element
  // name can hold as typed, and the value holds a character outside the basic plane.
  p->WriteString(u"Proj \u03A9 100%"_qs, u"\u00FCber \u03A9 \U0001F600"_qs);
  // A node without a name; read back it is child 10 of Project, after Name, Notes, Markup, Rates,
  // Empty, Blank, Mixed, VALUE, NODE and the escaped name.
  p->AddUnChecked(QString())->SetAsString(u"unnamed"_qs);
  // A name that starts with a digit cannot be an XML element name, so the writer has to write it
  // in another form.
  p->WriteString(u"1st"_qs, u"digit"_qs);
  // Leaves a child with no value and no children; counting it, Project has 13 children.
  p->GetNodeByName(u"Nothing"_qs);
}

TTreeFilerNode* Child(TTreeFilerNode* node, int index) {
  return node->GetNodeByIndex(index);
}

}  // namespace

// Three output channels are checked against the same bytes: a QBuffer, a file saved without
// backup, and a string list.
TEST_F(TreeFilerXML, WriterProducesTheSampleText) {
  TTreeFilerNode root;
  BuildSample(root);
  const QByteArray expected = ReadFile(TestDataPath(u"treefile/sample.xml"_qs));
  // Stops the test when the data file cannot be read, which ReadFile reports as empty and which
  // would make the comparisons meaningless.
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(SaveXML(root), expected);

  const QString file = fDir.filePath(u"sample.xml"_qs);
  // The second argument is the backup flag, as BackupKeepsTheFirstVersion shows; false keeps the
  // folder to this one file.
  ASSERT_TRUE(root.SaveToXML(file, false));
  EXPECT_EQ(ReadFile(file), expected);

  QStringList lines;
  ASSERT_TRUE(root.SaveToXML(lines));
  // The list holds two entries: the declaration, and the rest of the document in one string with
  // its CR LF pairs inside.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], u"<?xml version=\"1.0\" encoding=\"utf-8\"?>"_qs);
  // Joining the two entries with CR LF and appending a final CR LF rebuilds the file exactly;
  // toLatin1 works because each character of the list stands for one byte of the UTF-8 text.
  EXPECT_EQ((lines.join(u"\r\n"_qs) + u"\r\n"_qs).toLatin1(), expected);
}

// A node through the piece writer: a node without value that has children as its start tag, its children and its
// end tag, any other whole.
void WritePieces(TTreeFilerXMLWriter& Writer, const TTreeFilerNode& Node, int Level, QByteArray& Text) {
  // A node is written whole when it has a value or no children; otherwise Start and End enclose
  // the recursive writes of its children, one Level deeper. Taking the pending text whenever more
  // than 100 bytes wait checks that pieces taken at any point join to the full text.
  if (Node.HasValue() || Node.NodeCount() == 0) {
    Writer.Node(Node, Level);
  } else {
    Writer.Start(Node, Level);
    for (int i = 0; i < Node.NodeCount(); ++i)
      WritePieces(Writer, *Node.GetNodeByIndex(i), Level + 1, Text);
    // The end tag comes only after every child has been written, so the pieces stay in document
    // order.
    Writer.End(Node, Level);
  }
  // Taken now and then, as a long text is.
  if (Writer.Size() > 100)
    Writer.TakeText(Text);
}

TEST_F(TreeFilerXML, PieceWriterWritesTheTextOfTheWholeTree) {
  // Both modes run, because the piece writer must agree with SaveXML in each; the global mode
  // changed here is restored by the fixture's TearDown.
  for (const bool utf8 : {true, false}) {
    InitializeTreeFiler(utf8);
    TTreeFilerNode root;
    BuildSample(root);
    TTreeFilerXMLWriter writer;
    QByteArray text;
    WritePieces(writer, root, 0, text);
    // A last take collects what stayed below the 100-byte threshold; Size must be 0 afterwards, so
    // taking empties the writer.
    writer.TakeText(text);
    // SaveXML runs under the same mode, so the expected text differs between the two passes.
    EXPECT_EQ(text, SaveXML(root)) << "UTF-8: " << utf8;
    EXPECT_EQ(writer.Size(), 0u);
  }
}

TEST_F(TreeFilerXML, SampleReadsBack) {
  TTreeFilerNode root;
  // false selects non-strict reading, which interprets the Name, Comment, Value and DataType
  // attributes and the VALUE elements instead of keeping them as plain elements.
  ASSERT_TRUE(root.LoadFromXML(TestDataPath(u"treefile/sample.xml"_qs), false));
  // The root element of the sample carries no name, so the root node's name comes back empty.
  EXPECT_EQ(root.Name(), QString());
  EXPECT_EQ(root.ReadString(u"Version"_qs, {}), u"1.2"_qs);
  TTreeFilerNode* p = root.GetNodes(u"Project"_qs, 0);
  EXPECT_EQ(root.NodeCount(), 2);
  // The CR LF written in the comment reads back as a single CR.
  EXPECT_EQ(p->Comment(), u"Main project \u00E9\rsecond line"_qs);
  // Reading keeps the Name attribute in Attributes, next to the node's own name.
  EXPECT_EQ(p->Attributes().Values(u"Name"_qs), u"Project[0]"_qs);
  EXPECT_EQ(p->ReadString(u"Name"_qs, {}), u"Alpha"_qs);
  EXPECT_EQ(p->ReadString(u"Notes"_qs, {}), u"line1\r\n  indented\r\n\r\nlast "_qs);
  // The xml:space marker the writer added also stays among the read attributes.
  EXPECT_EQ(p->GetNodeByName(u"Notes"_qs)->Attributes().Values(u"xml:space"_qs), u"preserve"_qs);
  EXPECT_EQ(p->ReadString(u"Markup"_qs, {}), u"a < b & c > \"d\" &lt; <br/>"_qs);
  TTreeFilerNode* rates = p->GetNodeByName(u"Rates"_qs);
  // Four slots with the second absent, as BuildSample set them; the reader keeps the gap instead
  // of closing it.
  ASSERT_EQ(rates->ValueCount(), 4);
  EXPECT_TRUE(rates->ItemExists(0));
  EXPECT_EQ(rates->GetAsStringItem(0), QString());
  EXPECT_FALSE(rates->ItemExists(1));
  EXPECT_EQ(rates->GetAsStringItem(2), u"x"_qs);
  EXPECT_EQ(rates->GetAsStringItem(3), u" y"_qs);
  // Value items must not turn into child nodes.
  EXPECT_EQ(rates->NodeCount(), 0);
  TTreeFilerNode* empty = p->GetNodeByName(u"Empty"_qs);
  EXPECT_TRUE(empty->ItemExists(0));
  EXPECT_EQ(empty->Attributes().Values(u"EmptyLine"_qs), u"1"_qs);
  EXPECT_EQ(p->ReadString(u"Blank"_qs, {}), u" "_qs);
  TTreeFilerNode* mixed = p->GetNodeByName(u"Mixed"_qs);
  // The trailing blank of a value that is followed by a child element is kept.
  EXPECT_EQ(mixed->AsString(), u"head "_qs);
  EXPECT_EQ(mixed->ReadInteger(u"Sub"_qs, 0), 1);
  EXPECT_EQ(p->ReadString(u"VALUE"_qs, {}), u"not an item"_qs);
  EXPECT_EQ(p->ReadString(u"NODE"_qs, {}), u"named NODE"_qs);
  EXPECT_EQ(p->ReadString(u"Proj \u03A9 100%"_qs, {}), u"\u00FCber \u03A9 \U0001F600"_qs);
  // Child 10 is the unnamed node, after the ten named children that BuildSample adds before it.
  TTreeFilerNode* unnamed = Child(p, 10);
  EXPECT_EQ(unnamed->Name(), QString());
  EXPECT_EQ(unnamed->AsString(), u"unnamed"_qs);
  EXPECT_EQ(p->ReadString(u"1st"_qs, {}), u"digit"_qs);
  EXPECT_EQ(p->GetNodeByName(u"Nothing"_qs)->ValueCount(), 0);
  // 13 = Name, Notes, Markup, Rates, Empty, Blank, Mixed, VALUE, NODE, the escaped name, the
  // unnamed node, 1st and Nothing.
  EXPECT_EQ(p->NodeCount(), 13);

  // Read and written again, the sample must give back its exact bytes, which ties the reading
  // rules to the writing rules.
  EXPECT_EQ(SaveXML(root), ReadFile(TestDataPath(u"treefile/sample.xml"_qs)));
}

TEST_F(TreeFilerXML, OlderFilesAndLegacyAttributes) {
  TTreeFilerNode root;
  ASSERT_TRUE(root.LoadFromXML(TestDataPath(u"treefile/legacy.xml"_qs), false));
  EXPECT_EQ(root.Name(), u"Root"_qs);
  EXPECT_EQ(root.ReadString(u"Caf"_qs, {}), u"caf\u00E9"_qs);  // no UTF-8 declaration: one character per byte
  EXPECT_EQ(root.ReadInteger(u"Old"_qs, 0), 12);
  // A node whose type is absent, or is the none type, holds no value at all, not an empty one.
  EXPECT_EQ(root.GetNodeByName(u"NoType"_qs)->ValueCount(), 0);
  EXPECT_EQ(root.GetNodeByName(u"NoneType"_qs)->ValueCount(), 0);
  TTreeFilerNode* multi = root.GetNodeByName(u"Multi"_qs);
  // The multi-part value gives four slots: the second is absent and the third keeps a semicolon
  // inside its text.
  ASSERT_EQ(multi->ValueCount(), 4);
  EXPECT_EQ(multi->GetAsStringItem(0), u"a"_qs);
  EXPECT_FALSE(multi->ItemExists(1));
  EXPECT_EQ(multi->GetAsStringItem(2), u"d;e"_qs);
  EXPECT_EQ(multi->GetAsStringItem(3), u"e"_qs);
  TTreeFilerNode read;  // empty parts, the last one after a final ";", typed by the data type's last part
  // "a;;b;" splits at each semicolon into "a", "", "b" and "": four parts. The types
  // "dtNone;dtString" give part 0 no value; parts 1 to 3, past the end of the type list, take its
  // last type, so they exist, the empty ones as empty strings.
  ASSERT_TRUE(LoadXML(read, "<R><P Value=\"a;;b;\" DataType=\"dtNone;dtString\"/></R>"));
  const TTreeFilerNode* parts = read.GetNodeByName(u"P"_qs);
  ASSERT_EQ(parts->ValueCount(), 4);
  EXPECT_FALSE(parts->ItemExists(0));
  EXPECT_EQ(parts->GetAsStringItem(1), QString());
  EXPECT_EQ(parts->GetAsStringItem(2), u"b"_qs);
  EXPECT_EQ(parts->GetAsStringItem(3), QString());
  TTreeFilerNode* typed = root.GetNodeByName(u"Typed"_qs);
  // An element with a type but no content still has item 0, holding an empty string.
  EXPECT_TRUE(typed->ItemExists(0));
  EXPECT_EQ(typed->AsString(), QString());
  EXPECT_EQ(root.ReadString(u"Lines"_qs, {}), u"first     second"_qs);  // raw line breaks are not text
  // Unlike the raw breaks in Lines, the forms in these two elements give a real line break, each
  // read as CR LF.
  EXPECT_EQ(root.ReadString(u"Broken"_qs, {}), u"one\r\ntwo"_qs);
  EXPECT_EQ(root.ReadString(u"Kept"_qs, {}), u"one\r\n   two"_qs);
  TTreeFilerNode* sep = root.GetNodeByName(u"Sep"_qs);
  // One node holds both a text with a line break and a child element.
  EXPECT_EQ(sep->AsString(), u"one\r\ntwo"_qs);
  EXPECT_EQ(sep->ReadString(u"Inner"_qs, {}), u"x"_qs);
}

namespace {

// A document that fails the load: what is wrong with it, the start of the reason and the line.
struct TFailingDocument {
  // Short description of the fault, shown with the row.
  std::string what;
  // Raw bytes handed to the loader, which may hold NUL bytes and bytes that are not UTF-8.
  QByteArray text;
  // Text that the reported reason must contain; matching uses contains, so a fragment such as
  // "stands for no character" covers several messages.
  const char* reason;
  // Line that the reason must end with, in the form " on line N".
  int line;
};

std::vector<TFailingDocument> FailingDocuments() {
  const QByteArray decl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
  QByteArray deep;
  for (int i = 0; i < 1001; ++i)
    deep += "<A>";
  for (int i = 0; i < 1001; ++i)
    deep += "</A>";
  // Texts decoded in place (references, raw line breaks) before the fault on line 7.
  const QByteArray before = "<NODE>\r\n  <A>x&amp;y&#10;z\r\n\n\r\nw</A>\n<B/>";
  // A NUL byte wherever it stands, as XML allows none.
  const auto nul = [](const char* text) { return QByteArray(text).replace('@', QByteArray(1, '\0')); };
  return {
      {"empty text", "", "No element", 1},
      {"declaration only", decl, "No element", 2},
      {"root not closed", decl + "<NODE>\r\n  <A>1</A>\r\n", "The end tag </NODE> expected", 4},
      {"child and root not closed", decl + "<NODE>\r\n  <A>1", "The end tag </A> expected", 3},
      {"cut inside a tag", decl + "<NODE>\r\n  <A>1</A", "The end tag </A> expected", 3},
      {"two root elements", "<A>1</A><B>2</B>", "A second root element", 1},
      {"text after the root", "<A>1</A> trailing", "Text after the root element", 1},
      {"text before the root", "lead <A>1</A>", "Text before the root element", 1},
      {"end tag first", "</A><A>1</A>", "An end tag without its start tag", 1},
      {"end tag of another element", "<NODE>\n  <A>1</B>\n</NODE>", "The end tag </A> expected", 2},
      {"name with a line break", "<NODE Name=\"a%0Db\">1</NODE>", "A name with a line break", 1},
      {"name with NUL", "<NODE>\n<NODE Name=\"a%00\">1</NODE></NODE>", "A name with a line break or NUL", 2},
      {"name with references to a line break", "<NODE>\r\n  <NODE Name=\"Project[3]&#13;&#10;\">\r\n  </NODE>\r\n</NODE>",
       "A name with a line break", 2},
      {"nested too deeply", deep, "Elements nested too deeply", 1},
      {"unquoted attribute", "<NODE>\n\n<A x=1>v</A></NODE>", "A quoted attribute value expected", 3},
      {"attribute without value", "<NODE>\n<A x>v</A></NODE>", "\"=\" expected", 2},
      {"attribute twice", "<NODE>\n<A x='1' x=\"2\">v</A></NODE>", "The attribute x given twice", 2},
      {"no blank between attributes", "<NODE>\n<A x='1'y='2'>v</A></NODE>", "A blank expected", 2},
      {"\"<\" in an attribute value", "<NODE>\n<A x='a<b'>v</A></NODE>", "A \"<\" inside an attribute value", 2},
      {"attribute value not closed", "<NODE>\n<A x='ab", "An attribute value not closed", 2},
      {"no element name", "<NODE>\n< A>v</A></NODE>", "An element name expected", 2},
      {"bracket in an element name", "<NODE>\n<A[1]>v</A[1]></NODE>", "A character that no element name may hold", 2},
      {"unknown entity", before + "\n<C>&nbsp;</C></NODE>", "The entity \"&nbsp;\" cannot be expanded", 7},
      {"entity declared by the document type", "<!DOCTYPE NODE [<!ENTITY e \"x\">]>\n<NODE>&e;</NODE>",
       "The entity \"&e;\" cannot be expanded", 2},
      {"reference to NUL", before + "\n<C>&#0;</C></NODE>", "The reference \"&#0;\" stands for no character", 7},
      {"reference to a surrogate", before + "\n<C x='&#xD800;'/></NODE>", "stands for no character", 7},
      {"reference past U+10FFFF", before + "\n<C>&#x110000;</C></NODE>", "stands for no character", 7},
      {"\"&\" alone", before + "\n<C>a & b</C></NODE>", "A \"&\" that begins no reference", 7},
      {"reference without its \";\"", before + "\n<C>&amp b</C></NODE>", "A \"&\" that begins no reference", 7},
      {"comment not closed", before + "\n<!-- note </NODE>", "A comment not closed", 7},
      {"\"--\" in a comment", before + "\n<!-- a -- b --></NODE>", "\"--\" inside a comment", 7},
      {"processing instruction not closed", before + "\n<?pi x </NODE>", "A processing instruction not closed", 7},
      {"second declaration", "<A>1</A>\r\n<!-- end -->\r\n<?xml version=\"1.0\"?>\r\n",
       "An XML declaration that is not at the start", 3},
      {"declaration after a blank", " <?xml version=\"1.0\"?><A/>", "An XML declaration that is not at the start", 1},
      {"CDATA section not closed", before + "\n<C><![CDATA[x</C></NODE>", "A CDATA section not closed", 7},
      {"markup of no kind", before + "\n<!ELEMENT x></NODE>", "Markup that is no XML", 7},
      {"document type inside", "<NODE>\n<!DOCTYPE NODE></NODE>", "A document type that is not before the root", 2},
      {"attribute defaults of the document type", "<!DOCTYPE NODE [\n<!ATTLIST NODE Name CDATA \"x\">]>\n<NODE/>",
       "Attribute defaults in the document type", 2},
      {"text not UTF-8", decl + "<NODE>\r\n  <A>caf\xE9</A>\r\n</NODE>", "A text of bytes that are not UTF-8", 3},
      {"name not UTF-8", decl + "<NODE>\r\n  <NODE Name=\"caf\xE9\"/>\r\n</NODE>", "bytes that are not UTF-8", 3},
      {"NUL inside a text", before + nul("\n<C>a@b</C></NODE>"), "A NUL byte", 7},
      {"NUL at the end of a text", before + nul("\n<C>ab@</C></NODE>"), "A NUL byte", 7},
      {"NUL alone between elements", before + nul("\n@\n<C/></NODE>"), "A NUL byte", 7},
      {"NUL inside a CDATA section", before + nul("\n<C><![CDATA[a@b]]></C></NODE>"), "A NUL byte", 7},
      {"NUL inside an attribute value", before + nul("\n<C x='a@b'/></NODE>"), "A NUL byte", 7},
      {"NUL inside a Comment attribute", before + nul("\n<C Comment='a@b'/></NODE>"), "A NUL byte", 7},
      {"NUL inside a comment", before + nul("\n<!-- a@b --></NODE>"), "A NUL byte", 7},
      {"NUL inside a processing instruction", before + nul("\n<?pi a@b?></NODE>"), "A NUL byte", 7},
      {"NUL inside the document type", nul("<!DOCTYPE NODE [\n<!-- a@b -->\n]>\n<NODE/>"), "A NUL byte", 2},
      {"NUL before the root", decl + nul("@<NODE/>"), "A NUL byte", 2},
      {"NUL after the root", decl + nul("<NODE/>\r\n@"), "A NUL byte", 3},
  };
}

// Parameterised fixture over the rows of FailingDocuments; each row starts in UTF-8 mode, as with
// the main fixture.
class TreeFilerXMLFailure : public ::testing::TestWithParam<TFailingDocument> {
protected:
  void SetUp() override { InitializeTreeFiler(true); }
};

}  // namespace

// What is no well-formed XML, or what a tree cannot hold, fails the load with what it is and the line of the
// document where it stands (counted in the document's own bytes, whatever its encoding, also where the reader
// decoded text before it in place), and leaves the node as it was.
TEST_P(TreeFilerXMLFailure, LoadKeepsTheNode) {
  // The node is given a name, a comment, a value and one child first, so any change a failed load
  // made would show in the checks at the end.
  const TFailingDocument& c = GetParam();
  TTreeFilerNode node;
  node.SetName(u"Keep"_qs);
  node.SetComment(u"c"_qs);
  node.SetAsString(u"v"_qs);
  node.AddUnChecked(u"Child"_qs);
  QByteArray bytes = c.text;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QString reason;
  // The third argument receives the reason; the first check requires the row's fragment, the
  // second its line suffix.
  EXPECT_FALSE(node.LoadFromXML(buffer, false, &reason));
  EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason))) << reason.toStdString();
  EXPECT_TRUE(reason.endsWith(QStringLiteral(" on line %1").arg(c.line))) << reason.toStdString();
  // The same from a stream that cannot be read again.
  Pipe pipe(bytes);
  // The same bytes again through a one-pass stream: the reason, line included, must match exactly,
  // so the line count cannot rely on seeking back.
  QString piped;
  EXPECT_FALSE(node.LoadFromXML(pipe, false, &piped));
  EXPECT_EQ(piped, reason);
  // After both failed loads, every part of the node must still be as set above.
  EXPECT_EQ(node.Name(), u"Keep"_qs);
  EXPECT_EQ(node.Comment(), u"c"_qs);
  EXPECT_EQ(node.AsString(), u"v"_qs);
  EXPECT_EQ(node.NodeCount(), 1);
  // No attribute from the partly read document may stay either.
  EXPECT_EQ(node.Attributes().Count(), 0);
}

// ValuesIn copies the rows once, at registration; TRowNames supplies the name shown for each row.
INSTANTIATE_TEST_SUITE_P(EachFault, TreeFilerXMLFailure, ::testing::ValuesIn(FailingDocuments()), TRowNames());

// Just within the rules: 1,000 elements deep, and a comment and a processing instruction after the root.
TEST_F(TreeFilerXML, LoadTakesWhatTheRulesAllow) {
  // 1000 nested elements, one fewer than in the "nested too deeply" row, must load.
  QByteArray fine;
  for (int i = 0; i < 1000; ++i)
    fine += "<A>";
  for (int i = 0; i < 1000; ++i)
    fine += "</A>";
  TTreeFilerNode node;
  EXPECT_TRUE(LoadXML(node, fine));
  // A comment, a processing instruction and trailing blanks after the root are allowed, unlike
  // text or a second element there.
  EXPECT_TRUE(LoadXML(node, "<A>1</A>\r\n<!-- end -->\r\n<?other pi?>\r\n  "));
}

// The line of a node's element, found by the node's place in the tree that the document loads to (Path), in any form
// the reader takes (line breaks inside texts and tags, VALUE elements, a CDATA section, another encoding), in any
// order of the places, also from a stream that cannot be read again; 0 for a place that holds no node.
TEST_F(TreeFilerXML, NodeLinesAreWhereTheElementsOfTheNodesBegin) {
  // Lines: 1 declaration, 2 comment, 3 root, 4 A, 6 B, 8 C, 10 the start of D's tag, 12 the nested
  // node, 13 E. The declared encoding uses one byte per character, so the byte after "caf" in the
  // name is one letter.
  const QByteArray text = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n"
                          "<!-- head -->\r\n"
                          "<NODE>\r\n"
                          "  <A>one<br/>two\r\n"
                          "  </A>\r\n"
                          "  <B><VALUE>x</VALUE><VALUE>y\r\n"
                          "z</VALUE></B>\r\n"
                          "  <C><![CDATA[\r\n"
                          "<x>\r\n"
                          "]]><D\r\n"
                          "   Name=\"Task[0]\"/></C>\r\n"
                          "  <NODE Name=\"caf\xE9 [1]\">\r\n"
                          "    <E/>\r\n"
                          "  </NODE>\r\n"
                          "</NODE>\r\n";
  TTreeFilerNode root;
  ASSERT_TRUE(LoadXML(root, text));
  // The CDATA section is text of C, so the D element is C's first child, at path {2, 0}.
  const TTreeFilerNode* c = root.GetNodeByName(u"C"_qs);
  // The name attribute is decoded in the declared single-byte encoding, so the node is found under
  // U+00E9.
  const TTreeFilerNode* cafe = root.GetNodeByName(u"caf\u00E9 [1]"_qs);
  const std::vector<const TTreeFilerNode*> nodes = {
      cafe->GetNodeByIndex(0), c->GetNodeByIndex(0), root.GetNodeByName(u"A"_qs), root.GetNodeByName(u"B"_qs), c, cafe};
  // B's VALUE elements become values, not children, so C is index 2 and the nested node index 3; D
  // is child 0 of C and E child 0 of the nested node.
  const std::vector<std::vector<int>> paths = {{3, 0}, {2, 0}, {0}, {1}, {2}, {3}};
  std::vector<std::vector<int>> asked;
  for (size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(nodes[i]->Path(), paths[i]) << i;
    asked.push_back(nodes[i]->Path());
  }
  // The root's path is empty.
  EXPECT_TRUE(root.Path().empty());
  // {4} is past the root's last child, and {0, 0} asks for a child of A, which has none since
  // <br/> is a line break in its text; both must give 0.
  asked.push_back({4});
  asked.push_back({0, 0});
  // In the order asked: E on 13, D on 10 where its tag opens although its Name attribute is on 11,
  // A on 4, B on 6, C on 8, the nested node on 12, then 0 twice.
  const std::vector<int> lines = {13, 10, 4, 6, 8, 12, 0, 0};
  QByteArray bytes = text;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  EXPECT_EQ(XMLNodeLines(buffer, asked), lines);
  // Pipe gets its own copy of the text, and the result must match that of the seekable buffer.
  Pipe pipe(text);
  EXPECT_EQ(XMLNodeLines(pipe, asked), lines);
}

TEST_F(TreeFilerXML, MissingFileAndEmptyFile) {
  TTreeFilerNode node;
  node.SetName(u"Keep"_qs);
  // Loading a file that does not exist returns true and leaves the node untouched; a folder, by
  // contrast, fails.
  EXPECT_TRUE(node.LoadFromXML(fDir.filePath(u"missing.xml"_qs), false));
  EXPECT_EQ(node.Name(), u"Keep"_qs);
  EXPECT_FALSE(node.LoadFromXML(fDir.path(), false));  // a folder cannot be read

  const QString empty = fDir.filePath(u"empty.xml"_qs);
  // CreateEmptyXML writes the UTF-8 declaration and an empty NODE element, each followed by CR LF.
  ASSERT_TRUE(TTreeFilerNode::CreateEmptyXML(empty));
  EXPECT_EQ(ReadFile(empty), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<NODE/>\r\n"));
  // That file passes IsXMLFile, which looks only at its first bytes.
  EXPECT_TRUE(IsXMLFile(empty));
  TTreeFilerNode read;
  read.SetName(u"Old"_qs);
  // The old name gives way to the root element's empty name, and the node gains one unnamed, empty
  // child.
  ASSERT_TRUE(read.LoadFromXML(empty, false));
  EXPECT_EQ(read.Name(), QString());
  ASSERT_EQ(read.NodeCount(), 1);
  EXPECT_EQ(read.GetNodeByIndex(0)->Name(), QString());
  EXPECT_TRUE(read.GetNodeByIndex(0)->IsEmpty());
}

TEST_F(TreeFilerXML, LoadReplacesOwnContentAndAppendsChildren) {
  TTreeFilerNode node;
  node.SetName(u"Old"_qs);
  node.SetComment(u"old"_qs);
  // With item 1 set, the node has two value slots before loading; ValueCount is 1 afterwards, so
  // values are replaced, not merged.
  node.SetAsStringItem(1, u"b"_qs);
  node.Attributes().Add(u"k=v"_qs);
  node.AddUnChecked(u"Before"_qs);
  // The root element A has a Comment attribute, a text and one child; its text comes back as "v",
  // without the line break and indent before the child.
  ASSERT_TRUE(LoadXML(node, "<A Comment=\"new\">v\r\n  <B>1</B>\r\n</A>\r\n"));
  EXPECT_EQ(node.Name(), u"A"_qs);
  EXPECT_EQ(node.Comment(), u"new"_qs);
  EXPECT_EQ(node.ValueCount(), 1);
  EXPECT_EQ(node.AsString(), u"v"_qs);
  // Attributes are replaced as well: the old "k" entry is gone and only Comment stays, in
  // name=value form with CR LF after each entry.
  EXPECT_EQ(node.Attributes().Text(), u"Comment=new\r\n"_qs);
  ASSERT_EQ(node.NodeCount(), 2);
  // Children are appended: the existing child stays first and the loaded one follows.
  EXPECT_EQ(node.GetNodeByIndex(0)->Name(), u"Before"_qs);
  EXPECT_EQ(node.GetNodeByIndex(1)->Name(), u"B"_qs);
}

TEST_F(TreeFilerXML, StrictReadingTakesElementsAsTheyAre) {
  const QByteArray text = "<Root Name=\"X\" Comment=\"c\"><VALUE>1</VALUE><NODE Name=\"Y\">2</NODE>"
                          "<Z Value=\"5\" DataType=\"dtInteger\"/><E EmptyLine=\"1\"/></Root>";
  TTreeFilerNode node;
  // true selects strict reading, which keeps element names and attributes as they stand.
  ASSERT_TRUE(LoadXML(node, text, true));
  EXPECT_EQ(node.Name(), u"Root"_qs);
  // The Comment attribute does not become the node's comment.
  EXPECT_EQ(node.Comment(), QString());
  // Name is not applied to the node and stays an ordinary attribute.
  EXPECT_EQ(node.Attributes().Values(u"Name"_qs), u"X"_qs);
  ASSERT_EQ(node.NodeCount(), 4);
  // A VALUE element becomes an ordinary child named VALUE, with its text as the value.
  EXPECT_EQ(node.GetNodeByIndex(0)->Name(), u"VALUE"_qs);
  EXPECT_EQ(node.GetNodeByIndex(0)->AsString(), u"1"_qs);
  // A NODE element gives a child with an empty name; its Name attribute is not used.
  EXPECT_EQ(node.GetNodeByIndex(1)->Name(), QString());
  // The Value and DataType attributes are not turned into a value.
  EXPECT_EQ(node.GetNodeByIndex(2)->ValueCount(), 0);
  // The element with EmptyLine and no content still holds item 0.
  EXPECT_TRUE(node.GetNodeByIndex(3)->ItemExists(0));

  TTreeFilerNode named;
  named.SetName(u"Kept"_qs);
  named.SetComment(u"kept"_qs);
  // A node that already has a name and a comment keeps both under strict reading; only the unnamed
  // node above took the element name.
  ASSERT_TRUE(LoadXML(named, text, true));
  EXPECT_EQ(named.Name(), u"Kept"_qs);
  EXPECT_EQ(named.Comment(), u"kept"_qs);
}

TEST_F(TreeFilerXML, LineBreaksBlanksAndMarkupSurvive) {
  // 24 texts with leading, trailing and doubled line breaks, lone blanks, tabs, control
  // characters, supplementary characters and text that looks like entities or tags.
  const QString texts[] = {
      u"\r\nlead"_qs,   u"trail\r\n"_qs,      u"a\r\n\r\nb"_qs,         u"a\r\n  b"_qs,   u" a"_qs,
      u"a "_qs,         u"\t"_qs,             u"a \r\nb"_qs,            u"a\r\n \r\nb"_qs, u"&amp;lt;\r\nx"_qs,
      u"\r\n"_qs,       u"\r\n\r\n"_qs,       u" "_qs,                  u""_qs,            u"x\r\n "_qs,
      u"<br/>"_qs,      u"a\tb"_qs,           u"\u0001x\u001F"_qs,      u"  \r\n  "_qs,    u"a  \r\n\r\n  b  "_qs,
      u"\u00E9\r\n\U0001F600"_qs, u"&lt;&gt;&quot;&amp;"_qs, u"\r\n  \r\n"_qs, u"&#10;&apos;&#xE9;&#x1F600;&#0;"_qs,
  };
  // Each text goes into four places: a plain child, two items of one node, and the value of a node
  // that also has children (Nothing and Sub).
  for (const QString& text : texts) {
    TTreeFilerNode root;
    root.WriteString(u"Leaf"_qs, text);
    TTreeFilerNode* multi = root.GetNodeByName(u"Multi"_qs);
    multi->SetAsStringItem(0, text);
    multi->SetAsStringItem(1, text);
    TTreeFilerNode* mixed = root.GetNodeByName(u"Mixed"_qs);
    mixed->SetAsString(text);
    mixed->GetNodeByName(u"Nothing"_qs);
    mixed->WriteString(u"Sub"_qs, text);
    TTreeFilerNode read;
    ASSERT_TRUE(LoadXML(read, SaveXML(root))) << text.toStdString();
    // The expected value is what the tree holds after setting, not the raw text, so only the
    // reader's changes are measured; Sub below is compared with the raw text.
    const QString expected = root.GetNodeByName(u"Leaf"_qs)->AsStrings()[0].text;
    EXPECT_EQ(read.GetNodeByName(u"Leaf"_qs)->AsStrings()[0].text, expected) << text.toStdString();
    EXPECT_EQ(read.GetNodeByName(u"Multi"_qs)->AsStrings()[0].text, expected) << text.toStdString();
    EXPECT_EQ(read.GetNodeByName(u"Multi"_qs)->AsStrings()[1].text, expected) << text.toStdString();
    TTreeFilerNode* readMixed = read.GetNodeByName(u"Mixed"_qs);
    EXPECT_EQ(readMixed->AsStrings()[0].text, expected) << text.toStdString();
    EXPECT_EQ(readMixed->ReadString(u"Sub"_qs, u"missing"_qs), text) << text.toStdString();
    // Mixed must keep exactly its two children, so no part of the text was split off into a node
    // of its own.
    EXPECT_EQ(readMixed->NodeCount(), 2);
  }
}

// The letter U+00FF is a letter: in values, names and comments it is written as it is (a comment's as "%u00FF",
// its line breaks as "%FF" as before) and reads back as typed; so does the letter as another program writes it.
// Files written before read as before: "<br/>" is a line break, and so is "%FF" in a comment.
TEST_F(TreeFilerXML, TheLetterYWithDiaeresisIsALetter) {
  TTreeFilerNode root;
  TTreeFilerNode* project = root.AddUnChecked(u"Project"_qs, 0);
  // The comment holds U+00FF, a CR LF pair and an apostrophe.
  project->SetComment(u"A\u00FF\r\nL'Ha\u00FF-les-Roses"_qs);
  project->WriteString(u"Name"_qs, u"A\u00FF"_qs);
  project->WriteString(u"Notes"_qs, u"A\u00FF\r\n\u00FF\r\nL'Ha\u00FF-les-Roses \u03A9"_qs);
  project->WriteString(u"Caf\u00FF"_qs, u"\u00FF"_qs);
  project->GetNodeByName(u"Items"_qs)->SetAsStringItem(1, u"\u00FF\u00FF"_qs);
  const QByteArray bytes = SaveXML(root);
  // In the Comment attribute, U+00FF is written "%u00FF", the CR LF pair a single "%FF" and the
  // apostrophe "%27", while the hyphens stay as they are.
  EXPECT_TRUE(bytes.contains("Comment=\"A%u00FF%FFL%27Ha%u00FF-les-Roses\"")) << bytes.constData();
  // In element text, U+00FF is written as its two UTF-8 bytes.
  EXPECT_TRUE(bytes.contains("<Name>A\xC3\xBF</Name>")) << bytes.constData();
  // Line breaks in the value become <br/>, and U+03A9 its UTF-8 bytes.
  EXPECT_TRUE(bytes.contains("<Notes>A\xC3\xBF<br/>\xC3\xBF<br/>L'Ha\xC3\xBF-les-Roses \xCE\xA9</Notes>")) << bytes.constData();
  // The name escapes to "Caf%FF", as in NameEscaping; a percent sign cannot stand in an element
  // name, so the node is written as a NODE element with a Name attribute.
  EXPECT_TRUE(bytes.contains("<NODE Name=\"Caf%FF\">\xC3\xBF</NODE>")) << bytes.constData();
  TTreeFilerNode read;
  ASSERT_TRUE(LoadXML(read, bytes));
  TTreeFilerNode* p = read.GetNodes(u"Project"_qs, 0);
  // The comment's CR LF reads back as one CR, as in any comment.
  EXPECT_EQ(p->Comment(), u"A\u00FF\rL'Ha\u00FF-les-Roses"_qs);
  EXPECT_EQ(p->ReadString(u"Name"_qs, {}), u"A\u00FF"_qs);
  EXPECT_EQ(p->ReadString(u"Notes"_qs, {}), u"A\u00FF\r\n\u00FF\r\nL'Ha\u00FF-les-Roses \u03A9"_qs);
  EXPECT_EQ(p->ReadString(u"Caf\u00FF"_qs, {}), u"\u00FF"_qs);
  EXPECT_EQ(p->GetNodeByName(u"Items"_qs)->GetAsStringItem(1), u"\u00FF\u00FF"_qs);
  // Read and written again, the bytes are identical.
  EXPECT_EQ(SaveXML(read), bytes);

  // Written by another program, and by earlier versions.
  TTreeFilerNode other;
  // A file as another program or an earlier version writes it, mixing raw UTF-8, character
  // references and percent escapes.
  ASSERT_TRUE(LoadXML(other, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<NODE>\r\n"
                             "  <A>A\xC3\xBF &#255;&#xFF;&#xff;</A>\r\n"
                             "  <B Comment=\"A\xC3\xBF &#255; %u00ff; a%FFb%ffc\">one<br/>two</B>\r\n"
                             "  <NODE Name=\"A%FF \xC3\xBF\">x</NODE>\r\n"
                             "  <C Value=\"a%FFb;%u00FF\" DataType=\"dtString;dtString\"/>\r\n"
                             "</NODE>\r\n"));
  // The raw UTF-8 letter and its decimal, upper-case and lower-case hexadecimal references all
  // give U+00FF.
  EXPECT_EQ(other.ReadString(u"A"_qs, {}), u"A\u00FF \u00FF\u00FF\u00FF"_qs);
  // In a comment, "%u00ff;" gives the letter and then a semicolon, and "%FF" and "%ff" both give a
  // CR.
  EXPECT_EQ(other.GetNodeByName(u"B"_qs)->Comment(), u"A\u00FF \u00FF \u00FF; a\rb\rc"_qs);
  EXPECT_EQ(other.ReadString(u"B"_qs, {}), u"one\r\ntwo"_qs);
  // The Name attribute mixes "%FF" and a raw UTF-8 letter; both read as U+00FF.
  EXPECT_EQ(other.ReadString(u"A\u00FF \u00FF"_qs, {}), u"x"_qs);
  // In a Value attribute, "%FF" stands for a line break and reads as CR LF, and the parts are
  // split at the semicolon.
  EXPECT_EQ(other.GetNodeByName(u"C"_qs)->GetAsStringItem(0), u"a\r\nb"_qs);
  EXPECT_EQ(other.GetNodeByName(u"C"_qs)->GetAsStringItem(1), u"\u00FF"_qs);
}

TEST_F(TreeFilerXML, NameEscaping) {
  struct Case {
    // Letters below U+0100 that need escaping take two hex digits, as "%E9"; others take "%u" and
    // four digits for each UTF-16 unit, so the emoji gives two. "%" doubles, and the underscore is
    // escaped as "%5F".
    QString name, escaped;
  } cases[] = {
      {u"Project[0]"_qs, u"Project[0]"_qs},
      {u"a+b/c -*,.()"_qs, u"a+b/c -*,.()"_qs},
      {u"caf\u00E9"_qs, u"caf%E9"_qs},
      {u"100%"_qs, u"100%%"_qs},
      {u"a\"b&c<d>"_qs, u"a%22b%26c%3Cd%3E"_qs},
      {u"\u03A9\U0001F600"_qs, u"%u03A9%uD83D%uDE00"_qs},
      {u"\u00FF"_qs, u"%FF"_qs},
      {u"_x"_qs, u"%5Fx"_qs},
  };
  // Both directions are checked, so every escaped form must read back to exactly its name.
  for (const Case& c : cases) {
    EXPECT_EQ(TreeFilerEscapeName(c.name), c.escaped);
    EXPECT_EQ(TreeFilerUnescapeName(c.escaped), c.name);
  }
  // A "%" without a complete escape after it stays as it is: a lone sign, one hex digit, non-hex
  // letters, a non-hex character after "%u", and only three digits after "%u".
  for (const QString& kept : {u"%"_qs, u"a%4"_qs, u"%zz"_qs, u"%u12G4"_qs, u"%u123"_qs})
    EXPECT_EQ(TreeFilerUnescapeName(kept), kept);
  // Lower-case hex digits are accepted when reading.
  EXPECT_EQ(TreeFilerUnescapeName(u"%e9%u03a9"_qs), u"\u00E9\u03A9"_qs);
  // A comment's line break is "%FF", the letter U+00FF "%u00FF".
  EXPECT_EQ(TreeFilerEscapeComment(u"a\rb\u00FF %"_qs), u"a%FFb%u00FF %%"_qs);
  // Reading also takes "%ff" and "%0D" as CR, and "%%" as one percent sign.
  EXPECT_EQ(TreeFilerUnescapeComment(u"a%FFb%u00FF %% %ff %0D"_qs), u"a\rb\u00FF % \r \r"_qs);
}

TEST_F(TreeFilerXML, ReservedAndWideNamesRoundTrip) {
  TTreeFilerNode root;
  root.WriteString(u"VALUE"_qs, u"1"_qs);
  root.GetNodeByName(u"NODE"_qs)->WriteString(u"VALUE"_qs, u"2"_qs);
  root.WriteString(u"\u041F\u0440\u043E\u0435\u043A\u0442"_qs, u"3"_qs);
  // The lower-case "value" is one more name that must stay a child, with item 1 set and item 0
  // absent.
  root.GetNodeByName(u"value"_qs)->SetAsStringItem(1, u"4"_qs);
  TTreeFilerNode read;
  ASSERT_TRUE(LoadXML(read, SaveXML(root)));
  // None of the four children, including those named VALUE or NODE, turns into a value of the root
  // when read back.
  EXPECT_EQ(read.ValueCount(), 0);
  ASSERT_EQ(read.NodeCount(), 4);
  EXPECT_EQ(read.ReadString(u"VALUE"_qs, {}), u"1"_qs);
  EXPECT_EQ(read.GetNodeByName(u"NODE"_qs)->ReadString(u"VALUE"_qs, {}), u"2"_qs);
  EXPECT_EQ(read.ReadString(u"\u041F\u0440\u043E\u0435\u043A\u0442"_qs, {}), u"3"_qs);
  EXPECT_EQ(read.GetNodeByName(u"value"_qs)->GetAsStringItem(1), u"4"_qs);
}

TEST_F(TreeFilerXML, BackupKeepsTheFirstVersion) {
  const QString file = fDir.filePath(u"data.xml"_qs);
  const QString backup = fDir.filePath(u"data.~xml"_qs);
  TTreeFilerNode node;
  node.WriteString(u"V"_qs, u"1"_qs);
  // No file exists yet, so the first save makes no backup.
  ASSERT_TRUE(node.SaveToXML(file, true));
  EXPECT_FALSE(QFile::exists(backup));
  node.WriteString(u"V"_qs, u"2"_qs);
  ASSERT_TRUE(node.SaveToXML(file, true));
  // The second save copies the previous file, which holds V = 1, to the ".~xml" name.
  EXPECT_TRUE(ReadFile(backup).contains("<V>1</V>"));
  node.WriteString(u"V"_qs, u"3"_qs);
  ASSERT_TRUE(node.SaveToXML(file, true));
  // A later save with backup keeps the existing backup, so it still holds the first version, not
  // the second.
  EXPECT_TRUE(ReadFile(backup).contains("<V>1</V>"));
  EXPECT_TRUE(ReadFile(file).contains("<V>3</V>"));
  node.WriteString(u"V"_qs, u"4"_qs);
  ASSERT_TRUE(node.SaveToXML(file, false));
  // A save without backup leaves the backup as it was.
  EXPECT_TRUE(ReadFile(backup).contains("<V>1</V>"));
  // Both report false when the folder does not exist.
  EXPECT_FALSE(node.SaveToXML(fDir.filePath(u"no/such/folder/data.xml"_qs), true));
  EXPECT_FALSE(TTreeFilerNode::CreateEmptyXML(fDir.filePath(u"no/such/folder/empty.xml"_qs)));
  // Exactly data.xml and data.~xml remain, so neither the failed saves nor the backups leave
  // another file behind.
  EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files).size(), 2);  // no temporary file left behind
}

TEST_F(TreeFilerXML, StreamSaveReportsWriteFailure) {
  TTreeFilerNode node;
  // 3 << 20 = 3,145,728 characters, far more than the first device is given.
  node.WriteString(u"Description"_qs, QString(3 << 20, u'x'));
  FailingDevice device(1000);
  device.open(QIODevice::WriteOnly);
  // The save must report false on the device made with 1000, and true on the one made with 1 << 24
  // = 16,777,216.
  EXPECT_FALSE(node.SaveToXML(device));
  FailingDevice enough(1 << 24);
  enough.open(QIODevice::WriteOnly);
  EXPECT_TRUE(node.SaveToXML(enough));
}

TEST_F(TreeFilerXML, StringListChannelIsExact) {
  TTreeFilerNode root;
  BuildSample(root);
  QStringList lines;
  ASSERT_TRUE(root.SaveToXML(lines));
  EXPECT_TRUE(lines[1].contains(u"\u00C3\u00BCber"_qs));  // UTF-8 bytes, one character each
  TTreeFilerNode read;
  // Loading from the list reverses the byte-per-character form.
  ASSERT_TRUE(read.LoadFromXML(lines, false));
  QStringList again;
  read.SaveToXML(again);
  // Written once more, the list must equal the first one entry for entry.
  EXPECT_EQ(again, lines);
}

TEST_F(TreeFilerXML, EightBitModeWritesLatin1) {
  // Switches to eight-bit mode; the fixture's TearDown switches back.
  InitializeTreeFiler(false);
  TTreeFilerNode root;
  root.WriteString(u"Caf"_qs, u"caf\u00E9"_qs);
  root.WriteString(u"Greek"_qs, u"\u03A9"_qs);
  root.WriteString(u"Typed"_qs, u"caf\u00E9 &#233; &#x3A9; &apos;"_qs);
  root.WriteString(u"Town"_qs, u"A\u00FF\r\nL'Ha\u00FF"_qs);
  const QByteArray bytes = SaveXML(root);
  // The eight-bit declaration names ISO8859-1 and has a blank before "?>", unlike the UTF-8 one.
  EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\r\n"));
  EXPECT_TRUE(bytes.contains("<Caf>caf\xE9</Caf>"));
  // U+03A9 has no Latin-1 byte and is written as "?", which is why this value is not read back
  // below.
  EXPECT_TRUE(bytes.contains("<Greek>?</Greek>"));
  // The ampersand of each reference-like text is escaped, so what was typed as "&#233;" never
  // becomes a real reference.
  EXPECT_TRUE(bytes.contains("<Typed>caf\xE9 &amp;#233; &amp;#x3A9; &amp;apos;</Typed>"));
  // U+00FF is the single byte FF here, and the line break is <br/>.
  EXPECT_TRUE(bytes.contains("<Town>A\xFF<br/>L'Ha\xFF</Town>"));
  TTreeFilerNode read;
  ASSERT_TRUE(LoadXML(read, bytes));
  EXPECT_EQ(read.ReadString(u"Caf"_qs, {}), u"caf\u00E9"_qs);
  EXPECT_EQ(read.ReadString(u"Typed"_qs, {}), u"caf\u00E9 &#233; &#x3A9; &apos;"_qs);
  EXPECT_EQ(read.ReadString(u"Town"_qs, {}), u"A\u00FF\r\nL'Ha\u00FF"_qs);
}

TEST_F(TreeFilerXML, ValuesOfSeveralMegabytesRoundTrip) {
  QString description;
  // Appends numbered lines until at least 6 << 20 = 6,291,456 characters; each holds markup, an
  // ampersand, quotes, a non-ASCII letter and CR LF.
  for (int i = 0; description.size() < (6 << 20); ++i)
    description += QStringLiteral("Line %1 with <markup> & \"quotes\" \u00E9\r\n").arg(i);
  TTreeFilerNode root;
  root.WriteString(u"Description"_qs, description);
  root.WriteString(u"OneLine"_qs, QString(1 << 20, u'<'));  // four times longer once escaped
  const QString file = fDir.filePath(u"big.xml"_qs);
  ASSERT_TRUE(root.SaveToXML(file, false));
  TTreeFilerNode read;
  // Reading goes through the file, not a buffer.
  ASSERT_TRUE(read.LoadFromXML(file, false));
  EXPECT_EQ(read.ReadString(u"Description"_qs, {}), description);
  EXPECT_EQ(read.ReadString(u"OneLine"_qs, {}), QString(1 << 20, u'<'));
}

// A large file is read in parts: it gives the tree that its bytes give through a stream, and keeps its bytes.
TEST_F(TreeFilerXML, LargeFileReadsAsItsBytesThroughAStream) {
  TTreeFilerNode sample;
  BuildSample(sample);
  const QByteArray odd =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<NODE Name=\"Odd\">\r\n"
      "  <A Name=\"x&amp;y\" EmptyLine=\"1\"/>\r\n"
      "  <B a='b' Comment = 'c&lt;d' plain=\"1\"\r\n     flag=\"\">t&amp;u<br/>v</B >\r\n"
      "  <C Name=\"with blank\" xml:space=\"preserve\"> lead<br/>  mid \r\n  </C>\r\n"
      "  <D>one<Inner>x</Inner>two<br/>three</D>\r\n"
      "  <E>raw\nlf and \xC3\xBF letter \xC3\xA9</E>\r\n"
      "  <F Value=\"a;b%3Bc\" DataType=\"dtString;dtString\"/>\r\n"
      "  <G>a<!-- note -->b<?pi x?> <![CDATA[<c> & d]]></G>\r\n"
      "</NODE>\r\n";
  // The legacy file, the sample and a hand-written document with unusual spacing, attribute order,
  // mixed content and markup inside a text.
  const QByteArray sources[] = {ReadFile(TestDataPath(u"treefile/legacy.xml"_qs)), SaveXML(sample), odd};
  for (const QByteArray& source : sources) {
    // The same text behind a comment of more than a megabyte.
    QByteArray bytes = source;
    // The comment goes after the declaration when there is one, as a declaration must stay at the
    // start: the offset of "?>" plus 2 is just past it. 3 << 19 = 1,572,864 bytes are inserted.
    const qsizetype head = bytes.startsWith("<?xml") ? bytes.indexOf("?>") + 2 : 0;
    bytes.insert(head, "<!--" + QByteArray(3 << 19, 'x') + "-->");
    const QString file = fDir.filePath(u"large.xml"_qs);
    WriteFile(file, bytes);
    TTreeFilerNode streamed;
    // The buffer load is the reference: the file load must give a tree that saves to the same
    // bytes.
    ASSERT_TRUE(LoadXML(streamed, bytes)) << source.left(60).toStdString();
    TTreeFilerNode fromFile;
    ASSERT_TRUE(fromFile.LoadFromXML(file, false)) << source.left(60).toStdString();
    EXPECT_EQ(SaveXML(fromFile), SaveXML(streamed)) << source.left(60).toStdString();
    // Loading must leave the file unchanged.
    EXPECT_EQ(ReadFile(file), bytes);
  }
  TTreeFilerNode odd1;
  ASSERT_TRUE(LoadXML(odd1, odd));
  // The Name attribute with "&amp;" names the node "x&y"; with EmptyLine its value is an empty
  // string, not the default "missing".
  EXPECT_EQ(odd1.ReadString(u"x&y"_qs, u"missing"_qs), QString());
  // In B, "&amp;" is an ampersand and <br/> a CR LF; blanks around "=" and before ">" are allowed,
  // and the Comment attribute is decoded the same way.
  EXPECT_EQ(odd1.ReadString(u"B"_qs, {}), u"t&u\r\nv"_qs);
  EXPECT_EQ(odd1.GetNodeByName(u"B"_qs)->Comment(), u"c<d"_qs);
  // xml:space="preserve" keeps the leading blank and the blanks after the line break, while the
  // break and indent before </C> are dropped.
  EXPECT_EQ(odd1.ReadString(u"with blank"_qs, {}), u" lead\r\n  mid "_qs);
  // A raw LF is dropped without a blank in its place, giving "rawlf", and the UTF-8 letters
  // decode.
  EXPECT_EQ(odd1.ReadString(u"E"_qs, {}), u"rawlf and \u00FF letter \u00E9"_qs);
  // The comment and the processing instruction vanish, and the CDATA section gives its content
  // unchanged.
  EXPECT_EQ(odd1.ReadString(u"G"_qs, {}), u"ab <c> & d"_qs);
}

// Another program cuts or writes the file while it is read (here once the read's first part is in memory): the
// load fails and leaves the node as it was, rather than giving a tree of what it met.
TEST_F(TreeFilerXML, AFileChangedWhileItIsReadFailsTheLoad) {
  TTreeFilerNode root;
  // 60000 children make the document larger than 2 << 20 = 2,097,152 bytes, which the assertion
  // below requires so that the read takes several parts.
  for (int i = 0; i < 60000; ++i)
    root.WriteString(QStringLiteral("Item[%1]").arg(i), QStringLiteral("value %1").arg(i));
  const QByteArray bytes = SaveXML(root);
  ASSERT_GT(bytes.size(), 2 << 20) << "read in several parts";
  QByteArray other = bytes;
  other.replace("value", "valuf");  // another state of the same size, which read half and half would parse
  const QString file = fDir.filePath(u"data.xml"_qs);
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"cut in half", [&] { QFile::resize(file, bytes.size() / 2); }},
      {"cut to nothing", [&] { QFile::resize(file, 0); }},
      {"written over in place",
       [&] {
         QFile f(file);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         f.write(other);
       }},
      {"grown",
       [&] {
         QFile f(file);
         ASSERT_TRUE(f.open(QIODevice::Append));
         f.write("<!-- more -->\r\n");
       }},
  };
  for (const Case& c : cases) {
    WriteFile(file, bytes);
    // The hook changes the file during the load; it is cleared right after, so it cannot run
    // during later loads, the last one below included.
    SetTreeFilerFileReadHook(c.change);
    TTreeFilerNode read;
    // Gives the node a child of its own, which a failed load must leave in place.
    read.WriteString(u"Before"_qs, u"x"_qs);
    EXPECT_FALSE(read.LoadFromXML(file, false)) << c.what;
    SetTreeFilerFileReadHook({});
    // After each failed load the node still has only its Before child, with its value.
    EXPECT_EQ(read.NodeCount(), 1) << c.what;
    EXPECT_EQ(read.ReadString(u"Before"_qs, {}), u"x"_qs) << c.what;
  }
  // The unchanged file, read without a hook, must load as far as its last item.
  WriteFile(file, bytes);
  TTreeFilerNode read;
  ASSERT_TRUE(read.LoadFromXML(file, false));
  EXPECT_EQ(read.ReadString(u"Item[59999]"_qs, {}), u"value 59999"_qs);
}

// The program replaces its data file by renaming a new one over it: a tree read from the old file keeps its texts.
TEST_F(TreeFilerXML, LargeFileTreeOutlivesTheFileReplaced) {
  TTreeFilerNode root;
  // 20000 children, which the assertion below requires to exceed 1 << 20 = 1,048,576 bytes, so the
  // large-file reading is used.
  for (int i = 0; i < 20000; ++i)
    root.WriteString(QStringLiteral("Item[%1]").arg(i), QStringLiteral("value %1 & <more>").arg(i));
  const QString file = fDir.filePath(u"data.xml"_qs);
  ASSERT_TRUE(root.SaveToXML(file, false));
  ASSERT_GT(QFileInfo(file).size(), 1 << 20);
  TTreeFilerNode read;
  ASSERT_TRUE(read.LoadFromXML(file, false));
  TTreeFilerNode other;
  other.WriteString(u"Item[0]"_qs, u"new"_qs);
  // Saving another tree replaces the file; the tree read before must still give its own texts,
  // from the first item to the last.
  ASSERT_TRUE(other.SaveToXML(file, false));
  EXPECT_EQ(read.ReadString(u"Item[0]"_qs, {}), u"value 0 & <more>"_qs);
  EXPECT_EQ(read.ReadString(u"Item[19999]"_qs, {}), u"value 19999 & <more>"_qs);
}

TEST_F(TreeFilerXML, IsXMLFileLooksAtTheFirstBytes) {
  struct Case {
    const char* what;
    QByteArray bytes;
    bool expected;
  } cases[] = {
      {"declaration", "<?xml version=\"1.0\"?><A/>", true},
      {"short declaration", "<?xml", true},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?>", true},
      {"UTF-16LE", QByteArray("\xFF\xFE<\0?\0x\0m\0l\0 \0", 14), true},
      {"UTF-16BE", QByteArray("\xFE\xFF\0<\0?\0x\0m\0l\0 ", 14), true},
      {"UTF-16LE without a mark", QByteArray("<\0?\0x\0m\0l\0 \0", 12), true},
      {"UTF-16BE without a mark", QByteArray("\0<\0?\0x\0m\0l\0 ", 12), true},
      {"element first", "<NODE/>", true},
      {"blanks first", "\r\n\t <NODE/>", true},
      {"text", "garbage that is no XML", false},
      {"zlib data", QByteArray("\x78\x9C\x01\x02", 4), false},
      {"empty", "", false},
  };
  // A file counts as XML when it starts with a declaration (even one cut short), a UTF-8
  // byte-order mark, UTF-16 in either byte order with or without a mark, or an element after
  // blanks; plain text, compressed data and an empty file do not.
  const QString file = fDir.filePath(u"test.dat"_qs);
  for (const Case& c : cases) {
    WriteFile(file, c.bytes);
    EXPECT_EQ(IsXMLFile(file), c.expected) << c.what;
  }
  // A file that does not exist is not XML.
  EXPECT_FALSE(IsXMLFile(fDir.filePath(u"missing.xml"_qs)));
}

TEST_F(TreeFilerXML, TokenizerTokens) {
  QByteArray text = "<?xml version=\"1.0\"?>\r\n<!-- note -->\r\n<A x=\"1\">  some\r\n text  </A>\r\n<B/>\r\n";
  QBuffer buffer(&text);
  buffer.open(QIODevice::ReadOnly);
  TXMLTokenizer tokenizer(buffer);
  struct Expected {
    TXMLToken token;
    QByteArray text;
    int line;
  } expected[] = {
      {TXMLToken::xtDeclaration, "<?xml version=\"1.0\"?>", 1},
      {TXMLToken::xtComment, "<!-- note -->", 2},
      {TXMLToken::xtStartTag, "<A x=\"1\">", 3},
      {TXMLToken::xtText, "some text", 3},
      {TXMLToken::xtEndTag, "</A>", 4},
      {TXMLToken::xtEmptyElementTag, "<B/>", 5},
      {TXMLToken::xtEndOfText, "", 6},
  };
  // The constructor already holds the first token, so each check reads Token before calling
  // NextToken.
  for (const Expected& e : expected) {
    EXPECT_EQ(tokenizer.Token(), e.token) << e.text.constData();
    EXPECT_EQ(tokenizer.TokenString(), e.text);
    EXPECT_EQ(tokenizer.SourceLine(), e.line) << e.text.constData();
    tokenizer.NextToken();
  }
  // Pins the ordinal values of two token kinds.
  EXPECT_EQ(static_cast<int>(TXMLToken::xtText), 9);
  EXPECT_EQ(static_cast<int>(TXMLToken::xtEmptyElementTag), 12);
}

// Markup ends where XML ends it: a comment at "-->", a processing instruction at "?>", a CDATA section at "]]>", a
// tag at its first ">" outside quoted values, a document type after its internal subset.
TEST_F(TreeFilerXML, TokenizerTakesMarkupWhole) {
  QByteArray text = "<!DOCTYPE A [<!ENTITY e \"a>b\">]><!-- a > b --><?pi x > y?><A x='1>2' y=\"3>4\">"
                    "<![CDATA[<c>]]></A>";
  QBuffer buffer(&text);
  buffer.open(QIODevice::ReadOnly);
  TXMLTokenizer tokenizer(buffer);
  const struct {
    TXMLToken token;
    QByteArray text;
  } expected[] = {
      {TXMLToken::xtDeclaration, "<!DOCTYPE A [<!ENTITY e \"a>b\">]>"},
      {TXMLToken::xtComment, "<!-- a > b -->"},
      {TXMLToken::xtDeclaration, "<?pi x > y?>"},
      {TXMLToken::xtStartTag, "<A x='1>2' y=\"3>4\">"},
      {TXMLToken::xtText, "<![CDATA[<c>]]>"},
      {TXMLToken::xtEndTag, "</A>"},
      {TXMLToken::xtEndOfText, ""},
  };
  // A ">" inside quoted values, a comment, a processing instruction or the internal subset does
  // not end the markup; the document type and the processing instruction are both reported as
  // xtDeclaration, and the CDATA section as xtText with its markup kept.
  for (const auto& e : expected) {
    EXPECT_EQ(tokenizer.Token(), e.token) << e.text.constData();
    EXPECT_EQ(tokenizer.TokenString(), e.text);
    tokenizer.NextToken();
  }
}

TEST_F(TreeFilerXML, TokenizerConversionsAndErrors) {
  QByteArray text = "<A>42</A><B>2.5</B><C>x.y_1</C>\r\n\r\n<D";
  QBuffer buffer(&text);
  buffer.open(QIODevice::ReadOnly);
  TXMLTokenizer tokenizer(buffer);
  // SourcePos is the byte offset where the current token begins: "<A>" at 0, then "42" at 3.
  EXPECT_EQ(tokenizer.SourcePos(), 0);
  tokenizer.NextToken();  // 42
  EXPECT_EQ(tokenizer.SourcePos(), 3);
  EXPECT_EQ(tokenizer.TokenInt(), 42);
  EXPECT_DOUBLE_EQ(tokenizer.TokenFloat(), 42);
  tokenizer.NextToken();  // </A>
  // An end tag holds no number, so both conversions throw EConvertError.
  EXPECT_THROW(tokenizer.TokenInt(), EConvertError);
  EXPECT_THROW(tokenizer.TokenFloat(), EConvertError);
  tokenizer.NextToken();  // <B>
  tokenizer.NextToken();  // 2.5
  EXPECT_DOUBLE_EQ(tokenizer.TokenFloat(), 2.5);
  // "2.5" is a number, and TokenSymbolIs does not match it as a symbol.
  EXPECT_FALSE(tokenizer.TokenSymbolIs(u"2.5"_qs));
  try {
    tokenizer.CheckTokenSymbol(u"Name"_qs);
    FAIL();
  } catch (const EParserError& e) {
    // The message names what was expected and ends with the line.
    EXPECT_EQ(e.Message(), u"Name expected on line 1"_qs);
  }
  tokenizer.NextToken();  // </B>
  tokenizer.NextToken();  // <C>
  tokenizer.NextToken();  // x.y_1
  // Dots and underscores are accepted in an identifier.
  EXPECT_EQ(tokenizer.TokenComponentIdent(), u"x.y_1"_qs);
  tokenizer.NextToken();  // </C>
  // An end tag is not an identifier.
  EXPECT_THROW(tokenizer.TokenComponentIdent(), EParserError);
  try {
    tokenizer.NextToken();
    FAIL();
  } catch (const EParserError& e) {
    EXPECT_EQ(e.Message(), u"'>' expected on line 3"_qs);
  }
}

TEST_F(TreeFilerXML, TokenizerLeavesTheStreamAtItsToken) {
  QByteArray text = "<A>1</A>   <B>2</B>";
  QBuffer buffer(&text);
  buffer.open(QIODevice::ReadOnly);
  {
    TXMLTokenizer tokenizer(buffer);
    tokenizer.NextToken();
    tokenizer.NextToken();
    tokenizer.NextToken();
    EXPECT_EQ(tokenizer.TokenString(), QByteArray("<B>"));
  }
  // "<A>1</A>" is 8 bytes and three blanks follow, so 11 is where "<B>" begins: once destroyed,
  // the tokenizer leaves the stream at the start of its current token.
  EXPECT_EQ(buffer.pos(), 11);
  // Starting there, the new tokenizer has "<B>" as its first token.
  auto large = TXMLTokenizer::CreateAsLargeStream(buffer);
  EXPECT_EQ(large->TokenString(), QByteArray("<B>"));
}

TEST_F(TreeFilerXML, TokenizerReadsTokensLongerThanItsBuffer) {
  // The text is longer than three buffers, so one token must span several buffer fills.
  QByteArray text = "<A>" + QByteArray(TXMLTokenizer::BufferSize * 3 + 17, 'x') + "</A><B>";
  QBuffer buffer(&text);
  buffer.open(QIODevice::ReadOnly);
  TXMLTokenizer tokenizer(buffer);
  EXPECT_EQ(tokenizer.NextToken(), TXMLToken::xtText);
  EXPECT_EQ(tokenizer.TokenString().size(), TXMLTokenizer::BufferSize * 3 + 17);
  EXPECT_EQ(tokenizer.NextToken(), TXMLToken::xtEndTag);
  // After the text, the end tag begins at 3 plus the length of the text.
  EXPECT_EQ(tokenizer.SourcePos(), 3 + TXMLTokenizer::BufferSize * 3 + 17);
}

TEST_F(TreeFilerXML, XMLNodeTree) {
  TXMLNode root;
  root.SetName("Root");
  root.Attributes().Add(u"Note=a \"b\" & c"_qs);
  TXMLNode* a = root.Add();
  a->SetName("A");
  a->SetValue("1\r\n2 <&>");
  // B is not there yet, so GetNodeByName adds it, and Count becomes 2.
  TXMLNode* b = root.GetNodeByName("B");
  EXPECT_EQ(root.GetNodeByName("A"), a);
  EXPECT_EQ(root.Count(), 2);
  EXPECT_EQ(b->Parent(), &root);
  // Moving B to 0 puts A at index 1.
  root.Move(b, 0);
  EXPECT_EQ(root.IndexOf(b), 0);
  // The search for a name starts at the given index; from 2 nothing is found.
  EXPECT_EQ(root.IndexOfName("A", 0), 1);
  EXPECT_EQ(root.IndexOfName("A", 2), -1);
  EXPECT_EQ(root.GetNodes(1), a);
  // Index 2 is out of range and throws EListError.
  EXPECT_THROW(root.GetNodes(2), EListError);

  QStringList lines;
  root.SaveToStrings(lines, true);
  ASSERT_EQ(lines.size(), 2);
  // The second entry holds the whole tree, with CR LF and a two-blank indent per level; quotes and
  // ampersand are escaped in the attribute, and in the value the CR LF becomes <br/> and "<&>"
  // entities.
  EXPECT_EQ(lines[1], u"<Root Note=\"a &quot;b&quot; &amp; c\">\r\n  <B/>\r\n  <A>1<br/>2 &lt;&amp;&gt;</A>\r\n</Root>"_qs);
  TXMLNode read;
  bool utf8 = false;
  // Loading reports through utf8 that the texts are UTF-8.
  read.LoadFromStrings(lines, utf8);
  EXPECT_TRUE(utf8);
  EXPECT_EQ(read.Name(), QByteArray("Root"));
  EXPECT_EQ(read.Attributes().Values(u"Note"_qs), u"a \"b\" & c"_qs);
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.GetNodes(1)->Value(), QByteArray("1\r\n2 <&>"));
  read.Delete(0);
  EXPECT_EQ(read.Count(), 1);
  // Only index 0 is left, so index 1 throws.
  EXPECT_THROW(read.Delete(1), EListError);

  QByteArray broken = "<Root><A>";
  QBuffer buffer(&broken);
  buffer.open(QIODevice::ReadOnly);
  // A cut document throws EParserError and leaves read with its name and its one child.
  EXPECT_THROW(read.LoadFromStream(buffer, utf8), EParserError);
  EXPECT_EQ(read.Name(), QByteArray("Root"));
  EXPECT_EQ(read.Count(), 1);

  const QString file = fDir.filePath(u"x.xml"_qs);
  ASSERT_TRUE(root.SaveToFile(file, false));
  // Saved with false, the file declares ISO8859-1.
  EXPECT_TRUE(ReadFile(file).startsWith("<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\r\n<Root"));
  utf8 = false;
  read.LoadFromFile(file, utf8);
  // The load still reports UTF-8, as the texts are converted on reading.
  EXPECT_TRUE(utf8);
  EXPECT_EQ(read.Count(), 2);
  // A file that does not exist throws, while a save into a folder that does not exist returns
  // false.
  EXPECT_THROW(read.LoadFromFile(fDir.filePath(u"missing.xml"_qs), utf8), Exception);
  EXPECT_FALSE(root.SaveToFile(fDir.filePath(u"no/folder/x.xml"_qs), true));
  // Clear removes the name as well as the children.
  read.Clear();
  EXPECT_EQ(read.Count(), 0);
  EXPECT_TRUE(read.Name().isEmpty());
}

// The element tree reads character references into its texts (a reference to CR or LF as a line break, CR LF) and
// attribute values (a line break as a blank, as a list of lines holds them); a document is read in its declared
// encoding, so that its texts are UTF-8. Written and read again, the texts stay.
TEST_F(TreeFilerXML, XMLNodeReadsCharacterReferences) {
  const QByteArray body = "<Root Note=\"A&#10;B&#13;C&#13;&#10;D &apos;q&apos; &#233;t&#xE9; &#x3A9;\">\n"
                          "\t<Description>A&#10;B &apos;q&apos; caf\xC3\xA9 &#233;t&#xE9; &#x1F600; &amp;#10;"
                          "&#13;&#10;&#13;</Description>\n"
                          "</Root>\n";
  // In an attribute, &#10;, &#13; and &#13;&#10; each become one blank, giving "A B C D".
  const QString note = u"A B C D 'q' \u00E9t\u00E9 \u03A9"_qs;
  // In a text, &#10; and &#13; each give CR LF, &#13;&#10; one CR LF, and "&amp;#10;" stays as the
  // literal "&#10;".
  const QString description = u"A\r\nB 'q' caf\u00E9 \u00E9t\u00E9 \U0001F600 &#10;\r\n\r\n"_qs;
  // Declared UTF-8; declared ISO-8859-1, with its one raw non-ASCII letter turned into byte E9;
  // and no declaration at all.
  const QByteArray documents[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body,
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + QString::fromUtf8(body).toLatin1(),
      body,
  };
  const QString file = fDir.filePath(u"references.xml"_qs);
  for (QByteArray bytes : documents) {
    SCOPED_TRACE(bytes.left(45).toStdString());
    TXMLNode node;
    bool utf8 = false;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    node.LoadFromStream(buffer, utf8);
    // Whatever the declared encoding, the texts are reported as UTF-8.
    EXPECT_TRUE(utf8);
    EXPECT_EQ(node.Attributes().Values(u"Note"_qs), note);
    ASSERT_EQ(node.Count(), 1);
    EXPECT_EQ(QString::fromUtf8(node.GetNodes(0)->Value()), description);
    // Saved in the reported encoding and read again, the attribute and the text must be as before.
    ASSERT_TRUE(node.SaveToFile(file, utf8));
    TXMLNode read;
    utf8 = false;
    read.LoadFromFile(file, utf8);
    EXPECT_TRUE(utf8);
    EXPECT_EQ(read.Attributes().Values(u"Note"_qs), note);
    ASSERT_EQ(read.Count(), 1);
    EXPECT_EQ(read.GetNodes(0)->Value(), node.GetNodes(0)->Value());
  }
  // A document of one byte per character reads as UTF-8 all the same.
  QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\r\n<A>caf\xE9 &amp;#233;</A>";
  QBuffer buffer(&latin1);
  buffer.open(QIODevice::ReadOnly);
  TXMLNode node;
  bool utf8 = false;
  node.LoadFromStream(buffer, utf8);
  EXPECT_TRUE(utf8);
  // The Latin-1 byte E9 becomes the UTF-8 pair C3 A9, while "&amp;#233;" becomes the literal text
  // "&#233;".
  EXPECT_EQ(node.Value(), QByteArray("caf\xC3\xA9 &#233;"));
}

TEST_F(TreeFilerXML, ItemEqualsComparesWithTheReadText) {
  // Each text set, and read back from the XML form, equals its own reading and none of the others.
  const QString texts[] = {u"Design"_qs,      u"design"_qs,      u"Desig"_qs,    u"Designs"_qs,
                           u"D\u00E9sign"_qs, u"De\u00E9ign"_qs, u"\u03A9"_qs,   u"\U0001F600"_qs,
                           u" "_qs,           u""_qs,            u"A\u00FF"_qs, u"\u03A9\u00FF"_qs};
  TTreeFilerNode root;
  TTreeFilerNode* set = root.GetNodeByName(u"Set"_qs);
  // Twelve items that differ in case, accent, length or plane, plus a blank and an empty string.
  for (int i = 0; i < static_cast<int>(std::size(texts)); ++i)
    set->SetAsStringItem(i, texts[i]);
  root.WriteString(u"Break"_qs, u"a\r\nb"_qs);
  root.GetNodeByName(u"Missing"_qs);
  TTreeFilerNode read;
  ASSERT_TRUE(LoadXML(read, SaveXML(root)));
  for (TTreeFilerNode* node : {set, read.GetNodeByName(u"Set"_qs)}) {
    for (int i = 0; i < static_cast<int>(std::size(texts)); ++i) {
      // Stops at once if the stored text is not the one set, since the equality checks would then
      // mean nothing.
      ASSERT_EQ(node->GetAsStringItem(i), texts[i]);
      for (int j = 0; j < static_cast<int>(std::size(texts)); ++j)
        EXPECT_EQ(node->ItemEquals(i, texts[j]), i == j) << i << " " << j;
    }
    // Index 12 lies past the last item, and even an empty string does not equal it.
    EXPECT_FALSE(node->ItemEquals(static_cast<int>(std::size(texts)), QString()));
  }
  // A text with a line break is never taken as equal (its reader makes a string of its own).
  for (TTreeFilerNode* node : {&root, &read}) {
    // Neither the CR LF form nor the lone CR form of the text matches.
    EXPECT_FALSE(node->GetNodeByName(u"Break"_qs)->ItemEquals(0, u"a\r\nb"_qs));
    EXPECT_FALSE(node->GetNodeByName(u"Break"_qs)->ItemEquals(0, u"a\rb"_qs));
    // A node with no item does not equal an empty string.
    EXPECT_FALSE(node->GetNodeByName(u"Missing"_qs)->ItemEquals(0, QString()));
  }
}
