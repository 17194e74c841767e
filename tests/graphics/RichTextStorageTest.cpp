/*
 * Checks how rich text is stored: conversion between a QTextDocument and the TRichText model, the
 * storage string (Base64 in 76-character lines of a zlib stream of RTF) and its plain-text
 * fallback, and the limits on size and nesting. It also runs the RTF reader over a rich-edit
 * fixture and over damaged or foreign input. FormattedText supplies one value holding every
 * alignment, numbering and character format, together with characters RTF must escape. Round trips
 * compare whole TRichText values, and PrintTo makes failed comparisons readable.
 */
#include "graphics/RichTextStorage.h"

#include "base/Base64.h"
#include "support/TestData.h"

#include <QFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <gtest/gtest.h>

// Prints each paragraph's alignment and numbering and each run's font, size, flags, colour and
// text, so failed comparisons and PrintToString show the model rather than raw bytes.
void PrintTo(const TRichText& text, std::ostream* os) {
  for (const TRichParagraph& p : text.paragraphs) {
    *os << "\n  [align " << static_cast<int>(p.alignment) << " numbering " << static_cast<int>(p.numbering) << "]";
    for (const TRichRun& r : p.runs)
      *os << " {" << r.format.fontName.toStdString() << " " << r.format.halfPoints << (r.format.bold ? " b" : "")
          << (r.format.italic ? " i" : "") << (r.format.underline ? " u" : "") << (r.format.strikeOut ? " s" : "")
          << " color " << r.format.color << " \"" << r.text.toStdString() << "\"}";
  }
}

namespace {

QByteArray ReadFixture(const char* name) {
  QFile file(TestDataPath(QString::fromLatin1(name)));
  // A missing fixture is recorded as a failure, and readAll on the unopened file gives an empty
  // array.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

TRichCharFormat Font(const char* name, int halfPoints) {
  TRichCharFormat f;
  f.fontName = QString::fromLatin1(name);
  // Sizes are in half points: 20 is 10 pt and 27 is 13.5 pt.
  f.halfPoints = halfPoints;
  return f;
}

// Every kind of formatting the editor and our RTF carry, with the characters RTF must escape.
TRichText FormattedText() {
  TRichCharFormat plain = Font("Arial", 20);
  TRichCharFormat bold = plain;
  bold.bold = true;
  // The font name holds ';', '{' and '}', which delimit RTF font tables and groups, so writing it
  // requires escapes.
  TRichCharFormat fancy = Font("Courier; {New}", 27);
  fancy.italic = fancy.underline = fancy.strikeOut = true;
  fancy.color = RGBColor(200, 30, 60);
  TRichText text;
  text.paragraphs.push_back({TRichAlignment::raCenter, TRichNumbering::rnNone, {{u"Title"_qs, bold}}});
  text.paragraphs.push_back({TRichAlignment::raLeft, TRichNumbering::rnNone,
                             {{u"Braces {x} and back\\slash, tab\there"_qs, plain},
                              {u"\u00e9\u20ac\u0416 \U0001F600 line\u2028break"_qs, fancy}}});
  text.paragraphs.push_back({TRichAlignment::raLeft, TRichNumbering::rnBullet, {{u"first"_qs, plain}}});
  text.paragraphs.push_back({TRichAlignment::raLeft, TRichNumbering::rnBullet, {{u"second"_qs, plain}}});
  // An empty paragraph must survive the round trip; it appears as an empty line in the plain text.
  text.paragraphs.push_back({TRichAlignment::raRight, TRichNumbering::rnNone, {}});
  text.paragraphs.push_back({TRichAlignment::raJustify, TRichNumbering::rnArabic, {{u"numbered"_qs, plain}}});
  return text;
}

}  // namespace

TEST(RichTextStorage, StorageTextRestoresTheSameRichText) {
  QTextDocument document;
  SetRichText(document, FormattedText());
  ASSERT_EQ(RichTextOf(document), FormattedText());
  // The two adjacent bullet paragraphs must share one QTextList rather than start two lists.
  ASSERT_EQ(document.begin().next().next().textList(), document.begin().next().next().next().textList());

  // The document passes through the storage string and back, so the RTF writer and the reader are
  // exercised together.
  const QString stored = CompressedString(document);
  QTextDocument restored;
  SetCompressedString(restored, stored);
  EXPECT_EQ(RichTextOf(restored), FormattedText());
  // Paragraphs are joined with \n, and the runs within a paragraph with nothing between them.
  EXPECT_EQ(DecompressString(stored),
            u"Title\nBraces {x} and back\\slash, tab\there\u00e9\u20ac\u0416 \U0001F600 line\nbreak\nfirst\nsecond\n\nnumbered"_qs);
}

TEST(RichTextStorage, StorageTextIsBase64OfZlibInLinesOf76) {
  QTextDocument document;
  QString text;
  for (int i = 0; i < 400; ++i)
    text += QString::number(i * 7919 % 1000) + u' ';
  document.setPlainText(text);
  const QString stored = CompressedString(document);
  const QStringList lines = stored.split(QStringLiteral("\r\n"));
  ASSERT_GT(lines.size(), 2);
  // Lines are separated by CRLF, and every line but the last is exactly 76 characters.
  for (qsizetype i = 0; i + 1 < lines.size(); ++i)
    EXPECT_EQ(lines[i].size(), 76) << i;
  EXPECT_LE(lines.last().size(), 76);
  const QByteArray zlib = MimeBase64Decode(stored);
  EXPECT_EQ(static_cast<unsigned char>(zlib[0]), 0x78);  // a zlib stream with a 32 KiB window
  // A zlib header's first two bytes, read as a big-endian number, are a multiple of 31.
  EXPECT_EQ(((static_cast<unsigned char>(zlib[0]) << 8) | static_cast<unsigned char>(zlib[1])) % 31, 0);
  EXPECT_EQ(StorageRtf(stored).value_or(QByteArray()).left(6), QByteArray("{\\rtf1"));
}

TEST(RichTextStorage, EmptyTextsStayEmpty) {
  QTextDocument document;
  // An empty document stores as an empty string, and storing an empty string into a document
  // clears its old text.
  EXPECT_EQ(CompressedString(document), QString());
  document.setPlainText(QStringLiteral("something"));
  SetCompressedString(document, QString());
  EXPECT_TRUE(document.toPlainText().isEmpty());
  EXPECT_EQ(DecompressString(QString()), QString());
}

TEST(RichTextStorage, TextThatIsNoStorageTextIsTakenAsPlainText) {
  QTextDocument source;
  source.setPlainText(QStringLiteral("A note long enough to give a few lines of Base64 once it is stored as RTF."));
  const QString stored = CompressedString(source);
  QString flipped = stored;
  // Changing one Base64 character at index 40 damages the stream, and the value must then come
  // back unchanged as plain text.
  flipped[40] = flipped[40] == u'A' ? u'B' : u'A';
  const QString cases[] = {
      QStringLiteral("Plain client notes, typed before the field was rich"),
      QStringLiteral("x"),
      stored.left(stored.size() / 2),                        // cut short
      flipped,                                              // one character changed
      MimeBase64Encode("{\\rtf1 not compressed}"),          // Base64 without zlib
      QStringLiteral("===="),
  };
  for (const QString& value : cases) {
    EXPECT_EQ(DecompressString(value), value) << value.toStdString();
    QTextDocument document;
    SetCompressedString(document, value);
    // The CRLF breaks inside the Base64 values read as \n in the document's plain text.
    EXPECT_EQ(document.toPlainText(), QString(value).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  }
}

TEST(RichTextStorage, StorageOfTooMuchRtfIsNoStorageText) {
  // The RTF is MaxStorageRtfSize + 8 bytes, just past the limit, so its storage string yields no
  // RTF; a small RTF yields exactly its own bytes.
  const QByteArray huge = "{\\rtf1 " + QByteArray(MaxStorageRtfSize, 'a') + "}";
  EXPECT_FALSE(StorageRtf(StorageTextOf(huge)).has_value());
  EXPECT_EQ(StorageRtf(StorageTextOf("{\\rtf1 a}")), QByteArray("{\\rtf1 a}"));
}

TEST(RichTextStorage, ReadsTheRtfOfRichEditControls) {
  const TRichText text = ReadRtf(ReadFixture("graphics/richedit-notes.rtf"));
  // Ten lines come from nine paragraphs because the fifth paragraph holds a line break inside it.
  EXPECT_EQ(PlainText(text), u"Client notes\n"
                             "Caf\u00e9 costs 5 \u20ac \u2013 cheap, really.\n"
                             "First point\n"
                             "Second red point\n"
                             "\u041f\u0440\u0438\u0432\u0435\u0442 and \u20acuro\nnext line\ttabbed\n"
                             "example.org\n"
                             "Name\tPhone\n"
                             "Ann\t555\n"
                             "Last"_qs);
  ASSERT_EQ(text.paragraphs.size(), 9u) << testing::PrintToString(text);
  const TRichParagraph& title = text.paragraphs[0];
  EXPECT_EQ(title.alignment, TRichAlignment::raCenter);
  // 28 half points is 14 pt.
  TRichCharFormat titleFormat = Font("Calibri", 28);
  titleFormat.bold = true;
  EXPECT_EQ(title.runs, (std::vector<TRichRun>{{u"Client notes"_qs, titleFormat}}));
  EXPECT_EQ(text.paragraphs[1].alignment, TRichAlignment::raLeft);
  EXPECT_EQ(text.paragraphs[1].runs[1].text, u"cheap"_qs);
  EXPECT_TRUE(text.paragraphs[1].runs[1].format.underline);
  EXPECT_TRUE(text.paragraphs[1].runs[3].format.italic);
  EXPECT_EQ(text.paragraphs[2].numbering, TRichNumbering::rnBullet);
  EXPECT_EQ(text.paragraphs[3].numbering, TRichNumbering::rnBullet);
  EXPECT_EQ(text.paragraphs[3].runs[1].format.color, RGBColor(255, 0, 0));
  EXPECT_EQ(text.paragraphs[4].numbering, TRichNumbering::rnNone);
  EXPECT_EQ(text.paragraphs[4].runs[0].format.fontName, u"Arial"_qs);
  EXPECT_EQ(text.paragraphs[5].runs[0].format.color, RGBColor(0, 0, 255));

  // Storing the fixture's RTF directly and decompressing it gives the same plain text that ReadRtf
  // produced.
  EXPECT_EQ(DecompressString(StorageTextOf(ReadFixture("graphics/richedit-notes.rtf"))), PlainText(text));
}

TEST(RichTextStorage, GroupsBeyondTheNestingCapAreSkippedWhole) {
  // Below the cap the inner text is kept; at or past it the whole deep group is dropped with its
  // text while the text around it stays, and 100000 levels checks that reading still succeeds at
  // an extreme depth.
  for (int depth : {MaxRtfNesting - 2, MaxRtfNesting + 5, 100000}) {
    const QByteArray rtf = "{\\rtf1 a" + QByteArray(depth, '{') + "deep" + QByteArray(depth, '}') + " b}";
    EXPECT_EQ(PlainText(ReadRtf(rtf)), depth < MaxRtfNesting ? u"adeep b"_qs : u"a b"_qs) << depth;
  }
}

TEST(RichTextStorage, ReadsDamagedAndForeignRtfWithoutFailing) {
  struct Case {
    QByteArray rtf;
    QString plain;
  } cases[] = {
      {"{\\rtf1 unterminated \\b bold", u"unterminated bold"_qs},
      {"{\\rtf1 a}}}} b", u"a"_qs},
      {"{\\rtf1 x\\'", u"x"_qs},
      {"{\\rtf1 x\\'zz y}", u"x y"_qs},
      {"{\\rtf1 \\u-10179?\\u-8704? \\uc2\\u233XYz}", u"\U0001F600 \u00e9z"_qs},
      {"{\\rtf1 \\f99 unknown font \\cf42 colour\\fs-4}", u"unknown font colour"_qs},
      {"{\\rtf1 \\abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz99999999999999 t}", u"t"_qs},
      {"{\\rtf1\\ansicpg1251 \\'cf\\par}", u"\u041f"_qs},
      {"Plain\r\nlines", u"Plain\nlines"_qs},
      {"", QString()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlainText(ReadRtf(c.rtf)), c.plain) << c.rtf.toStdString();
}

TEST(RichTextStorage, ReadsDocumentDefaultsForUnformattedText) {
  QTextDocument document;
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(11);
  document.setDefaultFont(font);
  document.setPlainText(QStringLiteral("typed"));
  const TRichText text = RichTextOf(document);
  ASSERT_EQ(text.paragraphs.size(), 1u);
  // An 11 pt default font gives 22 half points for text that has no format of its own.
  EXPECT_EQ(text.paragraphs[0].runs[0].format, Font("Arial", 22));
  font.setBold(true);
  document.setDefaultFont(font);
  // Bold set on the default font also shows on the run.
  EXPECT_TRUE(RichTextOf(document).paragraphs[0].runs[0].format.bold);
}
