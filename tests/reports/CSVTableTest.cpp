/*
 * Tests for TCSVTable and SplitCSVLine: splitting a line with quoted fields, picking the delimiter
 * from the loaded lines, reading fields by header name in any case, moving the cursor between its
 * ends, converting fields to numbers and booleans, and choosing a file's encoding. Each table is
 * filled by LoadFromStrings or LoadFromFile before any cursor or field call, and the second
 * argument says whether the first line is a header. ReadAll walks the cursor from Top until Eof
 * and reads each column by index.
 */
#include "base/Exception.h"
#include "base/FormatSettings.h"
#include "reports/CSVTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Turns UTF-8 literals into lines, so a case can be written as one brace list.
QStringList Lines(std::initializer_list<const char*> lines) {
  QStringList out;
  for (const char* line : lines)
    out << QString::fromUtf8(line);
  return out;
}

// The fields of every data line, from Top to EOF.
QList<QStringList> ReadAll(TCSVTable& table) {
  QList<QStringList> rows;
  // Top comes first so that a cursor left elsewhere does not skip lines, and Eof is checked before
  // each line is read.
  for (table.Top(); !table.Eof(); table.Next()) {
    QStringList fields;
    for (int c = 0; c < table.Columns().size(); ++c)
      fields << table.GetItem(c);
    rows << fields;
  }
  return rows;
}

// An empty line still gives one empty field, and a trailing delimiter gives a trailing empty
// field: "a;b;" splits into "a", "b", "".
TEST(CSVTable, SplitCSVLineTakesQuotedFieldsAnywhereInTheLine) {
  struct Case {
    const char* line;
    QStringList fields;
  } cases[] = {
      {"", {""}},
      {"a;b;", {"a", "b", ""}},
      {"\"x;y\";z", {"x;y", "z"}},
      {"a;\"Paris\"", {"a", "Paris"}},                         // the last field is split like the others
      {"\"say \"\"hi\"\"\";2", {"say \"hi\"", "2"}},           // doubled quotes become one
      {"\"ab\"cd;x", {"ab\"cd", "x"}},                         // text after a closing quote stays
      {"\"open;never closed", {"open;never closed"}},          // no closing quote: to the end
      {"plain \"quote\" inside;2", {"plain \"quote\" inside", "2"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitCSVLine(QString::fromUtf8(c.line), u';'), c.fields) << c.line;
}

// In "a\tb|c|d", tab gives 2 fields and "|" gives 3, so "|" wins with 3 columns. The cases show
// the candidates tab, ";", "," and "|", and when counts are equal ";" is preferred.
TEST(CSVTable, DetectsTheDelimiterThatGivesEveryLineTheSameMostFields) {
  struct Case {
    QStringList lines;
    QChar delimiter;
    bool valid;
    int columns;
  } cases[] = {
      {Lines({"a;b;c", "1;2;3", "4;5;6"}), u';', true, 3},
      {Lines({"a,b,c", "1,2,3", "4,5,6"}), u',', true, 3},
      {Lines({"a,b;c", "1,2;3"}), u';', true, 2},  // equal counts: ";" comes before ","
      {Lines({"a\tb|c|d", "1\t2|3|4"}), u'|', true, 3},
      {Lines({"\"x;y\";z", "1;2"}), u';', true, 2},  // a quoted delimiter does not count
      {Lines({"abc", "def"}), u'\t', false, 1},      // no candidate at all: tab, not valid
  };
  for (const Case& c : cases) {
    TCSVTable table;
    table.LoadFromStrings(c.lines, true);
    EXPECT_EQ(table.Delimiter(), c.delimiter) << c.lines.join('|').toStdString();
    EXPECT_EQ(table.IsValid(), c.valid) << c.lines.join('|').toStdString();
    EXPECT_EQ(table.Columns().size(), c.columns) << c.lines.join('|').toStdString();
  }
  // Each candidate appears once in the header but not at all in "1". No candidate gives both lines
  // the same count, so the delimiter set beforehand stays.
  TCSVTable differing;
  differing.SetDelimiter(u'/');
  differing.LoadFromStrings(Lines({"a\tb;c,d|e/f\\g", "1"}), true);
  EXPECT_FALSE(differing.IsValid());
  EXPECT_EQ(differing.Delimiter(), u'/') << "left unchanged when no candidate qualifies";
}

TEST(CSVTable, HeaderAndFieldsReadWithoutTheirQuotesAndByNameInAnyCase) {
  TCSVTable table;
  QStringList lines = Lines({"\"Name\";\"City; Region\";\"Note\"", "\"Bob\";\"Paris; FR\";\"said \"\"hi\"\"\""});
  for (int i = 0; i < 9; ++i)
    lines << QStringLiteral("n%1;c;x").arg(i);
  lines << "Ann;Rome";  // the eleventh data line is not examined by the detection
  table.LoadFromStrings(lines, true);
  ASSERT_TRUE(table.IsValid());
  EXPECT_EQ(table.Columns(), QStringList({"Name", "City; Region", "Note"}));
  // Header excluded: Bob, nine generated lines and Ann make 11 data lines.
  EXPECT_EQ(table.TotalLines(), 11);
  table.Top();
  // "name" finds the header "Name", because lookup ignores case.
  EXPECT_EQ(table.ReadString("name", "?"), "Bob");
  EXPECT_EQ(table.GetFieldAsString("CITY; REGION"), "Paris; FR");
  EXPECT_EQ(table.GetFieldAsString("Note"), "said \"hi\"");
  table.Bottom();
  EXPECT_EQ(table.GetFieldAsString("City; Region"), "Rome");
  EXPECT_EQ(table.GetFieldAsString("Note"), "") << "a line with fewer fields reads empty fields at its end";
  // An index past the last column reads empty rather than failing.
  EXPECT_EQ(table.GetItem(7), "");
  // A missing field gives the default through Read*, false through GetFieldAsExists, and an
  // Exception through GetFieldAs*.
  EXPECT_EQ(table.ReadString("Missing", "default"), "default");
  EXPECT_EQ(table.ReadInteger("Missing", 7), 7);
  EXPECT_FALSE(table.GetFieldAsExists("Missing"));
  try {
    table.GetFieldAsString("Missing");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Field not found: Missing");
  }
}

TEST(CSVTable, CursorStopsAtBothEndsKeepingTheLastFields) {
  TCSVTable table;
  table.LoadFromStrings(Lines({"k;v", "1;a", "2;b"}), true);
  EXPECT_EQ(ReadAll(table), QList<QStringList>({{"1", "a"}, {"2", "b"}}));
  // Next past Bottom sets Eof without clearing the current fields, and Prev before Top sets Bof
  // only.
  table.Bottom();
  table.Next();
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.GetFieldAsString("v"), "b") << "the last line's fields stay";
  table.Top();
  table.Prev();
  EXPECT_TRUE(table.Bof());
  EXPECT_FALSE(table.Eof());
  EXPECT_EQ(table.CurrentLine(), 1) << "the header line is never current";

  TCSVTable noHeader;
  noHeader.LoadFromStrings(Lines({"1;a", "2;b"}), false);
  EXPECT_EQ(noHeader.Columns(), QStringList({"Column 1", "Column 2"}));
  EXPECT_EQ(noHeader.CurrentLine(), 0);
  EXPECT_EQ(noHeader.GetFieldAsString("column 2"), "a");
  EXPECT_EQ(noHeader.TotalLines(), 2);

  TCSVTable empty;
  empty.LoadFromStrings({}, true);
  EXPECT_FALSE(empty.IsValid());
}

TEST(CSVTable, ConversionsGiveZeroForTextsThatDoNotConvert) {
  // FormatSettings is global, so the test sets it here and resets it to Invariant at the end to
  // keep other tests unaffected.
  FormatSettings() = TFormatSettings::Invariant();
  FormatSettings().DecimalSeparator = u',';
  TCSVTable table;
  table.LoadFromStrings(Lines({"i;d;b1;b2;b3;b4", "42;3,5;True;false;0;2", "x;1.5;maybe;;;"}), true);
  table.Top();
  EXPECT_EQ(table.GetFieldAsInteger("i"), 42);
  EXPECT_DOUBLE_EQ(table.GetFieldAsDouble("d"), 3.5);
  EXPECT_TRUE(table.GetFieldAsBool("b1"));
  EXPECT_FALSE(table.GetFieldAsBool("b2"));
  EXPECT_FALSE(table.GetFieldAsBool("b3"));
  // "2" reads true and "0" false, so any nonzero number counts as true. "True" matches regardless
  // of case.
  EXPECT_TRUE(table.GetFieldAsBool("b4"));
  table.Next();
  EXPECT_EQ(table.GetFieldAsInteger("i"), 0);
  EXPECT_DOUBLE_EQ(table.GetFieldAsDouble("d"), 0) << "the locale's decimal separator only";
  // "maybe" gives false here even though the default is true, so the default applies only to a
  // missing field.
  EXPECT_FALSE(table.ReadBool("b1", true));
  FormatSettings() = TFormatSettings::Invariant();
}

TEST(CSVTable, FilesAreReadByTheirByteOrderMarkElseAsUtf8OrWindows1252) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"utf8-bom", QByteArray("\xEF\xBB\xBF") + QString("Name;City\r\nCaf\u00e9 \u20ac;Z\u00fcrich\r\n").toUtf8()},
      {"utf8", QString("Name;City\nCaf\u00e9 \u20ac;Z\u00fcrich\n").toUtf8()},
      {"cp1252", QByteArray("Name;City\r\nCaf\xE9 \x80;Z\xFCrich\r\n")},
      {"blank-lines", QByteArray("\r\n  \r\nName;City\r\n\t\r\nCaf\xC3\xA9 \xE2\x82\xAC;Z\xC3\xBCrich\r\n \r\n")},
  };
  const QString text = QStringLiteral("Name;City\r\nCaf\u00e9 \u20ac;Z\u00fcrich");
  // Each UTF-16 file is built by hand after its byte order mark, splitting each code unit into its
  // low and high byte. For example, U+00E9 becomes E9 00 in little-endian and 00 E9 in big-endian.
  // Every character here fits in one code unit.
  QByteArray utf16le("\xFF\xFE"), utf16be("\xFE\xFF");
  for (const QChar c : text) {
    utf16le += static_cast<char>(c.unicode() & 0xFF);
    utf16le += static_cast<char>(c.unicode() >> 8);
    utf16be += static_cast<char>(c.unicode() >> 8);
    utf16be += static_cast<char>(c.unicode() & 0xFF);
  }
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({"utf16le", utf16le});
  all.push_back({"utf16be", utf16be});
  for (const Case& c : all) {
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    file.close();
    TCSVTable table;
    table.LoadFromFile(path, true);
    EXPECT_EQ(table.Columns(), QStringList({"Name", "City"})) << c.name;
    ASSERT_EQ(table.TotalLines(), 1) << c.name;
    EXPECT_EQ(table.GetFieldAsString("Name"), QString("Caf\u00e9 \u20ac")) << c.name;
    EXPECT_EQ(table.GetFieldAsString("City"), QString("Z\u00fcrich")) << c.name;
  }
  TCSVTable table;
  // A file that does not exist raises EInOutError instead of leaving an empty table.
  EXPECT_THROW(table.LoadFromFile(dir.filePath("missing.csv"), true), EInOutError);
}

}  // namespace
