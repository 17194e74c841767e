#include "model/QuillonDrawUnit.h"

#include <gtest/gtest.h>

TEST(QuillonDrawUnit, BaseEntryAndTotalsHaveTheirDefaults) {
  TProjectData entry;
  EXPECT_EQ(entry.GetFlags(), nullptr);
  EXPECT_EQ(entry.GetColor(), 0x008000);
  EXPECT_EQ(entry.GetPicture(true), nullptr);
  TStringList tasks;
  EXPECT_FALSE(entry.GetTaskList(tasks));
  TProjectTotals totals;
  for (TQUilLayout layout : {TQUilLayout::qllDefault, TQUilLayout::qllCompact, TQUilLayout::qllNone})
    EXPECT_EQ(totals.GetTotalStr(layout), "none");
  EXPECT_EQ(FontNames[static_cast<int>(TQUilFontType::ftCalibriLight)], "Calibri");
  EXPECT_EQ(LightFontNames[static_cast<int>(TQUilFontType::ftCalibriLight)], "Calibri Light");
  EXPECT_EQ(LightFontNames[static_cast<int>(TQUilFontType::ftArialLight)], "Arial Light");
}
