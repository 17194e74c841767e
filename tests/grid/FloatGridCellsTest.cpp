// The typed grid's cell model over a plain store: shown texts, typed access, units, limits, validation, change
// reports, flag lists, rows, value names and sorting.
#include "PinnedGridFormats.h"
#include "CellStore.h"

#include "base/Format.h"

#include <gtest/gtest.h>

namespace {

class CellModelTest : public ::testing::Test {
protected:
  // Pins the clock the grid reads for now to one fixed moment, so any output that depends on the
  // current time repeats between runs.
  void SetUp() override { SetNowFunction([] { return EncodeDateTime(2024, 5, 12, 9, 0, 0, 0); }); }
  // Hands back an empty clock function so the pinned time does not carry into other tests.
  void TearDown() override { SetNowFunction({}); }
  static void UseCommaDecimals() { TPinnedGridFormats::UseCommaDecimals(); }
  // A one-column-per-format grid: column c + 1 has formats[c].
  static void SetColumnFormats(TCellStore& grid, std::initializer_list<const char*> formats) {
    TStringList list;
    // The leading "f" is the fixed column 0's format, so formats[c] lands on column c + 1; {"i",
    // "list"} gives a grid of 3 columns.
    list.Add(QStringLiteral("f"));
    for (const char* f : formats)
      list.Add(QString::fromUtf8(f));
    grid.SetColCount(static_cast<int32_t>(list.Count()));
    grid.SetFormats(list);
    // The format type is set last: FormatsChangedRewritesLegacyKindsAndSizesSpacers shows the
    // formats stay as written until a type is assigned.
    grid.SetFormatType(TFormatType::ftColumn);
  }
  static QStringList Column(TCellStore& grid, int32_t col) {
    QStringList texts;
    // Starts below the fixed rows, so the sort tests compare data rows only.
    for (int32_t r = grid.FixedRows(); r < grid.RowCount(); ++r)
      texts << grid.GetCells(col, r);
    return texts;
  }

  TPinnedGridFormats pinned;
};

// Exceptions not derived from Exception are not caught here and fail the test by themselves.
void ExpectError(const std::function<void()>& action, const QString& message) {
  try {
    action();
    // Reached only if the action returned normally.
    ADD_FAILURE() << "no exception, expected " << message.toStdString();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), message);
  }
}

}  // namespace

TEST_F(CellModelTest, ShownTextByKind) {
  TCellStore grid(2, 2);
  TStringList items = Lines({"A", "B", "C"});
  TStringList objects;
  objects.AddObject("Ten", reinterpret_cast<void*>(10));
  objects.AddObject("Twenty", reinterpret_cast<void*>(20));
  TStringList* list = nullptr;
  QString listFormat;
  // The handler gives every cell the current case's format; it fills strings only when the grid
  // passed none, so a list the grid already had is not replaced.
  grid.OnGetCellFormat = [&](TCustomGridEx*, int32_t, int32_t, QString& format, TStringList*& strings, bool&) {
    format = listFormat;
    // With a case list of nullptr the cell gets no list, as in the "lookuplist string" / "x" case,
    // which shows "(no value)".
    if (strings == nullptr)
      strings = list;
  };
  grid.SetFormatType(TFormatType::ftColumn);
  // A case's list is handed out by the handler as the cell's lookup or flag list.
  struct Case {
    const char* format;
    const char* text;
    const char* shown;
    TStringList* list = nullptr;
  } cases[] = {
      {"0.00", "", "0.00"},
      {"0.00", "1.5", "1.50"},
      {"0.00;-", "0", "-"},
      {"0.00;-", "1.5", "1.50"},
      {"0.00;x", "0", "0.00"},
      {"€ 0.00", "12.5", "€ 12.50"},
      {".€ 0.00", "12.5", "€ 12.50"},
      {"€ 0.00", "abc", "abc"},
      {"0.0 kb", "12.34", "12.3 kb"},
      {"0,000.00", "1234567.891", "1,234,567.89"},
      {"#,##0.00", "1234", ",##1234.00"},  // "#" is a prefix, and the text before the first "0" is copied
      {"", "2.5", "2.5"},
      {"g", "0.123456789", "0.1234568"},
      {"g", "3", "3.0"},
      {"i", "2.7", "2"},
      {"i", "-4", "-4"},
      {"$", "007", "007"},
      {"r$", "text", "text"},
      {"$[A,B]", "free", "free"},
      {"[Standard,Fix Price,Budget]", "1", "Fix Price"},
      {"[Standard,Fix Price,Budget]", "3", "(no value)"},
      {"[Standard,Fix Price,Budget]", "-1", "(no value)"},
      {"[Standard,Fix Price,Budget]", "0", "Standard"},
      {"[Standard,Fix Price,Budget]", "", "(no value)"},  // empty: no choice, not the first item
      {"[Standard,Fix Price,Budget]", " ", "(no value)"},
      {"[Standard,Fix Price,Budget]", "2.7", "Budget"},
      {"[A,,C]#", "1", "(no value)"},
      {"[A,,C]#", "2", "C"},
      {"lookuplist string", "", "(none)", &items},
      {"lookuplist string", "b", "B", &items},
      {"lookuplist string", "Z", "[Z]", &items},
      {"lookuplist index", "5", "(none)", &items},
      {"lookuplist index", "2", "C", &items},
      {"lookuplist object", "20", "Twenty", &objects},
      {"lookuplist object", "30", "(none)", &objects},
      {"lookuplist string", "x", "(no value)"},
      {"lookupedit", "typed", "typed"},
      {"listcheckbox", "5", "A,C", &items},
      {"listcheckbox", "0", "", &items},
      {"listcheckbox", "5", "5"},
      {"b", "1", "True"},
      {"b", "-1", "True"},
      {"b", "", "False"},
      {"bx", "0", "False"},
      {"*", "secret", "******"},
      {"*", "123456789012345", "************"},
      {"pRestore", "", ""},
      {"c", "255,Red", "255,Red"},
      {"\"Total\"", "x", "Total"},
      {"_n.a.", "x", "n.a."},
      {"x", "x", ""},
      {"s8", "x", ""},
      {"h", "x", ""},
      {"rd0.00", "2", "d2.00"},  // one prefix removed: "d" is text before the mask
      {"&Date", "45651", "25-12-2024"},
      {"&DateTime", "", ""},
      {"&Duration", "1.5", "36:00"},
      {"&dd.mm.yyyy", "45651", "25.12.2024"},
      {"&dd.mm.yyyy", "1e10", "Invalid"},
      {"t", "(2) 10:30", "(2) 10:30:00"},
      {"t", "", ""},
      {"t", "whenever", "whenever"},
      {"tdd-mm-yyyy", "12-mei-2020", "12-05-2020"},
  };
  // Cell (1,1) is the only data cell of this 2 by 2 grid, so each case overwrites it. Worked
  // cases: "0.00;-" shows "-" only for zero; "*" shows one star per character up to 12 (15 typed,
  // 12 shown); listcheckbox 5 has bits 0 and 2 set, giving "A,C"; "&Duration" 1.5 days is 36
  // hours; the index choice "2.7" reads as item 2 ("Budget") while "3" is past the end.
  for (const Case& c : cases) {
    listFormat = QString::fromUtf8(c.format);
    // "lookuplist string" matches "b" to item "B" and shows an unlisted "Z" as "[Z]"; "lookuplist
    // object" matches on the pointer value, so "20" finds "Twenty" and "30" nothing.
    list = c.list;
    grid.SetCells(1, 1, QString::fromUtf8(c.text));
    EXPECT_EQ(grid.CellDisplayText(1, 1, true), QString::fromUtf8(c.shown)) << c.format << " / " << c.text;
  }
  // Fixed cells show their text whatever the format.
  grid.SetCells(1, 0, "Head");
  EXPECT_EQ(grid.CellDisplayText(1, 0, true), "Head");
}

// The grid hands out the record of each cell's format: read again when the formats change (legacy words as
// rewritten), the header-collapse corner and cells beyond the formats included, and a handler's text read as given.
TEST_F(CellModelTest, FormatRecordsFollowTheFormats) {
  TCellStore grid(4, 3);
  SetColumnFormats(grid, {"i", "list"});
  // Column 1 has "i"; column 2's legacy "list" comes back as a lookup-object record.
  EXPECT_EQ(grid.FormatRecord(1, 1)->Kind, TCellKind::Integer);
  EXPECT_EQ(grid.FormatRecord(2, 1)->Kind, TCellKind::LookupObject);
  // Column 3 lies past the two formats and gets a "0.00" record.
  EXPECT_EQ(grid.FormatRecord(3, 1)->Format, "0.00");
  grid.SetHeaderCollapse(true);
  // The corner cell (0,0) is a group header only once header collapse is on.
  EXPECT_EQ(grid.FormatRecord(0, 0)->Kind, TCellKind::GroupHeader);

  TStringList formats = grid.Formats();
  // Entry 1 is column 1's format; "b;x" splits at ";": the kind comes from "b", SecondPart holds
  // "x" and GetFormat returns only "b".
  formats.SetStrings(1, QStringLiteral("b;x"));
  grid.SetFormats(formats);
  EXPECT_EQ(grid.FormatRecord(1, 1)->Kind, TCellKind::CheckBox);
  EXPECT_EQ(grid.FormatRecord(1, 1)->SecondPart, "x");
  EXPECT_EQ(grid.GetFormat(1, 1), "b");

  // The handler changes column 2 only, and per row: row 1 gets "r$", whose "r" makes the text cell
  // read-only.
  grid.OnGetCellFormat = [](TCustomGridEx*, int32_t col, int32_t row, QString& format, TStringList*&, bool&) {
    if (col == 2)
      format = row == 1 ? QStringLiteral("r$") : QStringLiteral("[A,B]");
  };
  EXPECT_EQ(grid.FormatRecord(2, 1)->Kind, TCellKind::Text);
  EXPECT_TRUE(grid.FormatRecord(2, 1)->ReadOnly);
  EXPECT_EQ(grid.FormatRecord(2, 2)->Kind, TCellKind::IndexChoice);
  // Column 1 keeps its checkbox record because the handler leaves its format as it was.
  EXPECT_EQ(grid.FormatRecord(1, 2)->Kind, TCellKind::CheckBox);
}

TEST_F(CellModelTest, NullAsMinusAndSecondsSwitch) {
  TCellStore grid(2, 2);
  SetColumnFormats(grid, {"0.00"});
  grid.SetCells(1, 1, "0");
  EXPECT_EQ(grid.CellDisplayText(1, 1, true), "0.00");
  // With the switch on, both a zero and an empty cell show "-".
  grid.SetDisplayNullAsMinus(true);
  EXPECT_EQ(grid.CellDisplayText(1, 1, true), "-");
  grid.SetCells(1, 1, "");
  EXPECT_EQ(grid.CellDisplayText(1, 1, true), "-");
  // A column beyond the formats uses "0.00".
  TCellStore wide(4, 2);
  SetColumnFormats(wide, {"$"});
  EXPECT_EQ(wide.CellDisplayText(3, 1, true), "0.00");

  SetColumnFormats(grid, {"&Duration"});
  grid.SetCells(1, 1, "1.5");
  // 1.5 days is 36 hours. GridIncludeSeconds is a global, so it is set back to false before the
  // test ends.
  GridIncludeSeconds = true;
  EXPECT_EQ(grid.CellDisplayText(1, 1, true), "36:00:00");
  GridIncludeSeconds = false;
  EXPECT_EQ(grid.CellDisplayText(1, 1, true), "36:00");
}

TEST_F(CellModelTest, CommaLocaleNumbers) {
  UseCommaDecimals();
  TCellStore grid(3, 2);
  SetColumnFormats(grid, {"0.00", "$"});
  // The number is stored in the locale's form, "2,5", and still reads back as 2.5.
  grid.SetCell(1, 1, 2.5);
  EXPECT_EQ(grid.GetCells(1, 1), "2,5");
  EXPECT_EQ(grid.CellDisplayText(1, 1, true), "2,50");
  EXPECT_DOUBLE_EQ(grid.GetCell(1, 1), 2.5);
  // A text cell is never rewritten as a number.
  grid.SetCellText(2, 1, "1,50", true);
  EXPECT_EQ(grid.GetCells(2, 1), "1,50");
  // In a limits entry the comma parts the minimum from the maximum, so "0,1.5" is min 0 and max
  // 1.5, with a point, even in the comma locale.
  grid.SetLimits(Lines({"", "0,1.5"}));
  double max = 0;
  ASSERT_TRUE(grid.GetMaxLimit(1, 1, max));
  EXPECT_DOUBLE_EQ(max, 1.5);
}

TEST_F(CellModelTest, UnitConversionByFormatAndValueName) {
  TCellStore grid(7, 2);
  // The value names list starts at column 0, so "Length" belongs to column 3, "Temp" to 4, "Speed"
  // to 5 and "Shift" to 6.
  SetColumnFormats(grid, {"&h:0.0h", "&h:0.00", "0.00", "0", "0.00", "0"});
  grid.SetValueNames(Lines({"", "", "", "Length=0,mm", "Temp=0,°C", "Speed=0,*2", "Shift=0,+5"}));
  grid.SetCells(1, 1, "0.0625");
  // "&h:" shows a day fraction as hours: 0.0625 × 24 = 1.5; with false the value is not converted
  // and 0.0625 at one decimal shows "0.1".
  EXPECT_EQ(grid.CellDisplayText(1, 1, true), "1.5h");
  EXPECT_EQ(grid.CellDisplayText(1, 1, false), "0.1h");
  grid.SetCells(2, 1, "0.5");
  EXPECT_EQ(grid.CellDisplayText(2, 1, true), "12.00");
  // The converted text carries no mask: "12", not "12.00".
  EXPECT_EQ(grid.GetCellsConverted(2, 1), "12");
  grid.SetCellText(2, 1, "6", true);  // typed in hours
  // The typed 6 hours are stored as 6 / 24 = 0.25 days.
  EXPECT_EQ(grid.GetCells(2, 1), "0.25");
  grid.SetCells(3, 1, "0.25");
  // "mm" multiplies by 1000 for display: 0.25 shows as 250, and a typed 12 is stored as 0.012.
  EXPECT_EQ(grid.CellDisplayText(3, 1, true), "250.00");
  grid.SetCellText(3, 1, "12", true);
  EXPECT_EQ(grid.GetCells(3, 1), "0.012");
  grid.SetCells(4, 1, "300");
  // "°C" subtracts 273.15: 300 − 273.15 = 26.85, shown by the "0" mask as 27.
  EXPECT_EQ(grid.CellDisplayText(4, 1, true), "27");
  grid.SetCells(5, 1, "3");
  // "*2" doubles 3 to 6, and "+5" below adds 5 to 1.
  EXPECT_EQ(grid.CellDisplayText(5, 1, true), "6.00");
  grid.SetCells(6, 1, "1");
  EXPECT_EQ(grid.CellDisplayText(6, 1, true), "6");
  grid.SetValueNames(Lines({"", "", "", "Length=0,inch", "Temp=0,/4", "Speed=0,*0"}));
  EXPECT_EQ(grid.CellDisplayText(3, 1, true), "0.01");  // an unknown unit converts nothing
  grid.SetCells(4, 1, "8");
  // "/4" divides: 8 shows as 2.
  EXPECT_EQ(grid.CellDisplayText(4, 1, true), "2");
  EXPECT_DOUBLE_EQ(grid.ConvertCellValue(5, 1, 3, true), 3);  // a zero factor is no unit
}

TEST_F(CellModelTest, ConvertedTextsKeepFullPrecision) {
  TCellStore grid(3, 2);
  SetColumnFormats(grid, {"0.00", "&Date"});
  grid.SetCells(1, 1, "1234567.89");
  // The converted text keeps every digit the "0.00" mask would round away.
  EXPECT_EQ(grid.GetCellsConverted(1, 1), "1234567.89");
  grid.SetCellsConverted(1, 1, "9876543.21");
  EXPECT_EQ(grid.GetCells(1, 1), "9876543.21");
  grid.SetCells(2, 1, "45651.5");
  EXPECT_EQ(grid.GetCellsConverted(2, 1), "45651.5");
  // A date cell's converted text is its day number with its fraction; text written back this way
  // is stored as given.
  grid.SetCellsConverted(2, 1, "25-12-2024");
  EXPECT_EQ(grid.GetCells(2, 1), "25-12-2024");
}

TEST_F(CellModelTest, SetCellByKindAndLimits) {
  TCellStore grid(5, 2);
  SetColumnFormats(grid, {"i", "0.00", "$", "0.00"});
  grid.SetLimits(Lines({"", "", "", "", "0,10"}));
  grid.SetCell(1, 1, 2.5);
  // An "i" cell rounds half to even: 2.5 becomes 2 and 3.5 becomes 4.
  EXPECT_EQ(grid.GetCells(1, 1), "2");
  grid.SetCell(1, 1, 3.5);
  EXPECT_EQ(grid.GetCells(1, 1), "4");
  // 1e12 lies outside the 32-bit integer range; SetCell throws before writing, so the cell keeps
  // "4".
  EXPECT_THROW(grid.SetCell(1, 1, 1e12), ERangeError);
  EXPECT_EQ(grid.GetCells(1, 1), "4");
  grid.SetCell(2, 1, 2.5);
  EXPECT_EQ(grid.GetCells(2, 1), "2.5");
  // 0.1 + 0.2 is 0.30000000000000004 as a double, yet the stored text is "0.3".
  grid.SetCell(2, 1, 0.1 + 0.2);
  EXPECT_EQ(grid.GetCells(2, 1), "0.3");
  grid.SetCells(3, 1, "keep");
  // A "$" text cell ignores a number written through SetCell.
  grid.SetCell(3, 1, 7);
  EXPECT_EQ(grid.GetCells(3, 1), "keep");
  // Column 4's limits 0..10 clamp the written value: 12 becomes 10 and -1 becomes 0.
  grid.SetCell(4, 1, 12);
  EXPECT_EQ(grid.GetCells(4, 1), "10");
  grid.SetCell(4, 1, -1);
  EXPECT_EQ(grid.GetCells(4, 1), "0");

  struct Case {
    const char* entry;
    bool hasMin, hasMax;
    double min, max;
  } limits[] = {{"0,100", true, true, 0, 100},   {"*,100", false, true, 0, 100}, {"0,*", true, false, 0, 0},
                {"0", false, false, 0, 0},       {"0,1.5", true, true, 0, 1.5},  {"a,b", false, false, 0, 0},
                {",5", false, true, 0, 5}};
  // A "*" or empty side is no bound, a lone number sets neither bound and "a,b" reads as none; min
  // and max start at -1 and are compared only when a bound is reported.
  for (const Case& c : limits) {
    grid.SetLimits(Lines({"", c.entry}));
    double min = -1, max = -1;
    EXPECT_EQ(grid.GetMinLimit(1, 1, min), c.hasMin) << c.entry;
    EXPECT_EQ(grid.GetMaxLimit(1, 1, max), c.hasMax) << c.entry;
    if (c.hasMin) {
      EXPECT_DOUBLE_EQ(min, c.min);
    }
    if (c.hasMax) {
      EXPECT_DOUBLE_EQ(max, c.max);
    }
  }
}

TEST_F(CellModelTest, TypedAccessors) {
  TCellStore grid(2, 2);
  SetColumnFormats(grid, {"0.00"});
  struct Case {
    const char* text;
    bool value;
  } bools[] = {{"True", true},  {"1", true},  {"yes", true}, {"0.0", true},  {"", false},
               {"No", false},   {"FALSE", false}, {"0", false}, {"true", true}};
  // "0.0" reads as true while "0" reads as false, so the text is not read as a number; true and
  // false words match in any letter case.
  for (const Case& c : bools) {
    grid.SetCells(1, 1, c.text);
    EXPECT_EQ(grid.GetCellAsBool(1, 1), c.value) << c.text;
  }
  grid.SetCells(1, 1, "2.5");
  // Half to even again: 2.5 gives 2 and -3.5 gives -4.
  EXPECT_EQ(grid.GetCellAsInteger(1, 1), 2);
  grid.SetCells(1, 1, "-3.5");
  EXPECT_EQ(grid.GetCellAsInteger(1, 1), -4);
  grid.SetCells(1, 1, "3000000000");
  // 3000000000 exceeds the int32 maximum of 2147483647.
  EXPECT_THROW(grid.GetCellAsInteger(1, 1), ERangeError);
  grid.SetCells(1, 1, "abc");
  // An unreadable text reads as 0 and is reported invalid.
  EXPECT_EQ(grid.GetCell(1, 1), 0);
  EXPECT_FALSE(grid.GetCellIsValid(1, 1));

  // A cell never given an ID reads -1, ID 0 is a real ID distinct from that, and the N form reads
  // 1 for it; SetCellIDP with nullptr brings back -1.
  EXPECT_EQ(grid.GetCellID(1, 1), -1);
  grid.SetCellID(1, 1, 0);
  EXPECT_EQ(grid.GetCellID(1, 1), 0);
  EXPECT_EQ(grid.GetCellIDN(1, 1), 1u);
  grid.SetCellIDP(1, 1, nullptr);
  EXPECT_EQ(grid.GetCellID(1, 1), -1);

  // An interpreter changes what the typed accessors read, not the store.
  grid.SetCells(1, 1, "x");
  // The handler sets done only for "x"; any other text is read as stored.
  grid.OnInterpretCell = [](TCustomGridEx*, int32_t, int32_t, const QString& text, QString& out, bool& done) {
    if (text == "x") {
      out = "7";
      done = true;
    }
  };
  EXPECT_EQ(grid.GetCellAsString(1, 1), "7");
  EXPECT_EQ(grid.GetCell(1, 1), 7);
  EXPECT_EQ(grid.GetCells(1, 1), "x");
}

TEST_F(CellModelTest, DateTimeAccessAndDisplay) {
  TCellStore grid(6, 2);
  SetColumnFormats(grid, {"&Date", "tdd-mm-yyyy", "$", "b", "pReset"});
  const TDateTime christmas = EncodeDate(2024, 12, 25);
  // A "&Date" cell stores the day number as text, while the "t" cell with a mask below stores the
  // formatted text; both read back as the same moment.
  grid.SetCellDateTime(1, 1, christmas);
  EXPECT_EQ(grid.GetCells(1, 1), "45651");
  EXPECT_DOUBLE_EQ(grid.GetCellDateTime(1, 1), christmas);
  grid.SetCellDateTime(2, 1, christmas);
  EXPECT_EQ(grid.GetCells(2, 1), "25-12-2024");
  EXPECT_DOUBLE_EQ(grid.GetCellDateTime(2, 1), christmas);
  const QString message = SNoDateTimeFormat;
  // A "$" cell has no date format, so reading and writing a date both throw.
  ExpectError([&] { grid.GetCellDateTime(3, 1); }, message);
  ExpectError([&] { grid.SetCellDateTime(3, 1, 1); }, message);

  grid.SetCells(4, 1, "0");
  EXPECT_EQ(grid.GetCellDisplay(4, 1), "False");
  // Any non-zero text, as "2" here, shows True.
  grid.SetCells(4, 1, "2");
  EXPECT_EQ(grid.GetCellDisplay(4, 1), "True");
  // A "p" cell shows the text after the "p" even while empty.
  EXPECT_EQ(grid.GetCellDisplay(5, 1), "Reset");
  SetColumnFormats(grid, {"c", "*", "listcheckbox"});
  grid.SetCells(1, 1, "255,Red");
  // A colour cell shows the name after the comma.
  EXPECT_EQ(grid.GetCellDisplay(1, 1), "Red");
  grid.SetCells(2, 1, "hunter2");
  // One star per character: seven for seven.
  EXPECT_EQ(grid.GetCellDisplay(2, 1), "*******");

  TDateTime v = -1;
  EXPECT_TRUE(TFloatGridCells::StrToDateTime("DateTime", "25-12-2024 10:30", v, false));
  EXPECT_NEAR(v, christmas + EncodeTime(10, 30, 0, 0), 1e-9);
  // "1:30" is 1.5 hours, stored as a day fraction, hence the × 24.
  EXPECT_TRUE(TFloatGridCells::StrToDateTime("Duration", "1:30", v, false));
  EXPECT_NEAR(v * 24, 1.5, 1e-12);
  v = 3;
  // A failed parse leaves v as it was, so it stays 3.
  EXPECT_FALSE(TFloatGridCells::StrToDateTime("Date", "no", v, false));
  EXPECT_EQ(v, 3);
  EXPECT_FALSE(TFloatGridCells::StrToDateTime("x", "1", v, false));
}

TEST_F(CellModelTest, EditedTextsAndValidation) {
  TCellStore grid(9, 2);
  SetColumnFormats(grid, {"0.00", "$", "[A,B]", "lookuplist string", "t", "&date", "*", "c"});
  // Entry 1 limits column 1 to 0..100.
  grid.SetLimits(Lines({"", "0,100"}));
  int changed = 0;
  QList<QPoint> reported;
  // Every report in this test must come as a user edit.
  grid.OnChanged = [&](TCustomGridEx*) {
    ++changed;
    reported << QPoint(grid.ChangedCol(), grid.ChangedRow());
    EXPECT_EQ(grid.ChangedState(), TFloatGridChangedState::csUser);
  };
  // With the editor open, SetCellText treats texts as an edit still in progress.
  grid.SetEditorOpen(true);

  // Above the limit: kept in the editor unmarked, corrected and reported when the edit ends.
  grid.SetCellText(1, 1, "150", true);
  // 150 is over the limit: stored as typed, with the row left unmarked.
  EXPECT_EQ(grid.GetCells(1, 1), "150");
  EXPECT_FALSE(grid.GetRowUpdate(1));
  grid.SetCellText(1, 1, "50", true);
  // The valid 50 marks the row and records column 1 as the changed cell.
  EXPECT_TRUE(grid.GetRowUpdate(1));
  EXPECT_EQ(grid.ChangedCol(), 1);
  // SetCells writes 150 without validation; EndCellChange then clamps it to 100, reports once and
  // resets the changed column and row to -1.
  grid.SetCells(1, 1, "150");
  grid.EndCellChange();
  EXPECT_EQ(grid.GetCells(1, 1), "100");
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(grid.ChangedCol(), -1);
  EXPECT_EQ(grid.ChangedRow(), -1);

  // -5 is below the minimum and ends as 0.
  grid.SetCellText(1, 1, "-5", true);
  grid.EndCellChange();
  EXPECT_EQ(grid.GetCells(1, 1), "0");

  // Not a number: a number cell refuses it and keeps its value, and so does a date cell a text that is no date;
  // every other kind keeps the text.
  const char* kept[] = {"0", "007", "1", "Z", "whenever", "", "pass word", "255,Red"};
  // Column 1 keeps the "0" left by the clamp above, and column 6 the empty text it held; every
  // other column stores the text given.
  for (int32_t col = 1; col <= 8; ++col) {
    const QString text = col == 1   ? QStringLiteral("abc")
                         : col == 6 ? QStringLiteral("not a date")
                                    : QString::fromLatin1(kept[col - 1]);
    grid.SetCellText(col, 1, text, true);
    grid.EndCellChange();
    EXPECT_EQ(grid.GetCells(col, 1), QString::fromLatin1(kept[col - 1])) << col;
  }
  // Exactly two refusals: one from the number cell, one from the date cell.
  EXPECT_EQ(grid.Refusals, (QStringList{"\"abc\" is not a number: it holds \"abc\". The cell keeps its value.",
                                        "not a date is no date: it does not read as dd-MM-yyyy."}));

  // A date typed into a date cell is stored as its day number.
  grid.SetCellText(6, 1, "25-12-2024", true);
  // 45651 is the day number the date cell stores.
  EXPECT_EQ(grid.GetCells(6, 1), "45651");

  // The same number in another form changes nothing.
  grid.SetCells(1, 1, "1.5");
  // Editor closed and marks cleared, so IsChanged shows whether the next edit counts.
  grid.SetEditorOpen(false);
  grid.ClearUpdate();
  EXPECT_FALSE(grid.IsChanged());
  // "1.50" is the same number as "1.5": the stored text stays and nothing is marked.
  grid.SetCellText(1, 1, "1.50", true);
  EXPECT_EQ(grid.GetCells(1, 1), "1.5");
  EXPECT_FALSE(grid.IsChanged());
  // A long code in a text cell is not turned into an exponent.
  grid.SetCellText(2, 1, "12345678901234567890", true);
  EXPECT_EQ(grid.GetCells(2, 1), "12345678901234567890");

  // The owner's check sees every validated text and may change it.
  grid.OnValidateEditText = [](TCustomGridEx*, int32_t, int32_t, QString& value) { value = value.toUpper(); };
  // The handler runs with false as the last argument too, and its change is what gets stored.
  grid.SetCellText(2, 1, "abc", false);
  EXPECT_EQ(grid.GetCells(2, 1), "ABC");
}

TEST_F(CellModelTest, CommaLocaleEditDoesNotChangeAnEqualValue) {
  UseCommaDecimals();
  TCellStore grid(2, 2);
  SetColumnFormats(grid, {"0.00"});
  grid.SetCells(1, 1, "1,5");
  // "1,50" equals "1,5", so the store keeps its text and nothing is marked; the different 2,25
  // below is stored.
  grid.SetCellText(1, 1, "1,50", true);
  EXPECT_EQ(grid.GetCells(1, 1), "1,5");
  EXPECT_FALSE(grid.IsChanged());
  grid.SetCellText(1, 1, "2,25", true);
  EXPECT_EQ(grid.GetCells(1, 1), "2,25");
}

// Numbers typed in a comma locale: its own forms and the point read, the currency the cell shows taken; a text that
// is no number is refused with its reason, the cell keeps what it held before the edit and nothing is reported.
TEST_F(CellModelTest, TypedNumbersFollowTheLocaleAndTheRestIsRefused) {
  UseCommaDecimals();
  TCellStore grid(3, 2);
  // Column 1 shows its currency as "€ 0.00"; column 2 shows a percentage.
  SetColumnFormats(grid, {".\u20ac 0.00", "0.0%"});
  grid.SetCells(1, 1, "3");
  int changed = 0;
  grid.OnChanged = [&](TCustomGridEx*) { ++changed; };
  grid.SetEditorOpen(true);
  struct Case {
    const char16_t* typed;
    const char* stored;  // nullptr: refused
  } const cases[] = {
      {u"12,5", "12,5"},      {u"12.5", "12,5"},       {u"1.234,5", "1234,5"}, {u"\u20ac 7,25", "7,25"},
      {u"-7,25 \u20ac", "-7,25"}, {u"12,5x", nullptr}, {u"1,234.5", nullptr},  {u"zw\u00f6lf", nullptr},
  };
  // "12.5" is taken with a point and stored "12,5"; in "1.234,5" the point groups thousands; the
  // euro sign is taken on either side; "1,234.5" and "12,5x" are refused.
  for (const Case& c : cases) {
    const QString typed = QString::fromUtf16(c.typed);
    // Kept to check that a refused edit leaves what the cell held before it.
    const QString before = grid.GetCells(1, 1);
    grid.Refusals.clear();
    changed = 0;
    // Typed a character at a time, as the editor hands its text over.
    for (qsizetype n = 1; n <= typed.size(); ++n)
      grid.SetCellText(1, 1, typed.left(n), true);
    // Before this call each prefix has been handed over in turn, such as "12,5" before "12,5x";
    // the counts checked below are of reports and refusals by the end of the edit.
    grid.EndCellChange();
    if (c.stored) {
      EXPECT_EQ(grid.GetCells(1, 1), c.stored) << typed.toStdString();
      EXPECT_EQ(changed, 1) << typed.toStdString();
      EXPECT_TRUE(grid.Refusals.isEmpty()) << typed.toStdString();
    } else {
      EXPECT_EQ(grid.GetCells(1, 1), before) << typed.toStdString();
      EXPECT_EQ(changed, 0) << typed.toStdString();
      ASSERT_EQ(grid.Refusals.size(), 1) << typed.toStdString();
      // The message opens with the typed text in quotes and "is not a number: "; what follows
      // gives the reason.
      EXPECT_TRUE(grid.Refusals[0].startsWith(u'"' + typed + QStringLiteral("\" is not a number: ")))
          << grid.Refusals[0].toStdString();
    }
  }
  // An emptied cell is no refusal.
  grid.Refusals.clear();
  // An emptied number cell stores the empty text without a refusal.
  grid.SetCellText(1, 1, QString(), true);
  grid.EndCellChange();
  EXPECT_EQ(grid.GetCells(1, 1), "");
  EXPECT_TRUE(grid.Refusals.isEmpty());
  // A percentage typed with the sign its mask shows.
  grid.SetCellText(2, 1, "21,5 %", true);
  grid.EndCellChange();
  EXPECT_EQ(grid.GetCells(2, 1), "21,5");
  grid.SetEditorOpen(false);
  // Pasted: the numbers are taken, the text that is none leaves its cell as it was, and the refusal is told once.
  grid.SetCells(1, 1, "1");
  // One row of two texts pasted at (1,1): column 1 takes "2,5", column 2 keeps "21,5", and the
  // single refusal names "oops".
  grid.WriteCellTexts(1, 1, {{"2,5", "oops"}}, TFloatGridChangedState::csPaste);
  EXPECT_EQ(grid.GetCells(1, 1), "2,5");
  EXPECT_EQ(grid.GetCells(2, 1), "21,5");
  EXPECT_EQ(grid.Refusals, QStringList{"\"oops\" is not a number: it holds \"oops\". The cell keeps its value."});
}

TEST_F(CellModelTest, RangeReportsWithTheirCause) {
  TCellStore grid(4, 5);
  SetColumnFormats(grid, {"0.00", "0.00", "$"});
  // Every data cell starts as "1", so clearing visibly changes the cells.
  for (int r = 1; r < 5; ++r)
    for (int c = 1; c < 4; ++c)
      grid.SetCells(c, r, "1");
  std::vector<std::tuple<int, int, TFloatGridChangedState>> reports;
  grid.OnChanged = [&](TCustomGridEx*) { reports.emplace_back(grid.ChangedCol(), grid.ChangedRow(), grid.ChangedState()); };
  int changes = 0;
  // Counted once per clear, however many cells it reports.
  grid.OnChange = [&](TCustomGridEx*) {
    ++changes;
    EXPECT_FALSE(grid.OnChange);  // detached while it runs
  };
  // Columns 1-2, rows 2-4: 2 × 3 = 6 cells, reported from (1,2) to (2,4).
  grid.SetSelection({1, 2, 2, 4});
  grid.ClearSelection(false);
  ASSERT_EQ(reports.size(), 6u);
  EXPECT_EQ(reports[0], std::make_tuple(1, 2, TFloatGridChangedState::csClear));
  EXPECT_EQ(reports[5], std::make_tuple(2, 4, TFloatGridChangedState::csClear));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(grid.OnChange);
  EXPECT_EQ(grid.ChangedState(), TFloatGridChangedState::csUser);
  EXPECT_EQ(grid.ChangedCol(), -1);
  // Cells outside the selection keep "1": (1,1) above it and (3,2) to its right.
  EXPECT_EQ(grid.GetCells(1, 1), "1");
  EXPECT_EQ(grid.GetCells(3, 2), "1");
  // Marks follow the cleared cells: row 3 and column 2 are set, column 3 is not.
  EXPECT_TRUE(grid.GetRowUpdate(3));
  EXPECT_TRUE(grid.GetColUpdate(2));
  EXPECT_FALSE(grid.GetColUpdate(3));

  // A handler that takes the range gets it once, with its cause, and no cell reports follow.
  reports.clear();
  int ranges = 0;
  grid.OnChangedRange = [&](TCustomGridEx*, const TGridRect& range, TFloatGridChangedState state, bool& handled) {
    ++ranges;
    // Clear covers the whole data area of this 4 by 5 grid: columns 1-3, rows 1-4; the cause is
    // already set while the handler runs.
    EXPECT_EQ(range, (TGridRect{1, 1, 3, 4}));
    EXPECT_EQ(state, TFloatGridChangedState::csClear);
    EXPECT_EQ(grid.ChangedState(), TFloatGridChangedState::csClear);
    // Taking the range stops the per-cell reports.
    handled = true;
  };
  grid.Clear();
  EXPECT_EQ(ranges, 1);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(grid.GetCells(3, 4), "");
  EXPECT_EQ(grid.ChangedState(), TFloatGridChangedState::csUser);

  // A handler that throws still leaves the state reset.
  grid.OnChangedRange = nullptr;
  // Even when a report throws, the cause and changed column go back to their idle values.
  grid.OnChanged = [](TCustomGridEx*) { throw Exception("stop"); };
  grid.SetSelection({1, 1, 1, 1});
  EXPECT_THROW(grid.ClearSelection(false), Exception);
  EXPECT_EQ(grid.ChangedState(), TFloatGridChangedState::csUser);
  EXPECT_EQ(grid.ChangedCol(), -1);
  // Ranges that start in the fixed cells are not reported, and ClearAll reports nothing.
  grid.OnChanged = [&](TCustomGridEx*) { ADD_FAILURE(); };
  grid.OnChange = [&](TCustomGridEx*) { ADD_FAILURE(); };
  // A range starting in column 0 is not reported, so the failing handlers are never called.
  grid.DoChangedRange({0, 1, 2, 2}, TFloatGridChangedState::csPaste);
  grid.SetCells(1, 0, "Head");
  grid.SetCells(2, 3, "x");
  grid.SetCellID(1, 0, 4);
  // ClearAll also wipes fixed cells and IDs, without reports or marks.
  grid.ClearAll();
  EXPECT_EQ(grid.GetCells(1, 0), "");
  EXPECT_EQ(grid.GetCells(2, 3), "");
  EXPECT_EQ(grid.GetCellID(1, 0), -1);
  EXPECT_FALSE(grid.IsChanged());
}

TEST_F(CellModelTest, FlagListsAndChangeMarks) {
  TCellStore grid;
  EXPECT_FALSE(grid.GetRowUpdate(100));
  // Row 100 lies beyond the 5 rows yet its flag is kept; row 99 stays unset.
  grid.SetRowUpdate(100, true);
  EXPECT_TRUE(grid.GetRowUpdate(100));
  EXPECT_FALSE(grid.GetRowUpdate(99));
  grid.SetRowBold(3, false);
  EXPECT_FALSE(grid.GetRowBold(3));
  // (1, 8) and (1, 0) are outside the list's range and throw.
  EXPECT_THROW(grid.GetBoolList(1, 8), ERangeError);
  EXPECT_THROW(grid.SetBoolList(1, 0, true), ERangeError);
  EXPECT_TRUE(grid.GetFormatEnabled(2));
  grid.SetFormatEnabled(2, false);
  // The flag SetFormatEnabled(2, false) writes reads back through GetBoolList(2, 6).
  EXPECT_TRUE(grid.GetBoolList(2, 6));

  TCellStore fresh;
  // Marking the grid changed is refused while no cell is marked.
  ExpectError([&] { fresh.SetIsChanged(true); }, SCannotSetChanged);
  fresh.SetCellChanged(2, 3);
  EXPECT_TRUE(fresh.IsChanged());
  EXPECT_NO_THROW(fresh.SetIsChanged(true));
  // Setting false clears every mark, column 2's included.
  fresh.SetIsChanged(false);
  EXPECT_FALSE(fresh.IsChanged());
  EXPECT_FALSE(fresh.GetColUpdate(2));
  // With an editor open on a marked cell, its marks survive.
  fresh.SetCellChanged(1, 1);
  fresh.SetEditorOpen(true);
  // The current cell (1,1) is marked and the editor is open, so ClearUpdate keeps its row and
  // column marks.
  fresh.ClearUpdate();
  EXPECT_TRUE(fresh.GetRowUpdate(1));
  EXPECT_TRUE(fresh.GetColUpdate(1));
}

TEST_F(CellModelTest, EditabilityFromFlagsFormatsAndHandler) {
  TCellStore grid(4, 2);
  // An "r" prefix makes a cell read-only; the upper-case "R" does not.
  SetColumnFormats(grid, {"0.00", "r0.00", "R0.00"});
  EXPECT_TRUE(grid.IsCellEditable(1, 1));
  EXPECT_FALSE(grid.IsCellEditable(2, 1));
  EXPECT_TRUE(grid.IsCellEditable(3, 1));
  grid.SetFormatEnabled(1, false);
  EXPECT_FALSE(grid.IsCellEditable(1, 1));
  // The handler's enabled = true for column 2 outweighs its "r".
  grid.OnGetCellFormat = [](TCustomGridEx*, int32_t col, int32_t, QString&, TStringList*&, bool& enabled) {
    if (col == 2)
      enabled = true;
  };
  EXPECT_TRUE(grid.IsCellEditable(2, 1));
  // Switching cells off disables column 3 too, whose format allows editing.
  grid.SetCellsEnabled(false);
  EXPECT_FALSE(grid.IsCellEditable(3, 1));
}

TEST_F(CellModelTest, PlaceholderRowAndHeaders) {
  TCellStore grid(5, 5);
  // With zero data rows a hidden placeholder remains: the store holds 2 rows, the grid reports 1,
  // and the placeholder's height is -1.
  grid.SetRowCount(0);
  EXPECT_EQ(grid.BaseRows(), 2);
  EXPECT_EQ(grid.RowCount(), 1);
  EXPECT_EQ(grid.GetRowHeights(1), -1);
  // Asking for 2 rows shows the placeholder at the default 18.
  grid.SetRowCount(2);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.GetRowHeights(1), 18);
  grid.SetRowCount(4);
  grid.SetRowVisible(1, false);
  grid.SetRowCount(3);  // a data row the user hid stays hidden
  EXPECT_EQ(grid.GetRowHeights(1), -1);

  for (int c = 0; c < 5; ++c)
    grid.SetCells(c, 0, "old");
  // Three headers fill row 0 in columns 0 to 2, and column 3 keeps "old"; row headers go down
  // column 0 from row 1.
  grid.SetColumnHeaders(Lines({"A", "B", "C"}));
  EXPECT_EQ(grid.GetCells(2, 0), "C");
  EXPECT_EQ(grid.GetCells(3, 0), "old");
  grid.SetRowHeaders(Lines({"r1", "r2"}));
  EXPECT_EQ(grid.GetCells(0, 1), "r1");
  EXPECT_EQ(grid.GetCells(0, 2), "r2");
}

TEST_F(CellModelTest, FormatsChangedRewritesLegacyKindsAndSizesSpacers) {
  TCellStore grid(5, 5);
  grid.SetFormats(Lines({"list", "s", "s8", "h", "$LIST"}));
  EXPECT_EQ(grid.Formats()[0], "list");  // nothing before the format type is assigned
  grid.SetFormatType(TFormatType::ftColumn);
  // Legacy words are rewritten once a type is set: "list" becomes "lookuplist object" and "$LIST"
  // becomes "lookupedit".
  EXPECT_EQ(grid.Formats()[0], "lookuplist object");
  EXPECT_EQ(grid.Formats()[4], "lookupedit");
  // Spacer widths: "s" 2, "s8" 8 and "h" 15 for columns 1-3; column 0 is never set and takes the
  // 64 fill.
  EXPECT_EQ(grid.ColWidths, (std::vector<int32_t>{64, 2, 8, 15}));
  grid.SetFormats(Lines({"listsimple", "s6"}));
  // In row mode "listsimple" becomes "lookuplist index", and "s6" sets row 1's height to 6.
  grid.SetFormatType(TFormatType::ftRows);
  EXPECT_EQ(grid.Formats()[0], "lookuplist index");
  EXPECT_EQ(grid.GetRowHeights(1), 6);
}

TEST_F(CellModelTest, RowsAndColumns) {
  TCellStore grid(3, 5);
  for (int r = 1; r < 5; ++r)
    grid.SetCells(1, r, QString::number(r));
  grid.SetRowBold(3, true);
  grid.SetRowColor(3, 0x123456);
  grid.SetRow(3);
  // InsertRow(-1) inserts at the current row 3 and returns it; the old row 3 moves to 4 with its
  // bold flag and colour.
  EXPECT_EQ(grid.InsertRow(-1), 3);
  EXPECT_EQ(grid.RowCount(), 6);
  EXPECT_EQ(grid.GetCells(1, 3), "");
  EXPECT_EQ(grid.GetCells(1, 4), "3");
  EXPECT_TRUE(grid.GetRowBold(4));
  EXPECT_FALSE(grid.GetRowBold(3));
  EXPECT_EQ(grid.GetRowColor(4), 0x123456);
  EXPECT_EQ(grid.GetRowColor(3), clWhite);

  // Fixed rows and columns cannot be removed.
  ExpectError([&] { grid.RemoveRow(0); }, SCannotDeleteFixedRow);
  ExpectError([&] { grid.RemoveCol(0); }, SCannotDeleteFixedCol);
  // Row 4 holds "3" after the insert; once it goes, "4" moves up and the bold flag leaves with the
  // removed row.
  grid.RemoveRow(4);
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.GetCells(1, 4), "4");
  EXPECT_FALSE(grid.GetRowBold(4));
  grid.SetSelection({1, 1, 2, 4});
  // Rows 1-4 are every data row: one row is shown and the hidden placeholder is kept.
  grid.RemoveSelectedRows();
  EXPECT_EQ(grid.RowCount(), 1);
  EXPECT_EQ(grid.BaseRows(), 2);  // the hidden placeholder remains

  // The current column starts at 1 and reads 2 after the insert at column 1 and the removal of
  // column 3.
  EXPECT_EQ(grid.InsertCol(1), 1);
  EXPECT_EQ(grid.ColCount(), 4);
  grid.RemoveCol(3);
  EXPECT_EQ(grid.ColCount(), 3);
  EXPECT_EQ(grid.Col(), 2);
}

TEST_F(CellModelTest, NewRowsGetDefaultsAndClearedState) {
  TCellStore grid(3, 2);
  SetColumnFormats(grid, {"0.00", "$"});
  // In "Price=2.5,mm" the default is the text between "=" and ","; names match in any letter case.
  grid.SetValueNames(Lines({"", "Price=2.5,mm", "Name=none"}));
  EXPECT_EQ(grid.GetDefaultValue("price"), "2.5");
  grid.SetRowVisible(1, false);
  grid.SetRowColor(1, 0xFF);
  grid.SetCellID(1, 1, 5);
  // Shrinking to 1 and growing to 3 makes rows 1 and 2 new: they get the column defaults, no ID,
  // visibility and the white colour.
  grid.SetRowCount(1);
  grid.SetRowCount(3);
  EXPECT_EQ(grid.GetCells(1, 1), "2.5");
  EXPECT_EQ(grid.GetCells(2, 2), "none");
  EXPECT_EQ(grid.GetCellID(1, 1), -1);
  EXPECT_TRUE(grid.GetRowVisible(2));
  EXPECT_EQ(grid.GetRowColor(1), clWhite);
  UseCommaDecimals();
  // The default is read again in the comma locale's form.
  EXPECT_EQ(grid.GetDefaultValue("Price"), "2,5");
}

TEST_F(CellModelTest, RowGroupsAndSpacers) {
  TCellStore grid(3, 7);
  // Rows 1 and 4 are "h" rows, 2, 3 and 6 are "0.00" and row 5 is a spacer 6 high.
  grid.SetFormats(Lines({"f", "h", "0.00", "0.00", "h", "s6", "0.00"}));
  grid.SetFormatType(TFormatType::ftRows);
  EXPECT_TRUE(grid.GetRowVisible(1));
  // Hiding row 1 hides rows 2 and 3 (height -1), while row 4 still shows at 15.
  grid.SetRowVisible(1, false);
  EXPECT_EQ(grid.GetRowHeights(2), -1);
  EXPECT_EQ(grid.GetRowHeights(3), -1);
  EXPECT_EQ(grid.GetRowHeights(4), 15);
  EXPECT_FALSE(grid.GetRowVisible(1));
  EXPECT_TRUE(grid.GetRowVisible(4));
  // Row 1 reads visible only once every row under it is shown.
  grid.SetRowVisible(2, true);
  EXPECT_FALSE(grid.GetRowVisible(1));  // one row of the group is still hidden
  grid.SetRowVisible(1, true);
  EXPECT_TRUE(grid.GetRowVisible(1));
  // The visibility changes leave no lock behind.
  EXPECT_EQ(grid.LockCount, 0);
  grid.SetRowVisible(5, false);
  // A spacer shown again gets back its height of 6.
  grid.SetRowVisible(5, true);
  EXPECT_EQ(grid.GetRowHeights(5), 6);
}

TEST_F(CellModelTest, ValuesByName) {
  TCellStore grid(4, 3);
  SetColumnFormats(grid, {"0.00", "b", "&Date"});
  grid.SetValueNames(Lines({"", "Amount=0,*2", "Done", "When"}));
  grid.SetValueHints(Lines({"", "The amount"}));
  // Names match in any letter case; column 1 is "Amount".
  EXPECT_EQ(grid.GetValueIndex("amount"), 1);
  // The safe getters give -1 or an empty text for unknown names and indexes, while
  // GetValueAsString throws.
  EXPECT_EQ(grid.GetSafeValueIndex("Missing"), -1);
  EXPECT_FALSE(grid.GetValueExists("Missing"));
  EXPECT_EQ(grid.GetSafeValueName(1), "Amount");
  EXPECT_EQ(grid.GetSafeValueName(9), "");
  EXPECT_EQ(grid.GetSafeValueHint(1), "The amount");
  EXPECT_EQ(grid.GetSafeValueHint(3), "");
  ExpectError([&] { grid.GetValueAsString("Missing", 1); }, "ValueName Missing not found in ValueNames...");

  grid.SetValueAsDouble("Amount", 1, 1.25);
  EXPECT_EQ(grid.GetValueAsString("Amount", 1), "1.25");
  // The "*2" unit doubles the shown value: 1.25 shows as 2.50.
  EXPECT_EQ(grid.GetValueAsDisplay("Amount", 1), "2.50");
  grid.SetValueAsBool("Done", 2, true);
  EXPECT_TRUE(grid.GetValueAsBool("Done", 2));
  grid.SetValueAsInteger("Amount", 2, 3);
  EXPECT_EQ(grid.GetValueAsInteger("Amount", 2), 3);
  grid.SetValueAsDateTime("When", 1, 45651);
  EXPECT_EQ(grid.GetValueAsDateTime("When", 1), 45651);
  grid.SetValueID("Done", 1, 42);
  EXPECT_EQ(grid.GetValueID("Done", 1), 42);
  grid.SetValueAsString("Amount", 1, "x");
  EXPECT_FALSE(grid.GetValueIsValid("Amount", 1));
  grid.SetValueEnabled("Done", false);
  EXPECT_FALSE(grid.GetValueEnabled("Done"));
  // "Done" is column 2, so disabling its value makes (2,1) not editable.
  EXPECT_FALSE(grid.IsCellEditable(2, 1));
  // The mark lands on column 3 and row 2.
  grid.SetValueChanged("When", 2);
  EXPECT_TRUE(grid.GetColUpdate(3));
  EXPECT_TRUE(grid.GetRowUpdate(2));
}

TEST_F(CellModelTest, SortingMovesWholeRows) {
  TCellStore grid(3, 7);
  const char* numbers[] = {"10", "abc", "2", "2", "-1", "10"};
  const char* tags[] = {"a", "b", "c", "d", "e", "f"};
  for (int r = 1; r < 7; ++r) {
    grid.SetCells(1, r, numbers[r - 1]);
    grid.SetCells(2, r, tags[r - 1]);
    grid.SetCellID(2, r, r);
  }
  grid.SetRowBold(3, true);       // "2", "c"
  grid.SetRowUpdate(1, true);     // "10", "a"
  grid.SetRowVisible(5, false);   // "-1", "e"
  grid.SetRowColor(6, 0x00FF00);  // "10", "f"
  grid.SetFixedColButton(2, true);

  // Number sort ascending: "abc" reads as 0, so the keys -1, 0, 2, 2, 10, 10 order the tags e, b,
  // c, d, a, f; IDs and row flags move with their rows.
  grid.SortRows(1, false, false);
  EXPECT_EQ(Column(grid, 2), (QStringList{"e", "b", "c", "d", "a", "f"}));  // equal keys keep their order
  EXPECT_EQ(grid.GetCellID(2, 3), 3);
  EXPECT_TRUE(grid.GetRowBold(3));
  EXPECT_TRUE(grid.GetRowUpdate(5));
  EXPECT_FALSE(grid.GetRowVisible(1));
  EXPECT_EQ(grid.GetRowHeights(1), -1);
  EXPECT_EQ(grid.GetRowColor(6), 0x00FF00);
  EXPECT_TRUE(grid.GetFixedColButton(2));

  // Descending, rows with equal keys still keep their order: a before f, c before d.
  grid.SortRows(1, false, true);
  EXPECT_EQ(Column(grid, 2), (QStringList{"a", "f", "c", "d", "b", "e"}));
  EXPECT_EQ(grid.GetRowColor(2), 0x00FF00);
  EXPECT_TRUE(grid.GetRowVisible(5));
  EXPECT_FALSE(grid.GetRowVisible(6));

  TCellStore texts(2, 4);
  const char* words[] = {"b", "A", "c"};
  for (int r = 1; r < 4; ++r)
    texts.SetCells(1, r, words[r - 1]);
  // The second flag compares texts, the third sorts descending.
  texts.SortRows(1, true, true);
  EXPECT_EQ(Column(texts, 1), (QStringList{"c", "b", "A"}));
  texts.SortRows(1, true, false);
  EXPECT_EQ(Column(texts, 1), (QStringList{"A", "b", "c"}));
  // A grid with two fixed rows keeps both in place.
  texts.SetFixedRows(2);
  texts.SetCells(1, 1, "z");
  texts.SortRows(1, true, false);
  EXPECT_EQ(texts.GetCells(1, 1), "z");
}

TEST_F(CellModelTest, SortingOnSeveralKeys) {
  TCellStore grid(3, 6);
  const char* a[] = {"x", "y", "x", "X", "y"};
  const char* b[] = {"1", "2", "3", "0", "1"};
  for (int r = 1; r < 6; ++r) {
    grid.SetCells(1, r, a[r - 1]);
    grid.SetCells(2, r, b[r - 1]);
  }
  // Column 1 ascends as text and column 2 descends as a number; "X" sorts before "x" rather than
  // tying, so the second key orders only the two "x" rows (3 before 1) and the two "y" rows (2
  // before 1).
  grid.SortRowsMultiple({1, 2}, {true, false}, {false, true});
  EXPECT_EQ(Column(grid, 1), (QStringList{"X", "x", "x", "y", "y"}));
  EXPECT_EQ(Column(grid, 2), (QStringList{"0", "3", "1", "2", "1"}));
}
