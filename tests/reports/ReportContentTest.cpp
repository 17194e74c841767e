// The report as plain data: where its sections stand, which section and cell a point falls on, which line a row
// shows.

#include "reports/ReportContent.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

std::shared_ptr<const TReportTableColumns> ThreeColumns() {
  auto columns = std::make_shared<TReportTableColumns>();
  columns->Widths = {130, 85, 75};
  columns->Values = {TReportValue::StartTime, TReportValue::Status, TReportValue::Total};
  return columns;
}

TEST(ReportContent, SectionsStandBelowEachOtherAndPointsFindTheirSectionRowAndColumn) {
  TReportContent content({16, 20, 20, false});
  content.AddHeading({{"Overview", 1}, true, 18}, 120, 32, 2);
  TReportTable& table = content.OpenTable(ThreeColumns());
  content.AddLine().Status = "first";
  content.AddLine().Status = "second";
  table.SpacerHeight = 3;
  content.CloseTable(10).Status = "Total:";
  content.AddHeading({{"Budget:", 2}, false, 12}, 60, 21, 2);

  ASSERT_EQ(content.size(), 3u);
  const TReportSection& tableSection = content.Section(1);
  // The grid's size for its cells: a line under every row and right of every column, and one frame line.
  EXPECT_EQ(tableSection.Height, 1 + (20 + 1) + 2 * (20 + 1) + (3 + 1) + (20 + 1));
  EXPECT_EQ(tableSection.Width, 1 + (130 + 1) + (85 + 1) + (75 + 1));
  EXPECT_EQ(tableSection.Top, 32 + 2);
  EXPECT_EQ(content.Section(2).Top, tableSection.Top + tableSection.Height + 10);
  EXPECT_EQ(content.Bottom(), content.Section(2).Top + 21 + 2);
  EXPECT_EQ(content.Right(), 16 + tableSection.Width);

  // A point in a gap belongs to the section below it; below the last one there is none.
  EXPECT_EQ(content.SectionAt(0), 0u);
  EXPECT_EQ(content.SectionAt(32), 1u);
  EXPECT_EQ(content.SectionAt(tableSection.Top + tableSection.Height - 1), 1u);
  EXPECT_EQ(content.SectionAt(tableSection.Top + tableSection.Height), 2u);
  EXPECT_EQ(content.SectionAt(content.Bottom()), content.size());

  // Every pixel of the table lies in the row whose top is at or above it and below the next row's top, but the
  // frame line at the bottom; the same across the columns.
  const TReportTable& shown = content.Table(tableSection);
  for (int32_t y = 0; y < tableSection.Height - 1; ++y) {
    const int32_t row = content.RowAt(shown, y);
    ASSERT_GE(row, 0) << y;
    EXPECT_LE(content.RowTop(shown, row), y);
    EXPECT_GT(content.RowTop(shown, row + 1), y);
  }
  EXPECT_EQ(content.RowAt(shown, tableSection.Height - 1), -1);
  EXPECT_EQ(content.RowAt(shown, 20 + 1 + 2 * 21 + 2), 3) << "the spacer row";
  EXPECT_EQ(TReportContent::ColAt(*shown.Columns, 130), 0);
  EXPECT_EQ(TReportContent::ColAt(*shown.Columns, 131), 1);
  EXPECT_EQ(TReportContent::ColAt(*shown.Columns, 130 + 1 + 85 + 1 + 75), 2);
  EXPECT_EQ(TReportContent::ColAt(*shown.Columns, tableSection.Width - 1), -1);

  // Rows show the lines in order, then nothing in the spacer row, then the total line.
  EXPECT_EQ(content.RowLine(shown, 0), nullptr);
  EXPECT_EQ(content.RowLine(shown, 1)->Status, "first");
  EXPECT_EQ(content.RowLine(shown, 2)->Status, "second");
  EXPECT_EQ(content.RowLine(shown, 3), nullptr);
  EXPECT_EQ(content.RowLine(shown, 4)->Status, "Total:");
}

}  // namespace

#include "model/QuillonUnit.h"
#include "reports/StartTimeOrder.h"

#include <algorithm>

namespace {

// The timeline's order made a run at a time: the same as one stable sort of the whole list by start time, with one
// step per run of activities.
TEST(StartTimeOrder, RunsSortedOneAStepMergeIntoTheOrderOfStartTimes) {
  FinalizeQuillonUnit();
  TQuillonProject* project = GetQuillon()->Projects().Add();
  TQuillonActivityList list;
  const size_t count = 2 * TStartTimeOrder::RunSize + 1000;
  for (size_t i = 0; i < count; ++i) {
    TQuillonActivity* a = project->Activities().Add(false);
    // Times repeat, so that equal start times fall in different runs.
    a->SetStartTime(45000 + static_cast<double>((i * 7919) % 5003) / 24.0);
    list.Add(a);
  }
  std::vector<TQuillonActivity*> expected;
  for (qsizetype i = 0; i < list.Count(); ++i)
    expected.push_back(list.GetActivity(i));
  std::stable_sort(expected.begin(), expected.end(),
                   [](const TQuillonActivity* a, const TQuillonActivity* b) { return a->StartTime() < b->StartTime(); });

  TStartTimeOrder order(list);
  int steps = 1;
  while (order.SortRun())
    ++steps;
  EXPECT_EQ(steps, 3) << "one step a run";
  std::vector<TQuillonActivity*> got;
  while (TQuillonActivity* a = order.Next())
    got.push_back(a);
  EXPECT_TRUE(got == expected);

  TQuillonActivityList empty;
  TStartTimeOrder none(empty);
  EXPECT_FALSE(none.SortRun());
  EXPECT_EQ(none.Next(), nullptr);
  FinalizeQuillonUnit();
}

}  // namespace
