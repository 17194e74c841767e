#pragma once

// The grid tests' fixed number and date record: "." as the decimal separator, "," as the list separator, dates
// as dd-mm-yyyy, for the life of the guard; the grid-wide switches are put back as they were afterwards.

#include "base/FormatSettings.h"
#include "base/StringList.h"
#include "grid/FloatGridFormat.h"

#include <initializer_list>

class TPinnedGridFormats {
public:
  TPinnedGridFormats()
      : fSettings(FormatSettings()), fSeconds(GridIncludeSeconds), fMode(GridDrawingStyleMode) {
    FormatSettings() = TFormatSettings::Invariant();
    InitGridFormatSettings();
  }
  ~TPinnedGridFormats() {
    FormatSettings() = fSettings;
    GridIncludeSeconds = fSeconds;
    GridDrawingStyleMode = fMode;
    InitGridFormatSettings();
  }
  TPinnedGridFormats(const TPinnedGridFormats&) = delete;
  TPinnedGridFormats& operator=(const TPinnedGridFormats&) = delete;

  // "," as the decimal separator (and so ";" as the list separator).
  static void UseCommaDecimals() {
    FormatSettings().DecimalSeparator = u',';
    FormatSettings().ThousandSeparator = u'.';
    FormatSettings().UpdateListSeparator();
  }

private:
  TFormatSettings fSettings;
  bool fSeconds;
  uint8_t fMode;
};

inline TStringList Lines(std::initializer_list<const char*> lines) {
  TStringList list;
  for (const char* line : lines)
    list.Add(QString::fromUtf8(line));
  return list;
}
