/*
 * Tests Quillon's free routines and its activity filter: period numbers and captions, duration
 * texts, safe date formatting, report keys, natural ordering, leading-number extraction, list
 * splitting and data-file extension swapping. The QuillonFilterTest fixture then builds one
 * project holding one activity in ISO week 10 of 2026, and each test checks fresh TQuillonFilter
 * objects against it. FormatSettings() is a shared global, so tests that depend on captions or
 * decimal separators first reset it to the invariant settings.
 */
#include "ModelFixture.h"
#include "base/Format.h"

// Week, quarter and month periods are coded as year * 100 + number, a year period is the year
// alone, a day period is the whole day number, and no period is 0. For example, 2024-12-31 is a
// Tuesday in the ISO week that holds Thursday 2025-01-02, so it gives 202501.
TEST(QuillonRoutines, PeriodsAcrossYearEnds) {
  struct Case {
    int y, m, d;
    TQuillonPeriodType type;
    int32_t period;
  } cases[] = {
      {2024, 12, 31, TQuillonPeriodType::qlWeek, 202501},  // ISO week 1 of 2025
      {2025, 1, 1, TQuillonPeriodType::qlWeek, 202501},
      {2024, 1, 3, TQuillonPeriodType::qlWeek, 202401},
      {2021, 1, 3, TQuillonPeriodType::qlWeek, 202053},    // still week 53 of 2020
      {2020, 12, 31, TQuillonPeriodType::qlWeek, 202053},
      {2024, 11, 15, TQuillonPeriodType::qlQuarter, 202404},
      {2024, 4, 30, TQuillonPeriodType::qlQuarter, 202402},
      {2024, 3, 31, TQuillonPeriodType::qlQuarter, 202401},
      {2024, 10, 1, TQuillonPeriodType::qlQuarter, 202404},
      {2024, 12, 31, TQuillonPeriodType::qlMonth, 202412},
      {2025, 1, 1, TQuillonPeriodType::qlMonth, 202501},
      {2024, 12, 31, TQuillonPeriodType::qlYear, 2024},
      {2024, 12, 31, TQuillonPeriodType::qlDay, 45657},
      {2024, 12, 31, TQuillonPeriodType::qlpNone, 0},
  };
  // The added 0.75 puts each date at 18:00, showing that the time of day never shifts the period.
  // A week argument of 0 makes the routine work the week out from the date.
  for (const Case& c : cases)
    EXPECT_EQ(DateToPeriod(c.type, EncodeDate(c.y, c.m, c.d) + 0.75, 0), c.period)
        << c.y << "-" << c.m << "-" << c.d << " type " << static_cast<int>(c.type);
  // A given week number is used as it is.
  EXPECT_EQ(DateToPeriod(TQuillonPeriodType::qlWeek, EncodeDate(2024, 6, 5), 7), 202407);
}

// Long and short forms differ per type. Quarter 202403 reads "2024 Quarter 3", and no period gives
// "(all)" in both forms.
TEST(QuillonRoutines, PeriodCaptions) {
  struct Case {
    int32_t period;
    TQuillonPeriodType type;
    bool longForm;
    const char* text;
  } cases[] = {
      {202403, TQuillonPeriodType::qlMonth, false, "2024 mar"},
      {202403, TQuillonPeriodType::qlMonth, true, "March 2024"},
      {202412, TQuillonPeriodType::qlMonth, true, "December 2024"},
      {202403, TQuillonPeriodType::qlQuarter, true, "2024 Quarter 3"},
      {202404, TQuillonPeriodType::qlQuarter, false, "2024 Q4"},
      {202501, TQuillonPeriodType::qlWeek, true, "2025 week 1"},
      {202553, TQuillonPeriodType::qlWeek, false, "2025 wk53"},
      {2024, TQuillonPeriodType::qlYear, true, "2024"},
      {0, TQuillonPeriodType::qlpNone, true, "(all)"},
      {0, TQuillonPeriodType::qlpNone, false, "(all)"},
      {45657, TQuillonPeriodType::qlDay, true, "Tuesday 31 December 2024"},
  };
  // Month and day names must not follow the machine's locale. This global setting also carries
  // over into later tests.
  FormatSettings() = TFormatSettings::Invariant();
  for (const Case& c : cases)
    EXPECT_EQ(PeriodToStr(c.period, c.type, c.longForm), c.text) << c.period;
}

// Seconds are first rounded to the nearest second, then minutes are cut off. So 59.6 s becomes 60
// s, which is "1 m" and 00:01:00, while 119.4 s is still 1 m. Hours go past 24: 30 h 59 s reads
// "30 h 0 m".
TEST(QuillonRoutines, DurationTexts) {
  struct Case {
    double seconds;
    bool minutesOnly, shortForm;
    const char* text;
    const char* clock;
    const char* clockSeconds;
  } cases[] = {
      {90, true, true, "1 m", "00:01", "00:01:30"},
      {90, true, false, "1 min", "00:01", "00:01:30"},
      {90, false, true, "0 h 1 m", "00:01", "00:01:30"},
      {3 * 3600 + 5 * 60, false, false, "3 hours 5 min", "03:05", "03:05:00"},
      {3 * 3600 + 5 * 60, true, true, "3 h 5 m", "03:05", "03:05:00"},
      {59.6, true, true, "1 m", "00:01", "00:01:00"},   // to the nearest second
      {119.4, true, true, "1 m", "00:01", "00:01:59"},  // minutes are cut off
      {0, true, false, "0 min", "00:00", "00:00:00"},
      {30 * 3600 + 59, false, true, "30 h 0 m", "30:00", "30:00:59"},
      {123 * 3600, false, false, "123 hours 0 min", "123:00", "123:00:00"},
  };
  for (const Case& c : cases) {
    // Durations are TDateTime day fractions, so seconds are scaled by OneSecond.
    const TDateTime d = c.seconds * OneSecond;
    EXPECT_EQ(DurationToStr(d, c.minutesOnly, c.shortForm), c.text) << c.seconds;
    EXPECT_EQ(DurationToClockStr(d, false), c.clock) << c.seconds;
    EXPECT_EQ(DurationToClockStr(d, true), c.clockSeconds) << c.seconds;
  }
}

// A value the routine treats as no usable date, shown here with both 30000 and 0, yields the third
// argument in place of a formatted date.
TEST(QuillonRoutines, SafeFormatDateTime) {
  EXPECT_EQ(SafeFormatDateTime("yyyy-mm-dd", EncodeDate(2024, 2, 29), "-"), "2024-02-29");
  EXPECT_EQ(SafeFormatDateTime("yyyy-mm-dd", 30000, "none"), "none");
  EXPECT_EQ(SafeFormatDateTime("yyyy", 0, ""), "");
}

// Key fields are the period, the id padded to at least three digits (1234 stays whole), task,
// status, the amount with three decimals, the task type's ordinal (standard 0, fix price 1, budget
// 2) and an optional trailing part.
TEST(QuillonRoutines, ReportKeys) {
  FormatSettings() = TFormatSettings::Invariant();
  EXPECT_EQ(FormatReportKey(202403, 7, "Work", "Open", 59.5, TQuillonTaskType::ttFixPrice),
            "202403.007.Work.Open.59.500.1");
  EXPECT_EQ(FormatReportKey(0, 1234, "Work", "Open", 0, TQuillonTaskType::ttStandard, "ann"),
            "0.1234.Work.Open.0.000.0.ann");
  EXPECT_EQ(FormatInvoiceReportKey("INV-3", 2024, 0, "Travel", "Closed", 39, TQuillonTaskType::ttBudget),
            "INV-3.2024.000.Travel.Closed.39.000.2");
  // Negative values are checked against the same Format pattern rather than a literal, so padding
  // and rounding of signs follow Format.
  EXPECT_EQ(FormatReportKey(-1, -7, "", "", -0.0005, TQuillonTaskType::ttStandard),
            Format("%d.%.3d.%s.%s.%.3f.%.1d", {-1, -7, "", "", -0.0005, 0}));
  // Only the amount takes the decimal separator: "1,250" appears while the dots between fields
  // stay.
  FormatSettings().DecimalSeparator = u',';
  EXPECT_EQ(FormatReportKey(1, 2, "t", "s", 1.25, TQuillonTaskType::ttStandard), "1.002.t.s.1,250.0");
  // The invariant settings are restored before the later checks.
  FormatSettings() = TFormatSettings::Invariant();
  EXPECT_EQ(MakeKeyOptions(true, true), (TQuillonKeyOptions{TQuillonKeyOption::koInvoiceNumber, TQuillonKeyOption::koUser}));
  EXPECT_TRUE(MakeKeyOptions(false, false).IsEmpty());
}

// Letters compare case-insensitively, and digit runs compare by value, so "a01" equals "a1" and
// "item9" sorts before "item10". A shorter string that is a prefix of a longer one comes first.
TEST(QuillonRoutines, NaturalOrder) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"File2", "file10", -1}, {"item9", "item10", -1}, {"a1b", "a1c", -1}, {"abc", "ABC", 0},
      {"", "a", -1},           {"a", "", 1},            {"", "", 0},        {"x10y", "x9z", 1},
      {"a01", "a1", 0},        {"a1", "a1b", -1},       {"Z", "a", 1},      {"99999999999999999999", "1", -1},
      {"b", "a2", 1},          {"2", "10", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareNatural(c.a, c.b), c.result) << c.a << " vs " << c.b;

  TStringList list(QStringList{"p10", "P2", "p1"});
  // The sort uses natural order, so "p10" lands after "P2" instead of between "p1" and "P2".
  list.CustomSort(CompareNaturalStrings);
  EXPECT_EQ(list.ToStringList(), (QStringList{"p1", "P2", "p10"}));
}

// The leading digits are removed from the string in place and returned. The largest uint64 still
// parses, but one more returns 0 and leaves the string empty.
TEST(QuillonRoutines, LeadingNumbersSplittingAndExtensions) {
  QString s = "123abc";
  EXPECT_EQ(ExtractLeadingNumber(s), 123u);
  EXPECT_EQ(s, "abc");
  s = "18446744073709551615x";
  EXPECT_EQ(ExtractLeadingNumber(s), 18446744073709551615ull);
  s = "18446744073709551616";
  EXPECT_EQ(ExtractLeadingNumber(s), 0u);
  EXPECT_EQ(s, "");

  // Empty fields are kept, so an empty input gives one empty item and a trailing separator gives a
  // trailing empty item.
  EXPECT_EQ(SplitToStringList("a;;b", u';').ToStringList(), (QStringList{"a", "", "b"}));
  EXPECT_EQ(SplitToStringList("", u';').ToStringList(), (QStringList{""}));
  EXPECT_EQ(SplitToStringList("a;", u';').ToStringList(), (QStringList{"a", ""}));

  // Only lower-case .xml and .bin are swapped; any other ending gives an empty string.
  EXPECT_EQ(SwapDataFileExt("/d/QuillonData.xml"), "/d/QuillonData.bin");
  EXPECT_EQ(SwapDataFileExt("/d/QuillonData.bin"), "/d/QuillonData.xml");
  EXPECT_EQ(SwapDataFileExt("/d/QuillonData.XML"), "");
  EXPECT_EQ(SwapDataFileExt("/d/QuillonData"), "");
}

// ---------------------------------------------------------------------------------------------------------------

class QuillonFilterTest : public ModelTest {
protected:
  // The activity starts 0.4 of a day into Monday 2026-03-02, which is used by the week and
  // time-range tests below.
  void SetUp() override {
    ModelTest::SetUp();
    p = AddProject("P");
    a = AddActivity(p, EncodeDate(2026, 3, 2) + 0.4, 2, "Work", 10);  // ISO week 10
  }
  TQuillonProject* p = nullptr;
  TQuillonActivity* a = nullptr;
};

// A filter with no criteria set matches regardless of invoice, user, task type or status.
TEST_F(QuillonFilterTest, NewFilterMatchesEverything) {
  TQuillonFilter filter;
  a->SetInvoiceNumber("INV-1");
  a->SetUserName("someone");
  a->SetTaskType(TQuillonTaskType::ttBudget);
  a->SetStatus("Closed");
  EXPECT_TRUE(filter.Match(*a));
}

TEST_F(QuillonFilterTest, NameListsAndTypes) {
  TQuillonFilter filter;
  // The chosen statuses are kept as one bar-delimited string, which is also the form SetTasks
  // takes.
  filter.AddStatus(*Q().Statuses().GetStatus(0));
  filter.AddStatus(*Q().Statuses().GetStatus(1));
  EXPECT_EQ(filter.Status(), "|Open|Closed|");
  EXPECT_TRUE(filter.Match(*a));
  a->SetStatus("Other");
  EXPECT_FALSE(filter.Match(*a));

  TQuillonFilter tasks;
  TQuillonTask travel;
  tasks.AddTask(travel);  // an unnamed task still makes the list non-empty
  EXPECT_FALSE(tasks.Match(*a));
  tasks.SetTasks("|Work|");
  EXPECT_TRUE(tasks.Match(*a));
  tasks.SetTasks("|work|");
  EXPECT_FALSE(tasks.Match(*a));
  for (const char* list : {"|Works|", "|Wor|k|", "|Homework|", "Work", "|Work", "Work|"}) {
    tasks.SetTasks(QString::fromLatin1(list));
    EXPECT_FALSE(tasks.Match(*a)) << list << ": only a whole name between two bars";
  }
  tasks.SetTasks("|Homework|Work|");
  EXPECT_TRUE(tasks.Match(*a));

  TQuillonFilter users;
  users.AddUser("me");
  EXPECT_FALSE(users.Match(*a));
  CloudUserName = "me";  // an activity without user name is the signed-in user's
  EXPECT_TRUE(users.Match(*a));

  TQuillonFilter types;
  // Both the task-type set and the status-type set must match. The activity's status is not of the
  // closed type, so it is rejected.
  types.SetTaskTypes({TQuillonTaskType::ttFixPrice});
  EXPECT_FALSE(types.Match(*a));
  types.SetTaskTypes({TQuillonTaskType::ttStandard});
  types.SetStatusTypes({TQuillonStatusType::qlsClosed});
  EXPECT_FALSE(types.Match(*a));

  TQuillonFilter invoiced;
  // Excluding invoiced work rejects any activity with a non-empty invoice number.
  invoiced.SetIncludeInvoiced(false);
  EXPECT_TRUE(invoiced.Match(*a));
  a->SetInvoiceNumber("7");
  EXPECT_FALSE(invoiced.Match(*a));
}

// A week filter compares only the week number, so week 10 of 2025 also matches. Start and end
// weeks are inclusive bounds.
TEST_F(QuillonFilterTest, TimesAndWeeks) {
  TQuillonFilter filter;
  filter.FilterWeek(10);
  EXPECT_TRUE(filter.Match(*a));
  TQuillonActivity* lastYear = AddActivity(p, EncodeDate(2025, 3, 5), 1);  // week 10 of 2025
  TQuillonActivity* week11 = AddActivity(p, EncodeDate(2026, 3, 9), 1);
  EXPECT_TRUE(filter.Match(*lastYear));
  EXPECT_FALSE(filter.Match(*week11));
  filter.SetEndWeek(12);
  EXPECT_TRUE(filter.Match(*week11));
  filter.SetStartWeek(11);
  EXPECT_FALSE(filter.Match(*a));

  TQuillonFilter range;
  // The activity has to lie wholly inside the range. A start after its start rejects it, and an
  // end one second before its end rejects it too.
  range.SetStartTime(EncodeDate(2026, 3, 2) + 0.5);
  EXPECT_FALSE(range.Match(*a));
  range.SetStartTime(EncodeDate(2026, 3, 2));
  range.SetEndTime(a->EndTime());
  EXPECT_TRUE(range.Match(*a));
  range.SetEndTime(a->EndTime() - OneSecond);
  EXPECT_FALSE(range.Match(*a));
}

// A running activity's end is the fixture's current clock. Moving 3601 seconds ahead pushes it
// past clock + OneHour, so the filter drops it.
TEST_F(QuillonFilterTest, EndTimeRejectsRunningActivityOnceTimePasses) {
  p->SetActive(true);
  TQuillonActivity* running = Q().ActiveActivity();
  TQuillonFilter filter;
  filter.SetEndTime(clock + OneHour);
  EXPECT_TRUE(filter.Match(*running));
  AdvanceSeconds(3601);
  EXPECT_FALSE(filter.Match(*running));
}
