// One suite over both file forms of the tree, each through a file and through memory.

#include "treefile/TreeFiler.h"
#include "base/StartLook.h"

#include "ZlibBytes.h"
#include "support/TestData.h"

#include <QBuffer>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

// Form picks which save and load pair a test uses; Medium picks whether the bytes pass through a
// file in the test's temporary directory or through a QBuffer in memory.
enum class Form { Xml, Binary };
enum class Medium { File, Memory };

struct Channel {
  Form form;
  Medium medium;
};

// Gives the suffix gtest adds to each test name, e.g. Channel{Form::Binary, Medium::Memory} gives
// "BinaryMemory"; the four channels instantiated at the end give four distinct alphanumeric names.
std::string ChannelName(const ::testing::TestParamInfo<Channel>& info) {
  return std::string(info.param.form == Form::Xml ? "Xml" : "Binary") +
         (info.param.medium == Medium::File ? "File" : "Memory");
}

class TreeFilerRoundTrip : public ::testing::TestWithParam<Channel> {
protected:
  void SetUp() override { InitializeTreeFiler(true); }

  bool IsXml() const { return GetParam().form == Form::Xml; }

  // The saved bytes, whichever medium carried them.
  QByteArray Save(const TTreeFilerNode& node) {
    // In the file medium the tree is written to tree.dat and read back whole, so callers get bytes
    // either way and can compare two saves; Load reuses the same path and overwrites it.
    if (GetParam().medium == Medium::File) {
      const QString file = fDir.filePath(u"tree.dat"_qs);
      EXPECT_TRUE(IsXml() ? node.SaveToXML(file, false) : node.SaveToBinary(file));
      QFile f(file);
      f.open(QIODevice::ReadOnly);
      return f.readAll();
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(IsXml() ? node.SaveToXML(buffer) : node.SaveToBinary(buffer));
    return buffer.data();
  }

  // Loads in the channel's own form; the overload below also lets a test feed XML to the binary
  // channels, as the character-reference test does.
  bool Load(TTreeFilerNode& node, QByteArray bytes) { return Load(node, bytes, GetParam().form); }

  // Bytes of the form given, through the channel's medium.
  bool Load(TTreeFilerNode& node, QByteArray bytes, Form form) {
    const bool xml = form == Form::Xml;
    if (GetParam().medium == Medium::File) {
      const QString file = fDir.filePath(u"tree.dat"_qs);
      QFile f(file);
      f.open(QIODevice::WriteOnly);
      f.write(bytes);
      // Closed before the loader opens the file by name, so every written byte is on disk when it
      // reads.
      f.close();
      return xml ? node.LoadFromXML(file, false) : node.LoadFromBinary(file);
    }
    // The buffer wraps the by-value copy, so the caller's array is never the one read.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return xml ? node.LoadFromXML(buffer, false) : node.LoadFromBinary(buffer);
  }

  // Names, items (in their stored form) and children are kept by both forms; comments only by XML,
  // attributes only by the binary form.
  void ExpectSame(const TTreeFilerNode& expected, const TTreeFilerNode& actual, const QString& path) {
    // Recurses by child index, appending each child's name to the path so a failure reports where
    // it is, e.g. "root/Project[0]/Tasks".
    const std::string where = path.toStdString();
    EXPECT_EQ(actual.Name(), expected.Name()) << where;
    EXPECT_EQ(actual.Comment(), IsXml() ? expected.Comment() : QString()) << where;
    if (!IsXml()) {
      EXPECT_EQ(actual.Attributes().Text(), expected.Attributes().Text()) << where;
    }
    // hasValue and text are compared apart, so a child written with an empty text and one never
    // given a value, like Empty and NoValue in RichTree, must each keep both.
    ASSERT_EQ(actual.ValueCount(), expected.ValueCount()) << where;
    for (int i = 0; i < expected.ValueCount(); ++i) {
      EXPECT_EQ(actual.AsStrings()[i].hasValue, expected.AsStrings()[i].hasValue) << where << " item " << i;
      EXPECT_EQ(actual.AsStrings()[i].text, expected.AsStrings()[i].text) << where << " item " << i;
    }
    // ASSERT returns from this call on a count mismatch, so the loop below never indexes past the
    // shorter child list.
    ASSERT_EQ(actual.NodeCount(), expected.NodeCount()) << where;
    for (int i = 0; i < expected.NodeCount(); ++i)
      ExpectSame(*expected.GetNodeByIndex(i), *actual.GetNodeByIndex(i),
                 path + u'/' + expected.GetNodeByIndex(i)->Name());
  }

  // Besides content equality, the loaded tree must save to exactly the saved bytes, so the
  // writer's output depends on the tree's content alone.
  void ExpectRoundTrip(const TTreeFilerNode& tree) {
    const QByteArray saved = Save(tree);
    TTreeFilerNode read;
    ASSERT_TRUE(Load(read, saved));
    ExpectSame(tree, read, u"root"_qs);
    EXPECT_EQ(Save(read), saved);  // a second save writes the same bytes
  }

  // A fresh directory per test object, removed with it; both file helpers use tree.dat inside it.
  QTemporaryDir fDir;
};

}  // namespace

TEST_P(TreeFilerRoundTrip, RichTree) {
  TTreeFilerNode root;
  // Typed values, among them a double with many digits and the 64-bit integer -2^40, must come
  // back as the same stored text.
  root.SetComment(u"root note"_qs);
  root.WriteString(u"QUILVersion"_qs, u"5.1"_qs);
  root.WriteDouble(u"Start"_qs, 45123.5123456789);
  root.WriteInt64(u"User"_qs, -(1LL << 40));
  root.WriteBool(u"Debug"_qs, true);
  for (int p = 0; p < 3; ++p) {
    TTreeFilerNode* project = root.AddUnChecked(u"Project"_qs, p);
    // CR LF, non-ASCII letters and '%' in a comment; only the XML form keeps comments, the binary
    // form keeps the attribute below.
    project->SetComment(u"line one\r\nline two \u00E9 \u03A9 100% A\u00FF"_qs);
    project->Attributes().Add(u"Origin=test"_qs);
    project->WriteString(u"Name"_qs, QStringLiteral("Proj \u0416 %1 [x] <y> & \"z\" A\u00FF").arg(p));
    project->WriteString(u"Town \u00FF"_qs, u"\u00FF\r\nL'Ha\u00FF-les-Roses\r\n\u00FF"_qs);
    project->WriteString(u"Notes"_qs, u"\r\n  first\r\n\r\n\tsecond  \r\n"_qs);
    TTreeFilerNode* tasks = project->GetNodeByName(u"Tasks"_qs);
    // Three items with an empty middle one and one padded with spaces; the spaces must survive
    // both forms.
    tasks->SetAsStringItem(0, u"Design"_qs);
    tasks->SetAsStringItem(1, QString());
    tasks->SetAsStringItem(2, u" spaced "_qs);
    TTreeFilerNode* activities = project->GetNodeByName(u"Activities"_qs);
    // A node holding its own value, with a trailing space, as well as 40 children.
    activities->SetAsString(u"count "_qs);
    for (int a = 0; a < 40; ++a) {
      TTreeFilerNode* activity = activities->AddUnChecked(u"Activity"_qs, a);
      activity->WriteDouble(u"Start"_qs, 45000 + a / 7.0);
      // Eight hex digits, zero-padded and upper-cased: a = 10 gives "$0000000A".
      activity->WriteString(u"ID"_qs, QStringLiteral("$%1").arg(a, 8, 16, QChar(u'0')).toUpper());
      // Every fifth activity (a = 0, 5, 10, …) gets a two-line text with markup; the others get
      // "plain".
      activity->WriteString(u"Description"_qs, a % 5 ? u"plain"_qs : u"two\r\nlines <b>"_qs);
    }
  }
  // Children named VALUE and NODE must come back as ordinary children, not as items or as the
  // tree's own structure.
  root.WriteString(u"VALUE"_qs, u"a child, not an item"_qs);
  root.WriteString(u"NODE"_qs, u"a child named NODE"_qs);
  // The emoji lies outside the 16-bit range, so both the name and the value hold a surrogate pair.
  root.WriteString(u"\u041F\u0440\u043E\u0435\u043A\u0442 \U0001F600"_qs, u"\U0001F600"_qs);
  root.AddUnChecked(QString())->SetAsString(u"unnamed"_qs);
  // Two children of one name: both are kept, in order.
  root.AddUnChecked(u"Twice"_qs)->SetAsString(u"1"_qs);
  root.AddUnChecked(u"Twice"_qs)->SetAsString(u"2"_qs);
  root.WriteString(u"Empty"_qs, QString());
  root.GetNodeByName(u"NoValue"_qs);
  QString big;
  // The text grows until it holds at least 3 << 20 = 3,145,728 characters.
  while (big.size() < (3 << 20))
    big += u"A long description with <markup>, & entities &amp;lt; and a line break\r\n"_qs;
  root.WriteString(u"Big"_qs, big);
  TTreeFilerNode* deep = &root;
  // Each call creates the next child, giving 200 nested Level nodes that the savers, the loaders
  // and ExpectSame all walk through.
  for (int i = 0; i < 200; ++i)
    deep = deep->GetNodeByName(u"Level"_qs);
  deep->SetAsString(u"bottom"_qs);
  ExpectRoundTrip(root);
}

TEST_P(TreeFilerRoundTrip, RandomTexts) {
  // XML specials, "]]>", control characters, an emoji and the already escaped "&amp;lt;", which
  // must not be unescaped a second time.
  const QString pieces[] = {
      u" "_qs, u"  "_qs, u"\t"_qs, u"\r\n"_qs, u"\r\n"_qs, u"<"_qs, u">"_qs, u"&"_qs, u"\""_qs, u"&amp;lt;"_qs,
      u"<br/>"_qs, u"\u00E9"_qs, u"\u03A9"_qs, u"\U0001F600"_qs, u"x"_qs, u"word"_qs, u"\u0001"_qs, u"%"_qs,
      u"\u00FF"_qs, u"'"_qs, u"]]>"_qs, u"\u3042"_qs, u"\u0085"_qs, u"\u007F"_qs,
  };
  // A fixed seed builds the same tree on every run, so a failure repeats.
  std::mt19937 random(1234);
  auto randomText = [&] {
    QString text;
    // Zero to seven pieces, so empty texts occur too.
    const int count = static_cast<int>(random() % 8);
    for (int i = 0; i < count; ++i)
      text += pieces[random() % std::size(pieces)];
    return text;
  };
  TTreeFilerNode root;
  for (int i = 0; i < 400; ++i) {
    TTreeFilerNode* node = root.AddUnChecked(u"N"_qs, i);
    switch (i % 3) {
    case 0:
      node->SetAsString(randomText());
      break;
    case 1:
      // Here i % 3 is always 1, so k runs 0 to 2 and each such node gets three items.
      for (int k = 0; k < 2 + i % 3; ++k)
        node->SetAsStringItem(k, randomText());
      break;
    default:
      node->SetAsString(randomText());
      node->WriteString(u"Child"_qs, randomText());
      // Item 1 is set before item 0 exists.
      node->AddUnChecked(u"Items"_qs)->SetAsStringItem(1, randomText());
      node->GetNodeByName(u"Items"_qs)->SetAsStringItem(0, randomText());
      break;
    }
  }
  ExpectRoundTrip(root);
}

// Character references as other XML programs write them, in element texts and attribute values of a document in
// any encoding it declares: each reads as the character it stands for (a reference to CR, to LF or to CR and LF as
// a line break); the saves of either form keep the texts.
TEST_P(TreeFilerRoundTrip, CharacterReferencesReadAsTheirCharacters) {
  struct Case {
    const char* written;  // UTF-8
    QString text;         // line breaks as CR LF
  } cases[] = {
      {"A&#10;B &apos;q&apos; &#233;t&#xE9;", u"A\r\nB 'q' \u00E9t\u00E9"_qs},
      {"&lt;&gt;&amp;&quot;&apos;", u"<>&\"'"_qs},
      {"&#65;&#x41;&#x0041;&#00065;&#x6a;&#x6A;", u"AAAAjj"_qs},
      {"a&#13;&#10;b&#13;c&#10;&#10;d&#10;&#13;e&#xD;&#xA;", u"a\r\nb\r\nc\r\n\r\nd\r\n\r\ne\r\n"_qs},
      {"&#x3A9;&#937; &#x1F600; &#x10FFFF; &#xFFFD; &#x7F;&#128;",
       u"\u03A9\u03A9 \U0001F600 \U0010FFFF \uFFFD \u007F\u0080"_qs},
      {"caf\xC3\xA9 &#233; tab&#9;end", u"caf\u00E9 \u00E9 tab\tend"_qs},
      {"\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC2\xB5&#x2014;",
       u"\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00DF\u00B5\u2014"_qs},
      {"y&#255;&#xFF;\xC3\xBF A\xC3\xBF", u"y\u00FF\u00FF\u00FF A\u00FF"_qs},  // the letter, as it is written
      {"&#32;blanks&#32;", u" blanks "_qs},
      {"&amp;#10; &amp;apos; &amp;amp;", u"&#10; &apos; &amp;"_qs},
  };
  // As another program writes them: LF line ends, tabs, each case as the text and the comment of an element, then
  // a named node.
  QString body = u"<NODE>\n"_qs;
  // Each case goes into both an attribute value and an element text, so references are read in
  // both places.
  for (const Case& c : cases)
    body += u"\t<Case Comment=\""_qs + QString::fromUtf8(c.written) + u"\">"_qs + QString::fromUtf8(c.written) + u"</Case>\n"_qs;
  body += u"\t<NODE Name='Caf&#xE9; &#x1F600; &apos;n&apos;'>named</NODE>\n</NODE>\n"_qs;
  const auto declared = [&](const char* encoding) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(QLatin1String(encoding)) + body;
  };
  const auto utf16 = [](const QString& text, bool little, bool mark) {
    QStringEncoder encoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                           mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return QByteArray(encoder(text));
  };
  // Every literal character in body is within Latin-1 (the rest are references), so toLatin1 loses
  // nothing for the 8-bit encodings.
  const struct {
    const char* what;
    QByteArray bytes;
  } documents[] = {
      {"UTF-8", declared("UTF-8").toUtf8()},
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + declared("utf-8").toUtf8()},
      {"no declaration", body.toUtf8()},
      {"ISO-8859-1", declared("ISO-8859-1").toLatin1()},
      {"ISO8859-1", declared("ISO8859-1").toLatin1()},
      {"ISO-8859-15", declared("ISO-8859-15").toLatin1()},
      {"windows-1252", declared("windows-1252").toLatin1()},
      {"UTF-16LE with a byte order mark", utf16(declared("UTF-16"), true, true)},
      {"UTF-16BE with a byte order mark", utf16(declared("UTF-16"), false, true)},
      {"UTF-16LE without a byte order mark", utf16(declared("UTF-16"), true, false)},
      {"UTF-16BE without a byte order mark", utf16(declared("UTF-16BE"), false, false)},
      {"UTF-16 without a declaration", utf16(body, true, true)},
  };
  for (const auto& document : documents) {
    SCOPED_TRACE(document.what);
    TTreeFilerNode tree;
    // Always loaded as XML; ExpectRoundTrip then saves and reloads in the channel's own form.
    ASSERT_TRUE(Load(tree, document.bytes, Form::Xml));
    // One node per case plus the named node.
    ASSERT_EQ(tree.NodeCount(), static_cast<int>(std::size(cases)) + 1);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
      const TTreeFilerNode* node = tree.GetNodeByIndex(i);
      EXPECT_EQ(node->AsString(), cases[i].text) << cases[i].written;
      EXPECT_EQ(TTreeFilerNode::ItemText(node->Comment()), cases[i].text) << cases[i].written;
    }
    EXPECT_EQ(tree.ReadString(u"Caf\u00E9 \U0001F600 'n'"_qs, {}), u"named"_qs);
    ExpectRoundTrip(tree);
  }
}

// Damage as files suffer it: bytes changed, cut out or cut off, in the binary form also inside the compressed
// records. A load either succeeds or fails and keeps the node as it was; it never crashes or hangs.
TEST_P(TreeFilerRoundTrip, RandomDamageFailsAndKeepsTheNode) {
  TTreeFilerNode source;
  ASSERT_TRUE(source.LoadFromXML(TestDataPath(u"treefile/sample.xml"_qs), false));
  // Gives the sample a value with more than one item before saving.
  source.GetNodes(u"Project"_qs, 0)->GetNodeByName(u"Rates"_qs)->SetAsStringItem(1, u"b"_qs);
  const QByteArray good = Save(source);
  // For the binary form, damage can go into the inflated records and be deflated again, so the
  // bytes pass decompression and reach the record reader.
  const QByteArray records = IsXml() ? good : Inflate(good);
  // XML edits draw from markup characters, so they tend to hit the structure rather than plain
  // text.
  const char markup[] = "<>/\"=&;! \r\n%";
  // The seed differs per form and is printed with each failure so the round can be reproduced.
  const uint32_t seed = IsXml() ? 4711 : 20240611;
  std::mt19937 random(seed);
  const int rounds = GetParam().medium == Medium::File ? 300 : 2000;
  for (int round = 0; round < rounds; ++round) {
    // In the binary form, odd rounds damage the records and even rounds the compressed bytes.
    const bool inRecords = !IsXml() && round % 2 == 1;
    QByteArray bytes = inRecords ? records : good;
    // One to four edits; the loop stops once a truncation has emptied the bytes.
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < edits && !bytes.isEmpty(); ++i) {
      const qsizetype at = static_cast<qsizetype>(random() % static_cast<uint32_t>(bytes.size()));
      switch (random() % 3) {
      case 0:
        bytes[at] = IsXml() ? markup[random() % (sizeof markup - 1)] : static_cast<char>(random());
        break;
      case 1:
        // Removes 1 to 8 bytes; QByteArray::remove clamps a span that runs past the end.
        bytes.remove(at, 1 + static_cast<qsizetype>(random() % 8));
        break;
      default:
        bytes.truncate(at);
        break;
      }
    }
    if (inRecords)
      bytes = Deflate(bytes);
    TTreeFilerNode node;
    node.SetName(u"Keep"_qs);
    // Only failed loads are checked: the node must keep its name and stay childless. A damaged
    // file that still loads is allowed.
    if (!Load(node, bytes)) {
      EXPECT_EQ(node.Name(), u"Keep"_qs) << "round " << round << ", seed " << seed;
      EXPECT_EQ(node.NodeCount(), 0) << "round " << round << ", seed " << seed;
    }
  }
}

// A read looks whether the start goes on (StartGoesOn) at each part of the bytes it takes in and at every
// StartPieceItems-th node or token: a tree of three pieces' nodes is looked at three times or more, and a look that
// says no fails the read there, the node as it was. Where no look stands, nothing is asked.
TEST_P(TreeFilerRoundTrip, AReadStopsAtTheLookThatSaysTheStartEnds) {
  TTreeFilerNode tree;
  // Three pieces' worth of nodes, so the count-based looks are asked at least three times.
  for (int i = 0; i < 3 * StartPieceItems; ++i)
    tree.AddUnChecked(u"N"_qs, i)->SetAsString(u"x"_qs);
  const QByteArray saved = Save(tree);

  int looks = 0;
  TTreeFilerNode read;
  {
    // The look applies only while this object lives; the first load just counts how often it is
    // asked.
    const TStartLook look([&] {
      ++looks;
      return true;
    });
    ASSERT_TRUE(Load(read, saved));
  }
  EXPECT_GE(looks, 3);
  EXPECT_EQ(read.NodeCount(), 3 * StartPieceItems);

  // Refuses at the first look, the second, and the last one the counting load saw.
  for (const int no : {1, 2, looks}) {
    SCOPED_TRACE(no);
    TTreeFilerNode kept;
    kept.SetName(u"Kept"_qs);
    kept.WriteString(u"State"_qs, u"as it was"_qs);
    int asked = 0;
    {
      // Answers no on exactly the no-th call, so asked equal to no shows the read stopped there.
      const TStartLook look([&] { return ++asked != no; });
      EXPECT_FALSE(Load(kept, saved));
    }
    EXPECT_EQ(asked, no) << "no look after the one that said no";
    EXPECT_EQ(kept.Name(), u"Kept"_qs);
    EXPECT_EQ(kept.NodeCount(), 1);
    EXPECT_EQ(kept.ReadString(u"State"_qs, {}), u"as it was"_qs);
  }
  // With no look standing the same bytes load again.
  EXPECT_TRUE(Load(read, saved)) << "without a look";
}

// Each test runs once per pairing of form and medium.
INSTANTIATE_TEST_SUITE_P(Forms, TreeFilerRoundTrip,
                         ::testing::Values(Channel{Form::Xml, Medium::File}, Channel{Form::Xml, Medium::Memory},
                                           Channel{Form::Binary, Medium::File},
                                           Channel{Form::Binary, Medium::Memory}),
                         ChannelName);
