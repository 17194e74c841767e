// The typed grid's cells as text and pictures: the clipboard, exports, one row as text and the import dialog.
#include "FloatGrid.h"

#include "FloatGridImportData.h"
#include "GridText.h"
#include "base/SysUtils.h"
#include "controls/Dialogs.h"
#include "controls/OutsidePaste.h"
#include "controls/OutsideText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QSaveFile>

namespace {

// PasteText shows this when the pasted block needs more columns or rows than the grid has and the
// grid is allowed to grow.
const char* const SResizeToFit = "The data on the clipboard exceeds the dimensions of the \rgrid, resize grid to fit?";

// Copies, exports and RowToText use this text in place of a password cell's content.
QString PasswordMask() {
  return QStringLiteral("***");
}

// Saves Lines as UTF-8 text with CR LF line ends; the file is replaced only by a complete new one.
void SaveLines(const QString& FileName, const QStringList& Lines) {
  QSaveFile file(FileName);
  if (!file.open(QIODevice::WriteOnly))
    throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
  for (const QString& line : Lines)
    file.write((line + QStringLiteral("\r\n")).toUtf8());
  if (!file.commit())
    throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
}

}  // namespace

// Fixed cells are never masked, and a password cell that has a unit is treated as a normal cell.
bool TFloatGrid::IsPasswordCell(int32_t ACol, int32_t ARow) {
  if (ACol < FixedCols() || ARow < FixedRows())
    return false;
  const std::shared_ptr<const TCellFormat> format = FormatRecord(ACol, ARow);
  return format->Kind == TCellKind::Password && !format->HasUnit;
}

// AsDisplay picks the shown text, otherwise the converted cell text is used; both are trimmed.
QString TFloatGrid::CopyText(int32_t ACol, int32_t ARow, bool AsDisplay) {
  if (IsPasswordCell(ACol, ARow))
    return PasswordMask();
  return Trim(AsDisplay ? GetCellDisplay(ACol, ARow) : GetCellsConverted(ACol, ARow));
}

// Clipboard

void TFloatGrid::CopyToClipboard(bool AsDisplay) {
  // Each selected row becomes one line of fields ending in CR LF. The fields are separated by tabs
  // and quoted by QuoteGridField against the tab; e.g. a 2x2 selection gives two lines of two
  // fields.
  const TGridRect selection = Selection();
  QString text;
  for (int32_t r = selection.Top; r <= selection.Bottom; ++r) {
    QStringList fields;
    for (int32_t c = selection.Left; c <= selection.Right; ++c)
      fields << QuoteGridField(CopyText(c, r, AsDisplay), u'\t');
    text += fields.join(u'\t') + QStringLiteral("\r\n");
  }
  QGuiApplication::clipboard()->setText(text);
}

// Fixed cells always give their converted text. Only data cells go through CopyText's masking and
// its AsDisplay choice.
void TFloatGrid::CopyAlltoClipboard(bool AsDisplay) {
  QString text;
  for (int32_t r = 0; r < RowCount(); ++r) {
    QStringList fields;
    for (int32_t c = 0; c < ColCount(); ++c) {
      const bool fixed = c < FixedCols() || r < FixedRows();
      fields << QuoteGridField(fixed ? GetCellsConverted(c, r) : CopyText(c, r, AsDisplay), u'\t');
    }
    text += fields.join(u'\t') + QStringLiteral("\r\n");
  }
  QGuiApplication::clipboard()->setText(text);
}

// DecideOutsideText reports through the callback. Each call increments fPasteSerial, so a callback
// whose serial is no longer current belongs to an older paste and is ignored, and fPastePending
// stays with the newer paste.
void TFloatGrid::PasteFromClipboard() {
  if (!FMayEdit)
    return;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data)
    return;
  const quint64 serial = ++fPasteSerial;
  fPastePending = true;
  DecideOutsideText(OutsideTextOf(*data, PlainTextOfData), {}, this, [this, serial](const TBoundedText& Bounded) {
    if (serial != fPasteSerial)
      return;
    fPastePending = false;
    // FMayEdit is checked again here because editing may have been turned off before the decision
    // arrived.
    if (Bounded.Form == TBoundedText::Refused)
      TellRefusedPaste(Bounded.Refusal, *this);
    else if (FMayEdit)
      PasteText(Bounded.Text);
  });
}

void TFloatGrid::PasteText(const QString& text) {
  // The anchor is the selection's top-left corner, clamped into the editable area. E.g. with one
  // fixed column and one fixed row, a selection starting at column 3, row 0 moves the anchor to
  // column 1, row 1.
  const TGridRect selection = Selection();
  int32_t left = std::max(selection.Left, FixedCols());
  int32_t top = std::max(selection.Top, FixedRows());
  if (selection.Top < FixedRows()) {
    top = FixedRows();
    left = FixedCols();
  }
  if (text.isEmpty())
    return;
  // Fields are split at tabs only: a text such as "Hello, world" stays one value.
  const QList<QStringList> lines = SplitGridText(text, text.contains(u'\t') ? QChar(u'\t') : QChar());
  if (lines.isEmpty())
    return;

  // Only the last line's field count sets the needed width; e.g. anchor column 2 and three fields
  // in the last line need 5 columns.
  const int32_t neededCols = left + static_cast<int32_t>(lines.last().size());
  const int32_t neededRows = top + static_cast<int32_t>(lines.size());
  const bool growCols = neededCols > ColCount() && FMayAddDelCols;
  const bool growRows = neededRows > RowCount() && FMayAddDelRows;
  // Yes grows the grid where this is allowed, No pastes into the current size, and any other
  // answer cancels the paste.
  if (growCols || growRows) {
    switch (MessageDlg(QString::fromLatin1(SResizeToFit), TMsgDlgType::mtConfirmation,
                       {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel}, this)) {
    case TModalResult::mrYes:
      if (neededCols >= ColCount() && FMayAddDelCols)
        SetColCount(neededCols);
      if (neededRows >= RowCount() && FMayAddDelRows)
        SetRowCount(neededRows);
      break;
    case TModalResult::mrNo: break;
    default: return;
    }
  } else if (neededRows > RowCount() && OnModify) {
    const int32_t missing = neededRows - RowCount();
    for (int32_t i = 0; i < missing; ++i) {
      bool defaultAction = true;
      OnModify(this, RowCount() - 1, 0, TGridModifyOption::gmoInsertRow, defaultAction);
    }
  }

  if (lines.size() == 1 && lines.first().size() == 1) {
    // A single value goes into every cell of the selection.
    QList<QStringList> block;
    QStringList row;
    // The max keeps at least one cell when the selection ends left of or above the anchor, as
    // after clamping out of the fixed area.
    for (int32_t c = left; c <= std::max(selection.Right, left); ++c)
      row << lines.first().first();
    for (int32_t r = top; r <= std::max(selection.Bottom, top); ++r)
      block << row;
    WriteCellTexts(left, top, block, TFloatGridChangedState::csPaste);
    return;
  }
  const TGridRect written = WriteCellTexts(left, top, lines, TFloatGridChangedState::csPaste);
  // An empty written rectangle means nothing was written, so the selection is left as it was.
  if (written.Bottom < written.Top)
    return;
  // The new selection ends at the last written row and spans that line's fields, cut at the last
  // column; e.g. anchor 2, three fields and four columns give min(5, 4) - 1 = 3.
  const qsizetype lastFields = lines[written.Bottom - top].size();
  const int32_t lastCol = std::min(left + static_cast<int32_t>(lastFields), ColCount()) - 1;
  SetSelection({left, top, std::max(lastCol, left), written.Bottom});
}

void TFloatGrid::CopyToClipboardAsPicture() {
  // The image size is the sum of the column widths and row heights, plus one pixel per grid line
  // and one for the outer edge. A row height below -1 counts as -1, so such a row adds no pixels.
  int32_t width = 1, height = 1;
  for (int32_t c = 0; c < ColCount(); ++c)
    width += GetColWidths(c) + 1;
  for (int32_t r = 0; r < TCustomGridEx::RowCount(); ++r)
    height += std::max(GetRowHeights(r), -1) + 1;
  QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The painter lives in its own scope, so painting has ended before the image goes to the
    // clipboard. A pen width of 0 is Qt's cosmetic one-pixel pen.
    QPainter painter(&image);
    QFont font = this->font();
    font.setFamily(QStringLiteral("Arial"));
    painter.setFont(font);
    QPen pen = painter.pen();
    pen.setWidth(0);
    painter.setPen(pen);
    DrawGridTo(painter, 0, 0, 1);
  }
  QGuiApplication::clipboard()->setImage(image);
}

// Export

bool TFloatGrid::ExportData(QString Delimiter, QString FileName, TStringList* Data, bool ExportSelection,
                            bool Formated, bool IncludeHeaders) {
  // Without IncludeHeaders, the fixed rows and columns are left out of the whole-grid range and of
  // the width measurement.
  const int32_t firstRow = IncludeHeaders ? 0 : FixedRows();
  const int32_t firstCol = IncludeHeaders ? 0 : FixedCols();
  // With neither a file name nor a target list, a save dialog picks both the file and the
  // delimiter. The second filter gives tabs, the first gives the locale's list separator, and a
  // missing extension is added to match.
  if (FileName.isEmpty() && !Data) {
    const TFileDialogRequest request{QStringLiteral("Export to"),
                                     {QStringLiteral("Comma seperated file (*.csv)"),
                                      QStringLiteral("Tab delimited file (*.txt)")},
                                     true};
    int filterIndex = 0;
    if (!ExecuteFileDialog(request, FileName, filterIndex, this))
      return false;
    const bool tabs = filterIndex == 1;
    Delimiter = tabs ? QStringLiteral("\t") : QString(FormatSettings().ListSeparator);
    if (ExtractFileExt(FileName).isEmpty())
      FileName += tabs ? QStringLiteral(".txt") : QStringLiteral(".csv");
  }
  // The delimiter "f" selects fixed-width columns instead of delimited fields.
  const bool fixedWidth = Delimiter == QLatin1String("f");
  // Shown texts are those of the screen, units converted; stored texts are exported as they are, so that they
  // read back unchanged.
  auto cellText = [&](int32_t c, int32_t r) {
    if (IsPasswordCell(c, r))
      return PasswordMask();
    return Formated ? Trim(CellDisplayText(c, r, true)) : GetCells(c, r);
  };

  // Widths are measured over all rows and columns from the first exported ones, even when only the
  // selection is exported.
  std::vector<int32_t> widths;
  if (fixedWidth) {
    widths.assign(static_cast<size_t>(std::max(ColCount() - firstCol, 0)), 0);
    for (int32_t r = firstRow; r < RowCount(); ++r)
      for (int32_t c = firstCol; c < ColCount(); ++c)
        widths[static_cast<size_t>(c - firstCol)] =
            std::max(widths[static_cast<size_t>(c - firstCol)], static_cast<int32_t>(cellText(c, r).size()));
  }

  const TGridRect selection = Selection();
  // A selection of a single cell exports the whole grid.
  const bool selectionOnly =
      ExportSelection && (selection.Top != selection.Bottom || selection.Left != selection.Right);
  const TGridRect range = selectionOnly ? selection : TGridRect{firstCol, firstRow, ColCount() - 1, RowCount() - 1};
  // Quoting is done only against a one-character delimiter; an empty delimiter writes the texts
  // unquoted.
  const QChar quoteDelimiter = Delimiter.size() == 1 ? Delimiter[0] : QChar();
  QStringList lines;
  for (int32_t r = range.Top; r <= range.Bottom; ++r) {
    QString line;
    for (int32_t c = range.Left; c <= range.Right; ++c) {
      const QString text = cellText(c, r);
      if (!fixedWidth) {
        if (c > range.Left)
          line += Delimiter;
        line += Delimiter.isEmpty() ? text : QuoteGridField(text, quoteDelimiter);
        continue;
      }
      // Columns left of firstCol have no measured width and use their own text length.
      const int32_t width = c >= firstCol ? widths[static_cast<size_t>(c - firstCol)] : static_cast<int32_t>(text.size());
      // A selection is left-aligned, with one space after each field. The whole grid is
      // right-aligned and then followed by one space. The trailing space is dropped from each
      // line.
      if (selectionOnly)
        line += text.leftJustified(width + 1, u' ');
      else
        line += text.rightJustified(width, u' ') + u' ';
    }
    if (fixedWidth)
      line.chop(1);
    lines << line;
  }
  // A given list receives the lines and no file is written; otherwise SaveLines may raise
  // EInOutError.
  if (Data) {
    Data->AddStrings(lines);
    return true;
  }
  SaveLines(FileName, lines);
  return true;
}

// Each column's display text is padded with 65 spaces, and the rightmost ColumnWidth characters
// are kept, then one space is added. E.g. width 5 and "12.5" give " 12.5 ". Longer texts lose
// their left part, and a negative width leaves only the space.
QString TFloatGrid::RowToText(int32_t ARow, bool IncludeFixed, int32_t ColumnWidth) {
  QString result;
  for (int32_t c = IncludeFixed ? 0 : FixedCols(); c < ColCount(); ++c) {
    const QString padded = QString(65, u' ') + (IsPasswordCell(c, ARow) ? PasswordMask() : GetCellDisplay(c, ARow));
    result += padded.right(std::max(ColumnWidth, 0)) + u' ';
  }
  return result;
}

// Hands the lines to ImportTableData together with this grid.
bool TFloatGrid::ImportData(const TStringList* Data) {
  return ImportTableData(this, Data);
}
