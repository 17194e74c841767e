#include "treefile/TreeFiler.h"

#include "ZlibBytes.h"
#include "support/FailingDevice.h"
#include "support/TestData.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

class TreeFilerBinary : public ::testing::Test {
protected:
  void SetUp() override { InitializeTreeFiler(true); }
  QTemporaryDir fDir;
};

// Builders of the uncompressed record bytes.
QByteArray Int(int32_t v) {
  QByteArray b;
  for (int i = 0; i < 4; ++i)
    b += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  return b;
}

QByteArray Str(const QString& s) {
  QByteArray b = Int(static_cast<int32_t>(s.size()));
  if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
    return b.append(reinterpret_cast<const char*>(s.utf16()), 2 * s.size());
  b.reserve(b.size() + 2 * s.size());
  for (const QChar c : s) {
    b += static_cast<char>(c.unicode() & 0xFF);
    b += static_cast<char>(c.unicode() >> 8);
  }
  return b;
}

QByteArray Record(const QString& name, const QStringList& items, const QList<QByteArray>& children = {},
                  const QString& attributes = {}) {
  QByteArray b = Str(u"<>"_qs) + Str(name) + Str(attributes) + Int(static_cast<int32_t>(items.size()));
  for (const QString& item : items)
    b += Str(item);
  b += Int(static_cast<int32_t>(children.size()));
  for (const QByteArray& child : children)
    b += child;
  return b;
}

// The record of a node whose one value is a text of count times the character c, in pieces: its start, its
// characters and its end.
std::vector<TRepeated> RepeatedTextRecord(const QString& name, char16_t c, int count) {
  return {{Str(u"<>"_qs) + Str(name) + Str({}) + Int(1) + Int(count)}, {Str(QString(QChar(c))).mid(4), count}, {Int(0)}};
}

QByteArray SaveBinary(const TTreeFilerNode& node) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(node.SaveToBinary(buffer));
  return buffer.data();
}

bool LoadBinary(TTreeFilerNode& node, QByteArray bytes) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return node.LoadFromBinary(buffer);
}

}  // namespace

TEST_F(TreeFilerBinary, RecordLayout) {
  TTreeFilerNode root;
  root.SetName(u"R"_qs);
  root.SetComment(u"dropped"_qs);
  root.Attributes().Add(u"a=1"_qs);
  root.SetAsStringItem(0, u"x"_qs);
  root.SetAsStringItem(1, u"y\r\nz"_qs);
  root.AddUnChecked(u"C\u03A9"_qs);
  const QByteArray compressed = SaveBinary(root);
  EXPECT_EQ(static_cast<uchar>(compressed[0]), 0x78);  // a zlib stream
  EXPECT_EQ(Inflate(compressed),
            Record(u"R"_qs, {u"x"_qs, u"y\r\nz"_qs}, {Record(u"C\u03A9"_qs, {})}, u"a=1\r\n"_qs));
}

// The attributes an XML file's writer puts are kept as flags of a node; the records spell them out.
TEST_F(TreeFilerBinary, RecordLayoutOfFlagAttributes) {
  QByteArray xml = "<NODE Name=\"R\"><NODE Name=\"Item[12]\" xml:space=\"preserve\" EmptyLine=\"1\"/>"
                   "<Plain EmptyLine=\"1\">a&amp;b</Plain><NODE Name=\"K[-3]\">x</NODE></NODE>";
  QBuffer buffer(&xml);
  buffer.open(QIODevice::ReadOnly);
  TTreeFilerNode root;
  ASSERT_TRUE(root.LoadFromXML(buffer, false));
  EXPECT_EQ(Inflate(SaveBinary(root)),
            Record(u"R"_qs, {},
                   {Record(u"Item[12]"_qs, {QString()}, {}, u"Name=Item[12]\r\nxml:space=preserve\r\nEmptyLine=1\r\n"_qs),
                    Record(u"Plain"_qs, {u"a&b"_qs}, {}, u"EmptyLine=1\r\n"_qs),
                    Record(u"K[-3]"_qs, {u"x"_qs}, {}, u"Name=K[-3]\r\n"_qs)},
                   u"Name=R\r\n"_qs));
}

TEST_F(TreeFilerBinary, KeepsAttributesAndTextsDropsComments) {
  TTreeFilerNode root;
  root.SetComment(u"c"_qs);
  TTreeFilerNode* child = root.GetNodeByName(u"Child"_qs);
  child->SetComment(u"cc"_qs);
  child->Attributes().Add(u"k=v"_qs);
  child->Attributes().Add(u"x=y"_qs);
  child->SetAsString(u"\r\nfirst line break and a trailing blank "_qs);
  TTreeFilerNode read;
  ASSERT_TRUE(LoadBinary(read, SaveBinary(root)));
  EXPECT_EQ(read.Comment(), QString());
  TTreeFilerNode* readChild = read.GetNodeByName(u"Child"_qs);
  EXPECT_EQ(readChild->Comment(), QString());
  EXPECT_EQ(readChild->Attributes().Text(), u"k=v\r\nx=y\r\n"_qs);
  EXPECT_EQ(readChild->AsString(), u"\r\nfirst line break and a trailing blank "_qs);
}

// The setters take a lone LF as a line break; a file's texts read as they always have, a lone LF left out. The
// letter U+00FF is a letter: the writers have always put the items in their display form, line breaks as CR LF.
TEST_F(TreeFilerBinary, ReadsALoneLineFeedOfAFileAsBefore) {
  TTreeFilerNode read;
  ASSERT_TRUE(LoadBinary(read, Deflate(Record(u"R"_qs, {u"a\nb"_qs, u"c\r\nd\re"_qs, u"\u00E9\n\u00FF"_qs, u"A\u00FF"_qs}))));
  EXPECT_EQ(read.GetAsStringItem(0), u"ab"_qs);
  EXPECT_EQ(read.GetAsStringItem(1), u"c\r\nd\r\ne"_qs);
  EXPECT_EQ(read.GetAsStringItem(2), u"\u00E9\u00FF"_qs);
  EXPECT_EQ(read.GetAsStringItem(3), u"A\u00FF"_qs);
  TTreeFilerNode typed;
  typed.SetAsString(u"a\nb\n\nc"_qs);
  TTreeFilerNode again;
  ASSERT_TRUE(LoadBinary(again, SaveBinary(typed)));
  EXPECT_EQ(again.AsString(), u"a\r\nb\r\n\r\nc"_qs);
}

TEST_F(TreeFilerBinary, CarriesTheAttributesOfAnXMLFile) {
  TTreeFilerNode fromXML;
  ASSERT_TRUE(fromXML.LoadFromXML(TestDataPath(u"treefile/sample.xml"_qs), false));
  fromXML.GetNodes(u"Project"_qs, 0)->GetNodeByName(u"Rates"_qs)->SetAsStringItem(1, u"b"_qs);
  TTreeFilerNode read;
  ASSERT_TRUE(LoadBinary(read, SaveBinary(fromXML)));
  TTreeFilerNode* project = read.GetNodes(u"Project"_qs, 0);
  EXPECT_EQ(project->Attributes().Values(u"Name"_qs), u"Project[0]"_qs);
  EXPECT_EQ(project->GetNodeByName(u"Notes"_qs)->Attributes().Values(u"xml:space"_qs), u"preserve"_qs);
  EXPECT_EQ(project->GetNodeByName(u"Empty"_qs)->Attributes().Values(u"EmptyLine"_qs), u"1"_qs);
}

TEST_F(TreeFilerBinary, ItemWithoutValueCannotBeSaved) {
  TTreeFilerNode root;
  TTreeFilerNode* rates = root.GetNodeByName(u"Rates"_qs);
  rates->SetAsStringItem(0, u"a"_qs);
  rates->SetAsStringItem(2, u"c"_qs);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_FALSE(root.SaveToBinary(buffer));
  EXPECT_GT(buffer.size(), 0);  // the compressor was closed on what it had

  const QString file = fDir.filePath(u"data.bin"_qs);
  TTreeFilerNode good;
  good.WriteString(u"V"_qs, u"1"_qs);
  ASSERT_TRUE(good.SaveToBinary(file));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  EXPECT_FALSE(root.SaveToBinary(file));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  f.close();
  EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files).size(), 1);

  rates->SetAsStringItem(1, u"b"_qs);
  ASSERT_TRUE(root.SaveToBinary(file));
  TTreeFilerNode read;
  ASSERT_TRUE(read.LoadFromBinary(file));
  EXPECT_EQ(read.GetNodeByName(u"Rates"_qs)->GetAsStringItem(1), u"b"_qs);
  EXPECT_FALSE(read.LoadFromBinary(fDir.filePath(u"missing.bin"_qs)));
  EXPECT_FALSE(root.SaveToBinary(fDir.filePath(u"no/folder/data.bin"_qs)));
}

TEST_F(TreeFilerBinary, StreamSaveReportsWriteFailure) {
  TTreeFilerNode root;
  std::mt19937 random(7);
  QString noise;
  for (int i = 0; i < 200000; ++i)
    noise += QChar(static_cast<char16_t>(u'a' + random() % 26));
  root.WriteString(u"Noise"_qs, noise);
  FailingDevice device(100);
  device.open(QIODevice::WriteOnly);
  EXPECT_FALSE(root.SaveToBinary(device));
}

TEST_F(TreeFilerBinary, LoadKeepsLaterItemsAndAppendsChildren) {
  TTreeFilerNode node;
  node.SetName(u"Old"_qs);
  node.SetComment(u"kept"_qs);
  node.SetAsStringItem(0, u"a"_qs);
  node.SetAsStringItem(1, u"b"_qs);
  node.SetAsStringItem(2, u"c"_qs);
  node.AddUnChecked(u"One"_qs);
  node.AddUnChecked(u"Two"_qs);
  node.SetStoreDefaults(true);
  ASSERT_TRUE(LoadBinary(node, Deflate(Record(u"New"_qs, {u"x"_qs}, {Record(u"Three"_qs, {})}))));
  EXPECT_EQ(node.Name(), u"New"_qs);
  EXPECT_EQ(node.Comment(), u"kept"_qs);
  ASSERT_EQ(node.ValueCount(), 3);
  EXPECT_EQ(node.GetAsStringItem(0), u"x"_qs);
  EXPECT_EQ(node.GetAsStringItem(2), u"c"_qs);
  ASSERT_EQ(node.NodeCount(), 3);
  EXPECT_EQ(node.GetNodeByIndex(2)->Name(), u"Three"_qs);
  EXPECT_TRUE(node.GetNodeByIndex(2)->StoreDefaults());
  EXPECT_EQ(node.GetNodeByName(u"Three"_qs), node.GetNodeByIndex(2));
}

// Each refusal tells why, and where in the tree a record does not read: the path of the node's names and its place
// among its parent's children (a failure of the first record, unnamed in a data file, has none). A U+0000 in any of
// the strings (a name, its attributes, a value) is refused, as no XML file may hold one.
TEST_F(TreeFilerBinary, DamagedDataFailsWithItsReasonAndKeepsTheNode) {
  const QByteArray good = Record(u"R"_qs, {u"v"_qs}, {Record(u"C"_qs, {u"w"_qs})});
  QByteArray deep = Record(u"L"_qs, {});
  for (int i = 1; i < 1000; ++i)
    deep = Str(u"<>"_qs) + Str(u"L"_qs) + Str({}) + Int(0) + Int(1) + deep;
  QByteArray damagedChecksum = Deflate(good);
  damagedChecksum[damagedChecksum.size() - 1] = static_cast<char>(damagedChecksum[damagedChecksum.size() - 1] ^ 1);
  const QByteArray header = Str(u"<>"_qs) + Str(u"R"_qs) + Str({});
  const QString nul = "A U+0000 character (which no XML file may hold, so that a save in that form would lose it)";
  const QString nulValue = nul + " in its value, in the node \"%1\" (node %2 of %3)";
  // A data file's first node has no name.
  const auto unnamed = [](const QList<QByteArray>& children) { return Record({}, {}, children); };
  struct Case {
    const char* what;
    QByteArray bytes;
    QString reason;
  } cases[] = {
      {"empty", {}, "Unexpected end of data"},
      {"not zlib", "plain text, not compressed", "Damaged data"},
      {"no marker", Deflate(Str(u"<x>"_qs) + Record(u"R"_qs, {}).mid(8)), "Error no header"},
      {"empty marker", Deflate(Int(0) + Record(u"R"_qs, {}).mid(8)), "Error no header"},
      {"compressed data cut", Deflate(good).left(Deflate(good).size() / 2), "Unexpected end of data, in the first node"},
      {"checksum damaged", damagedChecksum, "Damaged data"},
      {"record cut", Deflate(good.left(good.size() - 3)),
       "Unexpected end of data, in the node \"C\" (node 1 of the first node)"},
      {"huge text length", Deflate(Str(u"<>"_qs) + Int(0x7FFFFFFF) + QByteArray(64, 'a')),
       "The data holds a text longer than its size allows"},
      {"huge value count", Deflate(header + Int(0x7FFFFFFF) + Str(u"v"_qs)), "Unexpected end of data, in the first node"},
      {"huge child count", Deflate(header + Int(0) + Int(0x7FFFFFFF) + Record(u"C"_qs, {})),
       "Unexpected end of data, in node 2 of the first node"},
      {"name with a line break", Deflate(unnamed({Record(u"a\nb"_qs, {})})),
       "Name contains invalid charactes, in node 1 of the first node"},
      {"nested too deeply", Deflate(Str(u"<>"_qs) + Str(u"L"_qs) + Str({}) + Int(0) + Int(1) + deep),
       "Nodes nested too deeply, in node 1 of the node \"\u2026/L/L/L/L/L/L/L/L\""},
      {"U+0000 inside a value", Deflate(unnamed({Record(u"C"_qs, {u"PTask"_qs + QChar(0) + u"Alpha"_qs})})),
       nulValue.arg("C").arg(1).arg("the first node")},
      {"U+0000 in a value of a node deep down",
       Deflate(unnamed({Record(u"A"_qs, {}), Record(u"B"_qs, {}, {Record(u"C"_qs, {u"x"_qs}),
                                                                Record(u"D"_qs, {u"y"_qs, QString(QChar(0))})})})),
       nulValue.arg("B/D").arg(2).arg("the node \"B\"")},
      {"U+0000 at the end of a name", Deflate(unnamed({Record(u"A"_qs, {}), Record(u"Task[0]"_qs + QChar(0), {})})),
       nul + " in its name, in node 2 of the first node"},
      {"U+0000 in the attributes", Deflate(unnamed({Record(u"C"_qs, {}, {}, u"a="_qs + QChar(0) + u"\r\n"_qs)})),
       nul + " in its attributes, in the node \"C\" (node 1 of the first node)"},
  };
  for (const Case& c : cases) {
    TTreeFilerNode node;
    node.SetName(u"Keep"_qs);
    node.SetAsString(u"v"_qs);
    node.AddUnChecked(u"Child"_qs);
    QByteArray bytes = c.bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QString reason;
    EXPECT_FALSE(node.LoadFromBinary(buffer, &reason)) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
    EXPECT_EQ(node.Name(), u"Keep"_qs) << c.what;
    EXPECT_EQ(node.ValueCount(), 1) << c.what;
    EXPECT_EQ(node.NodeCount(), 1) << c.what;
  }
  TTreeFilerNode node;
  EXPECT_TRUE(LoadBinary(node, Deflate(deep)));  // 1000 levels are fine
  TTreeFilerNode negative;
  ASSERT_TRUE(LoadBinary(negative, Deflate(header + Int(-5) + Int(-1))));
  EXPECT_EQ(negative.ValueCount(), 0);
  EXPECT_EQ(negative.NodeCount(), 0);
  TTreeFilerNode trailing;
  ASSERT_TRUE(LoadBinary(trailing, Deflate(good + "anything after the root")));
  EXPECT_EQ(trailing.ReadString(u"C"_qs, {}), u"w"_qs);
}

// A stream that inflates to more than its compressed bytes allow, or holds more nodes, values or attribute lines
// than they allow, is refused when it gets there, and the node stays as it was.
TEST_F(TreeFilerBinary, AStreamThatOutgrowsItsSizeIsRefused) {
  const QByteArray header = Str(u"<>"_qs) + Str({}) + Str({});
  const QByteArray empty = header + Int(0) + Int(0);
  struct Case {
    const char* what;
    std::vector<TRepeated> raw;
  } cases[] = {
      {"empty nodes", {{header + Int(0) + Int(1500000)}, {empty, 1500000}}},
      {"long texts", {{header + Int(64)}, {Str(QString(1 << 20, u'a')), 64}, {Int(0)}}},
      {"a text longer than the whole stream may inflate to",
       {{header + Int(1) + Int(512 << 20) + QByteArray(1 << 16, 'a') + Int(0)}}},
      {"attribute lines", {{Str(u"<>"_qs) + Str({}) + Str(QString(1200000, u'\n')) + Int(0) + Int(0)}}},
  };
  for (const Case& c : cases) {
    const QByteArray bytes = Deflate(c.raw);
    ASSERT_LT(bytes.size(), 200000) << c.what;
    TTreeFilerNode node;
    node.SetName(u"Keep"_qs);
    EXPECT_FALSE(LoadBinary(node, bytes)) << c.what;
    EXPECT_EQ(node.Name(), u"Keep"_qs) << c.what;
    EXPECT_EQ(node.NodeCount(), 0) << c.what;
  }
}

// The bound leaves room above the most compressible data files: every activity repeating one long description,
// compressed as tightly as zlib can.
TEST_F(TreeFilerBinary, ADataFileOfRepeatedTextsIsWithinTheBound) {
  const QString description = QStringLiteral(
      "Weekly planning meeting with the design team: review of open tickets, estimates for the next sprint, notes "
      "on the customer call and the follow-up tasks for the release. Travel to the office and back included.");
  TTreeFilerNode root;
  TTreeFilerNode* list = root.GetNodeByName(u"Activities"_qs);
  for (int k = 0; k < 100000; ++k) {
    TTreeFilerNode* activity = list->AddUnChecked(u"Activity"_qs, k);
    activity->WriteDouble(u"Start"_qs, 44000.0 + k * 0.0123456789);
    activity->WriteDouble(u"Stop"_qs, 44000.0416666666667 + k * 0.0123456789);
    activity->WriteString(u"ID"_qs, QStringLiteral("$1A2B3C4D%1").arg(k, 8, 16, QChar(u'0')));
    activity->WriteString(u"Description"_qs, description);
    for (const QString& name : {u"Task"_qs, u"Status"_qs, u"User"_qs, u"Invoice"_qs})
      activity->WriteString(name, {});
    for (const QString& name : {u"Modified"_qs, u"CloudID"_qs, u"TaskType"_qs, u"Billable"_qs, u"Invoiced"_qs})
      activity->WriteInteger(name, 0);
  }
  const QByteArray raw = Inflate(SaveBinary(root));
  const QByteArray tight = Deflate(raw, Z_BEST_COMPRESSION);
  ASSERT_GT(raw.size(), static_cast<qsizetype>(kTreeFilerBinaryInflatedFloor)) << "beyond what any stream may inflate to";
  ASSERT_GT(raw.size() / tight.size(), 30) << "as compressible as such files get";
  TTreeFilerNode read;
  ASSERT_TRUE(LoadBinary(read, tight));
  EXPECT_EQ(read.GetNodeByName(u"Activities"_qs)->NodeCount(), 100000);
}

// What the writer writes reads back; what it refuses, it refuses with the reason, and the reader refuses the same
// records written by another compressor. A text of one repeated character (a pasted separator line) compresses
// about 1,000 times, far beyond the bytes per compressed byte of the bound: any stream holds 32 million such
// characters. Empty nodes compress nearly as far: any stream holds a million, and more only as its size allows.
TEST_F(TreeFilerBinary, TreesReadBackAsFarAsTheWriterWritesThem) {
  struct Case {
    const char* what;
    std::vector<int> lengths;  // texts of '=' in one tree, nothing before them
    int nodes;                 // empty nodes after them
    QStringList refusal;       // what the writer's reason says; nothing: the tree saves
  } cases[] = {
      {"32 million characters, what any stream holds", {32000000}, 0, {}},
      {"two texts of 30 million characters", {30000000, 30000000}, 0, {u"repetitive text"_qs}},
      {"a million empty nodes, what any stream holds", {}, 1000000, {}},
      {"two million empty nodes",
       {},
       2000000,
       {u"too many nodes, values and attribute lines"_qs, u": 2000000, where"_qs,
        u"(1048576 and 4 per compressed byte)"_qs}},
  };
  for (const Case& c : cases) {
    TTreeFilerNode root;
    // The records the writer writes for them.
    std::vector<TRepeated> records{
        {Str(u"<>"_qs) + Str({}) + Str({}) + Int(0) + Int(static_cast<int32_t>(c.lengths.size()) + c.nodes)}};
    for (size_t i = 0; i < c.lengths.size(); ++i) {
      const QString name = u"T"_qs + QString::number(i);
      root.WriteString(name, QString(c.lengths[i], u'='));
      for (const TRepeated& piece : RepeatedTextRecord(name, u'=', c.lengths[i]))
        records.push_back(piece);
    }
    for (int i = 0; i < c.nodes; ++i)
      root.AddUnChecked(u"N"_qs);
    records.push_back({Record(u"N"_qs, {}), c.nodes});
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString reason;
    ASSERT_EQ(root.SaveToBinary(buffer, &reason), c.refusal.isEmpty()) << c.what;
    if (c.refusal.isEmpty()) {
      TTreeFilerNode read;
      ASSERT_TRUE(LoadBinary(read, buffer.data())) << c.what;
      EXPECT_EQ(read.NodeCount(), static_cast<int>(c.lengths.size()) + c.nodes) << c.what;
      for (size_t i = 0; i < c.lengths.size(); ++i)
        EXPECT_EQ(read.ReadString(u"T"_qs + QString::number(i), {}), QString(c.lengths[i], u'=')) << c.what;
      continue;
    }
    for (const QString& part : c.refusal)
      EXPECT_TRUE(reason.contains(part)) << c.what << ": " << reason.toStdString();
    TTreeFilerNode read;
    EXPECT_FALSE(LoadBinary(read, Deflate(records, Z_BEST_COMPRESSION))) << c.what;
  }
}

TEST_F(TreeFilerBinary, StreamIsReadFromItsStart) {
  TTreeFilerNode root;
  root.WriteString(u"V"_qs, u"1"_qs);
  QByteArray bytes = SaveBinary(root);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  buffer.seek(bytes.size());
  TTreeFilerNode read;
  ASSERT_TRUE(read.LoadFromBinary(buffer));
  EXPECT_EQ(read.ReadString(u"V"_qs, {}), u"1"_qs);
}
