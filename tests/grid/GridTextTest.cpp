// Fields of delimited grid text: quoting and splitting read back every text as written.
#include "grid/GridText.h"

#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>

// Per these cases, a field is quoted when it holds the delimiter, a tab or a line break, or begins
// with a quote, with its quotes then doubled; a later quote, as in 5" disk, or an empty field
// stays bare.
TEST(GridText, QuotesOnlyWhatTheReaderNeeds) {
  struct {
    const char* field;
    char16_t delimiter;
    const char* quoted;
  } cases[] = {
      {"plain", u',', "plain"},
      {"1,5", u',', "\"1,5\""},
      {"1,5", u'\t', "1,5"},
      {"a\tb", u'\t', "\"a\tb\""},
      {"a\tb", u',', "\"a\tb\""},
      {"two\nlines", u'\t', "\"two\nlines\""},
      {"5\" disk", u',', "5\" disk"},
      {"\"quoted\"", u',', "\"\"\"quoted\"\"\""},
      {"", u',', ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QuoteGridField(QString::fromUtf8(c.field), QChar(c.delimiter)), QString::fromUtf8(c.quoted))
        << c.field;
}

TEST(GridText, SplitsRecordsAndFields) {
  using Records = QList<QStringList>;
  // Empty text gives no records, not one empty record.
  EXPECT_EQ(SplitGridText(QString(), u'\t'), Records{});
  // A final CRLF ends the last record without opening an empty one.
  EXPECT_EQ(SplitGridText(QStringLiteral("a\tb\r\nc\td\r\n"), u'\t'), (Records{{"a", "b"}, {"c", "d"}}));
  // A bare LF also ends a record, and a last line without a break still counts.
  EXPECT_EQ(SplitGridText(QStringLiteral("a\tb\nc"), u'\t'), (Records{{"a", "b"}, {"c"}}));
  // Empty fields are kept, including one after a trailing delimiter.
  EXPECT_EQ(SplitGridText(QStringLiteral("a\t\tc\t"), u'\t'), (Records{{"a", "", "c", ""}}));
  // Each blank line is a record of one empty field.
  EXPECT_EQ(SplitGridText(QStringLiteral("\r\n\r\nx"), u'\t'), (Records{{""}, {""}, {"x"}}));
  // Without a delimiter each line is one field.
  EXPECT_EQ(SplitGridText(QStringLiteral("Hello, world\r\n"), QChar()), (Records{{"Hello, world"}}));
}

TEST(GridText, QuotedFieldsSpanDelimitersAndLines) {
  using Records = QList<QStringList>;
  EXPECT_EQ(SplitGridText(QStringLiteral("\"1,5\",x\r\n"), u','), (Records{{"1,5", "x"}}));
  // A line break inside quotes stays part of the field.
  EXPECT_EQ(SplitGridText(QStringLiteral("\"two\r\nlines\"\tb"), u'\t'), (Records{{"two\r\nlines", "b"}}));
  EXPECT_EQ(SplitGridText(QStringLiteral("\"say \"\"hi\"\"\""), u','), (Records{{"say \"hi\""}}));
  // A quote that does not close the field reads as it stands.
  EXPECT_EQ(SplitGridText(QStringLiteral("\"open,b"), u','), (Records{{"\"open", "b"}}));
  // A quote closing before more text, as in "a"b, leaves the field literal, quotes included.
  EXPECT_EQ(SplitGridText(QStringLiteral("\"a\"b,c"), u','), (Records{{"\"a\"b", "c"}}));
}

// Quoting each text, joining with the delimiter and splitting must give the same eight texts back,
// for comma, tab and semicolon alike.
TEST(GridText, EveryTextReadsBackAsWritten) {
  const QStringList texts{"plain", "Hello, world", "tab\there", "two\r\nlines", "\"quoted\"", "5\" disk", "", " pad "};
  for (const QChar delimiter : {QChar(u','), QChar(u'\t'), QChar(u';')}) {
    QStringList fields;
    for (const QString& text : texts)
      fields << QuoteGridField(text, delimiter);
    const QList<QStringList> records = SplitGridText(fields.join(delimiter) + QStringLiteral("\r\n"), delimiter);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first(), texts) << QString(delimiter).toStdString();
  }
}

// In these cases the found delimiter is a tab or a comma, and a null QChar when one occurs only
// inside quotes or not at all; with a tab and a comma both present, the tab wins.
TEST(GridText, DelimiterIsFoundOutsideQuotedFields) {
  struct {
    const char* text;
    char16_t delimiter;
  } cases[] = {
      {"a,b\r\nc,d", u','},   {"a\tb,c", u'\t'},         {"\"x\ty\",z", u','}, {"\"say \"\"a,b\"\"\"", 0},
      {"plain\r\ntext", 0},   {"\"1,5\"\t2", u'\t'},     {"", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GridTextDelimiter(QString::fromUtf8(c.text), u','), QChar(c.delimiter)) << c.text;
}

namespace {

// What a cell hands to the text layout: the part its width can show, elided as the whole text would be.
TEST(GridText, ACellMeasuresAndElidesNoMoreThanItsWidthShows) {
  const QFontMetrics metrics(QApplication::font());
  const int width = 150;
  // Both texts are far wider than 150 pixels, so every mode must cut them and show the ellipsis.
  const QString separator(12'000'000, u'-');
  QString log;
  for (int i = 0; i < 2'000; ++i)
    log += QStringLiteral("2024-05-01 12:00:00 INFO processed request %1\n").arg(i);
  for (const QString& text : {separator, log}) {
    for (const Qt::TextElideMode mode : {Qt::ElideRight, Qt::ElideLeft, Qt::ElideMiddle}) {
      const QString shown = ElideCellText(metrics, text, mode, width);
      EXPECT_LE(metrics.horizontalAdvance(shown), width);
      // Bounds the result in characters too, so a huge text is never returned nearly whole.
      EXPECT_LE(shown.size(), width + 1);
      EXPECT_TRUE(shown.contains(QChar(0x2026))) << mode;
    }
    EXPECT_TRUE(CellTextWider(metrics, text, width));
  }
  // For ordinary texts the results must match QFontMetrics exactly, ElideNone included.
  for (const QString& text : {QString("short"), QString("Worked on item 12 of the planning <draft> & review")})
    for (const Qt::TextElideMode mode : {Qt::ElideRight, Qt::ElideLeft, Qt::ElideMiddle, Qt::ElideNone}) {
      EXPECT_EQ(ElideCellText(metrics, text, mode, width), metrics.elidedText(text, mode, width)) << text.toStdString();
      EXPECT_EQ(CellTextWider(metrics, text, width), metrics.horizontalAdvance(text) > width) << text.toStdString();
    }
}

}  // namespace
