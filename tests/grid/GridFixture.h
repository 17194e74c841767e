#pragma once

// A typed grid with one column of each kind the program's tables use, for the export and persistence tests.

#include "grid/FloatGrid.h"

// Headers in row 0, the row numbers in column 0, three data rows.
inline void MakeFixtureGrid(TFloatGrid& grid) {
  struct TColumn {
    const char* header;
    const char* format;
    const char* values[3];
  } columns[] = {
      {"#", "f", {"1", "2", "3"}},
      {"Description", "$", {"Design work", "Hello, world", "5\" disk"}},
      {"Amount", "0.00", {"1234.5", "0", "-12.25"}},
      {"Budget [h]", "&h:0.0h", {"0.0625", "1", ""}},
      {"Billed", "b", {"1", "0", ""}},
      {"Type", "[Standard,Fix Price,Budget]", {"0", "1", "5"}},
      {"Password", "*", {"hunter2", "", "x"}},
      {"Date", "&Date", {"45651", "45652.5", ""}},
      {"Note", "$", {"", "  padded  ", "\"quoted\""}},
  };
  const int32_t count = static_cast<int32_t>(std::size(columns));
  grid.SetColCount(count);
  grid.SetRowCount(4);
  TStringList formats, headers;
  for (const TColumn& c : columns) {
    formats.Add(QString::fromUtf8(c.format));
    headers.Add(QString::fromUtf8(c.header));
  }
  grid.SetFormats(formats);
  grid.SetFormatType(TFormatType::ftColumn);
  grid.SetColumnHeaders(headers);
  grid.Loaded();
  for (int32_t c = 0; c < count; ++c)
    for (int32_t r = 1; r <= 3; ++r)
      grid.SetCells(c, r, QString::fromUtf8(columns[c].values[r - 1]));
}
