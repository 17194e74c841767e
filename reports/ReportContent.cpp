/*
 * Builds a report as plain data in display order and answers the questions a table grid and the
 * page ask about it: cell text, cell format, row colour and pixel geometry. A build runs
 * OpenTable, then AddLine for each line, then CloseTable, which appends the total line and places
 * the table at fBottom. AddHeading places a heading at once. Each section stores its top, size and
 * an index into the heading or table list. fBottom advances by each section's height and gap, so
 * section tops follow display order, and SectionAt's binary search relies on that.
 */
#include "ReportContent.h"

#include "base/Format.h"
#include "base/FormatSettings.h"

#include <algorithm>

namespace {

// NaN (NoReportNumber) becomes an empty string, so an empty cell shows nothing; any other value
// uses the general form with 15 significant digits.
QString NumberText(double Value) {
  return std::isnan(Value) ? QString() : FloatToStrF(Value, TFloatFormat::ffGeneral, 15, 0, FormatSettings());
}

}  // namespace

TReportValue ReportValueOf(const QString& ValueName) {
  // The order of these names must match TReportValue's enumerators, because the index found is
  // cast straight to the enum ("Task" at 2 becomes TReportValue::Task). An unknown name gives
  // None.
  static const QStringList names = {QStringLiteral("StartTime"), QStringLiteral("EndTime"),
                                    QStringLiteral("Task"),      QStringLiteral("Description"),
                                    QStringLiteral("Status"),    QStringLiteral("User"),
                                    QStringLiteral("Duration"),  QStringLiteral("Price"),
                                    QStringLiteral("Total")};
  const qsizetype index = names.indexOf(ValueName);
  return index < 0 ? TReportValue::None : static_cast<TReportValue>(index);
}

QFont ReportHeadingFont(const TReportSectionHeading& Heading) {
  QFont font(Heading.Bold ? QStringLiteral("Segoe UI") : QStringLiteral("Segoe UI Light"));
  font.setPointSize(Heading.PointSize);
  font.setBold(Heading.Bold);
  return font;
}

// Numbers go through NumberText and texts come back as stored; None gives an empty string.
QString TReportLine::Text(TReportValue Value) const {
  switch (Value) {
  case TReportValue::StartTime: return NumberText(StartTime);
  case TReportValue::EndTime: return NumberText(EndTime);
  case TReportValue::Duration: return NumberText(Duration);
  case TReportValue::Price: return NumberText(Price);
  case TReportValue::Total: return NumberText(Total);
  case TReportValue::Task: return Task;
  case TReportValue::Description:
    // For example, description "Fix" with task "Web" shows as "Fix (Web)".
    return TaskAfterDescription ? Description + QStringLiteral(" (") + DescriptionTask + u')' : Description;
  case TReportValue::Status: return Status;
  case TReportValue::User: return User;
  case TReportValue::None: break;
  }
  return QString();
}

// The header is row 0, so a 2-line table has RowCount 5: rows 1–2 are lines, 3 is the spacer
// (rows-2) and 4 is the total (rows-1). Format stays untouched for the header and where no case
// applies.
void ReportCellFormat(const TReportTable& Table, const TReportLine* Line, TReportValue Value, int32_t Row,
                      QString& Format) {
  if (Row < 1)
    return;
  const int32_t rows = Table.RowCount();
  if (Row == rows - 2) {
    Format = QStringLiteral("$");
    return;
  }
  // The early return also keeps a budget table's lines from getting the hidden-price format.
  if (Row == rows - 1 || Table.IsBudget) {
    if (Value != TReportValue::Duration && Value != TReportValue::Total)
      Format = QStringLiteral("$");
    return;
  }
  if ((Value == TReportValue::Price || Value == TReportValue::Total) && Line && Line->HiddenPrice)
    Format = QStringLiteral("_n.a.");
}

// Rows are numbered as in ReportCellFormat. The header and a budget table's lines keep the Color
// passed in.
void ReportRowColor(const TReportTable& Table, const TReportLine* Line, int32_t Row, TColor& Color) {
  if (Row < 1)
    return;
  const int32_t rows = Table.RowCount();
  if (Row == rows - 2) {
    Color = 0xC0C0C0;
    return;
  }
  if (Row == rows - 1) {
    Color = 0xFFFFFF;
    return;
  }
  // Line rows alternate by parity: row 1 is odd, row 2 is even.
  const bool even = Row % 2 == 0;
  if (Table.Overview) {
    Color = even ? 0xF4F4F4 : 0xFFFFFF;
    return;
  }
  if (Table.IsBudget)
    return;
  Color = even ? 0xF4F4F4 : 0xFFFFFF;
  // A running, remote, budget or closed mark replaces the parity colour; Open and None keep it.
  switch (Line ? Line->Mark : TReportLineMark::None) {
  case TReportLineMark::Running: Color = 0x42E2EC; break;
  case TReportLineMark::Remote: Color = 0xA2F0F5; break;
  case TReportLineMark::Budget: Color = even ? 0xFFDADA : 0xFFD0D0; break;
  case TReportLineMark::Closed: Color = even ? 0xDFDFDF : 0xD4D4D4; break;
  case TReportLineMark::Open:
  case TReportLineMark::None: break;
  }
}

// ---------------------------------------------------------------------------------------------------------------

TReportContent::TReportContent(const TReportLayout& Layout) : fLayout(Layout) {}

// Example with FirstLine 10 and 3 lines: row 1 gives 10 and row 3 gives 12. Row 5, the total row,
// gives 13, the line CloseTable appended right after the lines. The header (0) and spacer (4) give
// NoReportLine.
size_t TReportContent::RowLineIndex(const TReportTable& Table, int32_t Row) const {
  const int32_t lines = static_cast<int32_t>(Table.LineCount);
  if (Row >= 1 && Row <= lines)
    return Table.FirstLine + static_cast<size_t>(Row - 1);
  if (Row == lines + 2)
    return Table.FirstLine + Table.LineCount;
  return NoReportLine;
}

const TReportLine* TReportContent::RowLine(const TReportTable& Table, int32_t Row) const {
  const size_t index = RowLineIndex(Table, Row);
  return index == NoReportLine ? nullptr : &fLines[index];
}

// Finds the first section whose bottom is greater than Y. With sections [0,30) and [40,100), Y=35
// gives 1 even though it lies in the gap, and Y=100 gives 2, which is size().
size_t TReportContent::SectionAt(int32_t Y) const {
  size_t low = 0, high = fSections.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const TReportSection& section = fSections[middle];
    if (section.Top + section.Height <= Y)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

void TReportContent::AddHeading(const TReportSectionHeading& Heading, int32_t Width, int32_t Height, int32_t Gap) {
  // The index is taken before the heading is appended, so it points at the heading added next.
  fSections.emplace_back() = {fBottom, Width, Height, static_cast<uint32_t>(fHeadings.size()), false};
  fHeadings.emplace_back() = Heading;
  fBottom += Gap + Height;
  // fRight follows the widest section, which sets the page's horizontal extent.
  fRight = std::max(fRight, fLayout.Left + Width);
}

// FirstLine is the next free line index, so the table's lines and its total line lie contiguously
// from there. AddLine and CloseTable act on fTables.back(), so tables are built one at a time.
TReportTable& TReportContent::OpenTable(std::shared_ptr<const TReportTableColumns> Columns) {
  TReportTable& table = fTables.emplace_back();
  table.Columns = std::move(Columns);
  table.FirstLine = static_cast<uint32_t>(fLines.size());
  return table;
}

// TBlockList never moves existing items, so references returned earlier stay valid while more
// lines are added.
TReportLine& TReportContent::AddLine() {
  ++fTables.back().LineCount;
  return fLines.emplace_back();
}

// The total line is not counted in LineCount; RowLineIndex reaches it as row LineCount+2.
TReportLine& TReportContent::CloseTable(int32_t Gap) {
  const TReportTable& table = fTables.back();
  TReportLine& total = fLines.emplace_back();
  const int32_t width = TableWidth(*table.Columns);
  const int32_t height = TableHeight(table);
  fSections.emplace_back() = {fBottom, width, height, static_cast<uint32_t>(fTables.size() - 1), true};
  fBottom += Gap + height;
  fRight = std::max(fRight, fLayout.Left + width);
  return total;
}

// Example with defaults, no 3D frame and 2 lines: 1 + 20 + 1 + 3·21 + 3 + 1 = 89.
int32_t TReportContent::TableHeight(const TReportTable& Table) const {
  return (fLayout.Ctl3D ? 3 : 1) + fLayout.HeaderHeight + 1 +
         static_cast<int32_t>(Table.LineCount + 1) * (fLayout.LineHeight + 1) + Table.SpacerHeight + 1;
}

// Example with widths 100 and 50 and no 3D frame: 1 + 101 + 51 = 153.
int32_t TReportContent::TableWidth(const TReportTableColumns& Columns) const {
  int32_t width = fLayout.Ctl3D ? 3 : 1;
  for (const int32_t w : Columns.Widths)
    width += w + 1;
  return width;
}

// Example with defaults and 2 lines: row 1 starts at 21, row 2 at 42, the spacer at 63, the total
// at 21+42+3+1 = 67, and the end (row 5) at 88.
int32_t TReportContent::RowTop(const TReportTable& Table, int32_t Row) const {
  const int32_t header = fLayout.HeaderHeight + 1;
  const int32_t pitch = fLayout.LineHeight + 1;
  const int32_t lines = static_cast<int32_t>(Table.LineCount);
  if (Row <= 0)
    return 0;
  if (Row <= lines + 1)
    return header + (Row - 1) * pitch;
  const int32_t total = header + lines * pitch + Table.SpacerHeight + 1;
  return Row == lines + 2 ? total : total + pitch;
}

// This is the inverse of RowTop, with each grid line belonging to the row above it. In the same
// example, Y 20 gives 0, 62 gives 2, 63–66 give 3 (spacer), 67–87 give 4 and 88 gives -1.
int32_t TReportContent::RowAt(const TReportTable& Table, int32_t Y) const {
  const int32_t header = fLayout.HeaderHeight + 1;
  const int32_t pitch = fLayout.LineHeight + 1;
  const int32_t lines = static_cast<int32_t>(Table.LineCount);
  if (Y < 0)
    return -1;
  if (Y < header)
    return 0;
  const int32_t line = (Y - header) / pitch;
  if (line < lines)
    return line + 1;
  if (Y < RowTop(Table, lines + 2))
    return lines + 1;
  return Y < RowTop(Table, lines + 3) ? lines + 2 : -1;
}

// X counts from the table's left edge without the frame. With widths 100 and 50, X 0–100 gives 0,
// 101–151 gives 1, and 152 or a negative X gives -1.
int32_t TReportContent::ColAt(const TReportTableColumns& Columns, int32_t X) {
  int32_t left = 0;
  for (size_t c = 0; c < Columns.Widths.size(); ++c) {
    left += Columns.Widths[c] + 1;
    if (X >= 0 && X < left)
      return static_cast<int32_t>(c);
  }
  return -1;
}
