/*
 * Binds a grid styled like the template to one report table at a time, so the grid's own painting,
 * copying, hints and exports read cells straight from a TReportContent. Bind sizes the grid to the
 * table and keeps a copy of the table record plus a shared reference to the content. GetCells and
 * the format and colour callbacks then map each row through RowLineIndex. TReportContentObjects
 * gives exporters one grid, made on first use and rebound for each table asked for, so a grid it
 * returned shows the last table requested.
 */
#include "ReportTableGrid.h"

TReportTableGrid::TReportTableGrid(TFloatGridEx& Template) {
  hide();
  // Until a table is bound, the callbacks leave the template's format and colour in place.
  OnGetCellFormat = [this](TCustomGridEx*, int32_t Col, int32_t Row, QString& Format, TStringList*&, bool&) {
    if (fContent)
      ReportCellFormat(fTable, fContent->RowLine(fTable, Row), ValueOf(Col), Row, Format);
  };
  OnGetCellColor = [this](TCustomGridEx*, int32_t, int32_t Row, TColor& Color) {
    if (fContent)
      ReportRowColor(fTable, fContent->RowLine(fTable, Row), Row, Color);
  };
  ApplyTemplate(Template);
  Loaded();
}

void TReportTableGrid::ApplyTemplate(TFloatGridEx& Template) {
  // After Release and the reset of fTable, the next Bind always goes through and reapplies the
  // columns, because fContent and fTable.Columns are then empty.
  Release();
  Template.Replicate(*this, {TReplicateOption::roProperties});
  // Rows that come with a table are the table's: nothing to clear in them.
  SetClearDataOnSizeChange(false);
  setFont(Template.font());
  setPalette(Template.palette());
  SetBorderStyle(TBorderStyle::bsNone);
  SetScrollBars(TScrollStyle::ssNone);
  SetGradientStartColor(0xA6A6B9);
  SetGradientEndColor(0xA6A6B9);
  SetDrawingStyle(TGridDrawingStyle::gdsGradient);
  UpdateDrawingStyle();
  fTable = {};
  fSpacerRow = -1;
}

void TReportTableGrid::Release() {
  fContent.reset();
  for (TNumberText& number : fNumbers)
    number = {};
}

void TReportTableGrid::Bind(std::shared_ptr<const TReportContent> Content, size_t Section) {
  if (Content == fContent && Section == fSection)
    return;
  const TReportTable& table = Content->Table(Content->Section(Section));
  if (table.Columns != fTable.Columns)
    ApplyColumns(*table.Columns);
  // The old spacer row gets the default height back before the row count changes, so a later table
  // whose line falls on that index is not drawn at spacer height.
  if (fSpacerRow >= 0 && fSpacerRow < TCustomGridEx::RowCount())
    SetRowHeights(fSpacerRow, DefaultRowHeight());
  SetRowCount(table.RowCount());
  fSpacerRow = table.RowCount() - 2;
  SetRowHeights(fSpacerRow, table.SpacerHeight);
  SetSelectionLumaOffset(table.SelectionLumaOffset);
  SetTitle(table.Title);
  SetPeriod(table.Period);
  SetClient(table.Client);
  SetContact(table.Contact);
  SetIsBudget(table.IsBudget);
  fTable = table;
  fContent = std::move(Content);
  fSection = Section;
  // Cached number texts are keyed only by line index, which means nothing across tables or
  // contents, so every rebind clears them.
  for (TNumberText& number : fNumbers)
    number = {};
  SetCursor({FixedCols(), FixedRows()}, {FixedCols(), FixedRows()});
}

void TReportTableGrid::ApplyColumns(const TReportTableColumns& Columns) {
  SetColCount(static_cast<int32_t>(Columns.Values.size()));
  SetFormats(Columns.Formats);
  SetValueNames(Columns.ValueNames);
  SetColumnHeaders(Columns.Titles);
  for (size_t c = 0; c < Columns.Widths.size(); ++c)
    SetColWidths(static_cast<int32_t>(c), Columns.Widths[c]);
}

void TReportTableGrid::SetCursor(TGridCoord Current, TGridCoord Anchor) {
  F.Current = Current;
  F.Anchor = Anchor;
}

// Columns outside the table give None, which no format, colour or text case acts on.
TReportValue TReportTableGrid::ValueOf(int32_t ACol) const {
  const std::vector<TReportValue>& values = fTable.Columns->Values;
  return ACol >= 0 && static_cast<size_t>(ACol) < values.size() ? values[static_cast<size_t>(ACol)]
                                                                 : TReportValue::None;
}

QString TReportTableGrid::GetCells(int32_t ACol, int32_t ARow) const {
  if (ARow < FixedRows() || !fContent)
    return TFloatGridEx::GetCells(ACol, ARow);
  const size_t index = fContent->RowLineIndex(fTable, ARow);
  if (index == NoReportLine)
    return QString();
  const TReportLine* line = &fContent->Line(index);
  const TReportValue value = ValueOf(ACol);
  switch (value) {
  case TReportValue::StartTime:
  case TReportValue::EndTime:
  case TReportValue::Duration:
  case TReportValue::Price:
  case TReportValue::Total: {
    // fNumbers has a slot for each value before None; the numeric values StartTime, EndTime,
    // Duration, Price and Total use slots 0, 1, 6, 7 and 8.
    TNumberText& number = fNumbers[static_cast<size_t>(value)];
    // A repeated read of the same line's column reuses the formatted text instead of formatting it
    // again.
    if (number.Line != index)
      number = {index, line->Text(value)};
    return number.Text;
  }
  default: return line->Text(value);
  }
}

void TReportTableGrid::SetBoundsToCells(bool, bool) {}

// ---------------------------------------------------------------------------------------------------------------

TReportContentObjects::TReportContentObjects(std::shared_ptr<const TReportContent> Content, TFloatGridEx& Template)
    : fContent(std::move(Content)), fTemplate(Template) {}

TReportContentObjects::~TReportContentObjects() = default;

const TReportHeading* TReportContentObjects::Heading(size_t Index) const {
  const TReportSection& section = fContent->Section(Index);
  return section.IsTable ? nullptr : &fContent->Heading(section).Heading;
}

// Headings give nullptr; the single grid is created on the first table request and rebound on each
// later one.
TFloatGridEx* TReportContentObjects::Table(size_t Index) {
  if (!fContent->Section(Index).IsTable)
    return nullptr;
  if (!fGrid)
    fGrid = std::make_unique<TReportTableGrid>(fTemplate);
  fGrid->Bind(fContent, Index);
  return fGrid.get();
}

// Counts the header, lines, spacer and total of each table; tables of 2 and 5 lines give 5 + 8 =
// 13.
int64_t TReportContentObjects::TableRows() const {
  int64_t rows = 0;
  for (size_t i = 0; i < fContent->size(); ++i)
    if (fContent->Section(i).IsTable)
      rows += fContent->Table(fContent->Section(i)).RowCount();
  return rows;
}
