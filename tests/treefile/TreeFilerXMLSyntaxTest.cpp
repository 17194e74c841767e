// The XML reader against the forms of XML that other programs write: the same document in every equivalent
// syntax and in every encoding it may declare reads as the same tree; what contradicts its declaration is refused.

#include "treefile/TreeFiler.h"

#include "base/Windows1252.h"

#include <QBuffer>
#include <QStringEncoder>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

class TreeFilerXMLSyntax : public ::testing::Test {
protected:
  void SetUp() override { InitializeTreeFiler(true); }
};

QByteArray SaveXML(const TTreeFilerNode& node) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(node.SaveToXML(buffer));
  return buffer.data();
}

bool LoadXML(TTreeFilerNode& node, QByteArray bytes, QString* reason = nullptr) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return node.LoadFromXML(buffer, false, reason);
}

// Names, comments, attributes (of trees read), items (in their stored form) and children.
void ExpectSameTree(const TTreeFilerNode& expected, const TTreeFilerNode& actual, const std::string& path,
                    bool attributes = true) {
  EXPECT_EQ(actual.Name(), expected.Name()) << path;
  EXPECT_EQ(actual.Comment(), expected.Comment()) << path;
  if (attributes) {
    EXPECT_EQ(actual.Attributes().Text(), expected.Attributes().Text()) << path;
  }
  ASSERT_EQ(actual.ValueCount(), expected.ValueCount()) << path;
  for (int i = 0; i < expected.ValueCount(); ++i) {
    EXPECT_EQ(actual.AsStrings()[i].hasValue, expected.AsStrings()[i].hasValue) << path << " item " << i;
    EXPECT_EQ(actual.AsStrings()[i].text, expected.AsStrings()[i].text) << path << " item " << i;
  }
  ASSERT_EQ(actual.NodeCount(), expected.NodeCount()) << path;
  for (int i = 0; i < expected.NodeCount(); ++i)
    ExpectSameTree(*expected.GetNodeByIndex(i), *actual.GetNodeByIndex(i),
                   path + "/" + expected.GetNodeByIndex(i)->Name().toStdString(), attributes);
}

// A tree with every rule of the writer: names that need escaping, comments with line breaks, items with and
// without value, texts with markup, entities, blanks and line breaks at their ends, the letter U+00FF, "]]>".
void BuildTree(TTreeFilerNode& root) {
  root.WriteString(u"Version"_qs, u"1.2"_qs);
  for (int p = 0; p < 2; ++p) {
    TTreeFilerNode* project = root.AddUnChecked(u"Project"_qs, p);
    project->SetComment(u"Main project \u00E9\r\nsecond line A\u00FF 100%"_qs);
    project->WriteString(u"Name"_qs, QStringLiteral("Project %1 A\u00FF").arg(p));
    project->WriteString(u"Notes"_qs, u"line1\r\n  indented\r\n\r\nlast "_qs);
    project->WriteString(u"Markup"_qs, u"a < b & c > \"d\" 'e' &lt; <br/> ]]> x"_qs);
    TTreeFilerNode* rates = project->GetNodeByName(u"Rates"_qs);
    rates->SetAsStringItem(0, QString());
    rates->SetAsStringItem(2, u"x"_qs);
    rates->SetAsStringItem(3, u" y\r\n"_qs);
    project->WriteString(u"Empty"_qs, QString());
    project->WriteString(u"Blank"_qs, u" "_qs);
    TTreeFilerNode* mixed = project->GetNodeByName(u"Mixed"_qs);
    mixed->SetAsString(u"head "_qs);
    mixed->WriteInteger(u"Sub"_qs, 1);
    project->WriteString(u"Proj \u03A9 100% \u00FF"_qs, u"\u00FCber \u03A9 \U0001F600 \u00FF"_qs);
    project->AddUnChecked(QString())->SetAsString(u"unnamed"_qs);
    project->WriteString(u"1st"_qs, u"\r\nlead and trail\r\n"_qs);
    project->GetNodeByName(u"Nothing"_qs);
  }
}

// The writer's XML text (and its rewrites) in pieces: markup (a tag up to its ">", no ">" standing in the
// writer's attribute values; a comment, instruction, CDATA section or document type up to its end) and the text
// between. A text is content up to the writer's first line break; what follows is its line break and indentation.
struct Piece {
  QByteArray bytes;
  bool markup;
};

std::vector<Piece> Pieces(const QByteArray& xml) {
  std::vector<Piece> pieces;
  for (qsizetype at = 0; at < xml.size();) {
    if (xml[at] == '<') {
      const QByteArray rest = xml.mid(at, 9);
      const QByteArray end = rest.startsWith("<!--")        ? "-->"
                             : rest.startsWith("<?")        ? "?>"
                             : rest.startsWith("<![CDATA[") ? "]]>"
                             : rest.startsWith("<!DOCTYPE") ? "]>"
                                                            : ">";
      const qsizetype close = xml.indexOf(end, at + 1) + end.size();
      pieces.push_back({xml.mid(at, close - at), true});
      at = close;
    } else {
      const qsizetype next = xml.indexOf('<', at);
      const qsizetype end = next < 0 ? xml.size() : next;
      const qsizetype lineEnd = xml.indexOf("\r\n", at);
      const qsizetype content = lineEnd < 0 || lineEnd > end ? end : lineEnd;
      if (content > at)
        pieces.push_back({xml.mid(at, content - at), false});
      if (end > content)
        pieces.push_back({xml.mid(content, end - content), true});  // the writer's line break and indentation
      at = end;
    }
  }
  return pieces;
}

// Text with the five entities of the writer decoded.
QString Decoded(const QByteArray& escaped) {
  QString text = QString::fromUtf8(escaped);
  text.replace(u"&lt;"_qs, u"<"_qs).replace(u"&gt;"_qs, u">"_qs).replace(u"&quot;"_qs, u"\""_qs);
  return text.replace(u"&amp;"_qs, u"&"_qs);
}

// Every character as a character reference, in decimal and in hexadecimal by turns.
QByteArray References(const QString& text) {
  QByteArray out;
  int i = 0;
  for (const char32_t c : text.toUcs4())
    out += (i++ % 2 ? QStringLiteral("&#x%1;").arg(c, 0, 16) : QStringLiteral("&#%1;").arg(c)).toLatin1();
  return out;
}

// The same element's text as a CDATA section and escaped text by halves ("]]>" split between two sections).
QByteArray CData(const QString& text) {
  const QString first = text.left(text.size() / 2);
  QByteArray rest = text.mid(first.size()).toUtf8();
  rest.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
  return "<![CDATA[" + first.toUtf8().replace("]]>", "]]]]><![CDATA[>") + "]]>" + rest;
}

const QByteArray Comment = "<!-- a note > with markup <NODE> & -->";
const QByteArray Instruction = "<?note some > data?>";
const QByteArray Doctype = "<!DOCTYPE NODE [\r\n  <!ELEMENT NODE ANY>\r\n  <!-- a > b -->\r\n  <?pi ]>?>\r\n]>";

// The rewrites of the writer's text that XML reads the same: each one a change of every piece it applies to.
struct Rewrite {
  const char* what;
  std::function<QByteArray(const Piece& piece, const Piece* previous)> piece;
};

QByteArray Rewritten(const QByteArray& xml, const Rewrite& rewrite) {
  QByteArray out;
  const std::vector<Piece> pieces = Pieces(xml);
  for (size_t i = 0; i < pieces.size(); ++i)
    out += rewrite.piece(pieces[i], i > 0 ? &pieces[i - 1] : nullptr);
  return out;
}

// A start, end or empty-element tag.
bool IsTag(const Piece& piece) {
  return piece.markup && piece.bytes.size() > 1 && piece.bytes[0] == '<' && piece.bytes[1] != '?' && piece.bytes[1] != '!';
}

// Where a content piece may be cut in two: after its first character or reference.
qsizetype SplitPoint(const QByteArray& content) {
  if (content.startsWith('&'))
    return content.indexOf(';') + 1;
  qsizetype at = 1;
  while (at < content.size() && (content[at] & 0xC0) == 0x80)
    ++at;
  return at;
}

// The attribute values of a tag as references.
QByteArray TagWithReferencedValues(const QByteArray& tag) {
  QByteArray out;
  for (qsizetype at = 0; at < tag.size();) {
    const qsizetype open = tag.indexOf("=\"", at);
    if (open < 0) {
      out += tag.mid(at);
      break;
    }
    const qsizetype close = tag.indexOf('"', open + 2);
    out += tag.mid(at, open + 2 - at) + References(Decoded(tag.mid(open + 2, close - open - 2))) + '"';
    at = close + 1;
  }
  return out;
}

// White space wherever XML allows it in a tag: between attributes, around "=", before ">" and "/>", in end tags.
QByteArray SpreadTag(QByteArray tag) {
  if (tag.startsWith("</"))
    return tag.chopped(1) + " \r\n\t>";
  tag.replace("=\"", " =\r\n \"");
  tag.replace("\" ", "\"\r\n\t  ");
  if (tag.endsWith("/>"))
    return tag.chopped(2) + " \t/>";
  return tag.chopped(1) + "\n >";
}

const Rewrite Rewrites[] = {
    {"white space in tags",
     [](const Piece& p, const Piece*) { return IsTag(p) && p.bytes != "<br/>" ? SpreadTag(p.bytes) : p.bytes; }},
    {"single quotes",
     [](const Piece& p, const Piece*) { return IsTag(p) ? QByteArray(p.bytes).replace('"', '\'') : p.bytes; }},
    {"every character of texts and attribute values as a reference",
     [](const Piece& p, const Piece*) {
       if (!p.markup)
         return References(Decoded(p.bytes));
       return IsTag(p) ? TagWithReferencedValues(p.bytes) : p.bytes;
     }},
    {"comments between elements and inside texts",
     [](const Piece& p, const Piece*) {
       if (!p.markup)
         return p.bytes.left(SplitPoint(p.bytes)) + Comment + p.bytes.mid(SplitPoint(p.bytes)) + Comment;
       return p.bytes.startsWith("\r\n") ? p.bytes.left(4) + Comment + p.bytes.mid(4) : p.bytes + Comment;
     }},
    {"processing instructions between elements and inside texts",
     [](const Piece& p, const Piece*) {
       if (!p.markup)
         return Instruction + p.bytes.left(SplitPoint(p.bytes)) + Instruction + p.bytes.mid(SplitPoint(p.bytes));
       return p.bytes.startsWith("\r\n") ? p.bytes + Instruction : p.bytes;
     }},
    {"texts as CDATA sections", [](const Piece& p, const Piece*) { return p.markup ? p.bytes : CData(Decoded(p.bytes)); }},
    {"line breaks as <br /> and <br></br>, empty elements with end tags",
     [](const Piece& p, const Piece* previous) {
       if (p.bytes == "<br/>")
         return previous && !previous->markup ? QByteArray("<br />") : QByteArray("<br></br>");
       if (IsTag(p) && p.bytes.endsWith("/>")) {
         const qsizetype nameEnd = p.bytes.indexOf(' ') < 0 ? p.bytes.size() - 2 : p.bytes.indexOf(' ');
         return p.bytes.chopped(2) + "></" + p.bytes.mid(1, nameEnd - 1) + ">";
       }
       return p.bytes;
     }},
    {"a document type, and comments and instructions around the root",
     [](const Piece& p, const Piece* previous) {
       if (p.bytes.startsWith("<?xml"))
         return p.bytes + "\r\n" + Doctype + "\r\n" + Comment + Instruction;
       if (!previous)
         return p.bytes;
       return p.bytes == "</NODE>" && previous->bytes == "\r\n" ? p.bytes + "\r\n" + Comment + "\r\n" + Instruction : p.bytes;
     }},
    {"another declaration",
     [](const Piece& p, const Piece*) {
       return p.bytes.startsWith("<?xml") ? QByteArray("<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>") : p.bytes;
     }},
    {"no declaration",
     [](const Piece& p, const Piece* previous) {
       return p.bytes.startsWith("<?xml") || (previous && previous->bytes.startsWith("<?xml")) ? QByteArray() : p.bytes;
     }},
};

}  // namespace

// The reader tests itself: the tree's text, rewritten in each way XML reads the same (and in all of them at once),
// reads as the same tree.
TEST_F(TreeFilerXMLSyntax, EveryEquivalentFormOfTheTextReadsTheSameTree) {
  TTreeFilerNode source;
  BuildTree(source);
  const QByteArray written = SaveXML(source);
  TTreeFilerNode expected;
  ASSERT_TRUE(LoadXML(expected, written));
  ExpectSameTree(source, expected, "source", false);
  QByteArray all = written;
  for (const Rewrite& rewrite : Rewrites) {
    const QByteArray bytes = Rewritten(written, rewrite);
    ASSERT_NE(bytes, written) << rewrite.what;
    TTreeFilerNode read;
    QString reason;
    ASSERT_TRUE(LoadXML(read, bytes, &reason)) << rewrite.what << ": " << reason.toStdString() << "\n"
                                               << bytes.toStdString();
    ExpectSameTree(expected, read, rewrite.what);
    if (std::string_view(rewrite.what) != "no declaration" &&
        std::string_view(rewrite.what) != "every character of texts and attribute values as a reference")
      all = Rewritten(all, rewrite);
  }
  TTreeFilerNode read;
  QString reason;
  ASSERT_TRUE(LoadXML(read, all, &reason)) << reason.toStdString() << "\n" << all.toStdString();
  ExpectSameTree(expected, read, "all at once");
  // And in UTF-16, as its declaration says.
  QStringEncoder encoder(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
  const QByteArray utf16 = encoder(QString::fromUtf8(all).replace(u"'UTF-8'"_qs, u"'UTF-16'"_qs));
  TTreeFilerNode wide;
  ASSERT_TRUE(LoadXML(wide, utf16, &reason)) << reason.toStdString();
  ExpectSameTree(expected, wide, "UTF-16");
}

// A document is decoded as its byte order mark and declaration tell: the typographic characters of windows-1252, the
// euro sign of ISO-8859-15, Latin-1, UTF-8 and UTF-16 in either order, with and without a mark.
TEST_F(TreeFilerXMLSyntax, DeclaredEncodingsAreDecoded) {
  const QString text = u"\u20AC 5 \u201Cquoted\u201D \u2018caf\u00E9\u2019 \u2013 \u0160 \u00FF"_qs;
  const auto document = [](const char* encoding, const QString& value) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\r\n<NODE>\r\n  <Notes>%2</Notes>\r\n</NODE>\r\n")
        .arg(QLatin1String(encoding), value);
  };
  const auto encoded = [](QStringConverter::Encoding encoding, const QString& text, bool mark) {
    QStringEncoder encoder(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return QByteArray(encoder(text));
  };
  const struct {
    const char* what;
    QByteArray bytes;
    QString expected;
  } cases[] = {
      {"windows-1252", EncodeWindows1252(document("windows-1252", text)), text},
      {"cp1252", EncodeWindows1252(document("CP1252", text)), text},
      {"windows-1252, the bytes it leaves free",
       "<?xml version='1.0' encoding='windows-1252'?><NODE><Notes>\x80\x81\x9F</Notes></NODE>",
       u"\u20AC\u0081\u0178"_qs},
      {"ISO-8859-15",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><NODE><Notes>\xA4 \xA6\xA8 \xBC\xBD\xBE \xE9\xFF</Notes></NODE>",
       u"\u20AC \u0160\u0161 \u0152\u0153\u0178 \u00E9\u00FF"_qs},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><NODE><Notes>\xA4 \x80 \xE9\xFF</Notes></NODE>",
       u"\u00A4 \u0080 \u00E9\u00FF"_qs},
      {"US-ASCII", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><NODE><Notes>caf&#233;</Notes></NODE>",
       u"caf\u00E9"_qs},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + document("UTF-8", text).toUtf8(), text},
      {"UTF-8 with a mark, no declaration", "\xEF\xBB\xBF<NODE><Notes>" + text.toUtf8() + "</Notes></NODE>", text},
      {"UTF-16LE with a mark", encoded(QStringConverter::Utf16LE, document("UTF-16", text), true), text},
      {"UTF-16BE with a mark", encoded(QStringConverter::Utf16BE, document("UTF-16", text), true), text},
      {"UTF-16LE with a mark, declared UTF-16LE", encoded(QStringConverter::Utf16LE, document("UTF-16LE", text), true), text},
      {"UTF-16LE without a mark", encoded(QStringConverter::Utf16LE, document("UTF-16", text), false), text},
      {"UTF-16BE without a mark", encoded(QStringConverter::Utf16BE, document("utf-16", text), false), text},
      {"UTF-16 with a character beyond U+FFFF", encoded(QStringConverter::Utf16LE, document("UTF-16", u"\U0001F600"_qs), true),
       u"\U0001F600"_qs},
  };
  for (const auto& c : cases) {
    TTreeFilerNode tree;
    QString reason;
    ASSERT_TRUE(LoadXML(tree, c.bytes, &reason)) << c.what << ": " << reason.toStdString();
    EXPECT_EQ(tree.ReadString(u"Notes"_qs, {}), c.expected) << c.what;
  }
}

// A declaration that the bytes contradict, an encoding the reader cannot decode and bytes that are no text of the
// encoding fail the load, with what and where.
TEST_F(TreeFilerXMLSyntax, WhatContradictsItsDeclarationIsRefused) {
  const QString text = u"caf\u00E9 \u20AC"_qs;
  const auto utf16 = [](const QString& text, QStringConverter::Encoding encoding, bool mark) {
    QStringEncoder encoder(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return QByteArray(encoder(text));
  };
  const struct {
    const char* what;
    QByteArray bytes;
    const char* reason;
  } cases[] = {
      {"declared UTF-16, written in UTF-8",
       "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<NODE>\r\n  <Notes>" + text.toUtf8() + "</Notes>\r\n</NODE>",
       "Declared \"UTF-16\", but its bytes are not UTF-16 (no byte order mark, one byte per character of its markup) on line 1"},
      {"declared UTF-8, written in Latin-1",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<NODE>\r\n  <Notes>caf\xE9</Notes>\r\n</NODE>",
       "A text of bytes that are not UTF-8 on line 3"},
      {"no declaration, written in Latin-1", "<NODE>\n\n<Notes>caf\xE9</Notes>\n</NODE>",
       "A text of bytes that are not UTF-8 on line 3"},
      {"an encoding the reader cannot decode", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><NODE/>",
       "The encoding \"Shift_JIS\" cannot be read on line 1"},
      {"the UTF-8 mark, declared ISO-8859-1", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><NODE/>",
       "Declared \"ISO-8859-1\", but begins with the byte order mark of UTF-8 on line 1"},
      {"the UTF-16 mark, declared UTF-8",
       utf16("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NODE/>", QStringConverter::Utf16LE, true),
       "Declared \"UTF-8\", but its bytes are UTF-16LE on line 1"},
      {"the UTF-16LE mark, declared UTF-16BE",
       utf16("<?xml version=\"1.0\" encoding=\"UTF-16BE\"?><NODE/>", QStringConverter::Utf16LE, true),
       "Declared \"UTF-16BE\", but its bytes are UTF-16LE on line 1"},
      {"UTF-16 without a mark or an encoding", utf16("<?xml version=\"1.0\"?><NODE/>", QStringConverter::Utf16BE, false),
       "Its bytes are UTF-16BE without a byte order mark, but its declaration names no encoding on line 1"},
      {"US-ASCII with a byte beyond it", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<NODE>\n<A>\xE9</A></NODE>",
       "A byte that is no US-ASCII character on line 3"},
      {"UTF-16 cut inside a character",
       utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<NODE/>", QStringConverter::Utf16LE, true).chopped(1),
       "The text ends inside a UTF-16 character on line 2"},
      {"UTF-16 with a surrogate alone",
       utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<NODE>\n<A>", QStringConverter::Utf16LE, true) +
           QByteArray("\x00\xD8", 2) +
           utf16("</A></NODE>", QStringConverter::Utf16LE, false),
       "A UTF-16 surrogate without its pair on line 3"},
      {"UCS-4", QByteArray("\x3C\0\0\0?\0\0\0", 8),
       "Text of four bytes per character (UCS-4, which the reader cannot decode) on line 1"},
      {"a declaration without a version", "<?xml encoding=\"UTF-8\"?><NODE/>", "A malformed XML declaration on line 1"},
      {"a declaration not closed", "<?xml version=\"1.0\" <NODE/>", "A malformed XML declaration on line 1"},
  };
  for (const auto& c : cases) {
    TTreeFilerNode tree;
    tree.SetName(u"Keep"_qs);
    QString reason;
    EXPECT_FALSE(LoadXML(tree, c.bytes, &reason)) << c.what;
    EXPECT_EQ(reason, QString::fromUtf8(c.reason)) << c.what;
    EXPECT_EQ(tree.Name(), u"Keep"_qs) << c.what;
    EXPECT_EQ(tree.NodeCount(), 0) << c.what;
  }
}
