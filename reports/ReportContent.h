#pragma once

// The report of the report page as plain data: its headings and tables in display order, each placed on the page,
// and the tables' lines as the values their columns show. Nothing of it is a widget: a report of any size costs its
// data, and it is freed in one step. The page paints the part on the screen (TReportView); a grid bound to a table
// (TReportTableGrid) shows, copies and exports it with the grid's own rules.

#include "QuillonExportHTML.h"
#include "base/StringList.h"
#include "graphics/Colors.h"

#include <QFont>
#include <QString>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// The value a column of a report table shows, by its value name.
enum class TReportValue : uint8_t { StartTime, EndTime, Task, Description, Status, User, Duration, Price, Total, None };
TReportValue ReportValueOf(const QString& ValueName);

// The columns of the report tables of one kind, shared by them: titles, value names, formats and widths as the
// grid takes them, and the value each column shows.
struct TReportTableColumns {
  TStringList Titles;
  TStringList ValueNames;
  TStringList Formats;
  std::vector<int32_t> Widths;
  std::vector<TReportValue> Values;
};

// What colours a line's row beside its position: the state of its activity when the report was made.
enum class TReportLineMark : uint8_t {
  None,     // no activity (overview lines, budget rows, total rows)
  Open,     // an activity of an open status
  Running,  // open and running here
  Remote,   // open and running on another device
  Budget,   // open and of a budget task
  Closed,   // an activity of a closed status
};

inline constexpr double NoReportNumber = std::numeric_limits<double>::quiet_NaN();
inline constexpr size_t NoReportLine = std::numeric_limits<size_t>::max();
inline constexpr size_t NoReportSection = std::numeric_limits<size_t>::max();

// One row of a report table: its numbers (NoReportNumber for an empty cell) and texts by value.
struct TReportLine {
  double StartTime = NoReportNumber;
  double EndTime = NoReportNumber;
  double Duration = NoReportNumber;
  double Price = NoReportNumber;
  double Total = NoReportNumber;
  QString Task;
  QString Description;
  QString Status;
  QString User;
  // A task shown in brackets after the description (the timeline's lines).
  QString DescriptionTask;
  TReportLineMark Mark = TReportLineMark::None;
  // The project hides its prices: Price and Total show "n.a.".
  bool HiddenPrice = false;
  bool TaskAfterDescription = false;

  // The cell of a value as the grid stores it: a number in the general form, a text as it is.
  QString Text(TReportValue Value) const;
};

// A report table: rows 1 to LineCount are its lines, then a spacer row and the total row (a budget summary's
// verdict). Its lines and total line lie in the report's line list from FirstLine on.
struct TReportTable {
  std::shared_ptr<const TReportTableColumns> Columns;
  QString Title;
  QString Period;
  QString Client;
  QString Contact;
  bool IsBudget = false;
  // An overview table: its rows take the overview's colours.
  bool Overview = false;
  int32_t SelectionLumaOffset = 0;
  int32_t SpacerHeight = 3;
  uint32_t FirstLine = 0;
  uint32_t LineCount = 0;

  int32_t RowCount() const { return static_cast<int32_t>(LineCount) + 3; }
};

// The format a report table's cell takes over its column's (Format): the spacer row "$"; the total row and every row
// of a budget summary "$" but in the Duration and Total columns; "_n.a." in Price and Total of a line whose project
// hides its prices. Line is the row's line (nullptr for the spacer row).
void ReportCellFormat(const TReportTable& Table, const TReportLine* Line, TReportValue Value, int32_t Row,
                      QString& Format);
// The colour of a row of a report table (the header row keeps Color): overview tables grey spacer, white total and
// alternating lines; the others the same, a budget summary keeping Color for its lines, and a line coloured by its
// activity (running, running elsewhere, budget, closed).
void ReportRowColor(const TReportTable& Table, const TReportLine* Line, int32_t Row, TColor& Color);

// A heading as the page draws it.
struct TReportSectionHeading {
  TReportHeading Heading;
  bool Bold = true;
  int32_t PointSize = 12;
};
// Its font: "Segoe UI" bold, else "Segoe UI Light", at its size in points.
QFont ReportHeadingFont(const TReportSectionHeading& Heading);

// A heading or a table placed on the page: its top, size, and index among the report's headings or tables.
struct TReportSection {
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t Index = 0;
  bool IsTable = false;
};

// Where the report's sections stand and how high its table rows are: the left edge of every heading and table,
// the header row's and a line's height, and whether the tables have a 3D frame.
struct TReportLayout {
  int32_t Left = 16;
  int32_t HeaderHeight = 20;
  int32_t LineHeight = 20;
  bool Ctl3D = false;
};

// A list that grows in blocks of BlockSize items: adding never moves the items there are (they keep their
// addresses), and the memory follows the count without a copy of the whole list on the way.
template <class T, size_t BlockSize = 4096>
class TBlockList {
public:
  size_t size() const { return fSize; }
  bool empty() const { return fSize == 0; }
  T& operator[](size_t Index) { return fBlocks[Index / BlockSize][Index % BlockSize]; }
  const T& operator[](size_t Index) const { return fBlocks[Index / BlockSize][Index % BlockSize]; }
  T& back() { return (*this)[fSize - 1]; }
  // A new item at the end, as T() made it.
  T& emplace_back() {
    if (fSize == fBlocks.size() * BlockSize)
      fBlocks.push_back(std::make_unique<T[]>(BlockSize));
    return (*this)[fSize++];
  }

private:
  std::vector<std::unique_ptr<T[]>> fBlocks;
  size_t fSize = 0;
};

class TReportContent {
public:
  explicit TReportContent(const TReportLayout& Layout = {});

  size_t size() const { return fSections.size(); }
  bool empty() const { return fSections.empty(); }
  const TReportSection& Section(size_t Index) const { return fSections[Index]; }
  const TReportSectionHeading& Heading(const TReportSection& Section) const { return fHeadings[Section.Index]; }
  const TReportTable& Table(const TReportSection& Section) const { return fTables[Section.Index]; }
  const TReportLine& Line(size_t Index) const { return fLines[Index]; }
  // The lines of all tables, their total lines counted.
  size_t LineCount() const { return fLines.size(); }
  // The line shown in a table's row (its lines and its total row); nullptr, or NoReportLine for its index, for the
  // header and spacer rows.
  const TReportLine* RowLine(const TReportTable& Table, int32_t Row) const;
  size_t RowLineIndex(const TReportTable& Table, int32_t Row) const;
  // The first section whose bottom lies below Y (size() when none).
  size_t SectionAt(int32_t Y) const;
  const TReportLayout& Layout() const { return fLayout; }
  // Where the next section goes, and the right edge of the widest section.
  int32_t Bottom() const { return fBottom; }
  int32_t Right() const { return fRight; }

  // Building, in display order. A heading takes its height and Gap below it; a table is placed when it is closed,
  // with Gap below it.
  void AddHeading(const TReportSectionHeading& Heading, int32_t Width, int32_t Height, int32_t Gap);
  // A new table of these columns; its lines follow with AddLine, then CloseTable.
  TReportTable& OpenTable(std::shared_ptr<const TReportTableColumns> Columns);
  TReportTable& OpenedTable() { return fTables.back(); }
  TReportLine& AddLine();
  // Adds the open table's total line (or verdict row) and places the table; returns the total line.
  TReportLine& CloseTable(int32_t Gap);

  // The pixel size of a table, as a grid fits itself to its cells: a line per row and column and the frame.
  int32_t TableHeight(const TReportTable& Table) const;
  int32_t TableWidth(const TReportTableColumns& Columns) const;
  // Where a row of a table starts below the table's top (for the row after the last, where the rows end), and the
  // row that holds the point Y below it (-1 outside the rows); the column of a table that holds the point X right of
  // its left edge (-1 outside the columns). A cell's grid line belongs to the cell.
  int32_t RowTop(const TReportTable& Table, int32_t Row) const;
  int32_t RowAt(const TReportTable& Table, int32_t Y) const;
  static int32_t ColAt(const TReportTableColumns& Columns, int32_t X);

private:
  TReportLayout fLayout;
  TBlockList<TReportSection> fSections;
  TBlockList<TReportSectionHeading> fHeadings;
  TBlockList<TReportTable> fTables;
  TBlockList<TReportLine> fLines;
  int32_t fBottom = 0;
  int32_t fRight = 0;
};
