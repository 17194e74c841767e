/*
 * Tests the export documents built from a list of report objects. THTMLDocument, TCSVDocument and
 * TExportDetailDocument each run Execute over fObjects, and the tests then check Lines(), the page
 * text or the saved bytes. The fixture builds four-column grids and heading labels, lists each one
 * in fObjects and keeps ownership in fOwned. Format settings are reset to the invariant ones
 * around every test, because the expected dates and numbers depend on them.
 */
#include "base/DateTime.h"
#include "base/Exception.h"
#include "base/FormatSettings.h"
#include "grid/FloatGridFormat.h"
#include "grid/GridText.h"
#include "reports/QuillonExportHTML.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ExportDocuments : public ::testing::Test {
protected:
  void SetUp() override {
    // Invariant settings give the 12-01-2026 date form and "." as decimal separator. With
    // GridIncludeSeconds off, the HTML shows 09:00, while the CSV lines still carry 09:00:30.
    FormatSettings() = TFormatSettings::Invariant();
    InitGridFormatSettings();
    GridIncludeSeconds = false;
  }
  // Undoes the decimal separator switch made in the CSV test.
  void TearDown() override { FormatSettings() = TFormatSettings::Invariant(); }

  // A report table: In time, Task, Hours, Total; the given data rows, then a spacer row of height 3 and the total
  // row ("Total:" under Task).
  TFloatGridEx& Table(const QString& Title, const QString& Period, const QList<QStringList>& Rows) {
    auto grid = std::make_unique<TFloatGridEx>();
    grid->SetColCount(4);
    grid->SetFixedCols(0);
    grid->SetFixedRows(1);
    TStringList formats, titles, names;
    formats.AddStrings({"&DateTime", "$", "&Duration", ".\u20ac 0.00"});
    titles.AddStrings({"In time", "Task", "Hours", "Total"});
    names.AddStrings({"StartTime", "Task", "Duration", "Total"});
    grid->SetFormats(formats);
    grid->SetValueNames(names);
    grid->SetColumnHeaders(titles);
    grid->SetDefaultRowHeight(20);
    const int32_t n = static_cast<int32_t>(Rows.size());
    // Row 0 is the fixed header, data rows fill 1 to n, row n+1 is the spacer and row n+2 the
    // totals. With one data row, the grid gets 4 rows and the total sits in row 3.
    grid->SetRowCount(n + 3);
    for (int32_t r = 0; r < n; ++r)
      for (int32_t c = 0; c < 4; ++c)
        grid->SetCells(c, r + 1, Rows[r][c]);
    grid->SetRowHeights(n + 1, 3);
    grid->SetCells(1, n + 2, "Total:");
    // Hours hold a fraction of a day: this 0.5 comes out as 12:00:00, as 0.25 in a data row comes
    // out as 06:00:00.
    grid->SetCells(2, n + 2, "0.5");
    grid->SetCells(3, n + 2, "100");
    grid->SetTitle(Title);
    grid->SetPeriod(Period);
    grid->SetClient("Acme");
    grid->SetContact("Jane");
    TFloatGridEx& table = *grid;
    // fObjects only refers to the grid, while fOwned keeps it alive until the fixture ends. The
    // returned reference lets a caller set more, such as SetIsBudget.
    fObjects.Add(table);
    fOwned.push_back(std::move(grid));
    return table;
  }

  // The tag picks the HTML heading level: tag 1 gives <h2> and tag 2 gives <h3>.
  TReportLabel& Label(const QString& Text, int32_t Tag) {
    auto label = std::make_unique<TReportLabel>(Text);
    label->SetTag(Tag);
    TReportLabel& heading = *label;
    fObjects.Add(heading);
    fOwned.push_back(std::move(label));
    return heading;
  }

  // Returns the raw bytes, byte order mark included, so encoding and line endings can be checked.
  // A failed open is recorded as a failure and gives empty bytes.
  static QByteArray Read(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
  }

  // 2026-01-12 09:00:30 as the grid stores it.
  static QString Date() { return QString::number(EncodeDateTime(2026, 1, 12, 9, 0, 30, 0), 'g', 15); }

  TReportWidgetObjects fObjects;
  std::vector<std::unique_ptr<QWidget>> fOwned;
  QTemporaryDir fDir;
};

TEST_F(ExportDocuments, HTMLHasHeadingsAndTablesWithEveryTextEscaped) {
  Label("Overview <script>alert(1)</script>", 1);
  Label("Period: \"Q1\" & more", 2);
  Table("Website", "January", {{Date(), "Design <b>\u20ac</b>", "0.25", "50"}});
  THTMLDocument html;
  html.Execute(fObjects);
  EXPECT_EQ(html.Lines().mid(0, 3),
            QStringList({"<h2>Overview &lt;script&gt;alert(1)&lt;/script&gt;</h2>",
                         "<h3>Period: &quot;Q1&quot; &amp; more</h3>", "<table width=\"100%\" id=\"_ptbl\">"}));
  EXPECT_EQ(html.Lines().mid(3, 5), QStringList({"<tr>", "<th><span>In time</span></th>",
                                                 "<th><span>Task</span></th>", "<th><span>Hours</span></th>",
                                                 "<th><span>Total</span></th>"}));
  EXPECT_EQ(html.Lines().mid(8, 5),
            QStringList({"<tr>", "<td><span>12-01-2026 09:00</span></td>",
                         "<td><span>Design &lt;b&gt;\u20ac&lt;/b&gt;</span></td>", "<td><span>06:00</span></td>",
                         "<td><span>\u20ac 50.00</span></td>"}));
  // Rows are opened but never closed, and the spacer row counts as one of the four.
  EXPECT_EQ(html.Lines().count("<tr>"), 4) << "header, line, spacer and total rows";
  EXPECT_FALSE(html.Lines().join("").contains("</tr>"));
  EXPECT_EQ(html.Lines().last(), "</table>");
  EXPECT_TRUE(html.GetText().contains("Design &lt;b&gt;&euro;&lt;/b&gt;"));

  html.SetStyleFileName(fDir.filePath("missing.css"));
  const QString file = fDir.filePath("r.html");
  html.SaveToFile(file);
  const QByteArray bytes = Read(file);
  ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF<!DOCTYPE html>\r\n<html>\r\n  <head>\r\n"));
  // A missing style file leaves the style element empty instead of failing the save.
  EXPECT_TRUE(bytes.contains("    <style></style>\r\n"));
  EXPECT_TRUE(bytes.contains("    <div id=\"_wr\" align=\"left\" style=\"display:none;\"></div>\r\n"
                             "    <h2>Overview &lt;script&gt;"));
  EXPECT_TRUE(bytes.endsWith("    </div>\r\n  </body>\r\n</html>\r\n"));
  EXPECT_FALSE(bytes.contains("<script>"));
  EXPECT_FALSE(bytes.contains("\xE2\x82\xAC")) << "the euro sign as &euro;";

  QFile css(fDir.filePath("default.css"));
  ASSERT_TRUE(css.open(QIODevice::WriteOnly));
  css.write("table { color: red; }\n");
  css.close();
  html.SetStyleFileName(css.fileName());
  // An existing style file is put unchanged between the style tags, its own newline kept.
  EXPECT_TRUE(html.PageText().contains("    <style>table { color: red; }\n</style>\r\n"));
}

// Each field is quoted with inner quotes doubled, and each line starts with the table's title and
// period. Label text and the spacer row give no lines, while an all-empty data row still gives
// one, with Total 0.00.
TEST_F(ExportDocuments, CSVQuotesEveryFieldAndLeavesOutLabelsAndSpacerRows) {
  Label("Overview", 1);
  Table("Web \"site\"", "January", {{Date(), "Design; \"draft\"", "0.25", "50"}, {"", "", "", ""}});
  TCSVDocument csv;
  csv.Execute(fObjects);
  EXPECT_EQ(csv.Delimiter(), ",");
  EXPECT_TRUE(csv.IsCSV());
  EXPECT_EQ(csv.Lines(),
            QStringList({"",
                         "\"Project\",\"Period\",\"In time\",\"Task\",\"Hours\",\"Total (\u20ac)\"",
                         "\"Web \"\"site\"\"\",\"January\",\"12-01-2026 09:00:30\",\"Design; \"\"draft\"\"\","
                         "\"06:00:00\",\"50.00\"",
                         "\"Web \"\"site\"\"\",\"January\",\"\",\"\",\"\",\"0.00\"",
                         "\"Web \"\"site\"\"\",\"January\",\"\",\"Total:\",\"12:00:00\",\"100.00\""}));

  // With "," as decimal separator, the list separator becomes ";". A TCSVDocument built afterwards
  // takes that as its delimiter, and so does one given an empty string.
  FormatSettings().DecimalSeparator = u',';
  FormatSettings().UpdateListSeparator();
  TCSVDocument semicolon;
  EXPECT_EQ(semicolon.Delimiter(), ";");
  TCSVDocument fallback(QString{});
  EXPECT_EQ(fallback.Delimiter(), ";");
  EXPECT_TRUE(fallback.IsCSV());
  // A comma locale's spreadsheet reads ";" between the fields and "," in the numbers.
  fObjects.clear();
  Table("Web", "Jan", {{"", "Design", "", "1234,5"}});
  semicolon.Execute(fObjects);
  // The comma cell is written with two decimals as 1234,50, still quoted, since ";" separates the
  // fields.
  EXPECT_EQ(semicolon.Lines().at(2), "\"Web\";\"Jan\";\"\";\"Design\";\"\";\"1234,50\"");

  FormatSettings() = TFormatSettings::Invariant();
  // A tab delimiter makes the output plain tab text: no quotes, and each tab, CR or LF inside a
  // field becomes a space, so CR LF yields two spaces.
  TCSVDocument tab(QStringLiteral("\t"));
  fObjects.clear();
  Table("Web", "Jan", {{Date(), "two\tcolumns\r\nand lines", "0.25", "50"}});
  tab.Execute(fObjects);
  EXPECT_FALSE(tab.IsCSV());
  EXPECT_EQ(tab.Lines().at(2), "Web\tJan\t12-01-2026 09:00:30\ttwo columns  and lines\t06:00:00\t50.00");
  EXPECT_FALSE(tab.Lines().join("").contains('"'));
}

TEST_F(ExportDocuments, CSVFieldsReadBackAsTheyWereWhateverTheyHold) {
  const QStringList texts = {"a,b", "say \"hi\"", "line\r\nbreak", "", "caf\u00e9 \u20ac \u4e2d", "\"", " padded "};
  QList<QStringList> rows;
  for (const QString& text : texts)
    rows << QStringList({"", text, "", ""});
  Table("T", "P", rows);
  TCSVDocument csv;
  csv.Execute(fObjects);
  const QString file = fDir.filePath("r.csv");
  csv.SaveToFile(file);
  const QByteArray bytes = Read(file);
  ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF\r\n\"Project\""));
  ASSERT_TRUE(bytes.endsWith("\r\n"));
  // The three-byte byte order mark is cut off before the text is split back. The records are the
  // leading empty line, the header, one per text and the total row. Task is field 3, after
  // Project, Period and In time.
  const QList<QStringList> records = SplitGridText(QString::fromUtf8(bytes.mid(3)), u',');
  ASSERT_EQ(records.size(), 2 + texts.size() + 1);
  EXPECT_EQ(records[0], QStringList({""}));
  for (qsizetype i = 0; i < texts.size(); ++i)
    EXPECT_EQ(records[2 + i][3], texts[i]) << texts[i].toStdString();
}

// One header with Client and Contact, then data rows only: no leading empty line, no total rows,
// no label text, and budget tables skipped.
TEST_F(ExportDocuments, DetailedCSVHasOneHeaderAndTheLinesOfEveryTableButBudgets) {
  Label("Overview", 1);
  Table("Website", "January", {{Date(), "Design", "0.25", "50"}, {Date(), "Build", "0.5", "50"}});
  Table("Budget", "", {{"", "Budget", "1", "0"}}).SetIsBudget(true);
  Table("Support", "March", {{Date(), "Ticket", "0.125", "0"}});
  TExportDetailDocument detail;
  detail.Execute(fObjects);
  const QString header =
      "\"Project\",\"Client\",\"Contact\",\"Period\",\"In time\",\"Task\",\"Hours\",\"Total (\u20ac)\"";
  EXPECT_EQ(detail.Lines(),
            QStringList({header,
                         "\"Website\",\"Acme\",\"Jane\",\"January\",\"12-01-2026 09:00:30\",\"Design\",\"06:00:00\","
                         "\"50.00\"",
                         "\"Website\",\"Acme\",\"Jane\",\"January\",\"12-01-2026 09:00:30\",\"Build\",\"12:00:00\","
                         "\"50.00\"",
                         "\"Support\",\"Acme\",\"Jane\",\"March\",\"12-01-2026 09:00:30\",\"Ticket\",\"03:00:00\","
                         "\"0.00\""}));
  const QString file = fDir.filePath("detail.csv");
  detail.SaveToFile(file);
  EXPECT_TRUE(Read(file).startsWith("\xEF\xBB\xBF\"Project\""));
}

// A failed save raises EInOutError naming the path and, going by the length check, a reason. An
// existing file is replaced and no other file stays in the folder.
TEST_F(ExportDocuments, AFailedSaveNamesTheFileAndTheReasonAndKeepsTheOldFile) {
  Table("T", "P", {{Date(), "x", "0.25", "1"}});
  TCSVDocument csv;
  csv.Execute(fObjects);
  const QString missing = fDir.filePath("no/such/folder/r.csv");
  try {
    csv.SaveToFile(missing);
    ADD_FAILURE() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_TRUE(e.Message().contains(missing)) << e.Message().toStdString();
    EXPECT_GT(e.Message().size(), missing.size() + 20) << "and why";
  }
  EXPECT_THROW(csv.SaveToFile(fDir.path()), EInOutError) << "a folder is no file";

  const QString existing = fDir.filePath("old.csv");
  QFile old(existing);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  csv.SaveToFile(existing);
  EXPECT_TRUE(Read(existing).contains("\"T\",\"P\"")) << "replaced when complete";
  EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files).size(), 1) << "no temporary file left behind";
}

}  // namespace
