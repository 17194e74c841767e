// The grid module's routines without a grid: format classifiers, integer reading, date, time and duration texts,
// units and word limits.
#include "PinnedGridFormats.h"
#include "grid/FloatGridFormat.h"

#include "base/Exception.h"
#include "base/Format.h"

#include <gtest/gtest.h>

namespace {

// Pins the program's number and date record (and the clock) for one test.
class GridFormatTest : public ::testing::Test {
protected:
  // The clock is pinned to one fixed moment because some readers take missing parts from today.
  // The locale test takes the date separator from today's date as the locale writes it.
  void SetUp() override { SetNowFunction([] { return EncodeDateTime(2024, 5, 12, 9, 0, 0, 0); }); }
  // An empty function hands the clock back, so the pinned moment cannot leak into later tests.
  void TearDown() override { SetNowFunction({}); }
  // Switches the pinned record to comma decimals for the rest of the test; only the test that
  // calls it sees "1,5" read as a decimal.
  static void UseCommaDecimals() { TPinnedGridFormats::UseCommaDecimals(); }
  // Held as a member, so the pinned number and date record lasts exactly as long as the fixture.
  TPinnedGridFormats pinned;
};

// Milliseconds are always zero, and the time parts default to midnight, so date-only expectations
// can be written At(y, m, d).
TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
  return EncodeDateTime(y, m, d, h, n, s, 0);
}

}  // namespace

// One format can answer yes to more than one question: "$list" and "T0" are numeric and text, and
// "&Date" is numeric and date-time. "r$" stays text but stops being a string format, while "$" is
// both.
TEST(FloatGridFormat, Classifiers) {
  struct Case {
    const char* format;
    bool numeric, text, dateTime, string;
  } cases[] = {
      {"0.00", true, false, false, false},          {"€ 0.00", true, false, false, false},
      {".€ 0.00", true, false, false, false},       {"0.0%", true, false, false, false},
      {"g", true, false, false, false},             {"i", true, false, false, false},
      {"$", false, true, false, true},              {"r$", false, true, false, false},
      {"$\\", false, true, false, true},            {"$p", false, true, false, true},
      {"$p0.00", true, false, false, false},        {"$[A,B]", false, true, false, true},
      {"[Standard,Fix Price,Budget]", false, false, false, false},
      {"lookuplist string", false, true, false, false},
      {"lookuplist object", false, false, false, false},
      {"lookupedit", false, true, false, false},    {"$list", true, true, false, false},
      {"listcheckbox", true, false, false, false},  {"b", false, false, false, false},
      {"bx", true, false, false, false},            {"*", false, false, false, false},
      {"pRestore", false, false, false, false},     {"c", false, false, false, false},
      {"\"Total\"", false, false, false, false},    {"_n.a.", false, false, false, false},
      {"x", false, false, false, false},            {"s8", false, false, false, false},
      {"h", false, false, false, false},            {"f", false, false, false, false},
      {"r", false, false, false, false},            {"t", false, true, true, false},
      {"tdd-mm-yyyy", false, true, true, false},    {"T0", true, true, false, false},
      {"&Date", true, false, true, false},          {"&Duration", true, false, true, false},
      {"&h:0.0h", true, false, true, false},        {"r&Date", true, false, true, false},
      {"rd0.00", true, false, false, false},        {"#0.00", true, false, false, false},
  };
  // Streaming the format text names the row that failed, since every row runs all four
  // classifiers.
  for (const Case& c : cases) {
    EXPECT_EQ(IsNumericFormat(c.format), c.numeric) << c.format;
    EXPECT_EQ(IsTextFormat(c.format), c.text) << c.format;
    EXPECT_EQ(IsDateTimeFormat(c.format), c.dateTime) << c.format;
    EXPECT_EQ(IsStringFormat(c.format), c.string) << c.format;
  }
}

// Each construct of the format language and the record it reads into: kind, the text after the prefixes, the
// prefixes' flags, unit, second part, mask, pattern, caption, items, size and the painting answers.
TEST(FloatGridFormat, EachConstructReadsIntoItsRecord) {
  using K = TCellKind;
  // The detail column is compared with a different record field depending on the kind, as the
  // switch below chooses.
  struct Case {
    const char* text;
    K kind;
    const char* body;
    // Mask, pattern or caption, "|"-joined items, or the spacer's size, by kind.
    const char* detail = "";
    const char* flags = "";  // letters: u unit, r read-only, l locked, d disabled, b button, L list, F fixed look,
                             // A left aligned, P percentage bar
  } cases[] = {
      {"0.00", K::Number, "0.00", "0.00"},
      {"€ 0.00", K::Number, "€ 0.00", "€ 0.00"},
      {".€ 0.00", K::Number, ".€ 0.00", "€ 0.00"},
      {"0.0%", K::Number, "0.0%", "0.0%", "P"},
      {"0%\"x\"", K::Number, "0%\"x\"", "0%\"x\""},
      {"", K::Number, "", ""},
      {"g", K::General, "g"},
      {"i", K::Integer, "i"},
      {"$", K::Text, "$", "", "A"},
      {"$\\", K::Path, "$\\", "", "A"},
      {"$p", K::TextButton, "$p", "", "A"},
      {"$p0.00", K::Number, "$p0.00", "0.00"},
      {"$[A,B]", K::TextChoice, "$[A,B]", "A|B", "LA"},
      {"[Standard,Fix Price,Budget]", K::IndexChoice, "[Standard,Fix Price,Budget]", "Standard|Fix Price|Budget",
       "LA"},
      {"[A,,C]#", K::IndexChoice, "[A,,C]#", "A||C", "LA"},
      {"lookuplist string", K::LookupString, "lookuplist string", "", "LA"},
      {"lookuplist object", K::LookupObject, "lookuplist object", "", "LA"},
      {"LookupList Index", K::LookupIndex, "LookupList Index", "", "LA"},
      {"lookupedit", K::LookupEdit, "lookupedit", "", "LA"},
      {"listcheckbox", K::ListCheckBox, "listcheckbox"},
      {"b", K::CheckBox, "b"},
      {"bx", K::BoolWord, "bx"},
      {"*", K::Password, "*", "", "A"},
      {"pRestore", K::PushButton, "pRestore", "Restore"},
      {"p", K::PushButton, "p", ""},
      {"c", K::Colour, "c"},
      {"\"Total\"", K::Quoted, "\"Total\"", "", "F"},
      {"_n.a.", K::Label, "_n.a."},
      {"x", K::Blank, "x"},
      {"s8", K::Spacer, "s8", "8", "F"},
      {"s", K::Spacer, "s", "", "F"},
      {"h", K::GroupHeader, "h", "", "F"},
      {"f", K::HeaderCopy, "f", "", "F"},
      {"r", K::Stored, "r", "", "rl"},
      {"t", K::TextDate, "t", ""},
      {"tdd-mm-yyyy", K::TextDate, "tdd-mm-yyyy", "dd-mm-yyyy"},
      {"&Date", K::DateWord, "&Date", "Date"},
      {"&durationhours", K::DateWord, "&durationhours", "durationhours"},
      {"&dd-mm-yy", K::DatePattern, "&dd-mm-yy", "dd-mm-yy"},
      // Prefixes: one flag is removed from the kind; painting reads "#", "r" and "d" in that order.
      {"r$", K::Text, "$", "", "rlA"},
      {"R0.00", K::Number, "0.00", "0.00", "l"},
      {"d0.00", K::Number, "0.00", "0.00", "ld"},
      {"#0.00", K::Number, "0.00", "0.00", "b"},
      {"#rd0.00", K::Number, "rd0.00", "rd0.00", "bd"},
      {"r&Date", K::DateWord, "&Date", "Date", "rl"},
      {"r[A,B]", K::IndexChoice, "[A,B]", "A|B", "rlLA"},
      {"&h:0.0h", K::Number, "0.0h", "0.0h", "u"},
      {"&m:r0", K::Number, "0", "0", "u"},
  };
  // A fresh record is read for each row, so no flag can carry over from the case before.
  for (const Case& c : cases) {
    const TCellFormat f = ParseCellFormat(QString::fromUtf8(c.text));
    const QString flags = QString::fromLatin1(c.flags);
    const QString detail = QString::fromUtf8(c.detail);
    SCOPED_TRACE(c.text);
    // Format always keeps the whole text as typed, while Body drops prefixes such as "r", "R", "d"
    // and "#": "R0.00" has Body "0.00".
    EXPECT_EQ(f.Format, QString::fromUtf8(c.text));
    EXPECT_EQ(f.Kind, c.kind);
    EXPECT_EQ(f.Body, QString::fromUtf8(c.body));
    // Kinds without a detail field fall to the default, which demands an empty detail, so a row
    // cannot carry a detail that is never checked.
    switch (c.kind) {
    case K::Number: EXPECT_EQ(f.Mask, detail); break;
    case K::TextDate:
    case K::DateWord:
    case K::DatePattern: EXPECT_EQ(f.Pattern, detail); break;
    case K::PushButton: EXPECT_EQ(f.Caption, detail); break;
    case K::TextChoice:
    case K::IndexChoice: EXPECT_EQ(f.Items.join(u'|'), detail); break;
    // An absent Size compares as an empty string, which separates "s" (no size) from "s8" (size
    // 8).
    case K::Spacer: EXPECT_EQ(f.Size ? QString::number(*f.Size) : QString(), detail); break;
    default: EXPECT_EQ(detail, QString()); break;
    }
    // Each flag is checked both ways: a letter missing from the flags column asserts that the flag
    // is false.
    EXPECT_EQ(f.HasUnit, flags.contains(u'u'));
    EXPECT_EQ(f.ReadOnly, flags.contains(u'r'));
    EXPECT_EQ(f.Locked, flags.contains(u'l'));
    EXPECT_EQ(f.Disabled, flags.contains(u'd'));
    EXPECT_EQ(f.Button, flags.contains(u'b'));
    EXPECT_EQ(f.List, flags.contains(u'L'));
    EXPECT_EQ(f.FixedLook, flags.contains(u'F'));
    EXPECT_EQ(f.LeftAligned, flags.contains(u'A'));
    EXPECT_EQ(f.PercentBar, flags.contains(u'P'));
    // The classifiers answer for the same text.
    EXPECT_EQ(f.Numeric, IsNumericFormat(f.Format));
    EXPECT_EQ(f.Text, IsTextFormat(f.Format));
    EXPECT_EQ(f.DateTime, IsDateTimeFormat(f.Format));
  }
}

TEST(FloatGridFormat, RecordPartsUnitsAndDateWords) {
  // The text splits at the semicolon. Format keeps "0.00", SecondPart gets "-", and Source still
  // holds the whole "0.00;-".
  const TCellFormat minus = ParseCellFormat("0.00;-");
  EXPECT_EQ(minus.Format, "0.00");
  EXPECT_EQ(minus.SecondPart, "-");
  EXPECT_EQ(minus.Source, "0.00;-");
  // The unit letter chooses the factor: hours, minutes and seconds per day. An unknown letter such
  // as "x", or no unit at all, both give 1.0.
  for (const auto& [text, factor] : {std::pair{"&h:0.0", HoursPerDay}, {"&m:0", MinsPerDay}, {"&s:0", SecsPerDay},
                                     {"&x:0", 1.0}, {"0.00", 1.0}})
    EXPECT_EQ(ParseCellFormat(text).UnitFactor, factor) << text;
  // Legacy words keep their kind only once the grid rewrites them; "list" alone is a number mask.
  EXPECT_EQ(ParseCellFormat("list").Kind, TCellKind::Number);
  // Words match in any case ("&TIME"). Duration words the reader does not name, such as
  // "durationdays", map to DurationOther, and a word it does not know at all ("&MyDate") gives
  // None.
  for (const auto& [text, word] :
       {std::pair{"&Date", TDateWord::Date}, {"&TIME", TDateWord::Time}, {"&DateTime", TDateWord::DateTime},
        {"&Duration", TDateWord::Duration}, {"&durationlong", TDateWord::DurationLong},
        {"&durationhours", TDateWord::DurationHours}, {"&durationdays", TDateWord::DurationOther},
        {"&MyDate", TDateWord::None}})
    EXPECT_EQ(ParseCellFormat(text).Word, word) << text;
  // Keys read the flags after a "#"; a hash at the end stops keypad minus.
  EXPECT_TRUE(ParseCellFormat("#r0.00").KeysLocked);
  // The "r" after a leading "#" locks the keys but not the cell itself, matching the table row
  // "#rd0.00", which keeps "rd0.00" as its body.
  EXPECT_FALSE(ParseCellFormat("#r0.00").Locked);
  EXPECT_TRUE(ParseCellFormat("[A,B]#").EndsWithHash);
  // An upper-case "P" after "$" sets TypedAsText, while a lower-case "p" marks the text-button
  // forms.
  EXPECT_TRUE(ParseCellFormat("$P").TypedAsText);
  // A number mask after "$p" still gets both the hover button and the ellipsis button.
  EXPECT_TRUE(ParseCellFormat("$p0.00").HoverButton);
  EXPECT_TRUE(ParseCellFormat("$p0.00").EllipsisButton);
}

TEST(FloatGridFormat, CellTextToInt) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"", 0},      {"12", 12},      {"-12", -12},  {" +7", 7},    {"2.7", 2},
               {"-12abc", 12}, {"$1F", 31},   {"0x10", 16},  {"x1f", 31},   {"abc", 0},
               {"-1", -1},   {"99999999999", 999999999}};
  // Worked readings: "2.7" stops at the dot and gives 2. "$1F" and "x1f" read as hexadecimal 31,
  // and "0x10" gives 16. " +7" allows a leading space and a plus sign. Text with no digits gives
  // 0. Eleven nines read as nine nines.
  for (const Case& c : cases)
    EXPECT_EQ(CellTextToInt(c.text), c.value) << c.text;
}

TEST_F(GridFormatTest, GridFormatRecordsFollowTheLocale) {
  // These are the pinned starting records: a four-digit year, a time without seconds in the plain
  // record, and ":ss" added in the seconds record.
  EXPECT_EQ(GridFormatSettings.ShortDateFormat, "dd-MM-yyyy");
  EXPECT_EQ(GridFormatSettings.LongTimeFormat, "hh:mm");
  EXPECT_EQ(GridFormatSettingsSeconds.LongTimeFormat, "hh:mm:ss");

  // Changing the locale record does nothing until InitGridFormatSettings runs. Then one-digit day
  // and month and a two-digit year are widened to dd, MM and yyyy.
  FormatSettings().ShortDateFormat = "d-M-yy";
  InitGridFormatSettings();
  EXPECT_EQ(GridFormatSettings.ShortDateFormat, "dd-MM-yyyy");

  // A separator missing from the pattern is taken from today's date as the locale writes it.
  FormatSettings().ShortDateFormat = "dd/MM/yyyy";
  InitGridFormatSettings();
  EXPECT_EQ(GridFormatSettings.ShortDateFormat, "dd-MM-yyyy");
  // The separator the grid keeps is "-", and the seconds record takes the same date pattern.
  EXPECT_EQ(GridFormatSettings.DateSeparator, u'-');
  EXPECT_EQ(GridFormatSettingsSeconds.ShortDateFormat, "dd-MM-yyyy");

  // With "/" set as the separator, the locale's order stays month first and only the widths
  // change: "M/d/yyyy" becomes "MM/dd/yyyy".
  FormatSettings().ShortDateFormat = "M/d/yyyy";
  FormatSettings().DateSeparator = u'/';
  InitGridFormatSettings();
  EXPECT_EQ(GridFormatSettings.ShortDateFormat, "MM/dd/yyyy");
}

TEST_F(GridFormatTest, DurationTexts) {
  // 1.5 days is 36 hours; the second argument adds ":ss".
  EXPECT_EQ(DurationToTimeStr(1.5, true), "36:00:00");
  EXPECT_EQ(DurationToTimeStr(1.5, false), "36:00");
  EXPECT_EQ(DurationToTimeStr(0.99999, false), "23:59");  // cut, not rounded
  EXPECT_EQ(DurationToTimeStr(0, true), "00:00:00");
  // Hours are not wrapped at 24: 10.25 days is 246 hours.
  EXPECT_EQ(DurationToTimeStr(10.25, false), "246:00");

  // Worked readings: "1.30" is hours and minutes (90), so "1.5" is 1 h 5 min (65). A bare "3" is
  // hours (180). "1:60" is accepted as 120 but "1:61" is refused. "1:30:75" adds 75 s, that is
  // 1.25 min, for 91.25.
  struct Case {
    const char* text;
    bool ok;
    double minutes;
  } cases[] = {{"90m", true, 90},   {"2h", true, 120},      {"1:30", true, 90},     {"1.30", true, 90},
               {"1.5", true, 65},   {"1:60", true, 120},    {"1:61", false, 0},     {"1:30:75", true, 91.25},
               {"abc", false, 0},   {"1.5h", false, 0},     {"3", true, 180},       {"1:x", false, 0}};
  for (const Case& c : cases) {
    // The sentinel -1 is checked only when the read succeeds; a failing read is judged by its
    // result alone.
    TDateTime v = -1;
    EXPECT_EQ(TryStrToDuration(c.text, v), c.ok) << c.text;
    if (c.ok) {
      // The value is a fraction of a day, so multiplying by MinsPerDay gives minutes.
      EXPECT_NEAR(v * MinsPerDay, c.minutes, 1e-9) << c.text;
    }
  }
  UseCommaDecimals();
  TDateTime v = 0;
  // With comma decimals, "1,5" is a true decimal of 1.5 hours, unlike "1.5" above, which meant 1 h
  // 5 min.
  ASSERT_TRUE(TryStrToDuration("1,5", v));
  EXPECT_NEAR(v * HoursPerDay, 1.5, 1e-12);
}

TEST_F(GridFormatTest, PatternReader) {
  struct Case {
    const char* format;
    const char* text;
    bool ok;
    // Parts missing from the text take defaults. With no year, "12-05" gives year 1899. With "yy"
    // alone, the day and month are the 30th of December; "49" reads as 2049 and "50" as 1950. An
    // empty pattern accepts anything and gives 0.
    TDateTime value;
  } cases[] = {
      {"", "anything", true, 0},
      {"dd-mm-yyyy", "12-05-2020", true, At(2020, 5, 12)},
      {"dd-mm-yyyy", "12-05", true, EncodeDate(1899, 5, 12)},
      // A field that was typed makes a valid value or none: an impossible date or time is no other one.
      {"hh:nn", "25:00", false, 0},
      {"hh:nn", "12:60", false, 0},
      {"dd-mm-yyyy", "29-02-2027", false, 0},
      {"dd-mm-yyyy", "01-01-10000", false, 0},
      {"dd-mm-yyyy", "29-02-2028", true, At(2028, 2, 29)},
      {"yy", "49", true, EncodeDate(2049, 12, 30)},
      {"yy", "50", true, EncodeDate(1950, 12, 30)},
      {"dd-mm-yy hh:nn:ss", "03-04-21 10:20:30", true, At(2021, 4, 3, 10, 20, 30)},
      {"d mmm yyyy", "3 Apr 2021", true, At(2021, 4, 3)},
      {"dddd d mmmm yyyy", "Saturday 3 april 2021", true, At(2021, 4, 3)},
      {"hh:nn am/pm", "02:15 PM", true, EncodeTime(14, 15, 0, 0)},
      {"\"at\" hh", "at 07", true, EncodeTime(7, 0, 0, 0)},
      {"dd-mm-yyyy", "10:00", false, 0},
      {"dd/mm/yyyy", "01/02/2003", false, 0},  // "/" asks for the locale's date separator, "-"
      {"ddddd", "05-06-2007", true, At(2007, 6, 5)},
      {"'x' dd", "x 05", true, EncodeDate(1899, 12, 5)},
  };
  for (const Case& c : cases) {
    // The sentinel must be overwritten on every path, because the value is compared even for
    // failing rows.
    TDateTime v = -1;
    EXPECT_EQ(StrToDateTimeFmt(c.format, c.text, v), c.ok) << c.format << " " << c.text;
    // Failing rows expect 0, so a failed read must reset the output to 0, not leave -1.
    EXPECT_NEAR(v, c.value, 1e-9) << c.format << " " << c.text;
  }
}

TEST_F(GridFormatTest, GridDateReader) {
  TDateTime v = 0;
  // Month names such as "mei" or "OKT" are accepted in a numeric month field, in any case and with
  // a one-digit day.
  ASSERT_TRUE(TryStrToGridDate("dd-mm-yyyy", "12-mei-2020", v));
  EXPECT_DOUBLE_EQ(v, At(2020, 5, 12));
  ASSERT_TRUE(TryStrToGridDate("dd-mm-yyyy", "12-Mei-2020", v));
  EXPECT_DOUBLE_EQ(v, At(2020, 5, 12));
  ASSERT_TRUE(TryStrToGridDate("dd-mm-yyyy", "3-OKT-2021", v));
  EXPECT_DOUBLE_EQ(v, At(2021, 10, 3));
  // The pattern fails on the time; the locale's reader takes it, and the day count is added.
  ASSERT_TRUE(TryStrToGridDate("dd-mm-yyyy", "(3) 10:00", v));
  // "(3) 10:00" gives 3 whole days plus 10 hours.
  EXPECT_NEAR(v, 3 + EncodeTime(10, 0, 0, 0), 1e-9);
  EXPECT_FALSE(TryStrToGridDate("dd-mm-yyyy", "soon", v));
  // A failed read resets the output to 0 even though it held a date before.
  EXPECT_EQ(v, 0);
}

TEST_F(GridFormatTest, ShownDatesAndDurations) {
  // 2.25 days shows the whole days in brackets before the time. Below one day only the time shows.
  // A large value is written as a date through the pattern.
  EXPECT_EQ(DurationToDisplayStr("dd-mm-yy hh:nn:ss", 2.25), "(2) 06:00:00");
  EXPECT_EQ(DurationToDisplayStr("dd-mm-yy hh:nn:ss", 0.25), "06:00:00");
  EXPECT_EQ(DurationToDisplayStr("dd-mm-yy hh:nn:ss", 45000.5), "15-03-23 12:00:00");
  // A pattern with no time fields still shows the time of a short duration, while "nn" alone shows
  // only the minutes.
  EXPECT_EQ(DurationToDisplayStr("dd-mm-yy", 0.25), "06:00:00");
  EXPECT_EQ(DurationToDisplayStr("dd-mm-yy nn", 0.25), "00");
  // A value too large to convert throws EConvertError instead of returning text.
  EXPECT_THROW(DurationToDisplayStr("dd-mm-yy", 1e10), EConvertError);

  const TDateTime v = At(2024, 12, 25, 10, 30, 15);
  // The word chooses the layout and the flag adds seconds. "Date" ignores the flag, "time" matches
  // in lower case, duration words count hours past 24, and an unknown word gives empty text.
  EXPECT_EQ(GridDateTimeToStr("DateTime", v, false), "25-12-2024 10:30");
  EXPECT_EQ(GridDateTimeToStr("DateTime", v, true), "25-12-2024 10:30:15");
  EXPECT_EQ(GridDateTimeToStr("Date", v, true), "25-12-2024");
  EXPECT_EQ(GridDateTimeToStr("time", v, false), "10:30");
  EXPECT_EQ(GridDateTimeToStr("Duration", 1.5, false), "36:00");
  EXPECT_EQ(GridDateTimeToStr("durationhours", 1.5, true), "36:00:00");
  EXPECT_EQ(GridDateTimeToStr("x", v, false), "");
}

TEST_F(GridFormatTest, UnitTexts) {
  struct Case {
    const char* unit;
    bool found;
    double multiplier, offset;
  } cases[] = {{"mm", true, 1000, 0},       {"°C", true, 1, -273},   {"min", true, 1.0 / 60, 0},
               {"MM", false, 1, 0},         {"*2", true, 2, 0},      {"/4", true, 0.25, 0},
               {"/1e-10", true, 1e-10, 0},  {"+5", true, 1, 5},      {"-2.5", true, 1, -2.5},
               {"*x", true, 1, 0},          {"*0", false, 1, 0},     {"/0", false, 1, 0},
               {"", false, 1, 0},           {"m³/h", true, 3600, 0}};
  for (const Case& c : cases) {
    // The sentinel -9 proves the outputs are written on every path: a unit that is not found still
    // resets them to 1 and 0.
    double m = -9, o = -9;
    EXPECT_EQ(FindUnitConversion(QString::fromUtf8(c.unit), m, o), c.found) << c.unit;
    EXPECT_DOUBLE_EQ(m, c.multiplier) << c.unit;
    EXPECT_DOUBLE_EQ(o, c.offset) << c.unit;
  }
}

TEST(FloatGridFormat, WordLimits) {
  // Positions count from 1, and 0 means none. In "Project.Task name" the dot counts as part of the
  // word, and the space is at position 13.
  EXPECT_EQ(FirstNonWordChar("Project.Task name"), 13);
  EXPECT_EQ(LastNonWordChar("a b+c"), 4);
  EXPECT_EQ(FirstNonWordChar("abc.def"), 0);
  EXPECT_EQ(LastNonWordChar(""), 0);
  const TGridRect r = MakeGridRect(1, 2, 3, 4);
  // MakeGridRect takes its arguments in the same order as the brace form of TGridRect.
  EXPECT_EQ(r, (TGridRect{1, 2, 3, 4}));
}
