// The typed grid in tree nodes (both file forms), text files and string lists, its default values, and its
// copy into another grid.
#include "GridEditSupport.h"
#include "GridFixture.h"
#include "treefile/TreeFiler.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Tests that need files write them into dir. QTemporaryDir removes that folder when the fixture is
// destroyed.
class FloatGridStoreTest : public GridEditTest {
protected:
  // A grid shaped like the fixture but empty, growing as the stores ask.
  static void EmptyLikeFixture(TFloatGrid& grid) {
    // Only the fixture's shape is copied: column count, formats and headers, with no data rows.
    // Allowing rows and columns to be added lets reads with ioAdaptSize grow the grid. Loaded
    // comes last, after the formats are set.
    TFloatGrid fixture;
    MakeFixtureGrid(fixture);
    grid.SetColCount(fixture.ColCount());
    grid.SetFormats(fixture.Formats());
    grid.SetFormatType(TFormatType::ftColumn);
    grid.SetColumnHeaders(fixture.ColumnHeaders());
    grid.SetMayAddDelRows(true);
    grid.SetMayAddDelCols(true);
    grid.Loaded();
  }

  // The fixture's texts as the stores keep them: passwords masked.
  static QString Stored(TFloatGrid& grid, int32_t c, int32_t r) {
    // Column 6 of the fixture is its password column, and its display in ReplicateCopiesByOptions
    // is "*******". The stores write "***" for its data rows, while the header in row 0 is kept as
    // it is.
    return c == 6 && r > 0 ? QStringLiteral("***") : grid.GetCells(c, r);
  }

  QTemporaryDir dir;
};

// Chooses the file form for the parameterised round trip.
enum class TTreeForm { XML, Binary };

class GridTreeRoundTrip : public FloatGridStoreTest, public ::testing::WithParamInterface<TTreeForm> {};

// Saves the tree in the form under test and loads it back.
std::unique_ptr<TTreeFilerNode> ThroughFile(const TTreeFilerNode& tree, TTreeForm form) {
  // One buffer is used for both the write and the read. The seek(0) makes the load start from the
  // beginning instead of at the end of what was written. EXPECT_TRUE does not stop the test, so
  // the loaded node is returned even after a failed step.
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  auto loaded = std::make_unique<TTreeFilerNode>();
  if (form == TTreeForm::XML) {
    EXPECT_TRUE(tree.SaveToXML(buffer));
    buffer.seek(0);
    EXPECT_TRUE(loaded->LoadFromXML(buffer, false));
  } else {
    EXPECT_TRUE(tree.SaveToBinary(buffer));
    buffer.seek(0);
    EXPECT_TRUE(loaded->LoadFromBinary(buffer));
  }
  return loaded;
}

}  // namespace

// The fixture gets an empty cell (1,3) and an extra colour column 9. It then makes two trips
// through the file form under test: the whole grid as "Row" children, and the rows as "Line" nodes
// named by column. Rows 1–3 and columns 1–9 must read back as the stores keep them.
TEST_P(GridTreeRoundTrip, RowsNamedColumnsAndValuesReadBack) {
  TFloatGrid source;
  MakeFixtureGrid(source);
  source.SetCells(1, 3, QString());  // an empty cell between filled ones
  // The column count grows before the format list is extended by "c", so column 9 gets the colour
  // format.
  source.SetColCount(10);
  TStringList formats = source.Formats();
  formats.Add(QStringLiteral("c"));
  source.SetFormats(formats);
  source.SetCells(9, 0, QStringLiteral("Colour"));
  source.SetCells(9, 1, QStringLiteral("255,Red"));
  // This colour has no caption and must still read back exactly as written.
  source.SetCells(9, 2, QStringLiteral("65280"));

  TTreeFilerNode tree;
  source.WriteToFiler(tree, QStringLiteral("Row"), true);
  auto loaded = ThroughFile(tree, GetParam());
  TFloatGrid target;
  EmptyLikeFixture(target);
  target.SetColCount(10);
  target.SetFormats(formats);
  // The target starts with one row, so the expected 4 rows (header plus 3) can only come from
  // ioAdaptSize.
  target.SetRowCount(1);
  target.ReadFromFiler(*loaded, QStringLiteral("Row"), {TFloatGridImportOption::ioAdaptSize});
  ASSERT_EQ(target.RowCount(), 4);
  for (int32_t r = 1; r < 4; ++r)
    for (int32_t c = 1; c < 10; ++c)
      EXPECT_EQ(target.GetCells(c, r), Stored(source, c, r)) << c << "," << r;

  TTreeFilerNode rows;
  // Each "Line" node holds child nodes named by the column headers, for example "Budget [h]", plus
  // the extra names passed here, such as "Sum".
  source.WriteToFilerRows(rows, QStringLiteral("Line"), {QStringLiteral("Text"), QStringLiteral("Sum")});
  auto loadedRows = ThroughFile(rows, GetParam());
  EXPECT_TRUE(loadedRows->GetNodes(QStringLiteral("Line"), 0)->GetNodeExists(QStringLiteral("Sum")));
  EXPECT_TRUE(loadedRows->GetNodes(QStringLiteral("Line"), 0)->GetNodeExists(QStringLiteral("Budget [h]")));
  TFloatGrid fromRows;
  EmptyLikeFixture(fromRows);
  fromRows.SetColCount(10);
  fromRows.SetFormats(formats);
  // The source named column 9 "Colour", and the reader gets the same header, so that column's
  // values read back.
  fromRows.SetCells(9, 0, QStringLiteral("Colour"));
  fromRows.ReadFromFilerRows(*loadedRows, QStringLiteral("Line"), {QStringLiteral("Text"), QStringLiteral("Sum")},
                             {TFloatGridImportOption::ioAdaptSize});
  for (int32_t r = 1; r < 4; ++r)
    for (int32_t c = 1; c < 10; ++c)
      EXPECT_EQ(fromRows.GetCells(c, r), Stored(source, c, r)) << c << "," << r;
}

INSTANTIATE_TEST_SUITE_P(BothForms, GridTreeRoundTrip, ::testing::Values(TTreeForm::XML, TTreeForm::Binary));

// Written with false, the tree records 3 rows and 2 columns. The all-empty second row gets no
// child node. The third row's node still holds an empty text as item 0, and numbers are stored as
// doubles (2.5).
TEST_F(FloatGridStoreTest, GridTreeLayout) {
  TFloatGrid grid;
  SetUpGrid(grid, {"f", "$", "0.00"}, {{"", "a", "2.5"}, {"", "", ""}, {"", "", "7"}});
  TTreeFilerNode tree;
  grid.WriteToFiler(tree, QStringLiteral("Node"), false);
  EXPECT_EQ(tree.ReadInteger(QStringLiteral("RowCount"), -1), 3);
  EXPECT_EQ(tree.ReadInteger(QStringLiteral("ColCount"), -1), 2);
  EXPECT_EQ(tree.GetNodes(QStringLiteral("Node"), 0)->GetAsStringItem(0), "a");
  EXPECT_EQ(tree.GetNodes(QStringLiteral("Node"), 0)->GetAsDoubleItem(1), 2.5);
  EXPECT_FALSE(tree.GetNodesExists(QStringLiteral("Node"), 1));
  EXPECT_EQ(tree.GetNodes(QStringLiteral("Node"), 2)->GetAsStringItem(0), "");
}

TEST_F(FloatGridStoreTest, ReadingATreeKeepsSizeAndHeadersAsAsked) {
  TFloatGrid source;
  SetUpGrid(source, {"f", "$"}, {{"H1", "a"}, {"", "b"}, {"H3", "c"}});
  TTreeFilerNode tree;
  source.WriteToFiler(tree, QStringLiteral("Row"), true);
  // The child count is taken before the read, so the test can show that reading leaves the tree
  // unchanged.
  const int children = tree.NodeCount();

  TFloatGrid target;
  SetUpGrid(target, {"f", "$"}, {{"old", ""}, {"", ""}});
  target.ReadFromFiler(tree, QStringLiteral("Row"),
                       {TFloatGridImportOption::ioAdaptSize, TFloatGridImportOption::ioOverwriteHeaders});
  // With ioOverwriteHeaders, the texts in fixed column 0 (H1, empty, H3) replace the target's
  // "old".
  EXPECT_EQ(target.RowCount(), 3);  // may not add rows
  EXPECT_EQ(target.GetCells(1, 2), "b");
  EXPECT_EQ(target.GetCells(0, 1), "H1");
  EXPECT_EQ(target.GetCells(0, 2), "");  // an empty header stays empty
  EXPECT_EQ(tree.NodeCount(), children);  // and the tree is not changed
}

// With ftRows, each row has its own format and value name, and "Amount=0" names the row Amount.
// The row header captions become node comments, written without the trailing colon and spaces. The
// Amount node holds 3 values, one for each of columns 1–3.
TEST_F(FloatGridStoreTest, ValuesByNameWithCaptions) {
  TFloatGrid grid;
  grid.SetColCount(4);
  grid.SetRowCount(3);
  grid.SetFormats(Lines({"f", "0.00", "$"}));
  grid.SetFormatType(TFormatType::ftRows);
  grid.SetValueNames(Lines({"", "Amount=0", "Note"}));
  grid.SetRowHeaders(Lines({"Amount:", " Note "}));
  grid.Loaded();
  grid.SetCells(1, 1, QStringLiteral("1.5"));
  grid.SetCells(3, 1, QStringLiteral("4"));
  grid.SetCells(2, 2, QStringLiteral("text"));
  TTreeFilerNode tree;
  grid.WriteValuesToFiler(tree);
  TTreeFilerNode* amount = tree.GetNodeByName(QStringLiteral("Amount"));
  EXPECT_EQ(amount->Comment(), "Amount");
  EXPECT_EQ(amount->ValueCount(), 3);
  EXPECT_EQ(tree.GetNodeByName(QStringLiteral("Note"))->Comment(), "Note");

  TFloatGrid target;
  target.SetColCount(2);
  target.SetRowCount(3);
  target.SetFormats(grid.Formats());
  target.SetFormatType(TFormatType::ftRows);
  target.SetValueNames(grid.ValueNames());
  target.Loaded();
  // The target starts with 2 columns, and reading with true grows it to the 4 columns found in the
  // tree.
  target.ReadValuesFromFiler(tree, true);
  EXPECT_EQ(target.ColCount(), 4);
  EXPECT_EQ(target.GetCells(1, 1), "1.5");
  EXPECT_EQ(target.GetCells(3, 1), "4");
  EXPECT_EQ(target.GetCells(2, 2), "text");
}

TEST_F(FloatGridStoreTest, DefaultValuesFillValuesAtFirstPlacement) {
  // Under a decimal comma, the default "1.5" from "Rate=1.5,%" appears as "1,5" in every empty
  // cell of column 1 when Loaded runs. "Name=n/a" fills column 2 the same way. Lookup by name
  // ignores case ("rate"). Rows added later get the defaults, and ResetCell clears a cell's ID
  // back to -1.
  UseCommaDecimal();
  TFloatGrid grid;
  grid.SetColCount(4);
  grid.SetRowCount(3);
  grid.SetFormats(Lines({"f", "0.00", "$", "0.00"}));
  grid.SetFormatType(TFormatType::ftColumn);
  grid.SetValueNames(Lines({"", "Rate=1.5,%", "Name=n/a", "Plain"}));
  grid.SetCells(3, 1, QStringLiteral("9"));
  grid.Loaded();
  EXPECT_EQ(grid.GetCells(1, 1), "1,5");
  EXPECT_EQ(grid.GetCells(1, 2), "1,5");
  EXPECT_EQ(grid.GetCells(2, 2), "n/a");
  EXPECT_EQ(grid.GetCells(3, 1), "9");
  EXPECT_EQ(grid.GetDefaultValue(QStringLiteral("rate")), "1,5");
  grid.SetRowCount(4);  // new rows are reset to the defaults
  EXPECT_EQ(grid.GetCells(1, 3), "1,5");
  grid.SetCellID(2, 3, 7);
  grid.ResetCell(2, 3);
  EXPECT_EQ(grid.GetCellID(2, 3), -1);
}

TEST_F(FloatGridStoreTest, TextFileUsesPointNumbersAndReplacesTheOldFileOnlyWhenComplete) {
  UseCommaDecimal();
  TFloatGrid grid;
  SetUpGrid(grid, {"f", "0.00", "$", "*", "c"}, {{"1", "2,5", "2,5", "pw", "255,Red"}, {"2", "-1", "tab\there", "", ""}});
  grid.SetColumnHeaders(Lines({"#", "N", "T", "P", "C"}));
  const QString path = dir.filePath(QStringLiteral("grid.txt"));
  grid.SaveToFile(path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Number columns are written with a point ("2.5") even under a decimal comma, while text columns
  // keep their own text ("2,5"). Passwords are written as "***", a text holding a tab is quoted,
  // and lines end in CRLF, starting with the header line.
  EXPECT_EQ(QString::fromUtf8(file.readAll()),
            "#\tN\tT\tP\tC\r\n1\t2.5\t2,5\t***\t255,Red\r\n2\t-1\t\"tab\there\"\t***\t\r\n");
  file.close();

  TFloatGrid loaded;
  SetUpGrid(loaded, {"f", "0.00", "$", "*", "c"}, {});
  loaded.SetMayAddDelRows(true);
  // Loaded with true, the header line becomes row 0, which gives 3 rows. Column 2 is marked as
  // updated.
  loaded.LoadFromFile(path, true);
  EXPECT_EQ(loaded.RowCount(), 3);
  EXPECT_EQ(loaded.GetCells(1, 1), "2,5");
  EXPECT_EQ(loaded.GetCells(2, 1), "2,5");
  EXPECT_EQ(loaded.GetCells(4, 1), "255,Red");
  EXPECT_EQ(loaded.GetCells(2, 2), "tab\there");
  EXPECT_EQ(loaded.GetCells(3, 0), "P");
  EXPECT_TRUE(loaded.GetColUpdate(2));

  // Thousands separators leave number cells ("1,234.5" under a decimal comma is 1234,5).
  QFile numbers(dir.filePath(QStringLiteral("numbers.txt")));
  ASSERT_TRUE(numbers.open(QIODevice::WriteOnly));
  // This file uses LF line ends and has a blank line, and the data line still lands in row 1.
  numbers.write("#\tN\n\n1\t1,234.5\n");
  numbers.close();
  loaded.LoadFromFile(numbers.fileName(), false);
  EXPECT_EQ(loaded.GetCells(1, 0), "N");
  EXPECT_EQ(loaded.GetCells(1, 1), "1234,5");

  // A number cell holding a thousands separator stops the save; the old file stays whole.
  grid.SetCells(1, 2, QStringLiteral("1.000"));
  EXPECT_THROW(grid.SaveToFile(path), EFloatGridError);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(file.readAll()).startsWith("#\tN\tT\tP\tC\r\n1\t2.5"));
  // Both a missing folder on save and a missing file on load raise EInOutError.
  EXPECT_THROW(grid.SaveToFile(dir.filePath(QStringLiteral("no/such/dir/grid.txt"))), EInOutError);
  EXPECT_THROW(loaded.LoadFromFile(dir.filePath(QStringLiteral("missing.txt")), false), EInOutError);
}

TEST_F(FloatGridStoreTest, StringsReadBackAsWritten) {
  // The loop runs once with a point and once with a comma as decimal separator. Commas,
  // semicolons, padding, tabs, line breaks and quotes inside texts must all survive, and the
  // header line makes 4 strings.
  for (bool comma : {false, true}) {
    if (comma)
      UseCommaDecimal();
    TFloatGrid source;
    SetUpGrid(source, {"f", "$", "0.00", "$"},
              {{"1", "Hello, world", "1.5", "a;b"}, {"2", " padded ", "", "tab\there"}, {"3", "two\r\nlines", "-2", "\"q\""}});
    source.SetColumnHeaders(Lines({"#", "Text", "Number", "More"}));
    TStringList data;
    ASSERT_TRUE(source.WriteToStrings(data, true));
    EXPECT_EQ(data.Count(), 4);
    TFloatGrid target;
    SetUpGrid(target, {"f", "$", "0.00", "$"}, {});
    std::vector<int> changes;
    target.OnChange = [&](TCustomGridEx*) { changes.push_back(1); };
    // The whole read raises OnChange once, not once per cell.
    target.ReadFromStrings(data, true, true);
    EXPECT_EQ(changes.size(), 1u);
    ASSERT_EQ(target.RowCount(), 4) << comma;
    for (int32_t r = 0; r < 4; ++r)
      for (int32_t c = 0; c < 4; ++c)
        EXPECT_EQ(target.GetCells(c, r), source.GetCells(c, r)) << comma << " " << c << "," << r;
  }
  // Without AdaptSize the grid keeps its size.
  FormatSettings() = TFormatSettings::Invariant();
  TFloatGrid small;
  SetUpGrid(small, {"f", "$"}, {{"", ""}});
  // Without size adaptation, the fields and lines that do not fit are dropped.
  small.ReadFromStrings(Lines({"a,b,c", "d", "e"}), false, false);
  EXPECT_EQ(small.RowCount(), 2);
  EXPECT_EQ(small.ColCount(), 2);
  EXPECT_EQ(small.GetCells(1, 1), "a");
}

TEST_F(FloatGridStoreTest, ReplicateCopiesByOptions) {
  TTestFloatGrid source;
  MakeFixtureGrid(source);
  source.move(12, 34);
  source.SetColWidths(1, 120);
  source.SetMayEdit(false);
  int changes = 0;
  source.OnChanged = [&](TCustomGridEx*) { ++changes; };

  TFloatGrid values;
  // roValues alone copies data cells only. It copies neither fixed cells nor MayEdit, which stays
  // at its default of true.
  source.Replicate(values, {TReplicateOption::roValues});
  EXPECT_EQ(values.RowCount(), 4);
  EXPECT_EQ(values.GetCells(1, 1), "Design work");
  EXPECT_EQ(values.GetCells(1, 0), "");  // no fixed cells without roProperties
  EXPECT_TRUE(values.MayEdit());

  TFloatGrid report;
  // With all four options, position, column widths, formats, MayEdit and the handlers are copied.
  // The formats show in the displayed texts ("1.5h", "*******").
  source.Replicate(report, {TReplicateOption::roPosition, TReplicateOption::roEvents, TReplicateOption::roProperties,
                            TReplicateOption::roValues});
  EXPECT_EQ(report.pos(), QPoint(12, 34));
  EXPECT_EQ(report.GetCells(1, 0), "Description");
  EXPECT_EQ(report.GetColWidths(1), 120);
  EXPECT_EQ(report.Formats(), source.Formats());
  EXPECT_FALSE(report.MayEdit());
  EXPECT_EQ(report.GetCellDisplay(3, 1), "1.5h");
  EXPECT_EQ(report.GetCellDisplay(6, 1), "*******");
  ASSERT_TRUE(report.OnChanged);
  // Calling the copy's OnChanged runs the source's handler, which counts it into changes.
  report.OnChanged(&report);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(values.OnChanged);
}
