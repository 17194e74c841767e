// The typed grid in tree nodes, text files and string lists, and its copy into another grid.
#include "FloatGrid.h"

#include "GridText.h"
#include "base/Format.h"
#include "base/SysUtils.h"
#include "treefile/TreeFiler.h"

#include <QFile>
#include <QSaveFile>

// Cells in tree items. Text kinds are kept as texts, other cells as doubles when their text is a number and as
// texts otherwise (colours, buttons, passwords); an empty cell is an empty text, so that every item has a value.

void TFloatGrid::WriteTreeItem(TTreeFilerNode& Node, int Index, int32_t ACol, int32_t ARow) {
  // A password cell is written as "***", so its text never reaches the tree.
  if (IsPasswordCell(ACol, ARow)) {
    Node.SetAsStringItem(Index, QStringLiteral("***"));
    return;
  }
  const QString text = GetCells(ACol, ARow);
  double value = 0;
  // Example: "3.5" in a cell whose format is not Text becomes the double 3.5. An empty cell stays
  // an empty text, so that every item has a value.
  if (!text.isEmpty() && !FormatRecord(ACol, ARow)->Text && TryStrToFloat(text, value))
    Node.SetAsDoubleItem(Index, value);
  else
    Node.SetAsStringItem(Index, text);
}

void TFloatGrid::ReadTreeItem(const TTreeFilerNode& Node, int Index, int32_t ACol, int32_t ARow) {
  // An item missing from the tree leaves the cell as it is.
  if (!Node.ItemExists(Index))
    return;
  const QString text = Node.GetAsStringItem(Index);
  double value = 0;
  // The number is read with the decimal separator of PointFormatSettings and stored through
  // SetCell, not as the raw text.
  if (!text.isEmpty() && !FormatRecord(ACol, ARow)->Text &&
      TryStrToFloat(text, value, PointFormatSettings.DecimalSeparator))
    SetCell(ACol, ARow, value);
  else
    SetCells(ACol, ARow, text);
}

bool TFloatGrid::WriteToFiler(TTreeFilerNode& Filer, const QString& NodeName, bool IncludeHeaders) {
  // Old children are removed first, so rows written earlier cannot remain once they are empty now.
  Filer.RemoveChilds();
  // The counts are data counts, without the fixed rows and columns. ReadFromFiler adds the fixed
  // counts back.
  Filer.WriteInteger(QStringLiteral("RowCount"), RowCount() - FixedRows());
  Filer.WriteInteger(QStringLiteral("ColCount"), ColCount() - FixedCols());
  for (int32_t r = FixedRows(); r < RowCount(); ++r) {
    int32_t last = -1;
    for (int32_t c = FixedCols(); c < ColCount(); ++c)
      if (!GetCells(c, r).isEmpty())
        last = c;
    // A row with no text gets no node, and trailing empty cells get no items. The node index is
    // the data row index, which ReadFromFiler looks up by number, so skipped rows leave gaps.
    if (last < 0)
      continue;
    TTreeFilerNode* node = Filer.AddUnChecked(NodeName, r - FixedRows());
    for (int32_t c = FixedCols(); c <= last; ++c)
      WriteTreeItem(*node, c - FixedCols(), c, r);
  }
  if (!IncludeHeaders)
    return true;
  // Header texts up to the last one; empty texts between them are empty items.
  for (int32_t c = 0; c < FixedCols(); ++c) {
    // One RowHeader node is written per fixed column. Its items are indexed by grid row, fixed
    // rows included.
    TTreeFilerNode* node = Filer.AddUnChecked(QStringLiteral("RowHeader"), c);
    int32_t last = -1;
    for (int32_t r = 0; r < RowCount(); ++r)
      if (!GetCells(c, r).isEmpty())
        last = r;
    for (int32_t r = 0; r <= last; ++r)
      node->SetAsStringItem(r, GetCells(c, r));
  }
  for (int32_t r = 0; r < FixedRows(); ++r) {
    TTreeFilerNode* node = Filer.AddUnChecked(QStringLiteral("ColHeader"), r);
    int32_t last = -1;
    for (int32_t c = 0; c < ColCount(); ++c)
      if (!GetCells(c, r).isEmpty())
        last = c;
    for (int32_t c = 0; c <= last; ++c)
      node->SetAsStringItem(c, GetCells(c, r));
  }
  return true;
}

bool TFloatGrid::ReadFromFiler(TTreeFilerNode& Filer, const QString& NodeName, TFloatGridImportOptions Options) {
  if (Options.Contains(TFloatGridImportOption::ioClearGrid))
    Clear();
  // The current counts are the defaults, so a tree without counts keeps the grid's size.
  int32_t cols = Filer.ReadInteger(QStringLiteral("ColCount"), ColCount() - FixedCols()) + FixedCols();
  int32_t rows = Filer.ReadInteger(QStringLiteral("RowCount"), RowCount() - FixedRows()) + FixedRows();
  if (Options.Contains(TFloatGridImportOption::ioAdaptSize)) {
    if (FMayAddDelCols)
      SetColCount(cols);
    if (FMayAddDelRows)
      SetRowCount(rows);
  }
  // The counts are clamped because a grid that may not grow keeps its size. Example: the tree has
  // ColCount 5 and FixedCols is 1, so cols is 6; a grid of 4 columns that may not add columns
  // reads columns 1..3 only.
  cols = std::min(cols, ColCount());
  rows = std::min(rows, RowCount());
  for (int32_t r = FixedRows(); r < rows; ++r) {
    // Rows without a node, written for empty rows, are left as they are.
    if (!Filer.GetNodesExists(NodeName, r - FixedRows()))
      continue;
    const TTreeFilerNode* node = Filer.GetNodes(NodeName, r - FixedRows());
    for (int32_t c = FixedCols(); c < cols; ++c)
      ReadTreeItem(*node, c - FixedCols(), c, r);
  }
  if (Options.Contains(TFloatGridImportOption::ioOverwriteHeaders)) {
    // Only headers that hold a text take the tree's text; the tree itself is not changed.
    auto overwrite = [&](const QString& name, int index, int item, int32_t c, int32_t r) {
      if (GetCells(c, r).isEmpty() || !Filer.GetNodesExists(name, index))
        return;
      const TTreeFilerNode* node = Filer.GetNodes(name, index);
      if (node->ItemExists(item) && !node->GetAsStringItem(item).isEmpty())
        SetCells(c, r, node->GetAsStringItem(item));
    };
    for (int32_t c = 0; c < FixedCols(); ++c)
      for (int32_t r = 0; r < RowCount(); ++r)
        overwrite(QStringLiteral("RowHeader"), c, r, c, r);
    for (int32_t r = 0; r < FixedRows(); ++r)
      for (int32_t c = 0; c < ColCount(); ++c)
        overwrite(QStringLiteral("ColHeader"), r, c, c, r);
  }
  return true;
}

namespace {

// A column past the end of Names falls back to its header text in row 0.
QString ColumnName(const QStringList& Names, int32_t Index, const QString& Header) {
  return Index < Names.size() ? Names[Index] : Header;
}

}  // namespace

bool TFloatGrid::WriteToFilerRows(TTreeFilerNode& Filer, const QString& NodeName, const QStringList& ColumnNames) {
  // The node's own value holds the data row count. ReadFromFilerRows reads it back with an empty
  // name.
  Filer.SetAsInteger(RowCount() - FixedRows());
  for (int32_t r = FixedRows(); r < RowCount(); ++r) {
    TTreeFilerNode* node = Filer.GetNodes(NodeName, r - FixedRows());
    for (int32_t c = FixedCols(); c < ColCount(); ++c) {
      // Each data column becomes a child node named after the column, and the cell is item 0 of
      // that child.
      TTreeFilerNode* child = node->GetNodeByName(ColumnName(ColumnNames, c - FixedCols(), GetCells(c, 0)));
      WriteTreeItem(*child, 0, c, r);
    }
  }
  return true;
}

bool TFloatGrid::ReadFromFilerRows(TTreeFilerNode& Filer, const QString& NodeName, const QStringList& ColumnNames,
                                   TFloatGridImportOptions Options) {
  if (Options.Contains(TFloatGridImportOption::ioClearGrid))
    Clear();
  // Only the row count can adapt here. Columns are matched by name, so a column missing from a row
  // node keeps its cell.
  int32_t rows = Filer.ReadInteger(QString(), RowCount() - FixedRows()) + FixedRows();
  if (Options.Contains(TFloatGridImportOption::ioAdaptSize) && FMayAddDelRows)
    SetRowCount(rows);
  rows = std::min(rows, RowCount());
  for (int32_t r = FixedRows(); r < rows; ++r) {
    if (!Filer.GetNodesExists(NodeName, r - FixedRows()))
      continue;
    TTreeFilerNode* node = Filer.GetNodes(NodeName, r - FixedRows());
    for (int32_t c = FixedCols(); c < ColCount(); ++c) {
      const QString name = ColumnName(ColumnNames, c - FixedCols(), GetCells(c, 0));
      if (node->GetNodeExists(name))
        ReadTreeItem(*node->GetNodeByName(name), 0, c, r);
    }
  }
  return true;
}

bool TFloatGrid::WriteValuesToFiler(TTreeFilerNode& Filer) {
  // In ftRows each data row is one named value with its caption in column 0. Otherwise each data
  // column is one value, with its caption in row 0.
  const bool rows = FormatType() == TFormatType::ftRows;
  const int32_t first = rows ? FixedRows() : FixedCols();
  const int32_t last = rows ? RowCount() : ColCount();
  // The loop stops at the end of ValueNames, and indexes with an empty name are skipped.
  for (int32_t index = first; index < last && index < ValueNames().Count(); ++index) {
    const QString name = GetSafeValueName(index);
    if (ValueNames()[index].isEmpty())
      continue;
    TTreeFilerNode* child = Filer.GetNodeByName(name);
    QString caption = Trim(rows ? GetCells(0, index) : GetCells(index, 0));
    // A trailing colon is dropped from the comment, so "Length:" becomes "Length".
    if (caption.endsWith(u':'))
      caption.chop(1);
    child->SetComment(caption);
    if (rows)
      for (int32_t c = FixedCols(); c < ColCount(); ++c)
        WriteTreeItem(*child, c - FixedCols(), c, index);
    else
      for (int32_t r = FixedRows(); r < RowCount(); ++r)
        WriteTreeItem(*child, r - FixedRows(), index, r);
  }
  return true;
}

bool TFloatGrid::ReadValuesFromFiler(TTreeFilerNode& Filer, bool AdaptCount) {
  const bool rows = FormatType() == TFormatType::ftRows;
  const int32_t first = rows ? FixedRows() : FixedCols();
  // largest only grows, so AdaptCount enlarges the grid and never shrinks it.
  int32_t largest = rows ? ColCount() : RowCount();
  for (int32_t index = first; index < (rows ? RowCount() : ColCount()) && index < ValueNames().Count(); ++index) {
    if (ValueNames()[index].isEmpty())
      continue;
    const QString name = GetSafeValueName(index);
    if (!Filer.GetNodeExists(name))
      continue;
    const TTreeFilerNode* child = Filer.GetNodeByName(name);
    if (AdaptCount) {
      // Example: in ftRows with FixedCols 1, a node holding 4 values while ColCount is 3 gives
      // wanted 5, and the column count becomes 5.
      const int32_t wanted = child->ValueCount() + (rows ? FixedCols() : FixedRows());
      if (wanted > largest) {
        largest = wanted;
        if (rows)
          SetColCount(wanted);
        else
          SetRowCount(wanted);
      }
    }
    for (int k = 0; k < child->ValueCount(); ++k) {
      const int32_t c = rows ? FixedCols() + k : index;
      const int32_t r = rows ? index : FixedRows() + k;
      // Values that fall outside the grid are ignored.
      if (c < ColCount() && r < RowCount())
        ReadTreeItem(*child, k, c, r);
    }
  }
  return true;
}

// The text file: tab-separated, numbers with ".", fields quoted as in copies so that tabs and line breaks in texts
// read back.

void TFloatGrid::SaveToFile(const QString& Filename) {
  const TFormatSettings& settings = FormatSettings();
  // QSaveFile replaces the target only on a successful commit, so a failed save leaves any earlier
  // file whole.
  QSaveFile file(Filename);
  if (!file.open(QIODevice::WriteOnly))
    throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(Filename, file.errorString()));
  for (int32_t r = 0; r < RowCount(); ++r) {
    QStringList fields;
    for (int32_t c = 0; c < ColCount(); ++c) {
      QString text = GetCells(c, r);
      // Only data cells are masked or converted. Fixed cells are written as their text.
      const bool data = c >= FixedCols() && r >= FixedRows();
      if (data && IsPasswordCell(c, r)) {
        text = QStringLiteral("***");
      } else if (data && FormatRecord(c, r)->Numeric) {
        // A numeric cell must not hold a thousands separator. Otherwise the file could not be read
        // back as a number once its decimal separator becomes '.'.
        if (text.contains(settings.ThousandSeparator))
          throw EFloatGridError(QString::fromLatin1(SShouldNotBeThere));
        text.replace(settings.DecimalSeparator, u'.');
      }
      fields << QuoteGridField(text, u'\t');
    }
    // Each row ends with CRLF, and the text is written as UTF-8.
    file.write((fields.join(u'\t') + QStringLiteral("\r\n")).toUtf8());
  }
  if (!file.commit())
    throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(Filename, file.errorString()));
}

void TFloatGrid::LoadFromFile(const QString& Filename, bool OverwriteFixed) {
  QFile file(Filename);
  if (!file.open(QIODevice::ReadOnly))
    throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(Filename, file.errorString()));
  const QList<QStringList> records = SplitGridText(QString::fromUtf8(file.readAll()), u'\t');
  const QChar decimal = FormatSettings().DecimalSeparator;
  int32_t row = 0;
  int32_t widest = 0;
  for (const QStringList& fields : records) {
    // A line with a single empty field is a blank line. It takes no grid row, so the next record
    // fills that row.
    if (fields.size() == 1 && fields.first().isEmpty())
      continue;
    SetRowUpdate(row, true);
    if (row >= RowCount() && FMayAddDelRows)
      SetRowCount(RowCount() + 1);
    for (qsizetype i = 0; i < fields.size(); ++i) {
      const int32_t col = static_cast<int32_t>(i);
      if (col >= ColCount() && FMayAddDelCols)
        SetColCount(ColCount() + 1);
      // Fields beyond a grid that may not grow have no cell to go to.
      if (col >= ColCount() || row >= RowCount())
        continue;
      if (!OverwriteFixed && (col < FixedCols() || row < FixedRows()))
        continue;
      QString text = fields[i];
      if (col >= FixedCols() && row >= FixedRows() && FormatRecord(col, row)->Numeric) {
        // Commas are dropped and then '.' becomes the local separator. Example: with ',' as the
        // local decimal separator, "1,234.5" becomes "1234.5" and then "1234,5".
        text.remove(u',');
        text.replace(u'.', decimal);
      }
      SetCells(col, row, text);
    }
    widest = std::max(widest, static_cast<int32_t>(fields.size()));
    ++row;
  }
  // Afterwards the grid, where it may change size, matches the file: as many columns as the widest
  // record and as many rows as non-blank records. A grid that grew or was larger shrinks to that
  // size.
  if (FMayAddDelCols && widest > 0)
    SetColCount(widest);
  if (FMayAddDelRows)
    SetRowCount(row);
  for (int32_t c = FixedCols(); c < ColCount(); ++c)
    SetColUpdate(c, true);
}

bool TFloatGrid::WriteToStrings(TStringList& Data, bool IncludeHeaders) {
  return ExportData(QString(FormatSettings().ListSeparator), QString(), &Data, false, false, IncludeHeaders);
}

bool TFloatGrid::ReadFromStrings(const TStringList& Data, bool IncludeHeaders, bool AdaptSize) {
  // With headers the data go from cell (0,0); without them they go from the first data cell.
  int32_t row = IncludeHeaders ? 0 : FixedRows();
  const int32_t firstCol = IncludeHeaders ? 0 : FixedCols();
  const QString text = Data.Text();
  // Tabs and separators inside quoted fields are texts, not delimiters.
  const QChar separator = GridTextDelimiter(text, FormatSettings().ListSeparator);
  QList<QStringList> records = SplitGridText(text, separator);
  // Lines after which only blanks and control characters follow end the text.
  auto blank = [](const QStringList& fields) {
    for (const QString& field : fields)
      if (!Trim(field).isEmpty())
        return false;
    return true;
  };
  // A trailing blank record is dropped if it is a single field or the delimiter is a tab. A blank
  // record with several fields under another delimiter is kept as an empty row.
  while (!records.isEmpty() && blank(records.last()) && (records.last().size() == 1 || separator == u'\t'))
    records.removeLast();
  for (qsizetype i = 0; i < records.size(); ++i) {
    if (row >= RowCount()) {
      // Without AdaptSize, records beyond the last row and fields beyond the last column are
      // dropped. With it, the grid grows one row or column at a time.
      if (!AdaptSize)
        break;
      SetRowCount(row + 1);
    }
    int32_t col = firstCol;
    for (const QString& field : records[i]) {
      if (col >= ColCount()) {
        if (!AdaptSize)
          break;
        SetColCount(ColCount() + 1);
      }
      SetCells(col, row, field);
      ++col;
    }
    ++row;
  }
  // One change report is made for the whole read, not one per cell.
  DoChange();
  return true;
}

void TFloatGrid::Replicate(TFloatGrid& Destination, TReplicateOptions Options) {
  if (Options.Contains(TReplicateOption::roPosition))
    Destination.move(pos());
  if (Options.Contains(TReplicateOption::roProperties)) {
    Destination.resize(size());
    Destination.SetCtl3D(Ctl3D());
    Destination.SetDefaultColWidth(DefaultColWidth());
    Destination.SetDefaultRowHeight(DefaultRowHeight());
    // The counts first, so that the fixed counts fit.
    Destination.SetColCount(std::max(ColCount(), FixedCols() + 1));
    // The counts are at least one beyond the fixed counts, so that setting the fixed counts next
    // always fits.
    Destination.SetRowCount(std::max(RowCount(), FixedRows() + 1));
    Destination.SetFixedCols(FixedCols());
    Destination.SetFixedRows(FixedRows());
    Destination.SetColor(Color());
    Destination.SetFixedColor(FixedColor());
    Destination.AssignCellModel(*this);
    Destination.fFirstColWidth = fFirstColWidth;
    Destination.FAlignmentFixedRow = FAlignmentFixedRow;
    Destination.FAlignmentFixedCol = FAlignmentFixedCol;
    Destination.FMayAddDelRows = FMayAddDelRows;
    Destination.FMayAddDelCols = FMayAddDelCols;
    Destination.FMayEdit = FMayEdit;
    Destination.fReadOnlyColor = fReadOnlyColor;
    Destination.fReadOnlyColorFixed = fReadOnlyColorFixed;
    Destination.fMakeChangedBold = fMakeChangedBold;
    Destination.fShowCellCoordsInDesign = fShowCellCoordsInDesign;
    Destination.fNextCellOnEnter = fNextCellOnEnter;
  }
  // The counts are set again without that minimum, so the copy ends with the source's exact
  // counts.
  Destination.SetRowCount(RowCount());
  Destination.SetColCount(ColCount());
  if (Options.Contains(TReplicateOption::roProperties)) {
    for (int32_t c = 0; c < ColCount(); ++c)
      Destination.SetColWidths(c, GetColWidths(c));
    for (int32_t r = 0; r < TCustomGridEx::RowCount(); ++r)
      Destination.SetRowHeights(r, GetRowHeights(r));
  }
  if (Options.Contains(TReplicateOption::roEvents)) {
    Destination.OnChange = OnChange;
    Destination.OnSizeChanged = OnSizeChanged;
    Destination.OnButtonClick = OnButtonClick;
    Destination.OnButtonHint = OnButtonHint;
    Destination.OnGridCellHint = OnGridCellHint;
    Destination.OnGridComboDrawItem = OnGridComboDrawItem;
    Destination.OnDrawCell = OnDrawCell;
    Destination.OnChanged = OnChanged;
    Destination.OnGetCellFormat = OnGetCellFormat;
    Destination.OnGetCellColor = OnGetCellColor;
    Destination.OnValidateEditText = OnValidateEditText;
    Destination.OnGetTextColor = OnGetTextColor;
    Destination.OnGetCellFont = OnGetCellFont;
  }
  if (Options.Contains(TReplicateOption::roValues)) {
    const bool all = Options.Contains(TReplicateOption::roProperties);
    // With roProperties the header cells are copied too; otherwise only the data cells are.
    for (int32_t r = all ? 0 : FixedRows(); r < RowCount(); ++r)
      for (int32_t c = all ? 0 : FixedCols(); c < ColCount(); ++c)
        Destination.SetCells(c, r, GetCells(c, r));
  }
  if (Options.Contains(TReplicateOption::roProperties))
    Destination.SetBoundsToCells(AutoSizeWidth(), AutoSizeHeight());
}
